/*
 * Converts one row of dots between fixed pairs of 32-bit and R5G6B5 layouts, each pair having a
 * scalar loop and, on x86 builds with SSE2, two vector versions. ConvertRow_Get looks the pair up
 * in a table and returns the fastest loop that the requested level and the running processor
 * allow. The vector loops handle whole blocks and pass the remaining dots to the scalar loop, so
 * within a row both kinds of code contribute dots and must agree bit for bit. Rows share no state
 * and may start at any address.
 */
#include "lib/image/convert_rows.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZORBE_ROWS_X86 1
// Compiles a single function for AVX2 while the rest of the file keeps the build's own target.
// Such a function must not run on a processor without AVX2, which is why ConvertRow_Get asks
// Vector_Runs first.
#define ZORBE_AVX2 __attribute__((target("avx2")))
#endif

namespace DaDor {
namespace {

// ---------------------------------------------------------------------------
// Scalar: the reference, one dot at a time.

inline uint32_t Load32(const uint8_t* p) {
  // Copying through memcpy allows any alignment and avoids reading bytes through a pointer of
  // another type.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}

// v * 255 / 31 and v * 255 / 63 truncated, exactly, for 5- and 6-bit v.
inline uint32_t Widen5(uint32_t v) { return (v * 1053) >> 7; }
// Here 63 gives 261135 >> 10 = 255. That product needs more than 16 bits, whereas Widen5 peaks at
// 31 * 1053 = 32643; the vector versions treat green differently for this reason.
inline uint32_t Widen6(uint32_t v) { return (v * 4145) >> 10; }

void ScalarSetAlpha32(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x) Store32(d + 4 * x, Load32(s + 4 * x) | 0xFF000000u);
}
// Alpha and green stay in place while the outer two colours trade positions: 0x11223344 becomes
// 0x11443322.
void ScalarSwapRB32(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x) {
    const uint32_t v = Load32(s + 4 * x);
    Store32(d + 4 * x, (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16));
  }
}
// Keeps the top 5, 6 and 5 bits of each colour and drops alpha: 0x00FF8040 becomes 0xFC08.
void ScalarTo565(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x) {
    const uint32_t v = Load32(s + 4 * x);
    Store16(d + 2 * x, ((v >> 8) & 0xF800) | ((v >> 5) & 0x7E0) | ((v >> 3) & 0x1F));
  }
}
// Shifts the fields up and leaves the low bits and the top byte 0, so 0x8410 becomes 0x00808080.
// The scaled variant below turns the same dot into 0xFF838183; the two are not interchangeable.
void ScalarBits565To32(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x) {
    const uint32_t v = Load16(s + 2 * x);
    Store32(d + 4 * x, ((v & 0xF800) << 8) | ((v & 0x7E0) << 5) | ((v & 0x1F) << 3));
  }
}
void ScalarScaled565To32(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x) {
    const uint32_t v = Load16(s + 2 * x);
    Store32(d + 4 * x, 0xFF000000u | (Widen5(v >> 11) << 16) | (Widen6((v >> 5) & 63) << 8) | Widen5(v & 31));
  }
}

#if defined(ZORBE_ROWS_X86) && defined(__SSE2__)
// ---------------------------------------------------------------------------
// SSE2: four 32-bit or eight 16-bit dots a step.

inline __m128i L128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void S128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void Sse2SetAlpha32(const uint8_t* s, uint8_t* d, int w) {
  const __m128i a = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m128i v0 = L128(s + 4 * x), v1 = L128(s + 4 * x + 16);
    S128(d + 4 * x, _mm_or_si128(v0, a));
    S128(d + 4 * x + 16, _mm_or_si128(v1, a));
  }
  // Fewer than 8 dots remain here; a count of 0 makes the scalar loop do nothing.
  ScalarSetAlpha32(s + 4 * x, d + 4 * x, w - x);
}

// SSE2 has no general byte shuffle, so the swap is done with masks and shifts as in the scalar
// loop.
inline __m128i Sse2Swap(__m128i v) {
  const __m128i ag = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), b = _mm_set1_epi32(0xFF);
  return _mm_or_si128(_mm_and_si128(v, ag),
                      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), b), _mm_slli_epi32(_mm_and_si128(v, b), 16)));
}

void Sse2SwapRB32(const uint8_t* s, uint8_t* d, int w) {
  int x = 0;
  for (; x + 4 <= w; x += 4) S128(d + 4 * x, Sse2Swap(L128(s + 4 * x)));
  ScalarSwapRB32(s + 4 * x, d + 4 * x, w - x);
}

