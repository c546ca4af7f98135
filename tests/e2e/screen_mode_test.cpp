// End to end: switching between a window and the full screen on every
// renderer (the software renderer, GL 3.3 and GL 2.1 on Mesa's llvmpipe).
// The sample starts straight into the full screen (`--fullscreen`, fresh
// settings, no window manager) and shows its title; F11 on the title and
// in a line of the sample, there and back, keeps the picture: the screen
// after each switch shows what it showed before (the display is as large
// as the game, so the window's size does not change what the screenshot
// holds), the line's text with it, and the program never complains of a
// font handle. A window minimised and restored switches (Alt+Enter) as
// well as one never minimised.
//
// Needs Xvfb, xwd and the X client libraries; skipped without them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/letterbox.h"
#include "tests/e2e/still_picture.h"
#include "tests/e2e/x_windows.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::BandBlocks;
using e2e::BarsBlack;
using e2e::BlocksApart;
using e2e::BlocksOf;
using e2e::Letterbox;
using e2e::Screenshot;
using e2e::TitleDotsInLetterbox;
using e2e::UntilOnDisplay;
using e2e::UntilSettledOnDisplay;

struct ScreenModeRenderer {
  const char* name;
  bool software;                 // -safemode, else the GPU chain with `env`
  std::vector<std::string> env;  // besides the log on stderr and Mesa's suppressions
};
void PrintTo(const ScreenModeRenderer& r, std::ostream* os) { *os << r.name; }

