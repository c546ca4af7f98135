/*
 * Draws small pattern graphs and shapes through the Draw2D entry points and checks the resulting
 * dots, the draw state left behind and the return codes. The first fixture draws in software on a
 * canvas in memory, which the tests read back dot by dot, compare with a second canvas drawn in a
 * simpler way, or compare with a golden picture. The second fixture puts a recording device in
 * place and checks the operations, arguments and vertices that reach it. Both work on the shared
 * DrawStateRecord, so a test must set area, bright and blend before the draw that depends on them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lib/graphics/device.h"
#include "lib/graphics/shader.h"
#include "tests/lib_graphics/draw_fixture.h"

namespace DaDor::drawtest {
namespace {

constexpr int kW = 128, kH = 96;
// No pattern dot used here can be mistaken for this colour: the pattern's red is 0x20 first at x =
// 216, and the graphs are at most 64 wide. A dot unequal to kBack was therefore really drawn.
constexpr uint32_t kBack = 0x202020;

// The pattern dot of MakeXrgbPattern as 0x00RRGGBB.
uint32_t PatternDot(int x, int y) {
  // Each channel wraps at 256. Dot (1, 2) gives red 53, green 54 and blue 13, so 0x35360D; at x =
  // 17 red is 261 and wraps to 5.
  return static_cast<uint32_t>(((x * 13 + 40) & 0xFF) << 16 | ((y * 17 + 20) & 0xFF) << 8 | ((x * 7 + y * 3) & 0xFF));
}

// Software tests: each starts with a fresh canvas filled with kBack as the draw target. Expected
// pictures are compared by drawing the same thing in a plainer way on the canvas from Other().
class Draw2DTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    canvas_ = Canvas(kW, kH, kBack);
    ASSERT_GE(canvas_, 0);
    ASSERT_EQ(DrawState_SetTarget(canvas_), 0);
  }
  // Reads one dot without a bounds check, so x and y must lie on the canvas. The pitch is in bytes
  // and a dot takes four; memcpy reads them without an aligned uint32_t pointer. The top byte is
  // masked off so that the result compares with 0x00RRGGBB values.
  uint32_t At(int x, int y) const {
    const MEMIMG* img = ImageOf(canvas_);
    uint32_t v;
    std::memcpy(&v, img->image + static_cast<ptrdiff_t>(y) * img->base->pitch + x * 4, 4);
    return v & 0xFFFFFFu;
  }
  // Returns the dots by value, so a picture taken before a draw can be held against one taken
  // after it.
  std::vector<uint32_t> Picture() const { return Dots(ImageOf(canvas_)); }
  // A second canvas to draw the expected picture on.
  int Other() {
    // The new canvas stays the draw target when this returns. Everything meant for canvas_ must be
    // drawn before the call, and the expected picture after it. EXPECT is used because gtest's
    // ASSERT macros need a function that returns void.
    const int c = Canvas(kW, kH, kBack);
    EXPECT_EQ(DrawState_SetTarget(c), 0);
    return c;
  }
  int canvas_ = -1;
};

// The area is set to odd values, not the whole canvas, so that a draw which reset the area instead
// of restoring it would show. Both the draw state's area and MemImgDrawArea must come back.
TEST_F(Draw2DTest, GraphRectCutsOutTheRectangleAndRestoresTheArea) {
  const int g = PatternGraph(64, 48);
  ASSERT_EQ(DrawState_SetArea(2, 3, 120, 90), 0);
  ASSERT_EQ(Draw2D_GraphRect(40, 30, 32, 0, 16, 16, g, 1, 0), 0);
  EXPECT_EQ(DrawStateRecord.area.left, 2);
  EXPECT_EQ(DrawStateRecord.area.bottom, 90);
  EXPECT_EQ(MemImgDrawArea.left, 2);
  EXPECT_EQ(MemImgDrawArea.right, 120);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The target rectangle excludes its right and bottom edges. Dot (40, 30) shows source dot
      // (32, 0) and dot (55, 45) shows (47, 15); all the rest of the canvas must stay background,
      // which catches dots of the graph outside the cut.
      const bool inside = x >= 40 && x < 56 && y >= 30 && y < 46;
      ASSERT_EQ(At(x, y), inside ? PatternDot(x - 40 + 32, y - 30) : kBack) << x << "," << y;
    }
  // Mirrored: the same 16 x 16 dots, turned.
  ASSERT_EQ(Draw2D_GraphRect(70, 30, 32, 0, 16, 16, g, 1, 1), 0);
  // Mirroring happens within the cut rectangle, not the whole graph: column 70 shows source column
  // 47 and column 85 shows column 32.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(At(70 + x, 30 + y), PatternDot(32 + 15 - x, y)) << x << "," << y;
  // Columns 69 and 86 are the direct neighbours of the mirrored rectangle, which covers 70 to 85.
  EXPECT_EQ(At(69, 30), kBack);
  EXPECT_EQ(At(86, 30), kBack);
  ExpectGolden(ImageOf(canvas_), "draw2d_graphrect");
}

// The rectangle starts at 60, past the area's edge at 50, so the two have nothing in common. That
// counts as success with nothing drawn, and the emptiness must not outlast the call or later draws
// would be dropped.
TEST_F(Draw2DTest, GraphRectOutsideTheAreaDrawsNothingAndKeepsTheEmptyFlag) {
  const int g = PatternGraph(64, 48);
  ASSERT_EQ(DrawState_SetArea(0, 0, 50, 50), 0);
  const std::vector<uint32_t> before = Picture();
  EXPECT_EQ(Draw2D_GraphRect(60, 60, 0, 0, 16, 16, g, 0, 0), 0);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(DrawStateRecord.areaEmpty, 0);
  EXPECT_EQ(DrawStateRecord.area.right, 50);
  EXPECT_EQ(MemImgDrawArea.right, 50);
  // A source width of 0 and an unusable graph handle are errors, unlike a rectangle that is merely
  // out of sight.
  EXPECT_EQ(Draw2D_GraphRect(0, 0, 0, 0, 0, 16, g, 0, 0), -1);
  EXPECT_EQ(Draw2D_GraphRect(0, 0, 0, 0, 16, 16, 0x04000777, 0, 1), -1);
}

// The pattern is flipped as an image first and drawn plainly, which gives a reference that doesn't
// depend on the turning code.
TEST_F(Draw2DTest, TurnedEqualsAMirroredGraph) {
  const int g = PatternGraph(40, 30);
  BASEIMAGE img{};
  MakeXrgbPattern(&img, 40, 30);
  BaseImage_FlipHorizontal(&img);
  const int mirrored = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
  BaseImage_Release(&img);
  ASSERT_EQ(Draw2D_GraphTurned(10, 12, g, 0), 0);
  // The float entry drops the fraction: 60.7 and 40.2 land on (60, 40), where the reference is
  // drawn. Rounding would put it at 61.
  ASSERT_EQ(Draw2D_GraphTurnedF(60.7f, 40.2f, g, 0), 0);
  const int other = Other();
  ASSERT_EQ(Draw2D_Graph(10, 12, mirrored, 0), 0);
  ASSERT_EQ(Draw2D_Graph(60, 40, mirrored, 0), 0);
  EXPECT_EQ(Dots(ImageOf(canvas_)), Dots(ImageOf(other)));
  ExpectGolden(ImageOf(canvas_), "draw2d_turned");
}

// A 16 x 16 source on a 32 x 32 target makes each source dot a 2 x 2 block. Target dots (10, 20)
// to (11, 21) show (8, 4), and the last one, (41, 51), shows (23, 19).
TEST_F(Draw2DTest, RectStretchedTwiceTheSourceSize) {
  const int g = PatternGraph(64, 48);
  ASSERT_EQ(Draw2D_GraphRectStretched(10, 20, 42, 52, 8, 4, 16, 16, g, 0), 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 10 && x < 42 && y >= 20 && y < 52;
      ASSERT_EQ(At(x, y), inside ? PatternDot(8 + (x - 10) / 2, 4 + (y - 20) / 2) : kBack) << x << "," << y;
    }
  EXPECT_EQ(DrawStateRecord.area.right, kW);
  // Mirrored in x: x2 < x1.
  ASSERT_EQ(Draw2D_GraphRectStretched(100, 20, 68, 52, 8, 4, 16, 16, g, 0), 0);
  // With the x ends swapped the target still covers columns 68 to 99. Column 99 shows the first
  // source column, 8, column 68 the last, 23, and column 67 stays untouched.
  EXPECT_EQ(At(99, 20), PatternDot(8, 4));
  EXPECT_EQ(At(68, 20), PatternDot(23, 4));
  EXPECT_EQ(At(67, 20), kBack);
  EXPECT_EQ(Draw2D_GraphRectStretched(0, 0, 10, 10, 0, 0, 0, 5, g, 0), -1);
  ExpectGolden(ImageOf(canvas_), "draw2d_rectstretched");
}

// The given point of the graph is placed on the given point of the target, so the plain position
// is their difference: 50 - 5 and 40 - 7 give (45, 33), and 20 - 3 and 70 - 2 give (17, 68).
TEST_F(Draw2DTest, RotatedXYWithoutTurnOrScaleIsAPlainDraw) {
  const int g = PatternGraph(40, 30);
  ASSERT_EQ(Draw2D_GraphRotatedXY(50, 40, 5, 7, 1.0, 1.0, 0.0, g, 0, 0), 0);
  ASSERT_EQ(Draw2D_GraphRotatedXYF(20.0f, 70.0f, 3.0f, 2.0f, 1.0, 1.0, 0.0, g, 0, 0), 0);
  const int other = Other();
  ASSERT_EQ(Draw2D_Graph(45, 33, g, 0), 0);
  ASSERT_EQ(Draw2D_Graph(17, 68, g, 0), 0);
  EXPECT_EQ(Dots(ImageOf(canvas_)), Dots(ImageOf(other)));
  ExpectGolden(ImageOf(canvas_), "draw2d_rotatedxy");
}

TEST_F(Draw2DTest, RotatedDrawsTurnTheGraph) {
  const int g = PatternGraph(20, 20);
  // A quarter turn about the centre keeps the footprint of a square.
  ASSERT_EQ(Draw2D_GraphRotated(64, 48, 1.0, M_PI / 2, g, 0, 0), 0);
  int drawn = 0;
  for (uint32_t v : Picture()) drawn += v != kBack;
  // The graph has 400 dots. Sampling a turned graph may lose or gain a row or column at the edges,
  // so the count is bounded by 360 and by 21 x 21 = 441 instead of being exact.
  EXPECT_GT(drawn, 360);
  EXPECT_LE(drawn, 441);
  EXPECT_EQ(At(64, 48) != kBack, true);
  // This dot is 34 to the left of the centre, far beyond the graph's half width of 10.
  EXPECT_EQ(At(30, 48), kBack);
  // Separate scales with an angle go through the quad path.
  ASSERT_EQ(Draw2D_GraphRotatedXY(20, 20, 0, 0, 2.0, 0.5, 0.3, g, 0, 0), 0);
  EXPECT_EQ(Draw2D_GraphRotated(0, 0, 1.0, 0.3, 0x04000111, 0, 0), -1);
}

// The corners are given clockwise from the top left, and the right and bottom ones are exclusive:
// 10 to 50 by 12 to 42 is exactly the 40 x 30 graph. The float quad begins at x = 60.5 and must
// still match a draw at x = 60.
TEST_F(Draw2DTest, AxisAlignedQuadIsAPlainDraw) {
  const int g = PatternGraph(40, 30);
  ASSERT_EQ(Draw2D_GraphQuad(10, 12, 50, 12, 50, 42, 10, 42, g, 0), 0);
  ASSERT_EQ(Draw2D_GraphQuadF(60.5f, 40.0f, 100.5f, 40.0f, 100.5f, 70.0f, 60.5f, 70.0f, g, 0), 0);
  const int other = Other();
  ASSERT_EQ(Draw2D_Graph(10, 12, g, 0), 0);
  ASSERT_EQ(Draw2D_Graph(60, 40, g, 0), 0);
  const std::vector<uint32_t> a = Dots(ImageOf(canvas_)), b = Dots(ImageOf(other));
  // Reports the position and both colours of at most eight differing dots, so a shifted picture
  // doesn't flood the log. The index turns back into a position through the canvas width.
  int bad = 0;
  for (size_t i = 0; i < a.size() && bad < 8; ++i)
    if (a[i] != b[i]) {
      ++bad;
      ADD_FAILURE() << "dot (" << i % kW << ", " << i / kW << "): " << std::hex << a[i] << " vs " << b[i];
    }
}

// In software a triangle list reaches the software triangles: the quad's two
// triangles given as a list draw the quad's dots; other kinds draw nothing.
TEST_F(Draw2DTest, TriangleListDrawsLikeTheQuadOfItsTriangles) {
  // The list splits the quad along the diagonal from (67, 14) to (12, 49), so those two vertices
  // occur twice. The quad call instead names its corners going round, which is why (70, 60) comes
  // third there.
  const int g = PatternGraph(40, 30);
  auto vertex = [](float x, float y, float u, float v) {
    ScreenVertex p{};
    p.x = x;
    p.y = y;
    p.rhw = 1;
    p.a = p.r = p.g = p.b = 255;
    p.u = u;
    p.v = v;
    return p;
  };
  const ScreenVertex list[6] = {vertex(17, 9, 0, 0),  vertex(67, 14, 1, 0), vertex(12, 49, 0, 1),
                                vertex(67, 14, 1, 0), vertex(12, 49, 0, 1), vertex(70, 60, 1, 1)};
  ASSERT_EQ(Draw2D_PrimitiveList(list, 6, kTriangleList, g, 0), 0);
  // An unsupported kind still returns 0. Had it drawn something beyond the list's dots, the
  // comparison below would fail.
  ASSERT_EQ(Draw2D_PrimitiveList(list, 6, 5, g, 0), 0);  // a strip: not in software
  const int other = Other();
  ASSERT_EQ(Draw2D_GraphQuad(17, 9, 67, 14, 70, 60, 12, 49, g, 0), 0);
  const std::vector<uint32_t> a = Dots(ImageOf(canvas_)), b = Dots(ImageOf(other));
  EXPECT_EQ(a, b);
  // Guards against an empty success: two blank canvases would also be equal.
  EXPECT_NE(At(40, 30), kBack);
}

// A triangle's vertex colour tints it through the bright colour and its
// alpha blends it, as the same quad drawn with that bright and blend; the
// draw state is unchanged afterwards.
TEST_F(Draw2DTest, TriangleListColoursActThroughBrightAndBlend) {
  // All six vertices carry the same colour and alpha, so one bright and one blend value can
  // describe the whole picture on the second canvas.
  const int g = PatternGraph(40, 30);
  auto vertex = [](float x, float y, float u, float v) {
    ScreenVertex p{};
    p.x = x;
    p.y = y;
    p.rhw = 1;
    p.a = 128;
    p.r = 255;
    p.g = 100;
    p.b = 50;
    p.u = u;
    p.v = v;
    return p;
  };
  const ScreenVertex list[6] = {vertex(10, 10, 0, 0), vertex(50, 10, 1, 0), vertex(10, 40, 0, 1),
                                vertex(50, 10, 1, 0), vertex(10, 40, 0, 1), vertex(50, 40, 1, 1)};
  ASSERT_EQ(DrawState_SetBright(255, 200, 255), 0);
  ASSERT_EQ(Draw2D_PrimitiveList(list, 6, kTriangleList, g, 0), 0);
  // The list draw has to apply the vertex colour and alpha through the draw state for its own
  // duration only; the caller's green of 200 and blend mode None must be back.
  EXPECT_EQ(DrawStateRecord.blendMode, DrawBlend::None);
  EXPECT_EQ(DrawStateRecord.bright[1], 200);
  const int other = Other();
  // The caller's bright multiplies the vertex colour: green is 200 * 100 / 255 = 78, while red
  // stays 255 and blue becomes 50 because the caller's values there are 255.
  ASSERT_EQ(DrawState_SetBright(255, 200 * 100 / 255, 50), 0);
  ASSERT_EQ(DrawState_SetBlendMode(DrawBlend::Alpha, 128), 0);
  ASSERT_EQ(Draw2D_GraphQuad(10, 10, 50, 10, 50, 40, 10, 40, g, 0), 0);
  EXPECT_EQ(Dots(ImageOf(canvas_)), Dots(ImageOf(other)));
  EXPECT_NE(At(30, 25), kBack);
  DrawState_SetBlendMode(DrawBlend::None, 255);
  DrawState_SetBright(255, 255, 255);
}

// The vertical line at x = 10 fills columns 9 to 11 and rows 10 to 49; its end point isn't drawn.
// The horizontal one fills rows 69 to 71 and columns 30 to 89.
TEST_F(Draw2DTest, ThickLineOfThreeIsABox) {
  const uint32_t c = 0xC08040;
  ASSERT_EQ(Draw2D_Line(10, 10, 10, 50, c, 3), 0);
  ASSERT_EQ(Draw2D_Line(30, 70, 90, 70, c, 3), 0);
  const int other = Other();
  ASSERT_EQ(Draw2D_BoxFilled(9, 10, 12, 50, c), 0);
  ASSERT_EQ(Draw2D_BoxFilled(30, 69, 90, 72, c), 0);
  EXPECT_EQ(Dots(ImageOf(canvas_)), Dots(ImageOf(other)));
  ExpectGolden(ImageOf(canvas_), "draw2d_thickline");
}

TEST_F(Draw2DTest, ThickLineQuadAndDegenerateLine) {
  const uint32_t c = 0xFFFFFF;
  ASSERT_EQ(Draw2D_Line(20, 20, 60, 50, c, 4), 0);
  int drawn = 0;
  for (uint32_t v : Picture()) drawn += v == c;
  // The line runs 40 across and 30 down, so its length is 50 and its surface about 200 dots. The
  // limits leave room for how the slanted edges are rounded.
  EXPECT_GT(drawn, 150);  // about 50 long and 4 wide
  EXPECT_LT(drawn, 260);
  // No length, no direction: nothing is drawn and nothing divides by zero.
  const std::vector<uint32_t> before = Picture();
  EXPECT_EQ(Draw2D_Line(80, 80, 80, 80, c, 4), 0);
  EXPECT_EQ(Draw2D_LineThick(80, 80, 80, 80, c, 5), 0);
  EXPECT_EQ(Picture(), before);
}

// A ring clipped on the left or top must lose only the dots outside the area, without its
// remaining spans being shifted or the hole filled.
TEST_F(Draw2DTest, RingSpansAtTheDrawAreaEdges) {
  const uint32_t c = 0x40C0FF;
  ASSERT_EQ(DrawState_SetArea(20, 20, 100, 80), 0);
  ASSERT_EQ(Draw2D_Circle(30, 25, 20, c, 0, 3), 0);  // crosses the top-left corner
  ASSERT_EQ(Draw2D_Circle(95, 75, 12, c, 1, 4), 0);  // crosses the bottom-right corner
  ASSERT_EQ(Draw2D_Circle(60, 50, 10, c, 0, 3), 0);  // wholly inside
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (x < 20 || x >= 100 || y < 20 || y >= 80) {
        ASSERT_EQ(At(x, y), kBack) << x << "," << y;
      }
    }
  // Thickness 3 about radius 10: dots at distance 9..11 along the axes.
  EXPECT_EQ(At(60, 50), kBack);
  EXPECT_EQ(At(71, 50), c);
  EXPECT_EQ(At(69, 50), c);
  EXPECT_EQ(At(68, 50), kBack);
  EXPECT_EQ(At(72, 50), kBack);
  EXPECT_EQ(At(60, 39), c);
  EXPECT_EQ(At(60, 61), c);
  // The part inside the area at the top-left is drawn.
  EXPECT_EQ(At(50, 25), c);
  EXPECT_EQ(At(48, 25), kBack);
  ExpectGolden(ImageOf(canvas_), "draw2d_ring_edges");
}

// 65536 + 60 cut down to 16 bits is 60, as is -65536 + 60, so a coordinate stored too narrowly
// would bring these rings onto the canvas. A negative radius also returns 0 and draws nothing.
TEST_F(Draw2DTest, RingFarAwayDoesNotWrapOntoTheTarget) {
  const std::vector<uint32_t> before = Picture();
  EXPECT_EQ(Draw2D_Circle(65536 + 60, 50, 20, 0xFFFFFF, 0, 3), 0);
  EXPECT_EQ(Draw2D_Circle(-65536 + 60, 50, 20, 0xFFFFFF, 0, 3), 0);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Draw2D_Circle(60, 50, -1, 0xFFFFFF, 0, 1), 0);
  EXPECT_EQ(Picture(), before);
  // A ring thinner than a dot draws nothing.
  EXPECT_EQ(Draw2D_Circle(60, 50, 20, 0xFFFFFF, 0, 0), 0);
  EXPECT_EQ(Draw2D_Circle(60, 50, 20, 0xFFFFFF, 1, -2), 0);
  EXPECT_EQ(Picture(), before);
}

TEST_F(Draw2DTest, CircleSpanTableKeepsOutsideRowsUntouched) {
  ASSERT_EQ(DrawState_SetArea(0, 10, kW, 20), 0);
  // The table is indexed by canvas row, not by row within the ring or the area, so it needs an
  // entry for each of the kH rows.
  std::vector<CircleSpan> table(kH);
  Circle_StoreSpan(50, 15, 8, 2, table.data());
  for (int row = 0; row < kH; ++row) {
    if (row < 10 || row >= 20) {
      EXPECT_EQ(table[row].flags, 0) << row;
      continue;
    }
    // Both circles, of radius 9 and 8 about row 15, cross all the area's rows from 10 to 19, so
    // both low flag bits are expected in each. The area's bottom, 20, is already outside.
    EXPECT_EQ(table[row].flags & 3, 3) << row;
  }
  // Row 15 (the centre row): outer 50 -+ 9, inner 50 -+ 8 (even thickness).
  EXPECT_EQ(table[15].outerLeft, 41);
  EXPECT_EQ(table[15].outerRight, 59);
  EXPECT_EQ(table[15].innerLeft, 42);
  EXPECT_EQ(table[15].innerRight, 58);
}

// A blend graph must cover the graph drawn with it: 8 x 8 is refused for a 16 x 16 graph and
// leaves the picture alone, while 32 x 32 is accepted.
TEST_F(Draw2DTest, BlendGraphTooSmallIsRefused) {
  const int g = PatternGraph(16, 16);
  const int small = PatternGraph(8, 8);
  const int large = PatternGraph(32, 32);
  ASSERT_EQ(DrawState_SelectBlendGraph(small, 0, 0), 0);
  const std::vector<uint32_t> before = Picture();
  EXPECT_EQ(Draw2D_Graph(10, 10, g, 0), -1);
  EXPECT_EQ(Draw2D_GraphStretched(10, 10, 40, 40, g, 0), -1);
  EXPECT_EQ(Picture(), before);
  ASSERT_EQ(DrawState_SelectBlendGraph(large, 128, 64), 0);
  EXPECT_EQ(Draw2D_Graph(10, 10, g, 0), 0);
  EXPECT_NE(Picture(), before);
  // The selection is cleared first, so the check for -1 below shows that the combined call took
  // its own blend graph back out, even though its draw was refused.
  DrawState_SelectBlendGraph(-1, 0, 0);
  EXPECT_EQ(Draw2D_GraphWithBlendGraph(40, 10, g, 0, small, 0, 0), 0);  // the draw's -1 is not passed on
  EXPECT_EQ(GraphicsBlendGraph, -1);
  ExpectGolden(ImageOf(canvas_), "draw2d_blendgraph");
}

// Right and bottom are exclusive for the outline as well: the box from (10, 10) to (20, 15) has
// its last corner dot at (19, 14).
TEST_F(Draw2DTest, BoxOutlineAndLines) {
  ASSERT_EQ(Draw2D_Box(10, 10, 20, 15, 0xFF0000, 0), 0);
  EXPECT_EQ(At(10, 10), 0xFF0000u);
  EXPECT_EQ(At(19, 14), 0xFF0000u);
  EXPECT_EQ(At(15, 12), kBack);
  EXPECT_EQ(At(20, 10), kBack);
  ASSERT_EQ(Draw2D_Line(30, 30, 40, 30, 0x00FF00, 1), 0);
  EXPECT_EQ(At(30, 30), 0x00FF00u);
  EXPECT_EQ(At(39, 30), 0x00FF00u);
}

TEST_F(Draw2DTest, MovieGraphsAreBroughtUpToDateBeforeTheDraw) {
  const int g = PatternGraph(8, 8);
  // The hook is a lambda without captures, which can still reach static variables. Statics outlive
  // a run of the test, so the counter is cleared before use.
  static int updates, lastMovie;
  updates = 0;
  DrawStateHooks hooks{};
  hooks.movieUpdateFrame = [](int movie, int) { return ++updates, lastMovie = movie, 0; };
  DrawState_SetHooks(&hooks);
  EXPECT_EQ(Draw2D_Graph(0, 0, g, 0), 0);
  EXPECT_EQ(updates, 0);
  // The movie handle is written straight into the graph's record; the hook answers for it, so no
  // real movie is needed. Each of the two draws that follow must ask for one update.
  GraphHandle_GetRecord(g, 0)->movieHandle = 77;
  EXPECT_EQ(Draw2D_Graph(0, 0, g, 0), 0);
  EXPECT_EQ(Draw2D_GraphStretched(0, 0, 4, 4, g, 0), 0);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(lastMovie, 77);
  GraphHandle_GetRecord(g, 0)->movieHandle = -1;
}

TEST_F(Draw2DTest, GraphNeedsAStartedLayer) {
  const int g = PatternGraph(8, 8);
  EXPECT_EQ(Draw2D_Graph(0, 0, 0x04000777, 0), -1);
  // Only this flag changes between the refused draw and the accepted one, so the refusal can't
  // come from the graph. It is set again before the test ends.
  DrawStateRecord.initialised = 0;
  EXPECT_EQ(Draw2D_Graph(0, 0, g, 0), -1);
  DrawStateRecord.initialised = 1;
  EXPECT_EQ(Draw2D_Graph(0, 0, g, 0), 0);
}

// ---------------------------------------------------------------- device paths

class Draw2DDeviceTest : public DrawTest {
 protected:
  // The recording device is made after the base setup, and target -2 then sends the draws to it
  // instead of to a canvas. Subtraction is declared available; the test of its emulation turns it
  // off.
  void SetUp() override {
    DrawTest::SetUp();
    dev_ = std::make_unique<RecordingDevice>(2);
    GraphicsDeviceCapabilities.subtractCapable = 1;
    ASSERT_EQ(DrawState_SetTarget(-2), 0);
  }
  // The base teardown runs first, while the device still exists, so whatever it releases through
  // the device still finds it.
  void TearDown() override {
    DrawTest::TearDown();
    dev_.reset();
  }
  // A graph without device textures would make the device tests meaningless, so this is checked
  // when the graph is made.
  int DeviceGraph(int w, int h) {
    const int g = PatternGraph(w, h);
    EXPECT_TRUE(GraphHandle_GetRecord(g, 0)->texSet->format.deviceTextures);
    return g;
  }
  std::unique_ptr<RecordingDevice> dev_;
};

TEST_F(Draw2DDeviceTest, GraphGoesToTheDeviceIn2DMode) {
  const int g = DeviceGraph(16, 16);
  // The flag is cleared so that the draw itself has to put the 2D projection in place before
  // rendering.
  DrawStateRecord.transform.projection2DSet = 0;
  EXPECT_EQ(Draw2D_Graph(3, 4, g, 1), 0);
  ASSERT_NE(dev_->LastOp("RenderGraph"), nullptr);
  EXPECT_EQ(dev_->LastOp("RenderGraph")->args, (std::vector<double>{3, 4, 1, 1}));
  EXPECT_EQ(DrawStateRecord.transform.projection2DSet, 1);
  // The odd value shows that the device's own answer is passed back, not turned into a plain -1.
  // The float position (3.9, 4.2) reaches the device as (3, 4).
  dev_->renderAnswer = -7;
  EXPECT_EQ(Draw2D_GraphF(3.9f, 4.2f, g, 0), -7);
  EXPECT_EQ(dev_->LastOp("RenderGraph")->args, (std::vector<double>{3, 4, 0, 0}));
}

TEST_F(Draw2DDeviceTest, GraphRectNarrowsTheAreaForTheDrawOnly) {
  const int g = DeviceGraph(64, 48);
  ASSERT_EQ(Draw2D_GraphRect(100, 100, 32, 0, 16, 16, g, 1, 0), 0);
  // The whole graph is drawn, shifted by the source offset: 100 - 32 = 68. The narrowed area, 100
  // to 116, cuts out the wanted part, so the area at render time matters as much as the position.
  EXPECT_EQ(dev_->LastOp("RenderGraph")->args[0], 68);
  EXPECT_EQ(dev_->areaAtRender.left, 100);
  EXPECT_EQ(dev_->areaAtRender.right, 116);
  EXPECT_EQ(dev_->areaAtRender.bottom, 116);
  EXPECT_EQ(DrawStateRecord.area.right, 640);
  EXPECT_EQ(DrawStateRecord.area.bottom, 480);
}

TEST_F(Draw2DDeviceTest, RectEntriesThroughADerivedGraphReportFailures) {
  const int g = DeviceGraph(64, 48);
  const int graphsBefore = Handle_GetCount(kHandleTypeGraph);
  EXPECT_EQ(Draw2D_GraphRectF(1.5f, 2.5f, 8, 8, 16, 16, g, 0, 0), 0);
  EXPECT_EQ(Draw2D_GraphRectStretchedF(0, 0, 32, 32, 8, 8, 16, 16, g, 0), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), graphsBefore);  // the temporaries are gone
  // The temporary graph must be released when the render fails too; the handle count at the end
  // covers these failing calls as well.
  dev_->renderAnswer = -1;
  EXPECT_EQ(Draw2D_GraphRectF(1.5f, 2.5f, 8, 8, 16, 16, g, 0, 0), -1);
  EXPECT_EQ(Draw2D_GraphRectStretchedF(0, 0, 32, 32, 8, 8, 16, 16, g, 0), -1);
  dev_->renderAnswer = 0;
  EXPECT_EQ(Draw2D_GraphRectF(0, 0, 8, 8, 16, 16, 0x04000555, 0, 0), -1);  // no such graph
  EXPECT_EQ(Draw2D_GraphRectQuad(0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 16, 16, 0x04000555, 0), -1);
  EXPECT_EQ(Draw2D_GraphRectF(0, 0, 0, 0, 0, 16, g, 0, 0), -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), graphsBefore);
}

TEST_F(Draw2DDeviceTest, QuadListEmulationCoversEveryQuad) {
  GraphicsDeviceCapabilities.subtractCapable = 0;
  const int g = DeviceGraph(16, 16);
  DrawState_SetBlendMode(3, 255);
  // Two quads of four vertices, each vertex being x, y, u, v, which makes 32 floats.
  const float quads[32] = {10,  10,  0, 0, 20,  10,  1, 0, 10,  20,  0, 1, 20,  20,  1, 1,
                           200, 150, 0, 0, 260, 150, 1, 0, 200, 190, 0, 1, 260, 190, 1, 1};
  const GraphQuadList list{2, quads, g, 0};
  dev_->ops.clear();
  ASSERT_EQ(Draw2D_GraphQuadList(&list), 0);
  ASSERT_EQ(dev_->CountOp("RenderBoxFilled"), 2);
  const RecordingDevice::Op* box = dev_->LastOp("RenderBoxFilled");
  // The filled boxes span both quads, from (10, 10) to (260, 190), not just the first. The fifth
  // argument is compared with itself, so its value isn't tested.
  EXPECT_EQ(box->args, (std::vector<double>{10, 10, 260, 190, double(box->args[4])}));
  EXPECT_EQ(dev_->CountOp("RenderGraphQuadList"), 1);
}

TEST_F(Draw2DDeviceTest, PrimitiveListModulatesACopy) {
  DrawState_SetBright(255, 128, 255);
  ScreenVertex v[3] = {};
  for (int i = 0; i < 3; ++i) {
    v[i].x = static_cast<float>(i * 10);
    v[i].g = static_cast<uint8_t>(100 + i * 70);
    v[i].r = 200;
    v[i].a = 255;
  }
  ASSERT_EQ(Draw2D_PrimitiveList(v, 3, 4, kGraphNone, 0), 0);
  ASSERT_EQ(dev_->lastVertices.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Vertex greens of 100, 170 and 240 become 50, 85 and 120 under a bright of 128, rounded down.
    // Red is unchanged because its bright is 255.
    EXPECT_EQ(dev_->lastVertices[i].g, (128 * (100 + i * 70)) / 255);
    EXPECT_EQ(dev_->lastVertices[i].r, 200);
    EXPECT_EQ(v[i].g, 100 + i * 70);  // the caller's array is unchanged
  }
  // White and blend mode 0: no copy, no change.
  DrawState_SetBright(255, 255, 255);
  ASSERT_EQ(Draw2D_PrimitiveList(v, 3, 4, kGraphNone, 0), 0);
  EXPECT_EQ(dev_->lastVertices[0].g, 100);
  // Blend parameter scales alpha when a blend mode is set.
  DrawState_SetBlendMode(1, 128);
  ASSERT_EQ(Draw2D_PrimitiveList(v, 3, 4, kGraphNone, 0), 0);
  EXPECT_EQ(dev_->lastVertices[0].a, 128);
  EXPECT_EQ(Draw2D_PrimitiveList(v, 3, 4, 0x04000321, 0), -1);
}

// A vertex list is given the 3D part of the draw state as it is: the 2D
// and 3D depth tests (the 3D test's switch its own setter's), cull and
// fill modes, fog, lighting, the vertex-colour switches (the draw state
// keeps them negated), the material and the samplers' address modes; the
// front end asks for no 3D draw.
TEST_F(Draw2DDeviceTest, AVertexListIsGivenThe3DPartOfTheDrawState) {
  DrawTransformState& t = DrawStateRecord.transform;
  // t refers to the live draw state, so the writes below take effect at once; the copy is what
  // puts them back at the end.
  const DrawTransformState kept = t;
  t.depth[0] = {1, 1, 2, 3};
  // The leading 0 must not decide the 3D depth test: DrawState_SetZBuffer3D(1) below switches it
  // on, and the draw is expected to see 1.
  t.depth[1] = {0, 1, 7, 0};
  t.cullMode = 2;
  t.fillMode = 2;
  t.fogEnable = 1;
  t.lightingDisabled = 1;
  t.useVertexDiffuse = 1;  // negated: off
  t.material.diffuse[1] = 0.5f;
  t.addressU[3] = 1;
  t.addressW[15] = 4;
  DrawStateRecord.depth2D = 0.4f;
  ASSERT_EQ(DrawState_SetZBuffer3D(1), 0);
  ScreenVertex v[3] = {};
  ASSERT_EQ(Draw2D_PrimitiveList(v, 3, 4, kGraphNone, 0), 0);
  ASSERT_TRUE(dev_->lastHadSettings);
  const Draw3DSettings& s = dev_->lastSettings3D;
  EXPECT_EQ(dev_->lastUse3D, 0);
  EXPECT_FLOAT_EQ(s.z2D, 0.4f);
  EXPECT_EQ(s.depth2D.enable, 1);
  EXPECT_EQ(s.depth2D.compareFunc, 2);
  EXPECT_EQ(s.depth2D.bias, 3);
  EXPECT_EQ(s.depth3D.enable, 1) << "the 3D depth-test switch";
  EXPECT_EQ(s.depth3D.compareFunc, 7);
  EXPECT_EQ(s.cullMode, 2);
  EXPECT_EQ(s.fillMode, 2);
  EXPECT_EQ(s.fogOn, 1);
  EXPECT_EQ(s.lightingOn, 0);
  EXPECT_EQ(s.useVertexDiffuse, 0);
  EXPECT_EQ(s.useVertexSpecular, 1);
  ASSERT_TRUE(dev_->lastHadMaterial);
  EXPECT_FLOAT_EQ(dev_->lastMaterial.diffuse[1], 0.5f);
  EXPECT_EQ(s.addressU[3], 1);
  // addressV isn't written by this test, so 3 is what the setting already held. It shows that the
  // U change didn't spill into V.
  EXPECT_EQ(s.addressV[3], 3);
  EXPECT_EQ(s.addressW[15], 4);
  // The batch entry too, and the whole draw state a refresh sends.
  ColorUVVertex uv[3] = {};
  ASSERT_EQ(Draw2D_PrimitiveUV(uv, 3, 4, kGraphNone, 0, 0), 0);
  EXPECT_EQ(dev_->lastSettings3D.cullMode, 2);
  EXPECT_EQ(GraphicsDevice_DrawStateSnapshot().settings3D.depth2D.bias, 3);
  DrawState_SetZBuffer3D(0);
  t = kept;
  // The 2D depth lies outside the transform part, so restoring the copy doesn't cover it.
  DrawStateRecord.depth2D = 0.2f;
}

TEST_F(Draw2DDeviceTest, PrimitiveUVAndThickLines) {
  ColorUVVertex v[3] = {{0, 0, 0, 0, 1, 2, 3, 255}, {10, 0, 1, 0, 1, 2, 3, 255}, {0, 10, 0, 1, 1, 2, 3, 255}};
  ASSERT_EQ(Draw2D_PrimitiveUV(v, 3, 4, kGraphNone, 0, 0), 0);
  ASSERT_EQ(dev_->lastVertices.size(), 3u);
  EXPECT_FLOAT_EQ(dev_->lastVertices[1].z, 0.2f);
  EXPECT_FLOAT_EQ(dev_->lastVertices[1].rhw, 1.0f);
  EXPECT_FLOAT_EQ(dev_->lastVertices[2].v, 1.0f);
  // The third colour number of the initialiser comes out as red, so the order of the colour fields
  // matters when such vertices are written as lists.
  EXPECT_EQ(dev_->lastVertices[0].r, 3);

  // Relative u, v of a graph that is a part of a larger texture.
  const int g = DeviceGraph(64, 64);
  const int part = GraphHandle_CreateDerived(16, 32, 16, 16, g);
  ASSERT_GE(part, 0);
  ASSERT_EQ(Draw2D_PrimitiveUV(v, 3, 4, part, 0, 1), 0);
  // The part starts at (16, 32) in a 64 x 64 texture and is 16 wide and high. Relative u of 0 and
  // 1 become 16/64 = 0.25 and 32/64 = 0.5; relative v of 1 becomes 48/64 = 0.75.
  EXPECT_FLOAT_EQ(dev_->lastVertices[0].u, 0.25f);
  EXPECT_FLOAT_EQ(dev_->lastVertices[1].u, 0.5f);
  EXPECT_FLOAT_EQ(dev_->lastVertices[2].v, 0.75f);

  // A thick line of even thickness is a triangle strip without a texture.
  dev_->ops.clear();
  ASSERT_EQ(Draw2D_Line(10, 10, 10, 50, 0xFFFFFFFF, 4), 0);
  ASSERT_NE(dev_->LastOp("RenderPrimitiveBatch"), nullptr);
  EXPECT_EQ(dev_->LastOp("RenderPrimitiveBatch")->args, (std::vector<double>{4, 5}));
  // For this vertical line of length 40 the offset is (40, 0) / 40 times half the thickness, 2, so
  // the strip's sides lie at x = 12 and x = 8.
  EXPECT_FLOAT_EQ(dev_->lastVertices[0].x, 12.0f);  // + half x (y2 - y1, x1 - x2) / length
  EXPECT_FLOAT_EQ(dev_->lastVertices[2].x, 8.0f);
}

TEST_F(Draw2DDeviceTest, ShapesAndCircles) {
  ASSERT_EQ(Draw2D_Line(1, 2, 3, 4, 0xFFFFFFFF, 1), 0);
  EXPECT_EQ(dev_->LastOp("RenderLine")->args, (std::vector<double>{1, 2, 3, 4}));
  ASSERT_EQ(Draw2D_Circle(50, 60, 10, 0xFFFFFFFF, 1, 1), 0);
  EXPECT_EQ(dev_->LastOp("RenderCircle")->args, (std::vector<double>{50, 60, 10, 1}));
  ASSERT_EQ(Draw2D_Circle(50, 60, 10, 0xFFFFFFFF, 1, 2), 0);
  EXPECT_EQ(dev_->LastOp("RenderCircleThick")->args, (std::vector<double>{50, 60, 10, 2}));
  ASSERT_EQ(Draw2D_Circle(50, 60, -1, 0xFFFFFFFF, 1, 2), 0);
  // The count stays at 1 from the draw before: a negative radius returns 0 without reaching the
  // device.
  EXPECT_EQ(dev_->CountOp("RenderCircleThick"), 1);
  // A thickness below 1 is no ring: it goes to the device's thick circle
  // as it is (which refuses it), not drawn as a ring of one dot.
  for (const int thickness : {0, -3}) {
    // Cleared in each pass, so the check for RenderCircle can't see the earlier circle of
    // thickness 1.
    dev_->ops.clear();
    Draw2D_Circle(50, 60, 10, 0xFFFFFFFF, 1, thickness);
    EXPECT_EQ(dev_->CountOp("RenderCircle"), 0) << thickness;
    ASSERT_NE(dev_->LastOp("RenderCircleThick"), nullptr) << thickness;
    EXPECT_EQ(dev_->LastOp("RenderCircleThick")->args,
              (std::vector<double>{50, 60, 10, static_cast<double>(thickness)}));
  }
}

}  // namespace
}  // namespace DaDor::drawtest
