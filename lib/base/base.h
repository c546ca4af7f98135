// The library's character-code settings and its byte-range helpers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace DaDor {

// Character-code settings. The current code is the code page of narrow
// strings handed to the library (932 for this engine), the wide code that of
// the library's own text (1200, UTF-16LE). The character-set number is
// chosen once, from the first code page set: 1 for 932 and any code page
// without a number of its own, 2 for 949, 3 for 950, 4 for 936, 5 for 1252,
// 6 for 32764.
int Base_SetCurrentCharCode(int codePage);  // 0
int CharCode_IsDefaultSet();                // the character-set number, 0 until chosen
int CharCode_SetCharSet(int number);        // 0
int CharCode_SetWideCode(int codePage);     // 0
// Chooses the defaults from the system's OEM code page when none is chosen
// yet: 936, 949, 950, 1252 and 32764 are kept, anything else gives 932; the
// wide code becomes 1200. Also fills in a current or wide code still 0.
void CharCode_InitDefault();
// The same choice from a given OEM code page (the platform's is 932).
void CharCode_InitDefaultFrom(int oemCodePage);
// The settings, choosing the defaults first when a code is still 0.
int Base_GetCurrentCharCode();
int Base_GetWideCharCode();
// The character-set number a code page selects (1 when it has none).
int CharCode_CharSetOf(int codePage);
// Back to the state at load (everything 0). For tests.
void CharCode_ResetSettings();

// The code pages the string wrappers use.
int StrWrap_CurrentCodePage();
int StrWrap_WideCodePage();

// Byte ranges. Null pointers are accepted with a length of 0.
void Mem_Copy(void* dst, const void* src, size_t length);  // overlap allowed
void Mem_Move(void* dst, const void* src, size_t length);  // overlap allowed
void Mem_Fill(void* dst, int byteValue, size_t length);    // low byte of byteValue
void Mem_FillInt32(void* dst, uint32_t value, size_t count);
int Mem_Compare(const void* a, const void* b, size_t length);  // 0 equal, 1 different

}  // namespace DaDor
