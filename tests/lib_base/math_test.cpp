/*
 * Checks the maths library against values worked out by hand, against the standard library, or
 * against properties a right result must have, such as a matrix times its inverse giving the
 * identity. The random tests copy the library's seeding into a std::mt19937 and draw from both in
 * step. The matrix tests rest on row vectors, with translation in row 3, so a product applies its
 * left factor first. The random generator and the aspect source persist between calls, so tests
 * that use them set or reset them first. Refused input is tested as closely as good input: the
 * return code, and often that the output was left untouched.
 */
#include "lib/base/math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

namespace {

using namespace DaDor;

// The reference generator in the given state, built the 69069 way.
std::mt19937 referenceSeeded(uint32_t seed) {
  std::ostringstream words;
  uint32_t s = seed;
  // Each state word joins the high halves of two successive generator values, the first one on
  // top. With seed 1 the high half of 1 is 0, the next value is 69070, whose high half is 1, so
  // word 0 is 1.
  for (int i = 0; i < 624; ++i) {
    uint32_t w = s & 0xFFFF0000u;
    s = s * 69069u + 1u;
    w |= s >> 16;
    s = s * 69069u + 1u;
    words << w << ' ';
  }
  words << 624;  // the read position: twist before the first output
  std::mt19937 ref;
  // std::mt19937 has no setter for raw state words, so they go in through its stream operator as
  // text.
  std::istringstream in(words.str());
  in >> ref;
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_FALSE(in.fail());
  return ref;
}

TEST(Random, MatchesTheStandardTwisterFedTheSameState) {
  // Seed 0 still gives a usable state, since the + 1 in each step moves it off zero.
  for (uint32_t seed : {1u, 4357u, 0xDEADBEEFu, 0u}) {
    std::mt19937 ref = referenceSeeded(seed);
    Random_Seed(seed);
    // 2000 draws use up the 624-word state three times over, so the regeneration step is compared
    // as well as the seeding. Both generators advance once per pass; after one mismatch the rest
    // would tell nothing, hence ASSERT.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(Random_Next(), ref()) << "seed " << seed << " draw " << i;
  }
}

TEST(Random, UnseededDrawsUseSeed4357) {
  // Other tests may have seeded the shared generator; the reset brings back the unseeded state
  // this test is about.
  Random_Reset();
  std::mt19937 ref = referenceSeeded(4357u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(Random_Next(), ref()) << i;
  // The later reference seeding (1812433253) is not what the library uses.
  Random_Reset();
  std::mt19937 modern(4357u);
  EXPECT_NE(Random_Next(), modern());
}

TEST(Int128, MultiplyAndDivideTable) {
  struct Case {
    uint64_t a, b;
    uint32_t product[4];
  } mul[] = {
      {0, 0, {0, 0, 0, 0}},
      {1, 1, {1, 0, 0, 0}},
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, {1, 0, 0xFFFFFFFE, 0xFFFFFFFF}},
      {0x100000000ull, 0x100000000ull, {0, 0, 1, 0}},
      {123456789012345ull, 1000000ull, {0x2f2c1040u, 0xb14e9f81u, 0x6u, 0}},
  };
  // Products are held least significant word first: 2^32 x 2^32 = 2^64 sets word 2 alone.
  for (const auto& c : mul) {
    // Filled with 9, so a word the call fails to write shows up even where 0 is expected.
    uint32_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(Math_Mul64To128(c.a, c.b, out), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.product[i]) << c.a << " x " << c.b << " word " << i;
  }

  struct DivCase {
    uint32_t dividend[4];
    uint64_t divisor;
    uint64_t quotient;
  } div[] = {
      {{0, 0, 1, 0}, 3, 6148914691236517205ull},  // 2^64 / 3
      {{10, 0, 0, 0}, 3, 3},
      {{0, 0, 0, 0}, 7, 0},
      {{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, 1, 0xFFFFFFFFFFFFFFFFull},
      {{0, 0, 0, 0x80000000}, 1, 0},                      // 2^127: low 64 bits of the quotient
      {{0, 0, 0, 0x80000000}, 0x8000000000000000ull, 0},  // 2^127 / 2^63 = 2^64
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFFFFFFFFFFull, 1},  // (2^128-1)/(2^64-1) = 2^64+1
      {{1, 0, 0, 0}, 0, 0},  // divisor 0 is refused, not looped on
  };
  // Only the low 64 bits of a quotient come back, so 2^64 + 1 reads as 1 and 2^64 as 0. A divisor
  // of 0 also gives 0, so the result alone doesn't tell these apart.
  for (const auto& c : div) EXPECT_EQ(Math_Div128(c.dividend, c.divisor), c.quotient) << c.divisor;

  // A microsecond clock from a counter: counter x 1e6 / frequency.
  uint32_t p[4];
  // The product is 10^19, past the signed 64-bit limit of about 9.2 x 10^18, which is why the
  // clock sum goes through 128 bits.
  Math_Mul64To128(10'000'000'000'000ull, 1'000'000ull, p);
  EXPECT_EQ(Math_Div128(p, 10'000'000ull), 1'000'000'000'000ull);
}

TEST(Conversions, TruncateTowardZeroAndRefuseWhatDoesNotFit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int i32;
    int64_t i64;
  } cases[] = {
      {1.9, 1, 1},
      {-1.9, -1, -1},
      {2147483647.9, INT_MAX, 2147483647},
      {-2147483648.9, INT_MIN, -2147483648LL},
      {2147483648.0, INT_MIN, 2147483648LL},
      {3e9, INT_MIN, 3000000000LL},
      {1e19, INT_MIN, INT64_MIN},
      {nan, INT_MIN, INT64_MIN},
      {inf, INT_MIN, INT64_MIN},
      {-inf, INT_MIN, INT64_MIN},
  };
  // Whatever does not fit, NaN and both infinities included, becomes the type's minimum, even when
  // the value is too large rather than too small. INT_MIN can also be a true result: -2147483648.9
  // truncates to it. 2147483648.0 is refused as an int but fits an int64_t.
  for (const auto& c : cases) {
    EXPECT_EQ(Math_DoubleToInt(c.v), c.i32) << c.v;
    EXPECT_EQ(Math_DoubleToInt64(c.v), c.i64) << c.v;
  }
  EXPECT_EQ(Math_FloatToInt(-7.99f), -7);
  EXPECT_EQ(Math_FloatToInt(3e9f), INT_MIN);
  EXPECT_EQ(Math_FloatToInt(std::numeric_limits<float>::quiet_NaN()), INT_MIN);

