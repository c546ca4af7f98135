// Circles and discs: the classic midpoint stepping, spans one per row for the
// disc (a row-done map keeps each row to its first, widest span).
#include "lib/soft/circle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lib/base/memory.h"
#include "lib/soft/blend.h"

namespace DaDor {
namespace {

using namespace soft;

struct Area {
  int64_t left, top, right, bottom;  // right and bottom exclusive
};

using i128 = __int128;

i128 ISqrt(i128 n) {
  if (n <= 0) return 0;
  i128 s = static_cast<i128>(std::sqrt(static_cast<long double>(n)));
  while (s * s > n) --s;
  while ((s + 1) * (s + 1) <= n) ++s;
  return s;
}

// The stepping in closed form: at step x (x >= 1) its y is the largest y
// with (2y - 1)^2 < 4r^2 - 4x^2 - 1 (-1 when there is none), and its
// decision value is 2(x + 1)^2 + y^2 + (y - 1)^2 - 2r^2. Lets a large circle
// skip the steps whose rows all lie outside the area.
int64_t StepY(int64_t r, int64_t x) {
  const i128 n = i128{4} * r * r - i128{4} * x * x - 1;
  if (n <= 1) return -1;
  i128 k = ISqrt(n - 1);
  if (k % 2 == 0) --k;
  return static_cast<int64_t>((k + 1) / 2);
}
int64_t StepD(int64_t r, int64_t x, int64_t y) {
  return static_cast<int64_t>(i128{2} * (x + 1) * (x + 1) + i128{y} * y + i128{y - 1} * (y - 1) - i128{2} * r * r);
}
// The first step whose y is at most y.
int64_t FirstStepWithYAtMost(int64_t r, int64_t y) {
  const i128 m = i128{4} * r * r - 1 - i128{2 * y + 1} * (2 * y + 1);  // need 4x^2 >= m
  if (m <= 0) return 0;
  const i128 c = (m + 3) / 4;
  i128 x = ISqrt(c);
  if (x * x < c) ++x;
  return static_cast<int64_t>(x);
}

template <int CT, DrawBlend MODE>
struct Painter {
  uint8_t* image;
  ptrdiff_t pitch;
  Area a;
  Flat32 f32;
  Flat16 f16;
  const Rows* rw;
  uint8_t* done;  // row-done map (disc only)

  inline void Dot(int64_t x, int64_t y) const {
    if (x < a.left || x >= a.right || y < a.top || y >= a.bottom) return;
    uint8_t* d = image + y * pitch + x * (CT == 1 ? 4 : 2);
    if constexpr (CT == 1)
      FlatDot32<MODE>(d, f32, *rw);
    else
      FlatDot16<MODE>(d, f16, *rw);
  }
  inline void Span(int64_t x0, int64_t x1, int64_t y) const {
    if (y < a.top || y >= a.bottom || x1 < a.left || x0 >= a.right) return;
    if (done[y]) return;
    done[y] = 1;
    x0 = std::max(x0, a.left);
    x1 = std::min(x1, a.right - 1);
    uint8_t* d = image + y * pitch + x0 * (CT == 1 ? 4 : 2);
    for (int64_t x = x0; x <= x1; ++x, d += CT == 1 ? 4 : 2) {
      if constexpr (CT == 1)
        FlatDot32<MODE>(d, f32, *rw);
      else
        FlatDot16<MODE>(d, f16, *rw);
    }
  }

  // The stepping, in 64 bits (the decision value of a large radius leaves
  // the 32-bit range).
  void Run(int64_t cx, int64_t cy, int64_t r, bool fill, int ew, int eh) const {
    auto right = [&](int64_t k) { return cx + k - ew; };
    auto lower = [&](int64_t k) { return cy + k - eh; };
    int64_t x = 0, y = r, d = 3 - 2 * r;
    if (fill) {
      if (!eh) Span(cx - r, right(r), cy);
      if (d >= 0) {
        Span(cx, right(0), lower(r));
        Span(cx, right(0), cy - r);
      }
    } else {
      if (!eh) {
        Dot(cx - r, cy);
        Dot(right(r), cy);
      }
      if (!ew) {
        Dot(cx, lower(r));
        Dot(cx, cy - r);
      }
    }
    for (;;) {
      if (d >= 0) {
        --y;
        d -= 4 * y;
      }
      d += 4 * x + 6;
      ++x;
      if (y < x) break;
      if (!RowsVisible(x, y, cy, eh) && !Skip(x, y, d, cy, r, eh)) break;
      if (y < x) break;
      if (fill) {
        Span(cx - y, right(y), lower(x));
        Span(cx - y, right(y), cy - x);
        if (d >= 0) {
          Span(cx - x, right(x), lower(y));
          Span(cx - x, right(x), cy - y);
        }
      } else {
        Dot(cx - y, lower(x));
        Dot(right(y), lower(x));
        Dot(cx - y, cy - x);
        Dot(right(y), cy - x);
        Dot(cx - x, lower(y));
        Dot(right(x), lower(y));
        Dot(cx - x, cy - y);
        Dot(right(x), cy - y);
      }
    }
  }

  bool RowsVisible(int64_t x, int64_t y, int64_t cy, int eh) const {
    auto in = [&](int64_t row) { return row >= a.top && row < a.bottom; };
    return in(cy + x - eh) || in(cy - x) || in(cy + y - eh) || in(cy - y);
  }

