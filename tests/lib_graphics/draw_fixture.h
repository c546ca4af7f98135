// Shared set-up of the draw-state, transform, mask and 2D drawing tests:
// the graph handle types, a 640 x 480 32-bit software main screen, the
// software tables, the mask module and the draw state, for the life of each
// test; a recording back end that keeps its own log of the draw-state
// operations; and helpers for software images and golden PNGs.
//
// Golden images live in tests/golden/ and are compared by the shared
// comparer of tests/support/golden_image.h.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/mask.h"
#include "lib/graphics/transform.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "lib/image/image_save.h"
#include "lib/soft/memimg.h"
#include "tests/support/fake_graphics_device.h"
#include "tests/support/golden_image.h"
#include "tests/support/soft_screen.h"

namespace DaDor::drawtest {

// Records the draw-state side of a back end besides what the fake records.
class RecordingDevice : public FakeGraphicsDevice {
 public:
  struct Op {
    std::string op;
    std::vector<double> args;
  };
  explicit RecordingDevice(int selector = 1) : FakeGraphicsDevice(selector) {}
  std::vector<Op> ops;
  int renderAnswer = 0;

  int CountOp(const std::string& op) const {
    int n = 0;
    for (const Op& o : ops) n += o.op == op;
    return n;
  }
  const Op* LastOp(const std::string& op) const {
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
      if (it->op == op) return &*it;
    return nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const Op& o : ops) v.push_back(o.op);
    return v;
  }