// Four 32-bit dots as R5G6B5 in the low half of each 32-bit lane: red and
// blue moved into place by one multiply-add of the 16-bit halves (blue x 1 +
// red x 2048, both three bits high), green by a shift.
inline __m128i Sse2Pack565(__m128i v) {
  // Blue lands at bits 3 to 7 and red at bits 14 to 18. For white that is 0xF8 + 0xF8 * 2048 =
  // 0x7C0F8.
  const __m128i rb = _mm_madd_epi16(_mm_and_si128(v, _mm_set1_epi32(0x00F800F8)), _mm_set1_epi32(0x08000001));
  // Green fills the gap at bits 8 to 13, so the OR cannot disturb its neighbours. White adds
  // 0x3F00, giving 0x7FFF8, which is 0xFFFF three bits high.
  const __m128i g = _mm_srli_epi32(_mm_and_si128(v, _mm_set1_epi32(0xFC00)), 2);
  // Sign-extended from 16 bits, so the signed pack keeps every bit pattern.
  return _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(rb, g), 13), 16);
}

void Sse2To565(const uint8_t* s, uint8_t* d, int w) {
  int x = 0;
  for (; x + 8 <= w; x += 8)
    S128(d + 2 * x, _mm_packs_epi32(Sse2Pack565(L128(s + 4 * x)), Sse2Pack565(L128(s + 4 * x + 16))));
  ScalarTo565(s + 4 * x, d + 2 * x, w - x);
}

// Eight R5G6B5 dots p as 16-bit low (green << 8 | blue) and high (alpha << 8
// | red) halves of their 32-bit results.
inline void Sse2Bits565(__m128i p, __m128i* lo, __m128i* hi) {
  // Each field moves until its top bit is bit 7: red down 8, green down 3, blue up 3. The masks
  // then remove bits that came along from neighbouring fields.
  const __m128i r = _mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi16(0xF8));
  const __m128i g = _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC));
  const __m128i b = _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xF8));
  *lo = _mm_or_si128(b, _mm_slli_epi16(g, 8));
  *hi = r;
}

inline void Sse2Scaled565(__m128i p, __m128i* lo, __m128i* hi) {
  // 31 * 1053 = 32643 fits in 16 bits, so the low half of the product is enough for red and blue.
  // Green does not fit and takes the high half of a product instead: 2016 * 8290 >> 16 = 255.
  const __m128i k5 = _mm_set1_epi16(1053);
  const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 11), k5), 7);
  // (g << 5) * 8290 >> 16 = g * 4145 >> 10.
  const __m128i g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x7E0)), _mm_set1_epi16(8290));
  const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(p, _mm_set1_epi16(0x1F)), k5), 7);
  *lo = _mm_or_si128(b, _mm_slli_epi16(g, 8));
  *hi = _mm_or_si128(r, _mm_set1_epi16(static_cast<short>(0xFF00)));
}

// Split widens a block and Tail finishes the row, so the two must implement the same conversion; a
// mismatched pair would change the look of the last dots of a row.
template <void (*Split)(__m128i, __m128i*, __m128i*), void (*Tail)(const uint8_t*, uint8_t*, int)>
void Sse2From565(const uint8_t* s, uint8_t* d, int w) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m128i lo, hi;
    Split(L128(s + 2 * x), &lo, &hi);
    // Pairing each low half with its high half forms the 32-bit dots: the first store holds dots 0
    // to 3, the second dots 4 to 7.
    S128(d + 4 * x, _mm_unpacklo_epi16(lo, hi));
    S128(d + 4 * x + 16, _mm_unpackhi_epi16(lo, hi));
  }
  Tail(s + 2 * x, d + 4 * x, w - x);
}
#endif

#if defined(ZORBE_ROWS_X86)
// ---------------------------------------------------------------------------
// AVX2: eight 32-bit or sixteen 16-bit dots a step. The 32-bit destinations
// start with single dots up to a 32-byte boundary, so no store straddles two
// cache lines.

ZORBE_AVX2 inline __m256i L256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZORBE_AVX2 inline void S256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Dots before the first 32-byte boundary of a destination of n-byte dots
// (none when the row is not aligned to its dot size).
inline int HeadDots(const uint8_t* d, int n, int w) {
  const auto a = reinterpret_cast<uintptr_t>(d);
  // Whole dots can never reach the boundary from such an address, for example 4-byte dots starting
  // at 2 modulo 4. The row then runs on unaligned stores, which give the same result.
  if (a % static_cast<uintptr_t>(n) != 0) return 0;
  // An address 12 past a boundary with 4-byte dots gives 20 / 4 = 5 dots. The outer remainder
  // turns a full 32 into 0 for a row already on the boundary.
  const int head = static_cast<int>(((32 - a % 32) % 32) / static_cast<uintptr_t>(n));
  // A row that ends before the boundary is done entirely by the scalar head; the later loops then
  // find nothing left.
  return head < w ? head : w;
}

