/*
 * Keeps three process-wide numbers, the current code, the character set and the wide code, where 0
 * means not yet chosen, and wraps the C memory functions. Operations that touch several of the
 * numbers hold the mutex; the single-value setters and plain reads rely on the atomics alone. The
 * two code getters test for 0 without the lock, then run the default choice, which tests again
 * under it.
 */
#include "lib/base/base.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/text.h"

namespace DaDor {
namespace {

std::atomic<int> g_currentCode{0};
std::atomic<int> g_charSet{0};
std::atomic<int> g_wideCode{0};
std::mutex g_chooseMutex;

}  // namespace

int CharCode_CharSetOf(int codePage) {
  switch (codePage) {
    case 949: return 2;
    case 950: return 3;
    case 936: return 4;
    case 1252: return 5;
    case 32764: return 6;
    default: return 1;
  }
}

int Base_SetCurrentCharCode(int codePage) {
  std::lock_guard<std::mutex> lock(g_chooseMutex);
  g_currentCode = codePage;
  // The first choice sticks: setting 949 and then 932 leaves the current code at 932 but the
  // character set at 2.
  if (g_charSet == 0) g_charSet = CharCode_CharSetOf(codePage);
  if (g_wideCode == 0) g_wideCode = 1200;
  return 0;
}

int CharCode_IsDefaultSet() { return g_charSet; }

int CharCode_SetCharSet(int number) {
  g_charSet = number;
  return 0;
}

int CharCode_SetWideCode(int codePage) {
  g_wideCode = codePage;
  return 0;
}

void CharCode_InitDefaultFrom(int oemCodePage) {
  std::lock_guard<std::mutex> lock(g_chooseMutex);
  int code = 932;
  switch (oemCodePage) {
    case 936:
    case 949:
    case 950:
    case 1252:
    case 32764: code = oemCodePage; break;
    default: break;
  }
  // A thread that waited on the mutex while another made this choice finds the set and both codes
  // filled, so it changes nothing.
  if (g_charSet == 0) {
    g_wideCode = 1200;
    g_currentCode = code;
    g_charSet = CharCode_CharSetOf(code);
    return;
  }
  // A character set was chosen without the codes: fill in what is missing.
  if (g_currentCode == 0) g_currentCode = code;
  if (g_wideCode == 0) g_wideCode = 1200;
}

void CharCode_InitDefault() { CharCode_InitDefaultFrom(platform::oemCodePage()); }

int Base_GetCurrentCharCode() {
  if (g_currentCode == 0 || g_wideCode == 0) CharCode_InitDefault();
  return g_currentCode;
}

int Base_GetWideCharCode() {
  if (g_currentCode == 0 || g_wideCode == 0) CharCode_InitDefault();
  return g_wideCode;
}

void CharCode_ResetSettings() {
  std::lock_guard<std::mutex> lock(g_chooseMutex);
  g_currentCode = 0;
  g_charSet = 0;
  g_wideCode = 0;
}

int StrWrap_CurrentCodePage() { return Base_GetCurrentCharCode(); }
int StrWrap_WideCodePage() { return Base_GetWideCharCode(); }

void Mem_Copy(void* dst, const void* src, size_t length) {
  if (length == 0 || dst == src) return;
  std::memmove(dst, src, length);
}

void Mem_Move(void* dst, const void* src, size_t length) {
  if (length == 0 || dst == src) return;
  std::memmove(dst, src, length);
}

void Mem_Fill(void* dst, int byteValue, size_t length) {
  if (length == 0) return;
  std::memset(dst, byteValue & 0xFF, length);
}

void Mem_FillInt32(void* dst, uint32_t value, size_t count) {
  auto* p = static_cast<unsigned char*>(dst);
  // The count is in 4-byte values, not bytes; memcpy lets dst have any alignment and keeps the
  // host's byte order.
  for (size_t i = 0; i < count; ++i) std::memcpy(p + i * 4, &value, 4);
}

int Mem_Compare(const void* a, const void* b, size_t length) {
  if (length == 0) return 0;
  return std::memcmp(a, b, length) == 0 ? 0 : 1;
}

}  // namespace DaDor
