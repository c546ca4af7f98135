/*
 * A single mutex guards the state and is held only for bookkeeping, not while a caller owns the
 * lock. Enter takes the lock or queues the thread's id and sleeps; Leave frees it and wakes the
 * sleepers, of which only the head proceeds. Each Enter needs its own Leave on the same thread.
 */
#include "lib/base/apilock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/thread.h"

namespace DaDor {

namespace {

struct ApiLock {
  std::mutex guard;
  std::condition_variable wake;
  int initialized = 0;
  int recursion = 0;
  int locked = 0;
  uint64_t owner = 0;
  // FIFO of waiting threads; slot 0 is the head.
  uint64_t waiters[kApiLockWaiterSlots] = {};
  int waiterCount = 0;
};

ApiLock& lockState() {
  static ApiLock* l = new ApiLock;  // lives to the process's end
  return *l;
}

void take(ApiLock& l, uint64_t me) {
  ++l.recursion;
  l.locked = 1;
  l.owner = me;
}

void removeHead(ApiLock& l) {
  // Needs at least one waiter. With three, slots 1 and 2 move to 0 and 1, and slot 2 is zeroed.
  std::move(l.waiters + 1, l.waiters + l.waiterCount, l.waiters);
  --l.waiterCount;
  l.waiters[l.waiterCount] = 0;
}

}  // namespace

void ApiLock_Enter() {
  ApiLock& l = lockState();
  const uint64_t me = platform::currentThreadId();
  std::unique_lock<std::mutex> g(l.guard);
  l.initialized = 1;
  for (;;) {
    // Tested before the queue: an owner that queued here would wait for itself forever.
    if (l.locked && l.owner == me) {
      take(l, me);
      return;
    }
    // A free lock with waiters belongs to the head, which may not have woken yet.
    if (!l.locked && l.waiterCount == 0) {
      take(l, me);
      return;
    }
    if (l.waiterCount < kApiLockWaiterSlots) break;
    // Every place in the queue is taken: look again in a millisecond.
    g.unlock();
    platform::realClock().sleepMs(1);
    g.lock();
  }
  l.waiters[l.waiterCount++] = me;
  l.wake.wait(g, [&] { return !l.locked && l.waiters[0] == me; });
  removeHead(l);
  take(l, me);
  // Later waiters wait for the next leave.
}

void ApiLock_Leave() {
  ApiLock& l = lockState();
  bool handOver = false;
  {
    std::lock_guard<std::mutex> g(l.guard);
    // A leave by a thread that is not the owner changes nothing.
    if (!l.locked || l.owner != platform::currentThreadId()) return;
    if (--l.recursion > 0) return;
    l.recursion = 0;
    l.locked = 0;
    l.owner = 0;
    handOver = l.waiterCount > 0;
  }
  if (handOver) {
    // Waking just one could pick a thread behind the head, which would sleep again and leave the
    // lock idle.
    l.wake.notify_all();
    platform::yieldThread();
  }
}

void ApiLock_Close() {
  ApiLock& l = lockState();
  std::lock_guard<std::mutex> g(l.guard);
  if (l.locked || l.waiterCount) return;
  l.initialized = 0;
}

ApiLockStatus ApiLock_GetStatus() {
  ApiLock& l = lockState();
  std::lock_guard<std::mutex> g(l.guard);
  return ApiLockStatus{l.initialized, l.recursion, l.locked, l.owner, l.waiterCount};
}

}  // namespace DaDor
