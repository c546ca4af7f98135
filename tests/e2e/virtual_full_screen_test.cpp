// End to end: the virtual full screen (a borderless window over the whole
// display, the picture letterboxed in it) on every renderer, on a display
// smaller than the game (1024 x 768), on one larger (1600 x 1000), and
// under a reparenting window manager (openbox; on 1280 x 720 with a panel,
// as on a laptop). The borderless window covers the display exactly, read
// from the X server (under a manager it kept the old frame's offsets, 20
// rows up and one column left); the window, with the manager's frame,
// fits the work area, the picture scaled into it where it must be. The
// settings file chooses it, so the program starts in it: the whole title
// shows, as large as it fits, in the middle, with black bars, and so does
// the first line of a new game. F11 goes to a window, which shows the same
// picture; the settings screen's VIRTUAL
// FULL SCREEN button goes back to it from the window (the page shows in
// the letterbox as the window showed it) and its WINDOW button back again.
// Each look reads the picture's blocks against the window's.
//
// Needs Xvfb, xwd and the X client libraries; skipped without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/e2e/letterbox.h"
#include "tests/e2e/x_windows.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::BandBlocks;
using e2e::Letterbox;
using e2e::Screenshot;

struct VirtualFullScreenCase {
  const char* renderer;
  // The settings that choose the renderer, besides the virtual full screen
  // (software drawing through the settings: -safemode would start in a
  // window), and the environment for the GPU chain.
  const char* settings;
  std::vector<std::string> env;
  int width, height;  // the display
  bool manager;       // under a reparenting window manager (openbox)
  int panelRows;      // a panel the manager keeps out of its work area
};
void PrintTo(const VirtualFullScreenCase& c, std::ostream* os) {
  *os << c.renderer << " " << c.width << "x" << c.height << (c.manager ? " openbox" : "");
}

