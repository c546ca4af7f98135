// The device operation table: every piece of device work of the graphics
// front end goes through one GraphicsDevice_ operation, which looks at
// GraphicsApiSelector (a DeviceSlot number) and hands the call to the back
// end of that slot, its arguments gathered into the operation's parameter
// record (backend.h). With the software slot (0) nothing is called and the
// operation answers 0; the four operations marked below answer -2 instead.
//
// A back end is registered for the fallback (1) or the primary (2) slot,
// whole (GraphicsBackend) or by concern (GraphicsBackendParts). Until one is
// registered the slot has the back end without a device (null_backend.h),
// which answers -1 for operations and 0 for queries. Tests register a
// recording back end (tests/support/fake_graphics_device.h).
//
// The software renderer is not a back end: with the software slot the front
// end draws through lib/soft itself, because its software branches share the
// front end's records (the software images of graphs and screens, the draw
// area and blend settings of lib/soft) and answer differently from a device
// (the -2 rows, the present timer).
//
// Where an operation exists for devices of one kind only (transfer caches,
// device loss, draw-target limits, constant buffers, device buffers ...),
// the row asks the capabilities the active slot's back end published when it
// started (GraphicsDevice_PublishCapabilities), never which slot is active.
// The 3D state's rows (depth target, fog, transforms, lights, shadow maps)
// reach the back end's 3D part when its device publishes draws3D, and the
// slot's back end without a device otherwise.
//
// The table also keeps the device capabilities and the graphics layer's
// three work buffers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/graphics/backend.h"

namespace DaDor {

// The active device slot as its number: 0 software, 1 fallback, 2 primary.
// Written only by the device creation (and by tests).
extern int GraphicsApiSelector;
inline DeviceSlot GraphicsDevice_ActiveSlot() { return static_cast<DeviceSlot>(GraphicsApiSelector); }
// Makes `slot` active; its device's published capabilities become
// GraphicsDeviceCapabilities.
void GraphicsDevice_SelectSlot(DeviceSlot slot);

// The active device's capabilities (GraphicsDeviceCaps, backend.h); all 0
// while no device exists. Written by GraphicsDevice_PublishCapabilities.
extern GraphicsDeviceCaps GraphicsDeviceCapabilities;
// Stores what the back end of `slot` published when its device started
// (zeros when it ended); the active slot's also become
// GraphicsDeviceCapabilities.
void GraphicsDevice_PublishCapabilities(DeviceSlot slot, const GraphicsDeviceCaps& caps);
const GraphicsDeviceCaps& GraphicsDevice_SlotCapabilities(DeviceSlot slot);

// Registers the back end of the fallback or the primary slot; null puts back
// the back end without a device. -1 for the software slot or another number.
int GraphicsDevice_SetBackend(DeviceSlot slot, GraphicsBackend* backend);
int GraphicsDevice_SetBackend(int slot, GraphicsBackend* backend);
// The same by concern; each null part is the part without a device.
int GraphicsDevice_SetBackendParts(DeviceSlot slot, const GraphicsBackendParts& parts);
// The parts registered for a slot (all null for the software slot).
GraphicsBackendParts GraphicsDevice_GetBackendParts(DeviceSlot slot);
// The model path of the active slot's device (backend_model3d.h): null for
// the software slot, a back end without one, or a device that does not
// publish draws3D.
Model3DBackend* GraphicsDevice_Model3D();

// Hooks that belong to later modules: the present timer (started when the
// front screen becomes the draw target, whichever device draws, so that a
// frame drawn on the front screen shows by itself) and the release of the
// display-mode list after the shaders end. Null: nothing.
void GraphicsDevice_SetPresentTimerHook(int (*startTimer)());
void GraphicsDevice_SetDisplayModeListReleaseHook(void (*release)());
// The device resources of a module above (the graph filters' shaders and
// tables, graph_filter.h) are forgotten before a device takes its default
// state, so that they are made again on the new device: the module sets its
// reset here when it starts. Null: nothing.
void GraphicsDevice_SetResourceResetHook(int (*reset)());

// --- The table ---
// Device life of the active slot (the chain of backend_registry.h starts and
// ends it): presenting a frame, and making the device again in a reset.
int GraphicsDevice_PresentFrame(const FramePresent& present);
int GraphicsDevice_SetDamageClip(int graph, const GraphRect* rect);
int GraphicsDevice_RecreateDevice(const DeviceReset& reset);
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
                                 int surfaceIndex, int mipLevel, int readOnly, int pieceIndex);
