// Graph filters and blends. A filter reads a rectangle of a source graph,
// changes every dot (tone, colour, blur, scale, colour space) and writes the
// result into a destination graph, which may be the source itself; a blend
// combines a rectangle of a source graph with a same-sized rectangle of a
// blend graph by one of 34 kinds and writes the result into a destination.
//
// GraphFx_Run is the common body of the four entries: it checks the graphs
// and the kind, clips the rectangle against the source, the destination and
// the blend graph, reads the kind's parameters, and runs the kind routine
// once per pass. A kind routine hands its work to the device when a back end
// with the library's shaders has installed filter hooks
// (GraphFx_SetDeviceHooks); otherwise it reads the rectangles into private
// ARGB copies (the work images: mapped out of the graphs, for software and
// device graphs alike), runs the software loop of lib/soft/fx.h over them
// and transfers the result into the destination.
//
// Results: 0 done (also when nothing is left after clipping), -1 refused or
// failed (invalid graphs, an empty rectangle, a kind out of range, a kind
// routine that could not do its work). Nothing writes a log line.
#pragma once
#include <cstdint>

#include "lib/graphics/device.h"
#include "lib/image/base_image.h"

namespace DaDor {

struct GRAPHRECORD;

// Filter kinds; the parameters that follow the kind (all 32-bit integers;
// "colour" is a screen colour code) are listed beside each.
enum GraphFxKind : int32_t {
  kGraphFxMono = 0,         // Cb, Cr (-255..255)
  kGraphFxGauss = 1,        // width in dots, strength x 100
  kGraphFxDownScale = 2,    // divisor (<= 2 -> 2, 3..4 -> 4, more -> 8)
  kGraphFxBrightClip = 3,   // comparison (2 darker, 5 brighter), threshold, fill flag[, fill colour, fill alpha]
  kGraphFxBrightScale = 4,  // minimum, maximum
  kGraphFxHsb = 5,          // type (0 relative, 1 absolute hue), hue (degrees), saturation, brightness
  kGraphFxInvert = 6,
  kGraphFxLevel = 7,        // input min, input max, gamma x 100, output min, output max
  kGraphFxTwoColor = 8,     // threshold, low colour, low alpha, high colour, high alpha
  kGraphFxGradientMap = 9,  // gradient graph, reverse flag
  kGraphFxToPremulAlpha = 10,
  kGraphFxFromPremulAlpha = 11,
  kGraphFxYuvToRgb = 12,         // no UV graph (always fails in software)
  kGraphFxYuvToRgbUv = 13,       // UV graph
  kGraphFxYuvToRgbAlpha = 14,    // as 12, alpha from the right half
  kGraphFxYuvToRgbUvAlpha = 15,  // as 13, alpha from the right half
  kGraphFxBicubic = 16,          // destination width, height (device only)
  kGraphFxLanczos3 = 17,         // destination width, height (device only)
  kGraphFxPremulFirst = 18,      // 18..24: kinds 3..9 on premultiplied-alpha graphs
  kGraphFxKindLast = 24,
};

// Blend kinds; 17..33 are 0..16 on premultiplied-alpha graphs. Only channel
// select (1 and 18) takes parameters: four selectors for the red, green,
// blue and alpha outputs (0..3 source red, green, blue, alpha; 4..7 the blend
// graph's).
enum GraphBlendKind : int32_t {
  kGraphBlendNormal = 0,
  kGraphBlendChannels = 1,
  kGraphBlendMultiply = 2,
  kGraphBlendSubtract = 3,
  kGraphBlendAdd = 4,
  kGraphBlendScreen = 5,
  kGraphBlendOverlay = 6,
  kGraphBlendDodge = 7,
  kGraphBlendBurn = 8,
  kGraphBlendDarken = 9,
  kGraphBlendLighten = 10,
  kGraphBlendSoftLight = 11,
  kGraphBlendHardLight = 12,
  kGraphBlendExclusion = 13,
  kGraphBlendNormalAlpha = 14,
  kGraphBlendAddAlpha = 15,
  kGraphBlendMultiplyAlpha = 16,
  kGraphBlendPremulFirst = 17,
  kGraphBlendKindLast = 33,
};

// The kind's parameters as the kind routines take them (all zero before a
// kind's parameters are stored). Colours are red, green, blue, alpha in 0..1.
struct GraphFxParams {
  int32_t gaussWidth;
  float gaussStrength;  // parameter / 100
  int32_t clipComparison;
  float clipThreshold;
  int32_t clipFill;
  float clipFillColor[4];
  int32_t scaleMin, scaleMax;
  int32_t hsbType;
  float hsbHue;          // degrees
  float hsbSaturation;   // parameter x 100 / 255
  float hsbBrightness;   // parameter x 100 / 255
  float monoCb, monoCr;  // parameter x 100 / 255
  float levelInMin, levelInMax;
  float levelGamma;  // parameter / 100
  float levelOutMin, levelOutMax;
  float twoThreshold;
  float twoLow[4], twoHigh[4];
  int32_t gradientGraph, gradientReverse;
  int32_t uvGraph;  // -1 for kinds 12 and 14
  // The range of the Y and UV planes (kinds 12 to 15): kGraphFxYuvFullRange
  // unless a caller of GraphFx_Run passes a second parameter (the movie
  // graphs pass the range their stream declares).
  int32_t yuvRange;
  int32_t scaleWidth, scaleHeight;
  int32_t selectors[4];
};

// What the front end hands every kind routine.
struct GraphFxContext {
  int32_t blendFlag;
  int32_t kind;
  int32_t source;      // read by the current pass
  int32_t blendGraph;  // -1 for filters
  int32_t output;      // written by the current pass
  int32_t downScaleFlag;
  float ratio;  // 0..1 (0 for filters)
  int32_t passIndex;
  int32_t x1, y1, x2, y2;  // the clipped source rectangle, right and bottom exclusive
  int32_t scaleDivisor;    // 2, 4 or 8 for the down-scale, else 1
  int32_t blendX, blendY;
  int32_t blendPositionFlag;
  int32_t destX, destY;
  int32_t passCount;
  int32_t outputCopy;
  int32_t workWidth, workHeight;
  // The part of the destination work image written back (from (0, 0));
  // the work size unless a routine narrows it.
  int32_t resultWidth, resultHeight;
  BASEIMAGE sourceImage, blendImage, destImage;  // data null: none
  GRAPHRECORD* sourceRecord;
  GRAPHRECORD* destRecord;
  GRAPHRECORD* blendRecord;
  GRAPHRECORD* drawTargetRecord;  // a multisampled device draw target, else null
  // The gradient graph (filter kinds 9, 24) or the UV graph (13, 15) for the
  // device: a handle does not fit a float argument's 24 bits.
  int32_t secondGraph;
  int32_t yuvRange;  // kinds 12 to 15: the planes' range (GraphFxYuvRange)
};

// The range of Y, U and V in a plane conversion. Full range: Y 0..255 as it
// is (the filter kinds' own conversion). Limited (video) range: Y 16..235 and
// U, V 16..240 stretched to the whole range with BT.601's factors, in the
// Q14 fixed point of the movie decoder's own conversion.
enum GraphFxYuvRange : int32_t { kGraphFxYuvFullRange = 0, kGraphFxYuvLimitedRange = 1 };

// --- Entries ---
int GraphFx_BlendRect(int source, int blendGraph, int destination, int x1, int y1, int x2, int y2, int blendX,
                      int blendY, int destX, int destY, int ratio, int blendKind, ...);
int GraphFx_FilterInPlace(int graph, int filterKind, ...);
int GraphFx_FilterToGraph(int source, int destination, int filterKind, ...);
int GraphFx_FilterRectToGraph(int source, int destination, int x1, int y1, int x2, int y2, int destX, int destY,
                              int filterKind, ...);
// The common body, with the kind's parameters in an array (missing
// parameters read as 0).
int GraphFx_Run(int blendFlag, int source, int blendGraph, int destination, int ratio, int kind, int x1, int y1, int x2,
                int y2, int blendX, int blendY, int blendPositionFlag, int destX, int destY, const int32_t* params,
                int paramCount);
// How many parameters follow a kind (bright clip: 3, or 5 when the third,
// the fill flag, is non-zero; `params` may be null for other kinds).
int GraphFx_ParamCount(int blendFlag, int kind, const int32_t* params);

// --- Helpers of the software routines ---
// Makes the context's work images: the source rectangle (or `rect`), resized
// to width x height when both are >= 0; the blend graph's rectangle of the
// same size at the blend position; the destination's rectangle at the
// destination position, or with freshDestination a new image of transparent
// black. -1 (and nothing kept) when one cannot be made.
int GraphFx_BeginWorkImages(GraphFxContext* context, int freshDestination, int width, int height,
                            const GraphRect* rect);
// Releases the work images, writing the destination work image (its result
// part) into the output graph at the destination position first.
int GraphFx_EndWorkImages(GraphFxContext* context);
// Releases the work images without writing anything.
void GraphFx_DropWorkImages(GraphFxContext* context);
// A rectangle of a graph (the whole graph when rect is null) as a new ARGB
// base image; -1 when the graph is invalid or the rectangle is not inside it.
int GraphFx_ReadGraphRect(int graph, BASEIMAGE* image, const GraphRect* rect);

// --- Kind routines (0 done, -1 failed) ---
int GraphFx_Mono(GraphFxContext* c, float cb, float cr);
int GraphFx_Gauss(GraphFxContext* c, int width, float strength);
int GraphFx_DownScale(GraphFxContext* c, int divisor);
int GraphFx_BrightClip(GraphFxContext* c, int comparison, float threshold, int fill, const float fillColor[4],
                       int premul);
int GraphFx_BrightScale(GraphFxContext* c, int minimum, int maximum, int premul);
int GraphFx_Hsb(GraphFxContext* c, int type, float hue, float saturation, float brightness, int premul);
int GraphFx_Invert(GraphFxContext* c, int premul);
int GraphFx_Level(GraphFxContext* c, float inMin, float inMax, float gamma, float outMin, float outMax, int premul);
int GraphFx_TwoColor(GraphFxContext* c, float threshold, const float low[4], const float high[4], int premul);
int GraphFx_GradientMap(GraphFxContext* c, int gradientGraph, int reverse, int premul);
int GraphFx_ToPremulAlpha(GraphFxContext* c);
int GraphFx_FromPremulAlpha(GraphFxContext* c);
int GraphFx_YuvToRgb(GraphFxContext* c, int uvGraph);
// The UV layout of a W x H luminance plane and a UV plane of uvW x uvH: how
// many dots across and down share one UV dot (1, 2 or 4 / 1 or 2); false
// (0, 0) for a size that fits no layout.
bool GraphFx_YuvGroups(int planeW, int planeH, int uvW, int uvH, int* groupX, int* groupY);
int GraphFx_Bicubic(GraphFxContext* c, int width, int height);
int GraphFx_Lanczos3(GraphFxContext* c, int width, int height);
int GraphFx_Blend(GraphFxContext* c, int premul);
int GraphFx_BlendRgbaMix(GraphFxContext* c, int red, int green, int blue, int alpha, int premul);

// The Gauss weights of the last call (shared with the device path): taps / 2
// floats, and the tap count and strength they were made for.
const float* GraphFx_GaussWeights(int* taps, float* strength);
// Makes the table for `taps` and `strength` unless it was made for the same
// tap count and a strength within kGaussStrengthTolerance of this one; true
// when it was made anew.
constexpr float kGaussStrengthTolerance = 0.0002f;
bool GraphFx_UpdateGaussWeights(int taps, float strength);

// --- Device side ---
// Hooks a 3D back end with the library's shaders installs. prepare sets the
// context's pass count and output-copy flag; beginPass may replace the
// current source by a work copy and stores the graph the pass writes to
// (negative: the pass cannot begin); finish brings a result that lies in a
// work graph into the destination; op runs the kind's device operation with
// the routine's normalised arguments. Any hook may be null.
struct GraphFxDeviceHooks {
  int (*prepare)(GraphFxContext* context, const GraphFxParams* params);
  int (*beginPass)(GraphFxContext* context, int* currentSource, int* output);
  int (*endPasses)();
  int (*finish)(GraphFxContext* context, int lastOutput, int kindResult);
  int (*op)(GraphFxContext* context, const float* args, int argCount);
};
// null removes them. The hooks set for every slot serve a slot without
// hooks of its own (tests use them).
void GraphFx_SetDeviceHooks(const GraphFxDeviceHooks* hooks);
// A back end's own hooks for its slot (1 fallback, 2 primary); null removes
// them.
void GraphFx_SetSlotDeviceHooks(DeviceSlot slot, const GraphFxDeviceHooks* hooks);
// 1 when the kind routines hand their work to the device: a 3D interface is
// in use, its back end made its shaders, and it installed an op hook.
int GraphFx_DeviceActive();
// Runs the op hook with a kind routine's normalised arguments: 0, or -1 when
// the device could not run the kind (its shader could not be made); the
// front end's finish step then copies nothing.
int GraphFx_DeviceOp(GraphFxContext* context, const float* args, int argCount);

// The device filters' resource slots (shader handles; slot 27 the level
// filter's gamma graph, 28 that gamma as a float), -1 when not made.
constexpr int kGraphFxResourceSlots = 631;
extern int32_t GraphFxDeviceResources[kGraphFxResourceSlots];
int GraphFx_ResetDeviceResources();

}  // namespace DaDor
