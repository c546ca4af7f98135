// The graphics back-end interface: what a device back end (a 3D API behind
// the graphics front end) implements. The front end never calls a back end
// directly; it calls the device operation table (device.h), which hands each
// call to the back end of the active device slot.
//
// The interface is split by concern, one abstract class each:
//   DeviceBackend     device life (start, reset, end) and presentation
//   TextureBackend    textures, uploads, read-backs and buffers
//   DrawStateBackend  draw targets and the 2D draw state
//   Draw2DBackend     drawing graphs, primitives and shapes
//   FilterBackend     texture sampling filter
//   ShaderBackend     shaders and their constant buffers
//   State3DBackend    the 3D draw state: depth target, fog, transforms,
//                     lights, shadow maps (a device that publishes draws3D)
//   Model3DBackend    the model module's draw path (backend_model3d.h); null
//                     on a device without one
// A back end may implement them in one object (GraphicsBackend, which names
// its 3D part or says it has none) or in several (GraphicsBackendParts).
// Every operation with two or more values takes one parameter record named
// after the operation; the records' fields are exactly what the front end
// passes, so a back end never has to guess the meaning of a position.
// Operations answer as the table documents: 0 (or a value) on success,
// negative on failure.
//
// Every operation a back end must provide is pure: one that forgets it does
// not build. The only operations with an answer of their own are those of a
// feature a device may lack; each names the capability that says the device
// has it, the table asks them only of a device that publishes it, and their
// own answer (-1: the feature is absent) is what a back end without the
// feature keeps.
//
// A back end never reads the front end's globals: what an operation needs of
// the draw state comes in its record. What differs between back ends is
// published as GraphicsDeviceCaps when the device starts, never inferred
// from the slot a back end sits in.
//
// NullGraphicsBackend (null_backend.h) answers every operation as a slot
// without a device does; tests use the recording fake in tests/support.
#pragma once
#include <cstdint>
#include <functional>

#include "lib/graphics/graph_rect.h"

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
struct MaterialParams;
struct ShadowMapRecord;
struct ShaderRecord;
struct ShaderConstBufferRecord;
struct MovieRecord;
class Model3DBackend;

// The device slots, numbered as GraphicsApiSelector holds them. Device
// creation tries the primary slot first and the fallback slot when that
// fails; with neither, the software renderer draws (slot Software: no back
// end is called).
enum class DeviceSlot : int32_t {
  Software = 0,
  Fallback = 1,
  Primary = 2,
};
constexpr int32_t DeviceSlotNumber(DeviceSlot slot) { return static_cast<int32_t>(slot); }

// What a started device can do, published by its back end when it starts
// (DeviceBackend::StartDevice) and read by the front end; all 0 while no
// device exists.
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
  // 1: a loss of the device can be seen (the device reports it, so
  // CheckDeviceLost is asked and the dialog-box mode is passed on); a GL
  // context whose driver gives no reset notification may still be lost, but
  // nothing would ever see it.
  int32_t deviceLoss;
  // 1: the device keeps transfer caches in main memory that the front end
  // releases (all at the end, the idle ones from the housekeeping).
  int32_t transferCaches;
  // 1: not every graph can be a draw target; CheckDrawTarget is asked.
  int32_t drawTargetLimits;
  // 1: shader constant buffers exist (ShaderConstantBuffer handles).
  int32_t constantBuffers;
  // 1: the device keeps a shader selection that the front end's 3D state
  // changes must refresh (RefreshShaderSelection).
  int32_t shaderSelectionRefresh;
  // 1: 2D vertices need no half-dot shift to meet dot centres.
  int32_t noDrawOffset;
  // 1: the back end draws what the front end asks of it (graphs, shapes,
  // targets); a device without it can start and present but is passed over
  // unless it was asked for by name.
  int32_t draws2D;
  // 1: the device's renderer is a rasteriser on the processor (llvmpipe,
  // softpipe, swrast), which counts as no graphics hardware.
  int32_t softwareRasterizer;
  // 1: the device keeps the 3D draw state (State3DBackend: depth target,
  // fog, transforms, lights, shadow maps); without it the table answers
  // those operations as a slot without a device.
  int32_t draws3D;
  // 1: vertex and index buffers get a copy on the device
  // (SetVertexBufferData, SetIndexBufferData, ReleaseBufferHandle); without
  // it they live in main memory alone.
  int32_t deviceBuffers;
  // The most primitives one draw takes and the highest vertex index the
  // device is meant for (0: not said).
  int32_t maxPrimitiveCount;
  int32_t maxVertexIndex;
};

