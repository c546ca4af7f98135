// Files and folders. Game data names files Windows-style ("data\Img.PNG",
// any letter case, sometimes a drive letter) in Shift-JIS. This layer maps such
// a name onto the Linux file system: '\' becomes '/', each component is found
// case-insensitively (ASCII letters only; the trail byte of a double-byte
// character is never folded or taken for a separator), the name is turned
// into UTF-8, and directory listings are cached.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileStat {
  bool exists = false;
  bool isDirectory = false;
  uint64_t size = 0;
  int64_t createTime = 0;  // seconds since the Unix epoch
  int64_t accessTime = 0;
  int64_t writeTime = 0;
};

struct DirEntry {
  std::string name;  // Shift-JIS
  FileStat stat;
};

// Native (UTF-8, '/'-separated) path for a game path. Relative paths are taken
// from the current directory. Existing components take the case found on disk;
// the first missing component and all after it are kept as given (so a file
// can be created). Returns nullopt only for a malformed name.
std::optional<std::string> toNativePath(const std::string& gamePathSjis);
// Game path (Shift-JIS, '/' kept) for a native UTF-8 path.
std::string fromNativePath(const std::string& nativeUtf8);
// The same mapping for a path in the library's wide text (UTF-16); "C:\",
// '\' and '/' are read the same way.
std::optional<std::string> toNativePathUtf16(std::u16string_view gamePath);

// Splits a game path into components after '\' and '/' with Shift-JIS
// stepping ("表\x5C" is one component, not two). Exposed for tests.
std::vector<std::string> splitGamePath(const std::string& gamePathSjis);
// ASCII-only case-insensitive comparison of two Shift-JIS names.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);

FileStat statPath(const std::string& gamePathSjis);
// Entries sorted by name, without "." and "..". Names that have no Shift-JIS
// form cannot be reached by a game path and are left out.
std::vector<DirEntry> listDirectory(const std::string& gamePathSjis);
bool makeDirectory(const std::string& gamePathSjis);    // true when it exists afterwards
bool makeDirectories(const std::string& gamePathSjis);  // every missing level
bool removeFile(const std::string& gamePathSjis);       // files only
bool removeDirectory(const std::string& gamePathSjis);  // empty folders only
// Replaces an existing target file (found case-insensitively).
bool renameFile(const std::string& fromSjis, const std::string& toSjis);
// fopen on the mapped path; nullptr for a malformed name or when fopen fails.
std::FILE* openFile(const std::string& gamePathSjis, const char* mode);

// The same on native (UTF-8) paths, for callers that mapped a path already.
FileStat statNative(const std::string& nativeUtf8);
std::vector<DirEntry> listDirectoryNative(const std::string& nativeUtf8);
// Forget cached listings (after the program itself changed a folder the
// cache is updated; call this when something else may have).
void invalidateDirectoryCache();

// Current directory, as a Shift-JIS game path without trailing separator.
std::string currentDirectory();
bool setCurrentDirectory(const std::string& gamePathSjis);
std::u16string currentDirectoryUtf16();
bool setCurrentDirectoryUtf16(std::u16string_view gamePath);

enum class SpecialFolder { ApplicationData, Documents, Temporary };
// Shift-JIS path with a trailing '/'.
std::string specialFolder(SpecialFolder which);
// The same as a native (UTF-8) path and in UTF-16, each with a trailing '/'.
std::string specialFolderNative(SpecialFolder which);
std::u16string specialFolderUtf16(SpecialFolder which);

// Whole-file helpers on game paths. writeFileAtomic writes a temporary file
// beside the target, checks every write, flushes, and renames it over the
// target; on any failure the old file is left intact and false is returned.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& gamePathSjis);
bool writeFileAtomic(const std::string& gamePathSjis, const void* data, size_t size);

}  // namespace platform
