// A recording graphics back end: tests install it for device slot 1 or 2 to see
// what the front end asks of a device. It keeps every texture piece as ARGB8
// dots in memory, takes image transfers into them like a device upload
// would (piece by piece through Texture_ClipPiece), and can simulate a
// device reset (textures emptied, lost graphs deleted, restore run).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/null_backend.h"
#include "lib/graphics/shader.h"
#include "lib/image/base_image.h"

namespace DaDor {

class FakeGraphicsDevice : public NullGraphicsBackend {
 public:
  struct Call {
    std::string op;
    std::vector<int64_t> args;
  };
  struct Texture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> dots;  // 0xAARRGGBB
  };

  // Installs itself for `slot` with a device of these capabilities and makes
  // that slot active; the destructor puts back the software slot and the
  // back end without device.
  explicit FakeGraphicsDevice(int slot = 2, int maxTextureSize = 2048, int pow2 = 0, int squareOnly = 0);
  ~FakeGraphicsDevice() override;

  // Every operation that reaches the fake, by its name in the interface,
  // with the integer values of its parameter record in field order (pointers
  // as 1 when set, 0 when null).
  std::vector<Call> calls;
  std::map<const GRAPHTEXPIECE*, Texture> textures;
  int fillAnswer = 0;   // FillGraph's answer (2: cannot draw on it)
  int resetAnswer = 0;  // ResetDevice's answer
  // What StartDevice publishes (the constructor's values; a test may change
  // them before the device starts).
  GraphicsDeviceCaps caps = {};
  // The placement of the last present and the source and destination it
  // made for a client area of presentClientWidth x presentClientHeight.
  FramePresent lastPresent = {};
  int presentClientWidth = 640, presentClientHeight = 480;
  GraphRect presentSrc = {}, presentDest = {};
  int bufferUploadAnswer = 0;
  int createTexturesAnswer = 0;
  int transferAnswer = 0;  // TransferImage's answer when not 0
  // Answers by operation name for the operations without their own field;
  // an operation not listed answers as below.
  std::map<std::string, int> answers;

  int Count(const std::string& op) const;
  const Call* Last(const std::string& op) const;
  void ClearCalls() { calls.clear(); }

  // The dot (x, y) of a graph as the device holds it; 0 outside.
  uint32_t ReadGraphDot(int graph, int x, int y) const;
  // Releases and recreates every set's textures (empty), deletes the lost
  // graphs and runs the restore, in the order of a device reset.
  void SimulateReset();

  // DeviceBackend. The device starts when IsReady answers 1 and publishes
  // `caps`; a reset answers `resetAnswer`.
  int StartDevice(const DeviceStart& start, GraphicsDeviceCaps* out) override;
  int EndDevice() override { return Record("EndDevice", {}, 0); }
  int ResetDevice(const DeviceReset& r) override {
    return Record("ResetDevice", {r.newMode, r.screenWidth, r.screenHeight, r.colorBits, r.refreshRate}, resetAnswer);
  }
  int PresentFrame(const FramePresent& p) override;
  const char* DeviceDescription() override { return "recording device"; }
  int IsReady() override { return Record("IsReady", {}, 1); }
  int WaitVBlank(int count) override { return Record("WaitVBlank", {count}, -1); }
  int CheckDeviceLost() override { return Record("CheckDeviceLost", {}, 7); }
  int RefreshState(const DeviceDrawState&) override { return Record("RefreshState", {}, -1); }
  int ReleaseForReset() override { return Record("ReleaseForReset", {}, 0); }
  int InitDefaultState(const DeviceDrawState&) override { return Record("InitDefaultState", {}, -1); }
  int InitDrawState(const DeviceDrawState& s) override { return Record("InitDrawState", {s.backgroundRgb}, -1); }
  int SetDialogBoxMode(int on) override { return Record("SetDialogBoxMode", {on}, 0); }

  // TextureBackend.
  int CheckImageConvert(const ImageConvertQuery& query, ImageConvertAnswer* answer) override;
  int TransferImage(const ImageTransfer& transfer) override;
  int CreateTextures(const TextureCreation& creation) override;
  int ReleaseTextures(GRAPHTEXSET* set) override;
  int FillGraph(const GraphFill& fill) override;
  int CopyToGraph(const GraphCopy& copy) override;
  uint32_t GetDotColor(const DotRead& dot) override {
    return static_cast<uint32_t>(Record("GetDotColor", {dot.x, dot.y}, 0));
  }
  int MapDrawTarget(const DrawTargetMap& map) override;
  int UnmapDrawTarget() override;
  int CopyMovieYuvToGraph(const MovieFrameCopy& c) override {
    return Record("CopyMovieYuvToGraph", {Set(c.movie), Set(c.graph)}, 0);
  }
  int ReleaseTransferCaches() override { return Record("ReleaseTransferCaches", {}, 7); }
  int ReleaseIdleTransferCaches() override { return Record("ReleaseIdleTransferCaches", {}, 7); }
  int SetVertexBufferData(const BufferUpload& u) override {
    return Record("SetVertexBufferData", {u.first, u.count}, bufferUploadAnswer);
  }
  int SetIndexBufferData(const BufferUpload& u) override {
    return Record("SetIndexBufferData", {u.first, u.count}, bufferUploadAnswer);
  }
  int ReleaseBufferHandle(GraphBufferRecord*) override { return Record("ReleaseBufferHandle", {}, 0); }

