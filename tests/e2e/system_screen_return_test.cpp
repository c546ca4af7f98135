// End to end: leaving a system screen with Escape gives the scene back as
// it was. In the sample's first line Escape opens the system menu (the
// message window makes way for it); its save, load and settings buttons
// open their screens in turn, Escape closes each, and the message window
// comes back with its line exactly as before the menu opened. The next key
// then passes that line, which the player has seen, to the second.
//
// Needs Xvfb, xwd and the X client libraries; skipped without them.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/still_picture.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

// The first line's text stands in the message window.
bool FirstLineShown(const Screenshot& s) { return s.Bright(88, 550, 700, 585, 200) > 150; }

struct MenuScreen {
  int button;          // the system menu's button (close 0, title, save 2, load, settings 4)
  int downTo;          // the button the arrows light going down to it
  bool thenRight;      // ... and whether Right then lights the button
  const char* shown;   // what the screen traces once it takes input
  const char* closes;  // ... and when Escape closes it
};

using SystemScreenReturn = e2e::SampleTest;

TEST_F(SystemScreenReturn, EscapeFromEachScreenGivesTheLineBackAsItWas) {
  ASSERT_TRUE(StartAtTitle());
  e2e::KeyPlayer keys(run);
  ASSERT_TRUE(run.NewGame(e2e::SampleRun::kPatience)) << run.Log();
  ASSERT_TRUE(run.Until(FirstLineShown, e2e::SampleRun::kPatience)) << run.Log();
  // The pointer away from the buttons; the reveal runs to its end.
  run.x.Move(640, 400);
  ASSERT_TRUE(run.WaitFrames(300));
  e2e::StillPicture before;
  ASSERT_TRUE(e2e::TakeStill(run, &before));
  ASSERT_TRUE(FirstLineShown(before.shot));

  // The arrows light the menu's buttons as they stand: the first down the
  // title entry (top left; not the close button in the corner), load below
  // it; save stands right of the title, settings right of load.
  const MenuScreen screens[] = {{2, 1, true, "zorbe: screen save shown", "zorbe: screen save closing"},
                                {3, 3, false, "zorbe: screen load shown", "zorbe: screen load closing"},
                                {4, 3, true, "zorbe: page mainconfig shown", "zorbe: page mainconfig closing"}};
  for (const MenuScreen& screen : screens) {
    SCOPED_TRACE(screen.shown);
    ASSERT_TRUE(keys.PressUntilLogged(e2e::kEscape, "zorbe: dialog shown"));
    const std::string down = "zorbe: choice lit " + std::to_string(screen.downTo);
    ASSERT_TRUE(keys.PressUntilStep(e2e::kDown, "zorbe: choice lit ", down, 6));
    if (screen.thenRight) {
      ASSERT_TRUE(keys.PressFor(e2e::kRight, "zorbe: choice lit " + std::to_string(screen.button)));
    }
    ASSERT_TRUE(keys.PressFor(e2e::kEnter, "zorbe: dialog answered " + std::to_string(screen.button)));
    ASSERT_TRUE(keys.WaitFor(screen.shown));
    ASSERT_TRUE(keys.PressFor(e2e::kEscape, screen.closes));
    long changed = -1;
    const bool back = run.Until(
        [&](const Screenshot& s) {
          changed = e2e::ChangedDots(before, s);
          return changed >= 0 && changed <= 400;
        },
        30);
    if (!back) run.KeepShot(std::string("e2e_system_screen_return_") + std::to_string(screen.button) + ".xwd");
    ASSERT_TRUE(back) << changed << " still dots differ from the scene before the menu\n" << run.Log();
    EXPECT_FALSE(run.Logged("zorbe: message 2 ")) << "a line was passed";
  }

  // The next key passes the line to the second one.
  ASSERT_TRUE(keys.PressUntilLogged(e2e::kEnter, "zorbe: message 2 "));
  EXPECT_EQ(e2e::CountMessages(run.Log()), 2) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
