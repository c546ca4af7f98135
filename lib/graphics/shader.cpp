/*
 * Registers two handle types and makes shader handles whose device side lives in the active back
 * end. A creation reserves a handle first, then has the device build the shader either in place or
 * in a queued load job; a failure on either path gives the handle up again. The selection setters
 * accept handles that have finished loading, and the stored selection is plain file state without
 * a lock. Shader_InitTypes must have run before a creation can succeed, and Shader_TermTypes puts
 * the selection and the depth switch back to zero.
 */
#include "lib/graphics/shader.h"

#include <cstring>

#include "lib/base/async_load.h"
#include "lib/base/memory.h"
#include "lib/base/system.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state_hooks.h"
#include "lib/graphics/draw_state_record.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/transform.h"

namespace DaDor {

namespace {

bool g_typesUp = false;
int g_userVertex = 0;
int g_userFragment = 0;
int g_userTextures[kUserShaderTextureSlots] = {};

// The pointer leads into the record itself, so a bytewise copy of a record would still point at
// the first one's store.
void ShaderInit(HandleEntryHeader* header) {
  ShaderRecord* s = reinterpret_cast<ShaderRecord*>(header);
  s->backendData = s->backendStore;
}

// Drops the handle from the user selection first, so no later draw picks up a deleted shader.
int ShaderDelete(HandleEntryHeader* header) {
  ShaderRecord* s = reinterpret_cast<ShaderRecord*>(header);
  if (g_userVertex == header->handle) g_userVertex = 0;
  if (g_userFragment == header->handle) g_userFragment = 0;
  Memory_Free(s->code);
  s->code = nullptr;
  GraphicsDevice_ReleaseShader(s);
  return 0;
}

void ConstBufferInit(HandleEntryHeader* header) {
  ShaderConstBufferRecord* b = reinterpret_cast<ShaderConstBufferRecord*>(header);
  b->backendData = b->backendStore;
}

int ConstBufferDelete(HandleEntryHeader* header) {
  GraphicsDevice_ReleaseShaderConstBuffer(reinterpret_cast<ShaderConstBufferRecord*>(header));
  return 0;
}

// The parameters of a queued creation.
struct CreateJob {
  int handle;
  int kind;
  // Only the pointer is queued, not the bytes.
  const void* code;
  int size;
  int handOver;
};

int CreateJobBody(ASyncLoadJob* job) {
  CreateJob p;
  std::memcpy(&p, job->param(), sizeof p);
  const int r = GraphicsDevice_CreateShader(p.handle, p.kind, p.code, p.size, p.handOver, 1);
  // A failed creation takes its handle with it as the load ends.
  if (r < 0) Handle_RequestDeleteAfterLoad(p.handle);
  // Comes after the delete request, which has to be in place while the handle still counts as
  // loading.
  Handle_DecAsyncLoadCount(p.handle);
  return 0;
}

}  // namespace

int Shader_InitTypes() {
  if (g_typesUp) return 0;
  if (Handle_InitTypeManager(kHandleTypeShader, sizeof(ShaderRecord), kShaderMaxCount, ShaderInit, ShaderDelete,
                             u"Shader") < 0)
    return -1;
  if (Handle_InitTypeManager(kHandleTypeShaderConstantBuffer, sizeof(ShaderConstBufferRecord),
                             kShaderConstBufferMaxCount, ConstBufferInit, ConstBufferDelete,
                             u"ShaderConstantBuffer") < 0) {
    // Undoes the first registration, so a later call can start again from nothing.
    Handle_TermTypeManager(kHandleTypeShader);
    return -1;
  }
  g_typesUp = true;
  return 0;
}

int Shader_DeleteAll() {
  if (!g_typesUp) return 0;
  Handle_DeleteAllOfType(kHandleTypeShaderConstantBuffer, nullptr);
  Handle_DeleteAllOfType(kHandleTypeShader, nullptr);
  return 0;
}

int Shader_TermTypes() {
  if (!g_typesUp) return 0;
  Shader_DeleteAll();
  Handle_TermTypeManager(kHandleTypeShaderConstantBuffer);
  Handle_TermTypeManager(kHandleTypeShader);
  g_typesUp = false;
  g_userVertex = g_userFragment = 0;
  std::memset(g_userTextures, 0, sizeof g_userTextures);
  // Written directly, without the flush and dirty mark that DrawState_SetZBuffer3D performs.
  DrawStateZBuffer3D = 0;
  return 0;
}

ShaderRecord* ShaderHandle_GetRecord(int handle, int allowLoading) {
  // The type is checked before the entry is cast, so a handle of another type is never read as a
  // ShaderRecord.
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeShader) return nullptr;
  ShaderRecord* s = Handle_GetEntryAs<ShaderRecord>(handle);
  if (!s || (!allowLoading && s->header.asyncLoadCount > 0)) return nullptr;
  return s;
}

