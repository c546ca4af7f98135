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

TEST(SampleSystemMenu, TheTopEdgeSlidesTheMenuInAndItsSkipButtonStartsSkipMode) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.Start();
  if (::testing::Test::HasFatalFailure()) return;
  // The title screen keeps the menus off; New game starts the first scene,
  // whose first line is shown.
  ASSERT_TRUE(run.NewGame(90)) << run.Log();
  ASSERT_TRUE(run.WaitFor("zorbe: message 1", 90)) << run.Log();
  EXPECT_FALSE(run.Logged("menu advtopmenu shown")) << "the menu waits for the mouse";

  run.x.Move(640, 0);
  ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 20)) << run.Log();
  e2e::SleepMs(1000);  // a few frames to reach the screen
  e2e::Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  ASSERT_EQ(shot.width, 1280);
  // The strip's orange lower edge is on screen, and the skip button's dark
  // blue plate with its white mark.
  const uint32_t edge = shot.At(1000, 47);
  EXPECT_GT(e2e::Screenshot::R(edge), 180) << std::hex << edge;
  EXPECT_LT(e2e::Screenshot::B(edge), 80) << std::hex << edge;
  const uint32_t plate = shot.At(580, 12);
  EXPECT_GT(e2e::Screenshot::B(plate), e2e::Screenshot::R(plate)) << std::hex << plate;
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_system_menu.xwd");

  // The skip button (576, 8; 64 x 32) starts skip mode.
  run.x.Click(608, 24);
  ASSERT_TRUE(run.WaitFor("zorbe: skip mode on", 20)) << run.Log();
  EXPECT_TRUE(run.Logged("zorbe: menu advtopmenu button 13"));
  EXPECT_FALSE(run.Logged("zorbe: skip mode off"));
  e2e::SleepMs(500);
  EXPECT_FALSE(run.Logged("zorbe: message 2")) << "the click on the menu is not a click on the text";

  // The emergency button (896, 8) covers the game until a right click
  // (after the half second in which the menu's click holds the input).
  e2e::SleepMs(800);
  run.x.Click(928, 24);
  ASSERT_TRUE(run.WaitFor("zorbe: emergency screen", 20)) << run.Log();
  e2e::SleepMs(1000);
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_EQ(shot.At(640, 300), 0xFFFFFFu) << "the cover's blank cell";
  EXPECT_EQ(shot.At(640, 10), 0x306040u) << "the cover's title bar";
  run.x.Click(640, 300);  // a left click does nothing
  e2e::SleepMs(1000);
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_EQ(shot.At(640, 10), 0x306040u) << "still covered";
  EXPECT_FALSE(run.Logged("zorbe: message 2")) << "the game stands still behind the cover";
  run.x.Click(640, 300, 3);
  e2e::SleepMs(1500);
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_NE(shot.At(640, 10), 0x306040u) << "the cover has gone";
  EXPECT_NE(shot.At(640, 300), 0xFFFFFFu);
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_system_menu.xwd");

  EXPECT_EQ(run.program.Stop(20), 0) << run.Log();
}

}  // namespace
