// The screen drawn straight into the window's framebuffer: it moves to its
// texture and back with the window's placement (and for a target drawn
// beside it) without losing its picture, and a present sends no GL state
// (the frame after it sends what the frame before it sent).
#include <SDL.h>
#include <epoxy/gl.h>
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

// The window's framebuffer as 0x00RRGGBB rows from the top (read past the
// back end, as the window shows it after a swap that keeps its picture).
std::vector<uint32_t> WindowDots(int width, int height) {
  std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  std::vector<uint32_t> dots(rgba.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      dots[static_cast<size_t>(y) * width + x] = rgba[static_cast<size_t>(height - 1 - y) * width + x] & 0xFFFFFFu;
  return dots;
}

// Every kind of write to the screen, at and beyond its edges: a clear,
// boxes, a line, a circle blended over the picture.
void DrawToTheEdges() {
  Screen_SetClearColor(0x40, 0x50, 0x60);
  Screen_Clear();
  DrawScene(0x0F0F0F);
  Draw2D_BoxFilled(-20, -20, 30, 30, 0xFF0000);
  Draw2D_BoxFilled(kW - 30, kH - 30, kW + 20, kH + 20, 0x00FF00);
  Draw2D_Line(-50, kH / 2, kW + 50, kH / 2 + 1, 0x0000FF, 1);
  DrawState_SetBlendMode(DrawBlend::Alpha, 128);
  Draw2D_Circle(0, 0, 40, 0xFFFF00, 1, 1);
  DrawState_SetBlendMode(DrawBlend::None, 255);
}

// A window larger than the screen that shows it at its own size (a
// maximised window): the screen is drawn straight into the window's middle.
// It draws and reads there as it does filling the window, nothing drawn or
// cleared reaches the margins, and it moves to its texture and back with its
// picture.
//
// Run in a real X11 window (its name has "Window": the suite's Xvfb run),
// whose drawable follows its size; GLX does not say whether a swap keeps
// the back buffer, so the screen takes the window after the probes'
// presents.
TEST_F(Gl3LibraryTest, AWindowLargerThanTheScreenAtScaleOneTakesTheScreenIntoItsMiddle) {
  Start(kW, kH);
  if (std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") != "x11")
    GTEST_SKIP() << "needs a window whose drawable follows its size (X11)";
  auto presentUntilDirect = [] {
    for (int i = 0; i < 4 && !Gl3Backend_DrawsIntoWindow(); ++i) ASSERT_EQ(Screen_Present(), 0);
  };
  presentUntilDirect();
  ASSERT_TRUE(Gl3Backend_DrawsIntoWindow());
  DrawToTheEdges();
  const std::vector<uint32_t> filling = ScreenDots();

  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  constexpr int kWindowW = kW + 80, kWindowH = kH + 60, kLeft = 40, kTop = 30;
  SDL_SetWindowSize(window, kWindowW, kWindowH);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  ASSERT_EQ(dw, kWindowW);
  ASSERT_EQ(dh, kWindowH);
  DrawScene(0x102030);
  const std::vector<uint32_t> scene = ScreenDots();
  // A present places the frame from the texture and clears the margins;
  // from then on the screen is drawn in the window.
  ASSERT_EQ(Screen_Present(), 0);
  presentUntilDirect();
  ASSERT_TRUE(Gl3Backend_DrawsIntoWindow()) << "the window shows the screen at its own size";
  EXPECT_EQ(Differences(ScreenDots(), scene), 0u) << "the picture is in the window's middle";

  DrawToTheEdges();
  EXPECT_EQ(Differences(ScreenDots(), filling), 0u) << "drawn in the window's middle as filling the window";
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_TRUE(Gl3Backend_DrawsIntoWindow());
  const std::vector<uint32_t> shown = WindowDots(kWindowW, kWindowH);
  size_t misplaced = 0, margin = 0;
  for (int y = 0; y < kWindowH; ++y)
    for (int x = 0; x < kWindowW; ++x) {
      const uint32_t dot = shown[static_cast<size_t>(y) * kWindowW + x];
      const bool inside = x >= kLeft && x < kLeft + kW && y >= kTop && y < kTop + kH;
      if (!inside)
        margin += dot != 0 ? 1 : 0;
      else
        misplaced += dot != (filling[static_cast<size_t>(y - kTop) * kW + x - kLeft] & 0xFFFFFFu) ? 1 : 0;
    }
  EXPECT_EQ(margin, 0u) << "dots of the margins not in their black";
  EXPECT_EQ(misplaced, 0u) << "dots of the screen not where the window shows it";

  // A target beside the screen takes it to its texture, picture and all,
  // and the next present gives it back to the window's middle.
  const int second = GraphHandle_CreateRenderTarget(kW, kH, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, second, 0, 0), 0);
  EXPECT_FALSE(Gl3Backend_DrawsIntoWindow());
  EXPECT_EQ(Differences(ScreenDots(), filling), 0u) << "the picture went with the screen into its texture";
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), 0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_TRUE(Gl3Backend_DrawsIntoWindow());
  EXPECT_EQ(Differences(ScreenDots(), filling), 0u);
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

// What reaches GL: a present sends no state of its own beyond the copy
// the texture path needs, and the frame after it sends exactly what the
// same frame sent before it (nothing is sent again for the swap).
struct PresentCalls {
  const char* name;
  bool direct;                         // the screen in the window's framebuffer
  std::vector<std::string> presented;  // the calls of a present
};

class Gl3PresentCallsTest : public Gl3LibraryTest, public ::testing::WithParamInterface<PresentCalls> {};

TEST_P(Gl3PresentCallsTest, APresentSendsNoStateAndTheNextFrameNothingMore) {
  const PresentCalls& p = GetParam();
  ScopedEnv path{"ZORBE_GL3_NO_DIRECT", p.direct ? nullptr : "1"};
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
  const std::vector<std::string> presented = record([] { ASSERT_EQ(Screen_Present(), 0); });
  const std::vector<std::string> after = record(frame);
  EXPECT_EQ(presented, p.presented);
  EXPECT_EQ(after, before) << "calls of the frame after a present: " << after.size() << ", before: " << before.size();
  EXPECT_EQ(Gl3Backend_DrawsIntoWindow(), p.direct);
}

INSTANTIATE_TEST_SUITE_P(Paths, Gl3PresentCallsTest,
                         ::testing::Values(PresentCalls{"Direct", true, {}},
                                           PresentCalls{"ThroughTheTexture", false, {"PresentImage"}}),
                         [](const ::testing::TestParamInfo<PresentCalls>& info) { return info.param.name; });

}  // namespace
}  // namespace zorbe_test
