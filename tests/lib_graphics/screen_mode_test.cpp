// Screen size, colour bits and refresh; the display-mode choice of full
// screen over a fake monitor list; the letterbox and the conversion of
// display positions; the monitor table; the software display-mode change.
#include <gtest/gtest.h>

#include "lib/base/log.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/screen_mode.h"
#include "tests/support/fake_display.h"

namespace DaDor {
namespace {

using platform::DisplayMode;

// The tests set a screen size and a wanted full-screen mode, let the library settle on a display
// mode for a fake monitor list, and read the outcome from the shared screen state. Most go through
// Settle, because the letterbox and the position conversion work on the mode that the setup has
// chosen. The monitor table is built from the fake list on first need and then kept, so a test
// that changes the list midway resets the screen first. The last tests record the display changes
// asked of the fake and make it refuse some.
class ScreenModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetEnabled(0);
    Window_ResetAll();
    Screen_ResetAll();
  }
  void TearDown() override {
    Screen_ResetAll();
    Window_ResetAll();
  }
  // Sets the screen before start and settles the full-screen display mode.
  int Settle(int w, int h, int bits, int refresh, int fullMode) {
    // EXPECT is used because the ASSERT macros return without a value and so can't stand in a
    // function returning int. A refused setting is therefore reported, but the setup still runs
    // and its result goes to the caller.
    EXPECT_EQ(Screen_SetMode(w, h, bits, refresh), 0);
    EXPECT_EQ(Screen_SelectFullScreenMode(fullMode), 0);
    return Screen_SetupMode();
  }
  static void ExpectMode(const DisplayModeRecord& m, int w, int h, int bits, int refresh) {
    EXPECT_EQ(m.width, w);
    EXPECT_EQ(m.height, h);
    EXPECT_EQ(m.colorBits, bits);
    EXPECT_EQ(m.refreshRate, refresh);
  }
  // As a fixture member it exists before SetUp and until after TearDown, so the resets at both
  // ends run with the fake in place.
  zorbe_test::FakeDisplay display;
};

TEST_F(ScreenModeTest, SizeAndBitsBeforeAnySetting) {
  int w = -1, h = -1, bits = -1;
  Screen_GetSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // This getter gives the raw stored values, still 0 before any setting, while Screen_GetSize and
  // Screen_GetColorBits answer with the defaults 640x480 and 16.
  Screen_GetModeInfo(&w, &h, &bits);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(Screen_GetColorBits(), 16);
  EXPECT_EQ(Screen_GetSize(nullptr, nullptr), 0);
}

