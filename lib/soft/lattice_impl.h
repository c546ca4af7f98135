// Template body of the blit lattice; included by lattice32.cpp and
// lattice16.cpp only.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/soft/kernel_level.h"
#include "lib/soft/kernels_avx2.h"
#include "lib/soft/lattice.h"

namespace DaDor {
namespace soft {

template <int CT, SrcKind SK, int WORK, bool BLEND, bool BRIGHT, bool TRANS, bool PLAIN>
struct Variant {
  static constexpr int kSrcBytes = SK == SrcKind::Palette ? 1 : (CT == 1 || SK == SrcKind::DirectAlpha) ? 4 : 2;
  static constexpr int kDstBytes = CT == 1 ? 4 : 2;
  // A plain blit copies an alpha source whole in mode 0 when nothing else
  // weighs on the dot and the trans flag is clear.
  static constexpr bool kWholeAlphaCopy = PLAIN && WORK == BlendWork(DrawBlend::None) && !BLEND && !BRIGHT && !TRANS;
  static constexpr bool kAlphaDeparts = SK == SrcKind::DirectAlpha && !BLEND;

  // Reads the source dot at s (and its blend byte at b). Returns false when
  // the dot is skipped; otherwise the colour and the extra weights.
  static inline bool Prepare(const uint8_t* s, const uint8_t* b, const BlitJob& j, uint32_t& colour, uint32_t& W,
                             int& n) {
    W = 1;
    n = 0;
    if constexpr (SK == SrcKind::Palette) {
      uint32_t idx = *s;
      if constexpr (TRANS)
        if (idx == j.transColor) return false;
      if constexpr (CT == 1) {
        colour = Load32(static_cast<const uint8_t*>(j.palette) + 4 * idx);
      } else {
        colour = Load16(static_cast<const uint8_t*>(j.palette) + 2 * idx);
      }
    } else if constexpr (SK == SrcKind::Direct) {
      colour = CT == 1 ? Load32(s) : Load16(s);
      if constexpr (TRANS)
        if (colour == j.transColor) return false;
    } else {
      uint32_t v = Load32(s);
      uint32_t a;
      if constexpr (CT == 1) {
        colour = v;
        a = v >> 24;
      } else {
        colour = v & 0xFFFFu;
        a = (v >> 16) & 0xFFu;
      }
      if constexpr (TRANS) {
        if (a == 0) return false;
        if (a != 255) W = a, n = 1;
      } else if constexpr (!kWholeAlphaCopy) {
        W = a, n = 1;
      }
    }
    if constexpr (BLEND) {
      W *= MemImgBlendImageTable[*b];
      ++n;
    }
    (void)b;
    return true;
  }

  static inline void Draw(uint8_t* d, uint32_t colour, uint32_t W, int n, const Rows& rw) {
    if constexpr (WORK == kWorkHalf) {
      if constexpr (CT == 1)
        Store32(d, Half32(Load32(d), colour));
      else
        Store16(d, Half16(Load16(d), colour));
    } else if constexpr (WORK == kWorkLevel) {
      Store16(d, Level16(rw.level, Load16(d), colour));
    } else if constexpr (WORK == kWorkByteAdd) {
      Store32(d, ByteAdd32(Load32(d), colour));
    } else if constexpr (WORK == kWorkShortAdd) {
      Store32(d, SatAddShort32(Load32(d), colour));
    } else if constexpr (WORK == kWorkByteSub) {
      Store32(d, ByteSub32(Load32(d), colour));
    } else if constexpr (WORK == kWorkTwoAdd) {
      Store16(d, SatAddShort16(Load16(d), colour));  // a dot without partner
    } else if constexpr (WORK == kWorkTwoSub) {
      Store16(d, SatSub16(Load16(d), colour));
    } else if constexpr (CT == 1) {
      Dot32<WorkBlend(WORK), BRIGHT>(d, colour, W, n, rw);
    } else {
      Dot16<WorkBlend(WORK), BRIGHT, kAlphaDeparts>(d, colour, W, n, rw);
    }
  }

