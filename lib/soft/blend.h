// Per-dot blend kernels of the software renderer.
//
// Every software drawing operation (blits, boxes, and later triangles,
// rotated blits, circles and lines) combines a prepared colour with the dot
// already in the destination through these functions. The rounding of each
// is part of the picture: keep one rule per place and use the fast forms
// only where their callers say so. All arithmetic on whole dots is unsigned
// 32-bit and wraps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/image/draw_blend.h"
#include "lib/soft/soft_state.h"

// The one-line dot helpers below are folded into their callers in every
// build: unoptimised (the sanitized test build), a call for each load, store
// and channel of each dot took a fifth to a third of the software renderer's
// time.
#define ZORBE_DOT_INLINE [[gnu::always_inline]] inline

namespace DaDor {
namespace soft {

// Unaligned dot access (image data may have any pitch a caller gives).
ZORBE_DOT_INLINE uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
ZORBE_DOT_INLINE uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
ZORBE_DOT_INLINE void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
ZORBE_DOT_INLINE void Store16(uint8_t* p, uint32_t v) {
  uint16_t x = static_cast<uint16_t>(v);
  std::memcpy(p, &x, 2);
}

// ---------------------------------------------------------------- 32-bit dots
// Blue bits 0-7, green 8-15, red 16-23, top byte 24-31.

ZORBE_DOT_INLINE uint32_t Ch(uint32_t v, int shift) { return (v >> shift) & 0xFFu; }
ZORBE_DOT_INLINE uint32_t Pack32(uint32_t top, uint32_t r, uint32_t g, uint32_t b) {
  return (top & 0xFF000000u) | r << 16 | g << 8 | b;
}

// Mix of one channel toward c with weight product W over n weight bytes:
// floor((d * 2^(8n) + (c - d) * W) / 2^(8n)), in wrapping 32-bit arithmetic
// (the true value always lies in 0..2^32-1).
ZORBE_DOT_INLINE uint32_t MixCh(uint32_t d, uint32_t c, uint32_t W, int n) {
  int s = 8 * n;
  return ((d << s) + (c - d) * W) >> s;
}

// Saturating add (T | K-spread | low-bit OR). Top byte = carry out of red.
ZORBE_DOT_INLINE uint32_t SatAdd32(uint32_t d, uint32_t v) {
  uint32_t t = (d & 0x00FEFEFFu) + (v & 0x00FEFEFFu);
  uint32_t k = t & 0x01010100u;
  return (k - (k >> 8)) | t | ((d | v) & 0x00010100u);
}
// The same add without the low-bit OR term.
ZORBE_DOT_INLINE uint32_t SatAddShort32(uint32_t d, uint32_t v) {
  uint32_t t = (d & 0x00FEFEFFu) + (v & 0x00FEFEFFu);
  uint32_t k = t & 0x01010100u;
  return (k - (k >> 8)) | t;
}
// Saturating subtract of v from d. Top byte becomes 0.
ZORBE_DOT_INLINE uint32_t SatSub32(uint32_t d, uint32_t v) {
  uint32_t r = (d | 0x01010100u) - (v & 0xFEFEFEFFu);
  uint32_t k = r & 0x01010100u;
  return (k - (k >> 8)) & r;
}
// Packed byte forms: each of the four bytes saturates on its own (the
// processor's packed saturating byte add and subtract, in 32-bit SWAR).
ZORBE_DOT_INLINE uint32_t ByteAdd32(uint32_t d, uint32_t c) {
  const uint32_t H = 0x80808080u;
  uint32_t s = (d & ~H) + (c & ~H);                // low seven bits of each byte; bit 7 = carry in
  uint32_t carry = ((d & c) | (s & (d | c))) & H;  // carry out of each byte
  uint32_t sum = s ^ ((d ^ c) & H);
  return sum | ((carry >> 7) * 0xFFu);
}
ZORBE_DOT_INLINE uint32_t ByteSub32(uint32_t d, uint32_t c) {
  const uint32_t H = 0x80808080u;
  uint32_t diff = ((d | H) - (c & ~H)) ^ ((d ^ ~c) & H);
  uint32_t borrow = ((~d & c) | (~(d ^ c) & diff)) & H;
  return diff & ~((borrow >> 7) * 0xFFu);
}
// Halving mix: floor(c/2) + floor(d/2) per channel; top byte 0.
ZORBE_DOT_INLINE uint32_t Half32(uint32_t d, uint32_t c) { return ((c >> 1) & 0x7F7F7Fu) + ((d >> 1) & 0x7F7F7Fu); }

// ---------------------------------------------------------------- 16-bit dots
// RGB565: red bits 11-15, green 5-10, blue 0-4.

ZORBE_DOT_INLINE uint32_t R5(uint32_t v) { return (v >> 11) & 31u; }
ZORBE_DOT_INLINE uint32_t G6(uint32_t v) { return (v >> 5) & 63u; }
ZORBE_DOT_INLINE uint32_t B5(uint32_t v) { return v & 31u; }
ZORBE_DOT_INLINE uint32_t Pack16(uint32_t r, uint32_t g, uint32_t b) { return (r << 11) | (g << 5) | b; }

ZORBE_DOT_INLINE uint32_t SatAdd16(uint32_t d, uint32_t c) {
  uint32_t t = (d & 0xF7DFu) + (c & 0xF7DFu);
  uint32_t k = t & 0x10820u;
  return (t | (k - (k >> 5)) | ((d | c) & 0x0820u)) & 0xFFFFu;
}
ZORBE_DOT_INLINE uint32_t SatAddShort16(uint32_t d, uint32_t c) {
  uint32_t t = (d & 0xF7DFu) + (c & 0xF7DFu);
  uint32_t k = t & 0x10820u;
  return (t | (k - (k >> 5))) & 0xFFFFu;
}
ZORBE_DOT_INLINE uint32_t SatSub16(uint32_t d, uint32_t c) {
  uint32_t x = (d | 0x08210820u) - (c & 0xF7DEF7DFu);
  uint32_t k = x & 0x08210820u;
  return ((k - (k >> 5)) & x) & 0xFFFFu;
}
// Two neighbouring dots in one word, the left dot in the low half.
ZORBE_DOT_INLINE uint32_t TwoDotAdd16(uint32_t d, uint32_t c) {
  uint32_t a = d & 0xF7DEF7DFu, b = c & 0xF7DEF7DFu;
  uint32_t t = a + b;
  uint32_t carry = t < a ? 1u : 0u;
  uint32_t k = t & 0x08210820u;
  return t | (k - (k >> 5) - (carry << 27));
}
ZORBE_DOT_INLINE uint32_t TwoDotSub16(uint32_t d, uint32_t c) {
  uint32_t a = d | 0x08210820u, b = c & 0xF7DEF7DFu;
  uint32_t x = a - b;
  uint32_t borrow = a < b ? 1u : 0u;
  uint32_t k = x & 0x08210820u;
  return x & ((k - (k >> 5)) | (borrow ? 0u : 0xF8000000u));
}
ZORBE_DOT_INLINE uint32_t Half16(uint32_t d, uint32_t c) { return ((d >> 1) & 0x7BEFu) + ((c >> 1) & 0x7BEFu); }
ZORBE_DOT_INLINE uint32_t Level16(const uint8_t (*lv)[64], uint32_t d, uint32_t c) {
  return Pack16(lv[R5(c)][R5(d)], lv[G6(c)][G6(d)], lv[B5(c)][B5(d)]);
}

// Rows picked once per call.
struct Rows {
  int p = 0;
  const int32_t* mulP = nullptr;   // MemImgMulTable[p]
  const int32_t* diffP = nullptr;  // centre of MemImgDiffTable[p]
  const int32_t* mulR = nullptr;   // bright rows
  const int32_t* mulG = nullptr;
  const int32_t* mulB = nullptr;
  const uint8_t (*level)[64] = nullptr;  // MemImgBlend64Table[p >> 2]
  bool packedBytes = true;
  static Rows FromState() {
    Rows r;
    r.p = MemImgBlendParam < 0 ? 0 : MemImgBlendParam > 255 ? 255 : MemImgBlendParam;
    r.mulP = MemImgMulTable[r.p];
    r.diffP = MemImgDiffTable[r.p] + kMemImgDiffCentre;
    r.mulR = MemImgMulTable[(MemImgBright >> 16) & 0xFF];
    r.mulG = MemImgMulTable[(MemImgBright >> 8) & 0xFF];
    r.mulB = MemImgMulTable[MemImgBright & 0xFF];
    r.level = MemImgBlend64Table[r.p >> 2];
    r.packedBytes = MemImgUsePackedBytes != 0;
    return r;
  }
};

// Blend modes that have software work.
constexpr bool ModeDraws(uint32_t mode) {
  return mode <= static_cast<uint32_t>(DrawBlend::Multiply) ||
         mode == static_cast<uint32_t>(DrawBlend::InvertedAlpha) ||
         mode == static_cast<uint32_t>(DrawBlend::MultiplyAlpha);
}

// ------------------------------------------------------- per-dot source kernels
// One source colour onto one destination dot, for every blend mode.
// colour: the source colour as read (32-bit value, or RGB565 for CT 0).
// W, n:   product and count of the extra weights (blend image t, alpha a);
//         n = 0 means neither applies to this dot.
// ALPHA_DEPARTS: 16-bit only; true for a direct alpha source without blend
//         image, where an alpha-weighted dot (n = 1) follows the two 16-bit
//         departures (modes 2/3 under the bright, mode 11 without it).
template <DrawBlend MODE, bool BRIGHT>
inline void Dot32(uint8_t* dst, uint32_t colour, uint32_t W, int n, const Rows& rw) {
  uint32_t d = Load32(dst);
  uint32_t cb = Ch(colour, 0), cg = Ch(colour, 8), cr = Ch(colour, 16);
  if constexpr (MODE == DrawBlend::InvertedAlpha) {
    cb = 255 - cb;
    cg = 255 - cg;
    cr = 255 - cr;
  }
  if constexpr (BRIGHT) {
    cb = static_cast<uint32_t>(rw.mulB[cb]);
    cg = static_cast<uint32_t>(rw.mulG[cg]);
    cr = static_cast<uint32_t>(rw.mulR[cr]);
  }
  uint32_t db = Ch(d, 0), dg = Ch(d, 8), dr = Ch(d, 16);
  if constexpr (MODE == DrawBlend::None) {
    if (n == 0) {
      if constexpr (BRIGHT)
        Store32(dst, Pack32(d, cr, cg, cb));
      else
        Store32(dst, colour);
    } else {
      Store32(dst, Pack32(d, MixCh(dr, cr, W, n), MixCh(dg, cg, W, n), MixCh(db, cb, W, n)));
    }
  } else if constexpr (MODE == DrawBlend::Alpha || MODE == DrawBlend::InvertedAlpha) {
    uint32_t w = W * static_cast<uint32_t>(rw.p);
    Store32(dst, Pack32(d, MixCh(dr, cr, w, n + 1), MixCh(dg, cg, w, n + 1), MixCh(db, cb, w, n + 1)));
  } else if constexpr (MODE == DrawBlend::Add || MODE == DrawBlend::Subtract) {
    uint32_t v;
    if (n == 0) {
      v = static_cast<uint32_t>(rw.mulP[cr]) << 16 | static_cast<uint32_t>(rw.mulP[cg]) << 8 |
          static_cast<uint32_t>(rw.mulP[cb]);
    } else {
      uint32_t w = W * static_cast<uint32_t>(rw.p);
      int s = 8 * (n + 1);
      v = ((cr * w) >> s) << 16 | ((cg * w) >> s) << 8 | ((cb * w) >> s);
    }
    if constexpr (MODE == DrawBlend::Add)
      Store32(dst, SatAdd32(d, v));
    else
      Store32(dst, SatSub32(d, v));
  } else if constexpr (MODE == DrawBlend::Multiply) {
    int s = 8 + 8 * n;
    Store32(dst, Pack32(d, (cr * dr * W) >> s, (cg * dg * W) >> s, (cb * db * W) >> s));
  } else if constexpr (MODE == DrawBlend::MultiplyAlpha) {
    uint32_t w = W * static_cast<uint32_t>(rw.p);
    uint32_t mr = (cr * dr) >> 8, mg = (cg * dg) >> 8, mb = (cb * db) >> 8;
    Store32(dst, Pack32(d, MixCh(dr, mr, w, n + 1), MixCh(dg, mg, w, n + 1), MixCh(db, mb, w, n + 1)));
  }
}

template <DrawBlend MODE, bool BRIGHT, bool ALPHA_DEPARTS>
inline void Dot16(uint8_t* dst, uint32_t colour, uint32_t W, int n, const Rows& rw) {
  uint32_t d = Load16(dst);
  if constexpr (MODE == DrawBlend::InvertedAlpha) colour = ~colour & 0xFFFFu;
  const uint32_t sr = R5(colour), sg = G6(colour), sb = B5(colour);
  uint32_t cr = sr, cg = sg, cb = sb;
  if constexpr (BRIGHT) {
    cr = static_cast<uint32_t>(rw.mulR[cr]);
    cg = static_cast<uint32_t>(rw.mulG[cg]);
    cb = static_cast<uint32_t>(rw.mulB[cb]);
  }
  const uint32_t dr = R5(d), dg = G6(d), db = B5(d);
  auto diffMix = [&](uint32_t dd, uint32_t cc) {
    return static_cast<uint32_t>(static_cast<int32_t>(dd) +
                                 rw.diffP[static_cast<int32_t>(cc) - static_cast<int32_t>(dd)]);
  };
  uint32_t out;
  if constexpr (MODE == DrawBlend::None) {
    if (n == 0)
      out = Pack16(cr, cg, cb);
    else
      out = Pack16(MixCh(dr, cr, W, n), MixCh(dg, cg, W, n), MixCh(db, cb, W, n));
  } else if constexpr (MODE == DrawBlend::Alpha || MODE == DrawBlend::InvertedAlpha) {
    if (n == 0) {
      out = Pack16(diffMix(dr, cr), diffMix(dg, cg), diffMix(db, cb));
    } else {
      uint32_t w = W * static_cast<uint32_t>(rw.p);
      out = Pack16(MixCh(dr, cr, w, n + 1), MixCh(dg, cg, w, n + 1), MixCh(db, cb, w, n + 1));
    }
  } else if constexpr (MODE == DrawBlend::Add || MODE == DrawBlend::Subtract) {
    uint32_t xr, xg, xb;
    if (n == 0) {
      xr = cr, xg = cg, xb = cb;
    } else if (ALPHA_DEPARTS && BRIGHT && n == 1) {
      xr = static_cast<uint32_t>(rw.mulR[(sr * W) >> 8]);
      xg = static_cast<uint32_t>(rw.mulG[(sg * W) >> 8]);
      xb = static_cast<uint32_t>(rw.mulB[(sb * W) >> 8]);
    } else {
      int s = 8 * n;
      xr = (cr * W) >> s, xg = (cg * W) >> s, xb = (cb * W) >> s;
    }
    uint32_t v = Pack16(static_cast<uint32_t>(rw.mulP[xr]), static_cast<uint32_t>(rw.mulP[xg]),
                        static_cast<uint32_t>(rw.mulP[xb]));
    if constexpr (MODE == DrawBlend::Add)
      out = SatAdd16(d, v);
    else
      out = SatSub16(d, v);
  } else if constexpr (MODE == DrawBlend::Multiply) {
    int s = 8 * n;
    out = Pack16((cr * dr * W) >> (5 + s), (cg * dg * W) >> (6 + s), (cb * db * W) >> (5 + s));
  } else if constexpr (MODE == DrawBlend::MultiplyAlpha) {
    uint32_t mr = (cr * dr) >> 5, mg = (cg * dg) >> 6, mb = (cb * db) >> 5;
    if (n == 0) {
      out = Pack16(diffMix(dr, mr), diffMix(dg, mg), diffMix(db, mb));
    } else {
      uint32_t w = W * static_cast<uint32_t>(rw.p);
      uint32_t og;
      if (ALPHA_DEPARTS && !BRIGHT && n == 1) {
        // Green keeps five more bits of its product.
        og = ((dg << 21) + (((cg * dg) >> 1) - 32 * dg) * w) >> 21;
      } else {
        og = MixCh(dg, mg, w, n + 1);
      }
      out = Pack16(MixCh(dr, mr, w, n + 1), og, MixCh(db, mb, w, n + 1));
    }
  } else {
    out = d;
  }
  Store16(dst, out);
}

// ------------------------------------------------------------ flat colours
// The flat colour of a box (and of circles and lines) is tinted once with
// (channel * bright byte) >> 8 and then combined with every dot.
struct Flat32 {
  uint32_t colour;  // tinted, top byte kept; inverted for mode 10
  uint32_t cr, cg, cb;
  uint32_t scaled;  // Mul(p, channel) assembled, for modes 2 and 3
};
struct Flat16 {
  uint32_t colour;
  uint32_t cr, cg, cb;
  uint32_t scaled;
};

inline Flat32 PrepareFlat32(uint32_t colour, DrawBlend mode, const Rows& rw, bool bright) {
  Flat32 f;
  uint32_t r = Ch(colour, 16), g = Ch(colour, 8), b = Ch(colour, 0);
  if (bright) {
    r = (r * ((MemImgBright >> 16) & 0xFF)) >> 8;
    g = (g * ((MemImgBright >> 8) & 0xFF)) >> 8;
    b = (b * (MemImgBright & 0xFF)) >> 8;
  }
  if (mode == DrawBlend::InvertedAlpha) r = 255 - r, g = 255 - g, b = 255 - b;
  f.colour = Pack32(colour, r, g, b);
  f.cr = r, f.cg = g, f.cb = b;
  f.scaled = static_cast<uint32_t>(rw.mulP[r]) << 16 | static_cast<uint32_t>(rw.mulP[g]) << 8 |
             static_cast<uint32_t>(rw.mulP[b]);
  return f;
}

inline Flat16 PrepareFlat16(uint32_t colour, DrawBlend mode, const Rows& rw, bool bright) {
  Flat16 f;
  colour &= 0xFFFFu;  // a 16-bit colour never indexes past the tables
  uint32_t r = R5(colour), g = G6(colour), b = B5(colour);
  if (bright) {
    r = (r * ((MemImgBright >> 16) & 0xFF)) >> 8;
    g = (g * ((MemImgBright >> 8) & 0xFF)) >> 8;
    b = (b * (MemImgBright & 0xFF)) >> 8;
  }
  if (mode == DrawBlend::InvertedAlpha) r = 31 - r, g = 63 - g, b = 31 - b;
  f.colour = Pack16(r, g, b);
  f.cr = r, f.cg = g, f.cb = b;
  f.scaled =
      Pack16(static_cast<uint32_t>(rw.mulP[r]), static_cast<uint32_t>(rw.mulP[g]), static_cast<uint32_t>(rw.mulP[b]));
  return f;
}

// One flat colour onto one dot (mode 0 and the p shortcuts are handled by
// the callers; mode 1 here always has 0 < p < 255).
template <DrawBlend MODE>
inline void FlatDot32(uint8_t* dst, const Flat32& f, const Rows& rw) {
  uint32_t d = Load32(dst);
  uint32_t dr = Ch(d, 16), dg = Ch(d, 8), db = Ch(d, 0);
  uint32_t p = static_cast<uint32_t>(rw.p);
  if constexpr (MODE == DrawBlend::None) {
    Store32(dst, f.colour);
  } else if constexpr (MODE == DrawBlend::Alpha || MODE == DrawBlend::InvertedAlpha) {
    Store32(dst, Pack32(d, MixCh(dr, f.cr, p, 1), MixCh(dg, f.cg, p, 1), MixCh(db, f.cb, p, 1)));
  } else if constexpr (MODE == DrawBlend::Add) {
    Store32(dst, SatAdd32(d, f.scaled));
  } else if constexpr (MODE == DrawBlend::Subtract) {
    Store32(dst, SatSub32(d, f.scaled));
  } else if constexpr (MODE == DrawBlend::Multiply) {
    Store32(dst, Pack32(d, (dr * f.cr) >> 8, (dg * f.cg) >> 8, (db * f.cb) >> 8));
  } else if constexpr (MODE == DrawBlend::MultiplyAlpha) {
    Store32(dst, Pack32(d, MixCh(dr, (dr * f.cr) >> 8, p, 1), MixCh(dg, (dg * f.cg) >> 8, p, 1),
                        MixCh(db, (db * f.cb) >> 8, p, 1)));
  }
}

template <DrawBlend MODE>
inline void FlatDot16(uint8_t* dst, const Flat16& f, const Rows& rw) {
  uint32_t d = Load16(dst);
  uint32_t dr = R5(d), dg = G6(d), db = B5(d);
  auto diffMix = [&](uint32_t dd, uint32_t cc) {
    return static_cast<uint32_t>(static_cast<int32_t>(dd) +
                                 rw.diffP[static_cast<int32_t>(cc) - static_cast<int32_t>(dd)]);
  };
  uint32_t out = d;
  if constexpr (MODE == DrawBlend::None) {
    out = f.colour;
  } else if constexpr (MODE == DrawBlend::Alpha || MODE == DrawBlend::InvertedAlpha) {
    out = Pack16(diffMix(dr, f.cr), diffMix(dg, f.cg), diffMix(db, f.cb));
  } else if constexpr (MODE == DrawBlend::Add) {
    out = SatAdd16(d, f.scaled);
  } else if constexpr (MODE == DrawBlend::Subtract) {
    out = SatSub16(d, f.scaled);
  } else if constexpr (MODE == DrawBlend::Multiply) {
    out = Pack16((dr * f.cr) >> 5, (dg * f.cg) >> 6, (db * f.cb) >> 5);
  } else if constexpr (MODE == DrawBlend::MultiplyAlpha) {
    out = Pack16(diffMix(dr, (dr * f.cr) >> 5), diffMix(dg, (dg * f.cg) >> 6), diffMix(db, (db * f.cb) >> 5));
  }
  Store16(dst, out);
}

}  // namespace soft
}  // namespace DaDor
