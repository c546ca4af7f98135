// The model half of the 3D draw path: the vertex layout written into the
// model buffers, the begin and end of a model draw, and the draw of one mesh
// (its material, textures, shader variant, matrices, processor skinning and
// outline pass), all said to the active device's model path
// (GraphicsDevice_Model3D, backend_model3d.h). Without one, nothing is made
// and nothing is drawn.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/backends/gpu_model_combination.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/present.h"
#include "lib/graphics/transform.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_draw_common.h"
#include "lib/model/model_internal.h"
#include "lib/model/model_shaders.h"

namespace DaDor {

static_assert(kModel3DMaxBones == kModelMaxSkinMatrices);
static_assert(kModel3DTextureSlots == kModelSamplerCount);
static_assert(kModel3DVolumeSlot == kModelVolumeSlot);
static_assert(kModelShaderVariantCount == 1152);

namespace model_draw3d {
namespace {

struct DrawState3D {
  bool began = false;
  // The device's model path as the draw began.
  Model3DCaps caps{};
  // Whether the library's 3D state went to the device in this Begin.
  bool applied = false;
  // The lights the model's draw uses (bit i: light i), their parameters
  // and the eye where the device gave them (processor lighting), and the
  // device's lighting and fog for the shader variant (-1: the variant's).
  int lightMask = 0;
  LightParams lights[kModel3DLights] = {};
  float eye[3] = {};
  int lighting = -1;
  int fogMode = -1;
  // The device keeps the model's texture transform apart from the library's.
  bool ownTextureTransform = false;
  // A device that picks the programs: its combination indices (vertex,
  // special, fragment, depth; -1 none) and whether any of lights 3 to 5 is
  // on; the program the last selection put in use.
  int shaderIndices[4] = {-1, -1, -1, -1};
  int extraLights = 0;
  int selected = -1;
  // The program stages made so far (two a program).
  int compiled = 0;
};
DrawState3D g;

Model3DBackend* Device() { return GraphicsDevice_Model3D(); }

Model3DVertexLayout Layout() {
  Model3DBackend* d = Device();
  return d ? d->Caps().layout : Model3DVertexLayout::Blocks;
}

int KindKeyOf(int key) { return key / 18; }
int TangentOf(int key) { return (key / 9) % 2; }
int SetsOf(int key) { return key % 9; }

Model3DRegistersLayout RegistersLayoutOf(int key) {
  return Model3D_RegistersLayout(KindKeyOf(key), TangentOf(key), SetsOf(key));
}

int Stride(int key) {
  if (Layout() == Model3DVertexLayout::Registers) return RegistersLayoutOf(key).stride;
  static const int kStride[3][2] = {{64, 88}, {84, 108}, {104, 128}};
  return kStride[KindKeyOf(key)][TangentOf(key)];
}

// ---------------------------------------------------------------- vertex layout

// One vertex in the Registers layout (the texture sets of the key, bone
// indices three registers a matrix).
void WriteRegistersVertex(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp, int k, int copy,
                          const float* pos, const float* nrm) {
  const Model3DRegistersLayout l = RegistersLayoutOf(key);
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  const int mv = grp->vertices[k].meshVertex;
  std::memset(out, 0, static_cast<size_t>(l.stride));
  std::memcpy(out + l.position, pos + mv * 3, 12);
  std::memcpy(out + l.normal, nrm + mv * 3, 12);
  uint8_t* o = out + l.diffuse;
  ModelVertex_PutBgra(o, ModelVertex_Diffuse(mesh, mv));
  ModelVertex_PutBgra(o, ModelVertex_Specular(mesh, mv));
  for (int set = 0; set < SetsOf(key); ++set) {
    float uv[4] = {0, 0, 1, 1};
    if (set < mesh.uvSetCount && set < 2 && mesh.uv[set]) {
      uv[0] = mesh.uv[set][mv * 2];
      uv[1] = mesh.uv[set][mv * 2 + 1];
    }
    std::memcpy(out + l.sets + 16 * set, uv, 16);
  }
  if (l.tangent >= 0) {
    static const float kZero[3] = {0, 0, 0};
    std::memcpy(out + l.tangent, mesh.tangents ? mesh.tangents + mv * 3 : kZero, 12);
    std::memcpy(out + l.binormal, mesh.binormals ? mesh.binormals + mv * 3 : kZero, 12);
  }
  if (l.indices < 0) return;
  uint8_t idx[8] = {};
  float w[8] = {};
  if (grp->kind == 0) {
    // A rigid group of a pack-mode base: copy c takes matrix c.
    idx[0] = static_cast<uint8_t>(copy * 3);
    w[0] = 1.0f;
  } else {
    const ModelGroupVertex& gv = grp->vertices[k];
    for (int i = 0; i < 8; ++i) {
      idx[i] = static_cast<uint8_t>((gv.matrix[i] + copy * grp->matrixCount) * 3);
      w[i] = gv.weight[i];
    }
  }
  const int n = l.indices2 >= 0 ? 8 : 4;
  std::memcpy(out + l.indices, idx, static_cast<size_t>(n));
  std::memcpy(out + l.weights, w, sizeof(float) * static_cast<size_t>(n));
}

// One vertex in the Blocks layout; positions and normals from `pos` and
// `nrm` (the base mesh's or the shaped working arrays).
void WriteBlocksVertex(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp, int k, int copy,
                       const float* pos, const float* nrm) {
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  const ModelGroupVertex& gv = grp->vertices[k];
  const int mv = gv.meshVertex;
  uint8_t* o = out;
  ModelVertex_Put(o, pos + mv * 3, 12);
  ModelVertex_Put(o, nrm + mv * 3, 12);
  ModelVertex_PutBgra(o, ModelVertex_Diffuse(mesh, mv));
  ModelVertex_PutBgra(o, ModelVertex_Specular(mesh, mv));
  for (int set = 0; set < 2; ++set) {
    float uv[4] = {0, 0, 1, 1};
    if (set < mesh.uvSetCount && mesh.uv[set]) {
      uv[0] = mesh.uv[set][mv * 2];
      uv[1] = mesh.uv[set][mv * 2 + 1];
    }
    ModelVertex_Put(o, uv, 16);
  }
  if (TangentOf(key)) {
    static const float kZero[3] = {0, 0, 0};
    ModelVertex_Put(o, mesh.tangents ? mesh.tangents + mv * 3 : kZero, 12);
    ModelVertex_Put(o, mesh.binormals ? mesh.binormals + mv * 3 : kZero, 12);
  }
  const int kindKey = KindKeyOf(key);
  if (kindKey == 0) return;
  uint8_t idx[8] = {};
  float w[8] = {};
  if (grp->kind == 0) {
    // A rigid group of a pack-mode base: copy c takes matrix c.
    idx[0] = static_cast<uint8_t>(copy);
    w[0] = 1.0f;
  } else {
    const int n = grp->kind == 2 ? 8 : 4;
    for (int i = 0; i < n; ++i) {
      idx[i] = static_cast<uint8_t>(gv.matrix[i] + copy * grp->matrixCount);
      w[i] = gv.weight[i];
    }
  }
  ModelVertex_Put(o, idx, 4);
  ModelVertex_Put(o, w, 16);
  if (kindKey == 2) {
    ModelVertex_Put(o, idx + 4, 4);
    ModelVertex_Put(o, w + 4, 16);
  }
}

ModelShapedVertexWriter WriterOf(Model3DVertexLayout layout) {
  return layout == Model3DVertexLayout::Registers ? WriteRegistersVertex : WriteBlocksVertex;
}

void WriteVertex(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp, int k, int copy) {
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  WriterOf(Layout())(out, key, b, grp, k, copy, mesh.positions, mesh.normals);
}

// ---------------------------------------------------------------- buffers

int HandlesKind(int kind) {
  Model3DBackend* d = Device();
  const int last = d && d->Caps().processorKindOnDevice ? 3 : 2;
  return kind >= 0 && kind <= last ? 1 : 0;
}
// The Registers layout keeps the key's texture sets.
int FoldSets() { return Layout() == Model3DVertexLayout::Registers ? 0 : 1; }

int MakeBuffer(size_t bytes, int dynamic, int async, uint32_t* out) {
  Model3DBackend* d = Device();
  return d ? d->CreateBuffer({bytes, dynamic, async}, out) : -1;
}

void ReleaseBuffer(uint32_t buffer, int async = 0) {
  if (Model3DBackend* d = Device(); d && buffer) d->ReleaseBuffer(buffer, async);
}

void Upload(uint32_t buffer, size_t offset, const void* data, size_t bytes) {
  if (Model3DBackend* d = Device()) d->UpdateBuffer({buffer, offset, data, bytes});
}

int CreateRecord(ModelVertexRecord* r, int, int async) {
  uint32_t vb = 0, ib = 0;
  if (MakeBuffer(static_cast<size_t>(r->vertexCount) * r->stride, 0, async, &vb) != 0) return -1;
  if (MakeBuffer(static_cast<size_t>(r->indexCount) * 2, 0, async, &ib) != 0) {
    ReleaseBuffer(vb, async);
    return -1;
  }
  r->vertexBuffer = vb;
  r->indexBuffer = ib;
  return ModelRecord_AllocMemory(r);
}

int FinishRecord(ModelVertexRecord* r, int) {
  ModelRecord_SendMemory(r,
                         [](uint32_t buffer, bool, const void* data, size_t bytes) { Upload(buffer, 0, data, bytes); });
  return 0;
}

void ReleaseRecord(ModelVertexRecord* r) {
  ReleaseBuffer(r->vertexBuffer);
  ReleaseBuffer(r->indexBuffer);
  r->vertexBuffer = r->indexBuffer = 0;
}

int CreateGroupSlot(ModelEntry*, ModelVertexGroup* grp, ModelGroupSlot* slot, int async) {
  if (grp->kind == 3 && HandlesKind(3)) {
    slot->heap = Memory_AllocZero(static_cast<size_t>(grp->vertexCount) * 12, __FILE__, __LINE__);
    return slot->heap ? 0 : -1;
  }
  if (!grp->record) return 0;
  uint32_t vb = 0;
  if (MakeBuffer(static_cast<size_t>(grp->vertexCount) * grp->record->stride, 1, async, &vb) != 0) return -1;
  slot->vertexBuffer = vb;
  return 0;
}

void ReleaseGroupSlot(ModelGroupSlot* slot) {
  ReleaseBuffer(slot->vertexBuffer);
  slot->vertexBuffer = 0;
}

void ReleaseVertexGroup(ModelVertexGroup* grp) {
  Memory_Free(grp->softBlock);
  grp->softBlock = nullptr;
  Memory_Free(grp->softExtra);
  grp->softExtra = nullptr;
}

// ---------------------------------------------------------------- shaders

// The variant's program, made on first use; a failure is logged once and
// the variant is not tried again. -1 when it cannot be drawn with. `set`
// numbers the light set the program is made for (`lights`, its code; 0
// and empty: every light type in every slot).
int ProgramFor(Model3DBackend* d, const ModelShaderVariant& v, int set = 0, const std::string& lights = {}) {
  const int i = ModelShaderVariant_Index(v) + kModelShaderVariantCount * set;
  const int state = d->ProgramState(i);
  if (state != 0) return state == 1 ? i : -1;
  const Model3DDialect dialect = d->Caps().dialect;
  if (dialect == Model3DDialect::None) return -1;
  const ModelShaderDialect text =
      dialect == Model3DDialect::Glsl120 ? ModelShaderDialect::Glsl120 : ModelShaderDialect::Glsl330;
  const std::string vertex = ModelShader_VertexSource(v, text, lights);
  const std::string fragment = ModelShader_FragmentSource(v, text, lights);
  const int made = d->MakeProgram({i, vertex.c_str(), fragment.c_str(), kModelSamplerNames, kModelSamplerCount});
  if (made == kModel3DProgramMade) {
    g.compiled += 2;
    return i;
  }
  if (dialect == Model3DDialect::Glsl120) {
    if (made == kModel3DVertexStageFailed)
      Log_AddTextWide(u"モデル描画用の頂点シェーダーの作成に失敗しました\n");
    else if (made == kModel3DFragmentStageFailed)
      Log_AddTextWide(u"モデル描画用のピクセルシェーダーの作成に失敗しました\n");
    else
      Log_AddTextWide(u"モデル描画用のシェーダープログラムの作成に失敗しました\n");
    return -1;
  }
  // One program serves every light count; a draw with more than three
  // lights counts as the first family, every other as the second.
  const bool first = std::popcount(static_cast<unsigned>(g.lightMask)) > 3;
  if (made == kModel3DVertexStageFailed)
    Log_AddTextWide(first ? u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n"
                          : u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n");
  else
    Log_AddTextWide(first ? u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n"
                          : u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n");
  return -1;
}

// ---------------------------------------------------------------- textures and material

GRAPHRECORD* RecordOf(int graph) { return graph >= 0 ? GraphHandle_GetRecord(graph, 0) : nullptr; }

// A slot showing a base texture takes its address modes and filter; the
// built-in textures clamp, bilinear.
Model3DTextureSlot SlotOf(const ModelEntry* m, int graph, int texture) {
  if (texture < 0) return {RecordOf(graph), 1, 3, 3, 1};
  const ModelBaseTexture& t = m->base->textures[texture];
  return {RecordOf(graph), 1, t.addressU ? t.addressU : 1, t.addressV ? t.addressV : 1, t.filterMode};
}

void SetupTextures(Model3DBackend* d, ModelMesh* mesh) {
  const ModelEntry* m = mesh->frame->model;
  int graphs[kModelTextureSlots];
  ModelDraw_TextureGraphs(mesh, graphs);
  Model3DTextures t{};
  t.slotMask = 0xff;
  for (int slot = 0; slot < kModelTextureSlots; ++slot)
    t.slots[slot] = SlotOf(m, graphs[slot], ModelDraw_SlotTexture(mesh, graphs, slot));
  // The second diffuse texture, with its own modes; unset without one.
  if (const int texture = ModelDraw_SecondTexture(mesh); texture >= 0)
    t.slots[kModelSecondSlot] = SlotOf(m, ModelDraw_GraphOfTexture(m, texture), texture);
  // Toon materials: the maximum-brightness volume.
  t.brightnessVolume = mesh->material->type == 1 || mesh->material->type == 2 ? 1 : 0;
  // A scaled diffuse texture, or a frame with a transform of its own, moves
  // the texture coordinates; the library's own transform is sent again later.
  // (A device that keeps the model's transform apart leaves the library's.)
  if (ModelDraw_TextureTransform(mesh, t.transform)) {
    t.transformMode = 1;
    if (!g.ownTextureTransform) {
      DrawStateRecord.transform.textureTransformApplied = 0;
      DrawStateRecord.transform.transforms3DApplied = 0;
    }
  } else {
    t.transformMode = 0;
    if (!g.ownTextureTransform && DrawStateRecord.transform.textureTransformUse) {
      DrawStateRecord.transform.textureTransformApplied = 0;
      DrawStateRecord.transform.transforms3DApplied = 0;
    }
  }
  d->SetTextures(t);
}

int SetupMaterial(Model3DBackend* d, const ModelMesh* mesh) {
  const ModelBaseMaterial* mat = mesh->material;
  Model3DMaterial p{};
  if (!ModelDraw_MaterialColours(mesh, &p.colours)) return 0;
  p.switches[0] = static_cast<float>(g.lightMask);
  p.switches[1] = static_cast<float>(mat->sphereMode);
  p.switches[2] = ModelDraw_SecondUsesSet1(mesh) ? 1.0f : 0.0f;
  p.cullMode = mesh->base->cullMode;
  p.factorAlpha = ModelDraw_FactorAlpha(mesh);
  p.blendMode = ModelDraw_BlendMode(mesh);
  p.specular = ModelDraw_SpecularOn(mesh) ? 1 : 0;
  p.vertexDiffuse = mesh->base->useVertexDiffuse;
  p.vertexSpecular = mesh->base->useVertexSpecular;
  p.alphaTest = mat->alphaTest ? 1 : 0;
  p.alphaFunc = mat->alphaFunc;
  p.alphaRef = mat->alphaRef;
  d->SetMaterial(p);
  return 1;
}

// The outline: its colour (alpha 1), its width, front faces culled; the
// built-in white stands in for the diffuse texture on unit 0.
void SetupOutline(Model3DBackend* d, const ModelMesh* mesh, float width) {
  Model3DMaterial p{};
  std::memcpy(p.colours.diffuse, mesh->material->outlineColor, sizeof p.colours.diffuse);
  p.colours.diffuse[3] = 1.0f;
  p.switches[0] = static_cast<float>(g.lightMask);
  p.cullMode = 2;
  p.factorAlpha = ModelDraw_FactorAlpha(mesh);
  p.blendMode = ModelDraw_BlendMode(mesh);
  p.outline = 1;
  p.outlineWidth = width;
  d->SetMaterial(p);
  if (ModelTexture_White() < 0) ModelTexture_LoadWhiteBlack();
  Model3DTextures t{};
  t.slotMask = 1;
  t.slots[0].graph = RecordOf(ModelTexture_White());
  t.transformMode = -1;
  d->SetTextures(t);
}

// ---------------------------------------------------------------- matrices

void ToRowMatrix(float out[16], const float m[3][4]) {
  float f[4][4];
  Matrix4x3F_To4x4F(f, m);
  std::memcpy(out, f, sizeof f);
}

// Kind 3 skinned on the processor, then sent to its buffer: with `inView`
// (double-precision mode) into the view, the bones and the weighted sum in
// doubles.
void SoftSkin(ModelEntry* m, ModelVertexGroup* grp, bool inView) {
  if (grp->softDone || !grp->record) return;
  grp->softDone = 1;
  const int stride = grp->record->stride;
  const size_t bytes = static_cast<size_t>(grp->vertexCount) * stride;
  const ModelBaseEntry* b = m->base;
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  if (!grp->softBlock) {
    grp->softBlock = Memory_Alloc(bytes, __FILE__, __LINE__);
    if (!grp->softBlock) return;
    for (int k = 0; k < grp->vertexCount; ++k)
      WriteVertex(static_cast<uint8_t*>(grp->softBlock) + static_cast<size_t>(k) * stride, 0, b, grp, k, 0);
  }
  if (b->frames[mesh.frame].skinField > 53) {
    float bones[kModelMaxSkinMatrices][3][4];
    double bonesD[kModelMaxSkinMatrices][3][4];
    if (inView)
      for (int k = 0; k < grp->matrixCount && k < kModelMaxSkinMatrices; ++k)
        ModelDraw_BoneThenViewD(bonesD[k], grp, k, &m->frames[grp->matrixFrames[k]]);
    else
      ModelDraw_BoneMatrices(bones, m, grp);
    for (int k = 0; k < grp->vertexCount; ++k) {
      const ModelGroupVertex& gv = grp->vertices[k];
      float op[3], on[3];
      const float* p = mesh.positions + gv.meshVertex * 3;
      const float* n = mesh.normals + gv.meshVertex * 3;
      if (inView)
        ModelDraw_SkinVertexD(bonesD, grp, gv, p, n, op, on);
      else
        ModelDraw_SkinVertex(bones, grp, gv, p, n, op, on);
      auto* v = reinterpret_cast<float*>(static_cast<uint8_t*>(grp->softBlock) + static_cast<size_t>(k) * stride);
      std::memcpy(v, op, 12);
      std::memcpy(v + 3, on, 12);
    }
  }
  Upload(grp->record->vertexBuffer, static_cast<size_t>(grp->firstVertex) * stride, grp->softBlock, bytes);
}

// ---------------------------------------------------------------- drawing from device buffers

// Draws the group from its buffers with its shader variant's program;
// false when the program cannot be made.
bool DrawWithProgram(Model3DBackend* d, ModelMesh* mesh, ModelVertexGroup* grp, int gi, int pass) {
  ModelEntry* m = mesh->frame->model;
  ModelBaseEntry* b = m->base;
  ModelVertexRecord* r = grp->record;
  const int key = ModelVertexGroup_Key(b, grp);
  const int kindKey = KindKeyOf(key);
  // The variant follows the device's lighting and fog where it says so.
  ModelShaderVariant v = ModelDraw_ShaderVariant(mesh, pass, kindKey);
  if (g.fogMode >= 0) v.fog = g.fogMode;
  if (g.lighting >= 0) v.lighting = v.lighting && g.lighting;
  Model3DDraw draw{};
  if (g.shaderIndices[0] >= 0) {
    // The device picks the program by its combination indices: the fog of
    // the fragment index, the light set of the others; the variant is
    // their group.
    v.fog = std::clamp(GpuModel_FragmentFog(g.shaderIndices[2]), 0, 3);
    const int group = ModelShaderVariant_Index(v);
    const auto combined = [group](int index, int radix) { return index >= 0 ? index + radix * group : -1; };
    if (ModelDraw3D_SelectModelShader(combined(g.shaderIndices[0], kGpuModelVertexRadix),
                                      combined(g.shaderIndices[1], kGpuModelSpecialRadix),
                                      combined(g.shaderIndices[2], kGpuModelFragmentRadix),
                                      combined(g.shaderIndices[3], kGpuModelDepthRadix)) != 1)
      return false;
    draw.variant = g.selected;
  } else {
    draw.variant = ProgramFor(d, v);
  }
  if (draw.variant < 0) return false;
  const bool registers = g.caps.layout == Model3DVertexLayout::Registers;
  const ModelGroupSlot* slot = m->groupSlots ? &m->groupSlots[gi] : nullptr;
  const bool perModel = slot && slot->vertexBuffer;
  draw.weights = kindKey;
  draw.tangents = TangentOf(key);
  draw.textureSets = SetsOf(key);
  draw.outline = pass;
  draw.stride = r->stride;
  draw.vertexBuffer = perModel ? slot->vertexBuffer : r->vertexBuffer;
  draw.indexBuffer = r->indexBuffer;
  draw.indexCount = pass == 0 ? grp->triangleIndexCount : grp->outlineIndexCount;
  draw.firstIndex = pass == 0 ? grp->firstTriangleIndex : grp->firstOutlineIndex;
  draw.baseVertex = perModel ? 0 : grp->firstVertex;
  float bones[kModelMaxSkinMatrices][3][4];
  draw.bones = bones;
  const int frameIndex = static_cast<int>(mesh->frame - m->frames);
  if (b->packMode) {
    // Each batch draws as many queued copies as the group holds, each with
    // its own matrices.
    const int per = std::max(1, b->packMatrixCount);
    const int copies = std::max(1, grp->copyCount);
    const int count = draw.indexCount;
    for (int startAt = 0; startAt < m->queuedCount; startAt += copies) {
      const int batch = std::min(copies, m->queuedCount - startAt);
      draw.boneCount = 0;
      for (int c = 0; c < batch; ++c) {
        const float(*inst)[3][4] = m->instanceMatrices + static_cast<size_t>(startAt + c) * per;
        if (grp->kind == 0) {
          if (c < kModelMaxSkinMatrices) std::memcpy(bones[c], inst[b->firstFrameMatrix + frameIndex], 48);
          draw.boneCount = std::max(draw.boneCount, c + 1);
        } else {
          for (int k = 0; k < grp->matrixCount; ++k) {
            const int at = c * grp->matrixCount + k;
            if (at < kModelMaxSkinMatrices)
              ModelDraw_BoneMatrix(bones[at], grp, k, inst[b->firstFrameMatrix + grp->matrixFrames[k]]);
            draw.boneCount = std::max(draw.boneCount, at + 1);
          }
        }
      }
      draw.boneCount = std::min(draw.boneCount, kModelMaxSkinMatrices);
      draw.indexCount = count * batch;
      d->Draw(draw);
      ++draw.batch;
    }
    return true;
  }
  // Double-precision matrix mode: the frame's (or the bones') matrices go
  // to the device multiplied by the view in doubles, the view as the
  // identity; the library's view is sent again after the draw. The
  // processor-skinned kind is skinned into the view when its frame skins
  // (else its vertices stay in the world, and so does the view).
  const bool inView =
      ModelModule.doubleMatrices != 0 && (grp->kind != 3 || b->frames[b->meshes[grp->mesh].frame].skinField > 53);
  if (grp->kind == 0) {
    // A world matrix; the Registers layout's rigid groups take it as bone 0.
    float scratch[3][4];
    const float(*frame)[4] = scratch;
    if (inView)
      ModelDraw_FrameThenView(scratch, mesh->frame);
    else
      frame = ModelDraw_FrameMatrix(mesh->frame, scratch);
    if (registers) {
      std::memcpy(bones[0], frame, sizeof bones[0]);
      draw.boneCount = 1;
    } else {
      ToRowMatrix(draw.world, frame);
      draw.setWorld = 1;
    }
  } else if (grp->kind == 3) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(draw.world, kIdentity, sizeof kIdentity);
    draw.setWorld = 1;
    SoftSkin(m, grp, inView);
  } else {
    draw.boneCount = std::min(grp->matrixCount, kModelMaxSkinMatrices);
    if (inView)
      for (int k = 0; k < draw.boneCount; ++k)
        ModelDraw_BoneThenView(bones[k], grp, k, &m->frames[grp->matrixFrames[k]]);
    else
      ModelDraw_BoneMatrices(bones, m, grp);
  }
  draw.viewIdentity = inView ? 1 : 0;
  draw.viewAfter = &DrawStateRecord.transform.viewF.m[0][0];
  d->Draw(draw);
  return true;
}

// ---------------------------------------------------------------- drawing from processor vertices

// The model-view of a processor draw: vertices skinned into the view take
// the identity; in double-precision mode a frame's own matrix (`own`, when
// the world is its matrix) is multiplied by the view in doubles; else the
// world (null: none) before the device's view.
void ProcessorMatrix(Model3DProcessorDraw* p, float out[16], const float (*world)[4], const ModelFrame* own,
                     bool viewSpace) {
  static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  if (viewSpace) {
    ToRowMatrix(out, kIdentity);
    p->carriesView = 1;
  } else if (world && own && ModelModule.doubleMatrices) {
    float m[3][4];
    ModelDraw_FrameThenView(m, own);
    ToRowMatrix(out, m);
    p->carriesView = 1;
  } else if (world) {
    ToRowMatrix(out, world);
  }
  p->matrix = viewSpace || world ? out : nullptr;
}

// One copy of the group from the processor: skinned (or placed) into its
// array; toon materials lit here, their gradation read at the tone; the
// diffuse texture, then the toon's and the second texture's stages.
void ProcessorGroup(Model3DBackend* d, ModelMesh* mesh, ModelVertexGroup* grp, const ModelMatrixSource& src) {
  ModelEntry* m = mesh->frame->model;
  const ModelBaseEntry* b = m->base;
  uint8_t* soft = ModelDraw_SoftVertices(b, grp);
  if (!soft) return;  // no memory: the group is skipped
  const int sets = ModelDraw_SoftSets(b, grp);
  const int stride = ModelDraw_SoftStride(sets);
  const bool skinned = ModelDraw_Skinned(b, grp);
  const bool inView = ModelDraw_SkinsIntoView(b, grp, src);
  ModelDraw_FillPositions(m, mesh, grp, soft, stride, src);
  const int frameIndex = static_cast<int>(mesh->frame - m->frames);
  float scratch[3][4];
  const float(*world)[4] = skinned ? nullptr : src.Of(frameIndex, scratch);
  const ModelFrame* own = skinned ? nullptr : src.Frame(frameIndex);
  const ModelBaseMaterial* mat = mesh->material;
  Model3DProcessorDraw p{};
  p.vertices = soft;
  p.vertexCount = grp->vertexCount;
  p.stride = stride;
  p.textureSets = sets;
  p.indices = grp->triangleIndices;
  p.indexCount = grp->triangleIndexCount;
  float matrix[16];
  ProcessorMatrix(&p, matrix, world, own, inView);
  const bool toon = mat->type == 1 || mat->type == 2;
  int graphs[kModelTextureSlots];
  ModelDraw_TextureGraphs(mesh, graphs);
  const int units = g.caps.processorTextureUnits;
  if (toon) {
    // The diffuse gradation, read where the toon lighting puts the second
    // set's coordinates; the sphere map added or multiplied.
    p.stages[p.stageCount++] = {3, Model3DCombine::Modulate, 1, 0};
    if (mat->type == 2 && graphs[5] >= 0)
      p.stages[p.stageCount++] = {5, mat->sphereMode == 2 ? Model3DCombine::Add : Model3DCombine::Modulate, 0, 1};
  }
  // The second diffuse texture, combined by its blend mode: over the rest by
  // its alpha, added, or multiplied.
  if (ModelDraw_SecondTexture(mesh) >= 0 && 1 + p.stageCount < units) {
    static const Model3DCombine kModes[3] = {Model3DCombine::Decal, Model3DCombine::Add, Model3DCombine::Modulate};
    p.stages[p.stageCount++] = {kModelSecondSlot, kModes[ModelDraw_SecondMode(mesh)],
                                ModelDraw_SecondUsesSet1(mesh) ? 1 : 0, 0};
  }
  p.alphaTest = mat->alphaTest;
  p.alphaFunc = mat->alphaFunc;
  p.alphaRef = mat->alphaRef;
  // The factor alpha in a stage of its own when a unit is left, else in
  // the colours the draw has.
  const float factor = ModelDraw_FactorAlpha(mesh);
  const bool stageLeft = 1 + p.stageCount < units;
  p.factorAlpha = factor;
  if (stageLeft && factor < 1.0f) {
    if (ModelTexture_White() < 0) ModelTexture_LoadWhiteBlack();
    p.white = RecordOf(ModelTexture_White());
  }
  const float alpha = stageLeft ? 1.0f : factor;
  MaterialParams colours{};
  ModelDraw_MaterialColours(mesh, &colours);
  std::memcpy(p.colour, colours.diffuse, sizeof p.colour);
  if (toon) {
    // The vertex colours carry the lighting; specular is off.
    float world4[4][4];
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    Matrix4x3F_To4x4F(world4, world ? world : kIdentity);
    bool renormalise = false;
    for (int axis = 0; axis < 3 && world; ++axis) {
      const float len =
          world4[axis][0] * world4[axis][0] + world4[axis][1] * world4[axis][1] + world4[axis][2] * world4[axis][2];
      renormalise = renormalise || len < 0.999f || len > 1.001f;
    }
    LightParams viewLights[kModelDrawLights];
    float viewEye[3];
    if (inView) ModelDraw_LightsInView(g.lights, g.lightMask, viewLights, viewEye);
    ModelDraw_SoftToonLighting(mesh, grp, soft, stride, world ? world : kIdentity, renormalise,
                               inView ? viewLights : g.lights, g.lightMask, inView ? viewEye : g.eye, alpha);
    p.vertexColours = 1;
  } else {
    // Lit by the device's lights (as its lighting switch says) or not.
    p.lit = mat->type <= 2 && g.lighting != 0 ? 1 : 0;
    p.vertexColours = mesh->base->useVertexDiffuse ? 1 : 0;
  }
  d->DrawProcessorVertices(p);
}

// One copy of the outline from the processor: every vertex moved along its
// normal by the width, in the outline colour.
void ProcessorOutline(Model3DBackend* d, ModelMesh* mesh, ModelVertexGroup* grp, float width,
                      const ModelMatrixSource& src) {
  ModelEntry* m = mesh->frame->model;
  const ModelBaseEntry* b = m->base;
  uint8_t* soft = ModelDraw_SoftVertices(b, grp);
  if (!soft) return;
  const int stride = ModelDraw_SoftStride(ModelDraw_SoftSets(b, grp));
  const bool skinned = ModelDraw_Skinned(b, grp);
  ModelDraw_FillPositions(m, mesh, grp, soft, stride, src);
  Model3DProcessorDraw p{};
  p.positions = ModelDraw_OutlinePositions(grp, soft, stride, width);
  const int frameIndex = static_cast<int>(mesh->frame - m->frames);
  float scratch[3][4];
  const float(*world)[4] = skinned ? nullptr : src.Of(frameIndex, scratch);
  const ModelFrame* own = skinned ? nullptr : src.Frame(frameIndex);
  float matrix[16];
  ProcessorMatrix(&p, matrix, world, own, ModelDraw_SkinsIntoView(b, grp, src));
  p.vertices = soft;
  p.vertexCount = grp->vertexCount;
  p.stride = stride;
  p.indices = grp->outlineIndices;
  p.indexCount = grp->outlineIndexCount;
  const float* outline = mesh->material->outlineColor;
  const float alpha = ModelDraw_FactorAlpha(mesh);
  const float scale = m->premultipliedAlpha ? alpha : 1.0f;
  for (int c = 0; c < 3; ++c) p.colour[c] = outline[c] * scale;
  p.colour[3] = alpha;
  p.factorAlpha = 1.0f;
  d->DrawProcessorVertices(p);
}

// The group from the processor, once per queued copy in pack mode.
void DrawFromProcessor(Model3DBackend* d, ModelMesh* mesh, ModelVertexGroup* grp, int pass, float width) {
  ModelEntry* m = mesh->frame->model;
  const auto one = [&](const ModelMatrixSource& src) {
    if (pass == 0)
      ProcessorGroup(d, mesh, grp, src);
    else
      ProcessorOutline(d, mesh, grp, width, src);
  };
  if (!m->base->packMode) {
    one(ModelMatrixSource{m, nullptr});
    return;
  }
  const int per = std::max(1, m->base->packMatrixCount);
  for (int i = 0; i < m->queuedCount; ++i)
    one(ModelMatrixSource{m, m->instanceMatrices + static_cast<size_t>(i) * per});
}

// A group in a pass: from its buffers with a program where it can; else,
// on a device that draws processor vertices, from those (a group without
// buffers, programs off, or a program that cannot be made); else not.
void DrawGroup(Model3DBackend* d, ModelMesh* mesh, ModelVertexGroup* grp, int gi, int pass, float width) {
  const ModelVertexRecord* r = grp->record;
  const bool processor = g.caps.processorTextureUnits > 0;
  if (r && r->vertexBuffer && r->indexBuffer && !(processor && ModelDevice_ProgramsOff()) &&
      DrawWithProgram(d, mesh, grp, gi, pass))
    return;
  if (processor) DrawFromProcessor(d, mesh, grp, pass, width);
}

// The library's fog switch and transforms on the device.
void ApplyLibrary3D() {
  g.applied = true;
  Graphics_ReapplyFogEnable();
  Graphics_Enter3DMode(0);
}

int BeginDraw(ModelEntry* m) {
  g.began = false;
  Model3DBackend* d = Device();
  if (!d) return -1;
  ModelDraw_BeginMask();
  Graphics_FlushAll();
  Light_RefreshDevice();
  g.caps = d->Caps();
  g.applied = false;
  Model3DBeginAnswer answer{};
  const Model3DBegin begin{m->depthTest,         m->depthWrite,    m->depthFunc ? m->depthFunc : 4, m->depthBias,
                           m->wireframe ? 1 : 0, m->maxAnisotropy, m->premultipliedAlpha,           ApplyLibrary3D};
  if (d->Begin(begin, &answer) != 0) return -1;
  g.lightMask = answer.lightMask;
  std::memcpy(g.lights, answer.lights, sizeof g.lights);
  std::memcpy(g.eye, answer.eye, sizeof g.eye);
  g.lighting = answer.lighting;
  g.fogMode = answer.fogMode;
  std::copy(answer.shaderIndices, answer.shaderIndices + 4, g.shaderIndices);
  g.extraLights = answer.extraLights;
  g.ownTextureTransform = answer.ownTextureTransform != 0;
  if (!g.applied) ApplyLibrary3D();
  g.began = true;
  return 0;
}

int DrawMesh(ModelMesh* mesh, int group) {
  Model3DBackend* d = Device();
  if (!d || !g.began || !GraphicsDevice_IsReady()) return 0;
  ModelEntry* m = mesh->frame->model;
  ModelBaseEntry* b = m->base;
  if (!SetupMaterial(d, mesh)) return 0;
  SetupTextures(d, mesh);
  const ModelBaseMesh& bm = *mesh->base;
  for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi) b->vertexGroups[gi].softDone = 0;
  if (!m->outlineOnly)
    for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi)
      if (group < 0 || group == gi - bm.firstGroup) DrawGroup(d, mesh, &b->vertexGroups[gi], gi, 0, 0.0f);
  if (ModelDraw_HasOutline(mesh)) {
    const float width = ModelDraw_OutlineWidth(mesh);
    SetupOutline(d, mesh, width);
    for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi)
      if ((group < 0 || group == gi - bm.firstGroup) && b->vertexGroups[gi].outlineIndexCount > 0)
        DrawGroup(d, mesh, &b->vertexGroups[gi], gi, 1, width);
  }
  return 0;
}

int EndDraw() {
  Model3DBackend* d = Device();
  if (!d || !g.began) return 0;
  g.began = false;
  const DrawTransformState& t = DrawStateRecord.transform;
  d->End({&t.worldF.m[0][0], t.depth[0], t.cullMode, t.fillMode});
  GraphicsDevice_RefreshTargetAlphaFlag();
  return 0;
}

int UploadShapes(ModelEntry* m) {
  return ModelDraw_UploadShapes(m, WriterOf(Layout()), [](uint32_t buffer, const uint8_t* data, size_t bytes) {
    Upload(buffer, 0, data, bytes);
  });
}

int Terminate() {
  // The programs of every slot's model path (not only the active one's).
  for (DeviceSlot slot : {DeviceSlot::Fallback, DeviceSlot::Primary})
    if (Model3DBackend* d = GraphicsDevice_GetBackendParts(slot).model3D) d->ReleasePrograms();
  g = DrawState3D{};
  return 0;
}

const ModelDeviceBody kBody = {HandlesKind,  Stride,        FoldSets,        CreateRecord,     WriteVertex,
                               FinishRecord, ReleaseRecord, CreateGroupSlot, ReleaseGroupSlot, ReleaseVertexGroup,
                               BeginDraw,    DrawMesh,      EndDraw,         UploadShapes,     Terminate};

}  // namespace
}  // namespace model_draw3d

