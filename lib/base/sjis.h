// Shift-JIS characters for the library and the engine: which byte starts a
// two-byte character and how far one character reaches. The rule itself is
// written once, in platform/text.h (isSjisLeadByte), the lowest layer that
// needs it; everything above asks here.
#pragma once
#include <cstddef>

namespace DaDor {

// True when `c` starts a Shift-JIS two-byte character.
bool Sjis_IsLeadByte(unsigned char c);

// The bytes of the character at text[at] of a text `size` bytes long: 2
// for a lead byte with a byte after it, else 1 (a lead byte cut off by the
// end counts as one).
inline size_t Sjis_CharBytes(const char* text, size_t at, size_t size) {
  return Sjis_IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < size ? 2 : 1;
}

// The same for a text that ends at its first zero byte.
inline size_t Sjis_CharBytesZ(const char* p) {
  return Sjis_IsLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
}

// True when `c` starts a two-byte character of the narrow code page
// `codePage` (932 Shift-JIS; 936, 949 and 950 the Chinese and Korean pages);
// false in every other page.
bool CodePage_IsLeadByte(int codePage, unsigned char c);

}  // namespace DaDor
