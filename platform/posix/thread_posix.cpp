// Threads and locks over the C++ standard library (POSIX threads beneath).
#include "platform/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

// Wraps the standard thread, recursive mutex and condition variable in Impl structs, and sets
// scheduling through Linux calls on the thread's own id. A Thread goes from start to join, and its
// destructor joins too, so destroying one waits for its body. The semaphore's count changes only
// under its mutex. The priority functions act on the calling thread alone, with levels 0 to 3 from
// weakest to strongest.
struct Thread::Impl {
  std::thread thread;
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}

Thread::~Thread() { join(); }

bool Thread::start(std::function<void()> body) {
  // A thread whose body has ended still counts as joinable, so join must come before a second
  // start.
  if (impl_->thread.joinable() || !body) return false;
  try {
    impl_->thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::join() {
  if (!impl_->thread.joinable()) return;
  // This happens when the body itself joins or destroys its Thread; std::thread::join would throw
  // there.
  if (impl_->thread.get_id() == std::this_thread::get_id())
    impl_->thread.detach();  // a thread cannot wait for itself
  else
    impl_->thread.join();
}

// True from start until join, even if the body has already returned.
bool Thread::running() const { return impl_->thread.joinable(); }

struct RecursiveLock::Impl {
  std::recursive_mutex mutex;
};

RecursiveLock::RecursiveLock() : impl_(std::make_unique<Impl>()) {}
RecursiveLock::~RecursiveLock() = default;
void RecursiveLock::lock() { impl_->mutex.lock(); }
bool RecursiveLock::tryLock() { return impl_->mutex.try_lock(); }
void RecursiveLock::unlock() { impl_->mutex.unlock(); }

struct Semaphore::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
};

Semaphore::Semaphore(int initial) : impl_(std::make_unique<Impl>()) { impl_->count = initial < 0 ? 0 : initial; }
Semaphore::~Semaphore() = default;

void Semaphore::signal() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    ++impl_->count;
  }
  // Notified after the lock is released, so the woken thread need not wait for the mutex.
  impl_->cv.notify_one();
}

void Semaphore::wait() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // The test guards against wake-ups without a signal, and lets a signal sent before the wait
  // count.
  impl_->cv.wait(lock, [this] { return impl_->count > 0; });
  --impl_->count;
}

bool Semaphore::waitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // On a timeout the count is left as it was.
  if (!impl_->cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return impl_->count > 0; })) return false;
  --impl_->count;
  return true;
}

namespace {
// The id of this thread, asked of the system once; a forked child (whose one
// thread has a new id) forgets it.
thread_local uint64_t t_threadId = 0;
void forgetThreadIdInChild() { t_threadId = 0; }
}  // namespace

uint64_t currentThreadId() {
  uint64_t id = t_threadId;
  if (id == 0) {
    // A static initializer runs once per process, so the fork handler is registered a single time
    // however many threads come here.
    static const bool registered = (::pthread_atfork(nullptr, nullptr, forgetThreadIdInChild), true);
    (void)registered;
    id = t_threadId = static_cast<uint64_t>(::syscall(SYS_gettid));
  }
  return id;
}

void yieldThread() { sched_yield(); }

bool setCurrentThreadPriority(int level) {
  const pid_t tid = static_cast<pid_t>(currentThreadId());
  sched_param param{};
  param.sched_priority = 0;
  if (level == 0) {
    // Idle scheduling; where it is not offered, the weakest nice value.
    if (::sched_setscheduler(tid, SCHED_IDLE, &param) == 0) return true;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19) == 0;
  }
  if (level < 0 || level > 3) return false;
  // Levels 1, 2 and 3 become nice 10, 0 and -5. The system may refuse to lower a nice value, and
  // the result is then false.
  const int nice = level == 1 ? 10 : level == 2 ? 0 : -5;
  // A nice value has little effect under SCHED_IDLE, so a thread coming from level 0 goes back to
  // normal scheduling first.
  if (::sched_getscheduler(tid) == SCHED_IDLE && ::sched_setscheduler(tid, SCHED_OTHER, &param) != 0) return false;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

int currentThreadPriority() {
  const pid_t tid = static_cast<pid_t>(currentThreadId());
  const int policy = ::sched_getscheduler(tid);
  if (policy < 0) return -1;
  if (policy == SCHED_IDLE) return 0;
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (nice == -1 && errno != 0) return -1;
  return nice > 0 ? 1 : nice == 0 ? 2 : 3;
}

}  // namespace platform