  int RenderGraph(const GraphPlainDraw& d) override {
    areaAtRender = DrawStateRecord.area;
    return Rec("RenderGraph", {double(d.x), double(d.y), double(d.trans), double(d.exactTexel)}, renderAnswer);
  }
  int RenderGraphStretched(const GraphStretchDraw& d) override {
    return Rec("RenderGraphStretched", {double(d.x1), double(d.y1), double(d.x2), double(d.y2)}, renderAnswer);
  }
  int RenderGraphQuadList(const GraphQuadListDraw& d) override {
    return Rec("RenderGraphQuadList", {double(d.list->count)}, renderAnswer);
  }
  int RenderPrimitiveList(const PrimitiveDraw& d) override {
    lastVertices.assign(d.vertices, d.vertices + d.count);
    KeepSettings(d);
    return Rec("RenderPrimitiveList", {double(d.count)}, renderAnswer);
  }
  int RenderPrimitiveBatch(const PrimitiveDraw& d) override {
    lastVertices.assign(d.vertices, d.vertices + d.count);
    KeepSettings(d);
    return Rec("RenderPrimitiveBatch", {double(d.count), double(d.primitiveType)}, renderAnswer);
  }
  // What the last vertex list was given of the 3D state (its material's
  // values copied).
  void KeepSettings(const PrimitiveDraw& d) {
    lastUse3D = d.use3D;
    lastHadSettings = d.settings3D != nullptr;
    if (!d.settings3D) return;
    lastSettings3D = *d.settings3D;
    lastHadMaterial = d.settings3D->material != nullptr;
    if (lastHadMaterial) lastMaterial = *d.settings3D->material;
  }
  int lastUse3D = -1;
  bool lastHadSettings = false, lastHadMaterial = false;
  Draw3DSettings lastSettings3D{};
  MaterialParams lastMaterial{};
  int RenderBoxFilled(const BoxDraw& b) override {
    FillBox(b.x1, b.y1, b.x2, b.y2, b.colour);
    return Rec("RenderBoxFilled", {double(b.x1), double(b.y1), double(b.x2), double(b.y2), double(b.colour)},
               renderAnswer);
  }
  int RenderLine(const LineDraw& l) override {
    return Rec("RenderLine", {double(l.x1), double(l.y1), double(l.x2), double(l.y2)}, renderAnswer);
  }
  int RenderCircle(const CircleDraw& c) override {
    return Rec("RenderCircle", {double(c.x), double(c.y), double(c.radius), double(c.fill)}, renderAnswer);
  }
  int RenderCircleThick(const ThickCircleDraw& c) override {
    return Rec("RenderCircleThick", {double(c.x), double(c.y), double(c.radius), double(c.thickness)}, renderAnswer);
  }
  int UpdateDrawColor(const DrawColorSetting& c) override {
    return Rec("UpdateDrawColor",
               {double(c.blendMode), double(c.blendParam), double(c.alphaTestMode), double(c.alphaTestParam)}, 0);
  }
  int SetFilterMode(int m) override { return Rec("SetFilterMode", {double(m)}, 0); }
  int ApplyDrawArea(const DrawAreaSetting&) override { return Rec("ApplyDrawArea", {}, 0); }
  int SetDrawTarget(const DrawTargetChange& c) override { return Rec("SetDrawTarget", {double(c.target)}, 0); }
  int SetRenderTargetSlot(const RenderTargetBinding& b) override {
    return Rec("SetRenderTargetSlot", {double(b.slot), double(b.handle), double(b.surfaceIndex), double(b.mipLevel)},
               slotAnswer);
  }
  int EnsureSubBackBuffer(int) override { return Rec("EnsureSubBackBuffer", {}, 0); }
  int ApplyBlendGraph(const BlendGraphSetting& s) override {
    return Rec("ApplyBlendGraph", {s.blend ? 1.0 : 0.0, double(s.kind), double(s.values[0]), double(s.values[1])}, 0);
  }
  int SetProjectionMatrix(const MATRIX_D*) override { return Rec("SetProjectionMatrix", {}, 0); }
  int SetWorldMatrix(const MATRIX_D*) override { return Rec("SetWorldMatrix", {}, 0); }
  int SetViewMatrix(const MATRIX_D*) override { return Rec("SetViewMatrix", {}, 0); }
  int ApplyWorldMatrix(const MATRIX*) override { return Rec("ApplyWorldMatrix", {}, 0); }
  int ApplyViewMatrix(const MATRIX*) override { return Rec("ApplyViewMatrix", {}, 0); }
  int SetTextureTransform(const TextureTransform&) override { return Rec("SetTextureTransform", {}, 0); }
  int SetLighting(int on) override { return Rec("SetLighting", {double(on)}, 0); }
  int ApplyLightSwitch(const LightSwitch& l) override {
    return Rec("ApplyLightSwitch", {double(l.slot), double(l.on)}, 0);
  }
  int ApplyLightParams(const LightSetting& l) override {
    return Rec("ApplyLightParams", {double(l.slot), double(l.params->type)}, 0);
  }
  int ApplyFogSwitch(int on) override { return Rec("ApplyFogSwitch", {double(on)}, 0); }
  int ApplyFogMode(int m) override { return Rec("ApplyFogMode", {double(m)}, 0); }
  int ApplyFogColor(uint32_t c) override { return Rec("ApplyFogColor", {double(c)}, 0); }
  int ApplyFogRange(const FogRange& r) override { return Rec("ApplyFogRange", {r.start, r.end}, 0); }

  int slotAnswer = 0;
  GraphRect areaAtRender{};
  std::vector<ScreenVertex> lastVertices;

  // A one-channel picture of the target in which box fills blend the way a
  // device without subtract blending does: mode 3 = source x (1 - dest),
  // mode 5 = dest + source x alpha, else a plain copy. Values 0..255.
  int fbWidth = 32, fbHeight = 32;
  std::vector<int> fb = std::vector<int>(32 * 32, 100);
  int Dot(int x, int y) const { return fb[y * fbWidth + x]; }

 private:
  void FillBox(int x1, int y1, int x2, int y2, uint32_t c) {
    const int src = static_cast<int>(c & 0xFF);
    const int a = DrawStateRecord.blendParam;
    for (int y = std::max(0, y1); y < std::min(fbHeight, y2); ++y)
      for (int x = std::max(0, x1); x < std::min(fbWidth, x2); ++x) {
        int& d = fb[y * fbWidth + x];
        switch (DrawStateRecord.blendMode) {
          case DrawBlend::Subtract: d = src * (255 - d) / 255; break;
          case DrawBlend::SubtractEmulationAdd: d = std::min(255, d + src * a / 255); break;
          default: d = src; break;
        }
      }
  }
  int Rec(const char* op, std::vector<double> args, int answer) {
    ops.push_back({op, std::move(args)});
    return answer;
  }
};

