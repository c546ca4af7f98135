// The screen drawn straight into the window's framebuffer: it moves to its
// texture and back with the window's placement (and for a target drawn
// beside it) without losing its picture, and a present sends no GL state
// (the frame after it sends what the frame before it sent).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/base/window.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/image/base_image.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

constexpr int kW = 320, kH = 240;

// 0xAARRGGBB of every dot of the screen.
std::vector<uint32_t> ScreenDots() { return MappedDots(-1, {0, 0, kW, kH}); }

// A picture that is different in every row and column, with blended dots
// (their alpha too), so that a turned or shifted copy shows.
void DrawScene(uint32_t tint) {
  Screen_SetClearColor(0x10, 0x20, 0x30);
  Screen_Clear();
  DrawState_SetBlendMode(DrawBlend::None, 255);
  for (int i = 0; i < 12; ++i)
    Draw2D_BoxFilled(i * 20, i * 13, i * 20 + 37, i * 13 + 9, tint ^ static_cast<uint32_t>(i * 0x151A1F));
  DrawState_SetBlendMode(DrawBlend::Alpha, 160);
  Draw2D_Circle(200, 60, 30, 0x40E080 ^ tint, 1, 1);
  Draw2D_Line(0, kH - 1, kW - 1, 0, 0xFFFFFF, 1);
  DrawState_SetBlendMode(DrawBlend::None, 255);
}

size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return a.size() + b.size();
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

TEST_F(Gl3LibraryTest, TheScreenKeepsItsPictureAsItMovesBetweenFramebufferAndTexture) {
  Start(kW, kH);
  ASSERT_TRUE(Gl3Backend_DrawsIntoWindow()) << "a dot-for-dot window whose swap keeps its picture takes the screen";
  DrawScene(0);
  const std::vector<uint32_t> first = ScreenDots();
  ASSERT_EQ(first.size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(first[0] & 0xFFFFFF, 0u) << "the first box at the top left";
  EXPECT_EQ(first.back() & 0xFFFFFF, 0x102030u);

  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_TRUE(Gl3Backend_DrawsIntoWindow());
  EXPECT_EQ(Differences(ScreenDots(), first), 0u) << "the swap kept the picture";

  // Shown twice as large: the screen goes to its texture, picture and all,
  // and what is drawn next lands on it.
  ASSERT_EQ(Window_SetScaleRate(2.0, 2.0), 0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_FALSE(Gl3Backend_DrawsIntoWindow());
  EXPECT_EQ(Differences(ScreenDots(), first), 0u) << "the picture went with the screen into its texture";
  Draw2D_BoxFilled(100, 100, 140, 130, 0xC0FFEE);
  std::vector<uint32_t> second = first;
  for (int y = 100; y < 130; ++y)
    for (int x = 100; x < 140; ++x) second[static_cast<size_t>(y) * kW + x] = 0xFFC0FFEEu;
  const std::vector<uint32_t> drawn = ScreenDots();
  EXPECT_EQ(Differences(drawn, second), 0u);

  // Dot for dot again: the window, resized, first shows a frame at its new
  // size from the texture (a drawable may take its new size only at that
  // swap), and has the screen back after the present that follows.
  ASSERT_EQ(Window_SetScaleRate(1.0, 1.0), 0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_FALSE(Gl3Backend_DrawsIntoWindow());
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_TRUE(Gl3Backend_DrawsIntoWindow());
  EXPECT_EQ(Differences(ScreenDots(), drawn), 0u) << "the picture came back into the window";
  DrawState_SetBlendMode(DrawBlend::Alpha, 128);
  Draw2D_BoxFilled(0, 0, 10, 10, 0xFF0000);
  DrawState_SetBlendMode(DrawBlend::None, 255);
  EXPECT_EQ(drawn[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(ScreenDots()[0] & 0xFFFFFF, 0x800000u) << "blended with the picture that came back";
}

// A target drawn at the same time as the screen needs a texture beside it:
// the screen leaves the window for its texture with its picture first.
TEST_F(Gl3LibraryTest, ATargetBesideTheScreenTakesTheScreenToItsTexture) {
  Start(kW, kH);
  ASSERT_TRUE(Gl3Backend_DrawsIntoWindow());
  DrawScene(0x0F0F0F);
  const std::vector<uint32_t> before = ScreenDots();
  const int second = GraphHandle_CreateRenderTarget(kW, kH, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, second, 0, 0), 0);
  EXPECT_FALSE(Gl3Backend_DrawsIntoWindow());
  EXPECT_EQ(Differences(ScreenDots(), before), 0u);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), 0);
  // Shown dot for dot, the next present gives it back to the window.
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_TRUE(Gl3Backend_DrawsIntoWindow());
  EXPECT_EQ(Differences(ScreenDots(), before), 0u);
}

// What reaches GL: a present reads no state back and sends none of its own
// beyond the copy the texture path needs (the screen quad's state, sent
// through the state cache, and the draws' own sent back after it; the draws'
// program goes with the next draw, which the call layer's record tells
// from the quad's), and the frame after it sends exactly what the same
// frame sent before it (nothing is sent again for the swap).
struct PresentCalls {
  const char* name;
  bool direct;                         // the screen in the window's framebuffer
  std::vector<std::string> presented;  // the calls of a present
};

class Gl3PresentCallsTest : public Gl3LibraryTest, public ::testing::WithParamInterface<PresentCalls> {};

TEST_P(Gl3PresentCallsTest, APresentSendsNoStateAndTheNextFrameNothingMore) {
  const PresentCalls& p = GetParam();
  ScopedLibrarySwitch path{"ZORBE_GL3_NO_DIRECT", p.direct ? nullptr : "1"};
  Start(kW, kH);
  ASSERT_EQ(Gl3Backend_DrawsIntoWindow(), p.direct);
  auto frame = [] {
    DrawScene(0x203040);
    GraphicsDevice_FlushBatch(0);
  };
  frame();
  ASSERT_EQ(Screen_Present(), 0);

  auto record = [](const auto& step) {
    Gl3Api_ClearRecorded();
    Gl3Api_SetRecording(true);
    step();
    Gl3Api_SetRecording(false);
    return Gl3Api_Recorded();
  };
  const std::vector<std::string> before = record(frame);
  const int readBefore = Gl3Backend_Api()->ReadBackCount();
  const std::vector<std::string> presented = record([] { ASSERT_EQ(Screen_Present(), 0); });
  EXPECT_EQ(Gl3Backend_Api()->ReadBackCount() - readBefore, 0) << "GL state read back by the present";
  const std::vector<std::string> after = record(frame);
  EXPECT_EQ(presented, p.presented);
  EXPECT_EQ(after, before) << "calls of the frame after a present: " << after.size() << ", before: " << before.size();
  EXPECT_EQ(Gl3Backend_DrawsIntoWindow(), p.direct);
}

INSTANTIATE_TEST_SUITE_P(Paths, Gl3PresentCallsTest,
                         ::testing::Values(PresentCalls{"Direct", true, {}},
                                           PresentCalls{"ThroughTheTexture",
                                                        false,
                                                        {"RasterState", "DepthState", "BlendState", "BindVertexArray",
                                                         "BindTexture", "PresentImage", "RasterState", "DepthState",
                                                         "BlendState", "BindVertexArray", "BindTexture", "BindSampler",
                                                         "Viewport"}}),
                         [](const ::testing::TestParamInfo<PresentCalls>& info) { return info.param.name; });

}  // namespace
}  // namespace zorbe_test
