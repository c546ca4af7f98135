// End to end: the sample game's settings screen. The top menu's settings
// button opens it; clicks on the message-speed and music sliders change
// the two settings, the close button writes them to zorbe.ini, and a second
// start of the program keeps them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

std::string ReadSettingsFile(const std::string& home) {
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home, ec))
    if (e.path().filename() == "zorbe.ini") {
      std::ifstream in(e.path());
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }
  return "";
}

// The value of `key` in `section` (-1 when absent).
int IniValue(const std::string& ini, const std::string& section, const std::string& key) {
  const size_t at = ini.find("[" + section + "]");
  if (at == std::string::npos) return -1;
  const size_t end = ini.find("\n[", at + 1);
  const std::string body = ini.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::smatch m;
  if (!std::regex_search(body, m, std::regex("(^|\\n)" + key + "=(-?[0-9]+)"))) return -1;
  return std::stoi(m[2]);
}

using SampleSettingsScreen = e2e::SampleTest;

TEST_F(SampleSettingsScreen, SlidersChangeTheSettingsAndTheyOutliveARestart) {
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
