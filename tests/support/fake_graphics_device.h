// A recording graphics back end: tests install it for selector 1 or 2 to see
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
#include "lib/image/base_image.h"

namespace DaDor {

class FakeGraphicsDevice : public GraphicsBackend {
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

  // Installs itself for `selector` with a device of these capabilities;
  // the destructor puts back selector 0 and the back end without device.
  explicit FakeGraphicsDevice(int selector = 2, int maxTextureSize = 2048, int pow2 = 0, int squareOnly = 0);
  ~FakeGraphicsDevice() override;

  std::vector<Call> calls;
  std::map<const GRAPHTEXPIECE*, Texture> textures;
  int fillAnswer = 0;  // FillGraph's answer (2: cannot draw on it)
  int bufferUploadAnswer = 0;
  int createTexturesAnswer = 0;
  int transferAnswer = 0;  // TransferImage's answer when not 0

  int Count(const std::string& op) const;
  const Call* Last(const std::string& op) const;
  void ClearCalls() { calls.clear(); }

  // The dot (x, y) of a graph as the device holds it; 0 outside.
  uint32_t ReadGraphDot(int graph, int x, int y) const;
  // Releases and recreates every set's textures (empty), deletes the lost
  // graphs and runs the restore, in the order of a device reset.
  void SimulateReset();

  // GraphicsBackend.
  int CheckImageConvert(GRAPHTEXSET* set, int imageKind, int* convertImage, int alphaKind, int* convertAlpha) override;
  int TransferImage(const GraphRect* rect, int destX, int destY, int graph, const BASEIMAGE* image,
                    const BASEIMAGE* alpha, int blendGraph, int useTrans, int wholeSet, int onWorker) override;
  int IsReady() override { return 1; }
  int CreateTextures(GRAPHTEXSET* set, int onWorker) override;
  int ReleaseTextures(GRAPHTEXSET* set) override;
  int FillGraph(GRAPHRECORD* graph, int r, int g, int b, int a, int onWorker) override;
  int CopyToGraph(GRAPHRECORD* dest, GRAPHRECORD* src, int srcHandle, int surface, int mip, int srcW, int srcH, int x1,
                  int y1, int x2, int y2, int destX, int destY) override;
  int MapDrawTarget(const GraphRect* rect, BASEIMAGE* out, int target, GRAPHRECORD* graph, int surface, int mip,
                    int flag1, int flag2) override;
  int UnmapDrawTarget() override;
  int CopyMovieYuvToGraph(MovieRecord*, GRAPHRECORD*) override { return Record("CopyMovieYuvToGraph", {}, 0); }
  int RenderBoxFilled(int x1, int y1, int x2, int y2, uint32_t c) override {
    return Record("RenderBoxFilled", {x1, y1, x2, y2, c}, 0);
  }
  int FlushBatch(int onWorker) override { return Record("FlushBatch", {onWorker}, 0); }
  int SetRenderTargetSlot(int slot, int handle, int surface, int mip) override {
    return Record("SetRenderTargetSlot", {slot, handle, surface, mip}, 0);
  }
  int CheckDrawTarget(int target, GRAPHRECORD*) override { return Record("CheckDrawTarget", {target}, 0); }
  int ApplyDepthTarget() override { return Record("ApplyDepthTarget", {}, 0); }
  int RefreshTargetAlphaFlag() override { return Record("RefreshTargetAlphaFlag", {}, 0); }
  int NotifyDrawTargetScreen(int target) override { return Record("NotifyDrawTargetScreen", {target}, 0); }
  int UpdateShadowMapParams() override { return Record("UpdateShadowMapParams", {}, 7); }
  int UpdateShadowMapMatrices() override { return Record("UpdateShadowMapMatrices", {}, 7); }
  int RefreshShaderSelection() override { return Record("RefreshShaderSelection", {}, 7); }
  int GetShaderVersion() override { return Record("GetShaderVersion", {}, 300); }
  int ReleaseShaderConstBuffer(ShaderConstBufferRecord*) override { return Record("ReleaseShaderConstBuffer", {}, 7); }
  int SetVertexBufferData(GraphBufferRecord*, int first, const void*, int count) override {
    return Record("SetVertexBufferData", {first, count}, bufferUploadAnswer);
  }
  int SetIndexBufferData(GraphBufferRecord*, int first, const void*, int count) override {
    return Record("SetIndexBufferData", {first, count}, bufferUploadAnswer);
  }
  int ReleaseBufferHandle(GraphBufferRecord*) override { return Record("ReleaseBufferHandle", {}, 0); }
  int CheckDeviceLost() override { return Record("CheckDeviceLost", {}, 7); }
  int ReleaseForReset() override { return Record("ReleaseForReset", {}, 0); }
  int ReleaseTransferCaches() override { return Record("ReleaseTransferCaches", {}, 7); }
  int TerminateShaders() override { return Record("TerminateShaders", {}, 7); }
  int ReleaseIdleTransferCaches() override { return Record("ReleaseIdleTransferCaches", {}, 7); }
  int SetDialogBoxMode(int on) override { return Record("SetDialogBoxMode", {on}, 0); }

 private:
  int Record(const char* op, std::vector<int64_t> args, int answer) {
    calls.push_back({op, std::move(args)});
    return answer;
  }
  int selector_;
  GraphicsDeviceCaps savedCaps_;
  BASEIMAGE mapped_;
  bool mappedValid_ = false;
};

}  // namespace DaDor
