// What the GPU back ends' devices share beside the 2D drawing, without a GL
// call of their own: the window's GL context (opened, described, its swap
// interval), the start a reset makes the device again with, the
// maximum-brightness volume's texels, and the front end's reads of the
// draw target (a dot, a mapped rectangle), fills of drawable graphs and
// releases of texture sets, written once in GpuDeviceBackend. A back end
// derives from it and gives it what needs its device: the source a read
// goes to, the read itself, the clear of a piece and the release of a
// piece's objects.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/graphics/backend.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/vertex_buffer.h"
#include "platform/gpu.h"

namespace DaDor {

// A colour 0x..RRGGBB as red, green and blue 0..1, with `alpha`.
void GpuColour_Floats(uint32_t rgb, float alpha, float out[4]);

// What the device description adds for a context whose driver does not
// report a reset (a lost device then cannot be detected).
inline constexpr const char* kGpuNoResetNotification = " (no reset notification: a device loss cannot be detected)";

// The first texture piece of a graph's set; null without a graph, a set or
// a piece.
const GRAPHTEXPIECE* GpuGraph_FirstPiece(const GRAPHRECORD* graph);

// The texels of the maximum-brightness volume: side x side x side RGBA
// dots, x fastest, each the colour (2x, 2y, 2z) at its greatest brightness
// (white in the 8 x 8 x 8 corner nearest black). False, logged, when the
// memory cannot be had.
bool GpuVolume_MaxBrightnessTexels(int side, std::vector<uint8_t>* texels);

// The screen drawn straight into the window (both back ends draw it there
// while the window shows it at its own size and a swap keeps the back
// buffer). Where it lies there: its top-left dot in the drawable of its
// size, and the colour of the margins around it (0 without margins).
struct WindowSpot {
  int left = 0, top = 0, drawableWidth = 0, drawableHeight = 0;
  uint32_t marginRgb = 0;
  bool operator==(const WindowSpot&) const = default;
};

class DeviceObjectLedger;

class GpuDeviceBackend : public Gpu2DBackend {
 public:
  // `ledger`: the back end's call layer's (its gate serves the flush).
  GpuDeviceBackend(int batchCapacity, DeviceObjectLedger& ledger) : Gpu2DBackend(batchCapacity), ledger_(ledger) {}

  const char* DeviceDescription() override { return description_.c_str(); }
  int IsReady() override { return context_ ? 1 : 0; }
  // A GL window has no dialog-box mode: a dialog shows over it as it is.
  int SetDialogBoxMode(int) override { return 0; }
  // A GL device's programs end with it (EndDevice); nothing outlives the
  // shader records before that.
  int TerminateShaders() override { return 0; }
  // GL lives on the thread that owns the context: a loader worker's
  // creation (with the clears of the new textures and the release of a
  // failed one) and fill run on the main thread, the worker waiting.
  int CreateTextures(const TextureCreation& creation) final;
  // A release off the context's thread (a plain thread's: the table hands
  // a loader worker's to the main thread) leaves the pieces' objects for
  // the context's thread (HandOverRelease), never leaked.
  int ReleaseTextures(GRAPHTEXSET* set) override;