ZORBE_AVX2 void Avx2SetAlpha32(const uint8_t* s, uint8_t* d, int w) {
  int x = HeadDots(d, 4, w);
  ScalarSetAlpha32(s, d, x);
  const __m256i a = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // Four vectors a step while they fit, then single vectors, then single dots.
  for (; x + 32 <= w; x += 32) {
    const __m256i v0 = L256(s + 4 * x), v1 = L256(s + 4 * x + 32), v2 = L256(s + 4 * x + 64), v3 = L256(s + 4 * x + 96);
    S256(d + 4 * x, _mm256_or_si256(v0, a));
    S256(d + 4 * x + 32, _mm256_or_si256(v1, a));
    S256(d + 4 * x + 64, _mm256_or_si256(v2, a));
    S256(d + 4 * x + 96, _mm256_or_si256(v3, a));
  }
  for (; x + 8 <= w; x += 8) S256(d + 4 * x, _mm256_or_si256(L256(s + 4 * x), a));
  ScalarSetAlpha32(s + 4 * x, d + 4 * x, w - x);
}

ZORBE_AVX2 void Avx2SwapRB32(const uint8_t* s, uint8_t* d, int w) {
  int x = HeadDots(d, 4, w);
  ScalarSwapRB32(s, d, x);
  // The shuffle works within each 128-bit half, so the same 16 indices appear twice. Indices 2, 1,
  // 0, 3 swap the outer colours and leave alpha at byte 3.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                         10, 9, 8, 11, 14, 13, 12, 15);
  for (; x + 16 <= w; x += 16) {
    const __m256i v0 = L256(s + 4 * x), v1 = L256(s + 4 * x + 32);
    S256(d + 4 * x, _mm256_shuffle_epi8(v0, order));
    S256(d + 4 * x + 32, _mm256_shuffle_epi8(v1, order));
  }
  for (; x + 8 <= w; x += 8) S256(d + 4 * x, _mm256_shuffle_epi8(L256(s + 4 * x), order));
  ScalarSwapRB32(s + 4 * x, d + 4 * x, w - x);
}

// Same sums as Sse2Pack565, but a plain shift down by 3 is enough: AVX2 has an unsigned 32-to-16
// pack, so no sign extension is needed.
ZORBE_AVX2 inline __m256i Avx2Pack565(__m256i v) {
  const __m256i rb =
      _mm256_madd_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x00F800F8)), _mm256_set1_epi32(0x08000001));
  const __m256i g = _mm256_srli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xFC00)), 2);
  return _mm256_srli_epi32(_mm256_or_si256(rb, g), 3);
}

ZORBE_AVX2 void Avx2To565(const uint8_t* s, uint8_t* d, int w) {
  int x = HeadDots(d, 2, w);
  ScalarTo565(s, d, x);
  for (; x + 16 <= w; x += 16) {
    // Every lane is below 0x10000, so the unsigned pack is exact; it packs
    // within 128-bit halves, and the permute puts the quarters in order.
    const __m256i packed = _mm256_packus_epi32(Avx2Pack565(L256(s + 4 * x)), Avx2Pack565(L256(s + 4 * x + 32)));
    // The pack leaves dots 0-3, 8-11, 4-7, 12-15; 0xD8 selects quarters 0, 2, 1, 3 and so restores
    // the order.
    S256(d + 2 * x, _mm256_permute4x64_epi64(packed, 0xD8));
  }
  ScalarTo565(s + 4 * x, d + 2 * x, w - x);
}

ZORBE_AVX2 inline void Avx2Bits565(__m256i p, __m256i* lo, __m256i* hi) {
  const __m256i r = _mm256_and_si256(_mm256_srli_epi16(p, 8), _mm256_set1_epi16(0xF8));
  const __m256i g = _mm256_and_si256(_mm256_srli_epi16(p, 3), _mm256_set1_epi16(0xFC));
  const __m256i b = _mm256_and_si256(_mm256_slli_epi16(p, 3), _mm256_set1_epi16(0xF8));
  *lo = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
  *hi = r;
}

