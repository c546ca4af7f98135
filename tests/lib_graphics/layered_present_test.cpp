// The partly transparent (layered) window's present: the back screen goes to
// the window with the transparent colour's dots cut out of the window's
// shape, falling back on one opacity or an opaque window where the window
// system refuses; and the tool bar's height rule of the window-mode present.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/base/window.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "tests/lib_graphics/graphics_library_fixture.h"

namespace DaDor {
namespace {

class LayeredPresentTest : public zorbe_test::GraphicsLibraryTest {
 protected:
  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    GraphCreate_ReadTransColor(&r_, &g_, &b_);
    GraphCreate_SetTransColor(0, 0, 0);
  }
  void TearDown() override {
    GraphCreate_SetTransColor(r_, g_, b_);
    GraphicsLibraryTest::TearDown();
  }
  // A black (transparent) screen with a red block at (10, 20), 4 x 3 dots.
  void DrawBlock(uint32_t colour = 0xFF0000) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) PutDot(x, y, 0);
    for (int y = 20; y < 23; ++y)
      for (int x = 10; x < 14; ++x) PutDot(x, y, colour);
  }
  static void FillAll(uint32_t colour) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) PutDot(x, y, colour);
  }
  uint32_t ShapeAlpha(int x, int y) const { return events.shape[static_cast<size_t>(y) * 640 + x] >> 24; }

 private:
  int r_ = 0, g_ = 0, b_ = 0;
};

TEST_F(LayeredPresentTest, TransparentDotsAreCutOutOfTheWindowsShape) {
  Window_SetUseLayered(1);
  StartWith(640, 480, 32);
  EXPECT_TRUE(events.created.shaped) << "the window is made shaped";
  DrawBlock();
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(Window_GetLayeredMethod(), kLayeredShape);
  ASSERT_EQ(events.shapes, 1);
  ASSERT_EQ(events.shapeWidth, 640);
  ASSERT_EQ(events.shapeHeight, 480);
  EXPECT_EQ(events.shapeThreshold, 128);
  EXPECT_EQ(ShapeAlpha(10, 20), 255u);
  EXPECT_EQ(ShapeAlpha(13, 22), 255u);
  EXPECT_EQ(ShapeAlpha(9, 20), 0u);
  EXPECT_EQ(ShapeAlpha(14, 22), 0u);
  EXPECT_EQ(ShapeAlpha(0, 0), 0u);
  // The colours are shown as in any present.
  EXPECT_EQ(present.Count("copy"), 1);
  EXPECT_EQ(present.Shown(10, 20) & 0xFFFFFF, 0xFF0000u);

  // The same frame again sends no new shape; a changed one does.
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(events.shapes, 1);
  PutDot(100, 100, 0x00FF00);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(events.shapes, 2);
  EXPECT_EQ(ShapeAlpha(100, 100), 255u);
}

TEST_F(LayeredPresentTest, RefusedShapesFallBackOnOpacityOrAnOpaqueWindow) {
  Window_SetUseLayered(1);
  StartWith(640, 480, 32);
  events.refuseShapes = true;

  // A frame of one alpha: the whole window takes it.
  FillAll(0);  // all transparent: alpha 0 everywhere
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(Window_GetLayeredMethod(), kLayeredOpacity);
  EXPECT_FLOAT_EQ(events.opacity, 0.0f);
  EXPECT_EQ(events.shapes, 0);

  // Mixed alpha cannot be shown without shapes: the window is opaque, and
  // the picture still shows.
  DrawBlock();
  present.calls.clear();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(Window_GetLayeredMethod(), kLayeredOpaque);
  EXPECT_FLOAT_EQ(events.opacity, 1.0f);
  EXPECT_EQ(present.Count("copy"), 1);

  // Neither shapes nor opacity: opaque, shown all the same.
  events.refuseOpacity = true;
  FillAll(0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(Window_GetLayeredMethod(), kLayeredOpaque);
}

TEST_F(LayeredPresentTest, PlainWindowsAreNotShapedAndTheTimerKeepsOutOfLayeredOnes) {
  StartWith(640, 480, 32);
  EXPECT_FALSE(events.created.shaped);
  DrawBlock();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(events.shapes, 0);
  EXPECT_EQ(Window_GetLayeredMethod(), kLayeredNone);
  int style = -1, flag = -1;
  Window_GetLayeredFlags(&style, &flag);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(flag, 0);

  // The front screen's automatic present leaves a layered window alone.
  Window_SetUseLayered(1);
  GraphicsLayer.target[0] = -4;
  GraphicsLayer.targetSurface[0] = 0;
  ASSERT_EQ(PresentTimer_Start(), 0);
  clock.advanceMs(kPresentTimerPeriodMs);
  EXPECT_EQ(PresentTimer_Poll(), 0);
  EXPECT_EQ(PresentTimer_IsRunning(), 0);
  Window_SetUseLayered(0);
}

// With a tool bar the window-mode picture is scaled in width only: the bar
// takes the rest of the client area's height.
TEST_F(LayeredPresentTest, ToolBarKeepsThePicturesHeight) {
  present.Resize(1280, 960);
  StartWith(640, 480, 32);
  Window_SetScaleRate(2.0, 2.0);
  Window_SetToolBarFlag(1);
  EXPECT_EQ(Window_HasToolBar(), 1);
  ASSERT_EQ(Screen_Present(), 0);
  const auto* copy = present.Last("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->rect.right, 1280);
  EXPECT_EQ(copy->rect.top, 0);
  EXPECT_EQ(copy->rect.bottom, 480);
  Window_SetToolBarFlag(0);
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(present.Last("copy")->rect.bottom, 960);
}

}  // namespace
}  // namespace DaDor
