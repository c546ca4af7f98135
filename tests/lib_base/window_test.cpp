#include "lib/base/window_internal.h"

#include <gtest/gtest.h>

#include "tests/lib_base/library_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

TEST(WindowSizingTest, KeepsTheScreenAspect) {
  struct Case {
    const char* what;
    int edge;
    int proposedW, proposedH;
    int wantW, wantH;
  };
  // 640 x 480 screen, a frame of 8 x 28, a display wide enough.
  const Case cases[] = {
      {"corner, width drives", kSizeBottomRight, 1000, 500, 1000, 750},
      {"corner, height drives", kSizeBottomRight, 700, 600, 800, 600},
      {"bottom edge", kSizeBottom, 900, 600, 800, 600},
      {"right edge", kSizeRight, 320, 900, 320, 240},
      {"below 16 dots", kSizeBottomRight, 5, 5, 21, 16},
      {"below 16 dots on an edge", kSizeRight, 10, 480, 21, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Rect proposed{100, 100, 100 + c.proposedW + 8, 100 + c.proposedH + 28};
    SizingResult r = Window_KeepAspect(proposed, c.edge, 8, 28, 640, 480, 3840, 2160);
    EXPECT_EQ(r.rect.width() - 8, c.wantW);
    EXPECT_EQ(r.rect.height() - 28, c.wantH);
    EXPECT_DOUBLE_EQ(r.scale, double(c.wantW) / 640);
    // The scale reproduces the client size.
    EXPECT_EQ(static_cast<int>(640 * r.scale + 1e-7), c.wantW);
  }
}

TEST(WindowSizingTest, KeepsTheEdgeOppositeTheDraggedOne) {
  struct Case {
    int edge;
    bool keepsLeft, keepsTop;
  };
  const Case cases[] = {
      {kSizeLeft, false, true},       {kSizeRight, true, true},       {kSizeTop, true, false},
      {kSizeBottom, true, true},      {kSizeTopLeft, false, false},   {kSizeTopRight, true, false},
      {kSizeBottomLeft, false, true}, {kSizeBottomRight, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    platform::Rect proposed{100, 200, 100 + 1000, 200 + 500};
    SizingResult r = Window_KeepAspect(proposed, c.edge, 0, 0, 640, 480, 3840, 2160);
    if (c.keepsLeft)
      EXPECT_EQ(r.rect.left, 100);
    else
      EXPECT_EQ(r.rect.right, 1100);
    if (c.keepsTop)
      EXPECT_EQ(r.rect.top, 200);
    else
      EXPECT_EQ(r.rect.bottom, 700);
  }
}

TEST(WindowSizingTest, ProposedSizeIsLimitedByTheDisplay) {
  platform::Rect proposed{0, 0, 5000, 3000};
  SizingResult r = Window_KeepAspect(proposed, kSizeRight, 0, 0, 640, 480, 1280, 1024);
  EXPECT_EQ(r.rect.width(), 1280);
  EXPECT_EQ(r.rect.height(), 960);
}

TEST(WindowFilterTest, CharacterFilter) {
  struct Case {
    int in, out;
  };
  const Case cases[] = {{2, -1},  {22, 22}, {8, 8},     {9, 9},           {13, 13},         {27, 27},
                        {1, 1},   {3, 3},   {16, 16},   {24, 24},         {10, 13},         {0, -1},
                        {31, -1}, {32, 32}, {'A', 'A'}, {0x3042, 0x3042}, {0xD83D, 0xD83D}, {7, -1}};
  for (const Case& c : cases) EXPECT_EQ(Window_FilterChar(c.in), c.out) << c.in;
}

TEST(WindowStyleTest, PresetsAndScaleSettings) {
  Window_ResetAll();
  EXPECT_EQ(Window_SetStyleMode(12), -1);
  EXPECT_EQ(Window_State().stylePreset, 0);
  EXPECT_EQ(Window_SetStyleMode(-1), -1);
  EXPECT_EQ(Window_SetStyleMode(4), 0);
  EXPECT_EQ(Window_GetStylePreset(4).style, 0x80080000u);
  EXPECT_EQ(Window_GetStylePreset(8).show, 3);
  platform::WindowStyle s = Window_FrameStyleFor(0, 1, 0);
  EXPECT_TRUE(s.bordered);
  EXPECT_FALSE(s.resizable);
  s = Window_FrameStyleFor(4, 1, 1);
  EXPECT_FALSE(s.bordered);  // the engine's borderless window
  EXPECT_TRUE(s.toolWindow);
  EXPECT_TRUE(s.resizable);
  EXPECT_TRUE(Window_FrameStyleFor(8, 1, 0).maximized);
  s = Window_FrameStyleFor(0, 0, 1);
  EXPECT_TRUE(s.fullScreen);
  EXPECT_TRUE(s.topmost);

  double x, y;
  Window_SetScaleRate(2.0, 0);
  Window_GetScaleRate(&x, &y);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(y, 2.0);
  Window_SetScaleRate(-1, -1);
  Window_GetScaleRate(&x, &y);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, 1.0);
  Window_ResetAll();
}

TEST(WindowWheelTest, SignChangeRestartsTheSum) {
  Window_ResetAll();
  platform::WindowEvent e;
  e.type = platform::WindowEventType::MouseWheel;
  for (int d : {120, 120, -120}) {
    e.delta = d;
    Window_HandleEvent(e);
  }
  EXPECT_EQ(Window_State().wheelAccum, -120);
  EXPECT_EQ(Window_GetMouseWheelRotation(0), -1);
  EXPECT_EQ(Window_GetMouseWheelRotation(1), -1);
  EXPECT_EQ(Window_GetMouseWheelRotation(0), 0);
  // Fine wheels add up to notches; the rest stays after a clearing read.
  for (int d : {60, 60, 60}) {
    e.delta = d;
    Window_HandleEvent(e);
  }
  EXPECT_EQ(Window_GetMouseWheelRotation(1), 1);
  EXPECT_EQ(Window_State().wheelAccum, 60);
  Window_ResetAll();
}

class WindowTest : public LibraryTest {};

TEST_F(WindowTest, CreatedCentredWithTheScaledClientSizeAndShiftJisTitle) {
  Window_SetCaption("\x83\x5d\x83\x8b\x83\x78" /* ゾルベ */);
  Window_SetScaleRate(1.5, 1.5);
  Start();
  EXPECT_EQ(events.title, "ゾルベ");
  EXPECT_EQ(events.created.clientWidth, 960);
  EXPECT_EQ(events.created.clientHeight, 720);
  // Centred with its frame on the 1920 x 1080 display.
  EXPECT_EQ(events.created.x, (1920 - (960 + 8)) / 2 + 4);
  EXPECT_EQ(events.created.y, (1080 - (720 + 28)) / 2 + 24);
  EXPECT_TRUE(events.created.style.bordered);
  EXPECT_EQ(events.iconWidth, 32);
  EXPECT_TRUE(events.cursorVisible);
  EXPECT_EQ(Window_GetWindowModeFlag(), 1);
}

TEST_F(WindowTest, FullScreenHidesTheCursor) {
  ChangeWindowMode(0);
  Start();
  EXPECT_TRUE(events.created.style.fullScreen);
  EXPECT_EQ(events.created.clientWidth, 640);
  EXPECT_FALSE(events.cursorVisible);
  // Back to window mode: the frame and the cursor return.
  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_FALSE(events.style.fullScreen);
  EXPECT_TRUE(events.style.bordered);
  EXPECT_TRUE(events.cursorVisible);
}

// Asked to, the library makes the window hidden and shows it only when the
// program's first frame goes into it (never an empty window while the game
// loads), in window mode and in full screen alike: not as that frame's
// present begins, but when the present is about to put the drawn frame on
// the screen (or once the present is over, where it did not get so far).
// Otherwise the window is shown as it is made.
TEST_F(WindowTest, ShownWithTheFirstFrameWhenAskedOtherwiseAtOnce) {
  struct Case {
    int showWithFirstFrame;
    int windowMode;
    bool visibleAtStart;
  };
  for (const Case c : {Case{1, 1, false}, Case{1, 0, false}, Case{0, 1, true}, Case{0, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "with first frame " << c.showWithFirstFrame << " window " << c.windowMode);
    Window_SetShowWithFirstFrame(c.showWithFirstFrame);
    ChangeWindowMode(c.windowMode);
    events.showCount = 0;
    Start();
    EXPECT_EQ(events.created.visible, c.visibleAtStart);
    EXPECT_EQ(events.showCount > 0, c.visibleAtStart);
    const int shownBefore = events.showCount;
    Window_ShowBeforeFrame();  // a present of the library's own: not the first frame
    EXPECT_EQ(events.showCount, shownBefore);
    Window_ShowForFirstFrame();
    EXPECT_EQ(events.showCount, shownBefore) << "the frame is not drawn yet";
    Window_ShowBeforeFrame();
    EXPECT_EQ(events.showCount, c.visibleAtStart ? shownBefore : 1);
    Window_ShowForFirstFrame();
    Window_ShowBeforeFrame();
    EXPECT_EQ(events.showCount, c.visibleAtStart ? shownBefore : 1);
    Library_Shutdown();
  }
  Window_SetShowWithFirstFrame(0);
}

TEST_F(WindowTest, ChangeWindowModeBeforeTheWindowOnlyStoresTheFlag) {
  EXPECT_EQ(ChangeWindowMode(0), 0);
  EXPECT_EQ(Window_GetWindowModeFlag(), 0);
  EXPECT_EQ(events.createCount, 0);
  EXPECT_EQ(ChangeWindowMode(0), 0);
}

TEST_F(WindowTest, ResizingKeepsTheAspectAndSetsTheScale) {
  Window_SetResizable(1, 1);
  Start();
  platform::Rect c = events.client;
  platform::WindowEvent e;
  e.type = platform::WindowEventType::Resized;
  e.width = 1000;
  e.height = 500;
  events.client.right = c.left + 1000;
  events.client.bottom = c.top + 500;
  events.push(e);
  Frame();
  EXPECT_EQ(events.client.width(), 1000);
  EXPECT_EQ(events.client.height(), 750);
  double x, y;
  Window_GetScaleRate(&x, &y);
  EXPECT_DOUBLE_EQ(x, 1000.0 / 640);
  // Only the height changed: it drives.
  e.width = 1000;
  e.height = 600;
  events.client.bottom = events.client.top + 600;
  events.push(e);
  Frame();
  EXPECT_EQ(events.client.width(), 800);
  EXPECT_EQ(events.client.height(), 600);
}

TEST_F(WindowTest, FixedSizeWindowReturnsToItsSize) {
  Start();
  platform::WindowEvent e;
  e.type = platform::WindowEventType::Resized;
  e.width = 700;
  e.height = 300;
  events.client.right = events.client.left + 700;
  events.client.bottom = events.client.top + 300;
  events.push(e);
  Frame();
  EXPECT_EQ(events.client.width(), 640);
  EXPECT_EQ(events.client.height(), 480);
}

TEST_F(WindowTest, ARefusedSizeIsNotAskedForever) {
  Window_SetScaleRate(3.0, 3.0);
  Start();
  // The window manager keeps the window at 1900 x 1000.
  platform::WindowEvent e;
  e.type = platform::WindowEventType::Resized;
  e.width = 1900;
  e.height = 1000;
  for (int i = 0; i < 10; ++i) {
    events.client.right = events.client.left + 1900;
    events.client.bottom = events.client.top + 1000;
    events.push(e);
    Frame();
  }
  EXPECT_LE(events.sizeRequests.size(), 4u);
}

TEST_F(WindowTest, PositionsConvertToDrawScreen) {
  Window_SetScaleRate(2.0, 0);
  Start();
  platform::Rect c = events.client;
  int x = c.left + 100, y = c.top + 51;
  Window_ScreenToDrawPos(&x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);
  // The window moved: the conversion follows.
  platform::WindowEvent m;
  m.type = platform::WindowEventType::Moved;
  m.x = 10;
  m.y = 20;
  events.push(m);
  Frame();
  x = 10 + 300;
  y = 20 + 300;
  Window_ScreenToDrawPos(&x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 150);
  platform::WindowEvent mv;
  mv.type = platform::WindowEventType::MouseMove;
  mv.x = 64;
  mv.y = 32;
  events.push(mv);
  Frame();
  Window_GetMousePoint(&x, &y);
  EXPECT_EQ(x, 32);
  EXPECT_EQ(y, 16);
}

// The pointer off the window reads far outside any picture: before it has
// been seen over the window, and after it left (the system's last place for
// it is then at the edge it crossed: at the top edge, where the top menu
// opens). A move, a click or its coming back over the window gives it a
// place again.
TEST_F(WindowTest, ThePointerOffTheWindowIsOverNoPartOfThePicture) {
  Start();
  int x = 0, y = 0;
  Window_GetMousePoint(&x, &y);
  EXPECT_EQ(x, kPointerAway) << "not seen over the window yet";
  EXPECT_EQ(y, kPointerAway);
  const auto push = [&](platform::WindowEventType type, int px = 0, int py = 0) {
    platform::WindowEvent e;
    e.type = type;
    e.x = px;
    e.y = py;
    events.push(e);
    Frame();
    Window_GetMousePoint(&x, &y);
  };
  push(platform::WindowEventType::MouseMove, 300, 0);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 0);
  push(platform::WindowEventType::PointerLeft);
  EXPECT_EQ(x, kPointerAway) << "left over the top edge";
  EXPECT_EQ(y, kPointerAway);
  push(platform::WindowEventType::PointerEntered);
  EXPECT_EQ(x, 300) << "back where the system last had it";
  EXPECT_EQ(y, 0);
  push(platform::WindowEventType::PointerLeft);
  push(platform::WindowEventType::MouseMove, 40, 50);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
}

TEST_F(WindowTest, MaximizedWindowCentresTheScaledScreen) {
  Start();
  events.client = platform::Rect{0, 0, 1921, 1081};
  platform::WindowEvent e;
  e.type = platform::WindowEventType::Maximized;
  events.push(e);
  Frame();
  double x, y;
  Window_GetScaleRate(&x, &y);
  EXPECT_DOUBLE_EQ(x, std::min(1920.0 / 640, 1080.0 / 480));
  // Margins of (1921 - 1440) / 2 and (1081 - 1080) / 2 around the screen.
  int px = 466, py = 451;
  Window_ClientToDrawPos(&px, &py);
  EXPECT_EQ(px, 100);
  EXPECT_EQ(py, 200);
}

TEST_F(WindowTest, CursorFollowsTheWish) {
  Start();
  Window_SetMouseCursorVisible(0);
  EXPECT_FALSE(events.cursorVisible);
  events.cursorVisible = true;  // someone else showed it
  Window_SetMouseCursorVisible(-1);
  EXPECT_FALSE(events.cursorVisible);
  Window_SetMouseCursorVisible(1);
  EXPECT_TRUE(events.cursorVisible);
}

TEST_F(WindowTest, ClipboardTakesTheBufferSize) {
  Start();
  EXPECT_EQ(Clipboard_GetText(nullptr, 0), -1);
  ASSERT_EQ(Clipboard_SetText(u"AB\U0001F600C"), 0);
  EXPECT_EQ(events.clipboard,
            "AB\xF0\x9F\x98\x80"
            "C");
  EXPECT_EQ(Clipboard_GetText(nullptr, 0), (5 + 1) * 2 + 1);
  char16_t big[16];
  EXPECT_EQ(Clipboard_GetText(big, sizeof big), 0);
  EXPECT_EQ(std::u16string(big), u"AB\U0001F600C");
  // A small buffer gets what fits, terminated, never half a pair.
  char16_t small[4] = {1, 1, 1, 1};
  EXPECT_EQ(Clipboard_GetText(small, sizeof small), 0);
  EXPECT_EQ(std::u16string(small), u"AB");
  char16_t one[1] = {1};
  EXPECT_EQ(Clipboard_GetText(one, 1), -1);
}

TEST_F(WindowTest, KeysAndCharactersReachTheRing) {
  Start();
  events.pushKey(76 /* SDL Delete */, true);
  events.pushChar(2);   // Ctrl+B: dropped
  events.pushChar(22);  // Ctrl+V
  events.pushChar(10);  // LF becomes CR
  events.pushChar(u'x');
  Frame();
  char16_t c[2];
  std::u16string got;
  while (InputString_GetChar(c, 1) == 1) got += c[0];
  EXPECT_EQ(got, std::u16string(u"\x10\x16\x0dx"));
}

TEST_F(WindowTest, TouchFrameHoldsSixteenPoints) {
  Start();
  for (int i = 0; i < 20; ++i) {
    platform::WindowEvent t;
    t.type = platform::WindowEventType::Touch;
    t.touchDevice = 1;
    t.touchId = 100 + i;
    t.fx = 0.5f;
    t.fy = 0.25f;
    t.touchPhase = platform::TouchPhase::Down;
    events.push(t);
  }
  Frame();
  TouchFrame frame;
  Input_GetTouchFrame(&frame);
  EXPECT_EQ(frame.count, kMaxTouchPoints);
  EXPECT_EQ(frame.points[0].id, 100);
  EXPECT_EQ(frame.points[0].x, 320);
  EXPECT_EQ(frame.points[0].y, 120);
  // The first finger stands in for the mouse.
  int x = 0, y = 0;
  Input_GetMousePosition(&x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(Input_GetMouseButtonBits() & 1, 1);
  // It is lifted: the next finger takes over.
  platform::WindowEvent up;
  up.type = platform::WindowEventType::Touch;
  up.touchDevice = 1;
  up.touchId = 100;
  up.touchPhase = platform::TouchPhase::Up;
  events.push(up);
  Frame();
  Input_GetTouchFrame(&frame);
  EXPECT_EQ(frame.count, kMaxTouchPoints);
  EXPECT_EQ(frame.points[0].id, 101);
}

TEST_F(WindowTest, DesktopDepthChangeClosesOnlyFor24Or8Bits) {
  Start();
  platform::WindowEvent d;
  d.type = platform::WindowEventType::DisplayChange;
  d.bitsPerPixel = 16;
  events.push(d);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(Window_State().closePosted, 0);
  d.bitsPerPixel = 24;
  events.push(d);
  Frame();
  EXPECT_EQ(Window_State().closePosted, 1);
  EXPECT_EQ(Frame(), -1);
}

int g_presents = 0;
int CountPresent() { return ++g_presents; }

TEST_F(WindowTest, PaintShowsTheClearColourUntilAScreenPresents) {
  Window_SetClearColor(0x102030);
  Start();
  EXPECT_EQ(events.fillColour, 0x102030u);
  int fills = events.fills;
  platform::WindowEvent p;
  p.type = platform::WindowEventType::Paint;
  events.push(p);
  Frame();
  EXPECT_EQ(events.fills, fills + 1);
  // With a screen module the paint presents, at most once per 64 ms.
  ScreenHooks hooks{};
  hooks.present = CountPresent;
  Window_SetScreenHooks(&hooks);
  g_presents = 0;
  events.push(p);
  events.push(p);
  Frame();
  EXPECT_EQ(g_presents, 1);
  EXPECT_EQ(Pump_State().redrawPending, 1);
  EXPECT_EQ(events.fills, fills + 1);
  Window_SetScreenHooks(nullptr);
}

}  // namespace
}  // namespace zorbe_test

