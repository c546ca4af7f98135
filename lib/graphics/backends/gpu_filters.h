// The graph filters and blends on the GPU back ends, without a GL call: the
// device side of lib/graphics/graph_filter.h written once. Each pass renders
// the pass's output rectangle of one graph from the pass source with a
// filter shader of gpu_filter_shaders.h (a Shader handle made from the
// filter-shader store's file of that name, in the back end's dialect, and
// kept in the device-filter resource table), with the kind's constants. The
// pass output is the destination itself when it can be drawn on and the
// pass needs no second buffer; otherwise one of two square power-of-two
// work graphs per size, from which the finish step copies the result into
// the destination. Work graphs are float textures where the destination is
// and the device has float draw targets.
//
// A back end gives the core (GpuFxCore) its GpuFxDevice: the texture of a
// piece, one pass drawn, one rectangle copied. Its draws flush the 2D batch
// first and leave the draw state as it was.
#pragma once
#include <cstdint>
#include <string>

#include "lib/graphics/backend.h"
#include "lib/graphics/backends/gpu_filter_shaders.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"

namespace DaDor {

struct ShaderRecord;

// A texture of the back end as the passes see it.
struct GpuFxTexture {
  const void* object = nullptr;  // the back end's own texture
  int width = 0, height = 0;
  bool drawable = false;
  // 1 or 2 for the textures of the one- and two-channel graph kinds (their
  // channels lie in GL's red and green, where an ARGB graph's first two
  // bytes are blue and green), 0 for any other format.
  int channels = 0;
};

class GpuFxDevice {
 public:
  virtual ~GpuFxDevice() = default;
  virtual GpuFxDialect Dialect() const = 0;
  // The texture of a piece; false when it has none.
  virtual bool PieceTexture(const GRAPHTEXPIECE* piece, GpuFxTexture* out) = 0;
  // Draws the constants' output rectangle of `output` with the program of
  // the fragment Shader handle, `source` on unit 0 and `second` on unit 1
  // (both read at texel centres), and puts the draw state back; -1 when
  // the program cannot be made.
  virtual int DrawPass(int shader, const GpuFxTexture& source, const GpuFxTexture& second, const GpuFxTexture& output,
                       const GpuFxConstants& k) = 0;
  // Copies w x h texels of `from` at (x, y) into the drawable `to` at
  // (dx, dy).
  virtual int CopyRect(const GpuFxTexture& from, int x, int y, int w, int h, const GpuFxTexture& to, int dx,
                       int dy) = 0;
  // After a run of copies: the draw state back to what the back end holds.
  virtual void CopiesDone() {}
  // Whether draw targets with float channels can be made.
  virtual bool FloatTargets() const { return true; }
  // The text of a filter shader file: by default from the filter-shader
  // store of the device's dialect (gpu_filter_store.h); false when unknown.
  virtual bool FindShaderFile(const char* name, std::string* out);
};

// Device-filter resource table slots (beside the level filter's 27 and 28).
constexpr int kGpuFxSlotMixGrey = 0;      // + ((channel x 4 + alpha letter) x 2 + PMA), 24
constexpr int kGpuFxSlotGammaGraph = 27;  // the level's 256 x 1 table graph
constexpr int kGpuFxSlotGamma = 28;       // the gamma it was made for (float bits)
constexpr int kGpuFxSlotNamed = 29;       // + name-table entry, 82
constexpr int kGpuFxSlotMixTable = 111;   // + table index, 512
constexpr int kGpuFxSlotMixRgb = 623;     // + alpha letter x 2 + PMA, 8

class GpuFxCore {
 public:
  explicit GpuFxCore(GpuFxDevice* device) : device_(device) {}

  // The device operations (0, or -1 when the pass cannot begin or the
  // kind's shader cannot be made).
  int Prepare(GraphFxContext* c, const GraphFxParams* params);
  int BeginPass(GraphFxContext* c, int* currentSource, int* output);
  int EndPasses() { return 0; }
  int Finish(GraphFxContext* c, int lastOutput, int kindResult);
  int Op(GraphFxContext* c, const float* args, int argCount);
  int Mono(GraphFxContext* c, float cb, float cr);
  int Gauss(GraphFxContext* c, int taps, float strength);
  int DownScale(GraphFxContext* c, int divisor);
  int BrightClip(GraphFxContext* c, int comparison, float value, int fill, const float fillColor[4], int premul);
  int BrightScale(GraphFxContext* c, int minimum, int maximum, int premul);
  int Hsb(GraphFxContext* c, int type, float hue, float saturation, float brightness, int premul);
  int Invert(GraphFxContext* c, int premul);
  int Level(GraphFxContext* c, float minimum, float maximum, float gamma, float outMin, float outMax, int premul);
  int TwoColor(GraphFxContext* c, float threshold, const float low[4], const float high[4], int premul);
  int GradientMap(GraphFxContext* c, int gradientGraph, int reverse, int premul);
  int ToPremulAlpha(GraphFxContext* c);
  int FromPremulAlpha(GraphFxContext* c);
  int YuvToRgb(GraphFxContext* c, int uvGraph);
  int Bicubic(GraphFxContext* c, int width, int height);
  int Lanczos3(GraphFxContext* c, int width, int height);
  int Blend(GraphFxContext* c, int premul);
  int BlendRgbaMix(GraphFxContext* c, int red, int green, int blue, int alpha, int premul);

