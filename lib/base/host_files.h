// The one route from the engine to the file system. The engine names files
// Windows-style in Shift-JIS ("Data\Img.PNG": '\' or '/' separators, any
// letter case); every function here resolves such a name the way the
// library's own files do (case-insensitive components, see platform/fs.h),
// so the engine and the library always agree on which file a name means.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace DaDor {

// Why HostFile_Read gave no data.
enum class HostReadStatus {
  Ok,
  Missing,      // no such file
  NotAFile,     // a folder, a FIFO, a device
  TooLarge,     // longer than the caller's limit
  Unreadable,   // permissions, an I/O error, a link loop
  OutOfMemory,  // no memory for the contents
  BadName,      // a name with no file-system form
};
struct HostReadResult {
  HostReadStatus status = HostReadStatus::Missing;
  std::vector<uint8_t> data;  // the contents when Ok
  std::string reason;         // the system's text when not Ok ("" for Missing)
};
inline constexpr uint64_t kHostNoSizeLimit = ~uint64_t(0);
// Reads a whole regular file of at most `maxSize` bytes. Never waits on a
// FIFO; a file too large for memory is OutOfMemory, not an exception.
HostReadResult HostFile_Read(const std::string& pathSjis, uint64_t maxSize = kHostNoSizeLimit);

// Writes crash-safely: a temporary file beside the target, every write
// checked, flushed, renamed over the target. On failure the old file is left
// as it was and false is returned with the system's text in `reason`. A new
// file gets 0666 less the umask, a replaced one keeps its mode. A symbolic
// link in the file's place is replaced itself, never written through; a
// file that exists but cannot be read is never replaced. Every file the
// program writes goes through here.
bool HostFile_WriteAtomic(const std::string& pathSjis, const void* data, size_t size, std::string* reason = nullptr);
// The same for a file the program makes again whenever it is found missing
// or different (a cache of its own bytes): replaced atomically, not flushed
// to the disk.
bool HostFile_WriteRemade(const std::string& pathSjis, const void* data, size_t size, std::string* reason = nullptr);
// Removes temporary files left in `folderSjis` by writes that were killed.
int HostFile_RemoveStaleTemporaries(const std::string& folderSjis);

// A regular file (or anything but a folder) of that name exists.
bool HostFile_Exists(const std::string& pathSjis);
bool HostFile_IsFolder(const std::string& pathSjis);
// The path itself (not a folder above it) is a symbolic link.
bool HostFile_IsLink(const std::string& pathSjis);
// Creates every missing folder along the path; true when the whole path is a
// folder afterwards (else the system's text in `reason`).
bool HostFile_MakeFolders(const std::string& pathSjis, std::string* reason = nullptr);
bool HostFile_Remove(const std::string& pathSjis);  // files only; true when removed
// Renames a file, replacing an existing target; false when refused.
bool HostFile_Rename(const std::string& fromSjis, const std::string& toSjis);
// Moves a file to a name that does not exist yet, atomically; an existing
// target is never replaced.
enum class HostMoveStatus {
  Moved,
  TargetExists,     // nothing moved
  OtherFileSystem,  // nothing moved: the two places lie on different file systems (copy, then remove)
  Failed,           // nothing moved; the system's text in `reason`
};
HostMoveStatus HostFile_MoveNoReplace(const std::string& fromSjis, const std::string& toSjis,
                                      std::string* reason = nullptr);
// Removes a folder when it is empty; true when it is gone.
bool HostFile_RemoveEmptyFolder(const std::string& folderSjis);
// The entries of a folder (names in Shift-JIS), sorted by name; empty when
// it cannot be listed.
struct HostFolderEntry {
  std::string name;
  bool isFolder = false;  // of what a link points to
  bool isLink = false;    // the entry is a symbolic link
};
std::vector<HostFolderEntry> HostFile_List(const std::string& folderSjis);

// The folders the program keeps its files in, as Shift-JIS paths ending in
// a separator: application data ($XDG_DATA_HOME, else ~/.local/share),
// documents (the home folder), temporary files ($TMPDIR, else /tmp),
// settings ($XDG_CONFIG_HOME, else ~/.config) and the cache
// ($XDG_CACHE_HOME, else ~/.cache).
enum class HostFolder { ApplicationData, Documents, Temporary, Config, Cache };
std::string HostFile_SpecialFolder(HostFolder which);

// Test hook: the write(2) the crash-safe writer uses, (fd, bytes, count) ->
// bytes written or -1 with errno set. An empty function restores write(2).
using HostWriteFunction = std::function<long(int fd, const void* data, size_t size)>;
void HostFile_SetWriteFunction(HostWriteFunction fn);

}  // namespace DaDor
