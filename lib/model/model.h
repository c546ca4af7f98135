// 3D models: the model-base and model handle types (13 "ModelBase" and 14
// "Model", registered only with a GPU device), the pending pack draw that
// every state change of the graphics layer flushes first, the model vertex
// and index buffers that device resets drop and rebuild, the drawing of a
// model through the active back end, and the release of its physics.
//
// The program holds no model loader: bases and models are filled in memory
// (tests/support/model_builder.h). Model_RegisterModule puts the module into
// the library's start-up (model stage, after the graphics layer) and its end
// (before the graphics layer), and fills the graphics layer's hook slots.
#pragma once
#include <cstdint>

#include "lib/model/model_records.h"

namespace DaDor {

// ---------------------------------------------------------------- module

int Model_RegisterModule();  // 0; -1 when the library runs
int Model_UnregisterModule();
// Installs the graphics layer's hooks (pack-draw flush, delete-all, device
// buffers); Model_RegisterModule calls it.
void Model_RegisterGraphicsHooks();
int Model_RegisterHandleTypes();  // 0 (nothing with the software renderer)
int Model_Terminate();            // 0
int Model_IsStarted();
int Model_DeleteAll();                                   // 0, -1 when the type is not set up
int ModelBase_DeleteAll();                               // the same for bases
int ModelBase_DeleteCallback(HandleEntryHeader* entry);  // 1 keeps the entry
int Model_DeleteCallback(HandleEntryHeader* entry);
int Model_DetachAttachment(int model, int slot);
int Model_FreeDerivedBuffer(int model, int frame, int first, int second);
int Model_FreeCellData(int model, int frame);
// The record of a live, loaded handle of the type; null otherwise.
ModelBaseEntry* ModelBase_GetEntry(int handle);
ModelEntry* Model_GetEntry(int handle);
// The transparency pass selector: 0 both, 1 semi-transparent only, 2 opaque only.
void Model_SetTransparencyPass(int pass);
// Frame matrices stored as doubles (the draw reads matrixD).
void Model_SetDoubleMatrixMode(int on);

// ---------------------------------------------------------------- pack draw and buffers

int ModelPackDraw_Flush();
// Queues one instance of the model with `matrices` (the base's matrix count
// of 4x3 matrices); the model becomes the pending pack draw (a pending other
// model is drawn first). -1 for a model whose base is not in pack mode.
int Model_QueueInstance(int model, const float (*matrices)[3][4]);
ModelEntry* ModelPackDraw_Pending();
int ModelBase_CreateAllVertexBuffers(int async);
int ModelBase_ReleaseAllVertexBuffers();
int ModelDevice_SetupBaseBuffers(int base, int async);
int ModelDevice_SetupModelBuffers(int model, int async);
int ModelDevice_ReleaseBaseBuffers(int base);
int ModelDevice_ReleaseModelBuffers(int model);
// The key of a vertex group (texture sets + 9 x (tangent + 2 x kind key)),
// -1 for a kind the active back end does not hand to the device.
int ModelVertexGroup_Key(const ModelBaseEntry* base, const ModelVertexGroup* group);

// ---------------------------------------------------------------- helpers

void Matrix4x3D_ToFloat(float out[3][4], const double in[3][4]);
void Matrix4x3F_To4x4F(float out[4][4], const float in[3][4]);
// In double-precision mode `in` is read as double[3][4].
void Matrix4x3_To4x4F(float out[4][4], const void* in);
void Matrix4x4D_To4x3D(double out[3][4], const double in[4][4]);

// A change-flag set: one mask over one word, or an array of masks over as
// many consecutive words.
struct ModelChangeInfo {
  uint32_t mask;
  const uint32_t* masks;
  int32_t wordCount;
};
struct ModelChangeSet {
  const ModelChangeInfo* info;
  uint32_t* target;
};
void ModelChange_Clear(const ModelChangeSet& set);
void ModelChange_Set(const ModelChangeSet& set);
inline bool ModelChange_IsSet(const ModelChangeSet& set) { return (set.info->mask & *set.target) != 0; }

// Built-in textures: -1 four-step grey ramp, -2 smooth grey ramp.
int ModelTexture_GetDefault(int code);
int ModelTexture_LoadWhiteBlack();
int ModelTexture_MakeSmoothRamp();
int ModelTexture_White();  // the cached handles (-1 until made)
int ModelTexture_Black();
// The embedded images (TGA in memory) of the white, black and four-step textures.
const uint8_t* ModelTexture_EmbeddedImage(int which, size_t* size);  // 0 white, 1 black, 2 four-step
// Loads a built-in image from memory as a 32-bit graph with alpha: a ramp
// (`ramp` 1) without a transparent colour, whatever the settings hold, so
// its black stays black; white and black with the transparent colour
// 0xFF00FF, which neither holds. The graph, or -1.
int ModelTexture_LoadBuiltIn(const uint8_t* bytes, size_t size, int ramp);

// ---------------------------------------------------------------- drawing

int Model_DrawCore(ModelEntry* model);
// Draws a model at once (its frames' own matrices).
int Model_Draw(int model);
int Model_IsMeshSemiTransparent(int model, int mesh);
void ModelFrame_RefreshDrawState(ModelFrame* frame, ModelMesh* mesh);
// Raises the draw-state change flag of a frame (null: the whole model) or a mesh.
void Model_MarkDrawStateChanged(ModelEntry* model, ModelFrame* frame, ModelMesh* mesh);
// Meshes handed to the back end by the last draw, in order (tests).
int Model_LastDrawList(const ModelMesh* const** list);
// Refreshes the shaped vertices on the processor (the working arrays); the
// back end uploads them. Returns the number of meshes rewritten.
int Model_ApplyShapes(ModelEntry* model);

// ---------------------------------------------------------------- physics

int ModelPhysics_Release(ModelEntry* model);
int ModelPhysics_ReleaseWorld(ModelPhysicsWorld* world);

}  // namespace DaDor
