// The fallback back end's model path (GL 2.1). Every vertex group is drawn
// one of two ways: with the GLSL 1.20 model shaders from the model vertex
// buffers, or, when shaders are not in use or the group has no device
// buffer, through the fixed-function pipeline from a vertex array the
// processor fills (processor-side skinning, toon lighting and outline).
//
// Device vertex layout by key (texture-set count k, every set four floats
// u, v, 1, 1; colours as bytes B, G, R, A; matrix indices count registers,
// three to a matrix):
//   rigid                  position, normal, diffuse, specular, sets    64 + 16k
//   rigid, tangents        position, tangent, binormal, normal, ...     56 + 16k
//   four weights           position, indices (4), weights (4), normal,
//                          diffuse, specular, sets                      52 + 16k
//   four weights, tangents position, indices, weights, tangent,
//                          binormal, normal, diffuse, specular, sets    76 + 16k
//   eight weights          as four weights with 8 indices and weights   72 + 16k
//   eight weights, tangents                                             96 + 16k
// The processor-side array of a group holds 16 x (k + 4) bytes a vertex
// (k at least 1: the toon lighting writes the second and third sets) in the
// rigid layout, colours in GL's order R, G, B, A, followed by the outline
// positions (vertex count + 1 entries of 16 bytes).
//
// The 3D state a draw needs is the back end's state cache's: the model
// path puts its depth, fill, cull and material into it and applies GL from
// what the cache holds. The shader path's constants are the shader-constant
// cache's registers (ModelRegister in model_shaders.h): the library's set
// as the state cache wrote it, and what the model path writes itself (its
// matrices and premultiplied switch in set 0, the rest in set 2, the two
// sets in use while a model draws). The cache keeps only its device copy
// during the draw; each program is sent the registers of that copy that
// differ from what it holds (gl2_program_registers.h). The fixed-function
// path scales by the factor alpha in a texture stage of its own, as the
// shaders do at their end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_api3d.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl2/gl2_model3d.h"
#include "lib/graphics/backends/gl2/gl2_program_registers.h"
#include "lib/graphics/backends/gl2/gl2_state.h"
#include "lib/graphics/backends/gpu_draw2d.h"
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

namespace {

constexpr int kLights = 6;
constexpr int kAttributes = 12;
constexpr const char* kAttributeNames[kAttributes] = {"aPosition", "aColor",    "aTexCoord0",    "aTexCoord1",
                                                      "aNormal",   "aSpecular", "aBlendWeight",  "aBlendIndices",
                                                      "aTangent",  "aBinormal", "aBlendWeight2", "aBlendIndices2"};
enum Attribute : int {
  kPosition,
  kColor,
  kTex0,
  kTex1,
  kNormal,
  kSpecular,
  kWeights,
  kIndices,
  kTangent,
  kBinormal,
  kWeights2,
  kIndices2
};

// Where a program reads its vertex attributes.
struct Locations {
  GLint attribute[kAttributes];
};

constexpr GLuint kProgramUnknown = ~0u;

struct Gl2ModelState {
  GLuint vs[kModelShaderVariantCount] = {};
  GLuint ps[kModelShaderVariantCount] = {};
  GLuint programs[kModelShaderVariantCount] = {};
  int failed[kModelShaderVariantCount] = {};
  Locations locations[kModelShaderVariantCount] = {};
  // What each program's register files hold on the device.
  Gl2ProgramRegisters vsHeld[kModelShaderVariantCount];
  Gl2ProgramRegisters psHeld[kModelShaderVariantCount];
  GLuint programInUse = kProgramUnknown;  // within a model's draw
  int compiled = 0;
  const Gl2Texture* volumeBound = nullptr;  // on its unit in this draw
  // Per draw.
  Gl2Target3D target{};
  // What the next shader draw sends (ModelRegister's layout).
  Gl2RegisterFile vsFile{ModelRegister::kVertexCount};
  Gl2RegisterFile psFile{ModelRegister::kFragmentCount};
  float view[4][4] = {};             // row-vector form
  float projection[4][4] = {};       // row-vector form
  float fixedProjection[4][4] = {};  // the same with y turned over (the shaders turn it themselves)
  float eye[3] = {};                 // the camera's place in the world
  // The constant cache's active sets and upload switch before the draw.
  int constantMask = -1;
  bool constantsToPrograms = true;
  LightParams lights[kLights] = {};
  int lightMask = 0;
  int fixedUsed = 0;
  bool began = false;  // the draw target is bound for this model's draw
  const Gl2Texture* wrapped[16] = {};
  int wrappedCount = 0;
  // Anisotropy: the device's most (0: not asked yet), this model's, and the
  // textures set above 1 in this draw.
  float deviceAnisotropy = 0.0f;
  float anisotropy = 1.0f;
  const Gl2Texture* anisotropic[16] = {};
  int anisotropicCount = 0;
  // What the shader path bound on each unit in this draw (known: bound by
  // it since the draw began and not since changed by the fixed-function path).
  struct Binding {
    bool known = false;
    const Gl2Texture* texture = nullptr;
    bool linear = false;
  } bound[kModelSamplerCount];
};
Gl2ModelState g;

// ---------------------------------------------------------------- vertex layout

int SetsOf(int key) { return key % 9; }
int TangentOf(int key) { return (key / 9) % 2; }
int KindKeyOf(int key) { return key / 18; }

Model3DRegistersLayout LayoutOf(int key) {
  return Model3D_RegistersLayout(KindKeyOf(key), TangentOf(key), SetsOf(key));
}

int Stride(int key) { return LayoutOf(key).stride; }

void WriteVertexFrom(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp, int k, int copy,
                     const float* pos, const float* nrm) {
  const Model3DRegistersLayout l = LayoutOf(key);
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

void WriteVertex(uint8_t* out, int key, const ModelBaseEntry* b, const ModelVertexGroup* grp, int k, int copy) {
  const ModelBaseMesh& mesh = b->meshes[grp->mesh];
  WriteVertexFrom(out, key, b, grp, k, copy, mesh.positions, mesh.normals);
}

// ---------------------------------------------------------------- buffers

// Kind 3 has no device vertices: it is drawn from the processor.
int HandlesKind(int kind) { return kind >= 0 && kind <= 2 ? 1 : 0; }
int FoldSets() { return 0; }

int CreateRecord(ModelVertexRecord* r, int, int) {
  const size_t vbytes = static_cast<size_t>(r->vertexCount) * r->stride;
  const size_t ibytes = static_cast<size_t>(r->indexCount) * 2;
  GLuint vb = 0, ib = 0;
  if (Gl2Api_CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbytes), nullptr, GL_STATIC_DRAW, &vb) != 0)
    return -1;
  if (Gl2Api_CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), nullptr, GL_STATIC_DRAW, &ib) !=
      0) {
    Gl2Api_ReleaseBuffer(vb);
    return -1;
  }
  r->vertexBuffer = vb;
  r->indexBuffer = ib;
  return ModelRecord_AllocMemory(r);
}

