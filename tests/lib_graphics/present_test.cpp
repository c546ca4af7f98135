// Presenting the software back screen into the window (dot for dot, scaled,
// letterboxed in full screen, black fill after a display change), the
// automatic present of the front screen, the software vertical blank,
// clearing, reading dots, mapping image data and the software device reset.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/base/system.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/present.h"
#include "lib/graphics/test_pattern.h"
#include "lib/image/base_image.h"
#include "platform/present.h"
#include "platform/sdl/present_fast.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/area_average.h"

namespace DaDor {
namespace {

using zorbe_test::GraphicsLibraryTest;
using PresentTest = GraphicsLibraryTest;

uint32_t Argb(uint32_t rgb) { return 0xFF000000u | rgb; }

TEST_F(PresentTest, RefusedOutsideARunningLibrary) {
  EXPECT_EQ(Screen_Present(), -1);
  StartWith(640, 480, 32);
  EXPECT_EQ(Screen_Present(), 0);
  System_SetEndRequest();
  EXPECT_EQ(Screen_Present(), -1);
  System_ClearEndRequest();
  EXPECT_EQ(Screen_IsPresenting(), 0);
}

// A window made hidden for the first frame is shown by that frame's
// present once the frame is copied into the client area and before it is
// shown, with the frame as it stands in the client area given to the show
// (the window appears with its picture in it, never empty); a present that
// gets nowhere leaves that to the call after it, and the presents before
// the first frame show nothing.
TEST_F(PresentTest, TheFirstFrameShowsTheWindowOnceItIsDrawn) {
  Window_SetShowWithFirstFrame(1);
  StartWith(640, 480, 32);
  Window_SetShowWithFirstFrame(0);
  ASSERT_EQ(events.showCount, 0);
  std::vector<std::string> atShow;
  std::vector<uint32_t> clientAtShow;
  events.onShow = [&] {
    for (const auto& c : present.calls) atShow.push_back(c.op);
    atShow.push_back(present.ends ? "ended" : "not ended");
    for (uint32_t d : present.dots) clientAtShow.push_back(d & 0xFFFFFF);
  };
  ASSERT_EQ(Graphics_DrawTestPattern(), 0);
  ASSERT_EQ(Screen_Present(), 0);  // the library's own: no window yet
  EXPECT_EQ(events.showCount, 0);
  present.calls.clear();
  present.ends = 0;
  present.noWindow = true;  // this first frame's present gets nowhere
  Window_ShowForFirstFrame();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(events.showCount, 0);
  present.noWindow = false;
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(events.showCount, 1);
  EXPECT_EQ(atShow, (std::vector<std::string>{"begin", "copy", "not ended"}));
  EXPECT_EQ(events.showPictureWidth, 640);
  EXPECT_EQ(events.showPictureHeight, 480);
  EXPECT_TRUE(events.showPicture == clientAtShow) << "the window is shown with the frame in it";
  Window_ShowBeforeFrame();
  EXPECT_EQ(events.showCount, 1);
  events.onShow = nullptr;
}

// The picture the window appears with is the client area as the present
// leaves it: a larger client area (a maximised window) has the frame centred
// with black around it, a 16-bit screen's frame is given in 0x00RRGGBB, a
// window smaller than the screen has each dot's area averaged.
struct FirstPictureCase {
  int bits, clientW, clientH;
  double scale = 1.0;
};
class FirstPictureTest : public GraphicsLibraryTest, public ::testing::WithParamInterface<FirstPictureCase> {};

TEST_P(FirstPictureTest, TheFirstPictureIsTheClientAreaAsPresented) {
  const FirstPictureCase& row = GetParam();
  Window_SetShowWithFirstFrame(1);
  Window_SetScaleRate(row.scale, row.scale);
  StartWith(640, 480, row.bits);
  Window_SetShowWithFirstFrame(0);
  present.Resize(row.clientW, row.clientH, 0xFF00FF00u);
  std::vector<uint32_t> clientAtShow;
  events.onShow = [&] {
    for (uint32_t d : present.dots) clientAtShow.push_back(d & 0xFFFFFF);
  };
  ASSERT_EQ(Graphics_DrawTestPattern(), 0);
  Window_ShowForFirstFrame();
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(events.showCount, 1);
  ASSERT_EQ(events.showPictureWidth, row.clientW);
  ASSERT_EQ(events.showPictureHeight, row.clientH);
  // A 16-bit frame's channels are widened to 8 bits as the system's blit
  // widens them, which may differ from the stand-in's widening by a step.
  const int step = row.bits == 16 ? 8 : 0;
  ASSERT_EQ(events.showPicture.size(), clientAtShow.size());
  int far = 0;
  for (size_t i = 0; i < clientAtShow.size(); ++i)
    for (int shift : {0, 8, 16})
      far += std::abs(static_cast<int>((events.showPicture[i] >> shift) & 0xFF) -
                      static_cast<int>((clientAtShow[i] >> shift) & 0xFF)) > step;
  EXPECT_EQ(far, 0) << "the window is shown with the frame as presented";
  if (row.clientW > 640) {
    EXPECT_EQ(events.showPicture[0], 0u) << "black around the frame";
  }
  events.onShow = nullptr;
  Window_SetScaleRate(1.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Clients, FirstPictureTest,
                         ::testing::Values(FirstPictureCase{32, 800, 600}, FirstPictureCase{16, 640, 480},
                                           FirstPictureCase{32, 512, 384, 0.8}));

TEST_F(PresentTest, WindowAtScaleOneCopiesDotForDot) {
  StartWith(640, 480, 32);
  ASSERT_EQ(Graphics_DrawTestPattern(), 0);
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Count("fill"), 0);
  const auto* copy = present.Last("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->rect.left, 0);
  EXPECT_EQ(copy->rect.top, 0);
  EXPECT_EQ(copy->rect.right, 640);
  EXPECT_EQ(copy->rect.bottom, 480);
  EXPECT_EQ(copy->image.pixels, GraphicsLayer.mainScreen->image);  // in place
  EXPECT_EQ(present.ends, 1);
  for (int y : {0, 1, 100, 359, 360, 479})
    for (int x : {0, 1, 79, 80, 320, 638, 639})
      EXPECT_EQ(present.Shown(x, y), Argb(Graphics_TestPatternColor(x, y, 640, 480))) << x << "," << y;
}

// The software back screen takes a frame of its own size in place (a
// program then needs no full-screen graph of its own beside it): the frame
// drawn there is what the window shows, the present leaves it as it was,
// and the screen counts as kept until something draws into it again.
TEST_F(PresentTest, TheSoftwareBackScreenTakesFramesInPlace) {
  StartWith(640, 480, 32);
  EXPECT_TRUE(Screen_TakesFrameInPlace(640, 480));
  EXPECT_FALSE(Screen_TakesFrameInPlace(641, 480)) << "a frame of another size";
  EXPECT_FALSE(Screen_TakesFrameInPlace(0, 0));
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  ASSERT_EQ(Draw2D_BoxFilled(10, 20, 110, 70, 0x00C08040u), 0);
  present.calls.clear();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 640, 480, nullptr), 0);
  EXPECT_EQ(present.Shown(10, 20), Argb(0xC08040));
  EXPECT_EQ(present.Shown(109, 69), Argb(0xC08040));
  EXPECT_EQ(present.Shown(110, 70), Argb(0));
  EXPECT_TRUE(Screen_BackScreenKept()) << "the software present only reads the screen";
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  EXPECT_FALSE(Screen_BackScreenKept()) << "drawn into since the present";
}

// A frame placed inside a larger back screen (a letterbox the program
// places itself): the margins around it are black again at each whole
// present, whatever was drawn there, and draws after the present go where
// they went before it, not into the back screen at their own size.
TEST_F(PresentTest, AFramePlacedInALargerBackScreenKeepsItsMarginsAndTheCallersTarget) {
  StartWith(640, 480, 32);
  const int frame = GraphHandle_CreateRenderTarget(320, 180, 0);
  ASSERT_GE(frame, 0);
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  ASSERT_EQ(Draw2D_BoxFilled(0, 0, 640, 480, 0x00FF0000u), 0);  // stale dots everywhere
  ASSERT_EQ(DrawState_SetTarget(frame), 0);
  ASSERT_EQ(Draw2D_BoxFilled(0, 0, 320, 180, 0x0000FF00u), 0);
  ASSERT_EQ(Screen_PresentGraph(frame, 160, 150, 320, 180, nullptr), 0);
  EXPECT_EQ(DrawState_GetTarget(), frame) << "the caller's target";
  struct Dot {
    int x, y;
    uint32_t rgb;
  };
  for (const Dot& d : {Dot{0, 0, 0}, Dot{639, 479, 0}, Dot{159, 200, 0}, Dot{480, 200, 0}, Dot{300, 149, 0},
                       Dot{300, 330, 0}, Dot{160, 150, 0x00FF00}, Dot{479, 329, 0x00FF00}})
    EXPECT_EQ(present.Shown(d.x, d.y), Argb(d.rgb)) << d.x << ", " << d.y;
}

TEST_F(PresentTest, WindowAtScaleTwoStretches) {
  present.Resize(1280, 960);
  StartWith(640, 480, 32);
  Window_SetScaleRate(2.0, 2.0);
  Graphics_DrawTestPattern();
  ASSERT_EQ(Screen_Present(), 0);
  const auto* copy = present.Last("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->rect.right, 1280);
  EXPECT_EQ(copy->rect.bottom, 960);
  EXPECT_EQ(present.Shown(161, 3), Argb(Graphics_TestPatternColor(80, 1, 640, 480)));
}

// The copy reads the screen with its real row length; a width that is not
// a multiple of 4 or 8 dots is described as it is.
TEST_F(PresentTest, OddWidthsArePresentedWithTheRealPitch) {
  struct Case {
    int width, bits;
  };
  for (const Case c : {Case{101, 16}, Case{101, 32}, Case{100, 16}, Case{637, 16}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bits);
    Library_Shutdown();
    Screen_ResetAll();
    present.Resize(c.width, 60);
    StartWith(c.width, 60, c.bits);
    ASSERT_EQ(Graphics_DrawTestPattern(), 0);
    present.calls.clear();
    ASSERT_EQ(Screen_Present(), 0);
    const auto* copy = present.Last("copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->image.width, c.width);
    EXPECT_EQ(copy->image.pitch, GraphicsLayer.mainScreen->base->pitch);
    EXPECT_EQ(copy->image.bitsPerPixel, c.bits);
    for (int y : {0, 1, 30, 59})
      for (int x = 0; x < c.width; x += 7) {
        uint32_t want = Graphics_TestPatternColor(x, y, c.width, 60);
        uint32_t got = present.Shown(x, y);
        if (c.bits == 16) {  // compare at 5:6:5 precision
          want &= 0xF8FCF8;
          got &= 0xF8FCF8;
        }
        ASSERT_EQ(got & 0xFFFFFF, want) << x << "," << y;
      }
  }
}

TEST_F(PresentTest, FullScreenDesktopModeIsLetterboxedAfterTenBlackFills) {
  present.Resize(1920, 1080, 0xFF777777u);
  StartWith(640, 480, 32, true);
  ASSERT_EQ(Screen_State().blackFillCountdown, 10);
  Graphics_DrawTestPattern();
  for (int i = 0; i < 11; ++i) {
    present.calls.clear();
    ASSERT_EQ(Screen_Present(), 0);
    bool whole = false;
    for (const auto& call : present.calls)
      if (call.op == "fill" && call.rect.left == 0 && call.rect.top == 0 && call.rect.right == 1920 &&
          call.rect.bottom == 1080)
        whole = true;
    EXPECT_EQ(whole, i < 10) << i;
  }
  const auto* copy = present.Last("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->rect.left, 240);
  EXPECT_EQ(copy->rect.top, 0);
  EXPECT_EQ(copy->rect.right, 1680);
  EXPECT_EQ(copy->rect.bottom, 1080);
  EXPECT_EQ(present.Shown(239, 500), 0xFF000000u);  // bars
  EXPECT_EQ(present.Shown(1680, 500), 0xFF000000u);
  EXPECT_EQ(present.Shown(240, 500), Argb(0xFF0000));  // the frame
  EXPECT_EQ(present.Shown(243, 500), Argb(Graphics_TestPatternColor(1, 222, 640, 480)));
}

// The window layer's mouse positions in full screen go through the
// letterbox into screen dots.
TEST_F(PresentTest, FullScreenClientPositionsMapThroughTheLetterbox) {
  StartWith(640, 480, 32, true);
  struct Case {
    int x, y, sx, sy;
  };
  for (const Case c : {Case{240, 0, 0, 0}, Case{960, 540, 320, 240}, Case{1679, 1079, 639, 479}}) {
    int x = c.x, y = c.y;
    ASSERT_EQ(Window_ClientToDrawPos(&x, &y), 0);
    EXPECT_EQ(x, c.sx) << c.x;
    EXPECT_EQ(y, c.sy) << c.y;
  }
}

TEST_F(PresentTest, FullScreenNativeModeCopiesAtTheOrigin) {
  Screen_SelectFullScreenMode(kFullScreenNative);
  StartWith(640, 480, 32, true);
  EXPECT_EQ(Screen_State().currentFullMode, kFullScreenNative);
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  const auto* copy = present.Last("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->rect.right, 640);
  EXPECT_EQ(copy->rect.bottom, 480);
}

// A client area of another aspect (a maximised window) shows the picture
// centred with black round it, where the window layer maps the mouse.
TEST_F(PresentTest, LargerClientAreaIsLetterboxed) {
  present.Resize(800, 480, 0xFF777777u);
  StartWith(640, 480, 32);
  Graphics_DrawTestPattern();
  ASSERT_EQ(Screen_Present(), 0);
  const auto* copy = present.Last("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->rect.left, 80);
  EXPECT_EQ(copy->rect.right, 720);
  EXPECT_EQ(present.Shown(79, 10), 0xFF000000u);
  EXPECT_EQ(present.Shown(720, 10), 0xFF000000u);
  EXPECT_EQ(present.Shown(80, 10), Argb(0xFF0000));
  EXPECT_EQ(present.Shown(81, 10), Argb(0xFFFFFF));
}

TEST_F(PresentTest, NoWindowShowsNothing) {
  StartWith(640, 480, 32);
  present.noWindow = true;
  present.calls.clear();
  EXPECT_EQ(Screen_Present(), 0);
  EXPECT_EQ(present.Count("copy"), 0);
  EXPECT_EQ(present.Count("end"), 0);
}

TEST_F(PresentTest, PaintAsksTheScreenToPresent) {
  StartWith(640, 480, 32);
  DrawState_SetTarget(kScreenBack);  // no front-screen timer
  events.pushActivation(true, false);
  Frame();
  present.calls.clear();
  platform::WindowEvent paint;
  paint.type = platform::WindowEventType::Paint;
  events.push(paint);
  clock.advanceMs(100);
  Frame();
  EXPECT_EQ(present.Count("copy"), 1);
}

// ---------------------------------------------------------------- unchanged frames

// The window shows exactly the back screen, dot for dot.
void ExpectWindowShowsBackScreen(const zorbe_test::FakePresent& present) {
  const MEMIMG& screen = *GraphicsLayer.mainScreen;
  int wrong = 0;
  for (int y = 0; y < screen.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(screen.image) +
                                                        static_cast<size_t>(y) * screen.base->pitch);
    for (int x = 0; x < screen.width; ++x) wrong += present.Shown(x, y) != (0xFF000000u | (row[x] & 0xFFFFFFu));
  }
  EXPECT_EQ(wrong, 0);
}

// With skipping on, a frame that did not change is not presented, a change
// presents only the rectangle around its changed dots, and whatever the
// window is asked to show after its contents were lost (an expose, a new
// client size) is the whole frame. The window always shows the back screen,
// whether the shown frame is compared with a copy kept of it or with the
// window's own dots (whose unused bits differ from the back screen's).
class PresentSkipTest : public GraphicsLibraryTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    present.offerClientDots = GetParam();
    StartWith(640, 480, 32);
    Screen_SetSkipUnchangedPresents(1);
  }
  void TearDown() override {
    Screen_SetSkipUnchangedPresents(0);
    GraphicsLibraryTest::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(ShownFrame, PresentSkipTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ReadInTheWindow" : "KeptCopy";
                         });

TEST_P(PresentSkipTest, UnchangedFramesAreLeftOutAndAChangePresentsItsRectangle) {
  ASSERT_EQ(Graphics_DrawTestPattern(), 0);
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Last("copy")->rect.right, 640);
  ExpectWindowShowsBackScreen(present);

  // The same frame again: nothing at all reaches the window.
  present.calls.clear();
  const PresentSkipCounts before = Screen_GetPresentSkipCounts();
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(present.calls.size(), 1u + 1u);  // the two begins only
  EXPECT_EQ(present.Count("begin"), 2);
  EXPECT_EQ(Screen_GetPresentSkipCounts().unchanged, before.unchanged + 2);

  struct Change {
    const char* what;
    std::vector<platform::Rect> boxes;  // drawn in a colour the pattern lacks
    platform::Rect expected;            // the rectangle presented
  };
  const Change changes[] = {
      {"a caret", {{300, 400, 302, 416}}, {300, 400, 302, 416}},
      {"a corner dot", {{639, 479, 640, 480}}, {639, 479, 640, 480}},
      {"two far places", {{10, 20, 30, 25}, {600, 300, 610, 470}}, {10, 20, 610, 470}},
      {"a whole row", {{0, 5, 640, 6}}, {0, 5, 640, 6}},
      // Rows are passed over eight dots at a time: dots at both edges of
      // such a run, and two inside one.
      {"the last dot of a run", {{7, 30, 8, 31}}, {7, 30, 8, 31}},
      {"the first dot of a run", {{8, 40, 9, 41}}, {8, 40, 9, 41}},
      {"two dots in one run", {{17, 50, 18, 51}, {22, 50, 23, 51}}, {17, 50, 23, 51}},
      {"two dots in neighbouring runs", {{15, 60, 16, 61}, {16, 60, 17, 61}}, {15, 60, 17, 61}},
      {"the last eight dots", {{632, 70, 640, 71}}, {632, 70, 640, 71}},
  };
  uint32_t colour = 0x123457;
  for (const Change& c : changes) {
    for (const platform::Rect& b : c.boxes) ASSERT_EQ(Draw2D_BoxFilled(b.left, b.top, b.right, b.bottom, colour), 0);
    colour += 0x010203;
    present.calls.clear();
    ASSERT_EQ(Screen_Present(), 0);
    ASSERT_EQ(present.Count("copy"), 1) << c.what;
    const platform::Rect r = present.Last("copy")->rect;
    EXPECT_EQ(r.left, c.expected.left) << c.what;
    EXPECT_EQ(r.top, c.expected.top) << c.what;
    EXPECT_EQ(r.right, c.expected.right) << c.what;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    ExpectWindowShowsBackScreen(present);
  }

  // The window asks to be painted twice in a row: the second request is
  // owed (or refused while inactive), and the next present shows the whole
  // frame, changed or not.
  platform::WindowEvent paint;
  paint.type = platform::WindowEventType::Paint;
  Window_HandleEvent(paint);
  present.calls.clear();
  Window_HandleEvent(paint);
  EXPECT_EQ(present.Count("copy"), 0);
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Last("copy")->rect.bottom, 480);

  // An expose: the window's contents are lost, the next present is whole.
  present.Resize(640, 480, 0xFF000000u);
  Screen_ForgetShownFrame();
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Last("copy")->rect.bottom, 480);
  ExpectWindowShowsBackScreen(present);

  // A client area of another size places the frame anew: whole again.
  present.Resize(800, 600, 0xFF000000u);
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(present.Count("copy"), 1);
}

// A frame drawn in part in the back screen (Screen_SetDamageClip) and
// presented with its damage: only the damage is compared with what the
// window shows (a caller that draws outside the damage it gives breaks its
// word: that change is not looked for), and the window gets the rectangle
// of the dots that changed there. Without a damage, or once the window's
// contents are forgotten, the whole frame is compared again.
TEST_P(PresentSkipTest, AFrameDrawnInPartIsComparedInsideItsDamageAlone) {
  ASSERT_EQ(Graphics_DrawTestPattern(), 0);
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 640, 480, nullptr), 0);
  struct Change {
    const char* what;
    GraphRect damage;
  };
  const Change changes[] = {
      {"a damage at the top left", {0, 0, 50, 30}},
      {"a wide one", {10, 100, 630, 300}},
      {"one at the bottom right corner", {600, 470, 640, 480}},
      {"one dot", {333, 222, 334, 223}},
  };
  uint32_t colour = 0x123457;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
    ASSERT_EQ(Screen_SetDamageClip(kScreenBack, &c.damage), 0);
    ASSERT_EQ(Draw2D_BoxFilled(0, 0, 640, 480, colour), 0);  // the clip keeps it to the damage
    ASSERT_EQ(Screen_SetDamageClip(kScreenBack, nullptr), 0);
    colour += 0x010203;
    present.calls.clear();
    ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 640, 480, &c.damage), 0);
    ASSERT_EQ(present.Count("copy"), 1);
    const platform::Rect r = present.Last("copy")->rect;
    EXPECT_EQ(r.left, c.damage.left);
    EXPECT_EQ(r.top, c.damage.top);
    EXPECT_EQ(r.right, c.damage.right);
    EXPECT_EQ(r.bottom, c.damage.bottom);
    ExpectWindowShowsBackScreen(present);
  }
  // A box inside the damage and a dot outside it: the box alone is looked
  // for, and the same frame presented again shows nothing new.
  const GraphRect damage{40, 30, 90, 60};
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  ASSERT_EQ(Draw2D_BoxFilled(50, 40, 60, 50, 0xABCDEF), 0);
  ASSERT_EQ(Draw2D_BoxFilled(500, 400, 501, 401, 0xABCDEF), 0);
  present.calls.clear();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 640, 480, &damage), 0);
  ASSERT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Last("copy")->rect.right, 60);
  EXPECT_EQ(present.Last("copy")->rect.bottom, 50);
  present.calls.clear();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 640, 480, &damage), 0);
  EXPECT_EQ(present.Count("copy"), 0);
  // Without a damage the whole frame is compared: the dot outside is found.
  present.calls.clear();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 640, 480, nullptr), 0);
  ASSERT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Last("copy")->rect.left, 500);
  EXPECT_EQ(present.Last("copy")->rect.bottom, 401);
  ExpectWindowShowsBackScreen(present);
  // Forgotten contents: the whole frame goes, damage or not.
  Screen_ForgetShownFrame();
  present.calls.clear();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 640, 480, &damage), 0);
  ASSERT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Last("copy")->rect.right, 640);
  EXPECT_EQ(present.Last("copy")->rect.bottom, 480);
}

