#include "lib/graphics/backends/gl3/gl3_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "lib/base/log.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/transform.h"

namespace DaDor {

namespace {

constexpr int kRasterPrebuilt = 64;
constexpr int kDepthPrebuilt = 2 * 2 * 9;
constexpr int kFilterCodes[] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x55,
                                0x80, 0x81, 0x84, 0x85, 0x90, 0x91, 0x94, 0x95, 0xD5};
constexpr int kFilterCount = static_cast<int>(sizeof kFilterCodes / sizeof kFilterCodes[0]);
constexpr int kSamplerPrebuilt = kFilterCount * 6 * 6 * 6 * 2;

// The GL blend of a blend-table row (the GPU back ends' table).
Gl3BlendDesc BlendDescOf(int row) {
  const GpuBlendGl r = GpuBlend_Gl(row);
  return Gl3BlendDesc{r.enable, r.srcColor, r.destColor, r.colorOp, r.srcAlpha, r.destAlpha, r.alphaOp, 0xF};
}

struct Cache {
  bool device = false;
  int force = 0;
  int settingsChanged = 0;
  int (*flush)() = nullptr;
  GLuint targetFramebuffer = 0;
  int textureUnits = 16;

  Gl3RasterDesc raster{};
  bool rasterDirty = true;
  Gl3RasterState* rasterCurrent = nullptr;
  bool rasterOwned = false;
  Gl3RasterState* rasterPrebuilt[kRasterPrebuilt] = {};

  Gl3DepthDesc depth{};
  bool depthDirty = true;
  Gl3DepthState* depthCurrent = nullptr;
  Gl3DepthState* depthPrebuilt[kDepthPrebuilt] = {};

  int blend = 0;
  bool blendDirty = true;
  Gl3BlendState* blendCurrent = nullptr;
  Gl3BlendState* blendPrebuilt[kGl3BlendModes] = {};

  Gl3SamplerDesc samplers[kGl3SamplerSlots] = {};
  bool samplerDirty[kGl3SamplerSlots] = {};
  bool samplersDirty = true;
  Gl3SamplerState* samplerCurrent[kGl3SamplerSlots] = {};
  bool samplerOwned[kGl3SamplerSlots] = {};
  Gl3SamplerState* samplerPrebuilt[kSamplerPrebuilt] = {};
  int drawMode = -1;
  int maxAnisotropyAll = -1;

  int topology = 4;
  GLuint inputLayout = 0;
  GLuint vs = 0, ps = 0;
  int vsByBackend = 0, psByBackend = 0;
  GLuint vertexBuffer = 0;
  int stride = 0;
  GLuint indexBuffer = 0;
  int indexFormat = 0;
  GLuint vsConstants[kGl3ConstantSlots] = {};
  GLuint psConstants[kGl3ConstantSlots] = {};
  const Gl3View* textures[kGl3TextureSlots] = {};
  const Gl3View* targets[kGl3TargetSlots] = {};
  const Gl3View* depthView = nullptr;
  int targetsSent = 0;
  Gl3Viewport viewport{};
  // The window's height when the viewport last sent was counted on the
  // window's framebuffer (its rows turned), 0 on a texture's.
  int viewportWindowHeight = 0;

  int fogOn = 0, fogMode = 0;
  uint32_t fogRgb = 0;
  float fogStart = 0, fogEnd = 1, fogDensity = 1;
  int lighting = 0;
  LightParams lights[kGl3LightCount] = {};
  int lightOn[kGl3LightCount] = {};
  int highestLight = 0;
  float globalAmbient[4] = {};
  MaterialParams material{};
  float materialExtra[4] = {};
  int specular = 0, useVertexDiffuse = 0, useVertexSpecular = 0;
  int textureTransformOn = 0;
  float textureTransform[16] = {};
  int alphaFunc = 8, alphaRef = -1;
  float view[16] = {};

  Gl3ConstBuffer* constants[kGl3CbCount] = {};
  // Linked programs by the serials of their shaders (a released shader's
  // name may come back for another shader: its serial does not).
  struct LinkedProgram {
    GLuint program, vs, ps;
  };
  std::map<std::pair<uint64_t, uint64_t>, LinkedProgram> programs;
};

Cache c;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

int Flush() { return c.flush ? c.flush() : 0; }

void Changed() { c.settingsChanged = 1; }

// The setter pattern: no device -1; unchanged and not forced 0 (`skip`);
// else flush, then the caller stores.
#define GL3_SETTER_PROLOGUE(unchanged)     \
  do {                                     \
    if (!c.device) return -1;              \
    if ((unchanged) && !c.force) return 0; \
    Flush();                               \
  } while (0)

Gl3ConstBuffer* Cb(Gl3Cb which) { return c.constants[static_cast<int>(which)]; }

void WriteFloats(Gl3Cb which, size_t offset, const float* v, int n) {
  if (Gl3ConstBuffer* b = Cb(which)) Gl3ConstBuf_Write(b, offset, v, sizeof(float) * static_cast<size_t>(n));
}
void WriteFloat(Gl3Cb which, size_t offset, float v) { WriteFloats(which, offset, &v, 1); }

// Rows of the transposed matrix: row i holds column i of the original.
void WriteTransposedRows(Gl3Cb which, size_t offset, const float m[16], int rows) {
  float t[16];
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) t[r * 4 + col] = m[col * 4 + r];
  WriteFloats(which, offset, t, rows * 4);
}

