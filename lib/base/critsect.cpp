/*
 * Guards shared data with recursive locks and runs functions on threads that can park and be
 * woken. Thread_Create fills the ThreadInfo and starts the thread on Thread_StartRoutine, which
 * publishes the record through t_current; that thread-local pointer is how later calls tell
 * whether they run on the thread they concern. Thread_Resume releases a parked thread, and
 * Thread_Close waits for it to end before freeing what it used.
 */
#include "lib/base/critsect.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/thread.h"

namespace DaDor {

int CritSect_Init(CritSect* cs) {
  if (!cs) return -1;
  // A lock already present is kept, so a repeated call only clears the record of who entered.
  if (!cs->section) cs->section = new platform::RecursiveLock();
  cs->path[0] = 0;
  cs->line = 0;
  cs->threadId = 0;
  return 0;
}

namespace {
// The calling thread's id, asked of the system once per thread.
uint64_t callerThreadId() {
  thread_local const uint64_t id = platform::currentThreadId();
  return id;
}
}  // namespace

int CritSect_Enter(CritSect* cs, const char* path, int line) {
  if (!cs || !cs->section) return -1;
  // The lock comes first: the fields below are shared, and here only the holder writes them.
  cs->section->lock();
  // At most 511 bytes are copied, which leaves room for the terminator; a null path is stored as
  // empty.
  size_t n = path ? strnlen(path, sizeof(cs->path) - 1) : 0;
  if (n) std::memcpy(cs->path, path, n);
  cs->path[n] = 0;
  cs->line = line;
  cs->threadId = callerThreadId();
  return 0;
}

int CritSect_Leave(CritSect* cs) {
  if (!cs || !cs->section) return -1;
  cs->section->unlock();
  return 0;
}

int CritSect_Delete(CritSect* cs) {
  if (!cs) return -1;
  delete cs->section;
  cs->section = nullptr;
  cs->path[0] = 0;
  return 0;
}

namespace {
thread_local ThreadInfo* t_current = nullptr;
}

ThreadInfo* Thread_Current() { return t_current; }

void Thread_StartRoutine(ThreadInfo* info) {
  t_current = info;
  info->threadId.store(platform::currentThreadId());
  Thread_SuspendSelf();
  info->function(info, info->param);
  t_current = nullptr;
}

int Thread_Create(ThreadInfo* info, ThreadFunction function, void* param) {
  if (!info || !function) return -1;
  info->function = function;
  info->param = param;
  info->suspended.store(0);
  info->threadId.store(0);
  // Must exist before the thread starts, because the new thread waits on it at once.
  info->wake = new platform::Semaphore(0);
  info->thread = new platform::Thread();
  if (!info->thread->start([info] { Thread_StartRoutine(info); })) {
    delete info->thread;
    delete info->wake;
    info->thread = nullptr;
    info->wake = nullptr;
    return -1;
  }
  return 0;
}

int Thread_Resume(ThreadInfo* info) {
  if (!info || !info->wake) return 1;
  // Read before the signal: once woken, the thread clears the flag itself and the answer would be
  // lost.
  int was = info->suspended.load();
  info->wake->signal();
  return was ? 1 : 0;
}

namespace {

// Runs on the thread itself: the system's scheduling follows the level asked.
void applyPriority(ThreadInfo* info) {
  const int wanted = info->priority;
  if (info->appliedPriority.load() == wanted) return;
  platform::setCurrentThreadPriority(wanted);
  info->appliedPriority.store(wanted);
}

}  // namespace

int Thread_SetPriority(ThreadInfo* info, int level) {
  if (!info) return -1;
  if (level >= 0 && level <= 3) info->priority = level;
  if (info == t_current) applyPriority(info);
  return 0;
}

int Thread_Sleep(int milliseconds) {
  if (milliseconds <= 0)
    platform::yieldThread();
  else
    platform::clock().sleepMs(static_cast<uint32_t>(milliseconds));
  return 0;
}

int Thread_SuspendSelf() {
  ThreadInfo* self = t_current;
  if (!self || !self->wake) return -1;
  self->suspended.store(1);
  self->wake->wait();
  self->suspended.store(0);
  applyPriority(self);
  return 0;
}

int Thread_Close(ThreadInfo* info) {
  if (!info || !info->thread) return -1;
  // A thread still parked never ends, so it must be resumed before this call.
  info->thread->join();
  delete info->thread;
  delete info->wake;
  info->thread = nullptr;
  info->wake = nullptr;
  return 0;
}

int Thread_IsValid(const ThreadInfo* info) { return info && info->thread ? 1 : 0; }

}  // namespace DaDor