// Off (the library's default), every present shows the whole frame.
TEST_F(PresentTest, WithoutSkippingEveryPresentCopiesTheFrame) {
  StartWith(640, 480, 32);
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(present.Count("copy"), 2);
}

// The software present waits for the blank when the start said so; the
// wait cannot change after the start, but the software present can be
// told to leave it out (a start that asked for a device and draws in
// software after all), and to take it up again.
TEST_F(PresentTest, TheSoftwarePresentLeavesItsWaitOutWhenToldAtAnyTime) {
  StartWith(640, 480, 32);  // waiting for the blank: the setting before the start
  EXPECT_EQ(Screen_SetWaitVBlank(0), -1);
  const auto presentTwice = [&] {
    EXPECT_EQ(Screen_Present(), 0);
    const uint64_t before = clock.microseconds();
    EXPECT_EQ(Screen_Present(), 0);  // at once after the last: a whole period to its blank
    return clock.microseconds() - before;
  };
  EXPECT_GE(presentTwice(), 10000u) << "the second present waits for the next blank";
  EXPECT_EQ(Screen_SetSoftwarePresentWait(0), 0);
  EXPECT_EQ(presentTwice(), 0u);
  EXPECT_EQ(Screen_GetWaitVBlank(), 1);  // the setting itself stays
  EXPECT_EQ(Screen_SetSoftwarePresentWait(1), 0);
  EXPECT_GE(presentTwice(), 10000u);
}

