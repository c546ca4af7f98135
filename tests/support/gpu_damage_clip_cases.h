// Frames drawn again only where they changed (Screen_SetDamageClip) on a GPU
// back end: a scene whose figure moves, turns and blends over a picture,
// drawn frame after frame whole into one graph and, into another, whole once
// and then only inside the union of the figure's old and new places; the
// two graphs agree dot for dot after every frame. A draw under the clip
// changes nothing outside it, in a graph and in the screen (which may be
// drawn straight into the window, whose rows GL counts from the bottom).
// Written once and run on each back end's library:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuDamageClipTest, Gl3Traits);
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/present.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {

template <class B>
class GpuDamageClipTest : public GlLibraryTest<B> {
 protected:
  static constexpr int kW = 320, kH = 240;
  static constexpr int kPictureW = 64, kPictureH = 48;
  static constexpr double kScale = 1.3;

  // A picture with edges and colours that show a dot out of place.
  static int MakePicture() {
    using namespace DaDor;
    const int picture = MakeDrawableGraph({kPictureW, kPictureH, 0, 1, 0});
    DrawState_SetTarget(picture);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_BoxFilled(0, 0, kPictureW, kPictureH, 0x204080);
    Draw2D_BoxFilled(8, 8, 40, 30, 0xF0C010);
    Draw2D_Circle(48, 30, 12, 0x30E060, 1, 1);
    Draw2D_Line(0, kPictureH - 1, kPictureW - 1, 0, 0xFFFFFF, 1);
    return picture;
  }
  // The figure's centre and turn in frame `f`.
  static float FigureX(int f) { return 60.0f + 23.5f * static_cast<float>(f); }
  static float FigureY(int f) { return 70.0f + 11.25f * static_cast<float>(f); }
  // Every dot the figure of frame `f` may change, with a dot to spare.
  static DaDor::GraphRect FigureReach(int f) {
    const double half = std::ceil(std::hypot(kPictureW, kPictureH) * kScale / 2.0) + 2.0;
    return {static_cast<int>(std::floor(FigureX(f) - half)), static_cast<int>(std::floor(FigureY(f) - half)),
            static_cast<int>(std::ceil(FigureX(f) + half)), static_cast<int>(std::ceil(FigureY(f) + half))};
  }
  // The frame: black, the picture stretched over the screen, the figure
  // turned and blended, a box added over it all.
  static void DrawFrame(int target, int picture, int f) {
    using namespace DaDor;
    DrawState_SetTarget(target);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_BoxFilled(0, 0, kW, kH, 0x000000);
    DrawState_SetFilterMode(1);
    Draw2D_GraphStretched(0, 0, kW, kH, picture, 0);
    DrawState_SetBlendMode(DrawBlend::Alpha, 190);
    Draw2D_GraphRotatedF(FigureX(f), FigureY(f), kScale, 0.37 * f, picture, 1, 0);
    DrawState_SetFilterMode(0);
    DrawState_SetBlendMode(DrawBlend::Add, 128);
    Draw2D_BoxFilled(150, 60, 230, 200, 0x402010);
    DrawState_SetBlendMode(DrawBlend::None, 255);
  }
  static DaDor::GraphRect Unite(const DaDor::GraphRect& a, const DaDor::GraphRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  }
  // Dots of `after` that differ from `before` outside `inside`, and inside.
  static void CountChanges(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                           const DaDor::GraphRect& inside, int* outsideChanged, int* insideChanged) {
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

TYPED_TEST_SUITE_P(GpuDamageClipTest);

TYPED_TEST_P(GpuDamageClipTest, FramesDrawnInPartEqualFramesDrawnWhole) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  this->Start(T::kW, T::kH);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  const int picture = T::MakePicture();
  const int whole = MakeDrawableGraph({T::kW, T::kH, 0, 1, 0});
  const int part = MakeDrawableGraph({T::kW, T::kH, 0, 1, 0});
  ASSERT_GE(picture, 0);
  ASSERT_GE(whole, 0);
  ASSERT_GE(part, 0);
  const GraphRect all{0, 0, T::kW, T::kH};
  T::DrawFrame(whole, picture, 0);
  T::DrawFrame(part, picture, 0);
  for (int f = 1; f <= 6; ++f) {
    SCOPED_TRACE(f);
    T::DrawFrame(whole, picture, f);
    const std::vector<uint32_t> before = MappedColours(part, all);
    const GraphRect damage = T::Unite(T::FigureReach(f - 1), T::FigureReach(f));
    ASSERT_EQ(Screen_SetDamageClip(part, &damage), 0);
    T::DrawFrame(part, picture, f);
    ASSERT_EQ(Screen_SetDamageClip(part, nullptr), 0);
    const std::vector<uint32_t> wholeDots = MappedColours(whole, all);
    const std::vector<uint32_t> partDots = MappedColours(part, all);
    ASSERT_EQ(partDots.size(), wholeDots.size());
    int outside = 0, inside = 0;
    T::CountChanges(before, partDots, damage, &outside, &inside);
    EXPECT_EQ(outside, 0) << "the draws in part changed dots outside the damage";
    EXPECT_GT(inside, 100) << "the figure moved";
    int differ = 0;
    size_t first = 0;
    for (size_t i = 0; i < wholeDots.size(); ++i)
      if (wholeDots[i] != partDots[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0) << "first at " << first % T::kW << "," << first / T::kW << ": " << std::hex << wholeDots[first]
                         << " whole, " << partDots[first] << " in part";
  }
}

TYPED_TEST_P(GpuDamageClipTest, DrawsUnderTheClipChangeOnlyDotsInsideIt) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  this->Start(T::kW, T::kH);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  const int picture = T::MakePicture();
  const int graph = MakeDrawableGraph({T::kW, T::kH, 0, 1, 0});
  const GraphRect all{0, 0, T::kW, T::kH};
  // Nearer the top than the bottom: rows counted from the wrong end miss it.
  const GraphRect clip{30, 20, 110, 70};
  struct Target {
    const char* what;
    int handle;  // the graph drawn into and clipped, or the screen
  };
  const Target targets[] = {{"a graph", graph}, {"the screen", kScreenBack}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.what);
    T::DrawFrame(t.handle, picture, 0);
    // Frames shown dot for dot let the screen go into the window.
    if (t.handle == kScreenBack)
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Screen_Present(), 0);
        T::DrawFrame(t.handle, picture, 0);
      }
    DrawState_SetTarget(t.handle);
    const std::vector<uint32_t> before = MappedColours(t.handle == kScreenBack ? -1 : t.handle, all);
    ASSERT_EQ(Screen_SetDamageClip(t.handle, &clip), 0);
    // Over the whole target: a box, a stretched picture, a turned one.
    DrawState_SetTarget(t.handle);
    Draw2D_BoxFilled(0, 0, T::kW, T::kH, 0xFF0000);
    DrawState_SetBlendMode(DrawBlend::Alpha, 128);
    Draw2D_GraphStretched(0, 0, T::kW, T::kH, picture, 0);
    Draw2D_GraphRotated(T::kW / 2, T::kH / 2, 4.0, 0.5, picture, 0, 0);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    ASSERT_EQ(Screen_SetDamageClip(t.handle, nullptr), 0);
    const std::vector<uint32_t> after = MappedColours(t.handle == kScreenBack ? -1 : t.handle, all);
    int outside = 0, inside = 0;
    T::CountChanges(before, after, clip, &outside, &inside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, (clip.right - clip.left) * (clip.bottom - clip.top) / 2);
    // With the clip ended, draws reach the whole target again.
    DrawState_SetTarget(t.handle);
    Draw2D_BoxFilled(0, 0, T::kW, T::kH, 0x00FF00);
    const std::vector<uint32_t> green = MappedColours(t.handle == kScreenBack ? -1 : t.handle, all);
    EXPECT_EQ(std::count(green.begin(), green.end(), 0x00FF00u), static_cast<long>(green.size()));
  }
}

