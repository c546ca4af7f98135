// End to end: the sample game's top system menu. The mouse goes to the top
// edge of the window, the menu slides down, and a click on its skip button
// turns skip mode on; the menu and its buttons trace what they do to
// stderr (ZORBE_TRACE_MESSAGES=1), which the test follows.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

// The strip's orange lower edge is on screen, and the skip button's dark
// blue plate with its white mark.
bool SystemMenuShown(const Screenshot& shot) {
  const uint32_t edge = shot.At(1000, 47), plate = shot.At(580, 12);
  return Screenshot::R(edge) > 180 && Screenshot::B(edge) < 80 && Screenshot::B(plate) > Screenshot::R(plate);
}
// The emergency cover: its blank cell and its title bar.
bool Covered(const Screenshot& shot) { return shot.At(640, 300) == 0xFFFFFFu && shot.At(640, 10) == 0x306040u; }

using SampleSystemMenu = e2e::SampleTest;

TEST_F(SampleSystemMenu, TheTopEdgeSlidesTheMenuInAndItsSkipButtonStartsSkipMode) {
  if (!Started()) return;
  // The title screen keeps the menus off; New game starts the first scene,
  // whose first line is shown.
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_TRUE(run.WaitFor("zorbe: message 1", 120)) << run.Log();
  EXPECT_FALSE(run.Logged("menu advtopmenu shown")) << "the menu waits for the mouse";

  run.x.Move(640, 0);
  ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 120)) << run.Log();
  const bool shown = run.UntilSettled(SystemMenuShown, 120);
  if (!shown) run.KeepShot("e2e_system_menu.xwd");
  ASSERT_TRUE(shown) << "the strip and its skip button";

  // The skip button (576, 8; 64 x 32) starts skip mode.
  ASSERT_TRUE(run.TapTaken(608, 24)) << run.Log();
  ASSERT_TRUE(run.WaitFor("zorbe: skip mode on", 120)) << run.Log();
  EXPECT_TRUE(run.Logged("zorbe: menu advtopmenu button 13"));
  EXPECT_FALSE(run.Logged("zorbe: skip mode off"));
  ASSERT_TRUE(run.WaitFrames(30));
  EXPECT_FALSE(run.Logged("zorbe: message 2")) << "the click on the menu is not a click on the text";

  // The emergency button (896, 8) covers the game until a right click (a
  // press during the half second in which the menu's click holds the input
  // is made again).
  ASSERT_TRUE(run.TapTaken(928, 24)) << run.Log();
  ASSERT_TRUE(run.WaitFor("zorbe: emergency screen", 120)) << run.Log();
  Screenshot shot;
  const bool covered = run.Until(Covered, 120);
  if (!covered) run.KeepShot("e2e_system_menu.xwd");
  ASSERT_TRUE(covered) << "the cover's blank cell and title bar";
  ASSERT_TRUE(run.TapTaken(640, 300)) << run.Log();  // a left click does nothing
  ASSERT_TRUE(run.WaitFrames(60));
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_TRUE(Covered(shot)) << "still covered";
  EXPECT_FALSE(run.Logged("zorbe: message 2")) << "the game stands still behind the cover";
  ASSERT_TRUE(run.TapTaken(640, 300, 3)) << run.Log();
  EXPECT_TRUE(
      run.Until([](const Screenshot& s) { return s.At(640, 10) != 0x306040u && s.At(640, 300) != 0xFFFFFFu; }, 120))
      << "the cover has gone";
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_system_menu.xwd");

  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