  // The elements are converted independently: the NaN in the last one leaves the other three as
  // they should be.
  const double rd[4] = {1.5, -2.5, 640.99, nan};
  int r[4];
  Rect_DoubleToInt(rd, r);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], -2);
  EXPECT_EQ(r[2], 640);
  EXPECT_EQ(r[3], INT_MIN);
  // -0.5 tells truncation from rounding down, which would give -1.
  const float rf[4] = {0.5f, -0.5f, 10.f, -10.75f};
  Math_RectFToRect(rf, r);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 10);
  EXPECT_EQ(r[3], -10);
}

TEST(MathWrappers, ForwardToTheMathLibrary) {
  EXPECT_FLOAT_EQ(Math_SqrtF(2.0f), std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(Math_PowF(2.0f, 10.0f), 1024.0f);
  EXPECT_FLOAT_EQ(Math_ExpF(1.0f), static_cast<float>(std::exp(1.0)));
  EXPECT_FLOAT_EQ(Math_AcosF(-1.0f), static_cast<float>(M_PI));
  // y comes first: (1, -1) lies in the second quadrant at 135 degrees, while swapped arguments
  // would give -45.
  EXPECT_DOUBLE_EQ(Math_Atan2D(1.0, -1.0), 3 * M_PI / 4);
  EXPECT_DOUBLE_EQ(Math_Log10(1000.0), 3.0);
  EXPECT_DOUBLE_EQ(Math_SqrtD(81.0), 9.0);
  float s, c;
  Math_SinCosF(static_cast<float>(M_PI / 6), &s, &c);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(c, static_cast<float>(std::sqrt(3.0) / 2));
  double sd, cd;
  Math_SinCosD(M_PI / 2, &sd, &cd);
  EXPECT_DOUBLE_EQ(sd, 1.0);
  // M_PI / 2 is itself rounded, so its cosine is tiny but not 0, and a relative comparison with 0
  // would fail.
  EXPECT_NEAR(cd, 0.0, 1e-15);
}

TEST(MathWrappers, SineTable) {
  // The table must be built before it is read. Entry i holds sin(2 pi i / 65536), so a quarter
  // turn is 16384 entries, and the last entry is one step short of the full circle.
  EXPECT_EQ(Math_InitSinTable(), 0);
  const float* t = Math_GetSinTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[16384], 1.0f);
  EXPECT_NEAR(t[32768], 0.0f, 1e-7f);
  EXPECT_EQ(t[49152], -1.0f);
  EXPECT_FLOAT_EQ(t[8192], static_cast<float>(std::sqrt(0.5)));
  EXPECT_FLOAT_EQ(t[65535], static_cast<float>(std::sin(2 * M_PI * 65535 / 65536)));
}

