// The vertical blank's pacing and measurement on a fake clock, with a
// display whose blanks come at scripted intervals.
#include "lib/graphics/vertical_blank.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace DaDor;

// Blanks at the scripted intervals (cycled) from time 0; each blank lasts
// 1 ms. A wait jumps the clock to the next blank's start; every poll of the
// status takes 100 us.
class ScriptedDisplay final : public VBlankSource {
 public:
  explicit ScriptedDisplay(zorbe_test::FakeClock& clock) : clock_(clock) {}
  bool open() override { return opens; }
  void close() override {}
  void waitForBlankBegin() override {
    waitStarts.push_back(clock_.microseconds());
    clock_.advanceUs(NextBlankAfter(clock_.microseconds()) - clock_.microseconds());
  }
  bool inBlank() override {
    ++polls;
    clock_.advanceUs(100);
    const uint64_t now = clock_.microseconds();
    uint64_t start = 0;
    for (size_t i = 0;; ++i) {
      const uint64_t next = start + intervals[i % intervals.size()];
      if (next > now) return now - start < 1000;
      start = next;
    }
  }
  // With `tellsTimes`, how long the status stays: to the end of the blank
  // in progress, else to the next blank's start.
  int64_t usUntilChange() override {
    if (!tellsTimes) return -1;
    const uint64_t now = clock_.microseconds();
    uint64_t start = 0;
    for (size_t i = 0;; ++i) {
      const uint64_t next = start + intervals[i % intervals.size()];
      if (next > now) return static_cast<int64_t>(now - start < 1000 ? start + 1000 - now : next - now);
      start = next;
    }
  }
  uint64_t NextBlankAfter(uint64_t now) const {
    uint64_t t = 0;
    for (size_t i = 0; t <= now; ++i) t += intervals[i % intervals.size()];
    return t;
  }

  std::vector<uint64_t> intervals{16667};
  std::vector<uint64_t> waitStarts;
  bool opens = true;
  bool tellsTimes = false;
  int polls = 0;

 private:
  zorbe_test::FakeClock& clock_;
};

class VerticalBlankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DDraw_ResetForTest();
    Pump_Reset();
    VBlank_SetSource(&display);
  }
  void TearDown() override {
    DDraw_ResetForTest();
    Pump_Reset();
    System_ClearEndRequest();
  }
  zorbe_test::FakeClock clock{1000000};
  ScriptedDisplay display{clock};
};

TEST_F(VerticalBlankTest, WaitsOnlyAfterTheThresholdSinceTheLastBlank) {
  // (refresh period, time since the last blank) -> when the blank wait
  // begins, measured from the last blank.
  struct Case {
    int64_t stablePeriodUs;  // 0: not measured (4,000 us threshold)
    uint64_t sinceLastUs;
    uint64_t waitBeginsAfterUs;
  } cases[] = {
      {0, 1000, 4000},        // too soon: sleeps to the 4 ms threshold
      {0, 3999, 4000},        //
      {0, 4000, 4000},        // at the threshold: waits at once
      {0, 9000, 9000},        //
      {16000, 1000, 13000},   // measured: period - 3 ms
      {16000, 13000, 13000},  //
      {16000, 15000, 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stablePeriodUs << " " << c.sinceLastUs);
    DDraw_ResetForTest();
    VBlank_SetSource(&display);
    display.intervals = {c.stablePeriodUs ? static_cast<uint64_t>(c.stablePeriodUs) : 16667};
    ASSERT_EQ(DDraw_Create(), 0);
    if (c.stablePeriodUs) {
      DDraw_MeasureVSyncPeriod();
      ASSERT_EQ(DDraw_RefreshPeriodUs(), c.stablePeriodUs);
    } else {
      DDraw_WaitVerticalBlank();
    }
    const uint64_t last = DDraw_LastBlankUs();
    ASSERT_EQ(last, clock.microseconds());
    clock.advanceUs(c.sinceLastUs);
    display.waitStarts.clear();
    DDraw_WaitVerticalBlank();
    ASSERT_EQ(display.waitStarts.size(), 1u);
    // Sleeps are whole milliseconds: the wait begins at the first one at
    // or past the threshold.
    EXPECT_GE(display.waitStarts[0] - last, c.waitBeginsAfterUs);
    EXPECT_LT(display.waitStarts[0] - last, c.waitBeginsAfterUs + 1000);
    EXPECT_EQ(DDraw_LastBlankUs(), clock.microseconds());
  }
}

