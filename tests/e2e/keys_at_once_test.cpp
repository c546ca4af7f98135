// End to end: a key pressed right after a menu, a screen or a question
// opens is acted on, every key in order. Each key goes to the display as
// soon as a poll of the game has seen the one before (two of the program's
// frames apart): none waits for a slide to end or a screen to settle, and
// none is made again.
//  - In play, Escape opens the system menu; Down, Right and Enter at once
//    light its title entry, then the save entry beside it and answer it:
//    the save screen opens.
//  - As soon as the save screen opens, Down lights its first card and Enter
//    asks to save there; as soon as the question opens, Enter answers yes:
//    the slot is written, and the card shows the game saved in it.
// On the software renderer and on GL 3.3 (Mesa's llvmpipe, whose frames
// come slower), on a bare display and, on the software renderer, under a
// reparenting window manager (openbox), where the keys reach the game's
// window through the manager's focus.
//
// Needs Xvfb, xwd and the X client libraries (and openbox for the managed
// case); without them it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/x_windows.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

struct AtOnceCase {
  const char* name;
  std::vector<std::string> env;  // empty: the software renderer
  const char* started;           // the log line of the GL back end that started
  bool manager = false;          // under openbox
};
void PrintTo(const AtOnceCase& c, std::ostream* os) { *os << c.name; }

// The save screen's first card (system.xml "save": 80, 110): a card with a
// game in it shows the scene's picture at its top left (its sky and grass
// light), where an empty card is the dark plate.
// (left, top): the picture's corner on the display.
bool FirstCardHoldsAPicture(const Screenshot& shot, int left, int top) {
  int light = 0, all = 0;
  for (int y = 130; y < 200; y += 4)
    for (int x = 100; x < 250; x += 4, ++all) {
      const uint32_t c = shot.At(left + x, top + y);
      light += std::max({Screenshot::R(c), Screenshot::G(c), Screenshot::B(c)}) > 90;
    }
  return light * 2 > all;
}

class KeysAtOnce : public ::testing::TestWithParam<AtOnceCase> {
 protected:
  void SetUp() override {
    if (!run.Available(why)) GTEST_SKIP() << why;
    const AtOnceCase& c = GetParam();
    if (c.manager && e2e::FindProgram("openbox").empty()) GTEST_SKIP() << "needs openbox";
    run.WindowManager = c.manager;
    // Under the manager a display with room for the window and its frame,
    // so that the picture is shown at the game's size.
    if (c.manager) run.ScreenSize = "1600x900x24";
    if (!c.env.empty()) {
      run.SafeMode = false;
      run.ExtraEnv = c.env;
      run.ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
      // Mesa's driver, unloaded by the time the leak check runs, can leave
      // small blocks no suppression can name (an unknown module); the
      // program's own leaks are checked by the software run.
      run.ExtraEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
  }
  void TearDown() override {
    if (!HasFailure() || !why.empty()) return;
    run.KeepShot(std::string("e2e_keys_at_once_") + GetParam().name + ".xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // What each key does shows within a few frames of it: a second of the
  // program's time is ample.
  ::testing::AssertionResult Soon(const std::string& text) {
    keys.Step("\"" + text + "\" soon");
    if (run.WaitFor(text, 5)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\"";
  }

  e2e::SampleRun run;
  e2e::KeyPlayer keys{run};
  std::string why;
};

TEST_P(KeysAtOnce, TheMenuTheSaveScreenAndItsQuestionTakeEachKeyRightAfterTheyOpen) {
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  e2e::XWindows::Place place;
  if (GetParam().manager) {
    e2e::XWindows x(run);
    const unsigned long window = x.FindShown("zorbe sample");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(x.Geometry(window, &place));
    ASSERT_EQ(place.width, 1280) << "the picture at the game's size";
  }
  ASSERT_TRUE(run.NewGame(120, place.x, place.y)) << "the first line";
  if (!GetParam().env.empty()) {
    EXPECT_TRUE(run.Logged(GetParam().started));
  }
  // The pointer away from every button and card, at rest.
  run.x.Move(20, 20);
  ASSERT_TRUE(run.WaitFrames(2));

  // The menu: its title entry (1) lit by Down, the save entry right of it
  // (2) by Right, and Enter answers it.
  ASSERT_TRUE(keys.Press(e2e::kEscape));
  ASSERT_TRUE(keys.Press(e2e::kDown));
  ASSERT_TRUE(keys.Press(e2e::kRight));
  ASSERT_TRUE(keys.Press(e2e::kEnter));
  ASSERT_TRUE(Soon("zorbe: choice lit 1"));
  ASSERT_TRUE(Soon("zorbe: choice lit 2"));
  ASSERT_TRUE(Soon("zorbe: dialog answered 2"));

  // The save screen: its first card lit and taken, and the question it asks
  // answered yes, each key right after the one before.
  ASSERT_TRUE(keys.WaitFor("zorbe: screen save opened"));
  ASSERT_TRUE(keys.Press(e2e::kDown));
  ASSERT_TRUE(keys.Press(e2e::kEnter));
  ASSERT_TRUE(Soon("zorbe: dialog opened"));
  ASSERT_TRUE(keys.Press(e2e::kEnter));
  ASSERT_TRUE(Soon("zorbe: dialog answered 0"));
  const std::filesystem::path slot = run.Home() / "zorbe/sample/SaveData/slot001.kstrvr";
  EXPECT_TRUE(keys.WaitUntil("the save slot " + slot.string(), [&] { return std::filesystem::exists(slot); }));
  keys.Step("the first card showing the saved scene");
  EXPECT_TRUE(run.Until([&](const Screenshot& shot) { return FirstCardHoldsAPicture(shot, place.x, place.y); }, 60));
  run.KeepShot(std::string("e2e_keys_at_once_saved_") + GetParam().name + ".xwd");
  EXPECT_EQ(run.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, KeysAtOnce,
                         ::testing::Values(AtOnceCase{"software", {}, ""}, AtOnceCase{"software_openbox", {}, "", true},
                                           AtOnceCase{"gl3",
                                                      {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1"},
                                                      "描画バックエンド gl3 を開始しました"}),
                         [](const ::testing::TestParamInfo<AtOnceCase>& info) { return std::string(info.param.name); });

}  // namespace
