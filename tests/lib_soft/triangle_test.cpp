// Software triangles: coverage, the per-mode worked values, and a
// differential fuzz of every span loop against the naive model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "lib/soft/triangle.h"
#include "tests/lib_soft/soft_fixture.h"
#include "tests/lib_soft/tri_oracle.h"

namespace {

using namespace soft_test;
using DaDor::MEMIMGVERTEX;
using DotSet = std::set<std::pair<int, int>>;

// Drawn runs the production code and reads the dots back; Model asks the naive model for the same
// triangle. Both return ordered sets of (x, y), so one EXPECT_EQ compares whole shapes. A set
// folds duplicates, so a dot drawn twice cannot show here; NoDotIsDrawnTwice checks that through a
// blend instead.
class Triangle : public SoftTest {
 protected:
  // The dots a flat mode-0 triangle changes on a zero 40x40 image whose draw
  // area is {area}.
  DotSet Drawn(std::vector<MEMIMGVERTEX> v, oracle::Rect area = {0, 0, 40, 40}) {
    oracle::Img o = Plain(1, 40, 40, 0);
    auto img = Make(o);
    // The area stays in st_ after the call, but every Drawn call overwrites it, so a clipped call
    // does not leak into the next. Apply has to come before the draw, because MemImg_DrawTriangle
    // takes no state argument.
    st_.area = area;
    Apply(st_);
    DaDor::MemImg_DrawTriangle(&img->m, nullptr, v.data(), 0, nullptr, 0xFFFFFF);
    oracle::Img r = Read(img->m, o);
    DotSet d;
    // The image starts at zero and the colour is 0xFFFFFF, so a nonzero dot means drawn. Only dots
    // inside the 40x40 image can be found, so an area passed to both helpers must stay within it
    // for the sets to be comparable.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (r.at(x, y)) d.insert({x, y});
    return d;
  }
  static DotSet Model(std::vector<MEMIMGVERTEX> v, oracle::Rect area = {0, 0, 40, 40}) {
    tri_oracle::Vtx t[3];
    for (int i = 0; i < 3; ++i) t[i] = {v[i].x, v[i].y, v[i].u, v[i].v};
    DotSet d;
    // Coverage is unclipped, so the draw area is applied here. It is half open: left and top are
    // inside, right and bottom are not. The area {5, 7, 31, 29} keeps columns 5 to 30 and rows 7
    // to 28.
    for (auto [x, y] : tri_oracle::Coverage(t))
      if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) d.insert({x, y});
    return d;
  }
  // Collapses the dots to their row numbers. The set is ordered, so begin() is the topmost drawn
  // row and rbegin() the lowest. A gap between them would not show in those two, which is why the
  // callers also compare the full shape with Model.
  static std::set<int> Rows(const DotSet& d) {
    std::set<int> r;
    for (auto [x, y] : d) r.insert(y);
    return r;
  }
};

