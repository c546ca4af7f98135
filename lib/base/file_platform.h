// The library's direct use of the platform's files: read-only files (archives
// and plain data), the platform directory search, the current directory,
// write-only files for the savers, and the temporary file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/base/file.h"
#include "platform/file.h"

namespace DaDor {

struct ReadOnlyFile {
  int endFlag;
  int64_t position;
  int64_t size;
  int asyncRead;
  platform::NativeFile handle;
  int useCache;
};

ReadOnlyFile* ReadOnlyFile_Open(const char16_t* path, int useCache, int blockRead, int asyncRead);
int ReadOnlyFile_Close(ReadOnlyFile* file);
int64_t ReadOnlyFile_Tell(ReadOnlyFile* file);
int ReadOnlyFile_Seek(ReadOnlyFile* file, int64_t offset, int origin);
size_t ReadOnlyFile_Read(void* buffer, size_t elementSize, size_t count, ReadOnlyFile* file);
int ReadOnlyFile_Eof(ReadOnlyFile* file);  // -1 at end, else 0
// Reads `size` bytes at `offset` without using or moving the file's position
// (readers sharing one open file do not disturb each other); the bytes read.
size_t ReadOnlyFile_ReadAt(ReadOnlyFile* file, int64_t offset, void* buffer, size_t size);
int ReadOnlyFile_IdleCheck(ReadOnlyFile* file);

int PlatformDir_Get(char16_t* buffer, size_t sizeBytes);  // 0 / -1
int PlatformDir_Set(const char16_t* path);                // 0 / -1

// Write-only files. A write-only file is a platform file; kNoFile (-1) is none.
using WriteOnlyFileHandle = platform::NativeFile;
WriteOnlyFileHandle WriteOnlyFile_Create(const char16_t* path);
// 0 when every byte was written; -1 otherwise (disk full, I/O error).
int WriteOnlyFile_Write(WriteOnlyFileHandle file, const void* data, size_t size, size_t* written);
// Origin 1 from the current position, 2 from the end, else from the start. 0 / -1.
int File_SetPointer(WriteOnlyFileHandle file, int32_t distance, int origin);
int WriteOnlyFile_Close(WriteOnlyFileHandle file);
int File_Delete(const char16_t* path);  // 0 / -1
// Creates a new empty temporary file "tmp…" in the temporary folder, open for
// writing; its full path goes to `pathOut` (when given and it fits).
WriteOnlyFileHandle File_CreateTempFile(char16_t* pathOut, size_t sizeBytes);

// Platform file times (100 ns units since 1601) and Unix seconds.
uint64_t File_UnixToFileTime(int64_t unixSeconds);
int64_t File_FileTimeToUnix(uint64_t fileTime);
// A platform file time as a local date record.
void File_FileTimeToDate(uint64_t fileTime, DateRecord* out);

// The game path (Shift-JIS) the platform layer takes for a UTF-16 path.
bool File_ToPlatformPath(const char16_t* path, std::string* gamePath);

}  // namespace DaDor
