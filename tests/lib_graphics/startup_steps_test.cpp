// What the library start gives the graphics layer (the sine table, the
// first draw targets) and what a graphics restart puts back (the
// render-target slots, the window's file-drop setting).
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/base/math.h"
#include "lib/graphics/draw_state.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/fake_graphics_device.h"

namespace zorbe_test {
namespace {

class LibraryStartSteps : public GraphicsLibraryTest {};

// The draw state's start makes the back screen, then the front screen the
// target (the library start's step relies on it).
TEST_F(LibraryStartSteps, SineTableAndTheFrontScreenAsTarget) {
  StartWith(640, 480, 32);
  const float* table = DaDor::Math_GetSinTable();
  ASSERT_NE(table, nullptr);
  EXPECT_FLOAT_EQ(table[16384], 1.0f);
  EXPECT_EQ(DaDor::DrawState_GetTarget(), DaDor::kScreenFront);
}

// The screen's mode change restarts the layer through hooks the layer hands
// it: the start hands them itself, so a restart works even where nothing
// handed them before (the registration does too, cleared here).
TEST_F(LibraryStartSteps, TheStartHandsTheScreenWhatARestartNeeds) {
  DaDor::Screen_SetModeChangeHooks(nullptr);
  StartWith(640, 480, 32);
  ASSERT_EQ(DaDor::Screen_ApplyModeChange(800, 600, 32, 1, 60), 0);
  int w = 0, h = 0;
  DaDor::Screen_GetSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(DaDor::Graphics_IsStarted(), 1);
  EXPECT_EQ(DaDor::DrawState_GetTarget(), DaDor::kScreenFront) << "the restart's target put back";
}

TEST_F(LibraryStartSteps, RestartAppliesTheFileDropSettingAgain) {
  DaDor::Window_SetDragAcceptFiles(1);
  StartWith(640, 480, 32);
  const int before = events.dropSettings;
  ASSERT_EQ(DaDor::Screen_ApplyModeChange(800, 600, 32, 1, 60), 0);
  EXPECT_EQ(events.dropSettings, before + 1);
  EXPECT_TRUE(events.dropsAccepted);
}

}  // namespace
}  // namespace zorbe_test

namespace DaDor {
namespace {

// In hardware mode slot 0 gets the target back and the other slots are
// emptied, each told to the device.
TEST(RestartSlots, FurtherSlotsAreEmptied) {
  FakeGraphicsDevice device;
  for (int slot = 1; slot < 4; ++slot) GraphicsLayer.target[slot] = 5;
  GraphicsLayer.setDrawTarget = nullptr;
  EXPECT_EQ(Screen_RestoreTargetSlots(-2, 0, 0), 0);
  EXPECT_EQ(GraphicsLayer.target[0], -2);
  for (int slot = 1; slot < 4; ++slot) {
    EXPECT_EQ(GraphicsLayer.target[slot], -1) << slot;
    const bool told = std::any_of(device.calls.begin(), device.calls.end(), [slot](const FakeGraphicsDevice::Call& c) {
      return c.op == "SetRenderTargetSlot" && c.args == std::vector<int64_t>{slot, -1, 0, 0};
    });
    EXPECT_TRUE(told) << slot;
  }
  GraphicsLayer.target[0] = -4;
}

}  // namespace
}  // namespace DaDor