int Shader_CreateFromMemory(int kind, const void* code, int size, int handOver, int async, int onWorker) {
  // A refused creation still owns handed-over code.
  auto refuse = [&] {
    if (handOver) Memory_Free(const_cast<void*>(code));
    return -1;
  };
  if (!g_typesUp || !code || size <= 0) return refuse();
  if (GraphicsDevice_IsReady() != 1 || GraphicsDeviceCapabilities.libraryShaders != 1) return refuse();
  const int handle = Handle_Add(kHandleTypeShader, onWorker ? 1 : 0, -1);
  if (handle < 0) return refuse();
  // A caller already on a worker creates in place instead of queueing a second job.
  if (async && !onWorker) {
    ASyncLoadJob* job = ASyncLoad_AllocJob(static_cast<int>(sizeof(CreateJob)));
    if (!job) {
      Handle_Delete(handle);
      return refuse();
    }
    const CreateJob p{handle, kind, code, size, handOver};
    std::memcpy(job->param(), &p, sizeof p);
    job->process = CreateJobBody;
    // The count goes up before the job is queued: a worker may run it at once.
    Handle_IncAsyncLoadCount(handle, job->index);
    // Without a queued job nothing else would lower the count, so it is undone here before the
    // job, the handle and any handed-over code are released.
    if (ASyncLoad_AddJob(job) < 0) {
      Handle_DecAsyncLoadCount(handle);
      ASyncLoad_FreeJob(job);
      Handle_Delete(handle);
      return refuse();
    }
    return handle;
  }
  // Handed-over code goes with this call, so the failure path below returns -1 directly: refuse()
  // would free the buffer a second time.
  const int r = GraphicsDevice_CreateShader(handle, kind, code, size, handOver, onWorker);
  if (onWorker) Handle_DecAsyncLoadCount(handle);
  if (r < 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

int Shader_CreateFragmentShaderFromMemory(const void* code, int size) {
  // handOver is 0, so the buffer stays the caller's.
  return Shader_CreateFromMemory(0, code, size, 0, System_IsAsyncLoadOn(), 0);
}

namespace {

int SetUserShader(int handle, int wantVertex, int* selection) {
  if (handle <= 0) {
    *selection = 0;
    return 0;
  }
  const ShaderRecord* s = ShaderHandle_GetRecord(handle, 0);
  // Both sides are reduced to true or false: vertexFlag 1 with wantVertex 0 differs and gives -1.
  if (!s || (s->vertexFlag != 0) != (wantVertex != 0)) return -1;
  *selection = handle;
  return 0;
}

}  // namespace

int Shader_SetUserFragmentShader(int handle) { return SetUserShader(handle, 0, &g_userFragment); }
int Shader_SetUserVertexShader(int handle) { return SetUserShader(handle, 1, &g_userVertex); }

int Shader_SetUserTexture(int slot, int handle) {
  // The cast covers both ends in one test: slot -1 becomes 4294967295, which is not below 16.
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kUserShaderTextureSlots)) return -1;
  if (handle == -1) {
    g_userTextures[slot] = 0;
    return 0;
  }
  if (!GraphHandle_GetRecord(handle, 0) && !ShadowMapHandle_GetRecord(handle, 0)) return -1;
  g_userTextures[slot] = handle;
  return 0;
}

int Shader_GetUserFragmentShader() { return g_userFragment; }
int Shader_GetUserVertexShader() { return g_userVertex; }
int Shader_GetUserTexture(int slot) {
  // A slot out of range answers 0, the same as an empty one.
  return static_cast<unsigned>(slot) < static_cast<unsigned>(kUserShaderTextureSlots) ? g_userTextures[slot] : 0;
}

int DrawState_SetZBuffer3D(int flag) {
  if (flag == DrawStateZBuffer3D) return 0;
  // Batches already queued must be drawn under the old value, so the flush precedes the change.
  DrawState_FlushPending();
  DrawStateZBuffer3D = flag;
  DrawStateRecord.dirty = 1;
  return 0;
}

}  // namespace DaDor
