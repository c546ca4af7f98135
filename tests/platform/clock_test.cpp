#include "platform/clock.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

TEST(Clock, FakeClockIsInstalledAndMovesOnlyWhenTold) {
  {
    zorbe_test::FakeClock fake(5'000'000);
    EXPECT_EQ(&platform::clock(), &fake);
    EXPECT_EQ(platform::clock().milliseconds(), 5000u);
    platform::clock().sleepMs(250);
    EXPECT_EQ(platform::clock().milliseconds(), 5250u);
    EXPECT_EQ(platform::clock().microseconds(), 5'250'000u);
  }
  EXPECT_EQ(&platform::clock(), &platform::realClock());
}

TEST(Clock, MillisecondsStayWithin31Bits) {
  zorbe_test::FakeClock fake(uint64_t(0xFFFFFFFF) * 1000u + 7000u);
  EXPECT_LE(platform::clock().milliseconds(), 0x7FFFFFFFu);
}

TEST(Clock, RealClockIsMonotonic) {
  auto& c = platform::realClock();
  uint64_t a = c.microseconds();
  uint64_t b = c.microseconds();
  EXPECT_LE(a, b);
}

// The cheap reading never runs ahead of the exact one and trails it by no
// more than a scheduler tick or two; it rises as time passes. A fake clock's
// cheap reading is its exact one.
TEST(Clock, CoarseMillisecondsTrailTheExactOnesAndRise) {
  auto& c = platform::realClock();
  const uint32_t before = c.milliseconds();
  const uint32_t coarse = c.coarseMilliseconds();
  const uint32_t after = c.milliseconds();
  EXPECT_LE(coarse, after + 1);
  EXPECT_LE(before, coarse + 50) << "more than 50 ms behind";
  c.sleepMs(30);
  EXPECT_GT(c.coarseMilliseconds(), coarse);
  zorbe_test::FakeClock fake(7'000'000);
  EXPECT_EQ(platform::clock().coarseMilliseconds(), 7000u);
}
