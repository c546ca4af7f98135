// What the GPU back ends' model paths compute alike: the effective material
// and blend of a mesh, its textures' images, frame and bone matrices, the
// skinning of a vertex on the processor, the shader variant a draw needs,
// the outline width and the texture-coordinate transform.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/graphics/transform.h"
#include "lib/model/model_records.h"
#include "lib/model/model_shaders.h"

namespace DaDor {

// Appends n bytes to a vertex being written.
inline void ModelVertex_Put(uint8_t*& o, const void* p, size_t n) {
  std::memcpy(o, p, n);
  o += n;
}
// A colour stored R, G, B, A, written B, G, R, A.
inline void ModelVertex_PutBgra(uint8_t*& o, const uint8_t* rgba) {
  const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
  ModelVertex_Put(o, bgra, 4);
}
// The vertex's diffuse and specular colours (white and black without any).
const uint8_t* ModelVertex_Diffuse(const ModelBaseMesh& mesh, int vertex);
const uint8_t* ModelVertex_Specular(const ModelBaseMesh& mesh, int vertex);

// The image a model texture shows: its own graph, its replacement, the base
// texture's alpha-file image, else the base texture's image; -1 none.
int ModelDraw_GraphOfTexture(const ModelEntry* m, int index);
// The graphs of a mesh's texture slots: 0 diffuse (white without one), 1
// normal map, 2 specular map (white), and for toon materials 3 the diffuse
// gradation (type 1: the default ramp of its code; type 2: white), 4 the
// specular gradation (the default ramp), 5 the sphere map (a sphere map
// naming no image: white in add mode, else black); -1 unset.
constexpr int kModelTextureSlots = 6;
void ModelDraw_TextureGraphs(const ModelMesh* mesh, int graphs[kModelTextureSlots]);
// The base texture a texture slot shows (its address and filter modes go
// with it), or -1 when the slot shows a built-in texture or nothing.
int ModelDraw_SlotTexture(const ModelMesh* mesh, const int graphs[kModelTextureSlots], int slot);
// The second diffuse texture (slot 7) of a material with one whose image
// exists: its base texture index, else -1; its blend mode (0 over the first
// by its alpha, 1 added, 2 multiplied; others as 0); and whether it reads
// the mesh's second coordinate set (else the first).
constexpr int kModelSecondSlot = 7;
// The maximum-brightness volume texture of toon materials.
constexpr int kModelVolumeSlot = 6;
int ModelDraw_SecondTexture(const ModelMesh* mesh);
int ModelDraw_SecondMode(const ModelMesh* mesh);
bool ModelDraw_SecondUsesSet1(const ModelMesh* mesh);
// The material's colours, scaled by the mesh's effective override; 0 when
// the mesh is invisible (diffuse alpha at most 1e-7), else 1.
int ModelDraw_MaterialColours(const ModelMesh* mesh, MaterialParams* out);
// The blend mode and the factor alpha (blend parameter x opacity / 255).
int ModelDraw_BlendMode(const ModelMesh* mesh);
float ModelDraw_FactorAlpha(const ModelMesh* mesh);
// Specular on: colours from the vertices, or a material specular above 1e-5.
bool ModelDraw_SpecularOn(const ModelMesh* mesh);
// The texture-coordinate transform a mesh draws with (its frame's, scaled
// by the diffuse texture's scales); false when none is needed.
bool ModelDraw_TextureTransform(const ModelMesh* mesh, float out[16]);
// The shader variant of a draw of the mesh (pass 0 the model, 1 its outline).
ModelShaderVariant ModelDraw_ShaderVariant(const ModelMesh* mesh, int pass, int kindKey);
// Whether the mesh gets an outline pass, and its width then.
bool ModelDraw_HasOutline(const ModelMesh* mesh);
// A model's draw with a mask in use: the masked draw begins over the draw
// area unless one is open already; it stays open until the draw area, a
// clear or the present closes it.
void ModelDraw_BeginMask();
float ModelDraw_OutlineWidth(const ModelMesh* mesh);

// a x b for 4x3 matrices (row i = column i of the 4x4 form): apply a, then b.
void ModelDraw_Then(float out[3][4], const float a[3][4], const float b[3][4]);
// The frame's matrix as floats (from the doubles in double-precision mode).
const float (*ModelDraw_FrameMatrix(const ModelFrame* f, float scratch[3][4]))[4];
// The bone matrix of local matrix k: its inverse bind pose, then `frameMatrix`.
void ModelDraw_BoneMatrix(float out[3][4], const ModelVertexGroup* grp, int k, const float frameMatrix[3][4]);
// Double-precision matrix mode: the frame's matrix (or bone k's: its inverse
// bind pose, then the frame's), then the library's view, multiplied in
// doubles and rounded to floats once. A model far from the origin then keeps
// its shape: the device draws with these and the identity as its view.
void ModelDraw_FrameThenView(float out[3][4], const ModelFrame* f);
void ModelDraw_BoneThenView(float out[3][4], const ModelVertexGroup* grp, int k, const ModelFrame* f);
// The same unrounded, and the library's view alone (the 4x3 form), for the
// processor-side skinning of double-precision mode.
void ModelDraw_BoneThenViewD(double out[3][4], const ModelVertexGroup* grp, int k, const ModelFrame* f);
void ModelDraw_ViewD(double out[3][4]);
// Every bone matrix of a group from the model's frames (up to kModelMaxSkinMatrices).
void ModelDraw_BoneMatrices(float out[][3][4], const ModelEntry* m, const ModelVertexGroup* grp);
// A vertex skinned by the group's weighted matrices: a first weight of 1.0
// takes one matrix.
void ModelDraw_SkinVertex(const float bones[][3][4], const ModelVertexGroup* grp, const ModelGroupVertex& gv,
                          const float* position, const float* normal, float outPosition[3], float outNormal[3]);
// The same with the matrices and the weighted sum in doubles (the bones
// carrying the view), rounded to floats once at the end.
void ModelDraw_SkinVertexD(const double bones[][3][4], const ModelVertexGroup* grp, const ModelGroupVertex& gv,
                           const float* position, const float* normal, float outPosition[3], float outNormal[3]);

// Where a draw takes a frame's matrix from: the model's frames, or a queued
// instance's matrices (pack mode).
struct ModelMatrixSource {
  const ModelEntry* model;
  const float (*instance)[3][4];  // null: the frames
  const float (*Of(int frame, float scratch[3][4]) const)[4] {
    if (instance) return instance[model->base->firstFrameMatrix + frame];
    return ModelDraw_FrameMatrix(&model->frames[frame], scratch);
  }
  // The frame whose own matrix Of gives (null for an instance's).
  const ModelFrame* Frame(int frame) const { return instance ? nullptr : &model->frames[frame]; }
};
// Every bone matrix of a group from a matrix source (up to kModelMaxSkinMatrices).
void ModelDraw_SourceBones(float out[][3][4], const ModelMatrixSource& src, const ModelVertexGroup* grp);

// ---- processor-side vertices (a group drawn without device buffers or programs)
// The array of a group holds ModelDraw_SoftStride(sets) bytes a vertex:
// position, normal, diffuse and specular bytes R, G, B, A, then the texture
// sets from byte 32 (four floats each; room for at least the three sets
// the toon lighting writes), followed by the outline positions (vertex
// count + 1 entries of 16 bytes).
int ModelDraw_SoftSets(const ModelBaseEntry* b, const ModelVertexGroup* grp);
int ModelDraw_SoftStride(int sets);
// The group's array, made and filled from the mesh on first use (it lives
// in the group's softExtra); null when memory runs out.
uint8_t* ModelDraw_SoftVertices(const ModelBaseEntry* b, ModelVertexGroup* grp);
// The outline positions after the array: every vertex moved along its
// normal by `width`.
float* ModelDraw_OutlinePositions(const ModelVertexGroup* grp, uint8_t* soft, int stride, float width);
// Whether the group's vertices are skinned (kinds 1 and 2; kind 3 when its
// frame skins).
bool ModelDraw_Skinned(const ModelBaseEntry* b, const ModelVertexGroup* grp);
// Double-precision matrix mode skins a group drawn from the model's frames
// straight into the view: bone matrices multiplied by the view and the
// weighted sum in doubles, so that a model far from the origin keeps its
// shape. Its vertices are then in view space.
bool ModelDraw_SkinsIntoView(const ModelBaseEntry* b, const ModelVertexGroup* grp, const ModelMatrixSource& src);
// Skins (or places) the group's vertices into its array: world (or, as
// ModelDraw_SkinsIntoView says, view) positions and normals for skinned
// groups, the mesh's (shaped) ones for rigid groups.
void ModelDraw_FillPositions(const ModelEntry* m, const ModelMesh* mesh, ModelVertexGroup* grp, uint8_t* soft,
                             int stride, const ModelMatrixSource& src);
// The lights of `lightMask` and the eye as the view sees them (the view in
// doubles), for the toon lighting of vertices skinned into the view.
constexpr int kModelDrawLights = 6;
void ModelDraw_LightsInView(const LightParams lights[kModelDrawLights], int lightMask,
                            LightParams out[kModelDrawLights], float eye[3]);
// The toon lighting of a group's array (`stride` bytes a vertex):
// positions and normals go into the world by `world`; the enabled lights of
// `lightMask` (world space) light them; the diffuse and specular bytes take
// the vertex (or material) colour times the hue of the sums, clamped below
// 255; the second and third sets take (m, m), m the largest channel of the
// diffuse and the specular sum. The diffuse alpha is scaled by `alpha`.
void ModelDraw_SoftToonLighting(const ModelMesh* mesh, const ModelVertexGroup* grp, uint8_t* vertices, int stride,
                                const float world[3][4], bool renormalise, const LightParams* lights, int lightMask,
                                const float eye[3], float alpha);

// The processor memory a record's buffers are filled through: 0, or -1 when
// it runs out (the caller releases the record).
int ModelRecord_AllocMemory(ModelVertexRecord* r);
// Sends the filled memory with `upload` (the vertices, then the indices) and
// frees it.
void ModelRecord_SendMemory(ModelVertexRecord* r,
                            void (*upload)(uint32_t buffer, bool indices, const void* data, size_t bytes));

// The shaped vertices of every group of `m` that has a per-model buffer,
// assembled in the common buffer by `write` (from the working positions and
// normals) and handed whole to `upload`.
using ModelShapedVertexWriter = void (*)(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp,
                                         int vertex, int copy, const float* positions, const float* normals);
int ModelDraw_UploadShapes(ModelEntry* m, ModelShapedVertexWriter write,
                           void (*upload)(uint32_t buffer, const uint8_t* data, size_t bytes));

}  // namespace DaDor
