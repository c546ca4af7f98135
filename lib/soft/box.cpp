// Filled box: one flat colour over a rectangle under the software draw state.
#include "lib/soft/blend.h"
#include "lib/soft/kernel_level.h"
#include "lib/soft/kernels_avx2.h"
#include "lib/soft/memimg.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DaDor {
namespace {

using namespace soft;

struct Span {
  uint8_t* row;
  int32_t pitch;
  int w, h;
};

#if defined(__SSE2__)
// Four dots of a flat-colour row in one step, the same per-channel rule as
// FlatDot32. Channels sit in 16-bit lanes; every intermediate below fits in
// 16 bits, so the results are FlatDot32's to the bit.
struct FlatLanes {
  __m128i keep;    // 256 - p per colour lane, 256 in the top lane (keeps the top byte)
  __m128i add;     // c * p per colour lane, 0 in the top lane
  __m128i mul;     // c per colour lane, 256 in the top lane (mode 4 and 11)
  __m128i p;       // p per colour lane, 0 in the top lane (mode 11)
  __m128i scaled;  // the scaled colour in every 32-bit lane (modes 2 and 3)
};

inline FlatLanes MakeLanes(const Flat32& f, uint32_t p) {
  FlatLanes l;
  auto lanes = [](uint32_t top, uint32_t r, uint32_t g, uint32_t b) {
    return _mm_set_epi16(static_cast<short>(top), static_cast<short>(r), static_cast<short>(g), static_cast<short>(b),
                         static_cast<short>(top), static_cast<short>(r), static_cast<short>(g), static_cast<short>(b));
  };
  l.keep = lanes(256, 256 - p, 256 - p, 256 - p);
  l.add = lanes(0, f.cr * p, f.cg * p, f.cb * p);
  l.mul = lanes(256, f.cr, f.cg, f.cb);
  l.p = lanes(0, p, p, p);
  l.scaled = _mm_set1_epi32(static_cast<int>(f.scaled));
  return l;
}

template <DrawBlend MODE>
inline __m128i FlatStep16(__m128i d16, const FlatLanes& l) {
  if constexpr (MODE == DrawBlend::Alpha || MODE == DrawBlend::InvertedAlpha) {
    // (d * 2^8 + (c - d) * p) >> 8 = (d * (256 - p) + c * p) >> 8; the top
    // lane gives (d * 256) >> 8 = d.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, l.keep), l.add), 8);
  } else if constexpr (MODE == DrawBlend::Multiply) {
    return _mm_srli_epi16(_mm_mullo_epi16(d16, l.mul), 8);
  } else {  // MultiplyAlpha: mix toward (d * c) >> 8 with weight p
    const __m128i m = _mm_srli_epi16(_mm_mullo_epi16(d16, l.mul), 8);  // top lane: d
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, l.keep), _mm_mullo_epi16(m, l.p)), 8);
  }
}

template <DrawBlend MODE>
inline __m128i FlatStep(__m128i d, const FlatLanes& l) {
  if constexpr (MODE == DrawBlend::Add || MODE == DrawBlend::Subtract) {
    // The whole-dot formulas of SatAdd32 / SatSub32 in each 32-bit lane.
    const __m128i v = l.scaled;
    if constexpr (MODE == DrawBlend::Add) {
      const __m128i m = _mm_set1_epi32(0x00FEFEFF);
      const __m128i t = _mm_add_epi32(_mm_and_si128(d, m), _mm_and_si128(v, m));
      const __m128i k = _mm_and_si128(t, _mm_set1_epi32(0x01010100));
      const __m128i low = _mm_and_si128(_mm_or_si128(d, v), _mm_set1_epi32(0x00010100));
      return _mm_or_si128(_mm_or_si128(_mm_sub_epi32(k, _mm_srli_epi32(k, 8)), t), low);
    } else {
      const __m128i r = _mm_sub_epi32(_mm_or_si128(d, _mm_set1_epi32(0x01010100)),
                                      _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFEFEFEFFu))));
      const __m128i k = _mm_and_si128(r, _mm_set1_epi32(0x01010100));
      return _mm_and_si128(_mm_sub_epi32(k, _mm_srli_epi32(k, 8)), r);
    }
  } else {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(FlatStep16<MODE>(_mm_unpacklo_epi8(d, zero), l),
                            FlatStep16<MODE>(_mm_unpackhi_epi8(d, zero), l));
  }
}
#endif

