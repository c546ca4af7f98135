// Text at the platform boundary: the engine keeps Shift-JIS (code page 932),
// the operating system here speaks UTF-8. These conversions use the system's
// own converter and never fail: what cannot be converted becomes '?'.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string sjisToUtf8(const std::string& sjis);
std::string utf8ToSjis(const std::string& utf8);

// Exact conversions: nullopt when any character cannot be converted (a broken
// double-byte sequence, a character without a Shift-JIS form). File names go
// through these so that a lossy name never reaches the file system.
std::optional<std::string> sjisToUtf8Exact(std::string_view sjis);
std::optional<std::string> utf8ToSjisExact(std::string_view utf8);

// UTF-16 (the library's wide text) and UTF-8.
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view utf8);
std::optional<std::string> utf16ToUtf8Exact(std::u16string_view text);

// Code pages by their Windows numbers: 932, 936, 949, 950, 1252, 65001
// (UTF-8) and 1200 (UTF-16LE, bytes in little-endian order). Unknown code
// pages are taken as 932. Lossy like the conversions above.
bool codePageKnown(int codePage);
std::u16string codePageToUtf16(int codePage, std::string_view bytes);
std::string utf16ToCodePage(int codePage, std::u16string_view text);

// The system's code page for narrow text (what Windows calls the OEM code
// page). The engine's text is Shift-JIS, so this platform answers 932.
int oemCodePage();

// True when `c` starts a Shift-JIS double-byte character (0x81-0x9F,
// 0xE0-0xFC); the byte after it is never a separator or a letter.
inline bool isSjisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace platform
