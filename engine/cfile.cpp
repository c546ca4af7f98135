#include "engine/cfile.h"

#include <climits>
#include <cstring>

#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "lib/base/file.h"
#include "lib/base/handle.h"
#include "lib/base/host_files.h"
#include "lib/base/memory.h"
#include "lib/base/player_text.h"

namespace {

// The media library's file layer: archive files first, then the disk.
class LibraryFileLayer final : public CFileLibrary {
 public:
  int64_t GetSizeByName(const char* path) override { return DaDor::File_GetSizeByName(path); }
  int OpenByName(const char* path) override { return DaDor::File_OpenByName(path, 0); }
  int64_t SizeOfOpen(int handle) override { return DaDor::File_GetSize(handle); }
  long long Read(void* buffer, size_t size, int handle) override { return DaDor::File_Read(buffer, size, handle); }
  void Close(int handle) override { DaDor::Handle_Delete(handle); }
};

LibraryFileLayer gLibraryLayer;
CFileLibrary* gLibrary = nullptr;

// The buffer for `size` bytes and a terminating zero; null when it cannot be had.
uint8_t* AllocBuffer(int64_t size) {
  auto* p = static_cast<uint8_t*>(DaDor::Memory_Alloc(static_cast<size_t>(size) + 1, nullptr, -1));
  if (p) p[size] = 0;
  return p;
}

}  // namespace

CFileLibrary& CurrentCFileLibrary() { return gLibrary ? *gLibrary : gLibraryLayer; }
void SetCFileLibrary(CFileLibrary* library) { gLibrary = library; }

CFile::~CFile() {
  if (Buffer) DaDor::Memory_Free(Buffer);
  if (Handle) CurrentCFileLibrary().Close(Handle);
  if (Stream) std::fclose(Stream);
}

void CFile::Release() {
  if (Buffer) DaDor::Memory_Free(Buffer);
  Buffer = nullptr;
  Cursor = nullptr;
  Size = 0;
  Loaded = 0;
  if (Handle) CurrentCFileLibrary().Close(Handle);
  Handle = 0;
  if (Stream) std::fclose(Stream);
  Stream = nullptr;
}

int CFile::Load(const std::string& path, int64_t maxSize) {
  Release();
  CFileLibrary& lib = CurrentCFileLibrary();
  // A file cut short while it is read (written over in place) reads fewer
  // bytes than it held at the open: it is read again, a few times at most.
  constexpr int kReads = 3;
  for (int read = 0; read < kReads; ++read) {
    Handle = lib.OpenByName(path.c_str());
    if (!Handle) return 1;
    // The size of the file this handle holds open, not of whatever the
    // name stands for by now.
    const int64_t size = lib.SizeOfOpen(Handle);
    const bool fits = size >= 0 && size < INT_MAX && size <= maxSize;  // else missing, or too large
    if (fits) {
      if (Buffer) DaDor::Memory_Free(Buffer);
      Buffer = AllocBuffer(size);
    }
    const long long got = fits && Buffer ? lib.Read(Buffer, static_cast<size_t>(size), Handle) : -1;
    lib.Close(Handle);
    Handle = 0;
    if (got < 0) return 1;  // a short read keeps its buffer until the next load
    if (got == size) {
      Size = static_cast<int>(size);
      Cursor = Buffer;
      Loaded = 1;
      return 0;
    }
  }
  return 1;
}

int CFile::LoadPlain(const std::string& path) {
  Release();
  // A regular file only, opened without blocking (a FIFO in its place is
  // refused, never waited on), of at most what Size can hold.
  const DaDor::HostReadResult file = DaDor::HostFile_Read(path, static_cast<uint64_t>(kMaxSize));
  if (file.status != DaDor::HostReadStatus::Ok) return 1;
  const int64_t size = static_cast<int64_t>(file.data.size());
  Buffer = AllocBuffer(size);
  if (!Buffer) return 1;
  if (size) std::memcpy(Buffer, file.data.data(), static_cast<size_t>(size));
  Size = static_cast<int>(size);
  Cursor = Buffer;
  Loaded = 1;
  return 0;
}

int CFile::Remaining() const {
  if (!Loaded || !Buffer || !Cursor) return 0;
  return static_cast<int>(Buffer + Size - Cursor);
}

int CFile::Read(void* dst, int n) {
  if (!Loaded || !Buffer) return 2;
  int remaining = Remaining();
  if (remaining <= 0) return 1;
  if (n < 0 || n > remaining) return 1;  // never past the end of the data
  if (n) std::memcpy(dst, Cursor, static_cast<size_t>(n));
  Cursor += n;
  return 0;
}

bool FileExists(const std::string& path) { return CurrentCFileLibrary().GetSizeByName(path.c_str()) >= 0; }

std::string DamagedArchiveNote(const std::string& path) {
  const std::string archive = Lib().DamagedArchiveFor(path);
  if (archive.empty()) return {};
  return DaDor::PlayerText_Get(DaDor::PlayerText::ArchiveDamaged, {DisplayPath(archive)});
}
