// Rotated and scaled blit: the destination box around the turned picture is
// walked with 14.18 source coordinates, two additions a dot; the per-dot
// source and blend steps are those of the blit lattice.
#include "lib/soft/rotate.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

#include "lib/base/math.h"
#include "lib/soft/blit_common.h"
#include "lib/soft/lattice_impl.h"
#include "lib/soft/triangle.h"

namespace DaDor {
namespace {

using namespace soft;

struct RotWalk {
  uint8_t* dst = nullptr;  // dot (L, T)
  ptrdiff_t pitch = 0;
  int rows = 0, dots = 0;
  uint32_t u = 0, v = 0;                   // at (L, T)
  uint32_t du = 0, dv = 0;                 // per dot
  uint32_t duLine = 0, dvLine = 0;         // per line
  uint64_t limU = 0, limV = 0;             // width and height in 14.18, unsigned
  const uint8_t* const* lines = nullptr;   // source line addresses
  const uint8_t* const* blines = nullptr;  // blend-image line addresses (source lines)
};

// floor(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Narrows [lo, hi) to the dots i where 0 <= a + i * b < lim (whole
// numbers, no wrap).
inline void Narrow(int64_t a, int64_t b, int64_t lim, int64_t& lo, int64_t& hi) {
  if (b == 0) {
    if (a < 0 || a >= lim) hi = lo;
    return;
  }
  if (b > 0) {
    lo = std::max(lo, a >= 0 ? int64_t{0} : FloorDiv(-a + b - 1, b));  // first i with a + i b >= 0
    hi = std::min(hi, FloorDiv(lim - 1 - a, b) + 1);                   // past the last i with a + i b <= lim - 1
  } else {
    const int64_t nb = -b;
    hi = std::min(hi, FloorDiv(a, nb) + 1);        // past the last i with a - i nb >= 0
    lo = std::max(lo, FloorDiv(a - lim, nb) + 1);  // first i with a - i nb < lim
  }
}

// The dots [first, last) of a row whose 14.18 coordinates fall inside the
// source: the dots the per-dot test would pass. The coordinates wrap at
// 2^32; the span is exact when neither walk leaves the signed 32-bit range
// along the row and both limits are at most 2^31 (otherwise false: test
// every dot).
inline bool RowSpan(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int dots, uint64_t limU, uint64_t limV,
                    int& first, int& last) {
  const int64_t kTop = int64_t{1} << 31;
  if (dots <= 0) {
    first = last = 0;
    return true;
  }
  if (limU > static_cast<uint64_t>(kTop) || limV > static_cast<uint64_t>(kTop)) return false;
  const int64_t u0 = static_cast<int32_t>(u), v0 = static_cast<int32_t>(v);
  const int64_t su = static_cast<int32_t>(du), sv = static_cast<int32_t>(dv);
  const int64_t uEnd = u0 + su * (dots - 1), vEnd = v0 + sv * (dots - 1);
  if (uEnd < -kTop || uEnd >= kTop || vEnd < -kTop || vEnd >= kTop) return false;
  int64_t lo = 0, hi = dots;
  Narrow(u0, su, static_cast<int64_t>(limU), lo, hi);
  Narrow(v0, sv, static_cast<int64_t>(limV), lo, hi);
  if (hi < lo) hi = lo;
  first = static_cast<int>(lo);
  last = static_cast<int>(hi);
  return true;
}

template <int CT, SrcKind SK, int WORK, bool BL, bool BR, bool TR>
void RotRun(const RotWalk& w, const BlitJob& j) {
  using V = Variant<CT, SK, WORK, BL, BR, TR, false>;
  // Each row's span is found first; its source dots (and blend bytes) are
  // gathered into one row and drawn by the lattice's row kernel.
  static std::vector<uint8_t> gathered, gatheredBlend;  // main thread only, like all drawing
  gathered.resize(static_cast<size_t>(w.dots) * V::kSrcBytes + 16);
  if constexpr (BL) gatheredBlend.resize(static_cast<size_t>(w.dots) + 16);
  uint8_t* g = gathered.data();
  uint8_t* gb = BL ? gatheredBlend.data() : nullptr;
  uint8_t* drow = w.dst;
  uint32_t ur = w.u, vr = w.v;
  for (int r = 0; r < w.rows; ++r, drow += w.pitch, ur += w.duLine, vr += w.dvLine) {
    int first = 0, last = 0;
    if (!RowSpan(ur, vr, w.du, w.dv, w.dots, w.limU, w.limV, first, last)) {
      uint32_t u = ur, v = vr;
      uint8_t* d = drow;
      for (int i = 0; i < w.dots; ++i, d += V::kDstBytes, u += w.du, v += w.dv) {
        if (u >= w.limU || v >= w.limV) continue;
        const uint32_t col = u >> 18, row = v >> 18;
        const uint8_t* s = w.lines[row] + static_cast<ptrdiff_t>(col) * V::kSrcBytes;
        const uint8_t* b = BL ? w.blines[row] + col : nullptr;
        uint32_t c, W;
        int n;
        if (V::Prepare(s, b, j, c, W, n)) V::Draw(d, c, W, n, j.rows);
      }
      continue;
    }
    if (first >= last) continue;
    uint32_t u = ur + static_cast<uint32_t>(first) * w.du, v = vr + static_cast<uint32_t>(first) * w.dv;
    const int n = last - first;
    for (int i = 0; i < n; ++i, u += w.du, v += w.dv) {
      const uint32_t col = u >> 18, row = v >> 18;
      const uint8_t* s = w.lines[row] + static_cast<ptrdiff_t>(col) * V::kSrcBytes;
      if constexpr (V::kSrcBytes == 4)
        Store32(g + 4 * i, Load32(s));
      else if constexpr (V::kSrcBytes == 2)
        Store16(g + 2 * i, Load16(s));
      else
        g[i] = *s;
      if constexpr (BL) gb[i] = w.blines[row][col];
    }
    V::DrawGathered(drow + static_cast<ptrdiff_t>(first) * V::kDstBytes, g, gb, n, j);
  }
}

template <class F>
void Bool(bool v, F&& f) {
  if (v)
    f(std::true_type{});
  else
    f(std::false_type{});
}

template <int CT, SrcKind SK, int WORK>
void RotMode(const RotWalk& w, const BlitJob& j) {
  Bool(j.blend, [&](auto BL) {
    Bool(j.bright, [&](auto BR) {
      Bool(j.trans,
           [&](auto TR) { RotRun<CT, SK, WORK, decltype(BL)::value, decltype(BR)::value, decltype(TR)::value>(w, j); });
    });
  });
}

template <int CT, SrcKind SK>
void RotKind(const RotWalk& w, const BlitJob& j) {
  switch (j.work) {
    case BlendWork(DrawBlend::None): RotMode<CT, SK, BlendWork(DrawBlend::None)>(w, j); break;
    case BlendWork(DrawBlend::Alpha): RotMode<CT, SK, BlendWork(DrawBlend::Alpha)>(w, j); break;
    case BlendWork(DrawBlend::Add): RotMode<CT, SK, BlendWork(DrawBlend::Add)>(w, j); break;
    case BlendWork(DrawBlend::Subtract): RotMode<CT, SK, BlendWork(DrawBlend::Subtract)>(w, j); break;
    case BlendWork(DrawBlend::Multiply): RotMode<CT, SK, BlendWork(DrawBlend::Multiply)>(w, j); break;
    case BlendWork(DrawBlend::InvertedAlpha): RotMode<CT, SK, BlendWork(DrawBlend::InvertedAlpha)>(w, j); break;
    case BlendWork(DrawBlend::MultiplyAlpha): RotMode<CT, SK, BlendWork(DrawBlend::MultiplyAlpha)>(w, j); break;
    default: break;
  }
}

template <int CT>
void RotColorType(const RotWalk& w, const BlitJob& j) {
  switch (j.kind) {
    case SrcKind::Palette: RotKind<CT, SrcKind::Palette>(w, j); break;
    case SrcKind::Direct: RotKind<CT, SrcKind::Direct>(w, j); break;
    case SrcKind::DirectAlpha: RotKind<CT, SrcKind::DirectAlpha>(w, j); break;
  }
}

inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(U32(v)); }

// Where a turned picture lands: its four corners (14.18 target dots), the
// box of dots the walk visits (the corners' box with a margin, before any
// clip) and the 14.18 source coordinates at the box's top-left dot with
// their steps per dot and per line. Each dot's coordinates follow from the
// box's corner alone, so a draw under any area or into any target puts the
// same texel on a dot, and the question which texel a dot shows is answered
// by the same numbers.
struct RotFrame {
  int32_t TLx, TLy, TRx, TRy, BLx, BLy, BRx, BRy;
  MemImgRect box;
  uint32_t u, v;
  uint32_t du, dv;
  uint32_t duLine, dvLine;
};

RotFrame RotFrameOf(int32_t W, int32_t H, int x, int y, float angle, float xScale, float yScale) {
  RotFrame f{};
  float sf = 0.0f, cf = 0.0f;
  Math_SinCosF(angle, &sf, &cf);
  const int32_t S = Math_FloatToInt(sf * 262144.0f), C = Math_FloatToInt(cf * 262144.0f);
  const float hw = (static_cast<float>(W) * xScale) * 0.5f;
  const float hh = (static_cast<float>(H) * yScale) * 0.5f;
  const float cw = static_cast<float>(C) * hw, sw = static_cast<float>(S) * hw;
  const float ch = static_cast<float>(C) * hh, sh = static_cast<float>(S) * hh;
  const int32_t X0 = Wrap(int64_t{x} * 262144), Y0 = Wrap(int64_t{y} * 262144);
  auto add = [](int32_t a, int32_t b) { return static_cast<int32_t>(U32Add(U32(a), U32(b))); };
  auto sub = [](int32_t a, int32_t b) { return static_cast<int32_t>(U32Sub(U32(a), U32(b))); };
  f.TLx = add(X0, Math_FloatToInt(sh - cw)), f.TLy = sub(Y0, Math_FloatToInt(sw + ch));
  f.BLx = sub(X0, Math_FloatToInt(cw + sh)), f.BLy = add(Y0, Math_FloatToInt(ch - sw));
  f.BRx = add(X0, Math_FloatToInt(cw - sh)), f.BRy = add(Y0, Math_FloatToInt(sw + ch));
  f.TRx = add(X0, Math_FloatToInt(cw + sh)), f.TRy = add(Y0, Math_FloatToInt(sw - ch));

  const int32_t minX = std::min({f.TLx, f.BLx, f.BRx, f.TRx}), maxX = std::max({f.TLx, f.BLx, f.BRx, f.TRx});
  const int32_t minY = std::min({f.TLy, f.BLy, f.BRy, f.TRy}), maxY = std::max({f.TLy, f.BLy, f.BRy, f.TRy});
  f.box = MemImgRect{minX / 262144 - 2, minY / 262144 - 2, maxX / 262144 + 4, maxY / 262144 + 4};

  f.du = U32(Math_FloatToInt(static_cast<float>(C) / xScale));
  f.dv = U32(Math_FloatToInt(static_cast<float>(-S) / yScale));
  const uint32_t uHalf = U32Mul(U32(W / 2), 262144u), vHalf = U32Mul(U32(H / 2), 262144u);
  auto startU = [&](int32_t dx, int32_t dy) {
    const int32_t num = static_cast<int32_t>(U32Add(U32Mul(U32(dx), U32(C)), U32Mul(U32(dy), U32(S))));
    return U32Add(U32(Math_FloatToInt(static_cast<float>(num) / xScale)), uHalf);
  };
  auto startV = [&](int32_t dx, int32_t dy) {
    const int32_t num = static_cast<int32_t>(U32Sub(U32Mul(U32(dy), U32(C)), U32Mul(U32(dx), U32(S))));
    return U32Add(U32(Math_FloatToInt(static_cast<float>(num) / yScale)), vHalf);
  };
  const int32_t dx = Wrap(int64_t{f.box.left} - x), dyT = Wrap(int64_t{f.box.top} - y);
  const int32_t dyB = Wrap(int64_t{f.box.bottom} - y);
  f.u = startU(dx, dyT);
  f.v = startV(dx, dyT);
  const int32_t n = f.box.bottom - f.box.top;
  f.duLine = U32(static_cast<int32_t>(U32Sub(startU(dx, dyB), f.u)) / n);
  f.dvLine = U32(static_cast<int32_t>(U32Sub(startV(dx, dyB), f.v)) / n);
  return f;
}

// The frame's source coordinates at dot (x, y).
void RotFrameAt(const RotFrame& f, int x, int y, uint32_t* u, uint32_t* v) {
  const uint32_t i = U32(int64_t{x} - f.box.left), j = U32(int64_t{y} - f.box.top);
  *u = U32Add(U32Add(f.u, U32Mul(j, f.duLine)), U32Mul(i, f.du));
  *v = U32Add(U32Add(f.v, U32Mul(j, f.dvLine)), U32Mul(i, f.dv));
}

bool RotFrameFlat(const RotFrame& f) { return f.TLy == f.BLy && f.BLy == f.BRy && f.BRy == f.TRy; }

// The mirrored draw's quad (MemImg_DrawQuad's corners, whole dots).
std::array<int32_t, 8> RotFrameMirroredQuad(const RotFrame& f) {
  return {f.TRx / 262144, f.TRy / 262144, f.TLx / 262144, f.TLy / 262144,
          f.BRx / 262144, f.BRy / 262144, f.BLx / 262144, f.BLy / 262144};
}

// MemImg_DrawQuad's two triangles of a w x h source.
void QuadTriangles(const int32_t* corners, int32_t w, int32_t h, MEMIMGVERTEX (&t1)[3], MEMIMGVERTEX (&t2)[3]) {
  const MEMIMGVERTEX A{corners[0], corners[1], 0, 0}, Bv{corners[2], corners[3], w, 0},
      Cv{corners[4], corners[5], 0, h}, D{corners[6], corners[7], w, h};
  t1[0] = A, t1[1] = Bv, t1[2] = Cv;
  t2[0] = Bv, t2[1] = Cv, t2[2] = D;
}

}  // namespace

