// End to end: the sample reaches its choice, the second answer is picked,
// the message window's quick-save button is answered "yes", the program
// quits; a second run quick-loads through the button and shows the same
// line with the same answer, and the screen matches the first run's.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

using e2e::kButtonY;
using e2e::kQuickLoadX;
using e2e::kQuickSaveX;
using e2e::kYesX;
using e2e::kYesY;
// The second choice bar (top 180, step 80, 480 x 56 at x 360): a click here
// also advances the lines before the choice.
constexpr int kSecondAnswerX = 640, kSecondAnswerY = 290;

std::filesystem::path FindSlot(const std::string& home) {
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home, ec))
    if (e.path().filename() == "slot100.kstrvr") return e.path();
  return {};
}

int Messages(e2e::SampleRun& run) { return e2e::CountMessages(run.Log()); }

using e2e::LightFrameAt;

using SampleGame = e2e::SampleTest;

TEST_F(SampleGame, QuickSaveAtTheAnswerThenQuickLoadInANewRunShowsTheSameLine) {
  // First run: New game, then click through to the choice and take the second
  // answer (a click on its bar also advances the lines before the choice).
  if (!Started()) return;
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  const std::string book = "\xe6\x9c\xac\xe3\x82\x92\xe8\xb2\xb8";  // 本を貸 (the second answer's line)
  ASSERT_TRUE(run.ClickUntilLogged(kSecondAnswerX, kSecondAnswerY, book, 1, 300, 600)) << run.Log();
  int answerLine = 0;
  for (int n = 1; n <= Messages(run); ++n)
    if (run.Message(n).find(book) != std::string::npos) answerLine = n;
  ASSERT_GT(answerLine, 0) << "the second answer's line\n" << run.Log();
  const std::string saved = run.Message(answerLine);

  // The window is up, then the quick save is asked and answered "yes".
  ASSERT_TRUE(run.UntilSettled(LightFrameAt(kQuickSaveX - 26, kButtonY - 15), 120));
  ASSERT_TRUE(run.ClickUntil(kQuickSaveX, kButtonY, LightFrameAt(kYesX - 50, kYesY - 24), 120, 5)) << "the question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const auto questionGone = [](const Screenshot& shot) { return !LightFrameAt(kYesX - 50, kYesY - 24)(shot); };
  ASSERT_TRUE(run.ClickUntil(kYesX, kYesY, questionGone, 120, 5)) << "yes";
  ASSERT_TRUE(run.WaitUntil([&] { return !FindSlot(run.Home().string()).empty(); })) << "slot 100 written\n"
                                                                                     << run.Log();
  const auto slotTime = std::filesystem::last_write_time(FindSlot(run.Home().string()));
  std::filesystem::path thumbnail = FindSlot(run.Home().string());
  thumbnail.replace_extension(".jpg");
  EXPECT_TRUE(run.WaitUntil([&] { return std::filesystem::exists(thumbnail); })) << "the thumbnail beside the slot";
  ASSERT_TRUE(run.WaitFrames(120));
  EXPECT_EQ(Messages(run), answerLine) << "the clicks on the buttons did not advance the line";
  Screenshot before;
  ASSERT_TRUE(run.Shoot(before));

  // Second run: New game, and at its first line quick load through the button.
  EXPECT_EQ(run.RestartProgram(), 0);
  EXPECT_EQ(std::filesystem::last_write_time(FindSlot(run.Home().string())), slotTime) << "written once";
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_TRUE(run.UntilSettled(LightFrameAt(kQuickLoadX - 26, kButtonY - 15), 120));
  ASSERT_TRUE(run.ClickUntil(kQuickLoadX, kButtonY, LightFrameAt(kYesX - 50, kYesY - 24), 120, 5)) << "the question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntil(kYesX, kYesY, questionGone, 120, 5)) << "yes";
  ASSERT_TRUE(run.WaitFor("zorbe: message 2 ", 120)) << run.Log();
  EXPECT_EQ(run.Message(2), saved) << "the saved line is shown again";
  // The screen once the load's fade is over and the line has revealed: the
  // background (away from the panels, which slide in) and the line's text
  // as before.
  const int textBefore = before.Bright(88, 550, 900, 585, 200);
  EXPECT_GT(textBefore, 100);
  const auto near = [](uint32_t a, uint32_t b) {
    return std::abs(Screenshot::R(a) - Screenshot::R(b)) <= 8 && std::abs(Screenshot::G(a) - Screenshot::G(b)) <= 8 &&
           std::abs(Screenshot::B(a) - Screenshot::B(b)) <= 8;
  };
  const auto sameScreen = [&](const Screenshot& after) {
    for (const auto& [x, y] : {std::pair{600, 60}, std::pair{700, 400}, std::pair{200, 300}})
      if (!near(before.At(x, y), after.At(x, y))) return false;
    return std::abs(after.Bright(88, 550, 900, 585, 200) - textBefore) <= textBefore / 10 + 5;
  };
  EXPECT_TRUE(run.Until(sameScreen, 120)) << "the same background and line as when it was saved";

  // The answer survived: the next line names it.
  const int next = Messages(run) + 1;
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message " + std::to_string(next) + " ", 1, 120, 600)) << run.Log();
  EXPECT_NE(run.Message(next).find("1"), std::string::npos) << run.Message(next);
  EXPECT_EQ(run.Quit(), 0) << run.Log();
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_quick_save.xwd");
}