// ---------------------------------------------------------------- matrices

MatrixD diag(double a, double b, double c, double d) {
  MatrixD m{};
  m.m[0][0] = a;
  m.m[1][1] = b;
  m.m[2][2] = c;
  m.m[3][3] = d;
  return m;
}

// An eps of 0 asks for exact equality.
void expectNear(const MatrixD& a, const MatrixD& b, double eps = 1e-9) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << r << "," << c;
}

TEST(Matrix, MultiplyAppliesTheLeftMatrixFirstAndMayOverwriteAnInput) {
  MatrixF scale{}, move{};
  Math_MatrixIdentity(&scale);
  Math_MatrixIdentity(&move);
  scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2.0f;
  move.m[3][0] = 10.0f;  // translation in row 3
  MatrixF both;
  // The order shows in x: 1 x 2 + 10 = 12, where moving first would give (1 + 10) x 2 = 22.
  Math_MatrixMultiply(&both, &scale, &move);
  Vec3F p{1, 1, 1}, out{};
  Math_Vec3TransformPoint(&out, &p, &both);
  EXPECT_FLOAT_EQ(out.x, 12.0f);  // scaled, then moved
  EXPECT_FLOAT_EQ(out.y, 2.0f);
  Math_Vec3TransformDir(&out, &p, &both);
  EXPECT_FLOAT_EQ(out.x, 2.0f);  // directions ignore the translation

  MatrixF a = scale;
  // Passes only if no input element is overwritten before its last use.
  Math_MatrixMultiply(&a, &a, &move);  // out aliases a
  EXPECT_EQ(std::memcmp(&a, &both, sizeof a), 0);
  EXPECT_EQ(Math_MatrixMultiply(nullptr, &scale, &move), 0);

  MatrixF t;
  Math_MatrixTranspose(&t, &move);
  EXPECT_FLOAT_EQ(t.m[0][3], 10.0f);
  MatrixD d;
  Math_MatrixFToD(&d, &both);
  MatrixF back;
  Math_MatrixDToF(&back, &d);
  // Every float is exact as a double, so the round trip must return the same bits.
  EXPECT_EQ(std::memcmp(&back, &both, sizeof back), 0);
}

TEST(Matrix, InverseAndItsDeterminantLimit) {
  // The determinant is 8, yet two diagonal elements are 0, so an elimination that never swaps rows
  // would divide by zero here.
  MatrixD m = {{{2, 0, 0, 0}, {0, 0, 1, 0}, {0, -4, 0, 0}, {5, 6, 7, 1}}};
  MatrixD inv, id, check;
  ASSERT_EQ(Math_MatrixInverseD(&inv, &m), 0);
  Math_MatrixIdentityD(&id);
  Math_MatrixMultiplyD(&check, &m, &inv);
  expectNear(check, id);
  MatrixD same = m;
  ASSERT_EQ(Math_MatrixInverseD(&same, &same), 0);  // in place
  expectNear(same, inv);

  // The determinant of a diagonal matrix is its product: 5e-8 is refused here and 2e-7 accepted
  // below, so the limit lies between them.
  MatrixD tiny = diag(5e-8, 1, 1, 1), untouched = diag(7, 7, 7, 7), out = untouched;
  EXPECT_EQ(Math_MatrixInverseD(&out, &tiny), -1);
  EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
  MatrixD justEnough = diag(2e-7, 1, 1, 1);
  EXPECT_EQ(Math_MatrixInverseD(&out, &justEnough), 0);
}

