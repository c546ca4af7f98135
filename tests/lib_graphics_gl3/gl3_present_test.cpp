// The GL device in the running library: clearing and presenting, the window
// read back from the X server (the *Window* cases run under Xvfb), the
// device reset of a screen-mode change, graphs that come back after a
// reset, and a reset that fails.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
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
#include "tests/lib_graphics_gl3/window_reader.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

struct WindowDots {
  int width = 0, height = 0;
  std::vector<uint32_t> dots;
  uint32_t at(int x, int y) const { return dots[static_cast<size_t>(y) * width + x]; }
};

bool ReadWindow(WindowDots* out) { return ReadProgramWindow(&out->width, &out->height, &out->dots); }

// Presents until the window shows what `ok` wants (the X server takes the
// swapped frame in its own time), at most for a minute (llvmpipe under the
// sanitizers on a loaded machine is slow).
bool PresentUntil(const std::function<bool(const WindowDots&)>& ok, WindowDots* dots) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    Screen_Present();
    if (ReadWindow(dots) && ok(*dots)) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST_F(Gl3LibraryTest, ClearAndPresentShowTheColourInTheWindow) {
  Start(320, 240);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  Screen_SetClearColor(0x20, 0x80, 0xC0);
  ASSERT_EQ(Screen_Clear(), 0);
  WindowDots dots;
  auto whole = [](const WindowDots& d) {
    if (d.width != 320 || d.height != 240) return false;
    for (uint32_t v : d.dots)
      if (v != 0x2080C0) return false;
    return true;
  };
  ASSERT_TRUE(PresentUntil(whole, &dots)) << "first dot " << std::hex << (dots.dots.empty() ? 0 : dots.dots[0]);

  // A larger client area: the frame is centred, the margins black, and the
  // frame's first row still at the top.
  platform::windowBackend().setClientSize(400, 300);
  DrawState_SetArea(0, 0, 320, 1);
  Screen_SetClearColor(0xF0, 0x10, 0x10);
  ASSERT_EQ(Screen_Clear(), 0);
  auto centred = [](const WindowDots& d) {
    return d.width == 400 && d.height == 300 && d.at(0, 0) == 0 && d.at(39, 150) == 0 && d.at(40, 30) == 0xF01010 &&
           d.at(359, 269) == 0xF01010 && d.at(360, 270) == 0 && d.at(399, 299) == 0;
  };
  ASSERT_TRUE(PresentUntil(centred, &dots));

  // A new screen mode resets the device in place; the next frame is right.
  Screen_SetRestartGraphicsOnModeChange(0);
  ASSERT_EQ(Screen_SetMode(400, 300, 32, 0), 0);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  Screen_SetClearColor(0x10, 0xF0, 0x10);
  ASSERT_EQ(Screen_Clear(), 0);
  auto fills = [](const WindowDots& d) {
    return d.width == 400 && d.height == 300 && d.at(0, 0) == 0x10F010 && d.at(399, 299) == 0x10F010;
  };
  ASSERT_TRUE(PresentUntil(fills, &dots));
}

