#include "lib/soft/kernels_avx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Enables AVX2 for single functions, so the rest of the build can stay at its baseline. The static
// helpers need it as well, or the intrinsics could not be inlined into them. Its being defined
// also selects the real kernels below.
#define ZORBE_AVX2 __attribute__((target("avx2")))
#endif

namespace DaDor {
namespace soft {

#if defined(ZORBE_AVX2)

// Eight alpha sprite dots v over the eight at dq.
ZORBE_AVX2 static inline void AlphaGroup8(__m256i* dq, __m256i v, bool opaqueCopy) {
  const __m256i zero = _mm256_setzero_si256(), k256 = _mm256_set1_epi16(256);
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm256_testz_si256(v, top)) return;  // all clear: d stays
  // testc is true when no bit of top is missing from v, so every one of the eight alphas must be
  // 255.
  if (opaqueCopy && _mm256_testc_si256(v, top)) {
    _mm256_storeu_si256(dq, v);  // all opaque: the source dots
    return;
  }
  const __m256i D = _mm256_loadu_si256(dq);
  // Unpacking and packing work within each 128-bit half, so the dots come
  // back in their own places.
  const __m256i cLo = _mm256_unpacklo_epi8(v, zero), cHi = _mm256_unpackhi_epi8(v, zero);
  const __m256i dLo = _mm256_unpacklo_epi8(D, zero), dHi = _mm256_unpackhi_epi8(D, zero);
  // 0xFF picks word 3, the alpha, for all four words of a dot; the low and high shuffles together
  // cover both dots of each half.
  const __m256i aLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(cLo, 0xFF), 0xFF);
  const __m256i aHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(cHi, 0xFF), 0xFF);
  // The two weights add up to 256, so the sum is at most 255 * 256 = 65280 and fits an unsigned
  // 16-bit lane. The shift must be the logical one: d = 100, c = 200, a = 128 gives 38400,
  // negative as a signed word, and 38400 >> 8 = 150.
  const __m256i lo = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(k256, aLo)), _mm256_mullo_epi16(cLo, aLo)), 8);
  const __m256i hi = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(k256, aHi)), _mm256_mullo_epi16(cHi, aHi)), 8);
  // The mix ran over the alpha lane too; blendv goes by the top bit of each mask byte, so this
  // puts the destination's own top byte back.
  const __m256i mixed = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), D, top);
  if (opaqueCopy) {
    // The formula alone leaves an opaque dot slightly short: c = 200 over d = 0 at a = 255 gives
    // 51000 >> 8 = 199. These dots take the source whole, top byte included.
    const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(v, top), top);
    _mm256_storeu_si256(dq, _mm256_blendv_epi8(mixed, v, opaque));
  } else {
    _mm256_storeu_si256(dq, mixed);
  }
}

ZORBE_AVX2 int Avx2_AlphaSpriteRow(uint8_t* d, const uint8_t* s, int w, bool opaqueCopy) {
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  // Sixteen dots a step: a run of clear or opaque dots (most of a sprite)
  // costs one test for both groups.
  for (; x + 16 <= w; x += 16) {
    auto* dq = reinterpret_cast<__m256i*>(d + 4 * x);
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x + 32));
    const __m256i both = _mm256_or_si256(v0, v1);
    // The OR has no alpha bits only if all sixteen dots are clear; the AND below keeps all of them
    // only if all sixteen are opaque. Anything else goes to AlphaGroup8, which tests each group
    // again.
    if (_mm256_testz_si256(both, top)) continue;
    if (opaqueCopy && _mm256_testc_si256(_mm256_and_si256(v0, v1), top)) {
      _mm256_storeu_si256(dq, v0);
      _mm256_storeu_si256(dq + 1, v1);
      continue;
    }
    AlphaGroup8(dq, v0, opaqueCopy);
    AlphaGroup8(dq + 1, v1, opaqueCopy);
  }
  for (; x + 8 <= w; x += 8)
    AlphaGroup8(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x)),
                opaqueCopy);
  // Always a multiple of eight, and 0 for a row narrower than that.
  return x;
}