TEST_F(ScreenModeTest, SetModeValidatesBeforeStart) {
  struct Case {
    int w, h, bits, refresh;
    int result;
    int storedW, storedH, storedBits;
  };
  // A bit count of 0 is stored as 16, and 8, 16 and 32 are accepted. Depths of 15 and 24, a zero
  // width and a negative height are refused, and a refusal stores none of the values, so the size
  // and bits still read 0.
  const Case cases[] = {
      {800, 600, 0, 60, 0, 800, 600, 16}, {800, 600, 24, 0, -1, 0, 0, 0},       {0, 600, 16, 0, -1, 0, 0, 0},
      {800, -1, 16, 0, -1, 0, 0, 0},      {1280, 720, 32, 0, 0, 1280, 720, 32}, {320, 240, 8, 0, 0, 320, 240, 8},
      {800, 600, 15, 0, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Without the reset a refused case would read back the values of the case before it.
    Screen_ResetAll();
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
    EXPECT_EQ(Screen_SetMode(c.w, c.h, c.bits, c.refresh), c.result);
    int w, h, bits;
    Screen_GetModeInfo(&w, &h, &bits);
    EXPECT_EQ(w, c.storedW);
    EXPECT_EQ(h, c.storedH);
    EXPECT_EQ(bits, c.storedBits);
  }
}

TEST_F(ScreenModeTest, SetModeStoresRefreshAndTheDefaultColourType) {
  ASSERT_EQ(Screen_SetMode(800, 600, 32, 75), 0);
  EXPECT_EQ(Screen_State().refreshRate, 75);
  EXPECT_EQ(MemImgDefaultColorType, 1);
  EXPECT_EQ(GraphicsLayer.screenWidth, 800);
  EXPECT_EQ(GraphicsLayer.screenColorDepth, 32);
  // Setting the mode again before start replaces the first one, and the default colour type
  // follows the depth: 1 for 32 bits, 0 for 16.
  ASSERT_EQ(Screen_SetMode(800, 600, 16, 0), 0);
  EXPECT_EQ(MemImgDefaultColorType, 0);
}

TEST_F(ScreenModeTest, HalfSizeForces320x240) {
  Screen_State().halfSize = 1;
  ASSERT_EQ(Screen_SetMode(1024, 768, 16, 0), 0);
  int w, h;
  Screen_GetSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST_F(ScreenModeTest, SettingsBeforeStartAreStored) {
  // The argument counts as a flag and is stored one higher: 5 gives 2 and 0 gives 1.
  EXPECT_EQ(Graphics_SetDisableDesktopComposition(5), 0);
  EXPECT_EQ(Screen_State().desktopComposition, 2);
  EXPECT_EQ(Graphics_SetDisableDesktopComposition(0), 0);
  EXPECT_EQ(Screen_State().desktopComposition, 1);
  EXPECT_EQ(Graphics_GetUseHardware(), 1);
  EXPECT_EQ(Graphics_SetUseHardware(0), 0);
  EXPECT_EQ(Graphics_GetUseHardware(), 0);
  EXPECT_EQ(Screen_GetWaitVBlank(), 1);
  EXPECT_EQ(Screen_SetWaitVBlank(0), 0);
  EXPECT_EQ(Screen_GetWaitVBlank(), 0);
  EXPECT_EQ(Screen_SelectFullScreenMode(7), 0);  // no range check
  EXPECT_EQ(Screen_State().requestedFullMode, 7);
  EXPECT_EQ(Screen_State().currentFullMode, 7);
  // Stored inverted: switching the restart off sets the "no restart" field to 1.
  EXPECT_EQ(Screen_SetRestartGraphicsOnModeChange(0), 0);
  EXPECT_EQ(Screen_State().noRestartOnModeChange, 1);
}

// ---------------------------------------------------------------- letterbox

TEST_F(ScreenModeTest, LetterboxExamples) {
  struct Case {
    int screenW, screenH, displayW, displayH;
    int left, top, right, bottom;
  };
  // The picture keeps its aspect, fills one direction and is centred in the other. For 640x480 on
  // 1920x1080 the full height gives a width of 1080 * 640 / 480 = 1440, leaving (1920 - 1440) / 2
  // = 240 on each side. For 800x600 on 1280x1024 the full width gives a height of 960 and bars of
  // 32 above and below.
  const Case cases[] = {
      {640, 480, 1920, 1080, 240, 0, 1680, 1080},  // pillar box
      {800, 600, 1280, 1024, 0, 32, 1280, 992},    // letter box
      {1280, 720, 1280, 720, 0, 0, 1280, 720},     // exact
      {800, 450, 1024, 768, 0, 96, 1024, 672},     // 16:9 on 4:3
      {640, 480, 1024, 768, 0, 0, 1024, 768},      // same aspect
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenW << "x" << c.screenH << " on " << c.displayW << "x" << c.displayH);
    Screen_ResetAll();
    display.displays.clear();
    display.add(c.displayW, c.displayH);
    ASSERT_EQ(Settle(c.screenW, c.screenH, 32, 0, kFullScreenDesktop), 0);
    ASSERT_EQ(Screen_CalcFitRect(), 0);
    const ScreenState& s = Screen_State();
    EXPECT_EQ(s.fitLeft, c.left);
    EXPECT_EQ(s.fitTop, c.top);
    EXPECT_EQ(s.fitRight, c.right);
    EXPECT_EQ(s.fitBottom, c.bottom);
  }
}

TEST_F(ScreenModeTest, LetterboxWithoutMonitorsInDesktopModeFails) {
  display.failCount = true;
  Screen_SetMode(640, 480, 32, 0);
  // Written straight into the state, past the mode choice, so the failure comes from the letterbox
  // calculation itself, which has no desktop size to fit into.
  Screen_State().currentFullMode = kFullScreenDesktop;
  EXPECT_EQ(Screen_CalcFitRect(), -1);
  Screen_State().currentFullMode = kFullScreenNative;
  EXPECT_EQ(Screen_CalcFitRect(), 0);  // nothing to fit
}

TEST_F(ScreenModeTest, DisplayPositionToScreenDots) {
  display.add(1920, 1080);
  display.add(1280, 1024, {}, 1920, 0);
  // The target is chosen before Settle, so the mode choice and the letterbox work with the
  // 1280x1024 monitor and not with the first one.
  ASSERT_EQ(Screen_SetTargetMonitor(1, 1), 0);
  ASSERT_EQ(Settle(800, 600, 32, 0, kFullScreenDesktop), 0);
  struct Case {
    int x, y, sx, sy;
  };
  // Monitor 1 starts at x = 1920; the picture fills (0, 32)-(1280, 992).
  const Case cases[] = {
      {1920, 32, 0, 0},
      {1920 + 1279, 991, 799, 599},
      {1920 + 640, 512, 400, 300},
      {1920, 0, 0, -20},
  };
  for (const Case& c : cases) {
    int x = -99, y = -99;
    ASSERT_EQ(Screen_ClientToDrawPos(c.x, c.y, &x, &y), 0);
    EXPECT_EQ(x, c.sx) << c.x;
    EXPECT_EQ(y, c.sy) << c.y;
  }
  // Either output may be null, and the call still succeeds.
  EXPECT_EQ(Screen_ClientToDrawPos(1920, 32, nullptr, nullptr), 0);
}

TEST_F(ScreenModeTest, NativeModePositionsAreMonitorRelative) {
  display.add(1920, 1080, {{640, 480, 32, 60}}, 100, 50);
  ASSERT_EQ(Settle(640, 480, 32, 0, kFullScreenNative), 0);
  EXPECT_EQ(Screen_State().currentFullMode, kFullScreenNative);
  int x, y;
  // Only the monitor's origin (100, 50) is taken off, with no scaling or letterbox offset: 110 -
  // 100 = 10 and 70 - 50 = 20.
  ASSERT_EQ(Screen_ClientToDrawPos(110, 70, &x, &y), 0);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

// ---------------------------------------------------------------- mode choice

TEST_F(ScreenModeTest, DesktopModeUsesTheDesktop) {
  display.add(1920, 1080, {}, 0, 0, 32, 75);
  ASSERT_EQ(Settle(1280, 720, 16, 0, kFullScreenDesktop), 0);
  EXPECT_EQ(Screen_State().currentFullMode, kFullScreenDesktop);
  // The size, bits and refresh are all the desktop's own; the 16 bits asked for the screen don't
  // change the display mode.
  ExpectMode(Screen_State().displayMode, 1920, 1080, 32, 75);
}

TEST_F(ScreenModeTest, DesktopSmallerThanTheScreenFallsToMaximum) {
  // The desktop of 1024x768 can't hold a 1280x960 screen, so the choice moves on to the largest
  // listed mode, 1600x1200, which is neither first nor last in the list.
  display.add(1024, 768, {{1024, 768, 32, 60}, {1600, 1200, 32, 60}, {1280, 1024, 32, 60}});
  ASSERT_EQ(Settle(1280, 960, 32, 0, kFullScreenDesktop), 0);
  EXPECT_EQ(Screen_State().currentFullMode, kFullScreenMaximum);
  ExpectMode(Screen_State().displayMode, 1600, 1200, 32, 60);
}

TEST_F(ScreenModeTest, NativeModeChoice) {
  struct Case {
    const char* name;
    int refresh;
    std::vector<DisplayMode> modes;
    int w, h, bits, hz;
    int current;
  };
  // Here k is the whole factor by which a mode exceeds the 640x480 screen in both directions.
  // Matching bits come before a small k: 1280x960 with 32 bits beats 640x480 with 16. 1920x1080 is
  // no multiple, since three times the width would need a height of 1440. Native remains the
  // current mode only in the first case; a larger k, other bits or another refresh rate turns it
  // into maximum, and no multiple at all into desktop.
  const Case cases[] = {
      {"k = 1 with bits and refresh",
       60,
       {{1280, 960, 32, 60}, {640, 480, 32, 60}},
       640,
       480,
       32,
       60,
       kFullScreenNative},
      {"smallest k = 2",
       0,
       {{1280, 960, 32, 60}, {1920, 1080, 32, 60}, {1920, 1440, 32, 60}},
       1280,
       960,
       32,
       60,
       kFullScreenMaximum},
      {"refresh differs: bits only",
       75,
       {{640, 480, 32, 60}, {1280, 960, 32, 60}},
       640,
       480,
       32,
       60,
       kFullScreenMaximum},
      {"other bits only", 0, {{1280, 960, 16, 60}}, 1280, 960, 16, 60, kFullScreenMaximum},
      {"bits preferred over a smaller k",
       0,
       {{640, 480, 16, 60}, {1280, 960, 32, 60}},
       1280,
       960,
       32,
       60,
       kFullScreenMaximum},
      {"no multiple: desktop", 0, {{800, 600, 32, 60}, {1920, 1080, 32, 60}}, 1920, 1080, 32, 60, kFullScreenDesktop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen_ResetAll();
    display.displays.clear();
    // The desktop has the same size in each case, and the last case falls back to it.
    display.add(1920, 1080, c.modes);
    ASSERT_EQ(Settle(640, 480, 32, c.refresh, kFullScreenNative), 0);
    ExpectMode(Screen_State().displayMode, c.w, c.h, c.bits, c.hz);
    EXPECT_EQ(Screen_State().currentFullMode, c.current);
  }
}

TEST_F(ScreenModeTest, MaximumModeChoice) {
  struct Case {
    const char* name;
    std::vector<DisplayMode> modes;
    int w, h, bits, hz;
  };
  // Size counts before depth: 1920x1200 with 16 bits beats 1280x1024 with 32. Depth only decides
  // between equal sizes, and after that the lower refresh wins even when it is listed second, as
  // with 75 and 60 Hz.
  const Case cases[] = {
      {"largest of the screen's bits",
       {{1024, 768, 32, 60}, {1920, 1080, 32, 60}, {1280, 1024, 32, 60}},
       1920,
       1080,
       32,
       60},
      {"a larger mode of other bits wins", {{1280, 1024, 32, 60}, {1920, 1200, 16, 60}}, 1920, 1200, 16, 60},
      {"an equal one of other bits does not", {{1920, 1080, 16, 60}, {1920, 1080, 32, 60}}, 1920, 1080, 32, 60},
      {"first of equal ones: lowest refresh", {{1920, 1080, 32, 75}, {1920, 1080, 32, 60}}, 1920, 1080, 32, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen_ResetAll();
    display.displays.clear();
    // The desktop is smaller than every listed mode, so a result taken from it by mistake would
    // show.
    display.add(800, 600, c.modes);
    ASSERT_EQ(Settle(640, 480, 32, 0, kFullScreenMaximum), 0);
    ExpectMode(Screen_State().displayMode, c.w, c.h, c.bits, c.hz);
    EXPECT_EQ(Screen_State().currentFullMode, kFullScreenMaximum);
  }
}

// Without any usable display mode the letterbox would have no height: the
// choice, the letterbox and the position conversion all refuse instead.
TEST_F(ScreenModeTest, MaximumModeWithoutModesFails) {
  display.add(1920, 1080, {});
  EXPECT_EQ(Settle(640, 480, 32, 0, kFullScreenMaximum), -1);
  ExpectMode(Screen_State().displayMode, -1, -1, -1, -1);
  EXPECT_EQ(Screen_CalcFitRect(), -1);
  // Marker values: a refused conversion must leave the caller's variables as they were.
  int x = 5, y = 6;
  EXPECT_EQ(Screen_ClientToDrawPos(10, 10, &x, &y), -1);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  // The refusal comes before the display is asked, hence no recorded change.
  EXPECT_EQ(Display_ChangeDisplayMode(), -1);
  EXPECT_TRUE(display.changes.empty());
}

TEST_F(ScreenModeTest, SetupModeSettlesAnUnsetScreen) {
  display.add(1920, 1080);
  // No Screen_SetMode came before, so the setup itself writes the defaults into the stored values
  // that otherwise read 0.
  ASSERT_EQ(Screen_SetupMode(), 0);
  int w, h, bits;
  Screen_GetModeInfo(&w, &h, &bits);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(MemImgDefaultColorType, 0);
}

// ---------------------------------------------------------------- monitor table

TEST_F(ScreenModeTest, MonitorTableKeepsModesOf16BitsAndMoreInOrder) {
  // The modes are listed out of order on purpose. The 8-bit one is dropped, and the other three
  // come back with widths 800, 1024 and 1280.
  display.add(1920, 1080, {{1280, 720, 32, 60}, {640, 480, 8, 60}, {800, 600, 16, 60}, {1024, 768, 32, 60}});
  display.add(1280, 1024, {{1280, 1024, 32, 60}}, 1920, 0, 16, 75);
  ASSERT_EQ(Display_GetModeCount(0), 3);
  DisplayModeRecord m;
  Display_GetModeEntry(&m, 0, 0);
  ExpectMode(m, 800, 600, 16, 60);
  Display_GetModeEntry(&m, 1, 0);
  ExpectMode(m, 1024, 768, 32, 60);
  Display_GetModeEntry(&m, 2, 0);
  ExpectMode(m, 1280, 720, 32, 60);
  // A bad mode index or monitor number isn't reported by a return value here; the record is filled
  // with -1 instead, so callers have to check its fields.
  Display_GetModeEntry(&m, 3, 0);  // index == count
  ExpectMode(m, -1, -1, -1, -1);
  Display_GetModeEntry(&m, -1, 0);
  ExpectMode(m, -1, -1, -1, -1);
  Display_GetModeEntry(&m, 0, 2);
  ExpectMode(m, -1, -1, -1, -1);
  EXPECT_EQ(Display_GetModeCount(1), 1);
  EXPECT_EQ(Display_GetModeCount(2), -1);
  EXPECT_EQ(Display_GetModeCount(-1), -1);
  const MonitorRecord* mon = Display_GetMonitor(1);
  ASSERT_NE(mon, nullptr);
  EXPECT_EQ(mon->left, 1920);
  EXPECT_EQ(mon->desktopWidth, 1280);
  EXPECT_EQ(mon->colorBits, 16);
  EXPECT_EQ(mon->refreshRate, 75);
  EXPECT_EQ(std::u16string(mon->deviceName), u"\\\\.\\DISPLAY2");
  EXPECT_EQ(display.countCalls, 1);  // built once
}

TEST_F(ScreenModeTest, EnumerationFailureAnswersInvalid) {
  display.failCount = true;
  EXPECT_EQ(Display_GetModeCount(0), -1);
  // Filled beforehand to show that a failure overwrites the record with -1 and doesn't leave old
  // values in it.
  DisplayModeRecord m{1, 2, 3, 4};
  Display_GetModeEntry(&m, 0, 0);
  ExpectMode(m, -1, -1, -1, -1);
}

// A failed allocation of one monitor's modes gives the whole table up, so
// that the next need lists the monitors again instead of finding a monitor
// without modes.
TEST_F(ScreenModeTest, FailedModeAllocationRebuildsNextTime) {
  display.add(1920, 1080, {{1920, 1080, 32, 60}});
  display.add(1280, 1024, {{1280, 1024, 32, 60}}, 1920);
  Display_TestFailAllocation(2);  // the table, the first list, then this one
  EXPECT_EQ(Display_EnumerateMonitors(), -1);
  EXPECT_EQ(Screen_State().monitors, nullptr);
  // This call finds no table and builds it again, now with success, which makes the second count
  // of the monitors.
  EXPECT_EQ(Display_GetModeCount(1), 1);
  EXPECT_EQ(display.countCalls, 2);
}

TEST_F(ScreenModeTest, FailedTableAllocation) {
  display.add(1920, 1080, {{1920, 1080, 32, 60}});
  // The argument is the number of allocations that still succeed, so 0 makes the table itself
  // fail. Only one allocation is refused: the mode count below builds the table normally.
  Display_TestFailAllocation(0);
  EXPECT_EQ(Display_EnumerateMonitors(), -1);
  EXPECT_EQ(Screen_State().monitors, nullptr);
  EXPECT_EQ(Display_GetModeCount(0), 1);
}

// ---------------------------------------------------------------- display change

TEST_F(ScreenModeTest, DisplayChangeAsksFullScreenFirst) {
  display.add(1920, 1080, {{1920, 1080, 32, 60}, {1280, 960, 32, 60}});
  Screen_SetMode(640, 480, 32, 60);
  Screen_SelectFullScreenMode(kFullScreenNative);
  // Screen_SetupMode isn't called here; the change settles the display mode itself. No mode equals
  // 640x480, so the doubled 1280x960 is asked for.
  ASSERT_EQ(Display_ChangeDisplayMode(), 0);
  ASSERT_EQ(display.changes.size(), 1u);
  EXPECT_EQ(display.changes[0].mode.width, 1280);
  EXPECT_EQ(display.changes[0].mode.height, 960);
  EXPECT_EQ(display.changes[0].mode.refreshRate, 60);
  EXPECT_TRUE(display.changes[0].fullScreen);
  EXPECT_EQ(Screen_State().displayModeChanged, 1);
  EXPECT_EQ(Screen_State().blackFillCountdown, 10);
}

TEST_F(ScreenModeTest, RefusedDisplayChangeRetriesWithoutRefresh) {
  display.add(1920, 1080);
  // Refuses each request marked full screen, so the first attempt fails and the second goes
  // through.
  display.accept = [](int, const DisplayMode&, bool fullScreen) { return !fullScreen; };
  Screen_SetMode(640, 480, 32, 75);
  ASSERT_EQ(Display_ChangeDisplayMode(), 0);
  ASSERT_EQ(display.changes.size(), 2u);
  // The second attempt drops both the refresh rate and the full-screen mark, and the screen's own
  // stored rate of 75 goes to 0 with it.
  EXPECT_EQ(display.changes[1].mode.refreshRate, 0);
  EXPECT_FALSE(display.changes[1].fullScreen);
  EXPECT_EQ(Screen_State().refreshRate, 0);

  // The successful change above left this at 1. Cleared by hand, it shows that two refused
  // attempts don't set it.
  Screen_State().displayModeChanged = 0;
  display.accept = [](int, const DisplayMode&, bool) { return false; };
  EXPECT_EQ(Display_ChangeDisplayMode(), -1);
  EXPECT_EQ(Screen_State().displayModeChanged, 0);
}

TEST_F(ScreenModeTest, DisplayChangeRefusesOtherColourDepths) {
  display.add(1920, 1080, {}, 0, 0, 8, 60);
  // Screen_SetMode accepts 8 bits, so the refusal below belongs to the display change, which gives
  // up before sending any request.
  Screen_SetMode(640, 480, 8, 0);
  EXPECT_EQ(Display_ChangeDisplayMode(), -1);
  EXPECT_TRUE(display.changes.empty());
}

// The run-time change before the library runs only stores nothing and
// leaves no "change in progress" behind, on every early return.
TEST_F(ScreenModeTest, ModeChangeFlagIsClearedOnEveryReturn) {
  Screen_SetMode(640, 480, 16, 0);
  // The -1 values keep the width, height and bits as they are, so the call has nothing to apply
  // and returns early.
  EXPECT_EQ(Screen_ApplyModeChange(-1, -1, -1, 0, -1), 0);  // nothing differs
  EXPECT_EQ(Screen_State().modeChangeInProgress, 0);
  EXPECT_EQ(Screen_ApplyModeChange(800, 600, 16, 0, 0), 0);  // library not running
  EXPECT_EQ(Screen_State().modeChangeInProgress, 0);
  int w, h;
  Screen_GetSize(&w, &h);
  // The call for 800x600 returned 0 and yet the size is unchanged, so a result of 0 doesn't prove
  // that the new mode was taken.
  EXPECT_EQ(w, 640);
}

}  // namespace
}  // namespace DaDor
