// The device operation table: every piece of device work of the graphics
// front end goes through one GraphicsDevice_ operation, which looks at
// GraphicsApiSelector and hands the call, arguments unchanged, to the back
// end of that selector. With no 3D interface in use (selector 0) nothing is
// called and the operation answers 0; the four operations marked below
// answer -2 instead.
//
// A back end is a GraphicsBackend object registered for selector 1 or 2.
// Until one is registered the selector has a back end without a device,
// which answers -1 for operations and 0 for queries. Tests register a
// recording back end (tests/support/fake_graphics_device.h).
//
// The table also keeps the device capabilities that a back end publishes
// and the graphics layer's three work buffers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace DaDor {

struct BASEIMAGE;
struct GRAPHRECORD;
struct GRAPHTEXSET;
struct GraphBufferRecord;
// Records of later modules; the table only passes their addresses on.
struct MATRIX;
struct MATRIX_D;
struct ScreenVertex;
struct GraphQuadList;
struct LightParams;
struct ShadowMapRecord;
struct ShaderRecord;
struct ShaderConstBufferRecord;
struct MovieRecord;

// {left, top, right, bottom}; right and bottom exclusive.
struct GraphRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// 0 = no 3D interface (software renderer), 1 = Direct3D 9, 2 = Direct3D 11.
// Written only by the device creation (and by tests).
extern int GraphicsApiSelector;

struct GraphicsDeviceCaps {
  int32_t maxTextureSize;  // smaller of the maximum width and height
  int32_t maxTextureWidth;
  int32_t maxTextureHeight;
  int32_t pow2Required;     // textures need power-of-two sides
  int32_t pow2Conditional;  // ... except single-piece textures
  int32_t squareOnly;       // textures must be square
  int32_t libraryShaders;   // 1 when the back end's shaders exist
  int32_t movieYuvSurface;  // 1: a movie's YUV surface can be copied by the device
  int32_t subtractCapable;
  int32_t renderTargetSlotCount;  // at most 8
};
// Written by the back end's device set-up; all 0 while no device exists.
extern GraphicsDeviceCaps GraphicsDeviceCapabilities;

// One back end. Every method has the arguments of its table operation; the
// defaults are those of a back end without a device.
class GraphicsBackend {
 public:
  virtual ~GraphicsBackend() = default;

  // Images and textures.
  virtual int CheckImageConvert(GRAPHTEXSET*, int /*imageKind*/, int* convertImage, int /*alphaKind*/,
                                int* convertAlpha) {
    if (convertImage) *convertImage = 0;
    if (convertAlpha) *convertAlpha = 0;
    return 0;
  }
  virtual int TransferImage(const GraphRect*, int, int, int /*graph*/, const BASEIMAGE*, const BASEIMAGE*, int, int,
                            int, int) {
    return -1;
  }
  virtual int IsReady() { return 0; }
  virtual int ClearDrawTarget(const GraphRect*) { return -1; }
  virtual int CreateTextures(GRAPHTEXSET*, int) { return -1; }
  virtual int ReleaseTextures(GRAPHTEXSET*) { return 0; }
  virtual int FillGraph(GRAPHRECORD*, int, int, int, int, int) { return -1; }
  virtual int CopyToGraph(GRAPHRECORD*, GRAPHRECORD*, int, int, int, int, int, int, int, int, int, int, int) {
    return -1;
  }
  virtual uint32_t GetDotColor(int, int) { return 0; }
  virtual int MapDrawTarget(const GraphRect*, BASEIMAGE*, int, GRAPHRECORD*, int, int, int, int) { return -1; }
  virtual int UnmapDrawTarget() { return 0; }
  virtual int CopyMovieYuvToGraph(MovieRecord*, GRAPHRECORD*) { return -1; }