  // Whole rows copied as they are (mode 0, no weight, no bright, no trans).
  static constexpr bool kRowCopy = PLAIN && WORK == BlendWork(DrawBlend::None) && !BLEND && !BRIGHT && !TRANS &&
                                   (SK == SrcKind::Direct || (SK == SrcKind::DirectAlpha && CT == 1));

  static void RunPlain(const BlitJob& j) {
    uint8_t* drow = j.dst;
    const uint8_t* srow = j.src;
    const uint8_t* brow = j.blend8;
    const Rows& rw = j.rows;
    if constexpr (kRowCopy) {
      // Rows without gaps on both sides (whole-width pictures): one copy,
      // when the two ranges are apart (overlapping views keep the row order).
      const size_t row = static_cast<size_t>(j.w) * kDstBytes;
      if (j.h > 1 && j.dstPitch == static_cast<ptrdiff_t>(row) && j.srcRowStep == static_cast<ptrdiff_t>(row)) {
        const size_t all = row * static_cast<size_t>(j.h);
        const auto d = reinterpret_cast<uintptr_t>(drow), s = reinterpret_cast<uintptr_t>(srow);
        if (d + all <= s || s + all <= d) {
          std::memcpy(drow, srow, all);
          return;
        }
      }
    }
    for (int y = 0; y < j.h; ++y, drow += j.dstPitch, srow += j.srcRowStep) {
      if constexpr (kRowCopy) {
        std::memmove(drow, srow, static_cast<size_t>(j.w) * kDstBytes);  // views of one image may overlap
      } else if constexpr (kPackedRow) {
        PackedRow(drow, srow, j.w);
      } else if constexpr (kKeyRow) {
        int x = 0;
#if defined(__SSE2__)
        if (SoftKernel_Level() == KernelLevel::Scalar) {
          // the dot loop below does the whole row
        } else if constexpr (CT == 1) {
          const __m128i key = _mm_set1_epi32(static_cast<int>(j.transColor));
          for (; x + 4 <= j.w; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srow + 4 * x));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(drow + 4 * x));
            __m128i keyed = _mm_cmpeq_epi32(v, key);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(drow + 4 * x),
                             _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, v)));
          }
        } else if (j.transColor <= 0xFFFF) {
          const __m128i key = _mm_set1_epi16(static_cast<short>(j.transColor));
          for (; x + 8 <= j.w; x += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srow + 2 * x));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(drow + 2 * x));
            __m128i keyed = _mm_cmpeq_epi16(v, key);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(drow + 2 * x),
                             _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, v)));
          }
        }
