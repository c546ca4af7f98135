// Lines: the stepping examples, box outlines, both clipping cases, refused
// destinations and the blend modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/soft/line.h"
#include "tests/lib_soft/soft_fixture.h"

namespace {

using namespace soft_test;
using DotList = std::vector<std::pair<int, int>>;

class Line : public SoftTest {
 protected:
  // Adds blue 1 per dot (mode 2, p = 255) on a zero 110x110 image.
  oracle::Img Draw(const std::vector<DaDor::MemImgLine>& lines, oracle::Rect area = {0, 0, 100, 100}) {
    oracle::Img o = Plain(1, 110, 110, 0);
    auto img = Make(o);
    st_.mode = 2;
    st_.param = 255;
    st_.area = area;
    Apply(st_);
    DaDor::MemImg_DrawLines(&img->m, lines.data(), static_cast<int>(lines.size()));
    return Read(img->m, o);
  }
  static DotList Set(const oracle::Img& i) {
    DotList d;
    for (int y = 0; y < i.height; ++y)
      for (int x = 0; x < i.width; ++x)
        if (i.at(x, y)) d.push_back({x, y});
    return d;
  }
  static DaDor::MemImgLine L(int x1, int y1, int x2, int y2) { return {x1, y1, x2, y2, 1, 0}; }
};

TEST_F(Line, SteppingExamples) {
  EXPECT_EQ(Set(Draw({L(0, 0, 10, 3)})),
            (DotList{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 3}}));
  EXPECT_EQ(Set(Draw({L(0, 0, 3, 10)})),
            (DotList{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}}));
  EXPECT_EQ(Set(Draw({L(0, 0, 4, 4)})), (DotList{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_TRUE(Set(Draw({L(7, 7, 7, 7)})).empty());
  // Reversed: the first end point is drawn, the second not.
  EXPECT_EQ(Set(Draw({L(4, 4, 0, 0)})), (DotList{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  // A span from (left, y) to (right + 1, y) draws left..right.
  EXPECT_EQ(Set(Draw({L(5, 9, 9, 9)})), (DotList{{5, 9}, {6, 9}, {7, 9}, {8, 9}}));
}

TEST_F(Line, BoxOutlineDrawsEveryBorderDotOnce) {
  const int x1 = 3, y1 = 4, x2 = 9, y2 = 8;
  oracle::Img o = Draw(
      {L(x1, y1, x2 - 1, y1), L(x2 - 1, y1, x2 - 1, y2 - 1), L(x2 - 1, y2 - 1, x1, y2 - 1), L(x1, y2 - 1, x1, y1)});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool border = x >= x1 && x < x2 && y >= y1 && y < y2 && (x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1);
      EXPECT_EQ(o.at(x, y), border ? 1u : 0u) << x << "," << y;
    }
}

TEST_F(Line, ClippingCases) {
  // Clipped to (0, 99)..(10, 100): the dots stepped onto row 100 are outside.
  EXPECT_EQ(Set(Draw({L(0, 99, 20, 101)})), (DotList{{0, 99}, {1, 99}, {2, 99}, {3, 99}, {4, 99}}));
  // Passing outside the corner: clipped to (0, 0)..(-1, -1), one dot.
  EXPECT_EQ(Set(Draw({L(-10, 5, 5, -10)})), (DotList{{0, 0}}));
  // Rejections at the edges.
  EXPECT_TRUE(Set(Draw({L(100, 3, 105, 9)})).empty());               // min x = right
  EXPECT_TRUE(Set(Draw({L(3, -1, 9, -1)})).empty());                 // max y = top - 1
  EXPECT_TRUE(Set(Draw({L(0, 0, 10, 10)}, {5, 5, 5, 50})).empty());  // empty area
  // A long line through the area keeps to it, whatever its end points.
  oracle::Img o = Draw({L(-1000000, -999990, 2000000000, 2000000000)}, {10, 10, 60, 60});
  for (auto [x, y] : Set(o)) {
    EXPECT_GE(x, 10);
    EXPECT_LT(x, 60);
    EXPECT_GE(y, 10);
    EXPECT_LT(y, 60);
  }
  EXPECT_FALSE(Set(o).empty());
}

TEST_F(Line, ModesAnd16BitAndRefusedDestinations) {
  oracle::Img o = Plain(0, 8, 8, 0xFFFF);
  auto img = Make(o);
  st_.area = {0, 0, 8, 8};
  st_.mode = 1;
  st_.param = 255;  // exactly mode 0
  Apply(st_);
  DaDor::MemImg_DrawLine(&img->m, 0, 0, 8, 0, 0x1234);
  st_.mode = 9;  // no software work
  Apply(st_);
  DaDor::MemImg_DrawLine(&img->m, 0, 1, 8, 1, 0x1234);
  st_.mode = 3;
  st_.param = 255;
  Apply(st_);
  DaDor::MemImg_DrawLine(&img->m, 0, 2, 8, 2, 0xFFFF);  // white from white: red 1
  oracle::Img r = Read(img->m, o);
  EXPECT_EQ(r.at(3, 0), 0x1234u);
  EXPECT_EQ(r.at(3, 1), 0xFFFFu);
  EXPECT_EQ(r.at(3, 2), 1u << 11);
  for (int kind = 0; kind < 2; ++kind) {
    oracle::Img p = Plain(1, 8, 8, 7);
    if (kind == 0) p.palette = true, p.pal.assign(256, 0);
    if (kind == 1) p.alpha = true;
    auto pi = Make(p);
    st_.mode = 0;
    Apply(st_);
    DaDor::MemImg_DrawLine(&pi->m, 0, 0, 7, 7, 0xFFFFFFFF);
    EXPECT_EQ(Read(pi->m, p).dots, p.dots);
  }
}

}  // namespace

namespace {

// The walk written plainly: Bresenham from the first end point towards the
// second, the second not drawn; sorted as Set() gives the dots.
DotList PlainWalk(int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
  const int steps = std::max(dx, dy);
  DotList out;
  int x = x1, y = y1, e = steps / 2;
  for (int i = 0; i < steps; ++i) {
    out.push_back({x, y});
    e += std::min(dx, dy);
    if (dx >= dy)
      x += sx;
    else
      y += sy;
    if (e >= steps) {
      e -= steps;
      if (dx >= dy)
        y += sy;
      else
        x += sx;
    }
  }
  std::sort(out.begin(), out.end(),
            [](auto p, auto q) { return p.second != q.second ? p.second < q.second : p.first < q.first; });
  return out;
}

bool Inside(int x, int y, oracle::Rect a) { return x >= a.left && x < a.right && y >= a.top && y < a.bottom; }

// The segment passes through the area somewhere.
bool Crosses(int x1, int y1, int x2, int y2, oracle::Rect a) {
  const int n = 8 * (std::abs(x2 - x1) + std::abs(y2 - y1)) + 1;
  for (int i = 0; i <= n; ++i) {
    const double x = x1 + (x2 - x1) * static_cast<double>(i) / n, y = y1 + (y2 - y1) * static_cast<double>(i) / n;
    if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) return true;
  }
  return false;
}

// What a clipped line's dots must be: inside the area; one unbroken run (a
// dot on each column of a mostly level run, or each row of a steep one, each
// next to the one before); and, where the line comes near the area, on the
// line within the dot the edge crossings are rounded by. Empty when they
// are; else what is wrong.
std::string ClippedRunFault(const DotList& dots, int x1, int y1, int x2, int y2, oracle::Rect a) {
  const bool near = Crosses(x1, y1, x2, y2, a);
  for (auto [x, y] : dots) {
    if (!Inside(x, y, a)) return "a dot outside the area";
    const double across = std::abs(static_cast<double>(x2 - x1) * (y - y1) - static_cast<double>(y2 - y1) * (x - x1));
    const double along = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    if (near && along > 0 && across / along > 1.5)
      return "a dot off the line at " + std::to_string(x) + "," + std::to_string(y);
  }
  if (dots.empty()) return {};
  const auto [minX, maxX] =
      std::minmax_element(dots.begin(), dots.end(), [](auto p, auto q) { return p.first < q.first; });
  const auto [minY, maxY] =
      std::minmax_element(dots.begin(), dots.end(), [](auto p, auto q) { return p.second < q.second; });
  const bool level = maxX->first - minX->first >= maxY->second - minY->second;
  DotList run = dots;
  std::sort(run.begin(), run.end(),
            [level](auto p, auto q) { return level ? p.first < q.first : p.second < q.second; });
  for (size_t i = 1; i < run.size(); ++i) {
    const int major = level ? run[i].first - run[i - 1].first : run[i].second - run[i - 1].second;
    const int minor = level ? run[i].second - run[i - 1].second : run[i].first - run[i - 1].first;
    if (major != 1) return std::string("not one dot a ") + (level ? "column" : "row");
    if (std::abs(minor) > 1) return "a jump in the run";
  }
  return {};
}

// Lines of every slope, inside the area, outside it and across its edges:
// each dot drawn once; a line that stays inside gives the dots of the plain
// walk; a clipped one an unbroken run on the line inside the area.
TEST_F(Line, RandomLinesAreThePlainWalksDots) {
  uint32_t seed = 99;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  int whole = 0, clipped = 0;
  for (int round = 0; round < 3000; ++round) {
    oracle::Rect area{next(40), next(40), 0, 0};
    area.right = area.left + 1 + next(70);
    area.bottom = area.top + 1 + next(70);
    // Every other line has its end points in the area.
    const bool in = round % 2 == 0;
    const auto column = [&] { return in ? area.left + next(area.right - area.left) : next(160) - 30; };
    const auto row = [&] { return in ? area.top + next(area.bottom - area.top) : next(160) - 30; };
    const int x1 = column(), y1 = row(), x2 = column(), y2 = row();
    const oracle::Img img = Draw({L(x1, y1, x2, y2)}, area);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) ASSERT_LE(img.at(x, y), 1u) << "a dot drawn twice";
    const std::string line = "round " + std::to_string(round) + ": " + std::to_string(x1) + "," + std::to_string(y1) +
                             " - " + std::to_string(x2) + "," + std::to_string(y2);
    if (Inside(x1, y1, area) && Inside(x2, y2, area)) {
      ++whole;
      ASSERT_EQ(Set(img), PlainWalk(x1, y1, x2, y2)) << line;
    } else {
      ++clipped;
      ASSERT_EQ(ClippedRunFault(Set(img), x1, y1, x2, y2, area), "") << line;
    }
  }
  EXPECT_GE(whole, 1500);
  EXPECT_GT(clipped, 1000);
}

}  // namespace
