// End to end: the read marks make skip stop at the first unread line. The
// first run reads the sample's first three lines and quick-saves at the
// third (a save writes the read marks beside the slots); the program quits.
// The second run starts a new game, turns skip on with the top system
// menu's skip button, and the skip runs through the three read lines and
// stops at the fourth, which it never read: that line stays in the window
// and no later line comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

using e2e::kButtonY;
using e2e::kLineX;
using e2e::kLineY;
using e2e::kQuickSaveX;
using e2e::kYesX;
using e2e::kYesY;

const std::string kThirdLine = "\xe3\x82\x82\xe3\x81\x86\xe5\xa4\x95\xe6\x96\xb9";  // もう夕方
const std::string kFourthLine =
    "\xe3\x81\xbe\xe3\x81\x9f\xe6\x98\x8e\xe6\x97\xa5\xe3\x82\x82\xe6\x9d\xa5\xe3\x82\x88\xe3\x81"
    "\x86";  // また明日も来よう

// A plate's light frame (a window button, the question's yes) at (x, y).
bool PlateShownAt(const Screenshot& shot, int x, int y) {
  const uint32_t c = shot.At(x + 1, y + 1);
  return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
}

using SampleReadMarks = e2e::SampleTest;

TEST_F(SampleReadMarks, SkipRunsThroughReadLinesAndStopsAtTheFirstUnreadOne) {
  if (!Started()) return;

  // First run: the first three lines are read; a quick save keeps the marks.
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_TRUE(run.ClickUntilLogged(kLineX, kLineY, "zorbe: message 3 ", 1, 120, 600)) << run.Log();
  ASSERT_NE(run.Message(3).find(kThirdLine), std::string::npos) << run.Log();
  ASSERT_TRUE(
      run.UntilSettled([](const Screenshot& s) { return PlateShownAt(s, kQuickSaveX - 26, kButtonY - 15); }, 120));
  ASSERT_TRUE(run.ClickUntil(
      kQuickSaveX, kButtonY, [](const Screenshot& s) { return PlateShownAt(s, kYesX - 50, kYesY - 24); }, 120, 6))
      << "the quick-save question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const auto written = [this](const char* name) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(run.Home(), ec))
      if (e.path().filename() == name) return std::filesystem::last_write_time(e.path(), ec);
    return std::filesystem::file_time_type::min();
  };
  const auto before = written("zorbe.read");
  ASSERT_TRUE(run.ClickUntil(
      kYesX, kYesY, [](const Screenshot& s) { return !PlateShownAt(s, kYesX - 50, kYesY - 24); }, 120, 6))
      << "yes";
  ASSERT_TRUE(run.WaitUntil([&] {
    return written("slot100.kstrvr") != std::filesystem::file_time_type::min() && written("zorbe.read") > before;
  })) << "the quick save and its read marks\n"
      << run.Log();
  EXPECT_EQ(e2e::CountMessages(run.Log()), 3) << "no line passed";

  // Second run: a new game from the title; skip on at its first line.
  EXPECT_EQ(run.RestartProgram(), 0);
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  run.x.Move(640, 0);
  ASSERT_TRUE(run.WaitFor("zorbe: menu advtopmenu shown", 120)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.TapTaken(608, 24)) << run.Log();  // the menu's skip button (576, 8; 64 x 32)
  ASSERT_TRUE(run.WaitFor("zorbe: skip mode on", 120)) << run.Log();
  run.x.Move(kLineX, kLineY);  // away from the menu; no click from here on

  // The read lines go by by themselves, up to the unread fourth.
  ASSERT_TRUE(run.WaitFor("zorbe: message 4 ", 120)) << "skip passes the read lines\n" << run.Log();
  const std::string& log = run.Log();
  EXPECT_LT(log.find("zorbe: skip mode on"), log.find("zorbe: message 2 ")) << "the second line came with the skip";
  EXPECT_NE(run.Message(3).find(kThirdLine), std::string::npos) << run.Log();
  EXPECT_NE(run.Message(4).find(kFourthLine), std::string::npos) << run.Log();
  // And there it stops: the line is revealed in the window over the evening
  // (its purple sky, not the park's blue), and nothing follows it in five
  // seconds of the program's frames.
  EXPECT_TRUE(run.Until(
      [](const Screenshot& s) {
        const uint32_t sky = s.At(640, 30);
        return s.Bright(88, 550, 600, 585, 200) > 100 && Screenshot::R(sky) > Screenshot::G(sky) &&
               Screenshot::B(sky) < 160;
      },
      120))
      << "the fourth line on the evening";
  ASSERT_TRUE(run.WaitFrames(300));
  EXPECT_FALSE(run.Logged("zorbe: message 5 ")) << "skip went past unread text\n" << run.Log();
  EXPECT_FALSE(run.Logged("zorbe: skip mode off")) << "skip stays on; the unread line holds it";

  // A click reads the fourth line on.
  ASSERT_TRUE(run.ClickUntilLogged(kLineX, kLineY, "zorbe: message 5 ", 1, 120, 600)) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_read_skip.xwd");
}

}  // namespace