namespace zorbe_test {
namespace {

using namespace DaDor;

class WindowServicesTest : public LibraryTest {};

// Composition off before start makes the window with the compositor's
// stand-aside request; on again is handed to the window system too.
TEST_F(WindowServicesTest, DesktopCompositionOffReachesTheWindow) {
  EXPECT_EQ(Window_EnableDesktopComposition(0), 0);
  Start();
  EXPECT_TRUE(events.created.bypassCompositor);
  EXPECT_EQ(Window_IsDesktopCompositionOff(), 1);
  Window_EnableDesktopComposition(1);
  EXPECT_FALSE(events.compositorBypass);
  EXPECT_EQ(Window_IsDesktopCompositionOff(), 0);
}

TEST_F(WindowServicesTest, DesktopCompositionStaysOnByDefault) {
  Start();
  EXPECT_FALSE(events.created.bypassCompositor);
}

TEST_F(WindowServicesTest, QueriesOfTheRunningWindow) {
  EXPECT_EQ(Window_GetMainHwnd(), nullptr);
  Window_SetRunWhileInactive(1);
  Start();
  EXPECT_NE(Window_GetMainHwnd(), nullptr);
  EXPECT_EQ(Window_GetTargetHwnd(), Window_GetMainHwnd());
  EXPECT_EQ(Window_IsDrawingPauseImage(), 1);
  int x = -1, y = -1, w = 0, h = 0;
  EXPECT_EQ(Window_GetDisplayRect(&x, &y, &w, &h), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  // A window in window mode, with the frame a window manager gives it
  // (4, 24, 4, 4), keeps its client area inside what is left of the usable
  // area (a panel's rows already taken off by the display's bounds).
  events.display = platform::Rect{0, 0, 1280, 690};
  EXPECT_EQ(Window_GetWindowModeClientArea(&x, &y, &w, &h), 0);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 24);
  EXPECT_EQ(w, 1280 - 8);
  EXPECT_EQ(h, 690 - 28);
  EXPECT_EQ(Window_IsClosePosted(), 0);
  Window_RequestClose();
  EXPECT_EQ(Window_IsClosePosted(), 1);
}

// The scale, style and resizable setters put a moved window back in the
// middle of its display; an unchanged setting changes nothing.
TEST_F(WindowServicesTest, SettersCentreTheWindowAgain) {
  Start();
  const int centredX = (1920 - (640 + 8)) / 2 + 4;
  auto movedAway = [this] {
    events.client = platform::Rect{10, 30, 10 + events.client.width(), 30 + events.client.height()};
  };
  movedAway();
  Window_SetScaleRate(2.0, 2.0);
  EXPECT_EQ(events.client.left, (1920 - (1280 + 8)) / 2 + 4);
  EXPECT_EQ(events.client.width(), 1280);
  Window_SetScaleRate(1.0, 1.0);
  movedAway();
  Window_SetStyleMode(0);
  EXPECT_EQ(events.client.left, centredX);
  movedAway();
  Window_SetResizable(1, 1);
  EXPECT_EQ(events.client.left, centredX);
  movedAway();
  Window_SetResizable(1, 1);  // unchanged
  EXPECT_EQ(events.client.left, 10);
}

TEST_F(WindowServicesTest, FileDropAcceptanceIsAppliedToTheWindow) {
  Window_SetDragAcceptFiles(1);
  EXPECT_EQ(events.dropSettings, 0);  // no window yet
  Start();
  EXPECT_TRUE(events.dropsAccepted);
  Window_SetDragAcceptFiles(0);
  EXPECT_FALSE(events.dropsAccepted);
}

}  // namespace
}  // namespace zorbe_test
