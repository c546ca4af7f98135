// Recording critical sections and self-suspending library threads.
#include "lib/base/critsect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/thread.h"

namespace DaDor {
namespace {

// Exercises critical sections that record who entered them last, and library threads that start
// parked and run once resumed. The thread cases hand a shared object to the thread body, which
// leaves its results there; the test reads them after Thread_Close, relying on the body having
// finished by then. A wake-up sent to a thread that is not parked is kept for its next park, and
// several cases depend on that.
TEST(CritSect, RecordsTheLastCaller) {
  CritSect cs;
  CritSect_Init(&cs);
  EXPECT_EQ(cs.path[0], 0);
  std::string longPath(700, 'p');
  struct Case {
    const char* path;
    int line;
    size_t recorded;
  } cases[] = {{"lib/base/x.cpp", 12, 14}, {nullptr, 5, 0}, {longPath.c_str(), 9, 511}};
  // A null path is recorded as an empty string, and the 700-character path is cut to 511.
  for (const Case& c : cases) {
    CritSect_Enter(&cs, c.path, c.line);
    EXPECT_EQ(std::string(cs.path).size(), c.recorded);
    EXPECT_EQ(cs.line, c.line);
    EXPECT_EQ(cs.threadId, platform::currentThreadId());
    CritSect_Leave(&cs);
  }
  CritSect_Delete(&cs);
  // Deleting clears the section pointer, and entering afterwards returns -1 instead of blocking.
  EXPECT_EQ(cs.section, nullptr);
  EXPECT_EQ(CritSect_Enter(&cs, "x", 1), -1);
}

TEST(CritSect, IsRecursiveAndExcludesOtherThreads) {
  CritSect cs;
  CritSect_Init(&cs);
  int counter = 0;
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(std::make_unique<platform::Thread>());
    threads.back()->start([&] {
      for (int i = 0; i < 5000; ++i) {
        DD_CRITSECT_ENTER(&cs);
        DD_CRITSECT_ENTER(&cs);  // the owner enters again
        // A plain int on purpose of the check: only the lock keeps increments from being lost.
        // Each thread must leave as often as it entered, or the others would wait forever.
        ++counter;
        CritSect_Leave(&cs);
        CritSect_Leave(&cs);
      }
    });
  }
  for (auto& t : threads) t->join();
  EXPECT_EQ(counter, 20000);
  CritSect_Delete(&cs);
}

// Carries signals and results between a test and its thread. The plain suspendResult is read only
// after Thread_Close; ran is atomic because one test also reads it while the thread exists.
struct Probe {
  std::atomic<int> ran{0};
  platform::Semaphore hold;
  platform::Semaphore started;
  int suspendResult = 99;
};

TEST(LibThread, StartsParkedAndRunsAfterResume) {
  ThreadInfo info;
  Probe probe;
  ASSERT_EQ(Thread_Create(
                &info, [](ThreadInfo*, void* p) { static_cast<Probe*>(p)->ran = 1; }, &probe),
            0);
  EXPECT_EQ(Thread_IsValid(&info), 1);
  while (!info.suspended.load()) platform::yieldThread();  // parked in its start routine
  EXPECT_EQ(probe.ran.load(), 0);
  // 1 means a parked thread was woken; a running one gives 0.
  EXPECT_EQ(Thread_Resume(&info), 1);
  EXPECT_EQ(Thread_Close(&info), 0);
  EXPECT_EQ(probe.ran.load(), 1);
  EXPECT_EQ(Thread_IsValid(&info), 0);
}

TEST(LibThread, ResumeBeforeParkingIsNotLost) {
  // Which side comes first depends on timing, so the race is tried 20 times and the result of
  // Thread_Resume is not checked.
  for (int i = 0; i < 20; ++i) {
    ThreadInfo info;
    Probe probe;
    ASSERT_EQ(Thread_Create(
                  &info, [](ThreadInfo*, void* p) { static_cast<Probe*>(p)->ran = 1; }, &probe),
              0);
    Thread_Resume(&info);  // most likely before the thread has parked
    Thread_Close(&info);
    EXPECT_EQ(probe.ran.load(), 1);
  }
}

TEST(LibThread, ResumeOfARunningThreadIsKeptForItsNextPark) {
  ThreadInfo info;
  Probe probe;
  auto body = [](ThreadInfo* self, void* p) {
    auto* pr = static_cast<Probe*>(p);
    EXPECT_EQ(Thread_Current(), self);
    pr->started.signal();
    // Keeps the body running until the test has sent its second resume, so that wake-up surely
    // arrives while the thread is not parked.
    pr->hold.wait();
    pr->suspendResult = Thread_SuspendSelf();  // returns at once: the wake-up was kept
    pr->ran = 1;
  };
  ASSERT_EQ(Thread_Create(&info, body, &probe), 0);
  Thread_Resume(&info);
  probe.started.wait();
  EXPECT_EQ(Thread_Resume(&info), 0);  // running, not parked
  probe.hold.signal();
  Thread_Close(&info);
  EXPECT_EQ(probe.ran.load(), 1);
  EXPECT_EQ(probe.suspendResult, 0);
}

TEST(LibThread, OnlyLibraryThreadsSuspendThemselves) {
  EXPECT_EQ(Thread_Current(), nullptr);
  EXPECT_EQ(Thread_SuspendSelf(), -1);
  ThreadInfo none;
  // An info without a thread also gives 1 here, so that result does not prove a thread exists;
  // closing it does fail.
  EXPECT_EQ(Thread_Resume(&none), 1);
  EXPECT_EQ(Thread_Close(&none), -1);
}

TEST(LibThread, PriorityLevels) {
  ThreadInfo info;
  for (int level : {0, 1, 2, 3}) {
    Thread_SetPriority(&info, level);
    EXPECT_EQ(info.priority, level);
  }
  // Levels outside 0 to 3 are ignored, not clamped: -1 leaves 3 in place.
  Thread_SetPriority(&info, 7);
  EXPECT_EQ(info.priority, 3);
  Thread_SetPriority(&info, -1);
  EXPECT_EQ(info.priority, 3);
}

// A worker set to the lowest level runs its body at the system's idle
// scheduling (or its weakest nice value).
TEST(LibThread, LowestLevelReachesTheSystemScheduler) {
  const int callerBefore = platform::currentThreadPriority();
  ThreadInfo info;
  std::atomic<int> seen{-2};
  ASSERT_EQ(
      Thread_Create(
          &info, [](ThreadInfo*, void* p) { *static_cast<std::atomic<int>*>(p) = platform::currentThreadPriority(); },
          &seen),
      0);
  // Set while the thread has not yet been resumed, so the body already sees the level when it
  // reads its own priority.
  Thread_SetPriority(&info, 0);
  Thread_Resume(&info);
  Thread_Close(&info);
  EXPECT_TRUE(seen.load() == 0 || seen.load() == 1) << seen.load();
  EXPECT_EQ(platform::currentThreadPriority(), callerBefore);  // the caller's own level is untouched
}

}  // namespace
}  // namespace DaDor
