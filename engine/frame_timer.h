// Frame pacing in 16.16 fixed-point milliseconds: rates such as 60 that do
// not divide 1,000 keep their exact long-run rate; short stalls are caught up
// by running the next frames without sleeping, long ones are dropped.
#pragma once
#include <cstdint>

// Where the frame timer reads time and sleeps. The default reads the media
// library's millisecond counter; tests install their own.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Milliseconds within 31 bits (wraps from 0x7FFFFFFF to 0).
  virtual uint32_t MilliCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};
FrameClock& CurrentFrameClock();
// Installs `clock` (not owned); nullptr restores the default.
void SetFrameClock(FrameClock* clock);

class CFrameTimer {
 public:
  CFrameTimer();
  // Restarts pacing at `fps` frames per second from now; 0 switches pacing off.
  void SetFps(int fps);
  // Called once per drawn frame, after its work and before drawing: sleeps
  // until the frame's slot is over, or marks the frame late.
  void Wait();
  // Measured frames per second over the last 15 or 31 frame intervals;
  // 0 until 16 frames were timed.
  int GetFps() const;

  int Fps = 60;
  uint32_t Step = 1092266;  // 16.16 ms per frame
  uint32_t Base = 0;        // start of the current frame's slot, in ms
  uint32_t Fraction = 0;
  uint32_t Stamps[32] = {};
  int StampCount = 0;  // kept within 32..63 once above 63
  uint32_t FrameCount = 0;
  uint8_t Late = 0;  // this frame is three steps or more behind
};