  // Drawing.
  virtual int RenderGraph(int, int, float, float, GRAPHRECORD*, GRAPHRECORD*, int, int) { return -1; }
  virtual int RenderGraphStretched(int, int, int, int, float, float, float, float, GRAPHRECORD*, GRAPHRECORD*, int,
                                   int) {
    return -1;
  }
  virtual int RenderGraphRotated(int, int, float, float, double, double, GRAPHRECORD*, GRAPHRECORD*, int, int, int) {
    return -1;
  }
  virtual int RenderGraphQuad(const int32_t* /*8 ints*/, GRAPHRECORD*, GRAPHRECORD*, int, int) { return -1; }
  virtual int RenderGraphQuadF(const float* /*8 floats*/, GRAPHRECORD*, GRAPHRECORD*, int, int) { return -1; }
  virtual int RenderGraphQuadList(const GraphQuadList*, GRAPHRECORD*, GRAPHRECORD*) { return -1; }
  virtual int RenderPrimitiveList(const ScreenVertex*, int, int, GRAPHRECORD*, int) { return -1; }
  virtual int RenderPrimitiveBatch(const ScreenVertex*, int, int, GRAPHRECORD*, int) { return -1; }
  virtual int RenderBoxFilled(int, int, int, int, uint32_t) { return -1; }
  virtual int RenderBoxOutline(int, int, int, int, uint32_t) { return -1; }
  virtual int RenderLine(int, int, int, int, uint32_t) { return -1; }
  virtual int RenderCircle(int, int, int, uint32_t, int) { return -1; }
  virtual int RenderCircleThick(int, int, int, uint32_t, int) { return -1; }
  virtual int FlushBatch(int) { return 0; }

  // Draw targets and state.
  virtual int SetDrawTarget(int, int, int, GRAPHRECORD*, GRAPHRECORD*, ShadowMapRecord*, ShadowMapRecord*) {
    return -1;
  }
  virtual int SetRenderTargetSlot(int, int, int, int) { return -1; }
  virtual int CheckDrawTarget(int, GRAPHRECORD*) { return -1; }
  virtual int ApplyDepthTarget() { return -1; }
  virtual int RefreshTargetAlphaFlag() { return 0; }
  virtual int NotifyDrawTargetScreen(int) { return 0; }
  virtual int EnsureSubBackBuffer(int) { return -1; }
  virtual int ApplyDrawArea() { return -1; }
  virtual int UpdateDrawColor() { return 0; }
  virtual int SetFilterMode(int) { return -1; }
  virtual int ApplyBlendGraph(GRAPHRECORD*, int, const int32_t* /*16 values*/) { return -1; }
  virtual int ApplyFogColor(uint32_t) { return -1; }
  virtual int ApplyFogSwitch(int) { return -1; }
  virtual int ApplyFogMode(int) { return -1; }
  virtual int ApplyFogRange(float, float) { return -1; }
  virtual int ReapplyFogSwitch() { return 0; }
  virtual int ApplyViewMatrix(const MATRIX*) { return -1; }
  virtual int ApplyWorldMatrix(const MATRIX*) { return -1; }
  virtual int SetViewMatrix(const MATRIX_D*) { return -1; }
  virtual int SetProjectionMatrix(const MATRIX_D*) { return -1; }
  virtual int SetWorldMatrix(const MATRIX_D*) { return -1; }
  virtual int SetTextureTransform(int, const MATRIX*, int) { return -1; }
  virtual int SetLighting(int) { return -1; }
  virtual int ApplyLightSwitch(int, int) { return -1; }
  virtual int ApplyLightParams(int, const LightParams*) { return -1; }
  virtual int UpdateShadowMapParams() { return -1; }
  virtual int UpdateShadowMapMatrices() { return -1; }
  virtual int SetShadowMapSlot(int, int) { return 0; }
  virtual int ReleaseShadowMap(ShadowMapRecord*) { return 0; }
  virtual int RefreshShaderSelection() { return 0; }
  virtual int GetShaderVersion() { return 0; }
  virtual int CreateShader(int, int, const void*, int, int, int) { return -1; }
  virtual int ReleaseShader(ShaderRecord*) { return 0; }
  virtual int ReleaseShaderConstBuffer(ShaderConstBufferRecord*) { return 0; }

  // Buffers.
  virtual int SetVertexBufferData(GraphBufferRecord*, int, const void*, int) { return 0; }
  virtual int SetIndexBufferData(GraphBufferRecord*, int, const void*, int) { return 0; }
  virtual int ReleaseBufferHandle(GraphBufferRecord*) { return 0; }

