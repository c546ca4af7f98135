// Circles and discs: dot counts and shapes for small radii, each disc dot
// blended once, clipping, refused destinations, and huge radii.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "lib/soft/circle.h"
#include "tests/lib_soft/soft_fixture.h"

namespace {

using namespace soft_test;
using Dot = std::pair<int, int>;

// The midpoint stepping written out plainly: the outline's dots in drawing
// order (repeats kept) and the disc's rows with their first span.
struct Stepped {
  std::vector<Dot> outline;
  std::map<int, std::pair<int, int>> rows;  // row -> first span given to it
};
Stepped Step(int64_t cx, int64_t cy, int64_t r) {
  Stepped s;
  auto dot = [&](int64_t x, int64_t y) { s.outline.push_back({static_cast<int>(x), static_cast<int>(y)}); };
  auto span = [&](int64_t a, int64_t b, int64_t y) {
    s.rows.insert({static_cast<int>(y), {static_cast<int>(a), static_cast<int>(b)}});
  };
  int64_t x = 0, y = r, d = 3 - 2 * r;
  dot(cx - r, cy), dot(cx + r, cy), dot(cx, cy + r), dot(cx, cy - r);
  span(cx - r, cx + r, cy);
  if (d >= 0) span(cx, cx, cy + r), span(cx, cx, cy - r);
  while (true) {
    if (d >= 0)
      d += 4 * (x - y) + 10, --y;
    else
      d += 4 * x + 6;
    ++x;
    if (y < x) break;
    dot(cx - y, cy + x), dot(cx + y, cy + x), dot(cx - y, cy - x), dot(cx + y, cy - x);
    dot(cx - x, cy + y), dot(cx + x, cy + y), dot(cx - x, cy - y), dot(cx + x, cy - y);
    span(cx - y, cx + y, cy + x), span(cx - y, cx + y, cy - x);
    if (d >= 0) span(cx - x, cx + x, cy + y), span(cx - x, cx + x, cy - y);
  }
  return s;
}

class Circle : public SoftTest {
 protected:
  // Draws into a zero 40x40 32-bit image under mode 2 (p = 255) adding blue
  // 1: every dot's value counts how often it was blended.
  oracle::Img Count(int cx, int cy, int r, int fill, oracle::Rect area = {0, 0, 40, 40}, int ew = 0, int eh = 0) {
    oracle::Img o = Plain(1, 40, 40, 0);
    auto img = Make(o);
    st_.mode = 2;
    st_.param = 255;
    st_.area = area;
    Apply(st_);
    DaDor::MemImg_DrawCircle(&img->m, cx, cy, r, 0x000001, fill, ew, eh);
    return Read(img->m, o);
  }
  static int Total(const oracle::Img& i) {
    int n = 0;
    for (uint32_t v : i.dots) n += static_cast<int>(v);
    return n;
  }
  static int Dots(const oracle::Img& i) {
    int n = 0;
    for (uint32_t v : i.dots) n += v != 0;
    return n;
  }
};

TEST_F(Circle, DotCountsForSmallRadii) {
  struct {
    int r, disc, outlineDraws, outlineDots;
  } const kCases[] = {{0, 1, 4, 1},    {1, 5, 4, 4},    {2, 21, 12, 12},
                      {3, 37, 20, 16}, {4, -1, -1, -1}, {5, 97, 28, 28}};  // -1: from the stepping
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.r);
    Stepped s = Step(20, 20, c.r);
    int discDots = 0;
    for (auto [row, span] : s.rows) discDots += span.second - span.first + 1;
    const int outlineDraws = static_cast<int>(s.outline.size());
    const int outlineDots = static_cast<int>(std::set<Dot>(s.outline.begin(), s.outline.end()).size());
    if (c.disc >= 0) {
      EXPECT_EQ(discDots, c.disc);
      EXPECT_EQ(outlineDraws, c.outlineDraws);
      EXPECT_EQ(outlineDots, c.outlineDots);
    }
    oracle::Img disc = Count(20, 20, c.r, 1);
    EXPECT_EQ(Dots(disc), discDots);
    EXPECT_EQ(Total(disc), discDots);  // every disc dot blended once
    oracle::Img out = Count(20, 20, c.r, 0);
    EXPECT_EQ(Total(out), outlineDraws);  // repeats blended again, as stepped
    EXPECT_EQ(Dots(out), outlineDots);
    // Every row's span ends at the outline's outermost dots on that row.
    for (auto [row, span] : s.rows) {
      for (int x = 0; x < 40; ++x) {
        const bool in = x >= span.first && x <= span.second;
        EXPECT_EQ(disc.at(x, row) != 0, in) << x << "," << row;
      }
      EXPECT_NE(out.at(span.first, row), 0u);
      EXPECT_NE(out.at(span.second, row), 0u);
    }
  }
}

