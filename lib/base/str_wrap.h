// String and printf wrappers that apply the library's code pages: "Cur" works
// in the current narrow code page (932 for this engine), "Wide" in the wide
// code page (UTF-16, char16_t). Sizes are in bytes for copies and appends and
// in units for the printf family.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace DaDor {

// The code pages come from the library's character-code settings
// (StrWrap_CurrentCodePage / StrWrap_WideCodePage in lib/base/base.h), which
// choose the defaults first when none is set yet.

// Current narrow code page.
void Str_CatCurBounded(char* dst, int dstSize, const char* src);
int Str_CompareCur(const char* a, const char* b);
void Str_CopyCur(char* dst, const char* src);
void Str_CopyCurBounded(char* dst, int dstSize, const char* src);
int Str_LengthCur(const char* s);
int Str_SnprintfCur(char* buf, int sizeUnits, const char* format, ...);
int Str_VsnprintfCur(char* buf, int sizeUnits, const char* format, va_list args);

// Wide code page.
char16_t* Str_IntToStrWide(int value, char16_t* buf, int radix);
int Str_SnprintfWideCode(char16_t* buf, int sizeUnits, const char16_t* format, ...);
int Str_VsnprintfWide(char16_t* buf, int sizeUnits, const char16_t* format, va_list args);
int Str_SprintfWide(char16_t* buf, const char16_t* format, ...);
void Str_CatWide(char16_t* dst, const char16_t* src);
void Str_CatWideBounded(char16_t* dst, int dstSize, const char16_t* src);
const char16_t* Str_ChrWide(const char16_t* s, uint32_t code);
int Str_CompareWide(const char16_t* a, const char16_t* b);
void Str_CopyWide(char16_t* dst, const char16_t* src);
void Str_CopyWideBounded(char16_t* dst, int dstSize, const char16_t* src);
void Str_CopyNWideBounded(char16_t* dst, int dstSize, const char16_t* src, int n);
const char16_t* Str_StrWide(const char16_t* s, const char16_t* sub);
char16_t* Str_UpperWide(char16_t* s);
int Str_LengthWide(const char16_t* s);

}  // namespace DaDor