#endif
        for (; x < j.w; ++x) {
          if constexpr (CT == 1) {
            const uint32_t v = Load32(srow + 4 * x);
            Store32(drow + 4 * x, v == j.transColor ? Load32(drow + 4 * x) : v);
          } else {
            const uint32_t v = Load16(srow + 2 * x);
            Store16(drow + 2 * x, v == j.transColor ? Load16(drow + 2 * x) : v);
          }
        }
      } else if constexpr (kAlphaSpriteRow) {
        AlphaSpriteRow(drow, srow, j.w);
      } else if constexpr (kAlphaMixRow) {
        AlphaMixRow(drow, srow, j.w, j);
      } else if constexpr (kWeightMixRow) {
        WeightMixRow(drow, srow, brow, j.w, j);
      } else if constexpr (WORK == kWorkTwoAdd || WORK == kWorkTwoSub) {
        // Pairs from the first dot of the row; a dot whose partner is
        // skipped, and the last dot of an odd row, go alone.
        int x = 0;
        for (; x + 1 < j.w; x += 2) {
          uint32_t c0, c1, W;
          int n;
          bool k0 = Prepare(srow + x * kSrcBytes, nullptr, j, c0, W, n);
          bool k1 = Prepare(srow + (x + 1) * kSrcBytes, nullptr, j, c1, W, n);
          uint8_t* d = drow + 2 * x;
          if (k0 && k1) {
            uint32_t D = Load32(d), C = c0 | c1 << 16;
            Store32(d, WORK == kWorkTwoAdd ? TwoDotAdd16(D, C) : TwoDotSub16(D, C));
          } else if (k0) {
            Draw(d, c0, 1, 0, rw);
          } else if (k1) {
            Draw(d + 2, c1, 1, 0, rw);
          }
        }
        if (x < j.w) {
          uint32_t c, W;
          int n;
          if (Prepare(srow + x * kSrcBytes, nullptr, j, c, W, n)) Draw(drow + 2 * x, c, W, n, rw);
        }
      } else {
        for (int x = 0; x < j.w; ++x) {
          uint32_t c, W;
          int n;
          if (Prepare(srow + x * kSrcBytes, BLEND ? brow + x : nullptr, j, c, W, n))
            Draw(drow + x * kDstBytes, c, W, n, rw);
        }
      }
      if constexpr (BLEND) brow += j.blendRowStep;
    }
  }

  // 32-bit direct rows without trans test in the packed fast forms: four
  // dots a step with the processor's packed byte operations.
  static constexpr bool kPackedRow = PLAIN && CT == 1 && SK == SrcKind::Direct && !TRANS &&
                                     (WORK == kWorkByteAdd || WORK == kWorkByteSub || WORK == kWorkHalf);
  static void PackedRow(uint8_t* d, const uint8_t* s, int w) {
    int x = 0;
    const KernelLevel level = SoftKernel_Level();
    if (level == KernelLevel::Avx2)
      x = Avx2_PackedRow(WORK == kWorkByteAdd   ? PackedRowKind::Add
                         : WORK == kWorkByteSub ? PackedRowKind::Subtract
                                                : PackedRowKind::Half,
                         d, s, w);
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi32(0x7F7F7F);
    for (; level != KernelLevel::Scalar && x + 4 <= w; x += 4) {
      __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
      __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
      __m128i r;
      if constexpr (WORK == kWorkByteAdd)
        r = _mm_adds_epu8(dv, cv);
      else if constexpr (WORK == kWorkByteSub)
        r = _mm_subs_epu8(dv, cv);
      else
        r = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(cv, 1), half), _mm_and_si128(_mm_srli_epi32(dv, 1), half));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), r);
    }
#endif
    for (; x < w; ++x) Draw(d + 4 * x, Load32(s + 4 * x), 1, 0, Rows{});
  }

  // Colour-keyed copies: every dot is written, a keyed one with its own
  // value, so the row has no branch.
  static constexpr bool kKeyRow =
      PLAIN && SK == SrcKind::Direct && TRANS && WORK == BlendWork(DrawBlend::None) && !BLEND && !BRIGHT;

  // 32-bit alpha sprites (mode 0, trans flag, no weight but alpha, bright
  // off): alpha 0 mixes to the destination itself and alpha 255 takes the
  // whole source dot, so every dot is one mix and one select, no branch.
  // A group of four clear dots is left alone and a group of four opaque dots
  // is copied, which is what the mix and the select give them.
  static constexpr bool kAlphaSpriteRow = PLAIN && CT == 1 && SK == SrcKind::DirectAlpha && TRANS &&
                                          WORK == BlendWork(DrawBlend::None) && !BLEND && !BRIGHT;
  // OPAQUE_COPY: alpha 255 takes the source dot (the trans flag's rule);
  // without it every dot mixes with its alpha, 255 included.
  template <bool OPAQUE_COPY = true>
  static void AlphaSpriteRow(uint8_t* d, const uint8_t* s, int w) {
    int x = 0;
    const KernelLevel level = SoftKernel_Level();
    if (level == KernelLevel::Avx2) x = Avx2_AlphaSpriteRow(d, s, w, OPAQUE_COPY);
#if defined(__SSE2__)
    // Four dots a step, two per register in 16-bit lanes: the same
    // (d * (256 - a) + c * a) >> 8 (every sum fits in 16 bits).
    if (level != KernelLevel::Scalar) {
      const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256), k255 = _mm_set1_epi32(255);
      const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
      for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        const __m128i a32 = _mm_srli_epi32(v, 24);
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(a32, zero));
        if (clear == 0xFFFF) continue;  // (d * 256) >> 8 = d in every channel, top byte kept
        const __m128i opaque = _mm_cmpeq_epi32(a32, k255);
        if constexpr (OPAQUE_COPY) {
          if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), v);
            continue;
          }
        }
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
        __m128i half[2];
        for (int k = 0; k < 2; ++k) {
          const __m128i c16 = k ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
          const __m128i d16 = k ? _mm_unpackhi_epi8(D, zero) : _mm_unpacklo_epi8(D, zero);
          const __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c16, 0xFF), 0xFF);
          const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(k256, a16)), _mm_mullo_epi16(c16, a16));
          half[k] = _mm_srli_epi16(sum, 8);
        }
        const __m128i mixed =
            _mm_or_si128(_mm_and_si128(_mm_packus_epi16(half[0], half[1]), rgb), _mm_andnot_si128(rgb, D));
        if constexpr (OPAQUE_COPY)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x),
                           _mm_or_si128(_mm_and_si128(opaque, v), _mm_andnot_si128(opaque, mixed)));
        else
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), mixed);
      }
    }
