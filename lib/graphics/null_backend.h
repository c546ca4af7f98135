// The back end without a device: what a device slot answers until a back end
// is registered for it (and for a part of one registered without it), what
// the table answers for the 3D state of a device without draws3D, and a
// base for test fakes. Operations fail with -1; queries, releases and
// notifications answer 0 and do nothing. A real back end derives from the
// interface itself, so that an operation it forgets does not build.
#pragma once
#include "lib/graphics/backend.h"

namespace DaDor {

// Adds no data of its own, so the answers depend on no earlier call. A fake derived from it
// overrides just the operations its test needs and inherits a fixed answer for the others.
class NullGraphicsBackend : public GraphicsBackend, public State3DBackend {
 public:
  // Points at this same object through its second base, so the pointer is valid only as long as
  // the back end itself.
  State3DBackend* State3D() override { return this; }
  // Null, unlike State3D: a caller has to test it before calling through it.
  Model3DBackend* Model3D() override { return nullptr; }

  // DeviceBackend.
  int StartDevice(const DeviceStart&, GraphicsDeviceCaps*) override { return -1; }
  int EndDevice() override { return 0; }
  int ResetDevice(const DeviceReset&) override { return -1; }
  int PresentFrame(const FramePresent&) override { return -1; }
  // A string literal: the pointer is non-null and stays valid for the whole run, so it can be read
  // without a check.
  const char* DeviceDescription() override { return ""; }
  // Here 0 means "not ready", not success.
  int IsReady() override { return 0; }
  // Returns at once without waiting, so a loop that paces itself by this call needs other timing
  // when it gets -1.
  int WaitVBlank(int) override { return -1; }
  int CheckDeviceLost() override { return 0; }
  int RefreshState(const DeviceDrawState&) override { return -1; }
  // Fails along with ResetDevice, although the other releases answer 0.
  int ReleaseForReset() override { return -1; }
  int InitDefaultState(const DeviceDrawState&) override { return -1; }
  int InitDrawState(const DeviceDrawState&) override { return -1; }
  int SetDialogBoxMode(int) override { return 0; }

  // TextureBackend.
  int CheckImageConvert(const ImageConvertQuery&, ImageConvertAnswer* answer) override {
    // The call succeeds, so the answer is reset to its default state; otherwise the caller would
    // read whatever its struct held before. A null answer is accepted.
    if (answer) *answer = {};
    return 0;
  }
  int TransferImage(const ImageTransfer&) override { return -1; }
  int CreateTextures(const TextureCreation&) override { return -1; }
  // The record is neither read nor changed, so whatever it holds remains the caller's.
  int ReleaseTextures(GRAPHTEXSET*) override { return 0; }
  int FillGraph(const GraphFill&) override { return -1; }
  int CopyToGraph(const GraphCopy&) override { return -1; }
  // The result is a colour, with no room for an error code: this 0 cannot be told from a dot whose
  // value is 0.
  uint32_t GetDotColor(const DotRead&) override { return 0; }
  int MapDrawTarget(const DrawTargetMap&) override { return -1; }
  // Answers 0 though MapDrawTarget fails, so an unmap with no map before it is no error.
  int UnmapDrawTarget() override { return 0; }
  int CopyMovieYuvToGraph(const MovieFrameCopy&) override { return -1; }
  int ReleaseTransferCaches() override { return 0; }
  int ReleaseIdleTransferCaches() override { return 0; }
  // Accepts the upload without storing anything; 0 is therefore no proof that a device buffer
  // exists. The same goes for the index data.
  int SetVertexBufferData(const BufferUpload&) override { return 0; }
  int SetIndexBufferData(const BufferUpload&) override { return 0; }
  int ReleaseBufferHandle(GraphBufferRecord*) override { return 0; }

