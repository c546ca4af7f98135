/*
 * Runs the shared filter core on GL: Device implements the operations the core asks for, and the
 * Gl2Fx_ functions forward to the core or manage shader objects. A draw takes a shader handle
 * through ProgramOf, which compiles, links and looks up uniforms on first use, then draws into the
 * output's framebuffer. GL is reached through g_live, which the back end has to set first. The
 * program names in the shader records and the location map in g_objects must be kept in step.
 * Shader release has three paths: at once on the context's thread, queued from other threads, or
 * forgotten when no context is current.
 */
#include "lib/graphics/backends/gl2/gl2_filters.h"

#include <unordered_map>
#include <utility>

#include "lib/base/handle.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_pieces.h"
#include "lib/graphics/backends/gl2/gl2_shader_store.h"
#include "lib/graphics/backends/gpu_filters.h"
#include "lib/graphics/backends/gpu_gl_channels.h"
#include "lib/graphics/backends/gpu_release_queue.h"
#include "lib/graphics/shader.h"

namespace DaDor {

namespace {

// Where a pass's uniforms are in one program.
struct Locations {
  // A negative location stands for a uniform the program does not have; DrawPass skips those.
  GLint out, src, srcMin, target, misc, ints, floats, sizes;
};

// What the passes draw with, made on first use and released with the device.
struct PassObjects {
  GLuint vertexShader = 0;
  // Keyed by GL program name. An entry has to go when its program does, because GL may hand the
  // same name out again and stale locations would then be used.
  std::unordered_map<GLuint, Locations> programs;  // every filter program made
};
PassObjects g_objects;

bool NoDevice() { return false; }
void NothingKept() {}
Gl2Api* NoCallLayer() { return nullptr; }
Gl2FxLiveDevice g_live{NoDevice, NothingKept, NoDevice, NoCallLayer};

// The call layer of the live device's context (null without one).
Gl2Api* PassCalls() { return g_live.api(); }

const Gl2Texture* TextureOf(const GpuFxTexture& t) { return static_cast<const Gl2Texture*>(t.object); }

int Compile(bool vertex, const char* source, int onWorker, uint32_t* name) {
  GLuint made = 0;
  Gl2Api* gl = PassCalls();
  const int r =
      !gl ? -1 : gl->CreateShader(vertex ? Gl2Kind::VertexShader : Gl2Kind::FragmentShader, source, &made, onWorker);
  *name = made;
  return r;
}

void ReleaseRecord(ShaderRecord* s) {
  if (!PassCalls()) return GpuFx_ForgetShaderRecord(s);
  if (const auto program = static_cast<GLuint>(s->backendStore[kGpuShaderStoreProgram])) {
    g_objects.programs.erase(program);
    PassCalls()->ReleaseProgram(program);
  }
  if (s->backendStore[kGpuShaderStoreShader])
    PassCalls()->ReleaseShader(s->backendStore[kGpuShaderStoreVertex] ? Gl2Kind::VertexShader : Gl2Kind::FragmentShader,
                               static_cast<GLuint>(s->backendStore[kGpuShaderStoreShader]));
  // Zeroed names make a second release do nothing and make ProgramOf compile the shader again from
  // its code.
  s->backendStore[kGpuShaderStoreShader] = s->backendStore[kGpuShaderStoreProgram] = 0;
}

int VertexShader() {
  // One vertex shader serves all filter programs, so it is read and compiled once; 0 means it is
  // ready.
  if (g_objects.vertexShader) return 0;
  std::string code;
  if (!PassCalls() || !Gl2Fx_ReadShaderFile(kGpuFxVertexFile, &code)) return -1;
  return PassCalls()->CreateShader(Gl2Kind::VertexShader, code.c_str(), &g_objects.vertexShader);
}

// The program of a fragment Shader handle with the passes' vertex shader;
// null when it cannot be made. A shader whose GL objects went with an
// earlier context is compiled again from its code.
const Locations* ProgramOf(int handle, GLuint* program) {
  ShaderRecord* s = ShaderHandle_GetRecord(handle, 0);
  if (!s || s->vertexFlag || VertexShader() != 0) return nullptr;
  if (!s->backendStore[kGpuShaderStoreShader]) {
    if (!s->code || s->codeSize <= 0) return nullptr;
    // Built from pointer and size, so the stored code needs no terminating zero.
    const std::string source(static_cast<const char*>(s->code), static_cast<size_t>(s->codeSize));
    uint32_t name = 0;
    if (Compile(false, source.c_str(), 0, &name) != 0) return nullptr;
    s->backendStore[kGpuShaderStoreShader] = name;
  }
  *program = static_cast<GLuint>(s->backendStore[kGpuShaderStoreProgram]);
  // Linked before: the locations come from the map. A program name without an entry there counts
  // as a failure and is not linked again.
  if (*program) {
    const auto at = g_objects.programs.find(*program);
    return at == g_objects.programs.end() ? nullptr : &at->second;
  }
  if (PassCalls()->CreateProgram(g_objects.vertexShader, static_cast<GLuint>(s->backendStore[kGpuShaderStoreShader]),
                                 program) != 0)
    return nullptr;
  s->backendStore[kGpuShaderStoreProgram] = *program;
  const GLuint p = *program;
  // The lookups follow the member order of Locations, since the initialisation is positional.
  Locations l{PassCalls()->UniformLocation(p, "uOut"),    PassCalls()->UniformLocation(p, "uSrc"),
              PassCalls()->UniformLocation(p, "uSrcMin"), PassCalls()->UniformLocation(p, "uTarget"),
              PassCalls()->UniformLocation(p, "uMisc"),   PassCalls()->UniformLocation(p, "uI"),
              PassCalls()->UniformLocation(p, "uF"),      PassCalls()->UniformLocation(p, "uSizes")};
  // Uniform calls act on the program in use, so it is selected first. The sampler units are
  // program state and are set just this once: unit 0 for the source, unit 1 for the second
  // texture, as DrawPass binds them.
  PassCalls()->UseProgram(p);
  if (const GLint t = PassCalls()->UniformLocation(p, "uTexture"); t >= 0) PassCalls()->Uniform1i(t, 0);
  if (const GLint t = PassCalls()->UniformLocation(p, "uBlendTexture"); t >= 0) PassCalls()->Uniform1i(t, 1);
  // The returned pointer stays valid while other programs are added, since unordered_map does not
  // move its elements; erasing the entry ends it.
  return &g_objects.programs.emplace(p, l).first->second;
}

class Device final : public GpuFxDevice {
 public:
  GpuFxDialect Dialect() const override { return GpuFxDialect::Glsl120; }
  // The filter shaders are the second archive of the back end's store.
  bool FindShaderFile(const char* name, std::string* out) override { return ShaderStore_FindSecond(name, out); }

