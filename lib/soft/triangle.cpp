// Software triangles: entry checks, set-up (vertex sort, texture gradients,
// edges) and the flat-colour loops. The textured loops are in
// triangle32.cpp and triangle16.cpp.
#include <algorithm>
#include <utility>

#include "lib/base/math.h"
#include "lib/soft/triangle_impl.h"

namespace DaDor {
namespace soft {

namespace {

// The low 14 bits of a vertex field as a signed value (bit 13 the sign).
inline int32_t SignExtend14(int32_t v) { return static_cast<int32_t>(U32(v) << 18) >> 18; }

}  // namespace

// Turns three vertices into what the row walk needs: texture gradients with their reference point,
// and a left and a right side of one or two edge segments each. Returns false for a triangle
// without area, and s may then be partly filled. Clip, image and pitch are left to the caller.
bool TriSetup(const MEMIMGVERTEX* vert, TriScan& s) {
  int64_t X[3], Y[3];
  int32_t xs[3], ys[3], us[3], vs[3];
  for (int i = 0; i < 3; ++i) {
    xs[i] = SignExtend14(vert[i].x);
    ys[i] = SignExtend14(vert[i].y);
    us[i] = SignExtend14(vert[i].u);
    vs[i] = SignExtend14(vert[i].v);
    // Positions carry 18 fraction bits, and the added 0x20000 is half a dot: x = 5 becomes 5.5 *
    // 262144 = 1441792. Fields span -8192..8191, so differences between two positions can exceed
    // 32 bits, hence int64_t.
    X[i] = static_cast<int64_t>(xs[i]) * 262144 + 0x20000;
    Y[i] = static_cast<int64_t>(ys[i]) * 262144 + 0x20000;
  }
  // Indices are sorted, not vertices, because the two orders are used independently: ox picks the
  // gradient reference, oy builds the edges.
  int ox[3] = {0, 1, 2}, oy[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j) {
      if (X[ox[i]] > X[ox[j]]) std::swap(ox[i], ox[j]);
      if (Y[oy[i]] > Y[oy[j]]) std::swap(oy[i], oy[j]);
    }
  // Texture gradients from the reference vertex L (the leftmost).
  const int L = ox[0], P = ox[1], Q = ox[2];
  const int64_t dx1 = xs[P] - xs[L], dy1 = ys[P] - ys[L], du1 = us[P] - us[L], dv1 = vs[P] - vs[L];
  const int64_t dx2 = xs[Q] - xs[L], dy2 = ys[Q] - ys[L], du2 = us[Q] - us[L], dv2 = vs[Q] - vs[L];
  // Equal products mean det would be 0, so this must come before the divisions. It also refuses
  // repeated vertices and three vertices on one row, which the flat-top case below counts on.
  if (dx2 * dy1 == dx1 * dy2) return false;  // collinear
  const double det = static_cast<double>(dx2 * dy1 - dx1 * dy2);
  // Solves the two edge equations for the change in u and v per dot, with 18 fraction bits. For
  // (0, 0), (10, 0), (0, 10) with u, v equal to x, y, det is 100 and dUdx = 100 * 262144 / 100 =
  // 262144, one texel per dot, while dUdy is 0.
  s.dUdx = Math_DoubleToInt(static_cast<double>(dy1 * du2 - dy2 * du1) * 262144.0 / det);
  s.dUdy = Math_DoubleToInt(static_cast<double>(du1 * dx2 - du2 * dx1) * 262144.0 / det);
  s.dVdx = Math_DoubleToInt(static_cast<double>(dv2 * dy1 - dv1 * dy2) * 262144.0 / det);
  s.dVdy = Math_DoubleToInt(static_cast<double>(dv1 * dx2 - dv2 * dx1) * 262144.0 / det);
  s.xL = static_cast<int32_t>(TriInt(X[L]));
  s.yL = static_cast<int32_t>(TriInt(Y[L]));
  // 14 integer bits and 18 fraction bits fill the 32-bit word exactly, so a negative coordinate
  // wraps to a large unsigned value: u = -1 is stored as 0xFFFC0000.
  s.UL = U32(us[L]) << 18;
  s.VL = U32(vs[L]) << 18;

  // Edges, by rows.
  const int T = oy[0], M = oy[1], B = oy[2];
  // The step is the change in x per row. A segment with no rows gets step 0 instead of a division
  // by zero, and is refused after the edges are chosen.
  auto seg = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    TriScan::Seg g;
    g.x0 = x0;
    g.rows = TriInt(y1 - y0);
    g.step = g.rows > 0 ? (x1 - x0) / g.rows : 0;
    return g;
  };
  if (Y[T] != Y[M] && Y[M] != Y[B]) {
    const double sM = static_cast<double>(X[M] - X[T]) / (static_cast<double>(Y[M] - Y[T]) / 262144.0);
    const double sB = static_cast<double>(X[B] - X[T]) / (static_cast<double>(Y[B] - Y[T]) / 262144.0);
    // Both slopes start at the top vertex, so the smaller one lies further left. With T (10, 0), M
    // (0, 5), B (10, 10), sM is negative and sB is 0: the middle vertex is on the left, and that
    // side takes the two segments.
    if (sB > sM) {
      s.left[0] = seg(X[T], Y[T], X[M], Y[M]);
      s.left[1] = seg(X[M], Y[M], X[B], Y[B]);
      s.nLeft = 2;
      s.right[0] = seg(X[T], Y[T], X[B], Y[B]);
      s.nRight = 1;
    } else {
      s.left[0] = seg(X[T], Y[T], X[B], Y[B]);
      s.nLeft = 1;
      s.right[0] = seg(X[T], Y[T], X[M], Y[M]);
      s.right[1] = seg(X[M] + 1, Y[M], X[B], Y[B]);
      s.nRight = 2;
    }
  } else if (Y[T] != Y[M]) {  // flat bottom
    // M and B share a row, so the sort by y says nothing about which is further left; x decides,
    // keeping the left side left of the right one.
    const bool bRight = X[B] >= X[M];
    s.left[0] = seg(X[T], Y[T], bRight ? X[M] : X[B], Y[M]);
    s.right[0] = seg(X[T], Y[T], bRight ? X[B] : X[M], Y[M]);
    s.nLeft = s.nRight = 1;
  } else {  // flat top (all three on one row was refused above)
    const bool mRight = X[M] >= X[T];
    s.left[0] = seg(mRight ? X[T] : X[M], Y[T], X[B], Y[B]);
    s.right[0] = seg(mRight ? X[M] : X[T], Y[T], X[B], Y[B]);
    s.nLeft = s.nRight = 1;
  }
  for (int i = 0; i < s.nLeft; ++i)
    if (s.left[i].rows <= 0) return false;
  for (int i = 0; i < s.nRight; ++i)
    if (s.right[i].rows <= 0) return false;
  s.y0 = TriInt(Y[T]);
  return true;
}

namespace {

// The blend mode and dot size are template parameters, so neither is tested per dot. The two
// unnamed span arguments are not needed for a flat colour.
template <int CT, DrawBlend MODE>
void TriFlat(const TriScan& s, const Flat32& f32, const Flat16& f16, const Rows& rw) {
  if constexpr (CT == 1) {
    TriWalk<4>(s, [&](uint8_t* d, int32_t, int32_t, int32_t n) {
      for (; n > 0; --n, d += 4) FlatDot32<MODE>(d, f32, rw);
    });
  } else {
    TriWalk<2>(s, [&](uint8_t* d, int32_t, int32_t, int32_t n) {
      for (; n > 0; --n, d += 2) FlatDot16<MODE>(d, f16, rw);
    });
  }
}

// Maps the run-time mode to its compiled loop; a mode without a case draws nothing.
template <int CT>
void TriFlatMode(const TriScan& s, DrawBlend mode, const Flat32& f32, const Flat16& f16, const Rows& rw) {
  switch (mode) {
    case DrawBlend::None: TriFlat<CT, DrawBlend::None>(s, f32, f16, rw); break;
    case DrawBlend::Alpha: TriFlat<CT, DrawBlend::Alpha>(s, f32, f16, rw); break;
    case DrawBlend::Add: TriFlat<CT, DrawBlend::Add>(s, f32, f16, rw); break;
    case DrawBlend::Subtract: TriFlat<CT, DrawBlend::Subtract>(s, f32, f16, rw); break;
    case DrawBlend::Multiply: TriFlat<CT, DrawBlend::Multiply>(s, f32, f16, rw); break;
    case DrawBlend::InvertedAlpha: TriFlat<CT, DrawBlend::InvertedAlpha>(s, f32, f16, rw); break;
    case DrawBlend::MultiplyAlpha: TriFlat<CT, DrawBlend::MultiplyAlpha>(s, f32, f16, rw); break;
    default: break;
  }
}

// The flat colour of a triangle goes through the bright rows of the
// multiply table (floor(c * b / 255)), unlike boxes, circles and lines.
void PrepareTriFlat(uint32_t color, int ct, DrawBlend mode, const Rows& rw, Flat32& f32, Flat16& f16) {
  if (ct == 0) {
    color &= 0xFFFFu;  // an RGB565 colour; higher bits would index past the rows
    uint32_t r = static_cast<uint32_t>(rw.mulR[R5(color)]), g = static_cast<uint32_t>(rw.mulG[G6(color)]),
             b = static_cast<uint32_t>(rw.mulB[B5(color)]);
    // Pack the colour before the inversion below: f16.colour keeps the upright channels, while cr,
    // cg, cb and scaled take the inverted ones. A red of 31 stays 31 in colour but becomes 0 in
    // cr.
    f16.colour = Pack16(r, g, b);
    if (mode == DrawBlend::InvertedAlpha) r = 31 - r, g = 63 - g, b = 31 - b;
    f16.cr = r, f16.cg = g, f16.cb = b;
    f16.scaled =
        Pack16(static_cast<uint32_t>(rw.mulP[r]), static_cast<uint32_t>(rw.mulP[g]), static_cast<uint32_t>(rw.mulP[b]));
  } else {
    uint32_t r = static_cast<uint32_t>(rw.mulR[Ch(color, 16)]), g = static_cast<uint32_t>(rw.mulG[Ch(color, 8)]),
             b = static_cast<uint32_t>(rw.mulB[Ch(color, 0)]);
    f32.colour = Pack32(color, r, g, b);
    if (mode == DrawBlend::InvertedAlpha) r = 255 - r, g = 255 - g, b = 255 - b;
    f32.cr = r, f32.cg = g, f32.cb = b;
    // Scaling by the blend parameter happens once per triangle here, not once per dot.
    f32.scaled = static_cast<uint32_t>(rw.mulP[r]) << 16 | static_cast<uint32_t>(rw.mulP[g]) << 8 |
                 static_cast<uint32_t>(rw.mulP[b]);
  }
}

}  // namespace
}  // namespace soft

