// End to end: the sample game's settings screen. The top menu's settings
// button opens it; clicks on the message-speed and music sliders change
// the two settings, the close button writes them to zorbe.ini, and a second
// start of the program keeps them. No file the screen names is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/settings_file.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::IniValue;
using e2e::ReadSettingsFile;

using SampleSettingsScreen = e2e::SampleTest;

TEST_F(SampleSettingsScreen, SlidersChangeTheSettingsAndTheyOutliveARestart) {
  // The log on stderr, to see every file the screen opens.
  run.ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
  if (!Started()) return;
  ASSERT_TRUE(run.NewGame(120)) << run.Log();  // from the title screen

  // The top menu's settings button (336, 8; 64 x 32).
  run.x.Move(640, 0);
  ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 120)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  // (A second click there would hit the page's save tab.)
  const bool shown = run.ClickToPage(368, 24, "mainconfig") && run.Until(e2e::SettingsPageShown, 120);
  if (!shown) run.KeepShot("e2e_settings_screen.xwd");
  ASSERT_TRUE(shown) << run.Log();

  // The sliders' tracks run from x 440 to 840: a quarter for the message
  // speed, three quarters for the music. A slider takes the value in the
  // poll that sees the press.
  ASSERT_TRUE(run.TapTaken(540, 128)) << run.Log();
  ASSERT_TRUE(run.TapTaken(740, 268)) << run.Log();
  // The close tab; closing writes the settings file.
  ASSERT_TRUE(run.ClickOnPage(1190, 34, "mainconfig", "closing")) << run.Log();
  EXPECT_FALSE(run.Logged("zorbe: page saveconfig")) << "no click switched the page\n" << run.Log();
  // The game has the screen's opening and closing sounds.
  EXPECT_FALSE(run.Logged("File Open Error")) << run.Log();

  // zorbe.ini, written when the screen closed, holds both values.
  std::string ini;
  const auto written = [&] {
    ini = ReadSettingsFile(run.Home());
    return std::abs(IniValue(ini, "TEXT", "MESSAGESPEED") - 25) <= 1 &&
           std::abs(IniValue(ini, "BGM", "VOLUME") - 75) <= 1;
  };
  ASSERT_TRUE(run.WaitUntil(written)) << ini;

  // Quit and start again: the program reads and writes the same values.
  run.RestartProgram();
  ASSERT_TRUE(run.NewGame(120)) << run.Log();  // from the title screen
  run.Quit();
  ini = ReadSettingsFile(run.Home());
  EXPECT_NEAR(IniValue(ini, "TEXT", "MESSAGESPEED"), 25, 1) << ini;
  EXPECT_NEAR(IniValue(ini, "BGM", "VOLUME"), 75, 1) << ini;
}

}  // namespace
