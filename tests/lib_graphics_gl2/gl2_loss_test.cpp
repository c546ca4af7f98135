// Device loss: a loss (forced here as a driver reset would strike, on
// contexts granted reset notification) stops the presents until the front
// end's device-lost check has made the device again, with every graph
// restored; the scene drawn again is the same.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/resettable_gpu.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// A scene: a cleared screen, a graph written from an image drawn plain and
// blended, a box, a circle and a line, and a render target filled, drawn
// into and drawn back; the screen and the graph read back.
struct Scene {
  std::vector<uint32_t> screen, graph;
};

Scene DrawScene(int graph, int target) {
  Screen_SetClearColor(0x20, 0x80, 0xC0);
  Screen_Clear();
  DrawState_SetTarget(target);
  Draw2D_BoxFilled(0, 0, 64, 48, 0x402010);
  Draw2D_Graph(4, 4, graph, 0);
  DrawState_SetTarget(kScreenBack);
  Draw2D_Graph(10, 10, graph, 0);
  DrawState_SetBlendMode(DrawBlend::Alpha, 128);
  Draw2D_Graph(30, 20, graph, 1);
  Draw2D_BoxFilled(100, 40, 140, 90, 0xFF8000);
  DrawState_SetBlendMode(DrawBlend::None, 255);
  Draw2D_Circle(80, 80, 20, 0x00FF80, 1, 1);
  Draw2D_Line(0, 119, 159, 60, 0xFFFFFF, 1);
  Draw2D_Graph(90, 5, target, 0);
  return Scene{ReadDots(-1, 160, 120), ReadDots(graph, 40, 24)};
}

// The scene's graph, 40 x 24 of a colour ramp written from an image (which
// a restore makes it again from), and its 64 x 48 render target; false
// where either cannot be made or written.
bool MakeSceneObjects(int* graph, int* target) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(40, 24, &image) != 0) return false;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 10) << 8 | 0x33;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  *graph = GraphHandle_CreateBlank(40, 24);
  const bool written =
      *graph != -1 && GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, *graph) == 0;
  BaseImage_Release(&image);
  if (!written) return false;
  *target = GraphHandle_CreateRenderTarget(64, 48, 0);
  return *target != -1;
}

// Contexts whose loss can be seen.
using Gl2LossTest = ResettableContextsTest<Gl2LibraryTest>;

TEST_F(Gl2LossTest, ASceneDrawnAfterALossAndItsRestoreIsTheSame) {
  Start(320, 240);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  int graph = -1, target = -1;
  ASSERT_TRUE(MakeSceneObjects(&graph, &target));
  const Scene before = DrawScene(graph, target);
  ASSERT_EQ(before.graph.size(), 40u * 24u);
  EXPECT_EQ(before.graph[5 * 40 + 7], 0x2A3233u);
  ASSERT_EQ(before.screen.size(), 160u * 120u);
  EXPECT_EQ(before.screen[0], 0x2080C0u);
  EXPECT_EQ(before.screen[(10 + 5) * 160 + 10 + 7], 0x2A3233u);         // the graph drawn plain
  EXPECT_EQ(before.screen[(5 + 4 + 5) * 160 + 90 + 4 + 7], 0x2A3233u);  // through the target
  EXPECT_EQ(before.screen[80 * 160 + 80], 0x00FF80u);                   // the circle
  const int objects = Gl2Api_TotalCount();

  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), 0);  // nothing lost yet
  EXPECT_EQ(Gl2Backend_LossState(), Gl2LossState::Active);
  ASSERT_TRUE(Gl2Backend_ForceDeviceLoss());
  EXPECT_EQ(Gl2Backend_LossState(), Gl2LossState::Lost);
  // A lost device shows no frame.
  FramePresent present{};
  present.placement = Screen_PresentPlacement();
  EXPECT_EQ(GraphicsDevice_PresentFrame(present), -1);

  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), 0);
  EXPECT_EQ(Gl2Backend_LossState(), Gl2LossState::Restored);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(GraphicsDevice_PresentFrame(present), 0);
  EXPECT_EQ(Gl2Backend_LossState(), Gl2LossState::Active);

  const Scene after = DrawScene(graph, target);
  EXPECT_EQ(Gl2Api_TotalCount(), objects);
  EXPECT_EQ(after.graph, before.graph);
  EXPECT_EQ(after.screen, before.screen);
  Library_Shutdown();
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
}

