// Asynchronous loading: the job queue, the 32 workers, the main-thread
// request queue and parameter packing.
#include "lib/base/async_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "platform/thread.h"
#include "tests/lib_base/log_capture.h"
#include "tests/support/fake_clock.h"

namespace DaDor {
namespace {

class ASyncLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0); }
  void TearDown() override {
    if (threads) ASyncLoad_StopThreads();
    ASyncLoad_Terminate();
  }
  void setup(int processors) {
    ASSERT_EQ(ASyncLoad_SetupThreads(processors), 0);
    threads = true;
  }
  // Serves the workers until `done` reaches `want`, as a frame loop would:
  // between two serves the main thread sleeps a little rather than yields.
  // On a loaded machine a yield hands the core to every busy process in turn
  // before the next serve, and a storm of a few thousand requests took
  // minutes; a sleeper is woken ahead of them.
  static void serveUntil(const std::atomic<int>& done, int want) {
    while (done.load(std::memory_order_acquire) < want) {
      ASyncLoad_ProcessMainThreadRequests();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  bool threads = false;
};

// A job that asks the main thread to double its number, then stores it.
struct DoubleRequest {
  ASyncMainRequest base;
  int value;
};
struct StormState {
  std::atomic<int> done{0};
  std::atomic<int> servedOnMain{0};
  std::atomic<int> servedElsewhere{0};
  std::vector<int> results;
};
StormState* g_storm = nullptr;

int doubleOnMain(ASyncMainRequest* r) {
  (ASyncLoad_IsMainThread() ? g_storm->servedOnMain : g_storm->servedElsewhere)++;
  return reinterpret_cast<DoubleRequest*>(r)->value * 2;
}

int stormJob(ASyncLoadJob* job) {
  int offset = 0;
  int id = ASyncLoad_UnpackInt(job->param(), &offset);
  int requests = ASyncLoad_UnpackInt(job->param(), &offset);
  int sum = 0;
  for (int i = 0; i < requests; ++i) {
    DoubleRequest req{{doubleOnMain, -1, 0}, id + i};
    sum += ASyncLoad_RequestMainThread(&req.base);
  }
  g_storm->results[id] = sum;
  g_storm->done.fetch_add(1, std::memory_order_release);
  return 0;
}

void queueStormJob(int id, int requests) {
  int size = 0;
  ASyncLoad_PackInt(nullptr, &size, id);
  ASyncLoad_PackInt(nullptr, &size, requests);
  ASyncLoadJob* job = ASyncLoad_AllocJob(size);
  ASSERT_NE(job, nullptr);
  job->process = stormJob;
  int offset = 0;
  ASyncLoad_PackInt(job->param(), &offset, id);
  ASyncLoad_PackInt(job->param(), &offset, requests);
  ASSERT_EQ(offset, size);
  ASSERT_EQ(ASyncLoad_AddJob(job), 0);
}

TEST_F(ASyncLoadTest, ThreadLimitFromProcessors) {
  struct Case {
    int processors, limit;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {8, 7}, {64, 63}};
  for (const Case& c : cases) {
    setup(c.processors);
    ASyncLoadStatus s = ASyncLoad_GetStatus();
    EXPECT_EQ(s.threadLimit, c.limit) << c.processors;
    EXPECT_EQ(s.slotCount, 32);
    EXPECT_EQ(s.parkedCount, 0);  // no thread before a job needs one
    EXPECT_EQ(s.runningCount, 0);
    ASyncLoad_StopThreads();
    threads = false;
  }
  ASyncLoad_SetThreadLimit(100);
  EXPECT_EQ(ASyncLoad_GetStatus().threadLimit, 32);
  ASyncLoad_SetThreadLimit(0);
  EXPECT_EQ(ASyncLoad_GetStatus().threadLimit, 1);
}

TEST(ASyncLoadSetup, InitialisationIsLoggedOnOneLine) {
  LogCapture log;
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
  EXPECT_EQ(ASyncLoad_IsMainThread(), 1);
  ASyncLoad_Terminate();
  EXPECT_EQ(ASyncLoad_IsMainThread(), 0);
  std::u16string text = log.text();
  EXPECT_NE(text.find(u":非同期読み込み処理の初期化...成功\r\n"), std::u16string::npos);
}

TEST(ASyncLoadSetup, LimitSetBeforeStartIsClampedBySetup) {
  ASyncLoad_SetThreadLimit(500);  // stored as it is before initialisation
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
  EXPECT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), -1);
  ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
  EXPECT_EQ(ASyncLoad_GetStatus().threadLimit, 32);
  ASyncLoad_StopThreads();
  ASyncLoad_Terminate();
  EXPECT_EQ(ASyncLoad_Terminate(), -1);
}

