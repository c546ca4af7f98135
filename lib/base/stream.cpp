// The stream-function table, the file-stream forwarders and memory streams.
#include <cstring>

#include "lib/base/archive.h"
#include "lib/base/file.h"
#include "lib/base/memory.h"

namespace DaDor {
namespace {

// A copy of the installed table, so a caller's own table need not outlive File_SetStreamFunctions.
StreamFunctionTable g_table;
bool g_tableSet = false;

// The first use installs the archive-aware operations if nobody has set a table yet, so the
// forwarders below work without any setup call.
const StreamFunctionTable& Ops() {
  if (!g_tableSet) File_SetStreamFunctions(nullptr);
  return g_table;
}

// These adapters widen the int handle to intptr_t, so that file and memory streams fit one
// function table. They go through the FileStream forwarders and thus follow whichever table is
// installed at the time of the call.
int64_t FsTell(intptr_t s) { return FileStream_Tell(static_cast<int>(s)); }
int FsSeek(intptr_t s, int64_t o, int origin) { return FileStream_Seek(static_cast<int>(s), o, origin); }
size_t FsRead(void* b, size_t e, size_t c, intptr_t s) { return FileStream_Read(b, e, c, static_cast<int>(s)); }
int FsEof(intptr_t s) { return FileStream_Eof(static_cast<int>(s)); }
int FsIdle(intptr_t s) { return FileStream_IdleCheck(static_cast<int>(s)); }
int FsClose(intptr_t s) { return FileStream_Close(static_cast<int>(s)); }

// The handle is the MemStream pointer itself, so it must come from MemStream_Open and not be
// closed yet.
MemStream* M(intptr_t s) { return reinterpret_cast<MemStream*>(s); }
int64_t MsTell(intptr_t s) { return MemStream_Tell(M(s)); }
int MsSeek(intptr_t s, int64_t o, int origin) { return MemStream_Seek(M(s), o, origin); }
size_t MsRead(void* b, size_t e, size_t c, intptr_t s) { return MemStream_Read(b, e, c, M(s)); }
int MsEof(intptr_t s) { return MemStream_Eof(M(s)); }
// A memory read is finished when it returns, so there is never one to wait for.
int MsIdle(intptr_t) { return 1; }
int MsClose(intptr_t s) { return MemStream_Close(M(s)); }

// Filled by position: the order here must match the fields of StreamDataFuncs.
const StreamDataFuncs kFileFuncs = {FsTell, FsSeek, FsRead, FsEof, FsIdle, FsClose};
const StreamDataFuncs kMemFuncs = {MsTell, MsSeek, MsRead, MsEof, MsIdle, MsClose};

}  // namespace

int File_SetStreamFunctions(const StreamFunctionTable* table) {
  const StreamFunctionTable* t = table ? table : Archive_GetStreamFunctionTable();
  // Every slot must be filled; missing slots keep the archive-aware operation.
  const StreamFunctionTable* d = Archive_GetStreamFunctionTable();
  g_table = *t;
#define DD_FILL(slot) \
  if (!g_table.slot) g_table.slot = d->slot
  DD_FILL(Open);
  DD_FILL(Close);
  DD_FILL(Tell);
  DD_FILL(Seek);
  DD_FILL(Read);
  DD_FILL(Eof);
  DD_FILL(IdleCheck);
  DD_FILL(ChangeDir);
  DD_FILL(FindFirst);
  DD_FILL(FindNext);
  DD_FILL(FindClose);
#undef DD_FILL
  // The two directory slots are filled as a pair. If only GetDirSized were missing and got filled
  // in, File_GetCurrentDir would prefer it and pass over the caller's own GetDir.
  if (!g_table.GetDir && !g_table.GetDirSized) {
    g_table.GetDir = d->GetDir;
    g_table.GetDirSized = d->GetDirSized;
  }
  g_tableSet = true;
  return 0;
}

// Points at the live table, so a later File_SetStreamFunctions shows through a pointer handed out
// earlier.
const StreamFunctionTable* File_GetStreamOps() { return &Ops(); }

int FileStream_Open(const char16_t* path, int useCache, int blockRead, int asyncRead) {
  return Ops().Open(path, useCache, blockRead, asyncRead);
}
int FileStream_Close(int stream) { return Ops().Close(stream); }
int64_t FileStream_Tell(int stream) { return Ops().Tell(stream); }
int FileStream_Seek(int stream, int64_t offset, int origin) { return Ops().Seek(stream, offset, origin); }
size_t FileStream_Read(void* buffer, size_t elementSize, size_t count, int stream) {
  return Ops().Read(buffer, elementSize, count, stream);
}
int FileStream_Eof(int stream) { return Ops().Eof(stream); }
int FileStream_IdleCheck(int stream) { return Ops().IdleCheck(stream); }

int File_SetCurrentDir(const char16_t* path) { return Ops().ChangeDir(path); }

int File_GetCurrentDir(char16_t* buffer, size_t sizeBytes) {
  if (!buffer || sizeBytes < sizeof(char16_t)) return -1;
  const StreamFunctionTable& t = Ops();
  if (t.GetDirSized) return t.GetDirSized(buffer, sizeBytes);
  // The unsized slot writes up to 1,024 units.
  if (sizeBytes >= 2048) return t.GetDir(buffer);
  // A buffer below 2048 bytes cannot take the 1,024 units directly, so the path is fetched here
  // and copied only if it fits.
  char16_t tmp[1024];
  if (t.GetDir(tmp) != 0) return -1;
  size_t n = 0;
  while (n < 1023 && tmp[n]) ++n;
  // A path of 20 units needs 42 bytes with its terminator; a 40-byte buffer gets an empty string
  // and -1, not a shortened path.
  if ((n + 1) * sizeof(char16_t) > sizeBytes) {
    buffer[0] = 0;
    return -1;
  }
  std::memcpy(buffer, tmp, n * sizeof(char16_t));
  buffer[n] = 0;
  return 0;
}

const StreamDataFuncs* File_GetFileStreamFuncs() { return &kFileFuncs; }
const StreamDataFuncs* File_GetMemStreamFuncs() { return &kMemFuncs; }

// The bytes are borrowed, not copied, and must outlive the stream. Null data is accepted only with
// size 0. The position and end flag start at zero from the cleared allocation.
MemStream* MemStream_Open(const void* data, int64_t size) {
  if (size < 0 || (!data && size > 0)) return nullptr;
  auto* m = static_cast<MemStream*>(DD_CALLOC(sizeof(MemStream)));
  if (!m) return nullptr;
  m->data = static_cast<const uint8_t*>(data);
  m->size = size;
  return m;
}

// Frees the stream record only; the data stays with its owner.
int MemStream_Close(MemStream* stream) {
  if (!stream) return -1;
  DD_FREE(stream);
  return 0;
}

int64_t MemStream_Tell(MemStream* stream) { return stream ? stream->position : -1; }

int MemStream_Seek(MemStream* stream, int64_t offset, int origin) {
  if (!stream) return -1;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = stream->position; break;
    case 2: base = stream->size; break;
    default:
      // An unknown origin rewinds to the start, whatever the offset.
      base = 0;
      offset = 0;
      break;
  }
  int64_t pos;
  if (__builtin_add_overflow(base, offset, &pos)) pos = offset < 0 ? 0 : stream->size;
  // The position is clamped, not refused: in 100 bytes, moving 20 on from 90 lands on 100 and
  // still returns 0.
  if (pos < 0) pos = 0;
  if (pos > stream->size) pos = stream->size;
  stream->position = pos;
  // Seeking to the very end does not count as end of file; only a read attempted there raises the
  // flag.
  stream->endFlag = 0;
  return 0;
}

size_t MemStream_Read(void* buffer, size_t elementSize, size_t count, MemStream* stream) {
  if (!stream || elementSize == 0) return 0;
  if (stream->position >= stream->size) {
    stream->endFlag = 1;
    return 0;
  }
  if (count == 0) return 0;  // asked for nothing: nothing is written
  const uint64_t remain = static_cast<uint64_t>(stream->size - stream->position);
  const uint64_t whole = remain / elementSize;
  // With 10 bytes left, elements of 4 and a count of 5, two elements (8 bytes) are read. The next
  // read finds 2 bytes, copies them and returns 1. Limiting the count first also keeps the
  // multiplication below from overflowing.
  if (count > whole) count = static_cast<size_t>(whole);
  size_t bytes;
  size_t result;
  if (count == 0) {
    bytes = static_cast<size_t>(remain);  // a last partial element
    result = 1;
  } else {
    bytes = count * elementSize;
    result = count;
  }
  std::memcpy(buffer, stream->data + stream->position, bytes);
  stream->position += static_cast<int64_t>(bytes);
  stream->endFlag = 0;
  return result;
}

int MemStream_Eof(MemStream* stream) { return (stream && stream->endFlag) ? -1 : 0; }

}  // namespace DaDor