void MemImg_DrawQuad(MEMIMG* dst, const MEMIMG* src, const int32_t* corners, int transFlag, const MEMIMG* blendImage) {
  if (!corners || !MemImg_IsValid(dst) || !MemImg_IsValid(src)) return;
  int32_t minX = corners[0], maxX = corners[0], minY = corners[1], maxY = corners[1];
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, corners[2 * i]);
    maxX = std::max(maxX, corners[2 * i]);
    minY = std::min(minY, corners[2 * i + 1]);
    maxY = std::max(maxY, corners[2 * i + 1]);
  }
  // Only decides whether anything can show; each triangle clips itself.
  const int64_t left = int64_t{minX} - 2, top = int64_t{minY} - 2;
  const int64_t right = std::max(int64_t{maxX} + 4, left), bottom = std::max(int64_t{maxY} + 4, top);
  const MemImgRect& a = MemImgDrawArea;
  auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return v > hi ? hi : v < lo ? lo : v; };
  if (clamp(left, a.left, a.right) == clamp(right, a.left, a.right) ||
      clamp(top, a.top, a.bottom) == clamp(bottom, a.top, a.bottom))
    return;
  MEMIMGVERTEX t1[3], t2[3];
  QuadTriangles(corners, src->width, src->height, t1, t2);
  MemImg_DrawTriangle(dst, src, t1, transFlag, blendImage, 0);
  MemImg_DrawTriangle(dst, src, t2, transFlag, blendImage, 0);
}