// ---------------------------------------------------------------- auto-present timer

TEST_F(PresentTest, FrontScreenTimerPresentsEvery32Ms) {
  StartWith(640, 480, 32);
  events.pushActivation(true, false);
  Frame();
  GraphicsLayer.target[0] = -4;
  ASSERT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-4), 0);  // starts the timer in software mode
  ASSERT_EQ(PresentTimer_IsRunning(), 1);
  present.calls.clear();
  clock.advanceMs(30);
  Frame();
  EXPECT_EQ(present.Count("copy"), 0);
  clock.advanceMs(2);
  Frame();
  EXPECT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(PresentTimer_IsRunning(), 1);  // started again
  clock.advanceMs(32);
  Frame();
  EXPECT_EQ(present.Count("copy"), 2);
  // Leaving the front screen lets the timer die at its next expiry.
  GraphicsLayer.target[0] = -2;
  clock.advanceMs(32);
  Frame();
  EXPECT_EQ(present.Count("copy"), 2);
  EXPECT_EQ(PresentTimer_IsRunning(), 0);
}

TEST_F(PresentTest, TimerDoesNotPresentWhileInactive) {
  StartWith(640, 480, 32);
  Window_SetRunWhileInactive(1);
  events.pushActivation(false, false);
  Frame();
  GraphicsLayer.target[0] = -4;
  PresentTimer_Start();
  present.calls.clear();
  clock.advanceMs(40);
  EXPECT_EQ(PresentTimer_Poll(), 0);
  EXPECT_EQ(present.Count("copy"), 0);
  EXPECT_EQ(PresentTimer_IsRunning(), 1);
}

