// End to end: the message window's buttons show the pointer over them. With
// the pointer on Q.SAVE the button shows its over picture (orange where it
// is navy); the pointer moved away, it is navy again, and the line waits
// (no click was made).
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
using e2e::LightFrameAt;
using e2e::Screenshot;

// Orange dots inside Q.SAVE (52 x 30, its top-left at kQuickSaveX - 26,
// kButtonY - 15), within its light frame.
int OrangeInQuickSave(const Screenshot& s) {
  int n = 0;
  for (int y = kButtonY - 12; y < kButtonY + 13; ++y)
    for (int x = kQuickSaveX - 23; x < kQuickSaveX + 23; ++x) {
      const uint32_t c = s.At(x, y);
      n += Screenshot::R(c) > 180 && Screenshot::B(c) < 130 && Screenshot::R(c) > Screenshot::G(c) + 40;
    }
  return n;
}

class WindowButtonHover : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (HasFailure()) run.KeepShot("e2e_window_button_hover.xwd");
  }
};

TEST_F(WindowButtonHover, ThePointerOverAButtonShowsItsOverPicture) {
  const std::filesystem::path game = run.CopySampleStartingWith("hover.txt", e2e::Line("One.") + e2e::Line("Two."));
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  run.x.Move(100, 100);
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 240)) << run.Log();
  ASSERT_TRUE(run.UntilSettled(LightFrameAt(kQuickSaveX - 26, kButtonY - 15), 120));
  ASSERT_TRUE(run.Until([](const Screenshot& s) { return OrangeInQuickSave(s) < 20; }, 120)) << "navy at first";
  run.x.Move(kQuickSaveX, kButtonY);
  EXPECT_TRUE(run.Until([](const Screenshot& s) { return OrangeInQuickSave(s) > 300; }, 120))
      << "the over picture under the pointer";
  run.x.Move(100, 100);
  EXPECT_TRUE(run.Until([](const Screenshot& s) { return OrangeInQuickSave(s) < 20; }, 120)) << "navy again";
  EXPECT_EQ(e2e::CountMessages(run.Log()), 1) << "the line waits";
}

}  // namespace
