// The primary back end's model path (GL 3.3): the vertex layout written into
// the model buffers, the begin and end of a model draw, and the draw of one
// mesh with its material, textures, shaders, matrices and outline pass. All
// device work goes through the back end's state cache and call layer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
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

// The back end's helpers in a namespace of their own: the GL2 back end's
// helpers have the same names and parameters.
namespace model_gl3 {
namespace {

// A vertex key splits into three parts: key / 18 is the kind key (0 no matrix data, 1 four
// influences, 2 eight), the parity of key / 9 is the tangent flag, and the remainder does not
// affect the layout. Key 27 gives kind key 1 with tangents.
constexpr int kKindKeys = 3;

// Device objects shared by every model this back end draws. Shaders are indexed by variant, and
// layouts by kindKey * 2 + tangent. Zero means not made yet, so value-initialising the struct is a
// complete reset.
struct Gl3ModelState {
  GLuint vs[kModelShaderVariantCount] = {};
  GLuint ps[kModelShaderVariantCount] = {};
  // Set when either shader of a variant fails, so that later draws skip the variant instead of
  // compiling and logging again on every mesh.
  int failed[kModelShaderVariantCount] = {};
  GLuint layouts[kKindKeys * 2] = {};  // kind key x tangent
  // The vertex buffer and stride last attached to each layout. LayoutFor compares against them to
  // avoid attaching again, so they have to be cleared when a buffer is released.
  GLuint attached[kKindKeys * 2] = {};
  int attachedStride[kKindKeys * 2] = {};
  // Programs whose sampler units have already been assigned, in order of first use; only the first
  // samplersSetCount entries count.
  GLuint samplersSet[64] = {};
  int samplersSetCount = 0;
};
Gl3ModelState g;
// The lights the model's draw uses (bit i: light i).
int g_lightMask = 0;

int KindKeyOf(int key) { return key / 18; }
int TangentOf(int key) { return (key / 9) % 2; }

// Bytes per vertex, which must equal what WriteVertexFrom writes and Elements describes. The base
// is 12 + 12 + 4 + 4 + 16 + 16 = 64; tangent and binormal add 24, and each set of four influences
// adds 20, so eight influences with tangents come to 64 + 24 + 40 = 128.
int Stride(int key) {
  static const int kStride[kKindKeys][2] = {{64, 88}, {84, 108}, {104, 128}};
  return kStride[KindKeyOf(key)][TangentOf(key)];
}

// ---------------------------------------------------------------- vertex layout

// One vertex; positions and normals from `pos` and `nrm` (the base mesh's or
// the shaped working arrays).
void WriteVertexFrom(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp, int k, int copy,
                     const float* pos, const float* nrm) {
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  const ModelGroupVertex& gv = grp->vertices[k];
  // Group vertices refer to mesh vertices by index, so all the per-vertex arrays below, including
  // pos and nrm, are read at mv and not at k.
  const int mv = gv.meshVertex;
  uint8_t* o = out;
  ModelVertex_Put(o, pos + mv * 3, 12);
  ModelVertex_Put(o, nrm + mv * 3, 12);
  ModelVertex_PutBgra(o, ModelVertex_Diffuse(mesh, mv));
  ModelVertex_PutBgra(o, ModelVertex_Specular(mesh, mv));
  for (int set = 0; set < 2; ++set) {
    // A missing UV set still fills its 16 bytes with 0, 0, 1, 1, which keeps the offsets of
    // everything after it the same for all meshes with this key.
    float uv[4] = {0, 0, 1, 1};
    if (set < mesh.uvSetCount && mesh.uv[set]) {
      uv[0] = mesh.uv[set][mv * 2];
      uv[1] = mesh.uv[set][mv * 2 + 1];
    }
    ModelVertex_Put(o, uv, 16);
  }
  if (TangentOf(key)) {
    // A mesh without tangents or binormals gets zeros when the key asks for them, because the
    // space has to be filled either way.
    static const float kZero[3] = {0, 0, 0};
    ModelVertex_Put(o, mesh.tangents ? mesh.tangents + mv * 3 : kZero, 12);
    ModelVertex_Put(o, mesh.binormals ? mesh.binormals + mv * 3 : kZero, 12);
  }
  const int kindKey = KindKeyOf(key);
  // Kind key 0 carries no matrix indices: such vertices are placed by the world matrix alone.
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
      // Each copy of a packed group has its own run of matrices. With matrixCount 5, matrix 3 of
      // copy 2 becomes 2 * 5 + 3 = 13, the same slot DrawGroup fills for that copy. The result has
      // to fit in a byte.
      idx[i] = static_cast<uint8_t>(gv.matrix[i] + copy * grp->matrixCount);
      w[i] = gv.weight[i];
    }
  }
  // Four influences at most go into the first index and weight pair. A rigid copy uses just the
  // first one with weight 1, and the zeroed rest contribute nothing.
  ModelVertex_Put(o, idx, 4);
  ModelVertex_Put(o, w, 16);
  if (kindKey == 2) {
    ModelVertex_Put(o, idx + 4, 4);
    ModelVertex_Put(o, w + 4, 16);
  }
}