// Constants and shifts must stay equal to those of Sse2Scaled565, since the choice of level may
// not alter a dot.
ZORBE_AVX2 inline void Avx2Scaled565(__m256i p, __m256i* lo, __m256i* hi) {
  const __m256i k5 = _mm256_set1_epi16(1053);
  const __m256i r = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(p, 11), k5), 7);
  const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(0x7E0)), _mm256_set1_epi16(8290));
  const __m256i b = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(p, _mm256_set1_epi16(0x1F)), k5), 7);
  *lo = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
  *hi = _mm256_or_si256(r, _mm256_set1_epi16(static_cast<short>(0xFF00)));
}

template <void (*Split)(__m256i, __m256i*, __m256i*), void (*Tail)(const uint8_t*, uint8_t*, int)>
ZORBE_AVX2 void Avx2From565(const uint8_t* s, uint8_t* d, int w) {
  // The head is counted on the destination, so the source may still be unaligned; it advances 2
  // bytes for every 4 written.
  int x = HeadDots(d, 4, w);
  Tail(s, d, x);
  for (; x + 16 <= w; x += 16) {
    __m256i lo, hi;
    Split(L256(s + 2 * x), &lo, &hi);
    // Interleaving works within 128-bit halves: a = dots 0-3 | 8-11,
    // b = dots 4-7 | 12-15.
    const __m256i a = _mm256_unpacklo_epi16(lo, hi), b = _mm256_unpackhi_epi16(lo, hi);
    // 0x20 joins the low halves of a and b into dots 0-7, and 0x31 joins the high halves into dots
    // 8-15.
    S256(d + 4 * x, _mm256_permute2x128_si256(a, b, 0x20));
    S256(d + 4 * x + 32, _mm256_permute2x128_si256(a, b, 0x31));
  }
  Tail(s + 2 * x, d + 4 * x, w - x);
}
#endif

// One conversion in its three versions, with the bytes per dot on either side. A null vector entry
// makes ConvertRow_Get fall through to the next slower version.
struct KindRows {
  ConvertRowFn scalar, sse2, avx2;
  int sourceBytes, destBytes;
};

const KindRows& Rows(ConvertRowKind kind) {
#if defined(ZORBE_ROWS_X86) && defined(__SSE2__)
  static const KindRows rows[] = {
      {ScalarSetAlpha32, Sse2SetAlpha32, Avx2SetAlpha32, 4, 4},
      {ScalarSwapRB32, Sse2SwapRB32, Avx2SwapRB32, 4, 4},
      {ScalarTo565, Sse2To565, Avx2To565, 4, 2},
      {ScalarBits565To32, Sse2From565<Sse2Bits565, ScalarBits565To32>, Avx2From565<Avx2Bits565, ScalarBits565To32>, 2,
       4},
      {ScalarScaled565To32, Sse2From565<Sse2Scaled565, ScalarScaled565To32>,
       Avx2From565<Avx2Scaled565, ScalarScaled565To32>, 2, 4},
  };
#else
  static const KindRows rows[] = {
      {ScalarSetAlpha32, nullptr, nullptr, 4, 4},    {ScalarSwapRB32, nullptr, nullptr, 4, 4},
      {ScalarTo565, nullptr, nullptr, 4, 2},         {ScalarBits565To32, nullptr, nullptr, 2, 4},
      {ScalarScaled565To32, nullptr, nullptr, 2, 4},
  };
#endif
  // Checks the number of entries only. Their order must follow the enumerators of ConvertRowKind
  // by hand, because the kind is used directly as an index, without a range check.
  static_assert(sizeof(rows) / sizeof(rows[0]) == static_cast<size_t>(ConvertRowKind::Count));
  return rows[static_cast<int>(kind)];
}

}  // namespace

// The level is an upper limit. A request for AVX2 that the processor cannot run drops to SSE2, and
// then to the scalar loop, which is present for each kind.
ConvertRowFn ConvertRow_Get(ConvertRowKind kind, VectorLevel level) {
  const KindRows& k = Rows(kind);
  if (level == VectorLevel::Avx2 && k.avx2 && Vector_Runs(VectorLevel::Avx2)) return k.avx2;
  if (level >= VectorLevel::Sse2 && k.sse2 && Vector_Runs(VectorLevel::Sse2)) return k.sse2;
  return k.scalar;
}

int ConvertRow_SourceBytes(ConvertRowKind kind) { return Rows(kind).sourceBytes; }
int ConvertRow_DestBytes(ConvertRowKind kind) { return Rows(kind).destBytes; }

}  // namespace DaDor

// The file's own macros end with it (the test build compiles sources together).
#undef ZORBE_ROWS_X86
#undef ZORBE_AVX2
