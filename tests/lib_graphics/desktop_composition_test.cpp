// The graphics layer's desktop-composition setting reaches the window it
// makes.
#include <gtest/gtest.h>

#include "lib/base/window.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/screen_mode.h"

namespace {

TEST(DesktopCompositionTest, GraphicsSettingReachesTheWindow) {
  DaDor::Window_ResetAll();
  EXPECT_EQ(DaDor::Graphics_SetDisableDesktopComposition(1), 0);
  EXPECT_EQ(DaDor::Window_IsDesktopCompositionOff(), 1);
  EXPECT_EQ(DaDor::Graphics_SetDisableDesktopComposition(0), 0);
  EXPECT_EQ(DaDor::Window_IsDesktopCompositionOff(), 0);
  DaDor::Window_ResetAll();
}

}  // namespace