  bool PieceTexture(const GRAPHTEXPIECE* piece, GpuFxTexture* out) override {
    const Gl2PieceObjects* o = Gl2_PieceObjects(piece);
    if (!o || !o->texture) return false;
    // The piece counts as drawable only when it is marked so and its texture already has a
    // framebuffer.
    const Gl2Texture* t = o->texture;
    *out =
        GpuFxTexture{t, t->width, t->height, o->drawable && t->framebuffer != 0, Gl2Fx_ChannelCount(t->internalFormat)};
    return true;
  }

  int DrawPass(int shader, const GpuFxTexture& source, const GpuFxTexture& second, const GpuFxTexture& output,
               const GpuFxConstants& k) override {
    GLuint program = 0;
    // Resolved before any state is set, because the first use of a shader links it and changes the
    // program in use.
    const Locations* l = ProgramOf(shader, &program);
    const Gl2Texture* out = TextureOf(output);
    if (!l || !out || !out->framebuffer) return -1;
    PassCalls()->BindFramebuffer(out->framebuffer);
    PassCalls()->PlainState();
    PassCalls()->Viewport(0, 0, out->width, out->height);
    PassCalls()->Blend(false, GL_ONE, GL_ZERO);
    PassCalls()->UseProgram(program);
    PassCalls()->BindTexture2D(0, TextureOf(source), false);
    PassCalls()->BindTexture2D(1, TextureOf(second), false);
    const std::pair<GLint, const int32_t*> ints[] = {
        {l->out, k.out}, {l->src, k.src}, {l->srcMin, k.srcMin}, {l->target, k.target}, {l->misc, k.misc}};
    for (const auto& [at, v] : ints)
      if (at >= 0) PassCalls()->Uniform4i(at, v, 1);
    // The integer and float constants go as four vec4s each, read as one contiguous array from the
    // first element.
    if (l->ints >= 0) PassCalls()->Uniform4i(l->ints, &k.i[0][0], 4);
    if (l->floats >= 0) PassCalls()->Uniform4f(l->floats, &k.f[0][0], 4);
    const float sizes[4] = {static_cast<float>(source.width), static_cast<float>(source.height),
                            static_cast<float>(second.width), static_cast<float>(second.height)};
    if (l->sizes >= 0) PassCalls()->Uniform4f(l->sizes, sizes, 1);
    // The output rectangle's corners (the vertex shader places them).
    static const float kCorners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // As a strip the four corners make two triangles that cover the unit square; 2 * sizeof(float)
    // is the distance from one corner to the next.
    PassCalls()->DrawArrays(GL_TRIANGLE_STRIP, kCorners, 4, 2 * sizeof(float), 0, -1, -1);
    PassCalls()->BindTexture2D(1, nullptr, false);
    // The pass changed the framebuffer, viewport, blending, program and textures behind the back
    // end's record of them, which must not be relied on afterwards.
    g_live.forgetGlState();
    return 0;
  }

