// Lines: clipped to the draw area in double precision, then stepped with
// integer Bresenham arithmetic from the first end point.
#include "lib/soft/line.h"

#include <algorithm>

#include "lib/base/math.h"
#include "lib/soft/blend.h"

namespace DaDor {
namespace {

using namespace soft;

struct Walk {
  uint8_t* d;         // first dot
  ptrdiff_t colStep;  // bytes, signed by the x direction
  ptrdiff_t rowStep;  // bytes, signed by the y direction
  int x, y, sx, sy;   // first dot and directions
  int dx, dy;         // absolute extents
  MemImgRect a;       // the area, for the last row or column
};

template <int CT, DrawBlend MODE>
inline void Put(uint8_t* d, const Flat32& f32, const Flat16& f16, const Rows& rw) {
  if constexpr (CT == 1)
    FlatDot32<MODE>(d, f32, rw);
  else
    FlatDot16<MODE>(d, f16, rw);
}

// The first end point is inside the area and the walk stops one step short
// of the second, so the long axis never leaves the area; the short axis moves
// one way only, so once it leaves the area the rest of the line is outside.
template <int CT, DrawBlend MODE>
void Step(const Walk& w, const Flat32& f32, const Flat16& f16, const Rows& rw) {
  uint8_t* d = w.d;
  if (w.dx >= w.dy) {
    int y = w.y, e = w.dx / 2;
    for (int i = 0; i < w.dx; ++i) {
      Put<CT, MODE>(d, f32, f16, rw);
      e += w.dy;
      d += w.colStep;
      if (e >= w.dx) {
        d += w.rowStep;
        y += w.sy;
        e -= w.dx;
        if (y < w.a.top || y >= w.a.bottom) return;
      }
    }
  } else {
    int x = w.x, e = w.dy / 2;
    for (int i = 0; i < w.dy; ++i) {
      Put<CT, MODE>(d, f32, f16, rw);
      e += w.dx;
      d += w.rowStep;
      if (e >= w.dy) {
        d += w.colStep;
        x += w.sx;
        e -= w.dy;
        if (x < w.a.left || x >= w.a.right) return;
      }
    }
  }
}

template <int CT>
void StepMode(DrawBlend m, const Walk& w, uint32_t colour, const Rows& rw, bool bright) {
  Flat32 f32{};
  Flat16 f16{};
  if constexpr (CT == 1)
    f32 = PrepareFlat32(colour, m, rw, bright);
  else
    f16 = PrepareFlat16(colour, m, rw, bright);
  switch (m) {
    case DrawBlend::None: Step<CT, DrawBlend::None>(w, f32, f16, rw); break;
    case DrawBlend::Alpha: Step<CT, DrawBlend::Alpha>(w, f32, f16, rw); break;
    case DrawBlend::Add: Step<CT, DrawBlend::Add>(w, f32, f16, rw); break;
    case DrawBlend::Subtract: Step<CT, DrawBlend::Subtract>(w, f32, f16, rw); break;
    case DrawBlend::Multiply: Step<CT, DrawBlend::Multiply>(w, f32, f16, rw); break;
    case DrawBlend::InvertedAlpha: Step<CT, DrawBlend::InvertedAlpha>(w, f32, f16, rw); break;
    case DrawBlend::MultiplyAlpha: Step<CT, DrawBlend::MultiplyAlpha>(w, f32, f16, rw); break;
    default: break;
  }
}

}  // namespace

void MemImg_DrawLine(MEMIMG* dst, int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!MemImg_IsValid(dst)) return;
  const MEMIMGBASE* b = dst->base;
  // Dots of a palette or alpha image are not the colour's size.
  if (b->paletteFlag || b->alphaFlag) return;
  if (b->colorType != 0 && b->colorType != 1) return;
  MemImgRect a = MemImgDrawArea;
  MemImg_ClipRect(&a, MemImgRect{0, 0, dst->width, dst->height});
  const int left = a.left, top = a.top, right = a.right, bottom = a.bottom;
  if (right <= left || bottom <= top) return;
  // Quick rejection.
  if (std::min(y1, y2) > bottom - 1 || std::min(x1, x2) > right - 1 || std::max(y1, y2) < top ||
      std::max(x1, x2) < left)
    return;
  const uint32_t mode = static_cast<uint32_t>(MemImgBlendMode);
  if (!ModeDraws(mode)) return;
  const Rows rw = Rows::FromState();
  DrawBlend m = static_cast<DrawBlend>(mode);
  if (m == DrawBlend::Alpha && rw.p == 255) m = DrawBlend::None;
  if ((m == DrawBlend::Alpha || m == DrawBlend::Add || m == DrawBlend::Subtract) && rw.p == 0) return;

  // Slopes and intercepts of the line as given.
  const double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
  const double sa = x1 == x2 ? 0.0 : (fy2 - fy1) / (fx2 - fx1);
  const double sb = y1 == y2 ? 0.0 : (fx2 - fx1) / (fy2 - fy1);
  const double h = fy1 - fx1 * sa, j = fx1 - fy1 * sb;
  auto atX = [&](int x) { return Math_DoubleToInt(static_cast<double>(x) * sa + h); };
  auto atY = [&](int y) { return Math_DoubleToInt(static_cast<double>(y) * sb + j); };
  // Left and right edges; the second end point stops one step outside.
  if (x1 < left)
    x1 = left, y1 = atX(left);
  else if (x1 >= right)
    x1 = right - 1, y1 = atX(right - 1);
  if (x2 < left)
    x2 = left - 1, y2 = atX(left - 1);
  else if (x2 >= right)
    x2 = right, y2 = atX(right);
  // Top and bottom edges.
  if (y1 < top)
    x1 = atY(top), y1 = top;
  else if (y1 >= bottom)
    x1 = atY(bottom - 1), y1 = bottom - 1;
  if (y2 < top)
    x2 = atY(top - 1), y2 = top - 1;
  else if (y2 >= bottom)
    x2 = atY(bottom), y2 = bottom;
  x1 = std::clamp(x1, left, right - 1);
  y1 = std::clamp(y1, top, bottom - 1);
  x2 = std::clamp(x2, left - 1, right);
  y2 = std::clamp(y2, top - 1, bottom);

  int dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return;
  Walk w;
  w.sx = dx < 0 ? -1 : 1;
  w.sy = dy < 0 ? -1 : 1;
  w.dx = dx < 0 ? -dx : dx;
  w.dy = dy < 0 ? -dy : dy;
  w.x = x1;
  w.y = y1;
  w.a = a;
  const ptrdiff_t bpd = b->colorType == 1 ? 4 : 2;
  w.colStep = w.sx * bpd;
  w.rowStep = w.sy * static_cast<ptrdiff_t>(b->pitch);
  w.d = dst->image + static_cast<ptrdiff_t>(y1) * b->pitch + static_cast<ptrdiff_t>(x1) * bpd;
  const bool bright = MemImg_BrightIsOn();
  if (b->colorType == 1)
    StepMode<1>(m, w, colour, rw, bright);
  else
    StepMode<0>(m, w, colour, rw, bright);
}

void MemImg_DrawLines(MEMIMG* dst, const MemImgLine* lines, int count) {
  if (!lines) return;
  for (int i = 0; i < count; ++i)
    MemImg_DrawLine(dst, lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2, lines[i].colour);
}

}  // namespace DaDor
