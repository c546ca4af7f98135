/*
 * Ties the sound system, the handles and the refill thread to the library's start and end, and
 * holds the table of stream refills. A pass, run by the thread or by the housekeeping slot when
 * there is no thread, calls each registered refill under the type lock and the list lock, then
 * raises a counter that waiters watch. Start-up sets the initialised flag before starting the
 * thread; the end stops the thread before the handles and the device go.
 */
#include "lib/sound/sound_module.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "lib/base/library.h"
#include "lib/sound/sound_convert.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_system.h"
#include "lib/sound/sound_thread.h"
#include "platform/thread.h"

namespace DaDor {
namespace {

constexpr int kMaxStreamClients = 64;

struct StreamClient {
  int (*refill)(void*);
  void* data;
};

struct ModuleState {
  std::atomic<int> initialised{0};
  platform::RecursiveLock typeLock;
  platform::RecursiveLock listLock;
  StreamClient clients[kMaxStreamClients] = {};
  std::mutex passMutex;
  std::condition_variable passDone;
  uint64_t passes = 0;
  std::atomic<int> passWaiters{0};
};

ModuleState& M() {
  static ModuleState m;
  return m;
}

int ModuleStart() { return Sound_Startup(); }
int ModuleEnd() {
  Sound_Terminate();
  SoundConvert_Terminate();
  return 0;
}
int ModuleHousekeeping() {
  if (SoundThread_UsesPump()) Sound_ProcessStreams();
  return 0;
}

const LibraryModule kModule = {
    "sound", kStageSound, 0, kEndSound, &ModuleStart, &ModuleEnd, &ModuleHousekeeping, nullptr, &Sound_OnActivation,
};

}  // namespace

int Sound_RegisterModule() {
  if (Library_IsModuleUp("sound")) return 0;
  if (Library_RegisterModule(&kModule) != 0) {
    // Already registered (the name is taken) counts as done.
    if (!Library_IsStarted() && !Library_IsStarting()) return 0;
    return -1;
  }
  return 0;
}

int Sound_UnregisterModule() { return Library_UnregisterModule("sound"); }

int Sound_Startup() {
  SoundConvert_Initialize();
  if (M().initialised.load()) return 0;
  // The handle type stays registered when the device fails: every sound
  // call then fails at once and the program runs silently.
  Sound_RegisterHandleTypes();
  if (SoundSystem_Init() != 0) return -1;  // the program goes on without sound
  // Set before the thread starts, since its loop ends as soon as it finds this flag at 0.
  M().initialised.store(1);
  SoundThread_Start();
  return 0;
}

int Sound_Terminate() {
  if (SoundThread_Stop() != 0) {
    // No device: no thread either, so the handles can go.
    Sound_TerminateHandles();
    M().initialised.store(0);
    return -1;
  }
  Sound_Lock();
  Sound_TerminateHandles();
  Sound_Unlock();
  M().initialised.store(0);
  // Comes after the handles, because a buffer can be released from the mixer only while the system
  // is up.
  SoundSystem_Terminate();
  return 0;
}

int Sound_IsInitialized() { return M().initialised.load(); }

void Sound_OnActivation(int active, int windowMode) {
  if (!M().initialised.load()) return;
  if (active) {
    Sound_SuspendAll(0);
  } else if (!windowMode) {
    Sound_SuspendAll(1);
  }
}

const LibraryModule* Sound_GetLibraryModule() { return &kModule; }

void Sound_Lock() { M().typeLock.lock(); }
void Sound_Unlock() { M().typeLock.unlock(); }

int Sound_ProcessStreams() {
  ModuleState& m = M();
  if (!m.initialised.load()) return 0;
  // Type lock first, then list lock. Both are recursive, so the refill thread may already hold the
  // type lock when it enters.
  m.typeLock.lock();
  m.listLock.lock();
  int work = 0;
  // No early exit: a busy client must not keep later ones from refilling.
  for (StreamClient& c : m.clients)
    if (c.refill && c.refill(c.data) != 0) work = 1;
  m.listLock.unlock();
  m.typeLock.unlock();
  {
    // Counting under passMutex keeps a waiter from missing the notify between its test and its
    // sleep.
    std::lock_guard<std::mutex> lock(m.passMutex);
    ++m.passes;
  }
  m.passDone.notify_all();
  return work;
}

int Sound_HasPassWaiters() { return M().passWaiters.load() > 0 ? 1 : 0; }

uint64_t Sound_GetPassCount() {
  std::lock_guard<std::mutex> lock(M().passMutex);
  return M().passes;
}

int Sound_AddStreamClient(int (*refill)(void*), void* data) {
  ModuleState& m = M();
  m.listLock.lock();
  int id = -1;
  for (int i = 0; i < kMaxStreamClients; ++i) {
    if (!m.clients[i].refill) {
      m.clients[i] = StreamClient{refill, data};
      id = i;
      break;
    }
  }
  m.listLock.unlock();
  if (id >= 0) SoundThread_Wake();
  return id;
}

void Sound_RemoveStreamClient(int id) {
  ModuleState& m = M();
  if (id < 0 || id >= kMaxStreamClients) return;
  m.listLock.lock();
  // A pass holds listLock throughout, so another thread's pass has ended by now and this slot's
  // data is not used again.
  m.clients[id] = StreamClient{};
  m.listLock.unlock();
}

// Exposed to the thread for its waits.
bool SoundModule_WaitForPasses(uint64_t target, uint32_t timeoutMs) {
  ModuleState& m = M();
  // Raised before the wake, so the thread finds a waiter after its pass and goes on at its
  // interval instead of sleeping short of the target.
  ++m.passWaiters;
  SoundThread_Wake();
  std::unique_lock<std::mutex> lock(m.passMutex);
  const bool reached =
      m.passDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m.passes >= target; });
  --m.passWaiters;
  return reached;
}

}  // namespace DaDor
