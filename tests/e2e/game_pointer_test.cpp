// End to end: the sample draws a pointer of its own (MOUSECURSOR_SET, a
// yellow star) and hides the system's while it does; a quick save and a
// quick load keep both: after the load the star still follows the mouse and
// the system's pointer stays hidden (the server shows a blank pointer over
// the window), so the player sees exactly one pointer all through.
//
// Needs Xvfb, xwd, the X client libraries and libXfixes; skipped without them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/sample_layout.h"
#include "tests/e2e/x_windows.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

// The star's yellow dots in the 48 x 48 square around (x, y).
int StarDots(const Screenshot& shot, int x, int y) {
  int n = 0;
  for (int py = y - 24; py < y + 24; ++py)
    for (int px = x - 24; px < x + 24; ++px) {
      if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) continue;
      const uint32_t c = shot.At(px, py);
      n += Screenshot::R(c) > 220 && Screenshot::G(c) > 180 && Screenshot::B(c) < 130;
    }
  return n;
}

// The light frame of a window button or a dialog button (its top-left dot
// at (x, y)) stands at its place.
std::function<bool(const Screenshot&)> PointerTestPlate(int x, int y) {
  return [x, y](const Screenshot& shot) {
    const uint32_t c = shot.At(x + 1, y + 1);
    return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
  };
}

class GamePointer : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_game_pointer.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // The star drawn at the pointer, moved to (x, y) and then to (x2, y): it
  // follows the mouse (and no star stays behind).
  ::testing::AssertionResult StarFollows(int x, int x2, int y) {
    run.x.Move(x, y);
    if (!run.Until([&](const Screenshot& s) { return StarDots(s, x, y) > 40; }, 60))
      return ::testing::AssertionFailure() << "no star at the pointer (" << x << "," << y << ")";
    run.x.Move(x2, y);
    if (!run.Until([&](const Screenshot& s) { return StarDots(s, x2, y) > 40 && StarDots(s, x, y) < 10; }, 60))
      return ::testing::AssertionFailure() << "the star did not follow the pointer to (" << x2 << "," << y << ")";
    return ::testing::AssertionSuccess();
  }
  // The server shows a blank pointer over the window.
  ::testing::AssertionResult SystemPointerHidden(e2e::XWindows& x) {
    if (run.WaitUntil([&] { return x.PointerBlank(); }, 30)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the system's pointer shows beside the game's";
  }
};

TEST_F(GamePointer, TheGamesOwnPointerOutlivesALoadAndTheSystemsStaysHidden) {
  if (!Started()) return;
  e2e::XWindows x(run);
  if (!x.CanReadPointer()) GTEST_SKIP() << "the display cannot show its pointer's picture (XFixes)";
  ASSERT_TRUE(run.NewGame(120));
  // Two places on the park above the message window, away from every panel.
  constexpr int kLeftX = 300, kRightX = 900, kAboveY = 250;
  EXPECT_TRUE(StarFollows(kLeftX, kRightX, kAboveY)) << "in play";
  EXPECT_TRUE(SystemPointerHidden(x)) << "in play";

  // A quick save at the first line, and a quick load of it.
  const auto questionUp = PointerTestPlate(e2e::kYesX - 50, e2e::kYesY - 24);
  const auto questionGone = [&](const Screenshot& s) { return !questionUp(s); };
  ASSERT_TRUE(run.UntilSettled(PointerTestPlate(e2e::kQuickSaveX - 26, e2e::kButtonY - 15), 120));
  ASSERT_TRUE(run.ClickUntil(e2e::kQuickSaveX, e2e::kButtonY, questionUp, 120, 5)) << "the save's question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntil(e2e::kYesX, e2e::kYesY, questionGone, 120, 5)) << "yes to the save";
  ASSERT_TRUE(run.UntilSettled(PointerTestPlate(e2e::kQuickLoadX - 26, e2e::kButtonY - 15), 120));
  ASSERT_TRUE(run.ClickUntil(e2e::kQuickLoadX, e2e::kButtonY, questionUp, 120, 5)) << "the load's question";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const int lines = e2e::CountMessages(run.Log());
  ASSERT_TRUE(run.ClickUntil(e2e::kYesX, e2e::kYesY, questionGone, 120, 5)) << "yes to the load";
  ASSERT_TRUE(run.WaitUntil([&] { return e2e::CountMessages(run.Log()) > lines; })) << "the loaded line";
  ASSERT_TRUE(run.WaitFrames(90));  // the load's fade in

  EXPECT_TRUE(StarFollows(kRightX, kLeftX, kAboveY)) << "after the load";
  EXPECT_TRUE(SystemPointerHidden(x)) << "after the load";
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
