/*
 * Keeps decoded pictures behind handles so that their dots can be read from main memory. A load
 * makes the handle first, then fills its image either at once or in a queued job; both ways meet
 * in SoftImage_LoadStep. While a job is pending the handle's loading count is above zero, and
 * Usable turns the handle away unless the worker flag is given. SoftImage_Initialize must have
 * registered the handle type first: until then the shared g_setUp flag makes loads, reads and
 * SoftImage_Delete fail.
 */
#include "lib/image/soft_image.h"

#include <atomic>
#include <string>

#include "lib/base/async_load.h"
#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/file_path.h"
#include "lib/base/library.h"
#include "lib/base/memory.h"
#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "lib/image/image_load.h"

namespace DaDor {
namespace {

std::atomic<int> g_setUp{0};

// Registered with the handle type as its delete callback; the cast holds because the header is the
// first member of SOFTIMAGE_HANDLE.
int DeleteEntry(HandleEntryHeader* record) {
  BaseImage_Release(&reinterpret_cast<SOFTIMAGE_HANDLE*>(record)->image);
  return 0;
}

// The entry of a usable handle; with workerFlag a handle that is still
// loading is accepted (the worker filling it asks).
SOFTIMAGE_HANDLE* Usable(int handle, bool workerFlag) {
  if (!g_setUp.load() || handle < 0 || Handle_TypeOf(handle) != kHandleTypeSoftImage) return nullptr;
  if (Handle_IndexOf(handle) >= kSoftImageMax) return nullptr;
  auto* e = Handle_GetEntryAs<SOFTIMAGE_HANDLE>(handle);
  if (!e) return nullptr;
  if (!workerFlag && e->header.asyncLoadCount != 0) return nullptr;
  return e;
}

}  // namespace

int SoftImage_Initialize() {
  if (g_setUp.load()) return -1;
  if (Handle_InitTypeManager(kHandleTypeSoftImage, sizeof(SOFTIMAGE_HANDLE), kSoftImageMax, nullptr, DeleteEntry,
                             u"SoftImage") != 0)
    return -1;
  g_setUp.store(1);
  return 0;
}

int SoftImage_Terminate() {
  if (!g_setUp.load()) return -1;
  // Cleared first, so that Usable and SoftImage_LoadCore already refuse while the type is being
  // removed.
  g_setUp.store(0);
  Handle_TermTypeManager(kHandleTypeSoftImage);
  return 0;
}

int SoftImage_DeleteAll() { return Handle_DeleteAllOfType(kHandleTypeSoftImage, nullptr); }

const LibraryModule* SoftImage_Module() {
  static const LibraryModule module = {
      "soft_image",
      kStageGraphics,
      0,
      kEndSoftImages,
      SoftImage_Initialize,
      [] {
        SoftImage_DeleteAll();
        SoftImage_Terminate();
        return 0;
      },
      nullptr,
      nullptr,
      nullptr,
  };
  return &module;
}

int SoftImage_LoadFile(const char* path) {
  if (!path) return -1;
  const int cur = Base_GetCurrentCharCode();
  const int wide = Base_GetWideCharCode();
  const int n = CharCode_StrLength(cur, path);
  if (n < 0) return -1;
  char16_t stackBuffer[512];
  char16_t* buffer = stackBuffer;
  const size_t bytes = static_cast<size_t>(n) * 2 + 32;
  // A length of 496 still fits the 512 units on the stack; 497 takes 1026 bytes from the heap.
  if (n + 16 > 512) {
    buffer = static_cast<char16_t*>(DD_ALLOC(bytes));
    if (!buffer) return -1;
  }
  CharCode_ConvertString(path, cur, buffer, static_cast<int>(n + 16 > 512 ? bytes : sizeof(stackBuffer)), wide);
  const int result = SoftImage_LoadCore(buffer, System_IsAsyncLoadOn());
  if (buffer != stackBuffer) DD_FREE(buffer);
  return result;
}

int SoftImage_LoadCore(const char16_t* path, int async) {
  if (!g_setUp.load() || !path) return -1;
  Window_WaitWhileInactive();  // returns at once when running inactive is allowed
  const int handle = Handle_Add(kHandleTypeSoftImage, async ? 1 : 0, -1);
  if (handle < 0) return -1;
  if (!async) {
    if (SoftImage_LoadStep(handle, path, 0) == 0) return handle;
    Handle_Delete(handle);
    return -1;
  }
  // Made full now, since the current folder may have changed by the time the job runs.
  char16_t full[1024];
  if (File_ConvertFullPath(path, full, sizeof(full), nullptr) != 0) {
    Handle_Delete(handle);
    return -1;
  }
  int size = 0;
  // With a null target the pack calls only add up the size. The same two calls then write the
  // data, and SoftImage_LoadJob must unpack in the same order: handle, then path.
  if (ASyncLoad_PackInt(nullptr, &size, handle) != 0 || ASyncLoad_PackString(nullptr, &size, full) != 0) {
    Handle_Delete(handle);
    return -1;
  }
  ASyncLoadJob* job = ASyncLoad_AllocJob(size);
  if (!job) {
    Handle_Delete(handle);
    return -1;
  }
  job->process = SoftImage_LoadJob;
  int offset = 0;
  ASyncLoad_PackInt(job->param(), &offset, handle);
  ASyncLoad_PackString(job->param(), &offset, full);
  // The handle was made with its loading count already raised, so it is
  // never usable before the job has lowered it.
  if (ASyncLoad_AddJob(job) != 0) {
    ASyncLoad_FreeJob(job);
    Handle_DecAsyncLoadCount(handle);
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

int SoftImage_LoadStep(int handle, const char16_t* path, int workerFlag) {
  SOFTIMAGE_HANDLE* e = Usable(handle, workerFlag != 0);
  if (!e) return -1;
  return BaseImage_LoadFile(path, &e->image, 0) == 0 ? 0 : -1;
}

int SoftImage_LoadJob(ASyncLoadJob* job) {
  int offset = 0;
  const int handle = ASyncLoad_UnpackInt(job->param(), &offset);
  std::u16string path;
  ASyncLoad_UnpackString(job->param(), &offset, &path);
  const int loaded = SoftImage_LoadStep(handle, path.c_str(), 1);
  // Lowered before the delete below, since SoftImage_Delete refuses a handle whose count is not
  // zero. After a failed load the handle the caller already holds simply stops being usable.
  const int lowered = Handle_DecAsyncLoadCount(handle);
  if (loaded != 0) return SoftImage_Delete(handle);
  return lowered;
}

int SoftImage_Delete(int handle) {
  // A handle that is still loading is refused, so this call cannot free an image that a job is
  // filling.
  if (!Usable(handle, false)) return -1;
  return Handle_Delete(handle);
}

int SoftImage_ReadColor(int handle, int x, int y, int* r, int* g, int* b, int* a) {
  SOFTIMAGE_HANDLE* e = Usable(handle, false);
  if (!e) return -1;
  return BaseImage_GetDotRgba(&e->image, x, y, r, g, b, a);
}

}  // namespace DaDor