#endif
    for (; x < w; ++x) {
      const uint32_t v = Load32(s + 4 * x), D = Load32(d + 4 * x);
      const uint32_t a = v >> 24, na = 256 - a;
      const uint32_t rb = (((D & 0xFF00FFu) * na + (v & 0xFF00FFu) * a) >> 8) & 0xFF00FFu;
      const uint32_t g = ((((D >> 8) & 0xFFu) * na + ((v >> 8) & 0xFFu) * a) >> 8) << 8;
      const uint32_t mixed = (D & 0xFF000000u) | rb | g;
      Store32(d + 4 * x, OPAQUE_COPY && a == 255 ? v : mixed);
    }
  }

  // 32-bit alpha sprites under a blend parameter (mode 1, 0 < p < 255, no
  // weight but alpha, bright off), plain or gathered. Per channel
  // Dot32 gives d + floor((c - d) * a * p / 2^16); with the trans flag a dot
  // of alpha 255 gives d + floor((c - d) * p / 2^8), which is the same with
  // a weight of 256 in place of 255, and a dot of alpha 0 is skipped, which
  // the weight 0 gives too. So every dot is one mix, no branch.
  static constexpr bool kAlphaMixRow =
      CT == 1 && SK == SrcKind::DirectAlpha && WORK == BlendWork(DrawBlend::Alpha) && !BLEND && !BRIGHT;
  static void AlphaMixRow(uint8_t* d, const uint8_t* s, int w, const BlitJob& j) {
    int x = 0;
    const KernelLevel level = SoftKernel_Level();
    const int p = j.rows.p;
    if (level == KernelLevel::Avx2) x = Avx2_AlphaMixRow(d, s, w, p, TRANS);
#if defined(__SSE2__)
    if (level != KernelLevel::Scalar) {
      // The lanes of Avx2_AlphaMixRow, four dots a step: w = a * p (256 * p
      // for an opaque dot under the trans flag) lies in a 16-bit lane as
      // w - 2^16 when it is 2^15 or more; the masked add of (c - d) puts
      // back what the signed high product then lacks.
      const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
      const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      const __m128i p16 = _mm_set1_epi16(static_cast<short>(p));
      for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, top), zero)) == 0xFFFF) continue;  // all clear
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
        __m128i half[2];
        for (int k = 0; k < 2; ++k) {
          const __m128i c16 = k ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
          const __m128i d16 = k ? _mm_unpackhi_epi8(D, zero) : _mm_unpacklo_epi8(D, zero);
          __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c16, 0xFF), 0xFF);
          if constexpr (TRANS) a16 = _mm_sub_epi16(a16, _mm_cmpeq_epi16(a16, k255));
          const __m128i w16 = _mm_mullo_epi16(a16, p16);
          const __m128i diff = _mm_sub_epi16(c16, d16);
          half[k] = _mm_add_epi16(
              d16, _mm_add_epi16(_mm_mulhi_epi16(diff, w16), _mm_and_si128(diff, _mm_srai_epi16(w16, 15))));
        }
        const __m128i mixed = _mm_packus_epi16(half[0], half[1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x),
                         _mm_or_si128(_mm_andnot_si128(top, mixed), _mm_and_si128(top, D)));
      }
    }
