// Rotated and scaled blit: footprints, the mirrored quad path, tall images,
// and a differential check of every loop against a closed-form model.
#include <gtest/gtest.h>
#include "lib/soft/kernel_level.h"

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <utility>

#include "lib/soft/rotate.h"
#include "lib/soft/triangle.h"
#include "tests/lib_soft/soft_fixture.h"

namespace {

using namespace soft_test;
using DaDor::MEMIMGVERTEX;
using Footprint = std::map<std::pair<int, int>, uint32_t>;

uint32_t At(const Footprint& f, int x, int y) {
  // A missing dot yields 0xFFFFFFFF, a number no texel in these tests carries, so an expected
  // texel that was never drawn fails the comparison and does not pass as texel 0.
  auto it = f.find({x, y});
  return it == f.end() ? 0xFFFFFFFFu : it->second;
}

constexpr float kHalfPi = 1.57079632679489661923f;

// Drops the fraction toward zero. The test is written in the negative so that a NaN, which fails
// both comparisons, also ends at INT32_MIN together with the values too large for 32 bits; a plain
// cast of either would be undefined.
int32_t Trunc(float f) {
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}
// Keeps the low 32 bits, so a negative coordinate becomes a very large unsigned one: -1 turns into
// 0xFFFFFFFF. The range test on u and v relies on this.
uint32_t U(int64_t v) { return static_cast<uint32_t>(v); }

// The rotated blit worked out for every dot of its box on its own: the
// set-up in 32-bit floats, then u and v of dot (L + i, T + j) of the
// unclipped box as uT + j * du' + i * du (wrapping), the texel test, and the blit model's
// per-dot kernel.
void Model(oracle::Img& dst, const oracle::Img& src, int x, int y, float angle, float xs, float ys, int transFlag,
           const oracle::Img* blend, const oracle::State& st) {
  if (src.colorType != dst.colorType || dst.palette || dst.alpha) return;
  // The blend image is read at the source's texel positions, so it has to cover the whole source;
  // a larger one is accepted and its surplus goes unread.
  if (blend && (blend->width < src.width || blend->height < src.height)) return;
  const bool trans = transFlag && src.useTrans;
  const int W = src.width, H = src.height;
  // The sine and cosine are taken in long double and rounded to float once, then cut to 18
  // fraction bits. At angle 0 this gives S = 0 and C = 262144, which stands for 1.0.
  const float sf = static_cast<float>(std::sin(static_cast<long double>(angle)));
  const float cf = static_cast<float>(std::cos(static_cast<long double>(angle)));
  const int32_t S = Trunc(sf * 262144.0f), C = Trunc(cf * 262144.0f);
  // Half the scaled size, then its products with sine and cosine. For a 4 x 2 source at (10, 10),
  // angle 0 and scale 1, hw is 2 and hh is 1, so the corners below come out at x 8 and 12 and y 9
  // and 11.
  const float hw = (static_cast<float>(W) * xs) * 0.5f, hh = (static_cast<float>(H) * ys) * 0.5f;
  const float cw = static_cast<float>(C) * hw, sw = static_cast<float>(S) * hw, ch = static_cast<float>(C) * hh,
              sh = static_cast<float>(S) * hh;
  const int64_t X0 = int64_t{x} * 262144, Y0 = int64_t{y} * 262144;
  const int64_t cx[4] = {X0 + Trunc(sh - cw), X0 - Trunc(cw + sh), X0 + Trunc(cw - sh), X0 + Trunc(cw + sh)};
  const int64_t cy[4] = {Y0 - Trunc(sw + ch), Y0 + Trunc(ch - sw), Y0 + Trunc(sw + ch), Y0 + Trunc(sw - ch)};
  // With all four corners on one height the picture has no area. A scale of 0 in both directions
  // ends here, before anything is divided by xs or ys.
  if (cy[0] == cy[1] && cy[1] == cy[2] && cy[2] == cy[3]) return;
  const int64_t minX = *std::min_element(cx, cx + 4), maxX = *std::max_element(cx, cx + 4);
  const int64_t minY = *std::min_element(cy, cy + 4), maxY = *std::max_element(cy, cy + 4);
  // The walk's box before any clip: every dot's coordinates count from its
  // top-left dot, whatever part of it is drawn.
  const int64_t L0 = minX / 262144 - 2, T0 = minY / 262144 - 2, B0 = maxY / 262144 + 4;
  int64_t L = L0, T = T0, R = maxX / 262144 + 4, B = B0;
  // The draw area cut to the image. std::clamp below needs its lower bound not above its upper
  // one, so the area in st must overlap or touch the image.
  const int64_t al = std::max(st.area.left, 0), at = std::max(st.area.top, 0);
  const int64_t ar = std::min(st.area.right, dst.width), ab = std::min(st.area.bottom, dst.height);
  L = std::clamp(L, al, ar), R = std::clamp(R, al, ar), T = std::clamp(T, at, ab), B = std::clamp(B, at, ab);
  if (R <= L || B <= T) return;
  int mode = st.mode;
  const int p = std::clamp(st.param, 0, 255);
  if (!(mode >= 0 && mode <= 4) && mode != 10 && mode != 11) return;
  // These two lines settle the ends of p: mode 1 at 255 is a plain mode 0 draw, and modes 1, 2 and
  // 3 at 0 leave the image alone. Modes 4, 10 and 11 go on with any p.
  if (mode == 1 && p == 255) mode = 0;
  if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return;
  // Turns an offset from the centre back into a source coordinate: rotate the other way, divide by
  // the scale, add half the source size. The numerator wraps at 32 bits before it becomes a float.
  // W / 2 is a whole number, so a source 3 wide puts texel 1, not 1.5, on the centre dot.
  auto start = [&](int64_t dx, int64_t dy, bool isU) {
    const int32_t num = isU ? static_cast<int32_t>(U(dx * C + dy * S)) : static_cast<int32_t>(U(dy * C - dx * S));
    return U(int64_t{Trunc(static_cast<float>(num) / (isU ? xs : ys))} + int64_t{(isU ? W : H) / 2} * 262144);
  };
  // Coordinates at the left edge of the unclipped box, on its first line and on the line just past
  // its last. In the 4 x 2 example the box starts at dot (6, 7) and B0 is 15, so u starts at -2
  // texels and v runs from -2 to 6.
  const uint32_t uT = start(L0 - x, T0 - y, true), vT = start(L0 - x, T0 - y, false);
  const uint32_t uB = start(L0 - x, B0 - y, true), vB = start(L0 - x, B0 - y, false);
  const int32_t n = static_cast<int32_t>(B0 - T0);
  // The step per line is the whole run divided by the line count, not the sine and cosine
  // themselves, so its rounding depends on the unclipped height. The margins make n at least 6, so
  // it is never 0. In the example dvp is 8 texels over 8 lines, exactly 262144.
  const int32_t dup = static_cast<int32_t>(uB - uT) / n, dvp = static_cast<int32_t>(vB - vT) / n;
  const int32_t du = Trunc(static_cast<float>(C) / xs), dv = Trunc(static_cast<float>(-S) / ys);
  for (int64_t j = T - T0; j < B - T0; ++j)
    for (int64_t i = L - L0; i < R - L0; ++i) {
      const uint32_t u = U(uT + j * dup + i * du), v = U(vT + j * dvp + i * dv);
      // One unsigned comparison per axis rejects both sides: a negative coordinate has wrapped to
      // a huge value and fails like one past the end. In the 4 x 2 example dot (8, 9) is i = 2, j
      // = 2 and gives u = v = 0, the first texel.
      if (!(uint64_t{u} < (uint64_t(W) << 18) && uint64_t{v} < (uint64_t(H) << 18))) continue;
      const int col = static_cast<int>(u >> 18), row = static_cast<int>(v >> 18);
      uint32_t texel = src.at(col, row), colour = texel;
      int64_t a = -1;
      if (src.palette) {
        if (trans && texel == src.transColor) continue;
        colour = src.pal[texel];
      } else if (src.alpha) {
        // The alpha sits above the colour: bits 24 to 31 of a 32-bit texel, bits 16 to 23 of a
        // 16-bit one. With the trans flag, 0 skips the dot and 255 becomes -1, which means no
        // alpha factor at all.
        a = src.colorType == 1 ? texel >> 24 : (texel >> 16) & 255;
        colour = src.colorType == 1 ? texel : texel & 0xFFFF;
        if (trans) {
          if (a == 0) continue;
          if (a == 255) a = -1;
        }
      } else if (trans && texel == src.transColor) {
        continue;
      }
      // The weight comes from the blend image at the texel's position, not the dot's, so it turns
      // and scales with the picture. A value of -1 marks a draw without a blend image.
      const int64_t t =
          blend ? oracle::Ramp(st.borderParam, st.borderRange, static_cast<int>(blend->at(col, row) & 255)) : -1;
      uint32_t& D = dst.at(static_cast<int>(L0 + i), static_cast<int>(T0 + j));
      // The kernel gets the state with the reduced mode, so that a mode 1 draw at 255 is treated
      // as mode 0 in both places it looks.
      oracle::State s2 = st;
      s2.mode = mode;
      D = oracle::DotKernel(src.colorType, mode, D, colour, t, a, src.alpha && !blend, s2);
    }
}

class Rotate : public SoftTest {
 protected:
  void WideSpritesAtTheCurrentLevel();
  // A w x h 32-bit source whose texel (tx, ty) holds 0x100 + ty * 16 + tx,
  // drawn in mode 0 on a zero 24x24 image; returns dot -> texel.
  std::map<std::pair<int, int>, uint32_t> Footprint(int w, int h, int x, int y, float angle, float xs, float ys,
                                                    int turn = 0) {
    oracle::Img d = Plain(1, 24, 24, 0);
    auto dst = Make(d);
    oracle::Img s = Plain(1, w, h);
    // The offset 0x100 keeps texel 0 apart from the zero background. The factor 16 keeps the
    // numbers unique only for sources up to 16 wide.
    for (int ty = 0; ty < h; ++ty)
      for (int tx = 0; tx < w; ++tx) s.at(tx, ty) = 0x100u + ty * 16 + tx;
    auto src = Make(s);
    st_.area = {0, 0, 24, 24};
    Apply(st_);
    DaDor::MemImg_BlitRotated(&dst->m, &src->m, x, y, angle, xs, ys, 0, turn, nullptr);
    oracle::Img r = Read(dst->m, d);
    // Model has no mirrored path, so a draw with the turn flag is not compared here; its test
    // checks it against the quad and the triangles.
    if (!turn) {
      Model(d, s, x, y, angle, xs, ys, 0, nullptr, st_);
      EXPECT_EQ(r.dots, d.dots);
    }
    std::map<std::pair<int, int>, uint32_t> f;
    for (int yy = 0; yy < 24; ++yy)
      for (int xx = 0; xx < 24; ++xx)
        if (r.at(xx, yy)) f[{xx, yy}] = r.at(xx, yy) - 0x100;
    return f;
  }
  static uint32_t T(int tx, int ty) { return static_cast<uint32_t>(ty * 16 + tx); }
  // The bounds are inclusive. Count and bounds together prove a full block: the map's keys are
  // distinct, so 8 of them inside a 4 x 2 box must fill it without a hole.
  static void ExpectBlock(const std::map<std::pair<int, int>, uint32_t>& f, int x0, int y0, int x1, int y1) {
    EXPECT_EQ(f.size(), static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1)));
    for (auto& [k, v] : f) {
      EXPECT_GE(k.first, x0);
      EXPECT_LE(k.first, x1);
      EXPECT_GE(k.second, y0);
      EXPECT_LE(k.second, y1);
    }
  }
};