// ---------------------------------------------------------------- parameters

// Device life.
// What a started device took of its start: a device that cannot start as
// asked may start with 32-bit colour or another screen size, and with the
// multisampling it has rather than what was asked for. The front end fills
// it with what it asks before the start; a back end overwrites what it
// changes.
struct DeviceStartTaken {
  int32_t screenWidth, screenHeight;
  int32_t colorBits;
  int32_t sampleCount;    // samples a dot, 0: none
  int32_t sampleQuality;  // 0 unless the device has quality levels
};
struct DeviceStart {
  int32_t screenWidth, screenHeight;  // the size of the frame the program draws
  int32_t colorBits;                  // 16 or 32
  int32_t refreshRate;                // Hz, 0 = any
  int32_t windowMode;                 // 1 in a window, 0 full screen
  int32_t waitVBlank;                 // 1: presents wait for the vertical blank
  int32_t sampleCount = 0;            // multisampling asked for: samples a dot (0 or 1: none)
  int32_t sampleQuality = 0;
  DeviceStartTaken* taken = nullptr;  // or null: where the back end tells what it took
};
struct DeviceReset {
  int32_t newMode;  // 1: the size, bits and refresh below are new; 0: the same mode again
  int32_t screenWidth, screenHeight;
  int32_t colorBits;
  int32_t refreshRate;
  int32_t windowMode;
  int32_t waitVBlank;
  // Or null: where a device made again in another mode than asked (the
  // fall-back modes of its start) tells what it took, as at the start.
  DeviceStartTaken* taken = nullptr;
};
// Where a frame of the screen's size lands in the window's client area.
// The front end fills it from its screen and window settings; both the
// software present and the device presents place the frame with
// Present_PlaceFrame (present.h).
struct PresentPlacement {
  int32_t screenWidth, screenHeight;
  int32_t windowMode;      // 1 window, 0 full screen
  double scaleX, scaleY;   // the window's scale (window mode)
  int32_t halfSize;        // a 320 x 240 screen shown as 640 x 480
  int32_t toolBar;         // the picture keeps the screen's height and stays at the top
  int32_t fullScreenMode;  // FullScreenMode of screen_mode.h
  GraphRect fitRect;       // full-screen letterbox (modes 0 and 2); empty: nothing is shown
};
struct FramePresent {
  PresentPlacement placement;
  int32_t waitVBlank;  // 1: wait for the vertical blank
  int32_t nearest;     // 1: as the software present (larger the nearest dot, smaller each dot's area), 0 bilinear
  uint32_t marginRgb;  // 0x00RRGGBB of the client area around the frame
  int32_t layered;     // 1: a partly transparent window (Window_UpdateLayeredShape)
  uint32_t transRgb;   // layered: 0x00RRGGBB of the dots that let the desktop through
  // Since the frame presented last, which the window still shows whole,
  // the screen changed only inside `*change` (screen dots; null: anywhere,
  // or not known); a back end that draws the screen in the window's back
  // buffer may show that part alone.
  const GraphRect* change;
};

