// The GL 2.1 device: its start on a 2.1 context and what it publishes, an
// end that leaves no GL object, a failing step of the start that leaves
// nothing either, the circle test of the dot placement, and the device
// chain that falls back when it cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lib/graphics/backends/gl2/gl2_shaders.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/resettable_gpu.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

TEST_F(Gl2DeviceTest, StartsOnGl21PublishesWhatItCanDoAndEndsWithNothingAlive) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(320, 240), &caps), 0);
  EXPECT_EQ(backend->IsReady(), 1);
  const std::string description = backend->DeviceDescription();
  EXPECT_EQ(description.rfind("OpenGL 2.1", 0), 0u) << description;
  EXPECT_GE(caps.maxTextureSize, 2048);
  EXPECT_EQ(caps.deviceLoss, GlContextReportsReset() ? 1 : 0);
  EXPECT_EQ(caps.transferCaches, 1);
  EXPECT_EQ(caps.movieYuvSurface, 1);
  EXPECT_EQ(caps.constantBuffers, 0);
  EXPECT_GT(caps.renderTargetSlotCount, 1);
  EXPECT_EQ(caps.renderTargetSlotCount, Gl2Backend_Api()->MaxDrawTargets());
  EXPECT_EQ(caps.draws2D, 1);
  EXPECT_EQ(caps.softwareRasterizer, platform::isSoftwareRasterizer(description) ? 1 : 0);
  EXPECT_EQ(DDraw_IsOpen(), 1);
  // The screen target with its framebuffer and depth, the copy and colour
  // programs, the two base 2D programs and the mask screen's nine; the
  // maximum-brightness volume comes when first asked for.
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Texture2D), 1);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Framebuffer), 1);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Renderbuffer), 1);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Program), 4 + kGl2MaskPrograms);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Texture3D), 0);

  EXPECT_EQ(backend->EndDevice(), 0);
  EXPECT_EQ(backend->IsReady(), 0);
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
  EXPECT_EQ(DDraw_IsOpen(), 0);
  EXPECT_EQ(backend->EndDevice(), 0);
  ASSERT_EQ(backend->StartDevice(StartOf(320, 240), &caps), 0);
  backend->EndDevice();
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
}