// One half of Avx2_AlphaMixRow: four dots' channels in 16-bit lanes. The
// weight w = a * p (at most 65280) sits in a 16-bit lane as w - 2^16 when it
// is 2^15 or more; the signed high product then lacks (c - d) * 2^16 / 2^16,
// which the masked add puts back, so the sum is floor((c - d) * w / 2^16).
ZORBE_AVX2 static inline __m256i MixHalf(__m256i c16, __m256i d16, __m256i p16, bool opaqueWhole) {
  __m256i a16 = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c16, 0xFF), 0xFF);
  // cmpeq yields -1 where it matches, so subtracting it adds one. The weight then becomes 256 * p,
  // still at most 65280.
  if (opaqueWhole) a16 = _mm256_sub_epi16(a16, _mm256_cmpeq_epi16(a16, _mm256_set1_epi16(255)));  // 255 -> 256
  const __m256i w16 = _mm256_mullo_epi16(a16, p16);
  const __m256i diff = _mm256_sub_epi16(c16, d16);
  // For c = 0, d = 200, a = 200, p = 200 the weight 40000 reads as -25536. The high product of
  // -200 and -25536 is 77, adding diff back gives -123, and d becomes 77.
  const __m256i t = _mm256_add_epi16(_mm256_mulhi_epi16(diff, w16), _mm256_and_si256(diff, _mm256_srai_epi16(w16, 15)));
  // The weight stays below 2^16, so the result lies between d and c and the later unsigned pack
  // never has to clip it.
  return _mm256_add_epi16(d16, t);
}

ZORBE_AVX2 int Avx2_AlphaMixRow(uint8_t* d, const uint8_t* s, int w, int p, bool opaqueWhole) {
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i p16 = _mm256_set1_epi16(static_cast<short>(p));
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    auto* dq = reinterpret_cast<__m256i*>(d + 4 * x);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    if (_mm256_testz_si256(v, top)) continue;  // all clear: d stays
    const __m256i D = _mm256_loadu_si256(dq);
    const __m256i lo = MixHalf(_mm256_unpacklo_epi8(v, zero), _mm256_unpacklo_epi8(D, zero), p16, opaqueWhole);
    const __m256i hi = MixHalf(_mm256_unpackhi_epi8(v, zero), _mm256_unpackhi_epi8(D, zero), p16, opaqueWhole);
    _mm256_storeu_si256(dq, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), D, top));
  }
  return x;
}

ZORBE_AVX2 int Avx2_WeightMixRow(uint8_t* d, const uint8_t* s, const uint8_t* t, int w) {
  const __m256i zero = _mm256_setzero_si256(), k256 = _mm256_set1_epi16(256);
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // Each dot's weight byte into all four bytes of its 32-bit lane.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8,
                                          8, 8, 8, 12, 12, 12, 12);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    auto* dq = reinterpret_cast<__m256i*>(d + 4 * x);
    const __m128i t8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + x));
    // Eight weight bytes are tested at once as one 64-bit number.
    if (_mm_cvtsi128_si64(t8) == 0) continue;  // all weights 0: d stays
    // The widening leaves each weight in the low byte of its 32-bit lane. The byte shuffle indexes
    // within each 128-bit half, which is why spread repeats the offsets 0 to 12.
    const __m256i tw = _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(t8), spread);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    const __m256i D = _mm256_loadu_si256(dq);
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i c16 = h ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero);
      const __m256i d16 = h ? _mm256_unpackhi_epi8(D, zero) : _mm256_unpacklo_epi8(D, zero);
      const __m256i t16 = h ? _mm256_unpackhi_epi8(tw, zero) : _mm256_unpacklo_epi8(tw, zero);
      // Weight 255 gets no special case here: c = 255 over d = 0 gives 65025 >> 8 = 254. The
      // source's alpha plays no part, since the top byte is restored from D below.
      half[h] = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(k256, t16)), _mm256_mullo_epi16(c16, t16)), 8);
    }
    _mm256_storeu_si256(dq, _mm256_blendv_epi8(_mm256_packus_epi16(half[0], half[1]), D, top));
  }
  return x;
}

