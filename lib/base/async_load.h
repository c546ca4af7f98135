// Asynchronous loading: a queue of up to 32,768 load jobs, a pool of 32
// worker threads of which at most `threadLimit` run at once, and a queue
// through which a worker hands an operation that must run on the main thread
// to the main thread and parks until it has run.
//
// A loader that queues work: create its handle with the async flag, measure
// and allocate the job (ASyncLoad_AllocJob), set its process function, pack
// the parameters, Handle_IncAsyncLoadCount with the job's index (before the
// job is queued: a worker may run it at once), then ASyncLoad_AddJob. The
// process function unpacks, works, stores its result in the record and calls
// Handle_DecAsyncLoadCount.
//
// Parameter encoding (little-endian, unaligned): an int is 4 bytes; a string
// is a uint16 length counting the prefix, the UTF-16 characters and the
// terminator, then the characters and the terminator (a null string is the
// length 2 alone); a block is a uint16 length counting the prefix and the
// bytes, then the bytes. Longer strings and blocks do not fit the length and
// are refused.
#pragma once
#include <cstdint>
#include <string>

namespace DaDor {

constexpr int kASyncWorkerCount = 32;
constexpr int kASyncJobMax = 32768;
constexpr int kASyncMaxStringChars = (65535 - 2) / 2 - 1;  // 32,765 characters
constexpr int kASyncMaxBlockBytes = 65535 - 2;             // 65,533 bytes

struct ASyncLoadJob;
using ASyncProcessFunction = int (*)(ASyncLoadJob* job);

struct ASyncLoadJob {
  int index;        // place in the job table
  int running;      // 1 once a worker took it
  int enqueueTime;  // milliseconds
  ASyncProcessFunction process;
  int paramSize;
  void* param() { return this + 1; }
};
static_assert(sizeof(ASyncLoadJob) % 8 == 0);

struct ASyncMainRequest;
using ASyncMainFunction = int (*)(ASyncMainRequest* request);

// Posted by a worker (usually inside a larger record that carries the
// arguments); runs on the main thread.
struct ASyncMainRequest {
  ASyncMainFunction function;
  int workerIndex;
  int result;
};

int ASyncLoad_Initialize(uint64_t mainThreadId);
// Readies the worker slots and the thread limit (processors - 1, at least
// 1). Worker threads are made as jobs come, at most one per slot; a worker
// with nothing to do parks (sleeps) until a job wakes it.
int ASyncLoad_SetupThreads(int processorCount);
int ASyncLoad_SetThreadLimit(int count);
int ASyncLoad_StopThreads();
int ASyncLoad_Terminate();

// A job with `paramSize` bytes of parameters, or null (logged).
ASyncLoadJob* ASyncLoad_AllocJob(int paramSize);
// Frees a job that was never queued (or that AddJob refused).
void ASyncLoad_FreeJob(ASyncLoadJob* job);

// Append one parameter at *offset and advance it; with a null buffer only
// measure. 0, or -1 for a string or block too long for its length (nothing is
// written or advanced).
int ASyncLoad_PackInt(void* buffer, int* offset, int value);
int ASyncLoad_PackString(void* buffer, int* offset, const char16_t* text);
int ASyncLoad_PackBlock(void* buffer, int* offset, const void* data, int size);
int ASyncLoad_UnpackInt(const void* buffer, int* offset);
// 1 and the text in *out, or 0 for a null string (out cleared).
int ASyncLoad_UnpackString(const void* buffer, int* offset, std::u16string* out);
// The bytes inside the buffer and their count in *size.
const void* ASyncLoad_UnpackBlock(const void* buffer, int* offset, int* size);

int ASyncLoad_AddJob(ASyncLoadJob* job);
// 0 removed, -1 no job there, -2 it is running and `onlyIfNotRunning` is set.
int ASyncLoad_DeleteJob(int index, int onlyIfNotRunning);
int ASyncLoad_GetMainThreadRequestCount();
int ASyncLoad_IsMainThread();
// 1 on one of the loader workers, else 0.
int ASyncLoad_IsWorkerThread();
// From a worker: runs `request` on the main thread and returns its result;
// -1 (logged) from any other thread.
int ASyncLoad_RequestMainThread(ASyncMainRequest* request);
int ASyncLoad_ProcessMainThreadRequests();
// Resumes one parked worker when fewer than the limit + allowance run: a
// worker whose main-thread request has been served first, else (only when a
// queued job waits for a worker, or the workers are stopping) the one parked
// longest. The worker that finds no job to take calls it with 1.
int ASyncLoad_WakeWorker(int allowance);

// State for checks and tests.
struct ASyncLoadStatus {
  int initialized;
  int slotCount;
  int threadLimit;
  int runningCount;
  int jobCount;
  int jobEnd;
  int requestCount;
  int endedCount;
  int parkedCount;
};
ASyncLoadStatus ASyncLoad_GetStatus();

}  // namespace DaDor