TEST_F(Triangle, TopRowDrawnBottomRowNotAndBothSpanEnds) {
  DotSet d = Drawn({{0, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}});
  std::set<int> rows = Rows(d);
  // This has to be an ASSERT: the next lines dereference begin() and rbegin(), which is undefined
  // on an empty set.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(*rows.begin(), 0);
  EXPECT_EQ(*rows.rbegin(), 9);  // the row of the lowest vertex is not drawn
  // Row 9 spans column 0 (left edge) to column 9 (right edge) inclusive.
  for (int x = 0; x <= 9; ++x) EXPECT_TRUE(d.count({x, 9})) << x;
  EXPECT_FALSE(d.count({10, 9}));
  // A flat top from x = 0 to x = 10 draws 11 dots on its first row.
  DotSet f = Drawn({{0, 0, 0, 0}, {10, 0, 0, 0}, {5, 10, 0, 0}});
  int first = 0;
  // The comparison adds 1 for each dot on row 0. Both span ends are drawn, so the flat top from 0
  // to 10 gives 10 - 0 + 1 = 11 dots, not 10.
  for (auto [x, y] : f) first += y == 0;
  EXPECT_EQ(first, 11);
  EXPECT_EQ(d, Model({{0, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}));
}

TEST_F(Triangle, RowMinusOneTruncatesToRowZeroAndTheBottomRowIsThenDrawn) {
  // The top vertex on row -1 starts on row 0 (truncation toward zero), and
  // the triangle keeps its row count, so the row of the lowest vertex is
  // drawn here: the whole triangle moves down one row.
  for (auto v : {std::vector<MEMIMGVERTEX>{{0, -1, 0, 0}, {12, 9, 0, 0}, {0, 9, 0, 0}},
                 std::vector<MEMIMGVERTEX>{{0, -1, 0, 0}, {12, 9, 0, 0}, {20, 3, 0, 0}},
                 std::vector<MEMIMGVERTEX>{{10, -3, 0, 0}, {0, 4, 0, 0}, {14, 9, 0, 0}}}) {
    // In the first two triangles, rows -1 to 9 span ten rows. Without the truncation they would be
    // -1 to 8, leaving 0 to 8 after clipping; moved down by one they are 0 to 9. The third starts
    // higher, at row -3, and must likewise begin at row 0 and still reach row 9.
    DotSet d = Drawn(v);
    std::set<int> rows = Rows(d);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(*rows.begin(), 0);
    EXPECT_EQ(*rows.rbegin(), 9);
    EXPECT_EQ(d, Model(v));
  }
}

// Each triangle here has zero area, in four shapes: a diagonal line, a horizontal line, a single
// point and a vertical line. For the diagonal, twice the area is 5 * 10 - 5 * 10 = 0. A line must
// not leave a one-dot-wide trace even though both span ends are normally drawn.
TEST_F(Triangle, DegenerateTrianglesDrawNothing) {
  EXPECT_TRUE(Drawn({{0, 0, 0, 0}, {5, 5, 0, 0}, {10, 10, 0, 0}}).empty());
  EXPECT_TRUE(Drawn({{0, 3, 0, 0}, {5, 3, 0, 0}, {10, 3, 0, 0}}).empty());
  EXPECT_TRUE(Drawn({{4, 4, 0, 0}, {4, 4, 0, 0}, {4, 4, 0, 0}}).empty());
  EXPECT_TRUE(Drawn({{2, 0, 0, 0}, {2, 5, 0, 0}, {2, 30, 0, 0}}).empty());
}

TEST_F(Triangle, VertexOrderDoesNotChangeTheDots) {
  const std::vector<std::vector<MEMIMGVERTEX>> tris = {{{3, 1, 0, 0}, {30, 12, 0, 0}, {8, 35, 0, 0}},
                                                       {{20, -4, 0, 0}, {2, 18, 0, 0}, {37, 30, 0, 0}},
                                                       {{0, 0, 0, 0}, {39, 0, 0, 0}, {20, 39, 0, 0}},
                                                       {{5, 5, 0, 0}, {6, 30, 0, 0}, {33, 29, 0, 0}},
                                                       {{-5, 10, 0, 0}, {45, 12, 0, 0}, {15, 11, 0, 0}}};
  for (const auto& t : tris) {
    std::vector<MEMIMGVERTEX> v = t;
    // next_permutation stops once it wraps round to sorted order, so the loop sees all six orders
    // only when it starts from the sorted one. The sort and the permutation must therefore use the
    // same ordering. The texture coordinates can be left out of it because they are all zero.
    std::sort(v.begin(), v.end(), [](auto a, auto b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    const DotSet ref = Drawn(v);
    // Without this check, two empty sets would compare equal and the test would pass while drawing
    // nothing.
    EXPECT_FALSE(ref.empty());
    EXPECT_EQ(ref, Model(v));
    do {
      EXPECT_EQ(Drawn(v), ref);
    } while (std::next_permutation(v.begin(), v.end(),
                                   [](auto a, auto b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); }));
  }
}

TEST_F(Triangle, NoDotIsDrawnTwice) {
  // Add 1 to blue under mode 2 at p = 255: a dot blended twice shows 2.
  // The left edge changes segment below row 0 while the top vertex lies
  // above it: the row of the middle vertex must not come twice.
  const std::vector<std::vector<MEMIMGVERTEX>> tris = {{{10, -3, 0, 0}, {0, 4, 0, 0}, {14, 9, 0, 0}},
                                                       {{10, -7, 0, 0}, {30, 4, 0, 0}, {14, 19, 0, 0}},
                                                       {{10, 2, 0, 0}, {0, 14, 0, 0}, {30, 30, 0, 0}},
                                                       {{-3, -3, 0, 0}, {43, 20, 0, 0}, {-2, 44, 0, 0}},
                                                       {{15, -1, 0, 0}, {-1, 15, 0, 0}, {39, 39, 0, 0}}};
  // Blue is the channel that can show a second blend. The packed add gives blue 1 + 1 = 2, but
  // green 1 + 1 stays 1 (see the table below), so a green or red step could hide the repeat. The
  // param of 255 keeps the added step at its full 1.
  st_.mode = 2;
  st_.param = 255;
  for (const auto& v : tris) {
    oracle::Img o = Plain(1, 40, 40, 0);
    auto img = Make(o);
    Apply(st_);
    DaDor::MemImg_DrawTriangle(&img->m, nullptr, v.data(), 0, nullptr, 0x000001);
    oracle::Img r = Read(img->m, o);
    int drawn = 0;
    for (uint32_t d : r.dots) {
      EXPECT_LE(d, 1u);
      drawn += d == 1;
    }
    // The upper bound in the loop also holds for an untouched image, so at least one drawn dot is
    // required as well.
    EXPECT_GT(drawn, 0);
  }
}

TEST_F(Triangle, FieldsUseTheirLow14BitsAndClipToTheDrawArea) {
  // 8192 acts as -8192; bits above 13 are ignored.
  EXPECT_EQ(Drawn({{0x10000 + 2, 1, 0, 0}, {20, 1, 0, 0}, {2, 0x4000 + 20, 0, 0}}),
            Drawn({{2, 1, 0, 0}, {20, 1, 0, 0}, {2, 20, 0, 0}}));
  // 8194 has bit 13 set, which is the sign of the 14-bit field, so it reads as 8194 - 16384 =
  // -8190, and 8212 reads as -8172. The whole triangle then lies far left of the image. In the
  // check above, 0x10002 keeps only 2 and 0x4014 only 20, so the shape is unchanged.
  EXPECT_TRUE(Drawn({{8192 + 2, 1, 0, 0}, {8192 + 20, 1, 0, 0}, {8192 + 2, 20, 0, 0}}).empty());
  const std::vector<MEMIMGVERTEX> v = {{-8, -6, 0, 0}, {50, 10, 0, 0}, {10, 48, 0, 0}};
  const oracle::Rect area{5, 7, 31, 29};
  DotSet d = Drawn(v, area);
  EXPECT_EQ(d, Model(v, area));
  // These are the first and last dots inside the area, since right 31 and bottom 29 are exclusive.
  // Both lie within the triangle, so a clip that is one dot too tight at either corner fails here.
  // The next check has left equal to right, an area with no columns.
  EXPECT_TRUE(d.count({5, 7}));
  EXPECT_TRUE(d.count({30, 28}));
  EXPECT_TRUE(Drawn(v, {10, 10, 10, 30}).empty());
}

// ------------------------------------------------------------ worked values

enum Kind { kDirect, kAlpha, kPalette, kFlat };

// One row of the worked table. A ct of 0 means 16-bit dots and 1 means 32-bit dots, so texel, dot
// and expect must be built with the matching helper. A bright of 0xFFFFFF leaves colours unscaled.
// The expect value is for the single dot at (0, 0) after one draw over dot.
struct Case {
  const char* what;
  int ct;
  int mode, p;
  uint32_t bright;
  Kind kind;
  bool trans;
  int w;           // blend weight, -1 = no blend image
  uint32_t texel;  // colour (alpha kinds: with alpha), palette entry, or flat colour
  uint32_t dot;
  uint32_t expect;
};

// Packs 5, 6 and 5 bits, so red and blue run from 0 to 31 and green from 0 to 63. Nothing is
// masked: a larger value spills into the next channel. C16(16, 32, 16) is 0x8410.
constexpr uint32_t C16(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }
constexpr uint32_t C32(uint32_t top, uint32_t r, uint32_t g, uint32_t b) { return top << 24 | r << 16 | g << 8 | b; }
// A 16-bit texel with alpha keeps the alpha in bits 16 to 23, above the colour, so white at alpha
// 255 is 0xFFFFFF.
constexpr uint32_t A16(uint32_t a, uint32_t c) { return a << 16 | c; }

// Many values differ only in rounding. A weight of 255 means 255/256: one scaling turns 255 into
// 254 (65025 >> 8), a second into 253 (64770 >> 8). In mode 1 at p 128, 32-bit channels round
// down, so 255 toward 0 gives 127, while 16-bit channels truncate the change, so 31 toward 0 moves
// by 15 to 16. The packed add and subtract leave marks in low bits: blue 255 + 1 stays 255 but
// sets green to 1, and red 128 - 48 gives 81, not 80.
const Case kCases[] = {
    // Blend mode 0.
    {"alpha 0, trans on: dot kept", 1, 0, 0, 0xFFFFFF, kAlpha, true, -1, C32(0, 255, 255, 255), C32(7, 1, 2, 3),
     C32(7, 1, 2, 3)},
    {"alpha 255, trans on: whole texel", 1, 0, 0, 0xFFFFFF, kAlpha, true, -1, C32(255, 9, 8, 7), C32(7, 1, 2, 3),
     C32(255, 9, 8, 7)},
    {"alpha 255, trans off: 255/256", 1, 0, 0, 0xFFFFFF, kAlpha, false, -1, C32(255, 255, 255, 255), C32(7, 0, 0, 0),
     C32(7, 254, 254, 254)},
    {"alpha 0, trans off: dot kept", 1, 0, 0, 0xFFFFFF, kAlpha, false, -1, C32(0, 255, 255, 255), C32(7, 1, 2, 3),
     C32(7, 1, 2, 3)},
    {"differs from trans only in byte 3", 1, 0, 0, 0xFFFFFF, kDirect, true, -1, C32(1, 0, 0, 0), C32(7, 1, 2, 3),
     C32(1, 0, 0, 0)},
    {"bright on keeps byte 3", 1, 0, 0, 0x808080, kDirect, false, -1, C32(9, 255, 100, 0), C32(7, 1, 2, 3),
     C32(7, 128, 50, 0)},
    {"palette entry whole", 1, 0, 0, 0xFFFFFF, kPalette, true, -1, C32(9, 1, 2, 3), C32(7, 0, 0, 0), C32(9, 1, 2, 3)},
    {"weight 0 keeps dot", 1, 0, 0, 0xFFFFFF, kDirect, false, 0, C32(0, 255, 255, 255), C32(7, 1, 2, 3),
     C32(7, 1, 2, 3)},
    {"weight 255 moves 255/256", 1, 0, 0, 0xFFFFFF, kDirect, false, 255, C32(0, 255, 255, 255), C32(7, 0, 0, 0),
     C32(7, 254, 254, 254)},
    {"16-bit alpha 255 trans off", 0, 0, 0, 0xFFFFFF, kAlpha, false, -1, A16(255, C16(31, 63, 31)), 0, C16(30, 62, 30)},
    {"16-bit alpha 255 trans on", 0, 0, 0, 0xFFFFFF, kAlpha, true, -1, A16(255, C16(31, 63, 31)), 0, C16(31, 63, 31)},
    // Blend mode 1.
    {"p 255 draws as mode 0", 1, 1, 255, 0xFFFFFF, kDirect, false, -1, C32(9, 255, 0, 0), C32(7, 0, 0, 0),
     C32(9, 255, 0, 0)},
    {"p 254 255 over 0", 1, 1, 254, 0xFFFFFF, kDirect, false, -1, C32(9, 255, 255, 255), C32(7, 0, 0, 0),
     C32(7, 253, 253, 253)},
    {"p 128 floors", 1, 1, 128, 0xFFFFFF, kDirect, false, -1, C32(9, 0, 255, 0), C32(7, 255, 0, 0),
     C32(7, 127, 127, 0)},
    {"16-bit p 128 truncates toward the dot", 0, 1, 128, 0xFFFFFF, kDirect, false, -1, C16(0, 0, 31), C16(31, 0, 0),
     C16(16, 0, 15)},
    {"16-bit p 254", 0, 1, 254, 0xFFFFFF, kDirect, false, -1, C16(31, 63, 0), 0, C16(30, 62, 0)},
    {"alpha 255 trans on M1", 1, 1, 200, 0xFFFFFF, kAlpha, true, -1, C32(255, 255, 0, 0), 0, C32(0, 199, 0, 0)},
    {"alpha 255 trans off M2", 1, 1, 200, 0xFFFFFF, kAlpha, false, -1, C32(255, 255, 0, 0), 0, C32(0, 198, 0, 0)},
    {"16-bit alpha 255 trans on N1", 0, 1, 128, 0xFFFFFF, kAlpha, true, -1, A16(255, 0), C16(31, 0, 0), C16(16, 0, 0)},
    {"16-bit alpha 255 trans off M2", 0, 1, 128, 0xFFFFFF, kAlpha, false, -1, A16(255, 0), C16(31, 0, 0),
     C16(15, 0, 0)},
    {"M4 up", 1, 1, 254, 0xFFFFFF, kAlpha, false, 255, C32(254, 255, 0, 0), C32(0, 0, 255, 0), C32(0, 250, 4, 0)},
    {"p 0 draws nothing", 1, 1, 0, 0xFFFFFF, kDirect, false, -1, C32(9, 255, 255, 255), C32(7, 1, 2, 3),
     C32(7, 1, 2, 3)},
    // Blend mode 2.
    {"w 255 p 255 adds 253", 1, 2, 255, 0xFFFFFF, kDirect, false, 255, C32(0, 255, 0, 0), 0, C32(0, 253, 0, 0)},
    {"16-bit w 255 p 255 adds 30", 0, 2, 255, 0xFFFFFF, kDirect, false, 255, C16(0, 0, 31), 0, C16(0, 0, 30)},
    {"alpha 255 trans off adds 253", 1, 2, 255, 0xFFFFFF, kAlpha, false, -1, C32(255, 255, 0, 0), 0, C32(0, 253, 0, 0)},
    {"alpha 255 trans on adds 255", 1, 2, 255, 0xFFFFFF, kAlpha, true, -1, C32(255, 255, 0, 0), 0, C32(0, 255, 0, 0)},
    {"16-bit alpha 255 trans off adds 30", 0, 2, 255, 0xFFFFFF, kAlpha, false, -1, A16(255, C16(0, 0, 31)), 0,
     C16(0, 0, 30)},
    {"alpha 0 trans off clears byte 3", 1, 2, 255, 0xFFFFFF, kAlpha, false, -1, C32(0, 255, 255, 255),
     C32(255, 18, 52, 86), C32(0, 18, 52, 86)},
    {"blue carry into green", 1, 2, 255, 0xFFFFFF, kDirect, false, -1, C32(0, 0, 0, 1), C32(0, 0, 0, 255),
     C32(0, 0, 1, 255)},
    {"green 1 + 1 stays 1", 1, 2, 255, 0xFFFFFF, kDirect, false, -1, C32(0, 0, 1, 1), C32(0, 0, 1, 1), C32(0, 0, 1, 2)},
    {"red carry into byte 3", 1, 2, 255, 0xFFFFFF, kDirect, false, -1, C32(0, 128, 128, 128), C32(0, 128, 128, 128),
     C32(1, 255, 255, 255)},
    {"16-bit blue carry", 0, 2, 255, 0xFFFFFF, kDirect, false, -1, C16(0, 0, 1), C16(0, 0, 31), C16(0, 1, 31)},
    {"16-bit green saturates at 62", 0, 2, 255, 0xFFFFFF, kDirect, false, -1, C16(0, 2, 0), C16(0, 62, 0),
     C16(1, 62, 0)},
    {"16-bit all saturate", 0, 2, 255, 0xFFFFFF, kPalette, false, -1, C16(16, 32, 16), C16(16, 32, 16),
     C16(31, 63, 31)},
    // Blend mode 3.
    {"sub steps of two", 1, 3, 255, 0xFFFFFF, kDirect, false, -1, C32(0, 48, 32, 16), C32(0, 128, 128, 128),
     C32(0, 81, 97, 112)},
    {"white from white", 1, 3, 255, 0xFFFFFF, kDirect, false, -1, C32(0, 255, 255, 255), C32(9, 255, 255, 255),
     C32(0, 1, 1, 0)},
    {"all stop at 0", 1, 3, 255, 0xFFFFFF, kDirect, false, -1, C32(0, 255, 255, 255), C32(128, 96, 64, 32), 0},
    {"16-bit sub", 0, 3, 255, 0xFFFFFF, kDirect, false, -1, C16(2, 4, 2), C16(16, 32, 16), C16(15, 28, 14)},
    {"16-bit white from white", 0, 3, 255, 0xFFFFFF, kDirect, false, -1, C16(31, 63, 31), C16(31, 63, 31),
     C16(1, 0, 0)},
    {"palette p 0 still rewrites", 1, 3, 0, 0xFFFFFF, kPalette, false, -1, C32(0, 255, 255, 255), C32(128, 96, 64, 32),
     C32(0, 97, 65, 32)},
    {"16-bit palette p 0 rewrites", 0, 3, 0, 0xFFFFFF, kPalette, false, -1, C16(31, 63, 31), C16(31, 63, 31),
     C16(31, 62, 31)},
    {"direct p 0 draws nothing", 1, 3, 0, 0xFFFFFF, kDirect, false, -1, C32(0, 255, 255, 255), C32(128, 96, 64, 32),
     C32(128, 96, 64, 32)},
    {"w 255 p 255", 1, 3, 255, 0xFFFFFF, kDirect, false, 255, C32(0, 1, 128, 255), C32(0, 255, 255, 255),
     C32(0, 255, 129, 2)},
    {"alpha 255 trans on", 1, 3, 255, 0xFFFFFF, kAlpha, true, -1, C32(255, 255, 255, 255), C32(0, 255, 255, 255),
     C32(0, 1, 1, 0)},
    {"alpha 255 trans off", 1, 3, 255, 0xFFFFFF, kAlpha, false, -1, C32(255, 255, 255, 255), C32(0, 255, 255, 255),
     C32(0, 3, 3, 2)},
    {"alpha 0 trans on keeps", 1, 3, 255, 0xFFFFFF, kAlpha, true, -1, C32(0, 255, 255, 255), C32(9, 255, 255, 255),
     C32(9, 255, 255, 255)},
    {"16-bit alpha before bright", 0, 3, 255, 0x828282, kAlpha, false, -1, A16(17, C16(0, 0, 31)), C16(0, 0, 10),
     C16(1, 0, 9)},
    // Blend mode 4.
    {"white on white 254", 1, 4, 77, 0xFFFFFF, kDirect, false, -1, C32(0, 255, 128, 0), C32(9, 255, 128, 255),
     C32(9, 254, 64, 0)},
    {"16-bit white on white", 0, 4, 0, 0xFFFFFF, kDirect, false, -1, C16(31, 63, 31), C16(31, 63, 31), C16(30, 62, 30)},
    {"weight 0 darkens to black", 1, 4, 0, 0xFFFFFF, kDirect, false, 0, C32(0, 255, 255, 255), C32(9, 255, 255, 255),
     C32(9, 0, 0, 0)},
    {"weight 255", 1, 4, 0, 0xFFFFFF, kDirect, false, 255, C32(0, 255, 255, 255), C32(9, 255, 255, 255),
     C32(9, 253, 253, 253)},
    {"alpha 255 trans on", 1, 4, 0, 0xFFFFFF, kAlpha, true, -1, C32(255, 255, 255, 255), C32(9, 255, 255, 255),
     C32(9, 254, 254, 254)},
    {"alpha 255 trans off", 1, 4, 0, 0xFFFFFF, kAlpha, false, -1, C32(255, 255, 255, 255), C32(9, 255, 255, 255),
     C32(9, 253, 253, 253)},
    {"alpha 0 trans on darkens", 1, 4, 0, 0xFFFFFF, kAlpha, true, -1, C32(0, 255, 255, 255), C32(9, 255, 255, 255),
     C32(9, 0, 0, 0)},
    {"alpha 0 trans off darkens", 1, 4, 0, 0xFFFFFF, kAlpha, false, -1, C32(0, 255, 255, 255), C32(9, 255, 255, 255),
     C32(9, 0, 0, 0)},
    {"16-bit alpha 0 trans on darkens", 0, 4, 0, 0xFFFFFF, kAlpha, true, -1, A16(0, C16(31, 63, 31)), C16(31, 63, 31),
     0},
    {"16-bit bright 128 by field", 0, 4, 0, 0x80FFFF, kDirect, false, -1, C16(31, 0, 0), C16(31, 0, 0), C16(14, 0, 0)},
    // Blend mode 10.
    {"16-bit pure red targets", 0, 10, 255, 0xFFFFFF, kDirect, false, -1, C16(31, 0, 0), 0, C16(0, 63, 31)},
    {"black over black p 255", 1, 10, 255, 0xFFFFFF, kDirect, false, -1, 0, 0, C32(0, 254, 254, 254)},
    {"16-bit black over black", 0, 10, 255, 0xFFFFFF, kDirect, false, -1, 0, 0, 0xFFFF},
    {"white over white p 1", 1, 10, 1, 0xFFFFFF, kDirect, false, -1, C32(0, 255, 255, 255), C32(5, 255, 255, 255),
     C32(5, 254, 254, 254)},
    {"16-bit white over white p 1", 0, 10, 1, 0xFFFFFF, kDirect, false, -1, C16(31, 63, 31), C16(31, 63, 31),
     C16(31, 63, 31)},
    {"bright 0xFFFF00", 1, 10, 255, 0xFFFF00, kDirect, false, -1, C32(0, 0, 0, 0), 0, C32(0, 254, 254, 0)},
    {"alpha 255 trans on", 1, 10, 255, 0xFFFFFF, kAlpha, true, -1, C32(255, 0, 0, 0), 0, C32(0, 254, 254, 254)},
    {"alpha 255 trans off", 1, 10, 255, 0xFFFFFF, kAlpha, false, -1, C32(255, 0, 0, 0), 0, C32(0, 253, 253, 253)},
    {"alpha 0 keeps", 1, 10, 255, 0xFFFFFF, kAlpha, true, -1, C32(0, 0, 0, 0), C32(3, 1, 2, 3), C32(3, 1, 2, 3)},
    // Blend mode 11.
    {"p 0 keeps", 1, 11, 0, 0xFFFFFF, kDirect, false, -1, 0, C32(3, 1, 2, 3), C32(3, 1, 2, 3)},
    {"white p 255 drops a step", 1, 11, 255, 0xFFFFFF, kDirect, false, -1, C32(0, 255, 255, 255), C32(3, 255, 100, 1),
     C32(3, 254, 99, 0)},
    {"16-bit white p 255", 0, 11, 255, 0xFFFFFF, kDirect, false, -1, C16(31, 63, 31), C16(31, 63, 1), C16(30, 62, 0)},
    {"black p 128 floors", 1, 11, 128, 0xFFFFFF, kDirect, false, -1, 0, C32(0, 31, 0, 0), C32(0, 15, 0, 0)},
    {"16-bit black p 128 toward the dot", 0, 11, 128, 0xFFFFFF, kDirect, false, -1, 0, C16(31, 63, 0), C16(16, 32, 0)},
    {"alpha 255 trans on mix A", 1, 11, 255, 0xFFFFFF, kAlpha, true, -1, C32(255, 0, 0, 0), C32(0, 255, 255, 255), 0},
    {"alpha 255 trans off mix B", 1, 11, 255, 0xFFFFFF, kAlpha, false, -1, C32(255, 0, 0, 0), C32(0, 255, 255, 255),
     C32(0, 1, 1, 1)},
    {"w 255 alpha 255 trans on mix C", 1, 11, 255, 0xFFFFFF, kAlpha, true, 255, C32(255, 0, 0, 0),
     C32(0, 255, 255, 255), C32(0, 1, 1, 1)},
    {"w 255 alpha 255 trans off mix D", 1, 11, 255, 0xFFFFFF, kAlpha, false, 255, C32(255, 0, 0, 0),
     C32(0, 255, 255, 255), C32(0, 2, 2, 2)},
    {"alpha 0 keeps", 1, 11, 255, 0xFFFFFF, kAlpha, true, -1, C32(0, 0, 0, 0), C32(3, 1, 2, 3), C32(3, 1, 2, 3)},
    {"16-bit mix F", 0, 11, 255, 0xFFFFFF, kAlpha, false, -1, A16(255, C16(0, 1, 0)), C16(0, 63, 0), C16(0, 1, 0)},
    {"16-bit mix E at alpha 255", 0, 11, 255, 0xFFFFFF, kAlpha, true, -1, A16(255, C16(0, 1, 0)), C16(0, 63, 0), 0},
    // Flat triangles.
    {"flat add saturates, red carry", 1, 2, 255, 0xFFFFFF, kFlat, false, -1, C32(0, 128, 128, 128),
     C32(0, 128, 128, 128), C32(1, 255, 255, 255)},
    {"flat add low bits", 1, 2, 255, 0xFFFFFF, kFlat, false, -1, C32(0, 1, 1, 1), C32(0, 1, 1, 1), C32(0, 1, 1, 2)},
    {"flat sub", 1, 3, 255, 0xFFFFFF, kFlat, false, -1, C32(0, 50, 50, 50), C32(5, 100, 100, 100), C32(0, 51, 51, 50)},
    {"flat sub from black", 1, 3, 255, 0xFFFFFF, kFlat, false, -1, C32(0, 1, 1, 1), C32(5, 0, 0, 0), C32(0, 1, 0, 0)},
    {"16-bit flat add", 0, 2, 255, 0xFFFFFF, kFlat, false, -1, C16(1, 1, 1), C16(1, 1, 1), C16(1, 1, 2)},
    {"16-bit flat add saturates", 0, 2, 255, 0xFFFFFF, kFlat, false, -1, C16(16, 32, 16), C16(16, 32, 16),
     C16(31, 63, 31)},
    {"16-bit flat sub", 0, 3, 255, 0xFFFFFF, kFlat, false, -1, C16(5, 10, 5), C16(10, 20, 10), C16(7, 10, 5)},
    {"16-bit flat sub from black", 0, 3, 255, 0xFFFFFF, kFlat, false, -1, C16(1, 1, 1), 0, C16(1, 0, 0)},
    {"flat mode 1 p 255 stores F", 1, 1, 255, 0xFFFFFF, kFlat, false, -1, C32(9, 1, 2, 3), C32(5, 0, 0, 0),
     C32(9, 1, 2, 3)},
    {"flat mode 2 p 0 nothing", 1, 2, 0, 0xFFFFFF, kFlat, false, -1, C32(9, 1, 2, 3), C32(5, 0, 0, 0), C32(5, 0, 0, 0)},
    {"flat mode 4 ignores p", 1, 4, 0, 0xFFFFFF, kFlat, false, -1, C32(9, 255, 128, 0), C32(5, 255, 128, 255),
     C32(5, 254, 64, 0)},
    {"flat mode 0 writes byte 3", 1, 0, 0, 0xFFFFFF, kFlat, false, -1, C32(9, 1, 2, 3), C32(5, 0, 0, 0),
     C32(9, 1, 2, 3)},
    {"flat mode 1 keeps byte 3", 1, 1, 128, 0xFFFFFF, kFlat, false, -1, C32(9, 255, 255, 255), C32(5, 0, 0, 0),
     C32(5, 127, 127, 127)},
    {"flat bright 0x808080", 1, 0, 0, 0x808080, kFlat, false, -1, C32(0, 255, 100, 0), 0, C32(0, 128, 50, 0)},
    {"flat mode 7 nothing", 1, 7, 128, 0xFFFFFF, kFlat, false, -1, C32(9, 1, 2, 3), C32(5, 0, 0, 0), C32(5, 0, 0, 0)},
};

// Run checks the production image against the model dot by dot, and the caller checks one dot
// against a literal. The literal matters because a mistake made in both implementations would pass
// the first comparison.
class TriangleValues : public SoftTest {
 protected:
  // Draws case c over a 6x6 image of c.dot through a 1x1 source and returns
  // the dots (every dot maps to texel (0, 0)), checking the oracle agrees.
  uint32_t Run(const Case& c) {
    st_.mode = c.mode;
    st_.param = c.p;
    st_.bright = c.bright;
    st_.borderParam = 128;  // identity threshold table: weight = entry
    st_.borderRange = 255;
    // Apply must follow the assignments above and precede the draw. The model receives the same
    // st_ as an argument, so both sides work from one state. That state stays applied after Run
    // returns.
    Apply(st_);
    oracle::Img d = Plain(c.ct, 6, 6, c.dot);
    // Make has to run before the model draws into d, or production would start from dots that are
    // already blended.
    auto dst = Make(d);
    oracle::Img s = Plain(c.ct, 1, 1, c.texel);
    // A key that matches none of the table's texels, so a case is not skipped by accident. The
    // palette and direct branches below replace it where the key matters.
    s.transColor = 0x7777;
    if (c.kind == kAlpha) s.alpha = true;
    if (c.kind == kPalette) {
      // A palette dot is an index, so the case colour moves to entry 1 and the dot becomes 1. The
      // key is an index too; 0 keeps it off the dot, so the entry is drawn even with the trans
      // flag on. Entry 0 is black, which makes a lookup of the wrong entry visible in most cases.
      s.palette = true;
      s.dots[0] = 1;
      s.transColor = 0;
      s.pal.assign(256, 0);
      s.pal[1] = c.texel;
    }
    // The key differs from the texel only in bits outside the colour. For 32-bit dots byte 3 is
    // inverted, so texel 0x01000000 gets key 0xFE000000 and must still be drawn: the comparison
    // covers all 32 bits. For 16-bit dots, bit 16 is set, which no 16-bit value can equal.
    if (c.kind == kDirect && c.trans) s.transColor = c.ct == 1 ? (c.texel ^ 0xFF000000u) : 0x10000 | c.texel;
    auto src = Make(s);
    // Type 2 is the weight image, one entry per texel. At 1x1 it is as large as the source, which
    // the draw requires. For w = -1 it is still built, but null is passed in its place.
    oracle::Img b = Plain(2, 1, 1, c.w < 0 ? 0 : static_cast<uint32_t>(c.w));
    auto blend = Make(b);
    const tri_oracle::Vtx tv[3] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 6, 0, 0}};
    const MEMIMGVERTEX v[3] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 6, 0, 0}};
    const bool flat = c.kind == kFlat;
    DaDor::MemImg_DrawTriangle(&dst->m, flat ? nullptr : &src->m, v, c.trans, c.w < 0 ? nullptr : &blend->m, c.texel);
    tri_oracle::DrawTriangle(d, flat ? nullptr : &s, tv, c.trans, c.w < 0 ? nullptr : &b, c.texel, st_);
    oracle::Img r = Read(dst->m, d);
    // Compares all 36 dots, so a wrong shape or a stray write outside the triangle fails as well
    // as a wrong blend at (0, 0).
    EXPECT_EQ(r.dots, d.dots) << c.what;
    return r.at(0, 0);
  }
};

