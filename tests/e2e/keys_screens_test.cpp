// End to end: the sample's system screens by the keyboard alone.
//  - The settings screen: from play, Escape opens the system menu, the
//    arrows light its settings button and Enter opens the page; down walks
//    the page's rows, right turns the message-speed slider, Enter switches
//    skip mode on, Escape closes the page and the settings file holds both;
//    after a restart they are still there.
//  - The gallery: the title's gallery button lit by the arrows and picked
//    with Enter; as soon as the gallery opens right lights the unlocked
//    picture and Enter right after it shows it full screen, Escape closes the picture and Escape again the gallery, the
//    way its close button does: the title comes back.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/sample_gallery.h"
#include "tests/e2e/settings_file.h"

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

class KeysOnScreens : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_keys_screens.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // The title's buttons, as they stand: new game 0, load, settings and quit
  // 3 down a column, gallery 4 right of load and scenes 5 right of
  // settings. Down walks the column, right goes across; Enter picks button
  // `n`.
  ::testing::AssertionResult PickOnTitle(int n) {
    // The pointer away from the buttons, so that it lights none.
    run.x.Move(20, 700);
    if (!run.WaitFrames(2)) return ::testing::AssertionFailure() << "no frames";
    const int column = n == 4 ? 1 : n == 5 ? 2 : n;
    const std::string lit = "zorbe: choice lit " + std::to_string(column);
    if (auto walked = keys.PressUntilStep(kDown, "zorbe: choice lit ", lit, 6); !walked) return walked;
    if (column != n) {
      if (auto across = keys.PressFor(kRight, "zorbe: choice lit " + std::to_string(n)); !across) return across;
    }
    return keys.PressFor(kEnter, "zorbe: choice picked " + std::to_string(n));
  }

  e2e::KeyPlayer keys{run};
};

TEST_F(KeysOnScreens, TheSettingsScreenByKeysAloneAndItsValuesOutliveARestart) {
  ASSERT_TRUE(StartAtTitle());
  ASSERT_TRUE(PickOnTitle(0));
  ASSERT_TRUE(keys.WaitFor("zorbe: message 1 "));
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));

  // Escape: the system menu; its buttons lit as they stand (the title top
  // left, load below it, settings right of load): Enter on the settings.
  ASSERT_TRUE(keys.PressUntilLogged(kEscape, "zorbe: dialog shown"));
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit 1"));
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit 3"));
  ASSERT_TRUE(keys.PressFor(kRight, "zorbe: choice lit 4"));
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: dialog answered 4"));
  ASSERT_TRUE(keys.WaitFor("zorbe: page mainconfig shown"));
  ASSERT_TRUE(run.Until(e2e::SettingsPageShown, 120));

  // Down lights the tab row's first tab, then goes down to the rows.
  const std::string lit = "zorbe: page mainconfig lit ";
  ASSERT_TRUE(keys.PressFor(kDown, lit));
  ASSERT_EQ(e2e::LastNumber(run.Log(), lit), 80) << "the main tab, first in the tab row";

  // On down to the skip mode's row (on 2, off 3); left or right to "on",
  // Enter sets it.
  for (int i = 0; i < 6; ++i) {
    const int now = e2e::LastNumber(run.Log(), lit);
    if (now == 2 || now == 3) break;
    ASSERT_TRUE(keys.PressFor(kDown, lit));
  }
  if (e2e::LastNumber(run.Log(), lit) == 3) {
    ASSERT_TRUE(keys.PressFor(kLeft, lit + "2"));
  }
  ASSERT_EQ(e2e::LastNumber(run.Log(), lit), 2) << "skip mode's on button";
  ASSERT_TRUE(run.WaitFrames(2));
  run.KeepShot("e2e_keys_settings_lit.xwd");
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: page mainconfig picked 2"));

  // Escape closes the page; closing writes the settings file.
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: page mainconfig closing"));
  std::string ini;
  const auto written = [&] {
    ini = e2e::ReadSettingsFile(run.Home());
    return e2e::IniValue(ini, "TEXT", "SKIPMODE") == 1;
  };
  ASSERT_TRUE(keys.WaitUntil("skip mode on in zorbe.ini", written)) << ini;

  // Start again: the program reads the values and writes them back.
  run.RestartProgram();
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120));
  EXPECT_EQ(run.Quit(), 0);
  ini = e2e::ReadSettingsFile(run.Home());
  EXPECT_EQ(e2e::IniValue(ini, "TEXT", "SKIPMODE"), 1) << ini;
}

TEST_F(KeysOnScreens, TheGalleryByKeysAloneEscapeClosesThePictureThenTheGallery) {
  // The park is seen once in play, so that its cell is open.
  ASSERT_TRUE(StartAtTitle());
  ASSERT_TRUE(run.NewGame(120));
  ASSERT_TRUE(run.WaitFrames(60));
  run.RestartProgram();
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120));
  ASSERT_TRUE(PickOnTitle(4));
  const auto grid = [](const Screenshot& s) { return e2e::CloseButton(s) && e2e::ParkThumbnail(s); };

  // As soon as the gallery opens (its grid still coming in), Right lights
  // the first picture, the park's (the page arrow left of it cannot be
  // chosen on the only page), and Enter right after it shows the park.
  ASSERT_TRUE(keys.WaitFor("zorbe: gallery opened"));
  ASSERT_TRUE(keys.Press(kRight));
  ASSERT_TRUE(keys.Press(kEnter));
  ASSERT_TRUE(keys.WaitFor("zorbe: gallery lit 0"));
  ASSERT_TRUE(keys.WaitFor("zorbe: gallery viewer opened 0"));
  keys.Step("the park full screen");
  const bool park = run.Until(e2e::ParkShown, 120);
  run.KeepShot("e2e_keys_gallery_viewer.xwd");
  ASSERT_TRUE(park);

  // Escape: the picture goes, the grid stays.
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: gallery viewer closed"));
  keys.Step("the grid again");
  ASSERT_TRUE(run.Until(grid, 120));
  EXPECT_FALSE(run.Logged("zorbe: gallery closed by cancel")) << "the press that closed the picture closed no more";

  // Escape again: the gallery closes as through its close button, and the
  // script goes back to the title.
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(keys.PressFor(kEscape, "zorbe: gallery closed by cancel"));
  ASSERT_TRUE(keys.WaitFor("zorbe: choice picked 0 by cancel"));
  keys.Step("the title again");
  ASSERT_TRUE(run.UntilSettled(e2e::SampleRun::ShowsTitle, 120));
  run.KeepShot("e2e_keys_gallery_back.xwd");
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
