#include "lib/graphics/backends/gl2/gl2_backend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_caps.h"
#include "lib/graphics/backends/gl2/gl2_constants.h"
#include "lib/graphics/backends/gl2/gl2_filters.h"
#include "lib/graphics/backends/gl2/gl2_formats.h"
#include "lib/graphics/backends/gl2/gl2_model3d.h"
#include "lib/graphics/backends/gl2/gl2_pieces.h"
#include "lib/graphics/backends/gl2/gl2_shader_store.h"
#include "lib/graphics/backends/gl2/gl2_shaders.h"
#include "lib/graphics/backends/gl2/gl2_state.h"
#include "lib/graphics/backends/gl2/gl2_transfer_cache.h"
#include "lib/graphics/backends/gpu_device.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/backends/gpu_filter_store.h"
#include "lib/graphics/backends/gpu_transfer.h"
#include "lib/graphics/device_object_ledger.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/transform.h"
#include "lib/graphics/vertex_buffer.h"
#include "lib/graphics/vertical_blank.h"
#include "lib/image/dxt.h"
#include "platform/clock.h"
#include "platform/gpu.h"

namespace DaDor {

namespace {

constexpr int kVolumeSide = 128;
constexpr int kGl2TargetSlots = 8;
// Vertices one draw call takes at most: the textured 2D array's 64 KiB.
constexpr int kBatchCapacity = 2340;
constexpr int kVertexStride = static_cast<int>(sizeof(GpuVertex2D));
// The most indices one draw call of a grid takes (its rows go out apart).
constexpr size_t kGridIndicesPerDraw = 1000;
// A swap that returns sooner than this did not wait for the blank.
constexpr uint64_t kUnpacedSwapUs = 500;

static_assert(GL_ZERO == 0 && GL_ONE == 1 && GL_SRC_COLOR == 0x0300 && GL_SRC_ALPHA == 0x0302 &&
              GL_ONE_MINUS_SRC_ALPHA == 0x0303 && GL_ONE_MINUS_DST_ALPHA == 0x0305 &&
              GL_ONE_MINUS_DST_COLOR == 0x0307 && GL_FUNC_ADD == 0x8006 && GL_FUNC_REVERSE_SUBTRACT == 0x800B);

// The blend table's row in GL terms.
Gl2BlendDesc BlendDescOf(int row) {
  const GpuBlendGl r = GpuBlend_Gl(row);
  return {r.enable, r.srcColor, r.destColor, r.colorOp, r.srcAlpha, r.destAlpha, r.alphaOp};
}

GLenum TopologyGl(GpuTopology topology) {
  switch (topology) {
    case GpuTopology::Points: return GL_POINTS;
    case GpuTopology::Lines: return GL_LINES;
    default: return GL_TRIANGLES;
  }
}

struct CopyVertex {
  float x, y, u, v;
};
struct FlatVertex {
  float x, y;
  uint8_t rgba[4];
};

using PieceObjects = Gl2PieceObjects;
PieceObjects* ObjectsOf(const GRAPHTEXPIECE* piece) { return Gl2_PieceObjects(piece); }

bool IsScreenCode(int target) { return target < 0; }

class Gl2Backend;
Gl2Backend* live = nullptr;       // the back end whose device is started
bool refuseFloatFormats = false;  // Gl2Backend_RefuseFloatFormats
bool powerOfTwoOnly = false;      // Gl2Backend_PowerOfTwoTexturesOnly
// Gl2Backend_RefuseScreenModes: the screen modes the device refuses.
std::function<bool(int width, int height, int colorBits)> refusedScreenModes;
Gl2Backend* restoring = nullptr;  // the back end in its restore, while it lives

class Gl2Backend final : public GpuDeviceBackend, public State3DBackend {
 public:
  Gl2Backend() : GpuDeviceBackend(kBatchCapacity, Gl2Api_Ledger()) {}
  State3DBackend* State3D() override { return this; }
  Model3DBackend* Model3D() override { return &model3D_; }

  ~Gl2Backend() override {
    if (restoring == this) restoring = nullptr;
    EndDevice();
  }

  // ---------------------------------------------------------------- device life

  int StartDevice(const DeviceStart& start, GraphicsDeviceCaps* caps) override {
    EndDevice();
    start_ = start;
    start_.taken = nullptr;
    if (StartSequence() != 0) {
      EndDevice();
      return -1;
    }
    if (start.taken)
      *start.taken = {start_.screenWidth, start_.screenHeight, start_.colorBits, start_.sampleCount,
                      start_.sampleQuality};
    loss_ = Gl2LossState::Active;
    // The constants start afresh with the library's own set active.
    constants_.Clear();
    constants_.SetDevice([this](ShaderConstKind kind, int start, const uint8_t* values, int count) {
      ConstantSink(kind, start, values, count);
    });
    constants_.Apply(1);
    // The 3D state starts at its defaults, in the library's constants.
    AttachState(true);
    *caps = caps_;
    return 0;
  }

  int EndDevice() override {
    // Until its objects are released the device stays the live one: what
    // draws beside it (the filters, the model path) releases its own
    // through its call layer.
    if (live == this) Gl2State_Detach();
    if (!context_ && !anythingMade_) {
      if (live == this) live = nullptr;
      return 0;
    }
    const bool current = context_ && context_->makeCurrent();
    ReleaseHandedOver();
    Unmap();
    ResetDrawing();
    // The model path's programs live on this context; the next device makes
    // them again on their first draw.
    model3D_.ReleasePrograms();
    if (context_) Gl2Fx_EndDevice(current);
    ForgetGlState();
    Gl2Shader_Release();
    // A reset keeps the caches' entries (their objects are made again).
    if (keepCacheEntries_) {
      surfaces_.ReleaseObjects();
      textures_.ReleaseObjects();
    } else {
      surfaces_.ReleaseAll(false);
      textures_.ReleaseAll(false);
      ShaderStore_Terminate();
    }
    // The buffers' device copies go with the context; a reset makes them
    // again from their main-memory copies.
    ReleaseDeviceBuffers();
    gl_->ReleaseTexture(std::exchange(volumeTexture_, nullptr));
    volumeTried_ = false;
    gl_->ReleaseProgram(std::exchange(colourProgram_, 0));
    gl_->ReleaseShader(Gl2Kind::FragmentShader, std::exchange(colourPs_, 0));
    gl_->ReleaseShader(Gl2Kind::VertexShader, std::exchange(colourVs_, 0));
    ReleaseShrinkProgram();
    gl_->ReleaseProgram(std::exchange(copyProgram_, 0));
    gl_->ReleaseShader(Gl2Kind::FragmentShader, std::exchange(copyPs_, 0));
    gl_->ReleaseShader(Gl2Kind::VertexShader, std::exchange(copyVs_, 0));
    gl_->ReleaseTexture(std::exchange(screenTexture_, nullptr));
    gl_->ReleaseDepthBuffer(std::exchange(depthBuffer_, 0));
    DDraw_Release();
    constants_.DropDevice();
    if (anythingMade_) Gl2Api_DumpObjectCounts();
    if (live == this) live = nullptr;
    gl_.reset();
    CloseContext();
    caps_ = {};
    drawTarget_ = nullptr;
    depthObjects_ = nullptr;
    ForgetWindowSpot();
    std::fill(extraTargets_, extraTargets_ + kGl2TargetSlots, nullptr);
    std::fill(attached_, attached_ + kGl2TargetSlots, nullptr);
    attachedOn_ = nullptr;
    attachedCount_ = 0;
    return 0;
  }

  int ResetDevice(const DeviceReset& reset) override {
    // A reset makes the whole device again on a new context.
    const DeviceStart start = StartForReset(reset);
    const bool newMode = reset.newMode != 0;
    // The buffer handles that had device copies get them back from their
    // main-memory copies, without the program uploading them again.
    const std::vector<GraphBufferRecord*> buffers = BuffersWithDeviceCopies();
    keepCacheEntries_ = true;
    EndDevice();
    keepCacheEntries_ = false;
    start_ = start;
    if (newMode) remeasure_ = true;
    // The device is made as at the start, the fall-back modes included: the
    // front end takes the mode it got.
    if (StartSequence() != 0) {
      EndDevice();
      return -1;
    }
    if (reset.taken) {
      reset.taken->screenWidth = start_.screenWidth;
      reset.taken->screenHeight = start_.screenHeight;
      reset.taken->colorBits = start_.colorBits;
    }
    surfaces_.RecreateObjects();
    textures_.RecreateObjects();
    for (GraphBufferRecord* b : buffers)
      if (b->data) UploadBuffer({b, 0, b->data, 0}, Handle_TypeOf(b->header.handle) == kHandleTypeIndexBuffer);
    // The constants and the 3D state survive: the new device gets what the
    // old one had.
    constants_.SetDevice([this](ShaderConstKind kind, int start, const uint8_t* values, int count) {
      ConstantSink(kind, start, values, count);
    });
    AttachState(false);
    Gl2State_Refresh();
    return 0;
  }

