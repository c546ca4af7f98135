// End to end: a keyboard player whose pointer rests outside the picture. A
// copy of the sample whose first scenario file asks two text choices runs in
// a window on a display larger than it (1600 x 900), on a bare display and
// under a reparenting window manager (openbox):
//  - the pointer is beside the window from before the program starts (it
//    has never been over the picture): the top menu, which opens for a
//    pointer at the picture's top edge, stays away, Down lights the first
//    bar of the first choice and Enter picks it;
//  - the pointer is moved into the picture and out of it over its top edge:
//    onto the window's title bar under the manager, above the window on the
//    bare display. The same at the second choice.
// The window's place on the display is read from the X server.
//
// Needs Xvfb, xwd and the X client libraries (and openbox for the managed
// case); without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/scenario_lines.h"
#include "tests/e2e/x_windows.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Line;
using e2e::Screenshot;

// Two choices of three bars, each answer with its own line.
std::string PointerOutsideScene() {
  std::string s = Line("Pick one.") + "SELECT ANSWER, \"Park\", \"Books\", \"Home\"\r\n";
  for (int i = 0; i < 3; ++i)
    s += "IF ANSWER = " + std::to_string(i) + " {\r\n" + Line("answer " + std::to_string(i)) + "}\r\n";
  s += Line("Pick again.") + "SELECT ANSWER, \"Park\", \"Books\", \"Home\"\r\n";
  for (int i = 0; i < 3; ++i)
    s += "IF ANSWER = " + std::to_string(i) + " {\r\n" + Line("again " + std::to_string(i)) + "}\r\n";
  return s + Line("The end.");
}

struct OutsideCase {
  const char* name;
  bool manager;  // under openbox: out over the title bar
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class PointerOutside : public ::testing::TestWithParam<OutsideCase> {
 protected:
  void SetUp() override {
    if (!run.Available(why)) GTEST_SKIP() << why;
    if (GetParam().manager && e2e::FindProgram("openbox").empty()) GTEST_SKIP() << "needs openbox";
  }
  void TearDown() override {
    if (!HasFailure() || !why.empty()) return;
    run.KeepShot(std::string("e2e_pointer_outside_") + GetParam().name + ".xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }
  // The choice bars (system.xml "select": 360, 180, down by 80; 480 x 56),
  // where the window's client area stands on the display: the normal bar
  // is dark blue, its over picture orange.
  uint32_t Bar(const Screenshot& shot, int n) const { return shot.At(place.x + 370, place.y + 180 + 80 * n + 28); }
  bool Lit(const Screenshot& shot, int n) const {
    const uint32_t c = Bar(shot, n);
    return Screenshot::R(c) > 150 && Screenshot::B(c) < 120;
  }
  bool Dark(const Screenshot& shot, int n) const {
    const uint32_t c = Bar(shot, n);
    return Screenshot::B(c) > Screenshot::R(c) + 20;
  }
  // The bars of the next choice come up (Enter passes the line before it),
  // nothing lit; Down lights the first bar and Enter picks it: `answer`
  // follows.
  void ChooseTheFirstByKeys(const std::string& answer) {
    const auto up = [this](const Screenshot& s) {
      for (int i = 0; i < 3; ++i)
        if (!Lit(s, i) && !Dark(s, i)) return false;
      return true;
    };
    ASSERT_TRUE(keys.PressUntilShown(e2e::kEnter, up, "the bars of the choice"));
    ASSERT_TRUE(run.UntilSettled([this](const Screenshot& s) { return Dark(s, 0) && Dark(s, 1); }, 120))
        << "the bars, none lit";
    ASSERT_TRUE(keys.Press(e2e::kDown));
    ASSERT_TRUE(keys.WaitFor("zorbe: choice lit 0"));
    keys.Step("the first bar lit on the screen");
    EXPECT_TRUE(run.Until([this](const Screenshot& s) { return Lit(s, 0) && Dark(s, 1) && Dark(s, 2); }, 120));
    ASSERT_TRUE(keys.Press(e2e::kEnter));
    ASSERT_TRUE(keys.WaitFor(answer));
  }

  e2e::SampleRun run;
  e2e::KeyPlayer keys{run};
  e2e::XWindows::Place place;
  std::string why;
};

TEST_P(PointerOutside, KeysLightAndPickChoicesAndTheTopMenuStaysAway) {
  const std::filesystem::path game = run.CopySampleStartingWith("pointer_outside.txt", PointerOutsideScene());
  ASSERT_FALSE(game.empty());
  // Without its picture the sample's showcase stays away: it would show
  // through and beside the translucent bars, and its dark blue ground,
  // where the third bar is looked at, passes for that bar unlit.
  ASSERT_TRUE(std::filesystem::remove(game / "data/showcase.png"));
  run.ScreenSize = "1600x900x24";
  run.WindowManager = GetParam().manager;
  // The pointer in the display's corner, beside the window, before the
  // window is there.
  run.BeforeProgram = [&](const std::string& display) {
    void* dpy = run.x.open(display.c_str());
    ASSERT_NE(dpy, nullptr);
    run.x.motion(dpy, -1, 1595, 895, 0);
    run.x.sync(dpy, 0);
    run.x.close(dpy);
  };
  run.Start(game);
  ASSERT_FALSE(HasFatalFailure());
  e2e::XWindows x(run);
  const unsigned long window = x.FindShown("zorbe sample");
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(x.Geometry(window, &place));
  ASSERT_EQ(place.width, 1280);
  ASSERT_GE(place.y, 50) << "room above the window";
  ASSERT_LE(place.x + place.width, 1590) << "the pointer beside the window";
  ASSERT_TRUE(keys.WaitFor("zorbe: message 1 "));
  ChooseTheFirstByKeys("answer 0");

  // Into the picture (clear of the top edge and of the bars) and out over
  // its top edge: onto the title bar the manager put there (the middle of
  // the frame's top), else above the window.
  int above = place.y - 50;
  if (GetParam().manager) {
    long frame[4] = {};
    ASSERT_TRUE(x.FrameExtents(window, frame));
    ASSERT_GT(frame[2], 4) << "a title bar";
    above = place.y - static_cast<int>(frame[2]) / 2;
  }
  run.x.Move(place.x + 640, place.y + 100);
  ASSERT_TRUE(run.WaitFrames(2));
  run.x.Move(place.x + 640, above);
  ASSERT_TRUE(run.WaitFrames(2));
  ChooseTheFirstByKeys("again 0");

  EXPECT_FALSE(run.Logged("menu advtopmenu shown")) << "the top menu opened for a pointer outside the picture";
  EXPECT_EQ(run.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, PointerOutside,
                         ::testing::Values(OutsideCase{"bare", false}, OutsideCase{"openbox", true}),
                         [](const ::testing::TestParamInfo<OutsideCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
