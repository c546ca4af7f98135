/*
 * Sends graphics requests to the back end of the active slot, on the thread its device runs on. A
 * row finds the slot's parts, wraps one back-end call in a lambda and gives it to OnDevice, which
 * runs it, hands it to the device's thread or refuses it; with the software slot the row returns a
 * fixed answer. A slot holds back-end parts and published capabilities, and some rows reach the
 * device only when those capabilities name the feature. Rows that need drawing state gather it
 * from the shared draw state record. Three growable work buffers are kept here as well.
 */
#include "lib/graphics/device.h"

#include "lib/base/async_load.h"
#include "lib/base/memory.h"
#include "lib/graphics/draw_state_record.h"
#include "lib/graphics/graph_record.h"
#include "lib/graphics/null_backend.h"
#include "lib/graphics/shadow_map_record.h"

namespace DaDor {

int GraphicsApiSelector = 0;
// A copy of the active slot's capabilities, refreshed when a slot is selected and when the active
// slot publishes. The rows below read g_slotCaps instead, so writing to this copy does not change
// what they dispatch.
GraphicsDeviceCaps GraphicsDeviceCapabilities = {};

namespace {

// These two fill the gaps of a slot without a back end, so a row can call through a slot's parts
// with no null test.
NullGraphicsBackend g_noDeviceFallback;
NullGraphicsBackend g_noDevicePrimary;
// Must stay below the two null back ends: objects of one source file are initialised in the order
// of their definitions, and these take their addresses.
GraphicsBackendParts g_fallback = GraphicsBackend_Parts(&g_noDeviceFallback);
GraphicsBackendParts g_primary = GraphicsBackend_Parts(&g_noDevicePrimary);
// Indexed by DeviceSlotNumber and all zero until a device publishes, so a new slot has no optional
// feature.
GraphicsDeviceCaps g_slotCaps[3] = {};
int (*g_presentTimerHook)() = nullptr;
void (*g_displayModeReleaseHook)() = nullptr;
int (*g_resourceResetHook)() = nullptr;

// `size` is the byte count last asked for when the block was allocated or grown, not the block's
// exact size: a request for 0 allocates 1 byte and records 0.
struct WorkBuffer {
  void* data;
  size_t size;
};
WorkBuffer g_work[3] = {};
int g_failWorkBuffer = -1;  // tests: the work buffer whose next reservation fails

// Null for any slot but these two. Callers take that null as the software slot, or as an invalid
// number.
GraphicsBackendParts* SlotParts(DeviceSlot slot) {
  switch (slot) {
    case DeviceSlot::Fallback: return &g_fallback;
    case DeviceSlot::Primary: return &g_primary;
    default: return nullptr;
  }
}

inline const GraphicsBackendParts* Active() { return SlotParts(GraphicsDevice_ActiveSlot()); }

// The capabilities of the active slot's device (zeros for the software slot).
inline const GraphicsDeviceCaps& ActiveCaps() { return GraphicsDevice_SlotCapabilities(GraphicsDevice_ActiveSlot()); }

// The active back end when its device can do what `cap` names, else null.
inline const GraphicsBackendParts* ActiveWith(int32_t GraphicsDeviceCaps::*cap) {
  // `cap` is a pointer to a member, so one function can test whichever capability the caller
  // names; a nonzero value counts as present.
  const GraphicsBackendParts* slot = Active();
  return slot && ActiveCaps().*cap ? slot : nullptr;
}

// The 3D state of the active slot: its back end's when the device publishes
// draws3D, else the slot's back end without a device.
inline State3DBackend* Active3D(const GraphicsBackendParts* slot) {
  // Decided by the published capability and not by the pointer: a back end that supplies state3D
  // without publishing draws3D still has its 3D rows answered by the null back end.
  if (ActiveCaps().draws3D) return slot->state3D;
  return GraphicsDevice_ActiveSlot() == DeviceSlot::Fallback ? &g_noDeviceFallback : &g_noDevicePrimary;
}

}  // namespace

// Replaces all the parts of a slot at once. A part left null gets the slot's null back end, except
// model3D, which stays null and is how GraphicsDevice_Model3D reports that there is none. The slot
// stores plain pointers, so the back end has to outlive its place here; the published capabilities
// are not touched.
int GraphicsDevice_SetBackendParts(DeviceSlot slot, const GraphicsBackendParts& parts) {
  GraphicsBackendParts* stored = SlotParts(slot);
  if (!stored) return -1;
  NullGraphicsBackend* none = slot == DeviceSlot::Fallback ? &g_noDeviceFallback : &g_noDevicePrimary;
  stored->device = parts.device ? parts.device : none;
  stored->textures = parts.textures ? parts.textures : none;
  stored->state = parts.state ? parts.state : none;
  stored->draw = parts.draw ? parts.draw : none;
  stored->filters = parts.filters ? parts.filters : none;
  stored->shaders = parts.shaders ? parts.shaders : none;
  stored->state3D = parts.state3D ? parts.state3D : none;
  stored->model3D = parts.model3D;
  return 0;
}

// A null back end becomes an empty set of parts, which puts the slot back on its null back end.
int GraphicsDevice_SetBackend(DeviceSlot slot, GraphicsBackend* backend) {
  return GraphicsDevice_SetBackendParts(slot, backend ? GraphicsBackend_Parts(backend) : GraphicsBackendParts{});
}

// A number that names neither device slot finds no parts and answers -1.
int GraphicsDevice_SetBackend(int slot, GraphicsBackend* backend) {
  return GraphicsDevice_SetBackend(static_cast<DeviceSlot>(slot), backend);
}

// Answers a copy, so changing it does not change the slot; the software slot gives an empty set.
GraphicsBackendParts GraphicsDevice_GetBackendParts(DeviceSlot slot) {
  const GraphicsBackendParts* parts = SlotParts(slot);
  return parts ? *parts : GraphicsBackendParts{};
}

// Null for the software slot, for a device that does not publish draws3D and for a back end
// without model drawing, so the caller needs a null test.
Model3DBackend* GraphicsDevice_Model3D() {
  const GraphicsBackendParts* slot = ActiveWith(&GraphicsDeviceCaps::draws3D);
  return slot ? slot->model3D : nullptr;
}

// The copied capabilities are those published so far; a device that publishes later to this slot
// refreshes them through GraphicsDevice_PublishCapabilities.
void GraphicsDevice_SelectSlot(DeviceSlot slot) {
  GraphicsApiSelector = DeviceSlotNumber(slot);
  GraphicsDeviceCapabilities = GraphicsDevice_SlotCapabilities(slot);
}

// Publishing before or after the slot is selected ends in the same state: before, the selection
// copies the stored record; after, the copy is made here.
void GraphicsDevice_PublishCapabilities(DeviceSlot slot, const GraphicsDeviceCaps& caps) {
  if (!SlotParts(slot)) return;
  g_slotCaps[DeviceSlotNumber(slot)] = caps;
  if (GraphicsDevice_ActiveSlot() == slot) GraphicsDeviceCapabilities = caps;
}

// The reference for a device slot is to the stored record, so it shows later publications too;
// keep a copy where the old values matter.
const GraphicsDeviceCaps& GraphicsDevice_SlotCapabilities(DeviceSlot slot) {
  static const GraphicsDeviceCaps kNone = {};
  return SlotParts(slot) ? g_slotCaps[DeviceSlotNumber(slot)] : kNone;
}

// A null hook means that step is skipped. The callers below run the hooks on their own thread, not
// through OnDevice, and ignore the answers.
void GraphicsDevice_SetPresentTimerHook(int (*startTimer)()) { g_presentTimerHook = startTimer; }
void GraphicsDevice_SetDisplayModeListReleaseHook(void (*release)()) { g_displayModeReleaseHook = release; }
void GraphicsDevice_SetResourceResetHook(int (*reset)()) { g_resourceResetHook = reset; }

namespace {

// What a row may do on a thread its device does not run on
// (DeviceBackend::OnDeviceThread).
enum class OffThread {
  HandOver,  // carried out on the device's thread as the device's rule says, or refused
  Release,   // a plain thread's release reaches the device, which keeps it for its thread
  Anywhere,  // a question the device answers from what it published
};

// The table's calls in progress on this thread: what other threads handed
// over is served before the outermost alone (not in the middle of a device
// call that reached the table again).
thread_local int t_deviceCalls = 0;

// Every row's call goes through here: on the device's thread it runs (what
// was handed over first); on another thread as `kind` says. A refused call
// answers -1 and reaches nothing of the device.
template <class Call>
auto OnDevice(const GraphicsBackendParts* slot, const char* row, OffThread kind, int onWorker, Call&& call)
    -> decltype(call()) {
  using Answer = decltype(call());
  // `device` speaks for the whole slot: the thread rule is asked of it even when the call itself
  // goes to the textures, draw or shader part.
  DeviceBackend* device = slot->device;
  // Runs at once on the calling thread, with no hand-over served and no call counted, so it suits
  // only questions that do not touch the device's context.
  if (kind == OffThread::Anywhere) return call();
  auto here = [&]() -> Answer {
    // A back end that calls a row from inside a row finds the count at 1 and skips this, so
    // handed-over work cannot run between the steps of the outer call.
    if (t_deviceCalls == 0) device->ServeHandedOver();
    ++t_deviceCalls;
    // The answer is kept in a variable so that the count goes down again before it is returned.
    const Answer answer = call();
    --t_deviceCalls;
    return answer;
  };
  if (device->OnDeviceThread()) return here();
  // A release on a plain thread goes straight to the back end, which has to cope with being called
  // there. A release on a loader worker goes on to RunOffDeviceThread like other calls.
  if (kind == OffThread::Release && !ASyncLoad_IsWorkerThread()) return call();
  // Stands as the answer when the call is refused; a row that returns uint32_t, such as
  // GraphicsDevice_GetDotColor, then gives 0xFFFFFFFF.
  auto answer = static_cast<Answer>(-1);
  // The lambda writes to `answer` and reads the row's arguments by reference in this stack frame,
  // so RunOffDeviceThread must be finished with it before it returns. `here` counts on the thread
  // that runs it, since t_deviceCalls is separate for each thread.
  device->RunOffDeviceThread(row, onWorker, [&] {
    answer = here();
    return 0;
  });
  return answer;
}

}  // namespace

// Every row: the fallback or primary slot -> that slot's part for the
// concern, with the row's parameter record, through the device's thread
// (OnDevice); the software slot -> 0 (or the row's own answer).
#define DD_ROW(none, kind, onWorker, part, call)                                           \
  do {                                                                                     \
    if (const GraphicsBackendParts* slot_ = Active())                                      \
      return OnDevice(slot_, __func__, kind, onWorker, [&] { return slot_->part->call; }); \
    return none;                                                                           \
  } while (0)
// The `call` text is pasted into the lambda, so its arguments are evaluated when the lambda runs,
// on the device's thread if it was handed over. Commas inside the record's braces are no trouble,
// as the call's parentheses enclose them.
#define DD_DISPATCH(part, call) DD_ROW(0, OffThread::HandOver, 0, part, call)
#define DD_DISPATCH_OR(none, part, call) DD_ROW(none, OffThread::HandOver, 0, part, call)
// A row whose caller says whether it is a loader worker.
#define DD_WORKER(onWorker, part, call) DD_ROW(0, OffThread::HandOver, onWorker, part, call)
// The release of a deleted handle's device objects.
#define DD_RELEASE(part, call) DD_ROW(0, OffThread::Release, 0, part, call)
// The 3D state's rows: the slot's 3D part when its device draws 3D.
#define DD_ROW_3D(none, kind, call)                                                     \
  do {                                                                                  \
    if (const GraphicsBackendParts* slot_ = Active())                                   \
      return OnDevice(slot_, __func__, kind, 0, [&] { return Active3D(slot_)->call; }); \
    return none;                                                                        \
  } while (0)
// The choice between the slot's 3D part and the null back end is also made inside the lambda, when
// the call runs.
#define DD_DISPATCH_3D(none, call) DD_ROW_3D(none, OffThread::HandOver, call)
// A row of a feature the device may lack: asked only of a device that
// publishes `cap`; `none` elsewhere.
#define DD_WITH(cap, none, kind, part, call)                                        \
  do {                                                                              \
    if (const GraphicsBackendParts* slot_ = ActiveWith(&GraphicsDeviceCaps::cap))   \
      return OnDevice(slot_, __func__, kind, 0, [&] { return slot_->part->call; }); \
    return none;                                                                    \
  } while (0)

// ---------------------------------------------------------------- textures and transfer

int GraphicsDevice_CheckImageConvert(GRAPHTEXSET* set, int imageKind, int* convertImage, int alphaKind,
                                     int* convertAlpha) {
  const GraphicsBackendParts* slot = Active();
  if (!slot) return 0;
  ImageConvertAnswer answer{};
  // The answer starts from the caller's values, so a flag the back end does not write comes back
  // unchanged. Either pointer may be null.
  if (convertImage) answer.convertImage = *convertImage;
  if (convertAlpha) answer.convertAlpha = *convertAlpha;
  // A question about formats the device published: asked on any thread
  // (the loader workers ask it for every image).
  const int result = OnDevice(slot, __func__, OffThread::Anywhere, 0, [&] {
    return slot->textures->CheckImageConvert({set, imageKind, alphaKind}, &answer);
  });
  if (convertImage) *convertImage = answer.convertImage;
  if (convertAlpha) *convertAlpha = answer.convertAlpha;
  return result;
}
int GraphicsDevice_TransferImage(const GraphRect* srcRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                 const BASEIMAGE* alphaImage, int blendGraph, int useTransColor, int wholeSet,
                                 int onWorker) {
  // onWorker is used twice: OnDevice passes it on when the call comes from another thread, and the
  // record shows it to the back end.
  DD_WORKER(
      onWorker, textures,
      TransferImage({srcRect, destX, destY, graph, image, alphaImage, blendGraph, useTransColor, wholeSet, onWorker}));
}
int GraphicsDevice_CreateTextures(GRAPHTEXSET* set, int onWorker) {
  DD_WORKER(onWorker, textures, CreateTextures({set, onWorker}));
}
// Uses the release rule because a handle can be deleted on a thread that does not own the device.
int GraphicsDevice_ReleaseTextures(GRAPHTEXSET* set) { DD_RELEASE(textures, ReleaseTextures(set)); }
int GraphicsDevice_FillGraph(GRAPHRECORD* graph, int r, int g, int b, int a, int onWorker) {
  DD_WORKER(onWorker, textures, FillGraph({graph, r, g, b, a, onWorker}));
}
int GraphicsDevice_CopyToGraph(GRAPHRECORD* dest, GRAPHRECORD* src, int srcHandle, int surfaceIndex, int mipLevel,
                               int srcWidth, int srcHeight, int x1, int y1, int x2, int y2, int destX, int destY) {
  DD_DISPATCH(
      textures,
      CopyToGraph({dest, src, srcHandle, surfaceIndex, mipLevel, srcWidth, srcHeight, {x1, y1, x2, y2}, destX, destY}));
}
uint32_t GraphicsDevice_GetDotColor(int x, int y) { DD_DISPATCH(textures, GetDotColor({x, y})); }
int GraphicsDevice_MapDrawTarget(const GraphRect* rect, BASEIMAGE* out, int target, GRAPHRECORD* graph,
                                 int surfaceIndex, int mipLevel, int readOnly, int pieceIndex) {
  DD_DISPATCH(textures, MapDrawTarget({rect, out, target, graph, surfaceIndex, mipLevel, readOnly, pieceIndex}));
}
int GraphicsDevice_UnmapDrawTarget() { DD_DISPATCH(textures, UnmapDrawTarget()); }
int GraphicsDevice_CopyMovieYuvToGraph(MovieRecord* movie, GRAPHRECORD* graph, const MovieYuvSurface* surface) {
  // Only a device with YUV surfaces copies them; elsewhere nothing to do.
  DD_WITH(movieYuvSurface, 0, OffThread::HandOver, textures, CopyMovieYuvToGraph({movie, graph, surface}));
}
int GraphicsDevice_ReleaseTransferCaches() {
  DD_WITH(transferCaches, 0, OffThread::HandOver, textures, ReleaseTransferCaches());
}
int GraphicsDevice_ReleaseIdleTransferCaches() {
  DD_WITH(transferCaches, 0, OffThread::HandOver, textures, ReleaseIdleTransferCaches());
}
// Only a device that keeps copies of the buffers is told of them; elsewhere
// the main-memory copy is all there is.
int GraphicsDevice_SetVertexBufferData(GraphBufferRecord* buffer, int first, const void* data, int count) {
  // Success is 0 also where the device keeps no buffers, so the caller need not tell the two cases
  // apart.
  DD_WITH(deviceBuffers, 0, OffThread::HandOver, textures, SetVertexBufferData({buffer, first, data, count}));
}
int GraphicsDevice_SetIndexBufferData(GraphBufferRecord* buffer, int first, const void* data, int count) {
  DD_WITH(deviceBuffers, 0, OffThread::HandOver, textures, SetIndexBufferData({buffer, first, data, count}));
}
int GraphicsDevice_ReleaseBufferHandle(GraphBufferRecord* buffer) {
  DD_WITH(deviceBuffers, 0, OffThread::Release, textures, ReleaseBufferHandle(buffer));
}

// ---------------------------------------------------------------- 2D drawing

namespace {

DepthTestSetting DepthTestOf(const DepthSettings& d) { return {d.enable, d.writeEnable, d.compareFunc, d.bias}; }

// The 3D part of the draw state as a draw takes it.
Draw3DSettings Draw3DNow() {
  // Gathers the settings by value except the material, which is a pointer into the draw state
  // record: a later change of the material shows through it.
  const DRAWSTATE& d = DrawStateRecord;
  const DrawTransformState& t = d.transform;
  Draw3DSettings s;
  s.z2D = d.depth2D;
  s.depth2D = DepthTestOf(t.depth[0]);
  s.depth3D = DepthTestOf(t.depth[1]);
  // The 3D depth-test switch is the enable of the 3D set.
  s.depth3D.enable = DrawState_GetZBuffer3D() != 0 || t.depth[1].enable != 0 ? 1 : 0;
  s.fillMode = t.fillMode;
  s.cullMode = t.cullMode;
  s.fogOn = t.fogEnable != 0 ? 1 : 0;
  // Kept in the draw state as a disable flag, so 0 there becomes 1 here.
  s.lightingOn = t.lightingDisabled ? 0 : 1;
  // The draw state keeps the two switches negated.
  s.useVertexDiffuse = t.useVertexDiffuse ? 0 : 1;
  s.useVertexSpecular = t.useVertexSpecular ? 0 : 1;
  s.material = &t.material;
  for (int i = 0; i < kDrawSamplerSlots; ++i) {
    s.addressU[i] = t.addressU[i];
    s.addressV[i] = t.addressV[i];
    s.addressW[i] = t.addressW[i];
  }
  return s;
}

}  // namespace

int GraphicsDevice_ClearDrawTarget(const GraphRect* rect) {
  // The background colour is read inside the lambda, so a handed-over clear uses the colour at the
  // time it runs.
  DD_DISPATCH(draw, ClearDrawTarget({rect, Screen_BackgroundRgb()}));
}
int GraphicsDevice_RenderGraph(int x, int y, float xf, float yf, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans,
                               int exactTexel) {
  DD_DISPATCH(draw, RenderGraph({x, y, xf, yf, graph, blend, trans, exactTexel}));
}
int GraphicsDevice_RenderGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                        GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int exactTexel) {
  DD_DISPATCH(draw, RenderGraphStretched({x1, y1, x2, y2, x1f, y1f, x2f, y2f, graph, blend, trans, exactTexel}));
}
int GraphicsDevice_RenderGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPHRECORD* graph,
                                      GRAPHRECORD* blend, int trans, int turn, int integerAdjust) {
  DD_DISPATCH(draw, RenderGraphRotated({x, y, xf, yf, scale, angle, graph, blend, trans, turn, integerAdjust}));
}
int GraphicsDevice_RenderGraphQuad(const int32_t* corners, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans,
                                   int flag) {
  DD_DISPATCH(draw, RenderGraphQuad({corners, graph, blend, trans, flag}));
}
int GraphicsDevice_RenderGraphQuadF(const float* corners, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, int flag) {
  DD_DISPATCH(draw, RenderGraphQuadF({corners, graph, blend, trans, flag}));
}
int GraphicsDevice_RenderGraphQuadList(const GraphQuadList* list, GRAPHRECORD* graph, GRAPHRECORD* blend) {
  DD_DISPATCH(draw, RenderGraphQuadList({list, graph, blend}));
}
int GraphicsDevice_RenderPrimitiveList(const ScreenVertex* vertices, int count, int primitiveType, GRAPHRECORD* graph,
                                       int trans) {
  // Taken on the calling thread before any hand-over, unlike state read inside a row's call. The
  // record holds a pointer to this local, so a back end that keeps the primitives for later has to
  // copy the settings.
  const Draw3DSettings settings = Draw3DNow();
  DD_DISPATCH(draw, RenderPrimitiveList({vertices, count, primitiveType, graph, trans, 0, &settings}));
}
int GraphicsDevice_RenderPrimitiveBatch(const ScreenVertex* vertices, int count, int primitiveType, GRAPHRECORD* graph,
                                        int trans) {
  // The same lifetime holds here: `settings` ends with this call, even when the back end has only
  // queued the vertices.
  const Draw3DSettings settings = Draw3DNow();
  DD_DISPATCH(draw, RenderPrimitiveBatch({vertices, count, primitiveType, graph, trans, 0, &settings}));
}
int GraphicsDevice_RenderBoxFilled(int x1, int y1, int x2, int y2, uint32_t colour) {
  DD_DISPATCH(draw, RenderBoxFilled({x1, y1, x2, y2, colour}));
}
int GraphicsDevice_RenderBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
  DD_DISPATCH(draw, RenderBoxOutline({x1, y1, x2, y2, colour}));
}
int GraphicsDevice_RenderLine(int x1, int y1, int x2, int y2, uint32_t colour) {
  DD_DISPATCH(draw, RenderLine({x1, y1, x2, y2, colour}));
}
int GraphicsDevice_RenderCircle(int x, int y, int radius, uint32_t colour, int fill) {
  DD_DISPATCH(draw, RenderCircle({x, y, radius, colour, fill}));
}
int GraphicsDevice_RenderCircleThick(int x, int y, int radius, uint32_t colour, int thickness) {
  DD_DISPATCH(draw, RenderCircleThick({x, y, radius, colour, thickness}));
}
int GraphicsDevice_FlushBatch(int onWorker) { DD_WORKER(onWorker, draw, FlushBatch(onWorker)); }
// The back end receives the caller's own record by reference. With the software slot the answer is
// -1 and the record is left alone.
int GraphicsDevice_DrawnTexelAt(DrawnTexelQuestion& question) { DD_DISPATCH_OR(-1, draw, DrawnTexelAt(question)); }