  // The present's primitives (GpuDeviceBackend::PresentFrame).
  int BeginPresent() override {
    FlushNow();
    if (loss_ == Gl2LossState::Restored) loss_ = Gl2LossState::Active;
    if (loss_ != Gl2LossState::Active || ContextWasReset()) return -1;  // the frame is lost
    return 0;
  }
  void ScreenTextureSize(int* width, int* height) const override {
    *width = screenTexture_->width;
    *height = screenTexture_->height;
  }
  void PlaceWindow(const WindowSpot& spot) override {
    gl_->SetWindowPlacement(&windowTarget_, spot.left, spot.top, spot.drawableWidth, spot.drawableHeight, false);
  }
  // The present draws into the whole window, in the plain state, outside
  // the state cache's record.
  void OpenWindowDraws(int drawableWidth, int drawableHeight) override {
    ForgetGlState();
    gl_->BindFramebuffer(0);
    gl_->PlainState();
    gl_->Viewport(0, 0, drawableWidth, drawableHeight);
  }
  void CloseWindowDraws() override { ForgetGlState(); }
  void ClearWindow(const float rgba[4]) override { gl_->ClearWindow(rgba); }
  void DrawScreenQuad(const GraphRect& src, const GraphRect& dest, int drawableWidth, int drawableHeight, bool nearest,
                      const GraphRect* part) override {
    if (part) gl_->ScissorWindowPart(*part, drawableHeight);
    const float tw = static_cast<float>(screenTexture_->width), th = static_cast<float>(screenTexture_->height);
    const float w = static_cast<float>(drawableWidth), h = static_cast<float>(drawableHeight);
    const float x1 = 2.0f * static_cast<float>(dest.left) / w - 1.0f;
    const float x2 = 2.0f * static_cast<float>(dest.right) / w - 1.0f;
    const float y1 = 1.0f - 2.0f * static_cast<float>(dest.top) / h;
    const float y2 = 1.0f - 2.0f * static_cast<float>(dest.bottom) / h;
    const float u1 = static_cast<float>(src.left) / tw, u2 = static_cast<float>(src.right) / tw;
    const float v1 = static_cast<float>(src.top) / th, v2 = static_cast<float>(src.bottom) / th;
    const CopyVertex quad[4] = {{x1, y1, u1, v1}, {x2, y1, u2, v1}, {x1, y2, u1, v2}, {x2, y2, u2, v2}};
    // Shown smaller, each window dot is the mean of the texels it covers
    // (a program of its own); where that cannot be made, linear at least.
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (nearest && (dw < sw || dh < sh)) {
      if (ShrinkProgram()) {
        const float shrink[4] = {tw, th, static_cast<float>(sw) / static_cast<float>(dw),
                                 static_cast<float>(sh) / static_cast<float>(dh)};
        gl_->UseProgram(shrinkProgram_);
        gl_->Uniform4f(shrinkUniform_, shrink, 1);
        CopyQuad(screenTexture_, quad, true, shrinkProgram_);
      } else {
        CopyQuad(screenTexture_, quad, false);
      }
    } else {
      CopyQuad(screenTexture_, quad, nearest);
    }
    gl_->PlainState();
  }
  // The window takes its shape from the frame at the vertical blank,
  // unless presents do not wait for it.
  void ShapeLayeredWindow(const FramePresent& present) override {
    if (present.waitVBlank) DDraw_WaitVerticalBlank();
    PresentLayeredShape(present.transRgb);
  }
  bool ReadWindowDot(uint32_t* argb) override {
    const bool read = gl_->ReadTarget(&windowTarget_, 0, 0, 1, 1, argb) == 0;
    ForgetGlState();
    return read;
  }
  void WriteWindowDot(uint32_t argb) override {
    float rgba[4];
    GpuColour_Floats(argb, static_cast<float>(argb >> 24) / 255.0f, rgba);
    gl_->ClearTargetRect(&windowTarget_, rgba, 0, 0, 1, 1, false);
    ForgetGlState();
  }
  void TakeFrameErrors() override { gl_->TakeError(); }
  void BeforeShow() override { showStartUs_ = platform::clock().microseconds(); }
  // While the library draws its picture for the inactive window, a swap
  // that came back at once (it did not wait for the blank) is paced by the
  // vertical blank itself.
  void AfterShow(const FramePresent& present) override {
    if (Window_IsDrawingPauseImage() && present.waitVBlank &&
        platform::clock().microseconds() - showStartUs_ < kUnpacedSwapUs)
      DDraw_WaitVerticalBlank();
  }

  int WaitVBlank(int count) override {
    if (!context_) return -1;
    return DDraw_WaitVBlankCount(count);
  }

  // The screen as a draw target: the window's framebuffer while the screen
  // is drawn straight into it, else the screen texture.
  const Gl2Texture* ScreenTarget() const { return direct_ ? &windowTarget_ : screenTexture_; }

  // Moves the screen between its texture and the window's framebuffer.
  // `carry`: the picture goes with it. Whatever drew into the screen draws
  // into its new place.
  void SwitchScreen(bool toWindow, bool carry = true) override {
    if (direct_ == toWindow || !screenTexture_) return;
    FlushNow();
    const Gl2Texture* from = ScreenTarget();
    const int w = windowTarget_.width, h = windowTarget_.height;
    if (carry) {
      ForgetGlState();
      if (toWindow) {
        gl_->BindFramebuffer(0);
        gl_->PlainState();
        gl_->Viewport(gl_->WindowColumn(0), gl_->WindowRow(&windowTarget_, 0, h), w, h);
        const CopyVertex quad[4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
        CopyQuad(screenTexture_, quad, true);
        // The depth stays behind: the window's starts at the far plane.
        gl_->ClearTargetDepth(&windowTarget_, false, 0, 0, 0, 0);
      } else {
        gl_->CopyWindowToTexture(&windowTarget_, screenTexture_);
      }
      ForgetGlState();
    }
    direct_ = toWindow;
    gl_->SetWindowPlacement(&windowTarget_, windowSpot_.left, windowSpot_.top, windowSpot_.drawableWidth,
                            windowSpot_.drawableHeight, direct_);
    // The viewport goes again, where the screen now lies.
    ForgetGlState();
    Log_AddTextWide(toWindow ? u"画面をウインドウのフレームバッファに直接描画します\n"
                             : u"画面をテクスチャに描画します\n");
    if (drawTarget_ == from) TargetChanged(ScreenTarget());
  }

  // The window's framebuffer stands for the screen only while 2D draws
  // and clears reach it: before anything else takes the screen (3D, extra
  // targets, copies) the screen goes back to its texture.
  void LeaveWindow() {
    if (direct_) SwitchScreen(false);
  }

  // Whether the screen may be drawn straight into the window: a window
  // framebuffer with the texture's alpha, one sample a dot. The first frame
  // goes there when the drawable already has the screen's size; a present
  // that shows it otherwise takes it back to the texture.
  void SetupWindowScreen() {
    windowTarget_ = Gl2Texture{0, GL_NONE, start_.screenWidth, start_.screenHeight, 1, GL_RGBA8, 0};
    windowTarget_.window = true;
    direct_ = false;
    // The window's back buffer is cleared or drawn whole before it is shown.
    ShowsBackBuffer(false, 0, 0);
    ForgetProbes();
    int alpha = 0, depth = 0;
    windowUsable_ = !LibraryOptions_Get().gl2NoDirect && screenTexture_->samples == 0 &&
                    gl_->WindowFramebufferUsable(&alpha, &depth);
    if (windowUsable_)
      Log_AddTextWide(u"画面をウインドウのフレームバッファに直接描画できます\n");
    else
      Log_FormatWide(u"画面はテクスチャに描画します (アルファ %dビット, 深度 %dビット)", alpha, depth);
    int cw = 0, ch = 0;
    context_->drawableSize(&cw, &ch);
    // The context's buffers were made at this size.
    NoteDrawable(cw, ch);
    if (windowUsable_ && cw == start_.screenWidth && ch == start_.screenHeight && SwapKeepsPicture()) {
      PlaceWindowScreen(WindowSpot{0, 0, cw, ch, 0});
      gl_->SetWindowPlacement(&windowTarget_, 0, 0, cw, ch, true);
      // The window starts as the texture does: transparent black.
      direct_ = true;
      const float black[4] = {0, 0, 0, 0};
      gl_->ClearTarget(&windowTarget_, black, true);
      if (drawTarget_ == screenTexture_) TargetChanged(ScreenTarget());
      Log_AddTextWide(u"画面をウインドウのフレームバッファに直接描画します\n");
    }
  }

 public:
  // Tests and benches: whether the screen is drawn straight into the window.
  bool DrawsIntoWindow() const { return direct_; }

  // A partly transparent window: the frame's dots of the transparent colour
  // let the desktop through, as the software present's do; the colours
  // themselves are the frame GL shows.
  void PresentLayeredShape(uint32_t transRgb) {
    const int w = screenTexture_->width, h = screenTexture_->height;
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (gl_->ReadTarget(ScreenTarget(), 0, 0, w, h, argb.data()) != 0) return;
    for (uint32_t& dot : argb) dot = (dot & 0xFFFFFFu) == transRgb ? dot & 0xFFFFFFu : dot | 0xFF000000u;
    Window_UpdateLayeredShape(argb.data(), w, h, w * 4);
  }

  int CheckDeviceLost() override {
    if (!context_) return 0;
    if (loss_ == Gl2LossState::Active && ContextWasReset()) loss_ = Gl2LossState::Lost;
    if (loss_ == Gl2LossState::Lost) loss_ = Gl2LossState::Waiting;
    if (loss_ != Gl2LossState::Waiting) return 0;
    // A minimised window waits: the device is made again once it shows.
    int cw = 0, ch = 0;
    context_->drawableSize(&cw, &ch);
    if (cw <= 0 || ch <= 0) return 0;
    loss_ = Gl2LossState::Reset;
    Log_AddTextWide(u"描画デバイスがロストしました。復元します\n");
    // A restore that fails ends the device and destroys this back end: the
    // check then reports the failure.
    restoring = this;
    const int result = Graphics_RestoreDevice();
    if (restoring != this) return -1;
    restoring = nullptr;
    if (context_) {
      loss_ = Gl2LossState::Restored;
      live = this;
    }
    return result;
  }

  // After a present or a reset. A swap loses no GL state, and what sets
  // GL's state its own way forgets what the flush sent (the present's
  // window draws, a window dot read or written, the reset): the draws of
  // the next frame send only what changes.
  int RefreshState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    FlushNow();
    ApplyDrawState(state);
    return 0;
  }

  int ReleaseForReset() override {
    if (!context_) return -1;
    ResetDrawing();
    ForgetGlState();
    Unmap();
    return 0;
  }

  int InitDefaultState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    FlushNow();
    ForgetGlState();
    TargetChanged(screenTexture_);
    ApplyDrawState(state);
    PrimeBatch();
    return 0;
  }

  // A new device's batch starts with one textured point queued at the
  // first dot, in the kind the draw settings give (no texture, colour and
  // alpha 0); the first flush draws it, before the first draw settings
  // clear the screen.
  void PrimeBatch() {
    GpuShaderInputs in{};
    in.blendMode = drawColour_.blendMode;
    in.blendParam = drawColour_.blendParam;
    in.textured = 1;
    in.blendGraphKind = -1;
    in.subtractCapable = SubtractCapable();
    in.targetAlpha = targetAlpha_;
    GpuVertex2D point{};
    point.x = point.y = 0.5f;
    if (Queue(GpuShader_Select(in), nullptr, nullptr, GpuTopology::Points, 1, &point, -1, true) == 0) batch_.Add(point);
  }

  int InitDrawState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    FlushNow();
    ForgetGlState();
    ApplyDrawState(state);
    MeasureDotOffset(state.backgroundRgb);
    return ClearDrawTarget({nullptr, state.backgroundRgb});
  }

  int ReleaseTransferCaches() override {
    surfaces_.ReleaseAll(false);
    textures_.ReleaseAll(false);
    return 0;
  }
  int ReleaseIdleTransferCaches() override {
    return surfaces_.ReleaseIdle() == 0 && textures_.ReleaseIdle() == 0 ? 0 : -1;
  }

  // ---------------------------------------------------------------- textures

  // A compressed image stays so only for a set whose textures are of its
  // own kind; every other kind is expanded into dots first.
  int CheckImageConvert(const ImageConvertQuery& query, ImageConvertAnswer* answer) override {
    const GRAPHTEXSET* set = query.set;
    const bool device = set && set->format.deviceTextures;
    const bool blocks = device && Gl2Api_IsCompressedFormat(InternalFormatFor(*set));
    auto convert = [&](int kind) {
      if (kind <= 0) return 0;
      if (kind > 5) return 1;
      return blocks && set->format.compressedKind == kind ? 0 : 1;
    };
    answer->convertImage = convert(query.imageKind);
    answer->convertAlpha = convert(query.alphaKind);
    return 0;
  }

