// The GL 3.3 back end's state cache: a copy of every piece of pipeline state
// the back end sets, so that a setter whose value is unchanged sends nothing,
// and so that the whole state can be sent again after the device is made or
// reset or after a present (Refresh, with the force flag: every
// setter sends).
//
// Blend, depth, raster and sampler state are held as the front end set
// them, marked dirty, and sent when next applied as GL state objects: one
// for each distinct state a draw needed (a blend-table row, a depth test, a
// raster state, a sampler's filters, wraps, level range and anisotropy),
// made on first use and kept to the end of the device (at most 64 of a
// kind: past that, those not in use go). State GL
// has no fixed function for (fog, lights, material, alpha test, vertex-colour
// switches, texture transform) goes into the copies of the seven uniform
// buffers (gl3_constants.h), uploaded before a draw only when dirty.
//
// Setters answer 0 (also when nothing changed) and -1 without a device.
// Those that change what a draw looks like flush the queued vertices first
// (the flush set with SetFlush), and only when the value changes
// or the force flag is set.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

struct LightParams;
struct MaterialParams;

constexpr int kGl3SamplerSlots = 16;
constexpr int kGl3TextureSlots = 128;
constexpr int kGl3TargetSlots = 8;
constexpr int kGl3UniformSlots = 14;
constexpr int kGl3LightCount = 6;
constexpr int kGl3BlendModes = kGpuBlendRows;
// GL uniform-buffer bindings: vertex slot i is binding i, fragment slot i
// binding kGl3FragmentBindingBase + i.
constexpr int kGl3FragmentBindingBase = kGl3UniformSlots;

struct Gl3Viewport {
  float x, y, width, height;
  float minDepth, maxDepth;
};

// One per back end (a member of it), handed to what draws beside the back
// end (the image filters, the model path). Its GL objects live from Create
// to Release, on the context the back end owns.
class Gl3StateCache {
 public:
  Gl3StateCache();
  ~Gl3StateCache();
  Gl3StateCache(const Gl3StateCache&) = delete;
  Gl3StateCache& operator=(const Gl3StateCache&) = delete;

  // Life: made by the device start on the call layer of its context (the
  // framebuffer the targets are attached to, the seven uniform buffers),
  // released by the device end.
  int Create(Gl3Api& gl);
  void Release();
  int CreateUniformBuffers();
  void ReleaseUniformBuffers();
  // Forgets every cached object (textures, attachments, shaders, buffers,
  // vertex array) so that the next setters send again; the state objects
  // stay.
  void ForgetObjects();
  // What a flush runs (null: nothing).
  void SetFlush(int (*flush)());
  bool HasDevice() const;
  // The call layer of the device's context; null without a device.
  Gl3Api* Api() const;

  void SetForce(int on);
  int Force() const;
  // Raised by every setter that changes state; the drawing reads and clears it.
  int SettingsChanged() const;
  void ClearSettingsChanged();

