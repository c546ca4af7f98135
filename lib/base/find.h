// The platform directory search with Windows wildcard semantics: '*' any
// run of characters, '?' one character (or none at the end of the name or
// before a '.'), ASCII letters compared without case, "*.*" matching every
// name, "x.*" matching "x" too, and a trailing '.' meaning "no extension".
// The folder's "." and ".." come first (not for the root), then the names in
// order.
#pragma once
#include <cstdint>
#include <string_view>

#include "lib/base/file.h"

namespace DaDor {

bool Find_MatchWildcard(std::u16string_view pattern, std::u16string_view name);

// Find handle, or -1 when nothing matches.
intptr_t PlatformFind_First(const char16_t* pattern, FileInfo* info);
int PlatformFind_Next(intptr_t find, FileInfo* info);  // 0, or -1 when no more
int PlatformFind_Close(intptr_t find);                 // 0 / -1

}  // namespace DaDor
