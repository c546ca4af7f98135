// The graphics layer's start and end as a module of the library start-up:
// the fixed order, the fall-through to the software renderer, failed starts
// that leave nothing behind, settings refused after start, and the run-time
// screen-mode change with its fallbacks.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/base/handle.h"
#include "lib/base/pump.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/color_format.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {

using zorbe_test::GraphicsLibraryTest;

int g_fontTerms = 0;
int CountFontTerm() {
  ++g_fontTerms;
  return 0;
}

using GraphicsInitTest = GraphicsLibraryTest;

TEST_F(GraphicsInitTest, LibraryStartBringsTheSoftwareLayerUpAndItsEndTakesItDown) {
  StartWith(800, 600, 32);
  EXPECT_EQ(Library_IsModuleUp("graphics"), 1);
  EXPECT_EQ(Graphics_IsStarted(), 1);
  EXPECT_EQ(GraphicsApiSelector, 0);  // no device back end: software
  EXPECT_EQ(GraphicsLayer.started, 1);
  ASSERT_NE(GraphicsLayer.mainScreen, nullptr);
  EXPECT_EQ(GraphicsLayer.mainScreen->width, 800);
  EXPECT_EQ(GraphicsLayer.mainScreen->height, 600);
  EXPECT_EQ(GraphicsLayer.mainScreen->base->bytesPerDot, 4);
  EXPECT_EQ(MemImgMulTable[255][255], 255);  // the software tables exist
  int w = 0, h = 0, bits = 0;
  Window_GetScreenSize(&w, &h, &bits);  // the window asks the screen
  EXPECT_EQ(w, 800);
  EXPECT_EQ(bits, 32);

  Library_Shutdown();
  EXPECT_EQ(Graphics_IsStarted(), 0);
  EXPECT_EQ(GraphicsLayer.started, 0);
  EXPECT_EQ(GraphicsLayer.mainScreen, nullptr);
  EXPECT_EQ(Screen_State().monitors, nullptr);
}