// The quick save is answered "yes" and the program is asked to end at once,
// while the question still slides out (before the window would make the
// save): the save is made on the way out and the end is a clean one.
TEST_F(SampleGame, AQuickSaveAnsweredJustBeforeSigtermIsWritten) {
  if (!Started()) return;
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_TRUE(run.UntilSettled(LightFrameAt(kQuickSaveX - 26, kButtonY - 15), 120));
  ASSERT_TRUE(run.ClickUntil(kQuickSaveX, kButtonY, LightFrameAt(kYesX - 50, kYesY - 24), 120, 5)) << "the question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntilLogged(kYesX, kYesY, "zorbe: dialog answered 0", 1, 120)) << "yes\n" << run.Log();
  ASSERT_GT(run.program.pid, 0) << run.Log();
  ASSERT_EQ(kill(run.program.pid, SIGTERM), 0);
  EXPECT_EQ(run.Quit(), 0) << run.Log();
  const std::filesystem::path slot = FindSlot(run.Home().string());
  ASSERT_FALSE(slot.empty()) << "slot 100 written\n" << run.Log();
  EXPECT_GT(std::filesystem::file_size(slot), 0u);
}

// The same, but the save cannot be written (a file stands where the save
// folder goes): the program says so on its way out and ends with status 1,
// and nothing is left in the folder's place.
TEST_F(SampleGame, AQuickSaveThatCannotBeWrittenOnTheWayOutEndsWithStatusOne) {
  if (!Started()) return;
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_TRUE(run.UntilSettled(LightFrameAt(kQuickSaveX - 26, kButtonY - 15), 120));
  const std::filesystem::path saves = run.Home() / "zorbe" / "sample" / "SaveData";
  std::filesystem::remove_all(saves);
  std::filesystem::create_directories(saves.parent_path());
  std::ofstream(saves) << "not a folder";
  ASSERT_TRUE(run.ClickUntil(kQuickSaveX, kButtonY, LightFrameAt(kYesX - 50, kYesY - 24), 120, 5)) << "the question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntilLogged(kYesX, kYesY, "zorbe: dialog answered 0", 1, 120)) << "yes\n" << run.Log();
  ASSERT_GT(run.program.pid, 0) << run.Log();
  ASSERT_EQ(kill(run.program.pid, SIGTERM), 0);
  EXPECT_EQ(run.Quit(), 1) << run.Log();
  EXPECT_TRUE(FindSlot(run.Home().string()).empty()) << run.Log();
  EXPECT_TRUE(std::filesystem::is_regular_file(saves)) << "the file in the folder's place is left as it was";
  EXPECT_NE(run.Log().find("slot100.kstrvr: Not a directory"), std::string::npos) << run.Log();
}

}  // namespace
