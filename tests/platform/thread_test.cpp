/*
 * Exercises threads, per-thread ids, a re-entrant lock and a semaphore by running real workers.
 * Workers write into variables captured by reference, and the test body reads them after a join or
 * a semaphore hand-off, which orders the two sides. Several tests hold the thread object in an
 * inner block, so that leaving the block is what waits for the worker.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

TEST(Thread, RunsTheBodyAndJoins) {
  std::atomic<int> ran{0};
  uint64_t workerId = 0;
  {
    platform::Thread t;
    EXPECT_FALSE(t.running());
    ASSERT_TRUE(t.start([&] {
      ran = 1;
      workerId = platform::currentThreadId();
    }));
    EXPECT_TRUE(t.running());
    EXPECT_FALSE(t.start([] {}));  // one body per thread object
    t.join();
    EXPECT_FALSE(t.running());
  }
  EXPECT_EQ(ran.load(), 1);
  EXPECT_NE(workerId, 0u);
  EXPECT_NE(workerId, platform::currentThreadId());
  EXPECT_EQ(platform::currentThreadId(), platform::currentThreadId());
}

// The id is kept per thread; it is the system's id, and a forked child (one
// thread with a new id) gets its own, not the parent's kept one.
TEST(Thread, IdIsKeptPerThreadAndRenewedInAForkedChild) {
  const uint64_t parent = platform::currentThreadId();
  EXPECT_EQ(parent, static_cast<uint64_t>(::syscall(SYS_gettid)));
  std::vector<uint64_t> ids(4);
  {
    std::vector<platform::Thread> threads(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
      ASSERT_TRUE(threads[i].start([&ids, i] {
        ids[i] = platform::currentThreadId();
        // A mismatch is stored as 0, so the worker only writes its own slot and the main thread
        // reports the failure.
        if (ids[i] != platform::currentThreadId() || ids[i] != static_cast<uint64_t>(::syscall(SYS_gettid))) ids[i] = 0;
      }));
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(ids[i], 0u);
    EXPECT_NE(ids[i], parent);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent read its id before the fork, so a kept value carried into the child would equal
    // it. The exit code brings the verdict back, and _exit keeps the child from running the rest
    // of the tests.
    const uint64_t mine = platform::currentThreadId();
    ::_exit(mine != parent && mine == static_cast<uint64_t>(::syscall(SYS_gettid)) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Thread, DestructorJoins) {
  std::atomic<int> ran{0};
  {
    platform::Thread t;
    t.start([&] { ran = 1; });
  }
  EXPECT_EQ(ran.load(), 1);
}

TEST(RecursiveLock, OwnerMayReenterOthersMayNot) {
  platform::RecursiveLock lock;
  lock.lock();
  EXPECT_TRUE(lock.tryLock());  // the owner again
  // Starts true so that the expected false can only come from the worker's write.
  bool otherGot = true;
  {
    platform::Thread t;
    t.start([&] {
      otherGot = lock.tryLock();
      if (otherGot) lock.unlock();
    });
  }
  EXPECT_FALSE(otherGot);
  // lock and tryLock made two holds; this gives back one, so another thread is still shut out
  // until the second unlock.
  lock.unlock();
  {
    platform::Thread t;
    t.start([&] {
      otherGot = lock.tryLock();  // still held once
      if (otherGot) lock.unlock();
    });
  }
  EXPECT_FALSE(otherGot);
  lock.unlock();
  {
    platform::Thread t;
    t.start([&] {
      otherGot = lock.tryLock();
      if (otherGot) lock.unlock();
    });
  }
  EXPECT_TRUE(otherGot);
}

TEST(Semaphore, SignalBeforeWaitIsKept) {
  platform::Semaphore s;
  EXPECT_FALSE(s.waitFor(0));
  s.signal();
  s.signal();
  // Two signals are stored: this takes one, the wait below takes the other without blocking, and
  // the next poll finds none.
  EXPECT_TRUE(s.waitFor(0));
  s.wait();
  EXPECT_FALSE(s.waitFor(0));
  platform::Semaphore counted(2);
  EXPECT_TRUE(counted.waitFor(0));
  EXPECT_TRUE(counted.waitFor(0));
  EXPECT_FALSE(counted.waitFor(0));
}

TEST(Semaphore, SuspendAndResumeHandOff) {
  // The worker parks itself after each step; the main thread resumes it.
  platform::Semaphore resume, parked;
  std::vector<int> steps;
  platform::Thread worker;
  ASSERT_TRUE(worker.start([&] {
    for (int i = 0; i < 100; ++i) {
      steps.push_back(i);
      parked.signal();
      // The worker also waits after its last step, so the main loop's hundredth signal is needed
      // before join can return.
      resume.wait();
    }
  }));
  for (int i = 0; i < 100; ++i) {
    parked.wait();
    // The vector has no lock: the worker is parked here, so with i = 0 the size is exactly 1.
    EXPECT_EQ(steps.size(), static_cast<size_t>(i + 1));
    resume.signal();
  }
  worker.join();
  EXPECT_EQ(steps.size(), 100u);
}

}  // namespace