// Textures and transfer.
struct ImageConvertQuery {
  GRAPHTEXSET* set;
  int32_t imageKind;  // compressed kind of the colour image, 0 none
  int32_t alphaKind;  // compressed kind of the alpha image, 0 none
};
struct ImageConvertAnswer {
  int32_t convertImage;  // 1: decompress the colour image before the upload
  int32_t convertAlpha;  // 1: decompress the alpha image before the upload
};
struct ImageTransfer {
  const GraphRect* srcRect;  // rectangle of the images to upload
  int32_t destX, destY;      // where it goes in the graph
  int32_t graph;             // graph handle
  const BASEIMAGE* image;
  const BASEIMAGE* alphaImage;  // or null
  int32_t blendGraph;           // the caller's blend-graph flag
  int32_t useTransColor;        // 1: dots of the trans colour become transparent
  int32_t wholeSet;             // 1: upload into the whole texture set, not only the graph's rectangle
  int32_t onWorker;             // 1: runs inside an asynchronous-load job
};
struct TextureCreation {
  GRAPHTEXSET* set;
  int32_t onWorker;
};
struct GraphFill {
  GRAPHRECORD* graph;
  int32_t red, green, blue, alpha;
  int32_t onWorker;
};
struct GraphCopy {
  GRAPHRECORD* dest;
  GRAPHRECORD* src;  // or null: the draw target
  int32_t srcHandle;
  int32_t surfaceIndex;
  int32_t mipLevel;
  int32_t srcWidth, srcHeight;
  GraphRect srcRect;  // the rectangle of the source to copy
  int32_t destX, destY;
};
struct DotRead {
  int32_t x, y;
};
struct DrawTargetMap {
  const GraphRect* rect;
  BASEIMAGE* out;      // filled with the mapped dots
  int32_t target;      // draw target handle or screen code
  GRAPHRECORD* graph;  // or null for a screen
  int32_t surfaceIndex;
  int32_t mipLevel;
  int32_t readOnly;    // 1: the dots are only read
  int32_t pieceIndex;  // which texture piece of the graph
};
// A movie's YUV surface: its frame as a luminance plane graph (one channel)
// and an interleaved U, V plane graph (two channels), and their range.
struct MovieYuvSurface {
  int32_t yGraph, uvGraph;
  int32_t limitedRange;  // 1: video range (Y 16..235), 0: full range
};
struct MovieFrameCopy {
  MovieRecord* movie;
  GRAPHRECORD* graph;
  const MovieYuvSurface* surface;
};
struct BufferUpload {
  GraphBufferRecord* buffer;
  int32_t first;  // first element
  const void* data;
  int32_t count;  // elements
};

// 2D drawing.
struct GraphPlainDraw {
  int32_t x, y;
  float xf, yf;
  GRAPHRECORD* graph;
  GRAPHRECORD* blend;  // blend graph or null
  int32_t trans;
  int32_t exactTexel;  // 1: the integer coordinates are exact; 0: use the float ones
};
struct GraphStretchDraw {
  int32_t x1, y1, x2, y2;
  float x1f, y1f, x2f, y2f;
  GRAPHRECORD* graph;
  GRAPHRECORD* blend;
  int32_t trans;
  int32_t exactTexel;
};
struct GraphRotateDraw {
  int32_t x, y;
  float xf, yf;
  double scale, angle;
  GRAPHRECORD* graph;
  GRAPHRECORD* blend;
  int32_t trans;
  int32_t turn;           // the caller's turn flag
  int32_t integerAdjust;  // 1: the integer position is exact (seam rules apply)
};
// corners: top-left, top-right, bottom-left, bottom-right, x then y.
// pivoted: 1 when the quad comes from a rotated draw about a pivot, 0 otherwise.
struct GraphQuadDraw {
  const int32_t* corners;
  GRAPHRECORD* graph;
  GRAPHRECORD* blend;
  int32_t trans;
  int32_t pivoted;
};
struct GraphQuadDrawF {
  const float* corners;
  GRAPHRECORD* graph;
  GRAPHRECORD* blend;
  int32_t trans;
  int32_t pivoted;
};
// The question which texel of its graph a draw would put on one dot of the
// draw target (Draw2DBackend::DrawnTexelAt): the draw's record, a turned
// graph or a quad (one of the two), the dot, and the answer's texel.
struct DrawnTexelQuestion {
  const GraphRotateDraw* rotated;
  const GraphQuadDrawF* quad;
  int32_t x, y;
  int32_t column, row;
};
struct GraphQuadListDraw {
  const GraphQuadList* list;
  GRAPHRECORD* graph;
  GRAPHRECORD* blend;
};
struct Draw3DSettings;
// A vertex list: the caller's vertices (x, y, z, rhw, colour, u, v) drawn
// with the 3D part of the draw state that a vertex list takes (its cull
// mode and the samplers' address modes; with use3D also the 3D depth test
// and the fog).
struct PrimitiveDraw {
  const ScreenVertex* vertices;
  int32_t count;
  int32_t primitiveType;
  GRAPHRECORD* graph;  // texture or null
  int32_t trans;
  int32_t use3D = 0;                           // the front end passes 0
  const Draw3DSettings* settings3D = nullptr;  // null: the back end's last
};
struct BoxDraw {
  int32_t x1, y1, x2, y2;
  uint32_t colour;
};
struct LineDraw {
  int32_t x1, y1, x2, y2;
  uint32_t colour;
};
struct CircleDraw {
  int32_t x, y, radius;
  uint32_t colour;
  int32_t fill;
  // 1: the right (lower) half of the circle one dot further left (up), a
  // circle of an even width (height); the front end passes 0.
  int32_t rightOffset = 0, lowerOffset = 0;
};
struct ThickCircleDraw {
  int32_t x, y, radius;
  uint32_t colour;
  int32_t thickness;
};
struct DrawTargetClear {
  const GraphRect* rect;   // null: the whole target
  uint32_t backgroundRgb;  // 0x00RRGGBB
};

