#include "lib/graphics/backends/gl3/gl3_constants.h"

#include <cstring>
#include <mutex>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/backends/gl3/gl3_state.h"

namespace DaDor {

namespace {

// A ShaderConstantBuffer handle may be made on one thread while another is
// deleted: the list is guarded.
std::mutex g_lock;
Gl3UniformBuffer* g_head = nullptr;
int g_count = 0;

}  // namespace

Gl3UniformBuffer* Gl3UniformBuffer_Create(Gl3Api& gl, int size, int onWorker) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (size <= 0 || size % 16 != 0) {
    Log_AddTextWide(u"定数バッファのサイズは１６の倍数である必要があります\n");
    return nullptr;
  }
  auto* b = static_cast<Gl3UniformBuffer*>(
      Memory_AllocZero(sizeof(Gl3UniformBuffer) + 2 * static_cast<size_t>(size), "Gl3ConstBuf", __LINE__));
  if (!b) {
    Log_AddTextWide(u"定数バッファ情報を格納するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  b->size = size;
  b->data = reinterpret_cast<uint8_t*>(b + 1);
  b->sent = b->data + size;
  // GL's storage starts undefined: the zeroed copy goes up with the first
  // upload, even when every value written to it is a zero.
  b->dirty = 2;
  if (gl.CreateBuffer(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW, &b->buffer, onWorker) != 0) {
    Log_AddTextWide(u"定数バッファ用のバッファの作成に失敗しました\n");
    Memory_Free(b);
    return nullptr;
  }
  b->next = g_head;
  if (g_head) g_head->prev = b;
  g_head = b;
  ++g_count;
  return b;
}

void Gl3UniformBuffer_Release(Gl3Api& gl, Gl3UniformBuffer* b, Gl3StateCache* state) {
  if (!b) return;
  std::lock_guard<std::mutex> hold(g_lock);
  // A binding of the state cache that holds it goes first.
  if (state) state->ForgetUniformBuffer(b->buffer);
  gl.ReleaseBuffer(b->buffer);
  if (b->prev) b->prev->next = b->next;
  if (b->next) b->next->prev = b->prev;
  if (g_head == b) g_head = b->next;
  --g_count;
  Memory_Free(b);
}

void Gl3UniformBuffer_Upload(Gl3Api& gl, Gl3UniformBuffer* b) {
  if (!b || !b->dirty) return;
  const size_t bytes = static_cast<size_t>(b->size);
  if (b->dirty == 1 && std::memcmp(b->data, b->sent, bytes) == 0) {
    b->dirty = 0;
    return;
  }
  // Written whole into new storage: draws still to run keep the values
  // they were queued with, and the write does not wait for them.
  gl.BufferReplace(GL_UNIFORM_BUFFER, b->buffer, b->size, b->data);
  std::memcpy(b->sent, b->data, bytes);
  b->dirty = 0;
}

int Gl3UniformBuffer_Count() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_count;
}

}  // namespace DaDor