// ---------------------------------------------------------------- draw state

int GraphicsDevice_SetDrawTarget(int target, int prevSurfaceIndex, int prevMipLevel, GRAPHRECORD* newGraph,
                                 GRAPHRECORD* prevGraph, ShadowMapRecord* newShadowMap,
                                 ShadowMapRecord* prevShadowMap) {
  DD_DISPATCH(
      state, SetDrawTarget({target, prevSurfaceIndex, prevMipLevel, newGraph, prevGraph, newShadowMap, prevShadowMap}));
}
int GraphicsDevice_SetRenderTargetSlot(int slot, int handle, int surfaceIndex, int mipLevel) {
  DD_DISPATCH(state, SetRenderTargetSlot({slot, handle, surfaceIndex, mipLevel}));
}
int GraphicsDevice_CheckDrawTarget(int target, GRAPHRECORD* graph) {
  // A device without draw-target limits takes every drawable graph.
  DD_WITH(drawTargetLimits, 0, OffThread::HandOver, state, CheckDrawTarget({target, graph}));
}
int GraphicsDevice_ApplyDepthTarget() {
  // The handle is read on the calling thread, while its record is looked up inside the lambda. A
  // negative handle means no depth target and is passed on as null.
  const int depth = GraphicsLayer.depthTarget;
  DD_DISPATCH_3D(0, ApplyDepthTarget({depth >= 0 ? GraphHandle_GetRecord(depth, 0) : nullptr}));
}
namespace {

// Slot 0 alone in use, a graph (not a screen code) with device textures and
// an alpha channel.
int TargetHasAlpha() {
  // A slot counts as used only when its handle is neither -1 nor 0 and still has a record; a stale
  // handle does not turn the flag off.
  for (int slot = 1; slot < 8; ++slot) {
    const int handle = GraphicsLayer.target[slot];
    if (handle != -1 && handle != 0 && GraphHandle_GetRecord(handle, 0)) return 0;
  }
  const int target = GraphicsLayer.target[0];
  // These codes are screens and have no graph record, so they are sorted out before the lookup.
  if (target == -2 || target == -3 || target == -4 || target == -16) return 0;
  const GRAPHRECORD* g = GraphHandle_GetRecord(target, 0);
  if (!g || !g->texSet) return 0;
  return g->texSet->format.deviceTextures && g->texSet->format.alphaChannel ? 1 : 0;
}

}  // namespace

