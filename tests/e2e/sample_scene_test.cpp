// End to end: the real program starts the sample game in a real window on a
// private Xvfb display; a click on the title's New game starts the first
// scene, and mouse clicks injected through the X server's test extension go
// on until the scenario shows its third message line; then a screenshot of
// the display (xwd) must show the message window, the name plate with the
// speaker's name and the line's text.
//
// Needs Xvfb, xwd and the X client libraries (libX11, libXtst, loaded at run
// time); without them the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::CountMessages;
using e2e::Screenshot;

using SampleGame = e2e::SampleTest;

TEST_F(SampleGame, ClicksReachTheThirdMessageLineAndTheWindowShowsIt) {
  if (!Started()) return;
  ASSERT_TRUE(run.NewGame(120)) << run.Log();

  // Click until the third line is shown (a click reveals a line, the next
  // one advances; clicks during the scene's waits are not taken).
  ASSERT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 3 ", 1, 120, 600)) << run.Log();
  // The line reveals and the prompt comes up; no click goes past it.
  EXPECT_TRUE(run.Until([](const Screenshot& s) { return s.Bright(88, 550, 700, 585, 200) > 150; }, 120));
  ASSERT_TRUE(run.WaitFrames(60));
  EXPECT_EQ(CountMessages(run.Log()), 3) << "no click went past the third line\n" << run.Log();

  Screenshot shot;
  ASSERT_TRUE(run.Shoot(shot));
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);

  // The window's light frame on its left edge (window at x 40, y 510).
  const uint32_t frame = shot.At(41, 620);
  EXPECT_GT(Screenshot::B(frame), 150) << std::hex << frame;
  EXPECT_GT(Screenshot::G(frame), 120) << std::hex << frame;
  // The name plate (at 64, 480, 260 x 44) is orange where no name is drawn.
  const uint32_t plate = shot.At(300, 500);
  EXPECT_GT(Screenshot::R(plate), 120) << std::hex << plate;
  EXPECT_GT(Screenshot::R(plate), Screenshot::G(plate));
  EXPECT_GT(Screenshot::G(plate), Screenshot::B(plate));
  // The name ("あおい") in light letters on the plate, and the line's text
  // in white in the window's first row.
  EXPECT_GT(shot.Bright(84, 484, 200, 520, 200), 20) << "the speaker's name";
  EXPECT_GT(shot.Bright(88, 550, 700, 585, 200), 150) << "the message text (pale blue for her)";
  // The skeleton of layer 12 (tools/sample_skeleton's lantern figure, turning
  // round over the evening sky): the blue of its body panel.
  EXPECT_GT(shot.Near(80, 130, 240, 290, 0x466EC8, 24), 400) << "the skeleton layer";

  EXPECT_EQ(run.Quit(), 0) << run.Log();
  if (::testing::Test::HasFailure()) run.KeepShot("e2e_sample_screen.xwd");
}

}  // namespace