const ScreenModeRenderer kScreenModeRenderers[] = {
    {"software", true, {}},
    {"gl3", false, {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1"}},
    {"gl2", false, {"MESA_GL_VERSION_OVERRIDE=2.1", "ZORBE_GL_ALLOW_SOFTWARE=1"}},
};

constexpr e2e::Key kF11{0xffc8, 87, "F11"};
// The library's line at the end of every screen-mode change.
constexpr const char* kModeChanged = "画面モード変更処理は正常に終了しました";
// What a drawing call says of a font handle that is gone.
constexpr const char* kBadFontHandle = "フォントハンドル値が異常です";

void Prepare(e2e::SampleRun& run, const ScreenModeRenderer& r) {
  run.SafeMode = r.software;
  run.ExtraEnv = r.env;
  run.ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
  run.ExtraEnv.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS);
  // A GL device made again for the new mode unloads Mesa's driver with its
  // last context; what the driver never freed is then reported without a
  // module the suppressions could name. The GL suites check the back
  // ends' own objects; here the leak check stays with the software case.
  if (!r.software) run.ExtraEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
}

using e2e::ChangedDots;
using e2e::StillPicture;
using e2e::TakeStill;

// A switch between the window and the full screen by F11 or Alt+Enter.
enum class SwitchKey { F11, AltEnter };

// Alt+Enter as a key-typing tool makes it: Alt down, Enter down and up,
// Alt up, 12 ms apart (the server holds each event back by its delay), so
// that all four often come within one of the program's frames. Its Enter
// never reaches the game: what it did shows in the screen mode.
void QuickAltEnter(e2e::SampleRun& run) {
  const unsigned alt = run.x.keycode(run.x.dpy, 0xffe9);
  const unsigned enter = run.x.keycode(run.x.dpy, e2e::kEnter.Sym);
  run.x.key(run.x.dpy, alt, 1, 0);
  run.x.key(run.x.dpy, enter, 1, 12);
  run.x.key(run.x.dpy, enter, 0, 12);
  run.x.key(run.x.dpy, alt, 0, 12);
  run.x.sync(run.x.dpy, 0);
}

::testing::AssertionResult PressSwitch(e2e::SampleRun& run, e2e::KeyPlayer& keys, SwitchKey key) {
  if (key == SwitchKey::F11) return keys.Press(kF11);
  keys.Step("press Alt+Enter");
  // Two of the program's frames first, as for every key tap.
  if (!run.WaitFrames(2)) return ::testing::AssertionFailure() << "no frames before Alt+Enter";
  QuickAltEnter(run);
  return ::testing::AssertionSuccess();
}

// The screen shows again what `before` showed (at most a few hundred still
// dots apart: the outline of a turning figure), within `seconds`.
::testing::AssertionResult ShowsAgain(e2e::SampleRun& run, const StillPicture& before, const std::string& shotName,
                                      int seconds = 20) {
  long changed = -1;
  const bool same = run.Until(
      [&](const Screenshot& s) {
        changed = ChangedDots(before, s);
        return changed >= 0 && changed <= 400;
      },
      seconds);
  if (same) return ::testing::AssertionSuccess();
  run.KeepShot(shotName);
  return ::testing::AssertionFailure() << changed << " still dots differ from the picture before (kept in " << shotName
                                       << ")";
}

// The key once more, and the screen-mode change done: the screen shows
// again what `before` showed.
::testing::AssertionResult SwitchKeepsPicture(e2e::SampleRun& run, e2e::KeyPlayer& keys, SwitchKey key,
                                              const StillPicture& before, const std::string& shotName) {
  const int changes = e2e::Count(run.Log(), kModeChanged);
  if (auto pressed = PressSwitch(run, keys, key); !pressed) return pressed;
  if (!run.WaitForCount(kModeChanged, changes + 1, e2e::SampleRun::kPatience))
    return ::testing::AssertionFailure() << "no screen-mode change after the key";
  return ShowsAgain(run, before, shotName);
}

// The program's window seen from another client of the display: found by
// its title (the game's, then its version) among the root window's children, unmapped and mapped again as
// a window manager does when it minimises and restores a window (the
// program's toolkit takes an unmap for a minimise and a map for a restore).
class ProgramWindow {
 public:
  using MapFn = int (*)(void*, unsigned long);

  explicit ProgramWindow(e2e::SampleRun& run) : run_(run), windows_(run) {
    unmap_ = reinterpret_cast<MapFn>(dlsym(run.x.x11, "XUnmapWindow"));
    map_ = reinterpret_cast<MapFn>(dlsym(run.x.x11, "XMapWindow"));
  }
  bool Find() {
    if (!unmap_ || !map_) return false;
    window_ = windows_.Find("zorbe sample");
    return window_ != 0;
  }
  void Minimise() { Send(unmap_); }
  void Restore() { Send(map_); }
  // The keyboard's focus, which a window manager gives the window it
  // restored.
  void Focus() { windows_.Focus(window_); }

 private:
  void Send(MapFn fn) {
    fn(run_.x.dpy, window_);
    run_.x.sync(run_.x.dpy, 0);
  }
  e2e::SampleRun& run_;
  e2e::XWindows windows_;
  unsigned long window_ = 0;
  MapFn unmap_ = nullptr, map_ = nullptr;
};

// The first line's text stands in the message window.
bool LineShown(const Screenshot& s) { return s.Bright(88, 550, 700, 585, 200) > 150; }

class ScreenModeSwitch : public ::testing::TestWithParam<ScreenModeRenderer> {};

TEST_P(ScreenModeSwitch, FromAFullScreenStartTheSwitchesKeepTheTitleAndTheLine) {
  const ScreenModeRenderer& r = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  Prepare(run, r);
  // Straight into the full screen, on fresh settings and a display without
  // a window manager (a kiosk, a console set-up): the title shows.
  run.ExtraArgs = {"--fullscreen"};
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  e2e::KeyPlayer keys(run);
  const std::string shot = std::string("e2e_screen_mode_") + r.name + ".xwd";
  const bool titleShown = run.UntilSettled(e2e::SampleRun::ShowsTitle, e2e::SampleRun::kPatience);
  if (!titleShown) run.KeepShot(shot);
  ASSERT_TRUE(titleShown) << "no title in the full screen\n" << run.Log();

  StillPicture title;
  ASSERT_TRUE(TakeStill(run, &title));
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, title, shot)) << "to a window on the title";
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, title, shot)) << "to the full screen on the title";
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, title, shot)) << "to a window again";
  ASSERT_FALSE(HasFailure()) << run.Log();

  ASSERT_TRUE(run.NewGame(e2e::SampleRun::kPatience)) << run.Log();
  ASSERT_TRUE(run.Until(LineShown, e2e::SampleRun::kPatience)) << run.Log();
  // The reveal runs to its end and the prompt comes up.
  ASSERT_TRUE(run.WaitFrames(300));
  StillPicture line;
  ASSERT_TRUE(TakeStill(run, &line));
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, line, shot)) << "to the full screen in a line";
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, line, shot)) << "back to the window in a line";
  ASSERT_FALSE(HasFailure()) << run.Log();

  // Minimised and restored, the window switches as well.
  ProgramWindow window(run);
  ASSERT_TRUE(window.Find()) << "no window titled \"zorbe sample...\" on the display";
  window.Minimise();
  ASSERT_TRUE(run.Until([&](const Screenshot& s) { return ChangedDots(line, s) > 100000; }, 20)) << "still shown";
  // Some frames go by while it is away (a program that stops while
  // minimised goes on after a few seconds of the clock).
  run.WaitFrames(30, 2);
  window.Restore();
  ASSERT_TRUE(ShowsAgain(run, line, shot)) << "restored";
  window.Focus();
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::AltEnter, line, shot)) << "to the full screen after a restore";
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::AltEnter, line, shot)) << "back to the window";

  EXPECT_FALSE(run.Logged(kBadFontHandle)) << "a font handle was lost";
  EXPECT_FALSE(run.Logged("zorbe: message 2")) << "F11 is no click on the text";
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