// ---------------------------------------------------------------- vertical blank

TEST_F(PresentTest, VerticalBlankRunsOnThePlatformClock) {
  display.displays[0].desktop.refreshRate = 50;
  StartWith(640, 480, 32);
  EXPECT_EQ(VBlank_PeriodUs(), 20000);
  const uint64_t t0 = clock.microseconds();
  VBlank_Wait();  // the first wait does not wait
  EXPECT_EQ(clock.microseconds(), t0);
  VBlank_Wait();  // the next blank, one period on
  EXPECT_EQ(clock.microseconds(), t0 + 20000);
  clock.advanceMs(25);  // late: the blank after that
  VBlank_Wait();
  EXPECT_EQ(clock.microseconds(), t0 + 60000);
  clock.advanceMs(18);  // within the last 3 ms of the period: the one after
  VBlank_Wait();
  EXPECT_EQ(clock.microseconds(), t0 + 80000);
  // The engine's own wait answers 0 at once in software mode.
  EXPECT_EQ(Screen_WaitVerticalBlank(1), 0);
  EXPECT_EQ(clock.microseconds(), t0 + 80000);
}

TEST_F(PresentTest, PresentWaitsForTheBlankWhenAsked) {
  StartWith(640, 480, 32);
  const uint64_t t0 = clock.microseconds();
  Screen_Present();
  Screen_Present();
  EXPECT_GE(clock.microseconds(), t0 + 16000);
  Library_Shutdown();
  Screen_ResetAll();
  VBlank_Reset();
  Screen_SetWaitVBlank(0);
  StartWith(640, 480, 32);
  const uint64_t t1 = clock.microseconds();
  Screen_Present();
  Screen_Present();
  EXPECT_EQ(clock.microseconds(), t1);
}

