// End to end: the sample's life-sim day in the real program on a private
// Xvfb display. A click on the title's New game starts the game; clicks
// (through the X test extension) pass the first scene's lines and its
// choice; the schedule screen then stands on the screen (its group labels
// in their colours, checked on an xwd screenshot); five command clicks and
// OK end it, the next line follows, and a click on the shop's first card
// ends the shop, after which the scenario goes on.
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

TEST(SampleGame, TheLifeSimDayRunsThroughItsScheduleAndShop) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.Start();
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(run.NewGame(90)) << run.Log();

  // A left click held long enough for a frame to see it.
  const auto click = [&run](int px, int py) { run.x.Click(px, py, 1, 60, 150); };
  auto clickUntil = [&](const char* utf8, int px, int py, int seconds) {
    const auto until = e2e::Clock::now() + std::chrono::seconds(seconds);
    while (!run.Logged(utf8) && e2e::Clock::now() < until) {
      click(px, py);
      e2e::SleepMs(400);
    }
    return run.Logged(utf8);
  };
  // The lines and the choice: (640, 208) advances the lines and lies on the
  // first choice bar; then the line before the schedule.
  ASSERT_TRUE(clickUntil("\xe4\xba\x88\xe5\xae\x9a\xe3\x82\x92\xe6\xb1\xba\xe3\x82\x81", 640, 208, 150))
      << run.Log();  // 予定を決め
  // Screenshots of the display, read dot by dot.
  auto dot = [&](int px, int py) {
    e2e::Screenshot shot;
    if (!run.Shoot(shot) || px >= shot.width || py >= shot.height) return int64_t{-1};
    return int64_t{shot.At(px, py)};
  };
  auto blue = [](int64_t c) { return c >= 0 && (c & 0xFF) > 180 && ((c >> 16) & 0xFF) < 120; };
  auto orange = [](int64_t c) { return c >= 0 && ((c >> 16) & 0xFF) > 200 && (c & 0xFF) < 100; };
  auto green = [](int64_t c) { return c >= 0 && ((c >> 8) & 0xFF) > 140 && ((c >> 16) & 0xFF) < 110; };
  auto white = [](int64_t c) { return c >= 0 && (c & 0xE0E0E0) == 0xE0E0E0; };
  // Clicks pass the line (and do nothing on the schedule) until the screen
  // has glided in: the study group's label on the command frame (104 x 48
  // from 224, 450) blue, the work one (from 337, 450) orange.
  bool shown = false;
  for (auto until = e2e::Clock::now() + std::chrono::seconds(30); !shown && e2e::Clock::now() < until;) {
    click(640, 208);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    shown = blue(dot(276, 474)) && orange(dot(389, 474));
  }
  ASSERT_TRUE(shown) << "no schedule screen\n" << run.Log();
  // Commands until the five slots are full and OK (410, 396, 200 x 50)
  // stands in green with its white mark; then OK ends the screen and the
  // next line comes.
  bool full = false;
  for (auto until = e2e::Clock::now() + std::chrono::seconds(30); !full && e2e::Clock::now() < until;) {
    click(290, 564);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    full = green(dot(420, 440)) && white(dot(510, 421));
  }
  ASSERT_TRUE(full) << "the slots did not fill";
  ASSERT_TRUE(clickUntil("\xe3\x81\x8a\xe5\xba\x97", 510, 421, 30)) << run.Log();  // お店
  // Past that line the shop drops in; (640, 208) lies on its first card.
  ASSERT_TRUE(clickUntil("\xe6\xa1\x88\xe5\x86\x85", 640, 208, 40)) << run.Log();  // 案内: the next scene's line

  EXPECT_EQ(run.program.Stop(20), 0) << run.Log();
  EXPECT_FALSE(run.Logged("\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84")) << run.Log();  // 致命的: no error box
}

}  // namespace
