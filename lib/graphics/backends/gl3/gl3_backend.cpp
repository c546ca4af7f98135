#include "lib/graphics/backends/gl3/gl3_backend.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/log.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/max_brightness.h"
#include "lib/graphics/null_backend.h"
#include "lib/graphics/present.h"
#include "lib/graphics/transform.h"
#include "lib/image/base_image.h"
#include "lib/image/color_convert.h"
#include "lib/image/color_format.h"
#include "platform/gpu.h"

namespace DaDor {

namespace {

constexpr int kDrawVertexBufferBytes = 64 * 1024;
constexpr int kVolumeSide = 128;

// The image copies' shaders: a quad in clip space with the source's (and a
// second source's) coordinates; the plain copy samples the first source.
constexpr const char* kCopyVertexShader = R"(#version 330 core
in vec2 aPosition;
in vec2 aTexCoord0;
in vec2 aTexCoord1;
out vec2 vTex0;
out vec2 vTex1;
void main() {
  vTex0 = aTexCoord0;
  vTex1 = aTexCoord1;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";
constexpr const char* kCopyFragmentShader = R"(#version 330 core
in vec2 vTex0;
in vec2 vTex1;
uniform sampler2D uSource;
out vec4 oColor;
void main() {
  oColor = texture(uSource, vTex0);
}
)";

// What the back end keeps of a texture piece in its device block.
struct PieceObjects {
  Gl3Texture* texture;
  Gl3View* shaderView;
  Gl3View* targetView;  // drawable sets only
};

PieceObjects* ObjectsOf(const GRAPHTEXPIECE* piece) {
  return piece && piece->deviceData ? static_cast<PieceObjects*>(piece->deviceData->object[0]) : nullptr;
}

// RGBA8 for every colour kind: uploads arrive converted to 32-bit ARGB.
GLenum InternalFormatFor(const GRAPHTEXSET& set) {
  (void)set;
  return GL_RGBA8;
}

bool IsScreenCode(int target) { return target < 0; }

class Gl3Backend final : public NullGraphicsBackend {
 public:
  ~Gl3Backend() override { EndDevice(); }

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
    if (context_) context_->makeCurrent();
    DrawTarget_Unmap();
    ReleaseBlitObjects();
    Gl3Api_ReleaseView(Gl3Kind::ShaderResourceView, std::exchange(volumeView_, nullptr));
    Gl3Api_ReleaseTexture(std::exchange(volumeTexture_, nullptr));
    Gl3Api_ReleaseInputLayout(std::exchange(copyLayout_, 0));
    Gl3Api_ReleaseProgram(std::exchange(copyProgram_, 0));
    Gl3Api_ReleaseShader(Gl3Kind::FragmentShader, std::exchange(copyPs_, 0));
    Gl3Api_ReleaseShader(Gl3Kind::VertexShader, std::exchange(copyVs_, 0));
    Gl3State_Release();
    Gl3Api_ReleaseView(Gl3Kind::DepthStencilView, std::exchange(depthView_, nullptr));
    Gl3Api_ReleaseTexture(std::exchange(depthTexture_, nullptr));
    Gl3Api_ReleaseBuffer(std::exchange(drawVertexBuffer_, 0));
    Gl3Api_ReleaseView(Gl3Kind::RenderTargetView, std::exchange(screenTarget_, nullptr));
    Gl3Api_ReleaseView(Gl3Kind::ShaderResourceView, std::exchange(screenView_, nullptr));
    Gl3Api_ReleaseTexture(std::exchange(screenTexture_, nullptr));
    Gl3Api_ReleaseFramebuffer(std::exchange(readFramebuffer_, 0));
    Gl3Api_ReleaseFramebuffer(std::exchange(workFramebuffer_, 0));
    if (anythingMade_) Gl3Api_DumpObjectCounts();
    context_.reset();
    anythingMade_ = false;
    caps_ = {};
    description_.clear();
    swapInterval_ = -1;
    drawTarget_ = nullptr;
    return 0;
  }