// The picture starts at x - W / 2 and y - H / 2 in whole numbers. A size of 4 x 2 at (10, 10)
// therefore starts at (8, 9), and 3 x 3 at (9, 9), with its middle texel on (10, 10).
TEST_F(Rotate, AngleZeroScaleOne) {
  auto f = Footprint(4, 2, 10, 10, 0.0f, 1.0f, 1.0f);
  ExpectBlock(f, 8, 9, 11, 10);
  EXPECT_EQ(At(f, 8, 9), T(0, 0));
  EXPECT_EQ(At(f, 10, 10), T(2, 1));
  auto g = Footprint(3, 3, 10, 10, 0.0f, 1.0f, 1.0f);
  ExpectBlock(g, 9, 9, 11, 11);
  EXPECT_EQ(At(g, 10, 10), T(1, 1));
}

// The float nearest to half pi has a cosine of about -0.00000004, which is cut to 0 in 18 fraction
// bits, so the walk is exact. Dot (11, 8) is 1 right of and 2 above the centre: u = -2 + 2 = 0 and
// v = -1 + 1 = 0.
TEST_F(Rotate, QuarterTurnClockwise) {
  auto f = Footprint(4, 2, 10, 10, kHalfPi, 1.0f, 1.0f);
  ExpectBlock(f, 10, 8, 11, 11);
  EXPECT_EQ(At(f, 11, 8), T(0, 0));
  EXPECT_EQ(At(f, 10, 8), T(0, 1));
  EXPECT_EQ(At(f, 10, 11), T(3, 1));
}