int FinishRecord(ModelVertexRecord* r, int) {
  ModelRecord_SendMemory(r, [](uint32_t buffer, bool indices, const void* data, size_t bytes) {
    Gl2Api3D_BufferSubData(indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, buffer, 0,
                           static_cast<GLsizeiptr>(bytes), data);
  });
  return 0;
}

void ReleaseRecord(ModelVertexRecord* r) {
  Gl2Api_ReleaseBuffer(r->vertexBuffer);
  Gl2Api_ReleaseBuffer(r->indexBuffer);
  r->vertexBuffer = r->indexBuffer = 0;
}

int CreateGroupSlot(ModelEntry*, ModelVertexGroup* grp, ModelGroupSlot* slot, int) {
  if (!grp->record) return 0;
  GLuint vb = 0;
  if (Gl2Api_CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grp->vertexCount) * grp->record->stride, nullptr,
                          GL_DYNAMIC_DRAW, &vb) != 0)
    return -1;
  slot->vertexBuffer = vb;
  return 0;
}

void ReleaseGroupSlot(ModelGroupSlot* slot) {
  Gl2Api_ReleaseBuffer(slot->vertexBuffer);
  slot->vertexBuffer = 0;
}

void ReleaseVertexGroup(ModelVertexGroup* grp) {
  Memory_Free(grp->softExtra);
  grp->softExtra = nullptr;
}

// ---------------------------------------------------------------- shaders

void Locate(GLuint program, int variant) {
  Locations* l = &g.locations[variant];
  for (int i = 0; i < kAttributes; ++i) l->attribute[i] = Gl2Api3D_AttribLocation(program, kAttributeNames[i]);
  // GL gives no promise that an array's elements sit at consecutive
  // locations: each register is asked for by name.
  const auto registers = [program](const char* file, int count) {
    std::vector<int> at(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r)
      at[static_cast<size_t>(r)] =
          Gl2Api_UniformLocation(program, (std::string(file) + "[" + std::to_string(r) + "]").c_str());
    return at;
  };
  g.vsHeld[variant].Start(registers("uVertexF", ModelRegister::kVertexCount));
  g.psHeld[variant].Start(registers("uFragmentF", ModelRegister::kFragmentCount));
  Gl2Api_UseProgram(program);
  for (int i = 0; i < kModelSamplerCount; ++i) {
    const GLint s = Gl2Api_UniformLocation(program, kModelSamplerNames[i]);
    if (s >= 0) Gl2Api_Uniform1i(s, i);
  }
  g.programInUse = program;
}

// The program of a variant (its index), made on first use; -1 when it cannot
// be made (logged once; the group then goes through the fixed-function path).
int ProgramFor(const ModelShaderVariant& v) {
  const int i = ModelShaderVariant_Index(v);
  if (i < 0 || i >= kModelShaderVariantCount || g.failed[i]) return -1;
  if (!g.programs[i]) {
    const std::string vs = ModelShader_VertexSource(v, ModelShaderDialect::Glsl120);
    const std::string ps = ModelShader_FragmentSource(v, ModelShaderDialect::Glsl120);
    if (Gl2Api_CreateShader(Gl2Kind::VertexShader, vs.c_str(), &g.vs[i]) != 0) {
      Log_AddTextWide(u"モデル描画用の頂点シェーダーの作成に失敗しました\n");
      g.failed[i] = 1;
      return -1;
    }
    if (Gl2Api_CreateShader(Gl2Kind::FragmentShader, ps.c_str(), &g.ps[i]) != 0) {
      Log_AddTextWide(u"モデル描画用のピクセルシェーダーの作成に失敗しました\n");
      g.failed[i] = 1;
      return -1;
    }
    if (Gl2Api_CreateProgram(g.vs[i], g.ps[i], &g.programs[i]) != 0) {
      Log_AddTextWide(u"モデル描画用のシェーダープログラムの作成に失敗しました\n");
      g.failed[i] = 1;
      return -1;
    }
    g.compiled += 2;
    Locate(g.programs[i], i);
  }
  return i;
}

// Puts a program in use (none when `program` is 0).
void UseProgram(GLuint program) {
  if (g.programInUse == program) return;
  Gl2Api_UseProgram(program);
  g.programInUse = program;
}

// The model shader of a combination: a variant index (ModelShaderVariant_
// Index) for the vertex and the fragment stage, which one program links
// together, so the two name the same variant (or one is -1: that stage is
// left alone; both -1 change nothing). The program is made on first use.
// 1 when it is in use, 0 when not: shaders off, an index that names no
// variant or two different ones, or a program that cannot be made. The
// special vertex and depth indices choose the pair for more than three
// lights on a device of the third shader model; every program here takes
// six lights, so they are not read.
int SelectModelShader(int vertexIndex, int, int fragmentIndex, int) {
  if (ModelDevice_ProgramsOff() || !Gl2Backend_HasDevice()) return 0;
  if (vertexIndex < 0 && fragmentIndex < 0) return 1;
  const int index = vertexIndex >= 0 ? vertexIndex : fragmentIndex;
  if ((vertexIndex >= 0 && fragmentIndex >= 0 && vertexIndex != fragmentIndex) || index >= kModelShaderVariantCount)
    return 0;
  const int variant = ProgramFor(ModelShaderVariant_FromIndex(index));
  if (variant < 0) return 0;
  UseProgram(g.programs[variant]);
  return 1;
}

// ---------------------------------------------------------------- what a draw sends

// Column c of a row-vector 4x4 matrix.
void Column(const float m[4][4], int c, float out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r][c];
}

