// What the GL 2.1 present gives the window: the screen drawn straight into
// its framebuffer when the frame is shown dot for dot (the shape of a partly
// transparent window: tests/support/gpu_library_cases.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/base/window.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/vertical_blank.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/fake_clock.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// The window's framebuffer as GL holds it: 0x00RRGGBB, rows from GL's
// bottom.
std::vector<uint32_t> WindowRowsBottomUp(int w, int h) {
  std::vector<uint32_t> dots(static_cast<size_t>(w) * static_cast<size_t>(h));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, dots.data());
  for (uint32_t& d : dots) d &= 0xFFFFFFu;
  Gl2Backend_ForgetGlState();
  return dots;
}

// Shown dot for dot, the screen is drawn straight into the window's
// framebuffer, the right way up: the present copies nothing, reads and
// clears reach the window, and what takes the screen otherwise (a copy out
// of it) takes it back to its texture, picture and all, until the next
// present shows it dot for dot again.
TEST_F(Gl2LibraryTest, ShownDotForDotTheScreenIsDrawnStraightIntoTheWindow) {
  Start(320, 240);
  ASSERT_TRUE(Gl2Backend_DrawsIntoWindow()) << "the offscreen window keeps its picture and has the screen's size";
  Screen_SetClearColor(0x20, 0x40, 0x60);
  ASSERT_EQ(Screen_Clear(), 0);
  Draw2D_BoxFilled(0, 0, 320, 10, 0xFF8000);
  Draw2D_BoxFilled(300, 230, 320, 240, 0x00FF80);
  const GraphRect corner{0, 200, 40, 240};
  ASSERT_EQ(Screen_ClearRect(&corner), 0);
  const std::vector<uint32_t> read = ReadDots(-1, 320, 240);
  ASSERT_EQ(read.size(), 320u * 240u);
  const auto at = [](const std::vector<uint32_t>& d, int x, int y) { return d[static_cast<size_t>(y * 320 + x)]; };
  EXPECT_EQ(at(read, 0, 0), 0xFF8000u);
  EXPECT_EQ(at(read, 319, 9), 0xFF8000u);
  EXPECT_EQ(at(read, 0, 10), 0x204060u);
  EXPECT_EQ(at(read, 300, 230), 0x00FF80u);
  EXPECT_EQ(at(read, 299, 239), 0x204060u);
  Draw2D_BoxFilled(0, 200, 40, 240, 0xFFFFFF);
  ASSERT_EQ(Screen_ClearRect(&corner), 0);
  EXPECT_EQ(ReadDots(-1, 40, 240)[239 * 40], 0x204060u) << "the rectangle cleared is the one asked for";
  // The window's own rows: the screen's top row is GL's last.
  Gl2Api_SetRecording(true);
  ASSERT_EQ(Screen_Present(), 0);
  Gl2Api_SetRecording(false);
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawArrays"), 0) << "the present copies nothing";
  const std::vector<uint32_t> window = WindowRowsBottomUp(320, 240);
  EXPECT_EQ(window[static_cast<size_t>(239 * 320)], 0xFF8000u);
  EXPECT_EQ(window[static_cast<size_t>(0 * 320 + 300)], 0x00FF80u);
  // A copy out of the screen takes it back to its texture, picture and all.
  const int graph = GraphHandle_CreateRenderTarget(320, 240, 0);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(Screen_CopyToGraph(0, 0, 320, 240, graph), 0);
  EXPECT_FALSE(Gl2Backend_DrawsIntoWindow());
  const std::vector<uint32_t> copied = ReadDots(graph, 320, 240);
  ASSERT_EQ(copied.size(), 320u * 240u);
  EXPECT_EQ(at(copied, 0, 0), 0xFF8000u);
  EXPECT_EQ(at(copied, 300, 230), 0x00FF80u);
  EXPECT_EQ(ReadDots(-1, 320, 240), read);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_TRUE(Gl2Backend_DrawsIntoWindow()) << "shown dot for dot again";
  EXPECT_EQ(ReadDots(-1, 320, 240), read);
  GraphHandle_Delete(graph);
}

TEST_F(Gl2LibraryTest, WithoutTheDirectPathTheScreenStaysInItsTexture) {
  ScopedEnv off{"ZORBE_GL2_NO_DIRECT", "1"};
  Start(320, 240);
  EXPECT_FALSE(Gl2Backend_DrawsIntoWindow());
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_FALSE(Gl2Backend_DrawsIntoWindow());
}

// Blanks that come at once, each noted with whether the layered window had
// its shape from a frame by then.
class CountingBlanks final : public VBlankSource {
 public:
  bool open() override { return true; }
  void close() override {}
  void waitForBlankBegin() override { shapedAtWait.push_back(Window_GetLayeredMethod() != kLayeredNone); }
  bool inBlank() override { return true; }
  std::vector<bool> shapedAtWait;
};

class Gl2PresentBlankTest : public Gl2LibraryTest {
 protected:
  void SetUp() override {
    Gl2LibraryTest::SetUp();
    VBlank_SetSource(&blanks);
  }
  void TearDown() override {
    Window_SetRunWhileInactive(0);
    Window_SetUseLayered(0);
    Gl2LibraryTest::TearDown();
    VBlank_SetSource(nullptr);
  }
  CountingBlanks blanks;
};

// While the library draws its picture for the inactive window, a swap that
// came back at once is paced by the vertical blank; presents that do not
// wait, and a library without that picture, are not.
TEST_F(Gl2PresentBlankTest, ASwapThatDidNotWaitIsPacedWhileThePauseImageIsDrawn) {
  Start(64, 48);
  FakeClock frozen;  // the swap takes no time on it
  struct Row {
    const char* what;
    int drawingPauseImage, noWait;
    size_t waits;
  };
  const Row rows[] = {
      {"drawing the pause image", 1, 0, 1}, {"not drawing it", 0, 0, 0}, {"presents that do not wait", 1, 1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Window_SetRunWhileInactive(row.drawingPauseImage);
    Screen_State().noWaitVBlank = row.noWait;
    blanks.shapedAtWait.clear();
    ASSERT_EQ(Screen_Present(), 0);
    EXPECT_EQ(blanks.shapedAtWait.size(), row.waits);
  }
  Screen_State().noWaitVBlank = 0;
}

// A partly transparent window takes its shape from the frame after the
// vertical blank, when presents wait for it.
TEST_F(Gl2PresentBlankTest, TheLayeredPresentWaitsForTheBlankBeforeReadingTheFrame) {
  Window_SetUseLayered(1);
  Start(64, 48);
  Window_SetRunWhileInactive(0);
  ASSERT_EQ(Window_GetLayeredMethod(), kLayeredNone);
  blanks.shapedAtWait.clear();  // the start measured the refresh period
  Draw2D_BoxFilled(0, 0, 32, 48, 0xFFFFFF);
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_NE(Window_GetLayeredMethod(), kLayeredNone) << "the frame reached the window's shape";
  ASSERT_EQ(blanks.shapedAtWait.size(), 1u);
  EXPECT_FALSE(blanks.shapedAtWait[0]) << "the wait came before the frame was read";
}

}  // namespace
}  // namespace zorbe_test