// Works out the flag on the calling thread and stores it in the draw state before the device is
// told. The state is marked dirty only on a change, but the device is told each time. The software
// slot leaves the stored flag as it was.
int GraphicsDevice_RefreshTargetAlphaFlag() {
  const GraphicsBackendParts* slot = Active();
  if (!slot) return 0;
  const int flag = TargetHasAlpha();
  if (flag != DrawStateRecord.targetAlpha) {
    DrawStateRecord.targetAlpha = flag;
    DrawStateRecord.dirty = 1;
  }
  return OnDevice(slot, __func__, OffThread::HandOver, 0, [&] { return slot->state->RefreshTargetAlphaFlag({flag}); });
}
int GraphicsDevice_NotifyDrawTargetScreen(int target) {
  // The front screen is presented from a 32 ms timer on every device.
  if (target == -4 && g_presentTimerHook) g_presentTimerHook();
  DD_DISPATCH(state, NotifyDrawTargetScreen(target));
}
int GraphicsDevice_EnsureSubBackBuffer(int flag) { DD_DISPATCH(state, EnsureSubBackBuffer(flag)); }
namespace {

DrawAreaSetting DrawAreaNow() {
  const DRAWSTATE& d = DrawStateRecord;
  // `area` holds the whole-number rectangle, and the four floats of areaF follow it in the order
  // they are stored.
  return {d.area, d.areaF[0], d.areaF[1], d.areaF[2], d.areaF[3]};
}

DrawColorSetting DrawColorNow() {
  const DRAWSTATE& d = DrawStateRecord;
  // The blend mode is passed as its DrawBlend number and the brightness as one packed colour, not
  // as the draw state holds them.
  return {DrawBlendNumber(d.blendMode), d.blendParam, DrawState_BrightRgb(), d.alphaTestMode, d.alphaTestParam};
}

}  // namespace

