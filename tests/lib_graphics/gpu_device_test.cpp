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

#include "lib/graphics/device_object_ledger.h"
#include "lib/image/base_image.h"
#include "platform/gpu.h"
#include "tests/support/kept_log.h"
#include "tests/support/max_brightness_oracle.h"

namespace {

using namespace DaDor;

// The recording contexts' drawable (a side of a square) and their swaps.
int g_recordedDrawableSide = 64;
int g_recordedSwaps = 0;

class RecordingContext final : public platform::GpuContext {
 public:
  RecordingContext(std::vector<int>* intervals, bool reportsReset)
      : intervals_(intervals), reportsReset_(reportsReset) {}
  bool makeCurrent() override { return true; }
  bool swap() override {
    ++g_recordedSwaps;
    return true;
  }
  bool setSwapInterval(int interval) override {
    intervals_->push_back(interval);
    return true;
  }
  void drawableSize(int* width, int* height) override { *width = *height = g_recordedDrawableSide; }
  std::string renderer() override { return "Test Rasterizer"; }
  std::string version() override { return "2.1 Test"; }
  int versionNumber() override { return 21; }
  bool reportsReset() override { return reportsReset_; }
  bool swapKeepsPicture() override { return keepsPicture_; }

  bool keepsPicture_ = false;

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
    auto context = std::make_unique<RecordingContext>(&intervals, reportsReset);
    context->keepsPicture_ = keepsPicture;
    return context;
  }
  bool refuse = false;
  // Its contexts were granted reset notification.
  bool reportsReset = true;
  // Its swaps keep the back buffer's picture.
  bool keepsPicture = false;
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
  DeviceUnderTest() : GpuDeviceBackend(64, Ledger()) {}
  // The gate of the flush; the cases run on the thread that made it.
  static DeviceObjectLedger& Ledger() {
    static const char* const kKinds[1] = {"Piece"};
    static DeviceObjectLedger ledger(1, kKinds);
    return ledger;
  }

  int Open(std::string* renderer) { return OpenContext(platform::GlProfile::Compat21, u"test device ", renderer); }
  using GpuDeviceBackend::CloseContext;
  using GpuDeviceBackend::SetSwapInterval;

  const int screen = 0, pieceSource = 0;
  const void* drawTarget = &screen;
  bool refusePiece = false;
  bool failReads = false;
  int flushes = 0;
  bool texturesMade = false;
  struct Grid {
    const void* texture;
    int columns, rows;
    std::vector<GpuVertex2D> vertices;
  };
  std::vector<Grid> grids;
  // The vertices queued so far (a quad's two triangles, six a quad).
  std::vector<GpuVertex2D> Queued() const { return {batch_.Data(), batch_.Data() + batch_.Count()}; }
  void DropQueued() { batch_.Clear(); }
  // The draw area an upright quad is cut to.
  void SetArea(const GraphRect& area) { drawArea_ = area; }
  std::vector<Read> reads;
  std::vector<const GRAPHTEXPIECE*> mappedPieces, cleared;
  std::vector<GraphRect> clearedRects;  // {-1, -1, -1, -1}: the whole texture

  // The rest of a back end, which none of these tests asks for.
  State3DBackend* State3D() override { return nullptr; }
  Model3DBackend* Model3D() override { return nullptr; }
  int StartDevice(const DeviceStart&, GraphicsDeviceCaps*) override { return -1; }
  int EndDevice() override { return 0; }
  int ResetDevice(const DeviceReset&) override { return -1; }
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
  // A piece's texture is the piece itself once textures are "made".
  const void* PieceTexture(const GRAPHTEXPIECE* piece) const override { return texturesMade ? piece : nullptr; }
  const void* PieceDrawSource(const GRAPHTEXPIECE* piece) override { return texturesMade ? piece : nullptr; }
  // A grid is kept as it came (columns, rows, vertices).
  int DrawGrid(const GpuShaderChoice&, const void* texture, GRAPHRECORD*, GpuVertex2D* vertices, int columns,
               int rows) override {
    grids.push_back({texture, columns, rows, std::vector<GpuVertex2D>(vertices, vertices + columns * rows)});
    return 0;
  }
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
  void ReleaseBufferObject(uint32_t) override {}

 public:
  // The present's primitives, each noted in `steps` ("begin", "place",
  // "clear", "quad", "shape", "to window", "to texture"); the screen
  // texture is `textureSize` square, and a lost device refuses the frame.
  std::string steps;
  int textureSize = 64;
  bool lost = false;
  GraphRect quadSrc{}, quadDest{};
  using GpuDeviceBackend::direct_;
  using GpuDeviceBackend::windowUsable_;

