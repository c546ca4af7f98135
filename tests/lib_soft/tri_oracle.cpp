/*
 * Works out, dot by dot, what drawing a flat or textured triangle leaves in an image, as a plain
 * reference to compare a renderer with. Build turns the three corners into left and right edges
 * and texture steps in fixed point with 18 fraction bits. Coverage lists the dots between those
 * edges; DrawTriangle walks the same rows, clips them, finds the texel of each dot and hands it to
 * TexDot, or to FlatDot when there is no source. Both mix channel by channel and share the
 * saturating add and subtract. Nothing is kept between calls, as the draw settings arrive in an
 * oracle::State.
 */
#include "tests/lib_soft/tri_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tri_oracle {
namespace {

// Rounds toward minus infinity, as an arithmetic right shift does, where the plain division rounds
// toward zero: -5 over 256 gives -1, not 0. The mixes need this when the colour is darker than the
// dot.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
// Reads the low 14 bits as a signed number from -8192 to 8191 and ignores the rest: 0x3FFF gives
// -1 and 8192 gives -8192.
int64_t Sext14(int v) { return static_cast<int64_t>(static_cast<uint32_t>(v) & 0x3FFF) - ((v & 0x2000) ? 0x4000 : 0); }
int64_t Trunc18(int64_t v) { return v / 262144; }  // toward zero
// Values beyond 32 bits and NaN give INT32_MIN. The lower bound is one below the smallest integer
// because the fraction is cut off: -2147483648.5 still fits.
int32_t DToI(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// A triangle ready to walk. When ok is false it has no area and the other fields mean nothing. The
// row counts of the segments on each side add up to rows.
struct Geo {
  bool ok = false;
  int64_t firstRow = 0, rows = 0;
  // Per edge: up to two segments {x0, step, rows}.
  struct Seg {
    int64_t x0, step, rows;
  };
  std::vector<Seg> left, right;
  int64_t xL = 0, yL = 0, UL = 0, VL = 0;
  int32_t dUdx = 0, dUdy = 0, dVdx = 0, dVdy = 0;

  // X of an edge on row r (0 = first row), from the segment that holds it.
  static int64_t EdgeX(const std::vector<Seg>& e, int64_t r) {
    for (const Seg& s : e) {
      if (r < s.rows) return s.x0 + r * s.step;
      r -= s.rows;
    }
    return 0;
  }
};

Geo Build(const Vtx v[3]) {
  Geo g;
  int64_t x[3], y[3], u[3], w[3], X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = Sext14(v[i].x), y[i] = Sext14(v[i].y), u[i] = Sext14(v[i].u), w[i] = Sext14(v[i].v);
    // Corners sit at the middle of their dot, hence the added half, 131072.
    X[i] = x[i] * 262144 + 131072;
    Y[i] = y[i] * 262144 + 131072;
  }
  // Stable order by X for the reference vertex, by Y for the edges (the
  // exchange sort of three keeps equal keys in their first order).
  int bx[3] = {0, 1, 2}, by[3] = {0, 1, 2};
  std::stable_sort(bx, bx + 3, [&](int a, int b) { return X[a] < X[b]; });
  std::stable_sort(by, by + 3, [&](int a, int b) { return Y[a] < Y[b]; });
  const int L = bx[0], P = bx[1], Q = bx[2];
  const int64_t dx1 = x[P] - x[L], dy1 = y[P] - y[L], du1 = u[P] - u[L], dv1 = w[P] - w[L];
  const int64_t dx2 = x[Q] - x[L], dy2 = y[Q] - y[L], du2 = u[Q] - u[L], dv2 = w[Q] - w[L];
  const int64_t det = dx2 * dy1 - dx1 * dy2;
  // Twice the signed area; 0 means that the corners lie on one line or coincide. Leaving here also
  // protects the divisions below.
  if (det == 0) return g;
  const double dd = static_cast<double>(det);
  // Texels per dot along x and y, solved from the two sides that meet at the leftmost corner. For
  // corners (8, 9), (12, 9), (12, 11) with u of 4, 0, 0, det is -8 and dUdx is 8 * 262144 / -8, so
  // u falls by one texel per dot.
  g.dUdx = DToI(static_cast<double>(dy1 * du2 - dy2 * du1) * 262144.0 / dd);
  g.dUdy = DToI(static_cast<double>(du1 * dx2 - du2 * dx1) * 262144.0 / dd);
  g.dVdx = DToI(static_cast<double>(dv2 * dy1 - dv1 * dy2) * 262144.0 / dd);
  g.dVdy = DToI(static_cast<double>(dv1 * dx2 - dv2 * dx1) * 262144.0 / dd);
  // The corner from which each dot's texture coordinates are counted. The cut is toward zero, so a
  // corner at -1, held as -131072, counts from dot 0.
  g.xL = Trunc18(X[L]);
  g.yL = Trunc18(Y[L]);
  g.UL = u[L] * 262144;
  g.VL = w[L] * 262144;
  const int T = by[0], M = by[1], B = by[2];
  // One straight piece of an edge, its step per row cut toward zero. The ends must lie on
  // different rows or the division fails; each case below passes only such pairs.
  auto seg = [](int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
    Geo::Seg s;
    s.x0 = xa;
    s.rows = Trunc18(yb - ya);
    s.step = (xb - xa) / s.rows;
    return s;
  };
  // The middle corner lies strictly between the other two, so one side has two pieces. Dots moved
  // per row decide which: if the long edge runs further right than the edge to the middle corner,
  // that corner is on the left. Equal slopes would mean no area and were sorted out above.
  if (y[T] != y[M] && y[M] != y[B]) {
    const double sM = static_cast<double>(X[M] - X[T]) / (static_cast<double>(Y[M] - Y[T]) / 262144.0);
    const double sB = static_cast<double>(X[B] - X[T]) / (static_cast<double>(Y[B] - Y[T]) / 262144.0);
    if (sB > sM) {
      g.left = {seg(X[T], Y[T], X[M], Y[M]), seg(X[M], Y[M], X[B], Y[B])};
      g.right = {seg(X[T], Y[T], X[B], Y[B])};
    } else {
      g.left = {seg(X[T], Y[T], X[B], Y[B])};
      // The lower piece on the right starts one unit, 1/262144 of a dot, past its corner, unlike
      // the one on the left. Where an edge falls just short of a dot boundary, this decides
      // whether the next dot is covered.
      g.right = {seg(X[T], Y[T], X[M], Y[M]), seg(X[M] + 1, Y[M], X[B], Y[B])};
    }
  } else if (y[T] != y[M]) {
    // The two lower corners share a row, so each side is a single piece and only their order in x
    // has to be settled. The last case does the same for two upper corners.
    const bool bRight = X[B] >= X[M];
    g.left = {seg(X[T], Y[T], bRight ? X[M] : X[B], Y[M])};
    g.right = {seg(X[T], Y[T], bRight ? X[B] : X[M], Y[M])};
  } else {
    const bool mRight = X[M] >= X[T];
    g.left = {seg(mRight ? X[T] : X[M], Y[T], X[B], Y[B])};
    g.right = {seg(mRight ? X[M] : X[T], Y[T], X[B], Y[B])};
  }
  g.firstRow = Trunc18(Y[T]);
  // The row of the lowest corner is not drawn: corners at y 9 and 11 cover rows 9 and 10.
  g.rows = y[B] - y[T];
  g.ok = true;
  return g;
}

// ---------------------------------------------------------------- channels
// Channel i of a colour: 0 blue, 1 green, 2 red.
struct Layout {
  int shift[3];
  int width[3];
  int64_t max(int i) const { return (int64_t{1} << width[i]) - 1; }
};
const Layout kL32 = {{0, 8, 16}, {8, 8, 8}};
const Layout kL16 = {{0, 5, 11}, {5, 6, 5}};

int64_t Get(uint32_t c, const Layout& l, int i) { return (c >> l.shift[i]) & l.max(i); }
// The brightness has 8 bits per channel with blue lowest, whatever the depth of the image.
int64_t BrightByte(uint32_t bright, int i) { return (bright >> (8 * i)) & 255; }

// Saturating add of t to d, channel by channel as the packed add leaves it.
// Returns the colour bits; *top receives byte 3 (the carry out of red).
uint32_t AddChannels(uint32_t d, uint32_t t, int ct, uint32_t* top) {
  const Layout& l = ct == 1 ? kL32 : kL16;
  const int64_t tb = Get(t, l, 0), db = Get(d, l, 0), tg = Get(t, l, 1), dg = Get(d, l, 1), tr = Get(t, l, 2),
                dr = Get(d, l, 2);
  // Blue adds exactly. Green and red add without their lowest bits, which are then OR-ed in along
  // with the carry of the channel below. So green 3 + 5 gives 2 + 4 = 6, then 7 rather than 8, and
  // blue 200 + 100 saturates to 255 and sets green's lowest bit.
  int64_t B = std::min(l.max(0), tb + db);
  bool blueCarry = tb + db > l.max(0);
  int64_t g = (tg & ~int64_t{1}) + (dg & ~int64_t{1});
  bool greenOver = g > l.max(1);
  int64_t G;
  if (ct == 1)
    G = greenOver ? 255 : (g | (blueCarry ? 1 : 0) | ((tg | dg) & 1));
  else
    G = (greenOver ? 62 : g) | (blueCarry ? 1 : 0) | ((tg | dg) & 1);
  int64_t r = (tr & ~int64_t{1}) + (dr & ~int64_t{1});
  bool redOver = r > l.max(2);
  int64_t R = redOver ? l.max(2) : (r | (greenOver ? 1 : 0) | ((tr | dr) & 1));
  if (top) *top = redOver ? 1 : 0;
  return static_cast<uint32_t>(B << l.shift[0] | G << l.shift[1] | R << l.shift[2]);
}

// Saturating subtract of c from d, channel by channel (byte 3 becomes 0).
uint32_t SubChannels(uint32_t d, uint32_t c, int ct) {
  const Layout& l = ct == 1 ? kL32 : kL16;
  const int64_t cb = Get(c, l, 0), db = Get(d, l, 0), cg = Get(c, l, 1), dg = Get(d, l, 1), cr = Get(c, l, 2),
                dr = Get(d, l, 2);
  int64_t B = cb > db ? 0 : db - cb;
  // Green and red are subtracted at half precision and doubled, and their lowest bit shows whether
  // the channel below came through without a borrow. Subtracting 0 is therefore not neutral: green
  // 8 becomes 2 * 4 + 1 = 9 in a 32-bit dot.
  int64_t hg = (dg >> 1) - (cg >> 1);
  int64_t G = hg < 0 ? 0 : 2 * hg + ((ct == 1 && cb <= db) ? 1 : 0);
  int64_t hr = (dr >> 1) - (cr >> 1);
  int64_t R = hr < 0 ? 0 : 2 * hr + (hg >= 0 ? 1 : 0);
  return static_cast<uint32_t>(B << l.shift[0] | G << l.shift[1] | R << l.shift[2]);
}

// What stays the same for all dots of one draw. p is already clamped to 0 to 255, and bright is
// false when the brightness is full and would change nothing.
struct Ctx {
  const oracle::State& st;
  int ct;
  int64_t p;
  bool bright;
};

// factors: w (blend weight) and a (alpha), -1 when absent.
uint32_t TexDot(const Ctx& cx, int mode, uint32_t D, uint32_t colour, int64_t w, int64_t a, bool alphaKind) {
  const int ct = cx.ct;
  const Layout& l = ct == 1 ? kL32 : kL16;
  const int64_t p = cx.p;
  // K is the product of the factors present and cnt their number, so one division by 256 to the
  // power cnt settles them together. With w = 128 and a = 64, K is 8192 and a channel going from 0
  // toward 200 gets 200 * 8192 / 65536 = 25.
  int64_t K = 1;
  int cnt = 0;
  if (w >= 0) K *= w, ++cnt;
  if (a >= 0) K *= a, ++cnt;
  auto br = [&](int i, int64_t v) { return cx.bright ? oracle::Mul(BrightByte(cx.st.bright, i), v) : v; };
  auto mix = [&](int64_t d, int64_t c, int64_t k, int n) {
    return FloorDiv(d * (int64_t{1} << n) + (c - d) * k, int64_t{1} << n);
  };
  const uint32_t colourMask = ct == 1 ? 0xFFFFFFu : 0xFFFFu;
  int64_t out[3];
  uint32_t topOut = D & 0xFF000000u;  // 32-bit: byte 3 of the dot
  bool whole = false;
  uint32_t wholeValue = 0;
  switch (mode) {
    case 0:
      // With no factor and full brightness the texel is copied whole, so in 32-bit images its byte
      // 3 replaces the dot's. The channel mixes keep the dot's own byte 3.
      if (cnt == 0 && !cx.bright) {
        whole = true;
        wholeValue = ct == 1 ? colour : colour & 0xFFFF;
        break;
      }
      for (int i = 0; i < 3; ++i) {
        int64_t c = br(i, Get(colour, l, i)), d = Get(D, l, i);
        out[i] = cnt == 0 ? c : mix(d, c, K, 8 * cnt);
      }
      break;
    case 1:
    case 10:
      for (int i = 0; i < 3; ++i) {
        int64_t s = Get(colour, l, i);
        // The colour is inverted before the brightness is applied; FlatDot does it the other way
        // round.
        if (mode == 10) s = l.max(i) - s;
        int64_t c = br(i, s), d = Get(D, l, i);
        if (ct == 0 && cnt == 0)
          out[i] = d + oracle::Diff(p, c - d);
        else
          out[i] = mix(d, c, K * p, 8 * (cnt + 1));
      }
      break;
    case 2:
    case 3: {
      uint32_t t = 0;
      for (int i = 0; i < 3; ++i) {
        int64_t s = Get(colour, l, i), v;
        // A 32-bit dot multiplies all factors first and divides once. A 16-bit dot rounds down
        // after each stage, so the order of the stages is part of the result: 31 with alpha 100 is
        // already cut from 12.1 to 12 before brightness and p.
        if (ct == 1) {
          int64_t X = br(i, s);
          v = cnt == 0 ? oracle::Mul(p, X) : FloorDiv(X * K * p, int64_t{1} << (8 * (cnt + 1)));
        } else if (w < 0 && a < 0) {
          v = oracle::Mul(p, br(i, s));
        } else if (w < 0) {
          v = oracle::Mul(p, br(i, FloorDiv(s * a, 256)));  // alpha before bright
        } else if (a < 0) {
          v = oracle::Mul(p, FloorDiv(br(i, s) * w, 256));
        } else {
          v = oracle::Mul(p, FloorDiv(br(i, s) * a * w, 65536));
        }
        t |= static_cast<uint32_t>(v << l.shift[i]);
      }
      if (mode == 2) {
        // Byte 3 of the dot is replaced here, by the carry out of red after an add and by 0 after
        // a subtract.
        uint32_t top = 0;
        uint32_t r = AddChannels(D, t, ct, &top);
        return ct == 1 ? r | top << 24 : r;
      }
      return SubChannels(D, t, ct);
    }
    case 4:
      for (int i = 0; i < 3; ++i) {
        int64_t c = br(i, Get(colour, l, i)), d = Get(D, l, i);
        // The factors scale the product itself and do not mix it with the old dot, so a weight or
        // alpha of 0 gives black. White on white loses one step: 255 * 255 / 256 is 254. p plays
        // no part.
        out[i] = FloorDiv(c * d * K, int64_t{1} << (l.width[i] + 8 * cnt));
      }
      break;
    case 11:
      for (int i = 0; i < 3; ++i) {
        int64_t s = Get(colour, l, i), c = br(i, s), d = Get(D, l, i);
        int64_t m = FloorDiv(c * d, int64_t{1} << l.width[i]);
        // Three ways of rounding for one formula. The green case keeps five more fraction bits of
        // the product: s = 33, d = 31 with p and a at 255 gives 16, while the general mix cuts
        // 1023 / 64 to 15 first and ends at 15.
        if (ct == 0 && cnt == 0)
          out[i] = d + oracle::Diff(p, m - d);  // mix E
        else if (ct == 0 && w < 0 && a >= 0 && !cx.bright && i == 1)
          out[i] = FloorDiv((int64_t{1} << 21) * d + (FloorDiv(s * d, 2) - 32 * d) * p * a, int64_t{1} << 21);  // mix F
        else
          out[i] = mix(d, m, K * p, 8 * (cnt + 1));
      }
      break;
    default: return D;
  }
  (void)alphaKind;
  (void)colourMask;
  if (whole) return wholeValue;
  uint32_t r = 0;
  for (int i = 0; i < 3; ++i) r |= static_cast<uint32_t>(out[i]) << l.shift[i];
  return ct == 1 ? (r | topOut) : r;
}

uint32_t FlatDot(const Ctx& cx, int mode, uint32_t D, uint32_t color) {
  const int ct = cx.ct;
  const Layout& l = ct == 1 ? kL32 : kL16;
  const int64_t p = cx.p;
  int64_t F[3];
  // The brightness is multiplied in even when it is full, where TexDot would skip it.
  for (int i = 0; i < 3; ++i) F[i] = oracle::Mul(BrightByte(cx.st.bright, i), Get(color, l, i));
  uint32_t Fword = 0;
  for (int i = 0; i < 3; ++i) Fword |= static_cast<uint32_t>(F[i]) << l.shift[i];
  // Mode 0 writes byte 3 of the given colour into a 32-bit dot; the modes at the end of this
  // function keep the dot's own.
  if (ct == 1) Fword |= color & 0xFF000000u;
  int64_t out[3];
  switch (mode) {
    case 0: return Fword;
    case 2:
    case 3: {
      uint32_t P = 0;
      for (int i = 0; i < 3; ++i) P |= static_cast<uint32_t>(oracle::Mul(p, F[i])) << l.shift[i];
      if (mode == 2) {
        uint32_t top = 0;
        uint32_t r = AddChannels(D, P, ct, &top);
        return ct == 1 ? r | top << 24 : r;
      }
      return SubChannels(D, P, ct);
    }
    default:
      for (int i = 0; i < 3; ++i) {
        int64_t d = Get(D, l, i), c = F[i];
        int64_t target = c;
        if (mode == 10) target = l.max(i) - c;
        // The product is the final value here, so p is left out, as in TexDot.
        if (mode == 4) {
          out[i] = FloorDiv(c * d, int64_t{1} << l.width[i]);
          continue;
        }
        if (mode == 11) target = FloorDiv(c * d, int64_t{1} << l.width[i]);
        if (ct == 1)
          out[i] = FloorDiv((target - d) * p + d * 256, 256);
        else
          out[i] = d + oracle::Diff(p, target - d);
      }
  }
  uint32_t r = 0;
  for (int i = 0; i < 3; ++i) r |= static_cast<uint32_t>(out[i]) << l.shift[i];
  return ct == 1 ? (r | (D & 0xFF000000u)) : r;
}

}  // namespace