ZORBE_AVX2 int Avx2_MonoRow(uint8_t* d, const uint8_t* s, int w, int offB, int offG, int offR) {
  const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi32(255);
  // Per dot (b, g, r, a) in 16-bit lanes: pairs (466 b + 2404 g) and (1224 r).
  const __m256i weights =
      _mm256_setr_epi16(466, 2404, 1224, 0, 466, 2404, 1224, 0, 466, 2404, 1224, 0, 466, 2404, 1224, 0);
  const __m256i oB = _mm256_set1_epi32(offB), oG = _mm256_set1_epi32(offG), oR = _mm256_set1_epi32(offR);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    // madd multiplies the words and adds neighbouring pairs, giving two 32-bit partial sums per
    // dot; hadd then joins them and brings the dots back into order within each half.
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), weights);  // dots 0, 1 | 4, 5
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), weights);  // dots 2, 3 | 6, 7
    const __m256i luma = _mm256_hadd_epi32(lo, hi);                                // dots 0..3 | 4..7
    // The offsets may push the sum below zero, so the shift is arithmetic and the clamp follows
    // it. The weights sum to 4094, so white with offset 0 gives 1043970 >> 12 = 254.
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(luma, oB), 12);
    const __m256i g = _mm256_srai_epi32(_mm256_add_epi32(luma, oG), 12);
    const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(luma, oR), 12);
    // Each channel is clamped to 0..255 before it is shifted into place; otherwise its excess bits
    // would spill into the neighbouring channels.
    const __m256i out =
        _mm256_or_si256(_mm256_or_si256(_mm256_min_epi32(_mm256_max_epi32(b, zero), k255),
                                        _mm256_slli_epi32(_mm256_min_epi32(_mm256_max_epi32(g, zero), k255), 8)),
                        _mm256_or_si256(_mm256_slli_epi32(_mm256_min_epi32(_mm256_max_epi32(r, zero), k255), 16),
                                        _mm256_and_si256(v, alpha)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), out);
  }
  return x;
}

ZORBE_AVX2 int Avx2_FillRow(uint8_t* row, int w, uint32_t colour) {
  if (w <= 0) return 0;
  if (w >= 65536) {
    // A long run (a whole screen): the string store, which the processor
    // streams in whole cache lines.
    void* d = row;
    size_t n = static_cast<size_t>(w);
    // The instruction advances the pointer and counts the register down, so both are in-out
    // operands, and the memory clobber tells the compiler that the row changed.
    asm volatile("rep stosl" : "+D"(d), "+c"(n) : "a"(colour) : "memory");
    return w;
  }
  const __m256i v = _mm256_set1_epi32(static_cast<int>(colour));
  if (w < 8) {
    // The lanes below w only.
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(w), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // Masked-out lanes are not written, so w = 3 stores dots 0 to 2 and nothing beyond the row.
    _mm256_maskstore_epi32(reinterpret_cast<int*>(row), mask, v);
    return w;
  }
  // The first eight dots unaligned; then from the first 32-byte boundary
  // after them aligned steps (a dot stored twice gets the same colour), and
  // the last eight dots unaligned again, overlapping the steps before.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), v);
  int x = 8;
  // Dots that do not start on a multiple of four bytes can never meet a 32-byte boundary, so such
  // a row keeps to unaligned stores.
  if ((reinterpret_cast<uintptr_t>(row) & 3) == 0) {
    // Gives 1 to 8, never past the eight dots already stored: an address 8 bytes beyond a boundary
    // gives 6, an aligned one gives 8.
    x = static_cast<int>((32 - (reinterpret_cast<uintptr_t>(row) & 31)) / 4);
    for (; x + 32 <= w; x += 32) {
      auto* q = reinterpret_cast<__m256i*>(row + 4 * x);
      _mm256_store_si256(q, v);
      _mm256_store_si256(q + 1, v);
      _mm256_store_si256(q + 2, v);
      _mm256_store_si256(q + 3, v);
    }
    for (; x + 8 <= w; x += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(row + 4 * x), v);
  } else {
    for (; x + 8 <= w; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * x), v);
  }
  // This relies on w being at least 8. For an aligned row with w = 21 the steps end at x = 16, and
  // this store covers dots 13 to 20.
  if (x < w) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * (w - 8)), v);
  return w;
}

// Sixteen 16-bit lanes: (top, r, g, b) for each of four dots.
ZORBE_AVX2 static __m256i Lanes(int top, int r, int g, int b) {
  // setr takes the lowest lane first, so the order b, g, r, top matches a dot's bytes after
  // unpacking.
  return _mm256_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(top),
                           static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(top),
                           static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(top),
                           static_cast<short>(b), static_cast<short>(g), static_cast<short>(r),
                           static_cast<short>(top));
}

// The lanes of a flat-colour step (see FlatLaneValues).
struct FlatLanes8 {
  // The first four hold 16-bit lanes per channel, scaled a whole packed colour per dot. The top
  // lanes are chosen to leave the destination's top byte alone: keep and mul have 256 there, add
  // and p have 0, so d * 256 >> 8 is d again.
  __m256i keep, add, mul, p, scaled;
};

