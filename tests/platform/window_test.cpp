/*
 * Drives the window back end through its common interface and checks what comes out. SDL events
 * pushed into SDL's own queue are read back through pollEvent as the program's window events, so
 * translation of keys, text, wheel, mouse, touch and activation is tested without a user. The
 * driver variable has to be set before start, because SDL reads it when video starts up, and each
 * start is paired with a stop. The start-up rules are checked in forked children, whose changed
 * environment cannot leak into the other tests.
 */
#include "platform/window.h"

#include <SDL.h>
#include <SDL_shape.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::WindowEvent;
using platform::WindowEventType;

TEST(WindowDepthTest, TwentyFourBitsInFourBytesCountAsThirtyTwo) {
  EXPECT_EQ(platform::countedDepth(24, 4), 32);
  // Only the padded form is raised: 24 bits in 3 bytes stay 24.
  EXPECT_EQ(platform::countedDepth(24, 3), 24);
  EXPECT_EQ(platform::countedDepth(32, 4), 32);
  EXPECT_EQ(platform::countedDepth(16, 2), 16);
  EXPECT_EQ(platform::countedDepth(8, 1), 8);
}

// The SDL back end on SDL's dummy video driver: no display needed.
class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(w.start());
    platform::WindowCreateInfo info;
    info.titleUtf8 = "test";
    info.clientWidth = 320;
    info.clientHeight = 240;
    ASSERT_TRUE(w.create(info));
    // Creating the window may queue events of its own; they are thrown away so that a test sees
    // just what it pushes.
    Drain();
  }
  void TearDown() override { w.stop(); }
  std::vector<WindowEvent> Drain() {
    std::vector<WindowEvent> out;
    WindowEvent e;
    while (w.pollEvent(&e)) out.push_back(e);
    return out;
  }
  // Empties the whole queue, so events of other types are lost, not left for a later call.
  std::vector<WindowEvent> Only(WindowEventType t) {
    std::vector<WindowEvent> out;
    for (const WindowEvent& e : Drain())
      if (e.type == t) out.push_back(e);
    return out;
  }
  void PushKey(SDL_Scancode s, SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // Addresses the event to the fixture's window, as SDL does with real key events.
    e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(w.nativeHandle()));
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = s;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    // SDL copies the event into its queue, so the local may go out of scope.
    SDL_PushEvent(&e);
  }
  void PushWheel(int y, float precise, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.preciseY = precise;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
  }
  platform::WindowBackend& w = platform::realWindowBackend();
};

TEST_F(SdlWindowTest, DummyDesktopCountsAsThirtyTwoBits) {
  EXPECT_EQ(w.driverName(), "dummy");
  EXPECT_EQ(w.desktopBitsPerPixel(), 32);
  platform::Rect r;
  EXPECT_TRUE(w.displayBounds(0, &r));
  EXPECT_GT(r.width(), 0);
  EXPECT_TRUE(w.exists());
  EXPECT_EQ(w.clientRect().width(), 320);
  w.setClientSize(400, 300);
  EXPECT_EQ(w.clientRect().height(), 300);
}

TEST_F(SdlWindowTest, ControlCharactersComeFromKeys) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    int unit;  // 0: no character
  };
  // A letter with Ctrl gives its place in the alphabet: V is the 22nd letter, so 22, and A gives
  // 1. The same V without Ctrl, or with Ctrl and Alt together, gives no character from the key
  // event.
  const Case cases[] = {
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8},
      {SDL_SCANCODE_TAB, SDLK_TAB, 0, 9},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27},
      {SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL, 22},
      {SDL_SCANCODE_A, SDLK_a, KMOD_RCTRL, 1},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 3},
      {SDL_SCANCODE_B, SDLK_b, KMOD_LCTRL, 2},
      {SDL_SCANCODE_V, SDLK_v, 0, 0},
      {SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL | KMOD_LALT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scancode);
    PushKey(c.scancode, c.sym, c.mod);
    std::vector<WindowEvent> got = Drain();
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0].type, WindowEventType::KeyDown);
    EXPECT_EQ(got[0].scancode, c.scancode);
    if (c.unit) {
      // The order matters: the key press comes first and its character directly after it, with
      // nothing else queued.
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[1].type, WindowEventType::Char);
      EXPECT_EQ(got[1].unit, c.unit);
    } else {
      EXPECT_EQ(got.size(), 1u);
    }
  }
}

