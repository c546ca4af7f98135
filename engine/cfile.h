// CFile: the engine's whole-file reader. Load reads through the media
// library's file layer (archive files first); LoadPlain reads straight from
// the disk (save data, global flags, read marks). After a load, Buffer holds
// Size bytes followed by one zero byte, and Read hands them out in pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class CFile {
 public:
  CFile() = default;
  virtual ~CFile();
  static constexpr int64_t kMaxSize = 0x7FFFFFFE;  // what Size can hold
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // 0 success, 1 failure (missing, unreadable, short read, longer than
  // maxSize bytes: refused before anything is read). The size and the
  // bytes come through one open handle: a file replaced (renamed over)
  // while it is read comes whole, the old one or the new one, and one cut
  // short while it was read is read again.
  int Load(const std::string& path, int64_t maxSize = kMaxSize);
  // Straight from the disk: a regular file only (never waits on a FIFO).
  int LoadPlain(const std::string& path);
  // Copies n bytes from the cursor and advances it: 0. 1 when fewer than n
  // bytes remain (nothing is copied) or the cursor is at the end; 2 when
  // nothing is loaded.
  int Read(void* dst, int n);
  // Bytes between the cursor and the end of the data.
  int Remaining() const;

  std::FILE* Stream = nullptr;  // not used by the loads; closed when set
  uint8_t Loaded = 0;
  uint8_t* Buffer = nullptr;  // Size + 1 bytes from the library's allocator
  int Size = 0;
  int Handle = 0;  // library file handle, open only during Load
  uint8_t* Cursor = nullptr;

 private:
  void Release();
};

// Whether the library's file layer can tell the file's size (archives too).
bool FileExists(const std::string& path);

// For a file that could not be had: when an archive standing for one of its
// folders is damaged, the player's text naming that archive as damaged;
// empty when the file is simply missing.
std::string DamagedArchiveNote(const std::string& path);

// The library file layer as CFile uses it; tests install their own.
class CFileLibrary {
 public:
  virtual ~CFileLibrary() = default;
  virtual int64_t GetSizeByName(const char* path) = 0;                // -1 when it cannot be opened
  virtual int OpenByName(const char* path) = 0;                       // handle, 0 on failure
  virtual int64_t SizeOfOpen(int handle) = 0;                         // of the file it opened; -1 when unknown
  virtual long long Read(void* buffer, size_t size, int handle) = 0;  // bytes read, -1 on failure
  virtual void Close(int handle) = 0;
};
CFileLibrary& CurrentCFileLibrary();
// Installs `library` (not owned); nullptr restores the default.
void SetCFileLibrary(CFileLibrary* library);
