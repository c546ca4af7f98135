#include "lib/graphics/backends/gl3/gl3_backend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_batch.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_filters.h"
#include "lib/graphics/backends/gl3/gl3_formats.h"
#include "lib/graphics/backends/gl3/gl3_model3d.h"
#include "lib/graphics/backends/gl3/gl3_pieces.h"
#include "lib/graphics/backends/gl3/gl3_shader_store.h"
#include "lib/graphics/backends/gl3/gl3_shaders.h"
#include "lib/graphics/backends/gl3/gl3_standard3d.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/backends/gl3/gl3_swap_chain.h"
#include "lib/graphics/backends/gl3/gl3_upload.h"
#include "lib/graphics/backends/gpu_device.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/backends/gpu_standard3d.h"
#include "lib/graphics/backends/gpu_transfer.h"
#include "lib/graphics/device_object_ledger.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/shader.h"
#include "lib/graphics/transform.h"
#include "lib/graphics/vertex_buffer.h"
#include "lib/image/base_image.h"
#include "lib/image/color_convert.h"
#include "lib/image/color_format.h"
#include "lib/image/draw_blend.h"
#include "lib/image/dxt.h"
#include "platform/gpu.h"

namespace DaDor {

namespace {

constexpr int kDrawVertexBufferBytes = 64 * 1024;
// Vertices one draw call takes at most (the buffer grows to hold them).
constexpr int kBatchCapacity = 6 * 1024;
constexpr int kVertexStride = static_cast<int>(sizeof(Gl3Vertex2D));
// The 2D vertex: position and depth, colour, graph and blend-graph
// coordinates, bound by semantic to the programs' fixed locations.
constexpr Gl3VertexAttribute kDrawAttributes[4] = {
    {0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(offsetof(Gl3Vertex2D, x))},
    {1, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(offsetof(Gl3Vertex2D, r))},
    {2, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(offsetof(Gl3Vertex2D, u))},
    {3, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(offsetof(Gl3Vertex2D, u1))}};

// The draw area's projection: target dots inside the viewport to clip
// space, as a row-vector matrix.
void Projection2D(const Gl3Viewport& v, float m[16]) {
  const float w = v.width > 0 ? v.width : 1.0f, h = v.height > 0 ? v.height : 1.0f;
  const float out[16] = {
      2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1, 0, -2.0f * v.x / w - 1.0f, -2.0f * v.y / h - 1.0f, 0, 1};
  std::memcpy(m, out, sizeof out);
}

// The lit 3D vertex: position, normal, diffuse and specular colour, two
// coordinate sets, bound by semantic as the 2D vertex is.
constexpr Gl3VertexAttribute kLitAttributes[6] = {
    {0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(offsetof(GpuLitVertex, x))},
    {4, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(offsetof(GpuLitVertex, nx))},
    {1, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(offsetof(GpuLitVertex, b))},
    {5, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(offsetof(GpuLitVertex, sb))},
    {2, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(offsetof(GpuLitVertex, u))},
    {3, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(offsetof(GpuLitVertex, su))}};
constexpr int kLitStride = static_cast<int>(sizeof(GpuLitVertex));

constexpr int kVolumeSide = 128;

bool IsScreenCode(int target) { return target < 0; }

class Gl3Backend;
Gl3Backend* g_active = nullptr;     // the back end whose batch the state cache flushes
Gl3Backend* g_restoring = nullptr;  // the back end in its restore after a loss, while it lives

class Gl3Backend final : public GpuDeviceBackend, public State3DBackend, public Gl3Model3DOwner {
 public:
  Gl3Backend() : GpuDeviceBackend(kBatchCapacity, Gl3Api_Ledger()) {}
  State3DBackend* State3D() override { return this; }
  Model3DBackend* Model3D() override { return &model3D_; }

  ~Gl3Backend() override {
    if (g_restoring == this) g_restoring = nullptr;
    EndDevice();
    if (g_active == this) g_active = nullptr;
  }

  Gl3StateCache& StateCache() { return state_; }
  Gl3Api* Api() { return gl_.get(); }
  Gl3BaseShaders& BaseShaders() { return shaders_; }

  // ---------------------------------------------------------------- device life

  int StartDevice(const DeviceStart& start, GraphicsDeviceCaps* caps) override {
    EndDevice();
    start_ = start;
    if (StartSequence() != 0) {
      EndDevice();
      return -1;
    }
    *caps = caps_;
    return 0;
  }

  int EndDevice() override {
    if (!context_ && !anythingMade_) return 0;
    const bool current = context_ && context_->makeCurrent();
    ReleaseHandedOver();
    Gl3Fx_EndDevice(current);
    Unmap();
    ResetDrawing();
    // The model path's programs and vertex arrays live on this context.
    model3D_.ReleasePrograms();
    state_.SetFlush(nullptr);
    ReleaseLitObjects();
    shaders_.Release();
    gl_->ReleaseVertexArray(std::exchange(vertexArray_, 0));
    gl_->ReleaseImage(Gl3Kind::SampledImage, std::exchange(volumeImage_, nullptr));
    gl_->ReleaseTexture(std::exchange(volumeTexture_, nullptr));
    volumeTried_ = false;
    // The buffers' device copies go with the context; their main-memory
    // copies make them again on the next upload.
    ReleaseDeviceBuffers();
    // So do the constant buffers of the ShaderConstantBuffer handles.
    for (const ConstBuffer& c : constBuffers_) {
      Gl3UniformBuffer_Release(*gl_, c.buffer, &state_);
      c.record->backendStore[0] = 0;
    }
    constBuffers_.clear();
    state_.Release();
    gl_->ReleaseImage(Gl3Kind::DepthAttachment, std::exchange(depthAttachment_, nullptr));
    gl_->ReleaseTexture(std::exchange(depthTexture_, nullptr));
    gl_->ReleaseBuffer(std::exchange(drawVertexBuffer_, 0));
    gl_->ReleaseImage(Gl3Kind::ColorAttachment, std::exchange(screenAttachment_, nullptr));
    gl_->ReleaseImage(Gl3Kind::SampledImage, std::exchange(screenSampled_, nullptr));
    gl_->ReleaseTexture(std::exchange(screenTexture_, nullptr));
    gl_->ReleaseFramebuffer(std::exchange(readFramebuffer_, 0));
    gl_->ReleaseFramebuffer(std::exchange(workFramebuffer_, 0));
    for (PresentQuad* quad : {&presentQuad_, &shrinkQuad_}) {
      gl_->ReleasePresentObjects(&quad->objects);
      quad->tried = false;
    }
    if (anythingMade_) Gl3Api_DumpObjectCounts();
    swapChains_.ReleaseAll();
    swapChain_ = -1;
    gl_.reset();
    CloseContext();
    caps_ = {};
    ForgetWindowSpot();
    drawTarget_ = nullptr;
    for (PieceObjects*& o : slotObjects_) o = nullptr;
    depthObjects_ = nullptr;
    bufferOffset_ = 0;
    bufferBytes_ = 0;
    return 0;
  }

  int ResetDevice(const DeviceReset& reset) override {
    // The context and everything on it go; the device is made again for
    // the mode asked for. A failure leaves no device.
    const DeviceStart start = StartForReset(reset);
    // The buffer handles that had device copies get them back from their
    // main-memory copies, without the program uploading them again.
    const std::vector<GraphBufferRecord*> buffers = BuffersWithDeviceCopies();
    EndDevice();
    start_ = start;
    if (StartSequence() != 0) {
      EndDevice();
      return -1;
    }
    // So do the Shader handles their shaders, from the code they keep.
    Gl3Fx_RemakeShaders();
    // A buffer that cannot be made is logged and passed over.
    for (GraphBufferRecord* b : buffers)
      if (b->data)
        UploadBuffer({b, 0, b->data, 0},
                     Handle_TypeOf(b->header.handle) == kHandleTypeIndexBuffer
                         ? u"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n"
                         : u"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n");
    state_.InitDefaults(ScreenAttachment(), start_.screenWidth, start_.screenHeight);
    drawTarget_ = ScreenAttachment();
    for (PieceObjects*& o : slotObjects_) o = nullptr;
    depthObjects_ = nullptr;
    ApplyDepth();
    return 0;
  }

  // The present's primitives (GpuDeviceBackend::PresentFrame).
  // A context the driver lost shows nothing: the frame is lost, and the
  // check that follows makes the device again.
  int BeginPresent() override {
    if (context_->wasReset()) return -1;
    FlushNow();
    return 0;
  }
  // The window's back buffer follows its size (GL resizes it itself).
  void FollowDrawable(int drawableWidth, int drawableHeight) override {
    if (const Gl3SwapChain* chain = swapChains_.Record(swapChain_))
      if (chain->desc.width != drawableWidth || chain->desc.height != drawableHeight)
        swapChains_.Resize(swapChain_, drawableWidth, drawableHeight);
  }
  void ScreenTextureSize(int* width, int* height) const override {
    *width = screenTexture_->width;
    *height = screenTexture_->height;
  }
  void PlaceWindow(const WindowSpot& spot) override {
    gl_->SetWindowPlacement(spot.left, spot.top, spot.drawableWidth, spot.drawableHeight);
  }
  void ClearWindow(const float rgba[4]) override { gl_->ClearDefaultFramebuffer(rgba); }
  void DrawScreenQuad(const GraphRect& src, const GraphRect& dest, int /*drawableWidth*/, int drawableHeight,
                      bool nearest, const GraphRect* part) override {
    PresentScreen(src, dest, drawableHeight, nearest, part);
  }
  void ShapeLayeredWindow(const FramePresent& present) override { PresentLayeredShape(present.transRgb); }
  bool ReadWindowDot(uint32_t* argb) override {
    return gl_->ReadImage(readFramebuffer_, &windowAttachment_, 0, 0, 1, 1, argb) == 0;
  }
  void WriteWindowDot(uint32_t argb) override {
    float rgba[4];
    GpuColour_Floats(argb, static_cast<float>(argb >> 24) / 255.0f, rgba);
    gl_->ClearColorRect(workFramebuffer_, &windowAttachment_, rgba, 0, 0, 1, 1);
  }
  void TakeFrameErrors() override { gl_->TakeError(); }

