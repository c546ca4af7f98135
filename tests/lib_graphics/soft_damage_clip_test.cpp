// Frames drawn again only where they changed (Screen_SetDamageClip) on the
// software renderer: a frame drawn under the clip equals the same frame
// drawn whole dot for dot and changes nothing outside the clip; the clip
// holds for the graph it was set on only, narrows the draw area without
// widening it, and ends with a null rect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/present.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/damage_clip_scene.h"
#include "tests/support/mapped_dots.h"

namespace DaDor {
namespace {

using zorbe_test::MappedColours;

class SoftDamageClipTest : public zorbe_test::GraphicsLibraryTest, protected zorbe_test::DamageClipScene {
 protected:
  static constexpr GraphRect kAll{0, 0, kW, kH};

  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    StartWith(kW, kH, 32);
  }
  static int MakePicture() { return PaintPicture(GraphHandle_CreateRenderTarget(kPictureW, kPictureH, 0)); }

  // The scene's frame with more that moves about the figure: the plain
  // picture, a circle, a line, a quad.
  static void DrawFrame(int target, int picture, int f) {
    DamageClipScene::DrawFrame(target, picture, f, [picture](int x, int y) {
      Draw2D_Graph(x - 20, y - 10, picture, 0);
      DrawState_SetBlendMode(DrawBlend::Alpha, 128);
      Draw2D_Circle(x + 5, y - 3, 17, 0xE02060, 1, 1);
      Draw2D_Line(x - 30, y + 25, x + 31, y - 20, 0x60FF60, 1);
      Draw2D_GraphQuad(x - 25, y - 25, x + 20, y - 18, x + 24, y + 22, x - 18, y + 26, picture, 0);
    });
  }
};

// Frame after frame, one graph drawn whole and another only inside the
// union of the figure's old and new places agree dot for dot; in the back
// screen too.
TEST_F(SoftDamageClipTest, FramesDrawnInPartEqualFramesDrawnWhole) {
  const int picture = MakePicture();
  const int whole = GraphHandle_CreateRenderTarget(kW, kH, 0);
  const int graph = GraphHandle_CreateRenderTarget(kW, kH, 0);
  ASSERT_GE(picture, 0);
  ASSERT_GE(whole, 0);
  ASSERT_GE(graph, 0);
  for (const int part : {graph, static_cast<int>(kScreenBack)}) {
    SCOPED_TRACE(part == kScreenBack ? "the back screen" : "a graph");
    const int read = part == kScreenBack ? -1 : part;
    DrawFrame(whole, picture, 0);
    DrawFrame(part, picture, 0);
    for (int f = 1; f <= 6; ++f) {
      SCOPED_TRACE(f);
      DrawFrame(whole, picture, f);
      DrawState_SetTarget(part);
      const std::vector<uint32_t> before = MappedColours(read, kAll);
      const GraphRect damage = Unite(FigureReach(f - 1), FigureReach(f));
      ASSERT_EQ(Screen_SetDamageClip(part, &damage), 0);
      DrawFrame(part, picture, f);
      ASSERT_EQ(Screen_SetDamageClip(part, nullptr), 0);
      const std::vector<uint32_t> wholeDots = MappedColours(whole, kAll);
      DrawState_SetTarget(part);
      const std::vector<uint32_t> partDots = MappedColours(read, kAll);
      ASSERT_EQ(partDots.size(), wholeDots.size());
      ASSERT_EQ(before.size(), wholeDots.size());
      ExpectPartIsWhole(before, wholeDots, partDots, damage);
    }
  }
}

// What the clip holds back, draw by draw: only the dots inside both the
// clip and the draw area of the graph it was set on change; another graph
// is drawn whole meanwhile; the draw area set after the clip is still cut
// by it; a clip beside the area draws nothing; without the clip the whole
// graph is reached again.
TEST_F(SoftDamageClipTest, DrawsUnderTheClipChangeOnlyDotsInsideItAndTheArea) {
  const int picture = MakePicture();
  const int graph = GraphHandle_CreateRenderTarget(kW, kH, 0);
  const int other = GraphHandle_CreateRenderTarget(kW, kH, 0);
  ASSERT_GE(graph, 0);
  ASSERT_GE(other, 0);
  struct Row {
    const char* what;
    GraphRect clip;
    GraphRect area;  // the draw area set once the clip is on
    GraphRect changes;
  };
  const Row rows[] = {
      {"the clip inside the area", {30, 20, 110, 70}, kAll, {30, 20, 110, 70}},
      {"the area inside the clip", {30, 20, 200, 150}, {60, 40, 100, 70}, {60, 40, 100, 70}},
      {"the two overlapping", {20, 30, 120, 90}, {80, 50, 220, 180}, {80, 50, 120, 90}},
      {"the two apart", {10, 10, 50, 50}, {100, 100, 200, 200}, {0, 0, 0, 0}},
      {"a clip past the graph's edges", {-40, -30, 60, 50}, kAll, {0, 0, 60, 50}},
      {"an empty clip", {70, 70, 70, 90}, kAll, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrawFrame(graph, picture, 0);
    DrawFrame(other, picture, 0);
    DrawState_SetTarget(graph);
    const std::vector<uint32_t> before = MappedColours(graph, kAll);
    ASSERT_EQ(Screen_SetDamageClip(graph, &r.clip), 0);
    // The other graph, drawn while the clip is on, is drawn whole.
    DrawState_SetTarget(other);
    Draw2D_BoxFilled(0, 0, kW, kH, 0x0000FF);
    const std::vector<uint32_t> blue = MappedColours(other, kAll);
    EXPECT_EQ(std::count(blue.begin(), blue.end(), 0x0000FFu), static_cast<long>(blue.size()));
    // Over the whole graph: a box, a stretched picture, a turned one.
    DrawState_SetTarget(graph);
    DrawState_SetArea(r.area.left, r.area.top, r.area.right, r.area.bottom);
    Draw2D_BoxFilled(0, 0, kW, kH, 0xFF0000);
    DrawState_SetBlendMode(DrawBlend::Alpha, 128);
    Draw2D_GraphStretched(0, 0, kW, kH, picture, 0);
    Draw2D_GraphRotatedF(kW / 2.0f, kH / 2.0f, 4.0, 0.5, picture, 0, 0);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    ASSERT_EQ(Screen_SetDamageClip(graph, nullptr), 0);
    const std::vector<uint32_t> after = MappedColours(graph, kAll);
    int outside = 0, inside = 0;
    CountChanges(before, after, r.changes, &outside, &inside);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inside, (r.changes.right - r.changes.left) * (r.changes.bottom - r.changes.top))
        << "every dot inside was drawn over";
    // With the clip ended (the area as it was set), draws reach the whole
    // area again.
    DrawState_SetTarget(graph);
    Draw2D_BoxFilled(0, 0, kW, kH, 0x00FF00);
    const std::vector<uint32_t> green = MappedColours(graph, kAll);
    EXPECT_EQ(std::count(green.begin(), green.end(), 0x00FF00u), static_cast<long>(green.size()));
  }
  EXPECT_EQ(Screen_SetDamageClip(GraphHandle_CreateRenderTarget(0, 0, 0), &kAll), -1) << "no graph";
}

}  // namespace
}  // namespace DaDor
