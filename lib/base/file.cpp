// `File` handles, size queries and the engine's archive setters.
#include "lib/base/file.h"

#include <cstring>
#include <string>

#include "lib/base/archive.h"
#include "lib/base/async_load.h"
#include "lib/base/file_path.h"
#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/base/system.h"

namespace DaDor {
namespace {

// The header must stay the first member: handle code passes a HandleEntryHeader pointer that is
// cast back to the whole record.
struct FileRecord {
  HandleEntryHeader header;
  int kind;  // 0: opened through the stream-function table
  StreamDataFuncs funcs;
  int stream;
  int streamToClose;
};

bool g_fileInitialized = false;

// Sets no field, so a new record must arrive zeroed: OpenStep accepts only kind 0, and
// DeleteRecord reads streamToClose even when no open succeeded.
void InitRecord(HandleEntryHeader*) {}

int DeleteRecord(HandleEntryHeader* h) {
  auto* r = reinterpret_cast<FileRecord*>(h);
  if (r->streamToClose) {
    File_GetStreamOps()->Close(r->streamToClose);
    r->streamToClose = 0;
  }
  return 0;
}

// The open itself, run by the caller or by a queued job. On failure the record is left unchanged
// and the handle still exists; deleting it is up to the caller.
int OpenStep(int handle, const char16_t* path, int asyncRead, bool fromJob) {
  auto* r = Handle_GetEntryAs<FileRecord>(handle);
  if (!r) return -1;
  // A queued open still has its own count raised here, so only direct calls refuse a busy handle.
  if (!fromJob && r->header.asyncLoadCount != 0) return -1;
  if (r->kind != 0) return -1;
  int s = File_GetStreamOps()->Open(path, 0, 1, asyncRead);
  if (s == 0) return -1;
  r->stream = s;
  r->streamToClose = s;
  r->funcs = *File_GetFileStreamFuncs();
  return 0;
}

}  // namespace

int File_Initialize() {
  if (g_fileInitialized) return -1;
  Log_AddTextWide(u"ファイルアクセス処理の初期化...");
  if (Handle_InitTypeManager(kFileHandleType, sizeof(FileRecord), kFileHandleCapacity, InitRecord, DeleteRecord,
                             u"File") != 0)
    return -1;
  g_fileInitialized = true;
  Log_AddTextWide(u"成功\n");
  return 0;
}

int File_Terminate() {
  if (!g_fileInitialized) return -1;
  Handle_DeleteAllOfType(kFileHandleType, nullptr);
  Handle_TermTypeManager(kFileHandleType);
  g_fileInitialized = false;
  return 0;
}

namespace {

// Records the queued job on the handle so that deleting the handle can drop
// the job while it waits. The count was raised before the job was queued, so
// a worker that finishes first never lowers it below zero.
void NoteJob(int handle, int jobIndex) {
  Handle_LockType(kFileHandleType, __FILE__, __LINE__);
  if (HandleEntryHeader* h = Handle_GetEntry(handle))
    if (h->asyncLoadCount > 0) h->asyncJobIndex = jobIndex;
  Handle_UnlockType(kFileHandleType);
}

// Unpacks in the order QueueOpen packed: handle, path, asyncRead. The handle has already been
// given out by then, so a failed open shows as that handle being deleted.
int OpenJob(ASyncLoadJob* job) {
  int off = 0;
  const void* p = job->param();
  int handle = ASyncLoad_UnpackInt(p, &off);
  std::u16string path;
  ASyncLoad_UnpackString(p, &off, &path);
  int asyncRead = ASyncLoad_UnpackInt(p, &off);
  int r = OpenStep(handle, path.c_str(), asyncRead, true);
  Handle_DecAsyncLoadCount(handle);
  if (r != 0) Handle_Delete(handle);
  return r;
}

int ReadJob(ASyncLoadJob* job) {
  int off = 0;
  const void* p = job->param();
  int handle = ASyncLoad_UnpackInt(p, &off);
  int n = 0;
  const void* b = ASyncLoad_UnpackBlock(p, &off, &n);
  void* buffer = nullptr;
  size_t size = 0;
  // A block of another size leaves buffer null: the read is skipped, but the count below still
  // comes down.
  if (n == sizeof buffer + sizeof size) {
    std::memcpy(&buffer, b, sizeof buffer);
    std::memcpy(&size, static_cast<const char*>(b) + sizeof buffer, sizeof size);
  }
  auto* r = Handle_GetEntryAs<FileRecord>(handle);
  // Stored before the count is lowered, so that whoever sees the count at zero finds the result in
  // place.
  if (r && buffer) r->header.asyncResult = static_cast<int>(r->funcs.Read(buffer, 1, size, r->stream));
  Handle_DecAsyncLoadCount(handle);
  return 0;
}

// Queues the open of `handle`; false when it cannot be queued.
bool QueueOpen(int handle, const char16_t* path, int asyncRead) {
  std::u16string full;
  // Made full before the job is queued, so the job does not depend on the current directory when
  // it runs.
  if (!File_MakeFullPath(path, &full)) return false;
  int size = 0;
  // With a null target the pack calls only add up the bytes needed; the second pass must pack the
  // same values in the same order.
  if (ASyncLoad_PackInt(nullptr, &size, handle) != 0 || ASyncLoad_PackString(nullptr, &size, full.c_str()) != 0 ||
      ASyncLoad_PackInt(nullptr, &size, asyncRead) != 0)
    return false;
  ASyncLoadJob* job = ASyncLoad_AllocJob(size);
  if (!job) return false;
  int off = 0;
  ASyncLoad_PackInt(job->param(), &off, handle);
  ASyncLoad_PackString(job->param(), &off, full.c_str());
  ASyncLoad_PackInt(job->param(), &off, asyncRead);
  job->process = OpenJob;
  if (ASyncLoad_AddJob(job) != 0) {
    ASyncLoad_FreeJob(job);
    return false;
  }
  NoteJob(handle, job->index);
  return true;
}

}  // namespace

// Returns a handle or 0. With asyncLoad set, a handle means only that the open was queued; it can
// still fail later in OpenJob.
int File_OpenCore(const char16_t* path, int asyncRead, int asyncLoad) {
  if (!path) return 0;
  if (!g_fileInitialized) File_Initialize();
  // Queued opens start with the async count raised, before the job exists.
  int handle = Handle_Add(kFileHandleType, asyncLoad ? 1 : 0, -1);
  if (handle == -1) return 0;
  if (asyncLoad) {
    if (QueueOpen(handle, path, asyncRead)) return handle;
    // No job will run to lower the count that Handle_Add started with, so it is undone here.
    Handle_DecAsyncLoadCount(handle);
  } else if (OpenStep(handle, path, asyncRead, false) == 0) {
    return handle;
  }
  Handle_Delete(handle);
  return 0;
}

int File_OpenByName(const char* pathSjis, int asyncRead) {
  if (!pathSjis) return 0;
  std::u16string wide = File_CurrentCodeToUtf16(pathSjis);
  return File_OpenCore(wide.c_str(), asyncRead, System_IsAsyncLoadOn() ? 1 : 0);
}

// Reads at once or queues the read, as the global setting says. A queued read returns 0 for
// accepted, not for end of file.
long long File_Read(void* buffer, size_t size, int fileHandle) {
  auto* r = Handle_GetEntryAs<FileRecord>(fileHandle);
  if (!r || Handle_TypeOf(fileHandle) != kFileHandleType) return -1;
  if (Handle_IsAsyncLoading(fileHandle) != 0) return -1;
  if (!System_IsAsyncLoadOn()) {
    if (size == 0) return 0;
    return static_cast<long long>(r->funcs.Read(buffer, 1, size, r->stream));
  }
  // Queued: the bytes read arrive in the record's asyncResult.
  char block[sizeof buffer + sizeof size];
  // Only the address and size travel with the job, so the caller's buffer must stay alive until
  // the job has run.
  std::memcpy(block, &buffer, sizeof buffer);
  std::memcpy(block + sizeof buffer, &size, sizeof size);
  int paramSize = 0;
  ASyncLoad_PackInt(nullptr, &paramSize, fileHandle);
  ASyncLoad_PackBlock(nullptr, &paramSize, block, sizeof block);
  ASyncLoadJob* job = ASyncLoad_AllocJob(paramSize);
  if (!job) return -1;
  int off = 0;
  ASyncLoad_PackInt(job->param(), &off, fileHandle);
  ASyncLoad_PackBlock(job->param(), &off, block, sizeof block);
  job->process = ReadJob;
  Handle_IncAsyncLoadCount(fileHandle, -1);
  if (ASyncLoad_AddJob(job) != 0) {
    Handle_DecAsyncLoadCount(fileHandle);
    ASyncLoad_FreeJob(job);
    return -1;
  }
  NoteJob(fileHandle, job->index);
  return 0;
}

int64_t File_GetSize(int fileHandle) {
  auto* r = Handle_GetEntryAs<FileRecord>(fileHandle);
  if (!r || Handle_TypeOf(fileHandle) != kFileHandleType || Handle_IsAsyncLoading(fileHandle) != 0) return -1;
  // The size is found by seeking to the end and back: at position 100 of a 4,096-byte file it
  // returns 4,096 and leaves the position at 100. If the way back fails, the result is -1.
  const int64_t at = r->funcs.Tell(r->stream);
  if (at < 0 || r->funcs.Seek(r->stream, 0, 2) != 0) return -1;
  const int64_t size = r->funcs.Tell(r->stream);
  return r->funcs.Seek(r->stream, at, 0) == 0 ? size : -1;
}

// Opens a stream of its own, closed again whether or not the seek works, and reports -1 when the
// end cannot be reached.
int64_t File_GetSizeByNameW(const char16_t* path) {
  const StreamFunctionTable* t = File_GetStreamOps();
  int s = t->Open(path, 0, 1, 0);
  if (s == 0) return -1;
  int64_t size = -1;
  if (t->Seek(s, 0, 2) == 0) size = t->Tell(s);
  t->Close(s);
  return size;
}

int64_t File_GetSizeByName(const char* pathSjis) {
  if (!pathSjis) return -1;
  std::u16string wide = File_CurrentCodeToUtf16(pathSjis);
  return File_GetSizeByNameW(wide.c_str());
}

int Archive_SetExtension(const char* extension) {
  if (!extension) return Archive_SetExtensionW(nullptr);
  std::u16string wide = File_CurrentCodeToUtf16(extension);
  // An extension of 1,023 UTF-16 units is the longest passed on; a longer one becomes an empty
  // string instead of being cut.
  if (wide.size() >= 1024) wide.clear();
  return Archive_SetExtensionW(wide.c_str());
}

}  // namespace DaDor