  int WaitVBlank(int count) override {
    if (!context_) return -1;
    for (int i = 0; i < count; ++i) VBlank_Wait();
    return 0;
  }
  // A context the driver reports lost is made again, with every graph's
  // textures (the front end's restore); until the window shows again the
  // loss waits.
  int CheckDeviceLost() override {
    if (!context_ || !context_->wasReset()) return 0;
    int cw = 0, ch = 0;
    context_->drawableSize(&cw, &ch);
    if (cw <= 0 || ch <= 0) return 0;
    Log_AddTextWide(u"描画デバイスがロストしました。復元します\n");
    // A restore that fails ends the device and destroys this back end: the
    // check then reports the failure.
    g_restoring = this;
    const int result = Graphics_RestoreDevice();
    if (g_restoring != this) return -1;
    g_restoring = nullptr;
    return result;
  }

  // After a present or a reset. A swap loses no GL state, and the present
  // and the reset leave the state cache true (the present restores what it
  // binds; the reset sends everything): only what the front end's settings
  // changed is sent.
  int RefreshState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    FlushNow();
    ApplyDrawState(state, false);
    return 0;
  }

  int ReleaseForReset() override {
    if (!context_) return -1;
    ResetDrawing();
    Unmap();
    state_.ForgetObjects();
    return 0;
  }

  int InitDefaultState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    FlushNow();
    state_.InitDefaults(ScreenAttachment(), start_.screenWidth, start_.screenHeight);
    drawTarget_ = ScreenAttachment();
    for (PieceObjects*& o : slotObjects_) o = nullptr;
    ApplyDepth();
    ApplyDrawState(state);
    return 0;
  }

