// Lines: the stepping examples, box outlines, both clipping cases, refused
// destinations and the blend modes.
#include <gtest/gtest.h>

#include <vector>

#include "lib/soft/line.h"
#include "tests/lib_soft/soft_fixture.h"

namespace {

using namespace soft_test;
using Dots = std::vector<std::pair<int, int>>;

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
  static Dots Set(const oracle::Img& i) {
    Dots d;
    for (int y = 0; y < i.height; ++y)
      for (int x = 0; x < i.width; ++x)
        if (i.at(x, y)) d.push_back({x, y});
    return d;
  }
  static DaDor::MemImgLine L(int x1, int y1, int x2, int y2) { return {x1, y1, x2, y2, 1, 0}; }
};

TEST_F(Line, SteppingExamples) {
  EXPECT_EQ(Set(Draw({L(0, 0, 10, 3)})),
            (Dots{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 3}}));
  EXPECT_EQ(Set(Draw({L(0, 0, 3, 10)})),
            (Dots{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}}));
  EXPECT_EQ(Set(Draw({L(0, 0, 4, 4)})), (Dots{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_TRUE(Set(Draw({L(7, 7, 7, 7)})).empty());
  // Reversed: the first end point is drawn, the second not.
  EXPECT_EQ(Set(Draw({L(4, 4, 0, 0)})), (Dots{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  // A span from (left, y) to (right + 1, y) draws left..right.
  EXPECT_EQ(Set(Draw({L(5, 9, 9, 9)})), (Dots{{5, 9}, {6, 9}, {7, 9}, {8, 9}}));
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
  EXPECT_EQ(Set(Draw({L(0, 99, 20, 101)})), (Dots{{0, 99}, {1, 99}, {2, 99}, {3, 99}, {4, 99}}));
  // Passing outside the corner: clipped to (0, 0)..(-1, -1), one dot.
  EXPECT_EQ(Set(Draw({L(-10, 5, 5, -10)})), (Dots{{0, 0}}));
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