// The title (as SampleRun::ShowsTitle sees it) drawn `dy` dots lower.
bool ShowsTitleLowered(const Screenshot& shot, int dy) {
  if (shot.height < 720 + dy) return false;
  const auto frame = [](uint32_t c) {
    return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
  };
  const uint32_t letter = shot.At(400, 100 + dy);
  return Screenshot::R(letter) > 230 && Screenshot::G(letter) > 220 && Screenshot::B(letter) > 180 &&
         frame(shot.At(481, 372 + dy)) && frame(shot.At(481, 612 + dy));
}

// A display taller than the game (1280 x 800) and no window manager: the
// window starts centred, 40 dots down; the full screen shows the picture
// letterboxed in the middle of the display, at the very same place. Nobody
// but the program sizes the window for the full screen and back, so the
// picture is drawn where the window really is: each switch, there and back
// twice, shows the same screen.
TEST_P(ScreenModeSwitch, OnATallerDisplayEverySwitchShowsThePictureInItsPlace) {
  const ScreenModeRenderer& r = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  Prepare(run, r);
  run.ScreenSize = "1280x800x24";
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  e2e::KeyPlayer keys(run);
  const std::string shot = std::string("e2e_screen_mode_taller_") + r.name + ".xwd";
  constexpr int kDown = (800 - 720) / 2;
  // The mouse below the picture in every mode: no button lights.
  run.x.Move(640, 800 - kDown / 2);
  const auto titleInPlace = [](const Screenshot& s) { return ShowsTitleLowered(s, kDown); };
  const bool titleShown = run.UntilSettled(titleInPlace, e2e::SampleRun::kPatience);
  if (!titleShown) run.KeepShot(shot);
  ASSERT_TRUE(titleShown) << "no title in the middle of the display\n" << run.Log();

  StillPicture title;
  ASSERT_TRUE(TakeStill(run, &title));
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, title, shot)) << "to the full screen";
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, title, shot)) << "back to the window";
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, title, shot)) << "to the full screen again";
  EXPECT_TRUE(SwitchKeepsPicture(run, keys, SwitchKey::F11, title, shot)) << "back to the window again";
  EXPECT_TRUE(run.ScreenShows(titleInPlace)) << "the title is not in its place";
  ASSERT_FALSE(HasFailure()) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

