// The hit test of a turned picture against what a renderer drew: a picture
// whose every texel has a colour of its own is drawn turned, turned and
// zoomed, mirrored, at a table of angles and zooms, into the draw target;
// then Draw2D_GraphRotatedXYTexelAt is asked about every dot around the
// figure and must name exactly the texel drawn there, and no texel where
// the draw left the dot alone. Written once for the software renderer
// (tests/lib_graphics) and each GL back end (GpuLibraryTest).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/image/draw_blend.h"
#include "tests/support/graph_dots.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {

// The picture's texel (x, y): opaque, never black, each its own.
inline uint32_t TurnedHitTexel(int x, int y) {
  return 0xFF000080u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 11) << 8;
}

// Whether a dot drawn from texel (x, y) shows it: each channel within 2 of
// the texel's (a draw may round; neighbouring texels differ by 4 or more).
inline bool TurnedHitShows(uint32_t shown, int x, int y) {
  const uint32_t texel = TurnedHitTexel(x, y);
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((shown >> shift) & 0xFF), b = static_cast<int>((texel >> shift) & 0xFF);
    if (a - b > 2 || b - a > 2) return false;
  }
  return true;
}

struct TurnedHitRow {
  double degrees;
  double zoomX, zoomY;
  float x, y;            // where the pivot lands
  float pivotX, pivotY;  // a point of the picture
  int turn;
};

// The rows: the angles of the layer commands (10, 30 and 90 degrees, a
// steep one and one turned back), each alone and zoomed, mirrored once.
inline std::vector<TurnedHitRow> TurnedHitRows() {
  std::vector<TurnedHitRow> rows;
  for (const double degrees : {10.0, 30.0, 90.0, 135.0, -60.0})
    for (const double zoom : {1.0, 1.5}) rows.push_back({degrees, zoom, zoom, 160.0f, 120.0f, 30.0f, 11.0f, 0});
  rows.push_back({30.0, 0.8, 1.3, 140.5f, 101.25f, 7.0f, 20.0f, 0});
  // Quarter turns zoomed out and in, and a turn of a hair: edges along the
  // rows and columns.
  rows.push_back({90.0, 0.5, 0.5, 160.5f, 120.0f, 30.0f, 11.0f, 0});
  rows.push_back({180.0, 0.25, 0.25, 160.0f, 120.5f, 30.0f, 11.0f, 0});
  rows.push_back({270.0, 2.0, 2.0, 160.0f, 120.0f, 30.0f, 11.0f, 0});
  rows.push_back({0.0001, 0.5, 0.5, 160.5f, 120.0f, 30.0f, 11.0f, 0});
  rows.push_back({200.0, 1.0, 1.0, 150.0f, 110.0f, 0.0f, 0.0f, 1});
  rows.push_back({-25.0, 1.25, 1.25, 170.0f, 125.0f, 61.0f, 23.0f, 1});
  return rows;
}

// Draws every row into `target` (a graph, or -1: the screen, which must be
// the draw target then) of w x h and checks every dot within reach of the
// figure; each row's first wrong dots are named.
inline void ExpectTurnedHitsNameTheDrawnDots(int target, int w, int h) {
  using namespace DaDor;
  constexpr int kPictureW = 61, kPictureH = 23;
  const int picture = MakeDotGraph(kPictureW, kPictureH, TurnedHitTexel, false);
  ASSERT_GE(picture, 0);

  const GraphRect all{0, 0, w, h};
  DrawState_SetTarget(target < 0 ? static_cast<int>(kScreenBack) : target);
  DrawState_SetBlendMode(DrawBlend::None, 255);
  DrawState_SetFilterMode(0);
  for (const TurnedHitRow& row : TurnedHitRows()) {
    std::ostringstream name;
    name << row.degrees << " degrees, zoom " << row.zoomX << " x " << row.zoomY << (row.turn ? ", mirrored" : "");
    SCOPED_TRACE(name.str());
    const double angle = row.degrees * 3.14159265358979323846 / 180.0;
    Draw2D_BoxFilled(0, 0, w, h, 0x000000);
    ASSERT_EQ(
        Draw2D_GraphRotatedXYF(row.x, row.y, row.pivotX, row.pivotY, row.zoomX, row.zoomY, angle, picture, 0, row.turn),
        0);
    const std::vector<uint32_t> dots = MappedColours(target, all);
    ASSERT_EQ(dots.size(), static_cast<size_t>(w) * h);
    const double reach = std::hypot(kPictureW, kPictureH) * std::max(row.zoomX, row.zoomY) + 4;
    const int left = std::max(0, static_cast<int>(row.x - reach)), right = std::min(w, static_cast<int>(row.x + reach));
    const int top = std::max(0, static_cast<int>(row.y - reach)), bottom = std::min(h, static_cast<int>(row.y + reach));
    int drawn = 0, wrong = 0;
    std::ostringstream first;
    // Every dot at the figure's edge, and every third dot of the rest.
    const auto at = [&](int x, int y) { return dots[static_cast<size_t>(y) * w + x]; };
    const auto edge = [&](int x, int y) {
      const bool in = at(x, y) != 0;
      return (x > 0 && (at(x - 1, y) != 0) != in) || (x + 1 < w && (at(x + 1, y) != 0) != in) ||
             (y > 0 && (at(x, y - 1) != 0) != in) || (y + 1 < h && (at(x, y + 1) != 0) != in);
    };
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const uint32_t shown = at(x, y);
        drawn += shown != 0;
        if ((x + y) % 3 != 0 && !edge(x, y)) continue;
        int col = -1, rowAt = -1;
        const int answer = Draw2D_GraphRotatedXYTexelAt(row.x, row.y, row.pivotX, row.pivotY, row.zoomX, row.zoomY,
                                                        angle, picture, row.turn, x, y, &col, &rowAt);
        ASSERT_GE(answer, 0);
        const bool inPicture = col >= 0 && col < kPictureW && rowAt >= 0 && rowAt < kPictureH;
        const bool named = answer == 1 ? inPicture && TurnedHitShows(shown, col, rowAt) : shown == 0;
        if (named) continue;
        if (++wrong <= 6)
          first << " (" << x << ", " << y << "): drawn " << std::hex << shown << std::dec << ", named "
                << (answer == 1 ? "texel " : "nothing") << (answer == 1 ? std::to_string(col) + ", " : "")
                << (answer == 1 ? std::to_string(rowAt) : "") << ";";
      }
    EXPECT_GT(drawn, kPictureW * kPictureH * row.zoomX * row.zoomY / 2) << "the figure was drawn";
    EXPECT_EQ(wrong, 0) << "of " << drawn << " dots drawn:" << first.str();
  }
  GraphHandle_Delete(picture);
}

}  // namespace zorbe_test