const VirtualFullScreenCase kVirtualFullScreenCases[] = {
    {"software", "ACCELERATOR=1\nUSEVRAM=0\n", {}, 1024, 768, false, 0},
    {"gl3", "", {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1"}, 1024, 768, true, 0},
    {"gl2", "", {"MESA_GL_VERSION_OVERRIDE=2.1", "ZORBE_GL_ALLOW_SOFTWARE=1"}, 1024, 768, false, 0},
    {"software", "ACCELERATOR=1\nUSEVRAM=0\n", {}, 1600, 1000, false, 0},
    // A laptop's panel: the window's frame and the panel take rows the
    // game's own height needs.
    {"software", "ACCELERATOR=1\nUSEVRAM=0\n", {}, 1280, 720, true, 30},
};

constexpr e2e::Key kWindowSwitchKey{0xffc8, 87, "F11"};
// The library's line at the end of every screen-mode change.
constexpr const char* kScreenModeChangedLine = "画面モード変更処理は正常に終了しました";

class VirtualFullScreen : public ::testing::TestWithParam<VirtualFullScreenCase> {};

TEST_P(VirtualFullScreen, ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow) {
  const VirtualFullScreenCase& c = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.SafeMode = false;
  run.ExtraEnv = c.env;
  run.ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
  run.ExtraEnv.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS);
  // A GL device made again for the new mode unloads Mesa's driver with its
  // last context (see the screen-mode switch test): the leak check stays
  // with the software cases.
  if (!c.env.empty()) run.ExtraEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
  run.ScreenSize = std::to_string(c.width) + "x" + std::to_string(c.height) + "x24";
  run.WindowManager = c.manager;
  run.PanelRows = c.panelRows;
  const std::filesystem::path settingsFolder = run.Home() / "zorbe" / "sample";
  std::filesystem::create_directories(settingsFolder);
  std::ofstream(settingsFolder / "zorbe.ini") << "[SYSTEM]\nWINDOW=2\n" << c.settings;
  run.Start();
  ASSERT_FALSE(HasFatalFailure());
  e2e::KeyPlayer keys(run);
  const std::string shot = std::string("e2e_virtual_full_screen_") + c.renderer + "_" + std::to_string(c.width) +
                           (c.manager ? "_openbox" : "") + ".xwd";
  const Letterbox full(c.width, c.height);
  // Where the window shows the picture: without a manager the program
  // places it itself; a manager frames and places it, read from the server.
  Letterbox window = Letterbox::Window(c.width, c.height);
  e2e::XWindows x(run);
  // The borderless window covers the display exactly (the manager's frame
  // of the window before taken off, none of its offsets kept).
  const auto coversTheDisplay = [&](const char* when) {
    e2e::XWindows::Place place;
    const bool covers = run.WaitUntil(
        [&] {
          return x.Geometry(x.Find("zorbe sample"), &place) && place.x == 0 && place.y == 0 && place.width == c.width &&
                 place.height == c.height;
        },
        10);
    if (covers) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << when << ": the borderless window is " << place.width << "x" << place.height
                                         << " at " << place.x << "," << place.y << ", not the display's " << c.width
                                         << "x" << c.height << " at 0,0";
  };
  // The window with its frame lies inside the work area (the display, or
  // what the manager leaves of it), and `window` says where it shows the
  // picture.
  const auto windowFits = [&](const char* when) -> ::testing::AssertionResult {
    e2e::XWindows::Place place, area{0, 0, c.width, c.height};
    long frame[4] = {0, 0, 0, 0};
    bool fits = false;
    run.WaitUntil(
        [&] {
          const unsigned long game = x.Find("zorbe sample");
          if (!x.Geometry(game, &place)) return false;
          if (c.manager && (!x.FrameExtents(game, frame) || !x.WorkArea(&area))) return false;
          fits = place.x - frame[0] >= area.x && place.y - frame[2] >= area.y &&
                 place.x + place.width + frame[1] <= area.x + area.width &&
                 place.y + place.height + frame[3] <= area.y + area.height;
          return fits;
        },
        10);
    if (c.manager) window = Letterbox::At(place.x, place.y, place.width, place.height);
    if (fits) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << when << ": the window " << place.width << "x" << place.height << " at "
                                         << place.x << "," << place.y << " with its frame (" << frame[0] << ", "
                                         << frame[1] << ", " << frame[2] << ", " << frame[3]
                                         << ") leaves the work area " << area.width << "x" << area.height << " at "
                                         << area.x << "," << area.y;
  };
  const auto onDisplay = [&](const Screenshot& s) { return s.width == c.width && s.height == c.height; };
  // The pointer on the sky right of the title's letters, where no button
  // ever stands.
  const auto park = [&](const Letterbox& box) { run.x.Move(box.X(1100), box.Y(300)); };
  // The picture in `box` now, some frames on.
  const auto picture = [&](const Letterbox& box, BandBlocks* out) {
    Screenshot s;
    if (!run.WaitFrames(30) || !run.Shoot(s) || !onDisplay(s)) return false;
    *out = e2e::GameBlocksOf(s, box);
    return true;
  };
  // The picture in `box` shows `before` again (a few blocks may change by
  // themselves), with black bars around the full screen's.
  const auto showsAgain = [&](const BandBlocks& before, const Letterbox& box, bool fullScreen, const char* when,
                              int allowed) {
    int apart = -1;
    bool bars = false;
    const bool same = e2e::UntilOnDisplay(
        run,
        [&](const Screenshot& s) {
          if (!onDisplay(s)) return false;
          apart = e2e::BlocksApart(before, e2e::GameBlocksOf(s, box));
          bars = !fullScreen || e2e::BarsBlack(s, box);
          return apart <= allowed && bars;
        },
        30);
    if (same) return ::testing::AssertionSuccess();
    run.KeepShot(shot);
    return ::testing::AssertionFailure() << when << ": " << apart << " of the picture's " << before.means.size()
                                         << " blocks differ" << (bars ? "" : ", the bars are not black") << " (kept in "
                                         << shot << ")";
  };
  const auto awaitModeChange = [&](int changes, const char* when) {
    if (run.WaitForCount(kScreenModeChangedLine, changes + 1, e2e::SampleRun::kPatience))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << when << ": no screen-mode change";
  };

  // The start: the whole title in the letterbox, black bars around it.
  EXPECT_TRUE(coversTheDisplay("the start"));
  park(full);
  std::string missing;
  const bool titleShown = e2e::UntilSettledOnDisplay(
      run,
      [&](const Screenshot& s) {
        if (!onDisplay(s)) return false;
        const auto whole = e2e::TitleDotsInLetterbox(s, full);
        missing = whole.message();
        if (whole && !e2e::BarsBlack(s, full)) missing = "the bars are not black";
        return whole && e2e::BarsBlack(s, full);
      },
      e2e::SampleRun::kPatience);
  if (!titleShown) run.KeepShot(shot);
  ASSERT_TRUE(titleShown) << "no whole title in the virtual full screen: " << missing << "\n" << run.Log();
  // New game (480, 340; 320 x 64 in the game) in the virtual full screen:
  // the first line in the letterbox, the bars still black (draws made after
  // a present once landed in the bars at the game's own size).
  ASSERT_TRUE(run.ClickUntilLogged(full.X(640), full.Y(372), "zorbe: message 1 ", 1, e2e::SampleRun::kPatience))
      << run.Log();
  park(full);
  ASSERT_TRUE(run.WaitFrames(300));
  BandBlocks line;
  ASSERT_TRUE(picture(full, &line));
  EXPECT_TRUE(showsAgain(line, full, true, "the first line in the virtual full screen", 12));

  // F11: a window, showing the very line.
  int changes = e2e::Count(run.Log(), kScreenModeChangedLine);
  ASSERT_TRUE(keys.Press(kWindowSwitchKey));
  ASSERT_TRUE(awaitModeChange(changes, "F11 to a window")) << run.Log();
  ASSERT_TRUE(windowFits("F11 to a window")) << run.Log();
  park(window);
  EXPECT_TRUE(showsAgain(line, window, false, "F11 to a window", 12));
  ASSERT_FALSE(HasFailure()) << run.Log();

  // The settings from the top menu (its settings button at 336, 8; 64 x 32),
  // the pointer moved there once.
  ASSERT_TRUE(run.MoveAndAwait(window.X(1100), window.Y(300), window.X(640), window.Y(2),
                               "zorbe: menu advtopmenu shown", e2e::SampleRun::kPatience))
      << run.Log();
  ASSERT_TRUE(run.WaitFrames(e2e::SampleRun::kSettleFrames));
  ASSERT_TRUE(run.ClickToPage(window.X(368), window.Y(24), "mainconfig")) << run.Log();
  park(window);
  BandBlocks settings;
  ASSERT_TRUE(picture(window, &settings));

  // Its VIRTUAL FULL SCREEN (700, 390; 120 x 36) and WINDOW (440, 390): the
  // page as the window showed it, but for the buttons' lights.
  changes = e2e::Count(run.Log(), kScreenModeChangedLine);
  ASSERT_TRUE(run.TapTaken(window.X(760), window.Y(408))) << run.Log();
  park(full);
  ASSERT_TRUE(awaitModeChange(changes, "the settings' VIRTUAL FULL SCREEN")) << run.Log();
  EXPECT_TRUE(coversTheDisplay("the settings' VIRTUAL FULL SCREEN"));
  EXPECT_TRUE(showsAgain(settings, full, true, "the settings' VIRTUAL FULL SCREEN", 24));
  ASSERT_FALSE(HasFailure()) << run.Log();

  changes = e2e::Count(run.Log(), kScreenModeChangedLine);
  ASSERT_TRUE(run.TapTaken(full.X(500), full.Y(408))) << run.Log();
  park(window);
  ASSERT_TRUE(awaitModeChange(changes, "the settings' WINDOW")) << run.Log();
  EXPECT_TRUE(windowFits("the settings' WINDOW"));
  park(window);
  EXPECT_TRUE(showsAgain(settings, window, false, "the settings' WINDOW", 24));
  ASSERT_FALSE(HasFailure()) << run.Log();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(Displays, VirtualFullScreen, ::testing::ValuesIn(kVirtualFullScreenCases),
                         [](const ::testing::TestParamInfo<VirtualFullScreenCase>& info) {
                           return std::string(info.param.renderer) + "_" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) + (info.param.manager ? "_openbox" : "");
                         });

}  // namespace