 protected:
  void Step(const char* what) { steps += steps.empty() ? what : std::string(" ") + what; }
  int BeginPresent() override {
    Step("begin");
    return lost ? -1 : 0;
  }
  void ScreenTextureSize(int* width, int* height) const override { *width = *height = textureSize; }
  void SwitchScreen(bool toWindow, bool) override {
    Step(toWindow ? "to window" : "to texture");
    direct_ = toWindow;
  }
  void PlaceWindow(const WindowSpot&) override { Step("place"); }
  void ClearWindow(const float[4]) override { Step("clear"); }
  void DrawScreenQuad(const GraphRect& src, const GraphRect& dest, int, int, bool, const GraphRect*) override {
    Step("quad");
    quadSrc = src;
    quadDest = dest;
  }
  void ShapeLayeredWindow(const FramePresent&) override { Step("shape"); }
  bool ReadWindowDot(uint32_t* argb) override {
    *argb = 0;
    return true;
  }
  void WriteWindowDot(uint32_t) override {}
  void TakeFrameErrors() override {}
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
// The present's one policy, on the primitives of a device whose window's
// drawable is 64 x 64: what it draws for each placement of the frame.
TEST_F(GpuDevice, ThePresentClearsOnlyMarginsAndDrawsOnlyAFrameThatShows) {
  auto window = [](int screen, double scale) {
    return PresentPlacement{screen, screen, 1, scale, scale, 0, 0, 0, {0, 0, 0, 0}};
  };
  struct Row {
    const char* what;
    PresentPlacement placement;
    int textureSize;
    int layered;
    bool lost;
    int result;
    const char* steps;
  };
  const Row rows[] = {
      {"the screen over the whole drawable", window(64, 1.0), 64, 0, false, 0, "begin place quad"},
      {"a smaller screen with margins around it", window(32, 1.0), 32, 0, false, 0, "begin place clear quad"},
      {"a scaled screen cut to the drawable", window(64, 2.0), 64, 0, false, 0, "begin quad"},
      {"a full screen letterbox of no size", PresentPlacement{64, 64, 0, 1.0, 1.0, 0, 0, 0, {0, 0, 0, 0}}, 64, 0, false,
       0, "begin clear"},
      {"a source the texture cuts to nothing", window(64, 1.0), 0, 0, false, 0, "begin"},
      {"a layered window takes its shape", window(64, 1.0), 64, 1, false, 0, "begin place quad shape"},
      {"a lost device shows nothing", window(64, 1.0), 64, 0, true, -1, "begin"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    device.steps.clear();
    device.textureSize = r.textureSize;
    device.lost = r.lost;
    FramePresent present{};
    present.placement = r.placement;
    present.nearest = 1;
    present.layered = r.layered;
    EXPECT_EQ(device.PresentFrame(present), r.result);
    EXPECT_EQ(device.steps, r.steps);
  }
}

// A drawable that changed size since the last present may still have its
// buffers at the old size (Mesa's software driver takes the new size only
// at a swap): they are cleared and swapped before the frame is placed and
// drawn, so that the frame lands where it is placed for the new size. A
// first present, with no size before it, and a steady one swap once.
TEST_F(GpuDevice, ADrawableOfANewSizeIsSwappedClearedBeforeTheFrameIsDrawn) {
  FramePresent present{};
  present.placement = PresentPlacement{64, 64, 1, 1.0, 1.0, 0, 0, 0, {0, 0, 0, 0}};
  present.nearest = 1;
  struct Row {
    const char* what;
    int side;
    const char* steps;
    int swaps;
  };
  const Row rows[] = {
      {"the first present", 64, "begin place quad", 1},
      {"the same size again", 64, "begin place quad", 1},
      {"a larger drawable", 96, "begin clear place clear quad", 2},
      {"that size again", 96, "begin place clear quad", 1},
      {"back to the screen's size", 64, "begin clear place quad", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_recordedDrawableSide = r.side;
    device.steps.clear();
    const int swaps = g_recordedSwaps;
    EXPECT_EQ(device.PresentFrame(present), 0);
    EXPECT_EQ(device.steps, r.steps);
    EXPECT_EQ(g_recordedSwaps - swaps, r.swaps);
  }
  g_recordedDrawableSide = 64;
}

// Where a swap keeps the back buffer, a frame shown at its own size moves
// the screen into the window; one shown scaled takes it back, with its
// picture, before it is drawn from the texture.
TEST_F(GpuDevice, ThePresentMovesTheScreenBetweenTheWindowAndItsTexture) {
  gpu.keepsPicture = true;
  std::string renderer;
  device.CloseContext();
  ASSERT_EQ(device.Open(&renderer), 0);
  device.windowUsable_ = true;
  FramePresent present{};
  present.nearest = 1;
  present.placement = PresentPlacement{64, 64, 1, 1.0, 1.0, 0, 0, 0, {0, 0, 0, 0}};
  // The first present at a size notes it; the next one is steady there.
  ASSERT_EQ(device.PresentFrame(present), 0);
  device.steps.clear();
  ASSERT_EQ(device.PresentFrame(present), 0);
  EXPECT_EQ(device.steps, "begin place quad to window");
  device.steps.clear();
  ASSERT_EQ(device.PresentFrame(present), 0);
  EXPECT_EQ(device.steps, "begin") << "drawn into the window, the frame is there already";
  device.steps.clear();
  present.placement.scaleX = present.placement.scaleY = 2.0;
  ASSERT_EQ(device.PresentFrame(present), 0);
  EXPECT_EQ(device.steps, "begin to texture quad");
  EXPECT_FALSE(device.direct_);
}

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

// A free quad: each piece of the graph where the quad's bilinear map puts
// it; a parallelogram within a dot as two triangles over the piece's texels
// edge to edge (as the software renderer samples it), any other shape as a grid
// of 8 x 8 vertices (7 x 7 cells) whose texel edges, where they are not the
// texture's border, lie a thousandth of a dot inside the piece.
class GpuFreeQuad : public GpuDevice {
 protected:
  void SetUp() override {
    GpuDevice::SetUp();
    device.texturesMade = true;
    device.SetArea({0, 0, 640, 480});
    // A 64 x 48 graph in a 64 x 64 texture: u over all of it, v over 3/4.
    quadPiece = {&data[0], 0, 0, 64, 48, 64, 64};
    quadSet.pieceCount = 1;
    quadSet.pieces = &quadPiece;
    quadGraph.texSet = &quadSet;
    quadGraph.width = 64, quadGraph.height = 48;
    quadGraph.widthF = 64, quadGraph.heightF = 48;
    quadGraph.drawPieceCount = 1;
    GRAPHDRAWPIECE& p = quadGraph.drawPieces[0];
    p.piece = &quadPiece;
    p.width = 64, p.height = 48;
    p.corners[0] = {0, 0, 0, 0};
    p.corners[1] = {64, 0, 1, 0};
    p.corners[2] = {0, 48, 0, 0.75f};
    p.corners[3] = {64, 48, 1, 0.75f};
  }
  int Draw(const std::array<float, 8>& corners) {
    return device.RenderGraphQuadF({corners.data(), &quadGraph, nullptr, 0, 0});
  }

  GRAPHTEXPIECE quadPiece = {};
  GRAPHTEXSET quadSet = {};
  GRAPHRECORD quadGraph = {};
};

TEST_F(GpuFreeQuad, AShapeThatIsNoParallelogramIsAGridOfEightByEightVertices) {
  // A trapezoid: top 100 wide, bottom 240 wide.
  const std::array<float, 8> c = {100, 50, 200, 50, 30, 190, 270, 190};
  ASSERT_EQ(Draw(c), 0);
  ASSERT_EQ(device.grids.size(), 1u);
  const DeviceUnderTest::Grid& g = device.grids[0];
  EXPECT_EQ(g.texture, &quadPiece);
  ASSERT_EQ(g.columns, 8);
  ASSERT_EQ(g.rows, 8);
  EXPECT_TRUE(device.Queued().empty()) << "the grid goes out by itself";
  const auto at = [&](int x, int y) { return g.vertices[static_cast<size_t>(y) * 8 + x]; };
  // Rows and columns step by a seventh of the edges; each dot takes the
  // texel under its corner (half a dot on).
  EXPECT_FLOAT_EQ(at(0, 0).x, 100.5f);
  EXPECT_FLOAT_EQ(at(0, 0).y, 50.5f);
  EXPECT_FLOAT_EQ(at(7, 7).x, 270.5f);
  EXPECT_FLOAT_EQ(at(7, 7).y, 190.5f);
  EXPECT_FLOAT_EQ(at(1, 0).x, 100.5f + 100.0f / 7);
  EXPECT_FLOAT_EQ(at(0, 1).x, 100.5f - 70.0f / 7);
  EXPECT_FLOAT_EQ(at(0, 1).y, 50.5f + 140.0f / 7);
  EXPECT_FLOAT_EQ(at(4, 7).x, 30.5f + 240.0f * 4 / 7);
  // u spans the whole texture (its edges are the border and stay); v ends
  // inside it, so its last edge moves a thousandth of a dot up.
  EXPECT_FLOAT_EQ(at(0, 0).u, 0.0f);
  EXPECT_FLOAT_EQ(at(7, 0).u, 1.0f);
  EXPECT_FLOAT_EQ(at(3, 0).u, 3.0f / 7);
  EXPECT_FLOAT_EQ(at(0, 0).v, 0.0f);
  const float vEnd = 0.75f - 0.001f * 0.75f / 48;
  EXPECT_FLOAT_EQ(at(0, 7).v, vEnd);
  EXPECT_FLOAT_EQ(at(5, 2).v, vEnd * 2 / 7);
}

TEST_F(GpuFreeQuad, AParallelogramWithinADotIsTwoTrianglesOverThePiecesTexels) {
  struct Case {
    const char* what;
    std::array<float, 8> corners;  // top-left, top-right, bottom-left, bottom-right
    bool turned;                   // top-right and bottom-left change places
  };
  const Case cases[] = {
      // Upright: both corner turns go the other way, so the order turns.
      {"a slanted parallelogram", {100, 50, 164, 60, 90, 98, 154, 108}, true},
      {"one corner most of a dot off", {100, 50, 164, 60, 90, 98, 154.75f, 108.5f}, true},
      // Mirrored left to right: both turns clockwise, the order stays.
      {"a mirrored rectangle", {164, 50, 100, 50, 164, 98, 100, 98}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.grids.clear();
    device.DropQueued();
    ASSERT_EQ(Draw(c.corners), 0);
    EXPECT_TRUE(device.grids.empty());
    const std::vector<GpuVertex2D> v = device.Queued();
    ASSERT_EQ(v.size(), 6u);
    // Corner k of the quad in the order it was queued.
    const int order[4] = {0, c.turned ? 2 : 1, c.turned ? 1 : 2, 3};
    const float u[4] = {0, 1, 0, 1};
    const float t[4] = {0, 0, 0.75f, 0.75f};
    const GpuVertex2D corner[4] = {v[0], v[1], v[2], v[4]};
    for (int k = 0; k < 4; ++k) {
      const int q = order[k];
      EXPECT_FLOAT_EQ(corner[k].x, c.corners[q * 2] + 0.5f) << k;
      EXPECT_FLOAT_EQ(corner[k].y, c.corners[q * 2 + 1] + 0.5f) << k;
      EXPECT_FLOAT_EQ(corner[k].u, u[q]) << k;
      EXPECT_FLOAT_EQ(corner[k].v, t[q]) << k;
    }
  }
}

// A graph of two pieces side by side: each piece is placed where the
// graph's bilinear map puts its corners and gets a grid of its own, the two
// meeting on their shared edge. Each piece's texels end inside its texture,
// so that edge moves a thousandth of a dot inward; they start at its
// border, which stays.
TEST_F(GpuFreeQuad, EachPieceOfAGraphGetsItsOwnGridWhereTheMapPutsIt) {
  GRAPHTEXPIECE halves[2] = {{&data[0], 0, 0, 32, 48, 64, 64}, {&data[1], 32, 0, 32, 48, 64, 64}};
  quadGraph.drawPieceCount = 2;
  for (int i = 0; i < 2; ++i) {
    GRAPHDRAWPIECE& p = quadGraph.drawPieces[i];
    p = {};
    p.piece = &halves[i];
    const float x0 = 32.0f * static_cast<float>(i);
    p.corners[0] = {x0, 0, 0, 0};
    p.corners[1] = {x0 + 32, 0, 0.5f, 0};
    p.corners[2] = {x0, 48, 0, 0.75f};
    p.corners[3] = {x0 + 32, 48, 0.5f, 0.75f};
  }
  const std::array<float, 8> c = {100, 50, 200, 50, 30, 190, 270, 190};
  ASSERT_EQ(Draw(c), 0);
  ASSERT_EQ(device.grids.size(), 2u);
  const DeviceUnderTest::Grid& left = device.grids[0];
  const DeviceUnderTest::Grid& right = device.grids[1];
  EXPECT_EQ(left.texture, &halves[0]);
  EXPECT_EQ(right.texture, &halves[1]);
  ASSERT_EQ(left.vertices.size(), 64u);
  ASSERT_EQ(right.vertices.size(), 64u);
  for (int row = 0; row < 8; ++row) {
    EXPECT_FLOAT_EQ(left.vertices[row * 8 + 7].x, right.vertices[row * 8].x) << row;
    EXPECT_FLOAT_EQ(left.vertices[row * 8 + 7].y, right.vertices[row * 8].y) << row;
  }
  EXPECT_FLOAT_EQ(left.vertices[7].x, 150.5f);   // the top edge's middle
  EXPECT_FLOAT_EQ(left.vertices[63].x, 150.5f);  // the bottom edge's middle
  const float span = 0.5f / 32;
  EXPECT_FLOAT_EQ(left.vertices[7].u, 0.5f - 0.001f * span);
  EXPECT_FLOAT_EQ(right.vertices[0].u, 0.0f) << "its texels start at its texture's border";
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
