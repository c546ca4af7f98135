#include "platform/picture_shrink.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// The dots of `from` that each of the `to` dots takes, with their weights.
// Shrunk (to < from): dot j covers [j * from, (j + 1) * from) in steps of
// 1/to of a source dot, and source dot i covers [i * to, (i + 1) * to); a
// weight is the length both share, out of `from`. Otherwise the one dot
// under j's centre.
void PlanAxis(int from, int to, PictureShrinkPlan::Axis* axis) {
  *axis = PictureShrinkPlan::Axis{};
  const int64_t f = from, t = to;
  std::vector<std::vector<int>> taken(static_cast<size_t>(to));
  std::vector<int> first(static_cast<size_t>(to));
  for (int64_t j = 0; j < t; ++j) {
    const auto at = static_cast<size_t>(j);
    std::vector<int>& w = taken[at];
    if (to >= from) {
      first[at] = static_cast<int>((2 * j + 1) * f / (2 * t));
      w.push_back(kShrinkWeightOne);
      continue;
    }
    const int64_t begin = j * f, end = (j + 1) * f;
    const int64_t lo = begin / t, hi = (end - 1) / t;
    first[at] = static_cast<int>(lo);
    // Each share rounded; what the rounding lost or added goes to the
    // largest, so that the weights of a dot make exactly one.
    int sum = 0;
    for (int64_t i = lo; i <= hi; ++i) {
      const int64_t share = std::min((i + 1) * t, end) - std::max(i * t, begin);
      w.push_back(static_cast<int>((share * kShrinkWeightOne + f / 2) / f));
      sum += w.back();
    }
    *std::max_element(w.begin(), w.end()) += kShrinkWeightOne - sum;
  }
  for (const std::vector<int>& w : taken) axis->taps = std::max(axis->taps, static_cast<int>(w.size()));
  axis->words = (axis->taps + 1) / 2;
  axis->first.resize(static_cast<size_t>(to));
  axis->weights.reserve(static_cast<size_t>(to) * static_cast<size_t>(axis->words));
  for (size_t j = 0; j < taken.size(); ++j) {
    // Every dot takes `taps` dots: those it covers, then dots of weight 0,
    // the run moved back where it would pass the far edge.
    std::vector<int> w = taken[j];
    int start = first[j];
    w.resize(static_cast<size_t>(axis->taps), 0);
    while (start + axis->taps > from) {
      --start;
      w.insert(w.begin(), 0);
      w.pop_back();
    }
    axis->first[j] = start;
    for (int k = 0; k < axis->taps; k += 2) {
      const int second = k + 1 < axis->taps ? w[static_cast<size_t>(k) + 1] : 0;
      axis->weights.push_back(
          static_cast<int32_t>(static_cast<uint32_t>(second) << 16 | static_cast<uint32_t>(w[static_cast<size_t>(k)])));
    }
  }
}

constexpr int kRowShift = kShrinkWeightBits - 7;     // a shrunk row keeps 1/128 of a step
constexpr int kColumnShift = kShrinkWeightBits + 7;  // back to whole steps

#if defined(__SSE2__)
// The weighted sum of `taps` dots from `p` on, each byte in a 32-bit lane.
template <int kTaps>
inline __m128i SumOfDots(const uint8_t* p, const int32_t* w, int taps) {
  const __m128i zero = _mm_setzero_si128();
  const int n = kTaps > 0 ? kTaps : taps;
  __m128i sum = _mm_set1_epi32(1 << (kRowShift - 1));  // rounds the shift below
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    // Two dots' bytes as [a0 b0 a1 b1 a2 b2 a3 b3], times [wa wb].
    const __m128i two = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * k)), zero);
    const __m128i paired = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, _mm_set1_epi32(w[k / 2])));
  }
  if (k < n) {
    uint32_t dot;
    std::memcpy(&dot, p + 4 * k, 4);
    const __m128i one = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dot)), zero), zero);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(one, _mm_set1_epi32(w[k / 2])));
  }
  return _mm_srai_epi32(sum, kRowShift);
}

template <int kTaps>
void ShrinkRowOf(const uint8_t* row, const PictureShrinkPlan::Axis& columns, int dstWidth, int16_t* out) {
  const int* first = columns.first.data();
  const int32_t* w = columns.weights.data();
  const int taps = columns.taps, words = columns.words;
  int j = 0;
  for (; j + 2 <= dstWidth; j += 2, w += 2 * words) {
    const __m128i a = SumOfDots<kTaps>(row + static_cast<ptrdiff_t>(first[j]) * 4, w, taps);
    const __m128i b = SumOfDots<kTaps>(row + static_cast<ptrdiff_t>(first[j + 1]) * 4, w + words, taps);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), _mm_packs_epi32(a, b));
  }
  if (j < dstWidth) {
    const __m128i a = SumOfDots<kTaps>(row + static_cast<ptrdiff_t>(first[j]) * 4, w, taps);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * j), _mm_packs_epi32(a, a));
  }
}
#endif

