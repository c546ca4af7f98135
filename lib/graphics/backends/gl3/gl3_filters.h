// The graph filters and blends on the GL 3.3 back end: the device side of
// lib/graphics/graph_filter.h. Each pass renders the pass's output rectangle
// of one graph from the pass source with a filter shader of
// gl3_filter_shaders.h (a Shader handle made from the archive's file of
// that name and kept in the device-filter resource table), after writing the
// shader's constants into the "PsFilter" uniform block. The pass output is
// the destination itself when it can be drawn on and the pass needs no
// second buffer; otherwise one of two square power-of-two work graphs per
// size, from which the finish step copies the result into the destination.
//
// A pass leaves the draw state as it was: it flushes the 2D batch first,
// draws with its own framebuffer, program, sampler, blend, depth and
// rasterizer states, and then puts back the program and sends the state
// cache's state again.
#pragma once

#include "lib/graphics/backend.h"
#include "lib/graphics/graph_filter.h"

namespace DaDor {

struct ShaderRecord;

// The device operations below as filter hooks, and their installation as
// the primary slot's.
GraphFxDeviceHooks Gl3Fx_Hooks();
void Gl3Fx_Register();
// The end of the device: every filter object, program and shader made on
// it is released and the filter shaders' handles are deleted.
void Gl3Fx_EndDevice();

// The back end's shader creation and release (ShaderBackend).
int Gl3Fx_CreateShader(const ShaderCreation& creation);
int Gl3Fx_ReleaseShader(ShaderRecord* shader);

// The device operations (0, or -1 when the pass cannot begin or the kind's
// shader cannot be made).
int Gl3Fx_Prepare(GraphFxContext* c, const GraphFxParams* params);
int Gl3Fx_BeginPass(GraphFxContext* c, int* currentSource, int* output);
int Gl3Fx_EndPasses();
int Gl3Fx_Finish(GraphFxContext* c, int lastOutput, int kindResult);
int Gl3Fx_Mono(GraphFxContext* c, float cb, float cr);
int Gl3Fx_Gauss(GraphFxContext* c, int taps, float strength);
int Gl3Fx_DownScale(GraphFxContext* c, int divisor);
int Gl3Fx_BrightClip(GraphFxContext* c, int comparison, float value, int fill, const float fillColor[4], int premul);
int Gl3Fx_BrightScale(GraphFxContext* c, int minimum, int maximum, int premul);
int Gl3Fx_Hsb(GraphFxContext* c, int type, float hue, float saturation, float brightness, int premul);
int Gl3Fx_Invert(GraphFxContext* c, int premul);
int Gl3Fx_Level(GraphFxContext* c, float minimum, float maximum, float gamma, float outMin, float outMax, int premul);
int Gl3Fx_TwoColor(GraphFxContext* c, float threshold, const float low[4], const float high[4], int premul);
int Gl3Fx_GradientMap(GraphFxContext* c, int gradientGraph, int reverse, int premul);
int Gl3Fx_ToPremulAlpha(GraphFxContext* c);
int Gl3Fx_FromPremulAlpha(GraphFxContext* c);
int Gl3Fx_YuvToRgb(GraphFxContext* c, int uvGraph);
int Gl3Fx_Bicubic(GraphFxContext* c, int width, int height);
int Gl3Fx_Lanczos3(GraphFxContext* c, int width, int height);
int Gl3Fx_Blend(GraphFxContext* c, int premul);
int Gl3Fx_BlendRgbaMix(GraphFxContext* c, int red, int green, int blue, int alpha, int premul);

// 1 or 2 for the textures of the one- and two-channel graph kinds (their
// channels lie in GL's red and green, where an ARGB graph's first two bytes
// are blue and green), 0 for any other format.
int Gl3Fx_ChannelCount(unsigned internalFormat);

// The cached work graph of a float flag, a size class and a slot (tests).
int Gl3Fx_GetWorkGraph(int floatFlag, int width, int height, int slot);

// Device-filter resource table slots (beside the level filter's 27 and 28).
constexpr int kGl3FxSlotMixGrey = 0;      // + ((channel x 4 + alpha letter) x 2 + PMA), 24
constexpr int kGl3FxSlotGammaGraph = 27;  // the level's 256 x 1 table graph
constexpr int kGl3FxSlotGamma = 28;       // the gamma it was made for (float bits)
constexpr int kGl3FxSlotNamed = 29;       // + name-table entry, 82
constexpr int kGl3FxSlotMixTable = 111;   // + table index, 512
constexpr int kGl3FxSlotMixRgb = 623;     // + alpha letter x 2 + PMA, 8

}  // namespace DaDor
