// End to end: a click and key presses whose press and release reach the
// window back to back, with no time between them (as a quick tap on a
// touchpad, a remote desktop or an input tool sends them), count in the
// real program: one click on the title's New game starts the game, and each
// tap of Enter is one press of the game's decide, which passes the lines.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

constexpr unsigned long kReturnKeysym = 0xff0d;
constexpr int kEnterCode = 28;

class ZeroLengthInput : public e2e::SampleTest {};

TEST_F(ZeroLengthInput, OneClickStartsTheGameAndEachEnterTapIsOnePress) {
  ASSERT_TRUE(StartAtTitle());

  // One click on New game, press and release back to back: the game's poll
  // sees it once, and the game starts.
  ASSERT_EQ(run.Tap(640, 372), e2e::Took::Taken) << run.Log();
  ASSERT_TRUE(run.WaitFor("zorbe: message 1 ", 120)) << "the click started the game\n" << run.Log();
  EXPECT_EQ(e2e::Count(run.Log(), "zorbe: input left press "), 1) << run.Log();

  // Enter taps pass the lines (a tap shows the rest of a line being
  // written, the next one goes on): each is traced once, as one press.
  run.x.Move(640, 150);
  int taps = 0;
  while (!run.Logged("zorbe: message 3 ") && taps < 40) {
    const e2e::Took took = run.KeyTap(kReturnKeysym, kEnterCode);
    ASSERT_NE(took, e2e::Took::Unseen) << "tap " << taps + 1 << " never reached the game\n" << run.Log();
    ++taps;
    const long long from = run.Frames();
    run.WaitUntil([&] { return run.Logged("zorbe: message 3 ") || run.Frames() >= from + 30; });
  }
  EXPECT_TRUE(run.Logged("zorbe: message 3 ")) << run.Log();
  EXPECT_EQ(e2e::Count(run.Log(), "zorbe: input key 28 press "), taps) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
