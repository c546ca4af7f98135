// End to end: the game `zorbe --new` writes is one a player can save in and
// quit. The template is made in the test's own folder and played on a
// private Xvfb display: the first line, a click to the second; Escape opens
// the system menu, its SAVE opens the save screen, a click on the first
// card and YES write the slot; Escape, QUIT and YES end the program. Started
// again, Escape, LOAD, the first card and YES bring back the second line.
// Every step waits on what the program traces (ZORBE_TRACE_MESSAGES) or on
// the save file.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

namespace fs = std::filesystem;
using e2e::Count;
using e2e::kDown;
using e2e::kEnter;
using e2e::kEscape;
using e2e::kRight;

// The template's second line: 「ここから、あなたのゲームが始まります。」
const std::string kSecondLine =
    "\xe3\x81\x93\xe3\x81\x93\xe3\x81\x8b\xe3\x82\x89\xe3\x80\x81\xe3\x81\x82\xe3\x81\xaa\xe3\x81\x9f\xe3\x81\xae"
    "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0\xe3\x81\x8c\xe5\xa7\x8b\xe3\x81\xbe\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99";

// The template's layout: the first card of the save and load screens, and
// YES on their questions and on the quit question (all at 400, 260).
constexpr int kTemplateCardX = 250, kTemplateCardY = 220;
constexpr int kTemplateYesX = 540, kTemplateYesY = 408;

// The system menu's buttons as the arrows light them: close 0, title 1,
// save 2, load 3, settings 4, quit 5.
constexpr int kMenuSave = 2, kMenuLoad = 3, kMenuConfig = 4, kMenuQuit = 5;

class NewGameSaves : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_new_game_save.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }

  // zorbe --new in the test's home folder; the game's folder.
  fs::path MakeGame() { return run.MakeTemplateGame("my game"); }

  // Escape, then the arrows to the menu's button `role` and Enter. The
  // arrows light the buttons as they stand: the first down lights the title
  // entry (top left of the grid), down goes on to load and quit below it;
  // save and settings stand right of the title and load.
  ::testing::AssertionResult Menu(int role) {
    if (auto shown = keys.PressUntilLogged(kEscape, "zorbe: dialog shown"); !shown) return shown;
    if (auto first = keys.PressFor(kDown, "zorbe: choice lit 1"); !first) return first;
    const int leftColumn = role == kMenuSave ? 1 : role == kMenuConfig ? kMenuLoad : role;
    const std::string down = "zorbe: choice lit " + std::to_string(leftColumn);
    if (auto walked = keys.PressUntilStep(kDown, "zorbe: choice lit ", down, 3); !walked) return walked;
    if (leftColumn != role) {
      if (auto right = keys.PressFor(kRight, "zorbe: choice lit " + std::to_string(role)); !right) return right;
    }
    return keys.PressFor(kEnter, "zorbe: dialog answered " + std::to_string(role));
  }

  // Clicks at (x, y) until one more question or answer is traced.
  ::testing::AssertionResult ClickFor(int x, int y, const std::string& line) {
    if (run.ClickUntilLogged(x, y, line, Count(run.Log(), line) + 1, e2e::SampleRun::kPatience, 1000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << line << "\" after clicks at " << x << ", " << y;
  }

  // The slot files the program has written below the home folder (its save
  // folder is named after the definition's, below the player's data folder).
  int SaveFiles() {
    std::error_code ec;
    int n = 0;
    for (fs::recursive_directory_iterator it(run.Home(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind("slot", 0) == 0 && it->path().extension() == ".kstrvr") ++n;
    return n;
  }

  e2e::KeyPlayer keys{run};
};

TEST_F(NewGameSaves, ALineSaveQuitStartLoad) {
  const fs::path game = MakeGame();
  ASSERT_FALSE(game.empty()) << "zorbe --new failed";
  if (!Started(game)) return;

  // The first line, then a click on the picture to the second.
  ASSERT_TRUE(keys.WaitFor("zorbe: message 1 "));
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 2 ", 1, e2e::SampleRun::kPatience, 1000));
  ASSERT_TRUE(keys.WaitFor(kSecondLine));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));

  // Escape: the system menu; SAVE: the save screen; the first card and YES.
  ASSERT_TRUE(Menu(kMenuSave));
  ASSERT_TRUE(keys.WaitFor("zorbe: screen save shown"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const int slotsBefore = SaveFiles();  // the automatic slot may be there
  ASSERT_TRUE(ClickFor(kTemplateCardX, kTemplateCardY, "zorbe: dialog shown"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickFor(kTemplateYesX, kTemplateYesY, "zorbe: dialog answered 0"));
  ASSERT_TRUE(keys.WaitUntil("the slot's file", [&] { return SaveFiles() == slotsBefore + 1; }));

  // Back to the game (Escape closes the screen), then the menu's QUIT and YES.
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: screen save closing"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(Menu(kMenuQuit));
  ASSERT_TRUE(keys.WaitForCount("zorbe: dialog shown", Count(run.Log(), "zorbe: dialog answered ") + 1));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickFor(kTemplateYesX, kTemplateYesY, "zorbe: dialog answered 0"));
  ASSERT_TRUE(keys.WaitUntil("the program's end", [&] { return !run.program.Running(); }));
  EXPECT_EQ(run.program.exitStatus, 0);
  EXPECT_EQ(SaveFiles(), slotsBefore + 1) << "the save outlives the quit";

  // Started again: the first line; LOAD, the first card and YES bring the
  // second line back.
  run.RestartProgram();
  ASSERT_TRUE(keys.WaitFor("zorbe: message 1 "));
  ASSERT_EQ(Count(run.Log(), kSecondLine), 0);
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(Menu(kMenuLoad));
  ASSERT_TRUE(keys.WaitFor("zorbe: screen load shown"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickFor(kTemplateCardX, kTemplateCardY, "zorbe: dialog shown"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(ClickFor(kTemplateYesX, kTemplateYesY, "zorbe: dialog answered 0"));
  EXPECT_TRUE(keys.WaitFor(kSecondLine)) << "the loaded game goes on at the saved line";
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
