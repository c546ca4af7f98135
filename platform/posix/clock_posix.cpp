/*
 * Serves time and sleeping from the system clocks, through a replaceable clock. Callers of clock()
 * get the one last given to setClock, or the system-backed one when that is null; realClock()
 * bypasses the replacement.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

class MonotonicClock final : public Clock {
 public:
  // Keeps 31 bits, so the value never turns negative as a signed int but returns to 0 after 2^31
  // ms, about 24.8 days.
  uint32_t milliseconds() override { return static_cast<uint32_t>(microseconds() / 1000u) & 0x7FFFFFFFu; }
  uint64_t microseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  }
  uint32_t coarseMilliseconds() override {
    timespec ts{};
    // Cheaper to read, but it advances only with the kernel tick, so it can lag milliseconds() by
    // some milliseconds.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u) &
           0x7FFFFFFFu;
  }
  LocalDateTime localTime() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return toLocalTime(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
  }
  void sleepMs(uint32_t ms) override {
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in req, so the loop sleeps only
    // the rest.
    while (nanosleep(&req, &req) != 0) {}
  }
  void sleepUs(uint64_t us) override {
    timespec req{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
    while (nanosleep(&req, &req) != 0) {}
  }
};

MonotonicClock g_monotonicClock;
std::atomic<Clock*> g_currentClock{nullptr};

}  // namespace

Clock& realClock() { return g_monotonicClock; }

Clock& clock() {
  Clock* c = g_currentClock.load(std::memory_order_acquire);
  return c ? *c : g_monotonicClock;
}

// Only the pointer is kept: the clock must outlive its use.
void setClock(Clock* c) { g_currentClock.store(c, std::memory_order_release); }

LocalDateTime toLocalTime(int64_t unixSeconds, int millisecond) {
  time_t t = static_cast<time_t>(unixSeconds);
  tm parts{};
  localtime_r(&t, &parts);
  LocalDateTime d{};
  d.year = parts.tm_year + 1900;
  d.month = parts.tm_mon + 1;
  d.day = parts.tm_mday;
  d.hour = parts.tm_hour;
  d.minute = parts.tm_min;
  d.second = parts.tm_sec;
  d.millisecond = millisecond;
  d.weekday = parts.tm_wday;
  return d;
}

}  // namespace platform
