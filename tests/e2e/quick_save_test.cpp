// End to end: the sample reaches its choice, the second answer is picked,
// the message window's quick-save button is answered "yes", the program
// quits; a second run quick-loads through the button and shows the same
// line with the same answer, and the screen matches the first run's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Clock;
using e2e::Screenshot;

// Where the sample's layout puts things (window at 40, 510; its buttons at
// y 152 within it; the question at 400, 260 with "yes" at 60, 120).
constexpr int kQuickSaveX = 40 + 880 + 26, kQuickLoadX = 40 + 940 + 26, kButtonY = 510 + 152 + 15;
constexpr int kYesX = 400 + 60 + 50, kYesY = 260 + 120 + 24;
// The second choice bar (top 180, step 80, 560 x 56 at x 360): a click here
// also advances the lines before the choice.
constexpr int kSecondAnswerX = 640, kSecondAnswerY = 290;

std::filesystem::path FindSlot(const std::string& home) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(home))
    if (e.path().filename() == "slot100.kstrvr") return e.path();
  return {};
}

int Messages(e2e::SampleRun& run) { return e2e::CountMessages(run.Log()); }

// Polls until `done` or the time is up.
template <class F>
bool WaitFor(F done, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (!done() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return done();
}

// Shoots the screen until the light frame of a plate (a window button or
// a dialog button, their top-left dot at (x, y)) stands at its place.
bool WaitForPlate(e2e::SampleRun& run, int x, int y, int seconds) {
  return WaitFor(
      [&] {
        Screenshot shot;
        if (!run.Shoot(shot)) return false;
        const uint32_t c = shot.At(x + 1, y + 1);
        return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
      },
      seconds);
}

// The sample starts at its title screen: clicks on New game (480, 340;
// 320 x 64) until the game's first line is shown.
bool NewGame(e2e::SampleRun& run, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until && Messages(run) < 1) {
    run.x.Click(640, 372);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  return Messages(run) >= 1;
}

TEST(SampleGame, QuickSaveAtTheAnswerThenQuickLoadInANewRunShowsTheSameLine) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;

  // First run: New game, then click through to the choice and take the second
  // answer.
  run.Start();
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(NewGame(run, 120)) << run.Log();
  const std::string book = "\xe6\x9c\xac\xe3\x82\x92\xe8\xb2\xb8";  // 本を貸 (the second answer's line)
  const auto until = Clock::now() + std::chrono::seconds(200);
  int answerLine = 0;
  while (Clock::now() < until && answerLine == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int n = 1; n <= Messages(run); ++n)
      if (run.Message(n).find(book) != std::string::npos) answerLine = n;
    if (answerLine == 0 && Messages(run) >= 1) run.x.Click(kSecondAnswerX, kSecondAnswerY);
  }
  ASSERT_GT(answerLine, 0) << "the second answer's line\n" << run.Log();
  const std::string saved = run.Message(answerLine);

  // The window is up, then the quick save is asked and answered "yes".
  ASSERT_TRUE(WaitForPlate(run, kQuickSaveX - 26, kButtonY - 15, 30));
  run.x.Click(kQuickSaveX, kButtonY);
  ASSERT_TRUE(WaitForPlate(run, kYesX - 50, kYesY - 24, 30)) << "the question";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.x.Click(kYesX, kYesY);
  ASSERT_TRUE(WaitFor([&] { return !FindSlot(run.Home().string()).empty(); }, 10)) << "slot 100 written\n" << run.Log();
  const auto slotTime = std::filesystem::last_write_time(FindSlot(run.Home().string()));
  std::filesystem::path thumbnail = FindSlot(run.Home().string());
  thumbnail.replace_extension(".jpg");
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(thumbnail); }, 5)) << "the thumbnail beside the slot";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Messages(run), answerLine) << "the clicks on the buttons did not advance the line";
  Screenshot before;
  ASSERT_TRUE(run.Shoot(before));

  // Second run: New game, and at its first line quick load through the button.
  EXPECT_EQ(run.RestartProgram(), 0);
  EXPECT_EQ(std::filesystem::last_write_time(FindSlot(run.Home().string())), slotTime) << "written once";
  ASSERT_TRUE(NewGame(run, 120)) << run.Log();
  ASSERT_TRUE(WaitForPlate(run, kQuickLoadX - 26, kButtonY - 15, 30));
  run.x.Click(kQuickLoadX, kButtonY);
  ASSERT_TRUE(WaitForPlate(run, kYesX - 50, kYesY - 24, 30)) << "the question";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.x.Click(kYesX, kYesY);
  ASSERT_TRUE(WaitFor([&] { return Messages(run) >= 2; }, 20)) << run.Log();
  EXPECT_EQ(run.Message(2), saved) << "the saved line is shown again";
  // The screen once the load's fade is over and the line has revealed.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  Screenshot after;
  ASSERT_TRUE(run.Shoot(after));
  // The background (away from the panels, which slide in) and the line's
  // text as before.
  for (const auto& [x, y] : {std::pair{600, 60}, std::pair{700, 400}, std::pair{200, 300}}) {
    const uint32_t a = before.At(x, y), b = after.At(x, y);
    EXPECT_NEAR(Screenshot::R(a), Screenshot::R(b), 8) << x << "," << y;
    EXPECT_NEAR(Screenshot::G(a), Screenshot::G(b), 8) << x << "," << y;
    EXPECT_NEAR(Screenshot::B(a), Screenshot::B(b), 8) << x << "," << y;
  }
  const int textBefore = before.Bright(88, 550, 900, 585, 200), textAfter = after.Bright(88, 550, 900, 585, 200);
  EXPECT_GT(textBefore, 100);
  EXPECT_NEAR(textAfter, textBefore, textBefore / 10 + 5) << "the same line in the window";

  // The answer survived: the next line names it.
  const int next = Messages(run) + 1;
  ASSERT_TRUE(WaitFor(
      [&] {
        run.x.Click(640, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Messages(run) >= next;
      },
      20));
  EXPECT_NE(run.Message(next).find("1"), std::string::npos) << run.Message(next);
  EXPECT_EQ(run.program.Stop(20), 0) << run.Log();
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_quick_save.xwd");
}

}  // namespace
