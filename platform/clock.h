// Clocks, local time and sleeping, as the library's timers need them.
// The real clock runs on CLOCK_MONOTONIC; tests install their own.
#pragma once
#include <cstdint>

namespace platform {

struct LocalDateTime {
  int year, month, day, hour, minute, second, millisecond;
  int weekday;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, kept within 31 bits (never negative).
  virtual uint32_t milliseconds() = 0;
  // Microseconds since an arbitrary start.
  virtual uint64_t microseconds() = 0;
  // A cheap reading for "has a millisecond passed since I last looked"
  // tests: it may lag the real time by a few milliseconds (the last
  // scheduler tick), and compares only with its own earlier readings.
  virtual uint32_t coarseMilliseconds() { return milliseconds(); }
  virtual LocalDateTime localTime() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
  // Sleeps at least `us` microseconds; clocks without a finer sleep round
  // up to whole milliseconds.
  virtual void sleepUs(uint64_t us) { sleepMs(static_cast<uint32_t>((us + 999) / 1000)); }
};

// The clock in use: the real one unless a test installed another.
Clock& clock();
// Installs `c` (not owned) as the clock in use; nullptr restores the real one.
void setClock(Clock* c);
Clock& realClock();

// Converts seconds since the Unix epoch to local date and time.
LocalDateTime toLocalTime(int64_t unixSeconds, int millisecond = 0);

}  // namespace platform