// An XRGB8 base image whose dots encode their position.
inline void MakeXrgbPattern(BASEIMAGE* img, int w, int h) {
  BaseImage_CreateXrgb8(w, h, img);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      BaseImage_SetDotRgba(img, x, y, (x * 13 + 40) & 0xFF, (y * 17 + 20) & 0xFF, (x * 7 + y * 3) & 0xFF, 255);
}

// The dots of a 32-bit software image as 0x00RRGGBB.
inline std::vector<uint32_t> Dots(const MEMIMG* img) {
  std::vector<uint32_t> out;
  if (!img || !MemImg_IsValid(img)) return out;
  out.resize(static_cast<size_t>(img->width) * img->height);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      uint32_t v;
      std::memcpy(&v, img->image + static_cast<ptrdiff_t>(y) * img->base->pitch + x * 4, 4);
      out[static_cast<size_t>(y) * img->width + x] = v & 0xFFFFFFu;
    }
  return out;
}

// Compares a software image with tests/golden/<name>.png (see
// tests/support/golden_image.h, also for ZORBE_UPDATE_GOLDEN=1).
inline void ExpectGolden(const MEMIMG* img, const std::string& name) {
  const std::vector<uint32_t> dots = Dots(img);
  ASSERT_FALSE(dots.empty());
  zorbe_test::ExpectGoldenImage(name, img->width, img->height, dots);
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorbe_test::UseSoftScreen();
    MemImg_InitTables();
    savedColorType_ = MemImgDefaultColorType;
    MemImg_SetDefaultColorType(1);
    ASSERT_EQ(GraphHandle_InitTypes(), 0);
    ASSERT_EQ(MemImg_InitDefault(&screen_, 640, 480, 1), 0);
    MemImg_Clear(&screen_, nullptr, 0);
    GraphicsLayer.mainScreen = &screen_;
    DrawStateRecord.requestedArea = {0, 0, 0, 0};
    ASSERT_EQ(DrawState_Initialize(), 0);
    ASSERT_EQ(Mask_Initialize(), 0);
  }
  void TearDown() override {
    DrawState_SetHooks(nullptr);
    Mask_Terminate();
    DrawState_Terminate();
    GraphHandle_TermTypes();
    GraphicsLayer.mainScreen = nullptr;
    MemImg_Terminate(&screen_);
    // Leave the software renderer's state as a fresh process has it.
    MemImg_SetDefaultColorType(savedColorType_);
    MemImg_SetBlendMode(0, 0);
    MemImg_SetBright(0);
    const MemImgRect none{0, 0, 0, 0};
    MemImg_SetDrawArea(&none);
    // The clear colour outlives a start of the library (one set before the
    // start is kept): a test that set one leaves none behind.
    DrawStateRecord.backgroundR = DrawStateRecord.backgroundG = DrawStateRecord.backgroundB = 0;
    DrawStateRecord.backgroundSet = 0;
  }

  // A software graph of the pattern (no alpha plane).
  int PatternGraph(int w, int h) {
    BASEIMAGE img{};
    MakeXrgbPattern(&img, w, h);
    const int g = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
    BaseImage_Release(&img);
    return g;
  }

  // A drawable software graph of w x h filled with one colour.
  int Canvas(int w, int h, uint32_t rgb = 0x202020) {
    const int g = GraphHandle_CreateRenderTarget(w, h, 0);
    if (GRAPHRECORD* r = GraphHandle_GetRecord(g, 0)) MemImg_Clear(&r->softImage, nullptr, rgb);
    return g;
  }
  static const MEMIMG* ImageOf(int graph) {
    GRAPHRECORD* r = GraphHandle_GetRecord(graph, 0);
    return r ? &r->softImage : nullptr;
  }

  MEMIMG screen_{};
  int savedColorType_ = 0;
};

}  // namespace DaDor::drawtest
