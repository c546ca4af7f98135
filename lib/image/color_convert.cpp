#include "lib/image/color_convert.h"

#include <cstddef>
#include <cstring>

#include "lib/image/convert_rows.h"

namespace DaDor {
namespace {

// ---------------------------------------------------------------------------
// Dot access

template <int N>
inline uint32_t Load(const uint8_t* p) {
  if constexpr (N == 1) {
    return p[0];
  } else if constexpr (N == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (N == 3) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <int N>
inline void Store(uint8_t* p, uint32_t v) {
  if constexpr (N == 1) {
    p[0] = static_cast<uint8_t>(v);
  } else if constexpr (N == 2) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else if constexpr (N == 3) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    std::memcpy(p, &v, 4);
  }
}

inline uint32_t LoadN(const uint8_t* p, int n) {
  switch (n) {
    case 1: return Load<1>(p);
    case 2: return Load<2>(p);
    case 3: return Load<3>(p);
    case 4: return Load<4>(p);
    default: return 0;
  }
}

inline void StoreN(uint8_t* p, int n, uint32_t v) {
  switch (n) {
    case 1: Store<1>(p, v); break;
    case 2: Store<2>(p, v); break;
    case 3: Store<3>(p, v); break;
    case 4: Store<4>(p, v); break;
    default: break;
  }
}

inline uint32_t PaletteWord(const ColorFormat& f, uint32_t index) {
  uint32_t v;
  std::memcpy(&v, &f.palette[index & 0xFF], 4);
  return v;
}

inline uint64_t MaxOf(int width) { return width >= 32 ? 0xFFFFFFFFull : ((1ull << width) - 1); }

// A channel value of width sw as one of width dw: narrowing drops low bits,
// widening scales so that full stays full (v * (2^dw - 1) / (2^sw - 1)).
inline uint32_t Rescale(uint32_t v, int sw, int dw) {
  if (sw == dw || sw == 0) return v;
  if (sw > dw) return (sw - dw >= 32) ? 0 : v >> (sw - dw);
  return static_cast<uint32_t>(v * MaxOf(dw) / MaxOf(sw));
}

inline uint32_t Place(uint32_t v, int position, uint32_t mask) { return position >= 32 ? 0 : (v << position) & mask; }

// ---------------------------------------------------------------------------
// Conversion context

struct Job {
  uint8_t* dest;
  int destPitch;
  ColorFormat D;
  const uint8_t* src;
  int srcPitch;
  ColorFormat S;
  const uint8_t* alpha;
  int alphaPitch;
  ColorFormat A;
  int width, height;
  int trans;
  uint32_t transColor;
  int alphaOnly;
  int redAsAlpha;
  int alphaNeeded;
  int alphaFromImage;
};

bool IsFloatOr16(const ColorFormat& f) { return f.channelCount != 0 && (f.floatFlag != 0 || f.channelBits == 16); }

void SetIntermediateArgb8(ColorFormat* f) { ColorFormat_Setup(f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0); }

// A palette format whose masks say nothing reads its entries as XRGB words.
void NormalizePalette(ColorFormat* f) {
  if (ColorFormat_IsPalette(f) && (f->redMask | f->greenMask | f->blueMask | f->alphaMask) == 0) {
    f->redMask = 0xFF0000;
    f->greenMask = 0xFF00;
    f->blueMask = 0xFF;
    f->redWidth = f->greenWidth = f->blueWidth = 8;
    f->redPosition = 16;
    f->greenPosition = 8;
    f->bluePosition = 0;
  }
}

// ---------------------------------------------------------------------------
// General path

enum SrcKind { SK_CODE, SK_PALETTE, SK_CH8, SK_CH16, SK_F16, SK_F32, SK_NONE };
enum DstKind { DK_CODE, DK_CH8, DK_CH16, DK_F16, DK_F32, DK_NONE };

SrcKind SourceKind(const ColorFormat& f) {
  if (f.formatCode != 0) return SK_NONE;
  if (f.channelCount != 0) {
    if (f.floatFlag) return f.channelBits == 16 ? SK_F16 : f.channelBits == 32 ? SK_F32 : SK_NONE;
    if (f.channelBits == 8) return SK_CH8;
    if (f.channelBits == 16) return SK_CH16;
    return SK_NONE;
  }
  if (ColorFormat_IsPalette(&f)) return SK_PALETTE;
  switch (f.colorBitDepth) {
    case 8:
    case 16:
    case 24:
    case 32: return SK_CODE;
    default: return SK_NONE;
  }
}

DstKind DestKind(const ColorFormat& f) {
  if (f.formatCode != 0) return DK_NONE;
  if (f.channelCount != 0) {
    if (f.floatFlag) return f.channelBits == 16 ? DK_F16 : f.channelBits == 32 ? DK_F32 : DK_NONE;
    if (f.channelBits == 8) return DK_CH8;
    if (f.channelBits == 16) return DK_CH16;
    return DK_NONE;
  }
  switch (f.colorBitDepth) {
    case 8:
    case 16:
    case 24:
    case 32: return DK_CODE;
    default: return DK_NONE;
  }
}

inline float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t FloatTo(float v, uint32_t full) {
  if (v > 1.0f) return full;
  if (v > 0.0f) return static_cast<uint32_t>(v * static_cast<float>(full));
  return 0;
}

// One channel's layout in a code.
struct Chan {
  uint32_t mask;
  int pos;
  int width;
};

int RunGeneral(const Job& job) {
  ColorFormat S = job.S;
  ColorFormat D = job.D;
  const SrcKind sk = SourceKind(S);
  const DstKind dk = DestKind(D);
  if (sk == SK_NONE || dk == DK_NONE) return 0;

  int trans = job.trans;
  int alphaFromImage = job.alphaFromImage;
  const bool srcWide = sk == SK_F16 || sk == SK_F32 || sk == SK_CH16;
  const bool dstWide = dk == DK_F16 || dk == DK_F32 || dk == DK_CH16;
  if (srcWide || dstWide) {
    trans = 0;
    alphaFromImage = 0;
  }

  // Layout the integer steps read from: the source itself, or ARGB8 for
  // channel sources.
  ColorFormat L = S;
  if (sk == SK_CH8 || srcWide) SetIntermediateArgb8(&L);
  // Layout the integer steps write: the destination, or ARGB8.
  ColorFormat W = D;
  if (dk == DK_CH8 || dstWide) SetIntermediateArgb8(&W);

  const Chan sr{L.redMask, L.redPosition, L.redWidth}, sg{L.greenMask, L.greenPosition, L.greenWidth},
      sb{L.blueMask, L.bluePosition, L.blueWidth}, sa{L.alphaMask, L.alphaPosition, L.alphaWidth};
  const uint32_t dAlphaMax = static_cast<uint32_t>(MaxOf(W.alphaWidth)) & (W.alphaWidth ? 0xFFFFFFFFu : 0);

  // Trans colour as raw source channel values.
  uint32_t tr = 0, tg = 0, tb = 0;
  if (trans) {
    if (sk == SK_PALETTE) {
      // The palette entry nearest the trans colour: dots are compared with
      // the colour the picture can hold, not the raw one.
      const uint32_t index = ColorFormat_GetColorCode(&S, (job.transColor >> 16) & 0xFF, (job.transColor >> 8) & 0xFF,
                                                      job.transColor & 0xFF, 255);
      const uint32_t entry = PaletteWord(S, index);
      tr = (entry & sr.mask) >> sr.pos;
      tg = (entry & sg.mask) >> sg.pos;
      tb = (entry & sb.mask) >> sb.pos;
    } else if (sk == SK_CH8) {
      tr = (job.transColor >> 16) & 0xFF;
      tg = (job.transColor >> 8) & 0xFF;
      tb = job.transColor & 0xFF;
    } else {
      uint32_t t = ColorFormat_GetColorCode(&S, (job.transColor >> 16) & 0xFF, (job.transColor >> 8) & 0xFF,
                                            job.transColor & 0xFF, 255);
      tr = (t & sr.mask) >> sr.pos;
      tg = (t & sg.mask) >> sg.pos;
      tb = (t & sb.mask) >> sb.pos;
    }
  }
  const ColorFormat& A = job.A;
  const bool alphaIsPalette = ColorFormat_IsPalette(&A);
  const int alphaBytes = A.bytesPerDot;

  const int sBytes = S.bytesPerDot;
  const int dBytes = D.bytesPerDot;
  const int sCount = S.channelCount;
  const int dCount = D.channelCount;

  for (int y = 0; y < job.height; ++y) {
    const uint8_t* s = job.src + static_cast<std::ptrdiff_t>(y) * job.srcPitch;
    uint8_t* d = job.dest + static_cast<std::ptrdiff_t>(y) * job.destPitch;
    const uint8_t* a = job.alpha ? job.alpha + static_cast<std::ptrdiff_t>(y) * job.alphaPitch : nullptr;
    for (int x = 0; x < job.width; ++x, s += sBytes, d += dBytes, a += (a ? alphaBytes : 0)) {
      // 1. Read.
      uint32_t code = 0;
      float fv[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      uint32_t wv[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
      switch (sk) {
        case SK_CODE: code = LoadN(s, sBytes); break;
        case SK_PALETTE: code = PaletteWord(S, s[0]); break;
        case SK_CH8: {
          uint32_t r, g, b, al;
          if (sCount == 1) {
            r = g = b = al = s[0];
          } else if (sCount == 2) {
            r = b = s[0];
            g = al = s[1];
          } else {
            r = s[0];
            g = sCount > 1 ? s[1] : 255;
            b = sCount > 2 ? s[2] : 255;
            al = sCount > 3 ? s[3] : 255;
          }
          code = (al << 24) | (r << 16) | (g << 8) | b;
          break;
        }
        case SK_F32:
          for (int i = 0; i < sCount && i < 4; ++i) fv[i] = LoadF32(s + 4 * i);
          break;
        case SK_F16:
          for (int i = 0; i < sCount && i < 4; ++i) fv[i] = Float16ToFloat32(LoadU16(s + 2 * i));
          break;
        case SK_CH16:
          for (int i = 0; i < sCount && i < 4; ++i) wv[i] = LoadU16(s + 2 * i);
          break;
        default: break;
      }

      // 2. Wide destinations.
      if (dstWide) {
        float out[4];
        uint32_t out16[4];
        if (sk == SK_F32 || sk == SK_F16) {
          for (int i = 0; i < 4; ++i) {
            out[i] = fv[i];
            out16[i] = FloatTo(fv[i], 0xFFFF);
          }
        } else if (sk == SK_CH16) {
          for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<float>(wv[i]) / 65535.0f;
            out16[i] = wv[i];
          }
        } else {
          const Chan ch[4] = {sr, sg, sb, sa};
          for (int i = 0; i < 4; ++i) {
            if (ch[i].width == 0) {
              out[i] = 1.0f;
              out16[i] = 0xFFFF;
            } else {
              uint32_t v = (code & ch[i].mask) >> ch[i].pos;
              uint64_t max = MaxOf(ch[i].width);
              out[i] = static_cast<float>(v) / static_cast<float>(max);
              out16[i] = static_cast<uint32_t>(v * 0xFFFFull / max);
            }
          }
        }
        if (job.redAsAlpha) {
          out[3] = out[0];
          out16[3] = out16[0];
        }
        if (job.alphaOnly) {
          out[0] = out[1] = out[2] = 0.0f;
          out16[0] = out16[1] = out16[2] = 0;
        }
        for (int i = 0; i < dCount && i < 4; ++i) {
          if (dk == DK_F32) {
            std::memcpy(d + 4 * i, &out[i], 4);
          } else if (dk == DK_F16) {
            uint16_t h = Float32ToFloat16(out[i]);
            std::memcpy(d + 2 * i, &h, 2);
          } else {
            uint16_t h = static_cast<uint16_t>(out16[i]);
            std::memcpy(d + 2 * i, &h, 2);
          }
        }
        continue;
      }

      // Wide sources into integer destinations: an ARGB8 intermediate code.
      if (sk == SK_F32 || sk == SK_F16) {
        code = (FloatTo(fv[3], 255) << 24) | (FloatTo(fv[0], 255) << 16) | (FloatTo(fv[1], 255) << 8) |
               FloatTo(fv[2], 255);
      } else if (sk == SK_CH16) {
        code = ((wv[3] >> 8) << 24) | ((wv[0] >> 8) << 16) | ((wv[1] >> 8) << 8) | (wv[2] >> 8);
      }

      // 3. Integer channels.
      uint32_t r = (code & sr.mask) >> sr.pos;
      uint32_t g = (code & sg.mask) >> sg.pos;
      uint32_t b = (code & sb.mask) >> sb.pos;
      uint32_t al;
      if (trans) {
        al = (r == tr && g == tg && b == tb) ? 0 : dAlphaMax;
      } else if (alphaFromImage) {
        uint32_t ac = alphaIsPalette ? PaletteWord(A, a[0]) : LoadN(a, alphaBytes);
        uint32_t av = A.redWidth ? (ac & A.redMask) >> A.redPosition : 0;
        al = Rescale(av, A.redWidth, W.alphaWidth);
      } else if (sa.width != 0) {
        al = W.alphaWidth ? Rescale((code & sa.mask) >> sa.pos, sa.width, W.alphaWidth) : 0;
      } else {
        al = dAlphaMax;
      }
      if (job.redAsAlpha) al = r;
      r = Rescale(r, sr.width, W.redWidth);
      g = Rescale(g, sg.width, W.greenWidth);
      b = Rescale(b, sb.width, W.blueWidth);
      if (job.alphaOnly) r = g = b = 0;

      if (dk == DK_CH8) {
        // r, g, b, al are 8-bit here.
        if (dCount == 1) {
          d[0] = static_cast<uint8_t>(r);
        } else if (dCount == 2) {
          d[0] = static_cast<uint8_t>(r);
          d[1] = static_cast<uint8_t>(al);
        } else {
          const uint8_t v[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                                static_cast<uint8_t>(al)};
          for (int i = 0; i < dCount && i < 4; ++i) d[i] = v[i];
        }
        continue;
      }
      uint32_t out = Place(al, W.alphaPosition, W.alphaMask) | Place(b, W.bluePosition, W.blueMask) |
                     Place(g, W.greenPosition, W.greenMask) | Place(r, W.redPosition, W.redMask) | W.unusedMask;
      StoreN(d, dBytes, out);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Dedicated loops

enum Kind {
  K_OTHER,
  K_ARGB8,
  K_XRGB8,
  K_ABGR8,
  K_XBGR8,
  K_RGB8,
  K_R5G6B5,
  K_X1R5G5B5,
  K_A1R5G5B5,
  K_R5G5B5A1,
  K_P8,
  K_L8,
  K_LA8,
};

bool Masks(const ColorFormat& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t unused) {
  return f.redMask == r && f.greenMask == g && f.blueMask == b && f.alphaMask == a && f.unusedMask == unused;
}

Kind Classify(const ColorFormat& f) {
  if (f.formatCode != 0) return K_OTHER;
  if (f.channelCount != 0) {
    if (f.floatFlag || f.channelBits != 8) return K_OTHER;
    if (f.channelCount == 1) return K_L8;
    if (f.channelCount == 2) return K_LA8;
    return K_OTHER;
  }
  if (ColorFormat_IsPalette(&f)) {
    return (f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF && f.alphaMask == 0) ? K_P8 : K_OTHER;
  }
  switch (f.colorBitDepth) {
    case 32:
      if (f.bytesPerDot != 4) return K_OTHER;
      if (Masks(f, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0)) return K_ARGB8;
      if (Masks(f, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000u)) return K_XRGB8;
      if (Masks(f, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 0)) return K_ABGR8;
      if (Masks(f, 0xFF, 0xFF00, 0xFF0000, 0, 0xFF000000u)) return K_XBGR8;
      return K_OTHER;
    case 24:
      if (f.bytesPerDot != 3) return K_OTHER;
      return Masks(f, 0xFF0000, 0xFF00, 0xFF, 0, 0) ? K_RGB8 : K_OTHER;
    case 16:
      if (f.bytesPerDot != 2) return K_OTHER;
      if (Masks(f, 0xF800, 0x7E0, 0x1F, 0, 0)) return K_R5G6B5;
      if (Masks(f, 0x7C00, 0x3E0, 0x1F, 0, 0x8000)) return K_X1R5G5B5;
      if (Masks(f, 0x7C00, 0x3E0, 0x1F, 0x8000, 0)) return K_A1R5G5B5;
      if (Masks(f, 0xF800, 0x7C0, 0x3E, 0x1, 0)) return K_R5G5B5A1;
      return K_OTHER;
    default: return K_OTHER;
  }
}

// The table loops are bit copies: a narrower field moves to the top of the
// wider one with zeros below (R5 << 3, G6 << 2), and an X1R5G5B5 green
// gains its new lowest bit from its old one. Stored screens and peers rely
// on these exact values; the general path keeps its full-scale rescaling.
inline uint32_t Bits565To888(uint32_t v) { return ((v & 0xF800) << 8) | ((v & 0x7E0) << 5) | ((v & 0x1F) << 3); }
inline uint32_t Bits555To888(uint32_t v) { return ((v & 0x7C00) << 9) | ((v & 0x3E0) << 6) | ((v & 0x1F) << 3); }

template <int SB, int DB, typename F>
inline void LoopRow(const uint8_t* __restrict s, uint8_t* __restrict d, int w, F f) {
  for (int x = 0; x < w; ++x) Store<DB>(d + x * DB, f(Load<SB>(s + x * SB)));
}

template <int SB, int DB, typename F>
void Loop(const Job& j, F f) {
  for (int y = 0; y < j.height; ++y)
    LoopRow<SB, DB>(j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch,
                    j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch, j.width, f);
}

// Every row through one of the vector row kernels.
void RowLoop(const Job& j, ConvertRowKind kind) {
  const ConvertRowFn row = ConvertRow_Get(kind);
  for (int y = 0; y < j.height; ++y)
    row(j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch, j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch,
        j.width);
}

// The 32 bits as they are, row by row.
void CopyLoop(const Job& j, int bytesPerDot) {
  for (int y = 0; y < j.height; ++y)
    std::memmove(j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch,
                 j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch, static_cast<size_t>(j.width) * bytesPerDot);
}

inline uint32_t SwapRB(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16); }

inline uint32_t To565(uint32_t v) { return ((v >> 8) & 0xF800) | ((v >> 5) & 0x7E0) | ((v >> 3) & 0x1F); }
inline uint32_t To555(uint32_t v) { return ((v >> 9) & 0x7C00) | ((v >> 6) & 0x3E0) | ((v >> 3) & 0x1F); }

// Table A: no options. Returns false when the pair has no dedicated loop.
// Pairs beyond the table (ARGB8 / XRGB8 / R5G6B5 into ARGB8 or R5G6B5) have
// loops that give exactly what the general path gives.
bool RunTableA(const Job& j, Kind s, Kind d) {
  const ColorFormat& S = j.S;
  auto pal = [&S](uint32_t i) { return PaletteWord(S, i); };
  switch (s) {
    case K_L8:
      if (d == K_L8) return Loop<1, 1>(j, [](uint32_t v) { return v; }), true;
      if (d == K_LA8) return Loop<1, 2>(j, [](uint32_t v) { return v | (v << 8); }), true;
      // All four bytes, the unused one of XRGB8 included.
      if (d == K_ARGB8 || d == K_ABGR8 || d == K_XRGB8 || d == K_XBGR8)
        return Loop<1, 4>(j, [](uint32_t v) { return v * 0x01010101u; }), true;
      return false;
    case K_LA8:
      if (d == K_LA8) return Loop<2, 2>(j, [](uint32_t v) { return v; }), true;
      // Bytes s0, s1, s0, s1 whatever the fourth byte means.
      if (d == K_ARGB8 || d == K_ABGR8 || d == K_XRGB8 || d == K_XBGR8)
        return Loop<2, 4>(j, [](uint32_t v) { return v | (v << 16); }), true;
      return false;
    case K_ARGB8:
      if (d == K_ABGR8) return RowLoop(j, ConvertRowKind::SwapRB32), true;
      // The 32 bits as they are: the alpha byte lands in the unused byte.
      if (d == K_XRGB8) return CopyLoop(j, 4), true;
      if (d == K_R5G6B5) return RowLoop(j, ConvertRowKind::To565), true;
      return false;
    case K_XRGB8:
      if (d == K_ARGB8) return RowLoop(j, ConvertRowKind::SetAlpha32), true;
      if (d == K_R5G6B5) return RowLoop(j, ConvertRowKind::To565), true;
      return false;
    case K_RGB8:
      if (d == K_R5G6B5) return Loop<3, 2>(j, To565), true;
      if (d == K_X1R5G5B5) return Loop<3, 2>(j, [](uint32_t v) { return To555(v) | 0x8000u; }), true;
      if (d == K_ABGR8 || d == K_XBGR8) return Loop<3, 4>(j, [](uint32_t v) { return SwapRB(v) | 0xFF000000u; }), true;
      if (d == K_ARGB8 || d == K_XRGB8) return Loop<3, 4>(j, [](uint32_t v) { return v | 0xFF000000u; }), true;
      return false;
    case K_A1R5G5B5:
      if (d == K_ABGR8)
        return Loop<2, 4>(j, [](uint32_t v) { return ((v >> 15) * 0xFF000000u) | SwapRB(Bits555To888(v)); }), true;
      return false;
    case K_X1R5G5B5:
      if (d == K_R5G6B5) return Loop<2, 2>(j, [](uint32_t v) { return ((v & 0x7FE0) << 1) | (v & 0x3F); }), true;
      return false;
    case K_R5G6B5: {
      if (d == K_RGB8) return Loop<2, 3>(j, Bits565To888), true;
      if (d == K_XRGB8) return RowLoop(j, ConvertRowKind::Bits565To32), true;  // top byte 0
      // Not a table row: rescaled as the general path does.
      if (d == K_ARGB8) return RowLoop(j, ConvertRowKind::Scaled565To32), true;
      if (d == K_X1R5G5B5)
        return Loop<2, 2>(j, [](uint32_t v) { return ((v >> 1) & 0x7C00) | ((v >> 1) & 0x3E0) | (v & 31); }), true;
      return false;
    }
    case K_P8:
      if (d == K_XRGB8) return Loop<1, 4>(j, [&pal](uint32_t i) { return pal(i) | 0xFF000000u; }), true;
      if (d == K_R5G6B5) return Loop<1, 2>(j, [&pal](uint32_t i) { return To565(pal(i)); }), true;
      if (d == K_X1R5G5B5) return Loop<1, 2>(j, [&pal](uint32_t i) { return To555(pal(i)) | 0x8000u; }), true;
      return false;
    default: return false;
  }
}

// Table B: trans-to-alpha into a destination with alpha from a source
// without. t is the trans colour 0x00RRGGBB and the reduced t its top bits
// in the source's 16-bit layout; each row compares exactly what its table
// row says (a palette entry as a whole word, a 16-bit dot as a whole dot,
// a converted dot as converted) and moves channels as bit copies.
bool RunTableB(const Job& j, Kind s, Kind d) {
  const ColorFormat& S = j.S;
  const uint32_t tc = j.transColor & 0xFFFFFF;
  const uint32_t t555 = To555(tc);
  const uint32_t t565 = To565(tc);
  const uint32_t t5551 = ((tc >> 19) << 11) | (((tc >> 11) & 0x1F) << 6) | (((tc >> 3) & 0x1F) << 1);
  auto pal = [&S](uint32_t i) { return PaletteWord(S, i); };
  switch (s) {
    case K_P8:
      if (d == K_A1R5G5B5)
        return Loop<1, 2>(j,
                          [&pal, tc](uint32_t i) {
                            uint32_t e = pal(i);
                            if (e != tc) e |= 1u << 24;  // becomes the alpha bit
                            return ((e >> 19 << 10) | (((e >> 11) & 0x1F) << 5) | ((e >> 3) & 0x1F)) & 0xFFFF;
                          }),
               true;
      if (d == K_ABGR8)
        return Loop<1, 4>(j,
                          [&pal, tc](uint32_t i) {
                            const uint32_t e = pal(i);
                            return SwapRB(e & 0xFFFFFF) | (e != tc ? 0xFF000000u : 0u);
                          }),
               true;
      if (d == K_ARGB8)
        return Loop<1, 4>(j,
                          [&pal, tc](uint32_t i) {
                            const uint32_t e = pal(i);
                            return e != tc ? e | 0xFF000000u : e;
                          }),
               true;
      return false;
    case K_X1R5G5B5: {
      if (d == K_ABGR8)
        return Loop<2, 4>(j, [t555](uint32_t v) { return SwapRB(Bits555To888(v)) | (v != t555 ? 0xFF000000u : 0u); }),
               true;
      if (d == K_ARGB8)
        return Loop<2, 4>(j, [t555](uint32_t v) { return Bits555To888(v) | (v != t555 ? 0xFF000000u : 0u); }), true;
      if (d == K_R5G5B5A1)
        return Loop<2, 2>(j,
                          [t5551](uint32_t v) {
                            const uint32_t c = (v & 0x7FFF) << 1;
                            return c | (c != t5551 ? 1u : 0u);
                          }),
               true;
      if (d == K_A1R5G5B5)
        return Loop<2, 2>(j,
                          [t555](uint32_t v) {
                            const uint32_t c = v & 0x7FFF;
                            return c | (c != t555 ? 0x8000u : 0u);
                          }),
               true;
      return false;
    }
    case K_R5G6B5: {
      if (d == K_R5G5B5A1)
        return Loop<2, 2>(j,
                          [t5551](uint32_t v) {
                            const uint32_t c = (v & 0xFFC0) | ((v & 0x1F) << 1);
                            return c | (c != t5551 ? 1u : 0u);
                          }),
               true;
      if (d == K_A1R5G5B5)
        return Loop<2, 2>(j,
                          [t555](uint32_t v) {
                            const uint32_t c = ((v >> 6) << 5) | (v & 0x1F);
                            return c | (c != t555 ? 0x8000u : 0u);
                          }),
               true;
      if (d == K_ABGR8)
        return Loop<2, 4>(j, [t565](uint32_t v) { return SwapRB(Bits565To888(v)) | (v != t565 ? 0xFF000000u : 0u); }),
               true;
      if (d == K_ARGB8)
        return Loop<2, 4>(j, [t565](uint32_t v) { return Bits565To888(v) | (v != t565 ? 0xFF000000u : 0u); }), true;
      return false;
    }
    case K_RGB8:
      if (d == K_A1R5G5B5) return Loop<3, 2>(j, [tc](uint32_t v) { return To555(v) | (v != tc ? 0x8000u : 0u); }), true;
      if (d == K_ABGR8)
        return Loop<3, 4>(j, [tc](uint32_t v) { return SwapRB(v) | (v != tc ? 0xFF000000u : 0u); }), true;
      if (d == K_ARGB8) return Loop<3, 4>(j, [tc](uint32_t v) { return v | (v != tc ? 0xFF000000u : 0u); }), true;
      return false;
    default: return false;
  }
}

// ---------------------------------------------------------------------------

bool PrepareJob(Job* j, void* destData, int destPitch, const ColorFormat* destFormat, const void* srcData, int srcPitch,
                const ColorFormat* srcFormat, const void* alphaData, int alphaPitch, const ColorFormat* alphaFormat,
                int destX, int destY, const int32_t* srcRect, int transToAlpha, uint32_t transColor, int alphaOnly,
                int redAsAlpha) {
  j->D = *destFormat;
  j->S = *srcFormat;
  if (alphaFormat)
    j->A = *alphaFormat;
  else
    std::memset(&j->A, 0, sizeof(j->A));
  NormalizePalette(&j->S);
  NormalizePalette(&j->D);
  NormalizePalette(&j->A);

  // Channel sources carry an alpha of their own (or full alpha).
  const bool srcAlpha = j->S.alphaWidth != 0 || j->S.channelCount != 0;
  j->alphaNeeded = j->D.alphaWidth != 0 && (alphaData != nullptr || srcAlpha);
  j->alphaFromImage = j->D.alphaWidth != 0 && alphaData != nullptr && !srcAlpha;
  j->trans = transToAlpha;
  if (j->alphaNeeded || j->D.alphaWidth == 0 || redAsAlpha) j->trans = 0;
  j->transColor = transColor & 0xFFFFFF;
  j->alphaOnly = alphaOnly;
  j->redAsAlpha = redAsAlpha;

  j->width = srcRect[2] - srcRect[0];
  j->height = srcRect[3] - srcRect[1];
  if (j->width <= 0 || j->height <= 0) return false;

  j->destPitch = destPitch;
  j->srcPitch = srcPitch;
  j->alphaPitch = alphaPitch;
  j->dest = static_cast<uint8_t*>(destData) + static_cast<std::ptrdiff_t>(destY) * destPitch +
            static_cast<std::ptrdiff_t>(destX) * j->D.bytesPerDot;
  j->src = static_cast<const uint8_t*>(srcData) + static_cast<std::ptrdiff_t>(srcRect[1]) * srcPitch +
           static_cast<std::ptrdiff_t>(srcRect[0]) * j->S.bytesPerDot;
  j->alpha = alphaData ? static_cast<const uint8_t*>(alphaData) + static_cast<std::ptrdiff_t>(srcRect[1]) * alphaPitch +
                             static_cast<std::ptrdiff_t>(srcRect[0]) * j->A.bytesPerDot
                       : nullptr;
  return true;
}

// Palette destination from any other source: nearest palette entry of each
// dot's colour (channels scaled to 0..255 first).
int RunToPalette(const Job& j) {
  constexpr int kChunk = 256;
  uint32_t buf[kChunk];
  ColorFormat argb;
  ColorFormat_SetArgb8(&argb);
  uint32_t lastColor = 0;
  uint32_t lastIndex = ColorFormat_GetColorCode(&j.D, 0, 0, 0, 0);
  for (int y = 0; y < j.height; ++y) {
    for (int x0 = 0; x0 < j.width; x0 += kChunk) {
      int n = j.width - x0 < kChunk ? j.width - x0 : kChunk;
      Job part = j;
      part.D = argb;
      part.dest = reinterpret_cast<uint8_t*>(buf);
      part.destPitch = kChunk * 4;
      part.src =
          j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch + static_cast<std::ptrdiff_t>(x0) * j.S.bytesPerDot;
      part.alpha = nullptr;
      part.alphaFromImage = 0;
      part.trans = 0;
      part.alphaOnly = 0;
      part.redAsAlpha = 0;
      part.width = n;
      part.height = 1;
      RunGeneral(part);
      uint8_t* d = j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch + x0;
      for (int i = 0; i < n; ++i) {
        uint32_t c = buf[i] & 0xFFFFFF;
        if (c != lastColor) {
          lastColor = c;
          lastIndex = ColorFormat_GetColorCode(&j.D, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 0);
        }
        d[i] = static_cast<uint8_t>(lastIndex);
      }
    }
  }
  return 0;
}

}  // namespace

int ColorFormat_ConvertRectGeneral(void* destData, int destPitch, const ColorFormat* destFormat, const void* srcData,
                                   int srcPitch, const ColorFormat* srcFormat, const void* alphaData, int alphaPitch,
                                   const ColorFormat* alphaFormat, int destX, int destY, const int32_t* srcRect,
                                   int transToAlpha, uint32_t transColor, int alphaOnly, int redAsAlpha) {
  Job j;
  if (!PrepareJob(&j, destData, destPitch, destFormat, srcData, srcPitch, srcFormat, alphaData, alphaPitch, alphaFormat,
                  destX, destY, srcRect, transToAlpha, transColor, alphaOnly, redAsAlpha))
    return -1;
  return RunGeneral(j);
}

int ColorFormat_ConvertRect(void* destData, int destPitch, const ColorFormat* destFormat, const void* srcData,
                            int srcPitch, const ColorFormat* srcFormat, const void* alphaData, int alphaPitch,
                            const ColorFormat* alphaFormat, int destX, int destY, const int32_t* srcRect,
                            int /*reserved1*/, int transToAlpha, uint32_t transColor, int /*reserved2*/, int alphaOnly,
                            int redAsAlpha, int /*reserved3*/, int paletteMatch) {
  Job j;
  if (!PrepareJob(&j, destData, destPitch, destFormat, srcData, srcPitch, srcFormat, alphaData, alphaPitch, alphaFormat,
                  destX, destY, srcRect, transToAlpha, transColor, alphaOnly, redAsAlpha))
    return -1;
  const ColorFormat& S = j.S;
  const ColorFormat& D = j.D;
  const bool srcPal = ColorFormat_IsPalette(&S);
  const bool dstPal = ColorFormat_IsPalette(&D);

  // Eight-bit dots on both sides (palettes and 8-bit bit-mask formats).
  const auto depth8 = [](const ColorFormat& f) {
    return f.formatCode == 0 && f.channelCount == 0 && f.bytesPerDot == 1 && f.colorBitDepth == 8;
  };
  const bool src8 = depth8(S), dst8 = depth8(D);
  if (dstPal && srcPal && paletteMatch && std::memcmp(S.palette, D.palette, sizeof(S.palette)) != 0) {
    // Remap to the nearest destination entry, once per source index.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
      map[i] = static_cast<uint8_t>(
          ColorFormat_GetColorCode(&D, S.palette[i].red, S.palette[i].green, S.palette[i].blue, 0));
    for (int y = 0; y < j.height; ++y) {
      const uint8_t* s = j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch;
      uint8_t* d = j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch;
      for (int x = 0; x < j.width; ++x) d[x] = map[s[x]];
    }
    return 0;
  }
  if (dstPal && !src8 && !redAsAlpha) {
    if (SourceKind(S) == SK_NONE) return 0;
    return RunToPalette(j);
  }
  // A plain byte copy answers the highest byte it copied (a software image
  // takes it as its palette size less one); alpha-only and red-as-alpha
  // copies go through the general path, which applies them.
  if (src8 && dst8 && !alphaOnly && !redAsAlpha) {
    int highest = 0;
    for (int y = 0; y < j.height; ++y) {
      const uint8_t* s = j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch;
      uint8_t* d = j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch;
      std::memcpy(d, s, static_cast<size_t>(j.width));
      for (int x = 0; x < j.width; ++x)
        if (s[x] > highest) highest = s[x];
    }
    return highest;
  }
  if (dstPal) return SourceKind(S) == SK_NONE ? 0 : RunGeneral(j);

  // Float and 16-bit channel formats.
  if (IsFloatOr16(S) || IsFloatOr16(D)) return RunGeneral(j);

  // Identical bit-mask formats without options: whole rows.
  if (S.channelCount == 0 && D.channelCount == 0 && S.formatCode == 0 && D.formatCode == 0 &&
      S.colorBitDepth == D.colorBitDepth && S.bytesPerDot == D.bytesPerDot && S.redMask == D.redMask &&
      S.greenMask == D.greenMask && S.blueMask == D.blueMask && S.alphaMask == D.alphaMask && !j.trans &&
      !j.alphaFromImage && !alphaOnly && !redAsAlpha) {
    const size_t rowBytes = static_cast<size_t>(j.width) * S.bytesPerDot;
    for (int y = 0; y < j.height; ++y)
      std::memmove(j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch,
                   j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch, rowBytes);
    return 0;
  }

  // Same layout with trans-to-alpha: only the alpha bits change.
  if (j.trans && !alphaOnly && !redAsAlpha && S.channelCount == 0 && D.channelCount == 0 && !srcPal &&
      S.colorBitDepth == D.colorBitDepth && S.bytesPerDot == D.bytesPerDot && S.bytesPerDot >= 1 &&
      S.bytesPerDot <= 4 && S.redMask == D.redMask && S.greenMask == D.greenMask && S.blueMask == D.blueMask) {
    const uint32_t rgb = D.redMask | D.greenMask | D.blueMask;
    const uint32_t t = ColorFormat_GetColorCode(&D, (j.transColor >> 16) & 0xFF, (j.transColor >> 8) & 0xFF,
                                                j.transColor & 0xFF, 255) &
                       rgb;
    const int n = S.bytesPerDot;
    for (int y = 0; y < j.height; ++y) {
      const uint8_t* s = j.src + static_cast<std::ptrdiff_t>(y) * j.srcPitch;
      uint8_t* d = j.dest + static_cast<std::ptrdiff_t>(y) * j.destPitch;
      for (int x = 0; x < j.width; ++x) {
        uint32_t v = LoadN(s + x * n, n) & rgb;
        StoreN(d + x * n, n, v | D.unusedMask | (v == t ? 0u : D.alphaMask));
      }
    }
    return 0;
  }

  if (!alphaOnly && !redAsAlpha && alphaData == nullptr) {
    Kind ks = Classify(S), kd = Classify(D);
    if (ks != K_OTHER && kd != K_OTHER) {
      if (!j.trans && !j.alphaFromImage) {
        if (RunTableA(j, ks, kd)) return 0;
      } else if (j.trans) {
        if (RunTableB(j, ks, kd)) return 0;
      }
    }
  }
  return RunGeneral(j);
}

int Raster_HalfScaleBlt(const ColorFormat* format, void* destData, int destPitch, const void* srcData, int srcPitch,
                        int destX, int destY, int srcX, int srcY, int srcWidth, int srcHeight) {
  const int depth = format->colorBitDepth;
  const bool known = depth == 16 || depth == 32;
  if (srcWidth == 1 && srcHeight == 1) {
    if (!known) return 0;
  } else {
    if (!known) return -1;
    if ((srcWidth != 1 && (srcWidth <= 0 || (srcWidth & 1))) || (srcHeight != 1 && (srcHeight <= 0 || (srcHeight & 1))))
      return -1;
  }
  const int n = depth / 8;
  const uint8_t* src = static_cast<const uint8_t*>(srcData) + static_cast<std::ptrdiff_t>(srcY) * srcPitch +
                       static_cast<std::ptrdiff_t>(srcX) * n;
  uint8_t* dst = static_cast<uint8_t*>(destData) + static_cast<std::ptrdiff_t>(destY) * destPitch +
                 static_cast<std::ptrdiff_t>(destX) * n;
  auto load = [n](const uint8_t* p) { return n == 2 ? Load<2>(p) : Load<4>(p); };
  auto store = [n](uint8_t* p, uint32_t v) {
    if (n == 2)
      Store<2>(p, v);
    else
      Store<4>(p, v);
  };
  if (srcWidth == 1 && srcHeight == 1) {
    store(dst, load(src));
    return 0;
  }
  // Each channel is summed at position 0 of its own mask (the records the
  // back ends pass keep every position at 0), in 64 bits.
  const uint32_t masks[4] = {format->redMask, format->greenMask, format->blueMask, format->alphaMask};
  int shifts[4];
  for (int i = 0; i < 4; ++i) shifts[i] = masks[i] ? __builtin_ctz(masks[i]) : 0;
  auto average = [&](const uint32_t* v, int count, int log2count) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      if (!masks[c]) continue;
      uint64_t sum = 0;
      for (int k = 0; k < count; ++k) sum += (v[k] & masks[c]) >> shifts[c];
      out |= static_cast<uint32_t>((sum >> log2count) << shifts[c]) & masks[c];
    }
    return out;
  };
  const int outW = srcWidth == 1 ? 1 : srcWidth / 2;
  const int outH = srcHeight == 1 ? 1 : srcHeight / 2;
  const int stepX = srcWidth == 1 ? 0 : 1;
  const int stepY = srcHeight == 1 ? 0 : 1;
  const int count = (stepX + 1) * (stepY + 1);
  const int log2count = stepX + stepY;
  for (int y = 0; y < outH; ++y) {
    const uint8_t* s0 = src + static_cast<std::ptrdiff_t>(y) * (stepY + 1) * srcPitch;
    const uint8_t* s1 = s0 + (stepY ? srcPitch : 0);
    uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * destPitch;
    for (int x = 0; x < outW; ++x) {
      const int sx = x * (stepX + 1) * n;
      uint32_t v[4];
      int k = 0;
      v[k++] = load(s0 + sx);
      if (stepX) v[k++] = load(s0 + sx + n);
      if (stepY) {
        v[k++] = load(s1 + sx);
        if (stepX) v[k++] = load(s1 + sx + n);
      }
      store(d + x * n, average(v, count, log2count));
    }
  }
  return 0;
}

}  // namespace DaDor