// Flags matter as much as colours here. At p 0 in mode 3 a direct source draws nothing, yet a
// palette source still rewrites the dot: red 96 becomes 97 and byte 3 becomes 0. An early exit on
// p 0 shared by all kinds would break those rows.
TEST_F(TriangleValues, EveryModesWorkedValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.what << " (ct " << c.ct << ", mode " << c.mode << ", p " << c.p << ")");
    EXPECT_EQ(Run(c), c.expect) << std::hex << "got vs 0x" << c.expect;
  }
}

TEST_F(TriangleValues, ModeFourDarkensAlphaZeroWhileTheBlitSkipsIt) {
  // Triangles follow their own rule: alpha 0 under the multiply blend
  // darkens the dot even with the trans flag; the blits skip it.
  Case c{"", 1, 4, 0, 0xFFFFFF, kAlpha, true, -1, C32(0, 200, 200, 200), C32(9, 200, 100, 50), C32(9, 0, 0, 0)};
  // Run leaves mode 4 applied, and the blit below depends on that, since nothing sets the state
  // again before it.
  EXPECT_EQ(Run(c), C32(9, 0, 0, 0));
  oracle::Img d = Plain(1, 2, 2, C32(9, 200, 100, 50));
  auto dst = Make(d);
  oracle::Img s = Plain(1, 1, 1, C32(0, 200, 200, 200));
  s.alpha = true;
  auto src = Make(s);
  DaDor::MemImg_Blit(&dst->m, &src->m, 0, 0, 1, nullptr);
  EXPECT_EQ(Read(dst->m, d).at(0, 0), C32(9, 200, 100, 50));
}

