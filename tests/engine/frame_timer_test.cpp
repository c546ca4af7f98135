#include "engine/frame_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_clock.h"

namespace {

// Time moves only by Advance and by sleeping (optionally waking early).
class ManualClock : public FrameClock {
 public:
  explicit ManualClock(uint32_t start = 1000) : now(start) { SetFrameClock(this); }
  ~ManualClock() override { SetFrameClock(nullptr); }
  uint32_t MilliCount() override { return now & 0x7FFFFFFFu; }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    uint32_t slept = ms > earlyWakeMs ? ms - earlyWakeMs : 0;
    now = (now + slept) & 0x7FFFFFFFu;
  }
  void Advance(uint32_t ms) { now = (now + ms) & 0x7FFFFFFFu; }
  uint32_t now;
  uint32_t earlyWakeMs = 0;
  std::vector<uint32_t> sleeps;
};

TEST(FrameTimer, SixtyFpsPacesFramesOf16And17Ms) {
  ManualClock clock;
  CFrameTimer timer;
  timer.SetFps(60);
  EXPECT_EQ(timer.Step, 1092266u);
  uint32_t start = clock.now;
  std::vector<uint32_t> lengths;
  for (int i = 0; i < 60; ++i) {
    uint32_t before = clock.now;
    timer.Wait();
    lengths.push_back(clock.now - before);
    EXPECT_EQ(timer.Late, 0);
  }
  for (uint32_t l : lengths) EXPECT_TRUE(l == 16 || l == 17) << l;
  // 60 steps of 1,092,266/65,536 ms are 40/65,536 ms short of a second; the
  // whole milliseconds carried so far are 999 and the next frame ends at 1,016.
  uint32_t sixty = clock.now - start;
  EXPECT_GE(sixty, 999u);
  EXPECT_LE(sixty, 1000u);
  for (int i = 0; i < 60 * 99; ++i) timer.Wait();
  EXPECT_NEAR(double(clock.now - start), 100000.0, 1.0) << "rate drifts over 100 s";
}

TEST(FrameTimer, ShortStallIsCaughtUpAndLateFramesMarked) {
  ManualClock clock;
  CFrameTimer timer;
  timer.SetFps(60);
  for (int i = 0; i < 10; ++i) timer.Wait();
  clock.sleeps.clear();
  clock.Advance(100);  // the frame's work took 100 ms
  std::vector<int> late;
  size_t framesWithoutSleep = 0;
  for (int i = 0; i < 8; ++i) {
    size_t sleepsBefore = clock.sleeps.size();
    timer.Wait();
    late.push_back(timer.Late);
    if (clock.sleeps.size() == sleepsBefore) ++framesWithoutSleep;
  }
  // Behind by 83/84, then ~67, ~50, ~33, ~17 ms: late while three steps behind.
  EXPECT_EQ(late[0], 1);
  EXPECT_EQ(late[1], 1);
  EXPECT_EQ(late[3], 0);
  EXPECT_GE(framesWithoutSleep, 5u);
  EXPECT_EQ(late.back(), 0);
  EXPECT_FALSE(clock.sleeps.empty()) << "the schedule never caught up";
}

TEST(FrameTimer, LongStallRestartsTheScheduleWithoutMarking) {
  ManualClock clock;
  CFrameTimer timer;
  timer.SetFps(60);
  for (int i = 0; i < 5; ++i) timer.Wait();
  clock.Advance(300);
  clock.sleeps.clear();
  timer.Wait();
  EXPECT_EQ(timer.Late, 0);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(timer.Base, clock.now);
  timer.Wait();  // the next frame gets its full slot again
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_GE(clock.sleeps[0], 16u);
}

TEST(FrameTimer, EarlyWakeKeepsTheSchedule) {
  ManualClock clock;
  clock.earlyWakeMs = 1;  // every sleep returns a millisecond early
  CFrameTimer timer;
  timer.SetFps(60);
  uint32_t start = clock.now;
  for (int i = 0; i < 600; ++i) {
    timer.Wait();
    EXPECT_EQ(timer.Late, 0);
  }
  EXPECT_EQ(clock.sleeps.size(), 600u) << "an early wake was taken for a long stall";
  EXPECT_NEAR(double(clock.now - start), 10000.0, 2.0);
}

TEST(FrameTimer, CounterWrapAt31BitsIsNotAStall) {
  ManualClock clock(0x7FFFFFFFu - 40);
  CFrameTimer timer;
  timer.SetFps(60);
  for (int i = 0; i < 10; ++i) {
    timer.Wait();
    EXPECT_EQ(timer.Late, 0);
  }
  EXPECT_EQ(clock.sleeps.size(), 10u);
  EXPECT_LT(clock.now, 200u);
}

TEST(FrameTimer, FpsZeroDoesNotPace) {
  ManualClock clock;
  CFrameTimer timer;
  timer.SetFps(0);
  for (int i = 0; i < 5; ++i) timer.Wait();
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(timer.FrameCount, 5u);
}

TEST(FrameTimer, GetFpsTable) {
  struct Case {
    int frames;
    uint32_t frameMs;
    int fps;
  } cases[] = {
      {0, 16, 0},   {15, 16, 0},                   // fewer than 16 stamps
      {16, 20, 50}, {31, 20, 50},   {20, 25, 40},  // 15 intervals
      {32, 20, 50}, {100, 10, 100}, {64, 33, 30},  // the whole ring, 31 intervals
      {40, 0, 0},                                  // no time passed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.frameMs << " ms");
    ManualClock clock;
    CFrameTimer timer;
    timer.SetFps(0);
    for (int i = 0; i < c.frames; ++i) {
      timer.Wait();
      clock.Advance(c.frameMs);
    }
    EXPECT_EQ(timer.GetFps(), c.fps);
    EXPECT_GE(timer.StampCount, c.frames > 63 ? 32 : 0);
    EXPECT_LE(timer.StampCount, 63);
  }
}

TEST(FrameTimer, DefaultClockIsTheLibraryCounter) {
  zorbe_test::FakeClock fake(5'000'000);  // 5,000 ms
  CFrameTimer timer;
  EXPECT_EQ(timer.Base, 5000u);
  timer.SetFps(60);
  fake.advanceMs(400);  // a long stall: no sleep, schedule restarts at now
  timer.Wait();
  EXPECT_EQ(timer.Base, 5400u);
  timer.Wait();                                 // sleeps its slot through the library, which the fake clock serves
  EXPECT_EQ(fake.milliseconds(), 5400u + 17u);  // the second 60 fps slot is 17 ms
}

}  // namespace
