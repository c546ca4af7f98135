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
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_save.h"
#include "lib/graphics/present.h"
#include "lib/image/base_image.h"
#include "tests/support/damage_clip_scene.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {

template <class B>
class GpuDamageClipTest : public GlLibraryTest<B>, protected DamageClipScene {
 protected:
  static int MakePicture() { return PaintPicture(MakeDrawableGraph({kPictureW, kPictureH, 0, 1, 0})); }
  // Starts the device with the picture and two graphs of the scene's size:
  // one drawn whole, the other in part.
  void StartWithTwoGraphs() {
    this->Start(kW, kH);
    ASSERT_NE(DaDor::GraphicsDevice_ActiveSlot(), DaDor::DeviceSlot::Software);
    picture_ = MakePicture();
    whole_ = MakeDrawableGraph({kW, kH, 0, 1, 0});
    part_ = MakeDrawableGraph({kW, kH, 0, 1, 0});
    ASSERT_GE(picture_, 0);
    ASSERT_GE(whole_, 0);
    ASSERT_GE(part_, 0);
  }
  int picture_ = -1, whole_ = -1, part_ = -1;
};

TYPED_TEST_SUITE_P(GpuDamageClipTest);

TYPED_TEST_P(GpuDamageClipTest, FramesDrawnInPartEqualFramesDrawnWhole) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  ASSERT_NO_FATAL_FAILURE(this->StartWithTwoGraphs());
  const int picture = this->picture_, whole = this->whole_, part = this->part_;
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
    T::ExpectPartIsWhole(before, wholeDots, partDots, damage);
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

// A draw with a scissor of its own under the clip changes only the dots
// inside both: the clip narrows the draw's scissor, never widens it.
TYPED_TEST_P(GpuDamageClipTest, ADrawsOwnScissorStillHoldsUnderTheClip) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  this->Start(T::kW, T::kH);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  const int picture = T::MakePicture();
  const int graph = MakeDrawableGraph({T::kW, T::kH, 0, 1, 0});
  ASSERT_GE(graph, 0);
  const GraphRect all{0, 0, T::kW, T::kH};
  struct Row {
    const char* what;
    GraphRect own, clip;
  };
  const Row rows[] = {
      {"the scissor inside the clip", {60, 40, 100, 70}, {30, 20, 200, 150}},
      {"the clip inside the scissor", {30, 20, 200, 150}, {60, 40, 100, 70}},
      {"the two overlapping", {20, 30, 120, 90}, {80, 50, 220, 180}},
      {"the two apart", {10, 10, 50, 50}, {100, 100, 200, 200}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    T::DrawFrame(graph, picture, 0);
    const std::vector<uint32_t> before = MappedColours(graph, all);
    ASSERT_EQ(Screen_SetDamageClip(graph, &r.clip), 0);
    TypeParam::SetDrawScissor(&r.own);
    DrawState_SetTarget(graph);
    Draw2D_BoxFilled(0, 0, T::kW, T::kH, 0xFF00FF);
    // The read sends the box first, under the scissor.
    const std::vector<uint32_t> after = MappedColours(graph, all);
    TypeParam::SetDrawScissor(nullptr);
    ASSERT_EQ(Screen_SetDamageClip(graph, nullptr), 0);
    const GraphRect both{std::max(r.own.left, r.clip.left), std::max(r.own.top, r.clip.top),
                         std::min(r.own.right, r.clip.right), std::min(r.own.bottom, r.clip.bottom)};
    const bool meet = both.right > both.left && both.bottom > both.top;
    int outside = 0, inside = 0;
    T::CountChanges(before, after, meet ? both : GraphRect{0, 0, 0, 0}, &outside, &inside);
    EXPECT_EQ(outside, 0) << "dots outside the draw's scissor or the clip changed";
    if (meet) {
      EXPECT_GT(inside, (both.right - both.left) * (both.bottom - both.top) / 2);
    }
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

// A program may draw its frames straight into the back screen and present
// it as it is: the screen is said to take a frame of its own size, it is
// kept from one present to the next until anything else draws into it, and
// frames drawn there in part equal frames drawn there whole, read back
// through the graph reader. Both runs draw into the window's framebuffer
// (where the screen goes once frames are shown dot for dot): dots drawn
// there may round apart from dots drawn into a texture.
TYPED_TEST_P(GpuDamageClipTest, FramesDrawnInTheBackScreenItselfEqualFramesDrawnWhole) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  this->Start(T::kW, T::kH);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  EXPECT_TRUE(Screen_TakesFrameInPlace(T::kW, T::kH));
  EXPECT_FALSE(Screen_TakesFrameInPlace(T::kW + 1, T::kH)) << "a frame of another size";
  const int picture = T::MakePicture();
  const auto readScreen = [] {
    std::vector<uint32_t> dots;
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(T::kW, T::kH, &image) != 0) return dots;
    if (GraphHandle_ReadReduced(kScreenBack, &image, 1) == 0)
      for (int y = 0; y < T::kH; ++y)
        for (int x = 0; x < T::kW; ++x) dots.push_back(BaseImage_ReadArgb(&image, x, y) & 0xFFFFFFu);
    BaseImage_Release(&image);
    return dots;
  };
  const auto present = [](const GraphRect* damage) {
    return Screen_PresentGraph(kScreenBack, 0, 0, T::kW, T::kH, damage);
  };
  for (int i = 0; i < 4; ++i) {
    T::DrawFrame(kScreenBack, picture, 0);
    ASSERT_EQ(present(nullptr), 0);
  }
  std::vector<std::vector<uint32_t>> whole;
  for (int f = 1; f <= 6; ++f) {
    T::DrawFrame(kScreenBack, picture, f);
    whole.push_back(readScreen());
    ASSERT_EQ(present(nullptr), 0);
  }
  T::DrawFrame(kScreenBack, picture, 0);
  EXPECT_FALSE(Screen_BackScreenKept()) << "drawn into since the present";
  ASSERT_EQ(present(nullptr), 0);
  for (int f = 1; f <= 6; ++f) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(Screen_BackScreenKept());
    const GraphRect damage = T::Unite(T::FigureReach(f - 1), T::FigureReach(f));
    DrawState_SetTarget(kScreenBack);
    EXPECT_FALSE(Screen_BackScreenKept()) << "drawn into";
    ASSERT_EQ(Screen_SetDamageClip(kScreenBack, &damage), 0);
    T::DrawFrame(kScreenBack, picture, f);
    ASSERT_EQ(Screen_SetDamageClip(kScreenBack, nullptr), 0);
    const std::vector<uint32_t> part = readScreen();
    ASSERT_EQ(present(&damage), 0);
    const std::vector<uint32_t>& wholeDots = whole[static_cast<size_t>(f - 1)];
    ASSERT_EQ(part.size(), wholeDots.size());
    ASSERT_FALSE(part.empty());
    const auto at = std::mismatch(part.begin(), part.end(), wholeDots.begin());
    EXPECT_TRUE(at.first == part.end()) << "first at " << (at.first - part.begin()) % T::kW << ","
                                        << (at.first - part.begin()) / T::kW << ": " << std::hex << *at.second
                                        << " whole, " << *at.first << " in part";
    // The present drew nothing over it: the screen still holds the frame.
    EXPECT_EQ(readScreen(), part);
  }
  Screen_ForgetShownFrame();
  EXPECT_FALSE(Screen_BackScreenKept()) << "a forgotten screen";
}