TEST_F(Rotate, ScaleTwoAndMinusOne) {
  auto f = Footprint(4, 2, 10, 10, 0.0f, 2.0f, 2.0f);
  ExpectBlock(f, 6, 8, 13, 11);
  for (auto& [k, v] : f) EXPECT_EQ(v, T((k.first - 6) / 2, (k.second - 8) / 2));
  // A negative scale counts u down from the centre: u = 2 - dx stays within 0 to 3 for dx from -1
  // to 2. The block thus covers 9 to 12, one dot further right than the unmirrored 8 to 11, and
  // likewise one dot lower.
  auto g = Footprint(4, 2, 10, 10, 0.0f, -1.0f, -1.0f);
  ExpectBlock(g, 9, 10, 12, 11);
  EXPECT_EQ(At(g, 9, 10), T(3, 1));
  EXPECT_EQ(At(g, 12, 11), T(0, 0));
  // Separate factors: half width, double height.
  auto h = Footprint(4, 2, 10, 10, 0.0f, 0.5f, 2.0f);
  EXPECT_FALSE(h.empty());
  // A scale of 0 puts all four corners on the centre, so nothing may be drawn.
  EXPECT_TRUE(Footprint(4, 2, 10, 10, 0.3f, 0.0f, 0.0f).empty());
}