// On X11 the system does not say whether a swap keeps the back buffer: two
// presents shown dot for dot ask the back buffer itself, and from then on
// the screen is drawn straight into the window, which shows each frame
// whole and the right way up.
TEST_F(Gl3LibraryTest, TheWindowTakesTheScreenOnceTheBackBufferIsSeenToKeepItsPicture) {
  Start(320, 240);
  ASSERT_FALSE(Gl3Backend_DrawsIntoWindow()) << "GLX does not say what a swap keeps";
  Screen_SetClearColor(0x20, 0x40, 0x60);
  ASSERT_EQ(Screen_Clear(), 0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_FALSE(Gl3Backend_DrawsIntoWindow());
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_TRUE(Gl3Backend_DrawsIntoWindow()) << "the back buffer kept both marked frames";
  EXPECT_EQ(ReadDots(-1, 320, 240), std::vector<uint32_t>(320 * 240, 0x204060u)) << "the marks were put back";
  Draw2D_BoxFilled(0, 0, 320, 10, 0xFF8000);
  Draw2D_BoxFilled(300, 230, 320, 240, 0x00FF80);
  WindowDots dots;
  auto shown = [](const WindowDots& d) {
    return d.width == 320 && d.height == 240 && d.at(0, 0) == 0xFF8000 && d.at(319, 9) == 0xFF8000 &&
           d.at(0, 10) == 0x204060 && d.at(299, 239) == 0x204060 && d.at(300, 230) == 0x00FF80;
  };
  ASSERT_TRUE(PresentUntil(shown, &dots)) << "first dot " << std::hex << (dots.dots.empty() ? 0 : dots.dots[0]);
  EXPECT_TRUE(Gl3Backend_DrawsIntoWindow());
}

TEST_F(Gl3LibraryTest, AClearedTargetReadsBackTheBackgroundColour) {
  Start(320, 240);
  Screen_SetClearColor(0x12, 0x34, 0x56);
  ASSERT_EQ(Screen_Clear(), 0);
  const std::vector<uint32_t> dots = ReadDots(-1, 320, 240);
  ASSERT_EQ(dots.size(), 320u * 240u);
  for (uint32_t v : dots) ASSERT_EQ(v, 0x123456u);
  EXPECT_EQ(static_cast<uint32_t>(Screen_GetDotColor(319, 239)), 0xFF123456u);
  EXPECT_EQ(Screen_GetDotColor(320, 0), -1);
  // One mapping at a time.
  BASEIMAGE a{}, b{};
  const GraphRect r{0, 0, 4, 4};
  ASSERT_EQ(DrawTarget_MapImageData(&r, &a, -1, 0, 0, 1, 0), 0);
  EXPECT_EQ(GraphicsDevice_MapDrawTarget(&r, &b, -2, nullptr, 0, 0, 1, 0), -1);
  DrawTarget_UnmapImageData();
  EXPECT_EQ(Screen_Present(), 0);
}

// A graph with a pattern made before a reset has the same dots after it.
TEST_F(Gl3LibraryTest, GraphsSurviveADeviceReset) {
  Start(320, 240);
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(40, 24, &image), 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 10) << 8 | 0x33;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  // Written from an image (its copy is the restore source) and made from
  // one (no source: it comes back empty).
  const int graph = GraphHandle_CreateBlank(40, 24);
  ASSERT_NE(graph, -1);
  ASSERT_EQ(GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph), 0);
  const int noSource = GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
  ASSERT_NE(noSource, -1);
  BaseImage_Release(&image);
  const int part = GraphHandle_CreateDerived(8, 4, 16, 12, graph);
  ASSERT_NE(part, -1);
  const std::vector<uint32_t> before = ReadDots(graph, 40, 24);
  const std::vector<uint32_t> partBefore = ReadDots(part, 16, 12);
  ASSERT_EQ(before.size(), 40u * 24u);
  EXPECT_EQ(before[5 * 40 + 7], 0x2A3233u);
  EXPECT_EQ(partBefore[0], before[4 * 40 + 8]);

  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  EXPECT_EQ(ReadDots(graph, 40, 24), before);
  EXPECT_EQ(ReadDots(part, 16, 12), partBefore);
  EXPECT_EQ(ReadDots(noSource, 40, 24), std::vector<uint32_t>(40 * 24, 0u));
  Library_Shutdown();
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
}