template <FlatRowKind KIND>
ZORBE_AVX2 static inline __m256i FlatStep8(__m256i d, const FlatLanes8& l) {
  const __m256i zero = _mm256_setzero_si256();
  if constexpr (KIND == FlatRowKind::Add) {
    // Adds packed channels without widening. Green and red give up their low bits so that a carry
    // from the channel below has a bit to land in; low ORs those bits back at the end.
    const __m256i m = _mm256_set1_epi32(0x00FEFEFF);
    const __m256i t = _mm256_add_epi32(_mm256_and_si256(d, m), _mm256_and_si256(l.scaled, m));
    // The carries, one bit above each channel. k - (k >> 8) turns each into a full byte: blue 200
    // + 100 = 0x12C carries 0x100, and 0x100 - 1 = 0xFF fills blue.
    const __m256i k = _mm256_and_si256(t, _mm256_set1_epi32(0x01010100));
    const __m256i low = _mm256_and_si256(_mm256_or_si256(d, l.scaled), _mm256_set1_epi32(0x00010100));
    return _mm256_or_si256(_mm256_or_si256(_mm256_sub_epi32(k, _mm256_srli_epi32(k, 8)), t), low);
  } else if constexpr (KIND == FlatRowKind::Subtract) {
    // The bits set above each channel are there to be borrowed. Blue 50 - 80 uses up its bit, so
    // its part of the mask below is 0 and blue ends at 0; a channel that did not borrow gets 0xFF
    // and keeps its difference. The mask has no bits in the top byte, which therefore becomes 0.
    const __m256i r = _mm256_sub_epi32(_mm256_or_si256(d, _mm256_set1_epi32(0x01010100)),
                                       _mm256_and_si256(l.scaled, _mm256_set1_epi32(static_cast<int>(0xFEFEFEFFu))));
    const __m256i k = _mm256_and_si256(r, _mm256_set1_epi32(0x01010100));
    return _mm256_and_si256(_mm256_sub_epi32(k, _mm256_srli_epi32(k, 8)), r);
  } else {
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i d16 = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
      if constexpr (KIND == FlatRowKind::Mix) {
        half[h] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d16, l.keep), l.add), 8);
      } else if constexpr (KIND == FlatRowKind::Multiply) {
        half[h] = _mm256_srli_epi16(_mm256_mullo_epi16(d16, l.mul), 8);
      } else {
        // The product with the colour comes first and is cut back to 8 bits, so that the mix with
        // p fits 16-bit lanes again.
        const __m256i m = _mm256_srli_epi16(_mm256_mullo_epi16(d16, l.mul), 8);
        half[h] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d16, l.keep), _mm256_mullo_epi16(m, l.p)), 8);
      }
    }
    return _mm256_packus_epi16(half[0], half[1]);
  }
}

// The kind is a template argument, so Avx2_FlatBox switches once per box and the dot loop holds no
// test of it.
template <FlatRowKind KIND>
ZORBE_AVX2 static void FlatBox8(uint8_t* row, ptrdiff_t pitch, int w, int h, const FlatLanes8& l) {
  const int full = w & ~7, rest = w & 7;
  // One to seven leftover dots get their lanes set: rest = 3 sets lanes 0 to 2.
  const __m256i tail = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const ptrdiff_t bytes = static_cast<ptrdiff_t>(w) * 4;
  for (int y = 0; y < h; ++y, row += pitch) {
    // One prefetch per 64 bytes of the next row; the last row has none to fetch.
    if (y + 1 < h)
      for (ptrdiff_t k = 0; k < bytes; k += 64)
        _mm_prefetch(reinterpret_cast<const char*>(row + pitch + k), _MM_HINT_T0);
    int x = 0;
    for (; x < full; x += 8) {
      auto* q = reinterpret_cast<__m256i*>(row + 4 * x);
      _mm256_storeu_si256(q, FlatStep8<KIND>(_mm256_loadu_si256(q), l));
    }
    if (rest) {
      int* q = reinterpret_cast<int*>(row + 4 * x);
      // Masked loads read unselected lanes as zero without touching their memory, and the store
      // skips the same lanes.
      _mm256_maskstore_epi32(q, tail, FlatStep8<KIND>(_mm256_maskload_epi32(q, tail), l));
    }
  }
}