// Collects what a device needs to rebuild its whole drawing state. The values fill the record by
// position, so their order has to match the fields of DeviceDrawState. The 3D part still points at
// the material in the draw state.
DeviceDrawState GraphicsDevice_DrawStateSnapshot() {
  const DRAWSTATE& d = DrawStateRecord;
  return {DrawAreaNow(),
          DrawColorNow(),
          d.drawMode,
          d.maxAnisotropy,
          Screen_BackgroundRgb(),
          d.targetAlpha,
          d.transform.fogEnable != 0,
          Draw3DNow()};
}

// DrawAreaNow runs inside the lambda, so a call handed to the device's thread applies the area as
// it stands then, not as it stood at the request.
int GraphicsDevice_ApplyDrawArea() { DD_DISPATCH(state, ApplyDrawArea(DrawAreaNow())); }
int GraphicsDevice_UpdateDrawColor() { DD_DISPATCH(state, UpdateDrawColor(DrawColorNow())); }
int GraphicsDevice_ApplyBlendGraph(GRAPHRECORD* blend, int kind, const int32_t* values) {
  DD_DISPATCH(state, ApplyBlendGraph({blend, kind, values}));
}
int GraphicsDevice_ApplyFogColor(uint32_t colour) { DD_DISPATCH_3D(0, ApplyFogColor(colour)); }
int GraphicsDevice_ApplyFogSwitch(int on) { DD_DISPATCH_3D(0, ApplyFogSwitch(on)); }
int GraphicsDevice_ApplyFogMode(int mode) { DD_DISPATCH_3D(0, ApplyFogMode(mode)); }
int GraphicsDevice_ApplyFogRange(float start, float end) { DD_DISPATCH_3D(0, ApplyFogRange({start, end})); }
// Takes no argument because the switch comes from the draw state; any nonzero fogEnable is passed
// as on.
int GraphicsDevice_ReapplyFogSwitch() { DD_DISPATCH_3D(0, ReapplyFogSwitch(DrawStateRecord.transform.fogEnable != 0)); }
int GraphicsDevice_ApplyViewMatrix(const MATRIX* m) { DD_DISPATCH_3D(0, ApplyViewMatrix(m)); }
int GraphicsDevice_ApplyWorldMatrix(const MATRIX* m) { DD_DISPATCH_3D(0, ApplyWorldMatrix(m)); }
int GraphicsDevice_SetViewMatrix(const MATRIX_D* m) { DD_DISPATCH_3D(0, SetViewMatrix(m)); }
int GraphicsDevice_SetProjectionMatrix(const MATRIX_D* m) { DD_DISPATCH_3D(0, SetProjectionMatrix(m)); }
int GraphicsDevice_SetWorldMatrix(const MATRIX_D* m) { DD_DISPATCH_3D(0, SetWorldMatrix(m)); }
int GraphicsDevice_SetTextureTransform(int on, const MATRIX* m, int stage) {
  DD_DISPATCH_3D(0, SetTextureTransform({on, m, stage}));
}
int GraphicsDevice_SetLighting(int on) { DD_DISPATCH_3D(0, SetLighting(on)); }
int GraphicsDevice_ApplyLightSwitch(int slot, int on) { DD_DISPATCH_3D(0, ApplyLightSwitch({slot, on})); }
int GraphicsDevice_ApplyLightParams(int slot, const LightParams* params) {
  DD_DISPATCH_3D(0, ApplyLightParams({slot, params}));
}
namespace {

// The shadow maps of the draw state's slots (nothing makes one: all are
// empty in practice).
ShadowMapSlots ShadowMapsNow() {
  // Zeroed first, then each slot gets the record of its handle, or what the lookup answers for a
  // handle without one.
  ShadowMapSlots slots = {};
  for (int i = 0; i < kShadowMapSlotCount; ++i)
    slots.maps[i] = ShadowMapHandle_GetRecord(DrawStateRecord.transform.shadowMaps[i], 0);
  // This field carries the draw state's shadow map count.
  slots.enabledLights = DrawStateRecord.transform.shadowMapCount;
  return slots;
}

}  // namespace