// The unshaped form: positions and normals come straight from the base mesh. SoftSkin also uses it
// to fill its block.
void WriteVertex(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp, int k, int copy) {
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  WriteVertexFrom(out, key, b, grp, k, copy, mesh.positions, mesh.normals);
}

// Describes the vertex layout to GL. The table for all six combinations is built on the first
// call, and the returned pointer stays valid because the table is static. Twelve entries is
// exactly the largest case: six basic, two tangent and four matrix attributes.
const Gl3VertexAttribute* Elements(int kindKey, int tangent, int* count) {
  static Gl3VertexAttribute table[kKindKeys][2][12];
  static bool made = false;
  static int counts[kKindKeys][2];
  if (!made) {
    for (int kk = 0; kk < kKindKeys; ++kk)
      for (int t = 0; t < 2; ++t) {
        Gl3VertexAttribute* e = table[kk][t];
        int n = 0;
        GLsizei off = 0;
        // Offsets accumulate from the sizes passed in, so the order of the calls below is the byte
        // order in the buffer and must follow WriteVertexFrom. The location numbers are
        // independent of that order.
        auto add = [&](GLuint loc, GLint comps, GLenum type, GLboolean norm, GLsizei bytes) {
          e[n++] = {loc, comps, type, norm, off};
          off += bytes;
        };
        add(0, 3, GL_FLOAT, GL_FALSE, 12);
        add(4, 3, GL_FLOAT, GL_FALSE, 12);
        // The colours are normalised, so byte 255 reads as 1.0 in the shader.
        add(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        add(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        add(2, 4, GL_FLOAT, GL_FALSE, 16);
        add(3, 4, GL_FLOAT, GL_FALSE, 16);
        if (t) {
          add(8, 3, GL_FLOAT, GL_FALSE, 12);
          add(9, 3, GL_FLOAT, GL_FALSE, 12);
        }
        if (kk >= 1) {
          // Matrix indices are not normalised: byte 13 has to arrive as 13, not as 13 / 255.
          add(7, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4);
          add(6, 4, GL_FLOAT, GL_FALSE, 16);
        }
        if (kk == 2) {
          add(11, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4);
          add(10, 4, GL_FLOAT, GL_FALSE, 16);
        }
        counts[kk][t] = n;
      }
    made = true;
  }
  *count = counts[kindKey][tangent];
  return table[kindKey][tangent];
}

// ---------------------------------------------------------------- buffers

int HandlesKind(int kind) { return kind >= 0 && kind <= 3 ? 1 : 0; }
int FoldSets() { return 1; }

// Makes the two device buffers of a record without contents; FinishRecord fills them later from
// the record's memory. Indices take two bytes each. Returns nonzero on failure.
int CreateRecord(ModelVertexRecord* r, int, int async) {
  const size_t vbytes = static_cast<size_t>(r->vertexCount) * r->stride;
  const size_t ibytes = static_cast<size_t>(r->indexCount) * 2;
  GLuint vb = 0, ib = 0;
  // Both made as plain buffers: an element-buffer binding would land in
  // whatever input layout is bound.
  if (Gl3Api_CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbytes), nullptr, GL_STATIC_DRAW, &vb, async) != 0)
    return -1;
  if (Gl3Api_CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), nullptr, GL_STATIC_DRAW, &ib, async) != 0) {
    // The vertex buffer is not yet stored in the record, so ReleaseRecord could not find it; it
    // has to be released here.
    Gl3Api_ReleaseBuffer(vb, async);
    return -1;
  }
  r->vertexBuffer = vb;
  r->indexBuffer = ib;
  return ModelRecord_AllocMemory(r);
}

// Sends the record's memory to the device. The callback ignores its flag argument, since both
// buffers were made on the array target and upload the same way.
int FinishRecord(ModelVertexRecord* r, int) {
  ModelRecord_SendMemory(r, [](uint32_t buffer, bool, const void* data, size_t bytes) {
    Gl3Api_BufferSubData(GL_ARRAY_BUFFER, buffer, 0, static_cast<GLsizeiptr>(bytes), data);
  });
  return 0;
}

// GL may hand out the name of a deleted buffer again. If a layout still remembered the old name,
// LayoutFor would take the new buffer for the attached one and skip attaching it.
void ForgetAttached(GLuint buffer) {
  for (int i = 0; i < kKindKeys * 2; ++i)
    if (g.attached[i] == buffer) g.attached[i] = 0;
}