// A reset whose device cannot be made again fails: no device is left (the
// software slot is active), nothing of GL stays alive, and the screen keeps
// its size. A mode change that meets it starts the layer afresh.
TEST_F(Gl3LibraryTest, AFailedResetLeavesNoDeviceAndKeepsTheScreenSize) {
  Start(320, 240);
  Gl3Api_FailCreation(Gl3Kind::Texture2D, 0);
  EXPECT_EQ(GraphicsDevice_ResetDevice(1, 400, 300, 32, 0), -1);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
  int w = 0, h = 0;
  Screen_GetSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  Library_Shutdown();

  Start(320, 240);
  Screen_SetRestartGraphicsOnModeChange(0);
  Gl3Api_FailCreation(Gl3Kind::Texture2D, 0);
  ASSERT_EQ(Screen_SetMode(400, 300, 32, 0), 0);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  Screen_GetSize(&w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(ReadDots(-1, 400, 300).size(), 400u * 300u);
}

// Whether window dot `at` of `to` shows source dot `shown` of `from`: the
// one its centre lies on, or either of the two where it lies on their edge
// (a nearest scaling may round either way there).
bool NearestPick(int from, int to, int at, int shown) {
  const double centre = (at + 0.5) * from / to;
  const int nearest = static_cast<int>(centre);
  const double past = centre - nearest;
  return shown == nearest || (past < 1.0 / 64 && shown == nearest - 1) || (past > 63.0 / 64 && shown == nearest + 1);
}

// A window larger than the screen shows each of its dots from the screen
// dot under it, the right way up, at whole and at uneven scales.
TEST_F(Gl3LibraryTest, AScaledWindowShowsEachDotFromTheScreenDotUnderIt) {
  constexpr int kW = 320, kH = 240;
  Start(kW, kH);
  // Every dot of its own colour: the column in red and the top of blue,
  // the row in green.
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(kW, kH, &image), 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y) << 8 |
                         static_cast<uint32_t>(0x40 | x >> 8);
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  const int graph = GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
  BaseImage_Release(&image);
  ASSERT_GE(graph, 0);
  const struct { double x, y; } scales[] = {{1.0, 1.0}, {1.3, 1.3}, {1.5, 1.25}, {1.5, 1.5}, {2.0, 2.0}};
  for (const auto& scale : scales) {
    SCOPED_TRACE(testing::Message() << "scale " << scale.x << " x " << scale.y);
    ASSERT_EQ(Window_SetScaleRate(scale.x, scale.y), 0);
    const int ww = static_cast<int>(kW * scale.x), wh = static_cast<int>(kH * scale.y);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    ASSERT_EQ(Draw2D_Graph(0, 0, graph, 0), 0);
    // The window at its new size, and the same picture in two frames in a
    // row (the drawable may take the new size a frame after the window).
    WindowDots dots, last;
    auto settled = [&](const WindowDots& d) {
      SDL_PumpEvents();  // the window's new size
      const bool same = d.width == ww && d.height == wh && d.dots == last.dots;
      last = d;
      return same;
    };
    ASSERT_TRUE(PresentUntil(settled, &dots)) << "window " << dots.width << " x " << dots.height;
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < wh; ++y)
      for (int x = 0; x < ww; ++x) {
        const uint32_t v = dots.at(x, y);
        const int sx = static_cast<int>(v >> 16 | (v & 0x03) << 8), sy = static_cast<int>(v >> 8 & 0xFF);
        if (((v & 0xFC) != 0x40 || !NearestPick(kW, ww, x, sx) || !NearestPick(kH, wh, y, sy)) && wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    EXPECT_EQ(wrong, 0) << "first at " << firstX << ", " << firstY << ": " << std::hex
                        << (firstX >= 0 ? dots.at(firstX, firstY) : 0);
  }
  ASSERT_EQ(Window_SetScaleRate(1.0, 1.0), 0);
  GraphHandle_Delete(graph);
  // The present's own objects go with the device.
  Library_Shutdown();
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
}

// A present reads no GL state back: the screen quad's state goes through
// the state cache, what the present changes around it is put back as the
// call layer last sent it, and a draw after it finds the cache's record
// (the blend the quad switched off, its viewport, the write masks)
// matching GL. The
// window at twice the screen's size is placed by the quad every frame.
TEST_F(Gl3LibraryTest, APresentReadsNoStateBackAndTheWindowShowsTheDrawsAfterIt) {
  Start(320, 240);
  ASSERT_EQ(Window_SetScaleRate(2.0, 2.0), 0);
  Screen_SetClearColor(0x20, 0x80, 0xC0);
  ASSERT_EQ(Screen_Clear(), 0);
  DrawState_SetBlendMode(DrawBlend::Alpha, 128);
  ASSERT_EQ(Draw2D_BoxFilled(10, 10, 50, 50, 0xFFFFFF), 0);
  WindowDots dots, last;
  auto first = [&](const WindowDots& d) {
    SDL_PumpEvents();  // the window's new size
    const bool same = d.width == 640 && d.height == 480 && d.dots == last.dots && d.at(400, 400) == 0x2080C0 &&
                      d.at(60, 60) != 0x2080C0;
    last = d;
    return same;
  };
  ASSERT_TRUE(PresentUntil(first, &dots));
  ASSERT_FALSE(Gl3Backend_DrawsIntoWindow());
  const uint32_t blended = dots.at(60, 60);
  EXPECT_NE(blended, 0xFFFFFFu);

  const int before = Gl3Backend_Api()->ReadBackCount();
  ASSERT_EQ(Screen_Present(), 0);
  // Neither the quad nor what is kept around the placing (the draw
  // framebuffer, the scissor and the write masks, as the call layer last
  // sent them) is read back.
  EXPECT_EQ(Gl3Backend_Api()->ReadBackCount() - before, 0);

  // The same box after the present blends as the one before it did, and
  // lands where it was drawn.
  ASSERT_EQ(Draw2D_BoxFilled(100, 10, 140, 50, 0xFFFFFF), 0);
  auto second = [](const WindowDots& d) { return d.width == 640 && d.at(240, 60) != 0x2080C0; };
  ASSERT_TRUE(PresentUntil(second, &dots));
  EXPECT_EQ(dots.at(240, 60), blended);
  EXPECT_EQ(dots.at(200, 20), blended);
  EXPECT_EQ(dots.at(279, 99), blended);
  EXPECT_EQ(dots.at(280, 100), 0x2080C0u);
  EXPECT_EQ(dots.at(199, 19), 0x2080C0u);
  EXPECT_EQ(dots.at(60, 60), blended);
  ASSERT_EQ(Window_SetScaleRate(1.0, 1.0), 0);
}

}  // namespace
}  // namespace zorbe_test
