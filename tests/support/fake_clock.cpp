/*
 * Serves milliseconds cut from a microsecond count that tests advance.
 */
#include "tests/support/fake_clock.h"

namespace zorbe_test {

FakeClock::FakeClock(uint64_t startUs, bool install) : nowUs_(startUs), installed_(install) {
  if (install) platform::setClock(this);
}

FakeClock::~FakeClock() {
  if (installed_) platform::setClock(nullptr);
}

// Wraps to 0 after 2147483647, so it never turns negative as an int.
uint32_t FakeClock::milliseconds() { return static_cast<uint32_t>(nowUs_ / 1000u) & 0x7FFFFFFFu; }

}  // namespace zorbe_test