TEST(Matrix, LookAtBuildsALeftHandedView) {
  Vec3D eye{0, 0, -10}, target{0, 0, 0}, up{0, 1, 0};
  MatrixD v;
  ASSERT_EQ(Math_MatrixLookAtD(&v, &eye, &target, &up), 0);
  MatrixD want = diag(1, 1, 1, 1);
  // The eye sits at z = -10, so the view moves points by +10 and the target lands at positive
  // depth.
  want.m[3][2] = 10;
  expectNear(v, want);

  // Looking along x with a tilted, unnormalised up.
  Vec3D eye2{1, 2, 3}, target2{11, 2, 3}, up2{0, 5, 5};
  ASSERT_EQ(Math_MatrixLookAtD(&v, &eye2, &target2, &up2), 0);
  Vec3D p{11, 2, 3}, o;
  double w;
  Math_Vec4TransformD(&o, &w, &p, 1.0, &v);
  EXPECT_NEAR(o.x, 0, 1e-12);
  EXPECT_NEAR(o.y, 0, 1e-12);
  EXPECT_NEAR(o.z, 10, 1e-12);  // the target lies straight ahead
  EXPECT_DOUBLE_EQ(w, 1.0);
}

TEST(Matrix, LookAtSurvivesAnUpAlongTheView) {
  Vec3D eye{0, 0, 0}, up{0, 1, 0};
  // With up parallel to the view, their cross product is zero and gives no sideways axis to
  // normalise. Both directions are tried.
  for (Vec3D target : {Vec3D{0, 5, 0}, Vec3D{0, -5, 0}}) {
    MatrixD v;
    ASSERT_EQ(Math_MatrixLookAtD(&v, &eye, &target, &up), 0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(v.m[r][c])) << r << "," << c;
    // The three axes stay orthonormal.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The axes are stored in the columns, so this is the dot product of columns i and j.
        double d = v.m[0][i] * v.m[0][j] + v.m[1][i] * v.m[1][j] + v.m[2][i] * v.m[2][j];
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12);
      }
  }
  Vec3D zeroUp{0, 0, 0}, target{1, 0, 0};
  MatrixD v;
  EXPECT_EQ(Math_MatrixLookAtD(&v, &eye, &target, &zeroUp), 0);
  EXPECT_TRUE(std::isfinite(v.m[0][0]));
  MatrixD untouched = diag(3, 3, 3, 3);
  v = untouched;
  EXPECT_EQ(Math_MatrixLookAtD(&v, &eye, &eye, &up), -1);  // no view direction at all
  EXPECT_EQ(std::memcmp(&v, &untouched, sizeof v), 0);
}