TEST_F(Gl2DeviceTest, AFailureAtAnyStepOfTheStartLeavesNothingAlive) {
  struct Row {
    const char* step;
    Gl2Kind kind;
    int nth;
    bool startSucceeds;
  };
  const Row rows[] = {
      // A screen the device refuses is made again in the fall-back mode.
      {"screen texture", Gl2Kind::Texture2D, 0, true},
      {"depth buffer", Gl2Kind::Renderbuffer, 0, true},
      {"screen framebuffer", Gl2Kind::Framebuffer, 0, true},
      {"copy vertex shader", Gl2Kind::VertexShader, 0, false},
      {"copy fragment shader", Gl2Kind::FragmentShader, 0, false},
      {"copy program", Gl2Kind::Program, 0, false},
      {"colour vertex shader", Gl2Kind::VertexShader, 1, false},
      {"colour program", Gl2Kind::Program, 1, false},
      {"2D vertex shader", Gl2Kind::VertexShader, 2, false},
      {"2D fragment shader", Gl2Kind::FragmentShader, 2, false},
      {"textured 2D program", Gl2Kind::Program, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    Gl2Api_ClearFailures();
    Gl2Api_FailCreation(row.kind, row.nth);
    GraphicsDeviceCaps caps{};
    EXPECT_EQ(backend->StartDevice(StartOf(320, 240), &caps), row.startSucceeds ? 0 : -1);
    EXPECT_EQ(backend->IsReady(), row.startSucceeds ? 1 : 0);
    if (!row.startSucceeds) {
      EXPECT_EQ(Gl2Api_TotalCount(), 0);
      EXPECT_EQ(DDraw_IsOpen(), 0);
    }
    backend->EndDevice();
    EXPECT_EQ(Gl2Api_TotalCount(), 0);
  }
}

// A new device's batch starts with one point queued at the first dot: the
// first flush draws it (and nothing else), and the batch is empty after. A
// flush without a device answers -1.
TEST_F(Gl2DeviceTest, ANewDevicesBatchStartsWithOnePointAtTheFirstDot) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  const Gl2Texture* screen = Gl2Backend_ScreenTexture();
  ASSERT_NE(screen, nullptr);
  const float white[4] = {1, 1, 1, 1};
  Gl2Backend_Api()->ClearTarget(screen, white, true);
  DeviceDrawState state{};
  state.area = {{0, 0, 64, 64}, 0, 0, 64, 64};
  state.colour = {0, 255, 0xFFFFFF};
  Gl2Traits::Record(true);
  ASSERT_EQ(backend->InitDefaultState(state), 0);
  EXPECT_EQ(Gl2Traits::DrawCalls(), 0) << "queued, not drawn";
  ASSERT_EQ(backend->FlushBatch(0), 0);
  EXPECT_EQ(Gl2Traits::DrawCalls(), 1);
  ASSERT_EQ(backend->FlushBatch(0), 0);
  EXPECT_EQ(Gl2Traits::DrawCalls(), 1) << "the batch is empty after its first flush";
  Gl2Traits::Record(false);
  std::vector<uint32_t> dots(64 * 64);
  ASSERT_EQ(Gl2Backend_Api()->ReadTarget(screen, 0, 0, 64, 64, dots.data()), 0);
  for (size_t i = 1; i < dots.size(); ++i) ASSERT_EQ(dots[i] & 0xFFFFFF, 0xFFFFFFu) << "dot " << i;
  // Without a device there is nothing to flush into.
  backend->EndDevice();
  EXPECT_EQ(backend->FlushBatch(0), -1);
}

// The cases of one program share the library's globals. A library case
// ends with its window closed, which asks the program to end; a device case
// run after it starts as if it ran alone, and its flush draws what is
// queued rather than dropping it as at the program's end.
TEST(Gl2CaseOrderTest, ADeviceCaseAfterALibraryCaseDrawsWhatItQueues) {
  struct LibraryCase : Gl2LibraryTest {
    void TestBody() override { Start(64, 64); }
    void RunCase() {
      SetUp();
      if (!HasFatalFailure()) TestBody();
      TearDown();
    }
  };
  struct DeviceCase : Gl2DeviceTest {
    void TestBody() override {
      GraphicsDeviceCaps caps{};
      ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
      DeviceDrawState state{};
      state.area = {{0, 0, 64, 64}, 0, 0, 64, 64};
      state.colour = {0, 255, 0xFFFFFF};
      Gl2Traits::Record(true);
      ASSERT_EQ(backend->InitDefaultState(state), 0);
      ASSERT_EQ(backend->FlushBatch(0), 0);
      EXPECT_EQ(Gl2Traits::DrawCalls(), 1) << "the queued point was dropped";
      Gl2Traits::Record(false);
    }
    void RunCase() {
      SetUp();
      if (!HasFatalFailure()) TestBody();
      TearDown();
    }
  };
  LibraryCase().RunCase();
  DeviceCase().RunCase();
}

// A screen the device refuses is made with 32-bit colour, then at 800 x
// 600, then at 1024 x 768; the start hands back what it took, and when all
// four are refused it fails with nothing alive.
class Gl2ScreenFallBackTest : public Gl2DeviceTest {
 protected:
  void TearDown() override {
    Gl2Backend_RefuseScreenModes(nullptr);
    Gl2DeviceTest::TearDown();
  }
};