void TransformPoint(const float m[16], const float p[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = p[0] * m[0 * 4 + i] + p[1] * m[1 * 4 + i] + p[2] * m[2 * 4 + i] + m[3 * 4 + i];
}
void TransformDirection(const float m[16], const float d[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = d[0] * m[0 * 4 + i] + d[1] * m[1 * 4 + i] + d[2] * m[2 * 4 + i];
}

void WriteLightPlacement(int index) {
  const LightParams& l = c.lights[index];
  const size_t base = gl3cb::kLightBlock * static_cast<size_t>(index);
  float p[3], d[3];
  TransformPoint(c.view, l.position, p);
  TransformDirection(c.view, l.direction, d);
  WriteFloats(Gl3Cb::Common, base + gl3cb::kLightPosition, p, 3);
  WriteFloats(Gl3Cb::Common, base + gl3cb::kLightDirection, d, 3);
}

void UpdateLightColors() {
  if (!c.device) return;
  for (int i = 0; i <= c.highestLight && i < kGl3LightCount; ++i) {
    if (!c.lightOn[i]) continue;
    float a[4];
    for (int k = 0; k < 4; ++k) a[k] = c.lights[i].ambient[k] * c.material.ambient[k];
    WriteFloats(Gl3Cb::Common, gl3cb::kLightBlock * static_cast<size_t>(i) + gl3cb::kLightAmbient, a, 4);
  }
  float e[4];
  for (int k = 0; k < 4; ++k) e[k] = c.globalAmbient[k] * c.material.ambient[k] + c.material.emissive[k];
  WriteFloats(Gl3Cb::Common, gl3cb::kMaterialAmbientEmissive, e, 4);
}

void UploadFogParams() {
  // A range of 0 would divide by zero: it counts as the smallest range, so
  // the fog steps from none to full at the end distance.
  float range = c.fogEnd - c.fogStart;
  if (std::fabs(range) < 1e-6f) range = range < 0 ? -1e-6f : 1e-6f;
  WriteFloat(Gl3Cb::Common, gl3cb::kFogEndOverRange, c.fogEnd / range);
  WriteFloat(Gl3Cb::Common, gl3cb::kFogMinusOneOverRange, -1.0f / range);
  WriteFloat(Gl3Cb::Common, gl3cb::kFogDensity, c.fogDensity);
  WriteFloat(Gl3Cb::Common, gl3cb::kFogE, 2.7182817f);
}

void UploadTextureTransform() { WriteTransposedRows(Gl3Cb::VsOther, gl3cb::kTextureTransform, c.textureTransform, 2); }

int FilterIndex(int code) {
  for (int i = 0; i < kFilterCount; ++i)
    if (kFilterCodes[i] == code) return i;
  return -1;
}

// The prebuilt sampler's index for a description, or -1 when it needs an
// object of its own.
int SamplerIndex(const Gl3SamplerDesc& d) {
  const int f = FilterIndex(d.filter);
  if (f < 0 || d.mipLodBias != 0.0f || (d.maxAnisotropy != 1 && d.maxAnisotropy != 16) || d.compareFunc != 8 ||
      d.border[0] != 0 || d.border[1] != 0 || d.border[2] != 0 || d.border[3] != 0 || d.minLod != -FLT_MAX ||
      d.maxLod != FLT_MAX)
    return -1;
  for (int a : {d.addressU, d.addressV, d.addressW})
    if (a < 1 || a > 5) return -1;
  return (((f * 6 + d.addressU) * 6 + d.addressV) * 6 + d.addressW) * 2 + (d.maxAnisotropy == 16 ? 1 : 0);
}

int RasterIndex(const Gl3RasterDesc& d) {
  if (d.frontCounterClockwise || d.depthBias || d.depthBiasClamp != 0.0f || d.slopeScaledDepthBias != 0.0f ||
      d.scissor || d.antialiasedLine)
    return -1;
  if (d.cull < 1 || d.cull > 3 || d.fill < 2 || d.fill > 3) return -1;
  return d.cull * 16 + d.fill * 4 + (d.depthClip ? 2 : 0) + (d.multisample ? 1 : 0);
}

void ReleaseOwnedRaster() {
  if (c.rasterOwned) Gl3Api_ReleaseRasterState(c.rasterCurrent);
  c.rasterOwned = false;
  c.rasterCurrent = nullptr;
}

void ReleaseOwnedSampler(int slot) {
  if (c.samplerOwned[slot]) Gl3Api_ReleaseSamplerState(c.samplerCurrent[slot]);
  c.samplerOwned[slot] = false;
  c.samplerCurrent[slot] = nullptr;
}

// Sizes of a view's mip level.
void ViewSize(const Gl3View* v, int* w, int* h) {
  *w = std::max(1, v->texture->width >> v->mipLevel);
  *h = std::max(1, v->texture->height >> v->mipLevel);
}

// The window's height while target 0 is the window's framebuffer, else 0.
int WindowHeight() { return Gl3View_IsWindow(c.targets[0]) ? c.targets[0]->texture->height : 0; }

// The cached viewport to GL: on the window, its rows counted from GL's
// bottom row.
void SendViewport() {
  const Gl3Viewport& v = c.viewport;
  const int height = WindowHeight();
  const int y = height ? height - static_cast<int>(v.y) - static_cast<int>(v.height) : static_cast<int>(v.y);
  Gl3Api_Viewport(static_cast<int>(v.x), y, static_cast<int>(v.width), static_cast<int>(v.height));
  c.viewportWindowHeight = height;
}

void ApplyTargets() {
  bool depthFits = true;
  int first = -1;
  for (int i = 0; i < kGl3TargetSlots; ++i)
    if (c.targets[i]) {
      first = i;
      break;
    }
  if (first >= 0) {
    int w, h;
    ViewSize(c.targets[first], &w, &h);
    // Targets drawn at once share their size and their samples.
    const int samples = c.targets[first]->texture->samples;
    for (int i = first + 1; i < kGl3TargetSlots; ++i) {
      if (!c.targets[i]) continue;
      int tw, th;
      ViewSize(c.targets[i], &tw, &th);
      if (tw != w || th != h || c.targets[i]->texture->samples != samples) {
        c.targetsSent = 0;
        return;
      }
    }
    // A depth buffer smaller than the targets or of other samples is not
    // drawn with (GL draws where the attachments meet: a larger one serves).
    if (c.depthView) {
      int dw, dh;
      ViewSize(c.depthView, &dw, &dh);
      depthFits = dw >= w && dh >= h && c.depthView->texture->samples == samples;
    }
  }
  Gl3View* colours[kGl3TargetSlots];
  for (int i = 0; i < kGl3TargetSlots; ++i) colours[i] = const_cast<Gl3View*>(c.targets[i]);
  Gl3Api_BindTargets(c.targetFramebuffer, colours, depthFits ? c.depthView : nullptr);
  c.targetsSent = 1;
  // The same viewport lies elsewhere in GL's rows on the window.
  if (WindowHeight() != c.viewportWindowHeight) SendViewport();
}

int SetAddress(int Gl3SamplerDesc::*field, int mode, int slot) {
  if (!c.device) return -1;
  if (slot < -1 || slot >= kGl3SamplerSlots) return -1;
  const int first = slot < 0 ? 0 : slot, last = slot < 0 ? kGl3SamplerSlots - 1 : slot;
  bool same = true;
  for (int i = first; i <= last; ++i) same = same && c.samplers[i].*field == mode;
  if (same && !c.force) return 0;
  Flush();
  for (int i = first; i <= last; ++i) {
    if (c.samplers[i].*field == mode && !c.force) continue;
    c.samplers[i].*field = mode;
    c.samplerDirty[i] = true;
  }
  c.samplersDirty = true;
  Changed();
  return 0;
}

int SetConstantBuffers(GLuint* cache, int bindingBase, int start, int count, const GLuint* buffers) {
  if (!c.device) return -1;
  if (start < 0 || count < 0 || start + count > kGl3ConstantSlots) return -1;
  bool same = true;
  for (int i = 0; i < count; ++i) same = same && cache[start + i] == buffers[i];
  if (same && !c.force) return 0;
  for (int i = 0; i < count; ++i) {
    cache[start + i] = buffers[i];
    Gl3Api_BindUniformBuffer(static_cast<GLuint>(bindingBase + start + i), buffers[i]);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- life

int Gl3State_Create() {
  c = Cache{};
  GLint units = 16;
  Gl3Api_GetInteger(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  c.textureUnits = std::clamp<int>(units, 1, kGl3TextureSlots);
  if (Gl3Api_CreateFramebuffer(&c.targetFramebuffer) != 0) return -1;
  c.device = true;
  std::memcpy(c.view, kIdentity, sizeof c.view);
  return 0;
}

void Gl3State_Release() {
  for (auto& [serials, linked] : c.programs) Gl3Api_ReleaseProgram(linked.program);
  c.programs.clear();
  ReleaseOwnedRaster();
  for (Gl3RasterState*& s : c.rasterPrebuilt) Gl3Api_ReleaseRasterState(std::exchange(s, nullptr));
  for (Gl3DepthState*& s : c.depthPrebuilt) Gl3Api_ReleaseDepthState(std::exchange(s, nullptr));
  for (Gl3BlendState*& s : c.blendPrebuilt) Gl3Api_ReleaseBlendState(std::exchange(s, nullptr));
  for (int i = 0; i < kGl3SamplerSlots; ++i) ReleaseOwnedSampler(i);
  for (Gl3SamplerState*& s : c.samplerPrebuilt) Gl3Api_ReleaseSamplerState(std::exchange(s, nullptr));
  Gl3State_ReleaseConstantBuffers();
  Gl3Api_ReleaseFramebuffer(c.targetFramebuffer);
  c = Cache{};
}

int Gl3State_CreateConstantBuffers() {
  Log_AddTextWide(u"各種シェーダー用定数バッファの作成.... ");
  for (int i = 0; i < kGl3CbCount; ++i) {
    c.constants[i] = Gl3ConstBuf_Create(kGl3CbSize[i]);
    if (!c.constants[i]) {
      Log_AddTextWide(u"失敗\n");
      Gl3State_ReleaseConstantBuffers();
      return -1;
    }
  }
  Log_AddTextWide(u"成功\n");
  return 0;
}

void Gl3State_ReleaseConstantBuffers() {
  for (Gl3ConstBuffer*& b : c.constants) Gl3ConstBuf_Release(std::exchange(b, nullptr));
}

void Gl3State_ForgetObjects() {
  std::fill(std::begin(c.textures), std::end(c.textures), nullptr);
  std::fill(std::begin(c.targets), std::end(c.targets), nullptr);
  c.depthView = nullptr;
  c.inputLayout = 0;
  c.vs = c.ps = 0;
  c.vertexBuffer = c.indexBuffer = 0;
  std::fill(std::begin(c.vsConstants), std::end(c.vsConstants), 0u);
  std::fill(std::begin(c.psConstants), std::end(c.psConstants), 0u);
}

void Gl3State_SetFlush(int (*flush)()) { c.flush = flush; }
bool Gl3State_HasDevice() { return c.device; }
void Gl3State_SetForce(int on) { c.force = on ? 1 : 0; }
int Gl3State_Force() { return c.force; }
int Gl3State_SettingsChanged() { return c.settingsChanged; }
void Gl3State_ClearSettingsChanged() { c.settingsChanged = 0; }

// ---------------------------------------------------------------- rasterizer, depth, blend

int Gl3State_SetFillMode(int fill) {
  GL3_SETTER_PROLOGUE(c.raster.fill == fill);
  c.raster.fill = fill;
  c.rasterDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetDepthBias(int bias) {
  GL3_SETTER_PROLOGUE(c.raster.depthBias == bias);
  c.raster.depthBias = bias;
  c.rasterDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetCullMode(int mode) {
  const int cull = mode == 1 ? 3 : mode == 2 ? 2 : 1;
  GL3_SETTER_PROLOGUE(c.raster.cull == cull);
  c.raster.cull = cull;
  c.rasterDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetZEnable(int on) {
  GL3_SETTER_PROLOGUE(c.depth.depthEnable == (on ? 1 : 0));
  c.depth.depthEnable = on ? 1 : 0;
  c.depthDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetZFunc(int func) {
  const GLenum f = func == 1   ? GL_NEVER
                   : func == 2 ? GL_LESS
                   : func == 3 ? GL_EQUAL
                   : func == 4 ? GL_LEQUAL
                   : func == 5 ? GL_GREATER
                   : func == 6 ? GL_NOTEQUAL
                   : func == 7 ? GL_GEQUAL
                               : GL_ALWAYS;
  GL3_SETTER_PROLOGUE(c.depth.func == f);
  c.depth.func = f;
  c.depthDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetZWriteEnable(int on) {
  GL3_SETTER_PROLOGUE(c.depth.depthWrite == (on ? 1 : 0));
  c.depth.depthWrite = on ? 1 : 0;
  c.depthDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetBlendMode(int index) {
  if (index < 0 || index >= kGl3BlendModes) return -1;
  GL3_SETTER_PROLOGUE(c.blend == index);
  c.blend = index;
  c.blendDirty = true;
  Changed();
  return 0;
}

int Gl3State_ApplyBlend() {
  if (!c.device) return -1;
  if (!c.blendDirty && !c.force) return 0;
  c.blendDirty = false;
  Gl3BlendState*& s = c.blendPrebuilt[c.blend];
  if (!s && Gl3Api_CreateBlendState(BlendDescOf(c.blend), &s) != 0) {
    Log_AddTextWide(u"ブレンドステートの作成に失敗しました\n");
    return -1;
  }
  c.blendCurrent = s;
  Gl3Api_ApplyBlendState(*s);
  return 0;
}

int Gl3State_ApplyDepthStencil() {
  if (!c.device) return -1;
  if (!c.depthDirty && !c.force) return 0;
  c.depthDirty = false;
  const int func = static_cast<int>(c.depth.func - GL_NEVER);  // 0..7
  const int index = ((c.depth.depthEnable ? 1 : 0) * 2 + (c.depth.depthWrite ? 1 : 0)) * 9 + func + 1;
  Gl3DepthState*& s = c.depthPrebuilt[index];
  if (!s && Gl3Api_CreateDepthState(c.depth, &s) != 0) {
    Log_AddTextWide(u"深度ステートの作成に失敗しました\n");
    return -1;
  }
  c.depthCurrent = s;
  Gl3Api_ApplyDepthState(*s);
  return 0;
}

int Gl3State_ApplyRasterizer() {
  if (!c.device) return -1;
  if (!c.rasterDirty && !c.force) return 0;
  c.rasterDirty = false;
  ReleaseOwnedRaster();
  const int index = RasterIndex(c.raster);
  if (index >= 0) {
    Gl3RasterState*& s = c.rasterPrebuilt[index];
    if (!s && Gl3Api_CreateRasterState(c.raster, &s) != 0) {
      Log_AddTextWide(u"ラスタライザステートの作成に失敗しました　箇所２\n");
      return -1;
    }
    c.rasterCurrent = s;
  } else {
    if (Gl3Api_CreateRasterState(c.raster, &c.rasterCurrent) != 0) {
      Log_AddTextWide(u"ラスタライザステートの作成に失敗しました　箇所１\n");
      return -1;
    }
    c.rasterOwned = true;
  }
  Gl3Api_ApplyRasterState(*c.rasterCurrent);
  return 0;
}

// ---------------------------------------------------------------- samplers

int Gl3State_SetSamplerFilter(int code, int slot) {
  if (!c.device) return -1;
  if (slot >= kGl3SamplerSlots) return 0;
  if (slot < 0) {
    if (code == 0x00 || code == 0x15 || code == 0x55) c.drawMode = -1;
    bool same = true;
    for (const Gl3SamplerDesc& d : c.samplers) same = same && d.filter == code;
    if (same && !c.force) return 0;
    Flush();
    for (int i = 0; i < kGl3SamplerSlots; ++i) {
      if (c.samplers[i].filter == code && !c.force) continue;
      c.samplers[i].filter = code;
      c.samplerDirty[i] = true;
    }
  } else {
    c.drawMode = -1;
    if (c.samplers[slot].filter == code && !c.force) return 0;
    Flush();
    c.samplers[slot].filter = code;
    c.samplerDirty[slot] = true;
  }
  c.samplersDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetDrawMode(int mode) {
  if (!c.device) return -1;
  if (mode < 0 || mode > 2) return -1;
  if (c.drawMode == mode && !c.force) return 0;
  static const int kCodes[3] = {0x00, 0x15, 0x55};
  Gl3State_SetSamplerFilter(kCodes[mode], -1);
  c.drawMode = mode;
  return 0;
}

int Gl3State_SetMaxAnisotropy(int value, int slot) {
  if (!c.device) return -1;
  value = std::max(1, value);
  if (slot >= kGl3SamplerSlots) return 0;
  if (slot < 0) {
    if (c.maxAnisotropyAll == value && !c.force) return 0;
    Flush();
    for (int i = 0; i < kGl3SamplerSlots; ++i) {
      if (c.samplers[i].maxAnisotropy == value && !c.force) continue;
      c.samplers[i].maxAnisotropy = value;
      c.samplerDirty[i] = true;
    }
    c.maxAnisotropyAll = value;
  } else {
    c.maxAnisotropyAll = -1;
    if (c.samplers[slot].maxAnisotropy == value && !c.force) return 0;
    Flush();
    c.samplers[slot].maxAnisotropy = value;
    c.samplerDirty[slot] = true;
  }
  c.samplersDirty = true;
  Changed();
  return 0;
}

int Gl3State_SetTextureAddressU(int mode, int slot) { return SetAddress(&Gl3SamplerDesc::addressU, mode, slot); }
int Gl3State_SetTextureAddressV(int mode, int slot) { return SetAddress(&Gl3SamplerDesc::addressV, mode, slot); }
int Gl3State_SetTextureAddressW(int mode, int slot) { return SetAddress(&Gl3SamplerDesc::addressW, mode, slot); }
int Gl3State_SetTextureAddressUVW(int mode, int slot) {
  const int u = Gl3State_SetTextureAddressU(mode, slot);
  const int v = Gl3State_SetTextureAddressV(mode, slot);
  const int w = Gl3State_SetTextureAddressW(mode, slot);
  return u < 0 || v < 0 || w < 0 ? -1 : 0;
}
int Gl3State_SetTextureAddress(int u, int v, int w, int slot) {
  if (Gl3State_SetTextureAddressU(u, slot) < 0) return -1;
  if (Gl3State_SetTextureAddressV(v, slot) < 0) return -1;
  if (Gl3State_SetTextureAddressW(w, slot) < 0) return -1;
  return 0;
}

int Gl3State_ApplySamplers() {
  if (!c.device) return -1;
  if (!c.samplersDirty && !c.force) return 0;
  c.samplersDirty = false;
  for (int slot = 0; slot < kGl3SamplerSlots; ++slot) {
    if (!c.samplerDirty[slot] && !c.force) continue;
    c.samplerDirty[slot] = false;
    ReleaseOwnedSampler(slot);
    const int index = SamplerIndex(c.samplers[slot]);
    if (index >= 0) {
      Gl3SamplerState*& s = c.samplerPrebuilt[index];
      if (!s && Gl3Api_CreateSamplerState(c.samplers[slot], &s) != 0) {
        Log_AddTextWide(u"サンプラーステートの作成に失敗しました　箇所２\n");
        return -1;
      }
      c.samplerCurrent[slot] = s;
    } else {
      if (Gl3Api_CreateSamplerState(c.samplers[slot], &c.samplerCurrent[slot]) != 0) {
        Log_AddTextWide(u"サンプラーステートの作成に失敗しました　箇所１\n");
        return -1;
      }
      c.samplerOwned[slot] = true;
    }
    Gl3Api_BindSampler(static_cast<GLuint>(slot), c.samplerCurrent[slot]);
  }
  return 0;
}

// ---------------------------------------------------------------- input assembly and shaders

int Gl3State_SetPrimitiveTopology(int topology) {
  if (!c.device) return -1;
  c.topology = topology;
  return 0;
}

int Gl3State_SetInputLayout(GLuint vertexArray) {
  if (!c.device) return -1;
  if (c.inputLayout == vertexArray && !c.force) return 0;
  c.inputLayout = vertexArray;
  if (vertexArray) Gl3Api_BindVertexArray(vertexArray);
  return 0;
}

int Gl3State_SetVertexBuffer(GLuint buffer, int stride) {
  if (!c.device) return -1;
  if (c.vertexBuffer == buffer && c.stride == stride && !c.force) return 0;
  c.vertexBuffer = buffer;
  c.stride = stride;
  if (buffer) Gl3Api_BindArrayBuffer(buffer);
  return 0;
}

int Gl3State_SetIndexBuffer(GLuint buffer, int format) {
  if (!c.device) return -1;
  if (c.indexBuffer == buffer && !c.force) return 0;
  c.indexBuffer = buffer;
  c.indexFormat = format;
  if (buffer) Gl3Api_BindElementBuffer(buffer);
  return 0;
}

int Gl3State_SetVS(GLuint shader, int setByBackend) {
  if (!c.device) return -1;
  if (!setByBackend) Changed();
  if (c.vs == shader && c.vsByBackend == setByBackend && !c.force) return 0;
  c.vs = shader;
  c.vsByBackend = setByBackend;
  return 0;
}

int Gl3State_SetPS(GLuint shader, int setByBackend) {
  if (!c.device) return -1;
  if (!setByBackend) Changed();
  if (c.ps == shader && c.psByBackend == setByBackend && !c.force) return 0;
  c.ps = shader;
  c.psByBackend = setByBackend;
  return 0;
}

int Gl3State_ClearVSAndInputLayout(int keep) {
  if (!c.device) return -1;
  if (c.vsByBackend && keep && !c.force) return 0;
  if (!c.vs && !c.inputLayout && !c.force) return 0;
  c.vs = 0;
  c.inputLayout = 0;
  Gl3Api_BindVertexArray(0);
  c.vsByBackend = 0;
  Changed();
  return 0;
}

GLuint Gl3State_CurrentProgram() {
  if (!c.device || !c.vs || !c.ps) return 0;
  const std::pair<uint64_t, uint64_t> key{Gl3Api_ShaderSerial(c.vs), Gl3Api_ShaderSerial(c.ps)};
  auto it = c.programs.find(key);
  if (it != c.programs.end()) return it->second.program;
  // Programs whose shaders were released go before a new one is linked.
  for (auto i = c.programs.begin(); i != c.programs.end();) {
    if (Gl3Api_ShaderSerial(i->second.vs) != i->first.first || Gl3Api_ShaderSerial(i->second.ps) != i->first.second) {
      Gl3Api_ReleaseProgram(i->second.program);
      i = c.programs.erase(i);
    } else {
      ++i;
    }
  }
  GLuint program = 0;
  if (Gl3Api_CreateProgram(c.vs, c.ps, kGl3Semantics, kGl3SemanticCount, &program) != 0) return 0;
  // Each uniform block is bound by its name to the binding of its buffer.
  static const char* const kBlocks[kGl3CbCount] = {"Common", "VsBase",      "VsOther", "VsLocalWorld",
                                                   "PsBase", "PsShadowMap", "PsFilter"};
  static const int kBindings[kGl3CbCount] = {
      0, 1, 2, 3, kGl3FragmentBindingBase + 1, kGl3FragmentBindingBase + 2, kGl3FragmentBindingBase + 3};
  for (int i = 0; i < kGl3CbCount; ++i) Gl3Api_BindUniformBlock(program, kBlocks[i], static_cast<GLuint>(kBindings[i]));
  // The 2D shaders' textures: the graph on unit 0, the blend graph on unit 1.
  static const char* const kSamplers[2] = {"uTexture", "uBlendTexture"};
  Gl3Api_SetSamplerUnits(program, kSamplers, 2);
  c.programs[key] = {program, c.vs, c.ps};
  return program;
}

// ---------------------------------------------------------------- constant buffers and textures

int Gl3State_SetVSConstantBuffers(int start, int count, const GLuint* buffers) {
  return SetConstantBuffers(c.vsConstants, 0, start, count, buffers);
}

int Gl3State_SetPSConstantBuffers(int start, int count, const GLuint* buffers) {
  return SetConstantBuffers(c.psConstants, kGl3FragmentBindingBase, start, count, buffers);
}

int Gl3State_SetPSConstBufferRecords(int start, int count, Gl3ConstBuffer* const* records) {
  if (start < 0 || count < 0 || start + count > kGl3ConstantSlots) return -1;
  GLuint buffers[kGl3ConstantSlots];
  for (int i = 0; i < count; ++i) buffers[i] = records[i] ? records[i]->buffer : 0;
  return Gl3State_SetPSConstantBuffers(start, count, buffers);
}

void Gl3State_ForgetConstBuffer(GLuint buffer) {
  for (int i = 0; i < kGl3ConstantSlots; ++i) {
    if (c.vsConstants[i] == buffer) {
      c.vsConstants[i] = 0;
      if (c.device) Gl3Api_BindUniformBuffer(static_cast<GLuint>(i), 0);
    }
    if (c.psConstants[i] == buffer) {
      c.psConstants[i] = 0;
      if (c.device) Gl3Api_BindUniformBuffer(static_cast<GLuint>(kGl3FragmentBindingBase + i), 0);
    }
  }
}

int Gl3State_SetPSTextures(int start, int count, const Gl3View* const* views) {
  if (!c.device) return -1;
  if (count <= 0) return 0;
  if (start < 0 || start + count > c.textureUnits) return -1;
  for (int i = 0; i < count; ++i) {
    if (c.textures[start + i] == views[i] && !c.force) continue;
    c.textures[start + i] = views[i];
    Gl3Api_BindTexture(static_cast<GLuint>(start + i), views[i]);
  }
  return 0;
}

// ---------------------------------------------------------------- targets and viewport

int Gl3State_SetRenderTarget(const Gl3View* view, int slot) {
  if (!c.device) return -1;
  if (slot < 0 || slot >= kGl3TargetSlots) return -1;
  if (c.targets[slot] == view && !c.force) return 0;
  Flush();
  c.targets[slot] = view;
  if (slot == 0 && view) {
    int w, h;
    ViewSize(view, &w, &h);
    Gl3State_SetViewport({0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1});
  }
  ApplyTargets();
  Changed();
  return 0;
}

int Gl3State_SetDepthStencil(const Gl3View* view) {
  if (!c.device) return -1;
  if (c.depthView == view && !c.force) return 0;
  Flush();
  c.depthView = view;
  ApplyTargets();
  Changed();
  return 0;
}

int Gl3State_ReplaceTarget(const Gl3View* from, const Gl3View* to) {
  if (!c.device) return -1;
  if (!from || from == to) return 0;
  bool found = c.depthView == from;
  for (const Gl3View* t : c.targets) found = found || t == from;
  if (!found) return 0;
  Flush();
  for (const Gl3View*& t : c.targets)
    if (t == from) t = to;
  if (c.depthView == from) c.depthView = to;
  ApplyTargets();
  Changed();
  return 0;
}

const Gl3View* Gl3State_DepthStencil() { return c.depthView; }

const Gl3View* Gl3State_RenderTarget(int slot) {
  return slot >= 0 && slot < kGl3TargetSlots ? c.targets[slot] : nullptr;
}

int Gl3State_SetViewport(const Gl3Viewport& v) {
  if (!c.device) return -1;
  const bool same =
      c.viewport.x == v.x && c.viewport.y == v.y && c.viewport.width == v.width && c.viewport.height == v.height;
  // The depth range is kept but not compared.
  c.viewport.minDepth = v.minDepth;
  c.viewport.maxDepth = v.maxDepth;
  if (same && !c.force) return 0;
  Flush();
  c.viewport = v;
  SendViewport();
  Gl3Api_DepthRange(v.minDepth, v.maxDepth);
  Changed();
  return 0;
}

int Gl3State_SetViewportRect(float x1, float y1, float x2, float y2) {
  return Gl3State_SetViewport({x1, y1, x2 - x1, y2 - y1, 0, 1});
}

// ---------------------------------------------------------------- fog, lights, material

int Gl3State_SetFogSwitch(int on) {
  GL3_SETTER_PROLOGUE(c.fogOn == (on ? 1 : 0));
  c.fogOn = on ? 1 : 0;
  Changed();
  return 0;
}
int Gl3State_FogSwitch() { return c.fogOn; }

int Gl3State_SetFogMode(int mode) {
  GL3_SETTER_PROLOGUE(c.fogMode == mode);
  c.fogMode = mode;
  Changed();
  return 0;
}

int Gl3State_SetFogRgb(uint32_t rgb) {
  GL3_SETTER_PROLOGUE(c.fogRgb == (rgb & 0xFFFFFF));
  c.fogRgb = rgb & 0xFFFFFF;
  const float colour[4] = {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
                           1.0f};
  WriteFloats(Gl3Cb::Common, gl3cb::kFogColor, colour, 4);
  Changed();
  return 0;
}

int Gl3State_SetFogRange(float start, float end) {
  if (!c.device) return -1;
  Flush();
  const bool startChanged = c.fogStart != start || c.force;
  const bool endChanged = c.fogEnd != end || c.force;
  if (startChanged) c.fogStart = start;
  if (endChanged) c.fogEnd = end;
  if (startChanged || endChanged) UploadFogParams();
  Changed();
  return 0;
}

int Gl3State_SetFogDensity(float density) {
  GL3_SETTER_PROLOGUE(c.fogDensity == density);
  c.fogDensity = density;
  UploadFogParams();
  Changed();
  return 0;
}

int Gl3State_SetLighting(int on) {
  GL3_SETTER_PROLOGUE(c.lighting == (on ? 1 : 0));
  c.lighting = on ? 1 : 0;
  Changed();
  return 0;
}

int Gl3State_SetLightEnable(int index, int on) {
  if (!c.device) return -1;
  if (index < 0 || index >= kGl3LightCount) return -1;
  const int flag = on ? 1 : 0;
  if (c.lightOn[index] == flag && !c.force) return 0;
  Flush();
  c.lightOn[index] = flag;
  if (flag && index > c.highestLight) {
    c.highestLight = index;
  } else if (!flag && index == c.highestLight) {
    int h = 0;
    for (int i = index - 1; i >= 0; --i)
      if (c.lightOn[i]) {
        h = i;
        break;
      }
    c.highestLight = h;
  }
  UpdateLightColors();
  Changed();
  return 0;
}

int Gl3State_HighestLight() { return c.highestLight; }
int Gl3State_LightEnabled(int index) { return index >= 0 && index < kGl3LightCount ? c.lightOn[index] : 0; }
int Gl3State_Lighting() { return c.lighting; }

int Gl3State_SetLight(int index, const LightParams& l) {
  if (!c.device) return -1;
  if (index < 0 || index >= kGl3LightCount) return -1;
  // The cache skips a call only when the bytes it would send (4-byte fields, no padding) are the ones it sent.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (std::memcmp(&c.lights[index], &l, sizeof l) == 0 && !c.force) return 0;
  Flush();
  c.lights[index] = l;
  const size_t base = gl3cb::kLightBlock * static_cast<size_t>(index);
  if (Gl3ConstBuffer* b = Cb(Gl3Cb::Common)) Gl3ConstBuf_WriteInt(b, base + gl3cb::kLightType, l.type);
  WriteLightPlacement(index);
  WriteFloat(Gl3Cb::Common, base + gl3cb::kLightRangeSq, l.range * l.range);
  WriteFloat(Gl3Cb::Common, base + gl3cb::kLightFalloff, l.falloff);
  WriteFloats(Gl3Cb::Common, base + gl3cb::kLightDiffuse, l.diffuse, 3);
  const float cosPhi = std::cos(l.phi / 2), cosTheta = std::cos(l.theta / 2);
  WriteFloat(Gl3Cb::Common, base + gl3cb::kLightCosHalfPhi, cosPhi);
  WriteFloats(Gl3Cb::Common, base + gl3cb::kLightSpecular, l.specular, 3);
  // Equal cone angles would divide by zero: the cone then has a hard edge.
  const float spread = cosTheta - cosPhi;
  WriteFloat(Gl3Cb::Common, base + gl3cb::kLightSpotScale, std::fabs(spread) < 1e-6f ? 1e6f : 1.0f / spread);
  WriteFloats(Gl3Cb::Common, base + gl3cb::kLightAmbient, l.ambient, 4);
  const float att[3] = {l.attenuation0, l.attenuation1, l.attenuation2};
  WriteFloats(Gl3Cb::Common, base + gl3cb::kLightAttenuation, att, 3);
  UpdateLightColors();
  Changed();
  return 0;
}

int Gl3State_SetMaterial(const MaterialParams& m, const float extra[4]) {
  if (!c.device) return -1;
  // The cache skips a call only when the bytes it would send (4-byte fields, no padding) are the ones it sent.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (std::memcmp(&c.material, &m, sizeof m) == 0 && std::memcmp(c.materialExtra, extra, sizeof c.materialExtra) == 0 &&
      !c.force)
    return 0;
  Flush();
  c.material = m;
  std::memcpy(c.materialExtra, extra, sizeof c.materialExtra);
  WriteFloats(Gl3Cb::Common, gl3cb::kMaterialDiffuse, m.diffuse, 4);
  WriteFloats(Gl3Cb::Common, gl3cb::kMaterialSpecular, m.specular, 4);
  WriteFloat(Gl3Cb::Common, gl3cb::kMaterialPower, std::max(m.power, 1e-11f));
  WriteFloats(Gl3Cb::Common, gl3cb::kMaterialExtra, extra, 3);
  UpdateLightColors();
  Changed();
  return 0;
}

namespace {

int SetSwitchFloat(int* cached, int on, size_t offset) {
  GL3_SETTER_PROLOGUE(*cached == (on ? 1 : 0));
  *cached = on ? 1 : 0;
  WriteFloat(Gl3Cb::VsBase, offset, on ? 1.0f : 0.0f);
  Changed();
  return 0;
}

}  // namespace

int Gl3State_SetSpecular(int on) { return SetSwitchFloat(&c.specular, on, gl3cb::kSpecularOn); }
int Gl3State_SetUseVertexDiffuse(int on) { return SetSwitchFloat(&c.useVertexDiffuse, on, gl3cb::kUseVertexDiffuse); }
int Gl3State_SetUseVertexSpecular(int on) {
  return SetSwitchFloat(&c.useVertexSpecular, on, gl3cb::kUseVertexSpecular);
}

int Gl3State_SetOutlineParam(float value) {
  if (!c.device) return -1;
  float current = 0;
  if (Gl3ConstBuffer* b = Cb(Gl3Cb::VsBase)) std::memcpy(&current, b->data + gl3cb::kOutline, sizeof current);
  if (current == value && !c.force) return 0;
  Flush();
  const float v[4] = {value, value, value, value};
  WriteFloats(Gl3Cb::VsBase, gl3cb::kOutline, v, 4);
  Changed();
  return 0;
}

int Gl3State_SetPremultipliedAlpha(int on) {
  if (!c.device) return -1;
  Flush();
  WriteFloat(Gl3Cb::PsBase, gl3cb::kPremultipliedAlpha, on ? 1.0f : 0.0f);
  Changed();
  return 0;
}

int Gl3State_SetAlphaTestFunc(int func) {
  GL3_SETTER_PROLOGUE(c.alphaFunc == func);
  c.alphaFunc = func;
  if (Gl3ConstBuffer* b = Cb(Gl3Cb::PsBase)) Gl3ConstBuf_WriteInt(b, gl3cb::kAlphaTestFunc, func);
  Changed();
  return 0;
}

int Gl3State_SetAlphaTestRef(int ref) {
  GL3_SETTER_PROLOGUE(c.alphaRef == ref);
  c.alphaRef = ref;
  WriteFloat(Gl3Cb::PsBase, gl3cb::kAlphaTestRef, static_cast<float>(ref) / 255.0f);
  Changed();
  return 0;
}

int Gl3State_SetFactorColor(const float rgba[4]) {
  if (!c.device) return -1;
  float current[4] = {};
  if (Gl3ConstBuffer* b = Cb(Gl3Cb::PsBase)) std::memcpy(current, b->data + gl3cb::kFactorColor, sizeof current);
  // The cache skips a call only when the bytes it would send (4-byte fields, no padding) are the ones it sent.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (std::memcmp(current, rgba, sizeof current) == 0 && !c.force) return 0;
  Flush();
  WriteFloats(Gl3Cb::PsBase, gl3cb::kFactorColor, rgba, 4);
  Changed();
  return 0;
}

int Gl3State_SetTextureTransform(int on, const float matrix[16]) {
  if (!c.device) return -1;
  if (!c.textureTransformOn && on != 1 && !c.force) return 0;
  Flush();
  c.textureTransformOn = on == 1 ? 1 : 0;
  std::memcpy(c.textureTransform, on == 1 && matrix ? matrix : kIdentity, sizeof c.textureTransform);
  UploadTextureTransform();
  Changed();
  return 0;
}

int Gl3State_SetWorldMatrix(const float m[16]) {
  if (!c.device) return -1;
  WriteTransposedRows(Gl3Cb::VsBase, gl3cb::kWorld, m, 3);
  return 0;
}

int Gl3State_SetViewMatrix(const float m[16]) {
  if (!c.device) return -1;
  std::memcpy(c.view, m, sizeof c.view);
  for (int i = 0; i < kGl3LightCount; ++i) WriteLightPlacement(i);
  WriteTransposedRows(Gl3Cb::VsBase, gl3cb::kView, m, 3);
  return 0;
}

int Gl3State_SetProjectionMatrix(const float m[16]) {
  if (!c.device) return -1;
  WriteTransposedRows(Gl3Cb::VsBase, gl3cb::kProjection, m, 4);
  return 0;
}

int Gl3State_SetProjection2D(const float m[16]) {
  if (!c.device) return -1;
  WriteTransposedRows(Gl3Cb::VsBase, gl3cb::kProjection2D, m, 4);
  return 0;
}

int Gl3State_SetAntiViewportMatrix(const float m[16]) {
  // The inverse viewport is folded into the projection the front end sends;
  // the copy is kept for the shaders that read it separately.
  if (!c.device) return -1;
  (void)m;
  return 0;
}

// ---------------------------------------------------------------- sending

int Gl3State_ApplyPending() {
  if (!c.device) return -1;
  int r = 0;
  if (Gl3State_ApplySamplers() < 0) r = -1;
  if (Gl3State_ApplyRasterizer() < 0) r = -1;
  if (Gl3State_ApplyDepthStencil() < 0) r = -1;
  if (Gl3State_ApplyBlend() < 0) r = -1;
  for (Gl3ConstBuffer* b : c.constants) Gl3ConstBuf_Upload(b);
  return r;
}

int Gl3State_Refresh() {
  if (!c.device) return 0;
  c.force = 1;
  Changed();
  Gl3State_SetFogSwitch(c.fogOn);
  Gl3State_SetViewport(c.viewport);
  Gl3State_ApplySamplers();
  Gl3State_ApplyRasterizer();
  Gl3State_ApplyDepthStencil();
  Gl3State_ApplyBlend();
  if (c.drawMode >= 0) Gl3State_SetDrawMode(c.drawMode);
  Gl3State_SetPrimitiveTopology(c.topology);
  Gl3State_SetInputLayout(c.inputLayout);
  Gl3State_SetIndexBuffer(c.indexBuffer, c.indexFormat);
  Gl3State_SetVertexBuffer(c.vertexBuffer, c.stride);
  for (int i = 0; i < c.textureUnits; ++i)
    if (c.textures[i]) Gl3Api_BindTexture(static_cast<GLuint>(i), c.textures[i]);
  for (Gl3ConstBuffer* b : c.constants)
    if (b) {
      b->dirty = 1;
      Gl3ConstBuf_Upload(b);
    }
  const GLuint common = Cb(Gl3Cb::Common) ? Cb(Gl3Cb::Common)->buffer : 0;
  const GLuint vsBuffers[4] = {common, Cb(Gl3Cb::VsBase) ? Cb(Gl3Cb::VsBase)->buffer : 0,
                               Cb(Gl3Cb::VsOther) ? Cb(Gl3Cb::VsOther)->buffer : 0,
                               Cb(Gl3Cb::VsLocalWorld) ? Cb(Gl3Cb::VsLocalWorld)->buffer : 0};
  const GLuint psBuffers[4] = {common, Cb(Gl3Cb::PsBase) ? Cb(Gl3Cb::PsBase)->buffer : 0,
                               Cb(Gl3Cb::PsShadowMap) ? Cb(Gl3Cb::PsShadowMap)->buffer : 0,
                               Cb(Gl3Cb::PsFilter) ? Cb(Gl3Cb::PsFilter)->buffer : 0};
  Gl3State_SetVSConstantBuffers(0, 4, vsBuffers);
  Gl3State_SetPSConstantBuffers(0, 4, psBuffers);
  ApplyTargets();
  c.force = 0;
  return 0;
}

int Gl3State_InitDefaults(const Gl3View* screen, int screenWidth, int screenHeight) {
  if (!c.device) return -1;
  c.force = 1;
  c.raster = Gl3RasterDesc{1, 3, 0, 0, 0.0f, 0.0f, 1, 0, 1, 0};
  c.rasterDirty = true;
  c.depth = Gl3DepthDesc{0, 0, GL_LEQUAL};
  c.depthDirty = true;
  for (int i = 0; i < kGl3SamplerSlots; ++i) {
    c.samplers[i] = Gl3SamplerDesc{0x00, 3, 3, 3, 0.0f, 16, 8, {0, 0, 0, 0}, -FLT_MAX, FLT_MAX};
    c.samplerDirty[i] = true;
  }
  c.samplersDirty = true;
  c.drawMode = 0;
  c.maxAnisotropyAll = 16;
  c.textureTransformOn = 0;
  std::memcpy(c.textureTransform, kIdentity, sizeof c.textureTransform);
  UploadTextureTransform();
  c.lighting = 1;
  MaterialParams m{};
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f}, specular[4] = {0.8f, 0.8f, 0.8f, 0.0f};
  std::memcpy(m.diffuse, diffuse, sizeof diffuse);
  std::memcpy(m.specular, specular, sizeof specular);
  m.power = 20.0f;
  const float noExtra[4] = {};
  Gl3State_SetMaterial(m, noExtra);
  Gl3State_SetUseVertexDiffuse(1);
  Gl3State_SetUseVertexSpecular(1);
  Gl3State_SetSpecular(1);
  c.fogOn = 0;
  c.fogMode = 0;
  Gl3State_SetFogRgb(0);
  c.fogStart = 0.0f;
  c.fogEnd = 1.0f;
  c.fogDensity = 1.0f;
  UploadFogParams();
  std::fill(std::begin(c.globalAmbient), std::end(c.globalAmbient), 0.0f);
  UpdateLightColors();
  c.viewport = Gl3Viewport{0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight), 0, 1};
  std::fill(std::begin(c.targets), std::end(c.targets), nullptr);
  c.targets[0] = screen;
  c.blend = 0;
  c.blendDirty = true;
  c.topology = 4;
  c.force = 0;
  return Gl3State_Refresh();
}

Gl3ConstBuffer* Gl3State_ConstBuffer(Gl3Cb which) { return Cb(which); }
int Gl3State_BlendMode() { return c.blend; }
int Gl3State_DrawMode() { return c.drawMode; }
int Gl3State_MaxAnisotropyAll() { return c.maxAnisotropyAll; }
const Gl3SamplerState* Gl3State_SamplerObject(int slot) {
  return slot >= 0 && slot < kGl3SamplerSlots ? c.samplerCurrent[slot] : nullptr;
}
bool Gl3State_SamplerOwned(int slot) { return slot >= 0 && slot < kGl3SamplerSlots && c.samplerOwned[slot]; }
const Gl3RasterState* Gl3State_RasterObject() { return c.rasterCurrent; }
bool Gl3State_RasterOwned() { return c.rasterOwned; }
Gl3Viewport Gl3State_Viewport() { return c.viewport; }
int Gl3State_TargetsSent() { return c.targetsSent; }

#undef GL3_SETTER_PROLOGUE

}  // namespace DaDor
