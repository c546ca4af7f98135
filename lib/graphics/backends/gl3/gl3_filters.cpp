/*
 * Runs the graph filters and blends as GL draws: a shared core decides the passes and calls back
 * into a device object here that draws, copies and describes textures. All GL access goes through
 * the state cache set at device start, and without it passes fail with -1. A pass first makes the
 * common objects if needed, then links or fetches the program, uploads the constants, draws and
 * has the state cache send its state again. Shader records carry their GL names in a small store,
 * which creation, linking, release and remaking all read or clear. Releases from other threads
 * wait in a queue until the context's thread empties it.
 */
#include "lib/graphics/backends/gl3/gl3_filters.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_pieces.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/backends/gpu_filters.h"
#include "lib/graphics/backends/gpu_gl_channels.h"
#include "lib/graphics/backends/gpu_release_queue.h"
#include "lib/graphics/shader.h"

namespace DaDor {

namespace {

// The state cache of the back end whose device the passes draw on (null
// without a device); a pass sends its state again after drawing.
Gl3StateCache* g_state = nullptr;

// The call layer of that device's context (null without a device).
Gl3Api* Gl() { return g_state ? g_state->Api() : nullptr; }

// What the passes draw with, made on first use and released with the device.
struct PassObjects {
  // Set only after every object below exists, so a failed attempt is retried from scratch by the
  // next pass.
  bool made = false;
  GLuint vertexShader = 0;
  GLuint vertexArray = 0;
  GLuint framebuffer = 0;
  GLuint readFramebuffer = 0;
  Gl3Sampler* point = nullptr;
  Gl3BlendState* copy = nullptr;
  Gl3DepthState* depth = nullptr;
  Gl3RasterState* raster = nullptr;
};
PassObjects g_objects;

// Slots of a record's backendStore: the shader object, the program linked from it on first draw,
// and a nonzero mark for a vertex shader.
constexpr int kStoreShader = kGpuShaderStoreShader, kStoreProgram = kGpuShaderStoreProgram,
              kStoreVertex = kGpuShaderStoreVertex;

Gl3Texture* TextureOf(const GpuFxTexture& t) {
  return const_cast<Gl3Texture*>(static_cast<const Gl3Texture*>(t.object));
}

// The passes' vertex shader from the store.
std::string VertexSource() {
  std::string code;
  Gl3Fx_ReadShaderFile(kGpuFxVertexFile, &code);
  return code;
}

// Also the cleanup of a half-finished MakeObjects, when the later members are still 0 or null.
void ReleaseObjects() {
  PassObjects& o = g_objects;
  if (Gl3Api* gl = Gl()) {
    gl->ReleaseShader(Gl3Kind::VertexShader, o.vertexShader);
    gl->ReleaseVertexArray(o.vertexArray);
    gl->ReleaseFramebuffer(o.framebuffer);
    gl->ReleaseFramebuffer(o.readFramebuffer);
    gl->ReleaseSampler(o.point);
    gl->ReleaseBlendState(o.copy);
    gl->ReleaseDepthState(o.depth);
    gl->ReleaseRasterState(o.raster);
  }
  // Clearing the whole struct also clears `made`, so the next pass on a new device builds a fresh
  // set.
  o = PassObjects{};
}

// Returns 0 when the set is ready and -1 when there is no device or a creation failed.
int MakeObjects() {
  PassObjects& o = g_objects;
  if (o.made) return 0;
  Gl3Api* gl = Gl();
  if (!gl) return -1;
  const Gl3SamplerDesc point{GL_NEAREST_MIPMAP_NEAREST,
                             GL_NEAREST,
                             GL_CLAMP_TO_EDGE,
                             GL_CLAMP_TO_EDGE,
                             GL_CLAMP_TO_EDGE,
                             0.0f,
                             1.0f,
                             GL_NONE,
                             {0, 0, 0, 0},
                             -3.4028235e38f,
                             3.4028235e38f};
  // Blending is off and the factors are one and zero, so the shader's output replaces the old
  // texel, alpha included; 0xF lets all four channels through.
  const Gl3BlendDesc copy{0, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_FUNC_ADD, 0xF};
  const Gl3DepthDesc depth{0, 0, GL_ALWAYS};
  // Culling is GL_NONE, so the winding of the strip's two triangles does not matter.
  const Gl3RasterDesc raster{GL_NONE, GL_FILL, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
  // The chain stops at the first failure, and whatever was made before it is released below.
  if (gl->CreateShader(Gl3Kind::VertexShader, VertexSource().c_str(), &o.vertexShader) != 0 ||
      gl->CreateVertexArray(nullptr, 0, &o.vertexArray) != 0 || gl->CreateFramebuffer(&o.framebuffer) != 0 ||
      gl->CreateFramebuffer(&o.readFramebuffer) != 0 || gl->CreateSampler(point, &o.point) != 0 ||
      gl->CreateBlendState(copy, &o.copy) != 0 || gl->CreateDepthState(depth, &o.depth) != 0 ||
      gl->CreateRasterState(raster, &o.raster) != 0) {
    Log_AddTextWide(u"フィルター処理用オブジェクトの作成に失敗しました\n");
    ReleaseObjects();
    return -1;
  }
  o.made = true;
  return 0;
}

// Drops the program before the shader it was linked from. The vertex mark stays, because
// RemakeShader reads it to choose the kind of shader to create again.
void ReleaseFilterShader(ShaderRecord* s) {
  Gl3Api* gl = Gl();
  if (!gl) return GpuFx_ForgetShaderRecord(s);
  if (s->backendStore[kStoreProgram]) gl->ReleaseProgram(static_cast<GLuint>(s->backendStore[kStoreProgram]));
  if (s->backendStore[kStoreShader])
    gl->ReleaseShader(s->backendStore[kStoreVertex] ? Gl3Kind::VertexShader : Gl3Kind::FragmentShader,
                      static_cast<GLuint>(s->backendStore[kStoreShader]));
  // Zero in the shader slot is what makes RemakeShader pick the record up later.
  s->backendStore[kStoreShader] = s->backendStore[kStoreProgram] = 0;
}

// The program of a fragment Shader handle with the passes' vertex shader,
// its "PsFilter" block and its two textures bound; 0 when it cannot be made.
GLuint ProgramOf(int handle) {
  // An unknown handle, a vertex shader and a record whose device shader is missing all end in 0,
  // which DrawPass turns into -1.
  ShaderRecord* s = ShaderHandle_GetRecord(handle, 0);
  if (!s || s->vertexFlag || !s->backendStore[kStoreShader]) return 0;
  // Linked once per shader; later passes reuse the stored program.
  if (s->backendStore[kStoreProgram]) return static_cast<GLuint>(s->backendStore[kStoreProgram]);
  Gl3Api* gl = Gl();
  GLuint program = 0;
  if (!gl || gl->CreateProgram(g_objects.vertexShader, static_cast<GLuint>(s->backendStore[kStoreShader]),
                               kGl3Semantics, kGl3SemanticCount, &program) != 0)
    return 0;
  // The binding must be the same one DrawPass binds the constants' buffer to.
  gl->BindUniformBlock(program, "PsFilter", kGl3FragmentBindingBase + 3);
  // A name's position is its texture unit: index 0 is the pass source, index 1 the second texture.
  static const char* const kSamplers[2] = {"uTexture", "uBlendTexture"};
  gl->SetSamplerUnits(program, kSamplers, 2);
  // Stored only on success, so a failed link is tried again at the next pass.
  s->backendStore[kStoreProgram] = program;
  return program;
}

class Device final : public GpuFxDevice {
 public:
  GpuFxDialect Dialect() const override { return GpuFxDialect::Glsl330; }
  bool PieceTexture(const GRAPHTEXPIECE* piece, GpuFxTexture* out) override {
    PieceObjects* o = ObjectsOf(piece);
    if (!o || !o->texture) return false;
    // Done before the texture is handed out, so that the pass works on the resolved contents.
    Gl3Backend_ResolvePiece(piece);
    *out = GpuFxTexture{o->texture, o->texture->width, o->texture->height, o->attachment != nullptr,
                        Gl3Fx_ChannelCount(o->texture->internalFormat)};
    return true;
  }
  int DrawPass(int shader, const GpuFxTexture& source, const GpuFxTexture& second, const GpuFxTexture& output,
               const GpuFxConstants& k) override;
  // Leaves the state cache unsent, so that several copies can share the single Refresh in
  // CopiesDone.
  int CopyRect(const GpuFxTexture& from, int x, int y, int w, int h, const GpuFxTexture& to, int dx, int dy) override {
    if (MakeObjects() != 0) return -1;
    const Gl3Image a{TextureOf(from), 0, 0}, b{TextureOf(to), 0, 0};
    Gl()->CopyImage(g_objects.readFramebuffer, &a, x, y, w, h, &b, dx, dy);
    return 0;
  }
  void CopiesDone() override {
    if (g_state) g_state->Refresh();
  }
};

int Device::DrawPass(int shader, const GpuFxTexture& source, const GpuFxTexture& second, const GpuFxTexture& output,
                     const GpuFxConstants& k) {
  // Must come before ProgramOf, which links against the vertex shader made here.
  if (MakeObjects() != 0) return -1;
  const GLuint program = ProgramOf(shader);
  Gl3UniformBuffer* cb = g_state ? g_state->UniformBuffer(Gl3Block::FragmentFilter) : nullptr;
  // Checked before any target, state or texture is bound, so a refused pass leaves those as they
  // were. The buffer must hold the whole constants struct, since all of it is written from offset
  // 0.
  if (!program || !cb || cb->size < static_cast<int>(sizeof(GpuFxConstants))) return -1;
  Gl3Api& gl = *Gl();
  Gl3Texture* out = TextureOf(output);
  Gl3UniformBuffer_Write(cb, 0, &k, sizeof k);
  Gl3UniformBuffer_Upload(gl, cb);

  // Read before the pass installs its own program, to be put back after the draw.
  const GLuint previous = gl.Program();
  Gl3Image target{out, 0, 0};
  Gl3Image* colours[8] = {&target, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  gl.BindTargets(g_objects.framebuffer, colours, nullptr);
  // Covers the whole output texture; the part actually drawn is set by the output rectangle in the
  // constants.
  gl.Viewport(0, 0, out->width, out->height);
  gl.ApplyBlendState(*g_objects.copy);
  gl.ApplyDepthState(*g_objects.depth);
  gl.ApplyRasterState(*g_objects.raster);
  // It has no attributes, as the vertices come from the vertex index, but a core profile context
  // still needs one bound to draw.
  gl.BindVertexArray(g_objects.vertexArray);
  const Gl3Image first{TextureOf(source), 0, 0}, other{TextureOf(second), 0, 0};
  gl.BindTexture(0, &first);
  gl.BindTexture(1, &other);
  gl.BindSampler(0, g_objects.point);
  gl.BindSampler(1, g_objects.point);
  gl.BindUniformBuffer(kGl3FragmentBindingBase + 3, cb->buffer);
  gl.UseProgram(program);
  gl.Draw(GL_TRIANGLE_STRIP, 0, 4);
  // Has to follow the draw, because the smaller levels are derived from what was just written.
  gl.GenerateMips(out);
  // Everything the pass changed goes back to what the state cache holds.
  gl.UseProgram(previous);
  g_state->Refresh();
  return 0;
}

// The device is constructed first because the core keeps working through its address; statics are
// destroyed in reverse, so the core also goes first.
GpuFxCore& Core() {
  static Device device;
  static GpuFxCore core(&device);
  return core;
}

}  // namespace

// ---------------------------------------------------------------- shaders

int Gl3Fx_CreateShader(const ShaderCreation& c) {
  return GpuFx_CreateShaderRecord(
      c, g_state && g_state->HasDevice(), [](bool vertex, const char* source, int onWorker, uint32_t* name) {
        // Without a call layer the name stays 0 and the result is -1.
        GLuint made = 0;
        Gl3Api* gl = Gl();
        const int r =
            gl ? gl->CreateShader(vertex ? Gl3Kind::VertexShader : Gl3Kind::FragmentShader, source, &made, onWorker)
               : -1;
        *name = made;
        return r;
      });
}

namespace {

// The objects of shaders released off the context's thread.
GpuShaderReleaseQueue g_offThread;

void ReleaseNames(const GpuShaderNames& n) {
  Gl3Api* gl = Gl();
  if (!gl) return;
  if (n.program) gl->ReleaseProgram(n.program);
  if (n.shader) gl->ReleaseShader(n.vertex ? Gl3Kind::VertexShader : Gl3Kind::FragmentShader, n.shader);
}

}  // namespace

// On the context's thread, `current` decides between deleting the GL objects and merely forgetting
// their names.
int Gl3Fx_ReleaseShader(ShaderRecord* shader, bool current) {
  if (!shader) return 0;
  // Off the context's thread (a plain thread or a loader worker) the
  // objects wait for it; the handle goes now.
  if (!Gl3Api_IsContextThread()) {
    g_offThread.Take(shader);
    return 0;
  }
  // The context is usable here, so objects left by other threads are released along the way.
  if (current) Gl3Fx_ReleaseQueued();
  (current ? ReleaseFilterShader : GpuFx_ForgetShaderRecord)(shader);
  return 0;
}

// Does nothing on any other thread, leaving the queue intact.
void Gl3Fx_ReleaseQueued() {
  if (!g_offThread.Empty() && Gl3Api_IsContextThread()) g_offThread.ReleaseAll(ReleaseNames);
}

bool Gl3Fx_AnyQueued() { return !g_offThread.Empty(); }

void Gl3Fx_StartDevice(Gl3StateCache* state) { g_state = state; }

namespace {

// A Shader handle that lost its device shader with the device gets it
// again from the code it keeps.
void RemakeShader(ShaderRecord* s) {
  // Skips records that kept no code and those that still have a device shader, so repeated calls
  // do not create duplicates.
  if (!s->code || s->codeSize <= 0 || s->backendStore[kStoreShader]) return;
  // The stored code is counted by codeSize; the string copy supplies the terminating zero that
  // c_str needs.
  const std::string source(static_cast<const char*>(s->code), static_cast<size_t>(s->codeSize));
  const bool vertex = s->backendStore[kStoreVertex] != 0;
  GLuint name = 0;
  Gl3Api* gl = Gl();
  if (!gl || gl->CreateShader(vertex ? Gl3Kind::VertexShader : Gl3Kind::FragmentShader, source.c_str(), &name) != 0) {
    Log_AddTextWide(vertex ? u"頂点シェーダーの作成に失敗しました\n" : u"ピクセルシェーダーの作成に失敗しました\n");
    return;
  }
  s->backendStore[kStoreShader] = name;
  // The program is linked anew by ProgramOf when the shader is next drawn with.
  s->backendStore[kStoreProgram] = 0;
}

}  // namespace

void Gl3Fx_RemakeShaders() { GpuFx_ForEachShaderRecord(RemakeShader); }

void Gl3Fx_EndDevice(bool current) {
  // The filter shaders go with their handles; any other shader keeps its
  // handle but loses its device objects, which die with the context.
  Core().EndDevice();
  if (current)
    Gl3Fx_ReleaseQueued();
  else
    g_offThread.Drop();
  GpuFx_ForEachShaderRecord(current ? ReleaseFilterShader : GpuFx_ForgetShaderRecord);
  ReleaseObjects();
  // Cleared last, since the releases above reach GL through it.
  g_state = nullptr;
}

GraphFxDeviceHooks Gl3Fx_Hooks() { return GpuFx_HooksOf<Core>(); }

void Gl3Fx_Register() {
  const GraphFxDeviceHooks hooks = Gl3Fx_Hooks();
  GraphFx_SetSlotDeviceHooks(DeviceSlot::Primary, &hooks);
}

int Gl3Fx_ChannelCount(unsigned internalFormat) { return GpuGl_ChannelCount(internalFormat); }

int Gl3Fx_BeginPass(GraphFxContext* c, int* currentSource, int* output) {
  return Core().BeginPass(c, currentSource, output);
}
int Gl3Fx_Finish(GraphFxContext* c, int lastOutput, int kindResult) { return Core().Finish(c, lastOutput, kindResult); }
int Gl3Fx_GetWorkGraph(int floatFlag, int width, int height, int slot) {
  return Core().GetWorkGraph(floatFlag, width, height, slot);
}
// VertexSource reads the passes' vertex shader through this as well, so making the pass objects
// depends on it.
bool Gl3Fx_ReadShaderFile(const char* name, std::string* out) { return Core().ReadShaderFile(name, out); }

}  // namespace DaDor