TEST_F(Gl2ScreenFallBackTest, ARefusedScreenFallsBackToTheNextModeAndHandsItBack) {
  struct Row {
    const char* what;
    std::function<bool(int, int, int)> refused;
    int started;
    DeviceStartTaken taken;
  };
  const Row rows[] = {
      {"nothing refused", nullptr, 0, {320, 240, 16, 0, 0}},
      {"16-bit colour refused", [](int, int, int bits) { return bits == 16; }, 0, {320, 240, 32, 0, 0}},
      {"the asked size refused", [](int w, int, int) { return w == 320; }, 0, {800, 600, 32, 0, 0}},
      {"anything below 1024 wide refused", [](int w, int, int) { return w < 1024; }, 0, {1024, 768, 32, 0, 0}},
      {"every mode refused", [](int, int, int) { return true; }, -1, {320, 240, 16, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Gl2Backend_RefuseScreenModes(row.refused);
    DeviceStart start = StartOf(320, 240);
    start.colorBits = 16;
    DeviceStartTaken taken{320, 240, 16, 0, 0};
    start.taken = &taken;
    GraphicsDeviceCaps caps{};
    ASSERT_EQ(backend->StartDevice(start, &caps), row.started);
    EXPECT_EQ(taken.screenWidth, row.taken.screenWidth);
    EXPECT_EQ(taken.screenHeight, row.taken.screenHeight);
    EXPECT_EQ(taken.colorBits, row.taken.colorBits);
    EXPECT_EQ(taken.sampleCount, 0);
    if (row.started == 0) {
      const Gl2Texture* screen = Gl2Backend_ScreenTexture();
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(screen->width, row.taken.screenWidth);
      EXPECT_EQ(screen->height, row.taken.screenHeight);
    } else {
      EXPECT_EQ(Gl2Api_TotalCount(), 0);
    }
    backend->EndDevice();
    EXPECT_EQ(Gl2Api_TotalCount(), 0);
  }
}

// Multisampling as the device has it: the most samples up to those asked
// for, quality 0; one sample or none is no multisampling.
TEST_F(Gl2ScreenFallBackTest, TheStartTakesTheSamplesTheDeviceHas) {
  struct Row {
    int asked, quality;
  };
  const Row rows[] = {{0, 0}, {1, 3}, {2, 0}, {64, 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.asked);
    DeviceStart start = StartOf(64, 48);
    start.sampleCount = row.asked;
    start.sampleQuality = row.quality;
    DeviceStartTaken taken{64, 48, 32, row.asked, row.quality};
    start.taken = &taken;
    GraphicsDeviceCaps caps{};
    ASSERT_EQ(backend->StartDevice(start, &caps), 0);
    const int most = Gl2Backend_Api()->MaxSamples();
    const int expected = row.asked >= 2 && most >= 2 ? std::min(row.asked, most) : 0;
    EXPECT_EQ(taken.sampleCount, expected);
    EXPECT_EQ(taken.sampleQuality, 0);
    EXPECT_EQ(Gl2Backend_ScreenTexture()->samples, expected);
    backend->EndDevice();
    EXPECT_EQ(Gl2Api_TotalCount(), 0);
  }
}

TEST(Gl2DotOffset, TakesTheFirstShiftThatDrawsTheCircleWhereExpected) {
  struct Row {
    std::vector<bool> answers;  // what the test picture shows at each try
    float offset;
    int tries;
  } rows[] = {
      {{true}, 0.0f, 1}, {{false, true}, 0.4f, 2}, {{false, false}, 0.5f, 2},  // the last shift is taken untested
  };
  for (const Row& row : rows) {
    int tries = 0;
    const float offset = Gl2_ChooseDotOffset([&](float) { return row.answers[static_cast<size_t>(tries++)]; });
    EXPECT_EQ(offset, row.offset);
    EXPECT_EQ(tries, row.tries);
  }
}

// On Mesa the circle lands where the primary back end puts it: no shift,
// and the test picture is gone before the program draws.
TEST_F(Gl2LibraryTest, TheCircleTestFindsNoShiftAndLeavesTheScreenClear) {
  Start(320, 240);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(Gl2Backend_DotOffsetX(), 0.0f);
  const std::vector<uint32_t> dots = ReadDots(-1, 40, 40);
  ASSERT_EQ(dots.size(), 1600u);
  for (size_t i = 0; i < dots.size(); ++i) ASSERT_EQ(dots[i], 0u) << i;
}

TEST_F(Gl2LibraryTest, TheLibraryStartsOnTheDeviceAndItsEndReleasesEverything) {
  Start();
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(GraphicsDevice_IsReady(), 1);
  EXPECT_EQ(GraphicsDeviceCapabilities.deviceLoss, GlContextReportsReset() ? 1 : 0);
  const int graph = GraphHandle_CreateBlank(64, 32);
  ASSERT_NE(graph, -1);
  EXPECT_GE(Gl2Api_Count(Gl2Kind::Texture2D), 2);
  Library_Shutdown();
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
}

// Depth can be drawn only into a draw target that has a depth buffer of its
// own (the settings give one by default); the default depth buffer always.
TEST_F(Gl2LibraryTest, OnlyADrawTargetWithItsOwnDepthBufferIsAcceptedForDepth) {
  Start();
  EXPECT_EQ(GraphicsDeviceCapabilities.drawTargetLimits, 1);
  struct Case {
    const char* what;
    int drawTarget, depthBuffer;
    int accepted;
  };
  const Case cases[] = {{"a draw target with a depth buffer", 1, 1, 0},
                        {"a draw target without one", 1, 0, -1},
                        {"a graph that is no draw target", 0, 1, -1}};
  std::vector<int> graphs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphCreateParam p;
    GraphCreateParam_InitFromSettings(&p);
    p.drawTarget = c.drawTarget;
    p.depthBuffer = c.depthBuffer;
    const int graph = GraphHandle_CreateFromParam(&p, 64, 32, 0, 0, 0, 0);
    ASSERT_GT(graph, 0);
    graphs.push_back(graph);
    EXPECT_EQ(GraphicsDevice_CheckDrawTarget(graph, GraphHandle_GetRecord(graph, 0)), c.accepted);
  }
  EXPECT_EQ(GraphicsDevice_CheckDrawTarget(-2, nullptr), 0);
  // The screen's depth buffer and the first target's.
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Renderbuffer), 2);
  for (int graph : graphs) GraphHandle_Delete(graph);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Renderbuffer), 1);
}

