// The filter and blend front end: entries, validation and clipping, the
// parameter record, the pass loop and the work images.
#include "lib/graphics/graph_filter.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/image/color_format.h"

namespace DaDor {

// Runs filters and blends over rectangles of graphs. The variadic entries gather a kind's
// arguments into an array and hand over to one body, which refuses bad input, clips the rectangles
// together, fills a context and a parameter record, and calls the kind routine once per pass.
// Device hooks, kept in file-level tables and picked by the current API selector, can change the
// pass count, redirect what a pass reads or writes, and finish the result. The helpers at the end
// make private image copies for a routine: a successful begin is followed by an end, which writes
// the result back, or by a drop, which discards it.
int32_t GraphFxDeviceResources[kGraphFxResourceSlots];

namespace {

GraphFxDeviceHooks g_fxDeviceHooks{};
// Hooks of the device slots (0 software is never used); a slot without an
// op hook falls back to the hooks set for every slot.
GraphFxDeviceHooks g_slotHooks[3]{};

// The op hook stands for the whole set: a slot that has other hooks but no op is passed over
// entirely, never mixed with the common set. The range test also keeps the selector inside the
// three-element table.
const GraphFxDeviceHooks& Hooks() {
  if (GraphicsApiSelector >= 1 && GraphicsApiSelector <= 2 && g_slotHooks[GraphicsApiSelector].op)
    return g_slotHooks[GraphicsApiSelector];
  return g_fxDeviceHooks;
}

// The table starts empty, and the device table empties it again before each
// new device takes its default state.
struct ResourceInit {
  // Runs during static initialisation, so the slots read -1 instead of the zero a global starts
  // with before any filter can look at them.
  ResourceInit() {
    GraphFx_ResetDeviceResources();
    GraphicsDevice_SetResourceResetHook(GraphFx_ResetDeviceResources);
  }
} g_resourceInit;

// Graphs the front end accepts: valid, of type "Graph", loading finished.
GRAPHRECORD* GraphRecord(int handle) { return GraphHandle_GetRecord(handle, 0); }

// Maps -255..255 to -100..100 per cent: 255 gives 100, 51 gives 20, -255 gives -100.
float PerCent255(int32_t v) { return static_cast<float>(v) * 100.0f / 255.0f; }

// A colour code and an alpha as four 0..1 floats.
void Colour(int32_t code, int32_t alpha, float out[4]) {
  // The alpha comes from its own parameter, not from the colour code. All four channels are
  // divided by 255, so an alpha of 51 becomes 0.2.
  int r = 0, g = 0, b = 0;
  ScreenColor_GetRgb(static_cast<uint32_t>(code), &r, &g, &b);
  out[0] = static_cast<float>(r) / 255.0f;
  out[1] = static_cast<float>(g) / 255.0f;
  out[2] = static_cast<float>(b) / 255.0f;
  out[3] = static_cast<float>(alpha) / 255.0f;
}

// Filter kinds 18..24 are 3..9 with the premultiplied flag.
int BaseKind(int kind) {
  // The premultiplied kinds lie 15 above their plain ones: 18 - 15 = 3 and 24 - 15 = 9. Kinds
  // 0..17 come back unchanged, so one switch serves both sets.
  return kind >= kGraphFxPremulFirst ? kind - (kGraphFxPremulFirst - kGraphFxBrightClip) : kind;
}

// Turns the raw integers into the units the kind routines expect. Fields that the kind does not
// use stay zero, apart from the UV graph, which is -1 to mean none.
void ReadParams(int blendFlag, int kind, const int32_t* p, int count, GraphFxParams* out) {
  std::memset(out, 0, sizeof *out);
  out->uvGraph = -1;
  int32_t v[8] = {};
  // Copying into a zeroed local array lets the switch read any index: a short list reads as 0 and
  // entries past the eighth are ignored.
  for (int i = 0; i < std::min(count, 8); ++i) v[i] = p[i];
  if (blendFlag) {
    // Blend and filter kinds share the same numbers, so blends must leave before the switch below;
    // blend kind 1 would otherwise be read as a Gauss filter. Kinds 1 and 18 are the two forms of
    // channel select.
    if (kind == kGraphBlendChannels || kind == kGraphBlendChannels + kGraphBlendPremulFirst)
      for (int i = 0; i < 4; ++i) out->selectors[i] = v[i];
    return;
  }
  switch (BaseKind(kind)) {
    case kGraphFxMono: out->monoCb = PerCent255(v[0]), out->monoCr = PerCent255(v[1]); break;
    // The strength arrives times 100, so 150 means 1.5; the width stays a whole number of dots.
    case kGraphFxGauss: out->gaussWidth = v[0], out->gaussStrength = static_cast<float>(v[1]) / 100.0f; break;
    case kGraphFxBrightClip:
      out->clipComparison = v[0], out->clipThreshold = static_cast<float>(v[1]), out->clipFill = v[2];
      // Without the fill flag the colour is not decoded and stays at four zeros, since the caller
      // may not have passed those two parameters at all.
      if (v[2] != 0) Colour(v[3], v[4], out->clipFillColor);
      break;
    case kGraphFxBrightScale: out->scaleMin = v[0], out->scaleMax = v[1]; break;
    case kGraphFxHsb:
      // The hue stays in degrees, while saturation and brightness go from the 255 scale to per
      // cent.
      out->hsbType = v[0], out->hsbHue = static_cast<float>(v[1]);
      out->hsbSaturation = PerCent255(v[2]), out->hsbBrightness = PerCent255(v[3]);
      break;
    case kGraphFxLevel:
      out->levelInMin = static_cast<float>(v[0]), out->levelInMax = static_cast<float>(v[1]);
      // A gamma parameter of 100 is the neutral 1.0; the four level bounds keep their given scale.
      out->levelGamma = static_cast<float>(v[2]) / 100.0f;
      out->levelOutMin = static_cast<float>(v[3]), out->levelOutMax = static_cast<float>(v[4]);
      break;
    case kGraphFxTwoColor:
      out->twoThreshold = static_cast<float>(v[0]);
      Colour(v[1], v[2], out->twoLow);
      Colour(v[3], v[4], out->twoHigh);
      break;
    case kGraphFxGradientMap: out->gradientGraph = v[0], out->gradientReverse = v[1]; break;
    case kGraphFxYuvToRgbUv:
    case kGraphFxYuvToRgbUvAlpha:
      out->uvGraph = v[0];
      // Any value but the limited-range one counts as full range. That includes a missing second
      // parameter, which reads as 0, so the variadic entries get full range.
      out->yuvRange = v[1] == kGraphFxYuvLimitedRange ? kGraphFxYuvLimitedRange : kGraphFxYuvFullRange;
      break;
    case kGraphFxBicubic:
    case kGraphFxLanczos3: out->scaleWidth = v[0], out->scaleHeight = v[1]; break;
    default: break;
  }
}

// Picks the routine from the context's kind and spreads the parameter record over its arguments.
// The premultiplied form is passed as a flag rather than as a separate routine.
int RunKind(GraphFxContext* c, const GraphFxParams* p) {
  if (c->blendFlag) {
    // The premultiplied blends begin at 17 but the premultiplied filters at 18, so the two
    // branches need their own thresholds.
    const int premul = c->kind >= kGraphBlendPremulFirst ? 1 : 0;
    if (c->kind == kGraphBlendChannels || c->kind == kGraphBlendChannels + kGraphBlendPremulFirst)
      return GraphFx_BlendRgbaMix(c, p->selectors[0], p->selectors[1], p->selectors[2], p->selectors[3], premul);
    // One routine serves every other blend; the flag carries only the premultiplied form, and the
    // exact kind is in the context.
    return GraphFx_Blend(c, premul);
  }
  const int premul = c->kind >= kGraphFxPremulFirst ? 1 : 0;
  switch (BaseKind(c->kind)) {
    case kGraphFxMono: return GraphFx_Mono(c, p->monoCb, p->monoCr);
    case kGraphFxGauss: return GraphFx_Gauss(c, p->gaussWidth, p->gaussStrength);
    // The divisor comes from the context, not the parameter record: it was rounded to 2, 4 or 8
    // before clipping, and the routine must use the same value the clipped size was worked out
    // with.
    case kGraphFxDownScale: return GraphFx_DownScale(c, c->scaleDivisor);
    case kGraphFxBrightClip:
      return GraphFx_BrightClip(c, p->clipComparison, p->clipThreshold, p->clipFill, p->clipFillColor, premul);
    case kGraphFxBrightScale: return GraphFx_BrightScale(c, p->scaleMin, p->scaleMax, premul);
    case kGraphFxHsb: return GraphFx_Hsb(c, p->hsbType, p->hsbHue, p->hsbSaturation, p->hsbBrightness, premul);
    case kGraphFxInvert: return GraphFx_Invert(c, premul);
    case kGraphFxLevel:
      return GraphFx_Level(c, p->levelInMin, p->levelInMax, p->levelGamma, p->levelOutMin, p->levelOutMax, premul);
    case kGraphFxTwoColor: return GraphFx_TwoColor(c, p->twoThreshold, p->twoLow, p->twoHigh, premul);
    case kGraphFxGradientMap: return GraphFx_GradientMap(c, p->gradientGraph, p->gradientReverse, premul);
    case kGraphFxToPremulAlpha: return GraphFx_ToPremulAlpha(c);
    case kGraphFxFromPremulAlpha: return GraphFx_FromPremulAlpha(c);
    case kGraphFxYuvToRgb:
    case kGraphFxYuvToRgbUv:
    case kGraphFxYuvToRgbAlpha:
    // All four plane conversions share one routine. Here the UV graph is -1 for kinds 12 and 14,
    // and the context's kind tells the variants with alpha from those without.
    case kGraphFxYuvToRgbUvAlpha: return GraphFx_YuvToRgb(c, p->uvGraph);
    case kGraphFxBicubic: return GraphFx_Bicubic(c, p->scaleWidth, p->scaleHeight);
    case kGraphFxLanczos3: return GraphFx_Lanczos3(c, p->scaleWidth, p->scaleHeight);
    default: return -1;
  }
}

// Without a device: the Gauss filter runs as two passes (horizontal, then
// vertical), everything else as one.
void PrepareSoftware(GraphFxContext* c) {
  // The second Gauss pass reads what the first wrote, which is why the count matters to the pass
  // loop. Kind 1 is also a blend number, hence the test of the blend flag.
  c->passCount = !c->blendFlag && c->kind == kGraphFxGauss ? 2 : 1;
  // Set for the Gauss filter, or when the top left corner of the source rectangle and the
  // destination position differ.
  c->outputCopy = (!c->blendFlag && c->kind == kGraphFxGauss) || c->x1 != c->destX || c->y1 != c->destY ? 1 : 0;
}

// Collects a variadic list: exactly the parameters the kind takes.
int CollectArgs(int blendFlag, int kind, va_list ap, int32_t out[8]) {
  // The list cannot be inspected before it is read, so null is passed and bright clip is handled
  // apart. An unknown filter kind counts as 0, so nothing is taken from the list before the common
  // body refuses it.
  int count = GraphFx_ParamCount(blendFlag, kind, nullptr);
  if (!blendFlag && BaseKind(kind) == kGraphFxBrightClip) {
    for (int i = 0; i < 3; ++i) out[i] = va_arg(ap, int32_t);
    count = 3;
    // Whether the colour and alpha were passed is known only once the third argument has been
    // read. Reading arguments the caller did not pass would be undefined behaviour.
    if (out[2] != 0) {
      out[3] = va_arg(ap, int32_t);
      out[4] = va_arg(ap, int32_t);
      count = 5;
    }
    return count;
  }
  for (int i = 0; i < count; ++i) out[i] = va_arg(ap, int32_t);
  return count;
}

}  // namespace

int GraphFx_ParamCount(int blendFlag, int kind, const int32_t* params) {
  if (blendFlag) return kind == kGraphBlendChannels || kind == kGraphBlendChannels + kGraphBlendPremulFirst ? 4 : 0;
  // Must come before the mapping to the base kind: 31, for instance, would map to 16 and claim two
  // parameters.
  if (kind < 0 || kind > kGraphFxKindLast) return 0;
  switch (BaseKind(kind)) {
    case kGraphFxMono:
    case kGraphFxGauss:
    case kGraphFxBrightScale:
    case kGraphFxGradientMap:
    case kGraphFxBicubic:
    case kGraphFxLanczos3: return 2;
    case kGraphFxDownScale:
    // Only the UV graph is counted. The range of the planes is an extra second value that reaches
    // the parameter record through the array form alone.
    case kGraphFxYuvToRgbUv:
    case kGraphFxYuvToRgbUvAlpha: return 1;
    // With null parameters the fill flag is unknown and the short form, 3, is reported.
    case kGraphFxBrightClip: return params && params[2] != 0 ? 5 : 3;
    case kGraphFxHsb: return 4;
    case kGraphFxLevel:
    case kGraphFxTwoColor: return 5;
    default: return 0;
  }
}

void GraphFx_SetDeviceHooks(const GraphFxDeviceHooks* hooks) {
  // The hooks are copied by value, so the caller's structure need not outlive the call.
  if (hooks) {
    g_fxDeviceHooks = *hooks;
  } else {
    g_fxDeviceHooks = GraphFxDeviceHooks{};
  }
}

void GraphFx_SetSlotDeviceHooks(DeviceSlot slot, const GraphFxDeviceHooks* hooks) {
  const int i = DeviceSlotNumber(slot);
  // Slot numbers other than 1 and 2 are ignored without a report, matching the slots that the
  // lookup consults.
  if (i < 1 || i > 2) return;
  if (hooks) {
    g_slotHooks[i] = *hooks;
  } else {
    g_slotHooks[i] = GraphFxDeviceHooks{};
  }
}

int GraphFx_DeviceActive() {
  // The op test goes through the lookup, so hooks set for every slot can make a slot active that
  // has none of its own.
  return GraphicsApiSelector != 0 && GraphicsDeviceCapabilities.libraryShaders == 1 && Hooks().op ? 1 : 0;
}

int GraphFx_DeviceOp(GraphFxContext* context, const float* args, int argCount) {
  // Any negative result of the hook becomes -1 and any other becomes 0, so positive values do not
  // reach the caller.
  if (const GraphFxDeviceHooks& h = Hooks(); h.op) return h.op(context, args, argCount) < 0 ? -1 : 0;
  return 0;
}

int GraphFx_ResetDeviceResources() {
  // Filling every byte with 0xFF makes each 32-bit slot read as -1. The slots are only overwritten
  // here; no handle is released.
  std::memset(GraphFxDeviceResources, 0xFF, sizeof GraphFxDeviceResources);
  return 0;
}

// The order of the checks decides the result: bad graphs, an empty rectangle or a bad kind give -1
// before clipping, while a valid rectangle clipped to nothing gives 0. The UV graph is checked
// after clipping, so it does not matter when no dots are left.
int GraphFx_Run(int blendFlag, int source, int blendGraph, int destination, int ratio, int kind, int x1, int y1, int x2,
                int y2, int blendX, int blendY, int blendPositionFlag, int destX, int destY, const int32_t* params,
                int paramCount) {
  GRAPHRECORD* src = GraphRecord(source);
  if (!src) return -1;
  const int srcW = src->width, srcH = src->height;
  GRAPHRECORD* dst = GraphRecord(destination);
  if (!dst) return -1;
  const int dstW = dst->width, dstH = dst->height;
  GRAPHRECORD* drawTarget = nullptr;
  // Recorded only when the current draw target is a multisampled device graph; an invalid target
  // handle simply leaves the record null.
  if (GRAPHRECORD* t = GraphRecord(GraphicsLayer.target[0]))
    if (t->texSet && t->texSet->format.deviceTextures && t->texSet->format.multisampleCount) drawTarget = t;
  // A rectangle that is empty or reversed as passed is refused, unlike one that becomes empty
  // through clipping.
  if (x2 <= x1 || y2 <= y1) return -1;
  GRAPHRECORD* blend = nullptr;
  if (blendFlag) {
    blend = GraphRecord(blendGraph);
    if (!blend || kind < 0 || kind > kGraphBlendKindLast) return -1;
  } else if (kind < 0 || kind > kGraphFxKindLast) {
    return -1;
  }
  // Values outside 0..255 are clamped, so 300 acts as 255 and gives 1.0.
  const float ratioF = static_cast<float>(std::clamp(ratio, 0, 255)) / 255.0f;

  // Clipping, in 64 bits so that no coordinate can overflow.
  int64_t rx1 = x1, ry1 = y1, rx2 = x2, ry2 = y2, bx = blendX, by = blendY, dx = destX, dy = destY;
  // Cutting dots off the left of the source moves the destination and blend positions by the same
  // amount, so the remaining dots keep their places. With x1 = -10 and destX = 5, the source
  // starts at 0 and the destination at 15.
  if (rx1 < 0) dx -= rx1, bx -= rx1, rx1 = 0;
  if (ry1 < 0) dy -= ry1, by -= ry1, ry1 = 0;
  // The reverse case: a destination left of the graph skips source dots. With x1 = 0 and destX =
  // -20, the source starts at 20 and the destination at 0.
  if (dx < 0) rx1 -= dx, bx -= dx, dx = 0;
  if (dy < 0) ry1 -= dy, by -= dy, dy = 0;
  // The steps above move only the left and top edges, which may now have passed the right and
  // bottom ones.
  if (rx2 <= rx1 || ry2 <= ry1) return 0;
  rx2 = std::min<int64_t>(rx2, srcW);
  ry2 = std::min<int64_t>(ry2, srcH);
  if (rx1 >= srcW || ry1 >= srcH || rx2 <= 0 || ry2 <= 0 || dx >= dstW || dy >= dstH) return 0;
  int64_t w = rx2 - rx1, h = ry2 - ry1;
  if (w <= 0 || h <= 0) return 0;
  int divisor = 1;
  if (!blendFlag && kind == kGraphFxDownScale) {
    const int32_t d = paramCount > 0 && params ? params[0] : 0;
    // Only 2, 4 and 8 remain possible, so a missing, zero or negative divisor becomes 2 and the
    // divisions below cannot fail.
    divisor = d <= 2 ? 2 : (d <= 4 ? 4 : 8);
    // The output is smaller than the source, so the destination limit is compared in reduced dots
    // and turned back into source dots. With w = 100, divisor 4, dx = 90 and a destination 100
    // wide, 25 + 90 is too far; 10 dots fit, so w becomes 40.
    if (w / divisor + dx > dstW) w = (dstW - dx) * divisor, rx2 = rx1 + w;
    if (h / divisor + dy > dstH) h = (dstH - dy) * divisor, ry2 = ry1 + h;
  } else {
    if (w + dx > dstW) w = dstW - dx, rx2 = rx1 + w;
    if (h + dy > dstH) h = dstH - dy, ry2 = ry1 + h;
  }
  if (w <= 0 || h <= 0) return 0;
  if (blendFlag) {
    // The blend rectangle must lie inside the blend graph too: the three
    // rectangles shrink together.
    if (bx < 0) rx1 -= bx, dx -= bx, bx = 0;
    // Source and destination move with the blend position. Their far edges do not grow, so the
    // limits already applied to them still hold.
    if (by < 0) ry1 -= by, dy -= by, by = 0;
    // The width left in the blend graph is measured from its own start: with bx = 30 in a graph
    // 100 wide, at most 70 source dots remain.
    rx2 = std::min<int64_t>(rx2, rx1 + (blend->width - bx));
    ry2 = std::min<int64_t>(ry2, ry1 + (blend->height - by));
    w = rx2 - rx1, h = ry2 - ry1;
    if (w <= 0 || h <= 0) return 0;
  }

  GraphFxContext c;
  // Zeroing leaves the three work images with null data, which the helpers take to mean that there
  // is nothing to release.
  std::memset(&c, 0, sizeof c);
  c.blendFlag = blendFlag ? 1 : 0;
  c.kind = kind;
  c.blendGraph = blendFlag ? blendGraph : -1;
  c.downScaleFlag = !blendFlag && kind == kGraphFxDownScale ? 1 : 0;
  c.ratio = blendFlag ? ratioF : 0.0f;
  c.x1 = static_cast<int32_t>(rx1), c.y1 = static_cast<int32_t>(ry1);
  c.x2 = static_cast<int32_t>(rx2), c.y2 = static_cast<int32_t>(ry2);
  c.scaleDivisor = divisor;
  c.blendX = static_cast<int32_t>(bx), c.blendY = static_cast<int32_t>(by);
  c.blendPositionFlag = blendPositionFlag;
  c.destX = static_cast<int32_t>(dx), c.destY = static_cast<int32_t>(dy);
  c.sourceRecord = src, c.destRecord = dst, c.blendRecord = blend;
  c.drawTargetRecord = drawTarget;

  GraphFxParams p;
  // A null array is given the count 0, so all its parameters read as 0 whatever count the caller
  // passed.
  ReadParams(blendFlag, kind, params, params ? paramCount : 0, &p);
  c.yuvRange = blendFlag ? kGraphFxYuvFullRange : p.yuvRange;
  if (!blendFlag && (kind == kGraphFxYuvToRgbUv || kind == kGraphFxYuvToRgbUvAlpha)) {
    int uw = 0, uh = 0;
    if (GraphHandle_GetSize(p.uvGraph, &uw, &uh) < 0) return -1;
    // The UV plane is measured against the whole source graph, not the clipped rectangle. Each
    // side may be full, half or quarter size with integer division: a source 101 wide accepts 101,
    // 50 or 25.
    if ((uw != srcW && uw != srcW / 2 && uw != srcW / 4) || (uh != srcH && uh != srcH / 2 && uh != srcH / 4)) return -1;
  }

  const bool device = GraphFx_DeviceActive() != 0;
  const GraphFxDeviceHooks& hooks = Hooks();
  // The software values are set first and stand unless the device's prepare hook replaces them.
  PrepareSoftware(&c);
  if (device && hooks.prepare) hooks.prepare(&c, &p);

  // The graph the next pass reads: the source at first, then whatever the previous pass wrote.
  int current = source;
  int kindResult = -1;
  bool allPassesRan = true;
  bool kindFailed = false;
  int lastOutput = destination;
  for (int pass = 0; pass < c.passCount; ++pass) {
    // Each pass starts again from the caller's handles, so the hook sees these in the context and
    // not the replacements of the previous pass.
    c.source = source;
    c.output = destination;
    int output = destination;
    if (device && hooks.beginPass && hooks.beginPass(&c, &current, &output) < 0) {
      allPassesRan = false;
      break;
    }
    // The hook may have chosen another output graph, so the handle is checked again before
    // anything draws into it.
    if (!GraphRecord(output)) {
      allPassesRan = false;
      break;
    }
    c.source = current;
    c.output = output;
    c.passIndex = pass;
    if (pass > 0 && current == destination && !device) {
      // The previous pass left its result at the destination position.
      const int32_t rw = c.x2 - c.x1, rh = c.y2 - c.y1;
      // The rectangle keeps its size and only moves. After a first pass from (10, 10)-(50, 40) to
      // (100, 0), the second reads (100, 0)-(140, 30); the old coordinates would pick up dots the
      // first pass did not write.
      c.x1 = c.destX, c.y1 = c.destY, c.x2 = c.destX + rw, c.y2 = c.destY + rh;
    }
    kindResult = RunKind(&c, &p);
    // Remembered apart from the last result, so that a later pass that succeeds cannot hide an
    // earlier failure.
    if (kindResult < 0) kindFailed = true;
    // A reduced result covers only part of the rectangle it came from. For an in-place reduction
    // the old dots are cleared to transparent black here, after the pass has read them and before
    // the finish step brings the result in.
    if (device && c.downScaleFlag && pass == 0 && source == destination) {
      // On the device the result lies in a work graph until the finish step.
      BASEIMAGE clear{};
      const int32_t cw = static_cast<int32_t>(rx2 - rx1), ch = static_cast<int32_t>(ry2 - ry1);
      // If the blank image cannot be made, the clearing is skipped and the filter still goes on.
      if (BaseImage_CreateArgb8(cw, ch, &clear) == 0) {
        BaseImage_FillColor(&clear, 0, 0, 0, 0);
        const GraphRect r = {0, 0, cw, ch};
        GraphHandle_TransferImage(&r, static_cast<int32_t>(rx1), static_cast<int32_t>(ry1), destination, &clear,
                                  nullptr, 0, 0, 0, 0);
        BaseImage_Release(&clear);
      }
    }
    current = output;
    lastOutput = output;
  }
  // Also reached when a pass could not begin, so the hook runs after a broken-off loop as well.
  if (device && hooks.endPasses) hooks.endPasses();
  // The last pass may have left work graphs in the context; the finish step gets the caller's own
  // handles back and learns of the work graph through its second argument.
  c.output = destination;
  c.source = source;
  if (device && hooks.finish) hooks.finish(&c, lastOutput, kindResult);
  return allPassesRan && !kindFailed ? 0 : -1;
}

int GraphFx_BlendRect(int source, int blendGraph, int destination, int x1, int y1, int x2, int y2, int blendX,
                      int blendY, int destX, int destY, int ratio, int blendKind, ...) {
  int32_t args[8] = {};
  va_list ap;
  // The list is opened and closed here while the collector reads it, so it must not be read again
  // after that call.
  va_start(ap, blendKind);
  const int n = CollectArgs(1, blendKind, ap, args);
  va_end(ap);
  // The blend position flag is 1 for this entry, while the filter entries pass 0.
  return GraphFx_Run(1, source, blendGraph, destination, ratio, blendKind, x1, y1, x2, y2, blendX, blendY, 1, destX,
                     destY, args, n);
}

namespace {
// A filter from `source` to `destination`: over `area` of the source
// (null: the whole of it) to (destX, destY); its arguments are still in `ap`.
int RunFilter(int source, int destination, const GraphRect* area, int destX, int destY, int filterKind, va_list ap) {
  int32_t args[8] = {};
  // The arguments are taken before any graph is checked; an invalid graph is then refused with the
  // list already read.
  const int n = CollectArgs(0, filterKind, ap, args);
  GraphRect r{};
  if (area) {
    r = *area;
  } else {
    // The top left corner stays at (0, 0) from the initialiser, so the size serves directly as the
    // right and bottom edges.
    if (!GraphRecord(source) || GraphHandle_GetSize(source, &r.right, &r.bottom) < 0) return -1;
  }
  return GraphFx_Run(0, source, -1, destination, 0, filterKind, r.left, r.top, r.right, r.bottom, 0, 0, 0, destX, destY,
                     args, n);
}
}  // namespace

int GraphFx_FilterInPlace(int graph, int filterKind, ...) {
  va_list ap;
  va_start(ap, filterKind);
  // The graph is its own destination at (0, 0), so the result replaces the dots it was made from.
  const int result = RunFilter(graph, graph, nullptr, 0, 0, filterKind, ap);
  va_end(ap);
  return result;
}

int GraphFx_FilterToGraph(int source, int destination, int filterKind, ...) {
  va_list ap;
  va_start(ap, filterKind);
  // The whole source is placed at (0, 0); what does not fit in a smaller destination is clipped
  // away.
  const int result = RunFilter(source, destination, nullptr, 0, 0, filterKind, ap);
  va_end(ap);
  return result;
}

int GraphFx_FilterRectToGraph(int source, int destination, int x1, int y1, int x2, int y2, int destX, int destY,
                              int filterKind, ...) {
  const GraphRect area{x1, y1, x2, y2};
  va_list ap;
  va_start(ap, filterKind);
  const int result = RunFilter(source, destination, &area, destX, destY, filterKind, ap);
  va_end(ap);
  return result;
}

// ---------------------------------------------------------------- work images

int GraphFx_ReadGraphRect(int graph, BASEIMAGE* image, const GraphRect* rect) {
  if (!image) return -1;
  // Cleared before the first check that can fail, so a caller may test the data pointer after a
  // failure without meeting old contents.
  std::memset(image, 0, sizeof *image);
  GRAPHRECORD* g = GraphRecord(graph);
  if (!g) return -1;
  const GraphRect r = rect ? *rect : GraphRect{0, 0, g->width, g->height};
  // Nothing is clipped here: a rectangle that reaches even one dot outside the graph is refused,
  // so callers must clip first.
  if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || r.right > g->width || r.bottom > g->height)
    return -1;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (BaseImage_CreateArgb8(w, h, image) < 0) {
    std::memset(image, 0, sizeof *image);
    return -1;
  }
  // A device graph may lie in several texture pieces: each piece gives the
  // part of the rectangle that lies in it (a graph of one piece, or a
  // software graph, is read whole).
  const GRAPHTEXSET* set = Graphics_IsHardware() ? g->texSet : nullptr;
  const int pieces = set && set->pieceCount > 1 ? set->pieceCount : 1;
  for (int i = 0; i < pieces; ++i) {
    GraphRect part = r;
    if (pieces > 1) {
      const GRAPHTEXPIECE& piece = set->pieces[i];
      // Piece positions are stored in the same space as the graph's own x and y; subtracting these
      // gives coordinates comparable with the rectangle.
      const int px = piece.x - g->x, py = piece.y - g->y;
      part = GraphRect{std::max(r.left, px), std::max(r.top, py), std::min(r.right, px + piece.usedWidth),
                       std::min(r.bottom, py + piece.usedHeight)};
      // Pieces the rectangle does not touch are skipped. With pieces covering 0..512 and 512..600,
      // a rectangle from 500 to 550 takes 12 dots from the first and 38 from the second.
      if (part.right <= part.left || part.bottom <= part.top) continue;
    }
    BASEIMAGE mapped{};
    int copied = -1;
    if (DrawTarget_MapImageData(&part, &mapped, graph, 0, 0, 0, i) >= 0) {
      // The mapped image starts at the part's own corner, hence source (0, 0), while the target
      // offset is the part's place within the rectangle: 12 for the second piece in that example.
      copied = BaseImage_CopyRect(0, 0, part.right - part.left, part.bottom - part.top, part.left - r.left,
                                  part.top - r.top, &mapped, image);
      // Each piece is unmapped before the next is mapped, whether or not the copy worked.
      DrawTarget_UnmapImageData();
    }
    // One piece that cannot be mapped or copied discards the whole image, so a caller does not
    // receive a partly filled one.
    if (copied < 0) {
      BaseImage_Release(image);
      std::memset(image, 0, sizeof *image);
      return -1;
    }
  }
  return 0;
}

