// The GL 2.1 back end's model path: its buffers, the GLSL 1.20 programs by
// shader variant and light set with their register files, and each draw's state through
// the state cache, with the program path or the fixed-function one. What is
// drawn is the model module's choice; this file says it to GL.
#include "lib/graphics/backends/gl2/gl2_model3d.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_constants.h"
#include "lib/graphics/backends/gl2/gl2_pieces.h"
#include "lib/graphics/backends/gl2/gl2_shader_store.h"
#include "lib/graphics/backends/gl2/gl2_state.h"
#include "lib/graphics/backends/gpu_device.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

namespace {

// The call layer of the live device's context (the model path draws only
// on a live device).
Gl2Api* ModelCalls() { return Gl2Backend_Api(); }

}  // namespace

int Gl2Model3D_BlendRow(int mode, int premultiplied) {
  switch (mode) {
    case 0: return 0;
    case 1: return premultiplied ? 17 : 1;
    case 2: return premultiplied ? 18 : 2;
    case 3: return premultiplied ? 19 : 16;
    case 4:
    case 11: return 4;
    case 10: return 10;
    case 14: return 14;
    default: return -1;
  }
}

int Gl2Model3D_OutlineBlendRow(int mode) {
  switch (mode) {
    case 0: return 0;
    case 1:
    case 10: return 1;
    case 2: return 2;
    case 4:
    case 11: return 4;
    default: return -1;
  }
}

namespace gl2_model3d {
namespace {

// Program indices: a shader variant (1,152) for each light set the shader
// selection may choose (860).
constexpr int kPrograms = 1152 * 860;
constexpr int kModelUnits = kModel3DTextureSlots;
constexpr int kSecondSlot = 7;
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
struct AttributeLocations {
  GLint attribute[kAttributes];
};

// The 2D texture of a graph's first piece on the live device.
const Gl2Texture* TextureOf(const GRAPHRECORD* graph) {
  if (!graph || !Gl2Backend_HasDevice()) return nullptr;
  const Gl2PieceObjects* o = Gl2_PieceObjects(GpuGraph_FirstPiece(graph));
  return o && o->texture && o->texture->target == GL_TEXTURE_2D ? o->texture : nullptr;
}

// Column c of a row-vector 4x4 matrix.
void Column(const float m[4][4], int c, float out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r][c];
}

void Multiply(float out[4][4], const float a[4][4], const float b[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += a[r][k] * b[k][c];
      out[r][c] = v;
    }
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

// Writes `count` registers of the model path into a set of the constant cache.
void SetRegisters(ShaderConstKind kind, int set, int reg, const float* values, int count = 1) {
  if (ShaderConstCache* c = Gl2State_Constants()) c->Set(kind, set, reg, values, count, true);
}

void SendBlend(int row) {
  if (row >= 0) ModelCalls()->BlendRow(Gl2Backend_BlendRow(row));
}

void SetCullMode(int mode) {
  Gl2State_SetCullMode(mode);
  ModelCalls()->CullMode(Gl2State_Record().cullMode);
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

void FixedFog() {
  const Gl2StateRecord& r = Gl2State_Record();
  float colour[4];
  FogColour(colour);
  ModelCalls()->Fog(FogMode(), colour, r.fogStart, r.fogEnd, r.fogDensity);
}

}  // namespace
}  // namespace gl2_model3d

using namespace gl2_model3d;

struct Gl2Model3D::State {
  // The programs by index (a shader variant, with the light set the shader
  // selection chose for it), made on first use.
  struct Program {
    GLuint vs = 0, ps = 0, program = 0;
    int failed = 0;
    AttributeLocations locations{};
    // What the program's register files hold on the device.
    Gl2ProgramRegisters vsHeld, psHeld;
  };
  std::unordered_map<int, Program> programs;
  const char* const* samplerNames = nullptr;
  int samplerCount = 0;
  const Gl2Texture* volumeBound = nullptr;  // on its unit in this draw
  // Per draw.
  Gl2Target3D target{};
  int premultiplied = 0;
  // What the next program draw sends (ModelRegister's layout).
  Gl2RegisterFile vsFile{ModelRegister::kVertexCount};
  Gl2RegisterFile psFile{ModelRegister::kFragmentCount};
  float view[4][4] = {};             // row-vector form
  float projection[4][4] = {};       // row-vector form
  float fixedProjection[4][4] = {};  // the same with y turned over (the programs turn it themselves)
  // The constant cache's active sets and upload switch before the draw.
  int constantMask = -1;
  bool constantsToPrograms = true;
  LightParams lights[kModel3DLights] = {};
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
  // What the program path bound on each unit in this draw (known: bound by
  // it since the draw began and not since changed by the fixed-function path).
  struct Binding {
    bool known = false;
    const Gl2Texture* texture = nullptr;
    bool linear = false;
  } bound[kModelUnits];
  // The material and textures held for the draws that follow them.
  Model3DMaterial material{};
  float secondSet = 0.0f;  // the mesh's second-set switch (the outline keeps it)
  Model3DTextures textures{};
  bool transformOn = false;
  float transform[16] = {};
};

Gl2Model3D::Gl2Model3D(std::function<bool()> hasContext) : hasContext_(std::move(hasContext)), state_(new State) {}

Gl2Model3D::~Gl2Model3D() { delete state_; }

Model3DCaps Gl2Model3D::Caps() {
  return {Model3DDialect::Glsl120, Model3DVertexLayout::Registers, 0, kGl2FixedTextureUnits};
}

// ---------------------------------------------------------------- buffers

int Gl2Model3D::CreateBuffer(const Model3DBufferCreation& c, uint32_t* buffer) {
  GLuint name = 0;
  if (!ModelCalls() || ModelCalls()->CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.bytes), nullptr,
                                                  c.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW, &name) != 0)
    return -1;
  *buffer = name;
  return 0;
}