// Draw state.
struct DrawTargetChange {
  int32_t target;
  int32_t prevSurfaceIndex;
  int32_t prevMipLevel;
  GRAPHRECORD* newGraph;
  GRAPHRECORD* prevGraph;
  ShadowMapRecord* newShadowMap;
  ShadowMapRecord* prevShadowMap;
};
struct RenderTargetBinding {
  int32_t slot;
  int32_t handle;
  int32_t surfaceIndex;
  int32_t mipLevel;
};
// The draw state's depth graph: a drawable graph whose own depth buffer
// stands in for the draw target's (null: none, the default depth buffer).
struct DepthTargetSetting {
  GRAPHRECORD* depthGraph;
};
struct DrawTargetCheck {
  int32_t target;
  GRAPHRECORD* graph;
};
constexpr int kBlendGraphValueCount = 16;
struct BlendGraphSetting {
  GRAPHRECORD* blend;
  int32_t kind;
  const int32_t* values;  // kBlendGraphValueCount values
};
// The draw area (right and bottom exclusive) as integers and as floats.
struct DrawAreaSetting {
  GraphRect area;
  float left, top, right, bottom;
};
// What the colour of a draw is made of, and the alpha test it passes.
struct DrawColorSetting {
  int32_t blendMode;   // DrawBlend number
  int32_t blendParam;  // 0..255
  uint32_t brightRgb;  // 0x00RRGGBB
  // The draw state's alpha test: -1 the back end's own rule (a graph drawn
  // with trans leaves out the dots of no alpha), else a compare function
  // (1 never, 2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal,
  // 7 greater or equal, 8 always) of the dot's alpha against the reference.
  int32_t alphaTestMode = -1;
  int32_t alphaTestParam = 0;  // 0..255
};
// A depth test: on, depth writes, compare function (as the alpha test's)
// and bias.
struct DepthTestSetting {
  int32_t enable;
  int32_t writeEnable;
  int32_t compareFunc;
  int32_t bias;
};
constexpr int kDrawSamplerSlots = 16;
// The 3D part of the draw state a draw takes: a 2D figure its z, the 2D
// depth test and the fill mode; a vertex list also the cull mode and the
// samplers' address modes, with use3D the 3D depth test and the fog. The
// lighting, specular and vertex-colour switches and the material are
// those a lit draw would take (the 2D draws switch lighting off).
struct Draw3DSettings {
  float z2D = 0.2f;  // z of every 2D vertex (0 near .. 1 far)
  DepthTestSetting depth2D{0, 0, 4, 0};
  DepthTestSetting depth3D{0, 0, 4, 0};
  int32_t fillMode = 3;  // 2 wireframe, 3 solid
  int32_t cullMode = 0;  // 0 none, 1 and 2 the two windings
  int32_t fogOn = 0;
  int32_t lightingOn = 1;  // lighting not forbidden
  int32_t specularOn = 1;  // specular not disabled
  int32_t useVertexDiffuse = 1, useVertexSpecular = 1;
  const MaterialParams* material = nullptr;  // null: none given
  // Address modes of each sampler: 1 wrap, 2 mirror, 3 clamp, 4 border,
  // 5 mirror once.
  int32_t addressU[kDrawSamplerSlots] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  int32_t addressV[kDrawSamplerSlots] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  int32_t addressW[kDrawSamplerSlots] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
};
// The front end's 2D draw state as a device needs it after a start, a reset
// or a present.
struct DeviceDrawState {
  DrawAreaSetting area;
  DrawColorSetting colour;
  int32_t drawMode;  // 0 nearest, 1 bilinear, 2 anisotropic
  int32_t maxAnisotropy;
  uint32_t backgroundRgb;  // 0x00RRGGBB
  int32_t targetAlpha;
  int32_t fogOn;
  Draw3DSettings settings3D{};
};
// Whether the draw target is a graph with an alpha channel (only slot 0 in
// use, device textures, the alpha-channel flag of its format).
struct TargetAlphaState {
  int32_t targetAlpha;
};
struct FogRange {
  float start, end;
};
struct TextureTransform {
  int32_t on;
  const MATRIX* matrix;
  int32_t stage;
};
struct LightSwitch {
  int32_t slot;
  int32_t on;
};
struct LightSetting {
  int32_t slot;
  const LightParams* params;
};
struct ShadowMapBinding {
  int32_t slot;
  int32_t shadowMap;  // the front end passes 0
};
constexpr int kShadowMapSlotCount = 3;
// The shadow maps of the draw state's slots (null: empty) and the lights
// that use them.
struct ShadowMapSlots {
  ShadowMapRecord* maps[kShadowMapSlotCount];
  int32_t enabledLights;
};