  // DrawStateBackend.
  int SetDrawTarget(const DrawTargetChange& c) override {
    return Record("SetDrawTarget",
                  {c.target, c.prevSurfaceIndex, c.prevMipLevel, Set(c.newGraph), Set(c.prevGraph), Set(c.newShadowMap),
                   Set(c.prevShadowMap)},
                  -1);
  }
  int SetRenderTargetSlot(const RenderTargetBinding& b) override {
    return Record("SetRenderTargetSlot", {b.slot, b.handle, b.surfaceIndex, b.mipLevel}, 0);
  }
  int CheckDrawTarget(const DrawTargetCheck& c) override { return Record("CheckDrawTarget", {c.target}, 0); }
  int RefreshTargetAlphaFlag(const TargetAlphaState& s) override {
    return Record("RefreshTargetAlphaFlag", {s.targetAlpha}, 0);
  }
  int NotifyDrawTargetScreen(int target) override { return Record("NotifyDrawTargetScreen", {target}, 0); }
  int EnsureSubBackBuffer(int flag) override { return Record("EnsureSubBackBuffer", {flag}, -1); }
  int ApplyDrawArea(const DrawAreaSetting& a) override {
    return Record("ApplyDrawArea", {a.area.left, a.area.top, a.area.right, a.area.bottom}, -1);
  }
  int UpdateDrawColor(const DrawColorSetting& c) override {
    return Record("UpdateDrawColor", {c.blendMode, c.blendParam, c.brightRgb}, 0);
  }
  int ApplyBlendGraph(const BlendGraphSetting& s) override {
    return Record("ApplyBlendGraph", {Set(s.blend), s.kind}, -1);
  }

  // State3DBackend.
  int ApplyDepthTarget(const DepthTargetSetting&) override { return Record("ApplyDepthTarget", {}, 0); }
  int ApplyFogColor(uint32_t colour) override { return Record("ApplyFogColor", {colour}, -1); }
  int ApplyFogSwitch(int on) override { return Record("ApplyFogSwitch", {on}, -1); }
  int ApplyFogMode(int mode) override { return Record("ApplyFogMode", {mode}, -1); }
  int ApplyFogRange(const FogRange& r) override {
    return Record("ApplyFogRange", {static_cast<int64_t>(r.start), static_cast<int64_t>(r.end)}, -1);
  }
  int ReapplyFogSwitch(int layerFogOn) override { return Record("ReapplyFogSwitch", {layerFogOn}, 0); }
  int ApplyViewMatrix(const MATRIX* m) override { return Record("ApplyViewMatrix", {Set(m)}, -1); }
  int ApplyWorldMatrix(const MATRIX* m) override { return Record("ApplyWorldMatrix", {Set(m)}, -1); }
  int SetViewMatrix(const MATRIX_D* m) override { return Record("SetViewMatrix", {Set(m)}, -1); }
  int SetProjectionMatrix(const MATRIX_D* m) override { return Record("SetProjectionMatrix", {Set(m)}, -1); }
  int SetWorldMatrix(const MATRIX_D* m) override { return Record("SetWorldMatrix", {Set(m)}, -1); }
  int SetTextureTransform(const TextureTransform& t) override {
    return Record("SetTextureTransform", {t.on, Set(t.matrix), t.stage}, -1);
  }
  int SetLighting(int on) override { return Record("SetLighting", {on}, -1); }
  int ApplyLightSwitch(const LightSwitch& l) override { return Record("ApplyLightSwitch", {l.slot, l.on}, -1); }
  int ApplyLightParams(const LightSetting& l) override {
    return Record("ApplyLightParams", {l.slot, Set(l.params)}, -1);
  }
  int UpdateShadowMapParams(const ShadowMapSlots&) override { return Record("UpdateShadowMapParams", {}, 7); }
  int UpdateShadowMapMatrices(const ShadowMapSlots&) override { return Record("UpdateShadowMapMatrices", {}, 7); }
  int SetShadowMapSlot(const ShadowMapBinding& b) override {
    return Record("SetShadowMapSlot", {b.slot, b.shadowMap}, 0);
  }
  int ReleaseShadowMap(ShadowMapRecord* m) override { return Record("ReleaseShadowMap", {Set(m)}, 0); }