  int InitDrawState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    FlushNow();
    state_.Refresh();
    ApplyDrawState(state);
    return ClearDrawTarget({nullptr, state.backgroundRgb});
  }

  // ---------------------------------------------------------------- textures

  int CheckImageConvert(const ImageConvertQuery& query, ImageConvertAnswer* answer) override {
    // Compressed images stay so only where the set's textures are of the
    // image's own kind; a set without device textures takes dots.
    const bool device = query.set && query.set->format.deviceTextures;
    const Gl3TextureFormat format = device ? FormatOf(*query.set) : Gl3TextureFormat{};
    auto convert = [&](int kind) {
      if (kind < 0) return 0;
      return device ? Gl3Format_NeedsConvert(format, kind) : (kind >= 1 && kind <= 5 ? 1 : 0);
    };
    answer->convertImage = convert(query.imageKind);
    answer->convertAlpha = convert(query.alphaKind);
    return 0;
  }

  int MakeTextures(GRAPHTEXSET* set) override {
    if (!context_ || !set) return -1;
    if (!set->format.deviceTextures) return 0;
    const int mips = std::max(1, set->mipCount);
    const Gl3TextureFormat format = FormatOf(*set);
    const bool cube = set->format.cubeMap != 0;
    const bool drawable = set->format.drawable != 0;
    const int faces = cube ? 6 : 1;
    const int samples = drawable ? SamplesFor(*set, format.internalFormat) : 1;
    const GLenum depthFormat = set->depthFormat == 2   ? GL_DEPTH_COMPONENT32F
                               : set->depthFormat == 1 ? GL_DEPTH_COMPONENT24
                                                       : GL_DEPTH_COMPONENT16;
    for (int i = 0; i < set->pieceCount; ++i) {
      GRAPHTEXPIECE& piece = set->pieces[i];
      ReleasePiece(&piece, 0);
      auto* o = new PieceObjects{};
      piece.deviceData->object[0] = o;
      const int w = piece.textureWidth, h = piece.textureHeight;
      auto fail = [&](const char16_t* what) {
        Log_FormatWide(what, static_cast<int>(format.internalFormat), w, h);
        ReleaseTextures(set);
        return -1;
      };
      if (samples > 1 && gl_->CreateTexture2DMultisample(w, h, samples, format.internalFormat, &o->multisample) != 0)
        return fail(u"マルチサンプルテクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d");
      const int made = cube ? gl_->CreateTextureCube(w, mips, format.internalFormat, &o->texture, 0)
                            : gl_->CreateTexture2D(w, h, mips, format.internalFormat, &o->texture, 0);
      if (made != 0 || gl_->CreateSampledImage(o->texture, &o->sampled) != 0)
        return fail(u"テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d");
      if (drawable) {
        // A image for every level of every face; level 0 goes into the
        // multisampled texture when there is one.
        o->drawAttachments.assign(static_cast<size_t>(mips) * static_cast<size_t>(faces), nullptr);
        for (int face = 0; face < faces; ++face)
          for (int level = 0; level < mips; ++level) {
            Gl3Texture* into = o->multisample && level == 0 ? o->multisample : o->texture;
            if (gl_->CreateColorAttachment(
                    into, into == o->multisample ? 0 : level, into == o->multisample ? 0 : face,
                    &o->drawAttachments[static_cast<size_t>(level) +
                                        static_cast<size_t>(face) * static_cast<size_t>(mips)]) != 0)
              return fail(u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d");
          }
        if (!o->multisample)
          o->attachment = o->drawAttachments[0];
        else if (gl_->CreateColorAttachment(o->texture, 0, 0, &o->attachment) != 0)
          return fail(u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d");
        if (set->depthBuffer) {
          // A depth buffer of the graph's own: the draws' samples, a image
          // per level.
          const int depthMade = o->multisample
                                    ? gl_->CreateTexture2DMultisample(w, h, samples, depthFormat, &o->depthTexture)
                                    : gl_->CreateTexture2D(w, h, mips, depthFormat, &o->depthTexture);
          if (depthMade != 0)
            return fail(u"深度バッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d");
          o->depthAttachments.assign(static_cast<size_t>(o->multisample ? 1 : mips), nullptr);
          for (size_t level = 0; level < o->depthAttachments.size(); ++level)
            if (gl_->CreateDepthAttachment(o->depthTexture, &o->depthAttachments[level], static_cast<int>(level)) != 0)
              return fail(u"深度バッファ用深度ステンシルビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d");
        }
      }
      // A new texture starts transparent black, as the software images do
      // (the others are written by their uploads), and its depth at 1.0.
      const float zero[4] = {0, 0, 0, 0};
      if (drawable) {
        for (const Gl3Image* v : o->drawAttachments) gl_->ClearColorImage(workFramebuffer_, v, zero);
        if (o->multisample) gl_->ClearColorImage(workFramebuffer_, o->attachment, zero);
        for (const Gl3Image* v : o->depthAttachments) gl_->ClearDepthImage(workFramebuffer_, v, 1.0f);
      } else if (!format.compressedKind && !cube) {
        Gl3Image level0{o->texture, 0, 0};
        gl_->ClearColorImage(workFramebuffer_, &level0, zero);
      }
    }
    return 0;
  }

  // The samples a drawable set's textures get: its request, where the
  // device takes it; a request the device cannot honour is lowered or
  // dropped with a line in the log, never silently.
  int SamplesFor(const GRAPHTEXSET& set, GLenum internalFormat) {
    const int asked = set.format.multisampleCount;
    if (asked <= 1) return 1;
    if (set.format.cubeMap || std::max(1, set.mipCount) > 1) {
      Log_FormatWide(
          u"キューブマップやミップマップを持つ描画可能テクスチャはマルチサンプルにできません( サンプル数 %d )、"
          u"マルチサンプルなしで作成します",
          asked);
      return 1;
    }
    int count = asked, quality = set.format.multisampleQuality;
    gl_->CheckMultiSample(internalFormat, &count, &quality, 0);
    if (count != asked) Log_FormatWide(u"マルチサンプル数 %d は使えないため、サンプル数 %d で作成します", asked, count);
    return count;
  }

  // ---------------------------------------------------------------- vertex and index buffers

  // The device buffer of a vertex or index buffer handle is made on its
  // first upload from the record's main-memory copy (so a new device gets
  // the contents back the same way), then updated by range.
  int SetVertexBufferData(const BufferUpload& upload) override {
    return UploadBuffer(upload, u"頂点バッファの作成に失敗しました\n");
  }
  int SetIndexBufferData(const BufferUpload& upload) override {
    return UploadBuffer(upload, u"インデックスバッファの作成に失敗しました\n");
  }
  void ReleaseBufferObject(uint32_t name) override { gl_->ReleaseBuffer(name); }

  int TransferImage(const ImageTransfer& t) override {
    GRAPHRECORD* g = TransferGraph(t);
    if (!g) return -1;
    const int w = t.srcRect->right - t.srcRect->left, h = t.srcRect->bottom - t.srcRect->top;
    if (w <= 0 || h <= 0) return 0;
    const Gl3TextureFormat format = FormatOf(*g->texSet);
    ColorFormat layout;
    const bool compressedUpload = format.compressedKind != 0 && t.image->format.formatCode == format.compressedKind;
    if (!compressedUpload && Gl3Format_Describe(format, &layout) != 0) {
      // A compressed set gets dots only as whole blocks of its own kind.
      Log_AddTextWide(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
      return -1;
    }
    const int faces = g->texSet->format.cubeMap ? 6 : 1;
    int result = 0;
    auto upload = [&](const GRAPHTEXPIECE* piece, const GraphRect& tex, const GraphRect& img) {
      PieceObjects* o = ObjectsOf(piece);
      if (!o) {
        result = -1;
        return;
      }
      const int tw = tex.right - tex.left, th = tex.bottom - tex.top;
      if (tw <= 0 || th <= 0) return;
      if (compressedUpload) {
        if (UploadBlocks(*o->texture, format, *t.image, tex, img, faces) != 0) result = -1;
        return;
      }
      // Widened by a copy of the image's edge where the texture goes on.
      const Gl3UploadBox box = Gl3Upload_Box(*piece, tex);
      const int bw = box.right - box.left, bh = box.bottom - box.top;
      const int pitch = bw * format.bytesPerDot;
      std::vector<uint8_t> dots(static_cast<size_t>(pitch) * static_cast<size_t>(bh));
      const BASEIMAGE* alpha = t.alphaImage;
      for (int face = 0; face < faces; ++face) {
        const int32_t src[4] = {img.left, img.top, img.right, img.bottom};
        const uint8_t* image = t.image->data + static_cast<ptrdiff_t>(face) * t.image->pitch * t.image->height;
        const uint8_t* alphaData =
            alpha ? alpha->data + static_cast<ptrdiff_t>(face) * alpha->pitch * alpha->height : nullptr;
        if (ColorFormat_ConvertRect(dots.data(), pitch, &layout, image, t.image->pitch, &t.image->format, alphaData,
                                    alpha ? alpha->pitch : 0, alpha ? &alpha->format : nullptr, 0, 0, src, 0,
                                    t.useTransColor, g->texSet->transColor, 0, 0, 0, 0, 0) < 0) {
          result = -1;
          return;
        }
        Gl3Upload_ReplicateEdges(dots.data(), pitch, format.bytesPerDot, tw, th, box.extendRight, box.extendBottom);
        gl_->WriteTextureAs(o->texture, 0, face, box.left, box.top, bw, bh, format.uploadFormat, format.uploadType,
                            dots.data());
      }
      gl_->GenerateMips(o->texture);
    };
    // GL lives on the main thread: a worker's transfer runs there.
    Device_RunOnMainThread(t.onWorker, [&] {
      GpuTransfer_ForEachPiece(t, g, upload);
      return 0;
    });
    return result;
  }

  // ---------------------------------------------------------------- draw state

  int SetDrawTarget(const DrawTargetChange& change) override {
    if (!context_) return -1;
    PieceObjects* o = nullptr;
    const Gl3Image* image = ScreenAttachment();
    if (!IsScreenCode(change.target)) {
      o = ObjectsOf(GpuGraph_FirstPiece(change.newGraph));
      if (!o || o->drawAttachments.empty()) return -1;
      image = o->drawAttachments[0];
    }
    FlushNow();
    LeaveTarget(0);
    drawTarget_ = image;
    slotObjects_[0] = o;
    if (o && o->multisample) o->unresolved = true;
    state_.SetColorAttachment(image, 0);
    ApplyDepth();
    return 0;
  }

  // Slot n of the targets drawn at once: a level of a face of a drawable
  // graph (slot 0 is the draw target), or nothing.
  int SetRenderTargetSlot(const RenderTargetBinding& binding) override {
    if (!context_ || binding.slot < 0 || binding.slot >= kGl3TargetSlots) return -1;
    const int slot = binding.slot;
    PieceObjects* o = nullptr;
    const Gl3Image* image = nullptr;
    if (binding.handle >= 0) {
      o = ObjectsOf(GpuGraph_FirstPiece(GraphHandle_GetRecord(binding.handle, 0)));
      if (!o || o->drawAttachments.empty()) return -1;
      const int levels = o->texture->mipLevels;
      const int faces = static_cast<int>(o->drawAttachments.size()) / levels;
      if (binding.surfaceIndex < 0 || binding.surfaceIndex >= faces || binding.mipLevel < 0 ||
          binding.mipLevel >= levels)
        return -1;
      image = o->drawAttachments[static_cast<size_t>(binding.mipLevel) +
                                 static_cast<size_t>(binding.surfaceIndex) * static_cast<size_t>(levels)];
    } else if (slot == 0) {
      image = ScreenAttachment();  // a screen code
    }
    // The window's framebuffer takes no texture beside it: the screen goes
    // to its texture, picture and all.
    if (slot > 0 && image && Gl3Image_IsWindow(state_.ColorAttachment(0))) SwitchScreen(false);
    // Every target drawn at once has the size and the samples of the
    // first: another is refused, nothing is drawn into the one before.
    if (slot > 0 && image)
      if (const Gl3Image* first = state_.ColorAttachment(0))
        if (LevelWidth(first) != LevelWidth(image) || LevelHeight(first) != LevelHeight(image) ||
            first->texture->samples != image->texture->samples)
          return -1;
    FlushNow();
    LeaveTarget(slot);
    slotObjects_[slot] = o;
    if (o && o->multisample) o->unresolved = true;
    if (state_.SetColorAttachment(image, slot) != 0) return -1;
    if (slot == 0) {
      drawTarget_ = image;
      ApplyDepth();
    }
    return 0;
  }

  int ApplyDepthTarget(const DepthTargetSetting& setting) override {
    if (!context_) return -1;
    depthObjects_ = ObjectsOf(GpuGraph_FirstPiece(setting.depthGraph));
    if (depthObjects_ && depthObjects_->depthAttachments.empty()) depthObjects_ = nullptr;
    ApplyDepth();
    return 0;
  }
  // Every drawable graph can be a draw target (no limits published).
  int CheckDrawTarget(const DrawTargetCheck&) override { return 0; }
  int NotifyDrawTargetScreen(int) override { return 0; }
  int EnsureSubBackBuffer(int) override { return context_ ? 0 : -1; }

  int ApplyDrawArea(const DrawAreaSetting& a) override {
    if (!context_ || a.area.right <= a.area.left || a.area.bottom <= a.area.top) return -1;
    drawArea_ = a.area;
    // An area inside the viewport changes nothing yet: rectangles are cut
    // to it as they are queued (glyphs, cut-outs and boxes batch on), and
    // only a figure that cannot be cut narrows the viewport (AreaViewport).
    const Gl3Viewport v = state_.Viewport();
    if (v.x <= a.area.left && v.y <= a.area.top && v.x + v.width >= a.area.right && v.y + v.height >= a.area.bottom)
      return 0;
    return AreaViewport();
  }

  int ApplyFogColor(uint32_t colour) override { return state_.SetFogRgb(colour); }
  // Both only select shaders: 0 also without a device.
  int ApplyFogSwitch(int on) override {
    state_.SetFogSwitch(on);
    return 0;
  }
  int ApplyFogMode(int mode) override {
    state_.SetFogMode(mode);
    return 0;
  }
  int ApplyFogRange(const FogRange& range) override { return state_.SetFogRange(range.start, range.end); }
  int ReapplyFogSwitch(int layerFogOn) override {
    if (state_.FogSwitch() != layerFogOn) state_.SetFogSwitch(layerFogOn);
    return 0;
  }
  int ApplyViewMatrix(const MATRIX* m) override { return m ? state_.SetViewMatrix(&m->m[0][0]) : -1; }
  int ApplyWorldMatrix(const MATRIX* m) override { return m ? state_.SetWorldMatrix(&m->m[0][0]) : -1; }
  int SetViewMatrix(const MATRIX_D* m) override { return SendMatrix(m, &Gl3StateCache::SetViewMatrix); }
  int SetProjectionMatrix(const MATRIX_D* m) override { return SendMatrix(m, &Gl3StateCache::SetProjectionMatrix); }
  int SetWorldMatrix(const MATRIX_D* m) override { return SendMatrix(m, &Gl3StateCache::SetWorldMatrix); }
  int SetTextureTransform(const TextureTransform& t) override {
    return state_.SetTextureTransform(t.on, t.matrix ? &t.matrix->m[0][0] : nullptr);
  }
  int SetLighting(int on) override { return state_.SetLighting(on); }
  int ApplyLightSwitch(const LightSwitch& light) override { return state_.SetLightEnable(light.slot, light.on); }
  int ApplyLightParams(const LightSetting& light) override {
    return light.params ? state_.SetLight(light.slot, *light.params) : -1;
  }
  // Shadow maps: the library registers their handle type, but nothing in
  // the program makes one, so every slot the front end passes is empty
  // and no draw target is ever a shadow map. The answers below keep the
  // constant layouts a shadow map would fill, and a shadow map holds no
  // objects of this device.
  //
  // Eight floats a slot: a shadow map's depth adjustment and gradation; an
  // empty slot 1, 0 and 1, 1, 1.
  int UpdateShadowMapParams(const ShadowMapSlots& slots) override {
    Gl3UniformBuffer* cb = context_ ? state_.UniformBuffer(Gl3Block::FragmentShadowMap) : nullptr;
    if (!cb) return -1;
    for (int i = 0; i < kShadowMapSlotCount; ++i) {
      float v[8] = {1, 0, 1, 1, 1, 0, 0, 0};
      if (const ShadowMapRecord* m = slots.maps[i]) {
        v[0] = m->depthAdjust;
        v[1] = m->gradation;
        for (int light = 0; light < 3; ++light) v[2 + light] = light < slots.enabledLights ? 1.0f : 0.0f;
      }
      Gl3UniformBuffer_Write(cb, gl3block::kShadowParams + static_cast<size_t>(i) * sizeof v, v, sizeof v);
    }
    return 0;
  }
  // A 4 x 4 matrix a slot: a shadow map's view-projection, transposed; an
  // empty slot four rows of (0, 0, 0, -1).
  int UpdateShadowMapMatrices(const ShadowMapSlots& slots) override {
    Gl3UniformBuffer* cb = context_ ? state_.UniformBuffer(Gl3Block::VertexOther) : nullptr;
    if (!cb) return -1;
    for (int i = 0; i < kShadowMapSlotCount; ++i) {
      float m[16];
      for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
          m[r * 4 + col] = slots.maps[i] ? slots.maps[i]->viewProjection[col * 4 + r] : (col == 3 ? -1.0f : 0.0f);
      Gl3UniformBuffer_Write(cb, gl3block::kShadowMatrices + static_cast<size_t>(i) * sizeof m, m, sizeof m);
    }
    return 0;
  }
  // A slot changed: the next draw selects its shaders again.
  int SetShadowMapSlot(const ShadowMapBinding&) override {
    if (!context_) return -1;
    FlushNow();
    return 0;
  }
  // No shadow map is ever made (above): none holds objects of this device.
  int ReleaseShadowMap(ShadowMapRecord*) override { return 0; }

  // ---------------------------------------------------------------- clearing and filters

  // Every bound target, and the depth buffer bound with them: the
  // rectangle alone, or whole.
  int ClearDrawTarget(const DrawTargetClear& clear) override {
    if (!context_) return -1;
    FlushNow();
    float rgba[4];
    GpuColour_Floats(clear.backgroundRgb, 0.0f, rgba);
    const GraphRect* r = clear.rect;
    for (int slot = 0; slot < kGl3TargetSlots; ++slot)
      if (const Gl3Image* v = state_.ColorAttachment(slot)) {
        // A rectangle clears only itself, as the software screen does.
        if (r)
          gl_->ClearColorRect(workFramebuffer_, v, rgba, r->left, r->top, r->right, r->bottom);
        else
          gl_->ClearColorImage(workFramebuffer_, v, rgba);
      }
    if (const Gl3Image* depth = state_.DepthAttachment()) {
      if (r)
        gl_->ClearDepthRect(workFramebuffer_, depth, 1.0f, r->left, r->top, r->right, r->bottom);
      else
        gl_->ClearDepthImage(workFramebuffer_, depth, 1.0f);
    }
    return 0;
  }

  // ---------------------------------------------------------------- lit 3D drawing

  // A list of lit vertices under the 3D state the cache holds (transforms,
  // lights, material, fog, depth) and the front end's draw colour, through
  // the standard 3D shaders: -1 when it cannot be drawn (no device, a bad
  // list, a graph of several pieces, no shader).
  int DrawLit(const Gl3LitDraw& d) {
    if (!context_ || !d.vertices || d.count <= 0) return -1;
    static constexpr GLenum kModes[7] = {GL_NONE,      GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                                         GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    if (d.primitiveType < 1 || d.primitiveType > 6) return -1;
    const GRAPHTEXSET* set = d.graph ? d.graph->texSet : nullptr;
    const Gl3Image* texture = nullptr;
    if (d.graph) {
      if (!set || d.graph->drawPieceCount != 1) return -1;
      PieceObjects* o = ObjectsOf(GpuGraph_FirstPiece(d.graph));
      if (!o || !o->sampled) return -1;
      Resolve(o);
      texture = o->sampled;
    }
    FlushNow();

    GpuStandard3DInputs in;
    in.blendMode = drawColour_.blendMode;
    in.alphaTestFlag = d.trans && set && set->format.alphaTest ? 1 : 0;
    in.useAlphaChannel = d.trans && set && set->format.alphaChannel ? 1 : 0;
    in.textured = texture ? 1 : 0;
    in.targetAlpha = targetAlpha_;
    in.depthTest = state_.Depth().depthEnable ? 1 : 0;
    in.shadowMapDraw = d.shadowMapDraw;
    in.lighting = state_.Lighting();
    for (int i = 0; i < kGpuStandard3DLights; ++i) in.lightTypes[i] = state_.LightEnabled(i) ? state_.LightType(i) : 0;
    in.fogOn = state_.FogSwitch();
    in.fogMode = state_.FogMode();
    in.shadowMaps = d.shadowMaps;
    in.alphaTestMode = drawColour_.alphaTestMode;
    in.ignoreColor = d.ignoreColor;
    const GpuStandard3DChoice choice = GpuStandard3D_Select(in);
    GLuint vertex = 0, fragment = 0;
    if (!standard3D_.Setup(*gl_, choice, &vertex, &fragment)) return -1;
    if (MakeLitObjects() != 0) return -1;

    int row = choice.effectiveMode;
    const GpuBlendRow& blend = GpuBlend_Row(row);
    if (targetAlpha_ && blend.srcColor == GpuBlendFactor::SrcAlpha && blend.destColor == GpuBlendFactor::InvSrcAlpha)
      row = kGpuBlendRowAlphaIntoAlphaTarget;
    // The alpha test: the draw state's own, else on a graph with the
    // alpha-test flag (reference 16) or under a blend that weighs by alpha
    // (reference 0); -1 is none.
    int func = 5, ref = -1;
    if (drawColour_.alphaTestMode != -1) {
      func = drawColour_.alphaTestMode;
      ref = std::clamp(static_cast<int>(drawColour_.alphaTestParam), 0, 255);
    } else if (texture &&
               (in.alphaTestFlag || (blend.enable && GpuStandard3D_DefaultAlphaTest(choice.effectiveMode)))) {
      ref = in.alphaTestFlag ? 16 : 0;
    }
    const float param = static_cast<float>(std::clamp(static_cast<int>(drawColour_.blendParam), 0, 255)) / 255.0f;
    const float factor[4] = {1.0f, 1.0f, 1.0f, drawColour_.blendMode == 0 ? 1.0f : param};

    state_.SetBlendMode(row);
    state_.SetVertexShader(vertex, 1);
    state_.SetFragmentShader(fragment, 1);
    state_.SetVertexArray(litArray_);
    state_.SetVertexBuffer(litBuffer_, kLitStride);
    const Gl3Image* unit0 = texture ? texture : whiteImage_;
    state_.SetTextures(0, 1, &unit0);
    state_.SetFactorColor(factor);
    state_.SetAlphaTestFunc(func);
    state_.SetAlphaTestRef(ref);
    state_.ApplyPending();
    const GLuint program = state_.CurrentProgram();
    if (!program) return -1;
    gl_->UseProgram(program);
    const int bytes = d.count * kLitStride;
    if (bytes > litBytes_) {
      if (GrowVertexBuffer(litArray_, &litBuffer_, &litBytes_, bytes, 16 * kLitStride, kLitStride, kLitAttributes, 6) !=
          0)
        return -1;
    } else {
      gl_->BufferOrphan(GL_ARRAY_BUFFER, litBuffer_, litBytes_);
    }
    gl_->BufferSubData(GL_ARRAY_BUFFER, litBuffer_, 0, bytes, d.vertices);
    gl_->Draw(kModes[d.primitiveType], 0, d.count);
    return 0;
  }
  const Gl3Standard3DShaders& Standard3D() const { return standard3D_; }

  // ---------------------------------------------------------------- 2D drawing

  int CopyToGraph(const GraphCopy& copy) override {
    if (!context_ || !copy.dest || !copy.dest->texSet) return -1;
    FlushNow();
    const Gl3Image* src = Readable(drawTarget_);
    Gl3Image srcImage{};
    if (copy.src) {
      PieceObjects* o = ObjectsOf(GpuGraph_FirstPiece(copy.src));
      if (!o) return -1;
      // A cube graph is copied from the face asked for.
      const int faces = o->texture->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
      if (copy.surfaceIndex < 0 || copy.surfaceIndex >= faces) return -1;
      Resolve(o);
      srcImage = Gl3Image{o->texture, std::clamp(copy.mipLevel, 0, o->texture->mipLevels - 1), copy.surfaceIndex};
      src = &srcImage;
    }
    if (!src) return -1;
    // Each drawn piece of the destination takes its part.
    auto part = [&](const GRAPHTEXPIECE* piece, int x, int y, int pw, int ph, int px, int py) {
      PieceObjects* o = ObjectsOf(piece);
      if (!o) return 0;
      if (src->texture == o->texture) return -1;  // a graph is not copied onto itself
      Gl3Image destImage{o->texture, 0, 0};
      gl_->CopyImage(readFramebuffer_, src, x, y, pw, ph, &destImage, px, py);
      gl_->GenerateMips(o->texture);
      return 0;
    };
    return GpuCopy_Pieces(copy, part);
  }

 private:
  // Before a state change: the queued vertices, then a pending model pack
  // draw, so that both are drawn under the state they were queued in.
  static int FlushHook() {
    const int r = g_active ? g_active->FlushNow() : 0;
    if (const auto packFlush = DrawState_GetHooks().modelPackFlush) packFlush();
    return r;
  }

 protected:
  const void* PieceTexture(const GRAPHTEXPIECE* piece) const override {
    const PieceObjects* o = ObjectsOf(piece);
    return o ? o->sampled : nullptr;
  }
  const void* DrawTargetSource() const override { return drawTarget_; }
  const void* PieceDrawSource(const GRAPHTEXPIECE* piece) override {
    const PieceObjects* o = ObjectsOf(piece);
    return o && !o->drawAttachments.empty() ? o->drawAttachments[0] : nullptr;
  }
  const void* ScreenSource() const override { return ScreenAttachment(); }
  // A level of a face of the piece's texture.
  const void* MappedPieceSource(const DrawTargetMap& map, const GRAPHTEXPIECE* piece) override {
    PieceObjects* o = ObjectsOf(piece);
    if (!o) return nullptr;
    Resolve(o);
    const int faces = o->texture->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    if (map.surfaceIndex < 0 || map.surfaceIndex >= faces) return nullptr;
    mappedImage_ = Gl3Image{o->texture, std::clamp(map.mipLevel, 0, o->texture->mipLevels - 1), map.surfaceIndex};
    return &mappedImage_;
  }
  int ReadSource(const void* source, int x, int y, int width, int height, uint32_t* argb) override {
    return gl_->ReadImage(readFramebuffer_, Readable(static_cast<const Gl3Image*>(source)), x, y, width, height, argb);
  }
  // A fill: the texture, and the multisampled one beside it, so that both
  // hold it (the next resolve keeps it).
  void ClearPiece(const GRAPHTEXPIECE* piece, const float rgba[4], const GraphRect* rect) override {
    const PieceObjects* o = ObjectsOf(piece);
    if (!o) return;
    const Gl3Image* images[2] = {o->attachment, o->multisample ? o->drawAttachments[0] : nullptr};
    for (const Gl3Image* v : images) {
      if (!v) continue;
      if (rect)
        gl_->ClearColorRect(workFramebuffer_, v, rgba, rect->left, rect->top, rect->right, rect->bottom);
      else
        gl_->ClearColorImage(workFramebuffer_, v, rgba);
    }
  }
  bool FragmentReady(int index) override { return shaders_.Fragment(index) != 0; }
  GpuDrawStateSink* DrawStateSink() override { return context_ ? &sink_ : nullptr; }
  int DrawMode() const override { return state_.DrawMode(); }
  int SubtractCapable() const override { return caps_.subtractCapable; }

  // Sends the queued vertices in one draw call.
  int FlushNow() override {
    // Off the context's thread nothing is sent: the batch waits for it.
    if (!Gl3Api_IsContextThread()) return -1;
    // Shaders deleted off the context's thread meanwhile go now.
    if (context_) Gl3Fx_ReleaseQueued();
    if (flushing_ || batch_.Empty() || !context_ || DropQueueWhenEnding()) return 0;
    flushing_ = true;
    const Gl3BatchKind k = batch_.Kind();
    const GLuint fragment = shaders_.Fragment(k.fragment);
    int result = 0;
    if (!fragment) {
      result = -1;
    } else {
      state_.SetBlendMode(k.blendRow);
      state_.SetVertexShader(shaders_.Vertex(), 1);
      state_.SetFragmentShader(fragment, 1);
      state_.SetVertexArray(vertexArray_);
      state_.SetVertexBuffer(drawVertexBuffer_, kVertexStride);
      // A unit the draw does not sample (no graph, no blend graph) keeps
      // what it holds: a box between two draws of one graph binds nothing.
      const Gl3Image* images[2] = {static_cast<const Gl3Image*>(k.texture),
                                   static_cast<const Gl3Image*>(k.blendTexture)};
      for (int unit = 0; unit < 2; ++unit)
        if (images[unit]) state_.SetTextures(unit, 1, &images[unit]);
      state_.SetFactorColor(k.factor);
      state_.SetAlphaTestFunc(k.alphaFunc);
      state_.SetAlphaTestRef(k.alphaRef);
      const Gl3Viewport vp = state_.Viewport();
      // Six floats, no padding; any change of bits means a new projection.
      // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
      if (std::memcmp(&vp, &projected_, sizeof vp) != 0 || projectionDirty_) {
        float m[16];
        Projection2D(vp, m);
        state_.SetProjection2D(m);
        projected_ = vp;
        projectionDirty_ = false;
      }
      state_.ApplyPending();
      const GLuint program = state_.CurrentProgram();
      if (!program) {
        result = -1;
      } else {
        gl_->UseProgram(program);
        result = Upload();
        if (result == 0) {
          gl_->Draw(Gl3Topology_Gl(batch_.Topology()), bufferOffset_ / kVertexStride, batch_.Count());
          bufferOffset_ += batch_.Count() * kVertexStride;
        }
      }
    }
    batch_.Clear();
    flushing_ = false;
    return result;
  }

  // `*buffer` replaced by one of at least `bytes` (doubling from the larger
  // of its size and `floor`), attached to `array` and bound; -1 with the
  // log line when it cannot be made (the old one stays).
  int GrowVertexBuffer(GLuint array, GLuint* buffer, int* bufferBytes, int bytes, int floor, int stride,
                       const Gl3VertexAttribute* attributes, int count) {
    int size = std::max(*bufferBytes, floor);
    while (size < bytes) size *= 2;
    GLuint grown = 0;
    if (gl_->CreateBuffer(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW, &grown) != 0) {
      Log_AddTextWide(u"描画用頂点バッファの拡張に失敗しました\n");
      return -1;
    }
    gl_->ReleaseBuffer(std::exchange(*buffer, grown));
    *bufferBytes = size;
    gl_->AttachVertexBuffer(array, *buffer, stride, attributes, count);
    state_.SetVertexBuffer(*buffer, stride);
    return 0;
  }

  // Puts the queued vertices into the common buffer: after what is there,
  // on new storage when full, in a larger buffer when one call needs more.
  int Upload() {
    const int bytes = batch_.Count() * kVertexStride;
    if (bytes > bufferBytes_) {
      if (GrowVertexBuffer(vertexArray_, &drawVertexBuffer_, &bufferBytes_, bytes, kDrawVertexBufferBytes,
                           kVertexStride, kDrawAttributes, 4) != 0)
        return -1;
      bufferOffset_ = 0;
    } else if (bufferOffset_ + bytes > bufferBytes_) {
      gl_->BufferOrphan(GL_ARRAY_BUFFER, drawVertexBuffer_, bufferBytes_);
      bufferOffset_ = 0;
    }
    // Draws since the orphaning read only what lies before the offset.
    gl_->BufferAppend(GL_ARRAY_BUFFER, drawVertexBuffer_, bufferOffset_, bytes, batch_.Data());
    return 0;
  }

  // The viewport made the draw area, for figures that are not cut to it.
  int AreaViewport() override {
    const Gl3Viewport v = state_.Viewport();
    if (v.x == drawArea_.left && v.y == drawArea_.top && v.x + v.width == drawArea_.right &&
        v.y + v.height == drawArea_.bottom)
      return 0;
    return state_.SetViewportRect(static_cast<float>(drawArea_.left), static_cast<float>(drawArea_.top),
                                  static_cast<float>(drawArea_.right), static_cast<float>(drawArea_.bottom));
  }

 public:
  int SetFilterMode(int mode) override { return state_.SetDrawMode(mode); }

  int GetShaderVersion() override { return context_ ? 400 : 0; }
  // A ShaderConstantBuffer handle's device buffer goes with it (its
  // bindings in the state cache and GL first); the entry forgets it. Off
  // the context's thread (a plain thread's deletion) the buffer waits for
  // that thread, which alone edits the table and the cache.
  int ReleaseShaderConstBuffer(ShaderConstBufferRecord* record) override {
    Gl3UniformBuffer* b = ConstBufferOf(record);
    if (!b) return 0;
    record->backendStore[0] = 0;
    auto release = [this, b] {
      std::erase_if(constBuffers_, [b](const ConstBuffer& c) { return c.buffer == b; });
      if (context_) Gl3UniformBuffer_Release(*gl_, b, &state_);
    };
    if (OnDeviceThread())
      release();
    else
      HandOverRelease(release);
    return 0;
  }
  // Its creation: a uniform buffer of `size` bytes kept in the entry, made
  // on the context's thread (a loader worker's is handed over; any other
  // thread's refused).
  int CreateShaderConstBuffer(ShaderConstBufferRecord* record, int size, int onWorker) {
    if (!context_ || !record) return -1;
    return RunOffDeviceThread("CreateShaderConstBuffer", onWorker, [&] {
      if (ConstBufferOf(record)) return -1;
      Gl3UniformBuffer* b = Gl3UniformBuffer_Create(*gl_, size, 0);
      if (!b) return -1;
      record->backendStore[0] = reinterpret_cast<uintptr_t>(b);
      constBuffers_.push_back({record, b});
      return 0;
    });
  }
  static Gl3UniformBuffer* ConstBufferOf(const ShaderConstBufferRecord* record) {
    return record ? reinterpret_cast<Gl3UniformBuffer*>(record->backendStore[0]) : nullptr;
  }
  int CreateShader(const ShaderCreation& creation) override { return context_ ? Gl3Fx_CreateShader(creation) : -1; }
  int ReleaseShader(ShaderRecord* shader) override {
    return Gl3Fx_ReleaseShader(shader, context_ && context_->makeCurrent());
  }

 private:
  int SendMatrix(const MATRIX_D* m, int (Gl3StateCache::*set)(const float*)) {
    if (!m) return -1;
    float f[16];
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) f[r * 4 + col] = static_cast<float>(m->m[r][col]);
    return (state_.*set)(f);
  }

  // `anew`: the state was sent afresh (a new default state), so the
  // projection is uploaded again too.
  void ApplyDrawState(const DeviceDrawState& state, bool anew = true) {
    drawColour_ = state.colour;
    targetAlpha_ = state.targetAlpha;
    TakeSettings3D(state.settings3D);
    state_.SetDrawMode(std::clamp(state.drawMode, 0, 2));
    state_.SetMaxAnisotropy(state.maxAnisotropy, -1);
    if (state_.FogSwitch() != state.fogOn) state_.SetFogSwitch(state.fogOn);
    if (state.area.area.right > state.area.area.left && state.area.area.bottom > state.area.area.top)
      ApplyDrawArea(state.area);
    if (anew) projectionDirty_ = true;
    // The uniform buffers go up with the next draw.
    state_.ApplyStates();
  }

  // A partly transparent window: the frame's dots of the transparent colour
  // let the desktop through, as the software present's do; the colours
  // themselves are the frame GL shows.
  void PresentLayeredShape(uint32_t transRgb) {
    const int w = screenTexture_->width, h = screenTexture_->height;
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (gl_->ReadImage(readFramebuffer_, ScreenAttachment(), 0, 0, w, h, argb.data()) != 0) return;
    for (uint32_t& dot : argb) dot = (dot & 0xFFFFFFu) == transRgb ? dot & 0xFFFFFFu : dot | 0xFF000000u;
    Window_UpdateLayeredShape(argb.data(), w, h, w * 4);
  }

  Gl3TextureFormat FormatOf(const GRAPHTEXSET& set) const { return Gl3Format_For(set.formatIndex, formats_); }

  // Whole compressed blocks of `image` (its kind is the texture's) into the
  // texture: every stored mip level the texture has when the image covers
  // the whole texture, else level 0 of a block-aligned part. A part that
  // does not sit on block edges is refused (logged) and left unchanged.
  int UploadBlocks(const Gl3Texture& texture, const Gl3TextureFormat& format, const BASEIMAGE& image,
                   const GraphRect& tex, const GraphRect& img, int faces) {
    const bool whole = tex.left == 0 && tex.top == 0 && tex.right == texture.width && tex.bottom == texture.height &&
                       img.left == 0 && img.top == 0 && image.width == texture.width && image.height == texture.height;
    const bool aligned = tex.left % 4 == 0 && tex.top % 4 == 0 && img.left % 4 == 0 && img.top % 4 == 0 &&
                         ((tex.right - tex.left) % 4 == 0 || tex.right == texture.width) &&
                         ((tex.bottom - tex.top) % 4 == 0 || tex.bottom == texture.height);
    if (!whole && !aligned) {
      Log_AddTextWide(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
      return 0;
    }
    const long long faceBytes =
        Dxt_GetFaceSize(image.format.formatCode, image.width, image.height, std::max(1, image.mipCount));
    if (faceBytes <= 0) return -1;
    const int levels = whole ? std::min(std::max(1, image.mipCount), texture.mipLevels) : 1;
    // Levels the image does not store are not sampled (blocks cannot be
    // made smaller here).
    if (whole) gl_->SetLevelCount(&texture, levels);
    for (int face = 0; face < faces; ++face) {
      const uint8_t* level = image.data + faceBytes * face;
      int lw = image.width, lh = image.height;
      for (int m = 0; m < levels; ++m) {
        const int blocksX = (lw + 3) / 4;
        if (whole) {
          gl_->WriteCompressed(&texture, m, face, 0, 0, lw, lh, Gl3Format_CompressedBytes(format, lw, lh), level);
        } else {
          // The part's block rows, gathered from the image's rows of blocks.
          const int bx = img.left / 4, by = img.top / 4;
          const int bw = (tex.right - tex.left + 3) / 4, bh = (tex.bottom - tex.top + 3) / 4;
          const size_t row = static_cast<size_t>(bw) * static_cast<size_t>(format.blockBytes);
          std::vector<uint8_t> blocks(row * static_cast<size_t>(bh));
          for (int y = 0; y < bh; ++y)
            std::memcpy(blocks.data() + row * static_cast<size_t>(y),
                        level + (static_cast<ptrdiff_t>(by + y) * blocksX + bx) * format.blockBytes, row);
          gl_->WriteCompressed(&texture, 0, face, tex.left, tex.top, tex.right - tex.left, tex.bottom - tex.top,
                               static_cast<int>(blocks.size()), blocks.data());
        }
        level += Gl3Format_CompressedBytes(format, lw, lh);
        lw = std::max(1, lw / 2);
        lh = std::max(1, lh / 2);
      }
    }
    return 0;
  }

  void ReleaseQueuedShaders() override {
    if (context_) Gl3Fx_ReleaseQueued();
  }
  bool ShadersQueued() const override { return Gl3Fx_AnyQueued(); }

  void ReleasePiece(GRAPHTEXPIECE* piece, int onWorker) override {
    PieceObjects* o = ObjectsOf(piece);
    if (!o) return;
    // The cache must not keep a texture unit on a image that goes.
    if (state_.HasDevice()) {
      const Gl3Image* none[2] = {nullptr, nullptr};
      state_.SetTextures(0, 2, none);
    }
    if (slotObjects_[0] == o) {
      // The target goes with its graph: the screen takes its place.
      slotObjects_[0] = nullptr;
      drawTarget_ = ScreenAttachment();
      state_.SetColorAttachment(ScreenAttachment(), 0);
      TargetFellToScreen();
      ApplyDepth();
    }
    for (int slot = 1; slot < kGl3TargetSlots; ++slot)
      if (slotObjects_[slot] == o) {
        slotObjects_[slot] = nullptr;
        state_.SetColorAttachment(nullptr, slot);
      }
    if (depthObjects_ == o) depthObjects_ = nullptr;
    for (const Gl3Image* v : o->depthAttachments)
      if (state_.DepthAttachment() == v) ApplyDepth();
    for (const Gl3Image* v : o->drawAttachments) ForgetDamageTarget(v);
    for (Gl3Image* v : o->drawAttachments) gl_->ReleaseImage(Gl3Kind::ColorAttachment, v);
    if (o->multisample) gl_->ReleaseImage(Gl3Kind::ColorAttachment, o->attachment);
    for (Gl3Image* v : o->depthAttachments) gl_->ReleaseImage(Gl3Kind::DepthAttachment, v);
    gl_->ReleaseImage(Gl3Kind::SampledImage, o->sampled);
    gl_->ReleaseTexture(o->texture, onWorker);
    gl_->ReleaseTexture(o->multisample, onWorker);
    gl_->ReleaseTexture(o->depthTexture, onWorker);
    delete o;
    piece->deviceData->object[0] = nullptr;
  }

  static int LevelWidth(const Gl3Image* v) { return std::max(1, v->texture->width >> v->mipLevel); }
  static int LevelHeight(const Gl3Image* v) { return std::max(1, v->texture->height >> v->mipLevel); }

  // Brings what was drawn into a multisampled texture into the texture
  // the graph is sampled and read from.
  void Resolve(PieceObjects* o) {
    if (!o || !o->multisample || !o->unresolved) return;
    FlushNow();
    gl_->ResolveImage(readFramebuffer_, workFramebuffer_, o->drawAttachments[0], o->attachment);
    // Still drawn into: later draws need the next resolve.
    o->unresolved = false;
    for (int slot = 0; slot < kGl3TargetSlots; ++slot) o->unresolved = o->unresolved || slotObjects_[slot] == o;
  }

  // The target of a slot stops being drawn into: a multisampled one is
  // resolved.
  void LeaveTarget(int slot) {
    PieceObjects* o = slotObjects_[slot];
    slotObjects_[slot] = nullptr;
    Resolve(o);
  }

  // A image to read dots from: a multisampled draw image reads as its
  // resolved texture.
  const Gl3Image* Readable(const Gl3Image* image) {
    if (!image || image->texture->samples <= 1) return image;
    for (PieceObjects* o : slotObjects_)
      if (o && o->multisample && o->drawAttachments[0] == image) {
        Resolve(o);
        return o->attachment;
      }
    return image;
  }

  // The depth buffer that goes with the draw target: the depth graph's
  // when it covers the target (for the screen: has its size), else the
  // target graph's own at the target's level, else the screen's when the
  // target has the screen's size, else none.
  void ApplyDepth() {
    const Gl3Image* target = state_.ColorAttachment(0);
    if (!target) return;
    const int w = LevelWidth(target), h = LevelHeight(target);
    PieceObjects* own = slotObjects_[0];
    const bool screen = !own;
    const Gl3Image* depth = nullptr;
    auto fits = [&](const Gl3Image* v) { return v && v->texture->samples == target->texture->samples; };
    if (depthObjects_) {
      const Gl3Image* d = depthObjects_->depthAttachments[0];
      const bool covers =
          screen ? LevelWidth(d) == w && LevelHeight(d) == h : LevelWidth(d) >= w && LevelHeight(d) >= h;
      if (covers && fits(d)) depth = d;
    }
    if (!depth && screen) depth = ScreenDepth();
    if (!depth && own && !own->depthAttachments.empty()) {
      const size_t level = std::min(static_cast<size_t>(target->mipLevel), own->depthAttachments.size() - 1);
      depth = own->depthAttachments[level];
    }
    if (!depth && w == start_.screenWidth && h == start_.screenHeight && fits(depthAttachment_))
      depth = depthAttachment_;
    state_.SetDepthAttachment(depth);
  }

  // The start sequence; any failure returns -1 (the caller ends what was
  // made).
  int StartSequence() {
    std::string renderer;
    if (OpenContext(platform::GlProfile::Core33, u"OpenGL 3.3 のデバイスを作成します.... ", &renderer) != 0) return -1;
    anythingMade_ = true;
    // The call layer of this context: a new context starts a new record of
    // what GL holds.
    gl_ = std::make_unique<Gl3Api>(DamageClip());
    // The window's record: what its drawable is made as.
    swapChain_ = swapChains_.Create(context_.get(), Gl3SwapChainTable::DescFor(start_.screenWidth, start_.screenHeight,
                                                                               start_.refreshRate, start_.windowMode));
    if (swapChain_ < 0) {
      Log_AddTextWide(u"ウインドウの描画先の記録を作成できませんでした\n");
      return -1;
    }
    if (Setup(renderer) != 0) return -1;
    if (CreateScreenTarget() != 0) return -1;
    if (gl_->CreateBuffer(GL_ARRAY_BUFFER, kDrawVertexBufferBytes, nullptr, GL_STREAM_DRAW, &drawVertexBuffer_) != 0) {
      Log_AddTextWide(u"描画用頂点バッファの作成に失敗しました\n");
      return -1;
    }
    if (CreateDepthBuffer() != 0) return -1;
    if (state_.Create(*gl_) != 0) {
      Log_AddTextWide(u"描画対象用フレームバッファの作成に失敗しました\n");
      return -1;
    }
    if (CreateBaseShaders() != 0) return -1;
    if (state_.CreateUniformBuffers() != 0) return -1;
    if (CreateVertexArrays() != 0) return -1;
    bufferBytes_ = kDrawVertexBufferBytes;
    bufferOffset_ = 0;
    gl_->AttachVertexBuffer(vertexArray_, drawVertexBuffer_, kVertexStride, kDrawAttributes, 4);
    g_active = this;
    state_.SetFlush(&Gl3Backend::FlushHook);
    Gl3Fx_StartDevice(&state_);
    projectionDirty_ = true;
    SetupWindowScreen();
    return 0;
  }

  // The records that stand for the window's framebuffer, and whether the
  // screen may be drawn straight into it: the framebuffer has what the
  // screen texture has, and a swap keeps its picture (else every frame
  // would have to be drawn whole). The first frame goes there when the
  // drawable already has the screen's size; a present that shows it
  // otherwise takes it back to the texture.
  void SetupWindowScreen() {
    windowTexture_ = Gl3Texture{0, kGl3WindowTarget, start_.screenWidth, start_.screenHeight, 1, 1, GL_RGBA8, 1};
    windowDepthTexture_ =
        Gl3Texture{0, kGl3WindowTarget, start_.screenWidth, start_.screenHeight, 1, 1, GL_DEPTH_COMPONENT24, 1};
    windowAttachment_ = Gl3Image{&windowTexture_, 0, 0};
    windowDepth_ = Gl3Image{&windowDepthTexture_, 0, 0};
    direct_ = false;
    // The window's back buffer is cleared or drawn whole before it is shown.
    ShowsBackBuffer(false, 0, 0);
    int alpha = 0, depth = 0;
    windowUsable_ = !LibraryOptions_Get().gl3NoDirect && gl_->WindowFramebufferUsable(&alpha, &depth);
    if (windowUsable_) {
      Log_AddTextWide(u"画面をウインドウのフレームバッファに直接描画できます\n");
    } else {
      Log_FormatWide(u"画面はテクスチャに描画します (アルファ %dビット, 深度 %dビット)", alpha, depth);
    }
    ForgetProbes();
    int cw = 0, ch = 0;
    context_->drawableSize(&cw, &ch);
    // The context's buffers were made at this size.
    NoteDrawable(cw, ch);
    if (windowUsable_ && cw == start_.screenWidth && ch == start_.screenHeight && context_->swapKeepsPicture()) {
      PlaceWindowScreen(WindowSpot{0, 0, cw, ch, 0});
      // The window starts as the texture does: transparent black.
      const float black[4] = {0, 0, 0, 0};
      gl_->ClearColorImage(workFramebuffer_, &windowAttachment_, black);
      gl_->ClearDepthImage(workFramebuffer_, &windowDepth_, 1.0f);
      direct_ = true;
      drawTarget_ = ScreenAttachment();
      Log_AddTextWide(u"画面をウインドウのフレームバッファに直接描画します\n");
    }
  }

  // Places the screen's texture into the window. The screen quad's state goes
  // through the state cache, which sends the draws' own again after it; so
  // does the draws' program.
  void PresentScreen(const GraphRect& src, const GraphRect& dest, int drawableHeight, bool nearest,
                     const GraphRect* part) {
    // A screen shown smaller is drawn by a program of its own, each dot the
    // mean of its area; where it cannot be made a blit at least takes the
    // screen linearly.
    const bool shrunk = dest.right - dest.left < src.right - src.left || dest.bottom - dest.top < src.bottom - src.top;
    const Gl3PresentObjects* objects = PresentObjects(shrunk);
    auto present = [&](const Gl3PresentObjects* drawn) {
      gl_->PresentImage(readFramebuffer_, screenAttachment_, src, dest, drawableHeight,
                        drawn ? nearest : nearest && !shrunk, part, drawn);
    };
    if (!objects || !objects->program || !nearest ||
        state_.DrawWindowQuad(objects->vertexArray, screenAttachment_, [&] { present(objects); }) != 0) {
      present(nullptr);  // a copy
      return;
    }
  }
  // What the present draws the frame into the window with (`shrunk`: the
  // window shows it smaller), each made at the first present that needs it;
  // null where it cannot be made (logged once; the present then blits) and
  // with ZORBE_GL3_PRESENT_BLIT=1 (the bench's blit row).
  const Gl3PresentObjects* PresentObjects(bool shrunk) {
    PresentQuad& quad = shrunk ? shrinkQuad_ : presentQuad_;
    if (!quad.tried) {
      quad.tried = true;
      if (LibraryOptions_Get().gl3PresentBlit) return nullptr;
      std::string vertex, fragment;
      const bool found =
          Gl3ShaderStore_Expand() && Gl3ShaderStore_Find(kGl3ShaderPresentVertex, &vertex) &&
          Gl3ShaderStore_Find(shrunk ? kGl3ShaderPresentShrinkFragment : kGl3ShaderPresentFragment, &fragment);
      if (!found || gl_->CreatePresentObjects(vertex.c_str(), fragment.c_str(), &quad.objects) != 0)
        Log_AddTextWide(shrunk ? u"縮小表示用の描画オブジェクトを作成できません。ブリットで表示します\n"
                               : u"表示用の描画オブジェクトを作成できません。ブリットで表示します\n");
    }
    return quad.objects.program ? &quad.objects : nullptr;
  }

  const Gl3Image* ScreenAttachment() const { return direct_ ? &windowAttachment_ : screenAttachment_; }
  const Gl3Image* ScreenDepth() const { return direct_ ? &windowDepth_ : depthAttachment_; }

 public:
  // Before a texture is read outside the draws: what was drawn into its
  // multisampled texture.
  void ResolvePiece(const GRAPHTEXPIECE* piece) { Resolve(ObjectsOf(piece)); }
  // Tests: whether the screen is drawn straight into the window now.
  bool DrawsIntoWindow() const { return direct_; }
  const Gl3SwapChainTable& SwapChains() const { return swapChains_; }
  // The maximum-brightness volume, made when first asked for (8 MiB of
  // texels the 2D drawing never samples); null when it cannot be made,
  // which is logged once per device.
  const Gl3Image* MaxBrightnessVolume() override {
    if (!volumeImage_ && context_ && !volumeTried_) {
      volumeTried_ = true;
      CreateMaxBrightnessVolumeTexture();
    }
    return volumeImage_;
  }

 private:
  // Moves the screen between its texture and the window's framebuffer.
  // `carry`: the picture goes with it (the depth does not: it is cleared
  // with every frame). Every place that held the screen holds it after.
  void SwitchScreen(bool toWindow, bool carry = true) override {
    if (direct_ == toWindow) return;
    FlushNow();
    const Gl3Image* from = ScreenAttachment();
    const Gl3Image* fromDepth = ScreenDepth();
    const int w = start_.screenWidth, h = start_.screenHeight;
    if (carry) {
      if (toWindow)
        PresentScreen({0, 0, w, h}, {windowSpot_.left, windowSpot_.top, windowSpot_.left + w, windowSpot_.top + h},
                      windowSpot_.drawableHeight, true, nullptr);
      else
        gl_->CopyImage(readFramebuffer_, &windowAttachment_, 0, 0, w, h, screenAttachment_, 0, 0);
    }
    direct_ = toWindow;
    Log_AddTextWide(toWindow ? u"画面をウインドウのフレームバッファに直接描画します\n"
                             : u"画面をテクスチャに描画します\n");
    if (drawTarget_ == from) drawTarget_ = ScreenAttachment();
    state_.ReplaceAttachment(from, ScreenAttachment());
    state_.ReplaceAttachment(fromDepth, ScreenDepth());
    // A graph target of the screen's size keeps the depth texture.
    ApplyDepth();
  }

  int Setup(const std::string& renderer) {
    GLint maxSize = 0, drawBuffers = 0, attachments = 0;
    gl_->GetInteger(GL_MAX_TEXTURE_SIZE, &maxSize);
    gl_->GetInteger(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    gl_->GetInteger(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    if (maxSize <= 0) {
      Log_AddTextWide(u"使用できるカラーフォーマットが見つかりませんでした\n");
      return -1;
    }
    caps_ = {};
    caps_.maxTextureSize = caps_.maxTextureWidth = caps_.maxTextureHeight = maxSize;
    caps_.pow2Required = 0;
    caps_.pow2Conditional = 1;
    caps_.squareOnly = 0;
    caps_.libraryShaders = 1;  // the filter shaders of gpu_filter_shaders.h
    caps_.movieYuvSurface = 0;
    caps_.subtractCapable = 1;
    caps_.renderTargetSlotCount = std::clamp<int>(std::min(drawBuffers, attachments), 1, kGl3TargetSlots);
    caps_.constantBuffers = 1;
    caps_.noDrawOffset = 1;
    caps_.draws2D = 1;
    caps_.deviceLoss = LossCanBeSeen();
    caps_.draws3D = 1;
    caps_.deviceBuffers = 1;
    caps_.softwareRasterizer = platform::isSoftwareRasterizer(renderer) ? 1 : 0;
    formats_.s3tc = gl_->HasExtension("GL_EXT_texture_compression_s3tc");
    formats_.rgb565 = gl_->Version() >= 41 || gl_->HasExtension("GL_ARB_ES2_compatibility");
    Log_FormatWide(u"同時にレンダリングできるバッファの数:%d", caps_.renderTargetSlotCount);
    Log_FormatWide(u"最大テクスチャサイズ　幅:%d 高さ:%d", maxSize, maxSize);
    if (gl_->CreateFramebuffer(&readFramebuffer_) != 0 || gl_->CreateFramebuffer(&workFramebuffer_) != 0) {
      Log_AddTextWide(u"読み取り用フレームバッファの作成に失敗しました\n");
      return -1;
    }
    return 0;
  }

  // The frame the program draws: a colour texture of the screen's size.
  int CreateScreenTarget() {
    LogScreenMode();
    if (gl_->CreateTexture2D(start_.screenWidth, start_.screenHeight, 1, GL_RGBA8, &screenTexture_) != 0) {
      Log_AddTextWide(u"画面用テクスチャの作成に失敗しました\n");
      return -1;
    }
    if (gl_->CreateSampledImage(screenTexture_, &screenSampled_) != 0) {
      Log_AddTextWide(u"画面用テクスチャのシェーダーリソースビューの作成に失敗しました\n");
      return -1;
    }
    if (gl_->CreateColorAttachment(screenTexture_, 0, 0, &screenAttachment_) != 0) {
      Log_AddTextWide(u"画面用テクスチャのレンダーターゲットビューの作成に失敗しました\n");
      return -1;
    }
    const float black[4] = {0, 0, 0, 0};
    gl_->ClearColorImage(workFramebuffer_, screenAttachment_, black);
    drawTarget_ = screenAttachment_;
    return 0;
  }

  int CreateDepthBuffer() {
    Log_AddTextWide(u"深度バッファを作成します.... ");
    if (gl_->CreateTexture2D(start_.screenWidth, start_.screenHeight, 1, GL_DEPTH_COMPONENT16, &depthTexture_) != 0) {
      Log_AddTextWide(u"深度バッファ用テクスチャの作成に失敗しました\n");
      return -1;
    }
    if (gl_->CreateDepthAttachment(depthTexture_, &depthAttachment_) != 0) {
      Log_AddTextWide(u"深度バッファ用 DepthStencilView の作成に失敗しました\n");
      return -1;
    }
    gl_->ClearDepthImage(workFramebuffer_, depthAttachment_, 1.0f);
    Log_AddTextWide(u"成功\n");
    return 0;
  }

  int CreateBaseShaders() {
    // The 2D shaders every draw starts from (the store expands here); a
    // missing one fails the start.
    if (shaders_.CreateBase(*gl_) != 0) {
      Log_AddTextWide(u"基本シェーダーの作成に失敗しました\n");
      return -1;
    }
    return 0;
  }

  int CreateVertexArrays() {
    if (gl_->CreateVertexArray(kDrawAttributes, 4, &vertexArray_) != 0) {
      Log_AddTextWide(u"頂点データ形式の作成に失敗しました\n");
      return -1;
    }
    return 0;
  }

  // `failure`: the line logged when the device buffer cannot be made.
  int UploadBuffer(const BufferUpload& u, const char16_t* failure) {
    GraphBufferRecord* b = u.buffer;
    if (!context_ || !b || !u.data || u.first < 0 || u.count < 0 || b->elementSize < 1 ||
        static_cast<int64_t>(u.first) + u.count > b->elementCount)
      return -1;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(b->elementCount) * b->elementSize;
    if (!b->deviceBuffer) {
      GLuint name = 0;
      // A buffer object has no kind of its own in GL: made through the copy
      // target, it binds as vertices or indices alike.
      if (gl_->CreateBuffer(GL_COPY_WRITE_BUFFER, bytes, b->data, GL_STATIC_DRAW, &name) != 0) {
        Log_AddTextWide(failure);
        return -1;
      }
      NoteDeviceBuffer(b, name);
    }
    if (u.count > 0)
      gl_->BufferSubData(GL_COPY_WRITE_BUFFER, BufferObjectOf(b), static_cast<GLintptr>(u.first) * b->elementSize,
                         static_cast<GLsizeiptr>(u.count) * b->elementSize, u.data);
    return 0;
  }

  int CreateMaxBrightnessVolumeTexture() {
    std::vector<uint8_t> texels;
    if (!GpuVolume_MaxBrightnessTexels(kVolumeSide, &texels)) return -1;
    if (gl_->CreateTexture3D(kVolumeSide, kVolumeSide, kVolumeSide, GL_RGBA8, texels.data(), &volumeTexture_) != 0) {
      Log_AddTextWide(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
      return -1;
    }
    if (gl_->CreateSampledImage(volumeTexture_, &volumeImage_) != 0) {
      Log_AddTextWide(
          u"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗し"
          u"ま"
          u"した\n");
      gl_->ReleaseTexture(std::exchange(volumeTexture_, nullptr));
      return -1;
    }
    return 0;
  }

  // The 3D part of a draw's settings, into the state cache (each setter
  // flushes what is queued before it changes anything).
  class StateSink final : public GpuDrawStateSink {
   public:
    explicit StateSink(Gl3StateCache& cache) : c_(cache) {}
    void Lighting(int on) override { c_.SetLighting(on); }
    void Specular(int on) override { c_.SetSpecular(on); }
    void VertexColours(int diffuse, int specular) override {
      c_.SetUseVertexDiffuse(diffuse);
      c_.SetUseVertexSpecular(specular);
    }
    void Material(const MaterialParams& material) override { c_.SetMaterial(material); }
    void Depth(const DepthTestSetting& d) override {
      c_.SetZEnable(d.enable);
      c_.SetZWriteEnable(d.writeEnable);
      if (!d.enable) return;
      c_.SetZFunc(d.compareFunc);
      c_.SetDepthBias(d.bias);
    }
    void FillMode(int mode) override { c_.SetFillMode(mode); }
    void Fog(int on) override { c_.SetFogSwitch(on); }
    void Cull(int mode) override { c_.SetCullMode(mode); }
    int AddressU(int slot) const override { return c_.TextureAddressU(slot); }
    int AddressV(int slot) const override { return c_.TextureAddressV(slot); }
    void SetAddressU(int slot, int mode) override { c_.SetTextureAddressU(mode, slot); }
    void SetAddressV(int slot, int mode) override { c_.SetTextureAddressV(mode, slot); }
    void SetAddressUVW(int slot, int mode) override { c_.SetTextureAddressUVW(mode, slot); }

   private:
    Gl3StateCache& c_;
  };

  // The call layer of the context (from the context's opening to its close).
  std::unique_ptr<Gl3Api> gl_;
  Gl3StateCache state_;
  StateSink sink_{state_};
  // The window's record (index swapChain_ of the table).
  Gl3SwapChainTable swapChains_;
  int swapChain_ = -1;
  Gl3BaseShaders shaders_;
  // The model path, drawing through the state cache.
  Gl3Model3D model3D_{state_, *this};
  Gl3FormatSupport formats_{};
  GLuint readFramebuffer_ = 0, workFramebuffer_ = 0;
  Gl3Texture* screenTexture_ = nullptr;
  Gl3Image* screenSampled_ = nullptr;
  Gl3Image* screenAttachment_ = nullptr;
  // The window's framebuffer as a screen (see SetupWindowScreen).
  Gl3Texture windowTexture_{}, windowDepthTexture_{};
  Gl3Image windowAttachment_{}, windowDepth_{};
  // The present's quads: the screen at its size or larger, and shrunk.
  struct PresentQuad {
    Gl3PresentObjects objects;
    bool tried = false;
  };
  PresentQuad presentQuad_, shrinkQuad_;
  const Gl3Image* drawTarget_ = nullptr;
  // The graph pieces of each slot's target (slot 0: the draw target) and
  // of the depth graph (null: the screen or nothing, none).
  PieceObjects* slotObjects_[kGl3TargetSlots] = {};
  PieceObjects* depthObjects_ = nullptr;
  GLuint drawVertexBuffer_ = 0;
  Gl3Texture* depthTexture_ = nullptr;
  Gl3Image* depthAttachment_ = nullptr;
  // The ShaderConstantBuffer handles with a uniform buffer, each with its
  // buffer (a handle deleted off the context's thread is gone before its
  // release comes here).
  struct ConstBuffer {
    ShaderConstBufferRecord* record;
    Gl3UniformBuffer* buffer;
  };
  std::vector<ConstBuffer> constBuffers_;
  bool volumeTried_ = false;
  Gl3Texture* volumeTexture_ = nullptr;
  Gl3Image* volumeImage_ = nullptr;
  // The level of a face a mapping of a graph reads.
  Gl3Image mappedImage_{};
  // What the lit 3D draws need, made on the first of them: the shaders,
  // the vertex array and buffer of the lit vertex, and a white texel for
  // a draw without a graph.
  int MakeLitObjects() {
    if (!litArray_ && gl_->CreateVertexArray(kLitAttributes, 6, &litArray_) != 0) return -1;
    if (!litBuffer_) {
      litBytes_ = 0;
      if (gl_->CreateBuffer(GL_ARRAY_BUFFER, 64 * kLitStride, nullptr, GL_STREAM_DRAW, &litBuffer_) != 0) return -1;
      litBytes_ = 64 * kLitStride;
      gl_->AttachVertexBuffer(litArray_, litBuffer_, kLitStride, kLitAttributes, 6);
    }
    if (!whiteImage_) {
      if (!whiteTexture_ && gl_->CreateTexture2D(1, 1, 1, GL_RGBA8, &whiteTexture_) != 0) return -1;
      const uint8_t white[4] = {255, 255, 255, 255};
      gl_->WriteTextureAs(whiteTexture_, 0, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
      if (gl_->CreateSampledImage(whiteTexture_, &whiteImage_) != 0) return -1;
    }
    return 0;
  }
  void ReleaseLitObjects() {
    standard3D_.Release();
    gl_->ReleaseVertexArray(std::exchange(litArray_, 0));
    gl_->ReleaseBuffer(std::exchange(litBuffer_, 0));
    litBytes_ = 0;
    gl_->ReleaseImage(Gl3Kind::SampledImage, std::exchange(whiteImage_, nullptr));
    gl_->ReleaseTexture(std::exchange(whiteTexture_, nullptr));
  }
  Gl3Standard3DShaders standard3D_;
  GLuint litArray_ = 0, litBuffer_ = 0;
  int litBytes_ = 0;
  Gl3Texture* whiteTexture_ = nullptr;
  Gl3Image* whiteImage_ = nullptr;
  // What the 2D batch's draws need.
  GLuint vertexArray_ = 0;
  int bufferBytes_ = 0, bufferOffset_ = 0;
  bool flushing_ = false;
  Gl3Viewport projected_{};
  bool projectionDirty_ = true;
};

}  // namespace

GraphicsBackend* Gl3Backend_Create() { return new Gl3Backend(); }

bool Gl3Backend_DrawsIntoWindow() { return g_active && g_active->DrawsIntoWindow(); }

const Gl3SwapChainTable* Gl3Backend_SwapChains() { return g_active ? &g_active->SwapChains() : nullptr; }

void Gl3Backend_ResolvePiece(const GRAPHTEXPIECE* piece) {
  if (g_active) g_active->ResolvePiece(piece);
}

const Gl3Image* Gl3Backend_MaxBrightnessVolume() { return g_active ? g_active->MaxBrightnessVolume() : nullptr; }

const Gl3Image* Gl3Backend_GraphTexture(const GRAPHRECORD* graph) {
  const PieceObjects* o = ObjectsOf(GpuGraph_FirstPiece(graph));
  return o ? o->sampled : nullptr;
}

Gl3StateCache& Gl3Backend_StateCache() {
  // Without a live back end: a cache with no device, whose setters refuse.
  static Gl3StateCache idle;
  return g_active ? g_active->StateCache() : idle;
}

Gl3Api* Gl3Backend_Api() { return g_active ? g_active->Api() : nullptr; }

Gl3BaseShaders* Gl3Backend_BaseShaders() { return g_active ? &g_active->BaseShaders() : nullptr; }

int Gl3Backend_DrawLit(const Gl3LitDraw& draw) { return g_active ? g_active->DrawLit(draw) : -1; }
int Gl3Backend_Standard3DShaderCount() { return g_active ? g_active->Standard3D().Count() : 0; }

int Gl3Backend_CreateShaderConstBuffer(ShaderConstBufferRecord* record, int size, int onWorker) {
  return g_active ? g_active->CreateShaderConstBuffer(record, size, onWorker) : -1;
}

Gl3UniformBuffer* Gl3Backend_ShaderConstBuffer(const ShaderConstBufferRecord* record) {
  return Gl3Backend::ConstBufferOf(record);
}

void Gl3Backend_Destroy(GraphicsBackend* backend) { delete backend; }

int Gl3Backend_Register() {
  Gl3Fx_Register();
  return GraphicsBackend_Register({"gl3", DeviceSlot::Primary, Gl3Backend_Create, Gl3Backend_Destroy, 1});
}

}  // namespace DaDor