  int ResetDevice(const DeviceReset& reset) override {
    // The context and everything on it go; the device is made again for
    // the mode asked for. A failure leaves no device.
    DeviceStart start = start_;
    start.screenWidth = reset.screenWidth;
    start.screenHeight = reset.screenHeight;
    start.colorBits = reset.colorBits;
    start.refreshRate = reset.refreshRate;
    start.windowMode = reset.windowMode;
    start.waitVBlank = reset.waitVBlank;
    EndDevice();
    start_ = start;
    if (StartSequence() != 0) {
      EndDevice();
      return -1;
    }
    Gl3State_InitDefaults(screenTarget_, start_.screenWidth, start_.screenHeight);
    drawTarget_ = screenTarget_;
    return 0;
  }

  int PresentFrame(const FramePresent& present) override {
    if (!context_) return -1;
    int cw = 0, ch = 0;
    context_->drawableSize(&cw, &ch);
    if (cw <= 0 || ch <= 0) return 0;  // a minimised window shows nothing
    const int wanted = present.waitVBlank ? 1 : 0;
    if (swapInterval_ != wanted) {
      context_->setSwapInterval(wanted);
      swapInterval_ = wanted;
    }
    const float margin[4] = {static_cast<float>((present.marginRgb >> 16) & 0xFF) / 255.0f,
                             static_cast<float>((present.marginRgb >> 8) & 0xFF) / 255.0f,
                             static_cast<float>(present.marginRgb & 0xFF) / 255.0f, 0.0f};
    Gl3Api_ClearDefaultFramebuffer(margin);
    GraphRect src, dest;
    if (Present_PlaceFrame(present.placement, cw, ch, &src, &dest) && Present_ClipToClient(cw, ch, &src, &dest)) {
      src.right = std::min(src.right, screenTexture_->width);
      src.bottom = std::min(src.bottom, screenTexture_->height);
      Gl3Api_PresentView(readFramebuffer_, screenTarget_, src.left, src.top, src.right, src.bottom, dest.left, dest.top,
                         dest.right, dest.bottom, ch, present.nearest != 0);
    }
    if (Gl3Api_TakeError() != GL_NO_ERROR) return -1;
    return context_->swap() ? 0 : -1;
  }

  const char* DeviceDescription() override { return description_.c_str(); }
  int IsReady() override { return context_ ? 1 : 0; }
  int WaitVBlank(int count) override {
    if (!context_) return -1;
    for (int i = 0; i < count; ++i) VBlank_Wait();
    return 0;
  }
  int CheckDeviceLost() override { return 0; }

  int RefreshState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    Gl3State_Refresh();
    ApplyDrawState(state);
    return 0;
  }

  int ReleaseForReset() override {
    if (!context_) return -1;
    DrawTarget_Unmap();
    Gl3State_ForgetObjects();
    return 0;
  }

