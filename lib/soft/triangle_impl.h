// Internals of the software triangles: the set-up that turns three vertices
// into edges and texture gradients, the row walk, and the textured span
// lattice (one loop per colour type, source kind, blend mode, blend image,
// bright and trans flag). Included by the triangle*.cpp files only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/soft/blend.h"
#include "lib/soft/lattice.h"
#include "lib/soft/memimg.h"
#include "lib/soft/triangle.h"

namespace DaDor {
namespace soft {

// Integer part of a 14.18 value, truncated toward zero.
inline int64_t TriInt(int64_t fixed) { return fixed / 262144; }

// Positions are carried in 64 bits: a triangle spanning the whole 14-bit
// range would wrap 32-bit positions. Texture coordinates wrap at 32 bits
// (they are tested unsigned against the source size before any read).
struct TriScan {
  struct Seg {
    int64_t x0 = 0;    // start X, 14.18
    int64_t step = 0;  // X step per row, 14.18
    int64_t rows = 0;
  };
  Seg left[2], right[2];
  int nLeft = 1, nRight = 1;
  int64_t y0 = 0;  // first row (truncated Y of the top vertex)
  // Texture mapping: u at dot (x, y) = (x - xL) * dUdx + (y - yL) * dUdy + UL.
  int32_t xL = 0, yL = 0;
  uint32_t UL = 0, VL = 0;
  int32_t dUdx = 0, dUdy = 0, dVdx = 0, dVdy = 0;
  MemImgRect clip{};  // draw area cut to the destination
  uint8_t* image = nullptr;
  ptrdiff_t pitch = 0;
};

// Fills the edges and gradients; false when the triangle is degenerate.
bool TriSetup(const MEMIMGVERTEX* v, TriScan& s);

// Walks the rows of the triangle and calls span(x, y, n) for the clipped
// part of every row that has one (n >= 1 dots from column x): the dots the
// triangle covers, for the draw and for the question which dot it covers.
template <class Span>
inline void TriRows(const TriScan& s, Span&& span) {
  int li = 0, ri = 0;
  int64_t lx = s.left[0].x0, rx = s.right[0].x0;
  int64_t lrows = s.left[0].rows, rrows = s.right[0].rows;
  const MemImgRect& c = s.clip;
  for (int64_t y = s.y0;; ++y) {
    if (y >= c.bottom) return;  // every later row is lower still
    if (y >= c.top) {
      const int64_t x0 = TriInt(lx), x1 = TriInt(rx);
      const int64_t a = x0 > c.left ? x0 : c.left;
      const int64_t b = x1 < c.right - 1 ? x1 : c.right - 1;
      if (a <= b) span(static_cast<int32_t>(a), static_cast<int32_t>(y), static_cast<int32_t>(b - a + 1));
    }
    lx += s.left[li].step;
    rx += s.right[ri].step;
    --lrows;
    --rrows;
    // The row goes on counting across a change of segment: every row is
    // drawn once, also where the top vertex lies above row 0 and its row
    // was truncated toward zero.
    if (lrows == 0) {
      if (++li >= s.nLeft) return;
      lx = s.left[li].x0;
      lrows = s.left[li].rows;
    }
    if (rrows == 0) {
      if (++ri >= s.nRight) return;
      rx = s.right[ri].x0;
      rrows = s.right[ri].rows;
    }
  }
}

// The same walk with span(d, x, y, n), d the address of dot (x, y).
template <int BPD, class Span>
inline void TriWalk(const TriScan& s, Span&& span) {
  TriRows(s, [&](int32_t x, int32_t y, int32_t n) {
    span(s.image + static_cast<ptrdiff_t>(y) * s.pitch + static_cast<ptrdiff_t>(x) * BPD, x, y, n);
  });
}

// Per-call constants of a textured triangle.
struct TexCtx {
  const uint8_t* src = nullptr;
  ptrdiff_t srcPitch = 0;
  uint32_t limU = 0, limV = 0;  // (Width << 18), (Height << 18), unsigned
  uint32_t transColor = 0;
  const uint8_t* palette = nullptr;
  const uint8_t* blend = nullptr;
  ptrdiff_t blendPitch = 0;
  Rows rows;
};

// Draws a textured triangle with the span loop of the configuration. mode is
// the effective blend mode (0..4, 10, 11) after the parameter shortcuts.
void TriTextured32(const TriScan& s, const TexCtx& c, SrcKind kind, DrawBlend mode, bool blend, bool bright,
                   bool trans);
void TriTextured16(const TriScan& s, const TexCtx& c, SrcKind kind, DrawBlend mode, bool blend, bool bright,
                   bool trans);

}  // namespace soft
}  // namespace DaDor