TEST_F(Rotate, TurnFlagDrawsTheMirroredQuadAsTwoTriangles) {
  auto f = Footprint(4, 2, 10, 10, 0.0f, 1.0f, 1.0f, 1);
  // The same as the quad of the corners (12, 9), (8, 9), (12, 11), (8, 11)
  // and as its two triangles.
  oracle::Img d = Plain(1, 24, 24, 0);
  oracle::Img s = Plain(1, 4, 2);
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 4; ++tx) s.at(tx, ty) = 0x100u + ty * 16 + tx;
  auto src = Make(s);
  auto q = Make(d);
  // Corners come as x, y pairs in the order top-left, top-right, bottom-left, bottom-right of the
  // source, here with the x values exchanged. The first three make triangle t1 and the last three
  // t2, which share the diagonal.
  const int32_t corners[8] = {12, 9, 8, 9, 12, 11, 8, 11};
  DaDor::MemImg_DrawQuad(&q->m, &src->m, corners, 0, nullptr);
  auto t = Make(d);
  const MEMIMGVERTEX t1[3] = {{12, 9, 0, 0}, {8, 9, 4, 0}, {12, 11, 0, 2}};
  const MEMIMGVERTEX t2[3] = {{8, 9, 4, 0}, {12, 11, 0, 2}, {8, 11, 4, 2}};
  DaDor::MemImg_DrawTriangle(&t->m, &src->m, t1, 0, nullptr, 0);
  DaDor::MemImg_DrawTriangle(&t->m, &src->m, t2, 0, nullptr, 0);
  oracle::Img rq = Read(q->m, d), rt = Read(t->m, d);
  EXPECT_EQ(rq.dots, rt.dots);
  std::map<std::pair<int, int>, uint32_t> g;
  for (int yy = 0; yy < 24; ++yy)
    for (int xx = 0; xx < 24; ++xx)
      if (rq.at(xx, yy)) g[{xx, yy}] = rq.at(xx, yy) - 0x100;
  EXPECT_EQ(f, g);
  // Two empty maps would also be equal, so the comparison above counts only if something was
  // drawn.
  EXPECT_FALSE(f.empty());
  // Mirrored: texel (0, 0) lands at the turned top-right corner and the
  // picture runs leftwards; dots whose u reaches the width are skipped.
  EXPECT_EQ(At(f, 12, 9), T(0, 0));
  EXPECT_EQ(At(f, 9, 9), T(3, 0));
  EXPECT_EQ(At(f, 12, 10), T(0, 1));
  EXPECT_EQ(f.count({8, 9}), 0u);
}

