// The curve pool: evaluation of the eight types with looping, the edges the
// users never meant to reach (times before the first key, negative times,
// one-key curves, keys of equal time), allocation and building from points.
#include "media_objects/curve_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<float, float>>;

// Gives a test its own pool, and a failed creation ends the test before its body runs. Tests may
// also destroy the pool themselves, so CurvePoolDestroy must accept the second call from TearDown.
class CurvePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CurvePoolCreate()); }
  void TearDown() override { CurvePoolDestroy(); }

  // Builds a curve from (time, value) pairs, written in ascending time by the tests, and returns
  // its slot index, or -1 when no slot could be had.
  static int Make(const Keys& keys) {
    const int index = CurveAlloc(static_cast<int>(keys.size()));
    CurveSlot* slot = CurveGet(index);
    if (!slot) return -1;
    for (size_t i = 0; i < keys.size(); ++i) {
      slot->keys[i].time = keys[i].first;
      slot->keys[i].value = keys[i].second;
    }
    // These two calls read the keys, so they come after the loop. A test that wants another loop
    // length sets it after Make.
    CurveSetRange(index);
    CurvePrepareNewton(index);
    return index;
  }
};

struct EvalCase {
  const char* what;
  Keys keys;
  int type;
  float t;
  float want;
};

// Wrapping comes before the segment search: with length 10, times 15, -5 and -15 all land on 5,
// giving 50 on the line. Types 3 and 4 mirror each other, so 112.5 at s = 0.75 matches -12.5 at
// 0.25. For type 2 the arch has coefficients 0, 10 and -1, so at 5 it gives 10 * 5 - 5 * (5 - 10)
// = 75.
TEST_F(CurvePoolTest, EvaluatesEveryTypeWithWrapping) {
  const Keys line{{0, 0}, {10, 100}};
  const Keys flat{{0, 5}, {10, 5}};
  const Keys ramp{{0, 0}, {100, 100}};
  const Keys arch{{0, 0}, {10, 100}, {20, 0}};
  const std::vector<EvalCase> cases = {
      {"linear inside", line, 1, 5, 50},
      {"wraps at the loop length", line, 1, 15, 50},
      {"the loop length itself wraps to 0", line, 1, 10, 0},
      {"a negative time counts back from the length", line, 1, -5, 50},
      {"a negative time past one length", line, 1, -15, 50},
      {"step holds the segment's key", line, 0, 7, 0},
      {"equal values hold flat (3)", flat, 3, 3, 5},
      {"equal values hold flat (4)", flat, 4, 3, 5},
      {"equal values hold flat (5)", flat, 5, 3, 5},
      {"equal values hold flat (6)", flat, 6, 3, 5},
      {"equal values hold flat (7)", flat, 7, 3, 5},
      {"ease-out overshoots at s = 0.75", ramp, 3, 75, 112.5f},
      {"ease-in moves back at s = 0.25", ramp, 4, 25, -12.5f},
      {"quadratic ease-out at s = 0.5", ramp, 5, 50, 75},
      {"quadratic ease-in at s = 0.5", ramp, 6, 50, 25},
      {"hermite passes its key", arch, 7, 10, 100},
      {"hermite between two keys", ramp, 7, 50, 50},
      {"Newton polynomial through three keys", arch, 2, 5, 75},
      {"an unknown type", line, 9, 5, 0},
      {"a negative type", line, -1, 5, 0},
  };
  for (const EvalCase& c : cases) {
    const int index = Make(c.keys);
    ASSERT_GE(index, 0);
    EXPECT_NEAR(CurveEvaluate(index, c.type, c.t), c.want, 1e-3) << c.what;
    CurveFree(index);
  }
}

TEST_F(CurvePoolTest, LoopLengthZeroEvaluatesAtTimeZero) {
  const int index = Make({{0, 0}, {10, 100}});
  // Overrides the length of 10 that Make derived. A zero length turns any time into 0, so the
  // first key's value is expected throughout.
  CurveGet(index)->loopLength = 0;
  for (float t : {0.0f, 5.0f, 10.0f, 25.0f, -3.0f}) EXPECT_EQ(CurveEvaluate(index, 1, t), 0) << t;
}

