// End to end: a quick save says so on the screen. The message window's
// Q.SAVE, answered yes, writes the quick save slot, and a short notice,
// "Saved", shows at the bottom of the screen (where the autosave's notice
// shows), clear of the message window's frame line, and fades.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::kButtonY;
using e2e::kQuickSaveX;
using e2e::kYesX;
using e2e::kYesY;
using e2e::LightFrameAt;
using e2e::Screenshot;

// Where the notice's words stand: from the screen's middle less 64, 32
// above its bottom edge (the sample's 1280 x 720), left of the window's
// buttons.
int NoticeDots(const Screenshot& s) { return s.Bright(572, 686, 660, 712, 225); }

// The dots of the notice's place that are lighter than they were `before`
// (every channel at least 60 above): the words as the notice fades show so
// for most of its frames, where they pass the bright mark above only for
// its first fortieth or so. A shot taken late on a loaded machine still
// finds them.
int LighterNoticeDots(const Screenshot& s, const Screenshot& before) {
  int n = 0;
  for (int y = 686; y < 712; ++y)
    for (int x = 572; x < 660; ++x) {
      const uint32_t now = s.At(x, y), was = before.At(x, y);
      bool lighter = true;
      for (int shift : {16, 8, 0})
        lighter = lighter && static_cast<int>(now >> shift & 255) >= static_cast<int>(was >> shift & 255) + 60;
      n += lighter;
    }
  return n;
}

// The rows from the notice's top to a few dots below its words that the
// message window's frame line crosses: a whole row of light dots (the line
// as the translucent window shows it, about 95A2B8, every channel above
// 100) across the notice's place and beside it, 560 to 680.
int FrameRowsThroughTheNotice(const Screenshot& s) {
  int rows = 0;
  for (int y = 682; y < 710; ++y) rows += s.Bright(560, y, 680, y + 1, 100) == 120;
  return rows;
}
class QuickSaveNotice : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (HasFailure()) run.KeepShot("e2e_quick_save_notice.xwd");
  }
};

TEST_F(QuickSaveNotice, AQuickSaveShowsSaved) {
  const std::filesystem::path game = run.CopySampleStartingWith("notice.txt", e2e::Line("One.") + e2e::Line("Two."));
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 240)) << run.Log();
  ASSERT_TRUE(run.UntilSettled(LightFrameAt(kQuickSaveX - 26, kButtonY - 15), 120));
  Screenshot before;
  ASSERT_TRUE(run.Shoot(before));
  ASSERT_TRUE(run.ClickUntil(kQuickSaveX, kButtonY, LightFrameAt(kYesX - 50, kYesY - 24), 120, 5)) << "the question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const auto questionGone = [](const Screenshot& shot) { return !LightFrameAt(kYesX - 50, kYesY - 24)(shot); };
  ASSERT_TRUE(run.ClickUntil(kYesX, kYesY, questionGone, 120, 5)) << "yes";
  // The notice's light words where there were none.
  const int dotsBefore = NoticeDots(before);
  EXPECT_TRUE(run.Until([&](const Screenshot& s) { return LighterNoticeDots(s, before) > 40; }, 120))
      << "no notice after the quick save (" << dotsBefore << " light dots there before)\n"
      << run.Log();
  // The window stands where it stood under the notice: its light frame line
  // runs below the notice's words, not through them.
  EXPECT_EQ(FrameRowsThroughTheNotice(before), 0) << "the window's frame line runs where the notice's words stand";
  // It fades: the place is as before once its frames are over.
  EXPECT_TRUE(run.Until([&](const Screenshot& s) { return LighterNoticeDots(s, before) <= 5; }, 120))
      << "the notice stays";
  EXPECT_EQ(e2e::CountMessages(run.Log()), 1) << "the clicks on the buttons did not pass the line";
}

}  // namespace
