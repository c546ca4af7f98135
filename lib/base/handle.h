// Typed handles: every object the library hands out (graph, sound, font,
// movie, file, ...) is a LibHandle naming a record owned by the manager of
// its type.
//
// LibHandle bits: 31 always 0 (-1 means none or failure), 26-30 the type,
// 16-25 a check number copied from the record (0-1022, so a stale handle
// whose slot was reused fails), 0-15 the index into the type's table.
//
// Every record starts with a HandleEntryHeader; the type's own fields follow.
// A record that asynchronous jobs still work on is not freed under them: a
// delete either waits for them (serving the workers' main-thread requests
// meanwhile) or is recorded in deleteRequested and carried out by the last
// Handle_DecAsyncLoadCount.
#pragma once
#include <cstdint>

#include "lib/base/critsect.h"

namespace DaDor {

constexpr int kHandleTypeCount = 32;
constexpr int kHandleCheckMax = 1022;
constexpr int kHandleTypeShift = 26;
constexpr int kHandleTypeBits = 0x7C000000;
constexpr int kHandleCheckBits = 0x03FF0000;
constexpr int kHandleIndexBits = 0x0000FFFF;

// The handle types of this program (type number; capacity in comments).
enum : int {
  kHandleTypeGraph = 1,                  // "Graph", 32,768
  kHandleTypeSoftImage = 2,              // "SoftImage", 8,192
  kHandleTypeSound = 3,                  // "Sound", 32,768
  kHandleTypeSoftSound = 4,              // "SoftSound", 8,192
  kHandleTypeMusic = 5,                  // "Music", 256
  kHandleTypeMovie = 6,                  // "Movie", 100
  kHandleTypeMask = 7,                   // "Mask", 512
  kHandleTypeFont = 8,                   // "Font", 40
  kHandleTypeShader = 12,                // "Shader", 4,096
  kHandleTypeModelBase = 13,             // "ModelBase", 32,768
  kHandleTypeModel = 14,                 // "Model", 32,768
  kHandleTypeVertexBuffer = 15,          // "VertexBuffer", 16,384
  kHandleTypeIndexBuffer = 16,           // "IndexBuffer", 16,384
  kHandleTypeFile = 17,                  // "File", 32,768
  kHandleTypeShadowMap = 18,             // "ShadowMap", 8,192
  kHandleTypeShaderConstantBuffer = 19,  // "ShaderConstantBuffer", 8,192
};

inline int Handle_TypeOf(int handle) { return (handle >> kHandleTypeShift) & 31; }
inline int Handle_IndexOf(int handle) { return handle & kHandleIndexBits; }
inline int Handle_CheckOf(int handle) { return (handle & kHandleCheckBits) >> 16; }

struct HandleListNode {
  int handle;
  void* record;
  HandleListNode* prev;
  HandleListNode* next;
};

struct HandleEntryHeader {
  int checkNumber;
  int handle;
  int allocSize;
  int* deleteNotify;  // set to -1 when the record is deleted
  int asyncLoadCount;
  int asyncResult;
  int asyncJobIndex;  // -1 when none is known
  int deleteRequested;
  HandleListNode listNode;
};

using HandleInitCallback = void (*)(HandleEntryHeader* record);
// Returning 1 keeps the record: the deletion stops there.
using HandleDeleteCallback = int (*)(HandleEntryHeader* record);
// Non-zero keeps the record out of a Handle_DeleteAllOfType sweep.
using HandleFilter = int (*)(HandleEntryHeader* record);

int Handle_InitTypeManager(int type, int entrySize, int maxCount, HandleInitCallback initCallback,
                           HandleDeleteCallback deleteCallback, const char16_t* name);
int Handle_TermTypeManager(int type);
// A new record (zero-filled, entrySize bytes) and its handle, or -1. With
// `async` the record starts with asyncLoadCount 1. `wantedHandle` (or -1)
// asks for its index and gives its check number.
int Handle_Add(int type, int async, int wantedHandle);
int Handle_Delete(int handle);
int Handle_DeleteAllOfType(int type, HandleFilter filter);
// The record of a valid handle, else null. Takes no lock: for callers that
// own the record.
HandleEntryHeader* Handle_GetEntry(int handle);
template <class T>
T* Handle_GetEntryAs(int handle) {
  return reinterpret_cast<T*>(Handle_GetEntry(handle));
}
int Handle_SetDeleteNotify(int handle, int* notify);
// Moves the record to a block of `newSize` bytes (contents kept up to the
// smaller size); refused (-1) while asynchronous jobs work on it.
int Handle_ResizeEntry(int handle, int newSize);
int Handle_IncAsyncLoadCount(int handle, int jobIndex);
int Handle_DecAsyncLoadCount(int handle);
// A job that failed asks for its handle to go: the record is deleted when
// its load count reaches 0, in the same step, so a waiter never sees the
// load finished with the failed record still there.
int Handle_RequestDeleteAfterLoad(int handle);
int Handle_IsAsyncLoading(int handle);
int Handle_WaitAsyncLoad(int handle);

// Private lists of handles kept by modules: an empty list is two sentinels
// {-1, null} linked to each other; insertion links directly after `after`.
int HandleList_Init(HandleListNode* head, HandleListNode* tail);
int Handle_ListInsert(HandleListNode* after, HandleListNode* node, int handle, void* record);
int Handle_ListRemove(HandleListNode* node);

// Live records of a type (0 when not set up), and the list of them (newest
// first, from the returned head sentinel to a sentinel with handle -1).
int Handle_GetCount(int type);
HandleListNode* Handle_GetListHead(int type);
// The type's lock, for modules that walk its records.
int Handle_LockType(int type, const char* path, int line);
int Handle_UnlockType(int type);

}  // namespace DaDor
