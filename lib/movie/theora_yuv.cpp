// Y and interleaved UV planes to XRGB: 4:2:0 frames through fixed-point
// tables (2^14 units), one 2 x 2 block at a time; other layouts per dot in
// floating point.
//
// The 4:2:0 path has three kernels that give the same bytes: the table one
// (plain C++, the reference), SSE2 (8 dots a step) and AVX2 (16 dots a step,
// taken when the processor has it). The vector kernels do the table sums
// exactly in 32-bit lanes: every coefficient fits a signed 16-bit multiply
// (blue's 33,062 as 2 x 16,531), so the products, sums, shifts and the
// saturating packs give the table path's values and clamps.
#include <algorithm>
#include <cstdint>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZORBE_YUV_X86 1
#endif

#include "lib/base/vector_level.h"
#include "lib/movie/theora_decoder.h"
#include "lib/soft/fx.h"
namespace DaDor {
namespace {

struct YuvTables {
  uint8_t clamp[512 + 256 + 512];  // index i + 512 for i in -512..767
  int32_t y[256], vr[256], ug[256], vg[256], ub[256];
};

YuvTables g_tables;
std::once_flag g_tablesBuilt;

void Build() {
  for (int i = -512; i < 768; ++i) g_tables.clamp[i + 512] = static_cast<uint8_t>(std::clamp(i, 0, 255));
  for (int i = 0; i < 256; ++i) {
    g_tables.y[i] = kFxYuvLimitedY * (i - 16);
    g_tables.vr[i] = kFxYuvLimitedVr * (i - 128);
    g_tables.ug[i] = -kFxYuvLimitedUg * (i - 128);
    g_tables.vg[i] = -kFxYuvLimitedVg * (i - 128);
    g_tables.ub[i] = kFxYuvLimitedUb * (i - 128);
  }
}

// Every sum of the tables lies within -277..534 after the shift, inside the
// clamp table's -512..767.
inline uint8_t Clamp(int32_t v) { return g_tables.clamp[v + 512]; }

inline void PutDot(uint8_t* out, int32_t y, int32_t r, int32_t g, int32_t b) {
  out[0] = Clamp((y + b) >> 14);
  out[1] = Clamp((y + g) >> 14);
  out[2] = Clamp((y + r) >> 14);
  out[3] = 255;
}

uint8_t ClampF(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

}  // namespace

void TheoraMovie_BuildYuvTables() { std::call_once(g_tablesBuilt, Build); }

namespace {

// Dots [from, width) of one row pair of a 4:2:0 frame through the tables
// (`from` even). `y1`/`o1` is the second row or, for the last row of an odd
// height, `o1` is null.
void RowPairTables(const uint8_t* y0, const uint8_t* y1, const uint8_t* c, uint8_t* o0, uint8_t* o1, int from,
                   int width) {
  for (int x = from; x < width; x += 2) {
    const int u = c[x], v = c[x + 1];
    const int32_t r = g_tables.vr[v], g = g_tables.ug[u] + g_tables.vg[v], b = g_tables.ub[u];
    const bool two = x + 1 < width;
    PutDot(o0 + x * 4, g_tables.y[y0[x]], r, g, b);
    if (two) PutDot(o0 + x * 4 + 4, g_tables.y[y0[x + 1]], r, g, b);
    if (o1) {
      PutDot(o1 + x * 4, g_tables.y[y1[x]], r, g, b);
      if (two) PutDot(o1 + x * 4 + 4, g_tables.y[y1[x + 1]], r, g, b);
    }
  }
}

// A vector kernel converts the first (width / step) * step dots of a row
// pair and answers how many it did.
using RowPairKernel = int (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* c, uint8_t* o0, uint8_t* o1,
                              int width);

#ifdef ZORBE_YUV_X86

// Four dots' 32-bit sums shifted and the three channels of eight dots packed
// into B, G, R, 255 bytes.
inline void StoreEight(uint8_t* out, __m128i b16, __m128i g16, __m128i r16) {
  const __m128i b8 = _mm_packus_epi16(b16, b16), g8 = _mm_packus_epi16(g16, g16), r8 = _mm_packus_epi16(r16, r16);
  const __m128i bg = _mm_unpacklo_epi8(b8, g8), ra = _mm_unpacklo_epi8(r8, _mm_set1_epi8(-1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
}

// One row of eight dots: Y products (4 + 4 lanes) plus the chroma terms
// already spread to the dots.
inline void RowEightSse2(const uint8_t* y, uint8_t* out, __m128i rLo, __m128i rHi, __m128i gLo, __m128i gHi,
                         __m128i bLo, __m128i bHi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i y16 =
      _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero), _mm_set1_epi16(16));
  const __m128i kY = _mm_set1_epi16(19070);
  const __m128i lo = _mm_mullo_epi16(y16, kY), hi = _mm_mulhi_epi16(y16, kY);
  const __m128i yLo = _mm_unpacklo_epi16(lo, hi), yHi = _mm_unpackhi_epi16(lo, hi);
  auto channel = [&](__m128i cLo, __m128i cHi) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(yLo, cLo), 14), _mm_srai_epi32(_mm_add_epi32(yHi, cHi), 14));
  };
  StoreEight(out, channel(bLo, bHi), channel(gLo, gHi), channel(rLo, rHi));
}

