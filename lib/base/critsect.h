// The library's critical sections and threads: thin wrappers over the
// platform's recursive locks, threads and semaphores.
//
// A CritSect remembers who entered it last (source path, line and thread), so
// that a hang can be traced to the code that holds the lock.
//
// A library thread starts suspended: its first act is to park itself in
// Thread_SuspendSelf, and it runs its function only after Thread_Resume.
// Parking waits on the thread's own semaphore, so a resume that arrives
// before the thread has parked is kept, never lost.
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {
class RecursiveLock;
class Semaphore;
class Thread;
}  // namespace platform

namespace DaDor {

struct CritSect {
  platform::RecursiveLock* section = nullptr;
  char path[512] = {};  // source path of the last caller that entered
  int line = 0;
  uint64_t threadId = 0;
};

int CritSect_Init(CritSect* cs);
int CritSect_Enter(CritSect* cs, const char* path, int line);
int CritSect_Leave(CritSect* cs);
int CritSect_Delete(CritSect* cs);

#define DD_CRITSECT_ENTER(cs) ::DaDor::CritSect_Enter((cs), __FILE__, __LINE__)

// Holds a CritSect for a scope.
class CritSectGuard {
 public:
  CritSectGuard(CritSect* cs, const char* path, int line) : cs_(cs) { CritSect_Enter(cs_, path, line); }
  ~CritSectGuard() { CritSect_Leave(cs_); }
  CritSectGuard(const CritSectGuard&) = delete;
  CritSectGuard& operator=(const CritSectGuard&) = delete;

 private:
  CritSect* cs_;
};

struct ThreadInfo;
using ThreadFunction = void (*)(ThreadInfo* info, void* param);

struct ThreadInfo {
  ThreadFunction function = nullptr;
  void* param = nullptr;
  platform::Thread* thread = nullptr;
  platform::Semaphore* wake = nullptr;
  std::atomic<uint64_t> threadId{0};
  std::atomic<int> suspended{0};  // 1 while parked in Thread_SuspendSelf
  int priority = 2;
  std::atomic<int> appliedPriority{2};  // the level the thread runs at
};

// Creates the thread on Thread_StartRoutine; 0, or -1 when it cannot be made.
int Thread_Create(ThreadInfo* info, ThreadFunction function, void* param);
// The body every library thread runs: park, run the function, exit.
void Thread_StartRoutine(ThreadInfo* info);
// Wakes the thread. 1 when it was parked (or has no thread), 0 when it was
// running; in that case the wake-up is kept and its next park returns at once.
int Thread_Resume(ThreadInfo* info);
// 0 lowest, 1 below normal, 2 normal, 3 highest; other levels are ignored.
// The thread takes the level itself (at once when it asks for its own
// thread, else when it next wakes from Thread_SuspendSelf, before it goes on).
int Thread_SetPriority(ThreadInfo* info, int level);
int Thread_Sleep(int milliseconds);
// Parks the calling library thread until Thread_Resume; -1 on a thread that
// Thread_Create did not make.
int Thread_SuspendSelf();
// Waits for the thread to end, then releases it.
int Thread_Close(ThreadInfo* info);
int Thread_IsValid(const ThreadInfo* info);
// The library thread running the caller, or null.
ThreadInfo* Thread_Current();

}  // namespace DaDor