  // DrawStateBackend.
  int SetDrawTarget(const DrawTargetChange&) override { return -1; }
  int SetRenderTargetSlot(const RenderTargetBinding&) override { return -1; }
  int CheckDrawTarget(const DrawTargetCheck&) override { return -1; }
  int RefreshTargetAlphaFlag(const TargetAlphaState&) override { return 0; }
  int NotifyDrawTargetScreen(int) override { return 0; }
  int EnsureSubBackBuffer(int) override { return -1; }
  int ApplyDrawArea(const DrawAreaSetting&) override { return -1; }
  int UpdateDrawColor(const DrawColorSetting&) override { return 0; }
  int ApplyBlendGraph(const BlendGraphSetting&) override { return -1; }

  // State3DBackend.
  int ApplyDepthTarget(const DepthTargetSetting&) override { return -1; }
  int ApplyFogColor(uint32_t) override { return -1; }
  int ApplyFogSwitch(int) override { return -1; }
  int ApplyFogMode(int) override { return -1; }
  int ApplyFogRange(const FogRange&) override { return -1; }
  // Succeeds where ApplyFogSwitch fails: with no fog state held here, there is nothing to apply
  // again.
  int ReapplyFogSwitch(int) override { return 0; }
  int ApplyViewMatrix(const MATRIX*) override { return -1; }
  int ApplyWorldMatrix(const MATRIX*) override { return -1; }
  int SetViewMatrix(const MATRIX_D*) override { return -1; }
  int SetProjectionMatrix(const MATRIX_D*) override { return -1; }
  int SetWorldMatrix(const MATRIX_D*) override { return -1; }
  int SetTextureTransform(const TextureTransform&) override { return -1; }
  int SetLighting(int) override { return -1; }
  int ApplyLightSwitch(const LightSwitch&) override { return -1; }
  int ApplyLightParams(const LightSetting&) override { return -1; }
  int UpdateShadowMapParams(const ShadowMapSlots&) override { return -1; }
  int UpdateShadowMapMatrices(const ShadowMapSlots&) override { return -1; }
  // Binding a slot answers 0, while the two shadow map updates above fail.
  int SetShadowMapSlot(const ShadowMapBinding&) override { return 0; }
  int ReleaseShadowMap(ShadowMapRecord*) override { return 0; }

  // Draw2DBackend.
  int ClearDrawTarget(const DrawTargetClear&) override { return -1; }
  int RenderGraph(const GraphPlainDraw&) override { return -1; }
  int RenderGraphStretched(const GraphStretchDraw&) override { return -1; }
  int RenderGraphRotated(const GraphRotateDraw&) override { return -1; }
  int RenderGraphQuad(const GraphQuadDraw&) override { return -1; }
  int RenderGraphQuadF(const GraphQuadDrawF&) override { return -1; }
  int RenderGraphQuadList(const GraphQuadListDraw&) override { return -1; }
  int RenderPrimitiveList(const PrimitiveDraw&) override { return -1; }
  int RenderPrimitiveBatch(const PrimitiveDraw&) override { return -1; }
  int RenderBoxFilled(const BoxDraw&) override { return -1; }
  int RenderBoxOutline(const BoxDraw&) override { return -1; }
  int RenderLine(const LineDraw&) override { return -1; }
  int RenderCircle(const CircleDraw&) override { return -1; }
  int RenderCircleThick(const ThickCircleDraw&) override { return -1; }
  // The Render calls above all fail without queuing anything, so there is never a batch left to
  // flush.
  int FlushBatch(int) override { return 0; }
  // The question is passed by non-const reference but left unwritten, so check for -1 before
  // reading any result from it.
  int DrawnTexelAt(DrawnTexelQuestion&) override { return -1; }

  // FilterBackend.
  int SetFilterMode(int) override { return -1; }

  // ShaderBackend.
  int RefreshShaderSelection() override { return 0; }
  // A version number rather than a status, so 0 does not mean success here.
  int GetShaderVersion() override { return 0; }
  int CreateShader(const ShaderCreation&) override { return -1; }
  // Leaves the record untouched and frees nothing; as CreateShader fails, this back end has made
  // no shader to release.
  int ReleaseShader(ShaderRecord*) override { return 0; }
  int ReleaseShaderConstBuffer(ShaderConstBufferRecord*) override { return 0; }
  int TerminateShaders() override { return 0; }
};

}  // namespace DaDor