TEST_F(TriangleValues, RefusedCallsDrawNothing) {
  st_.mode = 0;
  Apply(st_);
  const MEMIMGVERTEX v[3] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 6, 0, 0}};
  oracle::Img d = Plain(1, 6, 6, 5);
  auto dst = Make(d);
  oracle::Img s16 = Plain(0, 2, 2, 0xFFFF);
  auto src16 = Make(s16);
  // Each call below breaks one rule, and each would leave a visible change if it were carried out,
  // because the dots hold 5 and mode 0 replaces them. The images are read only after all the
  // calls.
  DaDor::MemImg_DrawTriangle(&dst->m, &src16->m, v, 0, nullptr, 0);  // colour types differ
  oracle::Img pd = Plain(1, 6, 6, 5);
  pd.palette = true;
  pd.pal.assign(256, 0);
  auto pal = Make(pd);
  DaDor::MemImg_DrawTriangle(&pal->m, nullptr, v, 0, nullptr, 0xFFFFFF);  // palette destination
  oracle::Img ad = Plain(1, 6, 6, 5);
  ad.alpha = true;
  auto alp = Make(ad);
  DaDor::MemImg_DrawTriangle(&alp->m, nullptr, v, 0, nullptr, 0xFFFFFF);  // alpha destination
  oracle::Img s = Plain(1, 4, 4, 0xFF);
  auto src = Make(s);
  // Three columns against the source's four: one dimension too small is enough to refuse the draw,
  // even though the height matches.
  oracle::Img b = Plain(2, 3, 4, 255);
  auto small = Make(b);
  DaDor::MemImg_DrawTriangle(&dst->m, &src->m, v, 0, &small->m, 0);  // blend image narrower than the source
  // No model runs here, so d still holds the starting dots and serves as the expected image. This
  // must stay ahead of the last draw, which changes dst.
  EXPECT_EQ(Read(dst->m, d).dots, d.dots);
  EXPECT_EQ(Read(pal->m, pd).dots, pd.dots);
  EXPECT_EQ(Read(alp->m, ad).dots, ad.dots);
  // Trans flag with a source whose use-trans switch is off draws all.
  oracle::Img k = Plain(1, 1, 1, 0);
  // The key equals the texel, so honouring it would leave the dot at 5. With the switch off the
  // texel is stored and the dot becomes 0.
  k.transColor = 0;
  k.useTrans = false;
  auto key = Make(k);
  DaDor::MemImg_DrawTriangle(&dst->m, &key->m, v, 1, nullptr, 0);
  EXPECT_EQ(Read(dst->m, d).at(0, 0), 0u);
}