class ASyncStormTest : public ASyncLoadTest, public ::testing::WithParamInterface<int> {};

TEST_P(ASyncStormTest, JobsWithMainThreadRequestsAllComplete) {
  constexpr int kJobs = 2000;
  StormState state;
  state.results.assign(kJobs, -1);
  g_storm = &state;
  setup(GetParam());
  for (int i = 0; i < kJobs; ++i) queueStormJob(i, 1 + i % 3);
  serveUntil(state.done, kJobs);
  for (int i = 0; i < kJobs; ++i) {
    int want = 0;
    for (int k = 0; k < 1 + i % 3; ++k) want += 2 * (i + k);
    ASSERT_EQ(state.results[i], want) << i;
  }
  EXPECT_EQ(state.servedElsewhere.load(), 0);
  int requests = 0;
  for (int i = 0; i < kJobs; ++i) requests += 1 + i % 3;
  EXPECT_EQ(state.servedOnMain.load(), requests);
  // Every job is gone from the queue once its worker has deleted it.
  while (ASyncLoad_GetMainThreadRequestCount() != 0) platform::yieldThread();
  EXPECT_EQ(ASyncLoad_GetStatus().jobEnd, 0);
  // The workers made (as many as jobs stood waiting on the main thread at
  // once, at most the 32 slots) all park, and the stop ends each of them.
  while (ASyncLoad_GetStatus().runningCount != 0) platform::yieldThread();
  const int made = ASyncLoad_GetStatus().parkedCount;
  EXPECT_GE(made, 1);
  EXPECT_LE(made, 32);
  ASSERT_EQ(ASyncLoad_StopThreads(), 0);
  threads = false;
  ASyncLoadStatus s = ASyncLoad_GetStatus();
  EXPECT_EQ(s.endedCount, made);
  EXPECT_EQ(s.runningCount, 0);
  g_storm = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Processors, ASyncStormTest, ::testing::Values(2, 8, 64));

std::mutex g_orderMutex;
std::vector<int> g_order;
int recordOrder(ASyncLoadJob* job) {
  int offset = 0;
  int id = ASyncLoad_UnpackInt(job->param(), &offset);
  std::lock_guard<std::mutex> lock(g_orderMutex);
  g_order.push_back(id);
  return 0;
}

// Threads are made as jobs come and never beyond the limit; stopping ends
// every one that was made.
TEST_F(ASyncLoadTest, WorkersAreMadeAsJobsComeAndAllEndAtTheStop) {
  setup(3);  // two at a time
  g_order.clear();
  for (int id = 0; id < 20; ++id) {
    ASyncLoadJob* job = ASyncLoad_AllocJob(4);
    job->process = recordOrder;
    int offset = 0;
    ASyncLoad_PackInt(job->param(), &offset, id);
    ASSERT_EQ(ASyncLoad_AddJob(job), 0);
  }
  // Every job done and every worker parked again.
  for (;;) {
    const ASyncLoadStatus now = ASyncLoad_GetStatus();
    if (now.jobCount == 0 && now.runningCount == 0) break;
    platform::yieldThread();
  }
  const ASyncLoadStatus s = ASyncLoad_GetStatus();
  EXPECT_GE(s.parkedCount, 1);
  EXPECT_LE(s.parkedCount, 2);
  ASSERT_EQ(ASyncLoad_StopThreads(), 0);
  threads = false;
  EXPECT_EQ(ASyncLoad_GetStatus().endedCount, s.parkedCount);
  std::lock_guard<std::mutex> lock(g_orderMutex);
  EXPECT_EQ(g_order.size(), 20u);
}