#endif
    const Rows& rw = j.rows;
    for (; x < w; ++x) {
      uint32_t c, W;
      int n;
      if (Prepare(s + 4 * x, nullptr, j, c, W, n)) Draw(d + 4 * x, c, W, n, rw);
    }
  }

  // 32-bit direct dots weighed one byte each: through a blend image in
  // mode 0 (t = MemImgBlendImageTable[blend byte]) or under a blend
  // parameter in mode 1 (t = p), bright off. Both are
  // (d * 2^8 + (c - d) * t) >> 8 = (d * (256 - t) + c * t) >> 8 per
  // channel, every term within 16 bits; a dot the trans flag skips is one of
  // weight 0. The weights of up to 256 dots are set first, then mixed in
  // steps.
  static constexpr bool kWeightMixRow =
      CT == 1 && SK == SrcKind::Direct && !BRIGHT &&
      ((WORK == BlendWork(DrawBlend::None) && BLEND) || (WORK == BlendWork(DrawBlend::Alpha) && !BLEND));
  static void WeightMixRow(uint8_t* d, const uint8_t* s, const uint8_t* b, int w, const BlitJob& j) {
    const KernelLevel level = SoftKernel_Level();
    if (level == KernelLevel::Scalar) {
      for (int x = 0; x < w; ++x) {
        uint32_t c, W;
        int n;
        if (Prepare(s + 4 * x, BLEND ? b + x : nullptr, j, c, W, n)) Draw(d + 4 * x, c, W, n, j.rows);
      }
      return;
    }
    uint8_t t[256];
    for (int x0 = 0; x0 < w; x0 += 256) {
      const int n = w - x0 < 256 ? w - x0 : 256;
      uint8_t* dd = d + 4 * x0;
      const uint8_t* ss = s + 4 * x0;
      if constexpr (BLEND)
        for (int k = 0; k < n; ++k) t[k] = MemImgBlendImageTable[b[x0 + k]];
      else
        std::memset(t, j.rows.p, static_cast<size_t>(n));
      if constexpr (TRANS)
        for (int k = 0; k < n; ++k)
          if (Load32(ss + 4 * k) == j.transColor) t[k] = 0;
      int x = level == KernelLevel::Avx2 ? Avx2_WeightMixRow(dd, ss, t, n) : 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256);
      const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      for (; x + 4 <= n; x += 4) {
        uint32_t t4;
        std::memcpy(&t4, t + x, 4);
        if (t4 == 0) continue;  // all weights 0: d stays
        __m128i tw = _mm_cvtsi32_si128(static_cast<int>(t4));
        tw = _mm_unpacklo_epi8(tw, tw);
        tw = _mm_unpacklo_epi16(tw, tw);  // each weight in the four bytes of its dot
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ss + 4 * x));
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dd + 4 * x));
        __m128i half[2];
        for (int k = 0; k < 2; ++k) {
          const __m128i c16 = k ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
          const __m128i d16 = k ? _mm_unpackhi_epi8(D, zero) : _mm_unpacklo_epi8(D, zero);
          const __m128i t16 = k ? _mm_unpackhi_epi8(tw, zero) : _mm_unpacklo_epi8(tw, zero);
          half[k] = _mm_srli_epi16(
              _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(k256, t16)), _mm_mullo_epi16(c16, t16)), 8);
        }
        const __m128i mixed = _mm_packus_epi16(half[0], half[1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dd + 4 * x),
                         _mm_or_si128(_mm_andnot_si128(top, mixed), _mm_and_si128(top, D)));
      }