// ---------------------------------------------------------------- clear, dots, map

TEST_F(PresentTest, ClearRectIsClippedToTheTarget) {
  StartWith(64, 48, 32);
  ASSERT_EQ(Screen_SetClearColor(0x12, 0x34, 0x56), 0);
  struct Case {
    GraphRect rect;
    int cleared;  // dots cleared of a 64 x 48 screen
  };
  const Case cases[] = {
      {{-1, 0, 10, 10}, 100},   {{0, -5, 10, 10}, 100}, {{-10, -10, 5, 5}, 25},
      {{60, 40, 100, 100}, 32}, {{10, 10, 10, 20}, 0},  {{-20, 0, -5, 10}, 0},
  };
  for (const Case& c : cases) {
    MemImg_Clear(GraphicsLayer.mainScreen, nullptr, 0xFFFFFF);
    ASSERT_EQ(Screen_ClearRect(&c.rect), 0);
    int cleared = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if ((static_cast<uint32_t>(Screen_GetDotColor(x, y)) & 0xFFFFFF) == 0x123456) ++cleared;
    EXPECT_EQ(cleared, c.cleared) << c.rect.left << "," << c.rect.top;
  }
  MemImg_Clear(GraphicsLayer.mainScreen, nullptr, 0xFFFFFF);
  ASSERT_EQ(Screen_Clear(), 0);
  EXPECT_EQ(Screen_GetDotColor(63, 47) & 0xFFFFFF, 0x123456);
  EXPECT_EQ(Screen_GetDotColor(0, 0) & 0xFFFFFF, 0x123456);
  Screen_SetClearColor(0, 0, 0);
}

