// The device side both GPU back ends share, on a back end without GL: its
// reads answer from a made-up picture (each dot tells where it was read) and
// its context comes from a recording GPU backend.
#include "lib/graphics/backends/gpu_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/image/base_image.h"
#include "platform/gpu.h"
#include "tests/support/kept_log.h"
#include "tests/support/max_brightness_oracle.h"

namespace {

using namespace DaDor;

class RecordingContext final : public platform::GpuContext {
 public:
  RecordingContext(std::vector<int>* intervals, bool reportsReset)
      : intervals_(intervals), reportsReset_(reportsReset) {}
  bool makeCurrent() override { return true; }
  bool swap() override { return true; }
  bool setSwapInterval(int interval) override {
    intervals_->push_back(interval);
    return true;
  }
  void drawableSize(int* width, int* height) override { *width = *height = 64; }
  std::string renderer() override { return "Test Rasterizer"; }
  std::string version() override { return "2.1 Test"; }
  int versionNumber() override { return 21; }
  bool reportsReset() override { return reportsReset_; }

 private:
  std::vector<int>* intervals_;
  bool reportsReset_;
};

class RecordingGpu final : public platform::GpuBackend {
 public:
  std::unique_ptr<platform::GpuContext> createContext(platform::GlProfile, std::string* why) override {
    if (refuse) {
      *why = "no GL here";
      return nullptr;
    }
    return std::make_unique<RecordingContext>(&intervals, reportsReset);
  }
  bool refuse = false;
  // Its contexts were granted reset notification.
  bool reportsReset = true;
  std::vector<int> intervals;
};

struct Read {
  const void* source;
  int x, y, width, height;
};

// The dot a source answers at (x, y): where it was read, without alpha.
uint32_t DotAt(int x, int y) { return static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); }

class DeviceUnderTest final : public GpuDeviceBackend {
 public:
  DeviceUnderTest() : GpuDeviceBackend(64) {}

  int Open(std::string* renderer) { return OpenContext(platform::GlProfile::Compat21, u"test device ", renderer); }
  using GpuDeviceBackend::CloseContext;
  using GpuDeviceBackend::SetSwapInterval;

  const int screen = 0, pieceSource = 0;
  const void* drawTarget = &screen;
  bool refusePiece = false;
  bool failReads = false;
  int flushes = 0;
  std::vector<Read> reads;
  std::vector<const GRAPHTEXPIECE*> mappedPieces, cleared;
  std::vector<GraphRect> clearedRects;  // {-1, -1, -1, -1}: the whole texture

  // The rest of a back end, which none of these tests asks for.
  State3DBackend* State3D() override { return nullptr; }
  Model3DBackend* Model3D() override { return nullptr; }
  int StartDevice(const DeviceStart&, GraphicsDeviceCaps*) override { return -1; }
  int EndDevice() override { return 0; }
  int ResetDevice(const DeviceReset&) override { return -1; }
  int PresentFrame(const FramePresent&) override { return -1; }
  int WaitVBlank(int) override { return -1; }
  int RefreshState(const DeviceDrawState&) override { return -1; }
  int ReleaseForReset() override { return -1; }
  int InitDefaultState(const DeviceDrawState&) override { return -1; }
  int InitDrawState(const DeviceDrawState&) override { return -1; }
  int CheckImageConvert(const ImageConvertQuery&, ImageConvertAnswer*) override { return -1; }
  int TransferImage(const ImageTransfer&) override { return -1; }
  int CopyToGraph(const GraphCopy&) override { return -1; }
  int SetDrawTarget(const DrawTargetChange&) override { return -1; }
  int SetRenderTargetSlot(const RenderTargetBinding&) override { return -1; }
  int NotifyDrawTargetScreen(int) override { return -1; }
  int EnsureSubBackBuffer(int) override { return -1; }
  int ApplyDrawArea(const DrawAreaSetting&) override { return -1; }
  int ClearDrawTarget(const DrawTargetClear&) override { return -1; }
  int FlushBatch(int) override { return FlushNow(); }
  int SetFilterMode(int) override { return -1; }
  int GetShaderVersion() override { return 0; }
  int CreateShader(const ShaderCreation&) override { return -1; }
  int ReleaseShader(ShaderRecord*) override { return -1; }