TEST(Matrix, ProjectionsAndTheirDefaultAspect) {
  MatrixD m;
  // With no source size set, a negative aspect falls back to 0.75, the height over width of a 4:3
  // screen.
  Math_SetAspectSource(0, 0);
  // Size 2 gives a y scale of 2 / 2 = 1 and an x scale of 1 x 0.75. Depth maps 1..101 to 0..1:
  // scale 1 / 100, offset -1 / 100.
  ASSERT_EQ(Math_MatrixOrthoD(&m, 2.0, 1.0, 101.0, -1.0), 0);
  EXPECT_DOUBLE_EQ(m.m[0][0], 0.75);
  EXPECT_DOUBLE_EQ(m.m[1][1], 1.0);
  EXPECT_DOUBLE_EQ(m.m[2][2], 0.01);
  EXPECT_DOUBLE_EQ(m.m[3][2], -0.01);
  EXPECT_DOUBLE_EQ(m.m[3][3], 1.0);
  EXPECT_DOUBLE_EQ(m.m[2][3], 0.0);

  // Half of 90 degrees has a cotangent of 1, the y scale. Depth scale is 11 / (11 - 1) = 1.1 and
  // the offset is -1 x 1.1; the 1 at [2][3] copies z into w for the perspective divide.
  ASSERT_EQ(Math_MatrixPerspectiveFovD(&m, M_PI / 2, 1.0, 11.0, -1.0), 0);
  EXPECT_NEAR(m.m[0][0], 0.75, 1e-15);
  EXPECT_NEAR(m.m[1][1], 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(m.m[2][2], 1.1);
  EXPECT_DOUBLE_EQ(m.m[3][2], -1.1);
  EXPECT_DOUBLE_EQ(m.m[2][3], 1.0);
  EXPECT_DOUBLE_EQ(m.m[3][3], 0.0);

  // A negative aspect now takes height over width from the source: 500 / 1000 = 0.5.
  Math_SetAspectSource(1000, 500);
  ASSERT_EQ(Math_MatrixOrthoD(&m, 2.0, 0.0, 1.0, -1.0), 0);
  EXPECT_DOUBLE_EQ(m.m[0][0], 0.5);
  ASSERT_EQ(Math_MatrixOrthoD(&m, 2.0, 0.0, 1.0, 2.0), 0);  // an explicit aspect wins
  EXPECT_DOUBLE_EQ(m.m[0][0], 2.0);
  // Puts the shared source back, so later tests see the default aspect again.
  Math_SetAspectSource(0, 0);

  MatrixD untouched = diag(4, 4, 4, 4);
  m = untouched;
  EXPECT_EQ(Math_MatrixOrthoD(&m, 2.0, 1.0, 1.00005, 1.0), -1);
  EXPECT_EQ(Math_MatrixOrthoD(&m, 0.0, 1.0, 10.0, 1.0), -1);  // zero size would divide by zero
  EXPECT_EQ(Math_MatrixPerspectiveFovD(&m, 1.0, 5.0, 5.0, 1.0), -1);
  EXPECT_EQ(Math_MatrixPerspectiveFovD(&m, 0.0, 1.0, 5.0, 1.0), -1);
  EXPECT_EQ(std::memcmp(&m, &untouched, sizeof m), 0);

  // Half the width and height become scales around the centre. y is negated because screen rows
  // grow downward: y = 1 lands on 240 - 240 = 0, the top.
  Math_MatrixViewportD(&m, 320, 240, 640, 480);
  MatrixD want = diag(320, -240, 1, 1);
  want.m[3][0] = 320;
  want.m[3][1] = 240;
  expectNear(m, want, 0);
}

TEST(Vectors, PlanesAndNormalisation) {
  // An unnormalised normal must not move the plane: z = 3.
  Vec3D point{5, -1, 3}, normal{0, 0, 2};
  PlaneD pl;
  // The normal is scaled to length 1 before d is taken as -(normal . point): -(1 x 3) = -3. Using
  // the raw normal would give -6.
  EXPECT_EQ(Math_PlaneNormalizeD(&pl, &point, &normal), &pl);
  EXPECT_DOUBLE_EQ(pl.a, 0);
  EXPECT_DOUBLE_EQ(pl.b, 0);
  EXPECT_DOUBLE_EQ(pl.c, 1);
  EXPECT_DOUBLE_EQ(pl.d, -3);
  Vec3D tiny{1e-5, 0, 0};
  // A normal this short is not scaled up; the plane is filled with -1 as a marker instead.
  Math_PlaneNormalizeD(&pl, &point, &tiny);
  EXPECT_EQ(pl.a, -1);
  EXPECT_EQ(pl.d, -1);

  // The float version marks a zero vector with -1 in each component, whereas the double version
  // below gives 0, so callers can't test both the same way.
  Vec3F z = Math_Vec3Normalize({0, 0, 0});
  EXPECT_EQ(z.x, -1.0f);
  EXPECT_EQ(z.y, -1.0f);
  EXPECT_EQ(z.z, -1.0f);
  EXPECT_EQ(Math_Vec3Length({0, 0, 0}), 0.0f);
  EXPECT_FLOAT_EQ(Math_Vec3Length({3, 4, 0}), 5.0f);
  Vec3F n = Math_Vec3Normalize({0, 3, 4});
  EXPECT_FLOAT_EQ(n.y, 0.6f);
  EXPECT_FLOAT_EQ(Math_Vec3Dot({1, 2, 3}, {4, 5, 6}), 32.0f);

  Vec3D zero{0, 0, 0}, out{9, 9, 9};
  Math_Vec3NormalizeD(&out, &zero);
  EXPECT_EQ(out.x, 0.0);  // no NaN from a zero vector
  Vec3D a{1, 0, 0}, b{0, 1, 0};
  Math_Vec3CrossD(&out, &a, &b);
  EXPECT_EQ(out.z, 1.0);
  Math_Vec3SubD(&out, &a, &b);
  EXPECT_EQ(out.y, -1.0);
}

}  // namespace