void ReleaseRecord(ModelVertexRecord* r) {
  if (r->vertexBuffer) {
    ForgetAttached(r->vertexBuffer);
    Gl3Api_ReleaseBuffer(r->vertexBuffer);
  }
  if (r->indexBuffer) Gl3Api_ReleaseBuffer(r->indexBuffer);
  // With both names at zero a second call does nothing, and DrawGroup skips groups that still
  // point at this record.
  r->vertexBuffer = r->indexBuffer = 0;
}

// Gives one model its own storage for a vertex group. Kind 3 gets zeroed processor memory of three
// floats per vertex; other kinds get a dynamic vertex buffer holding only this group's vertices. A
// group without a record needs nothing and counts as success.
int CreateGroupSlot(ModelEntry*, ModelVertexGroup* grp, ModelGroupSlot* slot, int async) {
  if (grp->kind == 3) {
    slot->heap = Memory_AllocZero(static_cast<size_t>(grp->vertexCount) * 12, __FILE__, __LINE__);
    return slot->heap ? 0 : -1;
  }
  if (!grp->record) return 0;
  GLuint vb = 0;
  if (Gl3Api_CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grp->vertexCount) * grp->record->stride, nullptr,
                          GL_DYNAMIC_DRAW, &vb, async) != 0)
    return -1;
  slot->vertexBuffer = vb;
  return 0;
}

void ReleaseGroupSlot(ModelGroupSlot* slot) {
  if (slot->vertexBuffer) {
    ForgetAttached(slot->vertexBuffer);
    Gl3Api_ReleaseBuffer(slot->vertexBuffer);
  }
  slot->vertexBuffer = 0;
}

// Drops the processor-skinning block; the null pointer makes SoftSkin build it again if the group
// is drawn later.
void ReleaseVertexGroup(ModelVertexGroup* grp) {
  Memory_Free(grp->softBlock);
  grp->softBlock = nullptr;
}

// ---------------------------------------------------------------- shaders