// The software slot answers -2 here and in the matrix update, unlike the other 3D rows, which
// answer 0.
int GraphicsDevice_UpdateShadowMapParams() { DD_DISPATCH_3D(-2, UpdateShadowMapParams(ShadowMapsNow())); }
int GraphicsDevice_UpdateShadowMapMatrices() { DD_DISPATCH_3D(-2, UpdateShadowMapMatrices(ShadowMapsNow())); }
int GraphicsDevice_SetShadowMapSlot(int slot, int zero) { DD_DISPATCH_3D(0, SetShadowMapSlot({slot, zero})); }
int GraphicsDevice_ReleaseShadowMap(ShadowMapRecord* shadowMap) {
  // Goes through the 3D part, so on a device that does not publish draws3D the null back end
  // receives the release.
  DD_ROW_3D(0, OffThread::Release, ReleaseShadowMap(shadowMap));
}

// ---------------------------------------------------------------- filters

int GraphicsDevice_SetFilterMode(int mode) { DD_DISPATCH(filters, SetFilterMode(mode)); }

// ---------------------------------------------------------------- shaders

int GraphicsDevice_RefreshShaderSelection() {
  DD_WITH(shaderSelectionRefresh, 0, OffThread::HandOver, shaders, RefreshShaderSelection());
}
int GraphicsDevice_GetShaderVersion() { DD_DISPATCH(shaders, GetShaderVersion()); }
int GraphicsDevice_CreateShader(int handle, int kind, const void* code, int size, int param, int onWorker) {
  DD_WORKER(onWorker, shaders, CreateShader({handle, kind, code, size, param, onWorker}));
}
int GraphicsDevice_ReleaseShader(ShaderRecord* shader) { DD_RELEASE(shaders, ReleaseShader(shader)); }
int GraphicsDevice_ReleaseShaderConstBuffer(ShaderConstBufferRecord* buffer) {
  // Two different answers are needed, 0 for the software slot and -1 for a device without constant
  // buffers, and DD_WITH has only one for both.
  const GraphicsBackendParts* slot = Active();
  if (!slot) return 0;
  // A device without constant buffers has none to release.
  if (!ActiveCaps().constantBuffers) return -1;
  return OnDevice(slot, __func__, OffThread::Release, 0,
                  [&] { return slot->shaders->ReleaseShaderConstBuffer(buffer); });
}
int GraphicsDevice_TerminateShaders() {
  // The display mode list is released after the device has ended its shaders, and with the
  // software slot as well. The answer is the device's alone, or 0 without one.
  int result = 0;
  if (const GraphicsBackendParts* slot = Active())
    result = OnDevice(slot, __func__, OffThread::HandOver, 0, [&] { return slot->shaders->TerminateShaders(); });
  if (g_displayModeReleaseHook) g_displayModeReleaseHook();
  return result;
}