TEST_F(VerticalBlankTest, MeasuresTheMeanOfTenStableIntervals) {
  struct Case {
    const char* what;
    std::vector<uint64_t> intervals;
    int64_t period;
  } cases[] = {
      {"a steady 60 Hz display", {16667}, 16667},
      {"a steady 75 Hz display", {13333}, 13333},
      // Within 1 ms of each predecessor: the mean of the first ten.
      {"small jitter", {16200, 16700, 16400, 16900, 16500}, (16700 + 16400 + 16900 + 16500 + 16200) * 2 / 10},
      // A late blank breaks the run; the count starts again after it.
      {"one late blank in twelve",
       {16667, 16667, 16667, 16667, 16667, 16667, 16667, 16667, 19000, 16667, 16667, 16667},
       16667},
      {"intervals alternating by 2 ms", {15000, 17000}, -1},
      {"intervals alternating by exactly 1 ms", {16000, 17000}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DDraw_ResetForTest();
    VBlank_SetSource(&display);
    display.intervals = c.intervals;
    display.waitStarts.clear();
    ASSERT_EQ(DDraw_Create(), 0);
    DDraw_MeasureVSyncPeriod();
    EXPECT_EQ(DDraw_RefreshPeriodUs(), c.period);
  }
}

TEST_F(VerticalBlankTest, AnUnstableDisplayIsGivenUpAfterSixtyBlanks) {
  display.intervals = {15000, 17000};
  ASSERT_EQ(DDraw_Create(), 0);
  DDraw_MeasureVSyncPeriod();
  EXPECT_EQ(DDraw_RefreshPeriodUs(), -1);
  // The first blank, sixty measured ones and the closing paced wait.
  EXPECT_EQ(display.waitStarts.size(), 62u);
}

TEST_F(VerticalBlankTest, WithoutASourceNothingWaitsAndNothingIsMeasured) {
  display.opens = false;
  EXPECT_EQ(DDraw_Create(), -1);
  EXPECT_EQ(DDraw_IsOpen(), 0);
  const uint64_t before = clock.microseconds();
  DDraw_MeasureVSyncPeriod();
  DDraw_WaitVerticalBlank();
  EXPECT_EQ(DDraw_RefreshPeriodUs(), -1);
  EXPECT_EQ(clock.microseconds(), before);
  EXPECT_EQ(DDraw_WaitVBlankCount(1), -1);
  EXPECT_TRUE(display.waitStarts.empty());
}

TEST_F(VerticalBlankTest, CountedWaitsEndAtTheStartOfTheLastBlank) {
  display.intervals = {10000};
  ASSERT_EQ(DDraw_Create(), 0);
  clock.advanceUs(5000);  // between blanks (1,005,000 us)
  ASSERT_EQ(DDraw_WaitVBlankCount(0), 0);
  EXPECT_EQ(clock.microseconds() / 10000, 101u);  // in the next blank
  EXPECT_LT(clock.microseconds() % 10000, 1000u);
  ASSERT_EQ(DDraw_WaitVBlankCount(2), 0);
  EXPECT_EQ(clock.microseconds() / 10000, 103u);
  EXPECT_LT(clock.microseconds() % 10000, 1000u);
}

TEST_F(VerticalBlankTest, ACountedWaitSleepsWhileTheSourceSaysNothingChanges) {
  // A source that tells how long its status stays is polled a few times a
  // blank, not every 100 us of the wait, and the waits end where they did.
  display.intervals = {10000};
  display.tellsTimes = true;
  ASSERT_EQ(DDraw_Create(), 0);
  clock.advanceUs(5000);
  ASSERT_EQ(DDraw_WaitVBlankCount(0), 0);
  EXPECT_EQ(clock.microseconds() / 10000, 101u);
  EXPECT_LT(clock.microseconds() % 10000, 1000u);
  ASSERT_EQ(DDraw_WaitVBlankCount(2), 0);
  EXPECT_EQ(clock.microseconds() / 10000, 103u);
  EXPECT_LT(clock.microseconds() % 10000, 1000u);
  EXPECT_LE(display.polls, 1 + 2 * 2);
}

TEST_F(VerticalBlankTest, ASleepThatWokeAfterTheBlankStillCountsIt) {
  // A loaded machine wakes the wait late, past the whole blank: the blank
  // it slept through is counted, not the next one waited for.
  display.intervals = {10000};
  display.tellsTimes = true;
  ASSERT_EQ(DDraw_Create(), 0);
  clock.advanceUs(5000);
  clock.oversleepUs = 1500;  // the blank lasts 1,000 us
  ASSERT_EQ(DDraw_WaitVBlankCount(0), 0);
  EXPECT_EQ(clock.microseconds() / 10000, 101u);
  ASSERT_EQ(DDraw_WaitVBlankCount(2), 0);
  EXPECT_EQ(clock.microseconds() / 10000, 103u);
}

TEST_F(VerticalBlankTest, TheDefaultSourceSleepsToItsBlanks) {
  // The clock's own blanks (60 Hz, each a twentieth of the period): the
  // fake clock moves only when slept on, so a wait that polled without
  // sleeping would never end.
  VBlank_SetSource(nullptr);
  ASSERT_EQ(DDraw_Create(), 0);
  clock.advanceUs(5000);
  const uint64_t period = 1000000 / 60, blank = period / 20;
  const uint64_t start = clock.microseconds() / period;
  ASSERT_EQ(DDraw_WaitVBlankCount(0), 0);
  EXPECT_EQ(clock.microseconds() / period, start + 1);
  EXPECT_LT(clock.microseconds() % period, blank);
  ASSERT_EQ(DDraw_WaitVBlankCount(3), 0);
  EXPECT_EQ(clock.microseconds() / period, start + 4);
  EXPECT_LT(clock.microseconds() % period, blank);
}

// The default source makes its blanks from the clock: its period is taken
// as it is, with no blank waited for beyond the one the measurement ends on.
TEST_F(VerticalBlankTest, TheDefaultSourcesPeriodIsTakenWithoutWaitingForBlanks) {
  VBlank_SetSource(nullptr);
  ASSERT_EQ(DDraw_Create(), 0);
  const uint64_t before = clock.microseconds();
  DDraw_MeasureVSyncPeriod();
  EXPECT_EQ(DDraw_RefreshPeriodUs(), 1000000 / 60);
  EXPECT_LE(clock.microseconds() - before, 1000000u / 60 + 1000) << "one blank at most";
}

TEST_F(VerticalBlankTest, AnEndingProgramStopsTheCountedWait) {
  ASSERT_EQ(DDraw_Create(), 0);
  Pump_SetEnd();
  const uint64_t before = clock.microseconds();
  EXPECT_EQ(DDraw_WaitVBlankCount(0), 0);
  EXPECT_EQ(DDraw_WaitVBlankCount(3), -1);
  EXPECT_EQ(clock.microseconds(), before);
}

TEST_F(VerticalBlankTest, TheSourceSurvivesRemeasuringAndIsReleasedOnce) {
  ASSERT_EQ(DDraw_Create(), 0);
  DDraw_MeasureVSyncPeriod();
  EXPECT_EQ(DDraw_RefreshPeriodUs(), 16667);
  ASSERT_EQ(DDraw_Create(), 0);  // a mode change opens it again
  EXPECT_EQ(DDraw_IsOpen(), 1);
  EXPECT_EQ(DDraw_Release(), 0);
  EXPECT_EQ(DDraw_Release(), 0);
  EXPECT_EQ(DDraw_IsOpen(), 0);
  EXPECT_EQ(DDraw_RefreshPeriodUs(), 16667);  // the period outlives the source
}

}  // namespace