GLuint ProgramFor(const ModelShaderVariant& v) {
  // A return of 0 means the variant cannot be drawn, and DrawGroup then leaves the group out.
  const int i = ModelShaderVariant_Index(v);
  if (g.failed[i]) return 0;
  // Made on first use; a failure is logged once and the variant is skipped.
  const auto make = [&](Gl3Kind kind, const std::string& source, GLuint* out, const char16_t* failure) {
    if (*out) return true;
    if (Gl3Api_CreateShader(kind, source.c_str(), out) != 0) {
      Log_AddTextWide(failure);
      g.failed[i] = 1;
      return false;
    }
    return true;
  };
  // One program serves every light count; a draw with more than three
  // lights counts as the first family, every other as the second.
  const bool first = std::popcount(static_cast<unsigned>(g_lightMask)) > 3;
  if (!make(Gl3Kind::VertexShader, ModelShader_VertexSource(v, ModelShaderDialect::Glsl330), &g.vs[i],
            first ? u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n"
                  : u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n") ||
      !make(Gl3Kind::FragmentShader, ModelShader_FragmentSource(v, ModelShaderDialect::Glsl330), &g.ps[i],
            first ? u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n"
                  : u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n"))
    return 0;
  // The cache works with a pair of shaders, so both have to be set before CurrentProgram can
  // return the program that belongs to this variant.
  Gl3Backend_StateCache().SetVertexShader(g.vs[i], 1);
  Gl3Backend_StateCache().SetFragmentShader(g.ps[i], 1);
  const GLuint program = Gl3Backend_StateCache().CurrentProgram();
  if (!program) return 0;
  bool known = false;
  // Sampler units are part of a program's own state in GL, so assigning them once per program is
  // enough. After 64 programs the list stops growing, and further ones simply get their units
  // assigned on each call.
  for (int k = 0; k < g.samplersSetCount; ++k) known = known || g.samplersSet[k] == program;
  if (!known) {
    Gl3Api_SetSamplerUnits(program, kModelSamplerNames, kModelSamplerCount);
    if (g.samplersSetCount < 64) g.samplersSet[g.samplersSetCount++] = program;
  }
  return program;
}

// One vertex array serves all buffers of the same layout, across models. It is created on first
// use and pointed at another buffer only when the buffer or stride differs from the last one. Kind
// key 1 with tangents is entry 1 * 2 + 1 = 3.
GLuint LayoutFor(int kindKey, int tangent, GLuint buffer, int stride) {
  const int i = kindKey * 2 + tangent;
  int count = 0;
  const Gl3VertexAttribute* e = Elements(kindKey, tangent, &count);
  if (!g.layouts[i] && Gl3Api_CreateVertexArray(e, count, &g.layouts[i]) != 0) return 0;
  if (g.attached[i] != buffer || g.attachedStride[i] != stride) {
    Gl3Api_AttachVertexBuffer(g.layouts[i], buffer, stride, e, count);
    g.attached[i] = buffer;
    g.attachedStride[i] = stride;
  }
  return g.layouts[i];
}

// ---------------------------------------------------------------- textures and material

const Gl3Image* ViewOf(int graph) {
  // A negative graph handle gives a null view, which leaves the texture slot empty.
  return graph >= 0 ? Gl3Backend_GraphTexture(GraphHandle_GetRecord(graph, 0)) : nullptr;
}

// Sets every texture slot the model shaders read, including the empty ones, so that nothing from
// the previous mesh remains bound.
void SetupTextures(ModelMesh* mesh) {
  const ModelEntry* m = mesh->frame->model;
  int graphs[kModelTextureSlots];
  ModelDraw_TextureGraphs(mesh, graphs);
  const Gl3Image* views[kModelTextureSlots] = {};
  for (int slot = 0; slot < kModelTextureSlots; ++slot) views[slot] = ViewOf(graphs[slot]);
  // A scaled diffuse texture, or a frame with a transform of its own, moves
  // the texture coordinates; the library's own transform is sent again later.
  float t[16];
  if (ModelDraw_TextureTransform(mesh, t)) {
    Gl3Backend_StateCache().SetTextureTransform(1, t);
    // Clearing these flags marks the library's own transform as not sent, because the mesh's
    // transform has just replaced it on the device.
    DrawStateRecord.transform.textureTransformApplied = 0;
    DrawStateRecord.transform.transforms3DApplied = 0;
  } else {
    Gl3Backend_StateCache().SetTextureTransform(0, nullptr);
    // Without a transform of the mesh the device's is switched off. The library's only needs
    // sending again if it was in use.
    if (DrawStateRecord.transform.textureTransformUse) {
      DrawStateRecord.transform.textureTransformApplied = 0;
      DrawStateRecord.transform.transforms3DApplied = 0;
    }
  }
  // Every slot that shows a texture of the base takes its address modes
  // (the third axis clamped) and filter; the built-in ones clamp, bilinear.
  for (int slot = 0; slot < kModelTextureSlots; ++slot) {
    int filter = 1;
    if (const int texture = ModelDraw_SlotTexture(mesh, graphs, slot); texture >= 0) {
      const ModelBaseTexture& t = m->base->textures[texture];
      // An address mode of 0 in the model data falls back to mode 1.
      Gl3Backend_StateCache().SetTextureAddress(t.addressU ? t.addressU : 1, t.addressV ? t.addressV : 1, 3, slot);
      filter = t.filterMode;
    } else {
      Gl3Backend_StateCache().SetTextureAddress(3, 3, 3, slot);
    }
    // Nearest, bilinear, or anisotropic (with the model's anisotropy).
    Gl3Backend_StateCache().SetSamplerFilter(filter == 0 ? 0x00 : filter == 2 ? 0x55 : 0x15, slot);
  }
  Gl3Backend_StateCache().SetTextures(0, kModelTextureSlots, views);
  // The second diffuse texture, with its own modes; unset without one.
  const Gl3Image* second = nullptr;
  if (const int texture = ModelDraw_SecondTexture(mesh); texture >= 0) {
    const ModelBaseTexture& t = m->base->textures[texture];
    second = ViewOf(ModelDraw_GraphOfTexture(m, texture));
    Gl3Backend_StateCache().SetTextureAddress(t.addressU ? t.addressU : 1, t.addressV ? t.addressV : 1, 3,
                                              kModelSecondSlot);
    Gl3Backend_StateCache().SetSamplerFilter(t.filterMode == 0   ? 0x00
                                             : t.filterMode == 2 ? 0x55
                                                                 : 0x15,
                                             kModelSecondSlot);
  }
  // This runs even when there is no second texture: the null view clears the slot. The volume slot
  // below is handled the same way.
  Gl3Backend_StateCache().SetTextures(kModelSecondSlot, 1, &second);
  // Toon materials: the maximum-brightness volume (clamped, linear).
  const bool toon = mesh->material->type == 1 || mesh->material->type == 2;
  const Gl3Image* volume = toon ? Gl3Backend_MaxBrightnessVolume() : nullptr;
  if (volume) {
    Gl3Backend_StateCache().SetTextureAddress(3, 3, 3, kModelVolumeSlot);
    Gl3Backend_StateCache().SetSamplerFilter(0x15, kModelVolumeSlot);
  }
  Gl3Backend_StateCache().SetTextures(kModelVolumeSlot, 1, &volume);
}

// Collects the enabled lights into bits 0 to 5. Lights 0 and 2 give 1 + 4 = 5. With lighting off
// the mask is 0, whatever the single lights say.
int LightMask() {
  if (!Gl3Backend_StateCache().Lighting()) return 0;
  int mask = 0;
  for (int i = 0; i < 6; ++i)
    if (Gl3Backend_StateCache().LightEnabled(i)) mask |= 1 << i;
  return mask;
}

// Maps a model blend mode to the state cache's index. Modes 1 and 2 have separate entries for
// premultiplied alpha, and mode 3 has one entry for both. For -1 the callers leave the current
// blend state as it is.
int BlendIndex(int mode, int premultiplied) {
  switch (mode) {
    case 0:
    case 4:
    case 10:
    case 11:
    case 14: return mode;
    case 1: return premultiplied ? 17 : 1;
    case 2: return premultiplied ? 18 : 2;
    case 3: return 16;
    default: return -1;
  }
}

// Returns 0 when the mesh has no colours to draw with, and DrawMesh then skips the mesh entirely,
// outline included.
int SetupMaterial(const ModelMesh* mesh) {
  const ModelBaseMaterial* mat = mesh->material;
  MaterialParams p;
  if (!ModelDraw_MaterialColours(mesh, &p)) return 0;
  // Packed for the shader: the light mask, the sphere mode, and whether the second texture reads
  // UV set 1. The mask is at most 63, so a float holds it exactly.
  const float extra[4] = {static_cast<float>(g_lightMask), static_cast<float>(mat->sphereMode),
                          ModelDraw_SecondUsesSet1(mesh) ? 1.0f : 0.0f, 0};
  Gl3Backend_StateCache().SetMaterial(p, extra);
  Gl3Backend_StateCache().SetCullMode(mesh->base->cullMode);
  const float factor[4] = {1, 1, 1, ModelDraw_FactorAlpha(mesh)};
  Gl3Backend_StateCache().SetFactorColor(factor);
  const int mode = ModelDraw_BlendMode(mesh);
  if (const int index = BlendIndex(mode, mesh->frame->model->premultipliedAlpha); index >= 0)
    Gl3Backend_StateCache().SetBlendMode(index);
  Gl3Backend_StateCache().SetSpecular(ModelDraw_SpecularOn(mesh) ? 1 : 0);
  Gl3Backend_StateCache().SetUseVertexDiffuse(mesh->base->useVertexDiffuse);
  Gl3Backend_StateCache().SetUseVertexSpecular(mesh->base->useVertexSpecular);
  // With the alpha test off, 8 and -1 are sent explicitly, since an earlier mesh may have left its
  // own test in the cache.
  Gl3Backend_StateCache().SetAlphaTestFunc(mat->alphaTest ? mat->alphaFunc : 8);
  Gl3Backend_StateCache().SetAlphaTestRef(mat->alphaTest ? mat->alphaRef : -1);
  return 1;
}

// Replaces the colours, cull mode and specular setting of SetupMaterial for the outline pass.
// Alpha test and vertex colour settings are not touched, so SetupMaterial must have run for the
// same mesh first.
void SetupOutlineMaterial(const ModelMesh* mesh, float width) {
  const ModelBaseMaterial* mat = mesh->material;
  MaterialParams p = {};
  std::memcpy(p.diffuse, mat->outlineColor, sizeof p.diffuse);
  // The outline colour itself is opaque; any transparency comes from the factor's alpha below.
  p.diffuse[3] = 1.0f;
  const float extra[4] = {static_cast<float>(g_lightMask), 0, 0, 0};
  Gl3Backend_StateCache().SetMaterial(p, extra);
  Gl3Backend_StateCache().SetOutlineParam(width);
  Gl3Backend_StateCache().SetCullMode(2);
  const float factor[4] = {1, 1, 1, ModelDraw_FactorAlpha(mesh)};
  Gl3Backend_StateCache().SetFactorColor(factor);
  const int mode = ModelDraw_BlendMode(mesh);
  if (const int index = BlendIndex(mode, mesh->frame->model->premultipliedAlpha); index >= 0)
    Gl3Backend_StateCache().SetBlendMode(index);
  Gl3Backend_StateCache().SetSpecular(0);
}

// ---------------------------------------------------------------- matrices

void ToRowMatrix(float out[16], const float m[3][4]) {
  float f[4][4];
  Matrix4x3F_To4x4F(f, m);
  std::memcpy(out, f, sizeof f);
}

// A bone takes three rows of four floats, 48 bytes, so slot 5 starts at byte 240. Slots outside
// the block are ignored rather than written past its end.
void WriteBone(int slot, const float m[3][4]) {
  if (slot < 0 || slot >= kModelMaxSkinMatrices) return;
  Gl3UniformBuffer_Write(Gl3Backend_StateCache().UniformBuffer(Gl3Block::VertexBones), static_cast<size_t>(slot) * 48,
                         m, 48);
}

// The bone matrices of a group; with `inView` each then the view, in doubles.
void SetSkinMatrices(const ModelEntry* m, const ModelVertexGroup* grp, bool inView) {
  float bones[kModelMaxSkinMatrices][3][4];
  if (inView)
    for (int k = 0; k < grp->matrixCount && k < kModelMaxSkinMatrices; ++k)
      ModelDraw_BoneThenView(bones[k], grp, k, &m->frames[grp->matrixFrames[k]]);
  else
    ModelDraw_BoneMatrices(bones, m, grp);
  for (int k = 0; k < grp->matrixCount && k < kModelMaxSkinMatrices; ++k) WriteBone(k, bones[k]);
}

// The view rows of the vertex constants as the identity (the matrices sent
// carry the view), leaving the lights where the library's view put them.
void SetViewRowsIdentity() {
  static const float kRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  Gl3UniformBuffer_Write(Gl3Backend_StateCache().UniformBuffer(Gl3Block::VertexBase), gl3block::kView, kRows,
                         sizeof kRows);
}

// Kind 3 skinned on the processor: with `inView` (double-precision mode)
// into the view, the bones and the weighted sum in doubles.
void SoftSkin(ModelEntry* m, ModelVertexGroup* grp, bool inView) {
  // Skins once per DrawMesh call, which resets the flag; the outline pass therefore reuses the
  // vertices of the first pass.
  if (grp->softDone || !grp->record) return;
  grp->softDone = 1;
  const int stride = grp->record->stride;
  const size_t bytes = static_cast<size_t>(grp->vertexCount) * stride;
  const ModelBaseEntry* b = m->base;
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  if (!grp->softBlock) {
    grp->softBlock = Memory_Alloc(bytes, __FILE__, __LINE__);
    if (!grp->softBlock) return;
    // The block is filled in full with key 0, the layout without tangents or matrix data. Colours
    // and UVs never change afterwards, so later calls only overwrite positions and normals.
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
      // Position and normal are the first two fields of the layout, at bytes 0 and 12, so three
      // floats separate them.
      std::memcpy(v, op, 12);
      std::memcpy(v + 3, on, 12);
    }
  }
  // The group occupies its own range in the record's shared buffer: with firstVertex 100 and
  // stride 64 it starts at byte 6400. The upload has to come before the draw that reads it.
  Gl3Api_BufferSubData(GL_ARRAY_BUFFER, grp->record->vertexBuffer, static_cast<GLintptr>(grp->firstVertex) * stride,
                       static_cast<GLsizeiptr>(bytes), grp->softBlock);
}

// ---------------------------------------------------------------- drawing

void DrawGroup(ModelMesh* mesh, ModelVertexGroup* grp, int gi, int pass) {
  ModelEntry* m = mesh->frame->model;
  ModelBaseEntry* b = m->base;
  ModelVertexRecord* r = grp->record;
  if (!r || !r->vertexBuffer || !r->indexBuffer) return;
  const int key = ModelVertexGroup_Key(b, grp);
  const int kindKey = key / 18;
  const int tangent = (key / 9) % 2;
  const GLuint program = ProgramFor(ModelDraw_ShaderVariant(mesh, pass, kindKey));
  if (!program) return;
  const ModelGroupSlot* slot = m->groupSlots ? &m->groupSlots[gi] : nullptr;
  const bool perModel = slot && slot->vertexBuffer;
  const GLuint vb = perModel ? slot->vertexBuffer : r->vertexBuffer;
  const GLuint layout = LayoutFor(kindKey, tangent, vb, r->stride);
  if (!layout) return;
  Gl3Backend_StateCache().SetVertexArray(layout);
  Gl3Backend_StateCache().SetVertexBuffer(vb, r->stride);
  const int count = pass == 0 ? grp->triangleIndexCount : grp->outlineIndexCount;
  const int first = pass == 0 ? grp->firstTriangleIndex : grp->firstOutlineIndex;
  // A model's own buffer begins with this group's first vertex, while the shared one holds it at
  // firstVertex. With firstVertex 100, index 0 means vertex 0 in the first case and vertex 100 in
  // the second.
  const int baseVertex = perModel ? 0 : grp->firstVertex;
  // Pending cache state goes out first. The program is then bound directly, so the cache is told
  // to forget what it believed was bound. In GL the element buffer binding belongs to the bound
  // vertex array, so the layout has to be current before the index buffer is bound.
  auto draw = [&](int indices) {
    Gl3Backend_StateCache().ApplyPending();
    Gl3Api_UseProgram(program);
    Gl3Backend_ForgetProgram();
    Gl3Api_BindElementBuffer(r->indexBuffer);
    Gl3Api_DrawIndexed(GL_TRIANGLES, indices, first, baseVertex);
  };
  const int frameIndex = static_cast<int>(mesh->frame - m->frames);
  if (b->packMode) {
    const int per = std::max(1, b->packMatrixCount);
    const int copies = std::max(1, grp->copyCount);
    // Queued instances go out in batches of as many copies as the buffers hold. With 4 copies and
    // 10 instances queued the batches are 4, 4 and 2.
    for (int startAt = 0; startAt < m->queuedCount; startAt += copies) {
      const int batch = std::min(copies, m->queuedCount - startAt);
      for (int c = 0; c < batch; ++c) {
        // Each instance owns a run of `per` matrices, so with per = 3 instance 6 starts at matrix
        // 18.
        const float(*inst)[3][4] = m->instanceMatrices + static_cast<size_t>(startAt + c) * per;
        if (grp->kind == 0) {
          WriteBone(c, inst[b->firstFrameMatrix + frameIndex]);
        } else {
          for (int k = 0; k < grp->matrixCount; ++k) {
            float bone[3][4];
            ModelDraw_BoneMatrix(bone, grp, k, inst[b->firstFrameMatrix + grp->matrixFrames[k]]);
            // This slot formula must agree with the index stored by WriteVertexFrom, or the copies
            // would read each other's bones.
            WriteBone(c * grp->matrixCount + k, bone);
          }
        }
      }
      // The copies' indices follow one another, count for each copy, so a smaller last batch draws
      // just the front part.
      draw(count * batch);
    }
    return;
  }
  // Double-precision matrix mode: the frame's (or the bones') matrices go
  // to the device multiplied by the view in doubles, the view as the
  // identity; the library's view is sent again after the draw. The
  // processor-skinned kind is skinned into the view when its frame skins
  // (else its vertices stay in the world, and so does the view).
  const bool inView =
      ModelModule.doubleMatrices != 0 && (grp->kind != 3 || b->frames[b->meshes[grp->mesh].frame].skinField > 53);
  float world[16];
  if (grp->kind == 0) {
    float scratch[3][4];
    if (inView) {
      ModelDraw_FrameThenView(scratch, mesh->frame);
      ToRowMatrix(world, scratch);
    } else {
      ToRowMatrix(world, ModelDraw_FrameMatrix(mesh->frame, scratch));
    }
    Gl3Backend_StateCache().SetWorldMatrix(world);
  } else if (grp->kind == 3) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The vertices leave SoftSkin already in world or view space, so the world matrix must not
    // move them again.
    Gl3Backend_StateCache().SetWorldMatrix(kIdentity);
    SoftSkin(m, grp, inView);
  } else {
    SetSkinMatrices(m, grp, inView);
  }
  if (inView) SetViewRowsIdentity();
  draw(count);
  // SetViewRowsIdentity wrote to the uniform buffer behind the cache's back; the library's view is
  // restored before anything else draws.
  if (inView) Gl3Backend_StateCache().SetViewMatrix(&DrawStateRecord.transform.viewF.m[0][0]);
}

// Puts the model's settings on the device once for all its meshes. EndDraw takes them back, so the
// two calls belong together.
int BeginDraw(ModelEntry* m) {
  ModelDraw_BeginMask();
  // Drawing that is still queued has to go out under the old state, before the settings below
  // change it.
  Graphics_FlushAll();
  Light_RefreshDevice();
  // Read after the lights have been refreshed, then kept for all meshes of this draw; both
  // material setups and ProgramFor use it.
  g_lightMask = LightMask();
  Gl3Backend_StateCache().SetZEnable(m->depthTest);
  Gl3Backend_StateCache().SetZWriteEnable(m->depthWrite);
  Gl3Backend_StateCache().SetZFunc(m->depthFunc ? m->depthFunc : 4);
  Gl3Backend_StateCache().SetDepthBias(m->depthBias);
  Graphics_ReapplyFogEnable();
  Gl3Backend_StateCache().SetMaxAnisotropy(m->maxAnisotropy > 0 ? m->maxAnisotropy : 1, -1);
  Gl3Backend_StateCache().SetFillMode(m->wireframe ? 2 : 3);
  Graphics_Enter3DMode(0);
  Gl3Backend_StateCache().SetPrimitiveMode(GL_TRIANGLES);
  Gl3Backend_StateCache().SetPremultipliedAlpha(m->premultipliedAlpha);
  return 0;
}

// A negative group draws the whole mesh; otherwise it counts from the mesh's first group, so group
// 1 with firstGroup 4 selects entry 5. The return value is 0 even when nothing was drawn.
int DrawMesh(ModelMesh* mesh, int group) {
  if (!GraphicsDevice_IsReady()) return 0;
  ModelEntry* m = mesh->frame->model;
  ModelBaseEntry* b = m->base;
  if (!SetupMaterial(mesh)) return 0;
  SetupTextures(mesh);
  const ModelBaseMesh& bm = *mesh->base;
  // The flags live in the base, which models can share, so vertices skinned for an earlier draw
  // must not be taken as this one's.
  for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi) b->vertexGroups[gi].softDone = 0;
  if (!m->outlineOnly)
    for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi)
      if (group < 0 || group == gi - bm.firstGroup) DrawGroup(mesh, &b->vertexGroups[gi], gi, 0);
  // The outline comes after the surface because SetupOutlineMaterial and the white texture
  // overwrite state that the surface pass needs.
  if (ModelDraw_HasOutline(mesh)) {
    const float width = ModelDraw_OutlineWidth(mesh);
    SetupOutlineMaterial(mesh, width);
    // The outline is its colour alone: the built-in white stands in for the
    // diffuse texture on unit 0.
    if (ModelTexture_White() < 0) ModelTexture_LoadWhiteBlack();
    const Gl3Image* white = ViewOf(ModelTexture_White());
    Gl3Backend_StateCache().SetTextures(0, 1, &white);
    for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi)
      if ((group < 0 || group == gi - bm.firstGroup) && b->vertexGroups[gi].outlineIndexCount > 0)
        DrawGroup(mesh, &b->vertexGroups[gi], gi, 1);
  }
  return 0;
}