  // Rasterizer, depth and blend.
  int SetFillMode(int fill);  // 2 wireframe, 3 solid
  int SetDepthBias(int bias);
  int SetCullMode(int mode);  // 0 none, 1 back, 2 front
  int SetZEnable(int on);
  int SetZFunc(int func);  // 1 never ... 8 always
  int SetZWriteEnable(int on);
  int SetBlendMode(int index);  // a row of the GPU back ends' blend table
  // Samplers (slot 0..15, negative = all).
  int SetSamplerFilter(int code, int slot);
  int SetDrawMode(int mode);  // 0 nearest, 1 bilinear, 2 anisotropic
  int SetMaxAnisotropy(int value, int slot);
  int SetTextureAddressU(int mode, int slot);
  int SetTextureAddressV(int mode, int slot);
  int SetTextureAddressW(int mode, int slot);
  int SetTextureAddressUVW(int mode, int slot);
  int SetTextureAddress(int u, int v, int w, int slot);
  // A slot's address modes as held (0 for a slot past the last).
  int TextureAddressU(int slot) const;
  int TextureAddressV(int slot) const;
  int TextureAddressW(int slot) const;
  // Vertex arrays, buffers and shaders.
  int SetPrimitiveMode(GLenum mode);
  int SetVertexArray(GLuint vertexArray);
  int SetVertexBuffer(GLuint buffer, int stride);
  int SetIndexBuffer(GLuint buffer, int format);
  // setByBackend 0 (a user shader) raises the settings-changed flag.
  int SetVertexShader(GLuint shader, int setByBackend);
  int SetFragmentShader(GLuint shader, int setByBackend);
  // The device shader of a Shader handle (shader.h) as the draws' vertex
  // or fragment shader, set as a user shader; -1 unless the handle is a
  // ready Shader handle, not being deleted, of that stage with a device
  // shader of this device.
  int SetVertexShaderFromHandle(int handle);
  int SetFragmentShaderFromHandle(int handle);
  GLuint FragmentShader() const;
  // 1 when the shader was set by the back end itself, 0 for a user shader.
  int VertexShaderByBackend() const;
  int FragmentShaderByBackend() const;
  // The program linked from the cached vertex and fragment shaders (made on
  // first use and kept to the end); 0 without both.
  GLuint CurrentProgram();
  // Uniform buffers of the vertex and fragment bindings, and the textures
  // of the texture units.
  int SetVertexUniformBuffers(int start, int count, const GLuint* buffers);
  int SetFragmentUniformBuffers(int start, int count, const GLuint* buffers);
  int SetFragmentUniformRecords(int start, int count, Gl3UniformBuffer* const* records);
  int SetTextures(int start, int count, const Gl3Image* const* images);
  void ForgetUniformBuffer(GLuint buffer);
  // The buffer the cache holds bound at a fragment binding (0: none).
  GLuint FragmentUniformBuffer(int slot) const;
  // Framebuffer attachments and viewport.
  int SetColorAttachment(const Gl3Image* image, int slot);
  int SetDepthAttachment(const Gl3Image* image);
  const Gl3Image* ColorAttachment(int slot) const;
  const Gl3Image* DepthAttachment() const;
  // Every colour slot (and the depth attachment) that holds `from` holds `to` after;
  // sent when anything changed.
  int ReplaceAttachment(const Gl3Image* from, const Gl3Image* to);
  int SetViewport(const Gl3Viewport& viewport);
  int SetViewportRect(float x1, float y1, float x2, float y2);
  // Fog, lights, material and the other uniform-buffer state.
  int SetFogSwitch(int on);
  int FogSwitch() const;
  int SetFogMode(int mode);
  int FogMode() const;
  int SetFogRgb(uint32_t rgb);
  int SetFogRange(float start, float end);
  int SetFogDensity(float density);
  int SetLighting(int on);
  int SetLightEnable(int index, int on);
  int HighestLight() const;
  int LightEnabled(int index) const;  // 1 when the light slot is switched on
  int Lighting() const;
  // The type a light slot was last given (0 before any).
  int LightType(int index) const;
  int SetLight(int index, const LightParams& light);
  int SetMaterial(const MaterialParams& material, const float extra[4]);
  // The same keeping the extra value held.
  int SetMaterial(const MaterialParams& material);
  int SetSpecular(int on);
  int SetUseVertexDiffuse(int on);
  int SetUseVertexSpecular(int on);
  int SetOutlineParam(float value);
  int SetPremultipliedAlpha(int on);
  int SetAlphaTestFunc(int func);
  int SetAlphaTestRef(int ref);
  int SetFactorColor(const float rgba[4]);
  int SetTextureTransform(int on, const float matrix[16]);
  // 4 x 4 row-vector matrices (translation in the last row).
  int SetWorldMatrix(const float matrix[16]);
  int SetViewMatrix(const float matrix[16]);
  int SetProjectionMatrix(const float matrix[16]);
  int SetProjection2D(const float matrix[16]);

  // Sending what is dirty: samplers, raster, depth, blend, then the seven
  // uniform buffers. Each Apply sends nothing unless dirty or forced.
  int ApplyBlend();
  int ApplyDepth();
  int ApplyRaster();
  int ApplySamplers();
  // Samplers, raster, depth and blend; the uniform buffers wait for the
  // next draw's ApplyPending (a value set between frames and set back
  // before the next draw is not sent at all).
  int ApplyStates();
  int ApplyPending();
  // The present's screen quad, drawn by `draw`: the state it draws with (the
  // held raster and depth without culling, fill modes or the depth test,
  // the held blend without blending), its vertex array and `image` on unit 0
  // are sent through the cache; after it, what the draws last sent is sent
  // again (the quad's own sampler on unit 0 and viewport too), so that the
  // record matches GL with nothing read back. -1 (nothing drawn) without a
  // device or when a state cannot be made.
  int DrawWindowQuad(GLuint vertexArray, const Gl3Image* image, const std::function<void()>& draw);
  // Everything sent again with the force flag; the uniform buffers bound to
  // their bindings and uploaded.
  int Refresh();
  // A new device's defaults (then Refresh); `screen` is the image of the
  // screen, made colour attachment 0.
  int InitDefaults(const Gl3Image* screen, int screenWidth, int screenHeight);

  Gl3UniformBuffer* UniformBuffer(Gl3Block which);
  // What the cache holds (tests).
  int BlendMode() const;
  int DrawMode() const;
  int MaxAnisotropyAll() const;
  const Gl3Sampler* Sampler(int slot) const;
  // The sampler objects made for the distinct states the slots needed.
  int SamplerCount() const;
  int RasterStateCount() const;
  // The raster and depth state held (sent with the next apply).
  Gl3RasterDesc Raster() const;
  Gl3DepthDesc Depth() const;
  GLenum PrimitiveMode() const;
  GLuint IndexBuffer() const;
  int IndexFormat() const;
  int TextureTransformOn() const;
  Gl3Viewport Viewport() const;
  int TargetsSent() const;  // 1 when the last target change reached GL

  // What the cache holds (defined beside its code).
  struct Data;

 private:
  std::unique_ptr<Data> data_;
  Data& c_;
};

}  // namespace DaDor