  // Moves the stepping on to the next step that has a row inside the area;
  // false when no later step has one.
  bool Skip(int64_t& x, int64_t& y, int64_t& d, int64_t cy, int64_t r, int eh) const {
    int64_t next = INT64_MAX;
    auto take = [&](int64_t step) {
      if (step > x) next = std::min(next, step);
    };
    // The steps stay on y >= x >= 1, so a target y below 1 is never reached.
    auto takeY = [&](int64_t target) {
      if (target >= 1) take(FirstStepWithYAtMost(r, target));
    };
    if (cy + x - eh < a.top) take(a.top - cy + eh);   // lower x-row comes down into the area
    if (cy - x >= a.bottom) take(cy - a.bottom + 1);  // upper x-row comes up into it
    if (cy + y - eh >= a.bottom) takeY(a.bottom - 1 - cy + eh);
    if (cy - y < a.top) takeY(cy - a.top);
    if (next == INT64_MAX || next > r) return false;
    x = next;
    y = StepY(r, x);
    d = StepD(r, x, y);
    return true;
  }

  // A disc that covers the whole area: every row of it once.
  void FillArea() const {
    for (int64_t y = a.top; y < a.bottom; ++y) Span(a.left, a.right - 1, y);
  }
};

template <int CT, DrawBlend MODE>
void Draw(MEMIMG* dst, const Area& a, int64_t cx, int64_t cy, int64_t r, bool fill, int ew, int eh, uint32_t colour,
          bool cover) {
  Rows rw = Rows::FromState();
  const bool bright = MemImg_BrightIsOn();
  Painter<CT, MODE> p{dst->image, dst->base->pitch, a, {}, {}, &rw, nullptr};
  if constexpr (CT == 1)
    p.f32 = PrepareFlat32(colour, MODE, rw, bright);
  else
    p.f16 = PrepareFlat16(colour, MODE, rw, bright);
  if (!fill) {
    if (!cover) p.Run(cx, cy, r, false, ew, eh);
    return;
  }
  uint8_t* done = static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(a.bottom), "DdMemImgDrawFunction3", 1337));
  if (!done) return;
  p.done = done;
  if (cover)
    p.FillArea();
  else
    p.Run(cx, cy, r, true, ew, eh);
  Memory_Free(done);
}

template <int CT>
void DrawMode(DrawBlend m, MEMIMG* dst, const Area& a, int64_t cx, int64_t cy, int64_t r, bool fill, int ew, int eh,
              uint32_t colour, bool cover) {
  switch (m) {
    case DrawBlend::None: Draw<CT, DrawBlend::None>(dst, a, cx, cy, r, fill, ew, eh, colour, cover); break;
    case DrawBlend::Alpha: Draw<CT, DrawBlend::Alpha>(dst, a, cx, cy, r, fill, ew, eh, colour, cover); break;
    case DrawBlend::Add: Draw<CT, DrawBlend::Add>(dst, a, cx, cy, r, fill, ew, eh, colour, cover); break;
    case DrawBlend::Subtract: Draw<CT, DrawBlend::Subtract>(dst, a, cx, cy, r, fill, ew, eh, colour, cover); break;
    case DrawBlend::Multiply: Draw<CT, DrawBlend::Multiply>(dst, a, cx, cy, r, fill, ew, eh, colour, cover); break;
    case DrawBlend::InvertedAlpha:
      Draw<CT, DrawBlend::InvertedAlpha>(dst, a, cx, cy, r, fill, ew, eh, colour, cover);
      break;
    case DrawBlend::MultiplyAlpha:
      Draw<CT, DrawBlend::MultiplyAlpha>(dst, a, cx, cy, r, fill, ew, eh, colour, cover);
      break;
    default: break;
  }
}

}  // namespace

void MemImg_DrawCircle(MEMIMG* dst, int x, int y, int r, uint32_t colour, int fill, int evenWidth, int evenHeight) {
  if (!MemImg_IsValid(dst) || r < 0) return;
  const MEMIMGBASE* b = dst->base;
  // Dots of a palette or alpha image are not the colour's size.
  if (b->paletteFlag || b->alphaFlag) return;
  if (b->colorType != 0 && b->colorType != 1) return;
  MemImgRect clip = MemImgDrawArea;
  MemImg_ClipRect(&clip, MemImgRect{0, 0, dst->width, dst->height});
  const Area a{clip.left, clip.top, clip.right, clip.bottom};
  if (a.right <= a.left || a.bottom <= a.top) return;
  const uint32_t mode = static_cast<uint32_t>(MemImgBlendMode);
  if (!ModeDraws(mode)) return;
  const int p = Rows::FromState().p;
  DrawBlend m = static_cast<DrawBlend>(mode);
  if (m == DrawBlend::Alpha && p == 255) m = DrawBlend::None;
  if ((m == DrawBlend::Alpha || m == DrawBlend::Add || m == DrawBlend::Subtract) && p == 0) return;
  const int64_t cx = x, cy = y, rr = r;
  // A figure whose bounding box misses the area draws nothing.
  if (cx + rr < a.left || cx - rr >= a.right || cy + rr < a.top || cy - rr >= a.bottom) return;
  // A radius beyond the farthest corner of the area by more than the
  // stepping's error puts the whole outline outside and the whole area
  // inside the disc: no need to step through it.
  const double fx = static_cast<double>(std::max(std::llabs(a.left - cx), std::llabs(a.right - 1 - cx)));
  const double fy = static_cast<double>(std::max(std::llabs(a.top - cy), std::llabs(a.bottom - 1 - cy)));
  const bool cover = static_cast<double>(rr) > std::sqrt(fx * fx + fy * fy) + 3.0;
  const int ew = evenWidth ? 1 : 0, eh = evenHeight ? 1 : 0;
  if (b->colorType == 1)
    DrawMode<1>(m, dst, a, cx, cy, rr, fill != 0, ew, eh, colour, cover);
  else
    DrawMode<0>(m, dst, a, cx, cy, rr, fill != 0, ew, eh, colour, cover);
}

}  // namespace DaDor