  // Device life.
  virtual int WaitVBlank(int) { return -1; }
  virtual int CheckDeviceLost() { return 0; }
  virtual int RefreshState() { return -1; }
  virtual int ReleaseForReset() { return -1; }
  virtual int InitDefaultState() { return -1; }
  virtual int InitDrawState() { return -1; }
  virtual int ReleaseTransferCaches() { return 0; }
  virtual int TerminateShaders() { return 0; }
  virtual int ReleaseIdleTransferCaches() { return 0; }
  virtual int SetDialogBoxMode(int) { return 0; }
};

// Registers the back end of selector 1 (Direct3D 9) or 2 (Direct3D 11);
// null puts back the back end without a device. -1 for other selectors.
int GraphicsDevice_SetBackend(int selector, GraphicsBackend* backend);
GraphicsBackend* GraphicsDevice_GetBackend(int selector);

// Hooks of selector 0 that belong to later modules: the software present
// timer (started when the front screen becomes the draw target) and the
// release of the display-mode list after the shaders end. Null: nothing.
void GraphicsDevice_SetSoftwarePresentTimerHook(int (*startTimer)());
void GraphicsDevice_SetDisplayModeListReleaseHook(void (*release)());

// --- The table ---
int GraphicsDevice_CheckImageConvert(GRAPHTEXSET* set, int imageKind, int* convertImage, int alphaKind,
                                     int* convertAlpha);
int GraphicsDevice_TransferImage(const GraphRect* srcRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                 const BASEIMAGE* alphaImage, int blendGraph, int useTransColor, int wholeSet,
                                 int onWorker);
int GraphicsDevice_IsReady();
int GraphicsDevice_ClearDrawTarget(const GraphRect* rect);
int GraphicsDevice_CreateTextures(GRAPHTEXSET* set, int onWorker);
int GraphicsDevice_ReleaseTextures(GRAPHTEXSET* set);
// 0; 2 when the graph cannot be drawn on; -1.
int GraphicsDevice_FillGraph(GRAPHRECORD* graph, int r, int g, int b, int a, int onWorker);
int GraphicsDevice_CopyToGraph(GRAPHRECORD* dest, GRAPHRECORD* src, int srcHandle, int surfaceIndex, int mipLevel,
                               int srcWidth, int srcHeight, int x1, int y1, int x2, int y2, int destX, int destY);
uint32_t GraphicsDevice_GetDotColor(int x, int y);
int GraphicsDevice_MapDrawTarget(const GraphRect* rect, BASEIMAGE* out, int target, GRAPHRECORD* graph,
                                 int surfaceIndex, int mipLevel, int flag1, int flag2);
int GraphicsDevice_UnmapDrawTarget();
int GraphicsDevice_CopyMovieYuvToGraph(MovieRecord* movie, GRAPHRECORD* graph);
int GraphicsDevice_RenderGraph(int x, int y, float xf, float yf, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans,
                               int intFlag);
int GraphicsDevice_RenderGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                        GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int intFlag);
int GraphicsDevice_RenderGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPHRECORD* graph,
                                      GRAPHRECORD* blend, int trans, int turn, int intFlag);
// corners: top-left, top-right, bottom-left, bottom-right, x then y.
int GraphicsDevice_RenderGraphQuad(const int32_t* corners, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int flag);
int GraphicsDevice_RenderGraphQuadF(const float* corners, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int flag);
int GraphicsDevice_RenderGraphQuadList(const GraphQuadList* list, GRAPHRECORD* graph, GRAPHRECORD* blend);
int GraphicsDevice_RenderPrimitiveList(const ScreenVertex* vertices, int count, int primitiveType, GRAPHRECORD* graph,
                                       int trans);
int GraphicsDevice_RenderPrimitiveBatch(const ScreenVertex* vertices, int count, int primitiveType, GRAPHRECORD* graph,
                                        int trans);
int GraphicsDevice_RenderBoxFilled(int x1, int y1, int x2, int y2, uint32_t colour);
int GraphicsDevice_RenderBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour);
int GraphicsDevice_RenderLine(int x1, int y1, int x2, int y2, uint32_t colour);
int GraphicsDevice_RenderCircle(int x, int y, int radius, uint32_t colour, int fill);
int GraphicsDevice_RenderCircleThick(int x, int y, int radius, uint32_t colour, int thickness);
int GraphicsDevice_FlushBatch(int onWorker);
int GraphicsDevice_SetDrawTarget(int target, int prevSurfaceIndex, int prevMipLevel, GRAPHRECORD* newGraph,
                                 GRAPHRECORD* prevGraph, ShadowMapRecord* newShadowMap, ShadowMapRecord* prevShadowMap);