// Alt+Enter typed as a key-typing tool types it (12 ms between the events,
// often all within one frame): on the title with the pointer on New game
// it switches to the full screen and starts no game; in a line it switches
// back and the line stays. Its Enter never reaches the game (the input
// trace shows no Enter press).
TEST(ScreenModeKeys, AQuickAltEnterSwitchesAndItsEnterNeverReachesTheGame) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  Prepare(run, kScreenModeRenderers[0]);
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  const std::string enterPress = "zorbe: input key " + std::to_string(e2e::kEnter.Code) + " press";
  // New game (480, 340; 320 x 64) under the pointer.
  run.x.Move(640, 372);
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, e2e::SampleRun::kPatience)) << run.Log();
  const auto altEnter = [&](const char* where) -> ::testing::AssertionResult {
    const int changes = e2e::Count(run.Log(), kModeChanged);
    if (!run.WaitFrames(2)) return ::testing::AssertionFailure() << "no frames " << where;
    QuickAltEnter(run);
    if (!run.WaitForCount(kModeChanged, changes + 1, e2e::SampleRun::kPatience))
      return ::testing::AssertionFailure() << "no screen-mode change " << where;
    // Time for a press the game took to show what it did.
    if (!run.WaitFrames(60)) return ::testing::AssertionFailure() << "no frames after the switch " << where;
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(altEnter("on the title")) << run.Log();
  EXPECT_EQ(e2e::CountMessages(run.Log()), 0) << "the Enter started a new game";
  EXPECT_TRUE(run.ScreenShows(e2e::SampleRun::ShowsTitle)) << "the title went";
  EXPECT_FALSE(run.Logged(enterPress)) << "the Enter reached the game";
  ASSERT_FALSE(HasFailure()) << run.Log();

  ASSERT_TRUE(run.NewGame(e2e::SampleRun::kPatience)) << run.Log();
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", e2e::SampleRun::kPatience)) << run.Log();
  // The reveal runs to its end and the prompt comes up.
  ASSERT_TRUE(run.WaitFrames(300));
  ASSERT_TRUE(altEnter("in a line")) << run.Log();
  EXPECT_EQ(e2e::CountMessages(run.Log()), 1) << "the Enter passed the line";
  EXPECT_FALSE(run.Logged(enterPress)) << "the Enter reached the game";
  ASSERT_FALSE(HasFailure()) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

// The title's New game button (480, 340; 320 x 64) lit in the picture at
// `box`: the orange of its upper rows left of its text.
bool NewGameLit(const Screenshot& shot, const Letterbox& box) {
  const int x1 = box.X(486), y1 = box.Y(344), x2 = box.X(536), y2 = box.Y(352);
  if (x1 < 0 || y1 < 0 || x2 > shot.width || y2 > shot.height) return false;
  return shot.Near(x1, y1, x2, y2, 0xE38935, 48) > (x2 - x1) * (y2 - y1) * 3 / 4;
}

// A display taller than the game (1280 x 800), bare or under a window
// manager (openbox), the pointer on the title's New game button: every
// switch between the window and the full screen (F11 and Alt+Enter, there
// and back) moves the window under the pointer. The pointer stays where
// the player put it on the display, read from the X server after every
// switch: no switch moves it (under a manager the window library moved it
// by the window's move), and a move made while the switch runs, right
// after the key reached the game, is never undone (the window library put
// the pointer back where it had last read it). The game takes the pointer
// where it is: the button under it is lit in every mode. The pointer rests
// on two spots that lie on New game both in the window and in the full
// screen, and moves from one to the other at each switch, once.
struct PointerDesktop {
  const char* name;
  bool manager;
};
void PrintTo(const PointerDesktop& d, std::ostream* os) { *os << d.name; }

class ScreenModePointer : public ::testing::TestWithParam<PointerDesktop> {};

TEST_P(ScreenModePointer, OnATallerDisplayThePointerStaysWhereThePlayerPutsItThroughTheSwitches) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  Prepare(run, kScreenModeRenderers[0]);
  run.ScreenSize = "1280x800x24";
  run.WindowManager = GetParam().manager;
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  e2e::KeyPlayer keys(run);
  e2e::XWindows x(run);
  const unsigned long game = x.FindShown("zorbe sample");
  ASSERT_NE(game, 0u) << "no window\n" << run.Log();
  // The picture in the window, wherever it was put, and in the full screen.
  e2e::XWindows::Place place;
  ASSERT_TRUE(x.Geometry(game, &place));
  const Letterbox inWindow = Letterbox::At(place.x, place.y, place.width, place.height);
  const Letterbox inFullScreen(1280, 800);
  // New game's rows and columns in both, a few dots in from its edges.
  const int left = std::max(inWindow.X(480), inFullScreen.X(480)) + 4;
  const int right = std::min(inWindow.X(800), inFullScreen.X(800)) - 4;
  const int top = std::max(inWindow.Y(340), inFullScreen.Y(340)) + 4;
  const int bottom = std::min(inWindow.Y(404), inFullScreen.Y(404)) - 4;
  ASSERT_TRUE(left + 20 < right && top < bottom) << "New game lies nowhere in both the window and the full screen";
  const int spotX[2] = {left + 10, right - 10}, spotY = (top + bottom) / 2;
  const std::string shot = std::string("e2e_screen_mode_pointer_") + GetParam().name + ".xwd";
  const auto pointerAt = [&](int spot, const char* when) -> ::testing::AssertionResult {
    int px = -1, py = -1;
    if (!x.Pointer(&px, &py)) return ::testing::AssertionFailure() << "no pointer to ask for";
    if (px == spotX[spot] && py == spotY) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pointer is at " << px << "," << py << " " << when << ", not at "
                                         << spotX[spot] << "," << spotY;
  };
  const auto lit = [&](const Letterbox& box, const char* when) -> ::testing::AssertionResult {
    if (run.UntilSettled([&](const Screenshot& s) { return NewGameLit(s, box); }, 30))
      return ::testing::AssertionSuccess();
    run.KeepShot(shot);
    return ::testing::AssertionFailure() << "New game is not lit under the pointer " << when << " (kept in " << shot
                                         << ")";
  };
  run.x.Move(spotX[0], spotY);
  ASSERT_TRUE(lit(inWindow, "at the start")) << run.Log();
  struct Step {
    const char* when;
    SwitchKey key;
    bool fullScreen;
  };
  const Step steps[] = {{"in the full screen (F11)", SwitchKey::F11, true},
                        {"back in the window (F11)", SwitchKey::F11, false},
                        {"in the full screen (Alt+Enter)", SwitchKey::AltEnter, true},
                        {"back in the window (Alt+Enter)", SwitchKey::AltEnter, false}};
  int spot = 0;
  for (const Step& step : steps) {
    const int changes = e2e::Count(run.Log(), kModeChanged);
    EXPECT_TRUE(pointerAt(spot, "before the switch")) << step.when;
    ASSERT_TRUE(PressSwitch(run, keys, step.key)) << step.when;
    // The move while the switch runs: the key has reached the game (F11:
    // its poll saw it; Alt+Enter: typed at once), the switch comes with
    // the frame that took it.
    spot = 1 - spot;
    run.x.Move(spotX[spot], spotY);
    ASSERT_TRUE(run.WaitForCount(kModeChanged, changes + 1, e2e::SampleRun::kPatience)) << step.when;
    EXPECT_TRUE(lit(step.fullScreen ? inFullScreen : inWindow, step.when));
    EXPECT_TRUE(pointerAt(spot, step.when));
  }
  ASSERT_FALSE(HasFailure()) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenModePointer,
                         ::testing::Values(PointerDesktop{"bare", false}, PointerDesktop{"openbox", true}),
                         [](const ::testing::TestParamInfo<PointerDesktop>& info) { return info.param.name; });

