/*
 * Keeps vertex and index buffers as entries of two handle types that share one record layout and
 * one pair of init and delete callbacks. Both types are registered together or not at all.
 * Creating a buffer sets up just the zeroed main-memory copy; uploads of either type run through
 * one routine that writes the device first and the copy second, so a refused upload leaves the
 * copy as it was.
 */
#include "lib/graphics/vertex_buffer.h"

#include <cstring>

#include "lib/base/memory.h"
#include "lib/graphics/device.h"

namespace DaDor {

namespace {

// The cast relies on header being the first member of the record. deviceSlot points into the
// record itself, so it holds only while the record stays at its address.
void BufferInit(HandleEntryHeader* header) {
  GraphBufferRecord* b = reinterpret_cast<GraphBufferRecord*>(header);
  b->deviceSlot = &b->deviceBuffer;
}

int BufferDelete(HandleEntryHeader* header) {
  GraphBufferRecord* b = reinterpret_cast<GraphBufferRecord*>(header);
  GraphicsDevice_ReleaseBufferHandle(b);
  b->deviceBuffer = nullptr;
  // The record owns its main-memory copy.
  Memory_Free(b->data);
  b->data = nullptr;
  return 0;
}

bool g_up = false;

int SetData(int type, int first, const void* data, int count, int handle) {
  GraphBufferRecord* b = GraphBuffer_GetRecord(type, handle);
  if (!b || b->header.asyncLoadCount > 0) return -1;
  // The sum is made in 64 bits so that it cannot wrap. With 100 elements, first 90 and count 10
  // pass, while count 11 is refused.
  if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > b->elementCount) return -1;
  // An empty range inside the buffer succeeds before data is looked at, so data may be null here.
  if (count == 0) return 0;
  if (!data || !b->data) return -1;
  const int r = type == kHandleTypeVertexBuffer ? GraphicsDevice_SetVertexBufferData(b, first, data, count)
                                                : GraphicsDevice_SetIndexBufferData(b, first, data, count);
  if (r < 0) return -1;
  // The record is looked up again after the device call, so a handle that no longer resolves ends
  // in -1 instead of a write through the earlier pointer.
  b = GraphBuffer_GetRecord(type, handle);
  if (!b) return -1;
  std::memcpy(static_cast<uint8_t*>(b->data) + static_cast<size_t>(first) * b->elementSize, data,
              static_cast<size_t>(count) * b->elementSize);
  return 0;
}

}  // namespace

int VertexBuffer_InitTypes() {
  if (g_up) return 0;
  if (Handle_InitTypeManager(kHandleTypeVertexBuffer, sizeof(GraphBufferRecord), kVertexBufferMaxCount, BufferInit,
                             BufferDelete, u"VertexBuffer") < 0)
    return -1;
  if (Handle_InitTypeManager(kHandleTypeIndexBuffer, sizeof(GraphBufferRecord), kIndexBufferMaxCount, BufferInit,
                             BufferDelete, u"IndexBuffer") < 0) {
    // Undoing the first registration leaves g_up false with neither type registered, so a later
    // call can start over.
    Handle_TermTypeManager(kHandleTypeVertexBuffer);
    return -1;
  }
  g_up = true;
  return 0;
}

int VertexBuffer_TermTypes() {
  if (!g_up) return 0;
  Handle_TermTypeManager(kHandleTypeVertexBuffer);
  Handle_TermTypeManager(kHandleTypeIndexBuffer);
  g_up = false;
  return 0;
}

GraphBufferRecord* GraphBuffer_GetRecord(int type, int handle) {
  if (handle < 0 || Handle_TypeOf(handle) != type) return nullptr;
  if (type != kHandleTypeVertexBuffer && type != kHandleTypeIndexBuffer) return nullptr;
  return Handle_GetEntryAs<GraphBufferRecord>(handle);
}

int GraphBuffer_Create(int type, int elementType, int elementSize, int elementCount) {
  if (type != kHandleTypeVertexBuffer && type != kHandleTypeIndexBuffer) return -1;
  if (elementSize < 1 || elementCount < 1 || static_cast<int64_t>(elementSize) * elementCount > INT32_MAX) return -1;
  void* data = Memory_AllocZero(static_cast<size_t>(elementSize) * elementCount, "RoRezarada", __LINE__);
  if (!data) return -1;
  // The memory comes first, so a failed allocation leaves no handle to undo. Until the record
  // takes the pointer below, this function has to free it.
  const int h = Handle_Add(type, 0, -1);
  if (h < 0) {
    Memory_Free(data);
    return -1;
  }
  GraphBufferRecord* b = GraphBuffer_GetRecord(type, h);
  b->elementType = elementType;
  b->elementSize = elementSize;
  b->elementCount = elementCount;
  b->data = data;
  return h;
}

int VertexBuffer_SetData(int first, const void* data, int count, int handle) {
  return SetData(kHandleTypeVertexBuffer, first, data, count, handle);
}

int IndexBuffer_SetData(int first, const void* data, int count, int handle) {
  return SetData(kHandleTypeIndexBuffer, first, data, count, handle);
}

}  // namespace DaDor
