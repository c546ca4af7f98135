// End to end: the sample's life-sim day in the real program on a private
// Xvfb display. A click on the title's New game starts the game; clicks
// (through the X test extension) pass the first scene's lines and its
// choice; the schedule screen then stands on the screen (its group labels
// in their colours, checked on an xwd screenshot); five command clicks and
// OK end it, the next line follows, and a click on the shop's first card
// ends the shop, after which the scenario goes on. No mouse coordinates are
// shown on the way (only F12 shows them, and F12 again hides them), and no
// file the panels and screens name is missing.
//
// Needs Xvfb, xwd and the X client libraries (libX11, libXtst, loaded at run
// time); without them the test is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

// Dots of the schedule screen, read from screenshots.
bool Blue(uint32_t c) { return (c & 0xFF) > 180 && ((c >> 16) & 0xFF) < 120; }
bool Orange(uint32_t c) { return ((c >> 16) & 0xFF) > 200 && (c & 0xFF) < 100; }
bool Green(uint32_t c) { return ((c >> 8) & 0xFF) > 140 && ((c >> 16) & 0xFF) < 110; }
bool White(uint32_t c) { return (c & 0xE0E0E0) == 0xE0E0E0; }

// The mouse coordinates' label, drawn from the pointer's place to its right
// in white with a black edge: white dots with a black dot beside them, in
// the strip right of the pointer's sprite.
int CoordinateLabelDots(const e2e::Screenshot& s, int px, int py) {
  const auto black = [](uint32_t c) { return (c & 0xC0C0C0) == 0; };
  int n = 0;
  for (int y = py; y < py + 18 && y + 1 < s.height; ++y)
    for (int x = px + 18; x < px + 100 && x + 1 < s.width; ++x)
      if ((s.At(x, y) & 0xF0F0F0) == 0xF0F0F0 && (black(s.At(x + 1, y)) || black(s.At(x, y + 1)))) ++n;
  return n;
}
// Where the pointer rests while the label is looked for.
constexpr int kRestX = 1000, kRestY = 640;
// Right of the shop's cards (their columns from 170 and 680, 370 wide) and
// above the message window: no button of the shop, on its way in or in its
// place, and a click there passes a line.
constexpr int kBesideShopX = 1150, kBesideShopY = 300;

using SampleGame = e2e::SampleTest;

TEST_F(SampleGame, TheLifeSimDayRunsThroughItsScheduleAndShop) {
  // The log on stderr, to see every file the panels and screens open.
  run.ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
  if (!Started()) return;
  ASSERT_TRUE(run.NewGame(120)) << run.Log();

  // The lines and the choice: (640, 208) advances the lines and lies on the
  // first choice bar; then the line before the schedule.
  ASSERT_TRUE(
      run.ClickUntilLogged(640, 208, "\xe4\xba\x88\xe5\xae\x9a\xe3\x82\x92\xe6\xb1\xba\xe3\x82\x81", 1, 300, 400))
      << run.Log();  // 予定を決め
  // Clicks pass the line (and do nothing on the schedule) until the screen
  // has glided in: the study group's label on the command frame (104 x 48
  // from 224, 450) blue, the work one (from 337, 450) orange, each looked at
  // low on its left, beside its word.
  const auto schedule = [](const e2e::Screenshot& s) { return Blue(s.At(232, 490)) && Orange(s.At(345, 490)); };
  ASSERT_TRUE(run.ClickUntil(640, 208, schedule, 120, 2)) << "no schedule screen\n" << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  // No mouse coordinates follow the pointer (F12 alone shows them).
  const auto noLabel = [&](const char* where) {
    run.x.Move(kRestX, kRestY);
    EXPECT_TRUE(run.WaitFrames(4));
    e2e::Screenshot shot;
    ASSERT_TRUE(run.Shoot(shot));
    EXPECT_LT(CoordinateLabelDots(shot, kRestX, kRestY), 8) << where;
    if (::testing::Test::HasFailure()) run.KeepShot("e2e_lifesim_label.xwd");
  };
  noLabel("on the schedule");
  // Commands until the five slots are full and OK (410, 396, 200 x 50)
  // stands in green in its white frame; then OK ends the screen and the
  // next line comes.
  const auto full = [](const e2e::Screenshot& s) { return Green(s.At(420, 440)) && White(s.At(510, 397)); };
  ASSERT_TRUE(run.ClickUntilShown(290, 564, full, 120, 20)) << "the slots did not fill";
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickUntilLogged(510, 421, "\xe3\x81\x8a\xe5\xba\x97", 1, 120, 400)) << run.Log();  // お店
  // Past that line the shop drops in from the top; (400, 208) lies on its
  // first card (170, 150; 370 x 160) once it has. It takes clicks as it
  // drops, and on its way the cards below the first in its column (170, 320
  // and 170, 490) pass that place: clicks beside the cards, where nothing of
  // the shop ever comes, pass the line until it is in.
  ASSERT_TRUE(run.ClickUntilLogged(kBesideShopX, kBesideShopY, "zorbe: shop shown", 1, 120, 400)) << run.Log();
  ASSERT_TRUE(run.ClickUntilLogged(400, 208, "\xe6\xa1\x88\xe5\x86\x85", 1, 120, 400))
      << run.Log();  // 案内: the next scene's line
  EXPECT_TRUE(run.Logged("zorbe: shop chose 1")) << "the first card's item\n" << run.Log();
  noLabel("in the scene after the shop");
  // The game has every sound of the money and status panels, the schedule
  // and the shop.
  EXPECT_FALSE(run.Logged("File Open Error")) << run.Log();
  EXPECT_FALSE(run.Logged("zorbe: input key 88 press")) << "F12 was never pressed";
  // F12 shows the label where the pointer rests, and F12 again takes it away.
  ASSERT_EQ(run.KeyTap(0xffc9, 88), e2e::Took::Taken);  // F12
  EXPECT_TRUE(run.Until([](const e2e::Screenshot& s) { return CoordinateLabelDots(s, kRestX, kRestY) > 20; }, 120))
      << "the label after F12";
  ASSERT_EQ(run.KeyTap(0xffc9, 88), e2e::Took::Taken);
  EXPECT_TRUE(run.Until([](const e2e::Screenshot& s) { return CoordinateLabelDots(s, kRestX, kRestY) < 8; }, 120))
      << "the label gone after F12 again";

  EXPECT_EQ(run.Quit(), 0) << run.Log();
  EXPECT_FALSE(run.Logged("\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84")) << run.Log();  // 致命的: no error box
}

}  // namespace