TEST_F(TriangleValues, RightCornersOfAQuadAddressOneTexelBeyondAndAreSkipped) {
  // A 4x4 source over (0,0)-(4,4) with u = 4 at the right corners: dots
  // whose u reaches 4 texels fail the texel test.
  oracle::Img d = Plain(1, 8, 8, 0);
  // The image is 8x8 so that its own edge cannot hide an overrun at column 4. Row 0 spans columns
  // 0 to 4 inclusive, and the dot at column 4 has u = 4, outside texels 0 to 3. Row 4 is left out
  // for another reason: it is the row of the lowest vertices. Together the two triangles fill
  // exactly 4x4.
  auto dst = Make(d);
  oracle::Img s = Plain(1, 4, 4, 0x00ABCDEF);
  auto src = Make(s);
  const MEMIMGVERTEX a[3] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}};
  const MEMIMGVERTEX b[3] = {{4, 0, 4, 0}, {0, 4, 0, 4}, {4, 4, 4, 4}};
  DaDor::MemImg_DrawTriangle(&dst->m, &src->m, a, 0, nullptr, 0);
  DaDor::MemImg_DrawTriangle(&dst->m, &src->m, b, 0, nullptr, 0);
  oracle::Img r = Read(dst->m, d);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(r.at(x, y), (x < 4 && y < 4) ? 0x00ABCDEFu : 0u) << x << "," << y;
}

