// What the GL 2.1 present gives the window beside the frame: the shape of a
// partly transparent window.
#include <gtest/gtest.h>

#include "lib/base/window.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"

namespace zorbe_test {
namespace {

// A partly transparent window on the device: the frame is shown by GL and
// its dots of the transparent colour shape the window (or, where shapes
// are refused, its opacity), as the software present's do.
TEST_F(Gl2LibraryTest, ALayeredWindowTakesItsShapeFromTheDevicesFrame) {
  DaDor::Window_SetUseLayered(1);
  int r = 0, g = 0, b = 0;
  DaDor::GraphCreate_ReadTransColor(&r, &g, &b);
  DaDor::GraphCreate_SetTransColor(0, 0, 0);
  Start(320, 240);
  ASSERT_EQ(DaDor::Graphics_IsHardware(), 1);
  DaDor::Screen_SetClearColor(0, 0, 0);
  DaDor::Screen_Clear();
  DaDor::Draw2D_BoxFilled(10, 20, 14, 23, 0xFF0000);
  EXPECT_EQ(DaDor::Window_GetLayeredMethod(), DaDor::kLayeredNone);
  ASSERT_EQ(DaDor::Screen_Present(), 0);
  EXPECT_NE(DaDor::Window_GetLayeredMethod(), DaDor::kLayeredNone) << "the frame reached the window's shape";
  DaDor::Window_SetUseLayered(0);
  DaDor::GraphCreate_SetTransColor(r, g, b);
}

}  // namespace
}  // namespace zorbe_test
