/*
 * Stores the blend settings and draw area that software drawing reads, and builds the multiply,
 * difference and 6-bit blend tables. The setters overwrite globals, so a value stays in force for
 * later draws until it is set again. MemImg_InitTables reads none of that state and can run before
 * or after them. The blend-image table is separate: MemImg_SetBlendImageParam rebuilds all 256
 * entries from its two parameters.
 */
#include "lib/soft/soft_state.h"

#include <cmath>

namespace DaDor {

int MemImgDefaultColorType = 0;
MemImgRect MemImgDrawArea = {0, 0, 0, 0};
int MemImgBlendMode = 0;
int MemImgBlendParam = 0;
uint32_t MemImgBright = 0;
uint8_t MemImgBlendImageTable[256] = {};
int MemImgUsePackedBytes = 1;

int32_t MemImgMulTable[256][256] = {};
int32_t MemImgDiffTable[256][512] = {};
uint8_t MemImgBlend64Table[64][64][64] = {};

int MemImg_SetDefaultColorType(int colorType) {
  MemImgDefaultColorType = colorType;
  return 0;
}

int MemImg_SetDrawArea(const MemImgRect* rect) {
  if (rect) MemImgDrawArea = *rect;
  return 0;
}

int MemImg_SetBlendMode(int mode, int param) {
  MemImgBlendMode = mode;
  MemImgBlendParam = param;
  return 0;
}

int MemImg_SetBright(uint32_t color) {
  MemImgBright = color;
  return 0;
}

int MemImg_SetUsePackedBytes(int on) {
  int old = MemImgUsePackedBytes;
  MemImgUsePackedBytes = on ? 1 : 0;
  return old;
}

void MemImg_SetBlendImageParam(int borderParam, int borderRange) {
  // The front end clamps both to 0..255; clamp again so a stray value can
  // never divide by zero or overflow.
  int P = borderParam < 0 ? 0 : borderParam > 255 ? 255 : borderParam;
  int R = borderRange < 0 ? 0 : borderRange > 255 ? 255 : borderRange;
  int d = R + 1;
  // With P = 128 and R = 63, d is 64 and s is 640, so v = 4 * i - 384: entries up to 96 give 0,
  // entry 128 gives 128, and 160 upwards give 255.
  int s = ((65536 / d + 256) * P) / 256;
  for (int i = 0; i < 256; ++i) {
    int v = (i * 256) / d + 256 - s;
    MemImgBlendImageTable[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

int MemImg_InitTables() {
  for (int f = 0; f < 256; ++f) {
    MemImgDiffTable[f][0] = 0;
    // Truncation matters for negative k: f = 128, k = -3 gives -1, where a floor would give -2.
    for (int k = -255; k <= 255; ++k) MemImgDiffTable[f][kMemImgDiffCentre + k] = (f * k) / 255;  // C++ '/' truncates
  }
  for (int f = 0; f < 256; ++f)
    for (int v = 0; v < 256; ++v) MemImgMulTable[f][v] = (v * f) / 255;
  for (int l = 0; l < 64; ++l)
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) MemImgBlend64Table[l][a][b] = static_cast<uint8_t>((l * a + (63 - l) * b) / 63);
  return 0;
}

void MemImg_ClipRect(MemImgRect* r, const MemImgRect& c) {
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) {
    if (v > hi) return hi;
    if (v < lo) return lo;
    return v;
  };
  // Both edges are clamped to one range, so a rectangle wholly outside becomes empty: 10..20
  // against 0..5 gives 5..5.
  r->bottom = clamp(r->bottom, c.top, c.bottom);
  r->top = clamp(r->top, c.top, c.bottom);
  r->right = clamp(r->right, c.left, c.right);
  r->left = clamp(r->left, c.left, c.right);
}

// The range test is negated so that NaN, which fails both comparisons, also returns before the
// cast.
int32_t MemImg_FloatToInt(float value) {
  // [-2^31, 2^31) is exactly representable at the ends as floats.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(value);  // truncates toward zero, in range
}

}  // namespace DaDor
