/*
 * Paces frames against a replaceable millisecond clock and measures their rate. SetFps starts a
 * slot at the current time; each Wait then stamps the frame, works out the slot's length and
 * either sleeps out the rest or carries the delay forward. GetFps reads only the ring of stamps,
 * so it also works with pacing off.
 */
#include "engine/frame_timer.h"

#include "lib/base/critsect.h"
#include "lib/base/system.h"

namespace {

class LibraryFrameClock final : public FrameClock {
 public:
  uint32_t MilliCount() override { return static_cast<uint32_t>(DaDor::System_GetMilliCount()) & 0x7FFFFFFFu; }
  void Sleep(uint32_t ms) override { DaDor::Thread_Sleep(static_cast<int>(ms & 0x7FFFFFFFu)); }
};

LibraryFrameClock gLibraryClock;
FrameClock* gClock = nullptr;

constexpr uint32_t kMask31 = 0x7FFFFFFFu;

// now - then on the 31-bit counter, as a signed value: a wake-up a little
// before the planned time is a small negative difference, not a huge one.
int32_t Diff31(uint32_t now, uint32_t then) {
  // The subtraction is modulo 2^31 and bit 30 serves as the sign: now 100, then 103 gives
  // 0x7FFFFFFD, which becomes -3.
  uint32_t d = (now - then) & kMask31;
  return static_cast<int32_t>(d & 0x40000000u ? static_cast<int64_t>(d) - 0x80000000LL : static_cast<int64_t>(d));
}

}  // namespace

FrameClock& CurrentFrameClock() { return gClock ? *gClock : gLibraryClock; }
void SetFrameClock(FrameClock* clock) { gClock = clock; }

CFrameTimer::CFrameTimer() { Base = CurrentFrameClock().MilliCount(); }

void CFrameTimer::SetFps(int fps) {
  Base = CurrentFrameClock().MilliCount();
  StampCount = 0;
  FrameCount = 0;
  Late = 0;
  Fps = fps;
  if (fps > 0) {
    // 1,000 ms times 65,536: 60 fps gives 1092266, about 16.67 ms.
    Step = 65536000u / static_cast<uint32_t>(fps);
    Fraction = 0;
  } else {
    Fps = 0;
  }
}

void CFrameTimer::Wait() {
  FrameClock& clock = CurrentFrameClock();
  uint32_t now = clock.MilliCount() & kMask31;
  Stamps[StampCount & 31] = now;
  // Going from 64 back to 32 keeps the same ring index and still marks the ring as full.
  if (++StampCount > 63) StampCount = 32;
  ++FrameCount;
  if (Fps == 0) return;

  // The fraction left over is carried on: at 60 fps the first slot is 16 ms, the second 17.
  Fraction = (Fraction & 0xFFFFu) + Step;
  auto target = static_cast<int32_t>(Fraction >> 16);
  int32_t elapsed = Diff31(now, Base);
  if (elapsed < target) {
    Late = 0;
    clock.Sleep(static_cast<uint32_t>(target - elapsed));
    // Advances by the planned length, not the wake-up time, so oversleeping shortens the next
    // sleep.
    Base = (Base + static_cast<uint32_t>(target)) & kMask31;
    return;
  }
  int32_t lag = elapsed - target;
  // The lag stays in Base: 40 ms spent on a 16 ms slot puts Base 24 ms back, and the next frame
  // does not sleep. From 250 ms on the lag is dropped.
  if (lag < 250) {
    Late = lag >= 3 * target ? 1 : 0;
    Base = (now - static_cast<uint32_t>(lag)) & kMask31;
  } else {
    Late = 0;
    Base = now;
  }
}

int CFrameTimer::GetFps() const {
  if (StampCount < 16) return 0;
  uint32_t newest = Stamps[(StampCount - 1) & 31];
  uint32_t d;
  uint32_t intervals;
  if (StampCount < 32) {
    d = (newest - Stamps[(StampCount - 16) & 31]) & kMask31;
    intervals = 15;
  } else {
    // Once the ring is full, the slot to be overwritten next holds the oldest stamp, 31 intervals
    // back.
    d = (newest - Stamps[StampCount & 31]) & kMask31;
    intervals = 31;
  }
  if (d == 0) return 0;
  // Adding d / 2 rounds to nearest: 31 intervals in 517 ms give 60, not 59.
  return static_cast<int>((d / 2 + intervals * 1000u) / d);
}