TEST_F(Circle, HalfWidthsOfRadiiThreeAndFive) {
  auto widths = [&](int r) {
    oracle::Img d = Count(20, 20, r, 1);
    std::vector<int> w;
    for (int y = 0; y < 40; ++y) {
      int n = 0;
      for (int x = 0; x < 40; ++x) n += d.at(x, y) != 0;
      if (n) w.push_back((n - 1) / 2);
    }
    return w;
  };
  EXPECT_EQ(widths(3), (std::vector<int>{1, 2, 3, 3, 3, 2, 1}));
  EXPECT_EQ(widths(5), (std::vector<int>{2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2}));
  // Radius 3's outline blends its four diagonal dots twice.
  oracle::Img o = Count(20, 20, 3, 0);
  for (auto [x, y] : std::vector<Dot>{{18, 18}, {22, 18}, {18, 22}, {22, 22}}) EXPECT_EQ(o.at(x, y), 2u);
}

TEST_F(Circle, EvenFlagsDropTheCentreLineAndColumn) {
  oracle::Img w = Count(20, 20, 3, 1, {0, 0, 40, 40}, 1, 0);
  oracle::Img h = Count(20, 20, 3, 1, {0, 0, 40, 40}, 0, 1);
  int wmin = 40, wmax = -1, hmin = 40, hmax = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      EXPECT_LE(w.at(x, y), 1u);
      EXPECT_LE(h.at(x, y), 1u);
      if (w.at(x, y)) wmin = std::min(wmin, x), wmax = std::max(wmax, x);
      if (h.at(x, y)) hmin = std::min(hmin, y), hmax = std::max(hmax, y);
    }
  EXPECT_EQ(wmax - wmin + 1, 6);
  EXPECT_EQ(hmax - hmin + 1, 6);
}

TEST_F(Circle, ClippingKeepsTheVisibleParts) {
  const oracle::Rect area{18, 17, 23, 40};
  oracle::Img full = Count(20, 20, 5, 1);
  oracle::Img part = Count(20, 20, 5, 1, area);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool in = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
      EXPECT_EQ(part.at(x, y), in ? full.at(x, y) : 0u) << x << "," << y;
    }
  EXPECT_EQ(Total(Count(20, 20, 5, 1, {30, 30, 40, 40})), 0);
  EXPECT_EQ(Total(Count(20, 20, 5, 0, {10, 10, 10, 40})), 0);  // empty area
  // The last row and column of the area are drawn.
  oracle::Img edge = Count(39, 39, 2, 1);
  EXPECT_EQ(edge.at(39, 39), 1u);
}

