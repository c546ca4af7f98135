// Threads, recursive locks and counted wake-ups for the library's workers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Thread {
 public:
  Thread();
  ~Thread();  // joins when still joinable
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Starts `body` on a new thread; false when the system refuses.
  bool start(std::function<void()> body);
  void join();
  bool running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Recursive lock (the owner may enter again).
class RecursiveLock {
 public:
  RecursiveLock();
  ~RecursiveLock();
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;
  void lock();
  bool tryLock();
  void unlock();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A counting wake-up: signal() before wait() is never lost, so a thread can
// park itself and be resumed by another without a race.
class Semaphore {
 public:
  explicit Semaphore(int initial = 0);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  void signal();
  void wait();
  // Waits at most `ms` milliseconds; true when signalled.
  bool waitFor(uint32_t ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Identifies the calling thread (stable for its lifetime, never 0).
uint64_t currentThreadId();
void yieldThread();

// The calling thread's scheduling: 0 lowest (runs only when the processor
// is otherwise idle), 1 below normal, 2 normal, 3 highest. False when the
// system refuses (a raise needs rights an ordinary user lacks).
bool setCurrentThreadPriority(int level);
// The calling thread's level as the system reports it (-1 when unknown):
// 0 idle scheduling, 1 a nice value above 0, 2 nice 0, 3 below 0.
int currentThreadPriority();

}  // namespace platform
