// The GL 3.3 back end's state cache: a copy of every piece of pipeline state
// the back end sets, so that a setter whose value is unchanged sends nothing,
// and so that the whole state can be sent again after the device is made or
// reset or after a present (Gl3State_Refresh, with the force flag: every
// setter sends).
//
// Blend, depth-stencil, rasterizer and sampler state are held as
// descriptions, marked dirty, and turned into state objects when next
// applied: prebuilt ones from tables (the GPU back ends' blend rows, 2 x 2 x 9 depth states,
// 64 rasterizer states, 7,776 samplers: 18 filters x 6 x 6 x 6 address
// modes x anisotropy 1 or 16), made on first use and kept to the end; a
// description outside the tables (a depth bias, an anisotropy of 4, ...)
// gets an object of its own that is released at the next change. State GL
// has no fixed function for (fog, lights, material, alpha test, vertex-colour
// switches, texture transform) goes into the copies of the seven constant
// buffers (gl3_constants.h), uploaded before a draw only when dirty.
//
// Setters answer 0 (also when nothing changed) and -1 without a device.
// Those that change what a draw looks like flush the queued vertices first
// (the flush set with Gl3State_SetFlush), and only when the value changes
// or the force flag is set.
#pragma once
#include <cstdint>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

struct LightParams;
struct MaterialParams;

constexpr int kGl3SamplerSlots = 16;
constexpr int kGl3TextureSlots = 128;
constexpr int kGl3TargetSlots = 8;
constexpr int kGl3ConstantSlots = 14;
constexpr int kGl3LightCount = 6;
constexpr int kGl3BlendModes = kGpuBlendRows;
// GL uniform-buffer bindings: vertex slot i is binding i, fragment slot i
// binding kGl3FragmentBindingBase + i.
constexpr int kGl3FragmentBindingBase = kGl3ConstantSlots;

struct Gl3Viewport {
  float x, y, width, height;
  float minDepth, maxDepth;
};

// Life: made by the device start (the framebuffer the targets are attached
// to, the seven constant buffers), released by the device end.
int Gl3State_Create();
void Gl3State_Release();
int Gl3State_CreateConstantBuffers();
void Gl3State_ReleaseConstantBuffers();
// Forgets every cached object (textures, targets, shaders, buffers, layout)
// so that the next setters send again; the prebuilt states stay.
void Gl3State_ForgetObjects();
// What a flush runs (null: nothing).
void Gl3State_SetFlush(int (*flush)());
bool Gl3State_HasDevice();

void Gl3State_SetForce(int on);
int Gl3State_Force();
// Raised by every setter that changes state; the drawing reads and clears it.
int Gl3State_SettingsChanged();
void Gl3State_ClearSettingsChanged();