// Runs the same set-up and row walk as the draw, so coverage is decided by the same code. It reads
// neither the draw area nor any image. On false, col and row are left untouched; either may be
// null.
bool MemImg_TriangleTexelAt(const MEMIMGVERTEX* vertex, int width, int height, int x, int y, int32_t* col,
                            int32_t* row) {
  using namespace soft;
  if (!vertex || width <= 0 || height <= 0) return false;
  TriScan s;
  if (!TriSetup(vertex, s)) return false;
  // A clip of exactly one dot: the callback runs only if the triangle covers (x, y).
  s.clip = MemImgRect{x, y, x + 1, y + 1};
  bool covered = false;
  TriRows(s, [&](int32_t, int32_t, int32_t) { covered = true; });
  if (!covered) return false;
  // u and v as the span loop steps them (triangle_span.h).
  const uint32_t u = U32Add(U32Add(U32Mul(U32(static_cast<int64_t>(x) - s.xL), U32(s.dUdx)),
                                   U32Mul(U32(static_cast<int64_t>(y) - s.yL), U32(s.dUdy))),
                            s.UL);
  const uint32_t v = U32Add(U32Add(U32Mul(U32(static_cast<int64_t>(x) - s.xL), U32(s.dVdx)),
                                   U32Mul(U32(static_cast<int64_t>(y) - s.yL), U32(s.dVdy))),
                            s.VL);
  // One unsigned comparison rejects both ends. For width 64 the limit is 0x1000000, and a u of -1,
  // held as 0xFFFC0000, fails it as well.
  if (u >= U32(width) << 18 || v >= U32(height) << 18) return false;
  if (col) *col = static_cast<int32_t>(u >> 18);
  if (row) *row = static_cast<int32_t>(v >> 18);
  return true;
}