// Shaders.
struct ShaderCreation {
  int32_t handle;
  int32_t kind;
  const void* code;
  int32_t size;
  int32_t param;
  int32_t onWorker;
};

// ---------------------------------------------------------------- interfaces

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  // Creates the device on the program's window and publishes what it can
  // do into `caps`; 0, or -1 with nothing of the device left alive.
  virtual int StartDevice(const DeviceStart& start, GraphicsDeviceCaps* caps) = 0;
  // Releases the device and everything made on it; 0.
  virtual int EndDevice() = 0;
  // Makes the device again for the same or a new screen mode after
  // ReleaseForReset and the release of every texture set; the front end
  // then recreates the textures, restores the graphs and re-sends the draw
  // state. 0, or -1 with the device absent.
  virtual int ResetDevice(const DeviceReset& reset) = 0;
  // Shows the frame drawn so far in the window; 0, or -1 when the frame is
  // lost (the next present tries again).
  virtual int PresentFrame(const FramePresent& present) = 0;
  // Names of the device for the log ("GL 3.3 llvmpipe ..."); empty without.
  virtual const char* DeviceDescription() = 0;
  virtual int IsReady() = 0;
  virtual int WaitVBlank(int count) = 0;
  // Re-sends every cached device state, then the front end's 2D settings.
  virtual int RefreshState(const DeviceDrawState& state) = 0;
  virtual int ReleaseForReset() = 0;
  // A new device's default state, once after it starts.
  virtual int InitDefaultState(const DeviceDrawState& state) = 0;
  // The first draw settings after the start: the state re-sent and the
  // whole draw target cleared to the background colour.
  virtual int InitDrawState(const DeviceDrawState& state) = 0;

  // deviceLoss: whether the device was lost (and is made again), and the
  // dialog-box mode of its window.
  virtual int CheckDeviceLost() { return -1; }
  virtual int SetDialogBoxMode(int) { return -1; }
  // damageClip: from now on the draws into `graph` (a screen code: the
  // screen) change only the dots inside `rect`, whatever they draw, each dot
  // inside as the same draw without the clip would; a null rect ends it.
  // -1 when the device cannot keep to it (the caller then draws whole).
  virtual int SetDamageClip(int graph, const GraphRect* rect) {
    (void)graph;
    (void)rect;
    return -1;
  }

  // The thread a device's calls run on. The table asks before every call:
  // a device bound to one thread (GL: the thread that owns the context)
  // answers false on any other, and the table then lets a plain thread's
  // release through (the device keeps what it releases for its own
  // thread), answers a query itself where the row allows, and passes every
  // other call to RunOffDeviceThread. The default: any thread.
  virtual bool OnDeviceThread() { return true; }
  // A call made on another thread (`call`: the table's row; `onWorker`: the
  // caller says it is a loader worker): `fn` is carried out on the
  // device's thread where the device's rule hands the call over (a loader
  // worker's, the worker waiting), and its answer comes back; else the
  // call is refused: -1, logged once per call, and `fn` never runs.
  virtual int RunOffDeviceThread(const char* call, int onWorker, const std::function<int()>& fn) {
    (void)call;
    (void)onWorker;
    return fn();
  }
  // On the device's thread, before a call of the table (not one made
  // inside another): what other threads handed over meanwhile (the device
  // objects of handles they deleted) is done first.
  virtual void ServeHandedOver() {}
};

