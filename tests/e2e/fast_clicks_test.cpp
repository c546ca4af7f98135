// End to end: clicks made faster than the program's frames each reach the
// game. A copy of the sample whose first scenario is thirty plain lines runs
// with its text shown at once (the text speed at its top), so that every
// click on a line passes it. Twenty clicks are made through the X test
// extension with nothing between them, far faster than the program steps
// its frames; the program must see twenty presses, each taking the game
// one step.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

constexpr int kBurstLines = 30;
constexpr int kBurstClicks = 20;

std::string BurstScene() {
  std::string s;
  for (int n = 1; n <= kBurstLines; ++n) s += e2e::Line("Line " + std::to_string(n) + ".");
  return s;
}

using FastClicks = e2e::SampleTest;

TEST_F(FastClicks, TwentyClicksWithNothingBetweenTakeTwentySteps) {
  const std::filesystem::path game = run.CopySampleStartingWith("burst_scene.txt", BurstScene());
  ASSERT_FALSE(game.empty());
  // The text of a line shows whole as soon as it is drawn: a click on a
  // line passes it.
  const std::filesystem::path settings = run.Home() / "zorbe" / "sample";
  std::filesystem::create_directories(settings);
  std::ofstream(settings / "zorbe.ini") << "[TEXT]\nMESSAGESPEED=100\n";
  if (!Started(game)) return;

  // The first line is up and a click passes it (the window has opened).
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 120)) << run.Log();
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 2 ", 1, 120)) << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  const int shownBefore = e2e::CountMessages(run.Log());
  const int pressesBefore = e2e::Count(run.Log(), "zorbe: input left press ");
  const int revealsBefore = e2e::Count(run.Log(), "zorbe: line shown whole");
  ASSERT_EQ(shownBefore, 2) << run.Log();

  // Twenty clicks in one go: the server has them all before the program's
  // next frame.
  for (int i = 0; i < kBurstClicks; ++i) {
    run.x.button(run.x.dpy, 1, 1, 0);
    run.x.button(run.x.dpy, 1, 0, 0);
  }
  run.x.sync(run.x.dpy, 0);

  // Each press reaches the game and takes the game one step: it passes a
  // line, or, on a line the loaded machine has not drawn yet (its frame was
  // left out), shows it whole (the next press passes it). None is lost and
  // none counts twice.
  const auto steps = [&] {
    return e2e::CountMessages(run.Log()) - shownBefore + e2e::Count(run.Log(), "zorbe: line shown whole") -
           revealsBefore;
  };
  const auto presses = [&] { return e2e::Count(run.Log(), "zorbe: input left press ") - pressesBefore; };
  EXPECT_TRUE(run.WaitUntil([&] { return presses() >= kBurstClicks && steps() >= kBurstClicks; }, 120))
      << "presses " << presses() << ", steps " << steps() << "\n"
      << run.Log();
  ASSERT_TRUE(run.WaitFrames(60));
  EXPECT_EQ(presses(), kBurstClicks) << run.Log();
  EXPECT_EQ(steps(), kBurstClicks) << run.Log();
  const int last = e2e::CountMessages(run.Log());
  EXPECT_GE(last - shownBefore, kBurstClicks / 2) << run.Log();
  EXPECT_NE(run.Message(last).find("Line " + std::to_string(last) + "."), std::string::npos) << run.Message(last);
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
