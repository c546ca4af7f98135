// String and printf wrappers over the code-page functions of lib/image.
#include "lib/base/str_wrap.h"

#include "lib/base/base.h"
#include "lib/base/charcode.h"

namespace DaDor {

// Like the other wrappers here, this asks for the code page on each call and keeps no copy, so a
// changed setting applies from the next call on.
void Str_CatCurBounded(char* dst, int dstSize, const char* src) {
  CharCode_StrCatBounded(StrWrap_CurrentCodePage(), dst, dstSize, src);
}
int Str_CompareCur(const char* a, const char* b) { return CharCode_StrCompare(StrWrap_CurrentCodePage(), a, b); }
// No size is passed, so `dst` must have room for the whole string and its terminator.
void Str_CopyCur(char* dst, const char* src) { CharCode_StrCopy(StrWrap_CurrentCodePage(), dst, src); }
void Str_CopyCurBounded(char* dst, int dstSize, const char* src) {
  CharCode_StrCopyBounded(StrWrap_CurrentCodePage(), dst, dstSize, src);
}
int Str_LengthCur(const char* s) { return CharCode_StrLength(StrWrap_CurrentCodePage(), s); }

// The current page goes in twice, first as the page of the call and then as the narrow one of the
// narrow and wide pair. The 0 stands where the wide variant passes 1.
int Str_VsnprintfCur(char* buf, int sizeUnits, const char* format, va_list args) {
  int cur = StrWrap_CurrentCodePage();
  return CharCode_VFormat(cur, 0, cur, StrWrap_WideCodePage(), buf, sizeUnits, format, args);
}
// The list is used up by the inner call; a second formatting pass would need a fresh va_start or a
// va_copy.
int Str_SnprintfCur(char* buf, int sizeUnits, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = Str_VsnprintfCur(buf, sizeUnits, format, ap);
  va_end(ap);
  return r;
}

// `buf` has to be large enough, as no size is passed: in radix 10 the longest value, -2147483648,
// takes 11 characters and a terminator. Returning `buf` lets the call stand inside an expression.
char16_t* Str_IntToStrWide(int value, char16_t* buf, int radix) {
  CharCode_IntToStr(StrWrap_WideCodePage(), value, buf, radix);
  return buf;
}
int Str_VsnprintfWide(char16_t* buf, int sizeUnits, const char16_t* format, va_list args) {
  int wide = StrWrap_WideCodePage();
  return CharCode_VFormat(wide, 1, StrWrap_CurrentCodePage(), wide, buf, sizeUnits, format, args);
}
int Str_SnprintfWideCode(char16_t* buf, int sizeUnits, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = Str_VsnprintfWide(buf, sizeUnits, format, ap);
  va_end(ap);
  return r;
}
// Goes straight to the unlimited formatter, so the caller must know an upper bound for the result,
// including what the arguments expand to.
int Str_SprintfWide(char16_t* buf, const char16_t* format, ...) {
  int wide = StrWrap_WideCodePage();
  va_list ap;
  va_start(ap, format);
  int r = CharCode_VFormatNoLimit(wide, 1, StrWrap_CurrentCodePage(), wide, buf, format, ap);
  va_end(ap);
  return r;
}
// `dst` must already hold a terminated string and have room for both texts.
void Str_CatWide(char16_t* dst, const char16_t* src) { CharCode_StrCat(StrWrap_WideCodePage(), dst, src); }
void Str_CatWideBounded(char16_t* dst, int dstSize, const char16_t* src) {
  CharCode_StrCatBounded(StrWrap_WideCodePage(), dst, dstSize, src);
}
// `code` is 32 bits wide and so can carry a character above 0xFFFF, which a single char16_t could
// not. The cast restores the unit type that the shared search does not know.
const char16_t* Str_ChrWide(const char16_t* s, uint32_t code) {
  return static_cast<const char16_t*>(CharCode_StrChr(StrWrap_WideCodePage(), s, code));
}
int Str_CompareWide(const char16_t* a, const char16_t* b) { return CharCode_StrCompare(StrWrap_WideCodePage(), a, b); }
void Str_CopyWide(char16_t* dst, const char16_t* src) { CharCode_StrCopy(StrWrap_WideCodePage(), dst, src); }
void Str_CopyWideBounded(char16_t* dst, int dstSize, const char16_t* src) {
  CharCode_StrCopyBounded(StrWrap_WideCodePage(), dst, dstSize, src);
}
// Passes two separate limits: `dstSize` is in bytes as for the other copies, `n` is the count for
// the source.
void Str_CopyNWideBounded(char16_t* dst, int dstSize, const char16_t* src, int n) {
  CharCode_StrCopyNBounded(StrWrap_WideCodePage(), dst, dstSize, src, n);
}
const char16_t* Str_StrWide(const char16_t* s, const char16_t* sub) {
  return static_cast<const char16_t*>(CharCode_StrStr(StrWrap_WideCodePage(), s, sub));
}
// Works in place, so `s` must be writable; the same pointer comes back for chaining.
char16_t* Str_UpperWide(char16_t* s) {
  CharCode_StrUpper(StrWrap_WideCodePage(), s);
  return s;
}
int Str_LengthWide(const char16_t* s) { return CharCode_StrLength(StrWrap_WideCodePage(), s); }

}  // namespace DaDor