// ------------------------------------------------------------------- fuzz

TEST_F(TriangleValues, EverySpanLoopMatchesTheModelByteForByte) {
  // The fixed seed makes a failure repeatable with the same toolchain. Every random value comes
  // from this one generator, so adding or moving a draw changes all the cases after it.
  std::mt19937 rng(20261212);
  auto R = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int modes[] = {0, 1, 2, 3, 4, 10, 11};
  const int params[] = {0, 1, 2, 127, 128, 129, 200, 254, 255};
  int loops = 0, drawnLoops = 0;
  for (int ct = 0; ct <= 1; ++ct)
    for (int kind = 0; kind <= 3; ++kind)  // direct, alpha, palette, flat
      for (int mode : modes)
        for (int cfg = 0; cfg < (kind == 3 ? 1 : 8); ++cfg) {
          // Blend image, bright and trans flag; the direct group's 16 loops
          // are the direct and alpha kinds' 8 each.
          const bool blend = cfg & 1, bright = cfg & 2, trans = cfg & 4;
          ++loops;
          bool drew = false;
          for (int rep = 0; rep < 10; ++rep) {
            oracle::State st = st_;
            st.mode = mode;
            // The first three rounds pick from the boundary values, where modes switch to special
            // handling. The rest stay within 1 to 254, because several modes draw nothing at 0 and
            // the loop must change some dot.
            st.param = rep < 3 ? params[R(0, 8)] : R(1, 254);
            // The upper limit is 0xFFFFFE, since 0xFFFFFF means no brightness scaling and would
            // select the other loop.
            st.bright = bright ? static_cast<uint32_t>(R(0, 0xFFFFFE)) : 0xFFFFFF;
            st.borderParam = R(0, 255);
            st.borderRange = R(0, 255);
            // The area can reach past every side of the 22x20 image, so clipping to the image is
            // tested along with clipping to the area. Left and top are at most 8, right at least
            // 12 and bottom at least 10, so it is not empty.
            st.area = {R(-2, 8), R(-2, 8), R(12, 26), R(10, 22)};
            const int W = 22, H = 20;
            oracle::Img d = Plain(ct, W, H);
            for (auto& v : d.dots) v = ct == 1 ? rng() : rng() & 0xFFFF;
            const int sw = R(1, 7), sh = R(1, 7);
            oracle::Img s = Plain(ct, sw, sh);
            s.alpha = kind == 1;
            s.palette = kind == 2;
            if (s.palette) {
              s.pal.resize(256);
              for (auto& e : s.pal) e = ct == 1 ? rng() : rng() & 0xFFFF;
            }
            for (auto& v : s.dots) {
              if (s.palette) {
                v = rng() & 7;
              } else {
                v = ct == 1 ? rng() : rng() & 0xFFFF;
                if (s.alpha) {
                  // A random byte would be 0 or 255 only about once in 128 texels, so the two
                  // special alphas and the middle range get a third each. For 16-bit texels the
                  // top byte is filled with noise, which must not affect the result.
                  const uint32_t pick[] = {0, 255, static_cast<uint32_t>(R(1, 254))};
                  const uint32_t a = pick[R(0, 2)];
                  v = ct == 1 ? (v & 0xFFFFFF) | a << 24 : (v & 0xFFFF) | a << 16 | (rng() & 0xFF000000u);
                }
              }
            }
            // Taking the key from the first texel ensures at least one match. Palette indices run
            // from 0 to 7, so index 3 is hit about once in eight.
            s.transColor = s.palette ? 3 : s.dots[0];
            // Never smaller than the source, which would refuse the draw. The extra columns make
            // its row length differ from the source's, so a loop that steps both images by one
            // width is caught.
            oracle::Img b = Plain(2, sw + R(0, 2), sh + R(0, 2));
            for (auto& v : b.dots) v = rng() & 255;
            tri_oracle::Vtx tv[3];
            MEMIMGVERTEX v[3];
            for (int i = 0; i < 3; ++i) {
              // The vertices reach beyond the image on every side, and u and v beyond the source,
              // so the texel test runs too. The values are drawn once and copied to v, so both
              // sides get the same triangle.
              tv[i] = {R(-6, 28), R(-6, 26), R(-2, sw + 2), R(-2, sh + 2)};
              v[i] = {tv[i].x, tv[i].y, tv[i].u, tv[i].v};
            }
            const uint32_t colour = ct == 1 ? rng() : rng() & 0xFFFF;
            Apply(st);
            auto dst = Make(d);
            auto src = Make(s);
            auto bl = Make(b);
            const bool flat = kind == 3;
            DaDor::MemImg_DrawTriangle(&dst->m, flat ? nullptr : &src->m, v, trans, blend ? &bl->m : nullptr, colour);
            // The copy must be taken before the model changes d. Whether a round drew anything is
            // judged from the model's result, which the ASSERT below then ties to production.
            oracle::Img before = d;
            tri_oracle::DrawTriangle(d, flat ? nullptr : &s, tv, trans, blend ? &b : nullptr, colour, st);
            drew |= d.dots != before.dots;
            oracle::Img got = Read(dst->m, d);
            ASSERT_EQ(got.dots, d.dots) << "ct " << ct << " kind " << kind << " mode " << mode << " cfg " << cfg
                                        << " rep " << rep << " p " << st.param;
          }
          drawnLoops += drew;
        }
  // 2 * 7 * 25 = 350, from eight configurations for each of the three textured kinds and one for
  // flat. The limit below is 350 * 9 / 10 = 315, so at least 316 loops must have changed a dot;
  // otherwise the comparison could pass on images that were mostly left alone.
  EXPECT_EQ(loops, 2 * 7 * (16 + 8 + 1));  // 48 textured loops a mode, and the flat loops
  EXPECT_GT(drawnLoops, loops * 9 / 10);   // nearly every loop changed some dot
}

}  // namespace