TEST_F(Rotate, ClippedBoxKeepsTheSameTexels) {
  oracle::Img d = Plain(1, 24, 24, 0);
  oracle::Img s = Plain(1, 7, 5);
  // No texel is 0, so a 0 read back always means an untouched dot.
  for (size_t i = 0; i < s.dots.size(); ++i) s.dots[i] = 0x1000u + static_cast<uint32_t>(i);
  auto src = Make(s);
  auto full = Make(d);
  st_.area = {0, 0, 24, 24};
  Apply(st_);
  DaDor::MemImg_BlitRotated(&full->m, &src->m, 11, 12, 0.7f, 1.5f, 1.2f, 0, 0, nullptr);
  // Each draw gets its own zero image and the area is applied just before it, as the draw state is
  // global and st_ has no effect until Apply.
  auto part = Make(d);
  st_.area = {9, 10, 14, 24};
  Apply(st_);
  DaDor::MemImg_BlitRotated(&part->m, &src->m, 11, 12, 0.7f, 1.5f, 1.2f, 0, 0, nullptr);
  oracle::Img rf = Read(full->m, d), rp = Read(part->m, d);
  int inside = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool in = x >= 9 && x < 14 && y >= 10;
      // Dots inside the area must equal the full draw exactly, and those outside must still hold
      // the background. The first would fail if the walk started from the clipped corner and
      // rounded its steps afresh.
      EXPECT_EQ(rp.at(x, y), in ? rf.at(x, y) : 0u);
      inside += in && rp.at(x, y) != 0;
    }
  // Guards against an area that happens to miss the picture, where the loop would only compare
  // zeros.
  EXPECT_GT(inside, 10);
  st_.area = {20, 20, 24, 24};  // box wholly outside
  Apply(st_);
  auto none = Make(d);
  DaDor::MemImg_BlitRotated(&none->m, &src->m, 3, 3, 0.2f, 1.0f, 1.0f, 0, 0, nullptr);
  EXPECT_EQ(Read(none->m, d).dots, d.dots);
}

// A picture whose texel (tx, ty) holds its own number, 1 + ty * 64 + tx.
oracle::Img NumberedTexels(int w, int h) {
  // Numbers stay unique up to a width of 64, and starting at 1 leaves 0 free to mean that a dot
  // was not drawn.
  oracle::Img s = Plain(1, w, h);
  for (int ty = 0; ty < h; ++ty)
    for (int tx = 0; tx < w; ++tx) s.at(tx, ty) = 1u + static_cast<uint32_t>(ty * 64 + tx);
  return s;
}