// A full-screen start on a display of another size than the game's: the
// picture fills the display as far as its aspect lets it, in the middle
// (black bars beside or above and below), whole: its four corners, the
// title's letters and the Quit button show where the letterbox puts them.
// Without a window manager the program sizes its window itself; with one
// (played by the test's own client: it holds the manager's selection and
// gives the window the display's size, as a manager grants a full-screen
// request) the manager's size is taken.
struct FullScreenStart {
  const ScreenModeRenderer* renderer;
  int width, height;  // the display
  bool manager;       // a window manager sizes the window
};
void PrintTo(const FullScreenStart& c, std::ostream* os) {
  *os << c.renderer->name << " " << c.width << "x" << c.height << (c.manager ? " managed" : "");
}

// The window manager's part, played by the test's client: it holds the
// manager's selection of the screen from before the program looks, and
// gives the program's window the whole display once it is shown.
class StandInWindowManager {
 public:
  explicit StandInWindowManager(e2e::SampleRun& run) : run_(run), windows_(run) {
    void* x11 = run.x.x11;
    root_ = reinterpret_cast<RootFn>(dlsym(x11, "XDefaultRootWindow"));
    intern_ = reinterpret_cast<InternFn>(dlsym(x11, "XInternAtom"));
    create_ = reinterpret_cast<CreateFn>(dlsym(x11, "XCreateSimpleWindow"));
    setOwner_ = reinterpret_cast<SetOwnerFn>(dlsym(x11, "XSetSelectionOwner"));
    moveResize_ = reinterpret_cast<MoveResizeFn>(dlsym(x11, "XMoveResizeWindow"));
  }
  bool Claim() {
    if (!root_ || !intern_ || !create_ || !setOwner_ || !moveResize_) return false;
    void* dpy = run_.x.dpy;
    const unsigned long owner = create_(dpy, root_(dpy), 0, 0, 1, 1, 0, 0, 0);
    setOwner_(dpy, intern_(dpy, "WM_S0", 0), owner, 0);
    run_.x.sync(dpy, 0);
    return true;
  }
  // The program's window, once shown, sized to the display (false: never
  // shown in time).
  bool SizeShownWindow(int width, int height) {
    unsigned long window = 0;
    const bool shown = run_.WaitUntil(
        [&] {
          window = windows_.Find("zorbe sample");
          return windows_.Viewable(window);
        },
        e2e::SampleRun::kPatience);
    if (!shown) return false;
    moveResize_(run_.x.dpy, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    run_.x.sync(run_.x.dpy, 0);
    return true;
  }

 private:
  using RootFn = unsigned long (*)(void*);
  using InternFn = unsigned long (*)(void*, const char*, int);
  using CreateFn = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                     unsigned long);
  using SetOwnerFn = int (*)(void*, unsigned long, unsigned long, unsigned long);
  using MoveResizeFn = int (*)(void*, unsigned long, int, int, unsigned, unsigned);