// A job queued while a free worker has found nothing more to take and is
// about to park (another held by a long job) is that worker's: it is run,
// and it is never the reason for a thread beyond the limit. Each quick job
// is queued as soon as the one before it is done, so it lands in the free
// worker's last steps before it parks. (Workers run at the lowest priority:
// the test blocks rather than spins.)
platform::Semaphore* g_quickDone = nullptr;
platform::Semaphore* g_releaseLong = nullptr;
TEST_F(ASyncLoadTest, AJobQueuedAsAWorkerParksIsRunAndMakesNoThreadBeyondTheLimit) {
  platform::Semaphore quickDone, releaseLong;
  g_quickDone = &quickDone;
  g_releaseLong = &releaseLong;
  setup(3);  // two at a time
  ASyncLoadJob* held = ASyncLoad_AllocJob(0);
  held->process = [](ASyncLoadJob*) {
    g_releaseLong->wait();
    return 0;
  };
  ASSERT_EQ(ASyncLoad_AddJob(held), 0);
  bool allRun = true;
  for (int i = 0; i < 300 && allRun; ++i) {
    ASyncLoadJob* job = ASyncLoad_AllocJob(0);
    job->process = [](ASyncLoadJob*) {
      g_quickDone->signal();
      return 0;
    };
    ASSERT_EQ(ASyncLoad_AddJob(job), 0);
    // A bound far beyond a loaded machine's delay: a job left queued with
    // every free worker parked is never run at all.
    allRun = quickDone.waitFor(60000);
  }
  releaseLong.signal();
  ASSERT_TRUE(allRun) << "a queued job was left with every free worker parked";
  for (;;) {
    const ASyncLoadStatus now = ASyncLoad_GetStatus();
    if (now.jobCount == 0 && now.runningCount == 0) break;
    platform::yieldThread();
  }
  EXPECT_EQ(ASyncLoad_GetStatus().parkedCount, 2);
}

TEST_F(ASyncLoadTest, EqualTimesTakeTheHigherIndexFirst) {
  zorbe_test::FakeClock clock;  // enqueue times stay equal
  g_order.clear();
  for (int id : {10, 11}) {
    ASyncLoadJob* job = ASyncLoad_AllocJob(4);
    job->process = recordOrder;
    int offset = 0;
    ASyncLoad_PackInt(job->param(), &offset, id);
    ASSERT_EQ(ASyncLoad_AddJob(job), 0);  // no workers yet: stays queued
  }
  setup(2);  // one worker at a time
  while (ASyncLoad_GetMainThreadRequestCount() != 0) {
    ASyncLoad_ProcessMainThreadRequests();
    platform::yieldThread();
  }
  ASyncLoad_StopThreads();
  threads = false;
  std::lock_guard<std::mutex> lock(g_orderMutex);
  EXPECT_EQ(g_order, (std::vector<int>{11, 10}));
}

TEST_F(ASyncLoadTest, DeleteJobKeepsTheEndRight) {
  ASyncLoadJob* jobs[3];
  for (auto*& j : jobs) {
    j = ASyncLoad_AllocJob(0);
    j->process = [](ASyncLoadJob*) { return 0; };
    ASSERT_EQ(ASyncLoad_AddJob(j), 0);
  }
  EXPECT_EQ(ASyncLoad_GetStatus().jobEnd, 3);
  EXPECT_EQ(ASyncLoad_DeleteJob(1, 1), 0);  // a middle job
  EXPECT_EQ(ASyncLoad_GetStatus().jobEnd, 3);
  EXPECT_EQ(ASyncLoad_DeleteJob(1, 1), -1);
  jobs[2]->running = 1;
  EXPECT_EQ(ASyncLoad_DeleteJob(2, 1), -2);
  EXPECT_EQ(ASyncLoad_DeleteJob(2, 0), 0);
  EXPECT_EQ(ASyncLoad_GetStatus().jobEnd, 1);
  EXPECT_EQ(ASyncLoad_DeleteJob(0, 1), 0);  // the last queued job
  EXPECT_EQ(ASyncLoad_GetStatus().jobEnd, 0);
  EXPECT_EQ(ASyncLoad_GetStatus().jobCount, 0);
  EXPECT_EQ(ASyncLoad_DeleteJob(-1, 0), -1);
  EXPECT_EQ(ASyncLoad_DeleteJob(kASyncJobMax, 0), -1);
}