// The draw area and the target's edges only cut a turned picture: under any
// area, into a target smaller than the picture's box, a dot shows the texel
// the whole draw puts there, at placements far from the box's corner and
// scaled ones, where the walk's start is rounded. And the question which
// texel a dot shows (MemImg_RotatedTexelAt) answers what the draw put on
// every dot, mirrored draws too.
TEST_F(Rotate, EveryDotShowsTheTexelOfTheWholeDrawAndTheQuestionNamesIt) {
  std::mt19937 rng(90210);
  auto R = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto F = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  constexpr int kSide = 48;
  int cut = 0;
  for (int rep = 0; rep < 120; ++rep) {
    const int w = R(1, 30), h = R(1, 30);
    const oracle::Img s = NumberedTexels(w, h);
    auto src = Make(s);
    const int x = R(-16, kSide + 16), y = R(-16, kSide + 16);
    const float angle = F(-7.0f, 7.0f);
    // Every third round has a horizontal scale of exactly 1, odd rounds use one factor for both
    // axes, and even rounds may take a negative vertical factor. Every fifth round goes through
    // the mirrored path.
    const float xs = rep % 3 == 0 ? 1.0f : F(0.3f, 3.0f), ys = rep % 2 ? xs : F(-3.0f, 3.0f);
    const int turn = rep % 5 == 0 ? 1 : 0;
    SCOPED_TRACE(::testing::Message() << "rep " << rep << ": " << w << " x " << h << " at " << x << ", " << y
                                      << " angle " << angle << " scale " << xs << ", " << ys << " turn " << turn);
    const oracle::Img empty = Plain(1, kSide, kSide, 0);
    st_.area = {0, 0, kSide, kSide};
    Apply(st_);
    auto whole = Make(empty);
    DaDor::MemImg_BlitRotated(&whole->m, &src->m, x, y, angle, xs, ys, 0, turn, nullptr);
    const oracle::Img drawn = Read(whole->m, empty);
    for (int py = 0; py < kSide; ++py)
      for (int px = 0; px < kSide; ++px) {
        int32_t col = -1, row = -1;
        // The answer must agree with the draw in both directions: true on each drawn dot and false
        // on each untouched one. The column and row are used only after a true answer; until then
        // they hold -1, which is no valid texel.
        const bool named = DaDor::MemImg_RotatedTexelAt(w, h, x, y, angle, xs, ys, turn, px, py, &col, &row);
        const uint32_t shown = drawn.at(px, py);
        ASSERT_EQ(named, shown != 0) << "dot " << px << ", " << py;
        if (named) {
          ASSERT_EQ(shown, s.at(col, row)) << "dot " << px << ", " << py;
        }
      }
    // The same draw under a smaller area.
    const int left = R(0, kSide - 1), top = R(0, kSide - 1);
    // The right and bottom edges are drawn from at least one past left and top, so the area is
    // never empty.
    st_.area = {left, top, R(left + 1, kSide), R(top + 1, kSide)};
    Apply(st_);
    auto part = Make(empty);
    DaDor::MemImg_BlitRotated(&part->m, &src->m, x, y, angle, xs, ys, 0, turn, nullptr);
    const oracle::Img inPart = Read(part->m, empty);
    for (int py = 0; py < kSide; ++py)
      for (int px = 0; px < kSide; ++px) {
        const bool in = px >= st_.area.left && px < st_.area.right && py >= st_.area.top && py < st_.area.bottom;
        // Counts drawn dots that fall inside the smaller areas. The final check on this sum makes
        // sure that the comparison was not made on background alone.
        cut += in && drawn.at(px, py) != 0;
        ASSERT_EQ(inPart.at(px, py), in ? drawn.at(px, py) : 0u) << "dot " << px << ", " << py;
      }
  }
  EXPECT_GT(cut, 1000);
}

TEST_F(Rotate, TallSourcesAndBlendImagesUseTheirOwnLines) {
  // Sources and blend images taller than 4,096 lines: the line tables are
  // sized per call (and only the source's lines of the blend image are read).
  oracle::Img d = Plain(1, 16, 16, 0);
  oracle::Img s = Plain(1, 2, 5000, 0x00FFFFFF);
  s.at(1, 4999) = 0x00123456;
  auto src = Make(s);
  // The blend image is 1,000 lines taller than the source, which is allowed, since only a smaller
  // one is refused.
  oracle::Img b = Plain(2, 2, 6000, 255);
  auto blend = Make(b);
  st_.area = {0, 0, 16, 16};
  st_.borderParam = 128;
  st_.borderRange = 255;
  Apply(st_);
  auto dst = Make(d);
  // Scaled down 1:1000 vertically, the last line's texel shows.
  DaDor::MemImg_BlitRotated(&dst->m, &src->m, 8, 8, 0.0f, 1.0f, 0.002f, 0, 0, &blend->m);
  oracle::Img r = Read(dst->m, d);
  Model(d, s, 8, 8, 0.0f, 1.0f, 0.002f, 0, &b, st_);
  EXPECT_EQ(r.dots, d.dots);
  // Model and draw would also agree if both drew nothing; this rules that out.
  EXPECT_NE(r.dots, Plain(1, 16, 16, 0).dots);
}

// Each case breaks one rule and expects the fill value 5 to survive: a palette destination, an
// alpha destination, a 16-bit destination for a 32-bit source, and a blend image 2 wide for a
// source 3 wide.
TEST_F(Rotate, RefusedPairsDrawNothing) {
  oracle::Img s = Plain(1, 3, 3, 0xFF);
  auto src = Make(s);
  oracle::Img pd = Plain(1, 8, 8, 5);
  pd.palette = true;
  pd.pal.assign(256, 0);
  auto pal = Make(pd);
  DaDor::MemImg_BlitRotated(&pal->m, &src->m, 4, 4, 0.0f, 1.0f, 1.0f, 0, 0, nullptr);
  EXPECT_EQ(Read(pal->m, pd).dots, pd.dots);
  oracle::Img ad = Plain(1, 8, 8, 5);
  ad.alpha = true;
  auto alp = Make(ad);
  // The turn flag is set here, so the mirrored path's refusal is tested as well.
  DaDor::MemImg_BlitRotated(&alp->m, &src->m, 4, 4, 0.0f, 1.0f, 1.0f, 0, 1, nullptr);
  EXPECT_EQ(Read(alp->m, ad).dots, ad.dots);
  oracle::Img d16 = Plain(0, 8, 8, 5);
  auto dst16 = Make(d16);
  DaDor::MemImg_BlitRotated(&dst16->m, &src->m, 4, 4, 0.0f, 1.0f, 1.0f, 0, 0, nullptr);
  EXPECT_EQ(Read(dst16->m, d16).dots, d16.dots);
  oracle::Img d = Plain(1, 8, 8, 5);
  auto dst = Make(d);
  oracle::Img small = Plain(2, 2, 3, 255);
  auto bl = Make(small);
  DaDor::MemImg_BlitRotated(&dst->m, &src->m, 4, 4, 0.0f, 1.0f, 1.0f, 0, 0, &bl->m);  // blend image too small
  EXPECT_EQ(Read(dst->m, d).dots, d.dots);
}