class TextureBackend {
 public:
  virtual ~TextureBackend() = default;
  virtual int CheckImageConvert(const ImageConvertQuery& query, ImageConvertAnswer* answer) = 0;
  virtual int TransferImage(const ImageTransfer& transfer) = 0;
  virtual int CreateTextures(const TextureCreation& creation) = 0;
  virtual int ReleaseTextures(GRAPHTEXSET* set) = 0;
  virtual int FillGraph(const GraphFill& fill) = 0;
  virtual int CopyToGraph(const GraphCopy& copy) = 0;
  virtual uint32_t GetDotColor(const DotRead& dot) = 0;
  virtual int MapDrawTarget(const DrawTargetMap& map) = 0;
  virtual int UnmapDrawTarget() = 0;

  // movieYuvSurface: a movie's YUV surface copied into a graph by the device.
  virtual int CopyMovieYuvToGraph(const MovieFrameCopy&) { return -1; }
  // transferCaches: all of them released (at the end), or the idle ones
  // (from the housekeeping).
  virtual int ReleaseTransferCaches() { return -1; }
  virtual int ReleaseIdleTransferCaches() { return -1; }
  // deviceBuffers: the device's copy of a vertex or index buffer written,
  // and released with the buffer.
  virtual int SetVertexBufferData(const BufferUpload&) { return -1; }
  virtual int SetIndexBufferData(const BufferUpload&) { return -1; }
  virtual int ReleaseBufferHandle(GraphBufferRecord*) { return -1; }
};

class DrawStateBackend {
 public:
  virtual ~DrawStateBackend() = default;
  // Draw targets.
  virtual int SetDrawTarget(const DrawTargetChange& change) = 0;
  virtual int SetRenderTargetSlot(const RenderTargetBinding& binding) = 0;
  virtual int RefreshTargetAlphaFlag(const TargetAlphaState& state) = 0;
  virtual int NotifyDrawTargetScreen(int target) = 0;
  virtual int EnsureSubBackBuffer(int flag) = 0;
  // 2D state.
  virtual int ApplyDrawArea(const DrawAreaSetting& area) = 0;
  virtual int UpdateDrawColor(const DrawColorSetting& colour) = 0;
  virtual int ApplyBlendGraph(const BlendGraphSetting& setting) = 0;

  // drawTargetLimits: whether a graph can be a draw target (0) or not.
  virtual int CheckDrawTarget(const DrawTargetCheck&) { return -1; }
};

// The 3D draw state, kept by a device that publishes draws3D.
class State3DBackend {
 public:
  virtual ~State3DBackend() = default;
  // Binds the depth buffer of the draw state's depth graph, or the draw
  // target's own when there is none.
  virtual int ApplyDepthTarget(const DepthTargetSetting& setting) = 0;
  // Fog.
  virtual int ApplyFogColor(uint32_t colour) = 0;
  virtual int ApplyFogSwitch(int on) = 0;
  virtual int ApplyFogMode(int mode) = 0;
  virtual int ApplyFogRange(const FogRange& range) = 0;
  // layerFogOn: the front end's fog switch; sent when the device's differs.
  virtual int ReapplyFogSwitch(int layerFogOn) = 0;
  // Transforms.
  virtual int ApplyViewMatrix(const MATRIX* m) = 0;
  virtual int ApplyWorldMatrix(const MATRIX* m) = 0;
  virtual int SetViewMatrix(const MATRIX_D* m) = 0;
  virtual int SetProjectionMatrix(const MATRIX_D* m) = 0;
  virtual int SetWorldMatrix(const MATRIX_D* m) = 0;
  virtual int SetTextureTransform(const TextureTransform& transform) = 0;
  // Lights and shadow maps.
  virtual int SetLighting(int on) = 0;
  virtual int ApplyLightSwitch(const LightSwitch& light) = 0;
  virtual int ApplyLightParams(const LightSetting& light) = 0;
  virtual int UpdateShadowMapParams(const ShadowMapSlots& slots) = 0;
  virtual int UpdateShadowMapMatrices(const ShadowMapSlots& slots) = 0;
  virtual int SetShadowMapSlot(const ShadowMapBinding& binding) = 0;
  virtual int ReleaseShadowMap(ShadowMapRecord* shadowMap) = 0;
};