bool MemImg_RotatedTexelAt(int width, int height, int x, int y, float angle, float xScale, float yScale, int turnFlag,
                           int px, int py, int32_t* col, int32_t* row) {
  if (width <= 0 || height <= 0) return false;
  const RotFrame f = RotFrameOf(width, height, x, y, angle, xScale, yScale);
  if (turnFlag) {
    const std::array<int32_t, 8> corners = RotFrameMirroredQuad(f);
    MEMIMGVERTEX t1[3], t2[3];
    QuadTriangles(corners.data(), width, height, t1, t2);
    // The second triangle is drawn over the first.
    return MemImg_TriangleTexelAt(t2, width, height, px, py, col, row) ||
           MemImg_TriangleTexelAt(t1, width, height, px, py, col, row);
  }
  if (RotFrameFlat(f)) return false;
  if (px < f.box.left || px >= f.box.right || py < f.box.top || py >= f.box.bottom) return false;
  uint32_t u = 0, v = 0;
  RotFrameAt(f, px, py, &u, &v);
  if (u >= (uint64_t(uint32_t(width)) << 18) || v >= (uint64_t(uint32_t(height)) << 18)) return false;
  if (col) *col = static_cast<int32_t>(u >> 18);
  if (row) *row = static_cast<int32_t>(v >> 18);
  return true;
}

