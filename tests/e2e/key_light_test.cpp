// End to end: the keys' light, seen on the screen, in one run of the sample
// (the pointer rests off every button throughout):
//  - the title: Down lights New game, Right the Gallery beside Load (where
//    the buttons stand, not their numbers), Left then Load; each shows lit
//    (its orange over picture) and the others not;
//  - the settings screen's load page (the title's Load): the arrows walk the
//    tabs and the title button, each lit one ringed, the one before not;
//  - the settings page (the title's Settings): the skip mode's on and off
//    buttons, one of them switched on (drawn as lit by the page), show which
//    one the keys are on by the ring;
//  - the scene list (the title's Scenes): Escape goes back to the title, as
//    its back button does.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/key_ring.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::kDown;
using e2e::kEnter;
using e2e::kEscape;
using e2e::kLeft;
using e2e::kRight;
using e2e::Screenshot;

struct Box {
  int x, y, w, h;
};
// The title's buttons (320 x 64).
constexpr Box kNewGame{480, 340, 320, 64}, kLoad{480, 420, 320, 64}, kGallery{840, 420, 320, 64};
// The settings pages' main tab and title button (120 x 48), the skip mode's
// on and off buttons (row at 140, 310; on at 300, 10 and off at 400, 10 in
// it; 80 x 36).
constexpr Box kMainTab{40, 10, 120, 48}, kTitleButton{1000, 10, 120, 48};
constexpr Box kSkipOn{440, 320, 80, 36}, kSkipOff{540, 320, 80, 36};

// A title button shows its orange over picture (its upper rows, left of its
// text).
bool TitleButtonLit(const Screenshot& s, const Box& b) {
  return s.Near(b.x + 6, b.y + 4, b.x + 56, b.y + 12, 0xE38935, 48) > 50 * 8 * 3 / 4;
}
bool Ringed(const Screenshot& s, const Box& b) { return e2e::KeyRinged(s, b.x, b.y, b.w, b.h); }

class KeyLight : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_key_light.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // `key` pressed and `lit` logged once more; then the screen shows `shows`.
  ::testing::AssertionResult LightsAndShows(e2e::Key key, const std::string& lit,
                                            const std::function<bool(const Screenshot&)>& shows,
                                            const std::string& what) {
    if (auto pressed = keys.PressFor(key, lit); !pressed) return pressed;
    if (run.Until(shows, 30)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen does not show " << what;
  }
  e2e::KeyPlayer keys{run};
};

TEST_F(KeyLight, EveryScreenShowsTheOneButtonTheKeysLight) {
  ASSERT_TRUE(StartAtTitle());
  run.x.Move(20, 700);
  ASSERT_TRUE(run.WaitFrames(2));

  // The title.
  ASSERT_TRUE(LightsAndShows(
      kDown, "zorbe: choice lit 0",
      [](const Screenshot& s) { return TitleButtonLit(s, kNewGame) && !TitleButtonLit(s, kLoad); }, "New game lit"));
  ASSERT_TRUE(LightsAndShows(
      kRight, "zorbe: choice lit 4",
      [](const Screenshot& s) {
        return TitleButtonLit(s, kGallery) && !TitleButtonLit(s, kNewGame) && !TitleButtonLit(s, kLoad);
      },
      "the Gallery lit, right of New game"));
  ASSERT_TRUE(LightsAndShows(
      kLeft, "zorbe: choice lit 1",
      [](const Screenshot& s) { return TitleButtonLit(s, kLoad) && !TitleButtonLit(s, kGallery); }, "Load lit"));

  // The settings screen's load page: Down lights the main tab, Right walks
  // the tab row to the title button.
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: page loadconfig shown"));
  ASSERT_TRUE(run.Until(e2e::SettingsPageShown, 120));
  const std::string pageLit = "zorbe: page loadconfig lit ";
  ASSERT_TRUE(LightsAndShows(
      kDown, pageLit + "80", [](const Screenshot& s) { return Ringed(s, kMainTab) && !Ringed(s, kTitleButton); },
      "the main tab lit"));
  ASSERT_TRUE(keys.PressUntilStep(kRight, pageLit, pageLit + "86", 6));
  ASSERT_TRUE(run.Until([](const Screenshot& s) { return Ringed(s, kTitleButton) && !Ringed(s, kMainTab); }, 30))
      << "the title button lit";
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: page loadconfig closing"));

  // The settings page: down to the skip mode's row; whichever of its two
  // buttons is switched on, the ring shows the lit one, and only it.
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120));
  ASSERT_TRUE(keys.PressUntilStep(kDown, "zorbe: choice lit ", "zorbe: choice lit 2", 4));
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: page mainconfig shown"));
  ASSERT_TRUE(run.Until(e2e::SettingsPageShown, 120));
  const std::string mainLit = "zorbe: page mainconfig lit ";
  for (int i = 0; i < 8; ++i) {
    const int now = e2e::LastNumber(run.Log(), mainLit);
    if (now == 2 || now == 3) break;
    ASSERT_TRUE(keys.PressFor(kDown, mainLit));
  }
  if (e2e::LastNumber(run.Log(), mainLit) == 3) {
    ASSERT_TRUE(keys.PressFor(kLeft, mainLit + "2"));
  }
  ASSERT_EQ(e2e::LastNumber(run.Log(), mainLit), 2) << "skip mode's on button";
  ASSERT_TRUE(run.Until([](const Screenshot& s) { return Ringed(s, kSkipOn) && !Ringed(s, kSkipOff); }, 30))
      << "skip mode's on button lit";
  ASSERT_TRUE(keys.PressFor(kRight, mainLit + "3"));
  ASSERT_TRUE(run.Until([](const Screenshot& s) { return Ringed(s, kSkipOff) && !Ringed(s, kSkipOn); }, 30))
      << "skip mode's off button lit";
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: page mainconfig closing"));

  // The scene list: Escape goes back to the title.
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120));
  ASSERT_TRUE(keys.PressUntilStep(kDown, "zorbe: choice lit ", "zorbe: choice lit 2", 4));
  ASSERT_TRUE(keys.PressFor(kRight, "zorbe: choice lit 5"));
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: choice picked 5"));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames * 2));
  ASSERT_TRUE(keys.PressUntilLogged(kEscape, "zorbe: scenes closed by cancel"));
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120)) << "back at the title";
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