int Gl2Model3D::UpdateBuffer(const Model3DBufferUpdate& u) {
  if (!ModelCalls()) return -1;
  ModelCalls()->BufferSubData(GL_ARRAY_BUFFER, u.buffer, static_cast<GLintptr>(u.offset),
                              static_cast<GLsizeiptr>(u.bytes), u.data);
  return 0;
}

void Gl2Model3D::ReleaseBuffer(uint32_t buffer, int32_t) {
  if (Gl2Api* gl = ModelCalls()) gl->ReleaseBuffer(buffer);
}

// ---------------------------------------------------------------- programs

int Gl2Model3D::ProgramState(int32_t variant) {
  if (variant < 0 || variant >= kPrograms) return -1;
  const auto it = S().programs.find(variant);
  if (it == S().programs.end()) return 0;
  return it->second.failed ? -1 : it->second.program ? 1 : 0;
}

int Gl2Model3D::MakeProgram(const Model3DProgramTexts& t) {
  State& g = S();
  const int i = t.variant;
  if (i < 0 || i >= kPrograms) return kModel3DVertexStageFailed;
  State::Program& p = g.programs[i];
  if (!ModelCalls()) return kModel3DVertexStageFailed;
  // A stage or link that fails leaves the program out for good.
  if (ModelCalls()->CreateShader(Gl2Kind::VertexShader, t.vertex, &p.vs) != 0) {
    p.failed = 1;
    return kModel3DVertexStageFailed;
  }
  if (ModelCalls()->CreateShader(Gl2Kind::FragmentShader, t.fragment, &p.ps) != 0) {
    p.failed = 1;
    return kModel3DFragmentStageFailed;
  }
  if (ModelCalls()->CreateProgram(p.vs, p.ps, &p.program) != 0) {
    p.failed = 1;
    return kModel3DLinkFailed;
  }
  g.samplerNames = t.samplerNames;
  g.samplerCount = t.samplerCount;
  // Where the program reads its attributes and registers; its samplers on
  // their units.
  const GLuint program = p.program;
  AttributeLocations* l = &p.locations;
  for (int a = 0; a < kAttributes; ++a) l->attribute[a] = ModelCalls()->AttribLocation(program, kAttributeNames[a]);
  // GL gives no promise that an array's elements sit at consecutive
  // locations: each register is asked for by name.
  const auto registers = [program](const char* file, int count) {
    std::vector<int> at(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r)
      at[static_cast<size_t>(r)] =
          ModelCalls()->UniformLocation(program, (std::string(file) + "[" + std::to_string(r) + "]").c_str());
    return at;
  };
  p.vsHeld.Start(registers("uVertexF", ModelRegister::kVertexCount));
  p.psHeld.Start(registers("uFragmentF", ModelRegister::kFragmentCount));
  ModelCalls()->UseProgram(program);
  for (int s = 0; s < t.samplerCount; ++s) {
    const GLint at = ModelCalls()->UniformLocation(program, t.samplerNames[s]);
    if (at >= 0) ModelCalls()->Uniform1i(at, s);
  }
  return kModel3DProgramMade;
}