const ModelDeviceBody* ModelDraw3D_Body() { return &model_draw3d::kBody; }

int ModelDraw3D_ShaderCount() { return model_draw3d::g.compiled; }

int ModelDraw3D_SelectModelShader(int vertexIndex, int specialIndex, int fragmentIndex, int depthIndex) {
  Model3DBackend* d = model_draw3d::Device();
  if (ModelDevice_ProgramsOff() || !d) return 0;
  if (vertexIndex < 0 && fragmentIndex < 0) return 1;
  // A program is both stages: it needs both indices, of one group.
  if (vertexIndex < 0 || fragmentIndex < 0) return 0;
  const int group = vertexIndex / kGpuModelVertexRadix;
  if (group >= kModelShaderVariantCount || fragmentIndex / kGpuModelFragmentRadix != group) return 0;
  const int vertex = vertexIndex % kGpuModelVertexRadix;
  const ModelShaderVariant v = ModelShaderVariant_FromIndex(group);
  const int fog = GpuModel_FragmentFog(fragmentIndex % kGpuModelFragmentRadix);
  if (GpuModel_VertexFog(vertex) != fog || v.fog != fog) return 0;
  // The light-set code by number, from the device's store.
  const auto code = [d](int number, std::string* out) {
    const char* text = number >= 0 ? d->NumberedCode(number) : nullptr;
    if (text) *out += text;
    return text != nullptr;
  };
  int program = -1;
  if (!v.lighting) {
    program = model_draw3d::ProgramFor(d, v);
  } else {
    // The alternative pair (all six slots: the near kinds of the special
    // index, the types of the depth index) while any of lights 3 to 5 is
    // on, and where the normal pair (slots 0 to 2 by the vertex index)
    // cannot be made.
    const bool given = specialIndex >= 0 && depthIndex >= 0 && specialIndex / kGpuModelSpecialRadix == group &&
                       depthIndex / kGpuModelDepthRadix == group;
    const int special = given ? GpuModel_SpecialCode(specialIndex % kGpuModelSpecialRadix) : -1;
    const int depth = given ? GpuModel_DepthCode(depthIndex % kGpuModelDepthRadix) : -1;
    const bool alternative = special >= 0 && depth >= 0;
    std::string lights;
    const int normal = GpuModel_VertexCode(vertex);
    if (!(alternative && model_draw3d::g.extraLights) && code(normal, &lights))
      program = model_draw3d::ProgramFor(d, v, normal, lights);
    lights.clear();
    if (program < 0 && alternative && code(special, &lights) && code(depth, &lights))
      program = model_draw3d::ProgramFor(
          d, v, kGpuModelCodeKinds + (special - kGpuModelCodeKinds) * kGpuModelSixNumbers + (depth - kGpuModelCodeSix),
          lights);
  }
  model_draw3d::g.selected = program;
  return program >= 0 && d->UseProgram(program) == 0 ? 1 : 0;
}

}  // namespace DaDor