 protected:
  const void* PieceTexture(const GRAPHTEXPIECE*) const override { return nullptr; }
  int FlushNow() override {
    ++flushes;
    return 0;
  }
  int AreaViewport() override { return 0; }
  bool FragmentReady(int) override { return true; }
  int DrawMode() const override { return 0; }
  int SubtractCapable() const override { return 1; }

  const void* DrawTargetSource() const override { return drawTarget; }
  const void* ScreenSource() const override { return &screen; }
  const void* MappedPieceSource(const DrawTargetMap&, const GRAPHTEXPIECE* piece) override {
    mappedPieces.push_back(piece);
    return refusePiece ? nullptr : &pieceSource;
  }
  int ReadSource(const void* source, int x, int y, int width, int height, uint32_t* argb) override {
    reads.push_back({source, x, y, width, height});
    if (failReads) return -1;
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col) argb[row * width + col] = DotAt(x + col, y + row);
    return 0;
  }
  void ClearPiece(const GRAPHTEXPIECE* piece, const float[4], const GraphRect* rect) override {
    cleared.push_back(piece);
    clearedRects.push_back(rect ? *rect : GraphRect{-1, -1, -1, -1});
  }
  void ReleasePiece(GRAPHTEXPIECE*, int) override {}
  int MakeTextures(GRAPHTEXSET*) override { return 0; }
};

class GpuDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setGpuBackend(&gpu);
    std::string renderer;
    ASSERT_EQ(device.Open(&renderer), 0);
    // A set of two pieces side by side; the graph lies across the second.
    pieces[0] = {&data[0], 0, 0, 256, 64, 256, 64};
    pieces[1] = {&data[1], 256, 0, 128, 64, 128, 64};
    set.pieceCount = 2;
    set.pieces = pieces;
    set.format.drawable = 1;
    graph.texSet = &set;
    graph.x = 300;
    graph.y = 20;
  }
  void TearDown() override { platform::setGpuBackend(nullptr); }

  DrawTargetMap MapOf(const GraphRect* rect, GRAPHRECORD* g, int pieceIndex = 0) {
    return {rect, &image, 0, g, 0, 0, 1, pieceIndex};
  }

  RecordingGpu gpu;
  DeviceUnderTest device;
  GRAPHDEVICEDATA data[2] = {};
  GRAPHTEXPIECE pieces[2] = {};
  GRAPHTEXSET set = {};
  GRAPHRECORD graph = {};
  BASEIMAGE image = {};
};

TEST_F(GpuDevice, TheContextIsDescribedAndItsSwapIntervalSentOnlyWhenItChanges) {
  EXPECT_EQ(device.IsReady(), 1);
  EXPECT_STREQ(device.DeviceDescription(), "OpenGL 2.1 Test, Test Rasterizer");
  device.SetSwapInterval(true);
  device.SetSwapInterval(true);
  device.SetSwapInterval(false);
  EXPECT_EQ(gpu.intervals, (std::vector<int>{1, 0}));
  device.CloseContext();
  EXPECT_EQ(device.IsReady(), 0);
  EXPECT_STREQ(device.DeviceDescription(), "");
  // A new context is told its interval afresh.
  std::string renderer;
  ASSERT_EQ(device.Open(&renderer), 0);
  EXPECT_EQ(renderer, "Test Rasterizer");
  device.SetSwapInterval(false);
  EXPECT_EQ(gpu.intervals, (std::vector<int>{1, 0, 0}));
  device.CloseContext();
  gpu.refuse = true;
  EXPECT_EQ(device.Open(&renderer), -1);
  EXPECT_EQ(device.IsReady(), 0);
}