// Shrinks one source row along its width into `out` (4 values a dot, each
// the weighted sum in 1/128 of a step: at most 255 * 128).
void ShrinkRow(const uint8_t* row, const PictureShrinkPlan::Axis& columns, int dstWidth, int16_t* out) {
#if defined(__SSE2__)
  switch (columns.taps) {
    case 1: return ShrinkRowOf<1>(row, columns, dstWidth, out);
    case 2: return ShrinkRowOf<2>(row, columns, dstWidth, out);
    case 3: return ShrinkRowOf<3>(row, columns, dstWidth, out);
    default: return ShrinkRowOf<0>(row, columns, dstWidth, out);
  }
#else
  for (int j = 0; j < dstWidth; ++j) {
    const uint8_t* p = row + static_cast<ptrdiff_t>(columns.first[static_cast<size_t>(j)]) * 4;
    const int32_t* w = columns.weights.data() + static_cast<ptrdiff_t>(j) * columns.words;
    int32_t sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < columns.taps; ++k) {
      const int weight = static_cast<int16_t>(static_cast<uint32_t>(w[k / 2]) >> (16 * (k & 1)) & 0xFFFF);
      for (int c = 0; c < 4; ++c) sum[c] += weight * p[4 * k + c];
    }
    for (int c = 0; c < 4; ++c) out[4 * j + c] = static_cast<int16_t>((sum[c] + (1 << (kRowShift - 1))) >> kRowShift);
  }
#endif
}

#if defined(__SSE2__)
template <int kTaps>
void ShrinkColumnOf(const int16_t* const* taken, const int32_t* w, int taps, int values, uint8_t* out) {
  const int n = kTaps > 0 ? kTaps : taps;
  const __m128i round = _mm_set1_epi32(1 << (kColumnShift - 1)), zero = _mm_setzero_si128();
  int v = 0;
  for (; v + 8 <= values; v += 8) {
    __m128i lo = round, hi = round;
    int k = 0;
    for (; k + 2 <= n; k += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taken[k] + v));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taken[k + 1] + v));
      const __m128i weights = _mm_set1_epi32(w[k / 2]);
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights));
    }
    if (k < n) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taken[k] + v));
      const __m128i weights = _mm_set1_epi32(w[k / 2]);
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), weights));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), weights));
    }
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, kColumnShift), _mm_srai_epi32(hi, kColumnShift));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + v), _mm_packus_epi16(words, words));
  }
  for (; v < values; ++v) {
    int32_t sum = 1 << (kColumnShift - 1);
    for (int k = 0; k < n; ++k)
      sum += static_cast<int16_t>(static_cast<uint32_t>(w[k / 2]) >> (16 * (k & 1)) & 0xFFFF) * taken[k][v];
    out[v] = static_cast<uint8_t>(std::clamp(sum >> kColumnShift, 0, 255));
  }
}
#endif

// Adds the shrunk rows `taken` (`taps` of them, `values` long) with their
// weights into the bytes of one row of the result.
void ShrinkColumn(const int16_t* const* taken, const int32_t* w, int taps, int values, uint8_t* out) {
#if defined(__SSE2__)
  switch (taps) {
    case 1: return ShrinkColumnOf<1>(taken, w, taps, values, out);
    case 2: return ShrinkColumnOf<2>(taken, w, taps, values, out);
    case 3: return ShrinkColumnOf<3>(taken, w, taps, values, out);
    default: return ShrinkColumnOf<0>(taken, w, taps, values, out);
  }
#else
  for (int v = 0; v < values; ++v) {
    int32_t sum = 1 << (kColumnShift - 1);
    for (int k = 0; k < taps; ++k)
      sum += static_cast<int16_t>(static_cast<uint32_t>(w[k / 2]) >> (16 * (k & 1)) & 0xFFFF) * taken[k][v];
    out[v] = static_cast<uint8_t>(std::clamp(sum >> kColumnShift, 0, 255));
  }
#endif
}

}  // namespace

void shrinkPicture32(const uint8_t* src, ptrdiff_t srcPitch, int srcWidth, int srcHeight, uint8_t* dst,
                     ptrdiff_t dstPitch, int dstWidth, int dstHeight, PictureShrinkPlan* plan) {
  if (!src || !dst || !plan || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
  PictureShrinkPlan& p = *plan;
  if (p.srcWidth != srcWidth || p.srcHeight != srcHeight || p.dstWidth != dstWidth || p.dstHeight != dstHeight) {
    p = PictureShrinkPlan{};
    PlanAxis(srcWidth, dstWidth, &p.columns);
    PlanAxis(srcHeight, dstHeight, &p.rows);
    p.srcWidth = srcWidth;
    p.srcHeight = srcHeight;
    p.dstWidth = dstWidth;
    p.dstHeight = dstHeight;
  }
  // A ring of shrunk source rows as large as one result row takes: the rows
  // a result row takes follow those of the row before.
  const int values = dstWidth * 4;
  const auto ring = static_cast<size_t>(p.rows.taps);
  p.shrunkRows.resize(ring * static_cast<size_t>(values));
  p.shrunkRowOf.assign(ring, -1);
  const int16_t* taken[64];
  std::vector<const int16_t*> many;
  const int16_t** rows = ring <= 64 ? taken : (many.resize(ring), many.data());
  for (int j = 0; j < dstHeight; ++j) {
    const int first = p.rows.first[static_cast<size_t>(j)];
    for (int k = 0; k < p.rows.taps; ++k) {
      const int r = first + k;
      const size_t slot = static_cast<size_t>(r) % ring;
      int16_t* shrunk = p.shrunkRows.data() + slot * static_cast<size_t>(values);
      if (p.shrunkRowOf[slot] != r) {
        ShrinkRow(src + static_cast<ptrdiff_t>(r) * srcPitch, p.columns, dstWidth, shrunk);
        p.shrunkRowOf[slot] = r;
      }
      rows[k] = shrunk;
    }
    ShrinkColumn(rows, p.rows.weights.data() + static_cast<ptrdiff_t>(j) * p.rows.words, p.rows.taps, values,
                 dst + static_cast<ptrdiff_t>(j) * dstPitch);
  }
}

}  // namespace platform