// Checks the images, sets up and clips the triangle, then reads the blend state and picks a loop.
// A null src selects the flat colour, and blendImage is then ignored; with a src, color is unused.
void MemImg_DrawTriangle(MEMIMG* dst, const MEMIMG* src, const MEMIMGVERTEX* vertex, int transFlag,
                         const MEMIMG* blendImage, uint32_t color) {
  using namespace soft;
  if (!vertex || !MemImg_IsValid(dst)) return;
  const MEMIMGBASE* db = dst->base;
  const MEMIMGBASE* sb = nullptr;
  if (src) {
    if (!MemImg_IsValid(src)) return;
    sb = src->base;
    if (!sb->useTrans) transFlag = 0;
    // No colour conversion takes place, so both images must have the same colour type.
    if (sb->colorType != db->colorType) return;
  }
  if (db->paletteFlag || db->alphaFlag) return;
  const int ct = db->colorType;
  if (ct != 0 && ct != 1) return;
  if (src && blendImage) {
    // Entries are read at texel coordinates: a smaller blend image would be
    // read past its end.
    if (!MemImg_IsValid(blendImage) || blendImage->width < src->width || blendImage->height < src->height) return;
  }

  TriScan s;
  if (!TriSetup(vertex, s)) return;
  // The draw area is the caller's to keep inside the image; never write
  // outside the image even when it does not.
  s.clip = MemImgDrawArea;
  MemImg_ClipRect(&s.clip, MemImgRect{0, 0, dst->width, dst->height});
  if (s.clip.right <= s.clip.left || s.clip.bottom <= s.clip.top) return;
  s.image = dst->image;
  s.pitch = db->pitch;

  const uint32_t mode = static_cast<uint32_t>(MemImgBlendMode);
  if (!ModeDraws(mode)) return;
  const Rows rw = Rows::FromState();
  const int p = rw.p;
  DrawBlend m = static_cast<DrawBlend>(mode);
  // Full-strength alpha leaves nothing of the target, so the plain loop replaces it. At p = 0,
  // Alpha and Add would change nothing and return early; the multiply and inverted modes still
  // run.
  if (m == DrawBlend::Alpha && p == 255) m = DrawBlend::None;
  if ((m == DrawBlend::Alpha || m == DrawBlend::Add) && p == 0) return;
  const bool palette = sb && sb->paletteFlag;
  if (m == DrawBlend::Subtract && p == 0 && !palette) return;  // palette sources still run their loops

  if (!src) {
    Flat32 f32{};
    Flat16 f16{};
    PrepareTriFlat(color, ct, m, rw, f32, f16);
    if (ct == 1)
      TriFlatMode<1>(s, m, f32, f16, rw);
    else
      TriFlatMode<0>(s, m, f32, f16, rw);
    return;
  }

  TexCtx c;
  c.src = src->image;
  c.srcPitch = sb->pitch;
  // Limits use the same 18-bit fraction as u and v, so they compare directly with the stepped
  // coordinates.
  c.limU = U32(src->width) << 18;
  c.limV = U32(src->height) << 18;
  c.transColor = sb->transColor;
  c.palette = static_cast<const uint8_t*>(sb->palette);
  if (blendImage) {
    c.blend = blendImage->image;
    c.blendPitch = blendImage->base->pitch;
  }
  c.rows = rw;
  // The palette flag takes precedence over the alpha flag when a source has both.
  const SrcKind kind = palette ? SrcKind::Palette : sb->alphaFlag ? SrcKind::DirectAlpha : SrcKind::Direct;
  if (kind == SrcKind::Palette && !c.palette) return;
  const bool bright = MemImg_BrightIsOn();
  if (ct == 1)
    TriTextured32(s, c, kind, m, blendImage != nullptr, bright, transFlag != 0);
  else
    TriTextured16(s, c, kind, m, blendImage != nullptr, bright, transFlag != 0);
}

}  // namespace DaDor