  // The context's thread is where the device's calls run (the table's
  // gate, DeviceBackend::OnDeviceThread); without a context, anywhere (a
  // call then answers that there is no device).
  bool OnDeviceThread() override { return !context_ || context_->onOwnThread(); }
  // Before each outermost call of the table: what other threads handed
  // over, when anything is (two flags read: a frame's calls of the table
  // run into the thousands, a glyph's draw being one).
  void ServeHandedOver() override {
    if (anyHandedOver_.load() || ShadersQueued()) ReleaseHandedOver();
  }
  // A call of the table from another thread: through the call layer's gate
  // (a loader worker's handed to the main thread, any other refused).
  int RunOffDeviceThread(const char* call, int onWorker, const std::function<int()>& fn) override;
  // A vertex or index buffer's device copy goes with its handle; off the
  // context's thread (a plain thread's deletion) it waits for that thread
  // (HandOverRelease), which alone edits the table of buffers.
  int ReleaseBufferHandle(GraphBufferRecord* buffer) final;
  int FillGraph(const GraphFill& fill) final;
  uint32_t GetDotColor(const DotRead& dot) override;
  // One mapping at a time: a second before the unmap is refused. The dots
  // are read once and kept until the unmap.
  int MapDrawTarget(const DrawTargetMap& map) override;
  int UnmapDrawTarget() override {
    Unmap();
    return 0;
  }
  // The present, one for both back ends: the frame placed as the software
  // present places it, drawn straight into the window while it is shown
  // at its own size and a swap keeps the back buffer, else drawn from the
  // screen texture (the margins cleared where it leaves some); only the
  // part that changed where the window lacks no more; the screen moved
  // between the window and its texture as the window allows. The back end
  // gives the primitives below.
  int PresentFrame(const FramePresent& present) final;
  // The damage clip, held here: what was queued goes out first under the
  // clip it was queued under; the screen (a screen code) or a graph drawn
  // as one piece (-1 for any other, or without a device); null ends it.
  // Off the context's thread refused (-1, logged once), the clip as it was.
  int SetDamageClip(int graph, const GraphRect* rect) final;
  // Passes the call layer's gate: a loader worker's flush is carried out on
  // the main thread, the worker waiting; one from any other thread is
  // refused (-1), and the batch waits for the next flush. Without a device
  // there is nothing to draw with.
  int FlushBatch(int onWorker) override;

 protected:
  bool HasDevice() const final { return context_ != nullptr; }
  // The clip while it holds for the draw target.
  bool DamageOfTarget(GraphRect* rect) const final;
  // The clip the call layer scissors the draws with.
  const GpuDamageClip& DamageClip() const { return damage_; }
  // A draw source that goes ends a clip on it.
  void ForgetDamageTarget(const void* target) {
    if (target && damage_.target == target) damage_ = {};
  }

  // What the back end gives. A source is the back end's own object that a
  // read names (its texture or view): the draw target's (null without
  // one), the screen's, or that of a piece a mapping names (null when the
  // piece, face or level cannot be read).
  virtual const void* DrawTargetSource() const = 0;
  virtual const void* ScreenSource() const = 0;
  virtual const void* MappedPieceSource(const DrawTargetMap& map, const GRAPHTEXPIECE* piece) = 0;
  // The draw source of a drawable piece (its level 0, face 0, as a draw
  // target); null when it cannot be drawn into.
  virtual const void* PieceDrawSource(const GRAPHTEXPIECE* piece) = 0;
  // Reads a rectangle of a source as 0xAARRGGBB dots, rows from the top;
  // 0 or -1.
  virtual int ReadSource(const void* source, int x, int y, int width, int height, uint32_t* argb) = 0;
  // Clears a drawable piece's texture to a colour (0..1 each): the
  // rectangle `rect` of it (texels, right and bottom exclusive), or the
  // whole texture when it is null; a piece without objects is passed over.
  virtual void ClearPiece(const GRAPHTEXPIECE* piece, const float rgba[4], const GraphRect* rect) = 0;
  // Releases a piece's objects (on the main thread for a worker's call).
  virtual void ReleasePiece(GRAPHTEXPIECE* piece, int onWorker) = 0;
  // Makes the textures of every piece of a set (on the context's thread);
  // a failure releases what was made.
  virtual int MakeTextures(GRAPHTEXSET* set) = 0;
  // The objects of shaders released off the context's thread (the shader
  // module keeps them), released on it.
  virtual void ReleaseQueuedShaders() {}
  // Whether any are queued.
  virtual bool ShadersQueued() const { return false; }
  // Releases a buffer object (a vertex or index buffer's device copy).
  virtual void ReleaseBufferObject(uint32_t name) = 0;

