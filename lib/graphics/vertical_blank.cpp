#include "lib/graphics/vertical_blank.h"

#include <cstdlib>

#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/graphics/screen_mode.h"
#include "platform/clock.h"

namespace DaDor {

namespace {

constexpr int64_t kGuardUs = 3000;            // the pacing's margin below one period
constexpr int64_t kUnmeasuredGuardUs = 4000;  // the pacing before a measurement
constexpr int64_t kStableSpreadUs = 1000;     // intervals closer than this are stable
constexpr int kStableRun = 10;
constexpr int kMeasureWaits = 60;
// A counted wait sleeping until the blank status changes wakes this much
// after the change.
constexpr int64_t kPastChangeUs = 50;

// Blanks at multiples of the display's refresh period on the platform clock.
class ClockBlankSource final : public VBlankSource {
 public:
  bool open() override {
    int hz = 0;
    if (Display_GetMonitorCount() > 0)
      if (const MonitorRecord* m = Display_GetMonitor(0)) hz = m->refreshRate;
    if (hz <= 0 || hz > 1000) hz = 60;
    periodUs_ = 1000000 / hz;
    return true;
  }
  void close() override {}
  void waitForBlankBegin() override {
    platform::Clock& clock = platform::clock();
    const uint64_t now = clock.microseconds();
    const uint64_t next = (now / periodUs_ + 1) * periodUs_;
    // Sleeps are whole milliseconds: the wait ends at most one late.
    clock.sleepMs(static_cast<uint32_t>((next - now + 999) / 1000));
  }
  bool inBlank() override { return platform::clock().microseconds() % periodUs_ < periodUs_ / 20; }
  int64_t usUntilChange() override {
    const uint64_t phase = platform::clock().microseconds() % periodUs_;
    const uint64_t blankEnd = periodUs_ / 20;
    return static_cast<int64_t>(phase < blankEnd ? blankEnd - phase : periodUs_ - phase);
  }
  // Measuring blanks made from the clock finds the period they were made
  // with, up to a sleep's lateness, after a fifth of a second of waits (a
  // second on a loaded machine) at every device start.
  int64_t knownPeriodUs() override { return static_cast<int64_t>(periodUs_); }

 private:
  uint64_t periodUs_ = 16666;
};

struct BlankState {
  VBlankSource* installed = nullptr;  // a test's source, else the default
  VBlankSource* open = nullptr;
  int64_t periodUs = -1;
  uint64_t lastBlankUs = 0;
};
BlankState b;
ClockBlankSource defaultSource;

uint64_t Now() { return platform::clock().microseconds(); }

}  // namespace

void VBlank_SetSource(VBlankSource* source) {
  DDraw_Release();
  b.installed = source;
}

int DDraw_Create() {
  DDraw_Release();
  Log_AddTextWide(u"垂直同期信号の取得を行います....  ");
  VBlankSource* source = b.installed ? b.installed : &defaultSource;
  if (!source->open()) {
    Log_AddTextWithErrorCode(0x01020001, u"垂直同期信号の取得に失敗しました\n");
    return -1;
  }
  b.open = source;
  Log_AddTextWide(u"成功\n");
  return 0;
}

int DDraw_Release() {
  if (b.open) b.open->close();
  b.open = nullptr;
  return 0;
}

int DDraw_IsOpen() { return b.open ? 1 : 0; }

void DDraw_WaitVerticalBlank() {
  if (!b.open) return;
  platform::Clock& clock = platform::clock();
  const int64_t threshold = b.periodUs == -1 ? kUnmeasuredGuardUs : b.periodUs - kGuardUs;
  const auto elapsed = [] { return static_cast<int64_t>(Now() - b.lastBlankUs); };
  if (elapsed() >= threshold) {
    b.open->waitForBlankBegin();
    b.lastBlankUs = Now();
    clock.sleepMs(0);
    return;
  }
  clock.sleepMs(0);
  while (elapsed() < threshold) clock.sleepMs(1);
  b.open->waitForBlankBegin();
  b.lastBlankUs = Now();
}

void DDraw_MeasureVSyncPeriod() {
  b.periodUs = -1;
  if (b.open && b.open->knownPeriodUs() > 0) {
    b.periodUs = b.open->knownPeriodUs();
  } else if (b.open) {
    b.open->waitForBlankBegin();
    uint64_t t = Now();
    int64_t previous = 0, sum = 0;
    int samples = 0;
    for (int i = 0; i < kMeasureWaits && samples < kStableRun; ++i) {
      b.open->waitForBlankBegin();
      const int64_t interval = static_cast<int64_t>(Now() - t);
      if (std::llabs(previous - interval) >= kStableSpreadUs) {
        sum = 0;
        samples = 0;
      } else {
        sum += interval;
        ++samples;
      }
      if (samples == kStableRun) b.periodUs = sum / samples;
      // The next interval runs from this blank: the rest between the waits
      // is not taken off it.
      t = Now();
      platform::clock().sleepMs(5);
      previous = interval;
    }
  }
  DDraw_WaitVerticalBlank();
}

int DDraw_WaitVBlankCount(int count) {
  if (!Window_GetActiveFlag()) Window_WaitWhileInactive();
  if (!b.open) return -1;
  // Polls while the blank status is `whileInBlank`; false when the pump
  // asked to stop. Between polls it rests as long as the source says
  // nothing changes: a poll loop spinning on the pump would keep a core
  // busy reading the window system's socket for the whole wait.
  const auto pollWhile = [](bool whileInBlank) {
    for (;;) {
      if (System_PumpMessagesCore() != 0) return false;
      if (!b.open || b.open->inBlank() != whileInBlank) return true;
      // A sleep through the rest of the status has seen it change, even if
      // it woke so late that the status is back (a blank begun and ended):
      // polling again then would wait a whole period more.
      const int64_t rest = b.open->usUntilChange();
      if (rest > 0) {
        platform::clock().sleepUs(static_cast<uint64_t>(rest + kPastChangeUs));
        return true;
      }
    }
  };
  if (count <= 0) {
    pollWhile(false);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (!pollWhile(true)) return -1;
    if (!pollWhile(false)) return -1;
    if (System_PumpMessagesCore() < 0) return -1;
  }
  return 0;
}

int64_t DDraw_RefreshPeriodUs() { return b.periodUs; }
uint64_t DDraw_LastBlankUs() { return b.lastBlankUs; }

void DDraw_ResetForTest() {
  DDraw_Release();
  b = BlankState{};
}

}  // namespace DaDor