void MemImg_BlitRotated(MEMIMG* dst, const MEMIMG* src, int x, int y, float angle, float xScale, float yScale,
                        int transFlag, int turnFlag, const MEMIMG* blendImage) {
  BlitJob job;
  if (!PrepareBlitPair(dst, src, transFlag, blendImage, job)) return;
  const int32_t W = src->width, H = src->height;
  if (W <= 0 || H <= 0) return;
  const RotFrame f = RotFrameOf(W, H, x, y, angle, xScale, yScale);

  if (turnFlag) {
    const std::array<int32_t, 8> corners = RotFrameMirroredQuad(f);
    MemImg_DrawQuad(dst, src, corners.data(), job.trans ? 1 : 0, blendImage);
    return;
  }

  if (RotFrameFlat(f)) return;  // no height
  MemImgRect box = f.box;
  MemImg_ClipRect(&box, MemImgDrawArea);
  // Never outside the image, whatever the draw area says.
  MemImg_ClipRect(&box, MemImgRect{0, 0, dst->width, dst->height});
  if (box.left == box.right || box.top == box.bottom) return;
  const int32_t n = box.bottom - box.top;

  // The blend work: modes 1 at p = 255 draw as mode 0; 1, 2 and 3 at p = 0
  // draw nothing. No fast forms: every dot follows the general kernels.
  const uint32_t mode = static_cast<uint32_t>(MemImgBlendMode);
  if (!ModeDraws(mode)) return;
  DrawBlend m = static_cast<DrawBlend>(mode);
  const int p = job.rows.p;
  if (m == DrawBlend::Alpha && p == 255) m = DrawBlend::None;
  if ((m == DrawBlend::Alpha || m == DrawBlend::Add || m == DrawBlend::Subtract) && p == 0) return;
  job.work = BlendWork(m);

  RotWalk w;
  w.pitch = dst->base->pitch;
  w.dst = dst->image + static_cast<ptrdiff_t>(box.top) * w.pitch +
          static_cast<ptrdiff_t>(box.left) * dst->base->bytesPerDot;
  w.rows = n;
  w.dots = box.right - box.left;
  RotFrameAt(f, box.left, box.top, &w.u, &w.v);
  w.du = f.du;
  w.dv = f.dv;
  w.duLine = f.duLine;
  w.dvLine = f.dvLine;
  w.limU = uint64_t(uint32_t(W)) << 18;
  w.limV = uint64_t(uint32_t(H)) << 18;
  // Line tables for the source's own lines (main thread only, like all
  // software drawing); the blend image is addressed for the same lines.
  static std::vector<const uint8_t*> lines, blines;
  lines.resize(static_cast<size_t>(H));
  for (int32_t i = 0; i < H; ++i)
    lines[static_cast<size_t>(i)] = src->image + static_cast<ptrdiff_t>(i) * src->base->pitch;
  w.lines = lines.data();
  if (blendImage) {
    blines.resize(static_cast<size_t>(H));
    for (int32_t i = 0; i < H; ++i)
      blines[static_cast<size_t>(i)] = blendImage->image + static_cast<ptrdiff_t>(i) * blendImage->base->pitch;
    w.blines = blines.data();
  }
  if (job.colorType == 1)
    RotColorType<1>(w, job);
  else
    RotColorType<0>(w, job);
}

}  // namespace DaDor
