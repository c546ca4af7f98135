// The GL 2.1 device: its start on a 2.1 context and what it publishes, an
// end that leaves no GL object, a failing step of the start that leaves
// nothing either, the circle test of the dot placement, and the device
// chain that falls back when it cannot start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"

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
  EXPECT_EQ(caps.deviceLoss, 1);
  EXPECT_EQ(caps.transferCaches, 1);
  EXPECT_EQ(caps.movieYuvSurface, 1);
  EXPECT_EQ(caps.constantBuffers, 0);
  EXPECT_GT(caps.renderTargetSlotCount, 1);
  EXPECT_EQ(caps.renderTargetSlotCount, Gl2Api_MaxDrawTargets());
  EXPECT_EQ(caps.draws2D, 1);
  EXPECT_EQ(caps.softwareRasterizer, platform::isSoftwareRasterizer(description) ? 1 : 0);
  EXPECT_EQ(DDraw_IsOpen(), 1);
  // The screen target with its framebuffer and depth, the copy and colour
  // programs and the two base 2D programs, the volume texture.
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Texture2D), 1);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Framebuffer), 1);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Renderbuffer), 1);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Program), 4);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Texture3D), 1);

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
      {"screen texture", Gl2Kind::Texture2D, 0, false},
      {"depth buffer", Gl2Kind::Renderbuffer, 0, false},
      {"screen framebuffer", Gl2Kind::Framebuffer, 0, false},
      {"copy vertex shader", Gl2Kind::VertexShader, 0, false},
      {"copy fragment shader", Gl2Kind::FragmentShader, 0, false},
      {"copy program", Gl2Kind::Program, 0, false},
      {"colour vertex shader", Gl2Kind::VertexShader, 1, false},
      {"colour program", Gl2Kind::Program, 1, false},
      {"2D vertex shader", Gl2Kind::VertexShader, 2, false},
      {"2D fragment shader", Gl2Kind::FragmentShader, 2, false},
      {"textured 2D program", Gl2Kind::Program, 3, false},
      {"volume texture", Gl2Kind::Texture3D, 0, true},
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
  EXPECT_EQ(GraphicsDeviceCapabilities.deviceLoss, 1);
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
  ScopedEnv unnamed{"ZORBE_GPU_BACKEND", nullptr};
  Start(320, 240);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(Graphics_IsHardware(), 1);
}

// A start that fails falls back to the software renderer, leaves no GL
// object and keeps the screen size asked for.
TEST_F(Gl2LibraryTest, AFailedStartFallsBackToSoftwareAndKeepsTheScreenSize) {
  for (Gl2Kind kind : {Gl2Kind::Texture2D, Gl2Kind::Framebuffer, Gl2Kind::Program}) {
    SCOPED_TRACE(Gl2Kind_Name(kind));
    Gl2Api_FailCreation(kind, 0);
    Start(400, 300);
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
