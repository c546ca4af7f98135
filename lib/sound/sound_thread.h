// The refill thread of stream sounds: a pass every 10 ms on its own thread
// while a stream plays; while none does it sleeps until woken (a stream
// readied to play, a client added, a caller waiting for passes, the stop).
// With one processor, or when the thread cannot be made, the library's
// message pump runs the pass instead (the sound module's housekeeping).
#pragma once
#include <cstdint>

namespace DaDor {

int SoundThread_Start();  // 0
// Asks the thread to stop and waits until it has ended; -1 when the sound
// device is not open, else 0.
int SoundThread_Stop();
int SoundThread_IsRunning();    // 1 while the thread runs
int SoundThread_UsesPump();     // 1 when the pump runs the passes
int SoundThread_GetStopFlag();  // 0 running, 1 stop asked, 2 stopped
// Wakes a sleeping thread for a pass (new work); nothing without a thread.
void SoundThread_Wake();
// Passes that found every client idle and sent the thread to sleep until
// woken. For tests.
uint64_t SoundThread_IdleSleeps();
// Waits (at most `timeoutMs`) until the thread has run `passes` more passes
// than when called; 1 when it did. For tests of the running thread.
int SoundThread_WaitForPasses(int passes, uint32_t timeoutMs);

// Tests: make the next thread creation fail (1) or behave (0); count this
// many processors instead of the library's count (0: the library's).
void SoundThread_TestFailCreate(int on);
void SoundThread_TestSetProcessorCount(int count);

}  // namespace DaDor