TEST_F(PresentTest, DotColourOfTheTarget) {
  StartWith(64, 48, 16);
  PutDot(3, 4, 0xF81F);
  EXPECT_EQ(Screen_GetDotColor(3, 4), 0xF81F);
  EXPECT_EQ(Screen_GetDotColor(64, 0), -1);
  EXPECT_EQ(Screen_GetDotColor(0, 48), -1);
  EXPECT_EQ(Screen_GetDotColor(-1, 0), -1);
  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), -2);
}

TEST_F(PresentTest, MapImageDataPointsIntoTheScreen) {
  StartWith(64, 48, 32);
  BASEIMAGE img;
  GraphRect bad{0, 0, 65, 10};
  EXPECT_EQ(DrawTarget_MapImageData(&bad, &img, -1, 0, 0, 0, 0), -1);
  EXPECT_EQ(DrawTarget_IsMapped(), 0);
  GraphRect empty{5, 5, 5, 10};
  EXPECT_EQ(DrawTarget_MapImageData(&empty, &img, -1, 0, 0, 0, 0), -1);
  GraphRect r{2, 3, 12, 13};
  ASSERT_EQ(DrawTarget_MapImageData(&r, &img, -1, 0, 0, 0, 0), 0);
  EXPECT_EQ(DrawTarget_IsMapped(), 1);
  const MEMIMG* s = GraphicsLayer.mainScreen;
  EXPECT_EQ(img.width, 10);
  EXPECT_EQ(img.height, 10);
  EXPECT_EQ(img.pitch, s->base->pitch);
  EXPECT_EQ(img.data, s->image + 3 * s->base->pitch + 2 * 4);
  EXPECT_EQ(img.format.bytesPerDot, 4);
  EXPECT_EQ(DrawTarget_UnmapImageData(), 0);
  EXPECT_EQ(DrawTarget_IsMapped(), 0);
}