// A context whose driver does not report a reset is described as one whose
// loss cannot be detected, and a line says so once as the device starts;
// one granted reset notification is described as it is.
TEST_F(GpuDevice, ADriverWithoutResetNotificationIsSaidOnceAtTheStart) {
  const std::u16string line = u"ドライバーがリセットを通知しないため、デバイスのロストを検出できません";
  for (const bool reports : {true, false}) {
    SCOPED_TRACE(reports ? "granted" : "not granted");
    device.CloseContext();
    gpu.reportsReset = reports;
    std::string renderer;
    const std::vector<std::u16string> lines = zorbe_test::LoggedLines([&] { ASSERT_EQ(device.Open(&renderer), 0); });
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), reports ? 0 : 1);
    EXPECT_EQ(std::string(device.DeviceDescription()),
              std::string("OpenGL 2.1 Test, Test Rasterizer") + (reports ? "" : kGpuNoResetNotification));
  }
}

// A graph's rectangle is in graph dots: the read lands at the graph's place
// in the piece it names, and the mapped image is the dots read.
TEST_F(GpuDevice, AMappingReadsTheGraphsPlaceInItsPieceOnceUntilTheUnmap) {
  const GraphRect rect{5, 6, 9, 8};
  ASSERT_EQ(device.MapDrawTarget(MapOf(&rect, &graph, 1)), 0);
  ASSERT_EQ(device.reads.size(), 1u);
  const Read& read = device.reads[0];
  EXPECT_EQ(read.source, &device.pieceSource);
  EXPECT_EQ(read.x, 5 + 300 - 256);
  EXPECT_EQ(read.y, 6 + 20);
  EXPECT_EQ(read.width, 4);
  EXPECT_EQ(read.height, 2);
  EXPECT_EQ(device.mappedPieces, (std::vector<const GRAPHTEXPIECE*>{&pieces[1]}));
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pitch, 16);
  const auto* dots = reinterpret_cast<const uint32_t*>(image.data);
  EXPECT_EQ(dots[0], DotAt(49, 26));
  EXPECT_EQ(dots[7], DotAt(52, 27));

  // One mapping at a time: a second is refused without a read.
  EXPECT_EQ(device.MapDrawTarget(MapOf(&rect, nullptr)), -1);
  EXPECT_EQ(device.reads.size(), 1u);
  EXPECT_EQ(device.UnmapDrawTarget(), 0);
  ASSERT_EQ(device.MapDrawTarget(MapOf(&rect, nullptr)), 0);
  EXPECT_EQ(device.reads.back().source, &device.screen);
  EXPECT_EQ(device.reads.back().x, 5);
  EXPECT_EQ(device.reads.back().y, 6);
}