// Now that it draws 2D the chain takes it without being asked for by name
// (here the fallback slot is the only one filled).
TEST_F(Gl2LibraryTest, TheChainTakesTheFallbackWithoutItsName) {
  ScopedLibrarySwitch unnamed{"ZORBE_GPU_BACKEND", nullptr};
  Start(320, 240);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(Graphics_IsHardware(), 1);
}

// A start that fails falls back to the software renderer, leaves no GL
// object and keeps the screen size asked for (a program the device refuses,
// or a screen it refuses in every mode).
TEST_F(Gl2LibraryTest, AFailedStartFallsBackToSoftwareAndKeepsTheScreenSize) {
  for (Gl2Kind kind : {Gl2Kind::Texture2D, Gl2Kind::Program}) {
    SCOPED_TRACE(Gl2Kind_Name(kind));
    if (kind == Gl2Kind::Texture2D)
      Gl2Backend_RefuseScreenModes([](int, int, int) { return true; });
    else
      Gl2Api_FailCreation(kind, 0);
    Start(400, 300);
    Gl2Backend_RefuseScreenModes(nullptr);
    EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
    EXPECT_EQ(Gl2Api_TotalCount(), 0);
    int w = 0, h = 0;
    Screen_GetSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    Library_Shutdown();
  }
}

}  // namespace
}  // namespace zorbe_test