// Each of these hung, read past the keys or divided by zero when taken
// literally; they must end with a finite value.
TEST_F(CurvePoolTest, TimesOutsideTheKeysAndDegenerateCurvesEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Keys keys;
    int type;
    float t;
    float want;
  };
  // At time 5 the search picks the segment that ends on the first of the equal keys, hence 10 and
  // not 20. The hermite value has s = 0.4 between 20 and 30 with tangents 20 and 10: 23.52 + 2.88
  // - 0.96 = 25.44.
  const std::vector<Case> cases = {
      {"before the first key holds it", {{5, 50}, {10, 100}}, 1, 2, 50},
      {"one key at 0", {{0, 7}}, 1, 3, 7},
      {"one key later on", {{4, 7}}, 7, 1, 7},
      {"one key, Newton", {{4, 7}}, 2, 1, 7},
      {"keys of equal time", {{0, 0}, {5, 10}, {5, 20}, {10, 30}}, 1, 5, 10},
      {"keys of equal time, hermite", {{0, 0}, {5, 10}, {5, 20}, {10, 30}}, 7, 7, 25.44f},
      {"all keys at 0 hold the last", {{0, 1}, {0, 2}}, 2, 0, 2},
      {"NaN time", {{0, 0}, {10, 100}}, 1, nan, 0},
      {"infinite time", {{0, 0}, {10, 100}}, 3, inf, 0},
  };
  for (const Case& c : cases) {
    const int index = Make(c.keys);
    ASSERT_GE(index, 0) << c.what;
    const float got = CurveEvaluate(index, c.type, c.t);
    EXPECT_TRUE(std::isfinite(got)) << c.what;
    EXPECT_NEAR(got, c.want, 1e-3) << c.what;
    CurveFree(index);
  }
  // Type 2 over keys of equal time: the coefficients stay finite.
  const int index = Make({{0, 0}, {5, 10}, {5, 20}, {10, 30}});
  // The two keys at 5 would give a divided difference of 10 / 0. Only finiteness is checked, over
  // whole times of one loop.
  for (int t = 0; t < 10; ++t) EXPECT_TRUE(std::isfinite(CurveEvaluate(index, 2, static_cast<float>(t)))) << t;
}

// The result is the index of the key that starts the segment. From the last key's time onward it
// is the last key itself, which has no next key to blend with; with no keys it is -1.
TEST_F(CurvePoolTest, FindSegmentClampsToTheEndKeys) {
  const int index = Make({{0, 0}, {10, 1}, {20, 2}, {30, 3}});
  const CurveKey* keys = CurveGet(index)->keys.data();
  EXPECT_EQ(CurveFindSegment(keys, 4, -1), 0);
  EXPECT_EQ(CurveFindSegment(keys, 4, 0), 0);
  EXPECT_EQ(CurveFindSegment(keys, 4, 15), 1);
  EXPECT_EQ(CurveFindSegment(keys, 4, 20), 1);  // on a key: the segment ending there
  EXPECT_EQ(CurveFindSegment(keys, 4, 29.9f), 2);
  EXPECT_EQ(CurveFindSegment(keys, 4, 30), 3);
  EXPECT_EQ(CurveFindSegment(keys, 4, 99), 3);
  EXPECT_EQ(CurveFindSegment(keys, 1, 99), 0);
  EXPECT_EQ(CurveFindSegment(keys, 0, 1), -1);
}

// The result stays in [0, length). A negative remainder gets one length added: -25 leaves -5,
// which becomes 5, while -10 must give 0 and not 10.
TEST_F(CurvePoolTest, WrapTime) {
  EXPECT_FLOAT_EQ(CurveWrapTime(25, 10), 5);
  EXPECT_FLOAT_EQ(CurveWrapTime(-25, 10), 5);
  EXPECT_FLOAT_EQ(CurveWrapTime(-10, 10), 0);
  EXPECT_FLOAT_EQ(CurveWrapTime(3, 0), 0);
  const float w = CurveWrapTime(-1e-9f, 10);  // rounds up to the length: wraps to 0
  EXPECT_GE(w, 0);
  EXPECT_LT(w, 10);
}