// Figures by the clip's edges draw under it as they draw whole, one that
// reaches into it by a fraction of a dot included; figures wholly outside
// it are not sent to GL at all.
TYPED_TEST_P(GpuDamageClipTest, FiguresByTheClipsEdgesDrawAsWholeAndThoseOutsideAreNotSent) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  ASSERT_NO_FATAL_FAILURE(this->StartWithTwoGraphs());
  const int picture = this->picture_, whole = this->whole_, part = this->part_;
  const GraphRect all{0, 0, T::kW, T::kH};
  const GraphRect clip{100, 80, 180, 140};
  const auto triangle = [picture](float x1, float y1, float x2, float y2, float x3, float y3) {
    const ScreenVertex v[3] = {{x1, y1, 0, 1, 255, 255, 255, 255, 0, 0},
                               {x2, y2, 0, 1, 255, 255, 255, 255, 1, 0},
                               {x3, y3, 0, 1, 255, 255, 255, 255, 0, 1}};
    Draw2D_PrimitiveList(v, 3, kTriangleList, picture, 0);
  };
  struct Row {
    const char* what;
    std::function<void()> draw;
  };
  const Row rows[] = {
      {"a picture ending on the left edge", [&] { Draw2D_GraphStretchedF(40, 90, 100, 130, picture, 0); }},
      {"a picture a third of a dot over the left edge",
       [&] { Draw2D_GraphStretchedF(40, 90, 100.34f, 130, picture, 0); }},
      {"a picture half a dot over the right edge", [&] { Draw2D_GraphStretchedF(179.5f, 90, 240, 130, picture, 0); }},
      {"a picture 0.6 of a dot over the top edge", [&] { Draw2D_GraphStretchedF(110, 20, 170, 80.6f, picture, 0); }},
      {"a picture 0.6 of a dot over the bottom edge",
       [&] { Draw2D_GraphStretchedF(110, 139.4f, 170, 200, picture, 0); }},
      {"a turned picture with a corner inside", [&] { Draw2D_GraphRotatedF(80, 60, 1.0, 0.7, picture, 0, 0); }},
      {"a triangle 0.4 of a dot over the left edge", [&] { triangle(60, 100, 100.4f, 110, 60, 120); }},
      {"a triangle on the bottom edge", [&] { triangle(150, 140, 200, 140, 180, 200); }},
      {"a triangle wholly outside", [&] { triangle(10, 10, 60, 10, 10, 60); }},
      // Every vertex outside the clip, the triangle over it: judged by its
      // box, not by any one vertex.
      {"a triangle over the clip, every vertex outside it", [&] { triangle(60, 40, 260, 60, 90, 200); }},
      {"a box over the clip's corner", [&] { Draw2D_BoxFilled(170, 130, 230, 190, 0x3366CC); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    T::DrawFrame(whole, picture, 0);
    T::DrawFrame(part, picture, 0);
    const std::vector<uint32_t> before = MappedColours(part, all);
    DrawState_SetTarget(whole);
    r.draw();
    ASSERT_EQ(Screen_SetDamageClip(part, &clip), 0);
    DrawState_SetTarget(part);
    r.draw();
    ASSERT_EQ(Screen_SetDamageClip(part, nullptr), 0);
    const std::vector<uint32_t> wholeDots = MappedColours(whole, all);
    const std::vector<uint32_t> partDots = MappedColours(part, all);
    ASSERT_EQ(partDots.size(), before.size());
    ASSERT_EQ(wholeDots.size(), before.size());
    int wrong = 0, first = -1;
    for (int y = 0; y < T::kH; ++y)
      for (int x = 0; x < T::kW; ++x) {
        const size_t at = static_cast<size_t>(y) * T::kW + static_cast<size_t>(x);
        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        if (partDots[at] != (inside ? wholeDots[at] : before[at]) && wrong++ == 0) first = static_cast<int>(at);
      }
    EXPECT_EQ(wrong, 0) << "first at " << first % T::kW << "," << first / T::kW;
  }
  // Under the clip, figures wholly outside it send no draw; one inside does.
  const auto drawCalls = [&](const std::function<void()>& draw) {
    EXPECT_EQ(Screen_SetDamageClip(part, &clip), 0);
    DrawState_SetTarget(part);
    TypeParam::Record(true);
    draw();
    // Ending the clip sends what was queued under it.
    EXPECT_EQ(Screen_SetDamageClip(part, nullptr), 0);
    const int calls = TypeParam::DrawCalls();
    TypeParam::Record(false);
    return calls;
  };
  EXPECT_EQ(drawCalls([&] {
              for (int i = 0; i < 8; ++i) Draw2D_BoxFilled(10 + 10 * i, 10, 18 + 10 * i, 18, 0xFF0000);
              Draw2D_GraphF(190, 150, picture, 0);
              triangle(10, 150, 90, 150, 10, 230);
            }),
            0)
      << "figures wholly outside the clip were drawn";
  EXPECT_GT(drawCalls([&] { Draw2D_BoxFilled(120, 100, 130, 110, 0xFF0000); }), 0)
      << "a figure inside the clip was left out";
}

// The clip is set on the context's thread only: from another thread it is
// refused and the draws go on as they were (here: unclipped).
TYPED_TEST_P(GpuDamageClipTest, AClipFromAnotherThreadIsRefusedAndChangesNothing) {
  using namespace DaDor;
  using T = GpuDamageClipTest<TypeParam>;
  ASSERT_NO_FATAL_FAILURE(this->StartWithTwoGraphs());
  const int part = this->part_;
  const GraphRect clip{100, 80, 180, 140};
  int answer = 0;
  std::thread other([&] { answer = Screen_SetDamageClip(part, &clip); });
  other.join();
  EXPECT_EQ(answer, -1);
  DrawState_SetTarget(part);
  Draw2D_BoxFilled(0, 0, T::kW, T::kH, 0x3366CC);
  GraphicsDevice_FlushBatch(0);
  EXPECT_EQ(MappedColours(part, {10, 10, 20, 20}), std::vector<uint32_t>(100, 0x3366CCu))
      << "a clip set from another thread cut the draws";
  TypeParam::ResetErrors();
}

REGISTER_TYPED_TEST_SUITE_P(GpuDamageClipTest, FramesDrawnInPartEqualFramesDrawnWhole,
                            ADrawsOwnScissorStillHoldsUnderTheClip, DrawsUnderTheClipChangeOnlyDotsInsideIt,
                            FiguresByTheClipsEdgesDrawAsWholeAndThoseOutsideAreNotSent,
                            FramesPresentedInPartKeepTheRestOfTheScreen,
                            FramesDrawnInTheBackScreenItselfEqualFramesDrawnWhole,
                            AClipFromAnotherThreadIsRefusedAndChangesNothing);

}  // namespace zorbe_test