int GraphicsDevice_SetRenderTargetSlot(int slot, int handle, int surfaceIndex, int mipLevel);
int GraphicsDevice_CheckDrawTarget(int target, GRAPHRECORD* graph);
int GraphicsDevice_ApplyDepthTarget();
int GraphicsDevice_RefreshTargetAlphaFlag();
int GraphicsDevice_NotifyDrawTargetScreen(int target);
int GraphicsDevice_EnsureSubBackBuffer(int flag);
int GraphicsDevice_ApplyDrawArea();
int GraphicsDevice_UpdateDrawColor();
int GraphicsDevice_SetFilterMode(int mode);
int GraphicsDevice_ApplyBlendGraph(GRAPHRECORD* blend, int kind, const int32_t* values);
int GraphicsDevice_ApplyFogColor(uint32_t colour);
int GraphicsDevice_ApplyFogSwitch(int on);
int GraphicsDevice_ApplyFogMode(int mode);
int GraphicsDevice_ApplyFogRange(float start, float end);
int GraphicsDevice_ReapplyFogSwitch();
int GraphicsDevice_ApplyViewMatrix(const MATRIX* m);
int GraphicsDevice_ApplyWorldMatrix(const MATRIX* m);
int GraphicsDevice_SetViewMatrix(const MATRIX_D* m);
int GraphicsDevice_SetProjectionMatrix(const MATRIX_D* m);
int GraphicsDevice_SetWorldMatrix(const MATRIX_D* m);
int GraphicsDevice_SetTextureTransform(int on, const MATRIX* m, int stage);
int GraphicsDevice_SetLighting(int on);
int GraphicsDevice_ApplyLightSwitch(int slot, int on);
int GraphicsDevice_ApplyLightParams(int slot, const LightParams* params);
int GraphicsDevice_UpdateShadowMapParams();    // -2 with selector 0
int GraphicsDevice_UpdateShadowMapMatrices();  // -2 with selector 0
int GraphicsDevice_SetShadowMapSlot(int slot, int zero);
int GraphicsDevice_ReleaseShadowMap(ShadowMapRecord* shadowMap);
int GraphicsDevice_RefreshShaderSelection();
int GraphicsDevice_GetShaderVersion();
int GraphicsDevice_CreateShader(int handle, int kind, const void* code, int size, int param, int onWorker);
int GraphicsDevice_ReleaseShader(ShaderRecord* shader);
int GraphicsDevice_ReleaseShaderConstBuffer(ShaderConstBufferRecord* buffer);
int GraphicsDevice_SetVertexBufferData(GraphBufferRecord* buffer, int first, const void* data, int count);
int GraphicsDevice_SetIndexBufferData(GraphBufferRecord* buffer, int first, const void* data, int count);
int GraphicsDevice_ReleaseBufferHandle(GraphBufferRecord* buffer);
int GraphicsDevice_WaitVBlank(int count);
int GraphicsDevice_CheckDeviceLost();  // -2 with selector 0
int GraphicsDevice_RefreshState();
int GraphicsDevice_ReleaseForReset();  // -2 with selector 0
int GraphicsDevice_InitDefaultState();
int GraphicsDevice_InitDrawState();
int GraphicsDevice_ReleaseTransferCaches();
int GraphicsDevice_TerminateShaders();
int GraphicsDevice_ReleaseIdleTransferCaches();
// Always reaches the Direct3D 9 back end, whatever the selector.
int GraphicsDevice_SetDialogBoxMode(int on);

// Work buffers 0..2: grown to at least `bytes` (contents kept); -1 for an
// index above 2 or a failed allocation.
int Graphics_ReserveWorkBuffer(int index, size_t bytes);
void* Graphics_GetWorkBuffer(int index);
size_t Graphics_GetWorkBufferSize(int index);
void Graphics_FreeWorkBuffers();

}  // namespace DaDor
