// The back-end dispatch of the model module: every device-dependent model
// operation is one entry that looks at the active device slot
// (GraphicsApiSelector) and runs the body the slot's model path registered.
// With the software slot, or a slot whose back end has no model path, the
// entries answer 0 and do nothing (the buffer set-up answers -1 where noted).
#pragma once
#include <cstddef>

#include "lib/graphics/transform.h"
#include "lib/model/model_records.h"

namespace DaDor {

struct ModelDeviceBody {
  // Whether groups of this kind get device vertices (kind 3 may not).
  int (*handlesKind)(int kind);
  // Bytes per vertex of a key; the key's texture-set part is as the body
  // keeps it (a body may fold every key onto set count 0).
  int (*stride)(int key);
  int (*foldTextureSets)();  // 1: the key always uses texture-set count 0
  // Makes a record's device buffers and the memory it is filled through
  // (vertexData, indexData); -1 on failure (nothing left).
  int (*createRecord)(ModelVertexRecord* record, int key, int async);
  // Writes one vertex of a group into record memory (`copy` for pack mode).
  void (*writeVertex)(uint8_t* out, int key, const ModelBaseEntry* base, const ModelVertexGroup* group, int vertex,
                      int copy);
  // Sends the filled memory to the device and frees it.
  int (*finishRecord)(ModelVertexRecord* record, int async);
  void (*releaseRecord)(ModelVertexRecord* record);
  int (*createGroupSlot)(ModelEntry* model, ModelVertexGroup* group, ModelGroupSlot* slot, int async);
  void (*releaseGroupSlot)(ModelGroupSlot* slot);
  void (*releaseVertexGroup)(ModelVertexGroup* group);
  int (*beginDraw)(ModelEntry* model);
  int (*drawMesh)(ModelMesh* mesh, int group);
  int (*endDraw)();
  int (*uploadShapes)(ModelEntry* model);
  int (*terminate)();
};

// Registers the body of device slot 1 (fallback) or 2 (primary); null removes it.
void ModelDevice_SetBody(int slot, const ModelDeviceBody* body);
// The active slot's body, null when none.
const ModelDeviceBody* ModelDevice_Active();

int ModelDevice_BeginDraw(ModelEntry* model);
int ModelDevice_DrawMesh(ModelMesh* mesh, int group);
int ModelDevice_EndDraw();
int ModelDevice_UpdateShapes(ModelEntry* model);
int ModelDevice_ReleaseVertexGroup(ModelVertexGroup* group);
int ModelDevice_OnBaseDelete(ModelBaseEntry* base);
int ModelDevice_Terminate();
// Programs off: every group is drawn from processor vertices, as on a
// device without programmable shaders (tests; a path that cannot draw
// without programs ignores it). Kept across ModelDevice_Terminate.
void ModelDevice_SetProgramsOff(int off);
int ModelDevice_ProgramsOff();

// The model path drawn through the active device's Model3DBackend
// (model_draw3d.cpp): the body of both GPU slots.
const ModelDeviceBody* ModelDraw3D_Body();
// The model program stages made so far, two a program (tests).
int ModelDraw3D_ShaderCount();
// The model shader selection. Each index is a device's combination index
// (gpu_model_combination.h) plus its radix times the group, the shader
// variant (ModelShaderVariant_Index) the program is made for; the vertex
// and fragment indices must both be given, of one group, with the
// variant's fog. A lit variant is lit by the light set of the vertex index
// (slots 0 to 2), or, while any of lights 3 to 5 is on and the special and
// depth indices are given (and where the first cannot be made), by theirs
// (all six slots); the set's code comes from the device's numbered code.
// The program is made on first use and put in use; 1, also for no index
// at all, or 0 with programs off, without a model path, for indices that
// do not agree or name no variant, when the code or the program cannot be
// had.
int ModelDraw3D_SelectModelShader(int vertexIndex, int specialIndex, int fragmentIndex, int depthIndex);
// The common buffer the back ends assemble processor-side vertices in: it
// only grows, to the size asked + 16,384 rounded up to 16 bytes; 0, or -1
// (logged) when memory runs out. ModelDevice_Terminate frees it.
int Model_SetupCommonBuffer(size_t bytes);
size_t Model_CommonBufferSize();
void Model_FreeCommonBuffer();
// The outline width after the minimum-width rule: `projected` is the width in
// dots, `minimum` the material's minimum.
float Model_OutlineWidthFor(float width, double projected, float minimum);

}  // namespace DaDor