void Gl2Model3D::ReleasePrograms() {
  // The programs die with their context: released here only while it lives.
  if (hasContext_ && hasContext_() && ModelCalls())
    for (const auto& [index, p] : S().programs) {
      ModelCalls()->ReleaseProgram(p.program);
      ModelCalls()->ReleaseShader(Gl2Kind::VertexShader, p.vs);
      ModelCalls()->ReleaseShader(Gl2Kind::FragmentShader, p.ps);
    }
  delete state_;
  state_ = new State;
}

int Gl2Model3D::UseProgram(int32_t variant) {
  if (ProgramState(variant) != 1) return -1;
  State& g = S();
  // The call layer sends it only where another is in use.
  ModelCalls()->UseProgram(g.programs[variant].program);
  return 0;
}

const char* Gl2Model3D::NumberedCode(int32_t number) {
  size_t size = 0;
  return ShaderStore_Numbered(number, &size);
}

// ---------------------------------------------------------------- one model's draw

int Gl2Model3D::Begin(const Model3DBegin& b, Model3DBeginAnswer* answer) {
  State& g = S();
  // Without a target to draw into, the meshes of this draw draw nothing.
  g.began = Gl2Backend_Begin3D(&g.target);
  if (!g.began) return -1;
  g.premultiplied = b.premultipliedAlpha;
  // The library's constants and the model's in use; during the draw the
  // cache keeps its device copy, which each program is sent (SendRegisters).
  if (ShaderConstCache* c = Gl2State_Constants()) {
    g.constantMask = c->ActiveMask();
    g.constantsToPrograms = c->ShadersInUse();
    c->SetShadersInUse(false);
    c->Apply(5);
  }
  // Depth and fill through the state cache; GL as the cache holds them.
  Gl2State_SetZEnable(b.depthTest != 0 ? 1 : 0);
  Gl2State_SetZWriteEnable(b.depthWrite != 0 ? 1 : 0);
  Gl2State_SetZFunc(b.depthFunc);
  Gl2State_SetDepthBias(b.depthBias);
  Gl2State_SetFillMode(b.wireframe ? 2 : 3);
  const Gl2StateRecord& r = Gl2State_Record();
  ModelCalls()->DepthState(r.zEnable != 0, r.zWriteEnable != 0, GpuCompare_Gl(r.zFunc), r.depthBias);
  ModelCalls()->FillMode(r.fillMode == 2);
  if (g.deviceAnisotropy <= 0.0f) g.deviceAnisotropy = ModelCalls()->MaxAnisotropy();
  g.anisotropy = std::clamp(static_cast<float>(b.maxAnisotropy), 1.0f, g.deviceAnisotropy);
  // The library's fog switch and transforms go into the cache now (the
  // constants only recorded), and are read from it below.
  if (b.applyLibrary3D) b.applyLibrary3D();
  // The lights, view and projection the front end sent into the state
  // cache: the enabled lights of slots 0 to 5 while lighting is on.
  g.lightMask = 0;
  for (int i = 0; i < kModel3DLights && r.lighting; ++i)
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
  if (answer) {
    *answer = {};
    answer->lightMask = g.lightMask;
    std::memcpy(answer->lights, g.lights, sizeof answer->lights);
    // The programs follow the cache's lighting switch; their fog and light
    // set are those of the combination indices of the cache's lights, fog
    // and shadow maps (made again whenever one of them changed), through
    // which the model path picks them.
    answer->lighting = r.lighting ? 1 : 0;
    answer->fogMode = -1;
    const Gl2ModelIndices& indices = Gl2State_ModelIndices();
    answer->shaderIndices[0] = indices.vertex;
    answer->shaderIndices[1] = indices.special;
    answer->shaderIndices[2] = indices.fragment;
    answer->shaderIndices[3] = indices.depth;
    answer->extraLights = indices.extraLights;
    // The camera's place: the view's translation taken back through its turn.
    for (int i = 0; i < 3; ++i)
      answer->eye[i] = -(g.view[3][0] * g.view[i][0] + g.view[3][1] * g.view[i][1] + g.view[3][2] * g.view[i][2]);
    // The programs read the model's transform from registers of their own.
    answer->ownTextureTransform = 1;
  }
  const GraphRect area{g.target.areaLeft, g.target.areaTop, g.target.areaRight, g.target.areaBottom};
  const bool narrowed = area.right > area.left && area.bottom > area.top &&
                        (area.left > 0 || area.top > 0 || area.right < g.target.width || area.bottom < g.target.height);
  ModelCalls()->Scissor(narrowed, area.left, area.top, area.right - area.left, area.bottom - area.top);
  g.fixedUsed = 0;
  ForgetBindings();
  const float premultiplied[4] = {b.premultipliedAlpha ? 1.0f : 0.0f, 0, 0, 0};
  SetRegisters(ShaderConstKind::FragmentFloat, 0, ModelRegister::kPremultiplied, premultiplied);
  return 0;
}