// The driver reports the robust context lost: the present that meets it
// loses its frame, the device is made again on a new context, and the
// scene draws the same.
class Gl2DriverLossTest : public Gl2LibraryTest {
 protected:
  ResettableGpuBackend gpu;
};

TEST_F(Gl2DriverLossTest, AContextTheDriverReportsLostIsMadeAgainAndDrawsTheSame) {
  Start(320, 240);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  int graph = -1, target = -1;
  ASSERT_TRUE(MakeSceneObjects(&graph, &target));
  const Scene before = DrawScene(graph, target);
  const int made = gpu.Made();
  ASSERT_TRUE(gpu.LoseCurrentContext());
  EXPECT_EQ(Screen_Present(), -1);
  EXPECT_EQ(gpu.Made(), made + 1);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(Screen_Present(), 0);
  const Scene after = DrawScene(graph, target);
  EXPECT_EQ(after.graph, before.graph);
  EXPECT_EQ(after.screen, before.screen);
}

// A restore whose device cannot be made again leaves the software renderer
// with the screen size unchanged and no GL object.
TEST_F(Gl2LossTest, ARestoreThatFailsFallsBackToSoftware) {
  Start(320, 240);
  ASSERT_TRUE(Gl2Backend_ForceDeviceLoss());
  Gl2Api_FailCreation(Gl2Kind::Program, 0);
  EXPECT_NE(GraphicsDevice_CheckDeviceLost(), 0);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
  int w = 0, h = 0;
  Screen_GetSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

// The running program meets a loss at its next present: that frame is lost,
// the device is restored, and the next present shows again.
TEST_F(Gl2LossTest, ThePresentThatMeetsALossRestoresTheDevice) {
  Start(320, 240);
  ASSERT_TRUE(Gl2Backend_ForceDeviceLoss());
  EXPECT_EQ(Screen_Present(), -1);
  EXPECT_EQ(Gl2Backend_LossState(), Gl2LossState::Restored);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(Screen_Present(), 0);
  EXPECT_EQ(Gl2Backend_LossState(), Gl2LossState::Active);
}

// Transfers go through the caches; the housekeeping drops what has been
// idle two seconds, and a restore keeps the cache working.
TEST_F(Gl2LossTest, TransfersUseTheCachesWhichTheHousekeepingEmpties) {
  FakeClock clock(1000000);
  Start(320, 240);
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(32, 32, &image), 0);
  std::memset(image.data, 0x5A, static_cast<size_t>(image.pitch) * 32);
  const int graph = GraphHandle_CreateBlank(32, 32);
  ASSERT_NE(graph, -1);
  const int buffers = Gl2Api_Count(Gl2Kind::Buffer);
  ASSERT_EQ(GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph), 0);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers + 1);  // one pixel buffer, kept for the next
  ASSERT_EQ(GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph), 0);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers + 1);
  EXPECT_EQ(ReadDots(graph, 32, 32), std::vector<uint32_t>(32 * 32, 0x5A5A5Au));

  ASSERT_TRUE(Gl2Backend_ForceDeviceLoss());
  ASSERT_EQ(GraphicsDevice_CheckDeviceLost(), 0);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers + 1);  // the cache's entry came back with the device
  EXPECT_EQ(ReadDots(graph, 32, 32), std::vector<uint32_t>(32 * 32, 0x5A5A5Au));

  clock.advanceMs(1999);
  Library_CallHousekeeping();
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers + 1);
  clock.advanceMs(1);
  Library_CallHousekeeping();
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Buffer), buffers);
  BaseImage_Release(&image);
}

}  // namespace
}  // namespace zorbe_test