int EndDraw() {
  const DrawTransformState& t = DrawStateRecord.transform;
  Gl3Backend_StateCache().SetWorldMatrix(&t.worldF.m[0][0]);
  // The library's own settings come back for what follows.
  Gl3Backend_StateCache().SetZEnable(t.depth[0].enable);
  Gl3Backend_StateCache().SetZWriteEnable(t.depth[0].writeEnable);
  Gl3Backend_StateCache().SetZFunc(t.depth[0].compareFunc);
  Gl3Backend_StateCache().SetDepthBias(t.depth[0].bias);
  Gl3Backend_StateCache().SetCullMode(t.cullMode);
  Gl3Backend_StateCache().SetFillMode(t.fillMode);
  Gl3Backend_StateCache().SetAlphaTestRef(-1);
  Gl3Backend_StateCache().SetPremultipliedAlpha(0);
  const Gl3Image* none = nullptr;
  // The second and volume slots are used by the model path, so they are emptied here instead of
  // staying bound for later drawing.
  Gl3Backend_StateCache().SetTextures(kModelSecondSlot, 1, &none);
  Gl3Backend_StateCache().SetTextures(kModelVolumeSlot, 1, &none);
  Gl3Backend_ForgetProgram();
  GraphicsDevice_RefreshTargetAlphaFlag();
  return 0;
}