  int MakeTextures(GRAPHTEXSET* set) override {
    if (!context_ || !set) return -1;
    const GLenum format = InternalFormatFor(*set);
    if (!format) {
      Log_AddTextWide(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
      return -1;
    }
    for (int i = 0; i < set->pieceCount; ++i) {
      GRAPHTEXPIECE& piece = set->pieces[i];
      ReleasePiece(&piece, 0);
      auto* objects = new PieceObjects{};
      objects->drawable = set->format.drawable != 0;
      piece.deviceData->object[0] = objects;
      if (gl_->CreateTexture(piece.textureWidth, piece.textureHeight, format, std::max(1, set->mipCount),
                             set->format.cubeMap != 0, &objects->texture, 0) != 0 ||
          (set->format.drawable && MakeDrawTarget(*set, piece, objects, 0) != 0)) {
        Log_FormatWide(u"テクスチャの作成に失敗しました  SizeX:%d  SizeY:%d", piece.textureWidth, piece.textureHeight);
        ReleaseTextures(set);
        return -1;
      }
      // A multisampled draw target draws into a work surface of as many
      // samples as the device has up to those asked for, with its depth
      // (a cube graph draws with one sample).
      if (set->format.drawable && set->format.multisampleCount > 0 && !set->format.cubeMap &&
          gl_->MakeWorkSurface(objects->texture, set->format.multisampleCount, DepthFormatOf(*set)) != 0) {
        Log_AddTextWide(u"書き込み専用サーフェスの作成に失敗しました\n");
        ReleaseTextures(set);
        return -1;
      }
    }
    return 0;
  }

  // The depth format of a set's own depth buffer: the device's choice for
  // the 16, 24 or 32 bits it asks for (a device that does not render 32
  // gives 24, else 16).
  GLenum DepthFormatOf(const GRAPHTEXSET& set) const {
    const GLenum f = formats_.slot[kGl2DepthSlot16 + std::clamp(set.depthFormat, 0, 2)];
    return f ? f : GL_DEPTH_COMPONENT16;
  }

  // A drawable set's piece takes a framebuffer, with a depth buffer of its
  // own when the set asks for one.
  int MakeDrawTarget(const GRAPHTEXSET& set, const GRAPHTEXPIECE& piece, PieceObjects* objects, int onWorker) {
    return Device_RunOnMainThread(onWorker, [&] {
      if (set.depthBuffer &&
          gl_->CreateDepthBuffer(piece.textureWidth, piece.textureHeight, &objects->depth, DepthFormatOf(set)) != 0)
        return -1;
      // A cube's faces draw through views of their own (DrawViewOf).
      return objects->texture->target == GL_TEXTURE_2D ? gl_->MakeDrawable(objects->texture, objects->depth) : 0;
    });
  }

  // ---------------------------------------------------------------- vertex and index buffers

  // Vertex buffers of element type 0 or 1 and every index buffer get a
  // device copy, made on their first upload from the record's main-memory
  // copy and then written by range; other vertex buffers live in main
  // memory alone.
  int SetVertexBufferData(const BufferUpload& upload) override { return UploadBuffer(upload, false); }
  int SetIndexBufferData(const BufferUpload& upload) override { return UploadBuffer(upload, true); }
  void ReleaseBufferObject(uint32_t name) override { gl_->ReleaseBuffer(name); }

  int TransferImage(const ImageTransfer& t) override {
    GRAPHRECORD* g = TransferGraph(t);
    if (!g) return -1;
    if (t.srcRect->right <= t.srcRect->left || t.srcRect->bottom <= t.srcRect->top) return 0;
    const GRAPHTEXPIECE* first = GpuGraph_FirstPiece(g);
    const PieceObjects* firstObjects = ObjectsOf(first);
    const bool compressedTexture =
        firstObjects && firstObjects->texture && Gl2Api_IsCompressedFormat(firstObjects->texture->internalFormat);
    if (compressedTexture || (t.image->format.formatCode >= 1 && t.image->format.formatCode <= 5))
      return TransferBlocks(t, *g->texSet, compressedTexture ? firstObjects->texture : nullptr);
    // A cube graph's image holds its six faces one after the other, each
    // as high as the image.
    const int faces = g->texSet->format.cubeMap ? 6 : 1;
    if (faces > 1 && t.image->cubeFaceCount < faces) return -1;
    std::vector<uint32_t> widened;
    std::vector<const Gl2Texture*> written;
    int result = 0;
    for (int face = 0; face < faces; ++face) {
      BASEIMAGE image = *t.image, alpha{};
      image.data += static_cast<ptrdiff_t>(face) * image.pitch * image.height;
      ImageTransfer ft = t;
      ft.image = &image;
      if (t.alphaImage) {
        alpha = *t.alphaImage;
        alpha.data += static_cast<ptrdiff_t>(face) * alpha.pitch * alpha.height;
        ft.alphaImage = &alpha;
      }
      const auto write = [&](const GRAPHTEXPIECE* piece, const GraphRect& part, const uint32_t* dots) {
        PieceObjects* o = ObjectsOf(piece);
        if (!o || !o->texture) return -1;
        if (std::find(written.begin(), written.end(), o->texture) == written.end()) written.push_back(o->texture);
        return WritePiece(t, *piece, o->texture, face, part, dots, &widened);
      };
      if (GpuTransfer_Pieces(ft, g, write) != 0) result = -1;
    }
    // The smaller levels follow level 0.
    Device_RunOnMainThread(t.onWorker, [&] {
      for (const Gl2Texture* texture : written) {
        gl_->MakeLevels(texture);
        // A multisampled target's work surface takes what was written.
        RefillWork(texture);
      }
      return 0;
    });
    return result;
  }

  // A compressed image goes into a texture of its own kind block for block,
  // every face and every level the image holds, when it fills the whole
  // texture from its corner; anything else cannot be put into blocks.
  int TransferBlocks(const ImageTransfer& t, const GRAPHTEXSET& set, const Gl2Texture* texture) {
    const BASEIMAGE& image = *t.image;
    const int kind = image.format.formatCode;
    const GraphRect& r = *t.srcRect;
    const bool direct = texture && kind == set.format.compressedKind && set.pieceCount == 1 && r.left == 0 &&
                        r.top == 0 && r.right == texture->width && r.bottom == texture->height && t.destX == 0 &&
                        t.destY == 0 && image.width == texture->width && image.height == texture->height;
    if (!direct) {
      Log_AddTextWide(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
      return 0;
    }
    const int mips = std::max(1, image.mipCount);
    const long long faceBytes = Dxt_GetFaceSize(kind, image.width, image.height, mips);
    if (faceBytes <= 0) return -1;
    const int blockBytes = kind == 1 ? 8 : 16;
    const int faces = texture->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    const int levels = std::min(mips, texture->levels);
    return Device_RunOnMainThread(t.onWorker, [&] {
      for (int face = 0; face < faces; ++face) {
        const uint8_t* level = image.data + faceBytes * face;
        int w = image.width, h = image.height;
        for (int m = 0; m < levels; ++m) {
          const int bytes = ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
          gl_->WriteCompressed(texture, face, m, 0, 0, w, h, bytes, level);
          level += bytes;
          w = std::max(1, w / 2);
          h = std::max(1, h / 2);
        }
      }
      return 0;
    });
  }

  // Writes a part of a face of a piece's texture.
  int WritePiece(const ImageTransfer& t, const GRAPHTEXPIECE& piece, const Gl2Texture* texture, int face,
                 const GraphRect& part, const uint32_t* written, std::vector<uint32_t>* widened) {
    // Where the image ends inside its texture and the part reaches that
    // edge, the texture's next column (row) takes a copy of the last, so
    // that filtering at the edge reads the image and not what lay there.
    GraphRect tex = part;
    const uint32_t* dots = Gl2_WidenToEdge(piece, part, written, widened, &tex);
    const int tw = tex.right - tex.left, th = tex.bottom - tex.top;
    // A whole piece goes through the piece cache, a part of one through
    // the rectangle cache.
    const bool whole = tex.left == 0 && tex.top == 0 && tw == texture->width && th == texture->height;
    TransferCache& cache = whole ? textures_ : surfaces_;
    // The caches and GL live on the main thread: a worker's transfer runs
    // there.
    return Device_RunOnMainThread(t.onWorker, [&] {
      gl_->Resolve(texture);
      const int entry = TransferCache_Acquire(cache, TransferKey{tw, th, 0, 0, 1});
      if (entry < 0) return -1;
      gl_->WriteTextureThrough(cache.Object(entry), texture, tex.left, tex.top, tw, th, dots, face);
      cache.Put(entry);
      return 0;
    });
  }

  // ---------------------------------------------------------------- draw state

  int SetDrawTarget(const DrawTargetChange& change) override {
    if (!context_) return -1;
    const Gl2Texture* texture = ScreenTarget();
    if (!IsScreenCode(change.target)) {
      texture = DrawViewOf(ObjectsOf(GpuGraph_FirstPiece(change.newGraph)), 0, 0, true);
      if (!texture) return -1;
    }
    FlushNow();
    TargetChanged(texture);
    return 0;
  }

  // The texture draws into a level of a face of a piece go to: the piece's
  // own for level 0 of a 2D texture, else a view of that level of that
  // face, made the first time (level 0 of a face with the piece's depth
  // buffer); null for another face or level, and with `drawable` for a
  // piece that is no draw target's. A multisampled target draws into its
  // level 0 only.
  Gl2Texture* DrawViewOf(PieceObjects* o, int face, int level, bool drawable) {
    if (!o || !o->texture || (drawable && !o->drawable)) return nullptr;
    const Gl2Texture* t = o->texture;
    const int faces = t->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    if (t->target == GL_TEXTURE_3D || face < 0 || face >= faces || level < 0 || level >= t->levels) return nullptr;
    if (faces == 1 && level == 0) return t->framebuffer ? o->texture : nullptr;
    if (t->workFramebuffer) return nullptr;
    const size_t at = static_cast<size_t>(level) + static_cast<size_t>(face) * static_cast<size_t>(t->levels);
    if (o->views.size() <= at) o->views.resize(static_cast<size_t>(faces) * static_cast<size_t>(t->levels), nullptr);
    if (!o->views[at]) gl_->CreateDrawView(t, face, level, level == 0 ? o->depth : 0, &o->views[at]);
    return o->views[at];
  }

  // The depth buffer of the draw target's framebuffer: the depth graph's
  // when one is set and is at least the target's size; else the screen's
  // for the screen; else the target graph's own; else the screen's when it
  // is at least the target's size; else none. A multisampled target keeps
  // the depth of its work surface. The target left behind takes its own
  // back.
  void ApplyDepth(const Gl2Texture* left) {
    if (left && left != drawTarget_ && left->depthBuffer != left->ownDepth && !left->workFramebuffer && !left->window) {
      FlushNow();
      gl_->AttachDepth(left, left->ownDepth);
    }
    const Gl2Texture* target = drawTarget_;
    if (!target || target->workFramebuffer || target->window || !screenTexture_) return;
    GLuint depth = 0;
    const Gl2Texture* d = depthObjects_ ? depthObjects_->texture : nullptr;
    if (d && d->width >= target->width && d->height >= target->height)
      depth = depthObjects_->depth;
    else if (target == screenTexture_)
      depth = depthBuffer_;
    else if (target->ownDepth)
      depth = target->ownDepth;
    else if (screenTexture_->width >= target->width && screenTexture_->height >= target->height)
      depth = depthBuffer_;
    if (depth == target->depthBuffer) return;
    FlushNow();
    gl_->AttachDepth(target, depth);
  }

  // Slot 0 is the draw target; slots 1 to 7 are drawn into beside it (as
  // further colour attachments of its framebuffer) and must have its size.
  int SetRenderTargetSlot(const RenderTargetBinding& binding) override {
    if (!context_ || binding.slot < 0 || binding.slot >= caps_.renderTargetSlotCount) return -1;
    const Gl2Texture* texture = nullptr;
    if (binding.handle != -1) {
      texture = DrawViewOf(ObjectsOf(GpuGraph_FirstPiece(GraphHandle_GetRecord(binding.handle, 0))),
                           binding.surfaceIndex, binding.mipLevel, true);
      if (!texture) return -1;
    }
    if (binding.slot == 0) {
      if (!texture) return -1;
      FlushNow();
      // (A texture taken as target 0 takes slots beside it: the screen is
      // in its texture whenever that can happen.)
      TargetChanged(texture);
      return 0;
    }
    // The window's framebuffer takes no texture beside it.
    if (texture && drawTarget_ == &windowTarget_) LeaveWindow();
    // (Multisampled targets draw alone.)
    if (texture && (texture == drawTarget_ || texture->width != drawTarget_->width ||
                    texture->height != drawTarget_->height || texture->workFramebuffer || drawTarget_->workFramebuffer))
      return -1;
    if (extraTargets_[binding.slot] == texture) return 0;
    FlushNow();
    extraTargets_[binding.slot] = texture;
    return 0;
  }

  int ClearDrawTarget(const DrawTargetClear& clear) override {
    if (!context_ || !drawTarget_) return -1;
    FlushNow();
    // Every target in use is cleared, the slots beside the first alike.
    AttachExtraTargets();
    float rgba[4];
    GpuColour_Floats(clear.backgroundRgb, 0.0f, rgba);
    // A rectangle clears only itself, as the software screen does; the
    // target's depth buffer (the screen's, or a graph's own) is cleared
    // with it.
    if (clear.rect)
      gl_->ClearTargetRect(drawTarget_, rgba, clear.rect->left, clear.rect->top, clear.rect->right, clear.rect->bottom,
                           true);
    else
      gl_->ClearTarget(drawTarget_, rgba, true);
    // The screen's own depth buffer is cleared too, for the 3D draws that
    // take the screen back to its texture.
    if (drawTarget_->window) {
      const GraphRect r = clear.rect ? *clear.rect : GraphRect{};
      gl_->ClearTargetDepth(screenTexture_, clear.rect != nullptr, r.left, r.top, r.right, r.bottom);
    }
    return 0;
  }

  int ApplyDrawArea(const DrawAreaSetting& a) override {
    if (!context_ || a.area.right <= a.area.left || a.area.bottom <= a.area.top) return -1;
    drawArea_ = a.area;
    // An area inside the viewport changes nothing yet: rectangles are cut
    // to it as they are queued, and only a figure that cannot be cut
    // narrows the viewport (AreaViewport).
    const GraphRect& v = viewport_;
    if (v.left <= a.area.left && v.top <= a.area.top && v.right >= a.area.right && v.bottom >= a.area.bottom) return 0;
    return AreaViewport();
  }
  int NotifyDrawTargetScreen(int) override { return 0; }
  int EnsureSubBackBuffer(int) override { return context_ ? 0 : -1; }
  int ApplyDepthTarget(const DepthTargetSetting& setting) override {
    if (!context_) return -1;
    depthObjects_ = ObjectsOf(GpuGraph_FirstPiece(setting.depthGraph));
    if (depthObjects_ && (!depthObjects_->depth || !depthObjects_->texture)) depthObjects_ = nullptr;
    ApplyDepth(nullptr);
    return 0;
  }
  // A graph can be drawn into with depth when it is a draw target with a
  // depth buffer of its own; no graph (the default depth buffer) always.
  int CheckDrawTarget(const DrawTargetCheck& check) override {
    if (!context_) return -1;
    const GRAPHRECORD* g = check.graph;
    if (!g) return 0;
    const GRAPHTEXSET* set = g->texSet;
    if (!set || !set->format.drawable || set->pieceCount <= 0) return -1;
    const PieceObjects* o = ObjectsOf(&set->pieces[0]);
    return o && o->texture && o->texture->framebuffer && o->depth ? 0 : -1;
  }
  // The shift the circle test chose moves the spans of a filled circle
  // only: they go out in batches of their own.
  int RenderCircle(const CircleDraw& c) override {
    if (!c.fill || dotOffsetX_ == 0.0f) return Gpu2DBackend::RenderCircle(c);
    FlushNow();
    spanOffsetX_ = dotOffsetX_;
    const int result = Gpu2DBackend::RenderCircle(c);
    FlushNow();
    spanOffsetX_ = 0.0f;
    return result;
  }
  // Point, linear or anisotropic; any other mode is refused and the
  // samplers keep what they have.
  int SetFilterMode(int mode) override {
    if (mode < 0 || mode > 2) return -1;
    drawMode_ = mode;
    Gl2State_SetFilterMode(drawMode_);
    return 0;
  }

  // ---------------------------------------------------------------- 3D state: the state cache

  int ApplyFogColor(uint32_t colour) override { return Gl2State_SetFogColor(colour); }
  int ApplyFogSwitch(int on) override { return Gl2State_SetFogSwitch(on); }
  int ApplyFogMode(int mode) override { return Gl2State_SetFogVertexMode(mode); }
  int ApplyFogRange(const FogRange& range) override { return Gl2State_SetFogStartEnd(range.start, range.end); }
  int ReapplyFogSwitch(int layerFogOn) override {
    return Gl2State_Record().fogEnable != layerFogOn ? Gl2State_SetFogSwitch(layerFogOn) : 0;
  }
  int ApplyViewMatrix(const MATRIX* m) override { return m ? Gl2State_SetViewMatrix(&m->m[0][0]) : -1; }
  int ApplyWorldMatrix(const MATRIX* m) override { return m ? Gl2State_SetWorldMatrix(&m->m[0][0]) : -1; }
  int SetViewMatrix(const MATRIX_D* m) override { return SendMatrix(m, Gl2State_SetViewMatrix); }
  int SetProjectionMatrix(const MATRIX_D* m) override { return SendMatrix(m, Gl2State_SetProjectionMatrix); }
  int SetWorldMatrix(const MATRIX_D* m) override { return SendMatrix(m, Gl2State_SetWorldMatrix); }
  int SetTextureTransform(const TextureTransform& t) override {
    return Gl2State_SetTextureTransform(t.on, t.matrix ? &t.matrix->m[0][0] : nullptr, t.stage);
  }
  int SetLighting(int on) override { return Gl2State_SetLighting(on); }
  int ApplyLightSwitch(const LightSwitch& light) override { return Gl2State_SetLightEnable(light.slot, light.on); }
  int ApplyLightParams(const LightSetting& light) override {
    return light.params ? Gl2State_SetLight(light.slot, *light.params) : -1;
  }
  int UpdateShadowMapParams(const ShadowMapSlots& slots) override {
    if (!context_) return -1;
    return Gl2State_SetShadowSlots(slots.maps[0] || slots.maps[1] || slots.maps[2] ? 1 : 0);
  }
  // The model shaders' combination indices follow the lights, the fog and
  // the shadow maps.
  int RefreshShaderSelection() override {
    if (!context_) return -1;
    Gl2State_ModelIndices();
    return 0;
  }
  // Shadow maps: the handle type is there, but nothing in this program
  // makes a shadow map, so this device makes no texture, depth buffer or
  // constants for one; a slot that holds a map still counts for the model
  // programs' combination indices (UpdateShadowMapParams).
  int UpdateShadowMapMatrices(const ShadowMapSlots&) override { return context_ ? 0 : -1; }
  // The shadow slots go with their parameters (UpdateShadowMapParams); a
  // shadow map holds no objects of this device.
  int SetShadowMapSlot(const ShadowMapBinding&) override { return 0; }
  int ReleaseShadowMap(ShadowMapRecord*) override { return 0; }
  int GetShaderVersion() override { return context_ ? Gl2Caps_ShaderVersion(limits_) : 0; }

  // ---------------------------------------------------------------- copies

  int CopyToGraph(const GraphCopy& copy) override {
    if (!context_ || !copy.dest || !copy.dest->texSet) return -1;
    FlushNow();
    if (!copy.src) LeaveWindow();
    const Gl2Texture* src = drawTarget_;
    if (copy.src) {
      PieceObjects* o = ObjectsOf(GpuGraph_FirstPiece(copy.src));
      // A graph that is no draw target is read through a framebuffer of
      // its own, made on first use; a face or level through its view.
      if (!o || !o->texture) return -1;
      if (o->texture->target == GL_TEXTURE_2D && copy.surfaceIndex == 0 && copy.mipLevel == 0) {
        if (gl_->MakeDrawable(o->texture, 0) != 0) return -1;
        src = o->texture;
      } else {
        src = DrawViewOf(o, copy.surfaceIndex, copy.mipLevel, false);
        if (!src) return -1;
      }
    }
    if (!src) return -1;
    // Each drawn piece of the destination takes its part.
    auto part = [&](const GRAPHTEXPIECE* piece, int x, int y, int pw, int ph, int px, int py) {
      PieceObjects* o = ObjectsOf(piece);
      if (!o || !o->texture) return 0;
      if (src == o->texture) return -1;  // a graph is not copied onto itself
      gl_->Resolve(o->texture);
      const int copied = gl_->CopyTarget(src, x, y, pw, ph, o->texture, px, py);
      RefillWork(o->texture);
      return copied;
    };
    return GpuCopy_Pieces(copy, part);
  }

  // ---------------------------------------------------------------- hooks

  Gl2LossState LossState() const { return loss_; }
  const Gl2FormatTable& Formats() const { return formats_; }
  bool ForceLoss() {
    if (!context_) return false;
    loss_ = Gl2LossState::Lost;
    return true;
  }
  float DotOffsetX() const { return dotOffsetX_; }
  void SetDotOffsetX(float x) { dotOffsetX_ = x; }
  bool Begin3D(Gl2Target3D* out) {
    // The models draw with GL's rows: the screen goes to its texture.
    if (drawTarget_ && drawTarget_->window) LeaveWindow();
    if (!context_ || !drawTarget_ || !drawTarget_->framebuffer) return false;
    FlushNow();
    ForgetGlState();
    AttachExtraTargets();
    gl_->BindFramebuffer(Gl2Api_DrawFramebuffer(drawTarget_));
    if (drawTarget_->workFramebuffer) drawTarget_->workDirty = true;
    gl_->Viewport(0, 0, drawTarget_->width, drawTarget_->height);
    *out = {drawTarget_->width, drawTarget_->height, drawArea_.left, drawArea_.top, drawArea_.right, drawArea_.bottom};
    return true;
  }
  // The maximum-brightness volume, made when first asked for (8 MiB of
  // texels only a toon material samples); null when it cannot be made,
  // which is logged once per device.
  const Gl2Texture* MaxBrightnessVolume() {
    if (!volumeTexture_ && context_ && !volumeTried_) {
      volumeTried_ = true;
      CreateMaxBrightnessVolumeTexture();
    }
    return context_ ? volumeTexture_ : nullptr;
  }
  const Gl2Texture* GraphTexture(int graph) const {
    const PieceObjects* o = context_ ? ObjectsOf(GpuGraph_FirstPiece(GraphHandle_GetRecord(graph, 0))) : nullptr;
    return o && o->texture && o->texture->target == GL_TEXTURE_2D ? o->texture : nullptr;
  }
  bool HasContext() const { return context_ != nullptr; }
  Gl2Api* Api() { return gl_.get(); }
  const ShaderConstCache& Constants() const { return constants_; }
  const Gl2Texture* ScreenTexture() const { return context_ ? screenTexture_ : nullptr; }
  void ForgetState() { ForgetGlState(); }
  int CreateShader(const ShaderCreation& creation) override { return context_ ? Gl2Fx_CreateShader(creation) : -1; }
  // A shader may go at the end of the library, when the context is no
  // longer current: it is made current again, and without it the shader's
  // GL names are only forgotten.
  int ReleaseShader(ShaderRecord* shader) override {
    return Gl2Fx_ReleaseShader(shader, context_ && context_->makeCurrent());
  }
  // The movie's YUV surface (its plane graphs) converted by the device.
  int CopyMovieYuvToGraph(const MovieFrameCopy& copy) override {
    if (!context_ || !copy.surface || !copy.graph) return -1;
    return Gl2Fx_CopyMovieYuv(*copy.surface, copy.graph->header.handle);
  }

 protected:
  // ---------------------------------------------------------------- the 2D drawing's device side

  // The 2D drawing samples 2D textures: a cube graph draws untextured.
  const void* PieceTexture(const GRAPHTEXPIECE* piece) const override {
    const PieceObjects* o = ObjectsOf(piece);
    return o && o->texture && o->texture->target == GL_TEXTURE_2D ? o->texture : nullptr;
  }
  const void* DrawTargetSource() const override { return drawTarget_; }
  const void* PieceDrawSource(const GRAPHTEXPIECE* piece) override { return DrawViewOf(ObjectsOf(piece), 0, 0, true); }
  const void* ScreenSource() const override { return ScreenTarget(); }
  // A graph that is no draw target is read through a framebuffer of its
  // own, made on first use.
  // A face of a cube graph or a level below the first is read from the
  // texture itself.
  const void* MappedPieceSource(const DrawTargetMap& map, const GRAPHTEXPIECE* piece) override {
    PieceObjects* o = ObjectsOf(piece);
    if (!o || !o->texture) return nullptr;
    const int faces = o->texture->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    if (map.surfaceIndex < 0 || map.surfaceIndex >= faces || map.mipLevel < 0 || map.mipLevel >= o->texture->levels)
      return nullptr;
    if (faces > 1 || map.mipLevel > 0 || Gl2Api_IsCompressedFormat(o->texture->internalFormat)) {
      levelSource_ = {o->texture, map.surfaceIndex, map.mipLevel};
      return &levelSource_;
    }
    return gl_->MakeDrawable(o->texture, 0) == 0 ? o->texture : nullptr;
  }
  int ReadSource(const void* source, int x, int y, int width, int height, uint32_t* argb) override {
    if (source == &levelSource_) {
      const LevelSource& l = levelSource_;
      return gl_->ReadTextureLevel(l.texture, l.face, l.level, x, y, width, height, argb);
    }
    return gl_->ReadTarget(static_cast<const Gl2Texture*>(source), x, y, width, height, argb);
  }
  void ClearPiece(const GRAPHTEXPIECE* piece, const float rgba[4], const GraphRect* rect) override {
    PieceObjects* o = ObjectsOf(piece);
    if (!o) return;
    if (rect)
      gl_->ClearTargetRect(o->texture, rgba, rect->left, rect->top, rect->right, rect->bottom, false);
    else
      gl_->ClearTarget(o->texture, rgba, false);
  }
  bool FragmentReady(int index) override { return Gl2Shader_Program(index) != nullptr; }
  int DrawMode() const override { return drawMode_; }
  int SubtractCapable() const override { return caps_.subtractCapable; }
  GpuDrawStateSink* DrawStateSink() override { return context_ ? &sink_ : nullptr; }

  // The 3D part of a draw's settings, into the state cache (a change
  // draws what is queued first); the flush sends GL what it holds.
  class StateSink final : public GpuDrawStateSink {
   public:
    void Lighting(int on) override { Gl2State_SetLighting(on); }
    void Specular(int on) override { Gl2State_SetSpecular(on); }
    void VertexColours(int diffuse, int specular) override {
      Gl2State_SetUseVertexDiffuse(diffuse);
      Gl2State_SetUseVertexSpecular(specular);
    }
    void Material(const MaterialParams& material) override {
      Gl2State_SetMaterial(material, Gl2State_Record().materialSources);
    }
    void Depth(const DepthTestSetting& d) override {
      Gl2State_SetZEnable(d.enable);
      Gl2State_SetZWriteEnable(d.writeEnable);
      if (!d.enable) return;
      Gl2State_SetZFunc(d.compareFunc);
      Gl2State_SetDepthBias(d.bias);
    }
    void FillMode(int mode) override { Gl2State_SetFillMode(mode); }
    void Fog(int on) override { Gl2State_SetFogSwitch(on); }
    void Cull(int mode) override { Gl2State_SetCullMode(mode); }
    int AddressU(int slot) const override { return Gl2State_Record().samplers[slot].addressU; }
    int AddressV(int slot) const override { return Gl2State_Record().samplers[slot].addressV; }
    void SetAddressU(int slot, int mode) override { Gl2State_SetTextureAddressU(mode, slot); }
    void SetAddressV(int slot, int mode) override { Gl2State_SetTextureAddressV(mode, slot); }
    void SetAddressUVW(int slot, int mode) override { Gl2State_SetTextureAddressAll(mode, slot); }
  };
  StateSink sink_;

  int AreaViewport() override {
    const GraphRect& v = viewport_;
    if (v.left == drawArea_.left && v.top == drawArea_.top && v.right == drawArea_.right &&
        v.bottom == drawArea_.bottom)
      return 0;
    // The queued vertices were placed for the viewport they go out with.
    FlushNow();
    viewport_ = drawArea_;
    return 0;
  }

  // Sends the queued vertices in one draw call.
  int FlushNow() override {
    // Off the context's thread nothing is sent: the batch waits for it.
    if (!Gl2Api_IsContextThread()) return -1;
    // Shaders deleted off the context's thread meanwhile go now.
    if (context_) Gl2Fx_ReleaseQueued();
    if (flushing_ || batch_.Empty() || !context_ || DropQueueWhenEnding()) return 0;
    flushing_ = true;
    int result = -1;
    if (SendDrawState(batch_.Kind())) {
      const GpuBatchKind& k = batch_.Kind();
      // A vertex list's texture addressing, for its draw alone (textures
      // clamp otherwise).
      const bool wrapped = WrapTextures(k, false);
      gl_->DrawArrays(TopologyGl(batch_.Topology()), batch_.Data(), batch_.Count(), kVertexStride,
                      offsetof(GpuVertex2D, x), offsetof(GpuVertex2D, r), offsetof(GpuVertex2D, u),
                      offsetof(GpuVertex2D, u1), 3);
      if (wrapped) WrapTextures(k, true);
      if (drawTarget_->workFramebuffer) drawTarget_->workDirty = true;
      result = 0;
    }
    batch_.Clear();
    flushing_ = false;
    return result;
  }

  // A grid goes out by itself, as triangle strips of its rows joined by
  // repeated indices, at most about a thousand indices a draw call.
  int DrawGrid(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend, GpuVertex2D* vertices,
               int columns, int rows) override {
    if (!context_) return 0;
    if (columns < 2 || rows < 2 || columns * rows > 65536) return -1;
    FlushNow();
    const int queued = Queue(choice, texture, blend, GpuTopology::Triangles, columns * rows, vertices, 0);
    if (queued != 0) return queued < 0 ? -1 : 0;
    if (DropQueueWhenEnding() || !SendDrawState(batch_.Kind())) return -1;
    std::vector<uint16_t> indices;
    const auto send = [&] {
      gl_->DrawIndexed2D(GL_TRIANGLE_STRIP, vertices, kVertexStride, offsetof(GpuVertex2D, x), offsetof(GpuVertex2D, r),
                         offsetof(GpuVertex2D, u), offsetof(GpuVertex2D, u1), indices.data(),
                         static_cast<int>(indices.size()), 3);
      indices.clear();
    };
    const size_t rowIndices = 2 * static_cast<size_t>(columns);
    for (int y = 0; y + 1 < rows; ++y) {
      if (!indices.empty() && indices.size() + 2 + rowIndices > kGridIndicesPerDraw) send();
      const auto at = [columns](int x, int row) { return static_cast<uint16_t>(row * columns + x); };
      // The last index of a row and the first of the next join them.
      if (!indices.empty()) {
        indices.push_back(indices.back());
        indices.push_back(at(0, y));
      }
      for (int x = 0; x < columns; ++x) {
        indices.push_back(at(x, y));
        indices.push_back(at(x, y + 1));
      }
    }
    send();
    if (drawTarget_->workFramebuffer) drawTarget_->workDirty = true;
    return 0;
  }

 private:
  // Puts the draw state of a batch kind on GL (the program, the target's
  // framebuffer, the viewport, the blend, the textures, the uniforms),
  // sending only what changed; false when there is nothing to draw with.
  bool SendDrawState(const GpuBatchKind& k) {
    Gl2Program* program = Gl2Shader_Program(k.fragment);
    if (!program || !drawTarget_) return false;
    SendRasterState();
    AttachExtraTargets();
    gl_->BindFramebuffer(Gl2Api_DrawFramebuffer(drawTarget_));
    const GraphRect& v = viewport_;
    const int vw = std::max(1, v.right - v.left), vh = std::max(1, v.bottom - v.top);
    if (!viewportSent_ || sentViewport_.left != v.left || sentViewport_.top != v.top ||
        sentViewport_.right != v.right || sentViewport_.bottom != v.bottom) {
      // Rows count from the top in every target: GL's row 0 is the first;
      // the window's first is GL's last.
      if (drawTarget_->window)
        gl_->Viewport(gl_->WindowColumn(v.left), gl_->WindowRow(drawTarget_, v.top, vh), vw, vh);
      else
        gl_->Viewport(v.left, v.top, vw, vh);
      sentViewport_ = v;
      viewportSent_ = true;
    }
    const Gl2BlendDesc blend = BlendDescOf(k.blendRow);
    if (!blendSent_ || !(blend == sentBlend_)) {
      gl_->BlendRow(blend);
      sentBlend_ = blend;
      blendSent_ = true;
    }
    gl_->UseProgram(program->program);
    // The draw mode as the samplers have it: anisotropic filtering with
    // the samplers' anisotropy (a change of it sends the queue first).
    const Gl2StateRecord& state = Gl2State_Record();
    gl_->BindTexture2DFiltered(0, static_cast<const Gl2Texture*>(k.texture), k.drawMode,
                               static_cast<float>(state.samplers[0].maxAnisotropy));
    if (k.blendTexture || blendTextureBound_) {
      gl_->BindTexture2DFiltered(1, static_cast<const Gl2Texture*>(k.blendTexture), k.drawMode,
                                 static_cast<float>(state.samplers[1].maxAnisotropy));
      blendTextureBound_ = k.blendTexture != nullptr;
    }
    // y' = (y - top) x 2 / height - 1, or on the window, turned,
    // 1 - (y - top) x 2 / height = (y - top - height) x -2 / height - 1.
    const bool turned = drawTarget_->window;
    const float fh = static_cast<float>(vh);
    const float screen[4] = {2.0f / static_cast<float>(vw), turned ? -2.0f / fh : 2.0f / fh,
                             spanOffsetX_ - static_cast<float>(v.left),
                             turned ? -static_cast<float>(v.top) - fh : -static_cast<float>(v.top)};
    SendUniform(program->screen, screen, program->sentScreen);
    SendUniform(program->factor, k.factor, program->sentFactor);
    const float alphaTest[4] = {static_cast<float>(k.alphaFunc), static_cast<float>(k.alphaRef) / 255.0f, 0, 0};
    SendUniform(program->alphaTest, alphaTest, program->sentAlphaTest);
    return true;
  }
  // The depth test, cull and fill mode the queued vertices were queued
  // under (the state cache holds them until a change flushes): a figure's
  // or a vertex list's.
  struct RasterSent {
    int depth, write, func, bias, cull, wireframe;
    bool operator==(const RasterSent&) const = default;
  };
  void SendRasterState() {
    const Gl2StateRecord& r = Gl2State_Record();
    int cull = r.cullMode;
    // The window's rows are turned: the winding that is front turns too.
    if (drawTarget_->window && cull) cull = 3 - cull;
    const RasterSent want{r.zEnable, r.zEnable && r.zWriteEnable, r.zFunc, r.depthBias, cull, r.fillMode == 2};
    if (plainState_ && want == sentRaster_) return;
    // The plain state (no scissor, no depth test, no culling), then what
    // differs from it; depth writes stay on without a test, so a clear
    // of the depth buffer clears it.
    gl_->PlainState();
    const RasterSent plain{0, 0, want.func, 0, 0, 0};
    const RasterSent& before = plainState_ ? sentRaster_ : plain;
    if (want.depth || want.bias || before.depth || before.bias)
      gl_->DepthState(want.depth != 0, !want.depth || want.write != 0, GpuCompare_Gl(want.func), want.bias);
    if (want.cull) gl_->CullMode(want.cull);
    if (want.wireframe != before.wireframe || !plainState_) gl_->FillMode(want.wireframe != 0);
    sentRaster_ = want;
    plainState_ = true;
  }
  // The address modes of samplers 0 and 1 on the textures a batch draws
  // with, or (`back`) clamped again; true when any was not clamp.
  bool WrapTextures(const GpuBatchKind& k, bool back) {
    const void* textures[2] = {k.texture, k.blendTexture};
    bool any = false;
    for (int unit = 0; unit < 2; ++unit) {
      if (!textures[unit]) continue;
      const Gl2Sampler& sampler = Gl2State_Record().samplers[unit];
      const GLenum s = back ? GL_CLAMP_TO_EDGE : WrapOf(sampler.addressU);
      const GLenum t = back ? GL_CLAMP_TO_EDGE : WrapOf(sampler.addressV);
      if (!back && s == GL_CLAMP_TO_EDGE && t == GL_CLAMP_TO_EDGE) continue;
      gl_->TextureWrap(static_cast<GLuint>(unit), static_cast<const Gl2Texture*>(textures[unit]), s, t);
      any = true;
    }
    return any;
  }
  static GLenum WrapOf(int mode) {
    switch (mode) {
      case 1: return GL_REPEAT;
      case 2:
      case 5: return GL_MIRRORED_REPEAT;
      case 4: return GL_CLAMP_TO_BORDER;
      default: return GL_CLAMP_TO_EDGE;
    }
  }

  void SendUniform(GLint location, const float value[4], float sent[4]) {
    if (location < 0 || std::equal(value, value + 4, sent)) return;
    gl_->Uniform4f(location, value, 1);
    std::copy(value, value + 4, sent);
  }

  // A matrix of the front end in the state cache's floats.
  int SendMatrix(const MATRIX_D* m, int (*set)(const float*)) {
    if (!m) return -1;
    float f[16];
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) f[row * 4 + col] = static_cast<float>(m->m[row][col]);
    return set(f);
  }

  // The state cache works on this device's constants, and a change in it
  // first sends the queued 2D vertices.
  void AttachState(bool defaults) {
    if (defaults) {
      Gl2State_Attach(&constants_, [this] { return FlushNow(); });
    } else {
      Gl2State_Reattach(&constants_, [this] { return FlushNow(); });
    }
  }

  // What the flush keeps of GL's state is forgotten: other calls (the
  // present, the test circle, a reset) set it their own way.
  void ForgetGlState() {
    viewportSent_ = false;
    blendSent_ = false;
    plainState_ = false;
    blendTextureBound_ = true;
  }

  // The draw target's framebuffer holds the textures of slots 1 to 7 while
  // they are set; a framebuffer that held them before lets them go.
  void AttachExtraTargets() {
    int count = 0;
    for (int i = 1; i < kGl2TargetSlots; ++i)
      if (extraTargets_[i]) count = i;
    const bool same = attachedOn_ == drawTarget_ && attachedCount_ == count &&
                      std::equal(extraTargets_ + 1, extraTargets_ + kGl2TargetSlots, attached_ + 1);
    if (same) return;
    if (attachedOn_ && attachedOn_ != drawTarget_ && attachedCount_ > 0)
      gl_->AttachDrawTargets(attachedOn_, nullptr, 0);
    attachedOn_ = drawTarget_;
    attachedCount_ = 0;
    std::fill(attached_, attached_ + kGl2TargetSlots, nullptr);
    if (!drawTarget_) return;
    if (gl_->AttachDrawTargets(drawTarget_, extraTargets_ + 1, count) == 0) {
      attachedCount_ = count;
      std::copy(extraTargets_, extraTargets_ + kGl2TargetSlots, attached_);
      attached_[0] = nullptr;
    }
  }

  // A texture that goes leaves every slot and framebuffer it was in.
  void ForgetTarget(const Gl2Texture* texture) {
    if (!texture) return;
    for (const Gl2Texture*& t : extraTargets_)
      if (t == texture) t = nullptr;
    if (attachedOn_ == texture) {
      attachedOn_ = nullptr;
      attachedCount_ = 0;
      std::fill(attached_, attached_ + kGl2TargetSlots, nullptr);
    } else if (std::find(attached_, attached_ + kGl2TargetSlots, texture) != attached_ + kGl2TargetSlots) {
      gl_->AttachDrawTargets(attachedOn_, nullptr, 0);
      attachedOn_ = nullptr;
      attachedCount_ = 0;
      std::fill(attached_, attached_ + kGl2TargetSlots, nullptr);
    }
  }

  // A new draw target: its whole size is the viewport until an area narrows it.
  // The draw target's graph goes while it is the target: the screen.
  void ScreenTakesTarget() {
    TargetChanged(ScreenTarget());
    TargetFellToScreen();
  }

  void TargetChanged(const Gl2Texture* target) {
    const Gl2Texture* left = drawTarget_;
    drawTarget_ = target;
    viewport_ = target ? GraphRect{0, 0, target->width, target->height} : GraphRect{};
    ApplyDepth(left);
  }

  // The set's format as the device settled it, 0 when the device has none
  // for its index (a float or 16-bit kind the device lacks). The
  // block-compressed kinds the device has keep their blocks; the others
  // (expanded into dots before they come here) take 32-bit colour with
  // alpha.
  GLenum InternalFormatFor(const GRAPHTEXSET& set) const {
    const int kind = GraphFormatNumber(set.formatIndex);
    // The block-compressed kinds the device has keep their blocks.
    if (kind >= GraphFormatNumber(GraphFormat::Compressed1) && kind < GraphFormatNumber(GraphFormat::Compressed1) + 5 &&
        Gl2Api_IsCompressedFormat(formats_.slot[kind]))
      return formats_.slot[kind];
    // An explicit device format stands for itself, when the device takes it.
    if (set.format.deviceFormat) {
      const GLenum f = Gl2Formats_Explicit(set.format.deviceFormat);
      const bool refused = refuseFloatFormats && Gl2Formats_IsFloat(f);
      return f && !refused && gl_->AcceptsFormat(f, set.format.drawable != 0) ? f : 0;
    }
    const int index = GraphFormatNumber(set.formatIndex);
    if (index >= GraphFormatNumber(GraphFormat::Compressed1) && index <= GraphFormatNumber(GraphFormat::Compressed9))
      return GL_RGBA8;
    return index >= 0 && index < kGl2FormatSlots ? formats_.slot[index] : 0;
  }

  void ApplyDrawState(const DeviceDrawState& state) {
    drawColour_ = state.colour;
    targetAlpha_ = state.targetAlpha;
    TakeSettings3D(state.settings3D);
    drawMode_ = std::clamp(state.drawMode, 0, 2);
    Gl2State_SetFilterMode(drawMode_);
    Gl2State_SetMaxAnisotropy(state.maxAnisotropy, -1);
    if (state.area.area.right > state.area.area.left && state.area.area.bottom > state.area.area.top)
      ApplyDrawArea(state.area);
  }

  void ReleaseQueuedShaders() override {
    if (context_) Gl2Fx_ReleaseQueued();
  }
  bool ShadersQueued() const override { return Gl2Fx_AnyQueued(); }

  void ReleasePiece(GRAPHTEXPIECE* piece, int onWorker) override {
    PieceObjects* o = ObjectsOf(piece);
    if (!o) return;
    // A depth graph that goes leaves the target's framebuffer first.
    if (depthObjects_ == o) {
      depthObjects_ = nullptr;
      ApplyDepth(nullptr);
    }
    // The target goes with its graph: the screen takes its place.
    for (Gl2Texture*& view : o->views) {
      if (!view) continue;
      if (drawTarget_ == view) ScreenTakesTarget();
      ForgetTarget(view);
      ForgetDamageTarget(view);
      gl_->ReleaseTexture(std::exchange(view, nullptr), onWorker);
    }
    if (o->texture && drawTarget_ == o->texture) ScreenTakesTarget();
    ForgetTarget(o->texture);
    ForgetDamageTarget(o->texture);
    gl_->ReleaseTexture(o->texture, onWorker);
    Device_RunOnMainThread(onWorker, [&] { return gl_->ReleaseDepthBuffer(o->depth); });
    delete o;
    piece->deviceData->object[0] = nullptr;
  }

  int UploadBuffer(const BufferUpload& u, bool index) {
    GraphBufferRecord* b = u.buffer;
    if (!context_ || !b || !u.data || u.first < 0 || u.count < 0 || b->elementSize < 1 ||
        static_cast<int64_t>(u.first) + u.count > b->elementCount)
      return -1;
    const GLenum target = index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    if (!b->deviceBuffer) {
      if (!index && b->elementType != 0 && b->elementType != 1) return 0;
      GLuint name = 0;
      const GLsizeiptr bytes = static_cast<GLsizeiptr>(b->elementCount) * b->elementSize;
      if (gl_->CreateBuffer(target, bytes, b->data, GL_STATIC_DRAW, &name) != 0) {
        if (index)
          Log_AddTextWide(u"インデックスバッファの作成に失敗しました\n");
        else
          Log_AddTextWide(u"頂点バッファの作成に失敗しました\n");
        return -1;
      }
      NoteDeviceBuffer(b, name);
    }
    if (u.count > 0)
      gl_->BufferSubData(target, BufferObjectOf(b), static_cast<GLintptr>(u.first) * b->elementSize,
                         static_cast<GLsizeiptr>(u.count) * b->elementSize, u.data);
    return 0;
  }

  // Whether the driver reports that the context was lost (robust
  // contexts only).
  bool ContextWasReset() { return context_ && context_->wasReset(); }

  // A screen the device refuses is made again with 32-bit colour, then at
  // 800 x 600, then at 1024 x 768 (at the start and at a reset alike).
  int StartSequence() {
    std::string renderer;
    if (OpenContext(platform::GlProfile::Compat21, u"OpenGL 2.1 のデバイスを作成します.... ", &renderer) != 0)
      return -1;
    anythingMade_ = true;
    // The call layer of this context: a new context starts a new record of
    // what GL holds.
    gl_ = std::make_unique<Gl2Api>(DamageClip());
    if (context_->versionNumber() < 21) {
      Log_AddTextWide(u"OpenGL 2.1 に対応していません\n");
      return -1;
    }
    if (!gl_->HasFramebuffers()) {
      Log_AddTextWide(u"フレームバッファオブジェクトに対応していません\n");
      return -1;
    }
    if (DDraw_Create() != 0) return -1;
    if (remeasure_ || DDraw_RefreshPeriodUs() == -1) {
      DDraw_MeasureVSyncPeriod();
      remeasure_ = false;
    }
    Setup(renderer);
    if (CreateScreen() != 0) return -1;
    // Tests can take float formats away, as a device without
    // ARB_texture_float has none.
    const auto accepts = [this](GLenum format, bool drawTarget) {
      return !(refuseFloatFormats && Gl2Formats_IsFloat(format)) && gl_->AcceptsFormat(format, drawTarget);
    };
    if (Gl2Formats_Choose(start_.colorBits == 16, accepts, &formats_) != 0) return -1;
    Gl2Caps_Log(limits_);
    if (CreateBaseShaders() != 0) return -1;
    // The 2D programs every draw starts from; a missing one fails the start.
    if (Gl2Shader_CreateBase(*gl_) != 0) {
      Log_AddTextWide(u"基本シェーダーの作成に失敗しました\n");
      return -1;
    }
    ForgetGlState();
    SetupWindowScreen();
    live = this;
    return 0;
  }

  void Setup(const std::string& renderer) {
    const int maxSize = gl_->MaxTextureSize();
    caps_ = {};
    caps_.maxTextureSize = caps_.maxTextureWidth = caps_.maxTextureHeight = std::max(maxSize, 256);
    caps_.pow2Required = powerOfTwoOnly || !gl_->HasExtension("GL_ARB_texture_non_power_of_two") ? 1 : 0;
    caps_.pow2Conditional = 0;
    caps_.squareOnly = 0;
    // The filter shaders of gpu_filter_shaders.h, in GLSL 1.20.
    caps_.libraryShaders = GpuFxStore_Expand(GpuFxDialect::Glsl120);
    caps_.movieYuvSurface = 1;
    limits_ = Gl2Caps_Read(*gl_, context_->versionNumber(), caps_.maxTextureWidth, caps_.maxTextureHeight);
    caps_.subtractCapable = limits_.subtractNative ? 1 : 0;
    caps_.maxPrimitiveCount = limits_.maxPrimitives;
    caps_.maxVertexIndex = limits_.maxVertexIndex;
    caps_.renderTargetSlotCount = gl_->MaxDrawTargets();
    caps_.deviceLoss = LossCanBeSeen();
    caps_.transferCaches = 1;
    caps_.drawTargetLimits = 1;
    caps_.constantBuffers = 0;
    caps_.shaderSelectionRefresh = 1;
    caps_.noDrawOffset = 1;
    caps_.draws2D = 1;
    caps_.draws3D = 1;
    caps_.deviceBuffers = 1;
    caps_.softwareRasterizer = platform::isSoftwareRasterizer(renderer) ? 1 : 0;
  }

  // The screen target in the mode asked for; when the device refuses it,
  // in the next of the fall-back modes (which the start and the reset hand
  // back). The mode taken is logged with its format.
  int CreateScreen() {
    for (int attempt = 0;; ++attempt) {
      if (attempt == 1) {
        start_.colorBits = 32;
      } else if (attempt == 2) {
        start_.screenWidth = 800;
        start_.screenHeight = 600;
      } else if (attempt == 3) {
        start_.screenWidth = 1024;
        start_.screenHeight = 768;
      }
      if (CreateScreenTarget() == 0) break;
      ReleaseScreenTarget();
      if (attempt == 3) return -1;
    }
    Log_FormatWide(u"画面のフォーマットは %s です", Gl2Formats_Name(screenTexture_->internalFormat));
    return 0;
  }

  void ReleaseScreenTarget() {
    if (drawTarget_ == screenTexture_) drawTarget_ = nullptr;
    gl_->ReleaseTexture(std::exchange(screenTexture_, nullptr));
    gl_->ReleaseDepthBuffer(std::exchange(depthBuffer_, 0));
  }

  int CreateScreenTarget() {
    LogScreenMode();
    if ((refusedScreenModes && refusedScreenModes(start_.screenWidth, start_.screenHeight, start_.colorBits)) ||
        gl_->CreateTexture2D(start_.screenWidth, start_.screenHeight, GL_RGBA8, &screenTexture_) != 0) {
      Log_AddTextWide(u"画面用テクスチャの作成に失敗しました\n");
      return -1;
    }
    Log_AddTextWide(u"Ｚバッファを作成します.... ");
    if (gl_->CreateDepthBuffer(start_.screenWidth, start_.screenHeight, &depthBuffer_) != 0) {
      Log_AddTextWide(u"Ｚバッファの作成に失敗しました\n");
      return -1;
    }
    Log_AddTextWide(u"成功\n");
    if (gl_->MakeDrawable(screenTexture_, depthBuffer_) != 0) {
      Log_AddTextWide(u"画面用フレームバッファの作成に失敗しました\n");
      return -1;
    }
    // Multisampling as the device has it: the most samples up to those
    // asked for (GL has no quality levels); the screen draws into a work
    // surface of that many, resolved when the frame is read or shown.
    start_.sampleQuality = 0;
    if (start_.sampleCount > 1) {
      if (gl_->MakeWorkSurface(screenTexture_, start_.sampleCount, GL_DEPTH_COMPONENT16) != 0) {
        Log_AddTextWide(u"サブバックバッファの作成に失敗しました\n");
        return -1;
      }
    }
    start_.sampleCount = screenTexture_->samples;
    const float black[4] = {0, 0, 0, 0};
    gl_->ClearTarget(screenTexture_, black, true);
    TargetChanged(screenTexture_);
    return 0;
  }

  int CreateBaseShaders() {
    if (!ShaderStore_Expand()) {
      Log_AddTextWide(u"シェーダーコードの展開に失敗しました\n");
      return -1;
    }
    if (gl_->CreateShader(Gl2Kind::VertexShader, kGl2CopyVertexSource, &copyVs_) != 0 ||
        gl_->CreateShader(Gl2Kind::FragmentShader, kGl2CopyFragmentSource, &copyPs_) != 0 ||
        gl_->CreateProgram(copyVs_, copyPs_, &copyProgram_) != 0 ||
        gl_->CreateShader(Gl2Kind::VertexShader, kGl2ColourVertexSource, &colourVs_) != 0 ||
        gl_->CreateShader(Gl2Kind::FragmentShader, kGl2ColourFragmentSource, &colourPs_) != 0 ||
        gl_->CreateProgram(colourVs_, colourPs_, &colourProgram_) != 0) {
      Log_AddTextWide(u"基本シェーダーの作成に失敗しました\n");
      return -1;
    }
    gl_->UseProgram(copyProgram_);
    gl_->Uniform1i(gl_->UniformLocation(copyProgram_, "uSource"), 0);
    gl_->UseProgram(0);
    return 0;
  }

  int CreateMaxBrightnessVolumeTexture() {
    std::vector<uint8_t> texels;
    if (!GpuVolume_MaxBrightnessTexels(kVolumeSide, &texels)) return -1;
    if (gl_->CreateTexture3D(kVolumeSide, kVolumeSide, kVolumeSide, texels.data(), &volumeTexture_) != 0) {
      Log_AddTextWide(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
      return -1;
    }
    return 0;
  }

  // A multisampled target's work surface takes its texture's dots again
  // (after they were written around it).
  void RefillWork(const Gl2Texture* texture) {
    if (!texture || !texture->workFramebuffer) return;
    FlushNow();
    ForgetGlState();
    texture->workDirty = false;
    gl_->BindFramebuffer(texture->workFramebuffer);
    gl_->PlainState();
    gl_->Viewport(0, 0, texture->width, texture->height);
    const CopyVertex quad[4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    CopyQuad(texture, quad, true);
    gl_->BindFramebuffer(0);
    texture->workDirty = false;
  }

  // The present's program for a screen shown smaller (the copy's vertex
  // shader, present_shrink.frag), made at the first such present; false
  // where it cannot be made (logged once).
  bool ShrinkProgram() {
    if (!shrinkTried_) {
      shrinkTried_ = true;
      if (gl_->CreateShader(Gl2Kind::FragmentShader, kGl2PresentShrinkFragmentSource, &shrinkPs_) != 0 ||
          gl_->CreateProgram(copyVs_, shrinkPs_, &shrinkProgram_) != 0) {
        Log_AddTextWide(u"縮小表示用のシェーダーを作成できません。線形補間で表示します\n");
        ReleaseShrinkProgram();
        shrinkTried_ = true;
        return false;
      }
      gl_->UseProgram(shrinkProgram_);
      gl_->Uniform1i(gl_->UniformLocation(shrinkProgram_, "uSource"), 0);
      shrinkUniform_ = gl_->UniformLocation(shrinkProgram_, "uShrink");
      gl_->UseProgram(0);
    }
    return shrinkProgram_ != 0;
  }
  void ReleaseShrinkProgram() {
    gl_->ReleaseProgram(std::exchange(shrinkProgram_, 0));
    gl_->ReleaseShader(Gl2Kind::FragmentShader, std::exchange(shrinkPs_, 0));
    shrinkUniform_ = -1;
    shrinkTried_ = false;
  }

  // Draws the screen texture's quad into the bound framebuffer (with
  // `program`, else the copy program).
  void CopyQuad(const Gl2Texture* source, const CopyVertex quad[4], bool nearest, GLuint program = 0) {
    gl_->UseProgram(program ? program : copyProgram_);
    gl_->BindTexture2D(0, source, !nearest);
    gl_->Blend(false, GL_ONE, GL_ZERO);
    gl_->DrawArrays(GL_TRIANGLE_STRIP, quad, 4, sizeof(CopyVertex), 0, -1, 8);
    gl_->BindTexture(0, GL_TEXTURE_2D, 0);
    gl_->UseProgram(0);
  }

  // A filled white circle at (16, 16), radius 10, drawn into the screen
  // target with the 2D placement shifted by `offsetX`; true when dot (5, 16)
  // stays empty and dot (26, 16) is drawn, as the front end's circle is.
  bool TestCircle(float offsetX, uint32_t backgroundRgb) {
    constexpr int kSegments = 64;
    constexpr float kPi = 3.14159265f;
    std::vector<FlatVertex> fan;
    // Dot (x, y) covers [x, x + 1) x [y, y + 1): its centre is half a dot in.
    fan.push_back({16.5f, 16.5f, {255, 255, 255, 255}});
    for (int i = 0; i <= kSegments; ++i) {
      const float a = 2.0f * kPi * static_cast<float>(i) / kSegments;
      fan.push_back({16.5f + 10.5f * std::cos(a), 16.5f + 10.5f * std::sin(a), {255, 255, 255, 255}});
    }
    ForgetGlState();
    gl_->BindFramebuffer(screenTexture_->framebuffer);
    gl_->PlainState();
    gl_->Viewport(0, 0, screenTexture_->width, screenTexture_->height);
    gl_->Blend(false, GL_ONE, GL_ZERO);
    gl_->UseProgram(colourProgram_);
    const float screen[4] = {2.0f / static_cast<float>(screenTexture_->width),
                             2.0f / static_cast<float>(screenTexture_->height), offsetX, 0.0f};
    gl_->Uniform4f(gl_->UniformLocation(colourProgram_, "uScreen"), screen, 1);
    gl_->DrawArrays(GL_TRIANGLE_FAN, fan.data(), static_cast<int>(fan.size()), sizeof(FlatVertex), 0, 8, -1);
    gl_->UseProgram(0);
    gl_->BindFramebuffer(0);
    uint32_t left = 0, right = 0;
    const bool read = gl_->ReadTarget(screenTexture_, 5, 16, 1, 1, &left) == 0 &&
                      gl_->ReadTarget(screenTexture_, 26, 16, 1, 1, &right) == 0;
    // Erased with the background colour.
    float rgba[4];
    GpuColour_Floats(backgroundRgb, 0.0f, rgba);
    gl_->ClearTarget(screenTexture_, rgba, true);
    return read && (left & 0xFFFFFF) == 0 && (right & 0xFFFFFF) != 0;
  }

  void MeasureDotOffset(uint32_t backgroundRgb) {
    if (screenTexture_->width < 32 || screenTexture_->height < 32) return;
    dotOffsetX_ = Gl2_ChooseDotOffset([&](float x) { return TestCircle(x, 0); });
    if (dotOffsetX_ != 0.0f)
      Log_FormatWide(u"2D描画の頂点を %d/10 ドットずらします", static_cast<int>(dotOffsetX_ * 10));
    float rgba[4];
    GpuColour_Floats(backgroundRgb, 0.0f, rgba);
    gl_->ClearTarget(screenTexture_, rgba, true);
  }

  bool remeasure_ = false;
  // The call layer of the context (from the context's opening to its close).
  std::unique_ptr<Gl2Api> gl_;
  Gl2Texture* screenTexture_ = nullptr;
  // The window's framebuffer as a target.
  Gl2Texture windowTarget_{};
  // When the frame's show began (AfterShow).
  uint64_t showStartUs_ = 0;
  GLuint depthBuffer_ = 0;
  const Gl2Texture* drawTarget_ = nullptr;
  // The depth graph's piece (ApplyDepthTarget), null for none.
  const PieceObjects* depthObjects_ = nullptr;
  // The face and level a mapping reads.
  struct LevelSource {
    const Gl2Texture* texture;
    int face, level;
  } levelSource_{};
  // The textures of render-target slots 1 to 7 (entry 0 unused), and what
  // a framebuffer holds of them.
  const Gl2Texture* extraTargets_[kGl2TargetSlots] = {};
  const Gl2Texture* attachedOn_ = nullptr;
  const Gl2Texture* attached_[kGl2TargetSlots] = {};
  int attachedCount_ = 0;
  GLuint copyVs_ = 0, copyPs_ = 0, copyProgram_ = 0;
  // The present's program for a screen shown smaller and its uShrink.
  GLuint shrinkPs_ = 0, shrinkProgram_ = 0;
  GLint shrinkUniform_ = -1;
  bool shrinkTried_ = false;
  GLuint colourVs_ = 0, colourPs_ = 0, colourProgram_ = 0;
  Gl2Texture* volumeTexture_ = nullptr;
  bool volumeTried_ = false;
  // What the 2D flush keeps of GL's state.
  GraphRect viewport_{};
  GraphRect sentViewport_{};
  bool viewportSent_ = false;
  Gl2BlendDesc sentBlend_{};
  bool blendSent_ = false;
  bool plainState_ = false;
  RasterSent sentRaster_{};
  bool blendTextureBound_ = true;
  bool flushing_ = false;
  int drawMode_ = 0;
  float dotOffsetX_ = 0.0f;
  float spanOffsetX_ = 0.0f;  // the shift of the vertices going out: dotOffsetX_ for circle spans
  Gl2FormatTable formats_{};
  Gl2Limits limits_{};
  Gl2LossState loss_ = Gl2LossState::Active;
  bool keepCacheEntries_ = false;
  void ConstantSink(ShaderConstKind kind, int start, const uint8_t* values, int count) {
    gl_->UploadConstants(static_cast<int>(kind), start, values, count);
  }
  ShaderConstCache constants_;
  // Pixel buffers of a rectangle's or a whole piece's dots.
  uint32_t MakePixelBuffer(const TransferKey& key) {
    GLuint buffer = 0;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(key.width) * key.height * 4;
    return gl_->CreateBuffer(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW, &buffer) == 0 ? buffer : 0;
  }
  void DropPixelBuffer(uint32_t buffer) {
    if (gl_) gl_->ReleaseBuffer(buffer);
  }
  TransferCache surfaces_{"画像転送用ピクセルバッファ", [this](const TransferKey& k) { return MakePixelBuffer(k); },
                          [this](uint32_t b) { DropPixelBuffer(b); }};
  TransferCache textures_{"画像転送用テクスチャバッファ", [this](const TransferKey& k) { return MakePixelBuffer(k); },
                          [this](uint32_t b) { DropPixelBuffer(b); }};
  // The model path: its programs and draw state live with this object.
  Gl2Model3D model3D_{[this] { return HasContext(); }};
};

}  // namespace

const uint32_t* Gl2_WidenToEdge(const GRAPHTEXPIECE& piece, const GraphRect& part, const uint32_t* dots,
                                std::vector<uint32_t>* widened, GraphRect* box) {
  *box = part;
  const int w = part.right - part.left, h = part.bottom - part.top;
  const int right = piece.usedWidth < piece.textureWidth && part.right == piece.usedWidth ? 1 : 0;
  const int bottom = piece.usedHeight < piece.textureHeight && part.bottom == piece.usedHeight ? 1 : 0;
  if ((!right && !bottom) || w <= 0 || h <= 0) return dots;
  const int bw = w + right, bh = h + bottom;
  widened->assign(static_cast<size_t>(bw) * static_cast<size_t>(bh), 0u);
  uint32_t* out = widened->data();
  for (int y = 0; y < bh; ++y) {
    // The extra row repeats the last; the extra column each row's last dot
    // (the corner: the dot up and left of it).
    const uint32_t* row = dots + static_cast<ptrdiff_t>(std::min(y, h - 1)) * w;
    uint32_t* o = out + static_cast<ptrdiff_t>(y) * bw;
    std::copy(row, row + w, o);
    if (right) o[w] = row[w - 1];
  }
  box->right += right;
  box->bottom += bottom;
  return out;
}

float Gl2_ChooseDotOffset(const std::function<bool(float)>& drawsAsExpected) {
  if (drawsAsExpected(0.0f)) return 0.0f;
  if (drawsAsExpected(0.4f)) return 0.4f;
  return 0.5f;
}

bool Gl2Backend_DrawsIntoWindow() { return live && live->DrawsIntoWindow(); }
Gl2LossState Gl2Backend_LossState() { return live ? live->LossState() : Gl2LossState::Active; }
bool Gl2Backend_ForceDeviceLoss() { return live && live->ForceLoss(); }
float Gl2Backend_DotOffsetX() { return live ? live->DotOffsetX() : 0.0f; }
void Gl2Backend_SetDotOffsetX(float x) {
  if (live) live->SetDotOffsetX(x);
}
Gl2BlendDesc Gl2Backend_BlendRow(int row) { return BlendDescOf(row); }
bool Gl2Backend_Begin3D(Gl2Target3D* target) { return live && live->Begin3D(target); }
const Gl2Texture* Gl2Backend_GraphTexture(int graph) { return live ? live->GraphTexture(graph) : nullptr; }
const Gl2Texture* Gl2Backend_MaxBrightnessVolume() { return live ? live->MaxBrightnessVolume() : nullptr; }
const ShaderConstCache* Gl2Backend_Constants() { return live ? &live->Constants() : nullptr; }
const Gl2Texture* Gl2Backend_ScreenTexture() { return live ? live->ScreenTexture() : nullptr; }
bool Gl2Backend_HasDevice() { return live && live->HasContext(); }
Gl2Api* Gl2Backend_Api() { return live ? live->Api() : nullptr; }
void Gl2Backend_ForgetGlState() {
  if (live) live->ForgetState();
}
bool Gl2Backend_FloatTargets() {
  return live && live->Formats().slot[static_cast<int>(GraphFormat::TargetRgba16Float)] != 0;
}
void Gl2Backend_RefuseFloatFormats(bool refuse) { refuseFloatFormats = refuse; }
void Gl2Backend_PowerOfTwoTexturesOnly(bool on) { powerOfTwoOnly = on; }
void Gl2Backend_RefuseScreenModes(std::function<bool(int width, int height, int colorBits)> refused) {
  refusedScreenModes = std::move(refused);
}

GraphicsBackend* Gl2Backend_Create() { return new Gl2Backend(); }
void Gl2Backend_Destroy(GraphicsBackend* backend) { delete backend; }

int Gl2Backend_Register() {
  Gl2Fx_SetLiveDevice({Gl2Backend_HasDevice, Gl2Backend_ForgetGlState, Gl2Backend_FloatTargets, Gl2Backend_Api});
  Gl2Fx_Register();
  return GraphicsBackend_Register({"gl2", DeviceSlot::Fallback, Gl2Backend_Create, Gl2Backend_Destroy, 1});
}

}  // namespace DaDor