// A frame presented in part draws only its damage into the back screen,
// which holds the rest of the frame presented before; once anything else
// drew into the screen (or nothing was presented yet) the frame goes whole.
TYPED_TEST_P(GpuDamageClipTest, FramesPresentedInPartKeepTheRestOfTheScreen) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  this->Start(T::kW, T::kH);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  const int graph = MakeDrawableGraph({T::kW, T::kH, 0, 1, 0});
  const GraphRect all{0, 0, T::kW, T::kH};
  const GraphRect damage{30, 20, 110, 70};
  const auto fill = [&](uint32_t colour) {
    DrawState_SetTarget(graph);
    Draw2D_BoxFilled(0, 0, T::kW, T::kH, colour);
  };
  const auto screen = [&] {
    DrawState_SetTarget(kScreenBack);
    return MappedColours(-1, all);
  };
  const auto count = [](const std::vector<uint32_t>& dots, uint32_t colour) {
    return static_cast<int>(std::count(dots.begin(), dots.end(), colour));
  };
  const int inside = (damage.right - damage.left) * (damage.bottom - damage.top);
  fill(0x0000FF);
  ASSERT_EQ(Screen_PresentGraph(graph, 0, 0, T::kW, T::kH, &damage), 0);
  EXPECT_EQ(count(screen(), 0x0000FF), T::kW * T::kH) << "the first frame goes whole";
  // screen() made the screen the draw target: the next frame goes whole.
  fill(0x00FF00);
  ASSERT_EQ(Screen_PresentGraph(graph, 0, 0, T::kW, T::kH, &damage), 0);
  fill(0xFF0000);
  ASSERT_EQ(Screen_PresentGraph(graph, 0, 0, T::kW, T::kH, &damage), 0);
  const std::vector<uint32_t> part = screen();
  EXPECT_EQ(count(part, 0xFF0000), inside) << "only the damage drawn again";
  EXPECT_EQ(count(part, 0x00FF00), T::kW * T::kH - inside) << "the rest kept";
  fill(0xFFFFFF);
  ASSERT_EQ(Screen_PresentGraph(graph, 0, 0, T::kW, T::kH, &damage), 0);
  EXPECT_EQ(count(screen(), 0xFFFFFF), T::kW * T::kH) << "after the screen was drawn into";
  // A forgotten screen (a mode or device change) goes whole too.
  ASSERT_EQ(Screen_PresentGraph(graph, 0, 0, T::kW, T::kH, nullptr), 0);
  Screen_ForgetShownFrame();
  fill(0x000000);
  ASSERT_EQ(Screen_PresentGraph(graph, 0, 0, T::kW, T::kH, &damage), 0);
  EXPECT_EQ(count(screen(), 0x000000), T::kW * T::kH) << "after the screen was forgotten";
}

REGISTER_TYPED_TEST_SUITE_P(GpuDamageClipTest, FramesDrawnInPartEqualFramesDrawnWhole,
                            DrawsUnderTheClipChangeOnlyDotsInsideIt, FramesPresentedInPartKeepTheRestOfTheScreen);

}  // namespace zorbe_test