TEST_F(SdlWindowTest, TextBecomesUtf16Units) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // One, three and four UTF-8 bytes become four units, since the last character lies above 0xFFFF
  // and needs a surrogate pair. For 0x1F600, less 0x10000 is 0xF600; its upper ten bits give
  // 0xD800 + 0x3D = 0xD83D, its lower ten 0xDC00 + 0x200 = 0xDE00.
  std::strcpy(e.text.text, "a\xE3\x81\x82\xF0\x9F\x98\x80");  // a, あ, an emoji
  SDL_PushEvent(&e);
  std::vector<WindowEvent> got = Only(WindowEventType::Char);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].unit, u'a');
  EXPECT_EQ(got[1].unit, 0x3042);
  EXPECT_EQ(got[2].unit, 0xD83D);
  EXPECT_EQ(got[3].unit, 0xDE00);
}

TEST_F(SdlWindowTest, WheelIs120PerNotchAwayFromTheUser) {
  struct Case {
    int y;
    float precise;
    bool flipped;
    int delta;
  };
  // The precise amount counts when there is one, so half a notch gives 60 although y is 0. With a
  // precise amount of 0 the whole y is used: 2 gives 240. A flipped direction turns the sign, so
  // -3 becomes 360.
  const Case cases[] = {{1, 1.0f, false, 120}, {-1, -1.0f, false, -120}, {1, 1.0f, true, -120},
                        {0, 0.5f, false, 60},  {2, 0.0f, false, 240},    {-3, -3.0f, true, 360}};
  for (const Case& c : cases) {
    PushWheel(c.y, c.precise, c.flipped);
    std::vector<WindowEvent> got = Only(WindowEventType::MouseWheel);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].delta, c.delta) << c.y << " " << c.precise;
  }
}

TEST_F(SdlWindowTest, MouseButtonsAndTouch) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  // SDL numbers this button 5, while the program's event is expected to carry 4.
  e.button.button = SDL_BUTTON_X2;
  e.button.x = 5;
  e.button.y = 6;
  SDL_PushEvent(&e);
  std::vector<WindowEvent> got = Only(WindowEventType::MouseButton);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].button, 4);
  // The event's state field was left zero, so the press has to be told from the event type.
  EXPECT_TRUE(got[0].down);
  EXPECT_EQ(got[0].x, 5);

  SDL_Event t{};
  t.type = SDL_FINGERUP;
  t.tfinger.touchId = 3;
  t.tfinger.fingerId = 9;
  t.tfinger.x = 0.25f;
  SDL_PushEvent(&t);
  got = Only(WindowEventType::Touch);
  ASSERT_EQ(got.size(), 1u);
  // The id reported is the finger's (9), not the touch device's (3), and the position stays the
  // fraction that SDL gives.
  EXPECT_EQ(got[0].touchId, 9);
  EXPECT_EQ(got[0].touchPhase, platform::TouchPhase::Up);
  EXPECT_FLOAT_EQ(got[0].fx, 0.25f);
}

TEST_F(SdlWindowTest, ActivationCountsMinimisedAsInactive) {
  SDL_Window* win = static_cast<SDL_Window*>(w.nativeHandle());
  auto push = [&](Uint8 ev) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    e.window.windowID = SDL_GetWindowID(win);
    SDL_PushEvent(&e);
  };
  // Each of the four changes yields one event carrying both flags as they stand by then. Regaining
  // focus while still minimised therefore shows active and minimized together, and only the
  // restore clears the second.
  push(SDL_WINDOWEVENT_FOCUS_LOST);
  push(SDL_WINDOWEVENT_MINIMIZED);
  push(SDL_WINDOWEVENT_FOCUS_GAINED);
  push(SDL_WINDOWEVENT_RESTORED);
  std::vector<WindowEvent> got = Only(WindowEventType::Activation);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FALSE(got[0].active);
  EXPECT_TRUE(got[1].minimized);
  EXPECT_TRUE(got[2].active);
  EXPECT_TRUE(got[2].minimized);
  EXPECT_TRUE(got[3].active);
  EXPECT_FALSE(got[3].minimized);
}

TEST_F(SdlWindowTest, PostedCloseAndQuitArriveAsClose) {
  // A close asked for by the program and SDL's quit event must look the same to the reader, one
  // Close each.
  w.postClose();
  EXPECT_EQ(Only(WindowEventType::Close).size(), 1u);
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  EXPECT_EQ(Only(WindowEventType::Close).size(), 1u);
}

TEST_F(SdlWindowTest, ClipboardRoundTrip) {
  if (!w.setClipboardText("z\xE3\x81\x82")) GTEST_SKIP() << "no clipboard on this driver";
  std::string text;
  ASSERT_TRUE(w.clipboardText(&text));
  EXPECT_EQ(text, "z\xE3\x81\x82");
}

