// Template body of the textured span lattice; included by triangle32.cpp and
// triangle16.cpp only. Every loop shares the row walk and the per-dot frame
// (texel test, texel and blend-entry addresses, trans and alpha tests) and
// hands the texel to the blend kernels of blend.h.
#pragma once
#include <type_traits>

#include "lib/soft/triangle_impl.h"

namespace DaDor {
namespace soft {

// What the alpha test of a source with alpha does in a mode, with the trans
// flag on: modes 0 to 3 skip alpha 0; modes 4 and 11 draw it (mode 4 darkens
// the dot, mode 11 keeps it); mode 10 skips it on 16-bit dots only (where
// drawing it would keep the dot anyway).
template <int CT, DrawBlend MODE>
constexpr bool TriSkipsAlphaZero() {
  if constexpr (MODE == DrawBlend::Multiply || MODE == DrawBlend::MultiplyAlpha) return false;
  if constexpr (MODE == DrawBlend::InvertedAlpha) return CT == 0;
  return true;
}

template <int CT, SrcKind SK, DrawBlend MODE, bool BLEND, bool BRIGHT, bool TRANS>
struct TriSpan {
  static constexpr int kSrcBytes = SK == SrcKind::Palette ? 1 : (CT == 1 || SK == SrcKind::DirectAlpha) ? 4 : 2;
  static constexpr int kDstBytes = CT == 1 ? 4 : 2;
  static constexpr bool kAlphaDeparts = SK == SrcKind::DirectAlpha && !BLEND;

  static inline void Span(const TriScan& s, const TexCtx& c, uint8_t* d, int32_t x, int32_t y, int32_t n) {
    // u and v of the first dot, in wrapping 32-bit arithmetic.
    uint32_t u = U32Add(U32Add(U32Mul(U32(static_cast<int64_t>(x) - s.xL), U32(s.dUdx)),
                               U32Mul(U32(static_cast<int64_t>(y) - s.yL), U32(s.dUdy))),
                        s.UL);
    uint32_t v = U32Add(U32Add(U32Mul(U32(static_cast<int64_t>(x) - s.xL), U32(s.dVdx)),
                               U32Mul(U32(static_cast<int64_t>(y) - s.yL), U32(s.dVdy))),
                        s.VL);
    const uint32_t du = U32(s.dUdx), dv = U32(s.dVdx);
    const Rows& rw = c.rows;
    for (; n > 0; --n, d += kDstBytes, u += du, v += dv) {
      if (u >= c.limU || v >= c.limV) continue;
      const uint32_t col = u >> 18, row = v >> 18;
      const uint8_t* t = c.src + static_cast<ptrdiff_t>(row) * c.srcPitch + static_cast<ptrdiff_t>(col) * kSrcBytes;
      uint32_t colour, W = 1;
      int k = 0;
      if constexpr (SK == SrcKind::Palette) {
        const uint32_t idx = *t;
        if constexpr (TRANS)
          if (idx == c.transColor) continue;
        colour = CT == 1 ? Load32(c.palette + 4 * idx) : Load16(c.palette + 2 * idx);
      } else if constexpr (SK == SrcKind::Direct) {
        colour = CT == 1 ? Load32(t) : Load16(t);
        if constexpr (TRANS)
          if (colour == c.transColor) continue;
      } else {
        const uint32_t tv = Load32(t);
        const uint32_t a = CT == 1 ? tv >> 24 : (tv >> 16) & 0xFFu;
        colour = CT == 1 ? tv : tv & 0xFFFFu;
        if constexpr (TRANS) {
          if constexpr (TriSkipsAlphaZero<CT, MODE>())
            if (a == 0) continue;
          if (a != 255) W = a, k = 1;
        } else {
          W = a, k = 1;
        }
      }
      if constexpr (BLEND) {
        W *= MemImgBlendImageTable[c.blend[static_cast<ptrdiff_t>(row) * c.blendPitch + col]];
        ++k;
      }
      if constexpr (CT == 1)
        Dot32<MODE, BRIGHT>(d, colour, W, k, rw);
      else
        Dot16<MODE, BRIGHT, kAlphaDeparts>(d, colour, W, k, rw);
    }
  }

  static void Run(const TriScan& s, const TexCtx& c) {
    TriWalk<kDstBytes>(s, [&](uint8_t* d, int32_t x, int32_t y, int32_t n) { Span(s, c, d, x, y, n); });
  }
};

template <class F>
inline void TriBool(bool v, F&& f) {
  if (v)
    f(std::true_type{});
  else
    f(std::false_type{});
}

template <int CT, SrcKind SK, DrawBlend MODE>
void TriRunMode(const TriScan& s, const TexCtx& c, bool blend, bool bright, bool trans) {
  TriBool(blend, [&](auto BL) {
    TriBool(bright, [&](auto BR) {
      TriBool(trans, [&](auto TR) {
        TriSpan<CT, SK, MODE, decltype(BL)::value, decltype(BR)::value, decltype(TR)::value>::Run(s, c);
      });
    });
  });
}

template <int CT, SrcKind SK>
void TriRunKind(const TriScan& s, const TexCtx& c, DrawBlend mode, bool blend, bool bright, bool trans) {
  switch (mode) {
    case DrawBlend::None: TriRunMode<CT, SK, DrawBlend::None>(s, c, blend, bright, trans); break;
    case DrawBlend::Alpha: TriRunMode<CT, SK, DrawBlend::Alpha>(s, c, blend, bright, trans); break;
    case DrawBlend::Add: TriRunMode<CT, SK, DrawBlend::Add>(s, c, blend, bright, trans); break;
    case DrawBlend::Subtract: TriRunMode<CT, SK, DrawBlend::Subtract>(s, c, blend, bright, trans); break;
    case DrawBlend::Multiply: TriRunMode<CT, SK, DrawBlend::Multiply>(s, c, blend, bright, trans); break;
    case DrawBlend::InvertedAlpha: TriRunMode<CT, SK, DrawBlend::InvertedAlpha>(s, c, blend, bright, trans); break;
    case DrawBlend::MultiplyAlpha: TriRunMode<CT, SK, DrawBlend::MultiplyAlpha>(s, c, blend, bright, trans); break;
    default: break;
  }
}

template <int CT>
void TriRunColorType(const TriScan& s, const TexCtx& c, SrcKind kind, DrawBlend mode, bool blend, bool bright,
                     bool trans) {
  switch (kind) {
    case SrcKind::Palette: TriRunKind<CT, SrcKind::Palette>(s, c, mode, blend, bright, trans); break;
    case SrcKind::Direct: TriRunKind<CT, SrcKind::Direct>(s, c, mode, blend, bright, trans); break;
    case SrcKind::DirectAlpha: TriRunKind<CT, SrcKind::DirectAlpha>(s, c, mode, blend, bright, trans); break;
  }
}

}  // namespace soft
}  // namespace DaDor