// ---------------------------------------------------------------- device and present

int GraphicsDevice_PresentFrame(const FramePresent& present) { DD_DISPATCH(device, PresentFrame(present)); }
int GraphicsDevice_SetDamageClip(int graph, const GraphRect* rect) {
  DD_DISPATCH_OR(-1, device, SetDamageClip(graph, rect));
}
int GraphicsDevice_RecreateDevice(const DeviceReset& reset) { DD_DISPATCH_OR(-1, device, ResetDevice(reset)); }
// May be asked on any thread, so it neither waits for the device's thread nor serves handed-over
// work. The software slot answers 0, not ready.
int GraphicsDevice_IsReady() { DD_ROW(0, OffThread::Anywhere, 0, device, IsReady()); }
int GraphicsDevice_WaitVBlank(int count) { DD_DISPATCH(device, WaitVBlank(count)); }
int GraphicsDevice_CheckDeviceLost() {
  // Gives three outcomes: -2 without a device slot, 0 for a device that does not publish
  // deviceLoss, and otherwise the device's own answer.
  if (!Active()) return -2;
  // Only a device that can lose itself is asked.
  DD_WITH(deviceLoss, 0, OffThread::HandOver, device, CheckDeviceLost());
}
// The snapshot is built inside the lambda, so the device gets the state as it is when the refresh
// really runs.
int GraphicsDevice_RefreshState() { DD_DISPATCH(device, RefreshState(GraphicsDevice_DrawStateSnapshot())); }
int GraphicsDevice_ReleaseForReset() { DD_DISPATCH_OR(-2, device, ReleaseForReset()); }
int GraphicsDevice_InitDefaultState() {
  // The device filters make their shaders and tables again on the new device.
  if (g_resourceResetHook) g_resourceResetHook();
  DD_DISPATCH(device, InitDefaultState(GraphicsDevice_DrawStateSnapshot()));
}
int GraphicsDevice_InitDrawState() { DD_DISPATCH(device, InitDrawState(GraphicsDevice_DrawStateSnapshot())); }
int GraphicsDevice_SetDialogBoxMode(int on) {
  // Uses the deviceLoss capability too, so devices that do not publish it are not told of the mode
  // and the answer is 0.
  DD_WITH(deviceLoss, 0, OffThread::HandOver, device, SetDialogBoxMode(on));
}

