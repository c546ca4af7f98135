// End to end: a script error stops the story, and the system menu is still
// reached by the keys as by the mouse, wherever the error came: in a copy of
// the sample whose first scenario file fails on its first command (no line
// was ever shown), and in one that fails after two lines and a WINDOWCLOSE
// (the window gone), and in one that fails after two lines with the window
// still shown. The error's box is answered with Enter alone: the box takes
// the keyboard itself, under a window manager (openbox, in the first case)
// as on a bare display (the others), and gives it back to the game's window
// once answered. Then
//  - Escape opens the system menu; its first Down lights its first entry
//    (the title), not the close button in its corner, and the screen shows
//    that entry lit;
//  - Escape closes it, a right click opens it again (with the window shown
//    as well: after an error the cancels open the menu, they hide no
//    window);
//  - Down walks on to Quit, Enter asks, Enter answers yes: the program ends
//    (saying by its status that the script had stopped).
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/letterbox.h"
#include "tests/e2e/scenario_lines.h"
#include "tests/e2e/x_windows.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::kDown;
using e2e::kEnter;
using e2e::kEscape;
using e2e::Screenshot;

// The system menu (system.xml "systemmenu" at 400, 180): its title entry at
// 28, 140 (192 x 56) and its close button at 440, 8 (40 x 40).
constexpr int kMenuTitleX = 400 + 28, kMenuTitleY = 180 + 140, kMenuEntryW = 192, kMenuEntryH = 56;
constexpr int kMenuCloseX = 400 + 440, kMenuCloseY = 180 + 8, kMenuCloseSize = 40;

// Dots of a rectangle that differ between two shots (more than 24 in a channel).
long DotsChanged(const Screenshot& a, const Screenshot& b, int x, int y, int w, int h) {
  long n = 0;
  for (int py = y; py < y + h; ++py)
    for (int px = x; px < x + w; ++px) {
      const uint32_t p = a.At(px, py), q = b.At(px, py);
      n += std::abs(Screenshot::R(p) - Screenshot::R(q)) > 24 || std::abs(Screenshot::G(p) - Screenshot::G(q)) > 24 ||
           std::abs(Screenshot::B(p) - Screenshot::B(q)) > 24;
    }
  return n;
}

struct StoppedStory {
  const char* name;
  std::string scenario;
  int linesBefore;  // lines shown (and clicked past) before the error
  bool manager;     // under a reparenting window manager (openbox)
};
void PrintTo(const StoppedStory& s, std::ostream* os) { *os << s.name; }