  // The present's primitives. The frame's start: what is queued goes out;
  // -1 when the device is lost (the frame is lost, the loss check makes
  // the device again).
  virtual int BeginPresent() = 0;
  // The window's drawable has this size now (at every present of a frame).
  virtual void FollowDrawable(int /*drawableWidth*/, int /*drawableHeight*/) {}
  // The screen texture's size.
  virtual void ScreenTextureSize(int* width, int* height) const = 0;
  // Moves the screen between its texture and the window's framebuffer
  // (`direct_` follows). `carry`: the picture goes with it.
  virtual void SwitchScreen(bool toWindow, bool carry) = 0;
  // Tells the call layer where the screen lies in the window.
  virtual void PlaceWindow(const WindowSpot& spot) = 0;
  // Around the present's own draws into the window (the margins' clear and
  // the screen quad), whether or not there are any.
  virtual void OpenWindowDraws(int /*drawableWidth*/, int /*drawableHeight*/) {}
  virtual void CloseWindowDraws() {}
  // Clears the whole window to a colour (0..1 each).
  virtual void ClearWindow(const float rgba[4]) = 0;
  // Draws `src` of the screen texture into `dest` of the window (both rows
  // from the top; the drawable `drawableWidth` x `drawableHeight`): with
  // `nearest`, shown larger each dot from the nearest and shown smaller each
  // the mean of the area it covers, else bilinear; with `part`, only the
  // window's dots inside it are written.
  virtual void DrawScreenQuad(const GraphRect& src, const GraphRect& dest, int drawableWidth, int drawableHeight,
                              bool nearest, const GraphRect* part) = 0;
  // A partly transparent window takes its shape from the frame.
  virtual void ShapeLayeredWindow(const FramePresent& present) = 0;
  // The window target's first dot, read and written (the swap probe).
  virtual bool ReadWindowDot(uint32_t* argb) = 0;
  virtual void WriteWindowDot(uint32_t argb) = 0;
  // Reports the errors the frame's calls left.
  virtual void TakeFrameErrors() = 0;
  // Around the frame's show (a swap or a part shown without one).
  virtual void BeforeShow() {}
  virtual void AfterShow(const FramePresent& /*present*/) {}

  // Opens the window's GL context of `profile`, logged as `opening` and its
  // outcome, and describes the device ("OpenGL <version>, <renderer>",
  // logged; where the driver does not report a reset, the description says
  // so and a line says a loss cannot be detected); the renderer comes back.
  // -1 (logged) when no context is made.
  int OpenContext(platform::GlProfile profile, const char16_t* opening, std::string* renderer);
  // Forgets the context and what was said of it.
  void CloseContext();
  // The device-loss capability: 1 where a loss can be seen (the driver
  // reports a reset of the context), 0 where it cannot, so the front end
  // does not ask about one.
  int LossCanBeSeen() const { return context_ && context_->reportsReset() ? 1 : 0; }
  // Presents wait for the vertical blank or not; set only when it changes.
  void SetSwapInterval(bool waitVBlank);