TEST_F(Circle, ModesAndRefusedDestinations) {
  oracle::Img o = Plain(1, 16, 16, 0x00808080);
  auto img = Make(o);
  st_.area = {0, 0, 16, 16};
  st_.mode = 1;
  st_.param = 255;
  Apply(st_);
  DaDor::MemImg_DrawCircle(&img->m, 8, 8, 2, 0x11223344, 1, 0, 0);  // p 255: exactly mode 0
  EXPECT_EQ(Read(img->m, o).at(8, 8), 0x11223344u);
  st_.mode = 7;
  Apply(st_);
  DaDor::MemImg_DrawCircle(&img->m, 3, 3, 2, 0x00FFFFFF, 1, 0, 0);
  EXPECT_EQ(Read(img->m, o).at(3, 3), 0x00808080u);
  st_.mode = 1;
  st_.param = 128;
  Apply(st_);
  DaDor::MemImg_DrawCircle(&img->m, 3, 3, 3, 0x00000000, 1, 0, 0);  // blended once, also where x = y
  oracle::Img r = Read(img->m, o);
  for (int y = 0; y <= 6; ++y) {
    for (int x = 0; x <= 6; ++x) {
      if (r.at(x, y) != 0x00808080u) {
        EXPECT_EQ(r.at(x, y), 0x00404040u) << x << "," << y;
      }
    }
  }
  // A palette or alpha image has no room for the colour: refused.
  for (int kind = 0; kind < 2; ++kind) {
    oracle::Img p = Plain(1, 16, 16, 7);
    if (kind == 0) p.palette = true, p.pal.assign(256, 0);
    if (kind == 1) p.alpha = true;
    auto pi = Make(p);
    st_.mode = 0;
    Apply(st_);
    DaDor::MemImg_DrawCircle(&pi->m, 8, 8, 5, 0xFFFFFFFF, 1, 0, 0);
    DaDor::MemImg_DrawCircle(&pi->m, 8, 8, 5, 0xFFFFFFFF, 0, 0, 0);
    EXPECT_EQ(Read(pi->m, p).dots, p.dots);
  }
}

TEST_F(Circle, HugeRadii) {
  // Wholly outside: nothing, and at once.
  EXPECT_EQ(Total(Count(INT_MAX - 5, 20, 1000, 1)), 0);
  EXPECT_EQ(Total(Count(-100000, -100000, 1000, 0)), 0);
  // A disc bigger than everything covers the area once; its outline misses it.
  oracle::Img big = Count(20, 20, INT_MAX, 1);
  for (uint32_t v : big.dots) EXPECT_EQ(v, 1u);
  EXPECT_EQ(Total(Count(20, 20, INT_MAX, 0)), 0);
  EXPECT_EQ(Total(Count(INT_MIN + 1, INT_MIN + 1, INT_MAX, 1)), 0);
  // Radii around the shortcut, and large circles whose edge crosses the
  // area (the stepping skips the steps outside it), agree with the plain
  // stepping.
  struct {
    int cx, cy, r;
  } const kBig[] = {{8, 5, 25},        {8, 5, 28},      {8, 5, 29},           {8, 5, 30},         {8, 5, 31},
                    {8, 5, 33},        {8, 5, 40},      {8, 5, 60},           {10, -3000, 3005},  {10, 3010, 3000},
                    {-2990, 10, 3000}, {3015, 7, 3000}, {-2000, -2000, 2835}, {2015, 2020, 2840}, {-700, 9, 3000}};
  int crossing = 0;
  for (auto [cx, cy, r] : kBig) {
    SCOPED_TRACE(testing::Message() << cx << "," << cy << " r " << r);
    oracle::Img d = Count(cx, cy, r, 1, {0, 0, 20, 20});
    Stepped s = Step(cx, cy, r);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        auto it = s.rows.find(y);
        const bool in = it != s.rows.end() && x >= it->second.first && x <= it->second.second;
        EXPECT_EQ(d.at(x, y), in ? 1u : 0u) << x << "," << y;
      }
    oracle::Img o = Count(cx, cy, r, 0, {0, 0, 20, 20});
    std::map<Dot, uint32_t> want;
    for (auto [x, y] : s.outline)
      if (x >= 0 && x < 20 && y >= 0 && y < 20) ++want[{x, y}];
    crossing += !want.empty();
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const auto it = want.find(Dot{x, y});
        EXPECT_EQ(o.at(x, y), it == want.end() ? 0u : it->second);
      }
  }
  EXPECT_EQ(crossing, 6);  // the six large outlines do pass through the area
}

}  // namespace