ZORBE_AVX2 void Avx2_FlatBox(FlatRowKind kind, uint8_t* row, ptrdiff_t pitch, int w, int h, const FlatLaneValues& v) {
  const FlatLanes8 l{Lanes(256, v.keep, v.keep, v.keep), Lanes(0, v.addR, v.addG, v.addB),
                     Lanes(256, v.mulR, v.mulG, v.mulB), Lanes(0, v.p, v.p, v.p),
                     _mm256_set1_epi32(static_cast<int>(v.scaled))};
  switch (kind) {
    case FlatRowKind::Mix: FlatBox8<FlatRowKind::Mix>(row, pitch, w, h, l); break;
    case FlatRowKind::Multiply: FlatBox8<FlatRowKind::Multiply>(row, pitch, w, h, l); break;
    case FlatRowKind::MultiplyMix: FlatBox8<FlatRowKind::MultiplyMix>(row, pitch, w, h, l); break;
    case FlatRowKind::Add: FlatBox8<FlatRowKind::Add>(row, pitch, w, h, l); break;
    case FlatRowKind::Subtract: FlatBox8<FlatRowKind::Subtract>(row, pitch, w, h, l); break;
  }
}

ZORBE_AVX2 int Avx2_PackedRow(PackedRowKind kind, uint8_t* d, const uint8_t* s, int w) {
  // The mask drops the bit that each shift moves in from the channel above, and clears the top
  // byte. Each half is at most 127, so the sum cannot carry. Halving first loses the odd bits: 201
  // and 101 give 100 + 50 = 150.
  const __m256i half = _mm256_set1_epi32(0x7F7F7F);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    auto* dq = reinterpret_cast<__m256i*>(d + 4 * x);
    const __m256i dv = _mm256_loadu_si256(dq);
    const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    __m256i r;
    if (kind == PackedRowKind::Add)
      r = _mm256_adds_epu8(dv, cv);
    else if (kind == PackedRowKind::Subtract)
      r = _mm256_subs_epu8(dv, cv);
    else
      r = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(cv, 1), half),
                           _mm256_and_si256(_mm256_srli_epi32(dv, 1), half));
    _mm256_storeu_si256(dq, r);
  }
  return x;
}

ZORBE_AVX2 void Avx2_GatherRow32(uint8_t* g, const uint8_t* s, const int32_t* base, const int32_t* perm, int blocks) {
  const __m256i seven = _mm256_set1_epi32(7);
  for (int b = 0; b < blocks; ++b) {
    const int32_t* order = perm + 8 * static_cast<ptrdiff_t>(b);
    const uint8_t* from = s + 4 * static_cast<ptrdiff_t>(base[b]);
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(order));
    __m256i r = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), idx);
    // The indices rise, so the last is the largest. When it is below 8 the second load is skipped,
    // because those dots may lie beyond the row.
    if (order[7] > 7) {
      // The dots 8..15 of the window: the lanes whose index passes 7.
      const __m256i high =
          _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)), idx);
      // The permute uses only the low three bits of an index, so 10 picks lane 2 of either load.
      // With indices 0, 2, 4 to 14, the first four dots come from r and the last four, whose
      // indices pass 7, from high.
      r = _mm256_blendv_epi8(r, high, _mm256_cmpgt_epi32(idx, seven));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + 32 * static_cast<ptrdiff_t>(b)), r);
  }
}

#else  // no AVX2 on this processor family: the level never reaches Avx2

// A count of 0 tells the caller that no dot was drawn and the whole row is still its own to do.
int Avx2_AlphaSpriteRow(uint8_t*, const uint8_t*, int, bool) { return 0; }
int Avx2_AlphaMixRow(uint8_t*, const uint8_t*, int, int, bool) { return 0; }
int Avx2_WeightMixRow(uint8_t*, const uint8_t*, const uint8_t*, int) { return 0; }
int Avx2_MonoRow(uint8_t*, const uint8_t*, int, int, int, int) { return 0; }
int Avx2_FillRow(uint8_t*, int, uint32_t) { return 0; }
void Avx2_FlatBox(FlatRowKind, uint8_t*, ptrdiff_t, int, int, const FlatLaneValues&) {}
int Avx2_PackedRow(PackedRowKind, uint8_t*, const uint8_t*, int) { return 0; }
void Avx2_GatherRow32(uint8_t*, const uint8_t*, const int32_t*, const int32_t*, int) {}

#endif

}  // namespace soft
}  // namespace DaDor

// The file's own macros end with it (the test build compiles sources together).
#undef ZORBE_AVX2