int GraphicsDevice_UnmapDrawTarget();
// The device converts the movie's YUV surface into the drawable graph (0),
// or cannot (-1); 0 and nothing done on a device without movie YUV
// surfaces.
int GraphicsDevice_CopyMovieYuvToGraph(MovieRecord* movie, GRAPHRECORD* graph, const MovieYuvSurface* surface);
int GraphicsDevice_RenderGraph(int x, int y, float xf, float yf, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans,
                               int exactTexel);
int GraphicsDevice_RenderGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                        GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int exactTexel);
int GraphicsDevice_RenderGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPHRECORD* graph,
                                      GRAPHRECORD* blend, int trans, int turn, int integerAdjust);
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
// The texel of its graph that the question's draw (a turned graph, as
// GraphicsDevice_RenderGraphRotated takes it, or a quad, as
// GraphicsDevice_RenderGraphQuadF) would put on the question's dot, by the
// device's rasterisation: 1 with it, 0 where the draw leaves the dot alone,
// -1 where the device cannot tell (and with no device active).
int GraphicsDevice_DrawnTexelAt(DrawnTexelQuestion& question);
int GraphicsDevice_SetDrawTarget(int target, int prevSurfaceIndex, int prevMipLevel, GRAPHRECORD* newGraph,
                                 GRAPHRECORD* prevGraph, ShadowMapRecord* newShadowMap, ShadowMapRecord* prevShadowMap);
int GraphicsDevice_SetRenderTargetSlot(int slot, int handle, int surfaceIndex, int mipLevel);
int GraphicsDevice_CheckDrawTarget(int target, GRAPHRECORD* graph);
int GraphicsDevice_ApplyDepthTarget();
// Recomputes whether the draw target is a graph with an alpha channel
// (DRAWSTATE's targetAlpha; the dirty flag is raised when it changes) and
// hands it to the back end.
int GraphicsDevice_RefreshTargetAlphaFlag();
int GraphicsDevice_NotifyDrawTargetScreen(int target);
int GraphicsDevice_EnsureSubBackBuffer(int flag);
// The draw area and the draw colour as the draw state holds them.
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
int GraphicsDevice_UpdateShadowMapParams();    // -2 with the software slot
int GraphicsDevice_UpdateShadowMapMatrices();  // -2 with the software slot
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
int GraphicsDevice_CheckDeviceLost();  // -2 with the software slot
int GraphicsDevice_RefreshState();
int GraphicsDevice_ReleaseForReset();  // -2 with the software slot
int GraphicsDevice_InitDefaultState();
int GraphicsDevice_InitDrawState();
// The front end's 2D draw state as the device records carry it.
DeviceDrawState GraphicsDevice_DrawStateSnapshot();
int GraphicsDevice_ReleaseTransferCaches();
int GraphicsDevice_TerminateShaders();
int GraphicsDevice_ReleaseIdleTransferCaches();
// Reaches the active device when it can lose itself (the dialog-box mode
// keeps system dialogs visible over a device in full screen); 0 otherwise.
int GraphicsDevice_SetDialogBoxMode(int on);

// Work buffers 0..2: grown to at least `bytes` (contents kept); -1 for an
// index above 2 or a failed allocation.
int Graphics_ReserveWorkBuffer(int index, size_t bytes);
// Tests: the next reservation of work buffer `index` fails as a short
// memory would (-1 switches it off).
void Graphics_FailNextWorkBufferReserve(int index);
void* Graphics_GetWorkBuffer(int index);
size_t Graphics_GetWorkBufferSize(int index);
void Graphics_FreeWorkBuffers();

}  // namespace DaDor
