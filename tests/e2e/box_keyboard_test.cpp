// End to end: the program's message boxes take the keyboard while they are
// up, on a bare display and under a reparenting window manager (openbox,
// which frames the box: the keyboard must go to the box inside the frame,
// not to the frame), and give it back after. Each box is answered with
// Enter alone, as a player without a mouse does:
//  - "No game found" (a start in a folder without a game, as from the
//    desktop entry): the box takes the keyboard, Enter ends the program;
//  - the first start's notice that 3D acceleration is not available (a GL
//    driver that cannot load), over the game's window: the box takes the
//    keyboard, Enter answers it, and the keyboard goes back to the game's
//    window, which goes on to its title.
// The script error's box is answered the same way in
// stopped_story_menu_test.cpp.
//
// Needs Xvfb, xwd, the X client libraries and openbox; skipped without the
// first three.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/letterbox.h"
#include "tests/e2e/x_windows.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

struct BoxDesktop {
  const char* name;
  bool manager;  // under openbox
};
void PrintTo(const BoxDesktop& d, std::ostream* os) { *os << d.name; }

const BoxDesktop kBoxDesktops[] = {{"bare", false}, {"openbox", true}};

class BoxKeyboard : public ::testing::TestWithParam<BoxDesktop> {
 protected:
  void SetUp() override {
    std::string why;
    if (!run.Available(why)) GTEST_SKIP() << why;
    run.WindowManager = GetParam().manager;
    // Real boxes, not lines on stderr.
    run.ExtraEnv = {"ZORBE_EXIT_AFTER_FRAMES"};
  }
  void TearDown() override {
    if (HasFailure()) ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // The box (a shown window besides `game`, 0 for none) once it is up, and
  // once it has the keyboard. The box stands still while it is up (the
  // program waits for its answer, its frames stop): the waits count the
  // wall clock, generously (the box is drawn by a process of its own, slow
  // to come up on a loaded machine).
  ::testing::AssertionResult BoxTakesTheKeyboard(e2e::XWindows& x, unsigned long game, unsigned long* box) {
    *box = 0;
    for (int i = 0; i < 1200 && *box == 0; ++i) {
      *box = x.FindViewableOther(game);
      if (*box == 0) e2e::SleepMs(100);
    }
    if (*box == 0) return ::testing::AssertionFailure() << "no box came up";
    for (int i = 0; i < 1200 && x.FocusWindow() != *box; ++i) e2e::SleepMs(100);
    if (x.FocusWindow() != *box)
      return ::testing::AssertionFailure() << "the box never took the keyboard (it is with window " << x.FocusWindow()
                                           << ", the box is " << *box << ")";
    return ::testing::AssertionSuccess();
  }
  e2e::SampleRun run;
};

TEST_P(BoxKeyboard, NoGameFoundTakesTheKeyboardAndEnterEndsTheProgram) {
  const std::filesystem::path empty = run.Home() / "no-game-here";
  std::filesystem::create_directories(empty);
  run.NoGame = true;
  run.Start(empty);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(run.WaitFor("No game found", e2e::SampleRun::kPatience));
  e2e::XWindows x(run);
  unsigned long box = 0;
  ASSERT_TRUE(BoxTakesTheKeyboard(x, 0, &box));
  run.x.KeyTap(e2e::kEnter.Sym);
  for (int i = 0; i < 1200 && run.program.Running(); ++i) e2e::SleepMs(100);
  ASSERT_FALSE(run.program.Running()) << "Enter did not answer the box";
  EXPECT_EQ(run.program.exitStatus, 1) << "a start without a game ends with status 1";
}

TEST_P(BoxKeyboard, TheNoticeThat3DIsNotAvailableTakesTheKeyboardAndGivesItBack) {
  run.SafeMode = false;
  // Mesa's failed driver load leaks what it read, in a library it has
  // already closed again, where no suppression can name it.
  run.ExtraEnv.insert(run.ExtraEnv.end(), {"GALLIUM_DRIVER=nonexistent", "ZORBE_GL_ALLOW_SOFTWARE=1",
                                           "ZORBE_LOG_STDERR=1", "ASAN_OPTIONS=detect_leaks=0"});
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(run.WaitFor("3D acceleration is not available", e2e::SampleRun::kPatience));
  e2e::XWindows x(run);
  const unsigned long game = x.Find("zorbe sample");
  ASSERT_NE(game, 0u) << "no game window";
  unsigned long box = 0;
  ASSERT_TRUE(BoxTakesTheKeyboard(x, game, &box));
  const long long frames = run.Frames();
  run.x.KeyTap(e2e::kEnter.Sym);
  // Answered: the game goes on (its frames), and the keyboard is the game
  // window's again.
  ASSERT_TRUE(run.WaitUntil([&] { return run.Frames() > frames + 30; })) << "Enter did not answer the box";
  EXPECT_TRUE(run.WaitUntil([&] { return x.FocusWindow() == game; }, 10))
      << "the keyboard stays with window " << x.FocusWindow() << ", not the game's " << game;
  // The title in the window, wherever a manager put it.
  e2e::XWindows::Place place;
  ASSERT_TRUE(x.Geometry(game, &place));
  const e2e::Letterbox picture = e2e::Letterbox::At(place.x, place.y, place.width, place.height);
  EXPECT_TRUE(run.WaitUntil(
      [&] {
        e2e::Screenshot shot;
        return run.Shoot(shot) && static_cast<bool>(e2e::TitleDotsInLetterbox(shot, picture, false));
      },
      e2e::SampleRun::kPatience, e2e::kShotMs))
      << "no title in the window after the box";
  EXPECT_EQ(run.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, BoxKeyboard, ::testing::ValuesIn(kBoxDesktops),
                         [](const ::testing::TestParamInfo<BoxDesktop>& info) { return info.param.name; });

}  // namespace
