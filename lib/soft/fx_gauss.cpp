// The Gauss blur (one separable pass at a time, 16.16 fixed point) and the
// down-scale by 2, 4 or 8.
//
// Each tap weight j >= 1 covers the two dots 2j - 1 and 2j on each side at
// half weight, so a kernel of K taps reaches K - 2 dots each way; samples
// beyond the image take its edge dot. The fast pass sums whole rows of bytes
// (all four channels alike) into an integer row, one weight at a time, which
// the compiler turns into vector code; SoftFx_GaussPassReference computes
// the same numbers dot by dot and judges it in the tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/math.h"
#include "lib/soft/fx.h"

namespace DaDor {

namespace {

// acc[i] += w * (a[i] + b[i] + c[i] + d[i])
void AccumulateFour(int32_t* __restrict acc, const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                    int32_t w, int count) {
  for (int i = 0; i < count; ++i) acc[i] += w * (a[i] + b[i] + c[i] + d[i]);
}

// out[i] = ((acc[i] >> 1) + w0 * centre[i]) >> 16
void FinishRow(uint8_t* __restrict out, const int32_t* acc, const uint8_t* centre, int32_t w0, int count) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(((acc[i] >> 1) + w0 * centre[i]) >> 16);
}

}  // namespace

void SoftFx_GaussIntWeights(int taps, const float* weights, int32_t* iw) {
  for (int i = 0; i < taps / 2; ++i) iw[i] = static_cast<int32_t>(weights[i] * 65536.0f);
}

int SoftFx_GaussTaps(int width) { return width <= 8 ? 8 : (width <= 16 ? 16 : 32); }

void SoftFx_GaussWeights(int taps, float strength, float* weights) {
  const int n = taps / 2;
  const float v = std::max(1.0e-10f, strength);
  float total = 0.0f;
  for (int i = 0; i < n; ++i) {
    weights[i] = Math_ExpF(static_cast<float>(i * i) * -0.5f / v);
    total += i == 0 ? weights[i] : 2.0f * weights[i];
  }
  for (int i = 0; i < n; ++i) weights[i] /= total;
}

int SoftFx_GaussPass(const BASEIMAGE* src, BASEIMAGE* dst, int taps, const float* weights, int vertical) {
  const int n = taps / 2;
  int32_t iw[16];
  SoftFx_GaussIntWeights(taps, weights, iw);
  const int w = dst->width, h = dst->height;
  if (w <= 0 || h <= 0) return 0;
  const int bytes = w * 4;
  std::vector<int32_t> acc;
  std::vector<uint8_t> padded;
  const int reach = 2 * (n - 1);
  try {
    acc.resize(static_cast<size_t>(bytes));
    if (!vertical) padded.resize(static_cast<size_t>(w + 2 * reach) * 4);
  } catch (...) {
    return -1;
  }
  if (vertical) {
    for (int y = 0; y < h; ++y) {
      std::fill(acc.begin(), acc.end(), 0);
      for (int j = 1; j < n; ++j) {
        const int near = 2 * j - 1, far = 2 * j;
        AccumulateFour(acc.data(), SoftFx_Row(src, std::max(0, y - near)), SoftFx_Row(src, std::max(0, y - far)),
                       SoftFx_Row(src, std::min(h - 1, y + near)), SoftFx_Row(src, std::min(h - 1, y + far)), iw[j],
                       bytes);
      }
      FinishRow(SoftFx_Row(dst, y), acc.data(), SoftFx_Row(src, y), iw[0], bytes);
    }
    return 0;
  }
  uint8_t* mid = padded.data() + static_cast<ptrdiff_t>(reach) * 4;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    // The row with its edge dots repeated `reach` times on each side.
    std::memcpy(mid, s, static_cast<size_t>(bytes));
    for (int k = 1; k <= reach; ++k) {
      std::memcpy(mid - 4 * k, s, 4);
      std::memcpy(mid + bytes + 4 * (k - 1), s + bytes - 4, 4);
    }
    std::fill(acc.begin(), acc.end(), 0);
    for (int j = 1; j < n; ++j) {
      const int near = 4 * (2 * j - 1), far = 8 * j;
      AccumulateFour(acc.data(), mid - near, mid - far, mid + near, mid + far, iw[j], bytes);
    }
    FinishRow(SoftFx_Row(dst, y), acc.data(), mid, iw[0], bytes);
  }
  return 0;
}

void SoftFx_GaussPassReference(const BASEIMAGE* src, BASEIMAGE* dst, int taps, const float* weights, int vertical) {
  const int n = taps / 2;
  int32_t iw[16];
  SoftFx_GaussIntWeights(taps, weights, iw);
  const int w = dst->width, h = dst->height;
  auto at = [&](int x, int y, int c) -> int {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return SoftFx_Row(src, y)[x * 4 + c];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int j = 1; j < n; ++j) {
          const int a = 2 * j - 1, b = 2 * j;
          sum += vertical ? iw[j] * (at(x, y - a, c) + at(x, y - b, c) + at(x, y + a, c) + at(x, y + b, c))
                          : iw[j] * (at(x - a, y, c) + at(x - b, y, c) + at(x + a, y, c) + at(x + b, y, c));
        }
        SoftFx_Row(dst, y)[x * 4 + c] = static_cast<uint8_t>(((sum >> 1) + iw[0] * at(x, y, c)) >> 16);
      }
}

void SoftFx_DownScale(const BASEIMAGE* src, BASEIMAGE* dst, int divisor) {
  const int d = divisor;
  const int shift = d == 2 ? 2 : (d == 4 ? 4 : 6);
  for (int y = 0; y < dst->height; ++y) {
    uint8_t* out = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x) {
      unsigned sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < d; ++j) {
        const uint8_t* s = SoftFx_Row(src, y * d + j) + static_cast<ptrdiff_t>(x) * d * 4;
        for (int i = 0; i < d; ++i, s += 4)
          for (int c = 0; c < 4; ++c) sum[c] += s[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>(sum[c] >> shift);
    }
  }
}

void SoftFx_Copy(const BASEIMAGE* src, BASEIMAGE* dst) {
  for (int y = 0; y < dst->height; ++y)
    std::memcpy(SoftFx_Row(dst, y), SoftFx_Row(src, y), static_cast<size_t>(dst->width) * 4);
}

}  // namespace DaDor