#undef DD_ROW
#undef DD_DISPATCH
#undef DD_DISPATCH_OR
#undef DD_WORKER
#undef DD_RELEASE
#undef DD_DISPATCH_3D
#undef DD_ROW_3D
#undef DD_WITH

// Makes sure a buffer has at least `bytes`, growing it when needed and never shrinking it: after
// 100, a request for 60 keeps the block and one for 200 grows it. Growth may move the block, so
// fetch the pointer again with Graphics_GetWorkBuffer afterwards. Answers -1 for an index outside
// 0..2 or when memory runs out.
int Graphics_ReserveWorkBuffer(int index, size_t bytes) {
  if (index < 0 || index > 2) return -1;
  // Fails once and disarms itself, even when the present block would have been large enough.
  if (index == g_failWorkBuffer) {
    g_failWorkBuffer = -1;
    return -1;
  }
  WorkBuffer& w = g_work[index];
  if (w.data && w.size >= bytes) return 0;
  // At least one byte is asked for, so that a request for 0 still leaves a non-null pointer.
  void* p = Memory_Realloc(w.data, bytes ? bytes : 1, "RoRezarada", __LINE__);
  // data and size are updated only after this test, so a failed growth leaves the buffer's record
  // as it was.
  if (!p) return -1;
  w.data = p;
  w.size = bytes;
  return 0;
}

// Holds one index at a time: a second call replaces the first, and -1 cancels a failure that has
// not happened yet.
void Graphics_FailNextWorkBufferReserve(int index) { g_failWorkBuffer = index; }

// Null for an index outside 0..2 and for a buffer that has not been reserved or has been freed.
void* Graphics_GetWorkBuffer(int index) { return index >= 0 && index <= 2 ? g_work[index].data : nullptr; }
size_t Graphics_GetWorkBufferSize(int index) { return index >= 0 && index <= 2 ? g_work[index].size : 0; }

// Clearing both fields lets the buffers be reserved again later; pointers fetched earlier are dead
// after this.
void Graphics_FreeWorkBuffers() {
  for (WorkBuffer& w : g_work) {
    Memory_Free(w.data);
    w.data = nullptr;
    w.size = 0;
  }
}

}  // namespace DaDor
