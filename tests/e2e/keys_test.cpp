// End to end: the keyboard reaches the game as the mouse does. A copy of the
// sample whose first scenario file asks two three-way choices and then shows
// a few lines runs on a private Xvfb display:
//  - the arrow keys light the choice bars as the pointer does (the bar shows
//    its over picture), the pointer takes the light back when it moves, a key
//    then steps on from the pointer's bar, and Enter or Space picks the lit
//    bar, whichever bar the pointer rests on;
//  - during play a right click hides the message window and any key brings
//    it back; Escape opens the system menu, whose buttons the arrows light,
//    and Escape closes it again without an answer;
//  - the system menu's save button, reached by keys, opens the save page;
//    the arrows walk its buttons to a card, Enter asks, Enter answers yes
//    and the game is saved; Escape closes the page.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Count;
using e2e::Screenshot;

using e2e::kDown;
using e2e::kEnter;
using e2e::kEscape;
using e2e::kLetterA;
using e2e::kSpace;
using e2e::kUp;

using e2e::Line;

// Two choices of three bars, each answer with its own line, then two lines.
std::string KeysScene() {
  std::string s = Line("Pick one.") + "SELECT ANSWER, \"Park\", \"Books\", \"Home\"\r\n";
  for (int i = 0; i < 3; ++i)
    s += "IF ANSWER = " + std::to_string(i) + " {\r\n" + Line("answer " + std::to_string(i)) + "}\r\n";
  s += Line("Pick again.") + "SELECT ANSWER, \"Park\", \"Books\", \"Home\"\r\n";
  for (int i = 0; i < 3; ++i)
    s += "IF ANSWER = " + std::to_string(i) + " {\r\n" + Line("again " + std::to_string(i)) + "}\r\n";
  return s + Line("Menu time.") + Line("The end.");
}

// The choice bars (system.xml "select": 360, 180, down by 80; 480 x 56): the
// normal bar is dark blue, its over picture orange.
constexpr int kBarX = 370;
int BarY(int n) { return 180 + 80 * n + 28; }
bool BarLit(const Screenshot& shot, int n) {
  const uint32_t c = shot.At(kBarX, BarY(n));
  return Screenshot::R(c) > 150 && Screenshot::B(c) < 120;
}
bool BarDark(const Screenshot& shot, int n) {
  const uint32_t c = shot.At(kBarX, BarY(n));
  return Screenshot::B(c) > Screenshot::R(c) + 20;
}
// Exactly bar `n` of three is lit.
auto OnlyLit(int n) {
  return [n](const Screenshot& shot) {
    for (int i = 0; i < 3; ++i)
      if (i == n ? !BarLit(shot, i) : !BarDark(shot, i)) return false;
    return true;
  };
}
bool BarsUp(const Screenshot& shot) {
  for (int i = 0; i < 3; ++i)
    if (!BarLit(shot, i) && !BarDark(shot, i)) return false;
  return true;
}

