/*
 * Runs queued load jobs on worker threads and lets a job hand work back to the main thread.
 * ASyncLoad_AddJob stores a job and wakes a worker, which takes the oldest job, runs it without
 * the lock, deletes it and parks when it finds no more. ASyncLoad_RequestMainThread parks a worker
 * until the main thread, which has to keep calling ASyncLoad_ProcessMainThreadRequests, has served
 * it. One lock guards the job table, the request queue, the worker flags and the running count.
 * The order is Initialize, SetupThreads, StopThreads, Terminate.
 */
#include "lib/base/async_load.h"

#include <atomic>
#include <cstring>

#include "lib/base/critsect.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/system.h"
#include "platform/thread.h"

namespace DaDor {
namespace {

// One worker slot. `busy` goes with a set `currentJob`. A worker that is busy, parked and no
// longer `waitingForMain` has had its request served and only needs a turn to go on; while
// `waitingForMain` is set, nothing may wake it.
struct Worker {
  ThreadInfo thread;
  // Set by the thread as it leaves. The slot gets no new thread until ASyncLoad_SetupThreads
  // clears it.
  int ended = 0;
  int busy = 0;
  int waitingForMain = 0;
  int parked = 0;
  int parkTime = 0;
  ASyncLoadJob* currentJob = nullptr;
};

struct State {
  int initialized = 0;
  uint64_t mainThreadId = 0;
  // Atomic because the workers test it in their loop condition without the lock.
  std::atomic<int> stopFlag{0};
  int slotCount = 0;
  int threadLimit = 0;
  int threadLimitSet = 0;
  // Workers not parked, raised by resume() and lowered by park() or the end of the thread. Every
  // wake decision rests on it, so each raise needs exactly one matching drop.
  int runningCount = 0;
  CritSect lock;
  ASyncLoadJob* jobs[kASyncJobMax] = {};
  // Used places, running jobs included. `jobEnd` is one past the highest used place, with holes
  // possible below it: with places 0 and 2 taken, the count is 2 and the end 3.
  int jobCount = 0;
  int jobEnd = 0;
  // One place per worker is enough, since a worker sleeps until its request is served and cannot
  // post a second.
  ASyncMainRequest* requests[kASyncWorkerCount] = {};
  int requestCount = 0;
  Worker workers[kASyncWorkerCount];
};

State g_asyncLoad;

int now() { return System_GetMilliCount(); }

// Holds the lock for a scope and can let go of it in between; `held` keeps the destructor from
// leaving twice. Some holders call functions that lock again, so the critical section must allow
// re-entry by the same thread, and unlock() gives back one level only.
struct AsyncLoadLock {
  AsyncLoadLock() { CritSect_Enter(&g_asyncLoad.lock, __FILE__, __LINE__); }
  ~AsyncLoadLock() { unlock(); }
  void lock() {
    if (!held) CritSect_Enter(&g_asyncLoad.lock, __FILE__, __LINE__);
    held = true;
  }
  void unlock() {
    if (held) CritSect_Leave(&g_asyncLoad.lock);
    held = false;
  }
  bool held = true;
};

void workerMain(ThreadInfo*, void* param);

void resume(Worker& w) {
  Thread_Resume(&w.thread);  // a wake-up before the worker parks is kept
  w.parked = 0;
  g_asyncLoad.runningCount += 1;
}

// Resumes one parked worker (lock held) when fewer than threadLimit +
// allowance run. A worker whose main-thread request has been served and that
// must go on with its job comes first (oldest job first); otherwise, unless
// `servedOnly`, the worker parked longest.
bool wakeLocked(int allowance, bool servedOnly) {
  // With a limit of 4 and four running, an allowance of 0 refuses and 1 lets a fifth in.
  if (g_asyncLoad.runningCount >= g_asyncLoad.threadLimit + allowance) return false;
  Worker* pick = nullptr;
  for (Worker& w : g_asyncLoad.workers) {
    // `busy` also guarantees that `currentJob` is set, which the comparison below relies on.
    if (w.ended || !w.parked || !w.busy || w.waitingForMain || !Thread_IsValid(&w.thread)) continue;
    if (!pick || w.currentJob->enqueueTime < pick->currentJob->enqueueTime) pick = &w;
  }
  if (!pick && !servedOnly) {
    for (Worker& w : g_asyncLoad.workers) {
      if (w.ended || !w.parked || w.waitingForMain || !Thread_IsValid(&w.thread)) continue;
      if (!pick || w.parkTime < pick->parkTime) pick = &w;
    }
  }
  if (!pick && !servedOnly && !g_asyncLoad.stopFlag.load()) {
    // No parked worker: one more thread, up to the slots. Workers are made
    // as the jobs need them, so a program that loads little keeps few
    // threads (each one parks when it finds no job).
    for (int i = 0; i < kASyncWorkerCount && !pick; ++i) {
      Worker& w = g_asyncLoad.workers[i];
      if (Thread_IsValid(&w.thread) || w.ended) continue;
      // The slot number travels as the thread parameter. If creation fails the job simply stays
      // queued for a later wake-up.
      if (Thread_Create(&w.thread, workerMain, reinterpret_cast<void*>(intptr_t(i))) != 0) return false;
      Thread_SetPriority(&w.thread, 0);
      w.parkTime = now();
      pick = &w;
    }
  }
  if (!pick) return false;
  resume(*pick);
  return true;
}

// Needs the lock held. The caller must release it before suspending itself, or nobody could take
// it to resume the worker.
void park(Worker& w) {
  w.parked = 1;
  w.parkTime = now();
  g_asyncLoad.runningCount -= 1;
}

void workerMain(ThreadInfo*, void* param) {
  Worker& w = g_asyncLoad.workers[reinterpret_cast<intptr_t>(param)];
  while (!g_asyncLoad.stopFlag.load()) {
    AsyncLoadLock lock;
    if (g_asyncLoad.jobEnd != 0) {
      ASyncLoadJob* job = nullptr;
      for (int i = 0; i < g_asyncLoad.jobEnd; ++i) {
        ASyncLoadJob* j = g_asyncLoad.jobs[i];
        // With equal times the higher place wins, because of the <=.
        if (j && !j->running && (!job || j->enqueueTime <= job->enqueueTime)) job = j;
      }
      if (job) {
        // Marked under the lock, so that no other worker takes the job once the lock is released.
        job->running = 1;
        w.busy = 1;
        w.currentJob = job;
        // The job may take long or post a main-thread request; sleeping with the lock held would
        // block the main thread that has to wake it.
        lock.unlock();
        job->process(job);
        lock.lock();
        // Frees the job, so `currentJob` dangles until it is cleared below; the lock keeps
        // wakeLocked from reading it meanwhile.
        ASyncLoad_DeleteJob(job->index, 0);
        w.busy = 0;
        w.currentJob = nullptr;
        continue;
      }
      // Every queued job is taken: hand the turn on (a worker whose
      // main-thread request has been served goes first). The lock stays
      // held until this worker has parked: a job queued in between is
      // either seen by the scan above or wakes this worker once parked,
      // and is never the reason for one more thread.
      ASyncLoad_WakeWorker(1);
    }
    // Up to here this worker still counted as running, which is why the hand-on above allows one
    // over the limit.
    park(w);
    lock.unlock();
    Thread_SuspendSelf();
  }
  AsyncLoadLock lock;
  // ASyncLoad_StopThreads waits for this flag before it closes the thread, so it is set under the
  // lock together with the count.
  w.ended = 1;
  g_asyncLoad.runningCount -= 1;
}

// Recognizes a worker by the address of its ThreadInfo inside the slot; -1 for any other thread.
int workerIndexOfCaller() {
  ThreadInfo* self = Thread_Current();
  if (!self) return -1;
  for (int i = 0; i < kASyncWorkerCount; ++i)
    if (&g_asyncLoad.workers[i].thread == self) return i;
  return -1;
}

void putLe16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
unsigned getLe16(const unsigned char* p) { return p[0] | (unsigned(p[1]) << 8); }

}  // namespace

int ASyncLoad_Initialize(uint64_t mainThreadId) {
  if (g_asyncLoad.initialized) return -1;
  Log_AddTextWide(u"非同期読み込み処理の初期化...");
  g_asyncLoad.mainThreadId = mainThreadId;
  CritSect_Init(&g_asyncLoad.lock);
  g_asyncLoad.stopFlag.store(0);
  g_asyncLoad.slotCount = 0;
  g_asyncLoad.runningCount = 0;
  std::memset(g_asyncLoad.jobs, 0, sizeof g_asyncLoad.jobs);
  g_asyncLoad.jobCount = g_asyncLoad.jobEnd = 0;
  std::memset(g_asyncLoad.requests, 0, sizeof g_asyncLoad.requests);
  g_asyncLoad.requestCount = 0;
  // Set last, after the lock exists, since the other functions test it before they enter the lock.
  // The thread limit is not reset above, so one chosen before this call survives.
  g_asyncLoad.initialized = 1;
  Log_AddTextWide(u"成功\n");
  return 0;
}

int ASyncLoad_SetupThreads(int processorCount) {
  if (!g_asyncLoad.initialized) return -1;
  AsyncLoadLock lock;
  g_asyncLoad.slotCount = kASyncWorkerCount;
  // A limit chosen early was stored unchecked, and this call clamps it now that `slotCount` is
  // set. Without one, 8 processors give 7 and a single processor gives 1.
  if (g_asyncLoad.threadLimitSet)
    ASyncLoad_SetThreadLimit(g_asyncLoad.threadLimit);
  else
    g_asyncLoad.threadLimit = processorCount - 1 <= 0 ? 1 : processorCount - 1;
  // Makes the slots usable again after a stop. No worker may be running at this point, as its
  // flags would be wiped.
  for (Worker& w : g_asyncLoad.workers) {
    w.ended = w.busy = w.waitingForMain = w.parked = w.parkTime = 0;
    w.currentJob = nullptr;
  }
  g_asyncLoad.runningCount = 0;
  // The threads are made when jobs come (wakeLocked); jobs queued before
  // now start at once.
  bool queued = false;
  for (int i = 0; i < g_asyncLoad.jobEnd && !queued; ++i) queued = g_asyncLoad.jobs[i] && !g_asyncLoad.jobs[i]->running;
  // Starts one worker only; ASyncLoad_ProcessMainThreadRequests brings in more while jobs remain.
  if (queued) wakeLocked(0, false);
  return 0;
}

int ASyncLoad_SetThreadLimit(int count) {
  // Without slots there is nothing to clamp against, and before Initialize no lock to enter.
  if (!g_asyncLoad.initialized || g_asyncLoad.slotCount == 0) {
    g_asyncLoad.threadLimit = count;
    g_asyncLoad.threadLimitSet = 1;
    return 0;
  }
  AsyncLoadLock lock;
  // 40 becomes 32, and 0 or less becomes 1. Lowering the limit stops nobody: workers above it go
  // on until they park.
  if (count > g_asyncLoad.slotCount) count = g_asyncLoad.slotCount;
  if (count < 1) count = 1;
  g_asyncLoad.threadLimit = count;
  g_asyncLoad.threadLimitSet = 1;
  return 0;
}

// Call it on the main thread: elsewhere the requests are not served, and a worker waiting for one
// would never end. Jobs not yet taken stay in the table for ASyncLoad_Terminate.
int ASyncLoad_StopThreads() {
  if (!g_asyncLoad.initialized) return -1;
  g_asyncLoad.stopFlag.store(1);
  for (Worker& w : g_asyncLoad.workers) {
    if (!Thread_IsValid(&w.thread)) continue;
    for (;;) {
      {
        AsyncLoadLock lock;
        if (w.ended) break;
      }
      ASyncLoad_ProcessMainThreadRequests();
      bool woke = false;
      {
        AsyncLoadLock lock;
        // Parked workers have to run once more to see the stop flag. The one woken need not be
        // `w`, but each one that leaves brings the turn closer.
        if (g_asyncLoad.runningCount == 0) woke = wakeLocked(0, false);
      }
      // A worker just woken leaves at once; one busy with a job may take long.
      Thread_Sleep(woke ? 0 : 1);
    }
    Thread_Close(&w.thread);
  }
  g_asyncLoad.stopFlag.store(0);
  return 0;
}

int ASyncLoad_Terminate() {
  if (!g_asyncLoad.initialized) return -1;
  {
    AsyncLoadLock lock;
    // Jobs that no worker took any more.
    for (int i = 0; i < g_asyncLoad.jobEnd; ++i) {
      // Frees whatever is in the table, running or not, so the threads must have been stopped
      // before.
      if (g_asyncLoad.jobs[i]) Memory_Free(g_asyncLoad.jobs[i]);
      g_asyncLoad.jobs[i] = nullptr;
    }
    g_asyncLoad.jobCount = g_asyncLoad.jobEnd = 0;
    g_asyncLoad.requestCount = 0;
  }
  // The lock guard's scope has closed by now; deleting the lock while it is held would break the
  // leave.
  CritSect_Delete(&g_asyncLoad.lock);
  g_asyncLoad.slotCount = 0;
  g_asyncLoad.threadLimitSet = 0;
  g_asyncLoad.threadLimit = 0;
  g_asyncLoad.initialized = 0;
  return 0;
}

ASyncLoadJob* ASyncLoad_AllocJob(int paramSize) {
  if (paramSize < 0) return nullptr;
  // The parameters follow the record in the same block, so one free releases both. Their bytes are
  // not initialized.
  size_t size = sizeof(ASyncLoadJob) + size_t(paramSize);
  auto* job = static_cast<ASyncLoadJob*>(Memory_Alloc(size, __FILE__, __LINE__));
  if (!job) {
    Log_FormatLine(u"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", int(size));
    return nullptr;
  }
  job->index = -1;
  job->running = 0;
  job->enqueueTime = 0;
  job->process = nullptr;
  job->paramSize = paramSize;
  return job;
}

void ASyncLoad_FreeJob(ASyncLoadJob* job) { Memory_Free(job); }

int ASyncLoad_PackInt(void* buffer, int* offset, int value) {
  if (buffer) {
    auto* p = static_cast<unsigned char*>(buffer) + *offset;
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
  }
  *offset += 4;
  return 0;
}

int ASyncLoad_PackString(void* buffer, int* offset, const char16_t* text) {
  size_t chars = 0;
  if (text) {
    while (text[chars]) {
      // Gives up at the limit without reading on to the end. The longest accepted text takes 2 + 2
      // * 32766 = 65534 bytes, which still fits the 16-bit length.
      if (++chars > size_t(kASyncMaxStringChars)) return -1;
    }
  }
  // "ab" takes 2 + 2 * 3 = 8 bytes, an empty string 4 and a null one 2, which is how the reader
  // tells the last two apart.
  unsigned length = text ? unsigned(2 + 2 * (chars + 1)) : 2u;
  if (buffer) {
    auto* p = static_cast<unsigned char*>(buffer) + *offset;
    putLe16(p, length);
    if (text)
      for (size_t i = 0; i <= chars; ++i) putLe16(p + 2 + 2 * i, text[i]);
  }
  *offset += int(length);
  return 0;
}

int ASyncLoad_PackBlock(void* buffer, int* offset, const void* data, int size) {
  if (size < 0 || size > kASyncMaxBlockBytes || (size > 0 && !data)) return -1;
  if (buffer) {
    auto* p = static_cast<unsigned char*>(buffer) + *offset;
    putLe16(p, unsigned(2 + size));
    if (size) std::memcpy(p + 2, data, size_t(size));
  }
  *offset += 2 + size;
  return 0;
}

int ASyncLoad_UnpackInt(const void* buffer, int* offset) {
  const auto* p = static_cast<const unsigned char*>(buffer) + *offset;
  uint32_t v = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  *offset += 4;
  return static_cast<int>(v);
}

int ASyncLoad_UnpackString(const void* buffer, int* offset, std::u16string* out) {
  const auto* p = static_cast<const unsigned char*>(buffer) + *offset;
  unsigned length = getLe16(p);
  // A length below its own prefix is raised to 2, so the offset still moves past the prefix and
  // the result is a null string.
  if (length < 2) length = 2;
  *offset += int(length);
  if (out) out->clear();
  if (length == 2) return 0;
  size_t chars = (length - 2) / 2;
  if (chars > 0) --chars;  // the terminator
  if (out) {
    out->resize(chars);
    for (size_t i = 0; i < chars; ++i) (*out)[i] = char16_t(getLe16(p + 2 + 2 * i));
  }
  return 1;
}

const void* ASyncLoad_UnpackBlock(const void* buffer, int* offset, int* size) {
  const auto* p = static_cast<const unsigned char*>(buffer) + *offset;
  unsigned length = getLe16(p);
  if (length < 2) length = 2;
  *offset += int(length);
  if (size) *size = int(length - 2);
  // Points into the job's own memory, which is freed once the process function returns; copy what
  // must last longer.
  return p + 2;
}

// On success the table owns the job, and the caller must not touch it again: a worker may already
// have run and freed it. On -1 it still belongs to the caller.
int ASyncLoad_AddJob(ASyncLoadJob* job) {
  if (!g_asyncLoad.initialized || !job) return -1;
  AsyncLoadLock lock;
  if (g_asyncLoad.jobCount >= kASyncJobMax) {
    lock.unlock();
    Log_AddTextWide(u"非同期読み込みデータの数が許容量を越えました終了します\n");
    return -1;
  }
  int index = g_asyncLoad.jobEnd;
  // Holes are reused only when the end of the table is reached. The count check above guarantees
  // that the search finds one.
  if (index == kASyncJobMax)
    for (index = 0; g_asyncLoad.jobs[index]; ++index) {}
  job->index = index;
  job->running = 0;
  job->enqueueTime = now();
  if (index == g_asyncLoad.jobEnd) g_asyncLoad.jobEnd += 1;
  g_asyncLoad.jobs[index] = job;
  g_asyncLoad.jobCount += 1;
  // At the limit no wake is needed, since a running worker scans the table again after its job.
  if (g_asyncLoad.runningCount < g_asyncLoad.threadLimit) wakeLocked(0, false);
  return 0;
}

int ASyncLoad_DeleteJob(int index, int onlyIfNotRunning) {
  if (!g_asyncLoad.initialized) return -1;
  AsyncLoadLock lock;
  if (index < 0 || index >= kASyncJobMax || !g_asyncLoad.jobs[index]) return -1;
  ASyncLoadJob* job = g_asyncLoad.jobs[index];
  // Passing 0 is for the worker that has finished the job; from elsewhere it would free memory
  // still in use.
  if (onlyIfNotRunning && job->running) return -2;
  g_asyncLoad.jobCount -= 1;
  g_asyncLoad.jobs[index] = nullptr;
  // Drops the holes below as well: with places 0 and 2 used, removing 2 moves the end from 3 to 1.
  // Removing 0 leaves the end at 3.
  if (index == g_asyncLoad.jobEnd - 1) {
    int end = index;
    while (end > 0 && !g_asyncLoad.jobs[end - 1]) --end;
    g_asyncLoad.jobEnd = end;
  }
  Memory_Free(job);
  return 0;
}

// Counts the jobs in the table, waiting and running alike.
int ASyncLoad_GetMainThreadRequestCount() {
  if (!g_asyncLoad.initialized) return 0;
  AsyncLoadLock lock;
  return g_asyncLoad.jobCount;
}

int ASyncLoad_IsMainThread() {
  return g_asyncLoad.initialized && platform::currentThreadId() == g_asyncLoad.mainThreadId ? 1 : 0;
}

int ASyncLoad_IsWorkerThread() { return g_asyncLoad.initialized && workerIndexOfCaller() >= 0 ? 1 : 0; }

int ASyncLoad_RequestMainThread(ASyncMainRequest* request) {
  if (!g_asyncLoad.initialized || !request) return -1;
  AsyncLoadLock lock;
  // Only a worker may park on the main thread: check before queueing.
  int index = workerIndexOfCaller();
  if (index < 0) {
    lock.unlock();
    Log_AddTextWide(u"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました\n");
    return -1;
  }
  Worker& w = g_asyncLoad.workers[index];
  request->result = 0;
  request->workerIndex = index;
  g_asyncLoad.requests[g_asyncLoad.requestCount++] = request;
  // Keeps the worker from being picked for a wake-up before its result is there.
  w.waitingForMain = 1;
  // Keep the limit used while this worker waits.
  if (g_asyncLoad.runningCount <= g_asyncLoad.threadLimit) wakeLocked(1, false);
  // Parks after the wake above, which therefore allows one extra: with a limit of 4 and four
  // running, a fifth starts and this one drops out.
  park(w);
  lock.unlock();
  Thread_SuspendSelf();
  // Written by the main thread before the wake-up. The request must stay alive until then, as the
  // queue holds only its address.
  return request->result;
}

int ASyncLoad_ProcessMainThreadRequests() {
  if (!g_asyncLoad.initialized || !ASyncLoad_IsMainThread()) return -1;
  AsyncLoadLock lock;
  if (g_asyncLoad.requestCount > 0) {
    const int start = now();
    bool first = true;
    // The first request always runs; further ones start only within about 2 ms of the beginning,
    // and the rest wait for the next call.
    while (g_asyncLoad.requestCount > 0 && (first || now() - start <= 2)) {
      first = false;
      ASyncMainRequest* request = g_asyncLoad.requests[0];
      g_asyncLoad.requestCount -= 1;
      // NOLINTBEGIN(bugprone-sizeof-expression): the queue holds pointers
      std::memmove(g_asyncLoad.requests, g_asyncLoad.requests + 1,
                   sizeof(g_asyncLoad.requests[0]) * size_t(g_asyncLoad.requestCount));
      // NOLINTEND(bugprone-sizeof-expression)
      g_asyncLoad.requests[g_asyncLoad.requestCount] = nullptr;
      // The worker is parked until it is resumed below: its request is ours.
      lock.unlock();
      // Runs without the lock, so workers can go on and post requests meanwhile.
      int result = request->function(request);
      lock.lock();
      request->result = result;
      g_asyncLoad.workers[request->workerIndex].waitingForMain = 0;
      // Prefers served workers. If the limit is reached the worker stays parked, and a worker
      // running out of jobs or the loop below wakes it later.
      wakeLocked(0, false);
    }
  }
  if (g_asyncLoad.jobCount > 0) {
    // Makes up for wake-ups refused earlier: with a limit of 8 and 20 jobs it fills up to 7
    // workers, with 3 jobs up to 3.
    int n = g_asyncLoad.threadLimit == 1 ? 1 : g_asyncLoad.threadLimit - 1;
    if (g_asyncLoad.jobCount < n) n = g_asyncLoad.jobCount;
    while (g_asyncLoad.runningCount < n)
      if (!wakeLocked(0, false)) break;
  }
  return 0;
}

int ASyncLoad_WakeWorker(int allowance) {
  if (!g_asyncLoad.initialized) return -1;
  AsyncLoadLock lock;
  // A parked worker without a job to go on with is woken only when there is
  // work for it (a job nobody runs yet, or the stop): otherwise workers that
  // find nothing would keep waking each other while long jobs run.
  bool work = g_asyncLoad.stopFlag.load() != 0;
  for (int i = 0; i < g_asyncLoad.jobEnd && !work; ++i) work = g_asyncLoad.jobs[i] && !g_asyncLoad.jobs[i]->running;
  wakeLocked(allowance, !work);
  return 0;
}

ASyncLoadStatus ASyncLoad_GetStatus() {
  ASyncLoadStatus s{};
  // All zeros before Initialize, when there is no lock to enter. Afterwards the values are read
  // under one lock, so they fit together.
  if (!g_asyncLoad.initialized) return s;
  AsyncLoadLock lock;
  s.initialized = g_asyncLoad.initialized;
  s.slotCount = g_asyncLoad.slotCount;
  s.threadLimit = g_asyncLoad.threadLimit;
  s.runningCount = g_asyncLoad.runningCount;
  s.jobCount = g_asyncLoad.jobCount;
  s.jobEnd = g_asyncLoad.jobEnd;
  s.requestCount = g_asyncLoad.requestCount;
  for (const Worker& w : g_asyncLoad.workers) {
    s.endedCount += w.ended;
    s.parkedCount += w.parked;
  }
  return s;
}

}  // namespace DaDor