// The fog's colour as four floats, from the state cache.
void FogColour(float out[4]) {
  const uint32_t c = Gl2State_Record().fogColor;
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

// The fog mode the cache has on (0 none, 1 exponential, 2 squared, 3 linear).
int FogMode() {
  const Gl2StateRecord& r = Gl2State_Record();
  return r.fogEnable ? std::clamp(r.fogVertexMode, 0, 3) : 0;
}

struct MeshSetup {
  MaterialParams colours;
  int blendRow;  // -1: unchanged
  int lighting;  // fixed-function lighting on
  int toon;
  int specular;
  int graphs[kModelTextureSlots];
  float transform[16];
  bool transformOn;
};

// Writes `count` registers of the model path into a set of the constant cache.
void SetRegisters(ShaderConstKind kind, int set, int reg, const float* values, int count = 1) {
  if (ShaderConstCache* c = Gl2State_Constants()) c->Set(kind, set, reg, values, count, true);
}

// The registers of the model's own set the programs read: the switches,
// light types, texture transform, factor and alpha test. The transforms,
// fog, material and lights are the state cache's.
void WriteModelRegisters(const ModelMesh* mesh, const MeshSetup& s, const float extra[4], int specular) {
  namespace R = ModelRegister;
  using K = ShaderConstKind;
  const float switches[4] = {specular ? 1.0f : 0.0f, extra[0], extra[1], extra[2]};
  SetRegisters(K::FragmentFloat, 2, R::kSwitches, switches);
  float types[kLights][4] = {};
  for (int i = 0; i < kLights; ++i)
    if (g.lightMask & (1 << i)) types[i][0] = static_cast<float>(g.lights[i].type);
  SetRegisters(K::FragmentFloat, 2, R::kLightTypes, &types[0][0], kLights);
  float tt[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  if (s.transformOn)
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 4; ++r) tt[c * 4 + r] = s.transform[r * 4 + c];
  SetRegisters(K::VertexFloat, 2, R::kTexTransform, tt, 2);
  const ModelBaseMaterial* mat = mesh->material;
  const float factor[4] = {1, 1, 1, ModelDraw_FactorAlpha(mesh)};
  SetRegisters(K::FragmentFloat, 2, R::kFactor, factor);
  const float alphaTest[4] = {static_cast<float>(mat->alphaTest ? mat->alphaRef : -1) / 255.0f,
                              static_cast<float>(mat->alphaTest ? mat->alphaFunc : 8), 0, 0};
  SetRegisters(K::FragmentFloat, 2, R::kAlphaTest, alphaTest);
}

// The view's first three columns into the library's set: the identity
// while matrices carry the view (double precision), else the cache's view.
void SetViewRegisters(bool identity) {
  float columns[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  if (!identity)
    for (int c = 0; c < 3; ++c) Column(g.view, c, columns[c]);
  SetRegisters(ShaderConstKind::VertexFloat, 0, ModelRegister::kView, &columns[0][0], 3);
}

// Sends the program the registers it reads of the constant cache's device
// copy that differ from what it holds: the transforms, outline, texture
// transform and the first `matrices` matrices of the vertex file, and the
// fragment file's (the fog and vertex switches copied from the vertex file).
void SendRegisters(int variant, int matrices) {
  namespace R = ModelRegister;
  using K = ShaderConstKind;
  const ShaderConstCache* c = Gl2State_Constants();
  if (!c) return;
  const auto* vertex = reinterpret_cast<const float*>(c->DeviceCopy(K::VertexFloat, 0));
  const auto* fragment = reinterpret_cast<const float*>(c->DeviceCopy(K::FragmentFloat, 0));
  g.psFile.Set(0, fragment, R::kFragmentCount);
  g.psFile.Set(R::kFogCopy, vertex + R::kFog * 4);
  g.psFile.Set(R::kVertexSwitchesCopy, vertex + R::kVertexSwitches * 4);
  const Gl2ProgramRegisters::Sink sink = [](int location, const float* v, int count) {
    Gl2Api_Uniform4f(location, v, count);
  };
  Gl2ProgramRegisters& vs = g.vsHeld[variant];
  // Only the vertex registers the programs read are taken from the copy.
  const auto send = [&](int start, int count) {
    g.vsFile.Set(start, vertex + static_cast<size_t>(start) * 4, count);
    vs.Send(g.vsFile, start, count, sink);
  };
  send(R::kProjection, R::kView + 3 - R::kProjection);
  send(R::kOutline, 1);
  send(R::kTexTransform, 2);
  send(R::kMatrices, matrices * 3);
  g.psHeld[variant].Send(g.psFile, 0, R::kFragmentCount, sink);
}

const Gl2Texture* TextureOf(int graph) { return graph >= 0 ? Gl2Backend_GraphTexture(graph) : nullptr; }

void Wrap(GLuint unit, const Gl2Texture* t, int addressU, int addressV) {
  const auto mode = [](int a) -> GLenum { return a == 1 ? GL_REPEAT : a == 2 ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE; };
  const GLenum s = mode(addressU), tt = mode(addressV);
  if (!t || (s == GL_CLAMP_TO_EDGE && tt == GL_CLAMP_TO_EDGE)) return;
  Gl2Api3D_TextureWrap(unit, t, s, tt);
  // The 2D drawing expects clamped textures: set back at the end.
  if (g.wrappedCount < 16 && std::find(g.wrapped, g.wrapped + g.wrappedCount, t) == g.wrapped + g.wrappedCount)
    g.wrapped[g.wrappedCount++] = t;
}

// The filter mode of a texture of the base (1, bilinear, without one).
int FilterModeOf(const ModelEntry* m, int texture) {
  return texture >= 0 && texture < m->base->textureCount ? m->base->textures[texture].filterMode : 1;
}

// Units 0 to 2 filter a texture of anisotropic filter mode with the model's
// anisotropy; every other texture keeps 1 (set back at the end, as the 2D
// drawing filters without).
void Anisotropy(GLuint unit, const Gl2Texture* t, int filterMode) {
  if (!t || unit > 2) return;
  const float want = filterMode == 2 ? g.anisotropy : 1.0f;
  const auto end = g.anisotropic + g.anisotropicCount;
  const bool raised = std::find(g.anisotropic, end, t) != end;
  if (want == 1.0f && !raised) return;
  Gl2Api3D_TextureAnisotropy(unit, t, want);
  if (!raised && g.anisotropicCount < 16) g.anisotropic[g.anisotropicCount++] = t;
}

// Binds a texture to a unit of the shader path, unless it is bound there
// already with the same filter.
void Bind(GLuint unit, const Gl2Texture* t, bool linear) {
  Gl2ModelState::Binding& b = g.bound[unit];
  if (b.known && b.texture == t && (!t || b.linear == linear)) return;
  Gl2Api_BindTexture2D(unit, t, linear);
  b = {true, t, linear};
}

// The fixed-function path binds its own stages.
void ForgetBindings() {
  for (Gl2ModelState::Binding& b : g.bound) b.known = false;
}

void BindShaderTextures(const ModelMesh* mesh, const MeshSetup& s, int pass) {
  const ModelEntry* m = mesh->frame->model;
  for (int slot = 0; slot < kModelTextureSlots; ++slot) {
    const auto unit = static_cast<GLuint>(slot);
    if (slot == 0 && pass == 1) {
      // The outline is its colour alone: the built-in white on unit 0.
      if (ModelTexture_White() < 0) ModelTexture_LoadWhiteBlack();
      Bind(unit, TextureOf(ModelTexture_White()), true);
      continue;
    }
    const Gl2Texture* t = TextureOf(s.graphs[slot]);
    // A slot that shows a texture of the base takes its filter and address
    // modes; the built-in ones are bilinear and clamped.
    const int texture = ModelDraw_SlotTexture(mesh, s.graphs, slot);
    const int filterMode = texture >= 0 ? FilterModeOf(m, texture) : 1;
    Bind(unit, t, filterMode != 0);
    Anisotropy(unit, t, filterMode);
    if (texture >= 0) {
      const ModelBaseTexture& bt = m->base->textures[texture];
      Wrap(unit, t, bt.addressU ? bt.addressU : 1, bt.addressV ? bt.addressV : 1);
    }
  }
  // Toon materials: the maximum-brightness volume (clamped, linear).
  const bool toon = mesh->material->type == 1 || mesh->material->type == 2;
  const Gl2Texture* volume = toon ? Gl2Backend_MaxBrightnessVolume() : nullptr;
  if (volume != g.volumeBound) {
    Gl2Api3D_BindVolume(kModelVolumeSlot, volume);
    g.volumeBound = volume;
  }
  // The second diffuse texture on its unit, with its own modes; none in the
  // outline pass or without one.
  const int second = pass == 0 ? ModelDraw_SecondTexture(mesh) : -1;
  const auto unit = static_cast<GLuint>(kModelSecondSlot);
  if (second < 0) {
    Bind(unit, nullptr, false);
    return;
  }
  const ModelBaseTexture& bt = m->base->textures[second];
  const Gl2Texture* t = TextureOf(ModelDraw_GraphOfTexture(m, second));
  Bind(unit, t, bt.filterMode != 0);
  Wrap(unit, t, bt.addressU ? bt.addressU : 1, bt.addressV ? bt.addressV : 1);
}

// ---------------------------------------------------------------- material

void SendBlend(int row) {
  if (row >= 0) Gl2Api_BlendRow(Gl2Backend_BlendRow(row));
}

void SetCullMode(int mode) {
  Gl2State_SetCullMode(mode);
  Gl2Api3D_CullMode(Gl2State_Record().cullMode);
}

// The material the state cache holds, as the draw's colours.
MaterialParams CachedMaterial() {
  const Gl2StateRecord& r = Gl2State_Record();
  MaterialParams p{};
  std::memcpy(p.diffuse, r.diffuse, sizeof p.diffuse);
  std::memcpy(p.ambient, r.materialAmbient, sizeof p.ambient);
  std::memcpy(p.specular, r.materialSpecular, sizeof p.specular);
  std::memcpy(p.emissive, r.emissive, sizeof p.emissive);
  p.power = r.power;
  return p;
}

int SetupMaterial(const ModelMesh* mesh, MeshSetup* s) {
  if (!ModelDraw_MaterialColours(mesh, &s->colours)) return 0;
  const ModelBaseMaterial* mat = mesh->material;
  s->toon = mat->type == 1 || mat->type == 2;
  s->blendRow = Gl2Model3D_BlendRow(ModelDraw_BlendMode(mesh), mesh->frame->model->premultipliedAlpha);
  s->specular = ModelDraw_SpecularOn(mesh) ? 1 : 0;
  // Toon materials and the types of their own are lit otherwise (or not).
  s->lighting = !s->toon && mat->type <= 2 && Gl2State_Record().lighting;
  ModelDraw_TextureGraphs(mesh, s->graphs);
  s->transformOn = ModelDraw_TextureTransform(mesh, s->transform);
  // The material, its vertex colour sources and the cull mode go through
  // the state cache; GL takes the cull mode the cache holds.
  Gl2State_SetMaterial(s->colours, nullptr);
  Gl2State_SetUseVertexDiffuse(mesh->base->useVertexDiffuse);
  Gl2State_SetUseVertexSpecular(mesh->base->useVertexSpecular);
  SetCullMode(mesh->base->cullMode);
  SendBlend(s->blendRow);
  return 1;
}

// ---------------------------------------------------------------- matrices

// The 4x4 row-vector form of a 4x3 matrix (row i holds column i).
void ToRowMatrix(float out[4][4], const float m[3][4]) { Matrix4x3F_To4x4F(out, m); }

void Multiply(float out[4][4], const float a[4][4], const float b[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += a[r][k] * b[k][c];
      out[r][c] = v;
    }
}

// ---------------------------------------------------------------- shader path

void DrawShaderGroup(const ModelMesh* mesh, const MeshSetup& s, const ModelVertexGroup* grp, int gi, int pass,
                     int variant, const float extra[4], int specular, float outlineWidth) {
  const ModelEntry* m = mesh->frame->model;
  const ModelBaseEntry* b = m->base;
  const ModelVertexRecord* r = grp->record;
  const int key = ModelVertexGroup_Key(b, grp);
  const Model3DRegistersLayout lay = LayoutOf(key);
  const Locations& l = g.locations[variant];
  UseProgram(g.programs[variant]);
  WriteModelRegisters(mesh, s, extra, specular);
  const float outline[4] = {outlineWidth, outlineWidth, outlineWidth, outlineWidth};
  SetRegisters(ShaderConstKind::VertexFloat, 2, ModelRegister::kOutline, outline);
  BindShaderTextures(mesh, s, pass);
  const ModelGroupSlot* slot = m->groupSlots ? &m->groupSlots[gi] : nullptr;
  const bool perModel = slot && slot->vertexBuffer;
  const GLuint vb = perModel ? slot->vertexBuffer : r->vertexBuffer;
  const int baseVertex = perModel ? 0 : grp->firstVertex;
  Gl2VertexAttribute a[kAttributes];
  const auto set = [&](int i, GLint comps, GLenum type, GLboolean norm, int offset, float cw) {
    a[i] = {l.attribute[i], comps, type, norm, offset, {0, 0, 1, cw}};
  };
  set(kPosition, 3, GL_FLOAT, GL_FALSE, lay.position, 1);
  set(kNormal, 3, GL_FLOAT, GL_FALSE, lay.normal, 0);
  set(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, lay.diffuse, 1);
  set(kSpecular, 4, GL_UNSIGNED_BYTE, GL_TRUE, lay.specular, 1);
  set(kTex0, 4, GL_FLOAT, GL_FALSE, SetsOf(key) > 0 ? lay.sets : -1, 1);
  set(kTex1, 4, GL_FLOAT, GL_FALSE, SetsOf(key) > 1 ? lay.sets + 16 : -1, 1);
  set(kTangent, 3, GL_FLOAT, GL_FALSE, lay.tangent, 0);
  set(kBinormal, 3, GL_FLOAT, GL_FALSE, lay.binormal, 0);
  set(kIndices, 4, GL_UNSIGNED_BYTE, GL_FALSE, lay.indices, 0);
  set(kWeights, 4, GL_FLOAT, GL_FALSE, lay.weights, 0);
  set(kIndices2, 4, GL_UNSIGNED_BYTE, GL_FALSE, lay.indices2, 0);
  set(kWeights2, 4, GL_FLOAT, GL_FALSE, lay.weights2, 0);
  for (Gl2VertexAttribute& x : a)
    if (x.offset < 0) x.constant[2] = x.constant[3] = (&x == &a[kTex0] || &x == &a[kTex1]) ? 1.0f : 0.0f;
  const int count = pass == 0 ? grp->triangleIndexCount : grp->outlineIndexCount;
  const int first = pass == 0 ? grp->firstTriangleIndex : grp->firstOutlineIndex;
  const int frameIndex = static_cast<int>(mesh->frame - m->frames);
  float bones[kModelMaxSkinMatrices][3][4];
  if (b->packMode) {
    const int per = std::max(1, b->packMatrixCount);
    const int copies = std::max(1, grp->copyCount);
    for (int startAt = 0; startAt < m->queuedCount; startAt += copies) {
      const int batch = std::min(copies, m->queuedCount - startAt);
      int used = 0;
      for (int c = 0; c < batch; ++c) {
        const ModelMatrixSource src{m, m->instanceMatrices + static_cast<size_t>(startAt + c) * per};
        if (grp->kind == 0) {
          float scratch[3][4];
          if (c < kModelMaxSkinMatrices) std::memcpy(bones[c], src.Of(frameIndex, scratch), sizeof bones[c]);
          used = std::max(used, c + 1);
        } else {
          float own[kModelMaxSkinMatrices][3][4];
          ModelDraw_SourceBones(own, src, grp);
          for (int k = 0; k < grp->matrixCount; ++k) {
            const int at = c * grp->matrixCount + k;
            if (at < kModelMaxSkinMatrices) std::memcpy(bones[at], own[k], sizeof bones[at]);
            used = std::max(used, std::min(at + 1, kModelMaxSkinMatrices));
          }
        }
      }
      SetRegisters(ShaderConstKind::VertexFloat, 0, ModelRegister::kMatrices, &bones[0][0][0], used * 3);
      SendRegisters(variant, used);
      Gl2Api3D_DrawIndexed(vb, r->stride, a, kAttributes, r->indexBuffer, first, count * batch, baseVertex);
    }
    return;
  }
  // Double-precision matrix mode: the matrices carry the view (multiplied
  // in doubles) and the view registers hold the identity for this draw.
  const bool inView = ModelModule.doubleMatrices != 0;
  if (inView) SetViewRegisters(true);
  if (grp->kind == 0) {
    float scratch[3][4];
    if (inView) ModelDraw_FrameThenView(scratch, mesh->frame);
    SetRegisters(ShaderConstKind::VertexFloat, 0, ModelRegister::kMatrices,
                 inView ? &scratch[0][0] : &ModelDraw_FrameMatrix(mesh->frame, scratch)[0][0], 3);
    SendRegisters(variant, 1);
  } else {
    const int used = std::min(grp->matrixCount, kModelMaxSkinMatrices);
    if (inView)
      for (int k = 0; k < used; ++k) ModelDraw_BoneThenView(bones[k], grp, k, &m->frames[grp->matrixFrames[k]]);
    else
      ModelDraw_SourceBones(bones, ModelMatrixSource{m, nullptr}, grp);
    SetRegisters(ShaderConstKind::VertexFloat, 0, ModelRegister::kMatrices, &bones[0][0][0], used * 3);
    SendRegisters(variant, used);
  }
  Gl2Api3D_DrawIndexed(vb, r->stride, a, kAttributes, r->indexBuffer, first, count, baseVertex);
  // The cached view again.
  if (inView) SetViewRegisters(false);
}

// ---------------------------------------------------------------- fixed-function path

void UseNoProgram() {
  if (g.programInUse == 0) return;
  Gl2Api_UseProgram(0);
  g.programInUse = 0;
}

// The fixed-function matrices: the projection, and the world (null:
// identity) then the view. In double-precision matrix mode a frame's own
// matrix (`frame`, when the world is its matrix) is multiplied by the view
// in doubles; vertices skinned into the view (`viewSpace`) take the identity.
void LoadMatrices(const float (*world)[4], const ModelFrame* frame = nullptr, bool viewSpace = false) {
  float modelView[4][4];
  if (viewSpace) {
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    ToRowMatrix(modelView, kIdentity);
  } else if (world && frame && ModelModule.doubleMatrices) {
    float m[3][4];
    ModelDraw_FrameThenView(m, frame);
    ToRowMatrix(modelView, m);
  } else if (world) {
    float w[4][4];
    ToRowMatrix(w, world);
    Multiply(modelView, w, g.view);
  } else {
    std::memcpy(modelView, g.view, sizeof modelView);
  }
  Gl2Api3D_LoadMatrices(&g.fixedProjection[0][0], &modelView[0][0]);
}

void FixedLights(const MaterialParams& p, bool vertexDiffuse) {
  Gl2Api3D_LoadMatrices(&g.fixedProjection[0][0], &g.view[0][0]);
  for (int i = 0; i < kLights; ++i) {
    if (!(g.lightMask & (1 << i))) {
      Gl2Api3D_Light(i, nullptr);
      continue;
    }
    const LightParams& lp = g.lights[i];
    Gl2FixedLight fl{};
    if (lp.type == 3) {
      for (int k = 0; k < 3; ++k) fl.position[k] = -lp.direction[k];
      fl.position[3] = 0.0f;
      fl.spotCutoff = 180.0f;
    } else {
      for (int k = 0; k < 3; ++k) fl.position[k] = lp.position[k];
      fl.position[3] = 1.0f;
      std::memcpy(fl.spotDirection, lp.direction, sizeof fl.spotDirection);
      fl.spotCutoff = lp.type == 2 ? std::clamp(lp.phi / 2 * 57.29578f, 0.0f, 90.0f) : 180.0f;
      fl.spotExponent = lp.type == 2 ? std::clamp(lp.falloff, 0.0f, 128.0f) : 0.0f;
    }
    std::memcpy(fl.diffuse, lp.diffuse, sizeof fl.diffuse);
    std::memcpy(fl.specular, lp.specular, sizeof fl.specular);
    std::memcpy(fl.ambient, lp.ambient, sizeof fl.ambient);
    fl.attenuation[0] = lp.attenuation0;
    fl.attenuation[1] = lp.attenuation1;
    fl.attenuation[2] = lp.attenuation2;
    Gl2Api3D_Light(i, &fl);
  }
  Gl2Api3D_Material(p.diffuse, p.ambient, p.specular, p.emissive, p.power, vertexDiffuse);
}

// The texture stages of the fixed-function path; returns the first unit
// they leave free.
GLuint FixedTextures(const ModelMesh* mesh, const MeshSetup& s) {
  const ModelEntry* m = mesh->frame->model;
  const ModelBaseMaterial* mat = mesh->material;
  const Gl2Texture* diffuse = TextureOf(s.graphs[0]);
  const int diffuseFilter = FilterModeOf(m, mat->diffuseTexture);
  ForgetBindings();
  Gl2Api3D_TextureStage(0, diffuse, diffuseFilter != 0, GL_MODULATE, 0, false);
  Anisotropy(0, diffuse, diffuseFilter);
  if (mat->diffuseTexture >= 0) {
    const ModelBaseTexture& bt = m->base->textures[mat->diffuseTexture];
    Wrap(0, diffuse, bt.addressU ? bt.addressU : 1, bt.addressV ? bt.addressV : 1);
  }
  // The library's texture transform, GL's column order.
  Gl2Api3D_TextureMatrix(s.transformOn ? s.transform : nullptr);
  GLuint unit = 1;
  // A further stage: its texture, combined by `envMode`, filtered as its
  // base texture says.
  const auto stage = [&](int graph, int texture, GLenum envMode, int coordSet, bool sphereMap) {
    const Gl2Texture* t = TextureOf(graph);
    const int filterMode = ModelDraw_GraphOfTexture(m, texture) == graph ? FilterModeOf(m, texture) : 1;
    Gl2Api3D_TextureStage(unit, t, true, envMode, coordSet, sphereMap);
    Anisotropy(unit, t, filterMode);
    ++unit;
  };
  if (s.toon) {
    // The diffuse gradation, read where the processor's lighting put the
    // second set's coordinates.
    stage(s.graphs[3], mat->diffuseGradation, GL_MODULATE, 1, false);
    if (mat->type == 2 && s.graphs[5] >= 0)
      stage(s.graphs[5], mat->sphereMap, mat->sphereMode == 2 ? GL_ADD : GL_MODULATE, 0, true);
  }
  // The second diffuse texture, combined by its blend mode: over the rest by
  // its alpha, added, or multiplied.
  if (const int second = ModelDraw_SecondTexture(mesh); second >= 0 && unit < kGl2FixedTextureUnits) {
    static const GLenum kModes[3] = {GL_DECAL, GL_ADD, GL_MODULATE};
    stage(ModelDraw_GraphOfTexture(m, second), second, kModes[ModelDraw_SecondMode(mesh)],
          ModelDraw_SecondUsesSet1(mesh) ? 1 : 0, false);
  }
  const GLuint free = unit;
  for (; unit < kGl2FixedTextureUnits; ++unit) Gl2Api3D_TextureStage(unit, nullptr, true, GL_MODULATE, 0, false);
  return free;
}

// The opacity (and, for premultiplied colour, the colour too) scaled by the
// factor alpha, as the shaders end: in a stage of its own at `unit` when one
// is left (whatever the vertex colours or lighting gave); false when none is.
bool FactorStage(GLuint unit, float alpha, bool premultiplied) {
  if (unit >= kGl2FixedTextureUnits) return false;
  if (alpha >= 1.0f) return true;
  if (ModelTexture_White() < 0) ModelTexture_LoadWhiteBlack();
  const float c = premultiplied ? alpha : 1.0f;
  const float colour[4] = {c, c, c, alpha};
  Gl2Api3D_ConstantStage(unit, TextureOf(ModelTexture_White()), colour);
  return true;
}

void FixedAlphaTest(const ModelBaseMaterial* mat) {
  Gl2Api3D_AlphaTest(mat->alphaTest != 0 && mat->alphaFunc != 8, GpuCompare_Gl(mat->alphaFunc),
                     static_cast<float>(mat->alphaRef) / 255.0f);
}

void FixedFog() {
  const Gl2StateRecord& r = Gl2State_Record();
  float colour[4];
  FogColour(colour);
  Gl2Api3D_Fog(FogMode(), colour, r.fogStart, r.fogEnd, r.fogDensity);
}

void DrawFixedGroup(ModelMesh* mesh, const MeshSetup& s, ModelVertexGroup* grp, const ModelMatrixSource& src) {
  ModelEntry* m = mesh->frame->model;
  const ModelBaseEntry* b = m->base;
  uint8_t* soft = ModelDraw_SoftVertices(b, grp);
  if (!soft) return;  // no memory: the group is skipped
  g.fixedUsed = 1;
  UseNoProgram();
  const int sets = ModelDraw_SoftSets(b, grp);
  const int stride = ModelDraw_SoftStride(sets);
  const bool skinned = ModelDraw_Skinned(b, grp);
  const bool inView = ModelDraw_SkinsIntoView(b, grp, src);
  ModelDraw_FillPositions(m, mesh, grp, soft, stride, src);
  float scratch[3][4];
  const float(*world)[4] = skinned ? nullptr : src.Of(static_cast<int>(mesh->frame - m->frames), scratch);
  const ModelFrame* own = skinned ? nullptr : src.Frame(static_cast<int>(mesh->frame - m->frames));
  const ModelBaseMaterial* mat = mesh->material;
  const GLuint freeUnit = FixedTextures(mesh, s);
  FixedAlphaTest(mat);
  FixedFog();
  const bool premultiplied = m->premultipliedAlpha != 0;
  const float factor = ModelDraw_FactorAlpha(mesh);
  // Without a free stage the factor goes into the colours the draw has.
  const float alpha = FactorStage(freeUnit, factor, premultiplied) ? 1.0f : factor;
  MaterialParams p = CachedMaterial();
  p.diffuse[3] *= alpha;
  if (premultiplied)
    for (int c = 0; c < 3; ++c) p.diffuse[c] *= alpha;
  if (s.toon) {
    // The vertex colours carry the lighting; specular is off.
    Gl2Api3D_Lighting(false);
    float world4[4][4];
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    ToRowMatrix(world4, world ? world : kIdentity);
    bool renormalise = false;
    for (int axis = 0; axis < 3 && world; ++axis) {
      const float len =
          world4[axis][0] * world4[axis][0] + world4[axis][1] * world4[axis][1] + world4[axis][2] * world4[axis][2];
      renormalise = renormalise || len < 0.999f || len > 1.001f;
    }
    LightParams viewLights[kLights];
    float viewEye[3];
    if (inView) ModelDraw_LightsInView(g.lights, g.lightMask, viewLights, viewEye);
    ModelDraw_SoftToonLighting(mesh, grp, soft, stride, world ? world : kIdentity, renormalise,
                               inView ? viewLights : g.lights, g.lightMask, inView ? viewEye : g.eye, alpha);
    LoadMatrices(world, own, inView);
    Gl2Api3D_DrawClient(soft, stride, sets, nullptr, 0, true, p.diffuse, grp->triangleIndices, grp->triangleIndexCount);
    return;
  }
  if (s.lighting) {
    Gl2Api3D_Lighting(true);
    FixedLights(p, mesh->base->useVertexDiffuse != 0);
  } else {
    Gl2Api3D_Lighting(false);
  }
  LoadMatrices(world, own, inView);
  Gl2Api3D_DrawClient(soft, stride, sets, nullptr, 0, mesh->base->useVertexDiffuse != 0, p.diffuse,
                      grp->triangleIndices, grp->triangleIndexCount);
}

// The outline through the fixed-function path: every vertex moved along
// its normal by the width, in the outline colour.
void DrawFixedOutline(ModelMesh* mesh, ModelVertexGroup* grp, float width, const ModelMatrixSource& src) {
  ModelEntry* m = mesh->frame->model;
  const ModelBaseEntry* b = m->base;
  uint8_t* soft = ModelDraw_SoftVertices(b, grp);
  if (!soft) return;
  g.fixedUsed = 1;
  UseNoProgram();
  const int stride = ModelDraw_SoftStride(ModelDraw_SoftSets(b, grp));
  const bool skinned = ModelDraw_Skinned(b, grp);
  ModelDraw_FillPositions(m, mesh, grp, soft, stride, src);
  float* out = ModelDraw_OutlinePositions(grp, soft, stride, width);
  float scratch[3][4];
  const float(*world)[4] = skinned ? nullptr : src.Of(static_cast<int>(mesh->frame - m->frames), scratch);
  const ModelFrame* own = skinned ? nullptr : src.Frame(static_cast<int>(mesh->frame - m->frames));
  if (ModelTexture_White() < 0) ModelTexture_LoadWhiteBlack();
  ForgetBindings();
  Gl2Api3D_TextureStage(0, TextureOf(ModelTexture_White()), true, GL_MODULATE, 0, false);
  for (GLuint unit = 1; unit < 4; ++unit) Gl2Api3D_TextureStage(unit, nullptr, true, GL_MODULATE, 0, false);
  Gl2Api3D_TextureMatrix(nullptr);
  Gl2Api3D_Lighting(false);
  const ModelBaseMaterial* mat = mesh->material;
  const float alpha = ModelDraw_FactorAlpha(mesh);
  const float scale = m->premultipliedAlpha ? alpha : 1.0f;
  const float colour[4] = {mat->outlineColor[0] * scale, mat->outlineColor[1] * scale, mat->outlineColor[2] * scale,
                           alpha};
  LoadMatrices(world, own, ModelDraw_SkinsIntoView(b, grp, src));
  Gl2Api3D_DrawClient(soft, stride, 0, out, 16, false, colour, grp->outlineIndices, grp->outlineIndexCount);
}

// ---------------------------------------------------------------- the dispatch bodies

bool ShaderPathFor(const ModelVertexGroup* grp) {
  return !ModelDevice_ProgramsOff() && grp->record && grp->record->vertexBuffer && grp->record->indexBuffer;
}

// Draws one group of the mesh in a pass: through the shaders when it can,
// else through the fixed-function path (once per queued instance in pack mode).
void DrawGroup(ModelMesh* mesh, const MeshSetup& s, ModelVertexGroup* grp, int gi, int pass, float outlineWidth) {
  ModelEntry* m = mesh->frame->model;
  if (ShaderPathFor(grp)) {
    // The material's and the group's part of the combination, and the fog
    // of the state cache's combination indices (made again whenever the
    // lighting, a light, the fog or a shadow-map slot changed); lighting as
    // the cache has it on.
    ModelShaderVariant v = ModelDraw_ShaderVariant(mesh, pass, KindKeyOf(ModelVertexGroup_Key(m->base, grp)));
    v.fog = std::clamp(Gl2State_ModelIndices().fragment % 24, 0, 3);
    v.lighting = v.lighting && Gl2State_Record().lighting;
    const int variant = ModelShaderVariant_Index(v);
    if (SelectModelShader(variant, -1, variant, -1) == 1) {
      float extra[4] = {static_cast<float>(g.lightMask), static_cast<float>(mesh->material->sphereMode),
                        ModelDraw_SecondUsesSet1(mesh) ? 1.0f : 0.0f, 0};
      int specular = s.specular;
      if (pass == 1) {
        extra[1] = 0;
        specular = 0;
      }
      DrawShaderGroup(mesh, s, grp, gi, pass, variant, extra, specular, outlineWidth);
      return;
    }
  }
  const auto one = [&](const ModelMatrixSource& src) {
    if (pass == 0)
      DrawFixedGroup(mesh, s, grp, src);
    else
      DrawFixedOutline(mesh, grp, outlineWidth, src);
  };
  if (!m->base->packMode) {
    one(ModelMatrixSource{m, nullptr});
    return;
  }
  const int per = std::max(1, m->base->packMatrixCount);
  for (int i = 0; i < m->queuedCount; ++i)
    one(ModelMatrixSource{m, m->instanceMatrices + static_cast<size_t>(i) * per});
}

int BeginDraw(ModelEntry* m) {
  ModelDraw_BeginMask();
  Graphics_FlushAll();
  Light_RefreshDevice();
  // Without a target to draw into, the meshes of this draw draw nothing.
  g.began = Gl2Backend_Begin3D(&g.target);
  if (!g.began) return -1;
  // The library's constants and the model's in use; during the draw the
  // cache keeps its device copy, which each program is sent (SendRegisters).
  if (ShaderConstCache* c = Gl2State_Constants()) {
    g.constantMask = c->ActiveMask();
    g.constantsToPrograms = c->ShadersInUse();
    c->SetShadersInUse(false);
    c->Apply(5);
  }
  // Depth and fill through the state cache; GL as the cache holds them.
  Gl2State_SetZEnable(m->depthTest != 0 ? 1 : 0);
  Gl2State_SetZWriteEnable(m->depthWrite != 0 ? 1 : 0);
  Gl2State_SetZFunc(m->depthFunc ? m->depthFunc : 4);
  Gl2State_SetDepthBias(m->depthBias);
  Gl2State_SetFillMode(m->wireframe ? 2 : 3);
  const Gl2StateRecord& depth = Gl2State_Record();
  Gl2Api3D_DepthState(depth.zEnable != 0, depth.zWriteEnable != 0, GpuCompare_Gl(depth.zFunc), depth.depthBias);
  Graphics_ReapplyFogEnable();
  Gl2Api3D_FillMode(depth.fillMode == 2);
  if (g.deviceAnisotropy <= 0.0f) g.deviceAnisotropy = Gl2Api3D_MaxAnisotropy();
  g.anisotropy = std::clamp(static_cast<float>(m->maxAnisotropy), 1.0f, g.deviceAnisotropy);
  Graphics_Enter3DMode(0);
  // The lights, view and projection the front end sent into the state
  // cache: the enabled lights of slots 0 to 5 while lighting is on.
  const Gl2StateRecord& r = Gl2State_Record();
  g.lightMask = 0;
  for (int i = 0; i < kLights && r.lighting; ++i)
    if (const LightParams* l = Gl2State_Light(i); l && r.lightEnabled[i]) {
      g.lights[i] = *l;
      g.lightMask |= 1 << i;
    }
  // The targets keep their first row at the top, so y turns over.
  std::memcpy(g.view, r.view, sizeof g.view);
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) {
      g.projection[row][c] = r.projection[row * 4 + c];
      g.fixedProjection[row][c] = g.projection[row][c] * (c == 1 ? -1.0f : 1.0f);
    }
  // The camera's place: the view's translation taken back through its turn.
  for (int i = 0; i < 3; ++i)
    g.eye[i] = -(g.view[3][0] * g.view[i][0] + g.view[3][1] * g.view[i][1] + g.view[3][2] * g.view[i][2]);
  const GraphRect area{g.target.areaLeft, g.target.areaTop, g.target.areaRight, g.target.areaBottom};
  const bool narrowed = area.right > area.left && area.bottom > area.top &&
                        (area.left > 0 || area.top > 0 || area.right < g.target.width || area.bottom < g.target.height);
  Gl2Api3D_Scissor(narrowed, area.left, area.top, area.right - area.left, area.bottom - area.top);
  g.fixedUsed = 0;
  // What the 2D drawing left in use is not known here.
  g.programInUse = kProgramUnknown;
  ForgetBindings();
  const float premultiplied[4] = {m->premultipliedAlpha ? 1.0f : 0.0f, 0, 0, 0};
  SetRegisters(ShaderConstKind::FragmentFloat, 0, ModelRegister::kPremultiplied, premultiplied);
  return 0;
}

int DrawMesh(ModelMesh* mesh, int group) {
  if (!GraphicsDevice_IsReady() || !g.began) return 0;
  ModelEntry* m = mesh->frame->model;
  ModelBaseEntry* b = m->base;
  MeshSetup s{};
  if (!SetupMaterial(mesh, &s)) return 0;
  const ModelBaseMesh& bm = *mesh->base;
  if (!m->outlineOnly)
    for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi)
      if (group < 0 || group == gi - bm.firstGroup) DrawGroup(mesh, s, &b->vertexGroups[gi], gi, 0, 0.0f);
  if (!ModelDraw_HasOutline(mesh)) return 0;
  const float width = ModelDraw_OutlineWidth(mesh);
  // The outline's material: its colour (alpha 1), the other colours 0.
  MaterialParams outline{};
  std::memcpy(outline.diffuse, mesh->material->outlineColor, sizeof outline.diffuse);
  outline.diffuse[3] = 1.0f;
  Gl2State_SetMaterial(outline, nullptr);
  SetCullMode(2);
  SendBlend(Gl2Model3D_OutlineBlendRow(ModelDraw_BlendMode(mesh)));
  for (int gi = bm.firstGroup; gi < bm.firstGroup + bm.groupCount; ++gi)
    if ((group < 0 || group == gi - bm.firstGroup) && b->vertexGroups[gi].outlineIndexCount > 0)
      DrawGroup(mesh, s, &b->vertexGroups[gi], gi, 1, width);
  return 0;
}