  e2e::SampleRun& run_;
  e2e::XWindows windows_;
  RootFn root_ = nullptr;
  InternFn intern_ = nullptr;
  CreateFn create_ = nullptr;
  SetOwnerFn setOwner_ = nullptr;
  MoveResizeFn moveResize_ = nullptr;
};

class FullScreenStartOnAnyDisplay : public ::testing::TestWithParam<FullScreenStart> {};

TEST_P(FullScreenStartOnAnyDisplay, ShowsTheWholeTitleLetterboxed) {
  const FullScreenStart& c = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  Prepare(run, *c.renderer);
  run.ScreenSize = std::to_string(c.width) + "x" + std::to_string(c.height) + "x24";
  run.ExtraArgs = {"--fullscreen"};
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  StandInWindowManager manager(run);
  if (c.manager) {
    ASSERT_TRUE(manager.Claim()) << "no X functions for the stand-in window manager";
    ASSERT_TRUE(manager.SizeShownWindow(c.width, c.height)) << "the window was never shown\n" << run.Log();
  }
  // The pointer on the sky right of the title's letters, away from every
  // button and every dot looked at (the sample draws its own pointer).
  const Letterbox box(c.width, c.height);
  run.x.Move(box.X(1100), box.Y(300));
  Screenshot shot;
  ::testing::AssertionResult whole = ::testing::AssertionFailure() << "no screenshot";
  const bool shown = run.WaitUntil(
      [&] {
        if (!run.Shoot(shot) || shot.width != c.width || shot.height != c.height) return false;
        whole = TitleDotsInLetterbox(shot, box);
        return static_cast<bool>(whole);
      },
      e2e::SampleRun::kPatience, e2e::kShotMs);
  if (!shown) run.KeepShot(std::string("e2e_full_screen_start_") + c.renderer->name + ".xwd");
  EXPECT_TRUE(shown) << whole.message() << "\n" << run.Log();
  EXPECT_EQ(run.Quit(), 0);
}

