/*
 * Takes the values that drawing depends on, keeps them in DrawStateRecord and passes them to the
 * software renderer and, in hardware mode, to the device. DrawState_SetTarget is the centre: it
 * changes slot 0 in GraphicsLayer, then calls DrawState_SetArea for the whole target and places
 * the camera anew, so an area or camera set before a target change does not outlive it.
 * DrawState_Restore and DrawState_Initialize order their calls around that. DrawState_Initialize
 * must run first, since the target setter refuses to work until then, and it hands that setter to
 * GraphicsLayer for graph deletion to call.
 */
#include "lib/graphics/draw_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lib/base/library.h"
#include "lib/base/pump.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/mask.h"
#include "lib/image/color_format.h"
#include "lib/image/image_load.h"

namespace DaDor {

namespace {

int ClampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A target is looked up as a graph only when this is false, so a new screen code has to be added
// here too.
bool IsScreenCode(int target) {
  return target == kScreenBack || target == kScreenFront || target == kScreenNoSize1 || target == kScreenNoSize2;
}

// Times a screen was made the draw target (DrawState_ScreenTargetCount):
// never reset, so that a count once read never comes round again.
uint64_t drawStateScreenTargets = 0;

// Tells only the renderer in use, unlike DrawState_SetBlendMode, which informs the software
// renderer in both modes.
void ApplyBright() {
  if (Graphics_IsHardware()) {
    GraphicsDevice_UpdateDrawColor();
  } else {
    MemImg_SetBright(DrawState_BrightRgb());
  }
}

// Splits 0x00RRGGBB into the stored order: 0x102030 gives bright[2] = 0x10, bright[1] = 0x20,
// bright[0] = 0x30. There is no comparison with the old value, so InvertRect can put back a packed
// colour directly.
void SetBrightRaw(uint32_t rgb) {
  DrawStateRecord.bright[2] = static_cast<uint8_t>(rgb >> 16);
  DrawStateRecord.bright[1] = static_cast<uint8_t>(rgb >> 8);
  DrawStateRecord.bright[0] = static_cast<uint8_t>(rgb);
  ApplyBright();
}

// Size of the current draw target (its mip level for a graph); -1 for the
// screen codes without a size and for anything that is not a graph.
int CurrentTargetSize(int* w, int* h) {
  const int target = GraphicsLayer.target[0];
  if (target == kScreenBack || target == kScreenFront) {
    *w = GraphicsLayer.screenWidth;
    *h = GraphicsLayer.screenHeight;
    return 0;
  }
  int gw, gh;
  // A negative target that gets this far is a screen code without a size. On failure w and h stay
  // unwritten.
  if (target < 0 || GraphHandle_GetSize(target, &gw, &gh) < 0) return -1;
  if (GraphicsLayer.targetMip[0] > 0) Texture_MipLevelSize(gw, gh, GraphicsLayer.targetMip[0], &gw, &gh);
  *w = gw;
  *h = gh;
  return 0;
}

// Writes the draw area fields (ints and floats) and the software renderer's.
void StoreArea(int left, int top, int right, int bottom) {
  // The integer and float copies must stay equal, as readers may use either. The last step goes
  // through DrawState_ApplySoftArea so that a damage clip still in force narrows the new area too.
  DrawStateRecord.area = {left, top, right, bottom};
  DrawStateRecord.areaF[0] = static_cast<float>(left);
  DrawStateRecord.areaF[1] = static_cast<float>(top);
  DrawStateRecord.areaF[2] = static_cast<float>(right);
  DrawStateRecord.areaF[3] = static_cast<float>(bottom);
  DrawState_ApplySoftArea(DrawStateRecord.area);
}

// The software image a target draws into; null when it has none.
MEMIMG* SoftImageOf(int target) {
  // All screen codes share the one main screen image. A graph gives the softImage that
  // GraphHandle_SetupDrawInfo derived for it.
  if (IsScreenCode(target)) return GraphicsLayer.mainScreen;
  GRAPHRECORD* g = GraphHandle_GetRecord(target, 0);
  return g && MemImg_IsValid(&g->softImage) ? &g->softImage : nullptr;
}

// The software damage clip (DrawState_SetSoftDamageClip): the image it
// holds for (null: none) and the rectangle.
struct SoftDamageClip {
  const MEMIMG* image = nullptr;
  GraphRect rect{};
};
SoftDamageClip softDamage;

}  // namespace

int Graphics_GetNoDrawOffsetFlag() { return DrawStateRecord.noDrawOffset; }

// ---------------------------------------------------------------- setters

int DrawState_SetBlendMode(int mode, int param) { return DrawState_SetBlendMode(static_cast<DrawBlend>(mode), param); }

// The mode is stored as given and the parameter held to 0..255, so 300 becomes 255. The wait comes
// after the comparison, so a call that changes nothing returns at once even while the window is
// inactive.
int DrawState_SetBlendMode(DrawBlend mode, int param) {
  DRAWSTATE& s = DrawStateRecord;
  if (s.blendMode == mode && s.blendParam == param) return 0;
  Window_WaitWhileInactive();
  // A change of the parameter alone, say from 128 to 200, leaves the dirty flag as it is and
  // reaches the device through GraphicsDevice_UpdateDrawColor.
  if (s.blendMode != mode) s.dirty = 1;
  s.blendMode = mode;
  s.blendParam = ClampByte(param);
  MemImg_SetBlendMode(DrawBlendNumber(s.blendMode), s.blendParam);
  if (Graphics_IsHardware()) GraphicsDevice_UpdateDrawColor();
  return 0;
}

int DrawState_SetBright(int red, int green, int blue) {
  DRAWSTATE& s = DrawStateRecord;
  if (s.bright[2] == red && s.bright[1] == green && s.bright[0] == blue) return 0;
  // Clamped before the cast, which alone would turn 256 into 0.
  s.bright[2] = static_cast<uint8_t>(ClampByte(red));
  s.bright[1] = static_cast<uint8_t>(ClampByte(green));
  s.bright[0] = static_cast<uint8_t>(ClampByte(blue));
  ApplyBright();
  return 0;
}

// The mode is stored without a range check. Outside hardware mode the change ends at the record
// and the dirty flag.
int DrawState_SetFilterMode(int mode) {
  if (DrawStateRecord.drawMode == mode) return 0;
  DrawStateRecord.drawMode = mode;
  DrawStateRecord.dirty = 1;
  if (Graphics_IsHardware()) GraphicsDevice_SetFilterMode(mode);
  return 0;
}

// Only the parameter is clamped. The mode may be negative: DrawState_Initialize starts it at -1.
int DrawState_SetAlphaTest(int mode, int param) {
  DRAWSTATE& s = DrawStateRecord;
  if (s.alphaTestMode == mode && s.alphaTestParam == param) return 0;
  Window_WaitWhileInactive();
  s.alphaTestMode = mode;
  s.alphaTestParam = ClampByte(param);
  s.dirty = 1;
  if (Graphics_IsHardware()) GraphicsDevice_UpdateDrawColor();
  return 0;
}

// Takes the corners in any order and holds them to the target, right and bottom being exclusive.
// On a 640x480 target, (700, 10, -5, 50) becomes left 0, top 10, right 640, bottom 50. It returns
// -1 when the target has no size; of the area fields only requestedArea has changed then.
int DrawState_SetArea(int left, int top, int right, int bottom) {
  DRAWSTATE& s = DrawStateRecord;
  // Mask work and draws still queued belong to the old area, so both are finished before any field
  // changes.
  Mask_ClosePending();
  DrawState_FlushPending();
  s.requestedArea = {left, top, right, bottom};
  int w, h;
  if (CurrentTargetSize(&w, &h) < 0) return -1;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  left = clamp(left, w);
  right = clamp(right, w);
  top = clamp(top, h);
  bottom = clamp(bottom, h);
  StoreArea(left, top, right, bottom);
  // An empty area is stored and flagged, but neither the viewport nor the device is given a
  // rectangle of zero size.
  if (left == right || top == bottom) {
    s.areaEmpty = 1;
    return 0;
  }
  s.areaEmpty = 0;
  Transform_Set2DViewport(left, top, right, bottom);
  if (Graphics_IsHardware()) GraphicsDevice_ApplyDrawArea();
  return 0;
}

// Makes a graph or a screen code the draw target, at surface 0 and mip level 0. The tests that can
// fail come first, so -1 leaves the old target, its area and the camera as they were.
int DrawState_SetTarget(int target) {
  DRAWSTATE& s = DrawStateRecord;
  if (!s.initialised) return -1;
  Window_WaitWhileInactive();
  GRAPHRECORD* newGraph = nullptr;
  if (!IsScreenCode(target)) {
    newGraph = GraphHandle_GetRecord(target, 0);
    if (!newGraph || !newGraph->texSet || !newGraph->texSet->format.drawable) return -1;
    // A software target must be an image without an alpha plane; refuse it
    // here, before anything of the current target changes.
    if (!Graphics_IsHardware() && (!MemImg_IsValid(&newGraph->softImage) || newGraph->softImage.base->alphaFlag))
      return -1;
  }
  // Stands after the checks, so a refused call does not count. Selecting the screen while it
  // already is the target does.
  if (IsScreenCode(target)) ++drawStateScreenTargets;
  const int previous = GraphicsLayer.target[0];
  const int prevSurface = GraphicsLayer.targetSurface[0];
  const int prevMip = GraphicsLayer.targetMip[0];

  // The mask is off while the targets change and gets its former flag back at the end. A new early
  // return below this point would have to restore it as well.
  const int savedUse = Mask_GetUseFlag();
  Mask_SetUseScreen(0);

  // The frame is presented before slot 0 is overwritten, while the front screen still is the
  // target. Selecting the front screen twice in a row presents it too.
  if (previous == kScreenFront) {
    if (Graphics_IsHardware()) GraphicsDevice_EnsureSubBackBuffer(0);
    if (const DrawStateHooks& hooks = DrawState_GetHooks(); hooks.presentFrame) hooks.presentFrame();
  }

  GraphicsLayer.target[0] = target;
  GraphicsLayer.targetSurface[0] = 0;
  GraphicsLayer.targetMip[0] = 0;
  int w, h;
  // The codes without a size fail here and keep the width and height of the target before them,
  // which the mask and camera calls below then use.
  if (GraphHandle_GetSize(target, &w, &h) == 0) {
    s.targetWidth = w;
    s.targetHeight = h;
  }
  if (MaskScreen.created == 1) Mask_CreateScreen(1, s.targetWidth, s.targetHeight);
  GraphicsDevice_RefreshTargetAlphaFlag();

  if (Graphics_IsHardware()) {
    // The previous graph may be gone already (its deletion moves the target).
    GRAPHRECORD* prevGraph = IsScreenCode(previous) ? nullptr : GraphHandle_GetRecord(previous, 1);
    GraphicsDevice_SetDrawTarget(target, prevSurface, prevMip, newGraph, prevGraph, nullptr, nullptr);
  } else {
    // Must be set before DrawState_SetArea runs, because DrawState_ApplySoftArea compares it with
    // the image of the damage clip.
    s.softTarget = SoftImageOf(target);
  }

  if (GraphHandle_GetSize(target, &w, &h) < 0) w = h = 0;
  DrawState_SetArea(0, 0, w, h);
  Camera_ResetToTarget(s.targetWidth, s.targetHeight);
  GraphicsDevice_NotifyDrawTargetScreen(target);
  Mask_SetUseScreen(savedUse);
  return 0;
}

uint64_t DrawState_ScreenTargetCount() { return drawStateScreenTargets; }

// Intersects the area with the damage clip and leaves DrawStateRecord.area alone. Area (0, 0, 640,
// 480) with clip (100, 50, 200, 90) gives the renderer (100, 50, 200, 90). Area (0, 0, 50, 50)
// with the same clip puts left 100 beyond right 50, so the renderer gets the empty (100, 50, 100,
// 50).
void DrawState_ApplySoftArea(const GraphRect& area) {
  MemImgRect r{area.left, area.top, area.right, area.bottom};
  if (softDamage.image && DrawStateRecord.softTarget == softDamage.image) {
    const GraphRect& d = softDamage.rect;
    r = {std::max(r.left, d.left), std::max(r.top, d.top), std::min(r.right, d.right), std::min(r.bottom, d.bottom)};
    // Nothing of the area left: an area of no dots at its corner.
    if (r.right <= r.left || r.bottom <= r.top) r = {r.left, r.top, r.left, r.top};
  }
  MemImg_SetDrawArea(&r);
}

int DrawState_SetSoftDamageClip(int graph, const GraphRect* rect) {
  if (!rect) {
    softDamage = {};
  } else {
    const MEMIMG* image = SoftImageOf(graph);
    if (!image) return -1;
    // The clip is bound to the address of the image, not to the graph's handle, so it has to be
    // taken away before that image goes.
    softDamage = {image, *rect};
  }
  // Applied at once, so that the change counts without a new call of DrawState_SetArea.
  DrawState_ApplySoftArea(DrawStateRecord.area);
  return 0;
}

int DrawState_GetTarget() { return GraphicsLayer.target[0]; }

// Points a slot at one surface and mip level. Slot 0 with both at zero is an ordinary target
// change and takes the way through DrawState_SetTarget, with its checks and the presenting of the
// frame. Software mode accepts only that case.
int DrawState_SetRenderTargetSlot(int slot, int handle, int surfaceIndex, int mipLevel) {
  DRAWSTATE& s = DrawStateRecord;
  int slots = GraphicsDeviceCapabilities.renderTargetSlotCount;
  if (!Graphics_IsHardware() && slots < 1) slots = 1;  // software mode has its one target
  if (slots > 8) slots = 8;
  if (slot < 0 || slot >= slots) return -1;
  if (slot == 0 && surfaceIndex == 0 && mipLevel == 0) return DrawState_SetTarget(handle);
  if (!Graphics_IsHardware()) return -1;
  // Negative handles pass without a lookup: they are screen codes, or the -1 that marks an empty
  // slot.
  if (handle >= 0 && !GraphHandle_GetRecord(handle, 0)) return -1;
  GraphicsLayer.target[slot] = handle;
  GraphicsLayer.targetSurface[slot] = surfaceIndex;
  GraphicsLayer.targetMip[slot] = mipLevel;
  // Slot 0 alone decides the target size, the area and the camera. The size is that of the chosen
  // mip level.
  if (slot == 0) {
    int w, h;
    if (GraphHandle_GetSize(handle, &w, &h) == 0) {
      if (mipLevel > 0) Texture_MipLevelSize(w, h, mipLevel, &w, &h);
      s.targetWidth = w;
      s.targetHeight = h;
    }
  }
  GraphicsDevice_RefreshTargetAlphaFlag();
  if (GraphicsDevice_SetRenderTargetSlot(slot, handle, surfaceIndex, mipLevel) < 0) return -1;
  if (slot == 0) {
    DrawState_SetArea(0, 0, s.targetWidth, s.targetHeight);
    Camera_ResetToTarget(s.targetWidth, s.targetHeight);
  }
  return 0;
}

int DrawState_SelectBlendGraph(int handle, int borderParam, int borderRange) {
  return DrawState_SetBlendGraphParam(handle, 1, borderParam, borderRange);
}

// Selects the blend graph and what it weighs by. A handle of 0 or less deselects:
// GraphicsBlendGraph becomes -1 and the device gets a null graph with zero values. A kind outside
// 0..2 or a dead handle returns -1 before anything changes.
int DrawState_SetBlendGraphParam(int handle, int kind, int param0, int param1) {
  DRAWSTATE& s = DrawStateRecord;
  if (kind < 0 || kind > 2) return -1;
  GRAPHRECORD* g = nullptr;
  if (handle > 0) {
    g = GraphHandle_GetRecord(handle, 0);
    if (!g) return -1;
    GraphicsBlendGraph = handle;
  } else {
    GraphicsBlendGraph = -1;
  }
  Window_WaitWhileInactive();
  // Entries not filled below stay zero. Kind 0 fills the first, kinds 1 and 2 the first two.
  int32_t values[16] = {};
  if (g) {
    if (kind == 0) {
      values[0] = ClampByte(param0);
    } else {
      // Kind 1 sets the border; kind 2 wipes by the border already set.
      if (kind == 1) {
        s.blendGraphBorderParam = ClampByte(param0);
        s.blendGraphBorderRange = ClampByte(param1);
      }
      values[0] = s.blendGraphBorderParam;
      values[1] = s.blendGraphBorderRange;
    }
  }
  if (Graphics_IsHardware()) {
    GraphicsDevice_ApplyBlendGraph(g, kind, values);
    return 0;
  }
  // Software: build the threshold table first, then point the renderer at
  // the image it weighs by.
  if (g) MemImg_SetBlendImageParam(s.blendGraphBorderParam, s.blendGraphBorderRange);
  s.softBlendImage = g && g->texSet && MemImg_IsValid(&g->texSet->image) ? &g->texSet->image : nullptr;
  return 0;
}

const MEMIMG* DrawState_SoftBlendImage() {
  if (GraphicsBlendGraph < 1) return nullptr;
  GRAPHRECORD* g = GraphHandle_GetRecord(GraphicsBlendGraph, 0);
  if (!g || !g->texSet || !MemImg_IsValid(&g->texSet->image)) return nullptr;
  return &g->texSet->image;
}

int Screen_SetClearColor(int red, int green, int blue) {
  // Stored as given. Screen_BackgroundRgb keeps the low 8 bits of each when it packs them.
  DrawStateRecord.backgroundR = red;
  DrawStateRecord.backgroundG = green;
  DrawStateRecord.backgroundB = blue;
  DrawStateRecord.backgroundSet = 1;
  return 0;
}

// ---------------------------------------------------------------- save / restore

int DrawState_Save(DRAWSTATESAVE* r) {
  const DRAWSTATE& s = DrawStateRecord;
  const DrawTransformState& t = s.transform;
  std::memset(r, 0, sizeof *r);
  r->useHardware = s.useHardware;
  r->zero = 0;
  r->backgroundR = s.backgroundR;
  r->backgroundG = s.backgroundG;
  r->backgroundB = s.backgroundB;
  r->blendMode = DrawBlendNumber(s.blendMode);
  r->blendParam = s.blendParam;
  r->drawMode = s.drawMode;
  r->waitVSync = s.waitVSync;
  r->target = GraphicsLayer.target[0];
  r->view = t.view;
  r->projection = t.projection;
  r->viewport = t.viewport;
  r->world = t.world;
  r->projectionKind = t.projectionKind;
  r->fov = t.fov;
  r->orthoSize = t.orthoSize;
  r->nearZ = t.nearZ;
  r->farZ = t.farZ;
  r->aspectScale = t.aspectScale;
  r->userProjection = t.projectionSource;
  r->area = s.area;
  return 0;
}

// The order matters: DrawState_SetTarget resets the area and the camera, so area, matrices and
// projection have to follow it. useHardware and waitVSync come back only while the library is not
// started.
int DrawState_Restore(const DRAWSTATESAVE* r) {
  DRAWSTATE& s = DrawStateRecord;
  DrawTransformState& t = s.transform;
  Screen_SetClearColor(r->backgroundR, r->backgroundG, r->backgroundB);
  DrawState_SetBlendMode(r->blendMode, r->blendParam);
  if (s.drawMode != r->drawMode) {
    s.drawMode = r->drawMode;
    s.dirty = 1;
    if (Graphics_IsHardware()) GraphicsDevice_SetFilterMode(r->drawMode);
  }
  if (!Library_IsStarted()) s.waitVSync = r->waitVSync;
  DrawState_SetTarget(r->target);
  if (!Library_IsStarted()) s.useHardware = r->useHardware;
  DrawState_SetArea(r->area.left, r->area.top, r->area.right, r->area.bottom);
  Transform_SetWorldMatrixD(&r->world);
  Transform_SetViewMatrixD(&r->view);
  // Only the value belonging to the saved kind is applied; an unknown kind calls none of the
  // setters.
  switch (r->projectionKind) {
    case 0: Camera_SetPerspectiveFov(r->fov); break;
    case 1: Camera_SetOrthoSize(r->orthoSize); break;
    case 2: Camera_SetUserProjectionD(&r->userProjection); break;
    default: break;
  }
  t.nearZ = r->nearZ;
  t.farZ = r->farZ;
  Camera_RebuildProjection();
  t.aspectScale = r->aspectScale;
  Camera_RebuildProjection();
  Transform_SetViewportMatrixD(&r->viewport);
  return 0;
}

// ---------------------------------------------------------------- subtract emulation

int DrawState_NeedsSubBlendEmulation() {
  return DrawStateRecord.blendMode == DrawBlend::Subtract && !GraphicsDeviceCapabilities.subtractCapable ? 1 : 0;
}

namespace {

// Inverts the rectangle of the target: a white box in blend mode 3 on a
// device without subtract blending computes source x (1 - destination).
void InvertRect(const GraphRect* rect, int* rememberedParam) {
  DRAWSTATE& s = DrawStateRecord;
  const uint32_t white = ScreenColor_FromRgb(255, 255, 255);
  const uint32_t bright = DrawState_BrightRgb();
  *rememberedParam = s.blendParam;
  if (bright != 0xFFFFFFu) SetBrightRaw(0xFFFFFFu);
  if (s.blendMode != DrawBlend::Subtract || s.blendParam != 255) {
    Window_WaitWhileInactive();
    if (s.blendMode != DrawBlend::Subtract) s.dirty = 1;
    s.blendMode = DrawBlend::Subtract;
    s.blendParam = 255;
    MemImg_SetBlendMode(DrawBlendNumber(DrawBlend::Subtract), 255);
    if (Graphics_IsHardware()) GraphicsDevice_UpdateDrawColor();
  }
  GraphicsDevice_RenderBoxFilled(rect->left, rect->top, rect->right, rect->bottom, white);
  if (bright != 0xFFFFFFu) SetBrightRaw(bright);
}

}  // namespace

// Take a destination of 200 and a source of 50: the inversion gives 55, the added draw 105, and
// the inversion in DrawState_SubBlendEmulationEnd 150, which is 200 - 50. A destination of 30
// becomes 225, saturates at 255 and ends at 0. Both calls are needed, over the same rectangle.
int DrawState_SubBlendEmulationBegin(const GraphRect* rect) {
  int param;
  InvertRect(rect, &param);
  return DrawState_SetBlendMode(DrawBlend::SubtractEmulationAdd, param);
}

// The record still holds the parameter that DrawState_SubBlendEmulationBegin passed on, so the
// last call brings back the blend state from before the pair.
int DrawState_SubBlendEmulationEnd(const GraphRect* rect) {
  int param;
  InvertRect(rect, &param);
  return DrawState_SetBlendMode(DrawBlend::Subtract, param);
}

// ---------------------------------------------------------------- start and end

int DrawState_Initialize() {
  DRAWSTATE& s = DrawStateRecord;
  // Settings made before the start are held in locals across the memset, which would otherwise
  // clear them. A new field of that sort needs the same treatment.
  const GraphRect requested = s.requestedArea;
  const int useHardware = s.useHardware, waitVSync = s.waitVSync, softOnly = s.softwareOnlyRequest;
  const int inPlace = s.inPlaceModeChange, noOffset = s.noDrawOffset;
  const int bgR = s.backgroundR, bgG = s.backgroundG, bgB = s.backgroundB, bgSet = s.backgroundSet;
  std::memset(&s, 0, sizeof s);
  s.requestedArea = requested;
  s.useHardware = useHardware;
  s.waitVSync = waitVSync;
  s.softwareOnlyRequest = softOnly;
  s.inPlaceModeChange = inPlace;
  s.noDrawOffset = noOffset;
  s.backgroundR = bgR;
  s.backgroundG = bgG;
  s.backgroundB = bgB;
  s.backgroundSet = bgSet;
  Transform_ResetState();
  // Must be raised before the target change below, which returns -1 without it.
  s.initialised = 1;

  GraphicsBlendGraph = -1;
  s.dirty = 1;
  s.depth2D = 0.2f;
  s.drawMode = 0;
  s.maxAnisotropy = 1;
  s.blendMode = DrawBlend::None;
  s.alphaTestMode = -1;
  MemImg_SetBlendMode(DrawBlendNumber(DrawBlend::None), 0);
  GraphCreate_SetAlphaTest(1);
  ImageLoad_SetTransColorFlag(1);

  s.bright[0] = s.bright[1] = s.bright[2] = 255;
  ApplyBright();

  // Fog starts as the transform reset left it; tell the device once.
  DrawState_FlushPending();
  if (Graphics_IsHardware()) {
    GraphicsDevice_ApplyFogMode(s.transform.fogMode);
    GraphicsDevice_ApplyFogColor(s.transform.fogColor);
    GraphicsDevice_ApplyFogRange(s.transform.fogStart, s.transform.fogEnd);
  }

  MaskScreen.useFlag = 1;
  MaskScreen.inUse = 0;

  // Graph deletion moves the draw target through us.
  GraphicsLayer.setDrawTarget = DrawState_SetTarget;
  // Slot 0 begins as the back screen so that the change to the front screen below does not find
  // the front screen as its previous target and present a frame.
  GraphicsLayer.target[0] = kScreenBack;
  GraphicsLayer.targetSurface[0] = 0;
  GraphicsLayer.targetMip[0] = 0;
  for (int i = 1; i < 8; ++i) {
    GraphicsLayer.target[i] = 0;
    GraphicsLayer.targetSurface[i] = GraphicsLayer.targetMip[i] = 0;
  }
  DrawState_SetTarget(kScreenFront);
  int w = 0, h = 0;
  CurrentTargetSize(&w, &h);
  DrawState_SetArea(0, 0, w, h);

  Light_DeleteAll();
  s.transform.defaultLight = Light_CreateDirectional(1.0f, -1.0f, 1.0f);

  // Matrices and projection values to their start values (the target
  // change above placed the camera; the start state is identity).
  DrawTransformState& t = s.transform;
  // The light just created and the fog switch are carried over the second reset.
  const int defaultLight = t.defaultLight;
  const int32_t fogEnable = t.fogEnable;
  Transform_ResetState();
  t.defaultLight = defaultLight;
  t.fogEnable = fogEnable;
  // Repeated because the reset came after the viewport call inside DrawState_SetArea.
  Transform_Set2DViewport(s.area.left, s.area.top, s.area.right, s.area.bottom);
  s.dirty = 1;
  return 0;
}

// Removes the deletion hook only while it is still the one set at the start, and drops the
// pointers to images, which may be freed from here on. DrawState_SetTarget then refuses until the
// next DrawState_Initialize.
int DrawState_Terminate() {
  Light_DeleteAll();
  if (GraphicsLayer.setDrawTarget == DrawState_SetTarget) GraphicsLayer.setDrawTarget = nullptr;
  GraphicsBlendGraph = -1;
  DrawStateRecord.softTarget = nullptr;
  DrawStateRecord.softBlendImage = nullptr;
  softDamage = {};
  DrawStateRecord.initialised = 0;
  return 0;
}

}  // namespace DaDor