// Lists the dots row by row from the top, without clipping, so coordinates may be negative. Both
// edge dots belong to a row, and a row whose left edge lies past its right one adds nothing.
std::vector<std::pair<int, int>> Coverage(const Vtx v[3]) {
  std::vector<std::pair<int, int>> dots;
  Geo g = Build(v);
  if (!g.ok) return dots;
  for (int64_t r = 0; r < g.rows; ++r) {
    const int64_t y = g.firstRow + r;
    const int64_t x0 = Trunc18(Geo::EdgeX(g.left, r)), x1 = Trunc18(Geo::EdgeX(g.right, r));
    for (int64_t x = x0; x <= x1; ++x) dots.emplace_back(static_cast<int>(x), static_cast<int>(y));
  }
  return dots;
}

void DrawTriangle(oracle::Img& dst, const oracle::Img* src, const Vtx v[3], int transFlag, const oracle::Img* blend,
                  uint32_t color, const oracle::State& st) {
  // The trans flag counts only if the source itself has transparency turned on.
  if (src && !src->useTrans) transFlag = 0;
  if (src && src->colorType != dst.colorType) return;
  if (dst.palette || dst.alpha) return;
  const int ct = dst.colorType;
  if (ct != 0 && ct != 1) return;
  if (src && blend && (blend->width < src->width || blend->height < src->height)) return;
  const int64_t p = std::clamp(st.param, 0, 255);
  int mode = st.mode;
  if (!(mode >= 0 && mode <= 4) && mode != 10 && mode != 11) return;
  if (mode == 1 && p == 255) mode = 0;
  if ((mode == 1 || mode == 2) && p == 0) return;
  // A palette source goes on even with p = 0, which is visible: SubChannels alters the low bits of
  // green and red and clears byte 3 even when there is nothing to subtract.
  if (mode == 3 && p == 0 && !(src && src->palette)) return;
  Geo g = Build(v);
  if (!g.ok) return;
  const int left = std::max(st.area.left, 0), top = std::max(st.area.top, 0);
  const int right = std::min(st.area.right, dst.width), bottom = std::min(st.area.bottom, dst.height);
  const Ctx cx{st, ct, p, (st.bright & 0xFFFFFF) != 0xFFFFFF};
  for (int64_t r = 0; r < g.rows; ++r) {
    const int64_t y = g.firstRow + r;
    if (y < top || y >= bottom) continue;
    const int64_t x0 = Trunc18(Geo::EdgeX(g.left, r)), x1 = Trunc18(Geo::EdgeX(g.right, r));
    // Clipping only skips dots. The texture coordinates are computed from x and y themselves, so a
    // cut row shows the same texels as a whole one.
    for (int64_t x = std::max<int64_t>(x0, left); x <= x1 && x < right; ++x) {
      uint32_t& D = dst.at(static_cast<int>(x), static_cast<int>(y));
      if (!src) {
        D = FlatDot(cx, mode, D, color);
        continue;
      }
      // Texture coordinates of this dot, wrapping at 32 bits.
      const uint32_t u = static_cast<uint32_t>((x - g.xL) * g.dUdx + (y - g.yL) * g.dUdy + g.UL);
      const uint32_t vv = static_cast<uint32_t>((x - g.xL) * g.dVdx + (y - g.yL) * g.dVdy + g.VL);
      const uint32_t limU = static_cast<uint32_t>(src->width) << 18, limV = static_cast<uint32_t>(src->height) << 18;
      if (!(u < limU && vv < limV)) continue;
      const int col = static_cast<int>(u >> 18), row = static_cast<int>(vv >> 18);
      uint32_t texel = src->at(col, row), colour;
      int64_t a = -1;
      if (src->palette) {
        if (transFlag && texel == src->transColor) continue;
        colour = src->pal[texel];
      } else if (!src->alpha) {
        colour = texel;
        if (transFlag && texel == src->transColor) continue;
      } else {
        a = ct == 1 ? texel >> 24 : (texel >> 16) & 255;
        colour = ct == 1 ? texel : texel & 0xFFFF;
        if (transFlag) {
          // Only these modes pass over alpha 0. Mode 4 has to go on, as it turns such a dot black.
          const bool skipsZero = mode <= 3 || (mode == 10 && ct == 0);
          if (a == 0 && skipsZero) continue;
          // Dropping the factor makes the texel fully opaque. Kept at 255, a mix from 0 toward 255
          // would stop at 255 * 255 / 256 = 254.
          if (a == 255) a = -1;
        }
      }
      // The weight is read at the texel's position, so the blend image is stretched over the
      // triangle together with the source.
      const int64_t w =
          blend ? oracle::Ramp(st.borderParam, st.borderRange, static_cast<int>(blend->at(col, row) & 255)) : -1;
      D = TexDot(cx, mode, D, colour, w, a, src->alpha && !src->palette);
    }
  }
}

}  // namespace tri_oracle