  int InitDefaultState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    Gl3State_InitDefaults(screenTarget_, start_.screenWidth, start_.screenHeight);
    drawTarget_ = screenTarget_;
    ApplyDrawState(state);
    return 0;
  }

  int InitDrawState(const DeviceDrawState& state) override {
    if (!context_) return -1;
    Gl3State_Refresh();
    ApplyDrawState(state);
    return ClearDrawTarget({nullptr, state.backgroundRgb});
  }

  // ---------------------------------------------------------------- textures

  int CheckImageConvert(const ImageConvertQuery& query, ImageConvertAnswer* answer) override {
    // Block-compressed images are decompressed before they come here.
    answer->convertImage = query.imageKind > 0 ? 1 : 0;
    answer->convertAlpha = query.alphaKind > 0 ? 1 : 0;
    return 0;
  }

  int CreateTextures(const TextureCreation& creation) override {
    GRAPHTEXSET* set = creation.set;
    if (!context_ || !set) return -1;
    const int mips = std::max(1, set->mipCount);
    for (int i = 0; i < set->pieceCount; ++i) {
      GRAPHTEXPIECE& piece = set->pieces[i];
      ReleasePiece(&piece, creation.onWorker);
      auto* objects = new PieceObjects{};
      if (Gl3Api_CreateTexture2D(piece.textureWidth, piece.textureHeight, mips, InternalFormatFor(*set),
                                 &objects->texture, creation.onWorker) != 0 ||
          Gl3Api_CreateShaderResourceView(objects->texture, &objects->shaderView) != 0 ||
          (set->format.drawable && Gl3Api_CreateRenderTargetView(objects->texture, 0, 0, &objects->targetView) != 0)) {
        Log_FormatWide(u"テクスチャの作成に失敗しました  SizeX:%d  SizeY:%d", piece.textureWidth, piece.textureHeight);
        piece.deviceData->object[0] = objects;
        ReleaseTextures(set);
        return -1;
      }
      piece.deviceData->object[0] = objects;
      // A new texture starts transparent black, as the software images do.
      const float zero[4] = {0, 0, 0, 0};
      Gl3View level0{objects->texture, 0, 0};
      Gl3Api_ClearColorView(workFramebuffer_, &level0, zero);
    }
    return 0;
  }

  int ReleaseTextures(GRAPHTEXSET* set) override {
    if (!set) return 0;
    for (int i = 0; i < set->pieceCount; ++i) ReleasePiece(&set->pieces[i], 0);
    return 0;
  }

  int TransferImage(const ImageTransfer& t) override {
    if (!context_ || !t.srcRect || !t.image) return -1;
    GRAPHRECORD* g = GraphHandle_GetRecord(t.graph, t.onWorker);
    if (!g || !g->texSet) return -1;
    const int w = t.srcRect->right - t.srcRect->left, h = t.srcRect->bottom - t.srcRect->top;
    if (w <= 0 || h <= 0) return 0;
    ColorFormat argb;
    ColorFormat_SetArgb8(&argb);
    int result = 0;
    auto upload = [&](const GRAPHTEXPIECE* piece, const GraphRect& tex, const GraphRect& img) {
      PieceObjects* o = ObjectsOf(piece);
      if (!o) {
        result = -1;
        return;
      }
      const int tw = tex.right - tex.left, th = tex.bottom - tex.top;
      if (tw <= 0 || th <= 0) return;
      std::vector<uint32_t> dots(static_cast<size_t>(tw) * static_cast<size_t>(th));
      const int32_t src[4] = {img.left, img.top, img.right, img.bottom};
      const BASEIMAGE* alpha = t.alphaImage;
      if (ColorFormat_ConvertRect(dots.data(), tw * 4, &argb, t.image->data, t.image->pitch, &t.image->format,
                                  alpha ? alpha->data : nullptr, alpha ? alpha->pitch : 0,
                                  alpha ? &alpha->format : nullptr, 0, 0, src, 0, t.useTransColor,
                                  g->texSet->transColor, 0, 0, 0, 0, 0) < 0) {
        result = -1;
        return;
      }
      Gl3Api_WriteTexture(o->texture, 0, tex.left, tex.top, tw, th, dots.data());
    };
    GraphRect tex, img;
    if (t.wholeSet) {
      for (int i = 0; i < g->texSet->pieceCount; ++i) {
        const GRAPHTEXPIECE* p = &g->texSet->pieces[i];
        if (Texture_ClipPieceImage(p, t.srcRect->left, t.srcRect->top, w, h, t.destX, t.destY, &tex, &img, 0) == 0)
          upload(p, tex, img);
      }
    } else {
      for (int i = 0; i < g->drawPieceCount; ++i) {
        const GRAPHDRAWPIECE* d = &GraphRecord_DrawPieces(g)[i];
        if (Texture_ClipPiece(d, t.srcRect->left, t.srcRect->top, w, h, t.destX, t.destY, &tex, &img, 0) == 0)
          upload(d->piece, tex, img);
      }
    }
    return result;
  }

  int FillGraph(const GraphFill& fill) override {
    if (!context_) return -1;
    GRAPHRECORD* g = fill.graph;
    if (!g || !g->texSet || !g->texSet->format.drawable) return 2;
    const float rgba[4] = {fill.red / 255.0f, fill.green / 255.0f, fill.blue / 255.0f, fill.alpha / 255.0f};
    for (int i = 0; i < g->drawPieceCount; ++i)
      if (PieceObjects* o = ObjectsOf(GraphRecord_DrawPieces(g)[i].piece))
        Gl3Api_ClearColorView(workFramebuffer_, o->targetView, rgba);
    return 0;
  }

  uint32_t GetDotColor(const DotRead& dot) override {
    if (!context_ || !drawTarget_) return static_cast<uint32_t>(-1);
    uint32_t v = 0;
    if (Gl3Api_ReadView(readFramebuffer_, drawTarget_, dot.x, dot.y, 1, 1, &v) != 0) return static_cast<uint32_t>(-1);
    return v | 0xFF000000u;
  }

  int MapDrawTarget(const DrawTargetMap& map) override {
    if (!context_ || !map.rect || !map.out) return -1;
    // One mapping at a time: a second before the unmap is refused.
    if (mapped_) return -1;
    Gl3View whole{};
    const Gl3View* view = screenTarget_;
    int originX = 0, originY = 0;
    if (map.graph) {
      GRAPHTEXSET* set = map.graph->texSet;
      const int index = map.pieceIndex;
      if (!set || index < 0 || index >= set->pieceCount) return -1;
      PieceObjects* o = ObjectsOf(&set->pieces[index]);
      if (!o) return -1;
      whole = Gl3View{o->texture, std::clamp(map.mipLevel, 0, o->texture->mipLevels - 1), 0};
      view = &whole;
      // The graph's place in its set, and the piece's place there.
      originX = map.graph->x - set->pieces[index].x;
      originY = map.graph->y - set->pieces[index].y;
    }
    const GraphRect& r = *map.rect;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return -1;
    staging_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    // A graph's rectangle is in graph dots: its place in the piece follows.
    const int x = r.left + originX, y = r.top + originY;
    if (Gl3Api_ReadView(readFramebuffer_, view, x, y, w, h, staging_.data()) != 0) {
      Log_AddTextWide(u"描画対象バッファのロックに失敗しました\n");
      staging_.clear();
      return -1;
    }
    std::memset(map.out, 0, sizeof *map.out);
    ColorFormat_SetArgb8(&map.out->format);
    map.out->width = w;
    map.out->height = h;
    map.out->pitch = w * 4;
    map.out->data = reinterpret_cast<uint8_t*>(staging_.data());
    mapped_ = true;
    return 0;
  }

  int UnmapDrawTarget() override {
    DrawTarget_Unmap();
    return 0;
  }

  // ---------------------------------------------------------------- draw state

  int SetDrawTarget(const DrawTargetChange& change) override {
    if (!context_) return -1;
    const Gl3View* view = screenTarget_;
    if (!IsScreenCode(change.target)) {
      GRAPHRECORD* g = change.newGraph;
      PieceObjects* o = g && g->texSet && g->texSet->pieceCount > 0 ? ObjectsOf(&g->texSet->pieces[0]) : nullptr;
      if (!o || !o->targetView) return -1;
      view = o->targetView;
    }
    drawTarget_ = view;
    Gl3State_SetRenderTarget(view, 0);
    Gl3State_SetDepthStencil(view == screenTarget_ ? depthView_ : nullptr);
    return 0;
  }

  int SetRenderTargetSlot(const RenderTargetBinding& binding) override {
    if (!context_ || binding.slot < 0 || binding.slot >= kGl3TargetSlots) return -1;
    if (binding.handle == -1) return Gl3State_SetRenderTarget(nullptr, binding.slot);
    GRAPHRECORD* g = GraphHandle_GetRecord(binding.handle, 0);
    PieceObjects* o = g && g->texSet && g->texSet->pieceCount > 0 ? ObjectsOf(&g->texSet->pieces[0]) : nullptr;
    if (!o || !o->targetView) return -1;
    return Gl3State_SetRenderTarget(o->targetView, binding.slot);
  }

  int ApplyDepthTarget() override { return context_ ? 0 : -1; }
  int RefreshTargetAlphaFlag(const TargetAlphaState& state) override {
    targetAlpha_ = state.targetAlpha;
    return 0;
  }
  int NotifyDrawTargetScreen(int) override { return 0; }
  int EnsureSubBackBuffer(int) override { return context_ ? 0 : -1; }

  int ApplyDrawArea(const DrawAreaSetting& a) override {
    if (!context_ || a.area.right <= a.area.left || a.area.bottom <= a.area.top) return -1;
    return Gl3State_SetViewportRect(static_cast<float>(a.area.left), static_cast<float>(a.area.top),
                                    static_cast<float>(a.area.right), static_cast<float>(a.area.bottom));
  }
  int UpdateDrawColor(const DrawColorSetting& colour) override {
    drawColour_ = colour;
    return 0;
  }

  int ApplyFogColor(uint32_t colour) override { return Gl3State_SetFogRgb(colour); }
  // Both only select shaders: 0 also without a device.
  int ApplyFogSwitch(int on) override {
    Gl3State_SetFogSwitch(on);
    return 0;
  }
  int ApplyFogMode(int mode) override {
    Gl3State_SetFogMode(mode);
    return 0;
  }
  int ApplyFogRange(const FogRange& range) override { return Gl3State_SetFogRange(range.start, range.end); }
  int ReapplyFogSwitch(int layerFogOn) override {
    if (Gl3State_FogSwitch() != layerFogOn) Gl3State_SetFogSwitch(layerFogOn);
    return 0;
  }
  int ApplyViewMatrix(const MATRIX* m) override { return m ? Gl3State_SetViewMatrix(&m->m[0][0]) : -1; }
  int ApplyWorldMatrix(const MATRIX* m) override { return m ? Gl3State_SetWorldMatrix(&m->m[0][0]) : -1; }
  int SetViewMatrix(const MATRIX_D* m) override { return SendMatrix(m, Gl3State_SetViewMatrix); }
  int SetProjectionMatrix(const MATRIX_D* m) override { return SendMatrix(m, Gl3State_SetProjectionMatrix); }
  int SetWorldMatrix(const MATRIX_D* m) override { return SendMatrix(m, Gl3State_SetWorldMatrix); }
  int SetTextureTransform(const TextureTransform& t) override {
    return Gl3State_SetTextureTransform(t.on, t.matrix ? &t.matrix->m[0][0] : nullptr);
  }
  int SetLighting(int on) override { return Gl3State_SetLighting(on); }
  int ApplyLightSwitch(const LightSwitch& light) override { return Gl3State_SetLightEnable(light.slot, light.on); }
  int ApplyLightParams(const LightSetting& light) override {
    return light.params ? Gl3State_SetLight(light.slot, *light.params) : -1;
  }
  int UpdateShadowMapParams(const ShadowMapSlots&) override { return context_ ? 0 : -1; }
  int UpdateShadowMapMatrices(const ShadowMapSlots&) override { return context_ ? 0 : -1; }

  // ---------------------------------------------------------------- clearing and filters

  int ClearDrawTarget(const DrawTargetClear& clear) override {
    if (!context_) return -1;
    // Targets are cleared whole, whatever the rectangle.
    const float rgba[4] = {static_cast<float>((clear.backgroundRgb >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((clear.backgroundRgb >> 8) & 0xFF) / 255.0f,
                           static_cast<float>(clear.backgroundRgb & 0xFF) / 255.0f, 0.0f};
    for (int slot = 0; slot < kGl3TargetSlots; ++slot)
      if (const Gl3View* v = Gl3State_RenderTarget(slot)) Gl3Api_ClearColorView(workFramebuffer_, v, rgba);
    if (depthView_ && drawTarget_ == screenTarget_) Gl3Api_ClearDepthView(workFramebuffer_, depthView_, 1.0f);
    return 0;
  }

  int FlushBatch(int) override { return 0; }
  int SetFilterMode(int mode) override { return Gl3State_SetDrawMode(mode); }

  int GetShaderVersion() override { return context_ ? 400 : 0; }
  int ReleaseShaderConstBuffer(ShaderConstBufferRecord*) override { return 0; }

 private:
  template <class Set>
  static int SendMatrix(const MATRIX_D* m, Set set) {
    if (!m) return -1;
    float f[16];
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) f[r * 4 + col] = static_cast<float>(m->m[r][col]);
    return set(f);
  }

  void ApplyDrawState(const DeviceDrawState& state) {
    drawColour_ = state.colour;
    targetAlpha_ = state.targetAlpha;
    Gl3State_SetDrawMode(std::clamp(state.drawMode, 0, 2));
    Gl3State_SetMaxAnisotropy(state.maxAnisotropy, -1);
    if (Gl3State_FogSwitch() != state.fogOn) Gl3State_SetFogSwitch(state.fogOn);
    if (state.area.area.right > state.area.area.left && state.area.area.bottom > state.area.area.top)
      ApplyDrawArea(state.area);
    Gl3State_ApplyPending();
  }

  void DrawTarget_Unmap() {
    staging_.clear();
    staging_.shrink_to_fit();
    mapped_ = false;
  }

  void ReleasePiece(GRAPHTEXPIECE* piece, int onWorker) {
    PieceObjects* o = ObjectsOf(piece);
    if (!o) return;
    if (drawTarget_ && (drawTarget_ == o->targetView)) {
      // The target goes with its graph: the screen takes its place.
      drawTarget_ = screenTarget_;
      Gl3State_SetRenderTarget(screenTarget_, 0);
    }
    for (int slot = 1; slot < kGl3TargetSlots; ++slot)
      if (Gl3State_RenderTarget(slot) == o->targetView && o->targetView) Gl3State_SetRenderTarget(nullptr, slot);
    Gl3Api_ReleaseView(Gl3Kind::RenderTargetView, o->targetView);
    Gl3Api_ReleaseView(Gl3Kind::ShaderResourceView, o->shaderView);
    Gl3Api_ReleaseTexture(o->texture, onWorker);
    delete o;
    piece->deviceData->object[0] = nullptr;
  }

  // The start sequence; any failure returns -1 (the caller ends what was
  // made).
  int StartSequence() {
    Log_AddTextWide(u"OpenGL 3.3 のデバイスを作成します.... ");
    std::string why;
    context_ = platform::gpuBackend().createContext(platform::GlProfile::Core33, &why);
    if (!context_) {
      Log_FormatWide(u"失敗 (%s)", why.c_str());
      return -1;
    }
    Log_AddTextWide(u"成功\n");
    anythingMade_ = true;
    Gl3Api_TakeError();
    const std::string renderer = context_->renderer();
    description_ = "OpenGL " + context_->version() + ", " + renderer;
    Log_FormatWide(u"Graphics Device:%s", description_.c_str());
    if (Setup(renderer) != 0) return -1;
    if (CreateScreenTarget() != 0) return -1;
    if (Gl3Api_CreateBuffer(GL_ARRAY_BUFFER, kDrawVertexBufferBytes, nullptr, GL_STREAM_DRAW, &drawVertexBuffer_) !=
        0) {
      Log_AddTextWide(u"描画用頂点バッファの作成に失敗しました\n");
      return -1;
    }
    if (CreateDepthBuffer() != 0) return -1;
    if (Gl3State_Create() != 0) {
      Log_AddTextWide(u"描画対象用フレームバッファの作成に失敗しました\n");
      return -1;
    }
    if (CreateBaseShaders() != 0) return -1;
    if (Gl3State_CreateConstantBuffers() != 0) return -1;
    if (CreateInputLayouts() != 0) return -1;
    CreateMaxBrightnessVolumeTexture();  // the start goes on without it
    if (SetupBlit() != 0) return -1;
    return 0;
  }

  int Setup(const std::string& renderer) {
    GLint maxSize = 0, drawBuffers = 0, attachments = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    if (maxSize <= 0) {
      Log_AddTextWide(u"使用できるカラーフォーマットが見つかりませんでした\n");
      return -1;
    }
    caps_ = {};
    caps_.maxTextureSize = caps_.maxTextureWidth = caps_.maxTextureHeight = maxSize;
    caps_.pow2Required = 0;
    caps_.pow2Conditional = 1;
    caps_.squareOnly = 0;
    caps_.libraryShaders = 0;
    caps_.movieYuvSurface = 0;
    caps_.subtractCapable = 1;
    caps_.renderTargetSlotCount = std::clamp<int>(std::min(drawBuffers, attachments), 1, kGl3TargetSlots);
    caps_.constantBuffers = 1;
    caps_.noDrawOffset = 1;
    caps_.draws2D = 0;
    caps_.softwareRasterizer = platform::isSoftwareRasterizer(renderer) ? 1 : 0;
    Log_FormatWide(u"同時にレンダリングできるバッファの数:%d", caps_.renderTargetSlotCount);
    Log_FormatWide(u"最大テクスチャサイズ　幅:%d 高さ:%d", maxSize, maxSize);
    if (Gl3Api_CreateFramebuffer(&readFramebuffer_) != 0 || Gl3Api_CreateFramebuffer(&workFramebuffer_) != 0) {
      Log_AddTextWide(u"読み取り用フレームバッファの作成に失敗しました\n");
      return -1;
    }
    return 0;
  }

  // The frame the program draws: a colour texture of the screen's size.
  int CreateScreenTarget() {
    if (start_.windowMode)
      Log_FormatWide(u"[ウインドウモード %dx%d]", start_.screenWidth, start_.screenHeight);
    else
      Log_FormatWide(u"[フルスクリーンモード %dx%d]", start_.screenWidth, start_.screenHeight);
    if (Gl3Api_CreateTexture2D(start_.screenWidth, start_.screenHeight, 1, GL_RGBA8, &screenTexture_) != 0) {
      Log_AddTextWide(u"画面用テクスチャの作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateShaderResourceView(screenTexture_, &screenView_) != 0) {
      Log_AddTextWide(u"画面用テクスチャのシェーダーリソースビューの作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateRenderTargetView(screenTexture_, 0, 0, &screenTarget_) != 0) {
      Log_AddTextWide(u"画面用テクスチャのレンダーターゲットビューの作成に失敗しました\n");
      return -1;
    }
    const float black[4] = {0, 0, 0, 0};
    Gl3Api_ClearColorView(workFramebuffer_, screenTarget_, black);
    drawTarget_ = screenTarget_;
    return 0;
  }

  int CreateDepthBuffer() {
    Log_AddTextWide(u"深度バッファを作成します.... ");
    if (Gl3Api_CreateTexture2D(start_.screenWidth, start_.screenHeight, 1, GL_DEPTH_COMPONENT16, &depthTexture_) != 0) {
      Log_AddTextWide(u"深度バッファ用テクスチャの作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateDepthStencilView(depthTexture_, &depthView_) != 0) {
      Log_AddTextWide(u"深度バッファ用 DepthStencilView の作成に失敗しました\n");
      return -1;
    }
    Gl3Api_ClearDepthView(workFramebuffer_, depthView_, 1.0f);
    Log_AddTextWide(u"成功\n");
    return 0;
  }

  int CreateBaseShaders() {
    if (Gl3Api_CreateShader(Gl3Kind::VertexShader, kCopyVertexShader, &copyVs_) != 0 ||
        Gl3Api_CreateShader(Gl3Kind::FragmentShader, kCopyFragmentShader, &copyPs_) != 0 ||
        Gl3Api_CreateProgram(copyVs_, copyPs_, kGl3Semantics, kGl3SemanticCount, &copyProgram_) != 0) {
      Log_AddTextWide(u"基本シェーダーの作成に失敗しました\n");
      return -1;
    }
    return 0;
  }

  int CreateInputLayouts() {
    // The copy's vertex: position, two pairs of source coordinates.
    const Gl3InputElement copy[3] = {
        {0, 2, GL_FLOAT, GL_FALSE, 0}, {2, 2, GL_FLOAT, GL_FALSE, 8}, {3, 2, GL_FLOAT, GL_FALSE, 16}};
    if (Gl3Api_CreateInputLayout(copy, 3, &copyLayout_) != 0) {
      Log_AddTextWide(u"頂点データ形式の作成に失敗しました\n");
      return -1;
    }
    return 0;
  }

  int CreateMaxBrightnessVolumeTexture() {
    std::vector<uint8_t> texels;
    try {
      texels.resize(static_cast<size_t>(kVolumeSide) * kVolumeSide * kVolumeSide * 4);
    } catch (const std::bad_alloc&) {
      Log_AddTextWide(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
      return -1;
    }
    uint8_t* p = texels.data();
    for (int z = 0; z < kVolumeSide; ++z)
      for (int y = 0; y < kVolumeSide; ++y)
        for (int x = 0; x < kVolumeSide; ++x, p += 4) {
          if (x < 8 && y < 8 && z < 8) {
            p[0] = p[1] = p[2] = 255;
          } else {
            Color_ToMaxBrightness(x * 2, y * 2, z * 2, &p[0], &p[1], &p[2]);
          }
          p[3] = 255;
        }
    if (Gl3Api_CreateTexture3D(kVolumeSide, kVolumeSide, kVolumeSide, GL_RGBA8, texels.data(), &volumeTexture_) != 0) {
      Log_AddTextWide(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateShaderResourceView(volumeTexture_, &volumeView_) != 0) {
      Log_AddTextWide(
          u"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗し"
          u"ま"
          u"した\n");
      Gl3Api_ReleaseTexture(std::exchange(volumeTexture_, nullptr));
      return -1;
    }
    return 0;
  }

  int SetupBlit() {
    Log_AddTextWide(u"画像の単純転送処理の初期化... ");
    const Gl3BlendDesc copy{0, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_FUNC_ADD, 0xF};
    const Gl3BlendDesc alpha{
        1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 0xF};
    Gl3SamplerDesc point{0x00, 3, 3, 3, 0.0f, 16, 8, {0, 0, 0, 0}, -3.4028235e38f, 3.4028235e38f};
    Gl3SamplerDesc linear = point;
    linear.filter = 0x15;
    const Gl3RasterDesc raster{3, 3, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
    const Gl3DepthDesc depth{0, 0, GL_ALWAYS};
    if (Gl3Api_CreateBlendState(copy, &blitCopy_) != 0) {
      Log_AddTextWide(u"単純転送用の BlendState の作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateBlendState(alpha, &blitAlpha_) != 0) {
      Log_AddTextWide(u"単純アルファブレンド転送用の BlendState の作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateSamplerState(point, &blitPoint_) != 0) {
      Log_AddTextWide(u"最近点サンプリング単純転送用の SamplerState の作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateSamplerState(linear, &blitLinear_) != 0) {
      Log_AddTextWide(u"バイリニア補間単純転送用の SamplerState の作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateRasterState(raster, &blitRaster_) != 0) {
      Log_AddTextWide(u"単純転送用の RasterizerState の作成に失敗しました\n");
      return -1;
    }
    if (Gl3Api_CreateDepthState(depth, &blitDepth_) != 0) {
      Log_AddTextWide(u"単純転送用の DepthStencilState の作成に失敗しました\n");
      return -1;
    }
    Log_AddTextWide(u"成功\n");
    return 0;
  }

  void ReleaseBlitObjects() {
    Gl3Api_ReleaseSamplerState(std::exchange(blitPoint_, nullptr));
    Gl3Api_ReleaseSamplerState(std::exchange(blitLinear_, nullptr));
    Gl3Api_ReleaseRasterState(std::exchange(blitRaster_, nullptr));
    Gl3Api_ReleaseDepthState(std::exchange(blitDepth_, nullptr));
    Gl3Api_ReleaseBlendState(std::exchange(blitCopy_, nullptr));
    Gl3Api_ReleaseBlendState(std::exchange(blitAlpha_, nullptr));
  }

  DeviceStart start_{};
  GraphicsDeviceCaps caps_{};
  std::unique_ptr<platform::GpuContext> context_;
  bool anythingMade_ = false;
  std::string description_;
  int swapInterval_ = -1;
  GLuint readFramebuffer_ = 0, workFramebuffer_ = 0;
  Gl3Texture* screenTexture_ = nullptr;
  Gl3View* screenView_ = nullptr;
  Gl3View* screenTarget_ = nullptr;
  const Gl3View* drawTarget_ = nullptr;
  GLuint drawVertexBuffer_ = 0;
  Gl3Texture* depthTexture_ = nullptr;
  Gl3View* depthView_ = nullptr;
  GLuint copyVs_ = 0, copyPs_ = 0, copyProgram_ = 0, copyLayout_ = 0;
  Gl3Texture* volumeTexture_ = nullptr;
  Gl3View* volumeView_ = nullptr;
  Gl3BlendState* blitCopy_ = nullptr;
  Gl3BlendState* blitAlpha_ = nullptr;
  Gl3SamplerState* blitPoint_ = nullptr;
  Gl3SamplerState* blitLinear_ = nullptr;
  Gl3RasterState* blitRaster_ = nullptr;
  Gl3DepthState* blitDepth_ = nullptr;
  std::vector<uint32_t> staging_;
  bool mapped_ = false;
  DrawColorSetting drawColour_{};
  int targetAlpha_ = 0;
};

}  // namespace

GraphicsBackend* Gl3Backend_Create() { return new Gl3Backend(); }
void Gl3Backend_Destroy(GraphicsBackend* backend) { delete backend; }

int Gl3Backend_Register() {
  return GraphicsBackend_Register({"gl3", DeviceSlot::Primary, Gl3Backend_Create, Gl3Backend_Destroy, 1});
}

}  // namespace DaDor