TEST_F(SdlWindowTest, ProgramCursorsAndIcon) {
  std::vector<uint32_t> px(16 * 16, 0xFF00FF00u);
  w.setIcon(px.data(), 16, 16);
  int id = w.createCursor(px.data(), 16, 16, 1, 1);
  // An id of 0 means no cursor was made, which is allowed here; setCursor(0) below is called
  // whether or not one was. Nothing is asserted about the picture, so the test shows only that the
  // calls run through.
  if (id != 0) {
    w.setCursor(id);
    w.freeCursor(id);
  }
  w.setCursor(0);
  w.showCursor(false);
  w.showCursor(true);
}

// Without a display SDL would fall back on its invisible offscreen driver;
// the back end refuses it and says why, unless that driver was asked for by
// name. Each case runs in a child with its own environment.
TEST(SdlWindowStartTest, TheOffscreenDriverIsTakenOnlyWhenAskedFor) {
  struct Case {
    const char* driver;  // SDL_VIDEODRIVER, or null for none
    const char* expect;  // "refused" or "offscreen"
  };
  for (const Case& c : {Case{nullptr, "refused"}, Case{"offscreen", "offscreen"}}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // With both display variables gone, the child finds no desktop even when the tests run on
      // one.
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      if (c.driver) {
        setenv("SDL_VIDEODRIVER", c.driver, 1);
      } else {
        unsetenv("SDL_VIDEODRIVER");
      }
      platform::WindowBackend& w = platform::realWindowBackend();
      const bool started = w.start();
      // The driver's name and the failure text are fetched before stop, while the back end still
      // has the state of this start.
      const std::string driver = started ? w.driverName() : "";
      const std::string why = w.startFailure();
      w.stop();
      // The exit code tells the parent which check failed: 1 for a named driver not taken, 2 for a
      // silent offscreen start, 3 for a refusal without the expected reason.
      if (std::strcmp(c.expect, "offscreen") == 0) _exit(started && driver == "offscreen" ? 0 : 1);
      // A machine without a display may still have a real driver (a console
      // one); what must never happen is a silent start on the offscreen one.
      if (started) _exit(driver == "offscreen" ? 2 : 0);
      _exit(why.find("no display") != std::string::npos ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is settled before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (c.driver ? c.driver : "no driver named");
  }
}

}  // namespace

namespace {

// The compositor request is what SDL reads when it makes the window.
TEST(SdlCompositorTest, CreationCarriesTheBypassRequest) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::WindowBackend& w = platform::realWindowBackend();
  ASSERT_TRUE(w.start());
  // True comes first so that the second window has to overwrite the "1" with "0"; SDL keeps a hint
  // until it is set again.
  for (bool bypass : {true, false}) {
    platform::WindowCreateInfo info;
    info.clientWidth = 64;
    info.clientHeight = 48;
    info.bypassCompositor = bypass;
    ASSERT_TRUE(w.create(info));
    const char* hint = SDL_GetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR);
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(hint, bypass ? "1" : "0");
    w.destroy();
  }
  w.stop();
}

// A partly transparent window: made shaped where the video driver has
// shaped windows, else a plain one that refuses shapes (the library then
// falls back); bad masks are refused either way.
TEST(SdlShapeTest, ShapedWindowsOrAPlainStandIn) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::WindowBackend& w = platform::realWindowBackend();
  ASSERT_TRUE(w.start());
  platform::WindowCreateInfo info;
  info.clientWidth = 8;
  info.clientHeight = 4;
  info.shaped = true;
  ASSERT_TRUE(w.create(info)) << "a window is made either way";
  ASSERT_TRUE(w.exists());
  // One entry for each of the 8 x 4 pixels, with the first made fully transparent so that the mask
  // has something to cut out.
  std::vector<uint32_t> mask(32, 0xFF000000u);
  mask[0] = 0;
  const bool shaped = SDL_IsShapedWindow(static_cast<SDL_Window*>(w.nativeHandle()));
  // The right answer depends on the driver, so SDL is asked which kind of window was made, and
  // setShape has to agree. The null mask and the zero width below fail for either kind.
  EXPECT_EQ(w.setShape(mask.data(), 8, 4, 128), shaped);
  EXPECT_FALSE(w.setShape(nullptr, 8, 4, 128));
  EXPECT_FALSE(w.setShape(mask.data(), 0, 4, 128));
  w.destroy();
  // The same valid mask as before, so the refusal can only be due to the destroyed window.
  EXPECT_FALSE(w.setShape(mask.data(), 8, 4, 128)) << "no window";
  EXPECT_FALSE(w.setOpacity(0.5f)) << "no window";
  w.stop();
}

}  // namespace