// Opaque rows: single dots up to a 16-byte boundary, then aligned stores
// four registers a step.
inline void FillRow32(uint8_t* row, int w, uint32_t colour, KernelLevel level) {
  int x = 0;
  if (level == KernelLevel::Avx2) x = Avx2_FillRow(row, w, colour);
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
  if (level == KernelLevel::Scalar) {
    // the dot loop below does the whole row
  } else if ((reinterpret_cast<uintptr_t>(row) & 3) == 0) {
    while (x < w && (reinterpret_cast<uintptr_t>(row + 4 * x) & 15) != 0) Store32(row + 4 * x, colour), ++x;
    for (; x + 16 <= w; x += 16) {
      __m128i* q = reinterpret_cast<__m128i*>(row + 4 * x);
      _mm_store_si128(q, v);
      _mm_store_si128(q + 1, v);
      _mm_store_si128(q + 2, v);
      _mm_store_si128(q + 3, v);
    }
    for (; x + 4 <= w; x += 4) _mm_store_si128(reinterpret_cast<__m128i*>(row + 4 * x), v);
  } else {
    for (; x + 4 <= w; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * x), v);
  }
#endif
  for (; x < w; ++x) Store32(row + 4 * x, colour);
}

template <DrawBlend MODE>
void Fill32(const Span& span, const Flat32& flat, const Rows& rows) {
  // Locals: the stores below are bytes, which may alias any struct the
  // compiler cannot see through.
  const Span s = span;
  const Flat32 f = flat;
  const Rows rw = rows;
  uint8_t* row = s.row;
  const KernelLevel level = SoftKernel_Level();
  if constexpr (MODE == DrawBlend::None) {
    // Rows that follow one another without a gap (a whole-width box) are
    // one long row.
    if (s.pitch == 4 * static_cast<int64_t>(s.w) && static_cast<int64_t>(s.w) * s.h <= INT32_MAX) {
      FillRow32(row, s.w * s.h, f.colour, level);
      return;
    }
    for (int y = 0; y < s.h; ++y, row += s.pitch) FillRow32(row, s.w, f.colour, level);
    return;
  } else {
#if defined(__SSE2__)
    const FlatLanes l = MakeLanes(f, static_cast<uint32_t>(rw.p));
#endif
    const uint32_t p = static_cast<uint32_t>(rw.p);
    const FlatLaneValues lv{
        static_cast<uint16_t>(256 - p),  static_cast<uint16_t>(f.cr * p), static_cast<uint16_t>(f.cg * p),
        static_cast<uint16_t>(f.cb * p), static_cast<uint16_t>(f.cr),     static_cast<uint16_t>(f.cg),
        static_cast<uint16_t>(f.cb),     static_cast<uint16_t>(p),        f.scaled};
    constexpr FlatRowKind kind = MODE == DrawBlend::Add             ? FlatRowKind::Add
                                 : MODE == DrawBlend::Subtract      ? FlatRowKind::Subtract
                                 : MODE == DrawBlend::Multiply      ? FlatRowKind::Multiply
                                 : MODE == DrawBlend::MultiplyAlpha ? FlatRowKind::MultiplyMix
                                                                    : FlatRowKind::Mix;
    if (level == KernelLevel::Avx2) {
      Avx2_FlatBox(kind, row, s.pitch, s.w, s.h, lv);
      return;
    }
    for (int y = 0; y < s.h; ++y, row += s.pitch) {
      int x = 0;
#if defined(__SSE2__)
      for (; level != KernelLevel::Scalar && x + 8 <= s.w; x += 8) {
        __m128i* q = reinterpret_cast<__m128i*>(row + 4 * x);
        const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
        _mm_storeu_si128(q, FlatStep<MODE>(a, l));
        _mm_storeu_si128(q + 1, FlatStep<MODE>(b, l));
      }
      for (; level != KernelLevel::Scalar && x + 4 <= s.w; x += 4) {
        __m128i* q = reinterpret_cast<__m128i*>(row + 4 * x);
        _mm_storeu_si128(q, FlatStep<MODE>(_mm_loadu_si128(q), l));
      }
#endif
      for (; x < s.w; ++x) FlatDot32<MODE>(row + 4 * x, f, rw);
    }
  }
}

template <DrawBlend MODE>
void Fill16(const Span& s, const Flat16& f, const Rows& rw) {
  uint8_t* row = s.row;
  if constexpr (MODE == DrawBlend::None) {
    // Pairs of dots are 32-bit units: the opaque 32-bit rows' stores.
    const uint32_t pair = f.colour | f.colour << 16;
    const KernelLevel level = SoftKernel_Level();
    // Rows of an even width that follow one another without a gap are one
    // long row of pairs.
    if ((s.w & 1) == 0 && s.pitch == 2 * static_cast<int64_t>(s.w) && static_cast<int64_t>(s.w) * s.h <= INT32_MAX) {
      FillRow32(row, s.w / 2 * s.h, pair, level);
      return;
    }
    for (int y = 0; y < s.h; ++y, row += s.pitch) {
      FillRow32(row, s.w / 2, pair, level);
      if (s.w & 1) Store16(row + 2 * (s.w - 1), f.colour);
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
