/*
 * Keeps small pieces of process-wide state and wraps the platform's clock, dates and current
 * directory for the library. The switches and the end request are atomics, so threads can share
 * them without a lock, while a mutex keeps writers of the last error code and text from mixing.
 * The narrow directory functions convert through the current character code, and both getters cut
 * the path to the caller's buffer.
 */
#include "lib/base/system.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "lib/base/base.h"
#include "lib/base/math.h"
#include "lib/base/sjis.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace DaDor {
namespace {

// 4096 units, the last of them reserved for the terminator.
constexpr size_t kLastErrorUnits = 8192 / sizeof(char16_t);

std::atomic<int> g_endRequest{0};
std::atomic<int> g_asyncLoadOn{0};
std::atomic<int> g_useMmx{0};
std::atomic<int> g_lastErrorCode{0};
std::mutex g_lastErrorMutex;
char16_t g_lastErrorText[kLastErrorUnits] = {};

// Length of the character that starts at `p` in the given code page.
size_t charLength(int codePage, const unsigned char* p, size_t left) {
  size_t n = 1;
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950: n = CodePage_IsLeadByte(codePage, p[0]) ? 2 : 1; break;
    // In UTF-8 the lead byte tells the length: 0xE3 gives 3, 0xC3 gives 2, and a stray
    // continuation byte is stepped over singly.
    case 65001: n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1; break;
    default: n = 1;
  }
  // A character cut off by the end of the text counts only the bytes present, so callers cannot
  // step past the end.
  return n < left ? n : left;
}

// Copies `text` into `buffer` (size in bytes) with a terminator, cut at a
// character boundary so that no half character is left at the end.
void copyBounded(int codePage, const std::string& text, char* buffer, int sizeBytes) {
  if (sizeBytes <= 0) return;
  const size_t room = static_cast<size_t>(sizeBytes) - 1;
  size_t used = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  while (used < text.size()) {
    size_t n = charLength(codePage, p + used, text.size() - used);
    // With a 4-byte buffer and two two-byte characters the room is 3: the first fits, the second
    // would reach 4, so the terminator goes to offset 2.
    if (used + n > room) break;
    used += n;
  }
  std::memcpy(buffer, text.data(), used);
  buffer[used] = '\0';
}

size_t wideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

int System_SetCurrentDir(const char* path) {
  if (!path) return -1;
  std::u16string wide = platform::codePageToUtf16(Base_GetCurrentCharCode(), path);
  return platform::setCurrentDirectoryUtf16(wide) ? 0 : -1;
}

char* System_GetCurrentDir(char* buffer, int sizeBytes) {
  if (!buffer) return nullptr;
  int code = Base_GetCurrentCharCode();
  std::string text = platform::utf16ToCodePage(code, platform::currentDirectoryUtf16());
  if (code == 1200) {
    // A wide current code: whole units and a two-byte terminator.
    if (sizeBytes < 2) return buffer;
    // Counted in units, so an odd size loses its last byte: 7 bytes hold two units and a
    // terminator.
    size_t units = std::min(text.size() / 2, static_cast<size_t>(sizeBytes) / 2 - 1);
    std::memcpy(buffer, text.data(), units * 2);
    buffer[units * 2] = buffer[units * 2 + 1] = '\0';
    return buffer;
  }
  copyBounded(code, text, buffer, sizeBytes);
  return buffer;
}

int System_SetCurrentDirWide(const char16_t* path) {
  if (!path) return -1;
  return platform::setCurrentDirectoryUtf16(path) ? 0 : -1;
}

char16_t* System_GetCurrentDirWide(char16_t* buffer, int sizeBytes) {
  if (!buffer) return nullptr;
  if (sizeBytes < 2) return buffer;
  std::u16string dir = platform::currentDirectoryUtf16();
  size_t units = std::min(dir.size(), static_cast<size_t>(sizeBytes) / 2 - 1);
  // If the cut falls behind a high surrogate, that unit goes too, as its other half did not fit.
  // An uncut path is left as it is.
  if (units > 0 && units < dir.size() && dir[units - 1] >= 0xD800 && dir[units - 1] <= 0xDBFF) --units;
  std::memcpy(buffer, dir.data(), units * sizeof(char16_t));
  buffer[units] = u'\0';
  return buffer;
}

int System_SetEndRequest() {
  g_endRequest = 1;
  return 0;
}

int System_ClearEndRequest() {
  g_endRequest = 0;
  return 0;
}

int System_GetEndRequest() { return g_endRequest; }

// A null text clears the message but still stores the code. Longer texts are cut to 4095 units.
int System_SetLastError(int code, const char16_t* text) {
  std::lock_guard<std::mutex> lock(g_lastErrorMutex);
  g_lastErrorCode = code;
  size_t n = text ? wideLength(text) : 0;
  if (n > kLastErrorUnits - 1) {
    n = kLastErrorUnits - 1;
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;  // keep surrogate pairs whole
  }
  if (n > 0) std::memcpy(g_lastErrorText, text, n * sizeof(char16_t));
  g_lastErrorText[n] = u'\0';
  return 0;
}

int System_GetLastErrorCode() { return g_lastErrorCode; }

const char16_t* System_GetLastErrorText() { return g_lastErrorText; }

int System_IsAsyncLoadOn() { return g_asyncLoadOn; }

int System_SetAsyncLoadOn(int on) {
  g_asyncLoadOn = on ? 1 : 0;
  return 0;
}

// The mask keeps the count non-negative as an int, so it falls back to 0 after 2^31 ms, a little
// under 25 days; differences taken across that point come out negative.
int System_GetMilliCount() { return static_cast<int>(platform::clock().milliseconds() & 0x7FFFFFFFu); }

uint64_t System_GetMicroCount() { return platform::clock().microseconds(); }

int System_GetRandomUpTo(int n) {
  if (n <= 0) return 0;
  // Both ends are included, hence n + 1, widened first so that the largest int does not overflow.
  uint64_t range = static_cast<uint64_t>(n) + 1u;
  // Scales a 32-bit random value by its high part instead of taking a remainder: for n = 9,
  // 0x80000000 times 10, shifted down by 32, gives 5.
  return static_cast<int>((static_cast<uint64_t>(Random_Next()) * range) >> 32);
}

int System_GetLocalDate(DateRecord* out) {
  if (!out) return -1;
  platform::LocalDateTime t = platform::clock().localTime();
  *out = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  return 0;
}

// The time is in Unix seconds, whatever the name suggests, and comes out as local time. A null
// `out` is ignored without an error value.
void System_FileTimeToDate(int64_t unixSeconds, DateRecord* out) {
  if (!out) return;
  platform::LocalDateTime t = platform::toLocalTime(unixSeconds);
  *out = {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

int System_GetUseMmx() { return g_useMmx; }

void System_SetUseMmx(int on) { g_useMmx = on ? 1 : 0; }

}  // namespace DaDor
