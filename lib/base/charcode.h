// Code pages, character access, string conversion, code-page string functions
// and the library's printf core.
//
// Every string that crosses the library's functions carries a code page
// number. Strings are zero-terminated sequences of units (1, 2 or 4 bytes by
// the code page); string data is passed as untyped pointers, sizes of
// destination buffers in bytes unless a function says units.
//
// Code pages:
//   932 Shift_JIS (Windows), 936 GBK, 949 UHC, 950 Big5   - double-byte, tables
//   1252 Windows-1252, 32764 ISO-8859-15 (Latin-9)        - single-byte, tables
//   32765 bytes are the code points U+0000..U+00FF         - single-byte, identity
//   1200 UTF-16LE, 1201 UTF-16BE, 32766 UTF-32LE, 32767 UTF-32BE, 65001 UTF-8
#pragma once
#include <cstdarg>
#include <cstdint>

namespace DaDor {

enum : int {
  kCodePageShiftJis = 932,
  kCodePageGbk = 936,
  kCodePageUhc = 949,
  kCodePageBig5 = 950,
  kCodePageWindows1252 = 1252,
  kCodePageLatin9 = 32764,  // ISO-8859-15
  kCodePageAscii = 32765,   // bytes are U+0000..U+00FF
  kCodePageUtf16LE = 1200,
  kCodePageUtf16BE = 1201,
  kCodePageUtf32LE = 32766,
  kCodePageUtf32BE = 32767,
  kCodePageUtf8 = 65001,
};

// ---- Character access -----------------------------------------------------

// 1, 2 or 4; -1 for an unrecognised code page.
int CharCode_GetUnitSize(int codePage);
// Byte count of the character whose first unit is at p (reads only that
// unit); -1 for a UTF-8 byte that starts no character or an unknown code page.
int CharCode_GetCharBytes(const void* p, int codePage);
// The character code at p; *bytes (may be null) receives its byte count.
// 0 at the terminator (byte count = unit size) and for an invalid character
// (byte count 0). A character cut short by the terminator (a lead byte, a
// high surrogate or a UTF-8 first byte followed by the terminator) is invalid:
// nothing past the terminator is ever read.
uint32_t CharCode_GetChar(const void* p, int codePage, int* bytes);
// Encodes one code into at most dstSize bytes; returns the bytes written, 0
// when it does not fit or cannot be encoded. dst may be null (measure only).
int CharCode_PutChar(uint32_t code, int codePage, void* dst, int dstSize);
int CharCode_PutCharUnbounded(uint32_t code, int codePage, void* dst);
// Pointer to character n (from 0); the terminator when the string has exactly
// n characters; null when it has fewer.
const void* CharCode_StrAdvance(const void* s, int codePage, int n);
int CharCode_StrCharCount(const void* s, int codePage);
// Decodes the whole string into host-order 32-bit codes plus a 0; returns
// 4 x (characters + 1). dst may be null (measure only).
int CharCode_ToUtf32(const void* s, int codePage, uint32_t* dst);
// Builds the conversion tables once; returns 0. Thread-safe.
int CharCode_InitTables();
// Direct table access (tables are built on first use). 0 = unmapped.
uint16_t CharCode_TableToUnicode(int codePage, uint32_t code);
uint16_t CharCode_TableFromUnicode(int codePage, uint32_t codePoint);

// ---- Conversion -----------------------------------------------------------

// The code of the same character in dstCodePage, 0 when there is none.
uint32_t CharCode_ConvertChar(uint32_t code, int srcCodePage, int dstCodePage);
// Converts src into dst (dstSize bytes), always terminated when a terminator
// fits; returns the bytes written including the terminator; 0 when not even
// the terminator fits or dstCodePage is unknown; -1 for equal unknown code
// pages. dst may be null (measure only): the result is then what would be
// written under dstSize, so measure with a large size such as INT_MAX (a
// size of 0 measures 0).
// Characters the destination cannot hold are skipped; the output is never cut
// inside a character.
int CharCode_ConvertString(const void* src, int srcCodePage, void* dst, int dstSize, int dstCodePage);

// ---- String functions (units unless stated) -------------------------------

int CharCode_StrLength(int codePage, const void* s);
void CharCode_StrCopy(int codePage, void* dst, const void* src);
// Copies whole characters while they and a terminator fit within dstSize bytes.
void CharCode_StrCopyBounded(int codePage, void* dst, int dstSize, const void* src);
void CharCode_StrCopyNBounded(int codePage, void* dst, int dstSize, const void* src, int n);
void CharCode_StrNCopy(int codePage, void* dst, const void* src, int n);
void CharCode_StrCat(int codePage, void* dst, const void* src);
void CharCode_StrCatBounded(int codePage, void* dst, int dstSize, const void* src);
int CharCode_StrCompare(int codePage, const void* a, const void* b);  // -1, 0, 1
int CharCode_StrCompareAscii(int codePage, const void* a, const char* b);
int CharCode_StrCompareN(int codePage, const void* a, const void* b, int n);
const void* CharCode_StrChr(int codePage, const void* s, uint32_t code);
const void* CharCode_StrStr(int codePage, const void* s, const void* sub);
void* CharCode_StrUpper(int codePage, void* s);
int CharCode_StrToInt(int codePage, const void* s);
// Bases 2..36; the caller gives room for a sign, 32 digits and a terminator.
void* CharCode_IntToStr(int codePage, int value, void* dst, int base);

// ---- Formatted output -----------------------------------------------------

// printf into dst (dstSizeUnits units of outCodePage); the format is in
// outCodePage. %s/%c take narrowCodePage text when wide == 0 and wideCodePage
// text otherwise; %S/%C the other one. Wide text is char16_t when the wide
// code page is 1200/1201. Returns the units written before the terminator, 0
// when not even the terminator fits, -1 when working memory runs out.
int CharCode_VFormat(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst, int dstSizeUnits,
                     const void* format, va_list args);
int CharCode_FormatN(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst, int dstSizeUnits,
                     const void* format, ...);
int CharCode_Format(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst, const void* format,
                    ...);
int CharCode_VFormatNoLimit(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst,
                            const void* format, va_list args);

}  // namespace DaDor