// Rebuilds vertices from the shaped positions and normals through WriteVertexFrom, so they have
// the same layout as the base's. Each upload starts at byte 0 of the buffer passed to it.
int UploadShapes(ModelEntry* m) {
  return ModelDraw_UploadShapes(m, WriteVertexFrom, [](uint32_t buffer, const uint8_t* data, size_t bytes) {
    Gl3Api_BufferSubData(GL_ARRAY_BUFFER, buffer, 0, static_cast<GLsizeiptr>(bytes), data);
  });
}

// Without a device there is nothing to release through GL, and the stored names are just dropped.
int Terminate() {
  if (Gl3Backend_StateCache().HasDevice()) {
    for (int i = 0; i < kModelShaderVariantCount; ++i) {
      if (g.vs[i]) Gl3Api_ReleaseShader(Gl3Kind::VertexShader, g.vs[i]);
      if (g.ps[i]) Gl3Api_ReleaseShader(Gl3Kind::FragmentShader, g.ps[i]);
    }
    for (GLuint& l : g.layouts)
      if (l) Gl3Api_ReleaseVertexArray(l);
  }
  // The reset also clears the failure flags and the sampler list, so a new device starts with
  // every variant untried.
  g = Gl3ModelState{};
  return 0;
}

// The entries are matched by position, so their order must follow the members of ModelDeviceBody.
const ModelDeviceBody kBody = {HandlesKind,  Stride,        FoldSets,        CreateRecord,     WriteVertex,
                               FinishRecord, ReleaseRecord, CreateGroupSlot, ReleaseGroupSlot, ReleaseVertexGroup,
                               BeginDraw,    DrawMesh,      EndDraw,         UploadShapes,     Terminate};

}  // namespace
}  // namespace model_gl3

// The table is static and constant; callers never free it.
const ModelDeviceBody* ModelGl3_Body() { return &model_gl3::kBody; }
}  // namespace DaDor
