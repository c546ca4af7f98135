// The software loops of the graph filters and blends. Every image here is a
// 32-bit ARGB base image (alpha in the top byte), so in memory each dot is
// four bytes in the order blue, green, red, alpha; the loops address the
// channels by these byte positions and walk each image with its own pitch.
// The source (and blend) image has at least the destination's size unless a
// loop says otherwise. Arguments arrive normalised by the graphics front end
// (lib/graphics/graph_filter.h), which also decides whether a loop runs at
// all; nothing here allocates except the Gauss filter's row buffers.
//
// The premultiplied variants (flag 1) read each colour channel through
// AlphaDivTable and write it through AlphaMulTable (lib/image/dib.h); they
// build the alpha tables on first use.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/image/base_image.h"

namespace DaDor {

// Byte positions of the channels inside a dot.
constexpr int kFxBlue = 0, kFxGreen = 1, kFxRed = 2, kFxAlpha = 3;

// Row y of an image.
inline const uint8_t* SoftFx_Row(const BASEIMAGE* img, int y) {
  return img->data + static_cast<ptrdiff_t>(y) * img->pitch;
}
inline uint8_t* SoftFx_Row(BASEIMAGE* img, int y) { return img->data + static_cast<ptrdiff_t>(y) * img->pitch; }

// Luminance scaled by 4096 (the weights add up to 4094: white is 1,043,970).
inline int SoftFx_Luma(int r, int g, int b) { return 2404 * g + 1224 * r + 466 * b; }

// --- The integers the loops compute their dots with (shared with the
// device filters, which must give the same dots) ---
void SoftFx_MonoOffsets(float cb, float cr, int* offB, int* offG, int* offR);
// The bright clip's luminance threshold for t (0..1 of white).
int SoftFx_ClipThreshold(float t);
int SoftFx_BrightScaleFactor(int minimum, int maximum);
struct SoftFxHsbSteps {
  int hue;         // sixths of a turn x 256
  int brightness;  // -512..512
  int saturation;  // factor x 256
  int fixedHue;    // the absolute hue, 0..1535
};
void SoftFx_HsbSteps(float h, float sat, float bri, SoftFxHsbSteps* out);
// The level filter's output for every input level 0..255.
void SoftFx_LevelMap(float a, float b, float g, float c, float e, int map[256]);
int SoftFx_TwoColorThreshold(float threshold);
// A colour of four 0..1 floats as a dot (bytes blue, green, red, alpha),
// premultiplied with the flag.
void SoftFx_ColourDot(const float c[4], int premul, uint8_t out[4]);
// The Gauss weights in 16.16 fixed point.
void SoftFx_GaussIntWeights(int taps, const float* weights, int32_t* iw);

// --- Colour filters (destination = source size) ---
// cb, cr in -0.5..0.5.
void SoftFx_Mono(const BASEIMAGE* src, BASEIMAGE* dst, float cb, float cr);
// Dots darker (comparison 2) or brighter (5) than t (0..1 of white) are
// clipped: they become the fill colour (red, green, blue, alpha in 0..1)
// when fill is non-zero, else keep the destination's own dot. Other dots are
// copied whole. dst must hold the destination's dots on entry.
void SoftFx_BrightClip(const BASEIMAGE* src, BASEIMAGE* dst, int comparison, float t, int fill,
                       const float fillColor[4], int premul);
// minimum, maximum already normalised (0..254, 1..255, not equal).
void SoftFx_BrightScale(const BASEIMAGE* src, BASEIMAGE* dst, int minimum, int maximum, int premul);
// h in turns (-0.5..0.5 for type 0, 0..1 else), sat -1..1, bri unbounded.
void SoftFx_Hsb(const BASEIMAGE* src, BASEIMAGE* dst, int type, float h, float sat, float bri, int premul);
void SoftFx_Invert(const BASEIMAGE* src, BASEIMAGE* dst, int premul);
// Input range a..b, gamma g, output range c..e, each in 0..1 (a <= b,
// c <= e, g >= 0.001). An empty input range is a hard threshold at a.
void SoftFx_Level(const BASEIMAGE* src, BASEIMAGE* dst, float a, float b, float g, float c, float e, int premul);
// threshold in 0..255 (the luminance is compared with threshold x 4096);
// colours red, green, blue, alpha in 0..1.
void SoftFx_TwoColor(const BASEIMAGE* src, BASEIMAGE* dst, float threshold, const float low[4], const float high[4],
                     int premul);
// The 256-entry table (dots as 0xAARRGGBB) of a gradient image's first row.
void SoftFx_GradientTable(const BASEIMAGE* gradient, int reverse, int premul, uint32_t table[256]);
void SoftFx_GradientMap(const BASEIMAGE* src, BASEIMAGE* dst, const uint32_t table[256], int premul);
void SoftFx_ToPremulAlpha(const BASEIMAGE* src, BASEIMAGE* dst);
void SoftFx_FromPremulAlpha(const BASEIMAGE* src, BASEIMAGE* dst);

// --- Blends (source, blend image and destination of one size) ---
// kind 0..33 except 1 and 18; ratio in 0..1.
void SoftFx_Blend(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dst, int kind, float ratio);
// Selectors for the red, green, blue and alpha outputs: 0..3 source red,
// green, blue, alpha; 4..7 the blend image's. Other values leave the channel
// as dst holds it.
void SoftFx_BlendChannels(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dst, const int32_t selectors[4]);

// --- Gauss blur and down-scale ---
// Kernel taps for a width: 8 or less -> 8, 9..16 -> 16, more -> 32.
int SoftFx_GaussTaps(int width);
// The taps / 2 normalised weights for a strength (w[0] the centre).
void SoftFx_GaussWeights(int taps, float strength, float* weights);
// One direction of the blur (vertical 0: along rows), src to dst of the same
// size, with the weights of SoftFx_GaussWeights. -1 when a row buffer cannot
// be allocated (dst untouched).
int SoftFx_GaussPass(const BASEIMAGE* src, BASEIMAGE* dst, int taps, const float* weights, int vertical);
// The same, computed the plain way one tap at a time (the judge of the
// faster pass in tests and benches).
void SoftFx_GaussPassReference(const BASEIMAGE* src, BASEIMAGE* dst, int taps, const float* weights, int vertical);
// dst (width x height) gets the truncating average of each divisor x
// divisor block of src (2, 4 or 8).
void SoftFx_DownScale(const BASEIMAGE* src, BASEIMAGE* dst, int divisor);
void SoftFx_Copy(const BASEIMAGE* src, BASEIMAGE* dst);

// --- Y and UV planes to RGB ---
// y: the luminance (byte 0 of each dot) of the rectangle that starts at
// (x1, y1) of a W x H plane; uv: the whole UV plane (U byte 0, V byte 1);
// dst: the colour result of the rectangle, w x h dots. The rectangle is
// walked in groups of groupX x groupY dots from its top-left corner; group
// (i, j) takes UV dot (x1 / groupX + i, y1 / groupY + j).
// With alphaHalf the y image holds both halves of the plane (the rectangle
// is the left half) and the alpha of a dot comes from the dot W / 2 further
// right and the UV dot uvW / 2 further right. Only whole groups are
// computed; other dots of dst keep what they hold.
struct SoftFxYuvLayout {
  int x1, y1, w, h;    // the rectangle in the plane
  int planeW;          // W, the full width of the plane (both halves)
  int uvW;             // the full width of the UV plane
  int groupX, groupY;  // 1, 2 or 4 / 1 or 2
  int alphaHalf;
  int limitedRange;  // 1: video range (the factors below), 0: full range
};
// Video-range (Y 16..235) BT.601 in Q14, the movie decoder's factors:
// channel = clamp((kFxYuvLimitedY x (Y - 16) + chroma terms) >> 14).
constexpr int kFxYuvLimitedY = 19070;   // 1.164
constexpr int kFxYuvLimitedVr = 26148;  // 1.596
constexpr int kFxYuvLimitedUg = 6406;   // 0.391
constexpr int kFxYuvLimitedVg = 13320;  // 0.813
constexpr int kFxYuvLimitedUb = 33062;  // 2.018
void SoftFx_YuvToRgb(const BASEIMAGE* y, const BASEIMAGE* uv, BASEIMAGE* dst, const SoftFxYuvLayout& layout);

}  // namespace DaDor