int Gl2Model3D::SetMaterial(const Model3DMaterial& m) {
  State& g = S();
  // The material, its vertex colour sources and the cull mode go through
  // the state cache; GL takes the cull mode the cache holds. The outline
  // leaves the vertex colour sources.
  Gl2State_SetMaterial(m.colours, nullptr);
  if (!m.outline) {
    Gl2State_SetUseVertexDiffuse(m.vertexDiffuse);
    Gl2State_SetUseVertexSpecular(m.vertexSpecular);
  }
  SetCullMode(m.cullMode);
  SendBlend(m.outline ? Gl2Model3D_OutlineBlendRow(m.blendMode) : Gl2Model3D_BlendRow(m.blendMode, g.premultiplied));
  const Model3DMaterial mesh = g.material;
  g.material = m;
  if (m.outline) {
    // The outline pass keeps its mesh's alpha test and second-set switch.
    g.material.alphaTest = mesh.alphaTest;
    g.material.alphaFunc = mesh.alphaFunc;
    g.material.alphaRef = mesh.alphaRef;
    g.material.vertexDiffuse = mesh.vertexDiffuse;
  } else {
    g.secondSet = m.switches[2];
  }
  return 0;
}

int Gl2Model3D::SetTextures(const Model3DTextures& t) {
  State& g = S();
  for (int slot = 0; slot < kModel3DTextureSlots; ++slot)
    if (t.slotMask & (1u << slot)) g.textures.slots[slot] = t.slots[slot];
  if (t.slotMask & (1u << kModel3DVolumeSlot)) g.textures.brightnessVolume = t.brightnessVolume;
  if (t.transformMode >= 0) {
    g.transformOn = t.transformMode == 1;
    if (g.transformOn) std::memcpy(g.transform, t.transform, sizeof g.transform);
  }
  return 0;
}

// ---------------------------------------------------------------- textures

void Gl2Model3D::Wrap(GLuint unit, const Gl2Texture* t, int addressU, int addressV) {
  State& g = S();
  const auto mode = [](int a) -> GLenum { return a == 1 ? GL_REPEAT : a == 2 ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE; };
  const GLenum s = mode(addressU), tt = mode(addressV);
  if (!t || (s == GL_CLAMP_TO_EDGE && tt == GL_CLAMP_TO_EDGE)) return;
  ModelCalls()->TextureWrap(unit, t, s, tt);
  // The 2D drawing expects clamped textures: set back at the end.
  if (g.wrappedCount < 16 && std::find(g.wrapped, g.wrapped + g.wrappedCount, t) == g.wrapped + g.wrappedCount)
    g.wrapped[g.wrappedCount++] = t;
}

