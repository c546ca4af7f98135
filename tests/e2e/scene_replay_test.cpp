// End to end: the sample's scene menu. From the title its Scenes button
// shows the first scene locked; once New game has passed the first scene's
// SCENE mark (which writes the global flags at once) and the program has
// started again, the menu shows it unlocked; choosing it replays the scene
// (its first line is traced again) and its SCENEEND brings the game back to
// the scene menu. The menu's MEDALS button shows the medal list (the first
// medal not won yet) and its BACK the menu again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

// The first scene's first line (UTF-8): "こんにちは".
const std::string kFirstLine = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf";

bool Frame(uint32_t c) { return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230; }
// The menu's MEDALS and BACK buttons (300, 600 and 660, 600; 320 x 64) with
// their light frames.
bool ReplayMenuShown(const Screenshot& shot) {
  return Frame(shot.At(301, 632)) && Frame(shot.At(661, 632)) && !Frame(shot.At(320, 632));
}
// The medal list: its BACK button alone (480, 600) and the first medal's
// grey disc in the first cell (260, 320; 96 x 96), not won yet.
bool MedalListShown(const Screenshot& shot) {
  const uint32_t disc = shot.At(308, 338);
  return Frame(shot.At(481, 632)) && !Frame(shot.At(301, 632)) && Screenshot::R(disc) < 130 &&
         std::abs(Screenshot::R(disc) - Screenshot::B(disc)) < 24;
}
// The first cell (180, 320; 160 x 90) shows the park's blue sky: the scene
// is unlocked (a locked cell is a dark plate at half alpha).
bool FirstSceneUnlocked(const Screenshot& shot) {
  const uint32_t c = shot.At(260, 332);
  return Screenshot::B(c) > 200 && Screenshot::R(c) < 150;
}

class SampleSceneReplay : public e2e::SampleTest {};

TEST_F(SampleSceneReplay, TheSceneMenuUnlocksASeenSceneAndItsReplayComesBack) {
  ASSERT_TRUE(StartAtTitle());

  // The title's Scenes button (840, 500; 320 x 64): the first scene locked.
  const auto lockedMenu = [](const Screenshot& s) { return ReplayMenuShown(s) && !FirstSceneUnlocked(s); };
  bool shown = run.ClickUntil(1000, 532, lockedMenu, 120, 8);
  if (!shown) run.KeepShot("e2e_scene_menu_locked.xwd");
  ASSERT_TRUE(shown) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  // A click on the locked scene starts nothing.
  ASSERT_TRUE(run.TapTaken(260, 365)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(90));
  EXPECT_EQ(e2e::CountMessages(run.Log()), 0) << run.Log();
  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_TRUE(e2e::PageHeadingShown(shot)) << "the scene menu's heading";
  // MEDALS: the medal list, whose BACK leads to the scene menu again.
  shown = run.ClickUntil(460, 632, MedalListShown, 120, 4);
  if (!shown) run.KeepShot("e2e_medal_list.xwd");
  ASSERT_TRUE(shown) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.Shoot(shot));
  EXPECT_TRUE(e2e::PageHeadingShown(shot)) << "the medal list's heading";
  ASSERT_TRUE(run.ClickUntil(640, 632, lockedMenu, 120, 4)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  // BACK to the title, and New game: the first scene's mark runs before
  // its first line.
  ASSERT_TRUE(run.ClickUntil(820, 632, e2e::SampleRun::ShowsTitle, 120, 4)) << run.Log();
  ASSERT_TRUE(run.NewGame(120)) << run.Log();
  ASSERT_NE(run.Message(1).find(kFirstLine), std::string::npos) << run.Log();

  // Started again, the scene menu shows the scene seen.
  run.RestartProgram();
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120)) << run.Log();
  const auto unlockedMenu = [](const Screenshot& s) { return ReplayMenuShown(s) && FirstSceneUnlocked(s); };
  shown = run.ClickUntil(1000, 532, unlockedMenu, 120, 8);
  if (!shown) run.KeepShot("e2e_scene_menu_unlocked.xwd");
  ASSERT_TRUE(shown) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));

  // Choosing it replays the scene from its first line.
  ASSERT_TRUE(run.ClickUntilLogged(260, 365, kFirstLine, 1, 120, 1500)) << run.Log();
  // Its lines pass with clicks away from any button; at its SCENEEND the
  // scene menu is back.
  shown = run.ClickUntil(640, 150, unlockedMenu, 150, 3);
  if (!shown) run.KeepShot("e2e_scene_menu_after_replay.xwd");
  ASSERT_TRUE(shown) << run.Log();
  EXPECT_GE(e2e::CountMessages(run.Log()), 3) << "the scene's lines were shown";
}

}  // namespace
