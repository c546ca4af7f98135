// What the GL 2.1 present gives the window: the screen drawn straight into
// its framebuffer when the frame is shown dot for dot (the shape of a partly
// transparent window: tests/support/gpu_library_cases.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/base/window.h"
#include "lib/graphics/device.h"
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
  Gl2Api_ClearRecorded();
  Gl2Api_SetRecording(true);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawArrays"), 0) << "the present copies nothing";
  // Nor does it set any state of its own: the next frame's draws find
  // what the last ones left, and send none of it again.
  for (const char* call : {"glViewport", "glPolygonMode", "glBindFramebuffer", "glBlendFuncSeparate"})
    EXPECT_EQ(Gl2Api_RecordedCount(call), 0) << call << " at the present";
  Draw2D_BoxFilled(300, 230, 320, 240, 0x00FF80);
  GraphicsDevice_FlushBatch(0);
  Gl2Api_SetRecording(false);
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawArrays"), 1);
  for (const char* call : {"glViewport", "glPolygonMode", "glBindFramebuffer", "glBlendFuncSeparate"})
    EXPECT_EQ(Gl2Api_RecordedCount(call), 0) << call << " sent again after the present";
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
  ScopedLibrarySwitch off{"ZORBE_GL2_NO_DIRECT", "1"};
  Start(320, 240);
  EXPECT_FALSE(Gl2Backend_DrawsIntoWindow());
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_FALSE(Gl2Backend_DrawsIntoWindow());
}

// What a present and a clipped draw read back of GL's state: nothing. The
// call layer keeps what it sent (the framebuffer bound for drawing, the
// scissor), so neither the present's own draws nor what it puts back after
// them ask GL; and a box blended after a present draws exactly as the same
// box before it (the state the present changed is sent again).
struct Gl2ReadBackRow {
  const char* name;
  bool direct;   // the screen may be drawn straight into the window
  double scale;  // the window's scale
  bool layered;  // a partly transparent window (its shape read from the frame)
};

class Gl2ReadBackTest : public Gl2LibraryTest, public ::testing::WithParamInterface<Gl2ReadBackRow> {
 protected:
  void TearDown() override {
    Window_SetUseLayered(0);
    Screen_State().noWaitVBlank = 0;
    Gl2LibraryTest::TearDown();
  }
};

TEST_P(Gl2ReadBackTest, APresentAndAClippedDrawReadNoStateBack) {
  const Gl2ReadBackRow& row = GetParam();
  ScopedLibrarySwitch path{"ZORBE_GL2_NO_DIRECT", row.direct ? nullptr : "1"};
  Window_SetUseLayered(row.layered ? 1 : 0);
  Start(320, 240);
  Screen_State().noWaitVBlank = 1;
  ASSERT_EQ(Window_SetScaleRate(row.scale, row.scale), 0);
  Screen_SetClearColor(0x20, 0x80, 0xC0);
  ASSERT_EQ(Screen_Clear(), 0);
  DrawState_SetBlendMode(DrawBlend::Alpha, 128);
  ASSERT_EQ(Draw2D_BoxFilled(10, 10, 50, 50, 0xFFFFFF), 0);
  // The first present settles the window (its size, the screen's place).
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(Screen_Present(), 0);
  // (A layered window's screen goes where its driver's swap lets it.)
  if (!row.layered) {
    EXPECT_EQ(Gl2Backend_DrawsIntoWindow(), row.direct && row.scale == 1.0);
  }

  const int beforePresent = Gl2Backend_Api()->ReadBackCount();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(Gl2Backend_Api()->ReadBackCount() - beforePresent, 0) << "GL state read back by the present";

  // The same box after the present blends as the one before it did.
  ASSERT_EQ(Draw2D_BoxFilled(100, 10, 140, 50, 0xFFFFFF), 0);
  const std::vector<uint32_t> dots = ReadDots(-1, 320, 240);
  ASSERT_EQ(dots.size(), 320u * 240u);
  const auto at = [&](int x, int y) { return dots[static_cast<size_t>(y * 320 + x)]; };
  EXPECT_NE(at(30, 30), 0x2080C0u);
  EXPECT_NE(at(30, 30), 0xFFFFFFu);
  int differing = 0;
  for (int y = 9; y <= 50; ++y)
    for (int x = 9; x <= 50; ++x) differing += at(x, y) != at(x + 90, y) ? 1 : 0;
  EXPECT_EQ(differing, 0) << "dots of the box after the present unlike the one before it";

  // A draw under a damage clip asks GL for nothing either.
  const GraphRect clip{0, 0, 160, 120};
  ASSERT_EQ(Screen_SetDamageClip(kScreenBack, &clip), 0);
  const int beforeDraw = Gl2Backend_Api()->ReadBackCount();
  ASSERT_EQ(Draw2D_BoxFilled(60, 60, 200, 200, 0x00FF00), 0);
  GraphicsDevice_FlushBatch(0);
  EXPECT_EQ(Gl2Backend_Api()->ReadBackCount() - beforeDraw, 0) << "GL state read back by a clipped draw";
  ASSERT_EQ(Screen_SetDamageClip(kScreenBack, nullptr), 0);
  const std::vector<uint32_t> clipped = ReadDots(-1, 320, 240);
  EXPECT_NE(clipped[static_cast<size_t>(119 * 320 + 159)], 0x2080C0u) << "inside the clip: drawn";
  EXPECT_EQ(clipped[static_cast<size_t>(120 * 320 + 160)], 0x2080C0u) << "outside the clip: as it was";
  DrawState_SetBlendMode(DrawBlend::None, 255);
  ASSERT_EQ(Window_SetScaleRate(1.0, 1.0), 0);
}

INSTANTIATE_TEST_SUITE_P(Presents, Gl2ReadBackTest,
                         ::testing::Values(Gl2ReadBackRow{"IntoTheWindow", true, 1.0, false},
                                           Gl2ReadBackRow{"ThroughTheTexture", false, 1.0, false},
                                           Gl2ReadBackRow{"Scaled", true, 2.0, false},
                                           Gl2ReadBackRow{"Layered", true, 1.0, true}),
                         [](const ::testing::TestParamInfo<Gl2ReadBackRow>& info) { return info.param.name; });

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