int RowPairSse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* c, uint8_t* o0, uint8_t* o1, int width) {
  const __m128i zero = _mm_setzero_si128();
  // pmaddwd pairs (U, V): red (0, 26148), green (-6406, -13320), blue
  // (16531, 0) doubled.
  const __m128i kR = _mm_setr_epi16(0, 26148, 0, 26148, 0, 26148, 0, 26148);
  const __m128i kG = _mm_setr_epi16(-6406, -13320, -6406, -13320, -6406, -13320, -6406, -13320);
  const __m128i kB = _mm_setr_epi16(16531, 0, 16531, 0, 16531, 0, 16531, 0);
  const int n = width & ~7;
  for (int x = 0; x < n; x += 8) {
    const __m128i uv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + x)), zero),
                                     _mm_set1_epi16(128));
    const __m128i r = _mm_madd_epi16(uv, kR), g = _mm_madd_epi16(uv, kG);
    const __m128i b = _mm_slli_epi32(_mm_madd_epi16(uv, kB), 1);
    // Chroma sample k serves dots 2k and 2k + 1.
    const __m128i rLo = _mm_unpacklo_epi32(r, r), rHi = _mm_unpackhi_epi32(r, r);
    const __m128i gLo = _mm_unpacklo_epi32(g, g), gHi = _mm_unpackhi_epi32(g, g);
    const __m128i bLo = _mm_unpacklo_epi32(b, b), bHi = _mm_unpackhi_epi32(b, b);
    RowEightSse2(y0 + x, o0 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
    if (o1) RowEightSse2(y1 + x, o1 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
  }
  return n;
}

// AVX2 works in two 128-bit halves: dots 0-7 in the low half, 8-15 in the
// high half, until the final stores put the four groups of four in order.
__attribute__((target("avx2"))) inline __m256i ChannelAvx2(__m256i yLo, __m256i yHi, __m256i cLo, __m256i cHi) {
  const __m256i v16 = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(yLo, cLo), 14),
                                         _mm256_srai_epi32(_mm256_add_epi32(yHi, cHi), 14));
  return _mm256_packus_epi16(v16, v16);
}

__attribute__((target("avx2"))) inline void RowSixteenAvx2(const uint8_t* y, uint8_t* out, __m256i rLo, __m256i rHi,
                                                           __m256i gLo, __m256i gHi, __m256i bLo, __m256i bHi) {
  const __m256i y16 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))),
                                       _mm256_set1_epi16(16));
  const __m256i kY = _mm256_set1_epi16(19070);
  const __m256i lo = _mm256_mullo_epi16(y16, kY), hi = _mm256_mulhi_epi16(y16, kY);
  const __m256i yLo = _mm256_unpacklo_epi16(lo, hi), yHi = _mm256_unpackhi_epi16(lo, hi);
  const __m256i b8 = ChannelAvx2(yLo, yHi, bLo, bHi), g8 = ChannelAvx2(yLo, yHi, gLo, gHi),
                r8 = ChannelAvx2(yLo, yHi, rLo, rHi);
  const __m256i bg = _mm256_unpacklo_epi8(b8, g8), ra = _mm256_unpacklo_epi8(r8, _mm256_set1_epi8(-1));
  const __m256i first = _mm256_unpacklo_epi16(bg, ra), second = _mm256_unpackhi_epi16(bg, ra);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

__attribute__((target("avx2"))) int RowPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* c, uint8_t* o0,
                                                uint8_t* o1, int width) {
  const __m256i kR = _mm256_set1_epi32(26148 << 16);
  const __m256i kG = _mm256_set1_epi32(static_cast<int32_t>(
      (static_cast<uint32_t>(static_cast<uint16_t>(-13320)) << 16) | static_cast<uint16_t>(-6406)));
  const __m256i kB = _mm256_set1_epi32(16531);
  const int n = width & ~15;
  for (int x = 0; x < n; x += 16) {
    const __m256i uv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x))),
                                        _mm256_set1_epi16(128));
    const __m256i r = _mm256_madd_epi16(uv, kR), g = _mm256_madd_epi16(uv, kG);
    const __m256i b = _mm256_slli_epi32(_mm256_madd_epi16(uv, kB), 1);
    const __m256i rLo = _mm256_unpacklo_epi32(r, r), rHi = _mm256_unpackhi_epi32(r, r);
    const __m256i gLo = _mm256_unpacklo_epi32(g, g), gHi = _mm256_unpackhi_epi32(g, g);
    const __m256i bLo = _mm256_unpacklo_epi32(b, b), bHi = _mm256_unpackhi_epi32(b, b);
    RowSixteenAvx2(y0 + x, o0 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
    if (o1) RowSixteenAvx2(y1 + x, o1 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
  }
  return n;
}