  // Part presents: a frame shown without a swap, through the system's copy
  // of a part of the back buffer into the window (which leaves the back
  // buffer as it is). Usable where the system offers it, no vertical blank
  // paces the swaps (a part present never waits) and the window is no
  // layered one.
  //
  // The part of the window a present that places the screen's `src` at
  // `dest` (window dots, rows from the top) has to draw and show again:
  // true, with *part, where the present's change
  // (FramePresent::change) is all the window lacks: part presents
  // are usable, the window shows the back buffer whole (ShowsBackBuffer)
  // and the drawable kept its size. `exact`: the screen is the back buffer
  // itself, dot for dot; else the part takes in every dot whose sample can
  // reach the change (a dot more each way; bilinear: a screen dot more).
  bool PartPresentsUsable(const FramePresent& present);
  bool ChangedPartOfWindow(const FramePresent& present, const GraphRect& src, const GraphRect& dest, bool exact,
                           int drawableWidth, int drawableHeight, GraphRect* part);
  // Shows `part` of the back buffer (null: the whole drawable, for a frame
  // drawn whole) without a swap where part presents are usable; true when
  // shown (the frame needs no swap). The window then shows the back buffer
  // whole where it did before, or after a whole one.
  bool PresentWithoutSwap(const FramePresent& present, const GraphRect* part, int drawableWidth, int drawableHeight);
  // A drawable whose size changed since the last present: its buffers,
  // cleared to the margins' colour, are swapped once, so that the driver
  // gives them the window's new size before the frame is drawn.
  void SettleDrawable(int drawableWidth, int drawableHeight, uint32_t marginRgb);
  // After a swap: whether the window now shows the whole back buffer, as
  // the back buffer still holds it (a swap that keeps its picture, nothing
  // drawn into it since; false after a swap that loses it, or one whose
  // shown frame differs from what the back buffer keeps).
  void ShowsBackBuffer(bool shows, int drawableWidth, int drawableHeight) {
    windowShowsBack_ = shows;
    shownWidth_ = drawableWidth;
    shownHeight_ = drawableHeight;
  }

  // At a present: whether the drawable has the size it had at the last
  // present (a drawable that changed size may take it only at this swap,
  // losing what was drawn into it before); this present's size is noted.
  bool DrawableSteady(int drawableWidth, int drawableHeight) {
    const bool steady = drawableWidth == lastDrawableWidth_ && drawableHeight == lastDrawableHeight_;
    lastDrawableWidth_ = drawableWidth;
    lastDrawableHeight_ = drawableHeight;
    return steady;
  }
  // The size the drawable's buffers were made at (a device start), or 0 x 0.
  void NoteDrawable(int drawableWidth, int drawableHeight) {
    lastDrawableWidth_ = drawableWidth;
    lastDrawableHeight_ = drawableHeight;
  }
  // The texture path cleared the window's margins in `rgb`; whether the
  // margins a frame shown at `spot` needs are there (none, or cleared in
  // its colour). Forget: at the device's end.
  void MarginsCleared(uint32_t rgb) {
    marginsCleared_ = true;
    marginRgbCleared_ = rgb;
  }
  bool MarginsShown(bool margins, uint32_t rgb) const {
    return !margins || (marginsCleared_ && marginRgbCleared_ == rgb);
  }
  void ForgetWindowSpot() {
    NoteDrawable(0, 0);
    marginsCleared_ = false;
    direct_ = windowUsable_ = false;
    windowSpot_ = {};
  }
  // Puts the screen where `spot` says in the window (not while the screen
  // is drawn into the window: it moves to its texture first).
  void PlaceWindowScreen(const WindowSpot& spot) {
    if (direct_) return;
    windowSpot_ = spot;
    PlaceWindow(spot);
  }

  // The probe of whether a swap keeps the back buffer's picture: before
  // the swap, the frame's first dot in the back buffer is changed in its
  // lowest bit (a different channel at each probe, so that an older buffer
  // cannot show the mark of an earlier one); after the swap the back buffer
  // shows that mark only when it still holds the frame just shown. The dot
  // is then put back. Two probes in a row make it sure; one miss ends the
  // probing for the device's life (ForgetProbes: a new device).
  static constexpr int kProbesNeeded = 2;
  bool SwapKeepsPicture() const { return probesPassed_ >= kProbesNeeded || context_->swapKeepsPicture(); }
  void ForgetProbes() {
    probesPassed_ = 0;
    probeFailed_ = false;
  }

  // The start a reset makes the device again with: the mode the reset asks
  // for, the rest as the device was started.
  DeviceStart StartForReset(const DeviceReset& reset) const;
  // Logs the screen's mode as the start makes its target.
  void LogScreenMode() const;

