// The file layer. All file data the library and the engine read goes through
// one table of 13 operations, the StreamFunctionTable; by default it looks
// into archive files first and falls back to the plain file. On top of it:
// stream objects with a six-entry data table (files and memory images alike),
// `File` handles, size queries and the full-path conversion.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/base/system.h"  // DateRecord

namespace DaDor {

// Filled by FindFirst / FindNext.
struct FileInfo {
  char16_t name[260];
  int isDirectory;
  int64_t size;
  DateRecord creationTime;
  DateRecord lastWriteTime;
};

// Stream handles are ints; 0 means failure. Find handles are -1 when nothing
// was found.
struct StreamFunctionTable {
  int (*Open)(const char16_t* path, int useCache, int blockRead, int asyncRead);
  int (*Close)(int stream);  // 0 / -1
  int64_t (*Tell)(int stream);
  int (*Seek)(int stream, int64_t offset, int origin);                         // 0 start, 1 current, 2 end; 0 / -1
  size_t (*Read)(void* buffer, size_t elementSize, size_t count, int stream);  // elements read
  int (*Eof)(int stream);                                                      // -1 at end of file, else 0
  int (*IdleCheck)(int stream);                                                // 1 when no read is pending
  int (*ChangeDir)(const char16_t* path);                                      // 0 / -1
  int (*GetDir)(char16_t* buffer);                                             // buffer of 1,024 units
  int (*GetDirSized)(char16_t* buffer, size_t sizeBytes);
  intptr_t (*FindFirst)(const char16_t* pattern, FileInfo* info);  // find handle or -1
  int (*FindNext)(intptr_t find, FileInfo* info);                  // 0, or -1 when no more
  int (*FindClose)(intptr_t find);                                 // 0
};

// Data operations that travel with a stream object; `stream` is a file
// stream handle or a MemStream pointer, depending on the instance.
struct StreamDataFuncs {
  int64_t (*Tell)(intptr_t stream);
  int (*Seek)(intptr_t stream, int64_t offset, int origin);
  size_t (*Read)(void* buffer, size_t elementSize, size_t count, intptr_t stream);
  int (*Eof)(intptr_t stream);
  int (*IdleCheck)(intptr_t stream);
  int (*Close)(intptr_t stream);
};

struct MemStream {
  const uint8_t* data;
  int64_t size;
  int64_t position;
  int endFlag;
};

// null installs the archive-aware operations.
int File_SetStreamFunctions(const StreamFunctionTable* table);
const StreamFunctionTable* File_GetStreamOps();

int FileStream_Open(const char16_t* path, int useCache, int blockRead, int asyncRead);
int FileStream_Close(int stream);
int64_t FileStream_Tell(int stream);
int FileStream_Seek(int stream, int64_t offset, int origin);
size_t FileStream_Read(void* buffer, size_t elementSize, size_t count, int stream);
int FileStream_Eof(int stream);
int FileStream_IdleCheck(int stream);

int File_SetCurrentDir(const char16_t* path);
int File_GetCurrentDir(char16_t* buffer, size_t sizeBytes);

const StreamDataFuncs* File_GetFileStreamFuncs();
const StreamDataFuncs* File_GetMemStreamFuncs();

MemStream* MemStream_Open(const void* data, int64_t size);
int MemStream_Close(MemStream* stream);
int64_t MemStream_Tell(MemStream* stream);
int MemStream_Seek(MemStream* stream, int64_t offset, int origin);
size_t MemStream_Read(void* buffer, size_t elementSize, size_t count, MemStream* stream);
int MemStream_Eof(MemStream* stream);  // -1 at end, else 0

// `File` handles (handle type 17).
inline constexpr int kFileHandleType = 17;
inline constexpr int kFileHandleCapacity = 32768;
int File_Initialize();
int File_Terminate();
int File_OpenByName(const char* path, int asyncRead);  // current character code; handle, 0 on failure
int File_OpenCore(const char16_t* path, int asyncRead, int asyncLoad);
long long File_Read(void* buffer, size_t size, int fileHandle);  // bytes read, -1 on failure
int64_t File_GetSizeByName(const char* path);                    // -1 when it cannot be opened
int64_t File_GetSize(int fileHandle);  // of the file the handle opened (its size then); -1 on failure
int64_t File_GetSizeByNameW(const char16_t* path);

// Setters the engine calls before start-up (narrow strings in the current
// character code).
int Archive_SetKeyString(const char* keyString);
int Archive_SetExtension(const char* extension);

}  // namespace DaDor