namespace zorbe_test {
namespace {

using namespace DaDor;

// The front end takes what the device started as: the fall-back size and
// colour depth, and the samples the device has.
TEST_F(Gl2LibraryTest, TheScreenTakesTheModeAndSamplesTheDeviceStartedWith) {
  Gl2Backend_RefuseScreenModes([](int w, int, int) { return w == 400; });
  Screen_State().sampleCount = 4;
  ASSERT_EQ(Screen_SetMode(400, 300, 16, 0), 0);
  ASSERT_EQ(Library_Startup(), 0);
  Gl2Backend_RefuseScreenModes(nullptr);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  int w = 0, h = 0;
  Screen_GetSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(Screen_GetColorBits(), 32);
  const Gl2Texture* screen = Gl2Backend_ScreenTexture();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->width, 800);
  EXPECT_EQ(screen->height, 600);
  EXPECT_EQ(Screen_State().sampleCount, screen->samples);
  EXPECT_EQ(Screen_State().sampleQuality, 0);
  if (Gl2Backend_Api()->MaxSamples() < 2) GTEST_SKIP() << "no multisampling on this device";
  EXPECT_EQ(screen->samples, std::min(4, Gl2Backend_Api()->MaxSamples()));
  // The screen's edges are smooth.
  ScreenVertex tri[3] = {};
  const float corners[3][2] = {{0, 0}, {32, 3}, {0, 32}};
  for (int i = 0; i < 3; ++i) {
    tri[i].x = corners[i][0], tri[i].y = corners[i][1], tri[i].rhw = 1.0f;
    tri[i].r = tri[i].g = tri[i].b = tri[i].a = 255;
  }
  ASSERT_EQ(Draw2D_PrimitiveList(tri, 3, kTriangleList, kGraphNone, 0), 0);
  int partial = 0;
  for (uint32_t d : ReadDots(-1, 32, 32))
    if ((d & 0xFF) != 0 && (d & 0xFF) != 0xFF) ++partial;
  EXPECT_GT(partial, 0);
}

// Contexts whose loss can be seen (the restore's row forces one).
using Gl2ResettableLibraryTest = ResettableContextsTest<Gl2LibraryTest>;

// A device made again goes through the fall-back modes as its start does,
// and the screen takes the mode it got: a mode change the device refuses
// lands in the next mode it takes, and so does a restore after a loss
// whose mode the device no longer takes.
TEST_F(Gl2ResettableLibraryTest, AResetTakesTheFallBackModesAsTheStartDoes) {
  Screen_SetRestartGraphicsOnModeChange(0);
  Start(400, 300);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  struct Row {
    const char* what;
    std::function<bool(int, int, int)> refused;
    bool modeChange;
    int width, height, bits;
  };
  const Row rows[] = {
      {"a new mode at 16 bits refused", [](int w, int, int b) { return w == 640 && b == 16; }, true, 640, 480, 32},
      {"a new size refused", [](int w, int, int) { return w == 512; }, true, 800, 600, 32},
      {"the mode in force refused at a restore", [](int w, int, int) { return w == 800; }, false, 1024, 768, 32},
  };
  const int sizes[][2] = {{640, 480}, {512, 384}, {-1, -1}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    Gl2Backend_RefuseScreenModes(row.refused);
    if (row.modeChange) {
      Screen_SetMode(sizes[i][0], sizes[i][1], 16, 0);
    } else {
      ASSERT_TRUE(Gl2Backend_ForceDeviceLoss());
      GraphicsDevice_CheckDeviceLost();
    }
    Gl2Backend_RefuseScreenModes(nullptr);
    ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
    int w = 0, h = 0;
    Screen_GetSize(&w, &h);
    EXPECT_EQ(w, row.width);
    EXPECT_EQ(h, row.height);
    EXPECT_EQ(Screen_GetColorBits(), row.bits);
    const Gl2Texture* screen = Gl2Backend_ScreenTexture();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width, row.width);
    EXPECT_EQ(screen->height, row.height);
  }
  Screen_SetRestartGraphicsOnModeChange(1);
}

}  // namespace
}  // namespace zorbe_test
