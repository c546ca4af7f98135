// The GL 2.1 back end's state cache: the one copy of the 3D state the
// front end and the model path set (depth, cull, fill, shading, lighting,
// fog, ambient, material, lights, samplers and anisotropy, texture
// transforms, alpha test, matrices). A setter compares the new value with
// the one it holds and does nothing when they are equal; otherwise it
// first draws the queued 2D vertices (the flush the device attached), then
// keeps the value, raises the changed flag, and writes what the programs
// read of it into the library's own constant set (set 0) of the
// shader-constant cache (gl2_constants.h): transforms, material, lights
// and fog, at the registers the model programs take them from.
//
// GL's own state is not touched here: the 2D drawing sets GL its own way
// before every batch, so whoever draws in 3D (the model path) applies what
// this cache holds when it draws, and uploads the constant cache's device
// copy into its program.
//
// The force flag (Gl2State_Refresh) makes every setter act, equal or not.
// Without a device (Gl2State_Attach) the setters answer what the table of
// each says (-1 for the depth, fill and viewport group, 0 for the others)
// and change nothing.
#pragma once
#include <cstdint>
#include <functional>

#include "lib/graphics/backends/gl2/gl2_constants.h"

namespace DaDor {

struct LightParams;
struct MaterialParams;

constexpr int kGl2Samplers = 16;
constexpr int kGl2TransformStages = 8;
constexpr int kGl2Lights = 256;
// Lights whose values reach the constants (the model programs light with 6).
constexpr int kGl2ConstantLights = 6;
constexpr uint8_t kGl2NeverSent = 255;

// Sampler filter kinds (SetSamplerFilter) and values.
enum class Gl2FilterKind : int { Mag = 16, Min = 17, Mip = 18 };
enum Gl2TextureFilter : int {
  kGl2FilterNone = 0,
  kGl2FilterPoint = 1,
  kGl2FilterLinear = 2,
  kGl2FilterAnisotropic = 3
};
// Fog vertex modes.
enum Gl2FogMode : int { kGl2FogNone = 0, kGl2FogExp = 1, kGl2FogExp2 = 2, kGl2FogLinear = 3 };

struct Gl2Sampler {
  int addressU, addressV, addressW;  // 1 wrap, 2 mirror, 3 clamp, 4 border
  int magFilter, minFilter, mipFilter;
  int maxAnisotropy;
};

struct Gl2StateRecord {
  int force, changed;
  // Render states.
  int zEnable, zWriteEnable, zFunc, depthBias, fillMode;
  int cullMode;  // 0 none, 1 counter-clockwise, 2 clockwise
  int shadeMode, specular, lighting;
  int fogEnable;
  uint32_t fogColor;  // 0xRRGGBB
  float fogStart, fogEnd, fogDensity;
  int fogVertexMode;
  float ambient[4];
  uint8_t useVertexDiffuse, useVertexSpecular;  // kGl2NeverSent until set
  // Material and the three material-source values beside it.
  float diffuse[4], materialAmbient[4], materialSpecular[4], emissive[4];
  float power;
  float materialSources[3];
  // Lights.
  int lightEnabled[kGl2Lights];
  int highestLight;  // -1 none
  // Samplers and the draw filter mode (0 point, 1 bilinear, 2 anisotropic,
  // 3 user-defined); the common anisotropy is -1 after one sampler's set.
  Gl2Sampler samplers[kGl2Samplers];
  int filterMode;
  int commonAnisotropy;
  // Alpha test.
  int alphaTestEnable, alphaRef, alphaFunc;
  // Texture transforms.
  int textureTransformOn[kGl2TransformStages];
  float textureTransform[kGl2TransformStages][16];
  // Matrices (row-vector, translation in the last row).
  float world[16], view[16], projection[16];
  // 1 when the shader selection must be made again.
  int selectionDirty;
};

// The model shaders' combination indices, made from the lighting (the
// types of lights 0 to 5 while lighting is on), the fog mode while fog is
// on and the shadow-map slots, through the shader store's index tables:
// vertex (A), special vertex (B), fragment (C) and depth (D); and whether
// any of lights 3 to 5 is on. Made again whenever one of those changes.
struct Gl2ModelIndices {
  int vertex, special, fragment, depth;
  int extraLights;
};
const Gl2ModelIndices& Gl2State_ModelIndices();
// The front end's shadow-map slots: whether any holds a map.
int Gl2State_SetShadowSlots(int anyShadowMap);

// Life: a device attaches its constant cache and its 2D flush at its start
// (the record goes to its defaults) and detaches at its end.
void Gl2State_Attach(ShaderConstCache* constants, std::function<int()> flush);
// The same for a device made again (a reset): the record is kept.
void Gl2State_Reattach(ShaderConstCache* constants, std::function<int()> flush);
void Gl2State_Detach();
bool Gl2State_HasDevice();
// The attached constant cache (null without a device): the model path
// writes its own registers into it and uploads its device copy.
ShaderConstCache* Gl2State_Constants();
const Gl2StateRecord& Gl2State_Record();
// The light records kept for lights 0..255 (null for another index).
const LightParams* Gl2State_Light(int index);
void Gl2State_ClearChanged();
// Everything counted as sent again (force), and the constants re-sent.
int Gl2State_Refresh();

// Render states.
int Gl2State_SetZEnable(int on);
int Gl2State_SetZWriteEnable(int on);
int Gl2State_SetZFunc(int func);  // 1 never ... 8 always
int Gl2State_SetDepthBias(int bias);
int Gl2State_SetFillMode(int mode);  // 2 wireframe, 3 solid
int Gl2State_SetCullMode(int mode);
int Gl2State_SetSpecular(int on);
int Gl2State_SetLighting(int on);
int Gl2State_SetUseVertexDiffuse(int on);
int Gl2State_SetUseVertexSpecular(int on);
int Gl2State_SetAlphaTest(int enable, int ref, int func);
// Fog.
int Gl2State_SetFogSwitch(int on);
int Gl2State_SetFogColor(uint32_t rgb);
int Gl2State_SetFogStartEnd(float start, float end);
int Gl2State_SetFogVertexMode(int mode);
// Ambient (0xAARRGGBB), material, lights.
int Gl2State_SetAmbient(uint32_t argb);
int Gl2State_SetMaterial(const MaterialParams& material, const float sources[3]);
int Gl2State_SetLightEnable(int index, int on);
int Gl2State_SetLight(int index, const LightParams& light);
// Samplers (sampler 0..15, -1 = all).
int Gl2State_SetSamplerFilter(int sampler, int kind, int value);
int Gl2State_SetFilterMode(int mode);
int Gl2State_SetMaxAnisotropy(int value, int sampler);
int Gl2State_SetTextureAddressU(int mode, int sampler);
int Gl2State_SetTextureAddressV(int mode, int sampler);
int Gl2State_SetTextureAddressW(int mode, int sampler);
int Gl2State_SetTextureAddressAll(int mode, int sampler);
// Texture transforms (stage 0..7, or -1: stages 0..3 switched, the matrix
// kept for all 8).
int Gl2State_SetTextureTransform(int on, const float matrix[16], int stage);
// Matrices: view (vertex constants 6..9, the lights' view-space values
// again), world (94..97), projection (2..5).
int Gl2State_SetViewMatrix(const float matrix[16]);
int Gl2State_SetWorldMatrix(const float matrix[16]);
int Gl2State_SetProjectionMatrix(const float matrix[16]);

}  // namespace DaDor