TEST_F(ASyncLoadTest, FullQueueRefusesAndLogs) {
  LogCapture log;
  int allocs = Memory_GetAllocCount();
  for (int i = 0; i < kASyncJobMax; ++i) {
    ASyncLoadJob* j = ASyncLoad_AllocJob(0);
    ASSERT_EQ(ASyncLoad_AddJob(j), 0);
  }
  ASyncLoadJob* extra = ASyncLoad_AllocJob(0);
  EXPECT_EQ(ASyncLoad_AddJob(extra), -1);
  EXPECT_NE(log.text().find(u"非同期読み込みデータの数が許容量を越えました終了します"), std::u16string::npos);
  ASyncLoad_FreeJob(extra);
  // With the end at the top, a freed slot is found from 0.
  ASSERT_EQ(ASyncLoad_DeleteJob(7, 0), 0);
  ASyncLoadJob* again = ASyncLoad_AllocJob(0);
  ASSERT_EQ(ASyncLoad_AddJob(again), 0);
  EXPECT_EQ(again->index, 7);
  ASyncLoad_Terminate();  // frees what no worker took
  EXPECT_EQ(Memory_GetAllocCount(), allocs);
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
}

TEST_F(ASyncLoadTest, RequestsFromOtherThreadsAreRefusedBeforeQueueing) {
  LogCapture log;
  DoubleRequest req{{doubleOnMain, -1, 0}, 1};
  EXPECT_EQ(ASyncLoad_RequestMainThread(&req.base), -1);  // the main thread is no worker
  int fromThread = 0;
  platform::Thread t;
  t.start([&] { fromThread = ASyncLoad_RequestMainThread(&req.base); });
  t.join();
  EXPECT_EQ(fromThread, -1);
  EXPECT_EQ(ASyncLoad_GetStatus().requestCount, 0);
  EXPECT_NE(log.text().find(u"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"),
            std::u16string::npos);
  // Serving belongs to the main thread.
  int served = 0;
  platform::Thread u;
  u.start([&] { served = ASyncLoad_ProcessMainThreadRequests(); });
  u.join();
  EXPECT_EQ(served, -1);
  EXPECT_EQ(ASyncLoad_ProcessMainThreadRequests(), 0);
}

