/*
 * Keeps one shared record of the 3D render state and copies the parts that shaders read into the
 * constant cache. A typical setter returns early without a cache or when nothing differs, sends
 * out the queued 2D vertices, stores the value, writes the constants derived from it and raises
 * the changed flag. Setters that affect the choice of model program also raise selectionDirty, and
 * the indices are worked out again at the next request. Gl2State_Attach has to come first.
 * Constants are computed from the record, so the record must be updated before the helpers that
 * send them run.
 */
#include "lib/graphics/backends/gl2/gl2_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "lib/graphics/backends/gpu_model_combination.h"
#include "lib/graphics/transform.h"

namespace DaDor {

namespace {

using StateKind = ShaderConstKind;

// Constant registers of the library's own set.
constexpr int kVsBase = 0, kVsAmbient = 1, kVsProjection = 2, kVsView = 6, kVsFog = 10, kVsMaterial = 11;
// Each light takes 7 registers, so four lights fill 14 to 41, below the switches at 43. Matrices
// take four registers each: projection 2 to 5, view 6 to 9, world 94 to 97. Changing a count here
// moves the neighbours into each other unless the bases move too.
constexpr int kVsLights = 14, kVsVertexSwitches = 43, kVsWorld = 94;
constexpr int kPsBase = 0, kPsAmbient = 1, kPsMaterial = 2, kPsFogColor = 8, kPsLightColours = 9, kPsLights = 32;
// Boolean registers from 4 on come in threes for each light: enabled, type 1 or 2, type 2. Light 2
// therefore starts at 4 + 3 * 2 = 10.
constexpr int kVbFogLinear = 0, kVbFogOn = 3, kVbLights = 4;
constexpr int kLightBlock = 7;      // registers of one light's block
constexpr int kVsShaderLights = 4;  // lights the vertex constants hold
constexpr float kStateE = 2.71828f;

// A non-null constants pointer is what counts as attached. The lights, the shadow switch and the
// cached indices live outside the record, so resetting the record alone does not reset them.
struct Gl2StateModule {
  Gl2StateRecord r{};
  Gl2ModelIndices indices{};
  int shadow = 0;
  LightParams lights[kGl2Lights]{};
  ShaderConstCache* constants = nullptr;
  std::function<int()> flush;
};
Gl2StateModule& StateModuleOf() {
  static Gl2StateModule module;
  return module;
}
Gl2StateRecord& StateRec() { return StateModuleOf().r; }

bool StateAttached() { return StateModuleOf().constants != nullptr; }
bool StateForced() { return StateRec().force != 0; }

// A change lands: the queued 2D vertices go out first.
void StateFlushQueue() {
  // The callback may be empty, and calling an empty std::function throws, hence the test. Its
  // result is dropped: a failed flush does not stop the state change.
  if (StateModuleOf().flush) StateModuleOf().flush();
}
void StateSent() { StateRec().changed = 1; }

void StateConstF(StateKind kind, int reg, const float* v, int count) {
  StateModuleOf().constants->Set(kind, 0, reg, v, count, true);
}
void StateConst4(StateKind kind, int reg, float a, float b, float c, float d) {
  const float v[4] = {a, b, c, d};
  StateConstF(kind, reg, v, 1);
}
void StateConstB(int reg, int value) {
  const int32_t v = value ? 1 : 0;
  StateModuleOf().constants->Set(StateKind::VertexBool, 0, reg, &v, 1, true);
}

// A row-vector matrix as four registers: its columns.
void StateConstMatrix(int reg, const float m[16]) {
  float t[16];
  // The translation of a row-vector matrix sits in m[12] to m[14] and ends up in t[3], t[7] and
  // t[11], the w of the first three registers. A shader can then get each output component as one
  // dot product of the position with one register.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) t[col * 4 + row] = m[row * 4 + col];
  StateConstF(StateKind::VertexFloat, reg, t, 4);
}

void StateIdentity(float m[16]) {
  std::fill(m, m + 16, 0.0f);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void StateFogConstant() {
  const Gl2StateRecord& r = StateRec();
  const float range = r.fogEnd - r.fogStart;
  // The first two components make x + y * distance run from 1 at the start to 0 at the end. With
  // start 10 and end 110 the scale is 0.01, giving 1.1 and -0.01, so distance 60 yields 0.5. Equal
  // start and end give 0 for both instead of a division by zero.
  const float scale = range != 0.0f ? 1.0f / range : 0.0f;
  StateConst4(StateKind::VertexFloat, kVsFog, r.fogEnd * scale, -scale, r.fogDensity, kStateE);
}

void StateMaterialConstants() {
  const Gl2StateRecord& r = StateRec();
  // The material's ambient and emissive are absent here because they are sent already multiplied
  // or added by StateLightsToShaderConst, which has to run as well when the material changes.
  const float regs[12] = {r.diffuse[0],          r.diffuse[1],          r.diffuse[2],
                          r.diffuse[3],          r.materialSpecular[0], r.materialSpecular[1],
                          r.materialSpecular[2], r.materialSpecular[3], r.power,
                          r.materialSources[0],  r.materialSources[1],  r.materialSources[2]};
  StateConstF(StateKind::VertexFloat, kVsMaterial, regs, 3);
  StateConstF(StateKind::FragmentFloat, kPsMaterial, regs, 3);
}

// Each enabled light's ambient times the material's ambient, and the
// global ambient times the material's plus its emissive.
void StateLightsToShaderConst() {
  const Gl2StateRecord& r = StateRec();
  for (int i = 0; i <= r.highestLight && i < kGl2ConstantLights; ++i) {
    // A disabled light keeps whatever its registers held, so enabling one has to run this function
    // again to bring its ambient up to date.
    if (!r.lightEnabled[i]) continue;
    const LightParams& l = StateModuleOf().lights[i];
    float a[4];
    for (int c = 0; c < 4; ++c) a[c] = l.ambient[c] * r.materialAmbient[c];
    if (i < kVsShaderLights) {
      // Register 4 of a block holds the ambient. StateLightConstants writes the light's plain
      // ambient there, so this product must be written after it, not before.
      StateConstF(StateKind::VertexFloat, kVsLights + kLightBlock * i + 4, a, 1);
      StateConstF(StateKind::FragmentFloat, kPsLightColours + 3 * i + 2, a, 1);
    }
    StateConstF(StateKind::FragmentFloat, kPsLights + kLightBlock * i + 4, a, 1);
  }
  float g[4];
  for (int c = 0; c < 4; ++c) g[c] = r.ambient[c] * r.materialAmbient[c] + r.emissive[c];
  StateConstF(StateKind::VertexFloat, kVsAmbient, g, 1);
  StateConstF(StateKind::FragmentFloat, kPsAmbient, g, 1);
}

// A light's block of 7 registers, its position and direction in view space.
void StateLightConstants(int index) {
  // Lights from kGl2ConstantLights up are kept in the module but have no registers.
  if (index >= kGl2ConstantLights) return;
  const LightParams& l = StateModuleOf().lights[index];
  const float* v = StateRec().view;
  float p[3], d[3];
  for (int c = 0; c < 3; ++c) {
    // The position takes the view's translation row and the direction does not, since moving the
    // camera must not turn a light. The direction is not normalised here.
    p[c] = l.position[0] * v[0 * 4 + c] + l.position[1] * v[1 * 4 + c] + l.position[2] * v[2 * 4 + c] + v[3 * 4 + c];
    d[c] = l.direction[0] * v[0 * 4 + c] + l.direction[1] * v[1 * 4 + c] + l.direction[2] * v[2 * 4 + c];
  }
  // The angles are full cone angles, so half of each is used. The factor cone makes (cosine -
  // outer) * cone go from 0 at the outer edge to 1 at the inner one: for phi 120 and theta 90
  // degrees, the cosines are 0.5 and 0.707 and the factor is about 4.83. Equal angles give 0
  // instead of a division by zero.
  const float outer = std::cos(l.phi / 2.0f), inner = std::cos(l.theta / 2.0f);
  const float cone = inner - outer != 0.0f ? 1.0f / (inner - outer) : 0.0f;
  // In registers: position, direction, diffuse, specular, ambient, then range squared with falloff
  // and the first two attenuations, then the third attenuation with the cone terms. Other code
  // relies on this order: ambient is rewritten at offset 4, and block + 8 below skips position and
  // direction to send the three colours.
  const float block[kLightBlock * 4] = {
      p[0],          p[1],           p[2],           1.0f,           d[0],         d[1],          d[2],
      0.0f,          l.diffuse[0],   l.diffuse[1],   l.diffuse[2],   l.diffuse[3], l.specular[0], l.specular[1],
      l.specular[2], l.specular[3],  l.ambient[0],   l.ambient[1],   l.ambient[2], l.ambient[3],  l.range * l.range,
      l.falloff,     l.attenuation0, l.attenuation1, l.attenuation2, outer,        cone,          0.0f};
  if (index < kVsShaderLights) {
    StateConstF(StateKind::VertexFloat, kVsLights + kLightBlock * index, block, kLightBlock);
    StateConstF(StateKind::FragmentFloat, kPsLightColours + 3 * index, block + 8, 3);
  }
  StateConstF(StateKind::FragmentFloat, kPsLights + kLightBlock * index, block, kLightBlock);
}

// The common rule of a setter with one cached value: unless forced, equal
// changes nothing; else the queue goes out, the value is kept, changed.
template <class T>
int StateSetValue(T& cached, T value, int noDevice, bool flush = true) {
  // noDevice is the result without a cache, because some setters report -1 there and others 0.
  if (!StateAttached()) return noDevice;
  if (!StateForced() && cached == value) return 0;
  // The flush stands before the assignment so that the queued vertices are drawn with the old
  // value. A forced set skips both the comparison and the flush.
  if (flush && !StateForced()) StateFlushQueue();
  cached = value;
  StateSent();
  return 0;
}

void StateDefaults() {
  Gl2StateRecord& r = StateRec();
  // This clears the force flag with everything else; the lines below set just the values that
  // differ from the cleared record.
  r = {};
  r.changed = 1;
  r.selectionDirty = 1;
  StateModuleOf().shadow = 0;
  r.zEnable = 1;
  r.zWriteEnable = 0;
  r.zFunc = 4;
  r.fillMode = 3;
  r.shadeMode = 1;
  r.specular = 1;
  r.lighting = 1;
  r.fogEnd = 1.0f;
  r.fogDensity = 1.0f;  // the device's own starting value
  // The marker makes the first call of either setter count as a change, so the switch register is
  // written even when the first value is 0.
  r.useVertexDiffuse = r.useVertexSpecular = kGl2NeverSent;
  // -1 means no light is enabled, which makes the loop over the lights end at once.
  r.highestLight = -1;
  for (Gl2Sampler& s : r.samplers) s = {3, 3, 3, kGl2FilterPoint, kGl2FilterPoint, kGl2FilterNone, 1};
  // 3 is outside the modes 0 to 2 and means the samplers follow no common mode.
  r.filterMode = 3;
  r.commonAnisotropy = 1;
  r.alphaFunc = 8;
  for (auto& m : r.textureTransform) StateIdentity(m);
  StateIdentity(r.world);
  StateIdentity(r.view);
  StateIdentity(r.projection);
  std::fill(std::begin(StateModuleOf().lights), std::end(StateModuleOf().lights), LightParams{});
}

// The base constants every program starts from.
void StateBaseConstants() {
  StateConst4(StateKind::VertexFloat, kVsBase, 0.0f, 1.0f, 0.0f, 0.0f);
  StateConst4(StateKind::FragmentFloat, kPsBase, 0.0f, 0.5f, 1.0f, 2.0f);
  StateFogConstant();
  StateConst4(StateKind::FragmentFloat, kPsFogColor, 0.0f, 0.0f, 0.0f, 1.0f);
  StateConstMatrix(kVsView, StateRec().view);
  StateConstMatrix(kVsWorld, StateRec().world);
  StateConstMatrix(kVsProjection, StateRec().projection);
  StateMaterialConstants();
  // With no light enabled after the defaults, this sends just the global ambient. The light blocks
  // are first written when a light or a view matrix is set.
  StateLightsToShaderConst();
}

}  // namespace

// The defaults come before the constants because those are computed from the record. A null cache
// still resets the record, but leaves the module detached.
void Gl2State_Attach(ShaderConstCache* constants, std::function<int()> flush) {
  StateModuleOf().constants = constants;
  StateModuleOf().flush = std::move(flush);
  StateDefaults();
  if (constants) StateBaseConstants();
}

// The record survives and nothing is sent: the new cache gets values from later setters, or from
// its own Resend when Gl2State_Refresh is called.
void Gl2State_Reattach(ShaderConstCache* constants, std::function<int()> flush) {
  StateModuleOf().constants = constants;
  StateModuleOf().flush = std::move(flush);
}

// The record and the lights stay readable after this; setters leave them alone until a cache is
// attached again.
void Gl2State_Detach() {
  StateModuleOf().constants = nullptr;
  StateModuleOf().flush = nullptr;
}

bool Gl2State_HasDevice() { return StateAttached(); }
ShaderConstCache* Gl2State_Constants() { return StateModuleOf().constants; }
const Gl2StateRecord& Gl2State_Record() { return StateRec(); }
// The pointer leads into the module itself, so what it shows changes with the next
// Gl2State_SetLight for that index.
const LightParams* Gl2State_Light(int index) {
  return index >= 0 && index < kGl2Lights ? &StateModuleOf().lights[index] : nullptr;
}
void Gl2State_ClearChanged() { StateRec().changed = 0; }

namespace {
void StateUpdateModelIndices() {
  const Gl2StateRecord& r = StateRec();
  int types[kGl2ConstantLights] = {};
  // Type 0 stands for no light. With lighting off, three enabled lights give the same all-zero
  // list as none, and fog that is switched off counts as mode 0 whatever mode is stored.
  for (int i = 0; i < kGl2ConstantLights; ++i)
    types[i] = r.lighting && r.lightEnabled[i] ? std::clamp(StateModuleOf().lights[i].type, 0, 3) : 0;
  const GpuModelIndices i = GpuModel_Indices(types, r.fogEnable ? r.fogVertexMode : 0, StateModuleOf().shadow, 0);
  StateModuleOf().indices = {i.vertex, i.special, i.fragment, i.depth, i.extraLights};
}
}  // namespace

// Working the indices out on request means that ten light changes before a draw cost one
// calculation. The returned reference is to the cached copy and changes with a later request.
const Gl2ModelIndices& Gl2State_ModelIndices() {
  if (StateRec().selectionDirty) {
    StateUpdateModelIndices();
    StateRec().selectionDirty = 0;
  }
  return StateModuleOf().indices;
}

int Gl2State_SetShadowSlots(int anyShadowMap) {
  if (!StateAttached()) return -1;
  // The argument is reduced to 0 or 1 before the comparison, so a change from 1 to 2 does not make
  // the indices stale.
  if (StateModuleOf().shadow != (anyShadowMap ? 1 : 0)) {
    StateModuleOf().shadow = anyShadowMap ? 1 : 0;
    StateRec().selectionDirty = 1;
  }
  return 0;
}

int Gl2State_Refresh() {
  if (!StateAttached()) return -1;
  // Both flags are raised although no value differs, so that the record and the indices are taken
  // up again along with the resent constants.
  StateRec().changed = 1;
  StateRec().selectionDirty = 1;
  return StateModuleOf().constants->Resend();
}

// ---------------------------------------------------------------- render states

int Gl2State_SetZEnable(int on) { return StateSetValue(StateRec().zEnable, on == 1 ? 1 : 0, -1); }
int Gl2State_SetZWriteEnable(int on) { return StateSetValue(StateRec().zWriteEnable, on, -1); }
int Gl2State_SetZFunc(int func) { return StateSetValue(StateRec().zFunc, func, -1); }
int Gl2State_SetDepthBias(int bias) { return StateSetValue(StateRec().depthBias, bias, -1); }
int Gl2State_SetFillMode(int mode) { return StateSetValue(StateRec().fillMode, mode, -1); }
int Gl2State_SetCullMode(int mode) { return StateSetValue(StateRec().cullMode, std::clamp(mode, 0, 2), 0); }
int Gl2State_SetSpecular(int on) { return StateSetValue(StateRec().specular, on, 0); }

int Gl2State_SetLighting(int on) {
  if (!StateAttached() || (!StateForced() && StateRec().lighting == on)) return 0;
  StateRec().lighting = on;
  // Lighting reaches the shaders through the light types that choose the program, so no constant
  // is sent.
  StateRec().selectionDirty = 1;
  StateSent();
  return 0;
}

namespace {
void StateVertexSwitchConstant() {
  const Gl2StateRecord& r = StateRec();
  // Both switches share one register, so either setter has to send both. A switch that was never
  // set compares unequal to 1 and goes out as 0.
  StateConst4(StateKind::VertexFloat, kVsVertexSwitches, r.useVertexDiffuse == 1 ? 1.0f : 0.0f,
              r.useVertexSpecular == 1 ? 1.0f : 0.0f, 0.0f, 0.0f);
}
}  // namespace

int Gl2State_SetUseVertexDiffuse(int on) {
  const uint8_t v = on ? 1 : 0;
  if (!StateAttached() || (!StateForced() && StateRec().useVertexDiffuse == v)) return 0;
  // Unlike in StateSetValue, the queue goes out here even when the set is forced.
  StateFlushQueue();
  StateRec().useVertexDiffuse = v;
  StateVertexSwitchConstant();
  StateSent();
  return 0;
}

int Gl2State_SetUseVertexSpecular(int on) {
  const uint8_t v = on ? 1 : 0;
  if (!StateAttached() || (!StateForced() && StateRec().useVertexSpecular == v)) return 0;
  StateFlushQueue();
  StateRec().useVertexSpecular = v;
  StateVertexSwitchConstant();
  StateSent();
  return 0;
}

int Gl2State_SetAlphaTest(int enable, int ref, int func) {
  Gl2StateRecord& r = StateRec();
  if (!StateAttached()) return -1;
  // The three values are compared as one, so changing several of them costs a single flush.
  if (!StateForced() && r.alphaTestEnable == enable && r.alphaRef == ref && r.alphaFunc == func) return 0;
  if (!StateForced()) StateFlushQueue();
  r.alphaTestEnable = enable;
  r.alphaRef = ref;
  r.alphaFunc = func;
  StateSent();
  return 0;
}

// ---------------------------------------------------------------- fog

int Gl2State_SetFogSwitch(int on) {
  if (!StateAttached() || (!StateForced() && StateRec().fogEnable == on)) return 0;
  if (!StateForced()) StateFlushQueue();
  StateRec().fogEnable = on;
  StateRec().selectionDirty = 1;
  StateConstB(kVbFogOn, on != 0);
  StateSent();
  return 0;
}

int Gl2State_SetFogColor(uint32_t rgb) {
  if (!StateAttached() || (!StateForced() && StateRec().fogColor == rgb)) return 0;
  if (!StateForced()) StateFlushQueue();
  StateRec().fogColor = rgb;
  // The top byte takes part in the comparison above but is not sent: 0x00FF8000 becomes 1.0,
  // 0.502, 0.0 with alpha fixed at 1.
  StateConst4(StateKind::FragmentFloat, kPsFogColor, static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
              static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
  StateSent();
  return 0;
}

int Gl2State_SetFogStartEnd(float start, float end) {
  if (!StateAttached()) return 0;
  // The flush comes before the comparison, so a call with unchanged distances still sends the
  // queue out.
  StateFlushQueue();
  Gl2StateRecord& r = StateRec();
  if (StateForced() || r.fogStart != start || r.fogEnd != end) {
    r.fogStart = start;
    r.fogEnd = end;
    StateFogConstant();
    StateSent();
  }
  return 0;
}

int Gl2State_SetFogVertexMode(int mode) {
  if (!StateAttached() || (!StateForced() && StateRec().fogVertexMode == mode)) return 0;
  if (!StateForced()) StateFlushQueue();
  StateRec().fogVertexMode = mode;
  // One write covers boolean registers 0 to 3: kGl2FogExp, for example, gives 0, 1, 0, 1.
  const int32_t modes[4] = {mode == kGl2FogLinear, mode == kGl2FogExp, mode == kGl2FogExp2, mode != kGl2FogNone};
  StateModuleOf().constants->Set(StateKind::VertexBool, 0, kVbFogLinear, modes, 4, true);
  StateRec().selectionDirty = 1;
  StateSent();
  return 0;
}

// ---------------------------------------------------------------- ambient, material, lights

int Gl2State_SetAmbient(uint32_t argb) {
  if (!StateAttached()) return 0;
  StateFlushQueue();
  float* a = StateRec().ambient;
  a[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  a[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  a[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  a[3] = static_cast<float>(argb >> 24) / 255.0f;
  // The shaders get ambient multiplied by the material's ambient, so the product has to be
  // rebuilt. There is no comparison with the old colour: each call flushes and resends.
  StateLightsToShaderConst();
  StateSent();
  return 0;
}

int Gl2State_SetMaterial(const MaterialParams& m, const float sources[3]) {
  if (!StateAttached()) return 0;
  Gl2StateRecord& r = StateRec();
  const float zero[3] = {0, 0, 0};
  // Null sources mean three zeros, and are compared as such, so null after explicit zeros is no
  // change.
  const float* src = sources ? sources : zero;
  const bool same = std::equal(m.diffuse, m.diffuse + 4, r.diffuse) &&
                    std::equal(m.ambient, m.ambient + 4, r.materialAmbient) &&
                    std::equal(m.specular, m.specular + 4, r.materialSpecular) &&
                    std::equal(m.emissive, m.emissive + 4, r.emissive) && m.power == r.power &&
                    std::equal(src, src + 3, r.materialSources);
  if (!StateForced() && same) return 0;
  if (!StateForced()) StateFlushQueue();
  std::copy(m.diffuse, m.diffuse + 4, r.diffuse);
  std::copy(m.ambient, m.ambient + 4, r.materialAmbient);
  std::copy(m.specular, m.specular + 4, r.materialSpecular);
  std::copy(m.emissive, m.emissive + 4, r.emissive);
  r.power = m.power;
  std::copy(src, src + 3, r.materialSources);
  // Both helpers read the record, so they must follow the copies above.
  StateMaterialConstants();
  StateLightsToShaderConst();
  StateSent();
  return 0;
}

int Gl2State_SetLightEnable(int index, int on) {
  if (!StateAttached()) return 0;
  StateFlushQueue();
  Gl2StateRecord& r = StateRec();
  if (index >= 0 && index < kGl2Lights) {
    r.lightEnabled[index] = on ? 1 : 0;
    if (on && index > r.highestLight) r.highestLight = index;
    // The mark steps down past lights that are off: with 0, 2 and 5 on, switching 5 off passes 4
    // and 3 and stops at 2. When the last one goes, it ends at -1.
    if (!on && index == r.highestLight)
      while (r.highestLight >= 0 && !r.lightEnabled[r.highestLight]) --r.highestLight;
    StateLightsToShaderConst();
    if (index < kVsShaderLights) StateConstB(kVbLights + 3 * index, on != 0);
  }
  r.selectionDirty = 1;
  StateSent();
  return 0;
}

int Gl2State_SetLight(int index, const LightParams& light) {
  if (!StateAttached()) return 0;
  StateFlushQueue();
  if (index >= 0 && index < kGl2Lights) {
    StateModuleOf().lights[index] = light;
    if (index < kGl2ConstantLights) {
      // The order matters: the block carries the plain ambient, and the next call replaces it with
      // the product for enabled lights. The view-space values use the view in force now.
      StateLightConstants(index);
      StateLightsToShaderConst();
    }
    if (index < kVsShaderLights) {
      // Type 1 gives the pair 1, 0 and type 2 gives 1, 1; other types give 0, 0.
      StateConstB(kVbLights + 3 * index + 1, light.type == 1 || light.type == 2);
      StateConstB(kVbLights + 3 * index + 2, light.type == 2);
    }
  }
  StateRec().selectionDirty = 1;
  StateSent();
  return 0;
}

// ---------------------------------------------------------------- samplers

int Gl2State_SetSamplerFilter(int sampler, int kind, int value) {
  if (!StateAttached()) return 0;
  // A single sampler's filter breaks the common mode, so the mode goes back to 3. This happens
  // before the range check, so a bad sampler number resets it too.
  StateRec().filterMode = 3;
  StateSent();
  if (sampler < 0 || sampler >= kGl2Samplers) return 0;
  Gl2Sampler& s = StateRec().samplers[sampler];
  switch (static_cast<Gl2FilterKind>(kind)) {
    case Gl2FilterKind::Mag: s.magFilter = value; break;
    case Gl2FilterKind::Min: s.minFilter = value; break;
    case Gl2FilterKind::Mip: s.mipFilter = value; break;
    default: break;
  }
  return 0;
}

int Gl2State_SetFilterMode(int mode) {
  if (!StateAttached() || mode < 0 || mode > 2) return -1;
  // Each row holds the magnification, minification and mip filter of one mode.
  static constexpr int kFilters[3][3] = {{kGl2FilterPoint, kGl2FilterPoint, kGl2FilterNone},
                                         {kGl2FilterLinear, kGl2FilterLinear, kGl2FilterNone},
                                         {kGl2FilterLinear, kGl2FilterAnisotropic, kGl2FilterLinear}};
  Gl2StateRecord& r = StateRec();
  bool flushed = false;
  for (Gl2Sampler& s : r.samplers) {
    const int* f = kFilters[mode];
    if (!StateForced() && s.magFilter == f[0] && s.minFilter == f[1] && s.mipFilter == f[2]) continue;
    // The queue goes out once, before the first sampler that changes; the rest of the loop belongs
    // to the same change.
    if (!flushed && !StateForced()) StateFlushQueue();
    flushed = true;
    s.magFilter = f[0];
    s.minFilter = f[1];
    s.mipFilter = f[2];
    StateSent();
  }
  // Samplers set one by one may already match the mode while the stored mode is still 3; this
  // marks the change that the loop did not see.
  if (r.filterMode != mode) StateSent();
  r.filterMode = mode;
  return 0;
}

int Gl2State_SetMaxAnisotropy(int value, int sampler) {
  if (!StateAttached()) return 0;
  Gl2StateRecord& r = StateRec();
  if (sampler >= 0 && sampler < kGl2Samplers) {
    // -1 records that the samplers may no longer share one value. The number given for a single
    // sampler is kept as it is, while the common one below is raised to at least 1.
    r.commonAnisotropy = -1;
    if (StateForced() || r.samplers[sampler].maxAnisotropy != value) r.samplers[sampler].maxAnisotropy = value;
    StateSent();
    return 0;
  }
  if (sampler != -1) return 0;
  value = std::max(value, 1);
  bool flushed = false;
  for (Gl2Sampler& s : r.samplers) {
    if (!StateForced() && s.maxAnisotropy == value) continue;
    if (!flushed && !StateForced()) StateFlushQueue();
    flushed = true;
    s.maxAnisotropy = value;
  }
  r.commonAnisotropy = value;
  StateSent();
  return 0;
}

namespace {
int StateSetAddress(int Gl2Sampler::*axis, int mode, int sampler) {
  if (!StateAttached()) return 0;
  if (sampler > kGl2Samplers - 1) return -1;
  Gl2StateRecord& r = StateRec();
  // A negative sampler means all of them, and those are flushed and written together if at least
  // one differs.
  if (sampler >= 0) return StateSetValue(r.samplers[sampler].*axis, mode, 0);
  bool any = StateForced();
  for (const Gl2Sampler& s : r.samplers) any = any || s.*axis != mode;
  if (!any) return 0;
  if (!StateForced()) StateFlushQueue();
  for (Gl2Sampler& s : r.samplers) s.*axis = mode;
  StateSent();
  return 0;
}
}  // namespace

int Gl2State_SetTextureAddressU(int mode, int sampler) { return StateSetAddress(&Gl2Sampler::addressU, mode, sampler); }
int Gl2State_SetTextureAddressV(int mode, int sampler) { return StateSetAddress(&Gl2Sampler::addressV, mode, sampler); }
int Gl2State_SetTextureAddressW(int mode, int sampler) { return StateSetAddress(&Gl2Sampler::addressW, mode, sampler); }
int Gl2State_SetTextureAddressAll(int mode, int sampler) {
  // Returning the result for U is enough, since all three calls make the same attachment and range
  // checks.
  const int u = Gl2State_SetTextureAddressU(mode, sampler);
  Gl2State_SetTextureAddressV(mode, sampler);
  Gl2State_SetTextureAddressW(mode, sampler);
  return u;
}

int Gl2State_SetTextureTransform(int on, const float matrix[16], int stage) {
  if (!StateAttached()) return 0;
  StateFlushQueue();
  Gl2StateRecord& r = StateRec();
  float identity[16];
  StateIdentity(identity);
  const float* m = matrix ? matrix : identity;
  if (stage < 0) {
    for (int i = 0; i < kGl2TransformStages; ++i) std::copy(m, m + 16, r.textureTransform[i]);
    for (int i = 0; i < 4; ++i) r.textureTransformOn[i] = on ? 1 : 0;
    StateSent();
    return 0;
  }
  if (stage >= kGl2TransformStages) return 0;
  // Switching off a stage that is already off returns before the copy, so the matrix passed with
  // it is not stored.
  if (!on && !r.textureTransformOn[stage]) return 0;
  r.textureTransformOn[stage] = on ? 1 : 0;
  std::copy(m, m + 16, r.textureTransform[stage]);
  StateSent();
  return 0;
}

// ---------------------------------------------------------------- matrices

int Gl2State_SetViewMatrix(const float matrix[16]) {
  if (!StateAttached() || !matrix) return 0;
  std::copy(matrix, matrix + 16, StateRec().view);
  StateConstMatrix(kVsView, matrix);
  // The lights' view-space positions and directions follow the view.
  for (int i = 0; i < kGl2ConstantLights; ++i) StateLightConstants(i);
  // The blocks just rewritten carry the plain ambient again, so the products must be put back on
  // top.
  StateLightsToShaderConst();
  StateSent();
  return 0;
}

int Gl2State_SetWorldMatrix(const float matrix[16]) {
  if (!StateAttached() || !matrix) return 0;
  std::copy(matrix, matrix + 16, StateRec().world);
  // Lights are kept in view space, so a new world matrix leaves their registers valid.
  StateConstMatrix(kVsWorld, matrix);
  StateSent();
  return 0;
}

int Gl2State_SetProjectionMatrix(const float matrix[16]) {
  if (!StateAttached() || !matrix) return 0;
  std::copy(matrix, matrix + 16, StateRec().projection);
  StateConstMatrix(kVsProjection, matrix);
  StateSent();
  return 0;
}

}  // namespace DaDor
