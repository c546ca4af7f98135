/*
 * Keeps a count per kind of live objects, arms creation failures and turns errors into log lines
 * that appear once per key. Counting and injection index parallel vectors by kind, and a kind out
 * of range counts as absent. Driver messages and reads of the error flag both end in ReportError,
 * which sets one against the other. Refuse and HandOver share its list of reported keys under the
 * same mutex.
 */
#include "lib/graphics/device_object_ledger.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "lib/base/log.h"

namespace DaDor {

DeviceObjectLedger::DeviceObjectLedger(int kindCount, const char* const* names)
    : kindCount_(kindCount), names_(names), counts_(kindCount, 0), failAfter_(kindCount, -1) {}

const char* DeviceObjectLedger::KindName(int kind) const { return kind >= 0 && kind < kindCount_ ? names_[kind] : "?"; }

int DeviceObjectLedger::Count(int kind) const { return kind >= 0 && kind < kindCount_ ? counts_[kind] : 0; }

int DeviceObjectLedger::Total() const {
  int total = 0;
  // A kind below 0 is left out, so that surplus removals in one kind can't hide live objects of
  // another: 3 and -1 total 3.
  for (int c : counts_)
    if (c > 0) total += c;
  return total;
}

void DeviceObjectLedger::Add(int kind, int delta) {
  if (kind >= 0 && kind < kindCount_) counts_[kind] += delta;
}

void DeviceObjectLedger::DumpToLog() const {
  Log_AddTextWide(u"GL のオブジェクト数を出力\n");
  for (int i = 0; i < kindCount_; ++i)
    if (counts_[i] > 0) Log_FormatWide(u"%s : %d", names_[i], counts_[i]);
  Log_FormatWide(u"GL のオブジェクト合計数 : %d", Total());
}

void DeviceObjectLedger::ResetCounts() { std::fill(counts_.begin(), counts_.end(), 0); }

void DeviceObjectLedger::FailCreation(int kind, int nth) {
  if (kind >= 0 && kind < kindCount_) failAfter_[kind] = nth < 0 ? -1 : nth;
}

void DeviceObjectLedger::ClearFailures() { std::fill(failAfter_.begin(), failAfter_.end(), -1); }

// Counts down to the armed failure. With nth = 2 two creations pass (2 to 1, 1 to 0); the third
// finds 0, fails and puts the slot back to -1.
bool DeviceObjectLedger::Injected(int kind) {
  if (kind < 0 || kind >= kindCount_) return false;
  int& n = failAfter_[kind];
  if (n < 0) return false;
  if (n == 0) {
    n = -1;
    return true;
  }
  --n;
  return false;
}

unsigned DeviceObjectLedger::TakeErrors(unsigned (*nextError)()) {
  unsigned first = 0;
  for (int i = 0; i < 16; ++i) {  // a lost context may answer for ever
    const unsigned e = nextError();
    if (e == 0) break;
    if (first == 0) first = e;
    // The null message marks this as a flag read, which ReportError may set off against an earlier
    // driver message.
    ReportError(e, nullptr);
  }
  return first;
}

void DeviceObjectLedger::ReportError(unsigned code, const char* message) {
  if (expecting_ > 0) return;
  const std::lock_guard<std::mutex> hold(errorsLock_);
  if (message) {
    ++fromDriver_;
  } else if (fromDriver_ > 0) {
    --fromDriver_;
    return;
  }
  ++errorCount_;
  char text[64];
  std::snprintf(text, sizeof text, "0x%04X", code);
  // The key leaves the message out: the same code after the same call stays one line even when the
  // words differ.
  std::string key = std::string(text) + " " + lastCall_;
  lastError_ = key + (message ? std::string(" : ") + message : std::string());
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return;
  reported_.push_back(std::move(key));
  if (message && *message)
    Log_FormatWide(u"GL のエラー %s (%s の後) : %s", text, lastCall_, message);
  else
    Log_FormatWide(u"GL のエラー %s (%s の後)", text, lastCall_);
}

// Takes no lock itself: Refuse and HandOver already hold errorsLock_, which a thread can't lock
// twice.
bool DeviceObjectLedger::LogOnce(const std::string& key, const char16_t* text, const char* call) {
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return false;
  reported_.push_back(key);
  Log_FormatWide(text, call);
  return true;
}

void DeviceObjectLedger::Refuse(const char* call) {
  const std::lock_guard<std::mutex> hold(errorsLock_);
  ++errorCount_;
  lastError_ = std::string("thread ") + call;
  LogOnce(lastError_, u"GL の呼び出し %s がコンテキストのないスレッドから行われたため行いません", call);
}

void DeviceObjectLedger::HandOver(const char* call) {
  const std::lock_guard<std::mutex> hold(errorsLock_);
  LogOnce(std::string("posted ") + call,
          u"GL の呼び出し %s が非同期読み込みスレッドから行われたため、メインスレッドで行います", call);
}

void DeviceObjectLedger::ResetErrors() {
  const std::lock_guard<std::mutex> hold(errorsLock_);
  errorCount_ = 0;
  expecting_ = 0;
  fromDriver_ = 0;
  reported_.clear();
  lastError_.clear();
}

int DeviceObjectLedger::RecordedCount(const char* name) const {
  return static_cast<int>(std::count(recorded_.begin(), recorded_.end(), name));
}

}  // namespace DaDor