TEST(ASyncLoadPack, IntsStringsAndBlocks) {
  std::u16string maxString(kASyncMaxStringChars, u'字');
  std::u16string tooLong(kASyncMaxStringChars + 1, u'x');
  std::vector<unsigned char> maxBlock(kASyncMaxBlockBytes, 0x5A);
  std::vector<unsigned char> tooBig(kASyncMaxBlockBytes + 1, 1);

  int size = 0;
  EXPECT_EQ(ASyncLoad_PackInt(nullptr, &size, INT_MIN), 0);
  EXPECT_EQ(ASyncLoad_PackString(nullptr, &size, nullptr), 0);
  EXPECT_EQ(ASyncLoad_PackString(nullptr, &size, u""), 0);
  EXPECT_EQ(ASyncLoad_PackString(nullptr, &size, u"A"), 0);
  EXPECT_EQ(ASyncLoad_PackString(nullptr, &size, maxString.c_str()), 0);
  EXPECT_EQ(ASyncLoad_PackBlock(nullptr, &size, nullptr, 0), 0);
  EXPECT_EQ(ASyncLoad_PackBlock(nullptr, &size, maxBlock.data(), int(maxBlock.size())), 0);
  EXPECT_EQ(ASyncLoad_PackInt(nullptr, &size, -1), 0);
  int measured = size;
  EXPECT_EQ(ASyncLoad_PackString(nullptr, &size, tooLong.c_str()), -1);
  EXPECT_EQ(ASyncLoad_PackBlock(nullptr, &size, tooBig.data(), int(tooBig.size())), -1);
  EXPECT_EQ(ASyncLoad_PackBlock(nullptr, &size, nullptr, 5), -1);
  EXPECT_EQ(size, measured);  // refusals advance nothing
  EXPECT_EQ(measured, 4 + 2 + 4 + 6 + (2 + 2 * (kASyncMaxStringChars + 1)) + 2 + 65535 + 4);

  std::vector<unsigned char> buf(size_t(measured) + 1, 0xEE);
  int off = 1;  // unaligned on purpose
  unsigned char* b = buf.data();
  ASyncLoad_PackInt(b, &off, INT_MIN);
  int stringsAt = off;
  ASyncLoad_PackString(b, &off, nullptr);
  ASyncLoad_PackString(b, &off, u"");
  ASyncLoad_PackString(b, &off, u"A");
  EXPECT_EQ(std::vector<unsigned char>(b + stringsAt, b + off),
            (std::vector<unsigned char>{2, 0, 4, 0, 0, 0, 6, 0, 'A', 0, 0, 0}));
  ASyncLoad_PackString(b, &off, maxString.c_str());
  ASyncLoad_PackBlock(b, &off, nullptr, 0);
  ASyncLoad_PackBlock(b, &off, maxBlock.data(), int(maxBlock.size()));
  ASyncLoad_PackInt(b, &off, -1);
  EXPECT_EQ(off, measured + 1);

  off = 1;
  std::u16string s = u"junk";
  EXPECT_EQ(ASyncLoad_UnpackInt(b, &off), INT_MIN);
  EXPECT_EQ(ASyncLoad_UnpackString(b, &off, &s), 0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(ASyncLoad_UnpackString(b, &off, &s), 1);
  EXPECT_EQ(s, u"");
  EXPECT_EQ(ASyncLoad_UnpackString(b, &off, &s), 1);
  EXPECT_EQ(s, u"A");
  EXPECT_EQ(ASyncLoad_UnpackString(b, &off, &s), 1);
  EXPECT_EQ(s, maxString);
  int n = -1;
  ASyncLoad_UnpackBlock(b, &off, &n);
  EXPECT_EQ(n, 0);
  const auto* block = static_cast<const unsigned char*>(ASyncLoad_UnpackBlock(b, &off, &n));
  ASSERT_EQ(n, kASyncMaxBlockBytes);
  EXPECT_EQ(std::memcmp(block, maxBlock.data(), maxBlock.size()), 0);
  EXPECT_EQ(ASyncLoad_UnpackInt(b, &off), -1);
  EXPECT_EQ(off, measured + 1);
}

// A loader's full path: a handle created for asynchronous work, a job whose
// worker needs the main thread, and a delete that waits for it while serving.
struct LoadRecord {
  HandleEntryHeader header;
  int loaded;
};
constexpr int kLoadType = 22;
std::atomic<int> g_jobEntered{0};

int loadJob(ASyncLoadJob* job) {
  int offset = 0;
  int handle = ASyncLoad_UnpackInt(job->param(), &offset);
  g_jobEntered = 1;
  DoubleRequest req{{[](ASyncMainRequest* r) { return reinterpret_cast<DoubleRequest*>(r)->value * 2; }, -1, 0}, 21};
  int value = ASyncLoad_RequestMainThread(&req.base);
  Handle_GetEntryAs<LoadRecord>(handle)->loaded = value;
  Handle_DecAsyncLoadCount(handle);
  return 0;
}

class ASyncHandleTest : public ASyncLoadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ASyncHandleTest, WaitingServesTheWorkerItWaitsFor) {
  const bool deleteAtOnce = GetParam();
  ASSERT_EQ(Handle_InitTypeManager(kLoadType, sizeof(LoadRecord), 8, nullptr, nullptr, u"Load"), 0);
  setup(4);
  g_jobEntered = 0;
  int h = Handle_Add(kLoadType, 1, -1);
  ASyncLoadJob* job = ASyncLoad_AllocJob(4);
  job->process = loadJob;
  int offset = 0;
  ASyncLoad_PackInt(job->param(), &offset, h);
  ASSERT_EQ(ASyncLoad_AddJob(job), 0);
  Handle_IncAsyncLoadCount(h, job->index);
  Handle_DecAsyncLoadCount(h);                    // the count taken at creation
  while (!g_jobEntered) platform::yieldThread();  // the job runs: it cannot be dropped
  if (deleteAtOnce) {
    // The job is parked on a main-thread request: the delete must serve it.
    EXPECT_EQ(Handle_Delete(h), 0);
  } else {
    EXPECT_EQ(Handle_WaitAsyncLoad(h), 0);
    EXPECT_EQ(Handle_IsAsyncLoading(h), 0);
    EXPECT_EQ(Handle_GetEntryAs<LoadRecord>(h)->loaded, 42);
    EXPECT_EQ(Handle_Delete(h), 0);
  }
  EXPECT_EQ(Handle_GetEntry(h), nullptr);
  Handle_TermTypeManager(kLoadType);
}

INSTANTIATE_TEST_SUITE_P(DeleteOrWait, ASyncHandleTest, ::testing::Bool());

}  // namespace
}  // namespace DaDor