// The save screen's cards (system.xml "save": 80, 110, by 380 and 250): a
// lit card shows its over picture's orange frame on its left edge.
bool CardLit(const Screenshot& shot, int n) {
  const uint32_t c = shot.At(80 + 380 * (n % 3) + 1, 110 + 250 * (n / 3) + 110);
  return Screenshot::R(c) > 200 && Screenshot::B(c) < 110;
}

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!run.Available(why)) GTEST_SKIP() << why;
    const std::filesystem::path game = run.CopySampleStartingWith("keys_scene.txt", KeysScene());
    ASSERT_FALSE(game.empty());
    // Without its picture the sample's showcase stays away: it would show
    // through and beside the translucent bars, and its dark blue ground,
    // where the third bar is looked at, passes for that bar unlit.
    ASSERT_TRUE(std::filesystem::remove(game / "data/showcase.png"));
    run.Start(game);
    if (HasFatalFailure()) return;
    // The pointer away from every bar and button.
    run.x.Move(100, 100);
    ASSERT_TRUE(keys.WaitFor("zorbe: message 1 ")) << run.Log();
  }

  void TearDown() override {
    if (!HasFailure() || !why.empty()) return;
    run.KeepShot("e2e_keys.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }

  e2e::SampleRun run;
  e2e::KeyPlayer keys{run};
  std::string why;
};

TEST_F(KeysTest, ArrowsLightTheChoiceBarsAsThePointerDoesAndEnterOrSpacePicks) {
  // Enter passes the line; the choice's bars come up.
  ASSERT_TRUE(keys.PressUntilShown(kEnter, BarsUp, "the three bars")) << run.Log();
  ASSERT_TRUE(run.UntilSettled(OnlyLit(-1), 120)) << "the bars, none lit";

  // Down lights the first bar, then the second, in the bar's over picture.
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit 0")) << run.Log();
  EXPECT_TRUE(run.Until(OnlyLit(0), 120)) << "the first bar lit by the key";
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit 1")) << run.Log();
  EXPECT_TRUE(run.Until(OnlyLit(1), 120)) << "the second bar lit by the key";

  // The pointer moved onto the third bar takes the light; Up then steps on
  // from there, though the pointer still rests on the third.
  run.x.Move(640, BarY(2));
  ASSERT_TRUE(keys.WaitFor("zorbe: choice lit 2")) << run.Log();
  EXPECT_TRUE(run.Until(OnlyLit(2), 120)) << "the pointer's bar lit";
  ASSERT_TRUE(keys.PressFor(kUp, "zorbe: choice lit 1")) << run.Log();
  EXPECT_TRUE(run.Until(OnlyLit(1), 120)) << "the key's bar lit, not the pointer's";
  run.KeepShot("e2e_keys_choice_lit.xwd");
  if (HasFailure()) run.KeepShot("e2e_keys_choice.xwd");

  // Enter picks the lit bar: its answer's line follows.
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: choice picked 1")) << run.Log();
  ASSERT_TRUE(keys.WaitFor("answer 1")) << run.Log();
  EXPECT_FALSE(run.Logged("answer 2")) << "the pointer's bar was not picked";

  // The second choice (the pointer away while Space passes the line, so
  // that no bar is lit when a press could land on the bars): the pointer
  // lights the third bar, Down goes around to the first and Space picks it
  // though the pointer rests on the third.
  run.x.Move(100, 100);
  // The first choice's bars slide away while its answer's line shows: the
  // second choice's bars are looked for once they are gone.
  ASSERT_TRUE(run.Until([](const Screenshot& s) { return !BarsUp(s); }, 120)) << "the first choice's bars leave";
  ASSERT_TRUE(keys.PressUntilShown(kSpace, BarsUp, "the second choice's bars")) << run.Log();
  ASSERT_TRUE(run.Logged("Pick again.")) << run.Log();
  ASSERT_TRUE(run.UntilSettled(OnlyLit(-1), 120)) << "the bars, none lit";
  const int lit2 = Count(run.Log(), "zorbe: choice lit 2");
  run.x.Move(640, BarY(2));
  ASSERT_TRUE(keys.WaitForCount("zorbe: choice lit 2", lit2 + 1)) << run.Log();
  ASSERT_TRUE(run.Until(OnlyLit(2), 120)) << "the pointer's bar";
  const int lit0 = Count(run.Log(), "zorbe: choice lit 0");
  ASSERT_TRUE(keys.Press(kDown)) << run.Log();
  ASSERT_TRUE(keys.WaitForCount("zorbe: choice lit 0", lit0 + 1)) << "around to the first\n" << run.Log();
  ASSERT_TRUE(keys.PressFor(kSpace, "zorbe: choice picked 0")) << run.Log();
  ASSERT_TRUE(keys.WaitFor("again 0")) << run.Log();
  if (HasFailure()) run.KeepShot("e2e_keys_choice.xwd");
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

TEST_F(KeysTest, InPlayRightClickHidesTheWindowEscapeOpensTheMenuAndTheKeysSaveTheGame) {
  // The first choice by keys; its answer's line is shown.
  ASSERT_TRUE(keys.PressUntilShown(kEnter, BarsUp, "the three bars")) << run.Log();
  ASSERT_TRUE(run.UntilSettled(OnlyLit(-1), 120));
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit 0")) << run.Log();
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: choice picked 0")) << run.Log();
  ASSERT_TRUE(keys.WaitFor("answer 0")) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const int lines = e2e::CountMessages(run.Log());

  // A right click hides the message window; any key brings it back, and
  // neither passes the line.
  ASSERT_TRUE(run.TapTaken(640, 300, 3)) << run.Log();
  ASSERT_TRUE(keys.WaitFor("zorbe: text window hidden")) << run.Log();
  ASSERT_TRUE(keys.PressFor(kLetterA, "zorbe: text window back")) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));

  // Escape opens the system menu; Escape closes it unanswered. (The pointer
  // goes where no card of the save screen will be.)
  run.x.Move(20, 20);
  ASSERT_TRUE(keys.PressUntilLogged(kEscape, "zorbe: dialog shown")) << run.Log();
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: dialog answered 0 by cancel")) << run.Log();
  ASSERT_TRUE(run.WaitFrames(30));
  EXPECT_EQ(e2e::CountMessages(run.Log()), lines) << "the line waits\n" << run.Log();

  // Again, and the arrows light its buttons as they stand: down lights the
  // first entry (the title; not the close button in the top corner), right
  // the save button beside it; Enter on save opens the save screen.
  ASSERT_TRUE(keys.PressUntilLogged(kEscape, "zorbe: dialog shown")) << run.Log();
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit 1")) << run.Log();
  ASSERT_TRUE(keys.PressFor(e2e::kRight, "zorbe: choice lit 2")) << run.Log();
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: dialog answered 2")) << run.Log();
  ASSERT_TRUE(keys.WaitFor("zorbe: screen save shown")) << run.Log();

  // Down lights the first card; Enter asks; the question opens with yes
  // lit and Enter saves into slot 1.
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: screen save card lit 0")) << run.Log();
  EXPECT_TRUE(run.Until([](const Screenshot& shot) { return CardLit(shot, 0) && !CardLit(shot, 1); }, 120))
      << "the first card lit by the key";
  run.KeepShot("e2e_keys_save_card.xwd");
  const int dialogs = Count(run.Log(), "zorbe: dialog shown");
  const int yesLit = Count(run.Log(), "zorbe: choice lit 0");
  ASSERT_TRUE(keys.Press(kEnter)) << run.Log();
  ASSERT_TRUE(keys.WaitForCount("zorbe: dialog shown", dialogs + 1)) << "the save question\n" << run.Log();
  ASSERT_TRUE(keys.WaitForCount("zorbe: choice lit 0", yesLit + 1)) << "yes lit\n" << run.Log();
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: dialog answered 0")) << run.Log();
  const std::filesystem::path slot = run.Home() / "zorbe/sample/SaveData/slot001.kstrvr";
  EXPECT_TRUE(keys.WaitUntil("the save slot " + slot.string(), [&] { return std::filesystem::exists(slot); }));

  // Escape closes the save screen; the game goes on with Enter.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: screen save closing")) << run.Log();
  ASSERT_TRUE(run.WaitFrames(30));
  EXPECT_EQ(e2e::CountMessages(run.Log()), lines) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
