// Shader handles (handle type 12, "Shader"): one vertex or fragment shader
// made by the active back end from code in memory, with a copy of the code
// the back end keeps. The filter and blend device bodies are their users:
// they make fragment shaders from the back end's filter-shader archive.
// The type "ShaderConstantBuffer" (19) is registered beside it for device
// constant buffers.
//
// The user-shader selection (a vertex shader, a fragment shader and sixteen
// shader textures) is main-thread state read by the back ends' user-shader
// draws; the filter bodies set and restore it around their passes. The 3D
// depth-test switch lives here too.
#pragma once
#include <cstdint>

#include "lib/base/handle.h"
#include "lib/graphics/draw_state_record.h"

namespace DaDor {

constexpr int kShaderMaxCount = 4096;
constexpr int kShaderConstBufferMaxCount = 8192;
constexpr int kUserShaderTextureSlots = 16;

struct ShaderRecord {
  HandleEntryHeader header;
  int32_t vertexFlag;  // 1 vertex shader, 0 fragment shader (written by the back end)
  void* code;          // the back end's copy of the code, owned
  int32_t codeSize;
  void* backendData;  // points at backendStore (set by the type's initialisation)
  uintptr_t backendStore[4];
};

struct ShaderConstBufferRecord {
  HandleEntryHeader header;
  void* backendData;  // points at backendStore
  uintptr_t backendStore[4];
};

// Registers and removes the two handle types (the graphics layer's start and
// end); the end deletes every handle of type 19, then of type 12.
int Shader_InitTypes();
int Shader_TermTypes();
int Shader_DeleteAll();

// Makes a Shader handle from code: kind 0 a fragment shader, any other a
// vertex shader. With handOver the code buffer (allocated with Memory_Alloc)
// belongs to the callee, which frees it once the device shader was made or
// failed. With async (and not onWorker) the creation is queued as an
// asynchronous-load job and the handle, loading until the job ran, returns at
// once; the code must stay valid until then. -1 without a device, without
// the back end's library shaders, before the graphics layer's start, with a
// full table, or when the device refused the code (no handle remains).
int Shader_CreateFromMemory(int kind, const void* code, int size, int handOver, int async, int onWorker);
// A fragment shader, queued when the library's asynchronous loading is on.
int Shader_CreateFragmentShaderFromMemory(const void* code, int size);

// The entry of a valid Shader handle, else null; without allowLoading an
// entry still being made is refused.
ShaderRecord* ShaderHandle_GetRecord(int handle, int allowLoading);

// User-shader selection: h > 0 must be a ready Shader handle of the stage
// (else -1, the selection unchanged); h <= 0 clears the selection.
int Shader_SetUserFragmentShader(int handle);
int Shader_SetUserVertexShader(int handle);
// Slot 0..15; -1 clears it; otherwise a ready graph or shadow-map handle.
int Shader_SetUserTexture(int slot, int handle);
int Shader_GetUserFragmentShader();
int Shader_GetUserVertexShader();
int Shader_GetUserTexture(int slot);

// The 3D depth-test switch: a change flushes the pending 2D and model
// batches and marks the device state dirty; the same value does nothing.
// The switch itself is draw_state_record.h's (DrawState_GetZBuffer3D).
int DrawState_SetZBuffer3D(int flag);

}  // namespace DaDor