const FullScreenStart kFullScreenStarts[] = {
    {&kScreenModeRenderers[0], 1600, 900, false}, {&kScreenModeRenderers[1], 1600, 900, false},
    {&kScreenModeRenderers[2], 1600, 900, false}, {&kScreenModeRenderers[0], 1600, 900, true},
    {&kScreenModeRenderers[1], 1600, 900, true},  {&kScreenModeRenderers[2], 1600, 900, true},
    {&kScreenModeRenderers[0], 1024, 768, false}, {&kScreenModeRenderers[1], 1024, 768, false},
    {&kScreenModeRenderers[2], 1024, 768, false}, {&kScreenModeRenderers[0], 1024, 768, true},
    {&kScreenModeRenderers[1], 1024, 768, true},  {&kScreenModeRenderers[2], 1024, 768, true},
};
INSTANTIATE_TEST_SUITE_P(Displays, FullScreenStartOnAnyDisplay, ::testing::ValuesIn(kFullScreenStarts),
                         [](const ::testing::TestParamInfo<FullScreenStart>& info) {
                           const FullScreenStart& c = info.param;
                           return std::string(c.renderer->name) + "_" + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + (c.manager ? "_managed" : "");
                         });

// A display smaller than the game (1024 x 768) and no window manager: the
// window starts as large as fits (1024 x 576, the game at 0.8) in the
// middle of the display, just where the full screen's letterbox puts the
// picture. So every switch, whichever way, must show the very picture the
// window showed, the whole of it, with black bars in the full screen: on
// the title (F11 and Alt+Enter, there and back), in a line, and through the
// settings screen's FULL SCREEN and WINDOW buttons. Each look at the full
// screen reads the dots of the band against the window's.
TEST_P(ScreenModeSwitch, FromAWindowOnASmallerDisplayEveryWayShowsTheWholePicture) {
  const ScreenModeRenderer& r = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  Prepare(run, r);
  run.ScreenSize = "1024x768x24";
  run.ExtraArgs = {"--windowed"};
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  e2e::KeyPlayer keys(run);
  const std::string shot = std::string("e2e_screen_mode_smaller_") + r.name + ".xwd";
  const Letterbox box(1024, 768);
  // The pointer on the sky right of the title's letters, where no button
  // ever stands.
  const auto park = [&] { run.x.Move(box.X(1100), box.Y(300)); };
  park();
  std::string missing;
  const auto titleInWindow = [&](const Screenshot& s) {
    const auto whole = TitleDotsInLetterbox(s, box, false);
    missing = whole.message();
    return static_cast<bool>(whole);
  };
  bool shown = UntilSettledOnDisplay(run, titleInWindow, e2e::SampleRun::kPatience);
  if (!shown) run.KeepShot(shot);
  ASSERT_TRUE(shown) << "no whole title in the window: " << missing << "\n" << run.Log();

  // The screen as the window shows it now, for the full screen to match.
  const auto windowPicture = [&](BandBlocks* out) {
    Screenshot s;
    if (!run.WaitFrames(30) || !run.Shoot(s) || s.width != 1024 || s.height != 768) return false;
    *out = BlocksOf(s, box);
    return true;
  };
  // After a switch: the band shows `picture` (a few blocks may move by
  // themselves), with black bars in the full screen.
  const auto showsAgain = [&](const BandBlocks& picture, bool fullScreen, const char* when, int allowed = 12) {
    int apart = -1;
    const bool same = UntilOnDisplay(
        run,
        [&](const Screenshot& s) {
          if (s.width != 1024 || s.height != 768) return false;
          apart = BlocksApart(picture, BlocksOf(s, box));
          return apart <= allowed && (!fullScreen || BarsBlack(s, box));
        },
        30);
    if (same) return ::testing::AssertionSuccess();
    run.KeepShot(shot);
    return ::testing::AssertionFailure() << when << ": " << apart << " of the band's " << picture.means.size()
                                         << " blocks differ from the window's picture"
                                         << (fullScreen ? " (or the bars are not black)" : "") << ", kept in " << shot;
  };
  const auto switchBy = [&](SwitchKey key, const BandBlocks& picture, bool toFullScreen, const char* when) {
    const int changes = e2e::Count(run.Log(), kModeChanged);
    if (auto pressed = PressSwitch(run, keys, key); !pressed) return pressed;
    if (!run.WaitForCount(kModeChanged, changes + 1, e2e::SampleRun::kPatience))
      return ::testing::AssertionFailure() << when << ": no screen-mode change";
    return showsAgain(picture, toFullScreen, when);
  };

  BandBlocks title;
  ASSERT_TRUE(windowPicture(&title));
  EXPECT_TRUE(switchBy(SwitchKey::F11, title, true, "F11 to the full screen on the title"));
  EXPECT_TRUE(switchBy(SwitchKey::F11, title, false, "F11 back to the window"));
  EXPECT_TRUE(switchBy(SwitchKey::AltEnter, title, true, "Alt+Enter to the full screen"));
  EXPECT_TRUE(switchBy(SwitchKey::AltEnter, title, false, "Alt+Enter back to the window"));
  ASSERT_FALSE(HasFailure()) << run.Log();

  // New game (480, 340; 320 x 64 in the game), then the first line.
  ASSERT_TRUE(run.ClickUntilLogged(box.X(640), box.Y(372), "zorbe: message 1 ", 1, e2e::SampleRun::kPatience))
      << run.Log();
  park();
  ASSERT_TRUE(run.WaitFrames(300));
  BandBlocks line;
  ASSERT_TRUE(windowPicture(&line));
  EXPECT_TRUE(switchBy(SwitchKey::F11, line, true, "F11 to the full screen in a line"));
  EXPECT_TRUE(switchBy(SwitchKey::F11, line, false, "F11 back to the window in a line"));
  ASSERT_FALSE(HasFailure()) << run.Log();

  // The settings from the top menu (its settings button at 336, 8; 64 x 32),
  // then its FULL SCREEN (570, 390; 120 x 36) and WINDOW (440, 390): the
  // page as the window showed it, but for the two buttons' lights. The
  // picture is the same in both modes, so the move to the top edge may come
  // while the program still finishes the switch back into the window: the
  // move is made once, and must not be lost.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.MoveAndAwait(box.X(1100), box.Y(300), box.X(640), box.Y(2), "zorbe: menu advtopmenu shown",
                               e2e::SampleRun::kPatience))
      << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickToPage(box.X(368), box.Y(24), "mainconfig")) << run.Log();
  park();
  BandBlocks settings;
  ASSERT_TRUE(windowPicture(&settings));
  const auto settingsButton = [&](int gameX, const BandBlocks& picture, bool toFullScreen, const char* when) {
    const int changes = e2e::Count(run.Log(), kModeChanged);
    if (!run.TapTaken(box.X(gameX), box.Y(408))) return ::testing::AssertionFailure() << when << ": no click";
    park();
    if (!run.WaitForCount(kModeChanged, changes + 1, e2e::SampleRun::kPatience))
      return ::testing::AssertionFailure() << when << ": no screen-mode change";
    return showsAgain(picture, toFullScreen, when, 24);
  };
  EXPECT_TRUE(settingsButton(630, settings, true, "the settings' FULL SCREEN"));
  EXPECT_TRUE(settingsButton(500, settings, false, "the settings' WINDOW"));
  ASSERT_FALSE(HasFailure()) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(Renderers, ScreenModeSwitch, ::testing::ValuesIn(kScreenModeRenderers),
                         [](const ::testing::TestParamInfo<ScreenModeRenderer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
