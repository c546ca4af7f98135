// End to end: the sample sounds where the engine has sounds. One run: the
// title's buttons (the script's button sounds), the window's quick save button and its question (the window's
// over and click, the question's open and click), the backlog on the wheel
// (its open sound); every sound it names opens (no "File Open
// Error") and each is heard (traced as "zorbe: sound <name>") when its
// action happens.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::kButtonY;
using e2e::kQuickSaveX;
using e2e::kYesX;
using e2e::kYesY;
using e2e::Screenshot;

class SampleSounds : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_sample_sounds.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // Waits for "zorbe: sound <name>" once more than `before` times.
  bool Heard(const std::string& name, int before) {
    return run.WaitForCount("zorbe: sound " + name + "\n", before + 1, 60);
  }
  int Times(const std::string& name) { return e2e::Count(run.Log(), "zorbe: sound " + name + "\n"); }
};

TEST_F(SampleSounds, TheButtonsChoicesQuestionsAndBacklogSound) {
  run.ExtraEnv = {"ZORBE_LOG_STDERR=1"};
  ASSERT_TRUE(StartAtTitle());
  // The title's picture buttons: the lit one sounds as it lights, New game
  // as it is clicked.
  EXPECT_TRUE(Heard("se\\system\\over.wav", 0)) << "the title's lit button";
  const int click = Times("se\\system\\click.wav");
  ASSERT_TRUE(run.NewGame(120));
  EXPECT_TRUE(Heard("se\\system\\click.wav", click)) << "New game";

  // The window's quick save button under the pointer and clicked, its
  // question and the answer.
  ASSERT_TRUE(run.UntilSettled(e2e::LightFrameAt(kQuickSaveX - 26, kButtonY - 15), 120));
  const int over = Times("se\\system\\over.wav"), opened = Times("se\\system\\open.wav"),
            clicks = Times("se\\system\\click.wav");
  ASSERT_TRUE(run.ClickUntil(kQuickSaveX, kButtonY, e2e::LightFrameAt(kYesX - 50, kYesY - 24), 120, 5));
  EXPECT_TRUE(Heard("se\\system\\over.wav", over)) << "the pointer on the window's button";
  EXPECT_TRUE(Heard("se\\system\\click.wav", clicks)) << "the window's button";
  EXPECT_TRUE(Heard("se\\system\\open.wav", opened)) << "the question opens";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const int answered = Times("se\\system\\click.wav");
  ASSERT_TRUE(run.ClickUntil(
      kYesX, kYesY, [](const Screenshot& s) { return !e2e::LightFrameAt(kYesX - 50, kYesY - 24)(s); }, 120, 5));
  EXPECT_TRUE(Heard("se\\system\\click.wav", answered)) << "the answer";

  // The backlog on the wheel.
  const int backlogOpened = Times("se\\system\\open.wav");
  run.x.Move(e2e::kLineX, e2e::kLineY);
  ASSERT_TRUE(run.WheelTaken(true));
  EXPECT_TRUE(Heard("se\\system\\open.wav", backlogOpened)) << "the backlog opens";

  EXPECT_FALSE(run.Logged("File Open Error"));
}

}  // namespace