  int CopyRect(const GpuFxTexture& from, int x, int y, int w, int h, const GpuFxTexture& to, int dx, int dy) override {
    // The const is cast away because MakeDrawable may have to add a framebuffer to the source
    // texture.
    auto* source = const_cast<Gl2Texture*>(TextureOf(from));
    // A texture that is no draw target is read through a framebuffer of
    // its own, made on first use.
    if (!source || PassCalls()->MakeDrawable(source, 0) != 0) return -1;
    return PassCalls()->CopyTarget(source, x, y, w, h, TextureOf(to), dx, dy);
  }

  // CopyRect leaves the back end's record of GL state alone, so this has to follow a group of
  // copies.
  void CopiesDone() override { g_live.forgetGlState(); }

  bool FloatTargets() const override { return g_live.floatTargets(); }
};

// Made on first use. The device is declared before the core that points to it, so it is destroyed
// after it.
GpuFxCore& Core() {
  static Device device;
  static GpuFxCore core(&device);
  return core;
}

}  // namespace

// The struct is copied. All four pointers must be set, since they are called without a check.
void Gl2Fx_SetLiveDevice(const Gl2FxLiveDevice& live) { g_live = live; }

int Gl2Fx_CreateShader(const ShaderCreation& c) { return GpuFx_CreateShaderRecord(c, g_live.started(), Compile); }

namespace {

// The objects of shaders released off the context's thread.
GpuShaderReleaseQueue g_offThread;

// The counterpart of ReleaseRecord for names whose record is already gone; without a call layer
// they are dropped.
void ReleaseNames(const GpuShaderNames& n) {
  if (!PassCalls()) return;
  if (n.program) {
    g_objects.programs.erase(n.program);
    PassCalls()->ReleaseProgram(n.program);
  }
  if (n.shader) PassCalls()->ReleaseShader(n.vertex ? Gl2Kind::VertexShader : Gl2Kind::FragmentShader, n.shader);
}

}  // namespace

void Gl2Fx_ReleaseQueued() {
  // On another thread the queue is left for a later call on the context's thread.
  if (!g_offThread.Empty() && Gl2Api_IsContextThread()) g_offThread.ReleaseAll(ReleaseNames);
}

bool Gl2Fx_AnyQueued() { return !g_offThread.Empty(); }

int Gl2Fx_ReleaseShader(ShaderRecord* shader, bool current) {
  if (!shader) return 0;
  // Off the context's thread (a plain thread or a loader worker) the
  // objects wait for it; the handle goes now.
  if (!Gl2Api_IsContextThread()) {
    g_offThread.Take(shader);
    return 0;
  }
  if (current) Gl2Fx_ReleaseQueued();
  if (current) {
    ReleaseRecord(shader);
  } else {
    // Only the bookkeeping goes here and no GL call is made. The entry is erased first, while the
    // record still holds the program name.
    g_objects.programs.erase(static_cast<GLuint>(shader->backendStore[kGpuShaderStoreProgram]));
    GpuFx_ForgetShaderRecord(shader);
  }
  return 0;
}

void Gl2Fx_EndDevice(bool current) {
  // The core ends first, so the queue and the remaining records are handled after whatever it
  // releases.
  Core().EndDevice();
  if (current)
    Gl2Fx_ReleaseQueued();
  else
    g_offThread.Drop();
  // Shader handles survive this; with their names cleared, ProgramOf can build them again for a
  // later device.
  GpuFx_ForEachShaderRecord(current ? ReleaseRecord : GpuFx_ForgetShaderRecord);
  // The name is taken out and zeroed even without a current context, so that VertexShader compiles
  // anew for the next device.
  const GLuint vertex = std::exchange(g_objects.vertexShader, 0);
  if (current && PassCalls()) PassCalls()->ReleaseShader(Gl2Kind::VertexShader, vertex);
  // Forgotten records do not erase their own entries, so the map is emptied as a whole.
  g_objects.programs.clear();
}

GraphFxDeviceHooks Gl2Fx_Hooks() { return GpuFx_HooksOf<Core>(); }

void Gl2Fx_Register() {
  const GraphFxDeviceHooks hooks = Gl2Fx_Hooks();
  GraphFx_SetSlotDeviceHooks(DeviceSlot::Fallback, &hooks);
}

int Gl2Fx_CopyMovieYuv(const MovieYuvSurface& surface, int graph) { return Core().CopyMovieYuv(surface, graph); }

// This and the functions below run on the same core instance as the hooks, and so share its state.
int Gl2Fx_BeginPass(GraphFxContext* c, int* currentSource, int* output) {
  return Core().BeginPass(c, currentSource, output);
}
int Gl2Fx_Finish(GraphFxContext* c, int lastOutput, int kindResult) { return Core().Finish(c, lastOutput, kindResult); }
int Gl2Fx_GetWorkGraph(int floatFlag, int width, int height, int slot) {
  return Core().GetWorkGraph(floatFlag, width, height, slot);
}
bool Gl2Fx_ReadShaderFile(const char* name, std::string* out) { return Core().ReadShaderFile(name, out); }

int Gl2Fx_ChannelCount(unsigned internalFormat) { return GpuGl_ChannelCount(internalFormat); }

}  // namespace DaDor