class Draw2DBackend {
 public:
  virtual ~Draw2DBackend() = default;
  virtual int ClearDrawTarget(const DrawTargetClear& clear) = 0;
  virtual int RenderGraph(const GraphPlainDraw& draw) = 0;
  virtual int RenderGraphStretched(const GraphStretchDraw& draw) = 0;
  virtual int RenderGraphRotated(const GraphRotateDraw& draw) = 0;
  virtual int RenderGraphQuad(const GraphQuadDraw& draw) = 0;
  virtual int RenderGraphQuadF(const GraphQuadDrawF& draw) = 0;
  virtual int RenderGraphQuadList(const GraphQuadListDraw& draw) = 0;
  virtual int RenderPrimitiveList(const PrimitiveDraw& draw) = 0;
  virtual int RenderPrimitiveBatch(const PrimitiveDraw& draw) = 0;
  virtual int RenderBoxFilled(const BoxDraw& box) = 0;
  virtual int RenderBoxOutline(const BoxDraw& box) = 0;
  virtual int RenderLine(const LineDraw& line) = 0;
  virtual int RenderCircle(const CircleDraw& circle) = 0;
  virtual int RenderCircleThick(const ThickCircleDraw& circle) = 0;
  virtual int FlushBatch(int onWorker) = 0;
  // The texel of its graph that the question's draw would put on its dot,
  // by the device's own rasterisation of the vertices that draw sends
  // (a hit test that names exactly the dots drawn): 1 with the texel's column
  // and row in the question, 0 where the draw leaves the dot alone, -1 where
  // the device cannot tell. Nothing is drawn, queued or sent.
  virtual int DrawnTexelAt(DrawnTexelQuestion& question) = 0;
};

class FilterBackend {
 public:
  virtual ~FilterBackend() = default;
  // The draw mode of the draw state: 0 nearest, 1 bilinear, 2 anisotropic.
  virtual int SetFilterMode(int mode) = 0;
};

class ShaderBackend {
 public:
  virtual ~ShaderBackend() = default;
  virtual int GetShaderVersion() = 0;
  virtual int CreateShader(const ShaderCreation& creation) = 0;
  virtual int ReleaseShader(ShaderRecord* shader) = 0;
  // Everything of the shaders that outlives their records, at the end.
  virtual int TerminateShaders() = 0;

  // shaderSelectionRefresh: the device's shader selection made again after
  // the front end's 3D state changed.
  virtual int RefreshShaderSelection() { return -1; }
  // constantBuffers: a shader constant buffer's device objects released.
  virtual int ReleaseShaderConstBuffer(ShaderConstBufferRecord*) { return -1; }
};

// A back end in one object. Its 3D part is itself or another object
// (State3DBackend); a back end without one answers null and does not
// publish draws3D. Its model path (Model3DBackend) is null when it draws no
// models.
class GraphicsBackend : public DeviceBackend,
                        public TextureBackend,
                        public DrawStateBackend,
                        public Draw2DBackend,
                        public FilterBackend,
                        public ShaderBackend {
 public:
  virtual State3DBackend* State3D() = 0;
  virtual Model3DBackend* Model3D() = 0;
};

// A back end in parts; a null part is answered by the slot's back end
// without a device.
struct GraphicsBackendParts {
  DeviceBackend* device;
  TextureBackend* textures;
  DrawStateBackend* state;
  Draw2DBackend* draw;
  FilterBackend* filters;
  ShaderBackend* shaders;
  State3DBackend* state3D;
  Model3DBackend* model3D;  // null: no model path
};

inline GraphicsBackendParts GraphicsBackend_Parts(GraphicsBackend* backend) {
  return {backend, backend, backend, backend, backend, backend, backend->State3D(), backend->Model3D()};
}

}  // namespace DaDor