#endif  // ZORBE_YUV_X86

RowPairKernel KernelFunction(int kernel) {
#ifdef ZORBE_YUV_X86
  if (kernel == kYuvKernelSse2) return &RowPairSse2;
  if (kernel == kYuvKernelAvx2) return &RowPairAvx2;
#endif
  (void)kernel;
  return nullptr;
}

int BestKernel() {
  static const int best = [] {
    for (int k : {kYuvKernelAvx2, kYuvKernelSse2})
      if (TheoraYuv_KernelAvailable(k)) return k;
    return static_cast<int>(kYuvKernelTables);
  }();
  return best;
}

}  // namespace

int TheoraYuv_KernelAvailable(int kernel) {
  switch (kernel) {
    case kYuvKernelTables: return 1;
#ifdef ZORBE_YUV_X86
    case kYuvKernelSse2: return Vector_Runs(VectorLevel::Sse2) ? 1 : 0;
    case kYuvKernelAvx2: return Vector_Runs(VectorLevel::Avx2) ? 1 : 0;
#endif
    default: return 0;
  }
}

int TheoraYuv_ActiveKernel() { return BestKernel(); }

void TheoraYuv_ToXrgb(const uint8_t* yPlane, int yPitch, int width, int height, const uint8_t* uv, int uvPitch,
                      int uvWidth, int uvHeight, BASEIMAGE* dest) {
  TheoraYuv_ToXrgbWith(BestKernel(), yPlane, yPitch, width, height, uv, uvPitch, uvWidth, uvHeight, dest);
}

void TheoraYuv_ToXrgbWith(int kernel, const uint8_t* yPlane, int yPitch, int width, int height, const uint8_t* uv,
                          int uvPitch, int uvWidth, int uvHeight, BASEIMAGE* dest) {
  if (!yPlane || !uv || !dest || !dest->data || width <= 0 || height <= 0) return;
  width = std::min(width, dest->width);
  height = std::min(height, dest->height);
  TheoraMovie_BuildYuvTables();
  if (uvWidth == (width + 1) / 2 && uvHeight == (height + 1) / 2) {
    const RowPairKernel vector = TheoraYuv_KernelAvailable(kernel) ? KernelFunction(kernel) : nullptr;
    for (int row = 0; row < height; row += 2) {
      const uint8_t* y0 = yPlane + static_cast<ptrdiff_t>(row) * yPitch;
      const uint8_t* y1 = row + 1 < height ? y0 + yPitch : y0;
      const uint8_t* c = uv + static_cast<ptrdiff_t>(row / 2) * uvPitch;
      uint8_t* o0 = dest->data + static_cast<ptrdiff_t>(row) * dest->pitch;
      uint8_t* o1 = row + 1 < height ? o0 + dest->pitch : nullptr;
      const int done = vector ? vector(y0, y1, c, o0, o1, width) : 0;
      RowPairTables(y0, y1, c, o0, o1, done, width);
    }
    return;
  }
  // Other subsamplings: the chroma sample of a dot is found by scaling.
  for (int row = 0; row < height; ++row) {
    const int crow = std::min(uvHeight - 1, static_cast<int>(static_cast<int64_t>(row) * uvHeight / height));
    const uint8_t* yr = yPlane + static_cast<ptrdiff_t>(row) * yPitch;
    const uint8_t* c = uv + static_cast<ptrdiff_t>(crow) * uvPitch;
    uint8_t* o = dest->data + static_cast<ptrdiff_t>(row) * dest->pitch;
    for (int x = 0; x < width; ++x) {
      const int cx = std::min(uvWidth - 1, static_cast<int>(static_cast<int64_t>(x) * uvWidth / width));
      const double y = (yr[x] - 16) * 1.164, u = c[2 * cx] - 128, v = c[2 * cx + 1] - 128;
      o[x * 4 + 2] = ClampF(v * 1.596 + y);
      o[x * 4 + 1] = ClampF(y - u * 0.391 - v * 0.813);
      o[x * 4 + 0] = ClampF(u * 2.018 + y);
      o[x * 4 + 3] = 255;
    }
  }
}

}  // namespace DaDor

// The file's own macros end with it (the test build compiles sources together).
#undef ZORBE_YUV_X86