#endif
      for (; x < n; ++x) {
        const uint32_t D = Load32(dd + 4 * x), c = Load32(ss + 4 * x), tw = t[x];
        Store32(dd + 4 * x, Pack32(D, MixCh(Ch(D, 16), Ch(c, 16), tw, 1), MixCh(Ch(D, 8), Ch(c, 8), tw, 1),
                                   MixCh(Ch(D, 0), Ch(c, 0), tw, 1)));
      }
    }
  }

  // A row of source dots already gathered in destination order (s: one
  // source dot per destination dot, b: one blend byte per dot or null),
  // drawn as the stretched and rotated blits draw each dot. Alpha sprites
  // and packed subtracts take the four-dot kernels, the rest the per-dot
  // steps.
  static constexpr bool kGatheredAlphaRow =
      !PLAIN && CT == 1 && SK == SrcKind::DirectAlpha && WORK == BlendWork(DrawBlend::None) && !BLEND && !BRIGHT;
  static constexpr bool kGatheredPackedRow = !PLAIN && CT == 1 && SK == SrcKind::Direct && !TRANS &&
                                             (WORK == kWorkByteAdd || WORK == kWorkByteSub || WORK == kWorkHalf);
  static void DrawGathered(uint8_t* d, const uint8_t* s, const uint8_t* b, int w, const BlitJob& j) {
    if constexpr (kGatheredAlphaRow) {
      AlphaSpriteRow<TRANS>(d, s, w);
    } else if constexpr (kGatheredPackedRow) {
      PackedRow(d, s, w);
    } else if constexpr (kAlphaMixRow) {
      AlphaMixRow(d, s, w, j);
    } else if constexpr (kWeightMixRow) {
      WeightMixRow(d, s, b, w, j);
    } else {
      const Rows& rw = j.rows;
      for (int x = 0; x < w; ++x) {
        uint32_t c, W;
        int n;
        if (Prepare(s + x * kSrcBytes, BLEND ? b + x : nullptr, j, c, W, n)) Draw(d + x * kDstBytes, c, W, n, rw);
      }
    }
    (void)b;
  }

  // The eight-dot blocks of a 32-bit stretched row that the AVX2 gather
  // takes (see Avx2_GatherRow32): from the column table (source dot index
  // per destination dot, rising), the leading whole blocks whose dots lie
  // within sixteen source dots and whose load (eight dots, or sixteen when
  // the block reaches past the eighth) stays inside the dots the row
  // samples. 0 below the AVX2 level.
  static int GatherBlocks(const ptrdiff_t* col, int w, std::vector<int32_t>& base, std::vector<int32_t>& perm) {
    if (SoftKernel_Level() != KernelLevel::Avx2 || w < 8) return 0;
    const ptrdiff_t last = col[w - 1];
    if (last > INT32_MAX - 16) return 0;
    const int most = w / 8;
    base.resize(static_cast<size_t>(most));
    perm.resize(static_cast<size_t>(most) * 8);
    int blocks = 0;
    for (; blocks < most; ++blocks) {
      const ptrdiff_t* c = col + 8 * blocks;
      const ptrdiff_t span = c[7] - c[0];
      if (span > 15 || c[0] + (span > 7 ? 16 : 8) > last + 1) break;
      base[static_cast<size_t>(blocks)] = static_cast<int32_t>(c[0]);
      for (int i = 0; i < 8; ++i) perm[static_cast<size_t>(blocks) * 8 + i] = static_cast<int32_t>(c[i] - c[0]);
    }
    return blocks;
  }

  // A stretched row that depends only on the source row (mode 0 without
  // weight, bright or trans test): source offsets come from a table built
  // once per call, and a row that repeats the previous source row is a copy
  // of the previous destination row.
  static constexpr bool kPureStretch =
      !PLAIN && WORK == BlendWork(DrawBlend::None) && !BLEND && !BRIGHT && !TRANS && SK != SrcKind::DirectAlpha;
  static void RunPureStretch(const BlitJob& j) {
    static std::vector<ptrdiff_t> cols;  // main thread only, like all drawing
    cols.resize(static_cast<size_t>(j.w));
    {
      ptrdiff_t off = 0;
      int64_t ex = j.ex0;
      for (int x = 0; x < j.w; ++x) {
        cols[static_cast<size_t>(x)] = off;
        ex -= 65536;
        while (ex <= 0) ex += j.stepX, off += j.srcStep;
      }
    }
    uint8_t* drow = j.dst;
    const uint8_t* srow = j.src;
    const uint8_t* prevSrc = nullptr;
    uint8_t* prevDst = nullptr;
    int64_t ey = j.ey0;
    const ptrdiff_t* col = cols.data();
    // Whole dots of four bytes read forward: eight at a time by the AVX2
    // gather (the table then counts dots, not bytes).
    int vector = 0;
    static std::vector<ptrdiff_t> dots;
    static std::vector<int32_t> base, perm;
    if constexpr (CT == 1 && SK != SrcKind::Palette) {
      if (j.srcStep == 4) {
        dots.resize(cols.size());
        for (size_t x = 0; x < cols.size(); ++x) dots[x] = cols[x] / 4;
        vector = GatherBlocks(dots.data(), j.w, base, perm);
      }
    }
    for (int y = 0; y < j.h; ++y) {
      if (srow == prevSrc) {
        std::memcpy(drow, prevDst, static_cast<size_t>(j.w) * kDstBytes);
      } else {
        int x = 0;
        if (vector) {
          Avx2_GatherRow32(drow, srow, base.data(), perm.data(), vector);
          x = 8 * vector;
        }
        for (; x < j.w; ++x) {
          const uint8_t* sp = srow + col[x];
          uint32_t c;
          if constexpr (SK == SrcKind::Palette)
            c = CT == 1 ? Load32(static_cast<const uint8_t*>(j.palette) + 4 * *sp)
                        : Load16(static_cast<const uint8_t*>(j.palette) + 2 * *sp);
          else
            c = CT == 1 ? Load32(sp) : Load16(sp);
          if constexpr (CT == 1)
            Store32(drow + 4 * x, c);
          else
            Store16(drow + 2 * x, c);
        }
        prevSrc = srow;
        prevDst = drow;
      }
      if (y + 1 >= j.h) break;
      drow += j.dstPitch;
      ey -= 65536;
      while (ey <= 0) ey += j.stepY, srow += j.srcRowStep;
    }
  }

  static void RunStretch(const BlitJob& j) {
    if constexpr (kPureStretch) {
      RunPureStretch(j);
      return;
    }
    // Column table (source dot index per destination dot), built once per
    // call with the same error terms as a dot-by-dot walk; each source row
    // is gathered once into a row of source dots (and blend bytes) and drawn
    // by the row kernel. A row that samples the same source row again reuses
    // the gathered one.
    static std::vector<ptrdiff_t> cols;  // main thread only, like all drawing
    static std::vector<uint8_t> gathered, gatheredBlend;
    const size_t w = static_cast<size_t>(j.w);
    cols.resize(w);
    {
      ptrdiff_t k = 0;
      int64_t ex = j.ex0;
      for (size_t x = 0; x < w; ++x) {
        cols[x] = k;
        ex -= 65536;
        while (ex <= 0) ex += j.stepX, ++k;
      }
    }
    gathered.resize(w * kSrcBytes + 16);
    if constexpr (BLEND) gatheredBlend.resize(w + 16);
    uint8_t* g = gathered.data();
    uint8_t* gb = BLEND ? gatheredBlend.data() : nullptr;
    const ptrdiff_t* col = cols.data();
    uint8_t* drow = j.dst;
    const uint8_t* srow = j.src;
    const uint8_t* brow = j.blend8;
    const uint8_t* prevSrc = nullptr;
    int64_t ey = j.ey0;
    // A local copy: the byte stores of the gather may alias the job.
    const ptrdiff_t srcStep = j.srcStep;
    // Four-byte dots read forward: eight at a time by the AVX2 gather.
    static std::vector<int32_t> base, perm;
    int vector = 0;
    if constexpr (kSrcBytes == 4)
      if (srcStep == 4) vector = GatherBlocks(col, j.w, base, perm);
    for (int y = 0; y < j.h; ++y) {
      if (srow != prevSrc) {
        size_t x = 0;
        if (vector) {
          Avx2_GatherRow32(g, srow, base.data(), perm.data(), vector);
          x = 8 * static_cast<size_t>(vector);
        }
        for (; x < w; ++x) {
          const uint8_t* sp = srow + col[x] * srcStep;
          if constexpr (kSrcBytes == 4)
            Store32(g + 4 * x, Load32(sp));
          else if constexpr (kSrcBytes == 2)
            Store16(g + 2 * x, Load16(sp));
          else
            g[x] = *sp;
        }
        if constexpr (BLEND)
          for (size_t x = 0; x < w; ++x) gb[x] = brow[col[x] * j.blendStep];
        prevSrc = srow;
      }
      DrawGathered(drow, g, gb, j.w, j);
      if (y + 1 >= j.h) break;
      drow += j.dstPitch;
      ey -= 65536;
      while (ey <= 0) {
        ey += j.stepY;
        srow += j.srcRowStep;
        if constexpr (BLEND) brow += j.blendRowStep;
      }
    }
  }

  static void Run(const BlitJob& j) {
    if constexpr (PLAIN)
      RunPlain(j);
    else
      RunStretch(j);
  }
};