  // The graph a transfer writes to (null without a set), once the queued
  // vertices went out (a worker's transfer leaves them queued).
  GRAPHRECORD* TransferGraph(const ImageTransfer& t);
  // The mapping's dots go.
  void Unmap();

  DeviceStart start_{};
  GraphicsDeviceCaps caps_{};
  // A release made off the context's thread (the objects of a handle a
  // plain thread deleted): `release` waits for the context's thread, which
  // carries it out before the table's next call there, at its next flush,
  // present or release, or at the device's end, in the order they came.
  // `release` edits the back end's records itself, there: nothing of them
  // is touched on the calling thread.
  void HandOverRelease(std::function<void()> release);
  // Carries out the releases handed over, and those of shaders; on the
  // context's thread only (elsewhere nothing happens). The device's end
  // calls it before anything goes.
  void ReleaseHandedOver();
  // The buffer handles with a device copy, each with its object's name (a
  // handle deleted off the context's thread is gone before its release
  // comes here, so the name, not the record, finds its entry).
  static uint32_t BufferObjectOf(const GraphBufferRecord* b) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b->deviceBuffer));
  }
  // A buffer handle got its device copy `name`.
  void NoteDeviceBuffer(GraphBufferRecord* b, uint32_t name) {
    b->deviceBuffer = reinterpret_cast<void*>(static_cast<uintptr_t>(name));
    deviceBuffers_.push_back({b, name});
  }
  // The handles with device copies (a reset makes them again).
  std::vector<GraphBufferRecord*> BuffersWithDeviceCopies() const;
  // Every device copy goes (the device's end); the handles keep their
  // main-memory copies.
  void ReleaseDeviceBuffers();

  // The draw target's graph went while it was the target (its release came
  // from another thread, whose move of the target to the screen the device
  // refused): the screen takes its place as the front end's move to the
  // screen left it: the whole screen the draw area, no alpha channel. The
  // back end has bound the screen; this is what the shared 2D keeps.
  void TargetFellToScreen() {
    drawArea_ = GraphRect{0, 0, start_.screenWidth, start_.screenHeight};
    targetAlpha_ = 0;
  }

  std::unique_ptr<platform::GpuContext> context_;
  // Something of the device was made (its end has work to do).
  bool anythingMade_ = false;
  // The window's framebuffer can stand for the screen, and does now; where
  // the screen lies in it then.
  bool windowUsable_ = false;
  bool direct_ = false;
  WindowSpot windowSpot_{};

 private:
  DeviceObjectLedger& ledger_;
  GpuDamageClip damage_;
  std::string description_;
  int swapInterval_ = -1;
  bool swapPaced_ = false;  // the driver took the wait for the vertical blank
  // The window shows the back buffer's whole picture (PresentChangedPart).
  bool windowShowsBack_ = false;
  int shownWidth_ = 0, shownHeight_ = 0;                // the drawable's size then
  int lastDrawableWidth_ = 0, lastDrawableHeight_ = 0;  // DrawableSteady
  bool marginsCleared_ = false;                         // MarginsCleared
  uint32_t marginRgbCleared_ = 0;
  std::vector<uint32_t> mappedDots_;
  bool mapped_ = false;
  int probesPassed_ = 0;
  bool probeFailed_ = false;
  uint32_t probeDot_ = 0, probeMark_ = 0;

  bool MarkForProbe();
  void ReadProbe();

  struct DeviceBuffer {
    GraphBufferRecord* record;
    uint32_t name;
  };
  std::vector<DeviceBuffer> deviceBuffers_;
  // The releases waiting for the context's thread (HandOverRelease).
  std::mutex handedOverLock_;
  std::vector<std::function<void()>> handedOver_;
  std::atomic<bool> anyHandedOver_{false};
};

}  // namespace DaDor