// Units 0 to 2 filter a texture of anisotropic filter mode with the model's
// anisotropy; every other texture keeps 1 (set back at the end, as the 2D
// drawing filters without).
void Gl2Model3D::Anisotropy(GLuint unit, const Gl2Texture* t, int filterMode) {
  State& g = S();
  if (!t || unit > 2) return;
  const float want = filterMode == 2 ? g.anisotropy : 1.0f;
  const auto end = g.anisotropic + g.anisotropicCount;
  const bool raised = std::find(g.anisotropic, end, t) != end;
  if (want == 1.0f && !raised) return;
  ModelCalls()->TextureAnisotropy(unit, t, want);
  if (!raised && g.anisotropicCount < 16) g.anisotropic[g.anisotropicCount++] = t;
}

// Binds a texture to a unit of the program path, unless it is bound there
// already with the same filter.
void Gl2Model3D::Bind(GLuint unit, const Gl2Texture* t, bool linear) {
  State::Binding& b = S().bound[unit];
  if (b.known && b.texture == t && (!t || b.linear == linear)) return;
  ModelCalls()->BindTexture2D(unit, t, linear);
  b = {true, t, linear};
}

// The fixed-function path binds its own stages.
void Gl2Model3D::ForgetBindings() {
  for (State::Binding& b : S().bound) b.known = false;
}

void Gl2Model3D::BindProgramTextures(bool outline) {
  State& g = S();
  for (int slot = 0; slot < kModel3DVolumeSlot; ++slot) {
    const auto unit = static_cast<GLuint>(slot);
    const Model3DTextureSlot& s = g.textures.slots[slot];
    const Gl2Texture* t = TextureOf(s.graph);
    if (!s.setModes) {
      // The outline is its colour alone: the built-in white, bilinear.
      Bind(unit, t, true);
      continue;
    }
    Bind(unit, t, s.filter != 0);
    Anisotropy(unit, t, s.filter);
    Wrap(unit, t, s.addressU, s.addressV);
  }
  // Toon materials: the maximum-brightness volume (clamped, linear).
  const Gl2Texture* volume = g.textures.brightnessVolume ? Gl2Backend_MaxBrightnessVolume() : nullptr;
  if (volume != g.volumeBound) {
    ModelCalls()->BindVolume(kModel3DVolumeSlot, volume);
    g.volumeBound = volume;
  }
  // The second diffuse texture on its unit, with its own modes; none in the
  // outline pass or without one.
  const Model3DTextureSlot& s = g.textures.slots[kSecondSlot];
  const Gl2Texture* t = outline ? nullptr : TextureOf(s.graph);
  const auto unit = static_cast<GLuint>(kSecondSlot);
  if (!t) {
    Bind(unit, nullptr, false);
    return;
  }
  Bind(unit, t, s.filter != 0);
  Wrap(unit, t, s.addressU, s.addressV);
}

// ---------------------------------------------------------------- the program path

// The registers of the model's own set the programs read: the switches,
// light types, texture transform, factor and alpha test. The transforms,
// fog, material and lights are the state cache's.
void Gl2Model3D::WriteModelRegisters() {
  State& g = S();
  namespace R = ModelRegister;
  using K = ShaderConstKind;
  const Model3DMaterial& m = g.material;
  const float switches[4] = {m.specular ? 1.0f : 0.0f, m.switches[0], m.switches[1], g.secondSet};
  SetRegisters(K::FragmentFloat, 2, R::kSwitches, switches);
  float types[kModel3DLights][4] = {};
  for (int i = 0; i < kModel3DLights; ++i)
    if (g.lightMask & (1 << i)) types[i][0] = static_cast<float>(g.lights[i].type);
  SetRegisters(K::FragmentFloat, 2, R::kLightTypes, &types[0][0], kModel3DLights);
  float tt[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  if (g.transformOn)
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 4; ++r) tt[c * 4 + r] = g.transform[r * 4 + c];
  SetRegisters(K::VertexFloat, 2, R::kTexTransform, tt, 2);
  const float factor[4] = {1, 1, 1, m.factorAlpha};
  SetRegisters(K::FragmentFloat, 2, R::kFactor, factor);
  const float alphaTest[4] = {static_cast<float>(m.alphaTest ? m.alphaRef : -1) / 255.0f,
                              static_cast<float>(m.alphaTest ? m.alphaFunc : 8), 0, 0};
  SetRegisters(K::FragmentFloat, 2, R::kAlphaTest, alphaTest);
  const float width = m.outline ? m.outlineWidth : 0.0f;
  const float outline[4] = {width, width, width, width};
  SetRegisters(K::VertexFloat, 2, R::kOutline, outline);
}