// The end deletes the release-first graphs while the draw state still runs
// (a draw target among them moves back to a screen), then every other graph
// with the handle types.
TEST_F(GraphicsInitTest, EndDeletesReleaseFirstGraphsBeforeTheDrawState) {
  StartWith(320, 240, 32);
  const int first = GraphHandle_CreateRenderTarget(64, 64, 0);
  const int other = GraphHandle_CreateRenderTarget(32, 32, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(other, 0);
  GraphHandle_GetRecord(first, 0)->releaseFirst = 1;
  ASSERT_EQ(DrawState_SetTarget(first), 0);
  int targetAfterDelete = 0;
  GraphHandle_SetDeletedFlagPtr(first, &targetAfterDelete);
  Library_Shutdown();
  EXPECT_EQ(targetAfterDelete, 1);
  EXPECT_EQ(GraphicsLayer.target[0], kScreenFront);
  EXPECT_EQ(GraphHandle_IsValid(other), 0);
}

// Deleting the depth-target graph while the window is inactive first waits
// (pumping messages) until it is active again.
TEST_F(GraphicsInitTest, DeletingTheDepthTargetWaitsWhileTheWindowIsInactive) {
  StartWith(320, 240, 32);
  const int g = GraphHandle_CreateRenderTarget(16, 16, 0);
  ASSERT_GE(g, 0);
  events.pushActivation(false, false);
  Frame();
  ASSERT_EQ(Window_GetActiveFlag(), 0);
  ASSERT_EQ(Window_ShouldWaitInactive(), 1);
  GraphicsLayer.depthTarget = g;
  events.pushActivation(true, false, clock.milliseconds() + 100);
  ASSERT_EQ(GraphHandle_Delete(g), 0);
  EXPECT_EQ(Window_GetActiveFlag(), 1) << "the deletion waited for the activation";
  EXPECT_EQ(events.pending(), 0u);
  // An ordinary graph is deleted at once.
  events.pushActivation(false, false);
  Frame();
  const int plain = GraphHandle_CreateRenderTarget(16, 16, 0);
  events.pushActivation(true, false, clock.milliseconds() + 100);
  ASSERT_EQ(GraphHandle_Delete(plain), 0);
  EXPECT_EQ(Window_GetActiveFlag(), 0);
  EXPECT_EQ(events.pending(), 1u);
}

TEST_F(GraphicsInitTest, StartTwiceRegistersNothingAgain) {
  StartWith(640, 480, 16);
  MEMIMG* screen = GraphicsLayer.mainScreen;
  EXPECT_EQ(Graphics_Initialize(), 0);
  EXPECT_EQ(GraphicsLayer.mainScreen, screen);
}

// The screen colour of the drawing functions follows the started screen: a
// 16-bit software screen takes its own 5:6:5 codes (a box drawn in it comes
// out in the colour asked for); after the end the default (32-bit) codes
// answer again.
TEST_F(GraphicsInitTest, ScreenColoursFollowTheSoftwareScreensDepth) {
  StartWith(640, 480, 16);
  EXPECT_EQ(ScreenColor_FromRgb(255, 128, 0), 0xFC00u);
  DrawState_SetBlendMode(0, 255);
  Draw2D_BoxFilled(0, 0, 4, 4, ScreenColor_FromRgb(0, 0, 255));
  const MEMIMG* screen = GraphicsLayer.mainScreen;
  uint16_t dot;
  std::memcpy(&dot, screen->image + screen->base->pitch + 2, 2);
  EXPECT_EQ(dot, 0x001Fu) << "blue";
  int r, g, b;
  ScreenColor_GetRgb(0xF800, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  ASSERT_EQ(Graphics_Terminate(), 0);
  EXPECT_EQ(ScreenColor_FromRgb(255, 128, 0), 0xFFFF8000u);
}

TEST_F(GraphicsInitTest, UnsetScreenStartsAt640x480x16) {
  ASSERT_EQ(Graphics_Initialize(), 0);
  int w, h, bits;
  Screen_GetModeInfo(&w, &h, &bits);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(bits, 16);
  ASSERT_NE(GraphicsLayer.mainScreen, nullptr);
  EXPECT_EQ(GraphicsLayer.mainScreen->base->bytesPerDot, 2);
  EXPECT_EQ(MemImgDefaultColorType, 0);
  EXPECT_EQ(Graphics_Terminate(), 0);
}

TEST_F(GraphicsInitTest, EndWithoutStartStillEndsTheFonts) {
  g_fontTerms = 0;
  Graphics_SetHook(GraphicsHookFontTerm, CountFontTerm);
  EXPECT_EQ(Graphics_Terminate(), 0);
  EXPECT_EQ(g_fontTerms, 1);
  Graphics_SetHook(GraphicsHookFontTerm, nullptr);
}

// Without its screens the software renderer would crash at the first draw:
// the start fails, and the handle types it registered are gone again.
TEST_F(GraphicsInitTest, FailedScreensFailTheStartAndLeaveNothing) {
  Graphics_TestFailScreens(1);
  EXPECT_EQ(Graphics_Initialize(), -1);
  EXPECT_EQ(Graphics_IsStarted(), 0);
  EXPECT_EQ(GraphicsLayer.started, 0);
  EXPECT_EQ(GraphicsLayer.mainScreen, nullptr);
  EXPECT_EQ(Handle_InitTypeManager(kHandleTypeGraph, sizeof(GRAPHRECORD), 16, nullptr, nullptr, u"Graph"), 0);
  Handle_TermTypeManager(kHandleTypeGraph);
  // The next start begins from nothing.
  EXPECT_EQ(Graphics_Initialize(), 0);
  EXPECT_EQ(Graphics_Terminate(), 0);
}

TEST_F(GraphicsInitTest, FailedDeviceUnregistersTheHandleTypes) {
  display.accept = [](int, const platform::DisplayMode&, bool) { return false; };
  Screen_SetMode(640, 480, 32, 0);
  ChangeWindowMode(0);
  EXPECT_EQ(Graphics_Initialize(), -1);
  EXPECT_EQ(GraphicsLayer.started, 0);
  EXPECT_EQ(Graphics_IsStarted(), 0);
}

TEST_F(GraphicsInitTest, FailedGraphicsFailsTheLibraryStart) {
  Graphics_TestFailScreens(1);
  EXPECT_EQ(Library_Startup(), -1);
  EXPECT_EQ(Graphics_IsStarted(), 0);
  EXPECT_EQ(Library_IsModuleUp("graphics"), 0);
}

TEST_F(GraphicsInitTest, DeviceOrderFallsThroughToSoftware) {
  {
    FakeGraphicsDevice d3d9(1);
    ASSERT_EQ(Graphics_CreateDevice(), 0);
    EXPECT_EQ(GraphicsApiSelector, 1);
  }
  {
    FakeGraphicsDevice d3d11(2);
    ASSERT_EQ(Graphics_CreateDevice(), 0);
    EXPECT_EQ(GraphicsApiSelector, 2);
    Graphics_SetUseHardware(0);  // software only
    ASSERT_EQ(Graphics_CreateDevice(), 0);
    EXPECT_EQ(GraphicsApiSelector, 0);
    Graphics_SetUseHardware(1);
  }
  ASSERT_EQ(Graphics_CreateDevice(), 0);
  EXPECT_EQ(GraphicsApiSelector, 0);
}

TEST_F(GraphicsInitTest, GdiCompatibleSwitchesTheDialogBoxModeUnderDirect3D9) {
  FakeGraphicsDevice d3d9(1);
  ASSERT_EQ(Graphics_SetGdiCompatible(1), 0);
  ASSERT_EQ(d3d9.Count("SetDialogBoxMode"), 2);
  EXPECT_EQ(d3d9.calls[0].args[0], 0);
  EXPECT_EQ(d3d9.calls[1].args[0], 1);
  d3d9.ClearCalls();
  ASSERT_EQ(Graphics_SetGdiCompatible(0), 0);
  EXPECT_EQ(d3d9.Count("SetDialogBoxMode"), 1);
  EXPECT_EQ(Screen_State().gdiCompatible, 0);
  GraphicsApiSelector = 0;
  d3d9.ClearCalls();
  ASSERT_EQ(Graphics_SetGdiCompatible(1), 0);  // software: only stored
  EXPECT_EQ(d3d9.Count("SetDialogBoxMode"), 0);
  EXPECT_EQ(Screen_State().gdiCompatible, 1);
}

TEST_F(GraphicsInitTest, PreStartSettingsAreRefusedAfterStart) {
  StartWith(640, 480, 16);
  EXPECT_EQ(Graphics_SetUseHardware(0), -1);
  EXPECT_EQ(Graphics_GetUseHardware(), 1);
  EXPECT_EQ(Screen_SetWaitVBlank(0), -1);
  EXPECT_EQ(Screen_SelectFullScreenMode(2), -1);
  EXPECT_EQ(Screen_State().requestedFullMode, 0);
  EXPECT_EQ(Graphics_SetDisableDesktopComposition(5), -1);
  EXPECT_EQ(Screen_State().desktopComposition, 0);
  EXPECT_EQ(Screen_SetRestartGraphicsOnModeChange(1), 0);  // any time
}

// ---------------------------------------------------------------- run-time change

TEST_F(GraphicsInitTest, RunTimeChangeRestartsTheLayerAtTheNewSize) {
  StartWith(640, 480, 16);
  GraphicsLayer.target[0] = -2;
  ASSERT_EQ(Screen_SetMode(800, 600, 32, 0), 0);
  EXPECT_EQ(Graphics_IsStarted(), 1);
  ASSERT_NE(GraphicsLayer.mainScreen, nullptr);
  EXPECT_EQ(GraphicsLayer.mainScreen->width, 800);
  EXPECT_EQ(GraphicsLayer.mainScreen->base->bytesPerDot, 4);
  EXPECT_EQ(GraphicsLayer.target[0], -2);  // the draw target is kept
  EXPECT_EQ(Screen_State().modeChangeInProgress, 0);
  // The same mode again changes nothing.
  MEMIMG* screen = GraphicsLayer.mainScreen;
  EXPECT_EQ(Screen_SetMode(800, 600, 32, 0), 0);
  EXPECT_EQ(GraphicsLayer.mainScreen, screen);
}

TEST_F(GraphicsInitTest, InPlaceChangeKeepsTheLayer) {
  StartWith(640, 480, 16);
  Screen_SetRestartGraphicsOnModeChange(0);
  ASSERT_EQ(Screen_SetMode(1024, 768, 16, 0), 0);
  EXPECT_EQ(Graphics_IsStarted(), 1);
  ASSERT_NE(GraphicsLayer.mainScreen, nullptr);
  EXPECT_EQ(GraphicsLayer.mainScreen->width, 1024);
  // Larger than the desktop in a window: nothing changes.
  EXPECT_EQ(Screen_SetMode(2560, 1440, 16, 0), -1);
  EXPECT_EQ(GraphicsLayer.mainScreen->width, 1024);
  EXPECT_EQ(Screen_State().modeChangeInProgress, 0);
}

TEST_F(GraphicsInitTest, RunTimeChangeFallsBackToThePreviousMode) {
  StartWith(800, 600, 32);
  // Screens this large cannot be made.
  EXPECT_EQ(Screen_SetMode(40000, 40000, 32, 0), -1);
  EXPECT_EQ(Graphics_IsStarted(), 1);
  int w, h, bits;
  Screen_GetModeInfo(&w, &h, &bits);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(Screen_State().modeChangeInProgress, 0);
}

// Full screen on a display that refuses the first `refused` changes (two
// per start: full screen, then without the refresh).
struct ChainCase {
  const char* name;
  int fromW, fromH, fromBits;
  int toW, toH, toBits;
  int refused;
  int result;
  int w, h, bits;
};

class FallbackChainTest : public GraphicsLibraryTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(FallbackChainTest, RunsTheChainInOrder) {
  const ChainCase& c = GetParam();
  StartWith(c.fromW, c.fromH, c.fromBits, true);
  ASSERT_EQ(Graphics_IsStarted(), 1);
  int refusals = c.refused;
  display.accept = [&refusals](int, const platform::DisplayMode&, bool) { return refusals-- <= 0; };
  EXPECT_EQ(Screen_SetMode(c.toW, c.toH, c.toBits, 0), c.result);
  EXPECT_EQ(Screen_State().modeChangeInProgress, 0);
  int w, h, bits;
  Screen_GetModeInfo(&w, &h, &bits);
  if (c.result == -1 && c.refused >= 10) {
    EXPECT_EQ(Graphics_IsStarted(), 0);
    return;
  }
  EXPECT_EQ(Graphics_IsStarted(), 1);
  EXPECT_EQ(w, c.w);
  EXPECT_EQ(h, c.h);
  EXPECT_EQ(bits, c.bits);
}

INSTANTIATE_TEST_SUITE_P(Screen, FallbackChainTest,
                         ::testing::Values(ChainCase{"accepted", 800, 600, 32, 1024, 768, 32, 0, 0, 1024, 768, 32},
                                           ChainCase{"previous", 800, 600, 32, 1024, 768, 32, 2, -1, 800, 600, 32},
                                           ChainCase{"vga16", 800, 600, 32, 1024, 768, 32, 4, -2, 640, 480, 16},
                                           ChainCase{"vga32", 800, 600, 32, 1024, 768, 32, 6, -2, 640, 480, 32},
                                           ChainCase{"half size", 800, 600, 32, 320, 240, 32, 2, -2, 640, 480, 32},
                                           ChainCase{"nothing", 800, 600, 32, 1024, 768, 32, 10, -1, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace DaDor
