// Files and folders. Game data names files Windows-style ("data\Img.PNG",
// any letter case, sometimes a drive letter) in Shift-JIS. This layer maps such
// a name onto the Linux file system: '\' becomes '/', each component is found
// case-insensitively (ASCII letters only; the trail byte of a double-byte
// character is never folded or taken for a separator), the name is turned
// into UTF-8, and directory listings are cached.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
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

// Splits a game path into components after '\' and '/' with Shift-JIS
// stepping ("表\x5C" is one component, not two). Exposed for tests.
std::vector<std::string> splitGamePath(const std::string& gamePathSjis);
// ASCII-only case-insensitive comparison of two Shift-JIS names.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);

FileStat statPath(const std::string& gamePathSjis);
std::vector<DirEntry> listDirectory(const std::string& gamePathSjis);
bool makeDirectory(const std::string& gamePathSjis);      // true when it exists afterwards
bool removeFile(const std::string& gamePathSjis);
bool renameFile(const std::string& fromSjis, const std::string& toSjis);
// Forget cached listings (after the program itself changed a folder the
// cache is updated; call this when something else may have).
void invalidateDirectoryCache();

// Current directory, as a Shift-JIS game path without trailing separator.
std::string currentDirectory();
bool setCurrentDirectory(const std::string& gamePathSjis);

enum class SpecialFolder { ApplicationData, Documents, Temporary };
// Shift-JIS path with a trailing '/'.
std::string specialFolder(SpecialFolder which);

// Whole-file helpers on native paths. writeFileAtomic writes a temporary file
// beside the target, checks every write, flushes, and renames it over the
// target; on any failure the old file is left intact and false is returned.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& gamePathSjis);
bool writeFileAtomic(const std::string& gamePathSjis, const void* data, size_t size);

}  // namespace platform
