#include "lib/graphics/backends/gpu_device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "lib/base/async_load.h"
#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gpu_present.h"
#include "lib/graphics/device_object_ledger.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/max_brightness.h"
#include "lib/graphics/present.h"
#include "lib/image/base_image.h"
#include "lib/image/color_format.h"

namespace DaDor {

void GpuColour_Floats(uint32_t rgb, float alpha, float out[4]) {
  out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
  out[3] = alpha;
}

const GRAPHTEXPIECE* GpuGraph_FirstPiece(const GRAPHRECORD* graph) {
  return graph && graph->texSet && graph->texSet->pieceCount > 0 ? &graph->texSet->pieces[0] : nullptr;
}

bool GpuVolume_MaxBrightnessTexels(int side, std::vector<uint8_t>* texels) {
  try {
    texels->assign(static_cast<size_t>(side) * side * side * 4, 0);
  } catch (const std::bad_alloc&) {
    Log_AddTextWide(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
    return false;
  }
  uint8_t* p = texels->data();
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x, p += 4) {
        if (x < 8 && y < 8 && z < 8)
          p[0] = p[1] = p[2] = 255;
        else
          Color_ToMaxBrightness(x * 2, y * 2, z * 2, &p[0], &p[1], &p[2]);
        p[3] = 255;
      }
  return true;
}

// ---------------------------------------------------------------- the window's context

int GpuDeviceBackend::OpenContext(platform::GlProfile profile, const char16_t* opening, std::string* renderer) {
  Log_AddTextWide(opening);
  std::string why;
  context_ = platform::gpuBackend().createContext(profile, &why);
  if (!context_) {
    Log_FormatWide(u"失敗 (%s)", why.c_str());
    return -1;
  }
  Log_AddTextWide(u"成功\n");
  *renderer = context_->renderer();
  // A software rasteriser the chain does not take: the context goes before
  // anything is built on it.
  if (GraphicsBackend_RefusesRenderer(*renderer)) {
    CloseContext();
    return -1;
  }
  description_ = "OpenGL " + context_->version() + ", " + *renderer;
  // A driver that does not say when it loses the context leaves a lost
  // device unseen: the device says so, once at its start.
  const bool resetSeen = context_->reportsReset();
  if (!resetSeen) description_ += kGpuNoResetNotification;
  Log_FormatWide(u"Graphics Device:%s", description_.c_str());
  if (!resetSeen) Log_AddTextWide(u"ドライバーがリセットを通知しないため、デバイスのロストを検出できません\n");
  return 0;
}

void GpuDeviceBackend::CloseContext() {
  context_.reset();
  damage_ = {};
  anythingMade_ = false;
  description_.clear();
  swapInterval_ = -1;
  swapPaced_ = false;
  windowShowsBack_ = false;
}

int GpuDeviceBackend::SetDamageClip(int graph, const GraphRect* rect) {
  // The clip is the call layer's to scissor with: set on the context's
  // thread only (elsewhere refused, nothing changed).
  if (context_ && !ledger_.OnContextThread(__func__)) return -1;
  // What was queued before goes out under the clip it was queued under.
  if (context_) FlushNow();
  if (!rect) {
    damage_ = {};
    return 0;
  }
  if (!context_) return -1;
  const void* target = ScreenSource();
  if (graph >= 0) {
    // A graph drawn as one piece only (the screen's is).
    const GRAPHRECORD* record = GraphHandle_GetRecord(graph, 0);
    if (!record || !record->texSet || record->texSet->pieceCount != 1) return -1;
    target = PieceDrawSource(GpuGraph_FirstPiece(record));
    if (!target) return -1;
  }
  damage_ = {target, *rect};
  return 0;
}

bool GpuDeviceBackend::DamageOfTarget(GraphRect* rect) const {
  if (!damage_.target || damage_.target != DrawTargetSource()) return false;
  *rect = damage_.rect;
  return true;
}

int GpuDeviceBackend::RunOffDeviceThread(const char* call, int onWorker, const std::function<int()>& fn) {
  return ledger_.RunOnContextThread(call, onWorker, fn);
}

int GpuDeviceBackend::FlushBatch(int onWorker) {
  return ledger_.RunOnContextThread("FlushBatch", onWorker, [this] {
    if (!context_) return -1;
    const int flushed = FlushNow();
    ReleaseHandedOver();
    return flushed;
  });
}

void GpuDeviceBackend::SetSwapInterval(bool waitVBlank) {
  const int wanted = waitVBlank ? 1 : 0;
  if (!context_ || swapInterval_ == wanted) return;
  const bool taken = context_->setSwapInterval(wanted);
  swapInterval_ = wanted;
  swapPaced_ = wanted == 1 && taken;
}

bool GpuDeviceBackend::PartPresentsUsable(const FramePresent& present) {
  // A swap that waits for the vertical blank paces the frames (and does
  // not tear): it stays, whatever it costs. ZORBE_GL_NO_PART_PRESENT swaps
  // every frame whole (to compare).
  return context_ && !present.layered && !swapPaced_ && !LibraryOptions_Get().glNoPartPresent &&
         context_->offersRegionPresent();
}

bool GpuDeviceBackend::ChangedPartOfWindow(const FramePresent& present, const GraphRect& src, const GraphRect& dest,
                                           bool exact, int drawableWidth, int drawableHeight, GraphRect* part) {
  if (!present.change || !windowShowsBack_ || drawableWidth != shownWidth_ || drawableHeight != shownHeight_ ||
      src.right <= src.left || src.bottom <= src.top || !PartPresentsUsable(present))
    return false;
  GraphRect c = *present.change;
  const bool shrunk = dest.right - dest.left < src.right - src.left || dest.bottom - dest.top < src.bottom - src.top;
  if (!exact && (!present.nearest || shrunk)) {
    // A bilinear sample reads the screen dot beside it (and so may a
    // shrinking one, whose area reaches into it).
    c = GraphRect{c.left - 1, c.top - 1, c.right + 1, c.bottom + 1};
  }
  c.left = std::max(c.left, src.left);
  c.top = std::max(c.top, src.top);
  c.right = std::min(c.right, src.right);
  c.bottom = std::min(c.bottom, src.bottom);
  if (c.right <= c.left || c.bottom <= c.top) {
    // Nothing of the change is in the picture.
    *part = GraphRect{0, 0, 0, 0};
    return true;
  }
  // From the screen's dots to the window's: whole dots, rounded outwards
  // (the change lies inside the source now: every offset is 0 or more).
  const int64_t sw = src.right - src.left, sh = src.bottom - src.top;
  const int64_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  auto down = [](int64_t a, int64_t b) { return static_cast<int>(a / b); };
  auto up = [](int64_t a, int64_t b) { return static_cast<int>((a + b - 1) / b); };
  const int margin = exact ? 0 : 1;
  GraphRect p{
      dest.left + down((c.left - src.left) * dw, sw) - margin, dest.top + down((c.top - src.top) * dh, sh) - margin,
      dest.left + up((c.right - src.left) * dw, sw) + margin, dest.top + up((c.bottom - src.top) * dh, sh) + margin};
  p.left = std::max({p.left, dest.left, 0});
  p.top = std::max({p.top, dest.top, 0});
  p.right = std::min({p.right, dest.right, drawableWidth});
  p.bottom = std::min({p.bottom, dest.bottom, drawableHeight});
  if (p.right <= p.left || p.bottom <= p.top) p = GraphRect{0, 0, 0, 0};
  *part = p;
  return true;
}

bool GpuDeviceBackend::PresentWithoutSwap(const FramePresent& present, const GraphRect* part, int drawableWidth,
                                          int drawableHeight) {
  if (!PartPresentsUsable(present)) return false;
  if (part && (part->right <= part->left || part->bottom <= part->top)) return true;  // nothing new to show
  const GraphRect whole{0, 0, drawableWidth, drawableHeight};
  const GraphRect& r = part ? *part : whole;
  if (!context_->presentRegion(r.left, drawableHeight - r.bottom, r.right - r.left, r.bottom - r.top)) return false;
  if (!part) ShowsBackBuffer(true, drawableWidth, drawableHeight);
  return true;
}

// ---------------------------------------------------------------- the present

void GpuDeviceBackend::SettleDrawable(int drawableWidth, int drawableHeight, uint32_t marginRgb) {
  OpenWindowDraws(drawableWidth, drawableHeight);
  float margin[4];
  GpuColour_Floats(marginRgb, 0.0f, margin);
  ClearWindow(margin);
  CloseWindowDraws();
  context_->swap();
  // Nothing of the frames before is in the new buffers.
  ShowsBackBuffer(false, 0, 0);
  marginsCleared_ = false;
}

int GpuDeviceBackend::PresentFrame(const FramePresent& present) {
  // Off the context's thread the frame is refused before anything of it
  // (the batch stays queued for the context's thread).
  if (!context_ || !context_->onOwnThread() || BeginPresent() != 0) return -1;
  ReleaseHandedOver();
  int cw = 0, ch = 0;
  context_->drawableSize(&cw, &ch);
  if (cw <= 0 || ch <= 0) return 0;  // a minimised window shows nothing
  FollowDrawable(cw, ch);
  SetSwapInterval(present.waitVBlank != 0);
  int tw = 0, th = 0;
  ScreenTextureSize(&tw, &th);
  const GpuPresentPlan plan = GpuPresent_Plan(present.placement, cw, ch, tw, th);
  // Where the window shows the screen at its own size, the screen may be
  // drawn straight into it there (the margins around it stay as a frame
  // placed from the texture cleared them).
  const bool unscaled = GpuPresent_Unscaled(plan, tw, th);
  // A drawable that changed size since the last present may take its new
  // size only at this swap, losing what is drawn into it before: the
  // screen goes into it, and its swaps are probed, once a present has
  // shown a frame at that size.
  const bool sizeKnown = lastDrawableWidth_ > 0 && lastDrawableHeight_ > 0;
  const bool steady = DrawableSteady(cw, ch);
  const WindowSpot spot{plan.dest.left, plan.dest.top, cw, ch, plan.clearMargins ? present.marginRgb : 0};
  // A frame drawn into the window that is not to be shown there as it was
  // drawn (the window or its margins changed meanwhile) goes to the screen
  // texture and is placed from there as every other frame is.
  if (direct_ && !(unscaled && spot == windowSpot_)) SwitchScreen(false, true);
  // A driver may give the window's buffers its new size only at a swap
  // (Mesa's software one does): a frame placed for the new size but drawn
  // into the old buffers shows off its place (144 dots low back in a
  // window from the full screen) or not at all, and stays so while the
  // game's picture is still. The old buffers are shown cleared first, so
  // that this frame is drawn, and shown whole, at the size it is placed for.
  if (!steady && sizeKnown) SettleDrawable(cw, ch, present.marginRgb);
  if (!direct_ && unscaled) PlaceWindowScreen(spot);
  // Where the window lacks only the part of the frame that changed, only
  // that part is placed and shown.
  GraphRect part{};
  const bool inPart = plan.shown && ChangedPartOfWindow(present, plan.src, plan.dest, direct_, cw, ch, &part);
  // The screen drawn into the window itself leaves nothing to draw there:
  // the draws' state stays as they left it for the next frame's.
  if (!direct_) {
    OpenWindowDraws(cw, ch);
    // The margins are cleared only where the frame leaves some.
    if (plan.clearMargins && !inPart) {
      float margin[4];
      GpuColour_Floats(present.marginRgb, 0.0f, margin);
      ClearWindow(margin);
      MarginsCleared(present.marginRgb);
    }
    if (plan.shown && (!inPart || part.right > part.left))
      DrawScreenQuad(plan.src, plan.dest, cw, ch, present.nearest != 0, inPart ? &part : nullptr);
    CloseWindowDraws();
  }
  if (present.layered) ShapeLayeredWindow(present);
  // Where the system does not say whether a swap keeps the back buffer,
  // a frame shown at its own size asks the back buffer itself.
  const bool probing =
      !direct_ && unscaled && steady && windowUsable_ && !present.layered && !SwapKeepsPicture() && MarkForProbe();
  // An error left by the frame's calls is reported, and the frame still
  // shows: a frame lost to it every time would freeze the window.
  TakeFrameErrors();
  // A window waiting for this first frame shows now, with the frame drawn.
  Window_ShowBeforeFrame();
  BeforeShow();
  // The part alone, where the system can show a part (that never waits
  // for the blank); a frame placed from the texture whole that way too
  // (the back buffer then keeps it, whatever a swap would do).
  const bool swapless =
      !probing && (inPart || !direct_) && PresentWithoutSwap(present, inPart ? &part : nullptr, cw, ch);
  if (!swapless && !context_->swap()) return -1;
  AfterShow(present);
  if (!swapless) {
    if (probing) ReadProbe();
    // The probe's mark was shown, and is gone from the back buffer.
    ShowsBackBuffer(SwapKeepsPicture() && !probing, cw, ch);
  }
  const bool kept = swapless || SwapKeepsPicture();
  if (direct_ && !kept) {
    // The back buffer no longer holds the frame: the screen goes back to
    // its texture (it keeps the last frame that was drawn there), for good.
    Log_AddTextWide(u"バックバッファの内容が保持されないため、画面をテクスチャに描画します\n");
    // What the texture holds is older than the frame shown.
    Screen_ForgetShownFrame();
    windowUsable_ = false;
    SwitchScreen(false, false);
  } else if (!direct_ && kept && unscaled && steady && windowUsable_ &&
             MarginsShown(plan.clearMargins, present.marginRgb)) {
    // The back buffer holds the screen at its own size: the next frame is
    // drawn into it in place of the texture.
    SwitchScreen(true, false);
  }
  return 0;
}

bool GpuDeviceBackend::MarkForProbe() {
  if (probeFailed_ || !ReadWindowDot(&probeDot_)) return false;
  probeMark_ = probeDot_ ^ (1u << (8 * (probesPassed_ % 3)));
  WriteWindowDot(probeMark_);
  return true;
}

void GpuDeviceBackend::ReadProbe() {
  uint32_t shown = 0;
  if (ReadWindowDot(&shown) && shown == probeMark_) {
    ++probesPassed_;
    WriteWindowDot(probeDot_);
  } else {
    probeFailed_ = true;
    Log_AddTextWide(u"スワップ後のバックバッファの内容は保持されません\n");
  }
}

DeviceStart GpuDeviceBackend::StartForReset(const DeviceReset& reset) const {
  DeviceStart start = start_;
  start.screenWidth = reset.screenWidth;
  start.screenHeight = reset.screenHeight;
  start.colorBits = reset.colorBits;
  start.refreshRate = reset.refreshRate;
  start.windowMode = reset.windowMode;
  start.waitVBlank = reset.waitVBlank;
  return start;
}

void GpuDeviceBackend::LogScreenMode() const {
  if (start_.windowMode)
    Log_FormatWide(u"[ウインドウモード %dx%d]", start_.screenWidth, start_.screenHeight);
  else
    Log_FormatWide(u"[フルスクリーンモード %dx%d]", start_.screenWidth, start_.screenHeight);
}

// ---------------------------------------------------------------- textures

int GpuDeviceBackend::ReleaseTextures(GRAPHTEXSET* set) {
  if (!set) return 0;
  if (!OnDeviceThread()) {
    // The pieces' device data goes with the release (the set's own forgets
    // it at once: the set goes with its graph).
    for (int i = 0; i < set->pieceCount; ++i) {
      GRAPHDEVICEDATA* data = set->pieces[i].deviceData;
      if (!data || !data->object[0]) continue;
      struct Kept {
        GRAPHDEVICEDATA data;
        GRAPHTEXPIECE piece;
      };
      auto kept = std::make_shared<Kept>();
      kept->data = *data;
      kept->piece = set->pieces[i];
      kept->piece.deviceData = &kept->data;
      data->object[0] = nullptr;
      HandOverRelease([this, kept] { ReleasePiece(&kept->piece, 0); });
    }
    return 0;
  }
  FlushNow();
  ReleaseHandedOver();
  for (int i = 0; i < set->pieceCount; ++i) ReleasePiece(&set->pieces[i], 0);
  return 0;
}

void GpuDeviceBackend::HandOverRelease(std::function<void()> release) {
  const std::lock_guard<std::mutex> hold(handedOverLock_);
  handedOver_.push_back(std::move(release));
  anyHandedOver_.store(true);
}

void GpuDeviceBackend::ReleaseHandedOver() {
  if (context_ && !context_->onOwnThread()) return;
  ReleaseQueuedShaders();
  if (!anyHandedOver_.load()) return;
  std::vector<std::function<void()>> releases;
  {
    const std::lock_guard<std::mutex> hold(handedOverLock_);
    releases.swap(handedOver_);
    anyHandedOver_.store(false);
  }
  for (const auto& release : releases) release();
}

int GpuDeviceBackend::ReleaseBufferHandle(GraphBufferRecord* buffer) {
  if (!buffer || !buffer->deviceBuffer) return 0;
  const uint32_t name = BufferObjectOf(buffer);
  buffer->deviceBuffer = nullptr;
  auto release = [this, name] {
    std::erase_if(deviceBuffers_, [name](const DeviceBuffer& b) { return b.name == name; });
    if (context_) ReleaseBufferObject(name);
  };
  if (OnDeviceThread())
    release();
  else
    HandOverRelease(release);
  return 0;
}

std::vector<GraphBufferRecord*> GpuDeviceBackend::BuffersWithDeviceCopies() const {
  std::vector<GraphBufferRecord*> out;
  for (const DeviceBuffer& b : deviceBuffers_) out.push_back(b.record);
  return out;
}

void GpuDeviceBackend::ReleaseDeviceBuffers() {
  for (const DeviceBuffer& b : deviceBuffers_) {
    ReleaseBufferObject(b.name);
    b.record->deviceBuffer = nullptr;
  }
  deviceBuffers_.clear();
}

GRAPHRECORD* GpuDeviceBackend::TransferGraph(const ImageTransfer& t) {
  if (!context_ || !t.srcRect || !t.image) return nullptr;
  GRAPHRECORD* g = GraphHandle_GetRecord(t.graph, t.onWorker);
  if (!g || !g->texSet) return nullptr;
  if (!t.onWorker) FlushNow();
  return g;
}

int GpuDeviceBackend::CreateTextures(const TextureCreation& creation) {
  if (!context_ || !creation.set) return -1;
  return Device_RunOnMainThread(creation.onWorker, [&] { return MakeTextures(creation.set); });
}

int GpuDeviceBackend::FillGraph(const GraphFill& fill) {
  if (!context_) return -1;
  GRAPHRECORD* g = fill.graph;
  if (!g || !g->texSet || !g->texSet->format.drawable) return 2;
  if (fill.onWorker) {
    GraphFill onMain = fill;
    onMain.onWorker = 0;
    return Device_RunOnMainThread(1, [&] { return FillGraph(onMain); });
  }
  FlushNow();
  float rgba[4];
  GpuFill_Colour(fill, rgba);
  // A graph cut from a larger one fills only its own rectangle of each
  // piece; one that covers a piece's whole used part clears the texture.
  for (int i = 0; i < g->drawPieceCount; ++i) {
    const GRAPHDRAWPIECE& d = GraphRecord_DrawPieces(g)[i];
    if (!d.piece) continue;
    const bool whole = d.srcX <= 0 && d.srcY <= 0 && d.srcX + d.width >= d.piece->usedWidth &&
                       d.srcY + d.height >= d.piece->usedHeight;
    const GraphRect part{d.srcX, d.srcY, d.srcX + d.width, d.srcY + d.height};
    ClearPiece(d.piece, rgba, whole ? nullptr : &part);
  }
  return 0;
}

// ---------------------------------------------------------------- reads of the draw target

uint32_t GpuDeviceBackend::GetDotColor(const DotRead& dot) {
  const void* target = context_ ? DrawTargetSource() : nullptr;
  if (!target) return static_cast<uint32_t>(-1);
  FlushNow();
  uint32_t v = 0;
  if (ReadSource(target, dot.x, dot.y, 1, 1, &v) != 0) return static_cast<uint32_t>(-1);
  return v | 0xFF000000u;
}

int GpuDeviceBackend::MapDrawTarget(const DrawTargetMap& map) {
  if (!context_ || !map.rect || !map.out || mapped_) return -1;
  FlushNow();
  const void* source = ScreenSource();
  int originX = 0, originY = 0;
  if (map.graph) {
    const GRAPHTEXSET* set = map.graph->texSet;
    const int index = map.pieceIndex;
    if (!set || index < 0 || index >= set->pieceCount) return -1;
    source = MappedPieceSource(map, &set->pieces[index]);
    // A graph's rectangle is in graph dots: the graph's place in its set,
    // and the piece's place there, give its place in the piece.
    originX = map.graph->x - set->pieces[index].x;
    originY = map.graph->y - set->pieces[index].y;
  }
  if (!source) return -1;
  const GraphRect& r = *map.rect;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return -1;
  mappedDots_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  if (ReadSource(source, r.left + originX, r.top + originY, w, h, mappedDots_.data()) != 0) {
    Log_AddTextWide(u"描画対象バッファのロックに失敗しました\n");
    mappedDots_.clear();
    return -1;
  }
  std::memset(map.out, 0, sizeof *map.out);
  ColorFormat_SetArgb8(&map.out->format);
  map.out->width = w;
  map.out->height = h;
  map.out->pitch = w * 4;
  map.out->data = reinterpret_cast<uint8_t*>(mappedDots_.data());
  mapped_ = true;
  return 0;
}

void GpuDeviceBackend::Unmap() {
  // A screen's worth stays for the next mapping (the present reads the
  // screen back each frame it compares: memory handed back and asked for
  // again costs a page fault a page); a larger mapping goes.
  const size_t screenDots =
      static_cast<size_t>(std::max(0, start_.screenWidth)) * static_cast<size_t>(std::max(0, start_.screenHeight));
  mappedDots_.clear();
  if (mappedDots_.capacity() > screenDots) mappedDots_.shrink_to_fit();
  mapped_ = false;
}

}  // namespace DaDor
