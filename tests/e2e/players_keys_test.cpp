// End to end: the life-sim day's screens and the questions by the keyboard
// alone, in one run of the sample.
//  - The schedule: the arrows light a group, then a command below it; Enter
//    fills the five slots with it, the light goes on to OK, Enter confirms.
//  - The shop: right lights the first card, Enter buys it and the shop goes;
//    the scenario goes on.
//  - The questions: Escape opens the system menu, down walks its buttons to
//    Quit; its question opens with "yes" lit, so Enter alone ends the
//    program, normally.
// The way to the schedule (the first scene's lines and choice) is clicked,
// as in the life-sim day test.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::kDown;
using e2e::kEnter;
using e2e::kEscape;
using e2e::kRight;

class PlayersKeys : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_players_keys.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // A screenshot now, kept beside the test's output to be looked at.
  void Keep(const std::string& name) {
    e2e::Screenshot shot;
    EXPECT_TRUE(run.Shoot(shot)) << name;
    run.KeepShot(name);
  }
  e2e::KeyPlayer keys{run};
};

TEST_F(PlayersKeys, TheScheduleTheShopAndAQuestionByKeysAlone) {
  ASSERT_TRUE(StartAtTitle());
  ASSERT_TRUE(run.NewGame(120));
  EXPECT_FALSE(run.Logged("zorbe: autosaved")) << "the title's choice saves nothing and says nothing";
  // The lines and the choice by clicks, up to the line before the schedule.
  ASSERT_TRUE(
      run.ClickUntilLogged(640, 208, "\xe4\xba\x88\xe5\xae\x9a\xe3\x82\x92\xe6\xb1\xba\xe3\x82\x81", 1, 300, 400));
  // 予定を決め
  // The pointer away from every button from here on.
  run.x.Move(20, 700);
  ASSERT_TRUE(run.WaitFrames(2));

  // Down passes the line; once the schedule is up, it lights the first group.
  ASSERT_TRUE(keys.PressUntilLogged(kDown, "zorbe: schedule lit 0"));
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: schedule lit 5")) << "the first command, under the group";
  for (int slot = 1; slot <= 5; ++slot)
    ASSERT_TRUE(keys.PressUntilLogged(kEnter, "zorbe: schedule filled " + std::to_string(slot)));
  ASSERT_TRUE(keys.WaitFor("zorbe: schedule lit 10")) << "the light on OK";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Keep("e2e_players_schedule_ok.xwd");
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: schedule confirmed"));
  ASSERT_TRUE(keys.WaitFor("\xe3\x81\x8a\xe5\xba\x97"));  // お店: the line after the schedule

  // Enter passes the line; the shop drops in. Right lights its first card,
  // Enter buys it: the scenario goes on to the next scene.
  ASSERT_TRUE(keys.PressUntilLogged(kEnter, "zorbe: shop shown"));
  ASSERT_TRUE(keys.PressFor(kRight, "zorbe: shop lit 0"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  Keep("e2e_players_shop_lit.xwd");
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: shop chose "));
  EXPECT_FALSE(run.Logged("zorbe: shop chose 0")) << "a card was bought, not the shop left";
  // The scenario goes on: the next line is shown.
  const int lines = e2e::Count(run.Log(), "zorbe: message ");
  ASSERT_TRUE(
      keys.WaitUntil("the line after the shop", [&] { return e2e::Count(run.Log(), "zorbe: message ") > lines; }));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));

  // Escape: the system menu; down walks its buttons to Quit (5).
  ASSERT_TRUE(keys.PressUntilLogged(kEscape, "zorbe: dialog shown"));
  ASSERT_TRUE(keys.PressUntilStep(kDown, "zorbe: choice lit ", "zorbe: choice lit 5", 6));
  const int yesLit = e2e::Count(run.Log(), "zorbe: choice lit 0");
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: dialog answered 5"));
  // The question comes with "yes" lit; Enter alone answers it.
  ASSERT_TRUE(keys.WaitForCount("zorbe: dialog shown", 2));
  ASSERT_TRUE(keys.WaitForCount("zorbe: choice lit 0", yesLit + 1)) << "yes lit as the question opened";
  Keep("e2e_players_question.xwd");
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: dialog answered 0"));
  ASSERT_TRUE(keys.WaitUntil("the program's end", [&] { return !run.program.Running(); }));
  EXPECT_EQ(run.program.exitStatus, 0);
}

}  // namespace
