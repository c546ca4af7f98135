/*
 * Matrix, vector and plane arithmetic, checked number conversions, a Mersenne Twister generator, a
 * sine table and 128-bit helpers. Points are row vectors multiplied from the left, so translation
 * sits in row 3, and in a product a * b the matrix a acts first. Three things are shared between
 * calls: the screen size for default aspects (atomics), the generator (a mutex) and the sine table
 * (a ready flag), which Math_InitSinTable must fill before Math_GetSinTable gives it out. Many
 * limits are tested as !(x >= limit), so that NaN fails them as well.
 */
#include "lib/base/math.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

namespace DaDor {
namespace {

std::atomic<int> g_aspectWidth{0};
std::atomic<int> g_aspectHeight{0};

// Aspect here is height over width. A negative argument asks for the stored screen's: 1280 x 720
// gives 0.5625, and 0.75 stands in while the width is 0.
double defaultAspect(double aspect) {
  if (aspect >= 0) return aspect;
  int w = g_aspectWidth, h = g_aspectHeight;
  if (w == 0) return 0.75;  // no screen size known yet
  return static_cast<double>(h) / static_cast<double>(w);
}

void zero(MatrixD* m) {
  for (auto& row : m->m)
    for (double& v : row) v = 0.0;
}

double dot(const Vec3D& a, const Vec3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3D cross(const Vec3D& a, const Vec3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3D scaled(const Vec3D& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

// MT19937 worked in batches: refill renews all 624 state words and stores their tempered outputs,
// which are then handed out one by one through index. The methods take no lock themselves; the
// callers hold the mutex.
struct Twister {
  std::mutex mutex;
  uint32_t state[624] = {};
  uint32_t output[624] = {};
  int index = 624;  // above 623: refill before the next draw
  bool seeded = false;

  void seed(uint32_t s) {
    Random_SeedState(s, state);
    seeded = true;
    refill();
  }

  void refill() {
    constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7FFFFFFFu, kMatrix = 0x9908B0DFu;
    // Works in place and in ascending order, which the sequence depends on: from i = 227 on, the
    // word 397 places ahead wraps round to one already renewed in this pass, and i = 623 reads the
    // new state[0].
    for (int i = 0; i < 624; ++i) {
      uint32_t y = (state[i] & kUpper) | (state[(i + 1) % 624] & kLower);
      state[i] = state[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
      // Tempering works on a copy; the next refill needs the untempered state.
      uint32_t t = state[i];
      t ^= t >> 11;
      t ^= (t << 7) & 0x9D2C5680u;
      t ^= (t << 15) & 0xEFC60000u;
      t ^= t >> 18;
      output[i] = t;
    }
    index = 0;
  }
};

Twister g_twister;

float g_sinTable[65536];
std::atomic<bool> g_sinReady{false};

}  // namespace

int Math_MatrixIdentity(MatrixF* out) {
  if (!out) return 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1.0f : 0.0f;
  return 0;
}

int Math_MatrixIdentityD(MatrixD* out) {
  if (!out) return 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1.0 : 0.0;
  return 0;
}

int Math_MatrixDToF(MatrixF* out, const MatrixD* in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(in->m[r][c]);
  return 0;
}

int Math_MatrixFToD(MatrixD* out, const MatrixF* in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = in->m[r][c];
  return 0;
}

int Math_MatrixMultiply(MatrixF* out, const MatrixF* a, const MatrixF* b) {
  if (!out) return 0;
  // Built in a temporary, so out may be the same matrix as a or b.
  MatrixF t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      t.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] + a->m[r][3] * b->m[3][c];
  *out = t;
  return 0;
}

int Math_MatrixMultiplyD(MatrixD* out, const MatrixD* a, const MatrixD* b) {
  MatrixD t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      t.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] + a->m[r][3] * b->m[3][c];
  *out = t;
  return 0;
}

int Math_MatrixTranspose(MatrixF* out, const MatrixF* in) {
  MatrixF t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = in->m[c][r];
  *out = t;
  return 0;
}

// Adjugate over determinant: inv collects the transposed cofactors, and row 0 of the input times
// column 0 of inv gives the determinant. Results stay local until the end, so out may be in, and a
// refused matrix leaves out untouched.
int Math_MatrixInverseD(MatrixD* out, const MatrixD* in) {
  const double* m = &in->m[0][0];
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The limit is absolute, so it depends on scale: a uniform scale of 0.01 has determinant 1e-6
  // and passes, one of 0.001 has 1e-9 and is refused.
  if (!(det <= -1e-7 || det >= 1e-7)) return -1;  // also refuses NaN
  double* o = &out->m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] / det;
  return 0;
}

// Builds a left-handed view: z runs from eye to target, x = up x z, y = z x x. The axes fill the
// columns and row 3 moves the eye to the origin. With eye (0, 0, -5), target (0, 0, 0) and up (0,
// 1, 0), the axes are the world's and m[3][2] is 5, so the target lands 5 in front. An eye on the
// target gives -1.
int Math_MatrixLookAtD(MatrixD* out, const Vec3D* eye, const Vec3D* target, const Vec3D* up) {
  Vec3D dir{target->x - eye->x, target->y - eye->y, target->z - eye->z};
  double dirLen = std::sqrt(dot(dir, dir));
  if (!(dirLen > 0.0) || !std::isfinite(dirLen)) return -1;
  Vec3D z = scaled(dir, 1.0 / dirLen);
  Vec3D x = cross(*up, z);
  double upLen = std::sqrt(dot(*up, *up));
  double xLen = std::sqrt(dot(x, x));
  // The length of up x z is that of `up` times the sine of their angle, so comparing with upLen
  // tests the angle alone, whatever the length of `up`.
  if (!(xLen > 1e-9 * upLen) || !(upLen > 0.0)) {
    // `up` is parallel to the view (or zero): take the world axis that lies
    // furthest from the view direction as the up direction instead.
    Vec3D alt = std::fabs(z.y) < 0.9 ? Vec3D{0, 1, 0} : Vec3D{0, 0, 1};
    x = cross(alt, z);
    xLen = std::sqrt(dot(x, x));
  }
  x = scaled(x, 1.0 / xLen);
  Vec3D y = cross(z, x);
  y = scaled(y, 1.0 / std::sqrt(dot(y, y)));
  const Vec3D axes[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    out->m[0][c] = axes[c].x;
    out->m[1][c] = axes[c].y;
    out->m[2][c] = axes[c].z;
    out->m[3][c] = -dot(axes[c], *eye);
  }
  out->m[0][3] = out->m[1][3] = out->m[2][3] = 0.0;
  out->m[3][3] = 1.0;
  return 0;
}

// `size` is the height of the visible area and size / aspect its width: 480 with aspect 0.75 maps
// x of +-320 and y of +-240 to +-1. Depth runs from 0 at nearZ to 1 at farZ. Refused arguments
// return before out is cleared.
int Math_MatrixOrthoD(MatrixD* out, double size, double nearZ, double farZ, double aspect) {
  aspect = defaultAspect(aspect);
  if (!(std::fabs(nearZ - farZ) >= 1e-4) || size == 0.0) return -1;
  zero(out);
  out->m[0][0] = 2.0 * aspect / size;
  out->m[1][1] = 2.0 / size;
  out->m[2][2] = 1.0 / (farZ - nearZ);
  out->m[3][2] = nearZ / (nearZ - farZ);
  out->m[3][3] = 1.0;
  return 0;
}

// fov is the vertical angle in radians, and c its half-angle's cotangent: a right angle gives c =
// 1. Here m[2][3] copies z into w, so after the divide by w depth is 0 at nearZ and 1 at farZ.
int Math_MatrixPerspectiveFovD(MatrixD* out, double fov, double nearZ, double farZ, double aspect) {
  aspect = defaultAspect(aspect);
  double s = std::sin(fov / 2.0);
  if (!(std::fabs(farZ - nearZ) >= 1e-4) || !(std::fabs(s) >= 1e-4)) return -1;
  double c = std::cos(fov / 2.0) / s;
  zero(out);
  out->m[0][0] = c * aspect;
  out->m[1][1] = c;
  out->m[2][2] = farZ / (farZ - nearZ);
  out->m[3][2] = -nearZ * farZ / (farZ - nearZ);
  out->m[2][3] = 1.0;
  return 0;
}

// Maps -1..1 to the rectangle round the centre, with y turned over because it grows downwards
// there. For centre (320, 240) and 640 x 480, (-1, 1) goes to (0, 0) and (1, -1) to (640, 480).
// Depth passes unchanged.
int Math_MatrixViewportD(MatrixD* out, double centreX, double centreY, double width, double height) {
  zero(out);
  out->m[0][0] = width / 2.0;
  out->m[1][1] = -height / 2.0;
  out->m[2][2] = 1.0;
  out->m[3][3] = 1.0;
  out->m[3][0] = centreX;
  out->m[3][1] = centreY;
  return 0;
}

// Used by later projection calls that pass a negative aspect; matrices already built keep theirs.
void Math_SetAspectSource(int width, int height) {
  g_aspectWidth = width;
  g_aspectHeight = height;
}

// With a unit normal, a*x + b*y + c*z + d is the signed distance from the plane, 0 at `point`. A
// normal shorter than about 3.2e-5 gives -1 in all four fields, and out is returned in that case
// too.
PlaneD* Math_PlaneNormalizeD(PlaneD* out, const Vec3D* point, const Vec3D* normal) {
  double lenSq = dot(*normal, *normal);
  if (!(lenSq >= 1e-9)) {
    out->a = out->b = out->c = out->d = -1.0;
    return out;
  }
  Vec3D n = scaled(*normal, 1.0 / std::sqrt(lenSq));
  out->a = n.x;
  out->b = n.y;
  out->c = n.z;
  out->d = -dot(n, *point);
  return out;
}

Vec3F Math_Vec3Normalize(Vec3F v) {
  float lenSq = v.x * v.x + v.y * v.y + v.z * v.z;
  // Vectors shorter than about 3.2e-4 come back as (-1, -1, -1), which is not of unit length;
  // callers that may pass such a vector must look for it.
  if (!(lenSq >= 1e-7f)) return {-1.0f, -1.0f, -1.0f};
  float len = std::sqrt(lenSq);
  return {v.x / len, v.y / len, v.z / len};
}

float Math_Vec3Length(Vec3F v) {
  float lenSq = v.x * v.x + v.y * v.y + v.z * v.z;
  // Uses the limit of Math_Vec3Normalize, so a length of 0 here marks the vectors that function
  // answers with -1s.
  if (!(lenSq >= 1e-7f)) return 0.0f;
  return std::sqrt(lenSq);
}

float Math_Vec3Dot(Vec3F a, Vec3F b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

int Math_Vec3NormalizeD(Vec3D* out, const Vec3D* in) {
  double len = std::sqrt(dot(*in, *in));
  // Unlike the float version, a zero vector gives zeros, and there is no lower limit on the
  // length.
  if (!(len > 0.0)) {
    *out = {0.0, 0.0, 0.0};
    return 0;
  }
  *out = scaled(*in, 1.0 / len);
  return 0;
}

int Math_Vec3CrossD(Vec3D* out, const Vec3D* a, const Vec3D* b) {
  *out = cross(*a, *b);
  return 0;
}

int Math_Vec3SubD(Vec3D* out, const Vec3D* a, const Vec3D* b) {
  *out = {a->x - b->x, a->y - b->y, a->z - b->z};
  return 0;
}

// Both results are worked out before either is stored, so outXyz may be in; either output may be
// null. There is no divide by w: after a perspective matrix the caller does that.
int Math_Vec4TransformD(Vec3D* outXyz, double* outW, const Vec3D* in, double w, const MatrixD* m) {
  const auto& M = m->m;
  Vec3D r{in->x * M[0][0] + in->y * M[1][0] + in->z * M[2][0] + w * M[3][0],
          in->x * M[0][1] + in->y * M[1][1] + in->z * M[2][1] + w * M[3][1],
          in->x * M[0][2] + in->y * M[1][2] + in->z * M[2][2] + w * M[3][2]};
  double rw = in->x * M[0][3] + in->y * M[1][3] + in->z * M[2][3] + w * M[3][3];
  if (outXyz) *outXyz = r;
  if (outW) *outW = rw;
  return 0;
}

// Takes w as 1 and ignores the matrix's fourth column, so it suits affine matrices, not a
// projection.
int Math_Vec3TransformPoint(Vec3F* out, const Vec3F* in, const MatrixF* m) {
  const auto& M = m->m;
  *out = {in->x * M[0][0] + in->y * M[1][0] + in->z * M[2][0] + M[3][0],
          in->x * M[0][1] + in->y * M[1][1] + in->z * M[2][1] + M[3][1],
          in->x * M[0][2] + in->y * M[1][2] + in->z * M[2][2] + M[3][2]};
  return 0;
}

// Row 3 is left out, so translation does not move a direction. The result is not normalised: scale
// in the matrix changes its length.
int Math_Vec3TransformDir(Vec3F* out, const Vec3F* in, const MatrixF* m) {
  const auto& M = m->m;
  *out = {in->x * M[0][0] + in->y * M[1][0] + in->z * M[2][0], in->x * M[0][1] + in->y * M[1][1] + in->z * M[2][1],
          in->x * M[0][2] + in->y * M[1][2] + in->z * M[2][2]};
  return 0;
}

// Each state word joins the high halves of two successive values of a linear congruential
// generator. Seed 0 gives state[0] = 0; s is then 69070, or 0x10DCE, and with the next value's
// high half state[1] becomes 0x00011C59.
void Random_SeedState(uint32_t seed, uint32_t state[624]) {
  uint32_t s = seed;
  for (int i = 0; i < 624; ++i) {
    uint32_t word = s & 0xFFFF0000u;
    s = 69069u * s + 1u;
    word |= s >> 16;
    s = 69069u * s + 1u;
    state[i] = word;
  }
}

int Random_Seed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(g_twister.mutex);
  g_twister.seed(seed);
  return 0;
}

uint32_t Random_Next() {
  std::lock_guard<std::mutex> lock(g_twister.mutex);
  if (g_twister.index > 623) {
    // Without a seed the first draw uses 4357, so an unseeded program gets the same sequence in
    // every run. seed() refills by itself, hence the either-or.
    if (!g_twister.seeded)
      g_twister.seed(4357u);
    else
      g_twister.refill();
  }
  return g_twister.output[g_twister.index++];
}

void Random_Reset() {
  std::lock_guard<std::mutex> lock(g_twister.mutex);
  g_twister.seeded = false;
  // Needed beside the flag: `seeded` is looked at only once the batch is used up, so without this
  // the old numbers would go on.
  g_twister.index = 624;
}

float Math_AcosF(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float Math_ExpF(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float Math_PowF(float base, float e) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(e)));
}
float Math_SqrtF(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
double Math_Atan2D(double y, double x) { return std::atan2(y, x); }
double Math_Log10(double x) { return std::log10(x); }
double Math_SqrtD(double x) { return std::sqrt(x); }

void Math_SinCosF(float angle, float* sinOut, float* cosOut) {
  long double a = angle;
  if (sinOut) *sinOut = static_cast<float>(std::sin(a));
  if (cosOut) *cosOut = static_cast<float>(std::cos(a));
}

void Math_SinCosD(double angle, double* sinOut, double* cosOut) {
  if (sinOut) *sinOut = std::sin(angle);
  if (cosOut) *cosOut = std::cos(angle);
}

int64_t Math_DoubleToInt64(double v) {
  // Checked first because casting an out-of-range double is undefined in C++. The upper bound is
  // excluded since 2^63 itself does not fit, while -2^63 does. NaN gives INT64_MIN too.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

int Math_DoubleToInt(double v) {
  // The cast drops the fraction, so values between -2147483649 and -2147483648 still fit:
  // -2147483648.5 becomes -2147483648.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return static_cast<int>(v);
}

int Math_FloatToInt(float v) {
  // A float cannot hold -2147483649, so the lower bound is -2^31 itself, included.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(v);
}

int Rect_DoubleToInt(const double in[4], int out[4]) {
  // Each value is cut towards zero, not rounded: -1.7 becomes -1 and 2.9 becomes 2.
  for (int i = 0; i < 4; ++i) out[i] = Math_DoubleToInt(in[i]);
  return 0;
}

int Math_RectFToRect(const float in[4], int out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = Math_FloatToInt(in[i]);
  return 0;
}

int Math_InitSinTable() {
  if (g_sinReady.load(std::memory_order_acquire)) return 0;
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  // Asked again under the lock, as another thread may have filled the table while this one waited.
  if (g_sinReady.load(std::memory_order_relaxed)) return 0;
  const double step = 2.0 * 3.14159265358979323846 / 65536.0;
  // One full turn in 65536 steps: index 16384 is a quarter turn and holds 1.
  for (int i = 0; i < 65536; ++i) g_sinTable[i] = static_cast<float>(std::sin(step * i));
  // Stored last with release order, so a thread that sees the flag also sees the whole table.
  g_sinReady.store(true, std::memory_order_release);
  return 0;
}

const float* Math_GetSinTable() { return g_sinReady.load(std::memory_order_acquire) ? g_sinTable : nullptr; }

// The lowest 32 bits go to out[0]: 2^32 times 3 gives {0, 3, 0, 0}.
int Math_Mul64To128(uint64_t a, uint64_t b, uint32_t out[4]) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint32_t>(p >> (32 * i));
  return 0;
}

// Takes the word order of Math_Mul64To128, so {0, 3, 0, 0} divided by 3 gives 2^32. A divisor of 0
// gives 0, and a quotient beyond 64 bits keeps just its low 64.
uint64_t Math_Div128(const uint32_t dividend[4], uint64_t divisor) {
  if (divisor == 0) return 0;
  unsigned __int128 d = 0;
  for (int i = 3; i >= 0; --i) d = (d << 32) | dividend[i];
  return static_cast<uint64_t>(d / divisor);
}

}  // namespace DaDor