// Rasterizer, depth and blend.
int Gl3State_SetFillMode(int fill);  // 2 wireframe, 3 solid
int Gl3State_SetDepthBias(int bias);
int Gl3State_SetCullMode(int mode);  // 0 none, 1 back, 2 front
int Gl3State_SetZEnable(int on);
int Gl3State_SetZFunc(int func);  // 1 never ... 8 always
int Gl3State_SetZWriteEnable(int on);
int Gl3State_SetBlendMode(int index);  // a row of the GPU back ends' blend table
// Samplers (slot 0..15, negative = all).
int Gl3State_SetSamplerFilter(int code, int slot);
int Gl3State_SetDrawMode(int mode);  // 0 nearest, 1 bilinear, 2 anisotropic
int Gl3State_SetMaxAnisotropy(int value, int slot);
int Gl3State_SetTextureAddressU(int mode, int slot);
int Gl3State_SetTextureAddressV(int mode, int slot);
int Gl3State_SetTextureAddressW(int mode, int slot);
int Gl3State_SetTextureAddressUVW(int mode, int slot);
int Gl3State_SetTextureAddress(int u, int v, int w, int slot);
// Input assembly and shaders.
int Gl3State_SetPrimitiveTopology(int topology);
int Gl3State_SetInputLayout(GLuint vertexArray);
int Gl3State_SetVertexBuffer(GLuint buffer, int stride);
int Gl3State_SetIndexBuffer(GLuint buffer, int format);
// setByBackend 0 (a user shader) raises the settings-changed flag.
int Gl3State_SetVS(GLuint shader, int setByBackend);
int Gl3State_SetPS(GLuint shader, int setByBackend);
int Gl3State_ClearVSAndInputLayout(int keep);
// The program linked from the cached vertex and fragment shaders (made on
// first use and kept to the end); 0 without both.
GLuint Gl3State_CurrentProgram();
// Constant buffers and textures of the stages.
int Gl3State_SetVSConstantBuffers(int start, int count, const GLuint* buffers);
int Gl3State_SetPSConstantBuffers(int start, int count, const GLuint* buffers);
int Gl3State_SetPSConstBufferRecords(int start, int count, Gl3ConstBuffer* const* records);
int Gl3State_SetPSTextures(int start, int count, const Gl3View* const* views);
void Gl3State_ForgetConstBuffer(GLuint buffer);
// Targets and viewport.
int Gl3State_SetRenderTarget(const Gl3View* view, int slot);
int Gl3State_SetDepthStencil(const Gl3View* view);
const Gl3View* Gl3State_RenderTarget(int slot);
const Gl3View* Gl3State_DepthStencil();
// Every slot (and the depth target) that holds `from` holds `to` after;
// sent when anything changed.
int Gl3State_ReplaceTarget(const Gl3View* from, const Gl3View* to);
int Gl3State_SetViewport(const Gl3Viewport& viewport);
int Gl3State_SetViewportRect(float x1, float y1, float x2, float y2);
// Fog, lights, material and the other constant-buffer state.
int Gl3State_SetFogSwitch(int on);
int Gl3State_FogSwitch();
int Gl3State_SetFogMode(int mode);
int Gl3State_SetFogRgb(uint32_t rgb);
int Gl3State_SetFogRange(float start, float end);
int Gl3State_SetFogDensity(float density);
int Gl3State_SetLighting(int on);
int Gl3State_SetLightEnable(int index, int on);
int Gl3State_HighestLight();
int Gl3State_LightEnabled(int index);  // 1 when the light slot is switched on
int Gl3State_Lighting();
int Gl3State_SetLight(int index, const LightParams& light);
int Gl3State_SetMaterial(const MaterialParams& material, const float extra[4]);
int Gl3State_SetSpecular(int on);
int Gl3State_SetUseVertexDiffuse(int on);
int Gl3State_SetUseVertexSpecular(int on);
int Gl3State_SetOutlineParam(float value);
int Gl3State_SetPremultipliedAlpha(int on);
int Gl3State_SetAlphaTestFunc(int func);
int Gl3State_SetAlphaTestRef(int ref);
int Gl3State_SetFactorColor(const float rgba[4]);
int Gl3State_SetTextureTransform(int on, const float matrix[16]);
// 4 x 4 row-vector matrices (translation in the last row).
int Gl3State_SetWorldMatrix(const float matrix[16]);
int Gl3State_SetViewMatrix(const float matrix[16]);
int Gl3State_SetProjectionMatrix(const float matrix[16]);
int Gl3State_SetProjection2D(const float matrix[16]);
int Gl3State_SetAntiViewportMatrix(const float matrix[16]);

// Sending what is dirty: samplers, rasterizer, depth, blend, then the seven
// constant buffers. Each Apply sends nothing unless dirty or forced.
int Gl3State_ApplyBlend();
int Gl3State_ApplyDepthStencil();
int Gl3State_ApplyRasterizer();
int Gl3State_ApplySamplers();
int Gl3State_ApplyPending();
// Everything sent again with the force flag; the constant buffers bound to
// their bindings and uploaded.
int Gl3State_Refresh();
// A new device's defaults (then Refresh); `screen` is the view of the
// screen target, made render target 0.
int Gl3State_InitDefaults(const Gl3View* screen, int screenWidth, int screenHeight);

Gl3ConstBuffer* Gl3State_ConstBuffer(Gl3Cb which);
// What the cache holds (tests).
int Gl3State_BlendMode();
int Gl3State_DrawMode();
int Gl3State_MaxAnisotropyAll();
const Gl3SamplerState* Gl3State_SamplerObject(int slot);
bool Gl3State_SamplerOwned(int slot);
const Gl3RasterState* Gl3State_RasterObject();
bool Gl3State_RasterOwned();
Gl3Viewport Gl3State_Viewport();
int Gl3State_TargetsSent();  // 1 when the last target change reached GL

}  // namespace DaDor
