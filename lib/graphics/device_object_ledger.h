// What every GPU back end's call layer keeps beside its GL calls: a count of
// the live objects it made, by kind (so that the end of a device can show a
// leak and the tests can check the total back at 0), the injection of a
// creation failure (the n-th next creation of a kind fails, as a driver
// refusing it would, so every failure path of a start can be run), and a
// recording of the state calls that reached GL (so that a test can count
// what a cache let through), and the GL errors found, each logged once with
// the call it followed.
//
// It is also the gate every call of a layer passes before it reaches GL:
// GL runs only on the thread that owns the context. A call from any other
// thread is refused (or, where a loader worker may make it, handed to the
// main thread), logged once per call, so nothing reaches GL off that thread.
//
// One ledger per call layer; the kinds are the layer's own, numbered from 0
// and named by the table it passes in.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "lib/base/async_load.h"

namespace DaDor {

class DeviceObjectLedger {
 public:
  // `names` has `kindCount` entries and outlives the ledger.
  DeviceObjectLedger(int kindCount, const char* const* names);

  const char* KindName(int kind) const;
  int Count(int kind) const;
  // The sum of the kinds' counts.
  int Total() const;
  void Add(int kind, int delta);
  // Writes a heading, one line per kind above 0 and the total to the log.
  void DumpToLog() const;
  // Forgets the counts (tests, after a test that leaked on purpose).
  void ResetCounts();

  // Makes the creation of the `nth` next object of `kind` fail (0 = the
  // next); a negative n switches it off.
  void FailCreation(int kind, int nth);
  void ClearFailures();
  // True when this creation of `kind` is the one to fail (consumes it).
  bool Injected(int kind);

  void SetRecording(bool on) { recording_ = on; }
  bool Recording() const { return recording_; }
  void Note(const char* name) {
    lastCall_ = name;
    if (recording_) recorded_.emplace_back(name);
  }
  // The calling thread owns the context from now on (the thread that made
  // it current); true, so that it serves as a call's gate.
  bool TakeContextThread() {
    owner_.store(std::this_thread::get_id());
    return true;
  }
  bool IsOwnerThread() const { return std::this_thread::get_id() == owner_.load(); }

  // The gate at the top of every call of a layer (`call`: its name,
  // __func__): true on the thread that owns the context. On any other
  // thread the call does not reach GL: false, logged once per call and
  // counted as an error.
  bool OnContextThread(const char* call) {
    if (IsOwnerThread()) return true;
    Refuse(call);
    return false;
  }
  // The gate of a call a loader worker may make (`fn` returns 0 or -1).
  // With `onWorker` set it runs on the main thread while the worker waits
  // (Device_RunOnMainThread). Without it, on the owner's thread it runs at
  // once; from a loader worker it is handed to the main thread all the same
  // (logged once: the caller did not say so); from any other thread it is
  // refused (-1, logged once and counted as an error). Wherever it runs,
  // it runs only on the owner's thread.
  template <class Fn>
  int RunOnContextThread(const char* call, int onWorker, Fn&& fn);
  // A GL error, with the driver's words when it gave some: logged once for
  // each error code and call it followed (an error repeated every frame
  // is one line), and counted, so that a test can fail on any.
  // An error the driver's message named is not reported again when the
  // error flag is read afterwards.
  void ReportError(unsigned code, const char* message);
  // Takes every error the context holds (`nextError` is the call layer's
  // own error read; 0 means none), each reported as above, so that the next
  // call starts clean; the first comes back (0: none).
  unsigned TakeErrors(unsigned (*nextError)());
  int ErrorCount() const { return errorCount_; }
  // The lines logged (one per error and call) and the last of them.
  int ErrorLines() const { return static_cast<int>(reported_.size()); }
  const std::string& LastError() const { return lastError_; }
  void ResetErrors();
  // While above 0, errors are the caller's expected answer (a probe of what
  // the driver takes) and are neither logged nor counted.
  void ExpectErrors(int delta) { expecting_ += delta; }
  const std::vector<std::string>& Recorded() const { return recorded_; }
  void ClearRecorded() { recorded_.clear(); }
  int RecordedCount(const char* name) const;

 private:
  void Refuse(const char* call);
  void HandOver(const char* call);
  // Logs `text` (with %s for the call) once for `key`; false when it was
  // logged before.
  bool LogOnce(const std::string& key, const char16_t* text, const char* call);

  int kindCount_;
  const char* const* names_;
  std::vector<int> counts_;
  std::vector<int> failAfter_;  // -1: off
  bool recording_ = false;
  std::vector<std::string> recorded_;
  const char* lastCall_ = "";
  std::atomic<int> errorCount_{0};
  int expecting_ = 0;
  int fromDriver_ = 0;  // errors the driver's messages reported, not yet read from the flag
  std::vector<std::string> reported_;
  std::string lastError_;
  // Guards the error lines and counts, which a refused call off the
  // owner's thread writes too.
  std::mutex errorsLock_;
  std::atomic<std::thread::id> owner_{std::this_thread::get_id()};
};

// Runs `fn` on the main thread when the caller is an asynchronous-load
// worker that says so (the worker waits for its result), else at once on
// this thread (a worker's call the table already handed to the main thread
// keeps its flag there).
template <class Fn>
int Device_RunOnMainThread(int onWorker, Fn&& fn) {
  if (!onWorker || !ASyncLoad_IsWorkerThread()) return fn();
  struct Request : ASyncMainRequest {
    std::remove_reference_t<Fn>* fn;
  };
  Request request{};
  request.function = [](ASyncMainRequest* r) { return (*static_cast<Request*>(r)->fn)(); };
  request.fn = &fn;
  return ASyncLoad_RequestMainThread(&request);
}

template <class Fn>
int DeviceObjectLedger::RunOnContextThread(const char* call, int onWorker, Fn&& fn) {
  if (!onWorker && IsOwnerThread()) return fn();
  const auto gated = [&]() -> int { return OnContextThread(call) ? fn() : -1; };
  if (onWorker) return Device_RunOnMainThread(1, gated);
  if (!ASyncLoad_IsWorkerThread()) {
    Refuse(call);
    return -1;
  }
  HandOver(call);
  return Device_RunOnMainThread(1, gated);
}

}  // namespace DaDor
