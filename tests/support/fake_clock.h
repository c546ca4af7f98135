// A clock that moves only when told to; installs itself while alive.
#pragma once
#include <atomic>

#include "platform/clock.h"

namespace zorbe_test {

class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(uint64_t startUs = 0, bool install = true);
  ~FakeClock() override;
  uint32_t milliseconds() override;
  uint64_t microseconds() override { return nowUs_.load(); }
  platform::LocalDateTime localTime() override { return local_; }
  // Sleeping advances the fake time; nothing blocks.
  void sleepMs(uint32_t ms) override { advanceMs(ms); }
  void sleepUs(uint64_t us) override { advanceUs(us + oversleepUs); }

  void advanceMs(uint64_t ms) { nowUs_ += ms * 1000u; }
  void advanceUs(uint64_t us) { nowUs_ += us; }
  void setLocalTime(const platform::LocalDateTime& t) { local_ = t; }
  // Added to every microsecond sleep: a loaded machine waking late.
  uint64_t oversleepUs = 0;

 private:
  // Read by the library's threads too (a movie's streaming thread paces
  // itself by it).
  std::atomic<uint64_t> nowUs_;
  platform::LocalDateTime local_{2026, 12, 12, 1, 2, 3, 0, 6};
  bool installed_;
};

}  // namespace zorbe_test
