// Matrices, vectors, the library's random generator and the small math
// wrappers. Matrices are row-major with the row-vector convention: a point p
// is transformed as p x M, the translation sits in row 3.
#pragma once
#include <cstdint>

namespace DaDor {

struct MatrixF {
  float m[4][4];
};
struct MatrixD {
  double m[4][4];
};
struct Vec3F {
  float x, y, z;
};
struct Vec3D {
  double x, y, z;
};
struct PlaneD {
  double a, b, c, d;
};

int Math_MatrixIdentity(MatrixF* out);
int Math_MatrixIdentityD(MatrixD* out);
int Math_MatrixDToF(MatrixF* out, const MatrixD* in);
int Math_MatrixFToD(MatrixD* out, const MatrixF* in);
// out = a x b (a applied first); out may be a or b. A null out writes nothing.
int Math_MatrixMultiply(MatrixF* out, const MatrixF* a, const MatrixF* b);
int Math_MatrixMultiplyD(MatrixD* out, const MatrixD* a, const MatrixD* b);
int Math_MatrixTranspose(MatrixF* out, const MatrixF* in);
// -1 (out untouched) when the determinant lies strictly within +-1e-7.
int Math_MatrixInverseD(MatrixD* out, const MatrixD* in);
// Left-handed view matrix. When `up` is parallel to the view direction
// another up is chosen; -1 (out untouched) when eye and target coincide.
int Math_MatrixLookAtD(MatrixD* out, const Vec3D* eye, const Vec3D* target, const Vec3D* up);
// A negative aspect takes height / width of the aspect source (0.75 when
// none is known). -1 (out untouched) for |near - far| < 1e-4 or a size of 0.
int Math_MatrixOrthoD(MatrixD* out, double size, double nearZ, double farZ, double aspect);
// -1 (out untouched) for |far - near| < 1e-4 or |sin(fov / 2)| < 1e-4.
int Math_MatrixPerspectiveFovD(MatrixD* out, double fov, double nearZ, double farZ, double aspect);
int Math_MatrixViewportD(MatrixD* out, double centreX, double centreY, double width, double height);
// The screen size that projections take their default aspect from.
void Math_SetAspectSource(int width, int height);

// Plane through `point` with the direction of `normal` (normalised first, so
// d is the true distance); all four values -1 when the normal's squared
// length is below 1e-9. Returns out.
PlaneD* Math_PlaneNormalizeD(PlaneD* out, const Vec3D* point, const Vec3D* normal);
Vec3F Math_Vec3Normalize(Vec3F v);  // (-1, -1, -1) when the squared length is below 1e-7
float Math_Vec3Length(Vec3F v);     // 0 when the squared length is below 1e-7
float Math_Vec3Dot(Vec3F a, Vec3F b);
int Math_Vec3NormalizeD(Vec3D* out, const Vec3D* in);  // a zero vector stays zero
int Math_Vec3CrossD(Vec3D* out, const Vec3D* a, const Vec3D* b);
int Math_Vec3SubD(Vec3D* out, const Vec3D* a, const Vec3D* b);
int Math_Vec4TransformD(Vec3D* outXyz, double* outW, const Vec3D* inXyz, double inW, const MatrixD* m);
int Math_Vec3TransformPoint(Vec3F* out, const Vec3F* in, const MatrixF* m);  // (x, y, z, 1) x M
int Math_Vec3TransformDir(Vec3F* out, const Vec3F* in, const MatrixF* m);    // (x, y, z, 0) x M

// The library's Mersenne twister (MT19937, seeded the 69069 way). Drawing
// before any seed seeds with 4357.
int Random_Seed(uint32_t seed);
uint32_t Random_Next();
// Forgets the seed, so the next draw seeds with 4357 again. For tests.
void Random_Reset();
// The 624 state words that Random_Seed(seed) starts from.
void Random_SeedState(uint32_t seed, uint32_t state[624]);

// Wrappers over the C math library with fixed argument and result types.
float Math_AcosF(float x);
float Math_ExpF(float x);              // computed in double, rounded to float
float Math_PowF(float base, float e);  // computed in double, rounded to float
float Math_SqrtF(float x);
double Math_Atan2D(double y, double x);
double Math_Log10(double x);
double Math_SqrtD(double x);
void Math_SinCosF(float angle, float* sinOut, float* cosOut);
void Math_SinCosD(double angle, double* sinOut, double* cosOut);
// Truncation toward zero. NaN and values out of range give the "integer
// indefinite" value (the lowest integer of the type), as the x86 FPU does.
int64_t Math_DoubleToInt64(double v);
int Math_DoubleToInt(double v);
int Math_FloatToInt(float v);
int Rect_DoubleToInt(const double in[4], int out[4]);  // left, top, right, bottom
int Math_RectFToRect(const float in[4], int out[4]);
// 65,536 float sines, entry i = sin(2 pi i / 65,536).
int Math_InitSinTable();
const float* Math_GetSinTable();  // null before Math_InitSinTable

// 64 x 64 -> 128-bit product as four 32-bit words, low first.
int Math_Mul64To128(uint64_t a, uint64_t b, uint32_t out[4]);
// The low 64 bits of dividend (four 32-bit words, low first) / divisor;
// 0 for a divisor of 0.
uint64_t Math_Div128(const uint32_t dividend[4], uint64_t divisor);

}  // namespace DaDor