// The view's first three columns into the library's set: the identity
// while matrices carry the view (double precision), else the cache's view.
void Gl2Model3D::SetViewRegisters(bool identity) {
  float columns[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  if (!identity)
    for (int c = 0; c < 3; ++c) Column(S().view, c, columns[c]);
  SetRegisters(ShaderConstKind::VertexFloat, 0, ModelRegister::kView, &columns[0][0], 3);
}

// Sends the program the registers it reads of the constant cache's device
// copy that differ from what it holds: the transforms, outline, texture
// transform and the first `matrices` matrices of the vertex file, and the
// fragment file's (the fog and vertex switches copied from the vertex file).
void Gl2Model3D::SendRegisters(int variant, int matrices) {
  State& g = S();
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
    ModelCalls()->Uniform4f(location, v, count);
  };
  State::Program& p = g.programs[variant];
  Gl2ProgramRegisters& vs = p.vsHeld;
  // Only the vertex registers the programs read are taken from the copy.
  const auto send = [&](int start, int count) {
    g.vsFile.Set(start, vertex + static_cast<size_t>(start) * 4, count);
    vs.Send(g.vsFile, start, count, sink);
  };
  send(R::kProjection, R::kView + 3 - R::kProjection);
  send(R::kOutline, 1);
  send(R::kTexTransform, 2);
  send(R::kMatrices, matrices * 3);
  p.psHeld.Send(g.psFile, 0, R::kFragmentCount, sink);
}

int Gl2Model3D::Draw(const Model3DDraw& d) {
  State& g = S();
  if (!g.began || ProgramState(d.variant) != 1 || d.weights < 0 || d.weights > 2) return -1;
  const Model3DRegistersLayout lay = Model3D_RegistersLayout(d.weights, d.tangents ? 1 : 0, d.textureSets);
  const AttributeLocations& l = g.programs[d.variant].locations;
  UseProgram(d.variant);
  WriteModelRegisters();
  // A further batch of the group draws with the textures its first bound.
  if (d.batch == 0) BindProgramTextures(d.outline != 0);
  Gl2VertexAttribute a[kAttributes];
  const auto set = [&](int i, GLint comps, GLenum type, GLboolean norm, int offset, float cw) {
    a[i] = {l.attribute[i], comps, type, norm, offset, {0, 0, 1, cw}};
  };
  set(kPosition, 3, GL_FLOAT, GL_FALSE, lay.position, 1);
  set(kNormal, 3, GL_FLOAT, GL_FALSE, lay.normal, 0);
  set(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, lay.diffuse, 1);
  set(kSpecular, 4, GL_UNSIGNED_BYTE, GL_TRUE, lay.specular, 1);
  set(kTex0, 4, GL_FLOAT, GL_FALSE, d.textureSets > 0 ? lay.sets : -1, 1);
  set(kTex1, 4, GL_FLOAT, GL_FALSE, d.textureSets > 1 ? lay.sets + 16 : -1, 1);
  set(kTangent, 3, GL_FLOAT, GL_FALSE, lay.tangent, 0);
  set(kBinormal, 3, GL_FLOAT, GL_FALSE, lay.binormal, 0);
  set(kIndices, 4, GL_UNSIGNED_BYTE, GL_FALSE, lay.indices, 0);
  set(kWeights, 4, GL_FLOAT, GL_FALSE, lay.weights, 0);
  set(kIndices2, 4, GL_UNSIGNED_BYTE, GL_FALSE, lay.indices2, 0);
  set(kWeights2, 4, GL_FLOAT, GL_FALSE, lay.weights2, 0);
  for (Gl2VertexAttribute& x : a)
    if (x.offset < 0) x.constant[2] = x.constant[3] = (&x == &a[kTex0] || &x == &a[kTex1]) ? 1.0f : 0.0f;
  // Double-precision matrix mode: the matrices carry the view (multiplied
  // in doubles) and the view registers hold the identity for this draw.
  if (d.viewIdentity) SetViewRegisters(true);
  // Rigid groups take their frame's matrix as the first bone.
  const int used = std::clamp(d.boneCount, 0, kModel3DMaxBones);
  if (d.bones) SetRegisters(ShaderConstKind::VertexFloat, 0, ModelRegister::kMatrices, &d.bones[0][0][0], used * 3);
  SendRegisters(d.variant, used);
  ModelCalls()->DrawIndexed(d.vertexBuffer, d.stride, a, kAttributes, d.indexBuffer, d.firstIndex, d.indexCount,
                            d.baseVertex);
  // The cached view again.
  if (d.viewIdentity) SetViewRegisters(false);
  return 0;
}

