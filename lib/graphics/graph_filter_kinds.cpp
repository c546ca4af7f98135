// The kind routines of the graph filters and blends: each normalises its
// arguments, hands them to the device when the device does the filters, and
// otherwise runs its software loop (lib/soft/fx.h) over the work images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/soft/fx.h"

namespace DaDor {

namespace {

// The braced list lives until the end of the calling expression, so the pointer handed on here is
// good for the length of the call and no longer.
int Device(GraphFxContext* c, std::initializer_list<float> args) {
  return GraphFx_DeviceOp(c, args.begin(), static_cast<int>(args.size()));
}

// A NaN fails both comparisons and comes back unchanged.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Weight cache shared with the device path.
float g_gaussWeights[16];
// Far from any usual strength, so the first GraphFx_UpdateGaussWeights finds no match and computes
// the table.
float g_gaussStrength = -10000000.0f;
int g_gaussTaps = 0;

}  // namespace

// Hands out the shared table itself, not a copy: the next GraphFx_UpdateGaussWeights that
// recomputes changes what the pointer shows. Either output may be null, and before the first
// update the tap count is 0.
const float* GraphFx_GaussWeights(int* taps, float* strength) {
  if (taps) *taps = g_gaussTaps;
  if (strength) *strength = g_gaussStrength;
  return g_gaussWeights;
}

int GraphFx_Mono(GraphFxContext* c, float cb, float cr) {
  // Arguments run from -100 to 100 and saturate beyond: 50 becomes 0.25, while 150 gives 0.75 and
  // is cut to 0.5.
  cb = Clamp(cb / 200.0f, -0.5f, 0.5f);
  cr = Clamp(cr / 200.0f, -0.5f, 0.5f);
  if (GraphFx_DeviceActive()) return Device(c, {cb, cr});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_Mono(&c->sourceImage, &c->destImage, cb, cr);
  return GraphFx_EndWorkImages(c);
}

// Recomputes the shared table only when the request differs from the one it was made for, and
// tells the caller so with true.
bool GraphFx_UpdateGaussWeights(int taps, float strength) {
  // The strength is compared with the one the table was computed for, not with the last one asked
  // for, so many tiny steps still lead to a new table once their sum passes the tolerance.
  if (std::fabs(g_gaussStrength - strength) <= kGaussStrengthTolerance && g_gaussTaps == taps) return false;
  g_gaussStrength = strength;
  g_gaussTaps = taps;
  SoftFx_GaussWeights(taps, strength, g_gaussWeights);
  return true;
}

int GraphFx_Gauss(GraphFxContext* c, int width, float strength) {
  const int taps = SoftFx_GaussTaps(width);
  // Must come before the device branch, because the device path works with the same weight table.
  GraphFx_UpdateGaussWeights(taps, strength);
  if (GraphFx_DeviceActive()) return Device(c, {static_cast<float>(taps), strength});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  // A strength this near zero, or below it, means no blur: the dots are copied, and in a two-pass
  // run each pass takes this branch.
  if (strength < 1.0e-7f) {
    SoftFx_Copy(&c->sourceImage, &c->destImage);
    return GraphFx_EndWorkImages(c);
  }
  int result;
  // With two or more passes the caller runs this routine once per pass and the parity of passIndex
  // picks the direction. With a single pass both directions are done here, through an image in
  // between.
  if (c->passCount >= 2) {
    // One direction per pass: rows on the first, columns on the second.
    result = SoftFx_GaussPass(&c->sourceImage, &c->destImage, taps, g_gaussWeights, c->passIndex % 2);
  } else {
    BASEIMAGE mid{};
    if (BaseImage_CreateArgb8(c->workWidth, c->workHeight, &mid) < 0) {
      result = -1;
    } else {
      result = SoftFx_GaussPass(&c->sourceImage, &mid, taps, g_gaussWeights, 0);
      // The column pass reads what the row pass wrote, so it runs only after a result of 0; mid is
      // released either way.
      if (result == 0) result = SoftFx_GaussPass(&mid, &c->destImage, taps, g_gaussWeights, 1);
      BaseImage_Release(&mid);
    }
  }
  if (result < 0) {
    GraphFx_DropWorkImages(c);  // the destination keeps its dots
    return -1;
  }
  return GraphFx_EndWorkImages(c);
}

int GraphFx_DownScale(GraphFxContext* c, int divisor) {
  if (GraphFx_DeviceActive()) return Device(c, {static_cast<float>(divisor)});
  // Rounds up to a supported block size: 3 becomes 4, 5 becomes 8, and 0 or a negative value
  // becomes 2. Anything above 8 stays at 8. The device gets the divisor as it was passed.
  const int d = divisor <= 2 ? 2 : (divisor <= 4 ? 4 : 8);
  // Integer division drops an incomplete block at the right and bottom: 100 dots at d = 8 give 12.
  const int w = (c->x2 - c->x1) / d, h = (c->y2 - c->y1) / d;
  // A rectangle smaller than one block has no result: nothing is cleared or
  // written.
  if (w <= 0 || h <= 0) return 0;
  if (GraphFx_BeginWorkImages(c, 1, w, h, nullptr) < 0) return -1;
  // The clearing has to come before GraphFx_EndWorkImages, or it would wipe out the result.
  if (c->source == c->output) {
    // In place: the source rectangle turns transparent black under the result.
    BASEIMAGE clear{};
    const int cw = c->x2 - c->x1, ch = c->y2 - c->y1;
    // If this image cannot be made, the clearing is skipped and the down-scale still goes on.
    if (BaseImage_CreateArgb8(cw, ch, &clear) == 0) {
      BaseImage_FillColor(&clear, 0, 0, 0, 0);
      const GraphRect r = {0, 0, cw, ch};
      // Written without blending or transparent colour handling, so the zero dots really replace
      // what was there.
      GraphHandle_TransferImage(&r, c->x1, c->y1, c->output, &clear, nullptr, 0, 0, 0, 0);
      BaseImage_Release(&clear);
    }
  }
  SoftFx_DownScale(&c->sourceImage, &c->destImage, d);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_BrightClip(GraphFxContext* c, int comparison, float threshold, int fill, const float fillColor[4],
                       int premul) {
  // Any other comparison code is refused before the device or the work images are touched.
  if (comparison != 2 && comparison != 5) return -1;
  const float t = Clamp(threshold / 255.0f, 0.0f, 1.0f);
  if (GraphFx_DeviceActive())
    return Device(c, {static_cast<float>(comparison), t, static_cast<float>(fill), fillColor[0], fillColor[1],
                      fillColor[2], fillColor[3], static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 0, -1, -1, nullptr) < 0) return -1;
  SoftFx_BrightClip(&c->sourceImage, &c->destImage, comparison, t, fill, fillColor, premul);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_BrightScale(GraphFxContext* c, int minimum, int maximum, int premul) {
  // Afterwards minimum lies in 0 to 254, maximum in 1 to 255, and the two differ, so the range is
  // never zero wide. For example 100 and 100 become 100 and 101, and 300 and 300 become 254 and
  // 255. A minimum above the maximum is passed on as it is.
  minimum = std::max(0, minimum);
  if (minimum >= 255) minimum = 254;
  maximum = std::min(255, std::max(1, maximum));
  if (minimum == maximum) maximum = minimum + 1;
  if (GraphFx_DeviceActive())
    return Device(c, {static_cast<float>(minimum), static_cast<float>(maximum), static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_BrightScale(&c->sourceImage, &c->destImage, minimum, maximum, premul);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_Hsb(GraphFxContext* c, int type, float hue, float saturation, float brightness, int premul) {
  float h = hue / 360.0f;
  // Type 0 takes the hue as a shift of up to half a turn either way; other types take it as a
  // position within one turn.
  h = type == 0 ? Clamp(h, -0.5f, 0.5f) : Clamp(h, 0.0f, 1.0f);
  const float sat = Clamp(saturation / 100.0f, -1.0f, 1.0f);
  const float bri = brightness / 100.0f;
  // The device counts hue in sixths of a turn and the software loop in whole turns: 180 degrees
  // goes out as 3.0 here and as 0.5 below.
  if (GraphFx_DeviceActive())
    return Device(c, {static_cast<float>(type), h * 6.0f, sat, bri, static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_Hsb(&c->sourceImage, &c->destImage, type, h, sat, bri, premul);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_Invert(GraphFxContext* c, int premul) {
  if (GraphFx_DeviceActive()) return Device(c, {static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_Invert(&c->sourceImage, &c->destImage, premul);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_Level(GraphFxContext* c, float inMin, float inMax, float gamma, float outMin, float outMax, int premul) {
  float a = Clamp(inMin / 255.0f, 0.0f, 1.0f), b = Clamp(inMax / 255.0f, 0.0f, 1.0f);
  float lo = Clamp(outMin / 255.0f, 0.0f, 1.0f);
  const float e = Clamp(outMax / 255.0f, 0.0f, 1.0f);
  // Keeps gamma above zero.
  const float g = std::max(0.001f, gamma);
  // When the bounds are crossed the lower one is pulled down to the upper: inMin 200 with inMax
  // 100 makes both 100 / 255. The output bounds follow the same rule.
  a = std::min(a, b);
  lo = std::min(lo, e);
  if (GraphFx_DeviceActive()) return Device(c, {a, b, g, lo, e, static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_Level(&c->sourceImage, &c->destImage, a, b, g, lo, e, premul);
  return GraphFx_EndWorkImages(c);
}

// Unlike in GraphFx_BrightClip, the threshold is passed on unscaled and unclamped to both paths.
int GraphFx_TwoColor(GraphFxContext* c, float threshold, const float low[4], const float high[4], int premul) {
  if (GraphFx_DeviceActive())
    return Device(
        c, {threshold, low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3], static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_TwoColor(&c->sourceImage, &c->destImage, threshold, low, high, premul);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_GradientMap(GraphFxContext* c, int gradientGraph, int reverse, int premul) {
  if (GraphFx_DeviceActive()) {
    // The device path needs the gradient graph in the context as well as among the arguments.
    c->secondGraph = gradientGraph;
    return Device(c, {static_cast<float>(gradientGraph), static_cast<float>(reverse), static_cast<float>(premul)});
  }
  int gw = 0, gh = 0;
  if (!GraphHandle_IsValid(gradientGraph) || GraphHandle_GetSize(gradientGraph, &gw, &gh) < 0) return -1;
  BASEIMAGE gradient{};
  if (GraphFx_ReadGraphRect(gradientGraph, &gradient, nullptr) < 0) return -1;
  // The gradient is reduced to 256 colours and released before the work images are begun, so the
  // later error exit has nothing of it to free.
  uint32_t table[256];
  SoftFx_GradientTable(&gradient, reverse, premul, table);
  BaseImage_Release(&gradient);
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_GradientMap(&c->sourceImage, &c->destImage, table, premul);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_ToPremulAlpha(GraphFxContext* c) {
  if (GraphFx_DeviceActive()) return Device(c, {});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_ToPremulAlpha(&c->sourceImage, &c->destImage);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_FromPremulAlpha(GraphFxContext* c) {
  if (GraphFx_DeviceActive()) return Device(c, {});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  SoftFx_FromPremulAlpha(&c->sourceImage, &c->destImage);
  return GraphFx_EndWorkImages(c);
}

// Finds how many plane dots share one UV dot across and down. A 1920 x 1080 plane with 960 x 540
// UV gives 2 and 2, with 480 x 1080 it gives 4 and 1. Division rounds down, so a plane 1921 wide
// still expects 960. Without a match both outputs are 0.
bool GraphFx_YuvGroups(int planeW, int planeH, int uvW, int uvH, int* groupX, int* groupY) {
  static const struct { int divX, divY; } kLayouts[] = {{1, 1}, {2, 2}, {2, 1}, {1, 2}, {4, 1}};
  *groupX = *groupY = 0;
  for (const auto& l : kLayouts)
    if (uvW == planeW / l.divX && uvH == planeH / l.divY) {
      *groupX = l.divX, *groupY = l.divY;
      return true;
    }
  return false;
}

int GraphFx_YuvToRgb(GraphFxContext* c, int uvGraph) {
  if (GraphFx_DeviceActive()) {
    c->secondGraph = uvGraph;
    return Device(c, {static_cast<float>(uvGraph)});
  }
  int planeW = 0, planeH = 0;
  if (GraphHandle_GetSize(c->source, &planeW, &planeH) < 0) return -1;
  const bool alphaHalf = c->kind == kGraphFxYuvToRgbAlpha || c->kind == kGraphFxYuvToRgbUvAlpha;
  // In the alpha kinds the plane's right half carries the alpha, so the rectangle must be exactly
  // the left half at full height.
  if (alphaHalf && (c->x1 != 0 || c->y1 != 0 || c->x2 != planeW / 2 || c->y2 != planeH)) return -1;
  BASEIMAGE uv{};
  // From here on uv is owned by this routine and each way out has to release it.
  if (GraphFx_ReadGraphRect(uvGraph, &uv, nullptr) < 0) return -1;
  const int uw = uv.width, uh = uv.height;
  int gx = 0, gy = 0;
  GraphFx_YuvGroups(planeW, planeH, uw, uh, &gx, &gy);
  if (gx == 0) {
    // A UV size without a layout: nothing is converted.
    BaseImage_Release(&uv);
    return -1;
  }
  // The rectangle covers just the left half, so the alpha kinds ask for the whole plane to be
  // read.
  const GraphRect whole = {0, 0, planeW, planeH};
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, alphaHalf ? &whole : nullptr) < 0) {
    BaseImage_Release(&uv);
    return -1;
  }
  SoftFxYuvLayout l;
  l.x1 = c->x1, l.y1 = c->y1, l.w = c->x2 - c->x1, l.h = c->y2 - c->y1;
  l.planeW = planeW, l.uvW = uw;
  l.groupX = gx, l.groupY = gy;
  l.alphaHalf = alphaHalf ? 1 : 0;
  l.limitedRange = c->yuvRange == kGraphFxYuvLimitedRange ? 1 : 0;
  SoftFx_YuvToRgb(&c->sourceImage, &uv, &c->destImage, l);
  BaseImage_Release(&uv);
  // With an alpha half only the left half is a result; the destination keeps
  // its dots beside it.
  if (alphaHalf) c->resultWidth = planeW / 2;
  return GraphFx_EndWorkImages(c);
}

int GraphFx_Bicubic(GraphFxContext* c, int width, int height) {
  if (GraphFx_DeviceActive()) return Device(c, {static_cast<float>(width), static_cast<float>(height)});
  // Answers success although the destination is left untouched.
  return 0;  // no software version
}

int GraphFx_Lanczos3(GraphFxContext* c, int width, int height) {
  if (GraphFx_DeviceActive()) return Device(c, {static_cast<float>(width), static_cast<float>(height)});
  return 0;  // no software version
}

int GraphFx_Blend(GraphFxContext* c, int premul) {
  if (GraphFx_DeviceActive()) return Device(c, {static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  // The blend kind and ratio come from the context, so one routine serves the different blend
  // kinds.
  SoftFx_Blend(&c->sourceImage, &c->blendImage, &c->destImage, c->kind, c->ratio);
  return GraphFx_EndWorkImages(c);
}

int GraphFx_BlendRgbaMix(GraphFxContext* c, int red, int green, int blue, int alpha, int premul) {
  if (GraphFx_DeviceActive())
    return Device(c, {static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                      static_cast<float>(alpha), static_cast<float>(premul)});
  if (GraphFx_BeginWorkImages(c, 1, -1, -1, nullptr) < 0) return -1;
  // The order red, green, blue, alpha is the order of the result channels.
  const int32_t sel[4] = {red, green, blue, alpha};
  SoftFx_BlendChannels(&c->sourceImage, &c->blendImage, &c->destImage, sel);
  return GraphFx_EndWorkImages(c);
}

}  // namespace DaDor
