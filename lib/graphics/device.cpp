#include "lib/graphics/device.h"

#include "lib/base/memory.h"

namespace DaDor {

int GraphicsApiSelector = 0;
GraphicsDeviceCaps GraphicsDeviceCapabilities = {};

namespace {

GraphicsBackend g_noDevice9;
GraphicsBackend g_noDevice11;
GraphicsBackend* g_d3d9 = &g_noDevice9;
GraphicsBackend* g_d3d11 = &g_noDevice11;
int (*g_presentTimerHook)() = nullptr;
void (*g_displayModeReleaseHook)() = nullptr;

struct WorkBuffer {
  void* data;
  size_t size;
};
WorkBuffer g_work[3] = {};

inline GraphicsBackend* Active() {
  switch (GraphicsApiSelector) {
    case 1: return g_d3d9;
    case 2: return g_d3d11;
    default: return nullptr;
  }
}

}  // namespace

int GraphicsDevice_SetBackend(int selector, GraphicsBackend* backend) {
  if (selector == 1) {
    g_d3d9 = backend ? backend : &g_noDevice9;
  } else if (selector == 2) {
    g_d3d11 = backend ? backend : &g_noDevice11;
  } else {
    return -1;
  }
  return 0;
}

GraphicsBackend* GraphicsDevice_GetBackend(int selector) {
  return selector == 1 ? g_d3d9 : selector == 2 ? g_d3d11 : nullptr;
}

void GraphicsDevice_SetSoftwarePresentTimerHook(int (*startTimer)()) { g_presentTimerHook = startTimer; }
void GraphicsDevice_SetDisplayModeListReleaseHook(void (*release)()) { g_displayModeReleaseHook = release; }

// Every row: selector 1 or 2 -> that back end's entry with the same
// arguments; anything else -> 0 (or the row's own answer).
#define DD_DISPATCH(call)                                            \
  do {                                                               \
    if (GraphicsBackend* backend_ = Active()) return backend_->call; \
    return 0;                                                        \
  } while (0)
#define DD_DISPATCH_OR(none, call)                                   \
  do {                                                               \
    if (GraphicsBackend* backend_ = Active()) return backend_->call; \
    return none;                                                     \
  } while (0)

int GraphicsDevice_CheckImageConvert(GRAPHTEXSET* set, int imageKind, int* convertImage, int alphaKind,
                                     int* convertAlpha) {
  DD_DISPATCH(CheckImageConvert(set, imageKind, convertImage, alphaKind, convertAlpha));
}
int GraphicsDevice_TransferImage(const GraphRect* srcRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                 const BASEIMAGE* alphaImage, int blendGraph, int useTransColor, int wholeSet,
                                 int onWorker) {
  DD_DISPATCH(
      TransferImage(srcRect, destX, destY, graph, image, alphaImage, blendGraph, useTransColor, wholeSet, onWorker));
}
int GraphicsDevice_IsReady() { DD_DISPATCH(IsReady()); }
int GraphicsDevice_ClearDrawTarget(const GraphRect* rect) { DD_DISPATCH(ClearDrawTarget(rect)); }
int GraphicsDevice_CreateTextures(GRAPHTEXSET* set, int onWorker) { DD_DISPATCH(CreateTextures(set, onWorker)); }
int GraphicsDevice_ReleaseTextures(GRAPHTEXSET* set) { DD_DISPATCH(ReleaseTextures(set)); }
int GraphicsDevice_FillGraph(GRAPHRECORD* graph, int r, int g, int b, int a, int onWorker) {
  DD_DISPATCH(FillGraph(graph, r, g, b, a, onWorker));
}
int GraphicsDevice_CopyToGraph(GRAPHRECORD* dest, GRAPHRECORD* src, int srcHandle, int surfaceIndex, int mipLevel,
                               int srcWidth, int srcHeight, int x1, int y1, int x2, int y2, int destX, int destY) {
  DD_DISPATCH(
      CopyToGraph(dest, src, srcHandle, surfaceIndex, mipLevel, srcWidth, srcHeight, x1, y1, x2, y2, destX, destY));
}
uint32_t GraphicsDevice_GetDotColor(int x, int y) { DD_DISPATCH(GetDotColor(x, y)); }
int GraphicsDevice_MapDrawTarget(const GraphRect* rect, BASEIMAGE* out, int target, GRAPHRECORD* graph,
                                 int surfaceIndex, int mipLevel, int flag1, int flag2) {
  DD_DISPATCH(MapDrawTarget(rect, out, target, graph, surfaceIndex, mipLevel, flag1, flag2));
}
int GraphicsDevice_UnmapDrawTarget() { DD_DISPATCH(UnmapDrawTarget()); }
int GraphicsDevice_CopyMovieYuvToGraph(MovieRecord* movie, GRAPHRECORD* graph) {
  // Direct3D 11 has no YUV surface: nothing to do.
  if (GraphicsApiSelector != 1) return 0;
  return g_d3d9->CopyMovieYuvToGraph(movie, graph);
}
int GraphicsDevice_RenderGraph(int x, int y, float xf, float yf, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans,
                               int intFlag) {
  DD_DISPATCH(RenderGraph(x, y, xf, yf, graph, blend, trans, intFlag));
}
int GraphicsDevice_RenderGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                        GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int intFlag) {
  DD_DISPATCH(RenderGraphStretched(x1, y1, x2, y2, x1f, y1f, x2f, y2f, graph, blend, trans, intFlag));
}
int GraphicsDevice_RenderGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPHRECORD* graph,
                                      GRAPHRECORD* blend, int trans, int turn, int intFlag) {
  DD_DISPATCH(RenderGraphRotated(x, y, xf, yf, scale, angle, graph, blend, trans, turn, intFlag));
}
int GraphicsDevice_RenderGraphQuad(const int32_t* corners, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans,
                                   int flag) {
  DD_DISPATCH(RenderGraphQuad(corners, graph, blend, trans, flag));
}
int GraphicsDevice_RenderGraphQuadF(const float* corners, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int flag) {
  DD_DISPATCH(RenderGraphQuadF(corners, graph, blend, trans, flag));
}
int GraphicsDevice_RenderGraphQuadList(const GraphQuadList* list, GRAPHRECORD* graph, GRAPHRECORD* blend) {
  DD_DISPATCH(RenderGraphQuadList(list, graph, blend));
}
int GraphicsDevice_RenderPrimitiveList(const ScreenVertex* vertices, int count, int primitiveType, GRAPHRECORD* graph,
                                       int trans) {
  DD_DISPATCH(RenderPrimitiveList(vertices, count, primitiveType, graph, trans));
}
int GraphicsDevice_RenderPrimitiveBatch(const ScreenVertex* vertices, int count, int primitiveType, GRAPHRECORD* graph,
                                        int trans) {
  DD_DISPATCH(RenderPrimitiveBatch(vertices, count, primitiveType, graph, trans));
}
int GraphicsDevice_RenderBoxFilled(int x1, int y1, int x2, int y2, uint32_t colour) {
  DD_DISPATCH(RenderBoxFilled(x1, y1, x2, y2, colour));
}
int GraphicsDevice_RenderBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
  DD_DISPATCH(RenderBoxOutline(x1, y1, x2, y2, colour));
}
int GraphicsDevice_RenderLine(int x1, int y1, int x2, int y2, uint32_t colour) {
  DD_DISPATCH(RenderLine(x1, y1, x2, y2, colour));
}
int GraphicsDevice_RenderCircle(int x, int y, int radius, uint32_t colour, int fill) {
  DD_DISPATCH(RenderCircle(x, y, radius, colour, fill));
}
int GraphicsDevice_RenderCircleThick(int x, int y, int radius, uint32_t colour, int thickness) {
  DD_DISPATCH(RenderCircleThick(x, y, radius, colour, thickness));
}
int GraphicsDevice_FlushBatch(int onWorker) { DD_DISPATCH(FlushBatch(onWorker)); }
int GraphicsDevice_SetDrawTarget(int target, int prevSurfaceIndex, int prevMipLevel, GRAPHRECORD* newGraph,
                                 GRAPHRECORD* prevGraph, ShadowMapRecord* newShadowMap,
                                 ShadowMapRecord* prevShadowMap) {
  DD_DISPATCH(SetDrawTarget(target, prevSurfaceIndex, prevMipLevel, newGraph, prevGraph, newShadowMap, prevShadowMap));
}
int GraphicsDevice_SetRenderTargetSlot(int slot, int handle, int surfaceIndex, int mipLevel) {
  DD_DISPATCH(SetRenderTargetSlot(slot, handle, surfaceIndex, mipLevel));
}
int GraphicsDevice_CheckDrawTarget(int target, GRAPHRECORD* graph) {
  // Direct3D 11 takes every target.
  if (GraphicsApiSelector != 1) return 0;
  return g_d3d9->CheckDrawTarget(target, graph);
}
int GraphicsDevice_ApplyDepthTarget() { DD_DISPATCH(ApplyDepthTarget()); }
int GraphicsDevice_RefreshTargetAlphaFlag() { DD_DISPATCH(RefreshTargetAlphaFlag()); }
int GraphicsDevice_NotifyDrawTargetScreen(int target) {
  if (GraphicsBackend* backend = Active()) return backend->NotifyDrawTargetScreen(target);
  // Software rendering presents the front screen from a 32 ms timer.
  if (target == -4 && g_presentTimerHook) g_presentTimerHook();
  return 0;
}
int GraphicsDevice_EnsureSubBackBuffer(int flag) { DD_DISPATCH(EnsureSubBackBuffer(flag)); }
int GraphicsDevice_ApplyDrawArea() { DD_DISPATCH(ApplyDrawArea()); }
int GraphicsDevice_UpdateDrawColor() { DD_DISPATCH(UpdateDrawColor()); }
int GraphicsDevice_SetFilterMode(int mode) { DD_DISPATCH(SetFilterMode(mode)); }
int GraphicsDevice_ApplyBlendGraph(GRAPHRECORD* blend, int kind, const int32_t* values) {
  DD_DISPATCH(ApplyBlendGraph(blend, kind, values));
}
int GraphicsDevice_ApplyFogColor(uint32_t colour) { DD_DISPATCH(ApplyFogColor(colour)); }
int GraphicsDevice_ApplyFogSwitch(int on) { DD_DISPATCH(ApplyFogSwitch(on)); }
int GraphicsDevice_ApplyFogMode(int mode) { DD_DISPATCH(ApplyFogMode(mode)); }
int GraphicsDevice_ApplyFogRange(float start, float end) { DD_DISPATCH(ApplyFogRange(start, end)); }
int GraphicsDevice_ReapplyFogSwitch() { DD_DISPATCH(ReapplyFogSwitch()); }
int GraphicsDevice_ApplyViewMatrix(const MATRIX* m) { DD_DISPATCH(ApplyViewMatrix(m)); }
int GraphicsDevice_ApplyWorldMatrix(const MATRIX* m) { DD_DISPATCH(ApplyWorldMatrix(m)); }
int GraphicsDevice_SetViewMatrix(const MATRIX_D* m) { DD_DISPATCH(SetViewMatrix(m)); }
int GraphicsDevice_SetProjectionMatrix(const MATRIX_D* m) { DD_DISPATCH(SetProjectionMatrix(m)); }
int GraphicsDevice_SetWorldMatrix(const MATRIX_D* m) { DD_DISPATCH(SetWorldMatrix(m)); }
int GraphicsDevice_SetTextureTransform(int on, const MATRIX* m, int stage) {
  DD_DISPATCH(SetTextureTransform(on, m, stage));
}
int GraphicsDevice_SetLighting(int on) { DD_DISPATCH(SetLighting(on)); }
int GraphicsDevice_ApplyLightSwitch(int slot, int on) { DD_DISPATCH(ApplyLightSwitch(slot, on)); }
int GraphicsDevice_ApplyLightParams(int slot, const LightParams* params) {
  DD_DISPATCH(ApplyLightParams(slot, params));
}
int GraphicsDevice_UpdateShadowMapParams() { DD_DISPATCH_OR(-2, UpdateShadowMapParams()); }
int GraphicsDevice_UpdateShadowMapMatrices() { DD_DISPATCH_OR(-2, UpdateShadowMapMatrices()); }
int GraphicsDevice_SetShadowMapSlot(int slot, int zero) { DD_DISPATCH(SetShadowMapSlot(slot, zero)); }
int GraphicsDevice_ReleaseShadowMap(ShadowMapRecord* shadowMap) { DD_DISPATCH(ReleaseShadowMap(shadowMap)); }
int GraphicsDevice_RefreshShaderSelection() {
  if (GraphicsApiSelector != 1) return 0;
  return g_d3d9->RefreshShaderSelection();
}
int GraphicsDevice_GetShaderVersion() { DD_DISPATCH(GetShaderVersion()); }
int GraphicsDevice_CreateShader(int handle, int kind, const void* code, int size, int param, int onWorker) {
  DD_DISPATCH(CreateShader(handle, kind, code, size, param, onWorker));
}
int GraphicsDevice_ReleaseShader(ShaderRecord* shader) { DD_DISPATCH(ReleaseShader(shader)); }
int GraphicsDevice_ReleaseShaderConstBuffer(ShaderConstBufferRecord* buffer) {
  // Only Direct3D 11 has constant-buffer handles.
  if (GraphicsApiSelector == 1) return -1;
  if (GraphicsApiSelector != 2) return 0;
  return g_d3d11->ReleaseShaderConstBuffer(buffer);
}
int GraphicsDevice_SetVertexBufferData(GraphBufferRecord* buffer, int first, const void* data, int count) {
  DD_DISPATCH(SetVertexBufferData(buffer, first, data, count));
}
int GraphicsDevice_SetIndexBufferData(GraphBufferRecord* buffer, int first, const void* data, int count) {
  DD_DISPATCH(SetIndexBufferData(buffer, first, data, count));
}
int GraphicsDevice_ReleaseBufferHandle(GraphBufferRecord* buffer) { DD_DISPATCH(ReleaseBufferHandle(buffer)); }
int GraphicsDevice_WaitVBlank(int count) { DD_DISPATCH(WaitVBlank(count)); }
int GraphicsDevice_CheckDeviceLost() {
  if (GraphicsApiSelector == 1) return g_d3d9->CheckDeviceLost();
  return GraphicsApiSelector == 2 ? 0 : -2;
}
int GraphicsDevice_RefreshState() { DD_DISPATCH(RefreshState()); }
int GraphicsDevice_ReleaseForReset() { DD_DISPATCH_OR(-2, ReleaseForReset()); }
int GraphicsDevice_InitDefaultState() { DD_DISPATCH(InitDefaultState()); }
int GraphicsDevice_InitDrawState() { DD_DISPATCH(InitDrawState()); }
int GraphicsDevice_ReleaseTransferCaches() {
  if (GraphicsApiSelector != 1) return 0;
  return g_d3d9->ReleaseTransferCaches();
}
int GraphicsDevice_TerminateShaders() {
  int result = 0;
  if (GraphicsBackend* backend = Active()) {
    int r = backend->TerminateShaders();
    if (GraphicsApiSelector == 2) result = r;
  }
  if (g_displayModeReleaseHook) g_displayModeReleaseHook();
  return result;
}
int GraphicsDevice_ReleaseIdleTransferCaches() {
  if (GraphicsApiSelector != 1) return 0;
  return g_d3d9->ReleaseIdleTransferCaches();
}
int GraphicsDevice_SetDialogBoxMode(int on) { return g_d3d9->SetDialogBoxMode(on); }

#undef DD_DISPATCH
#undef DD_DISPATCH_OR

int Graphics_ReserveWorkBuffer(int index, size_t bytes) {
  if (index < 0 || index > 2) return -1;
  WorkBuffer& w = g_work[index];
  if (w.data && w.size >= bytes) return 0;
  void* p = Memory_Realloc(w.data, bytes ? bytes : 1, "RoRezarada", __LINE__);
  if (!p) return -1;
  w.data = p;
  w.size = bytes;
  return 0;
}

void* Graphics_GetWorkBuffer(int index) { return index >= 0 && index <= 2 ? g_work[index].data : nullptr; }
size_t Graphics_GetWorkBufferSize(int index) { return index >= 0 && index <= 2 ? g_work[index].size : 0; }

void Graphics_FreeWorkBuffers() {
  for (WorkBuffer& w : g_work) {
    Memory_Free(w.data);
    w.data = nullptr;
    w.size = 0;
  }
}

}  // namespace DaDor
