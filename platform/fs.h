// Files and folders. Game data names files Windows-style ("data\Img.PNG",
// any letter case, sometimes a drive letter) in Shift-JIS. This layer maps such
// a name onto the Linux file system: '\' becomes '/', each component is found
// case-insensitively (ASCII letters only; the trail byte of a double-byte
// character is never folded or taken for a separator), the name is turned
// into UTF-8, and directory listings are cached.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileStat {
  bool exists = false;
  bool isDirectory = false;  // of what a symbolic link points to
  bool isLink = false;       // filled by listDirectory only: the entry itself is a symbolic link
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
// The native path of a game path with every component as written (no look
// at the disk: no letter-case search, and a relative path stays relative to
// the current folder), "." and ".." applied lexically. Nullopt for a
// malformed name, a trailing separator, or a path that names the current
// folder or climbs above it. Opening it finds the file whenever the name is
// written as it is on disk; toNativePath gives the same file then.
std::optional<std::string> nativePathAsWritten(const std::string& gamePathSjis);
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
// The path's last component is a symbolic link (a trailing separator is not
// taken as a step through it).
bool isSymbolicLink(const std::string& gamePathSjis);
// The path with every symbolic link, "." and ".." resolved (native UTF-8),
// or nullopt when it does not exist or cannot be resolved.
std::optional<std::string> resolvedNativePath(const std::string& gamePathSjis);
// Entries sorted by name, without "." and "..". Names that have no Shift-JIS
// form cannot be reached by a game path and are left out.
std::vector<DirEntry> listDirectory(const std::string& gamePathSjis);
bool makeDirectory(const std::string& gamePathSjis);    // true when it exists afterwards
bool makeDirectories(const std::string& gamePathSjis);  // every missing level
bool removeFile(const std::string& gamePathSjis);       // files only
bool removeDirectory(const std::string& gamePathSjis);  // empty folders only
// Replaces an existing target file (found case-insensitively).
bool renameFile(const std::string& fromSjis, const std::string& toSjis);
// Moves a file to a name that must not exist yet: atomically, never over an
// existing file. False with the system's error number: EEXIST when the
// target exists, EXDEV when the two lie on different file systems (a copy
// is needed then), another number for any other failure.
bool moveFileNoReplace(const std::string& fromSjis, const std::string& toSjis, int* systemError);

// The same on native (UTF-8) paths, for callers that mapped a path already.
FileStat statNative(const std::string& nativeUtf8);
std::vector<DirEntry> listDirectoryNative(const std::string& nativeUtf8);
// The state of a native folder, to tell later whether anything in it changed.
struct FolderStamp {
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  int64_t takenNs = 0;  // when the stamp was taken (real time)
  uint64_t inode = 0;
  uint64_t device = 0;
};
// False when the path is not a folder.
bool folderStampNative(const std::string& nativeUtf8, FolderStamp* out);
// True when `now` shows the folder as it was at `before`, and `before` was
// taken long enough after the folder's last change to be trusted (time
// stamps are coarse: a folder changed just before is taken as changed).
bool folderUnchanged(const FolderStamp& before, const FolderStamp& now);
// Change notices for native folders: a watch fires when a name in the folder
// is made, moved in or out or removed, or when the folder itself goes (and
// when the system lost track). collectFolderChanges asks the system once for
// everything that happened to every watch since the last call; then
// folderWatchFired reads a watch's state without asking again. A change
// made before the call that collects it returns is seen by that call.
// watchFolderNative returns -1 when no watch can be set (no support, a
// limit reached, not a folder): the caller checks the folder itself.
// Watching one folder twice gives two watches that fire together.
int watchFolderNative(const std::string& nativeUtf8);
void unwatchFolder(int watch);
void collectFolderChanges();
bool folderWatchFired(int watch);
// Forget cached listings (after the program itself changed a folder the
// cache is updated; call this when something else may have).
void invalidateDirectoryCache();

// Current directory, as a Shift-JIS game path without trailing separator.
std::string currentDirectory();
bool setCurrentDirectory(const std::string& gamePathSjis);
std::u16string currentDirectoryUtf16();
bool setCurrentDirectoryUtf16(std::u16string_view gamePath);

// Cache is $XDG_CACHE_HOME when absolute, else ~/.cache; Config is
// $XDG_CONFIG_HOME when absolute, else ~/.config.
enum class SpecialFolder { ApplicationData, Documents, Temporary, Cache, Config };
// Shift-JIS path with a trailing '/'.
std::string specialFolder(SpecialFolder which);
// The same as a native (UTF-8) path and in UTF-16, each with a trailing '/'.
std::string specialFolderNative(SpecialFolder which);
std::u16string specialFolderUtf16(SpecialFolder which);

// Whole-file helpers on game paths. writeFileAtomic writes a temporary file
// ".<name>.tmp-zorbe-XXXXXX" beside the target, checks every write, flushes, and
// renames it over the target; on any failure the old file is left intact,
// the temporary file is removed and false is returned (the system's error
// number in `systemError` when given). A new file gets 0666 less the umask
// and a replaced file keeps its permission bits. Nothing is written through
// a symbolic link: a link in the target's place is itself replaced by the
// new file (what it named is left alone). A file that exists but cannot be
// opened for reading is never replaced (EACCES or the open's error), nor is
// a folder (EISDIR) or a FIFO, socket or device (EINVAL).
// `flush` Remade: a file the program makes again whenever it is found
// missing or different (a cache); still replaced atomically, but neither
// it nor its folder is flushed to the disk.
enum class FileFlush { ToDisk, Remade };
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& gamePathSjis);
bool writeFileAtomic(const std::string& gamePathSjis, const void* data, size_t size, int* systemError = nullptr,
                     FileFlush flush = FileFlush::ToDisk);

// Why readRegularFile gave no data.
enum class ReadError {
  None,
  Missing,      // no such file (or a folder on the way is missing)
  NotRegular,   // a folder, a FIFO, a device, a socket
  TooLarge,     // longer than the caller's limit
  Unreadable,   // the system refused (permissions, I/O error, a link loop)
  OutOfMemory,  // no memory for the contents
  BadName,      // a name with no file-system form
};
struct ReadOutcome {
  ReadError error = ReadError::None;
  int systemError = 0;  // the system's error number where there is one
  std::vector<uint8_t> data;
};
// Reads a whole regular file of at most `maxSize` bytes. The file is opened
// without blocking, so a FIFO in its place is refused instead of waited on.
ReadOutcome readRegularFile(const std::string& gamePathSjis, uint64_t maxSize);

// Removes the temporary files writeFileAtomic leaves when the process is
// killed mid-write (".<name>.tmp-zorbe-XXXXXX", regular files only) from a
// folder, and nothing else; returns how many were removed.
int removeStaleTemporaries(const std::string& folderSjis);

// The write(2) that writeFileAtomic uses: (fd, bytes, count) -> bytes
// written or -1 with errno set. Tests install one that fails part-way; an
// empty one restores write(2).
using RawWriteFunction = std::function<long(int fd, const void* data, size_t size)>;
void setRawWriteFunction(RawWriteFunction fn);

// makeDirectories with the system's error number of the level that failed.
bool makeDirectories(const std::string& gamePathSjis, int* systemError);

// The system's text for an error number (English, ASCII).
std::string systemErrorText(int systemError);

}  // namespace platform