void GraphFx_DropWorkImages(GraphFxContext* c) {
  for (BASEIMAGE* img : {&c->sourceImage, &c->blendImage, &c->destImage}) {
    // Images that were not made have null data and are skipped. The clearing that follows makes a
    // second call harmless.
    if (img->data) BaseImage_Release(img);
    std::memset(img, 0, sizeof *img);
  }
}

int GraphFx_BeginWorkImages(GraphFxContext* c, int freshDestination, int width, int height, const GraphRect* rect) {
  // All three are cleared before anything is made, because a failure part way drops all of them,
  // including those not reached yet.
  std::memset(&c->sourceImage, 0, sizeof c->sourceImage);
  std::memset(&c->blendImage, 0, sizeof c->blendImage);
  std::memset(&c->destImage, 0, sizeof c->destImage);
  const GraphRect src = rect ? *rect : GraphRect{c->x1, c->y1, c->x2, c->y2};
  int w = src.right - src.left, h = src.bottom - src.top;
  // An explicit size changes the work, result and destination sizes only. The source image is
  // still read at the size of its rectangle, so a routine that halves a 64 x 64 source gets that
  // source and a 32 x 32 destination.
  if (width >= 0 && height >= 0) w = width, h = height;
  c->workWidth = w, c->workHeight = h;
  c->resultWidth = w, c->resultHeight = h;
  if (GraphFx_ReadGraphRect(c->source, &c->sourceImage, &src) < 0) return -1;
  if (c->blendFlag) {
    // Sized by the source rectangle rather than the work size, so that blend and source dots pair
    // up one to one.
    const GraphRect b = {c->blendX, c->blendY, c->blendX + (src.right - src.left), c->blendY + (src.bottom - src.top)};
    if (GraphFx_ReadGraphRect(c->blendGraph, &c->blendImage, &b) < 0) {
      GraphFx_DropWorkImages(c);
      return -1;
    }
  }
  if (freshDestination) {
    if (w <= 0 || h <= 0 || BaseImage_CreateArgb8(w, h, &c->destImage) < 0) {
      // Whatever a failed creation left in the record is cleared, so that the drop does not try to
      // release it.
      std::memset(&c->destImage, 0, sizeof c->destImage);
      GraphFx_DropWorkImages(c);
      return -1;
    }
    // Dots a routine leaves alone are transparent black, not heap contents.
    for (int y = 0; y < h; ++y)
      std::memset(c->destImage.data + static_cast<ptrdiff_t>(y) * c->destImage.pitch, 0, static_cast<size_t>(w) * 4);
  } else {
    // Starting from the present contents keeps the dots a routine leaves alone unchanged when the
    // image is written back. The rectangle must lie inside the output graph or the read fails.
    const GraphRect d = {c->destX, c->destY, c->destX + w, c->destY + h};
    if (GraphFx_ReadGraphRect(c->output, &c->destImage, &d) < 0) {
      GraphFx_DropWorkImages(c);
      return -1;
    }
  }
  return 0;
}

int GraphFx_EndWorkImages(GraphFxContext* c) {
  // The inputs are released before the result is transferred, as nothing below needs them.
  if (c->sourceImage.data) BaseImage_Release(&c->sourceImage);
  if (c->blendImage.data) BaseImage_Release(&c->blendImage);
  std::memset(&c->sourceImage, 0, sizeof c->sourceImage);
  std::memset(&c->blendImage, 0, sizeof c->blendImage);
  if (c->destImage.data) {
    // Limited to the image's own size, so a result size larger than the image cannot read past its
    // edge; a zero or negative size writes nothing.
    const GraphRect r = {0, 0, std::min(c->resultWidth, c->destImage.width),
                         std::min(c->resultHeight, c->destImage.height)};
    if (r.right > 0 && r.bottom > 0)
      GraphHandle_TransferImage(&r, c->destX, c->destY, c->output, &c->destImage, nullptr, 0, 0, 0, 0);
    BaseImage_Release(&c->destImage);
  }
  std::memset(&c->destImage, 0, sizeof c->destImage);
  return 0;
}

}  // namespace DaDor
