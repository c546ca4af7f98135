#include "lib/sound/sound_thread.h"

#include <atomic>
#include <cstdlib>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_system.h"
#include "platform/thread.h"

namespace DaDor {

bool SoundModule_WaitForPasses(uint64_t target, uint32_t timeoutMs);

namespace {

constexpr uint32_t kPassIntervalMs = 10;

struct ThreadState {
  platform::Thread thread;
  platform::Semaphore wake;
  std::atomic<int> stopFlag{0};
  std::atomic<int> running{0};
  std::atomic<int> usesPump{0};
  std::atomic<uint64_t> idleSleeps{0};
  int failCreate = 0;
  int processorCount = 0;
};

ThreadState& T() {
  static ThreadState t;
  return t;
}

void ThreadMain() {
  ThreadState& t = T();
  while (t.stopFlag.load() != 1 && Sound_IsInitialized()) {
    Sound_Lock();
    const int work = Sound_ProcessStreams();
    Sound_Unlock();
    // The stop request wakes either wait at once. With no stream playing
    // and nobody waiting for a pass the thread sleeps until new work wakes
    // it (a signal given during the pass is kept by the semaphore).
    if (work || Sound_HasPassWaiters()) {
      t.wake.waitFor(kPassIntervalMs);
    } else {
      ++t.idleSleeps;
      t.wake.wait();
    }
  }
  t.stopFlag.store(2);
}

// A program that ends through exit() with the thread still running (the
// display's connection lost, a library ending the process) stops and joins it
// here. The handler is registered after the module's state exists, so it runs
// before that state is destroyed: the thread never takes a destroyed lock, and
// it is told to stop first, or the join would wait forever.
void StopAtExit() {
  ThreadState& t = T();
  if (!t.thread.running()) return;
  t.stopFlag.store(1);
  t.wake.signal();
  t.thread.join();
  t.running.store(0);
}

}  // namespace

int SoundThread_Start() {
  ThreadState& t = T();
  if (t.running.load()) return 0;
  t.stopFlag.store(0);
  t.usesPump.store(0);
  bool started = false;
  const int processors = t.processorCount > 0 ? t.processorCount : Library_GetProcessorCount();
  if (processors > 1) {
    const bool fail = t.failCreate != 0;
    t.failCreate = 0;
    (void)Sound_IsInitialized();  // the module's state exists before the handler
    static const bool stopRegistered = (std::atexit(&StopAtExit) == 0);
    (void)stopRegistered;
    started = !fail && t.thread.start(&ThreadMain);
  }
  t.running.store(started ? 1 : 0);
  // One processor, or no thread to be had: the pump refills the streams.
  if (!started) t.usesPump.store(1);
  Log_AddTextWide(u"DirectSound の初期化は正常に終了しました\n");
  return 0;
}

int SoundThread_Stop() {
  if (!SoundSystem_IsReady()) return -1;
  ThreadState& t = T();
  if (t.running.load()) {
    t.stopFlag.store(1);
    t.wake.signal();
    // Nothing is released before the thread has finished its pass.
    t.thread.join();
    t.running.store(0);
    while (t.wake.waitFor(0)) {}
  }
  t.usesPump.store(0);
  return 0;
}

void SoundThread_Wake() {
  ThreadState& t = T();
  if (t.running.load()) t.wake.signal();
}

uint64_t SoundThread_IdleSleeps() { return T().idleSleeps.load(); }

int SoundThread_IsRunning() { return T().running.load(); }
int SoundThread_UsesPump() { return T().usesPump.load(); }
int SoundThread_GetStopFlag() { return T().stopFlag.load(); }

int SoundThread_WaitForPasses(int passes, uint32_t timeoutMs) {
  const uint64_t target = Sound_GetPassCount() + static_cast<uint64_t>(passes > 0 ? passes : 0);
  return SoundModule_WaitForPasses(target, timeoutMs) ? 1 : 0;
}

void SoundThread_TestFailCreate(int on) { T().failCreate = on; }

}  // namespace DaDor

namespace DaDor {
void SoundThread_TestSetProcessorCount(int count) { T().processorCount = count; }
}  // namespace DaDor
