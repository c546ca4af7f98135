// Filled box: one flat colour over a rectangle under the software draw state.
#include "lib/soft/blend.h"
#include "lib/soft/memimg.h"

#include <algorithm>
#include <utility>

namespace DaDor {
namespace {

using namespace soft;

struct Span {
  uint8_t* row;
  int32_t pitch;
  int w, h;
};

template <DrawBlend MODE>
void Fill32(const Span& s, const Flat32& f, const Rows& rw) {
  uint8_t* row = s.row;
  if constexpr (MODE == DrawBlend::None) {
    if (reinterpret_cast<uintptr_t>(row) % 4 == 0 && s.pitch % 4 == 0) {
      for (int y = 0; y < s.h; ++y, row += s.pitch) std::fill_n(reinterpret_cast<uint32_t*>(row), s.w, f.colour);
      return;
    }
  }
  for (int y = 0; y < s.h; ++y, row += s.pitch)
    for (int x = 0; x < s.w; ++x) FlatDot32<MODE>(row + 4 * x, f, rw);
}

template <DrawBlend MODE>
void Fill16(const Span& s, const Flat16& f, const Rows& rw) {
  uint8_t* row = s.row;
  if constexpr (MODE == DrawBlend::None) {
    const uint32_t pair = f.colour | f.colour << 16;
    for (int y = 0; y < s.h; ++y, row += s.pitch) {
      int x = 0;
      for (; x + 1 < s.w; x += 2) Store32(row + 2 * x, pair);
      if (x < s.w) Store16(row + 2 * x, f.colour);
    }
  } else {
    for (int y = 0; y < s.h; ++y, row += s.pitch)
      for (int x = 0; x < s.w; ++x) FlatDot16<MODE>(row + 2 * x, f, rw);
  }
}

}  // namespace

void MemImg_FillBox(MEMIMG* dst, const MemImgRect* rect, uint32_t colour) {
  if (!MemImg_IsValid(dst)) return;
  const MEMIMGBASE* b = dst->base;
  if (b->paletteFlag || b->alphaFlag) return;
  MemImgRect r = {0, 0, dst->width, dst->height};
  if (rect) {
    r = *rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
  }
  MemImg_ClipRect(&r, MemImgDrawArea);
  // The draw area is the caller's to keep inside the image; never write
  // outside it even when it does not.
  MemImg_ClipRect(&r, MemImgRect{0, 0, dst->width, dst->height});
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  const uint32_t mode = static_cast<uint32_t>(MemImgBlendMode);
  if (!ModeDraws(mode)) return;
  Rows rw = Rows::FromState();
  const int p = rw.p;
  DrawBlend m = static_cast<DrawBlend>(mode);
  if (m == DrawBlend::Alpha && p == 255) m = DrawBlend::None;
  if ((m == DrawBlend::Alpha || m == DrawBlend::Add || m == DrawBlend::Subtract) && p == 0) return;
  const bool bright = MemImg_BrightIsOn();
  Span s{dst->image + static_cast<ptrdiff_t>(r.top) * b->pitch + static_cast<ptrdiff_t>(r.left) * b->bytesPerDot,
         b->pitch, w, h};
  if (b->colorType == 1) {
    Flat32 f = PrepareFlat32(colour, m, rw, bright);
    switch (m) {
      case DrawBlend::None: Fill32<DrawBlend::None>(s, f, rw); break;
      case DrawBlend::Alpha: Fill32<DrawBlend::Alpha>(s, f, rw); break;
      case DrawBlend::Add: Fill32<DrawBlend::Add>(s, f, rw); break;
      case DrawBlend::Subtract: Fill32<DrawBlend::Subtract>(s, f, rw); break;
      case DrawBlend::Multiply: Fill32<DrawBlend::Multiply>(s, f, rw); break;
      case DrawBlend::InvertedAlpha: Fill32<DrawBlend::InvertedAlpha>(s, f, rw); break;
      case DrawBlend::MultiplyAlpha: Fill32<DrawBlend::MultiplyAlpha>(s, f, rw); break;
      default: break;  // ModeDraws lets no other mode through
    }
  } else if (b->colorType == 0) {
    Flat16 f = PrepareFlat16(colour, m, rw, bright);
    switch (m) {
      case DrawBlend::None: Fill16<DrawBlend::None>(s, f, rw); break;
      case DrawBlend::Alpha: Fill16<DrawBlend::Alpha>(s, f, rw); break;
      case DrawBlend::Add: Fill16<DrawBlend::Add>(s, f, rw); break;
      case DrawBlend::Subtract: Fill16<DrawBlend::Subtract>(s, f, rw); break;
      case DrawBlend::Multiply: Fill16<DrawBlend::Multiply>(s, f, rw); break;
      case DrawBlend::InvertedAlpha: Fill16<DrawBlend::InvertedAlpha>(s, f, rw); break;
      case DrawBlend::MultiplyAlpha: Fill16<DrawBlend::MultiplyAlpha>(s, f, rw); break;
      default: break;  // ModeDraws lets no other mode through
    }
  }
}

}  // namespace DaDor