TEST_F(GpuDevice, AMappingThatCannotBeReadIsRefusedAndLeavesNothingMapped) {
  struct Case {
    const char* what;
    GraphRect rect;
    bool withRect;
    int pieceIndex;
    bool refusePiece, failReads;
  };
  const Case cases[] = {
      {"no rectangle", {0, 0, 4, 4}, false, 0, false, false},
      {"an empty rectangle", {4, 4, 4, 8}, true, 0, false, false},
      {"a rectangle turned inside out", {4, 4, 2, 8}, true, 0, false, false},
      {"a piece the set has not", {0, 0, 4, 4}, true, 2, false, false},
      {"a negative piece", {0, 0, 4, 4}, true, -1, false, false},
      {"a piece the device cannot read", {0, 0, 4, 4}, true, 1, true, false},
      {"a read that fails", {0, 0, 4, 4}, true, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.refusePiece = c.refusePiece;
    device.failReads = c.failReads;
    EXPECT_EQ(device.MapDrawTarget(MapOf(c.withRect ? &c.rect : nullptr, &graph, c.pieceIndex)), -1);
    // Nothing stays mapped: a good mapping follows.
    device.refusePiece = device.failReads = false;
    const GraphRect good{0, 0, 2, 2};
    EXPECT_EQ(device.MapDrawTarget(MapOf(&good, &graph, 1)), 0);
    device.UnmapDrawTarget();
  }
}

TEST_F(GpuDevice, ADotIsReadOpaqueFromTheDrawTargetAfterTheQueueGoesOut) {
  EXPECT_EQ(device.GetDotColor({7, 3}), 0xFF000000u | DotAt(7, 3));
  EXPECT_EQ(device.flushes, 1);
  EXPECT_EQ(device.reads.back().source, &device.screen);
  device.failReads = true;
  EXPECT_EQ(device.GetDotColor({7, 3}), 0xFFFFFFFFu);
  // Without a draw target nothing is read and the queue stays.
  device.drawTarget = nullptr;
  const int flushes = device.flushes;
  const size_t reads = device.reads.size();
  EXPECT_EQ(device.GetDotColor({7, 3}), 0xFFFFFFFFu);
  EXPECT_EQ(device.flushes, flushes);
  EXPECT_EQ(device.reads.size(), reads);
}

TEST_F(GpuDevice, AFillClearsEachDrawnPieceOfADrawableGraph) {
  // The graph covers a part of the second piece and all of the first: the
  // part alone is cleared there (a graph cut from a larger one leaves the
  // rest of its parent as it was), the first texture whole.
  graph.drawPieceCount = 2;
  GRAPHDRAWPIECE& part = graph.drawPieces[0];
  part.piece = &pieces[1];
  part.srcX = 44, part.srcY = 20, part.width = 40, part.height = 30;
  GRAPHDRAWPIECE& whole = graph.drawPieces[1];
  whole.piece = &pieces[0];
  whole.width = 256, whole.height = 64;
  EXPECT_EQ(device.FillGraph({&graph, 10, 20, 30, 255, 0}), 0);
  EXPECT_EQ(device.cleared, (std::vector<const GRAPHTEXPIECE*>{&pieces[1], &pieces[0]}));
  ASSERT_EQ(device.clearedRects.size(), 2u);
  const GraphRect& r = device.clearedRects[0];
  EXPECT_TRUE(r.left == 44 && r.top == 20 && r.right == 84 && r.bottom == 50)
      << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom;
  EXPECT_EQ(device.clearedRects[1].left, -1);
  EXPECT_EQ(device.flushes, 1);
  // A graph that is no draw target is not filled.
  set.format.drawable = 0;
  EXPECT_EQ(device.FillGraph({&graph, 10, 20, 30, 255, 0}), 2);
  EXPECT_EQ(device.cleared.size(), 2u);
}

// The volume both back ends upload: each texel the brightest form of its
// colour (2x, 2y, 2z), the corner nearest black white, alpha full; x
// fastest. A few colours worked by hand, then every texel.
TEST(GpuVolume, EachTexelIsTheBrightestFormOfItsColour) {
  struct Row {
    int r, g, b;
    std::array<uint8_t, 3> brightest;
  } rows[] = {
      {0, 0, 0, {255, 255, 255}},   {100, 100, 100, {255, 255, 255}}, {200, 100, 0, {255, 127, 0}},
      {0, 100, 200, {0, 127, 255}}, {254, 0, 0, {255, 0, 0}},         {100, 200, 200, {128, 255, 255}},
      {300, 150, 0, {255, 150, 0}}, {40, 20, 10, {255, 128, 64}},
  };
  for (const Row& r : rows) EXPECT_EQ(zorbe_test::BrightestForm(r.r, r.g, r.b), r.brightest) << r.r << r.g << r.b;
  std::vector<uint8_t> texels;
  ASSERT_TRUE(GpuVolume_MaxBrightnessTexels(128, &texels));
  const std::vector<uint8_t> expected = zorbe_test::BrightestFormVolume(128);
  ASSERT_EQ(texels.size(), expected.size());
  EXPECT_EQ(texels, expected) << "first different byte at "
                              << std::mismatch(texels.begin(), texels.end(), expected.begin()).first - texels.begin();
}

}  // namespace