class StoppedStoryMenu : public ::testing::TestWithParam<StoppedStory> {
 protected:
  void SetUp() override {
    std::string why;
    if (!run.Available(why)) GTEST_SKIP() << why;
    run.ExtraEnv = {"ZORBE_EXIT_AFTER_FRAMES"};  // real boxes, not lines on stderr
  }
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot(std::string("e2e_stopped_story_") + GetParam().name + ".xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // The error's box (the one top-level window besides the game's) takes
  // the keyboard, is answered with Enter and gives the keyboard back to the
  // game.
  ::testing::AssertionResult AnswerTheErrorBox(e2e::XWindows& x) {
    if (!run.WaitFor("Script error", e2e::SampleRun::kPatience))
      return ::testing::AssertionFailure() << "no script error";
    const unsigned long game = x.Find("zorbe sample");
    unsigned long box = 0;
    // The box stands still while it is up: the program's frames stop, so
    // this wait counts the wall clock (generously: the box is drawn by a
    // process of its own, slow to come up on a loaded machine).
    for (int i = 0; i < 1200 && box == 0; ++i) {
      box = x.FindViewableOther(game);
      if (box == 0) e2e::SleepMs(100);
    }
    if (box == 0) return ::testing::AssertionFailure() << "no box for the error";
    // The box takes the keyboard once it is up: until then a key would go
    // to the game.
    for (int i = 0; i < 1200 && x.FocusWindow() != box; ++i) e2e::SleepMs(100);
    if (x.FocusWindow() != box)
      return ::testing::AssertionFailure()
             << "the box never took the keyboard (it is with window " << x.FocusWindow() << ")";
    run.x.KeyTap(kEnter.Sym);
    for (int i = 0; i < 6000 && x.FindViewableOther(game) != 0; ++i) e2e::SleepMs(100);
    if (x.FindViewableOther(game) != 0) return ::testing::AssertionFailure() << "the box stays after Enter";
    if (!run.WaitUntil([&] { return x.FocusWindow() == game; }, 10))
      return ::testing::AssertionFailure()
             << "the keyboard did not come back to the game (it is with window " << x.FocusWindow() << ")";
    return ::testing::AssertionSuccess();
  }
  e2e::SampleRun run;
  e2e::KeyPlayer keys{run};
};

TEST_P(StoppedStoryMenu, EscapeAndTheCancelsOpenTheSystemMenuAndItsKeysQuit) {
  const StoppedStory& s = GetParam();
  const std::filesystem::path game = run.CopySampleStartingWith("stop_scene.txt", s.scenario);
  ASSERT_FALSE(game.empty());
  run.WindowManager = s.manager;
  run.Start(game);
  ASSERT_FALSE(HasFatalFailure());
  // The pointer below the top menu's strip and off the window's buttons.
  run.x.Move(640, 400);
  // Enter passes the lines, up to the error (made again while a press
  // only finishes a line's reveal). While the error's box is up the
  // program's frames stop: no key is pressed then.
  for (int n = 1; n <= s.linesBefore; ++n) {
    ASSERT_TRUE(keys.WaitFor("zorbe: message " + std::to_string(n) + " "));
    const std::string next = n < s.linesBefore ? "zorbe: message " + std::to_string(n + 1) + " " : "Script error";
    for (int i = 0; i < 10 && !run.Logged(next); ++i) {
      ASSERT_TRUE(keys.Press(kEnter));
      const long long from = run.Frames();
      run.WaitUntil([&] { return run.Logged(next) || run.Frames() >= from + 60; });
    }
    ASSERT_TRUE(run.Logged(next)) << next;
  }
  e2e::XWindows x(run);
  ASSERT_TRUE(AnswerTheErrorBox(x));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));

  // Escape: the menu, nothing lit in it yet.
  ASSERT_TRUE(keys.PressUntilLogged(kEscape, "zorbe: dialog shown"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Screenshot dark;
  ASSERT_TRUE(run.Shoot(dark));
  // Down lights the title entry: the screen shows it changed, the close
  // button as it was.
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit "));
  EXPECT_TRUE(run.Logged("zorbe: choice lit 1")) << "the first Down lights the title entry";
  EXPECT_FALSE(run.Logged("zorbe: choice lit 0")) << "not the close button";
  // The picture where the window shows it (a window manager frames,
  // places and fits the window to its work area).
  e2e::XWindows::Place place;
  ASSERT_TRUE(x.Geometry(x.Find("zorbe sample"), &place));
  const e2e::Letterbox picture = e2e::Letterbox::At(place.x, place.y, place.width, place.height);
  // The dots changed in a rectangle of the game, seen in the window.
  const auto changedIn = [&](const Screenshot& now, int gx, int gy, int gw, int gh) {
    return DotsChanged(dark, now, picture.X(gx), picture.Y(gy), picture.X(gx + gw) - picture.X(gx),
                       picture.Y(gy + gh) - picture.Y(gy));
  };
  const long entryDots = static_cast<long>(picture.X(kMenuTitleX + kMenuEntryW) - picture.X(kMenuTitleX)) *
                         (picture.Y(kMenuTitleY + kMenuEntryH) - picture.Y(kMenuTitleY));
  const bool titleLit = run.Until(
      [&](const Screenshot& now) {
        return changedIn(now, kMenuTitleX, kMenuTitleY, kMenuEntryW, kMenuEntryH) > entryDots / 4 &&
               changedIn(now, kMenuCloseX, kMenuCloseY, kMenuCloseSize, kMenuCloseSize) < 20;
      },
      30);
  EXPECT_TRUE(titleLit) << "the screen shows the title entry lit, and only it";

  // Escape closes it; a right click opens it again.
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: dialog answered 0 by cancel"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const int shown = e2e::Count(run.Log(), "zorbe: dialog shown");
  ASSERT_TRUE(run.TapTaken(640, 400, 3));
  ASSERT_TRUE(keys.WaitForCount("zorbe: dialog shown", shown + 1)) << "a right click opens the menu";

  // Down to Quit (5), Enter; the question opens with "yes" lit, Enter.
  ASSERT_TRUE(keys.PressUntilStep(kDown, "zorbe: choice lit ", "zorbe: choice lit 5", 6));
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: dialog answered 5"));
  ASSERT_TRUE(keys.WaitForCount("zorbe: dialog shown", shown + 2));
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: dialog answered 0"));
  ASSERT_TRUE(keys.WaitUntil("the program's end", [&] { return !run.program.Running(); }));
  EXPECT_EQ(run.program.exitStatus, 1) << "a run the script stopped ends with status 1";
}

const StoppedStory kStoppedStories[] = {
    {"before_the_first_line", "BOGUSCOMMAND 1\r\n", 0, true},
    {"after_lines_and_a_closed_window", e2e::Line("one") + e2e::Line("two") + "WINDOWCLOSE\r\nBOGUSCOMMAND 1\r\n", 2,
     false},
    {"after_lines_with_the_window_shown", e2e::Line("one") + e2e::Line("two") + "BOGUSCOMMAND 1\r\n", 2, false},
};
INSTANTIATE_TEST_SUITE_P(Errors, StoppedStoryMenu, ::testing::ValuesIn(kStoppedStories),
                         [](const ::testing::TestParamInfo<StoppedStory>& info) { return info.param.name; });

}  // namespace