template <class F>
inline void WithBool(bool v, F&& f) {
  if (v)
    f(std::true_type{});
  else
    f(std::false_type{});
}

template <int CT, SrcKind SK, int WORK>
void RunWork(const BlitJob& j) {
  constexpr bool kFast = WORK >= kWorkHalf;
  if constexpr (kFast) {
    // Fast forms only serve sources without alpha, no blend image, bright off.
    if constexpr (SK != SrcKind::DirectAlpha) {
      WithBool(j.trans, [&](auto TR) {
        WithBool(j.plain, [&](auto PL) {
          Variant<CT, SK, WORK, false, false, decltype(TR)::value, decltype(PL)::value>::Run(j);
        });
      });
    }
  } else {
    WithBool(j.blend, [&](auto BL) {
      WithBool(j.bright, [&](auto BR) {
        WithBool(j.trans, [&](auto TR) {
          WithBool(j.plain, [&](auto PL) {
            Variant<CT, SK, WORK, decltype(BL)::value, decltype(BR)::value, decltype(TR)::value,
                    decltype(PL)::value>::Run(j);
          });
        });
      });
    });
  }
}

template <int CT, SrcKind SK>
void RunKind(const BlitJob& j) {
  switch (j.work) {
    case BlendWork(DrawBlend::None): RunWork<CT, SK, BlendWork(DrawBlend::None)>(j); break;
    case BlendWork(DrawBlend::Alpha): RunWork<CT, SK, BlendWork(DrawBlend::Alpha)>(j); break;
    case BlendWork(DrawBlend::Add): RunWork<CT, SK, BlendWork(DrawBlend::Add)>(j); break;
    case BlendWork(DrawBlend::Subtract): RunWork<CT, SK, BlendWork(DrawBlend::Subtract)>(j); break;
    case BlendWork(DrawBlend::Multiply): RunWork<CT, SK, BlendWork(DrawBlend::Multiply)>(j); break;
    case BlendWork(DrawBlend::InvertedAlpha): RunWork<CT, SK, BlendWork(DrawBlend::InvertedAlpha)>(j); break;
    case BlendWork(DrawBlend::MultiplyAlpha): RunWork<CT, SK, BlendWork(DrawBlend::MultiplyAlpha)>(j); break;
    case kWorkHalf: RunWork<CT, SK, kWorkHalf>(j); break;
    default:
      if constexpr (CT == 1) {
        if (j.work == kWorkByteAdd) RunWork<CT, SK, kWorkByteAdd>(j);
        if (j.work == kWorkShortAdd) RunWork<CT, SK, kWorkShortAdd>(j);
        if (j.work == kWorkByteSub) RunWork<CT, SK, kWorkByteSub>(j);
      } else {
        if (j.work == kWorkLevel) RunWork<CT, SK, kWorkLevel>(j);
        if (j.work == kWorkTwoAdd) RunWork<CT, SK, kWorkTwoAdd>(j);
        if (j.work == kWorkTwoSub) RunWork<CT, SK, kWorkTwoSub>(j);
      }
      break;
  }
}

template <int CT>
void RunColorType(const BlitJob& j) {
  switch (j.kind) {
    case SrcKind::Palette: RunKind<CT, SrcKind::Palette>(j); break;
    case SrcKind::Direct: RunKind<CT, SrcKind::Direct>(j); break;
    case SrcKind::DirectAlpha: RunKind<CT, SrcKind::DirectAlpha>(j); break;
  }
}

}  // namespace soft
}  // namespace DaDor
