// `File` handles, size queries and the engine's archive setters.
#include "lib/base/file.h"

#include <cstring>
#include <string>

#include "lib/base/archive.h"
#include "lib/base/file_path.h"
#include "lib/base/handle.h"
#include "lib/base/log.h"

namespace DaDor {
namespace {

struct FileRecord {
  HandleEntryHeader header;
  int kind;  // 0: opened through the stream-function table
  StreamDataFuncs funcs;
  int stream;
  int streamToClose;
};

bool g_fileInitialized = false;

void InitRecord(HandleEntryHeader*) {}

int DeleteRecord(HandleEntryHeader* h) {
  auto* r = reinterpret_cast<FileRecord*>(h);
  if (r->streamToClose) {
    File_GetStreamOps()->Close(r->streamToClose);
    r->streamToClose = 0;
  }
  return 0;
}

int OpenStep(int handle, const char16_t* path, int asyncRead, bool fromJob) {
  auto* r = Handle_GetEntryAs<FileRecord>(handle);
  if (!r) return -1;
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

int File_OpenCore(const char16_t* path, int asyncRead, int /*asyncLoad*/) {
  // Asynchronous loading is never switched on in this program; opens run now.
  if (!path) return 0;
  if (!g_fileInitialized) File_Initialize();
  int handle = Handle_Add(kFileHandleType, 0, -1);
  if (handle == -1) return 0;
  if (OpenStep(handle, path, asyncRead, false) == 0) return handle;
  Handle_Delete(handle);
  return 0;
}

int File_OpenByName(const char* pathSjis, int asyncRead) {
  if (!pathSjis) return 0;
  std::u16string wide = File_SjisToUtf16(pathSjis);
  return File_OpenCore(wide.c_str(), asyncRead, 0);
}

long long File_Read(void* buffer, size_t size, int fileHandle) {
  auto* r = Handle_GetEntryAs<FileRecord>(fileHandle);
  if (!r || Handle_TypeOf(fileHandle) != kFileHandleType) return -1;
  if (Handle_IsAsyncLoading(fileHandle) != 0) return -1;
  if (size == 0) return 0;
  return static_cast<long long>(r->funcs.Read(buffer, 1, size, r->stream));
}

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
  std::u16string wide = File_SjisToUtf16(pathSjis);
  return File_GetSizeByNameW(wide.c_str());
}

int Archive_SetExtension(const char* extension) {
  if (!extension) return Archive_SetExtensionW(nullptr);
  std::u16string wide = File_SjisToUtf16(extension);
  if (wide.size() >= 1024) wide.clear();
  return Archive_SetExtensionW(wide.c_str());
}

}  // namespace DaDor