TEST_F(CurvePoolTest, AllocationFillsThePoolAndReusesFreedSlots) {
  for (int i = 0; i < kCurvePoolSize; ++i) ASSERT_EQ(CurveAlloc(2), i);
  EXPECT_EQ(CurveAlloc(2), -1);  // the 1,025th
  EXPECT_TRUE(CurveFree(7));
  EXPECT_FALSE(CurveFree(7));  // already free
  // Slot 7 is the only free one. Its earlier use had two keys, so the count and the links between
  // keys must be set up anew for three.
  EXPECT_EQ(CurveAlloc(3), 7);
  EXPECT_EQ(CurveGet(7)->keyCount, 3);
  EXPECT_EQ(CurveGet(7)->keys[1].previous, &CurveGet(7)->keys[0]);
  EXPECT_EQ(CurveGet(7)->keys[2].next, nullptr);
  EXPECT_FALSE(CurveFree(-1));
  EXPECT_FALSE(CurveFree(kCurvePoolSize));
  EXPECT_EQ(CurveEvaluate(-1, 1, 0), 0);
  CurvePrepareNewton(-1);  // ignored
}

TEST_F(CurvePoolTest, RefusesBadKeyCountsAndAMissingPool) {
  EXPECT_EQ(CurveAlloc(-1), -1);
  EXPECT_EQ(CurveAlloc(kCurveKeyMax + 1), -1);
  // Zero keys is a valid request that takes a slot; such a curve evaluates to 0.
  const int empty = CurveAlloc(0);
  ASSERT_GE(empty, 0);
  EXPECT_EQ(CurveEvaluate(empty, 1, 3), 0);
  CurvePoolDestroy();
  EXPECT_EQ(CurveAlloc(2), -1);
  EXPECT_EQ(CurveEvaluate(0, 1, 0), 0);
}

// The arguments are step count, step, start and end. Steps grow in size, so step 1 of 4 covers 1 /
// (1 + 2 + 3 + 4) of the way, which is 10 of 100. Zero steps return the start instead of dividing
// by zero.
TEST_F(CurvePoolTest, EaseTriangular) {
  EXPECT_FLOAT_EQ(EaseTriangular(4, 1, 0, 100), 10);
  EXPECT_FLOAT_EQ(EaseTriangular(4, 4, 0, 100), 100);
  EXPECT_FLOAT_EQ(EaseTriangular(30, 30, 0, 465), 465);
  EXPECT_FLOAT_EQ(EaseTriangular(0, 0, 3, 9), 3);
}

// A point holds a duration and a value. Durations add up to key times 0, 30 and 60. Values are
// stored relative to the last one, 100, which is also returned; the start value 10 replaces the
// first point's 40, giving 10 - 100 = -90, then 60 - 100 = -40 and 0.
TEST_F(CurvePoolTest, BuildFromPointsMakesAnOffsetCurve) {
  CurvePath path;
  path.points = {{0, 40}, {30, 60}, {30, 100}};
  path.time = 12;
  EXPECT_FLOAT_EQ(CurveBuildFromPoints(path, Repeat::Loop, 10), 100);
  const CurveSlot* slot = CurveGet(path.curve);
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->keyCount, 3);
  const float want[3][2] = {{0, -90}, {30, -40}, {60, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(slot->keys[i].time, want[i][0]) << i;
    EXPECT_FLOAT_EQ(slot->keys[i].value, want[i][1]) << i;
  }
  EXPECT_FLOAT_EQ(slot->firstTime, 0);
  EXPECT_FLOAT_EQ(slot->loopLength, 60);
  EXPECT_EQ(path.time, 0);
  // The last whole time before the loop length of 60.
  EXPECT_EQ(path.endTime, 59);
  EXPECT_EQ(path.flag, 1);
  // Halfway between -90 and -40.
  EXPECT_NEAR(CurveEvaluate(path.curve, 1, 15), -65, 1e-4);

  // Building again frees the old curve first: the same slot comes back.
  const int first = path.curve;
  CurveBuildFromPoints(path, Repeat::Once, 10);
  EXPECT_EQ(path.curve, first);

  // A full pool leaves the path without a curve.
  while (CurveAlloc(1) >= 0) {}
  // Frees the path's slot and takes it again at once, so the pool is full and the path owns
  // nothing. With path.curve at -1 the build has no old curve to free, which would otherwise make
  // room for the new one.
  CurveFree(path.curve);
  CurveAlloc(1);
  path.curve = -1;
  CurveBuildFromPoints(path, Repeat::Once, 10);
  EXPECT_EQ(path.curve, -1);
}

}  // namespace
