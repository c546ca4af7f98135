// The scene the damage clip suites draw (Screen_SetDamageClip: the GPU back
// ends' in tests/support/gpu_damage_clip_cases.h, the software renderer's in
// tests/lib_graphics/soft_damage_clip_test.cpp): a picture with edges and
// colours that show a dot out of place, a frame with a figure of it that
// moves and turns from frame to frame, the rectangle each frame's figure
// may reach, and a count of the dots that changed inside and outside a
// rectangle.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"

namespace zorbe_test {

struct DamageClipScene {
  static constexpr int kW = 320, kH = 240;
  static constexpr int kPictureW = 64, kPictureH = 48;
  static constexpr double kScale = 1.3;

  // Paints the picture into `picture` (a drawable graph of kPictureW x
  // kPictureH) and gives it back.
  static int PaintPicture(int picture) {
    using namespace DaDor;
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
  // The frame into `target`: black, the picture stretched over it, the
  // figure turned and blended, `more` (draws about the figure's centre,
  // inside its reach), a box added over it all.
  static void DrawFrame(int target, int picture, int f, const std::function<void(int x, int y)>& more = {}) {
    using namespace DaDor;
    DrawState_SetTarget(target);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_BoxFilled(0, 0, kW, kH, 0x000000);
    DrawState_SetFilterMode(1);
    Draw2D_GraphStretched(0, 0, kW, kH, picture, 0);
    DrawState_SetBlendMode(DrawBlend::Alpha, 190);
    Draw2D_GraphRotatedF(FigureX(f), FigureY(f), kScale, 0.37 * f, picture, 1, 0);
    DrawState_SetFilterMode(0);
    if (more) more(static_cast<int>(FigureX(f)), static_cast<int>(FigureY(f)));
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
  // A frame drawn in part (`part`, over `before`) against the same frame
  // drawn whole: nothing changed outside the damage, the figure moved
  // inside it, and every dot is the whole draw's.
  static void ExpectPartIsWhole(const std::vector<uint32_t>& before, const std::vector<uint32_t>& whole,
                                const std::vector<uint32_t>& part, const DaDor::GraphRect& damage) {
    int outside = 0, inside = 0;
    CountChanges(before, part, damage, &outside, &inside);
    EXPECT_EQ(outside, 0) << "the draws in part changed dots outside the damage";
    EXPECT_GT(inside, 100) << "the figure moved";
    int differ = 0;
    size_t first = 0;
    for (size_t i = 0; i < whole.size(); ++i)
      if (whole[i] != part[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0) << "first at " << first % kW << "," << first / kW << ": " << std::hex << whole[first]
                         << " whole, " << part[first] << " in part";
  }
};

}  // namespace zorbe_test
