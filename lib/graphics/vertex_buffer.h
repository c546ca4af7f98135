// Vertex and index buffers (handle types 15 "VertexBuffer" and 16
// "IndexBuffer"): device buffers whose contents are also kept in main
// memory, so that the back end can create them again after a device reset.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/base/handle.h"

namespace DaDor {

struct GraphBufferRecord {
  HandleEntryHeader header;
  int32_t elementType;  // vertex type; for index buffers 0 = 16-bit, 1 = 32-bit
  int32_t elementSize;  // bytes
  int32_t elementCount;
  void* data;          // elementCount x elementSize bytes, owned by the record
  void** deviceSlot;   // points at deviceBuffer
  void* deviceBuffer;  // the back end's buffer object, or null
};

constexpr int kVertexBufferMaxCount = 16384;
constexpr int kIndexBufferMaxCount = 16384;

int VertexBuffer_InitTypes();
int VertexBuffer_TermTypes();

// Makes a buffer handle of `type` (15 or 16) with a zeroed main-memory copy
// of count x size bytes; -1 on failure. The back end creates the device
// buffer itself.
int GraphBuffer_Create(int type, int elementType, int elementSize, int elementCount);
GraphBufferRecord* GraphBuffer_GetRecord(int type, int handle);

// Copies count elements from `first` on: the device first, then the
// main-memory copy. -1 for a bad handle, a range outside the buffer or a
// failed upload (the copy is then unchanged).
int VertexBuffer_SetData(int first, const void* data, int count, int handle);
int IndexBuffer_SetData(int first, const void* data, int count, int handle);

}  // namespace DaDor
