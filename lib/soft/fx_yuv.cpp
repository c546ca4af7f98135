// Y and UV planes to RGB: full range in Q15 fixed point (BT.601 factors
// 1.772, 0.344, 0.714 and 1.402 times 32768, truncated), video range in the
// movie decoder's Q14 (Y from 16, factors of fx.h).
#include <cstddef>
#include <cstdint>

#include "lib/soft/fx.h"

namespace DaDor {

namespace {

// The bounds are tested before the narrowing cast, which would otherwise wrap. With y = 200 and u
// = 100, blue is 6553600 + 5806400 = 12360000, above 255 * 32768 = 8355840, so it becomes 255.
inline uint8_t Clip(int v) { return v < 0 ? 0 : (v > 255 * 32768 ? 255 : static_cast<uint8_t>(v >> 15)); }
inline uint8_t Clip14(int v) { return v < 0 ? 0 : (v >> 14 > 255 ? 255 : static_cast<uint8_t>(v >> 14)); }

// Blue, green, red, alpha of a dot; the alpha takes the red equation.
inline void FullDot(uint8_t* d, int y, int u, int v) {
  const int luma = y * 32768;
  d[kFxBlue] = Clip(luma + 58064 * u);
  d[kFxGreen] = Clip(luma - 11272 * u - 23396 * v);
  d[kFxRed] = Clip(luma + 45940 * v);
}
inline void LimitedDot(uint8_t* d, int y, int u, int v) {
  const int luma = kFxYuvLimitedY * (y - 16);
  d[kFxBlue] = Clip14(luma + kFxYuvLimitedUb * u);
  d[kFxGreen] = Clip14(luma - kFxYuvLimitedUg * u - kFxYuvLimitedVg * v);
  d[kFxRed] = Clip14(luma + kFxYuvLimitedVr * v);
}
// Alpha is coded as the red of a second picture, so it needs that picture's Y and V but no U.
inline uint8_t AlphaOf(int y, int v, bool limited) {
  return limited ? Clip14(kFxYuvLimitedY * (y - 16) + kFxYuvLimitedVr * v) : Clip(y * 32768 + 45940 * v);
}

}  // namespace

// Walks whole groups of gx by gy dots sharing one UV dot; a remainder stays undrawn, so w = 7 with
// gx = 2 draws six columns. x1 and y1 move only the UV lookup, while Y and destination are indexed
// from 0.
void SoftFx_YuvToRgb(const BASEIMAGE* yImage, const BASEIMAGE* uv, BASEIMAGE* dst, const SoftFxYuvLayout& l) {
  const int gx = l.groupX, gy = l.groupY;
  if (gx <= 0 || gy <= 0) return;
  const int groupsX = l.w / gx, groupsY = l.h / gy;
  const int uvX0 = l.x1 / gx, uvY0 = l.y1 / gy;
  const int halfY = l.planeW / 2, halfUv = l.uvW / 2;
  for (int j = 0; j < groupsY; ++j) {
    const int uvY = uvY0 + j;
    if (uvY >= uv->height) break;
    const uint8_t* uvRow = SoftFx_Row(uv, uvY);
    for (int i = 0; i < groupsX; ++i) {
      const int uvX = uvX0 + i;
      // With alphaHalf the alpha's V lies halfUv columns to the right, so both columns must exist
      // or the row ends here.
      if (uvX >= uv->width || (l.alphaHalf && uvX + halfUv >= uv->width)) break;
      const int u = uvRow[uvX * 4] - 128, v = uvRow[uvX * 4 + 1] - 128;
      const int va = l.alphaHalf ? uvRow[(uvX + halfUv) * 4 + 1] - 128 : 0;
      for (int dy = 0; dy < gy; ++dy) {
        const int y = j * gy + dy;
        const uint8_t* yRow = SoftFx_Row(yImage, y);
        uint8_t* out = SoftFx_Row(dst, y);
        for (int dx = 0; dx < gx; ++dx) {
          const int x = i * gx + dx;
          uint8_t* d = out + x * 4;
          if (l.limitedRange)
            LimitedDot(d, yRow[x * 4], u, v);
          else
            FullDot(d, yRow[x * 4], u, v);
          if (l.alphaHalf) {
            const int xa = x + halfY;
            // A dot whose alpha column falls outside the Y image is opaque.
            d[kFxAlpha] = xa < yImage->width ? AlphaOf(yRow[xa * 4], va, l.limitedRange != 0) : 255;
          } else {
            d[kFxAlpha] = 255;
          }
        }
      }
    }
  }
}

}  // namespace DaDor