TEST_F(Rotate, EveryLoopMatchesTheModel) {
  std::mt19937 rng(7013);
  auto R = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto F = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const int modes[] = {0, 1, 2, 3, 4, 10, 11};
  int drawn = 0, total = 0;
  // Both colour depths, the three kinds of source (plain, alpha, palette), seven modes and eight
  // switch settings, twice each, make 672 draws. The three bits of cfg switch the blend image, the
  // brightness and the trans flag.
  for (int ct = 0; ct <= 1; ++ct)
    for (int kind = 0; kind < 3; ++kind)
      for (int mode : modes)
        for (int cfg = 0; cfg < 8; ++cfg)
          for (int rep = 0; rep < 2; ++rep) {
            const bool blend = cfg & 1, bright = cfg & 2, trans = cfg & 4;
            oracle::State st = st_;
            st.mode = mode;
            const int ps[] = {0, 1, 128, 254, 255};
            // The first round picks a p at or next to an end of the range, where modes change or
            // drop out; the second takes one from the middle.
            st.param = rep == 0 ? ps[R(0, 4)] : R(1, 254);
            // The upper limit 0xFFFFFE keeps the random brightness from ever being full, which
            // would quietly turn it off.
            st.bright = bright ? static_cast<uint32_t>(R(0, 0xFFFFFE)) : 0xFFFFFF;
            st.borderParam = R(0, 255);
            st.borderRange = R(0, 255);
            st.area = {R(0, 4), R(0, 4), R(14, 20), R(14, 20)};
            oracle::Img d = Plain(ct, 20, 20);
            for (auto& v : d.dots) v = ct == 1 ? rng() : rng() & 0xFFFF;
            const int sw = R(1, 6), sh = R(1, 6);
            oracle::Img s = Plain(ct, sw, sh);
            s.palette = kind == 2;
            s.alpha = kind == 1;
            if (s.palette) {
              s.pal.resize(256);
              for (auto& e : s.pal) e = ct == 1 ? rng() : rng() & 0xFFFF;
            }
            for (auto& v : s.dots) {
              if (s.palette) {
                // Only four palette entries are used, and entry 1 is the transparent one, so about
                // a quarter of the texels are clear.
                v = rng() & 3;
              } else if (s.alpha) {
                // Alpha 0 and 255 have branches of their own under the trans flag, so each is
                // picked as often as all the values between them together.
                const uint32_t pick[] = {0, 255, static_cast<uint32_t>(R(1, 254))};
                v = ct == 1 ? (rng() & 0xFFFFFF) | pick[R(0, 2)] << 24 : (rng() & 0xFFFF) | pick[R(0, 2)] << 16;
              } else {
                v = ct == 1 ? rng() : rng() & 0xFFFF;
              }
            }
            s.transColor = s.palette ? 1 : s.dots[0];
            oracle::Img b = Plain(2, sw, sh);
            for (auto& v : b.dots) v = rng() & 255;
            const int x = R(2, 17), y = R(2, 17);
            const float angle = F(-7.0f, 7.0f), xs = F(-2.5f, 2.5f), ys = rep ? xs : F(-2.5f, 2.5f);
            Apply(st);
            // Make copies d before Model draws into it. In the other order the tested draw would
            // start from the expected result.
            auto dst = Make(d);
            auto src = Make(s);
            auto bl = Make(b);
            DaDor::MemImg_BlitRotated(&dst->m, &src->m, x, y, angle, xs, ys, trans, 0, blend ? &bl->m : nullptr);
            const oracle::Img before = d;
            Model(d, s, x, y, angle, xs, ys, trans, blend ? &b : nullptr, st);
            ++total;
            drawn += d.dots != before.dots;
            ASSERT_EQ(Read(dst->m, d).dots, d.dots)
                << "ct " << ct << " kind " << kind << " mode " << mode << " cfg " << cfg << " angle " << angle;
          }
  EXPECT_GT(drawn, total * 2 / 3);  // most calls draw (tiny scales may miss every dot)
}