int EndDraw() {
  if (!g.began) return 0;
  g.began = false;
  if (g.fixedUsed) Gl2Api3D_EndFixedFunction();
  g.fixedUsed = 0;
  // Setting the textures back binds them to unit 0.
  if (g.wrappedCount > 0 || g.anisotropicCount > 0) g.bound[0].known = false;
  for (int i = 0; i < g.wrappedCount; ++i) Gl2Api3D_TextureWrap(0, g.wrapped[i], GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  g.wrappedCount = 0;
  for (int i = 0; i < g.anisotropicCount; ++i) Gl2Api3D_TextureAnisotropy(0, g.anisotropic[i], 1.0f);
  g.anisotropicCount = 0;
  for (GLuint unit = 0; unit < kModelSamplerCount; ++unit) Bind(unit, nullptr, false);
  if (g.volumeBound) Gl2Api3D_BindVolume(kModelVolumeSlot, nullptr);
  g.volumeBound = nullptr;
  Gl2Api3D_EndModelState();
  // The constant cache as the draw found it (no model program stays in use
  // to be sent values behind its back).
  UseNoProgram();
  if (ShaderConstCache* c = Gl2State_Constants()) {
    c->SetShadersInUse(g.constantsToPrograms);
    if (g.constantMask >= 0) c->Apply(g.constantMask);
  }
  GraphicsDevice_RefreshTargetAlphaFlag();
  return 0;
}

int UploadShapes(ModelEntry* m) {
  return ModelDraw_UploadShapes(m, WriteVertexFrom, [](uint32_t buffer, const uint8_t* data, size_t bytes) {
    Gl2Api3D_BufferSubData(GL_ARRAY_BUFFER, buffer, 0, static_cast<GLsizeiptr>(bytes), data);
  });
}

int Terminate() {
  // The programs die with their context: released here only while it lives.
  if (GraphicsDevice_IsReady())
    for (int i = 0; i < kModelShaderVariantCount; ++i) {
      Gl2Api_ReleaseProgram(g.programs[i]);
      Gl2Api_ReleaseShader(Gl2Kind::VertexShader, g.vs[i]);
      Gl2Api_ReleaseShader(Gl2Kind::FragmentShader, g.ps[i]);
    }
  g = Gl2ModelState{};
  return 0;
}

const ModelDeviceBody kBody = {HandlesKind,  Stride,        FoldSets,        CreateRecord,     WriteVertex,
                               FinishRecord, ReleaseRecord, CreateGroupSlot, ReleaseGroupSlot, ReleaseVertexGroup,
                               BeginDraw,    DrawMesh,      EndDraw,         UploadShapes,     Terminate};

}  // namespace

const ModelDeviceBody* ModelGl2_Body() { return &kBody; }
int ModelGl2_ShaderCount() { return g.compiled; }
int ModelGl2_SelectModelShader(int vertexIndex, int specialIndex, int fragmentIndex, int depthIndex) {
  return SelectModelShader(vertexIndex, specialIndex, fragmentIndex, depthIndex);
}

}  // namespace DaDor