// ---------------------------------------------------------------- device reset

TEST_F(PresentTest, SoftwareDeviceResetStoresTheNewMode) {
  StartWith(640, 480, 32);
  ASSERT_EQ(GraphicsDevice_ResetDevice(1, 800, 600, 16, 0), 0);
  int w, h, bits;
  Screen_GetModeInfo(&w, &h, &bits);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(Graphics_RestoreDevice(), 0);
  Screen_GetModeInfo(&w, &h, &bits);
  EXPECT_EQ(w, 800);
}

TEST_F(PresentTest, SoftwareDeviceResetFailsWhenTheDisplayRefuses) {
  StartWith(640, 480, 32, true);
  display.accept = [](int, const platform::DisplayMode&, bool) { return false; };
  EXPECT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), -1);
}

}  // namespace
}  // namespace DaDor

// ---------------------------------------------------------------- through SDL

namespace DaDor {
namespace {

// The real window, display and present back ends on SDL's offscreen video
// driver (the dummy one where offscreen is missing): the library starts with
// graphics, the test pattern is drawn into the back screen and presented
// ten times, and the window's surface, read back through SDL, shows it.
class PresentSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    oldDriver_ = old ? old : "";
    hadDriver_ = old != nullptr;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Log_SetEnabled(0);
    Window_ResetAll();
    Pump_Reset();
    Screen_ResetAll();
    Present_ResetAll();
    VBlank_Reset();
    platform::setPadSource(&pads_);
    Window_SetClassName(zorbe_test::UniqueClassName().c_str());
    Window_SetRunWhileInactive(1);
    ASSERT_EQ(Graphics_RegisterModule(), 0);
  }
  void TearDown() override {
    Library_Shutdown();
    Graphics_UnregisterModule();
    Screen_ResetAll();
    platform::setPadSource(nullptr);
    Window_ResetAll();
    Pump_Reset();
    if (hadDriver_)
      setenv("SDL_VIDEODRIVER", oldDriver_.c_str(), 1);
    else
      unsetenv("SDL_VIDEODRIVER");
  }
  // Starts (falling back to the dummy driver), draws (the test pattern,
  // and what `draw` adds) and presents 10 frames.
  void StartDrawPresent(const std::function<void()>& draw = {}) {
    if (Library_Startup() != 0) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      ASSERT_EQ(Library_Startup(), 0);
    }
    ASSERT_EQ(Graphics_IsStarted(), 1);
    ASSERT_EQ(Graphics_DrawTestPattern(), 0);
    if (draw) draw();
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(Screen_Present(), 0);
      Library_PumpMessages();
    }
    ASSERT_TRUE(platform::realPresentTarget().readBack(&shown_, &width_, &height_));
    RecordProperty("driver", platform::windowBackend().driverName());
    RecordProperty("surface", std::to_string(width_) + "x" + std::to_string(height_));
  }
  uint32_t Shown(int x, int y) const {
    return shown_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] & 0xFFFFFF;
  }

  zorbe_test::ScriptedPads pads_;
  std::string oldDriver_;
  bool hadDriver_ = false;
  std::vector<uint32_t> shown_;
  int width_ = 0, height_ = 0;
};

TEST_F(PresentSdlTest, WindowShowsThePatternDotForDot) {
  ASSERT_EQ(Screen_SetMode(320, 200, 32, 0), 0);
  StartDrawPresent();
  ASSERT_EQ(width_, 320);
  ASSERT_EQ(height_, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Shown(x, y), Graphics_TestPatternColor(x, y, 320, 200)) << x << "," << y;
}