  // The movie YUV surface copy: the surface's planes converted straight into
  // the drawable graph's texture by the plane shader (one pass from the
  // graph's top-left corner); -1 when a plane or the graph cannot take
  // part or the shader cannot be made.
  int CopyMovieYuv(const MovieYuvSurface& surface, int graph);

  // The cached work graph of a float flag, a size class and a slot; -1
  // (logged) when it cannot be made. Without float draw targets the float
  // flag is ignored.
  int GetWorkGraph(int floatFlag, int width, int height, int slot);
  // The shader file of that name from the store in the device's dialect.
  bool ReadShaderFile(const char* name, std::string* out);
  // The end of the device: the filter shaders' handles are deleted and the
  // store of the dialect is released.
  void EndDevice();

  // One pass: the rectangle of `source` at (sx, sy), w x h dots, is read
  // (clamped to it), `second` at (bx, by) beside it, and the output
  // rectangle of outW x outH dots at the destination position of the
  // output graph is drawn with the shader.
  struct PassSpec {
    int shader = -1;
    int source = -1;
    int sx = 0, sy = 0, w = 0, h = 0;
    int second = -1;
    int bx = 0, by = 0;
    int output = -1;
    int dx = 0, dy = 0, outW = 0, outH = 0;
    GpuFxConstants k{};
  };

 private:
  struct Place;
  bool PlaceOf(GRAPHRECORD* g, Place* out);
  int DrawPass(PassSpec& p);
  int ContextPass(GraphFxContext* c, PassSpec& p, int outW, int outH);
  int WholePass(GraphFxContext* c, int shader, PassSpec& p);
  int SlotShader(int slot, const std::string& code, const char16_t* failure, const char* name);
  int NamedShader(int slot, const std::string& name, const char16_t* failure);
  int EntryShader(int entry);
  int LevelGraph(float a, float b, float g, float lo, float e);
  int ScalePass(GraphFxContext* c, int entry, int width, int height);

  GpuFxDevice* device_;
  // The work graphs: [float flag][size exponent][slot], -1 when none.
  int work_[2][16][2] = {};
  bool workCleared_ = false;
  // What one filter or blend keeps from its preparation to its finish.
  struct Run {
    int destination = -1;
    int passIndex = 0;
    int seconds[3] = {-1, -1, -1};  // graphs the passes read beside the source
    int extentW = 0, extentH = 0;   // the result's size at the destination position
    bool hsbTwoPasses = false;      // HSB through a float work graph between its passes
  };
  Run run_;
};

// Shader handles on a GL back end: the record's back-end store holds the GL
// shader, the program linked with the passes' vertex shader (made on first
// draw) and the stage.
enum { kGpuShaderStoreShader = 0, kGpuShaderStoreProgram = 1, kGpuShaderStoreVertex = 2 };
// Compiles a stage's source; 0 and the GL name, or -1.
using GpuShaderCompile = int (*)(bool vertex, const char* source, int onWorker, uint32_t* name);
// The ShaderBackend creation of both GL back ends: the code is copied into
// the record and compiled (refused without a device); -1 (logged) when it
// cannot be. The caller's code is freed when the creation says so.
int GpuFx_CreateShaderRecord(const ShaderCreation& creation, bool hasDevice, GpuShaderCompile compile);
// Forgets a record's GL names without a GL call (their context is gone or
// cannot be made current: the objects went or go with it).
void GpuFx_ForgetShaderRecord(ShaderRecord* shader);
// Runs `release` on every Shader handle's record (the end of a device: the
// handles stay, their device objects go with the context).
void GpuFx_ForEachShaderRecord(void (*release)(ShaderRecord* shader));

// The hooks of a back end whose core `Core()` returns.
template <GpuFxCore& (*Core)()>
GraphFxDeviceHooks GpuFx_HooksOf() {
  GraphFxDeviceHooks hooks{};
  hooks.prepare = [](GraphFxContext* c, const GraphFxParams* p) { return Core().Prepare(c, p); };
  hooks.beginPass = [](GraphFxContext* c, int* current, int* output) { return Core().BeginPass(c, current, output); };
  hooks.endPasses = [] { return Core().EndPasses(); };
  hooks.finish = [](GraphFxContext* c, int last, int result) { return Core().Finish(c, last, result); };
  hooks.op = [](GraphFxContext* c, const float* a, int n) { return Core().Op(c, a, n); };
  return hooks;
}

}  // namespace DaDor