// Sprites large enough for the four-dot row kernels: whole clear and whole
// opaque groups of four beside mixed ones, turned, scaled and mirrored,
// partly off the image and the draw area, with and without the trans flag;
// at every kernel level the processor offers.
TEST_F(Rotate, WideSpritesMatchTheModel) {
  using DaDor::soft::KernelLevel;
  const KernelLevel saved = DaDor::soft::SoftKernel_Level();
  for (KernelLevel level : {KernelLevel::Scalar, KernelLevel::Sse2, KernelLevel::Avx2}) {
    // A level the processor lacks is refused with a nonzero result and left out.
    if (DaDor::soft::SoftKernel_SetLevel(level) != 0) continue;
    SCOPED_TRACE(DaDor::soft::SoftKernel_Name(level));
    WideSpritesAtTheCurrentLevel();
    // A failed ASSERT leaves only the helper, not this test. Without this check the next level
    // would still run; the break also leads to the line that restores the saved level for later
    // tests.
    if (HasFatalFailure()) break;
  }
  DaDor::soft::SoftKernel_SetLevel(saved);
}

// The seed is fixed, so each level draws the same 400 pictures and a difference between levels
// points to the kernels.
void Rotate::WideSpritesAtTheCurrentLevel() {
  std::mt19937 rng(4242);
  auto R = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto F = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const int modes[] = {0, 0, 0, 1, 2, 4, 11};
  for (int rep = 0; rep < 400; ++rep) {
    const int ct = R(0, 4) ? 1 : 0;
    oracle::State st = st_;
    // Mode 0 fills three of the seven places and p is 255 in at least three rounds of four, so
    // most weight lies on plain draws.
    st.mode = modes[R(0, 6)];
    st.param = R(0, 3) ? 255 : R(0, 255);
    st.area = {R(0, 6), R(0, 6), R(40, 48), R(40, 48)};
    oracle::Img d = Plain(ct, 48, 48);
    for (auto& v : d.dots) v = ct == 1 ? rng() : rng() & 0xFFFF;
    const int sw = R(8, 32), sh = R(8, 32);
    oracle::Img s = Plain(ct, sw, sh);
    s.alpha = R(0, 4) != 0;
    for (size_t k = 0; k < s.dots.size(); ++k) {
      const int group = static_cast<int>((k / 8 * 2654435761u) >> 30);  // fixed pattern of groups
      const uint32_t a = group == 0 ? 0 : group == 1 ? 255 : group == 2 ? (rng() & 1) * 255 : rng() & 255;
      const uint32_t c = ct == 1 ? rng() & 0xFFFFFF : rng() & 0xFFFF;
      s.dots[k] = s.alpha ? (ct == 1 ? c | a << 24 : c | a << 16) : c;
    }
    s.transColor = s.dots[0];
    const int trans = R(0, 1);
    // The centre may lie up to 8 dots outside the 48 x 48 image, so rows begin and end off the
    // image as well as off the area.
    const int x = R(-8, 56), y = R(-8, 56);
    const float angle = F(-7.0f, 7.0f), xs = F(-2.0f, 2.0f), ys = R(0, 1) ? xs : F(-2.0f, 2.0f);
    Apply(st);
    auto dst = Make(d);
    auto src = Make(s);
    DaDor::MemImg_BlitRotated(&dst->m, &src->m, x, y, angle, xs, ys, trans, 0, nullptr);
    Model(d, s, x, y, angle, xs, ys, trans, nullptr, st);
    ASSERT_EQ(Read(dst->m, d).dots, d.dots)
        << "rep " << rep << " ct " << ct << " mode " << st.mode << " angle " << angle << " scale " << xs << "," << ys;
  }
}

}  // namespace
