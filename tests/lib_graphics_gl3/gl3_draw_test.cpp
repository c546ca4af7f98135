// The GL 3.3 back end's 2D drawing through the library, where it must do
// better than the software renderer or where the GPU's own machinery shows:
// batching, the guards of the draw targets, turns of a whole turn, a reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/image/base_image.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// A w x h graph of a colour ramp, x in red and y in green.
int PatternGraph(int w, int h) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(w, h, &image) != 0) return -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 5) << 16 | static_cast<uint32_t>(y * 7) << 8 | 0x40;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  // Written from an image, so the graph has what a reset restores it from.
  const int g = GraphHandle_CreateBlank(w, h);
  if (g >= 0 && GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, g) != 0) return -1;
  BaseImage_Release(&image);
  return g;
}

// A blended outline one dot wide or high blends each of its dots once: it
// looks like the filled box of the same rectangle.
TEST_F(Gl3LibraryTest, AThinBoxOutlineBlendsEachDotOnce) {
  Start(320, 240);
  Screen_SetClearColor(0x20, 0x20, 0x20);
  Screen_Clear();
  DrawState_SetBlendMode(DrawBlend::Alpha, 128);
  struct Box {
    int x1, y1, x2, y2;
  };
  for (const Box& b : {Box{10, 10, 11, 60}, Box{20, 10, 90, 11}, Box{100, 10, 101, 11}}) {
    SCOPED_TRACE(b.x2 - b.x1);
    Draw2D_BoxOutline(b.x1, b.y1, b.x2, b.y2, 0xFFFFFF);
    Draw2D_BoxFilled(b.x1, b.y1 + 100, b.x2, b.y2 + 100, 0xFFFFFF);
    EXPECT_EQ(Dots(-1, {b.x1, b.y1, b.x2, b.y2}), Dots(-1, {b.x1, b.y1 + 100, b.x2, b.y2 + 100}));
  }
}

// A hundred draws of one graph under one state are one draw call.
TEST_F(Gl3LibraryTest, DrawsOfOneKindGoOutInOneCall) {
  Start(320, 240);
  const int sprite = PatternGraph(16, 16);
  ASSERT_GE(sprite, 0);
  Screen_Clear();
  Graphics_FlushAll();
  Gl3Api_ClearRecorded();
  Gl3Api_SetRecording(true);
  for (int i = 0; i < 100; ++i) Draw2D_Graph((i * 13) % 300, (i * 7) % 220, sprite, 1);
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 0) << "queued, not yet sent";
  Graphics_FlushAll();
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 1);
  // Cut-outs (glyphs) narrow the draw area each time; they are cut to it
  // as they queue and still go out together.
  Gl3Api_ClearRecorded();
  for (int i = 0; i < 40; ++i) Draw2D_GraphRect((i % 20) * 15, (i / 20) * 20, i % 8, i % 6, 8, 10, sprite, 1, 0);
  Graphics_FlushAll();
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 1);
  EXPECT_EQ(Gl3Api_RecordedCount("Viewport"), 0);
  // Another blend mode sends the queue before it changes.
  Gl3Api_ClearRecorded();
  Draw2D_Graph(0, 0, sprite, 1);
  DrawState_SetBlendMode(DrawBlend::Add, 255);
  Draw2D_Graph(0, 0, sprite, 1);
  Graphics_FlushAll();
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 2);
  Gl3Api_SetRecording(false);
}

// A turn of a whole turn and more draws as the turn within one, exactly.
TEST_F(Gl3LibraryTest, AnAngleIsReducedToOneTurnBeforeTheAxisSnap) {
  Start(320, 240);
  const int g = PatternGraph(40, 30);
  ASSERT_GE(g, 0);
  const double quarter = std::acos(0.0);
  for (double turns : {1.0, 3.0, -2.0}) {
    SCOPED_TRACE(turns);
    Screen_Clear();
    Draw2D_GraphRotated(80, 120, 1.0, quarter, g, 0, 0);
    Draw2D_GraphRotated(240, 120, 1.0, quarter + turns * 4 * quarter, g, 0, 0);
    EXPECT_EQ(Dots(-1, {40, 80, 120, 160}), Dots(-1, {200, 80, 280, 160}));
  }
}

// A second draw target of another size than the first is refused; the
// first stays where the draws go.
TEST_F(Gl3LibraryTest, ATargetSlotOfAnotherSizeIsRefused) {
  Start(320, 240);
  const int a = GraphHandle_CreateRenderTarget(64, 64, 0);
  const int b = GraphHandle_CreateRenderTarget(32, 32, 0);
  const int c = GraphHandle_CreateRenderTarget(64, 64, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  ASSERT_EQ(DrawState_SetTarget(a), 0);
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, b, 0, 0), -1);
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, c, 0, 0), 0);
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), 0);
  Draw2D_BoxFilled(0, 0, 64, 64, 0x336699);
  EXPECT_EQ(Dots(a, {0, 0, 64, 64}), std::vector<uint32_t>(64 * 64, 0x336699u));
}

// Shapes, graphs and the shaders they need come back after a reset.
TEST_F(Gl3LibraryTest, DrawingAfterAResetGivesTheSameDots) {
  Start(320, 240);
  const int g = PatternGraph(40, 30);
  ASSERT_GE(g, 0);
  auto scene = [&] {
    Screen_SetClearColor(0x10, 0x20, 0x30);
    Screen_Clear();
    DrawState_SetBlendMode(DrawBlend::Alpha, 200);
    Draw2D_Graph(20, 20, g, 0);
    Draw2D_Circle(200, 100, 40, 0xFFCC00, 1, 1);
    DrawState_SetBlendMode(DrawBlend::InvertedAlpha, 255);
    Draw2D_GraphStretched(100, 150, 180, 210, g, 0);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    return Dots(-1, {0, 0, 320, 240});
  };
  const std::vector<uint32_t> before = scene();
  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  const std::vector<uint32_t> after = scene();
  ASSERT_EQ(after.size(), before.size());
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i] && differ++ == 0) first = i;
  EXPECT_EQ(differ, 0u) << "first at (" << first % 320 << ", " << first / 320 << "): " << std::hex << before[first]
                        << " then " << after[first];
}

}  // namespace
}  // namespace zorbe_test