  // Draw2DBackend.
  int ClearDrawTarget(const DrawTargetClear& c) override {
    const GraphRect* r = c.rect;
    return r ? Record("ClearDrawTarget", {r->left, r->top, r->right, r->bottom}, -1)
             : Record("ClearDrawTarget", {}, -1);
  }
  int RenderGraph(const GraphPlainDraw& d) override {
    return Record("RenderGraph", {d.x, d.y, Set(d.graph), Set(d.blend), d.trans, d.exactTexel}, -1);
  }
  int RenderGraphStretched(const GraphStretchDraw& d) override {
    return Record("RenderGraphStretched", {d.x1, d.y1, d.x2, d.y2, Set(d.graph), Set(d.blend), d.trans, d.exactTexel},
                  -1);
  }
  int RenderGraphRotated(const GraphRotateDraw& d) override {
    return Record("RenderGraphRotated", {d.x, d.y, Set(d.graph), Set(d.blend), d.trans, d.turn, d.integerAdjust}, -1);
  }
  int RenderGraphQuad(const GraphQuadDraw& d) override {
    return Record("RenderGraphQuad", {Set(d.corners), Set(d.graph), Set(d.blend), d.trans, d.pivoted}, -1);
  }
  int RenderGraphQuadF(const GraphQuadDrawF& d) override {
    return Record("RenderGraphQuadF", {Set(d.corners), Set(d.graph), Set(d.blend), d.trans, d.pivoted}, -1);
  }
  int RenderGraphQuadList(const GraphQuadListDraw& d) override {
    return Record("RenderGraphQuadList", {Set(d.list), Set(d.graph), Set(d.blend)}, -1);
  }
  int RenderPrimitiveList(const PrimitiveDraw& d) override {
    return Record("RenderPrimitiveList", {d.count, d.primitiveType, Set(d.graph), d.trans}, -1);
  }
  int RenderPrimitiveBatch(const PrimitiveDraw& d) override {
    return Record("RenderPrimitiveBatch", {d.count, d.primitiveType, Set(d.graph), d.trans}, -1);
  }
  int RenderBoxFilled(const BoxDraw& b) override {
    return Record("RenderBoxFilled", {b.x1, b.y1, b.x2, b.y2, b.colour}, 0);
  }
  int RenderBoxOutline(const BoxDraw& b) override {
    return Record("RenderBoxOutline", {b.x1, b.y1, b.x2, b.y2, b.colour}, -1);
  }
  int RenderLine(const LineDraw& l) override { return Record("RenderLine", {l.x1, l.y1, l.x2, l.y2, l.colour}, -1); }
  int RenderCircle(const CircleDraw& c) override {
    return Record("RenderCircle", {c.x, c.y, c.radius, c.colour, c.fill}, -1);
  }
  int RenderCircleThick(const ThickCircleDraw& c) override {
    return Record("RenderCircleThick", {c.x, c.y, c.radius, c.colour, c.thickness}, -1);
  }
  int FlushBatch(int onWorker) override { return Record("FlushBatch", {onWorker}, 0); }
  int DrawnTexelAt(DrawnTexelQuestion& q) override {
    return Record("DrawnTexelAt", {Set(q.rotated), Set(q.quad), q.x, q.y}, -1);
  }

  // FilterBackend.
  int SetFilterMode(int mode) override { return Record("SetFilterMode", {mode}, -1); }

  // ShaderBackend.
  int RefreshShaderSelection() override { return Record("RefreshShaderSelection", {}, 7); }
  int GetShaderVersion() override { return Record("GetShaderVersion", {}, 300); }
  int CreateShader(const ShaderCreation& c) override {
    return Record("CreateShader", {c.handle, c.kind, Set(c.code), c.size, c.param, c.onWorker}, -1);
  }
  int ReleaseShader(ShaderRecord* s) override { return Record("ReleaseShader", {Set(s)}, 0); }
  // Records what the back end keeps in the entry (its first word).
  int ReleaseShaderConstBuffer(ShaderConstBufferRecord* b) override {
    return Record("ReleaseShaderConstBuffer", {b ? static_cast<int64_t>(b->backendStore[0]) : -1}, 7);
  }
  int TerminateShaders() override { return Record("TerminateShaders", {}, 7); }

 protected:
  static int64_t Set(const void* p) { return p ? 1 : 0; }
  int Record(const char* op, std::vector<int64_t> args, int answer) {
    calls.push_back({op, std::move(args)});
    auto it = answers.find(op);
    return it != answers.end() ? it->second : answer;
  }

 private:
  int slot_;
  GraphicsDeviceCaps savedCaps_;
  BASEIMAGE mapped_;
  bool mappedValid_ = false;
};

}  // namespace DaDor
