// Path text for the file layer: conversions between the library's narrow code
// (Shift-JIS), UTF-16 and UTF-8, and the full-path conversion.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace DaDor {

size_t File_StrLen16(const char16_t* s);

std::u16string File_Utf8ToUtf16(std::string_view utf8);
std::string File_Utf16ToUtf8(std::u16string_view text);
// Shift-JIS (the library's narrow code) <-> UTF-16. Pure ASCII is converted
// directly; anything else goes through the platform converter.
std::u16string File_SjisToUtf16(std::string_view sjis);
std::string File_Utf16ToSjis(std::u16string_view text);

// Text in the library's current character code (Base_GetCurrentCharCode,
// 932 for this engine) as UTF-16.
std::u16string File_CurrentCodeToUtf16(const char* text);

// Whether `c` separates path components: '\\' and '/' both do.
inline bool File_IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

inline constexpr size_t kFilePathComponentMax = 1535;  // UTF-16 units

// Turns `path` into an absolute path against `currentDir` (null: the current
// directory of the process). "\\" and "/" separate; two leading separators
// make a network path; a run of ASCII letters and digits followed by ':' is a
// drive; one leading separator means the root of the current directory's
// drive ("C:"), or the POSIX root when the current directory has no drive;
// "." is dropped and ".." removes one component. The result uses '\' only
// (a POSIX root comes out as "\home\..."). Writes at most `outSizeBytes`
// bytes including the terminating 0. Returns 0, or -1 (output emptied) when
// the result does not fit or a component is longer than 1,535 units.
int File_ConvertFullPath(const char16_t* path, char16_t* out, size_t outSizeBytes, const char16_t* currentDir);

// The same into a string; false on failure.
bool File_MakeFullPath(const char16_t* path, std::u16string* out, const char16_t* currentDir = nullptr);

}  // namespace DaDor
