// Frames drawn again only where they changed (Screen_SetDamageClip) on the
// software renderer: a frame drawn under the clip equals the same frame
// drawn whole dot for dot and changes nothing outside the clip; the clip
// holds for the graph it was set on only, narrows the draw area without
// widening it, and ends with a null rect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/present.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/mapped_dots.h"

namespace DaDor {
namespace {

using zorbe_test::MappedColours;

class SoftDamageClipTest : public zorbe_test::GraphicsLibraryTest {
 protected:
  static constexpr int kW = 320, kH = 240;
  static constexpr int kPictureW = 64, kPictureH = 48;
  static constexpr double kScale = 1.3;
  static constexpr GraphRect kAll{0, 0, kW, kH};

  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    StartWith(kW, kH, 32);
  }

  // A picture with edges and colours that show a dot out of place.
  static int MakePicture() {
    const int picture = GraphHandle_CreateRenderTarget(kPictureW, kPictureH, 0);
    DrawState_SetTarget(picture);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_BoxFilled(0, 0, kPictureW, kPictureH, 0x204080);
    Draw2D_BoxFilled(8, 8, 40, 30, 0xF0C010);
    Draw2D_Circle(48, 30, 12, 0x30E060, 1, 1);
    Draw2D_Line(0, kPictureH - 1, kPictureW - 1, 0, 0xFFFFFF, 1);
    return picture;
  }
  // The moving figure's centre and turn in frame `f`.
  static float FigureX(int f) { return 60.0f + 23.5f * static_cast<float>(f); }
  static float FigureY(int f) { return 70.0f + 11.25f * static_cast<float>(f); }
  // Every dot the moving draws of frame `f` may change, with a dot to spare.
  static GraphRect FigureReach(int f) {
    const double half = std::ceil(std::hypot(kPictureW, kPictureH) * kScale / 2.0) + 2.0;
    return {static_cast<int>(std::floor(FigureX(f) - half)), static_cast<int>(std::floor(FigureY(f) - half)),
            static_cast<int>(std::ceil(FigureX(f) + half)), static_cast<int>(std::ceil(FigureY(f) + half))};
  }
  static GraphRect Unite(const GraphRect& a, const GraphRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  }
  // The frame: black, the picture stretched over the screen, then what
  // moves (a turned and blended figure, the plain picture, a circle, a line,
  // a quad, all inside the figure's reach) and a box added over it all.
  static void DrawFrame(int target, int picture, int f) {
    DrawState_SetTarget(target);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_BoxFilled(0, 0, kW, kH, 0x000000);
    DrawState_SetFilterMode(1);
    Draw2D_GraphStretched(0, 0, kW, kH, picture, 0);
    DrawState_SetBlendMode(DrawBlend::Alpha, 190);
    Draw2D_GraphRotatedF(FigureX(f), FigureY(f), kScale, 0.37 * f, picture, 1, 0);
    DrawState_SetFilterMode(0);
    const int x = static_cast<int>(FigureX(f)), y = static_cast<int>(FigureY(f));
    Draw2D_Graph(x - 20, y - 10, picture, 0);
    DrawState_SetBlendMode(DrawBlend::Alpha, 128);
    Draw2D_Circle(x + 5, y - 3, 17, 0xE02060, 1, 1);
    Draw2D_Line(x - 30, y + 25, x + 31, y - 20, 0x60FF60, 1);
    Draw2D_GraphQuad(x - 25, y - 25, x + 20, y - 18, x + 24, y + 22, x - 18, y + 26, picture, 0);
    DrawState_SetBlendMode(DrawBlend::Add, 128);
    Draw2D_BoxFilled(150, 60, 230, 200, 0x402010);
    DrawState_SetBlendMode(DrawBlend::None, 255);
  }
  // Dots of `after` that differ from `before` outside `inside`, and inside.
  static void CountChanges(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                           const GraphRect& inside, int* outsideChanged, int* insideChanged) {
    *outsideChanged = *insideChanged = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t at = static_cast<size_t>(y) * kW + static_cast<size_t>(x);
        if (before[at] == after[at]) continue;
        const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
        ++*(in ? insideChanged : outsideChanged);
      }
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
      int outside = 0, inside = 0;
      CountChanges(before, partDots, damage, &outside, &inside);
      EXPECT_EQ(outside, 0) << "the draws in part changed dots outside the damage";
      EXPECT_GT(inside, 100) << "the figure moved";
      int differ = 0;
      size_t first = 0;
      for (size_t i = 0; i < wholeDots.size(); ++i)
        if (wholeDots[i] != partDots[i] && differ++ == 0) first = i;
      EXPECT_EQ(differ, 0) << "first at " << first % kW << "," << first / kW << ": " << std::hex << wholeDots[first]
                           << " whole, " << partDots[first] << " in part";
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
