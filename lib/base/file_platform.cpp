// Read-only files, the current directory, write-only files and the
// temporary file, over platform/file.h and platform/fs.h.
#include "lib/base/file_platform.h"

#include <cstring>

#include "lib/base/file_path.h"
#include "lib/base/memory.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace DaDor {

// Null and empty paths are refused here for all callers, and gamePath is then left untouched.
bool File_ToPlatformPath(const char16_t* path, std::string* gamePath) {
  if (!path || !path[0]) return false;
  *gamePath = File_Utf16ToSjis(path);
  return true;
}

// Takes the size once, at opening; seeks and reads are later limited by that value. Returns null
// on failure. The caller owns the record and gives it back through ReadOnlyFile_Close.
ReadOnlyFile* ReadOnlyFile_Open(const char16_t* path, int useCache, int /*blockRead*/, int asyncRead) {
  std::string p;
  if (!File_ToPlatformPath(path, &p)) return nullptr;
  uint64_t size = 0;
  platform::NativeFile f = platform::openFileForRead(p, &size);
  if (f == platform::kNoFile) return nullptr;
  auto* r = static_cast<ReadOnlyFile*>(DD_CALLOC(sizeof(ReadOnlyFile)));
  if (!r) {
    // Without a record nobody could close the platform file later.
    platform::closeFile(f);
    return nullptr;
  }
  // position and endFlag are not set, as they rely on the block being zeroed.
  r->handle = f;
  r->size = static_cast<int64_t>(size);
  r->useCache = useCache;
  r->asyncRead = asyncRead;
  return r;
}

int ReadOnlyFile_Close(ReadOnlyFile* file) {
  if (!file) return -1;
  // The record is freed only once the platform file has closed; after -1 here it still exists.
  if (!platform::closeFile(file->handle)) return -1;
  DD_FREE(file);
  return 0;
}

int64_t ReadOnlyFile_Tell(ReadOnlyFile* file) { return file ? file->position : -1; }

// Targets outside the file are moved to its nearest end rather than refused: in a 100-byte file,
// origin 2 with offset 10 gives 110 and lands on 100. Only an unknown origin or a platform failure
// returns -1.
int ReadOnlyFile_Seek(ReadOnlyFile* file, int64_t offset, int origin) {
  if (!file) return -1;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = file->size; break;
    default: return -1;
  }
  int64_t pos;
  // A sum beyond the int64_t range is replaced by the end that the offset points towards.
  if (__builtin_add_overflow(base, offset, &pos)) pos = offset < 0 ? 0 : file->size;
  if (pos < 0) pos = 0;
  if (pos > file->size) pos = file->size;
  if (platform::seekFile(file->handle, pos, 0) < 0) return -1;
  // The record changes only after the platform seek succeeded, so both positions stay in step. A
  // successful seek also clears the end mark.
  file->position = pos;
  file->endFlag = 0;
  return 0;
}

// Reads whole elements only. With 10 bytes left, elementSize 4 and count 5, it reads 8 bytes and
// returns 2. That short read does not set endFlag; the next call, which finds no whole element
// left, does.
size_t ReadOnlyFile_Read(void* buffer, size_t elementSize, size_t count, ReadOnlyFile* file) {
  if (!file || elementSize == 0) return 0;
  if (file->position < file->size) {
    uint64_t remain = static_cast<uint64_t>(file->size - file->position);
    uint64_t whole = remain / elementSize;
    // Limiting count before the multiplication also keeps count * elementSize within the remaining
    // bytes, so it cannot overflow.
    if (count > whole) count = static_cast<size_t>(whole);
    if (count > 0) {
      long long got = platform::readFile(file->handle, buffer, count * elementSize);
      // A failed read leaves endFlag alone, which lets the caller tell it from the end of the
      // file.
      if (got <= 0) return 0;
      file->position += got;
      return static_cast<size_t>(got) / elementSize;
    }
  }
  file->endFlag = 1;
  return 0;
}

// Limited to the file's end: 20 bytes at offset 90 of a 100-byte file gives 10. Neither position
// nor endFlag changes, so ReadOnlyFile_Eof does not report an end reached this way.
size_t ReadOnlyFile_ReadAt(ReadOnlyFile* file, int64_t offset, void* buffer, size_t size) {
  if (!file || offset < 0 || offset >= file->size || size == 0) return 0;
  uint64_t remain = static_cast<uint64_t>(file->size - offset);
  if (size > remain) size = static_cast<size_t>(remain);
  long long got = platform::readFileAt(file->handle, buffer, size, static_cast<uint64_t>(offset));
  return got > 0 ? static_cast<size_t>(got) : 0;
}

