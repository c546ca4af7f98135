// End to end: key presses that come quicker than the program's frames each
// reach the game. The sample's system menu is opened by Escape and, right
// after it (the menu still sliding in), four presses of Down go to the
// display in one burst, a few milliseconds apart, each sent once: every one
// is seen by a poll of the game and the menu's light walks four of its
// buttons, to Quit.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Count;

class KeyBurst : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_key_burst.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // Taps of the key of `keysym`, sent at once; the display handles each
  // press `gapMs` after the release before it, so that no two carry the
  // same time (a release and a press of one key at the same moment are
  // the key's own repeat to the program's toolkit).
  void Burst(unsigned long keysym, int taps, unsigned long gapMs) {
    const unsigned code = run.x.keycode(run.x.dpy, keysym);
    for (int i = 0; i < taps; ++i) {
      run.x.key(run.x.dpy, code, 1, i == 0 ? 0 : gapMs);
      run.x.key(run.x.dpy, code, 0, 0);
    }
    run.x.sync(run.x.dpy, 0);
  }
  e2e::KeyPlayer keys{run};
};

TEST_F(KeyBurst, FourDownsSentInOneBurstEachMoveTheSystemMenusLight) {
  ASSERT_TRUE(StartAtTitle());
  ASSERT_TRUE(run.NewGame(120));
  // The pointer away from every button: only the keys light them.
  run.x.Move(20, 700);
  // The burst follows the press that opened the menu at once, while the
  // menu still slides in.
  ASSERT_TRUE(keys.Press(e2e::kEscape));
  ASSERT_TRUE(keys.WaitFor("zorbe: dialog opened"));

  const size_t from = run.Log().size();
  const auto since = [&] { return run.Log().substr(from); };
  Burst(e2e::kDown.Sym, 4, 5);
  const std::string press = "zorbe: input key " + std::to_string(e2e::kDown.Code) + " press ";
  EXPECT_TRUE(run.WaitUntil([&] { return Count(since(), "zorbe: choice lit ") >= 4; }, 10))
      << "the light moved " << Count(since(), "zorbe: choice lit ") << " times for four presses";
  EXPECT_EQ(Count(since(), press), 4) << "presses the game's polls saw";
  EXPECT_NE(since().find("zorbe: choice lit 5"), std::string::npos) << "the light on Quit, the menu's last button";
  EXPECT_TRUE(run.WaitFrames(30));
  EXPECT_EQ(Count(since(), "zorbe: choice lit "), 4) << "no step more than the presses";
}

}  // namespace