TEST_F(PresentSdlTest, FullScreenOfAnotherAspectIsLetterboxed) {
  ASSERT_EQ(Screen_SetMode(400, 225, 16, 0), 0);  // 16:9
  ChangeWindowMode(0);
  StartDrawPresent();
  ASSERT_EQ(Screen_CalcFitRect(), 0);
  const ScreenState& s = Screen_State();
  const int fw = s.fitRight - s.fitLeft, fh = s.fitBottom - s.fitTop;
  ASSERT_GT(fw, 0);
  ASSERT_GT(fh, 0);
  ASSERT_GE(width_, s.fitRight);
  ASSERT_GE(height_, s.fitBottom);
  // The display is not 16:9, so there are bars on one axis.
  EXPECT_TRUE(s.fitTop > 0 || s.fitLeft > 0);
  for (int y = 0; y < height_; y += 3)
    for (int x = 0; x < width_; x += 3) {
      const bool inside = x >= s.fitLeft && x < s.fitRight && y >= s.fitTop && y < s.fitBottom;
      uint32_t want = 0;
      if (inside) {
        // Nearest dot, with a dot of leeway at the scaled edges.
        const int sx = (x - s.fitLeft) * 400 / fw, sy = (y - s.fitTop) * 225 / fh;
        want = Graphics_TestPatternColor(sx, sy, 400, 225);
        const bool edge = Graphics_TestPatternColor(std::min(sx + 1, 399), sy, 400, 225) != want ||
                          Graphics_TestPatternColor(sx, std::min(sy + 1, 224), 400, 225) != want ||
                          Graphics_TestPatternColor(std::max(sx - 1, 0), sy, 400, 225) != want ||
                          Graphics_TestPatternColor(sx, std::max(sy - 1, 0), 400, 225) != want;
        if (edge) continue;
      }
      ASSERT_EQ(Shown(x, y) & 0xF8FCF8, want & 0xF8FCF8) << x << "," << y;
    }
}

// The present's own 16-bit conversion and ×1.5 scaling are what the window
// gets (SDL's blit stays for what they do not cover), with the same dots.
TEST_F(PresentSdlTest, SixteenBitAndScaledPresentsTakeTheOwnCopies) {
  ASSERT_EQ(Screen_SetMode(320, 200, 16, 0), 0);
  const long before = platform::presentFastCopies();
  StartDrawPresent();
  ASSERT_EQ(width_, 320);
  EXPECT_GE(platform::presentFastCopies() - before, 10);
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(Shown(x, y) & 0xF8FCF8, Graphics_TestPatternColor(x, y, 320, 200) & 0xF8FCF8) << x << "," << y;
  Library_Shutdown();

  ASSERT_EQ(Screen_SetMode(320, 200, 32, 0), 0);
  Window_SetScaleRate(1.5, 1.5);
  const long scaledBefore = platform::presentFastCopies();
  StartDrawPresent();
  Window_SetScaleRate(1.0, 1.0);
  ASSERT_EQ(width_, 480);
  ASSERT_EQ(height_, 300);
  EXPECT_GE(platform::presentFastCopies() - scaledBefore, 10);
  for (int y = 0; y < 300; y += 5)
    for (int x = 0; x < 480; x += 3)
      ASSERT_EQ(Shown(x, y), Graphics_TestPatternColor(x * 320 / 480, y * 200 / 300, 320, 200)) << x << "," << y;
}

// A window smaller than the screen (a window scaled to fit the display,
// or a full screen on a smaller display) shows each of its dots as the
// mean of the screen's area it covers, within a step: lines of one dot
// stay, fainter, where the nearest dot dropped every fifth row and column
// and with them the thin strokes of small words. 16-bit screens alike.
TEST_F(PresentSdlTest, AWindowSmallerThanTheScreenShowsEachDotAsTheMeanOfItsArea) {
  for (const int bits : {32, 16}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    ASSERT_EQ(Screen_SetMode(320, 200, bits, 0), 0);
    Window_SetScaleRate(0.8, 0.8);
    // One-dot lines across the pattern, white down and dark across.
    StartDrawPresent([] {
      for (int x = 2; x < 320; x += 9) Draw2D_BoxFilled(x, 0, x + 1, 200, 0xFFFFFF);
      for (int y = 3; y < 200; y += 7) Draw2D_BoxFilled(0, y, 320, y + 1, 0x102030);
    });
    Window_SetScaleRate(1.0, 1.0);
    ASSERT_EQ(width_, 256);
    ASSERT_EQ(height_, 160);
    // The screen's dots (a 16-bit one's widened as SDL widens them).
    SDL_PixelFormat* rgb565 = SDL_AllocFormat(SDL_PIXELFORMAT_RGB565);
    ASSERT_NE(rgb565, nullptr);
    std::vector<uint32_t> frame;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const auto dot = static_cast<uint32_t>(Screen_GetDotColor(x, y));
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(dot, rgb565, &r, &g, &b);
        frame.push_back(bits == 16 ? static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b
                                   : dot & 0xFFFFFFu);
      }
    SDL_FreeFormat(rgb565);
    const zorbe_test::AreaMismatch m =
        zorbe_test::CompareWithAreaAverage(shown_, zorbe_test::AreaAveraged(frame, 320, 200, 256, 160), 256, 160, 1);
    EXPECT_EQ(m.count, 0) << "dots more than a step from their area's mean (" << m.first << ", farthest " << m.farthest
                          << ")";
    Library_Shutdown();
  }
}

}  // namespace
}  // namespace DaDor