// ---------------------------------------------------------------- the fixed-function path

void Gl2Model3D::UseNoProgram() { ModelCalls()->UseProgram(0); }

void Gl2Model3D::FixedLights(const MaterialParams& p, bool vertexDiffuse) {
  State& g = S();
  ModelCalls()->LoadMatrices(&g.fixedProjection[0][0], &g.view[0][0]);
  for (int i = 0; i < kModel3DLights; ++i) {
    if (!(g.lightMask & (1 << i))) {
      ModelCalls()->Light(i, nullptr);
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
    ModelCalls()->Light(i, &fl);
  }
  ModelCalls()->Material(p.diffuse, p.ambient, p.specular, p.emissive, p.power, vertexDiffuse);
}

// The fixed-function matrices: the projection, and the model-view the draw
// gives (the world then the cache's view, or the whole model-view).
void Gl2Model3D::LoadMatrices(const Model3DProcessorDraw& d) {
  State& g = S();
  float modelView[4][4];
  if (d.carriesView) {
    std::memcpy(modelView, d.matrix, sizeof modelView);
  } else if (d.matrix) {
    float w[4][4];
    std::memcpy(w, d.matrix, sizeof w);
    Multiply(modelView, w, g.view);
  } else {
    std::memcpy(modelView, g.view, sizeof modelView);
  }
  ModelCalls()->LoadMatrices(&g.fixedProjection[0][0], &modelView[0][0]);
}

// The texture stages: the diffuse slot, then the draw's; returns the first
// unit they leave free.
GLuint Gl2Model3D::FixedTextures(const Model3DProcessorDraw& d) {
  State& g = S();
  const Model3DTextureSlot& diffuseSlot = g.textures.slots[0];
  const Gl2Texture* diffuse = TextureOf(diffuseSlot.graph);
  ForgetBindings();
  ModelCalls()->TextureStage(0, diffuse, diffuseSlot.filter != 0, GL_MODULATE, 0, false);
  Anisotropy(0, diffuse, diffuseSlot.filter);
  Wrap(0, diffuse, diffuseSlot.addressU, diffuseSlot.addressV);
  // The library's texture transform, GL's column order.
  ModelCalls()->TextureMatrix(g.transformOn ? g.transform : nullptr);
  static const GLenum kEnv[3] = {GL_MODULATE, GL_ADD, GL_DECAL};
  GLuint unit = 1;
  for (int i = 0; i < d.stageCount && i < 4 && unit < kGl2FixedTextureUnits; ++i) {
    const Model3DStage& st = d.stages[i];
    if (st.slot < 0 || st.slot >= kModel3DTextureSlots) continue;
    const Model3DTextureSlot& s = g.textures.slots[st.slot];
    const Gl2Texture* t = TextureOf(s.graph);
    ModelCalls()->TextureStage(unit, t, true, kEnv[std::clamp(static_cast<int>(st.combine), 0, 2)], st.coordSet,
                               st.sphereMap != 0);
    Anisotropy(unit, t, s.setModes ? s.filter : 1);
    ++unit;
  }
  const GLuint free = unit;
  for (; unit < kGl2FixedTextureUnits; ++unit) ModelCalls()->TextureStage(unit, nullptr, true, GL_MODULATE, 0, false);
  return free;
}

int Gl2Model3D::DrawProcessorVertices(const Model3DProcessorDraw& d) {
  State& g = S();
  if (!g.began || !d.vertices) return -1;
  g.fixedUsed = 1;
  UseNoProgram();
  if (g.material.outline) {
    // The outline: its colour alone, the white on unit 0, unlit.
    ForgetBindings();
    ModelCalls()->TextureStage(0, TextureOf(g.textures.slots[0].graph), true, GL_MODULATE, 0, false);
    for (GLuint unit = 1; unit < kGl2FixedTextureUnits; ++unit)
      ModelCalls()->TextureStage(unit, nullptr, true, GL_MODULATE, 0, false);
    ModelCalls()->TextureMatrix(nullptr);
    ModelCalls()->Lighting(false);
    LoadMatrices(d);
    ModelCalls()->DrawClient(d.vertices, d.stride, d.textureSets, d.positions, 16, false, d.colour, d.indices,
                             d.indexCount);
    return 0;
  }
  const GLuint freeUnit = FixedTextures(d);
  ModelCalls()->AlphaTest(d.alphaTest != 0 && d.alphaFunc != 8, GpuCompare_Gl(d.alphaFunc),
                          static_cast<float>(d.alphaRef) / 255.0f);
  FixedFog();
  // The opacity (and, for premultiplied colour, the colour too) scaled by
  // the factor alpha, as the programs end: in a stage of its own when a
  // unit is left (whatever the vertex colours or lighting gave), else in
  // the colours the draw has.
  float alpha = d.factorAlpha;
  if (freeUnit < kGl2FixedTextureUnits) {
    if (d.factorAlpha < 1.0f) {
      const float c = g.premultiplied ? d.factorAlpha : 1.0f;
      const float colour[4] = {c, c, c, d.factorAlpha};
      ModelCalls()->ConstantStage(freeUnit, TextureOf(d.white), colour);
    }
    alpha = 1.0f;
  }
  MaterialParams p = CachedMaterial();
  float colour[4];
  std::memcpy(colour, d.colour, sizeof colour);
  p.diffuse[3] *= alpha;
  colour[3] *= alpha;
  if (g.premultiplied)
    for (int c = 0; c < 3; ++c) {
      p.diffuse[c] *= alpha;
      colour[c] *= alpha;
    }
  if (d.lit) {
    ModelCalls()->Lighting(true);
    FixedLights(p, d.vertexColours != 0);
  } else {
    ModelCalls()->Lighting(false);
  }
  LoadMatrices(d);
  ModelCalls()->DrawClient(d.vertices, d.stride, d.textureSets, d.positions, 16, d.vertexColours != 0, colour,
                           d.indices, d.indexCount);
  return 0;
}

int Gl2Model3D::End(const Model3DEnd&) {
  State& g = S();
  if (!g.began) return 0;
  g.began = false;
  if (g.fixedUsed) ModelCalls()->EndFixedFunction();
  g.fixedUsed = 0;
  // Setting the textures back binds them to unit 0.
  if (g.wrappedCount > 0 || g.anisotropicCount > 0) g.bound[0].known = false;
  for (int i = 0; i < g.wrappedCount; ++i)
    ModelCalls()->TextureWrap(0, g.wrapped[i], GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  g.wrappedCount = 0;
  for (int i = 0; i < g.anisotropicCount; ++i) ModelCalls()->TextureAnisotropy(0, g.anisotropic[i], 1.0f);
  g.anisotropicCount = 0;
  for (GLuint unit = 0; unit < kModelUnits; ++unit) Bind(unit, nullptr, false);
  if (g.volumeBound) ModelCalls()->BindVolume(kModel3DVolumeSlot, nullptr);
  g.volumeBound = nullptr;
  ModelCalls()->EndModelState();
  // The constant cache as the draw found it (no model program stays in use
  // to be sent values behind its back). The library's own 3D settings stay
  // as the model left them in the cache; it sends them again as it needs.
  UseNoProgram();
  if (ShaderConstCache* c = Gl2State_Constants()) {
    c->SetShadersInUse(g.constantsToPrograms);
    if (g.constantMask >= 0) c->Apply(g.constantMask);
  }
  return 0;
}

}  // namespace DaDor
