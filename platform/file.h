// Open files: byte streams on native files, for the library's read-only
// files (archives and plain data), write-only files of the savers and the
// temporary file. Paths are game paths in Shift-JIS, resolved through
// platform/fs.h (case-insensitive components, '\' separators).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file; kNoFile means none.
using NativeFile = int;
inline constexpr NativeFile kNoFile = -1;

// Opens an existing regular file for reading; its size goes to `size`.
NativeFile openFileForRead(const std::string& gamePathSjis, uint64_t* size);
// Removes any file of that name and creates a new, empty one for writing.
NativeFile createFileForWrite(const std::string& gamePathSjis);
// Reads up to `size` bytes (fewer only at the end of the file); -1 on error.
long long readFile(NativeFile f, void* data, size_t size);
// Reads up to `size` bytes at `offset` without moving the file position (so
// several readers may share one open file); fewer only at the end, -1 on error.
long long readFileAt(NativeFile f, void* data, size_t size, uint64_t offset);
// Writes all `size` bytes; returns the bytes written, which is fewer than
// `size` (or -1) when the device refused (disk full, size limit, I/O error).
long long writeFile(NativeFile f, const void* data, size_t size);
// Moves the file position; origin 0 start, 1 current, 2 end. Returns the new
// position, or -1 when refused (negative result, unseekable file).
long long seekFile(NativeFile f, int64_t offset, int origin);
bool closeFile(NativeFile f);
// Creates a new file with a unique name "<prefix>XXXXXX" in the folder (game
// path) and opens it for writing; its game path goes to `pathSjis`.
NativeFile createUniqueFile(const std::string& folderSjis, const std::string& prefix, std::string* pathSjis);

}  // namespace platform