// A null file answers 0, the same as a file not yet at its end.
int ReadOnlyFile_Eof(ReadOnlyFile* file) { return (file && file->endFlag) ? -1 : 0; }
int ReadOnlyFile_IdleCheck(ReadOnlyFile*) { return 1; }

int PlatformDir_Get(char16_t* buffer, size_t sizeBytes) {
  size_t cap = sizeBytes / sizeof(char16_t);
  if (!buffer || cap == 0) return -1;
  std::u16string cur = File_SjisToUtf16(platform::currentDirectory());
  // One more unit is needed for the terminating 0. A directory that does not fit is not cut short;
  // the buffer is emptied instead.
  if (cur.size() + 1 > cap) {
    buffer[0] = 0;
    return -1;
  }
  cur.copy(buffer, cur.size());
  buffer[cur.size()] = 0;
  return 0;
}

int PlatformDir_Set(const char16_t* path) {
  std::string p;
  if (!File_ToPlatformPath(path, &p)) return -1;
  return platform::setCurrentDirectory(p) ? 0 : -1;
}

WriteOnlyFileHandle WriteOnlyFile_Create(const char16_t* path) {
  std::string p;
  if (!File_ToPlatformPath(path, &p)) return platform::kNoFile;
  return platform::createFileForWrite(p);
}

// A partial write returns -1 but still reports through written how many bytes went out; a platform
// error reports 0.
int WriteOnlyFile_Write(WriteOnlyFileHandle file, const void* data, size_t size, size_t* written) {
  long long n = platform::writeFile(file, data, size);
  if (written) *written = n > 0 ? static_cast<size_t>(n) : 0;
  return (n >= 0 && static_cast<size_t>(n) == size) ? 0 : -1;
}

// Unlike ReadOnlyFile_Seek, this does not limit the target to the file's size.
int File_SetPointer(WriteOnlyFileHandle file, int32_t distance, int origin) {
  int o = origin == 1 ? 1 : origin == 2 ? 2 : 0;
  return platform::seekFile(file, distance, o) < 0 ? -1 : 0;
}

int WriteOnlyFile_Close(WriteOnlyFileHandle file) { return platform::closeFile(file) ? 0 : -1; }

int File_Delete(const char16_t* path) {
  std::string p;
  if (!File_ToPlatformPath(path, &p)) return -1;
  return platform::removeFile(p) ? 0 : -1;
}

// Returns the open file, or kNoFile. With a null pathOut the file is created all the same, and the
// caller does not learn its name.
WriteOnlyFileHandle File_CreateTempFile(char16_t* pathOut, size_t sizeBytes) {
  std::string folder = platform::specialFolder(platform::SpecialFolder::Temporary);
  if (folder.empty() || folder.size() > 1536) return platform::kNoFile;
  std::string created;
  platform::NativeFile f = platform::createUniqueFile(folder, "tmp", &created);
  if (f == platform::kNoFile) return platform::kNoFile;
  std::u16string full;
  std::u16string wide = File_SjisToUtf16(created);
  // When no full path can be built, the name as the platform gave it is used.
  if (!File_MakeFullPath(wide.c_str(), &full)) full = wide;
  if (pathOut) {
    size_t cap = sizeBytes / sizeof(char16_t);
    if (full.size() + 1 > cap) {
      // The caller could not learn the name: do not leave the file behind.
      platform::closeFile(f);
      platform::removeFile(created);
      // With room for not even one unit, the terminating 0 cannot be written either.
      if (cap) pathOut[0] = 0;
      return platform::kNoFile;
    }
    full.copy(pathOut, full.size());
    pathOut[full.size()] = 0;
  }
  return f;
}

// Unix second 0 becomes 116444736000000000. Times before 1601 have no unsigned form and become 0.
uint64_t File_UnixToFileTime(int64_t unixSeconds) {
  constexpr int64_t kEpochDiff = 11644473600LL;  // 1601-01-01 to 1970-01-01
  int64_t s = unixSeconds + kEpochDiff;
  return s < 0 ? 0 : static_cast<uint64_t>(s) * 10000000ULL;
}

// The division drops fractions of a second, so converting there and back keeps whole seconds only.
int64_t File_FileTimeToUnix(uint64_t fileTime) { return static_cast<int64_t>(fileTime / 10000000ULL) - 11644473600LL; }

void File_FileTimeToDate(uint64_t fileTime, DateRecord* out) {
  if (!out) return;
  platform::LocalDateTime t = platform::toLocalTime(File_FileTimeToUnix(fileTime));
  *out = {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

}  // namespace DaDor
