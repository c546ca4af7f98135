// The per-dot colour filters: mono, bright clip, bright scale, hue /
// saturation / brightness, invert, level, two colour, gradient map and the
// premultiplied-alpha conversions. Integer arithmetic per dot; the floating
// point work is done once per call.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/base/math.h"
#include "lib/image/dib.h"
#include "lib/soft/fx.h"
#include "lib/soft/kernel_level.h"
#include "lib/soft/kernels_avx2.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DaDor {

namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Builds the alpha tables unless they exist (then the call answers -1).
void EnsureAlphaTables() { BaseImage_InitAlphaTables(); }

// A dot's colour channels, un-premultiplied with the flag.
struct Rgb {
  int r, g, b;
};
// Any caller that passes the flag must have called EnsureAlphaTables first, since both this and
// WriteRgb only look values up. The alpha itself is never changed by the flag.
inline Rgb ReadRgb(const uint8_t* s, int premul) {
  if (!premul) return {s[kFxRed], s[kFxGreen], s[kFxBlue]};
  const int a = s[kFxAlpha];
  return {AlphaDivTable[s[kFxRed]][a], AlphaDivTable[s[kFxGreen]][a], AlphaDivTable[s[kFxBlue]][a]};
}
// Stores the low 8 bits of each computed channel (premultiplied with the
// flag) and the alpha.
inline void WriteRgb(uint8_t* d, int r, int g, int b, int a, int premul) {
  // The mask also keeps the indices into AlphaMulTable within 0..255. It wraps instead of
  // clamping, so -1 would come out as 255.
  r &= 0xFF, g &= 0xFF, b &= 0xFF;
  if (premul) r = AlphaMulTable[r][a], g = AlphaMulTable[g][a], b = AlphaMulTable[b][a];
  d[kFxRed] = static_cast<uint8_t>(r);
  d[kFxGreen] = static_cast<uint8_t>(g);
  d[kFxBlue] = static_cast<uint8_t>(b);
  d[kFxAlpha] = static_cast<uint8_t>(a);
}

}  // namespace

// Takes red, green, blue, alpha and stores them at the byte positions of a dot. Fractions are cut
// off, so 0.5 becomes 127, and values outside 0..1 end at 0 or 255.
void SoftFx_ColourDot(const float c[4], int premul, uint8_t out[4]) {
  if (premul) EnsureAlphaTables();
  int v[4];
  // (Clamped as floats first, so that no parameter can overflow the integer.)
  for (int i = 0; i < 4; ++i) v[i] = Clamp255(static_cast<int>(std::clamp(c[i], -1.0f, 2.0f) * 255.0f));
  // The alpha must already be a byte here, because it picks the table entry for the three colours.
  if (premul)
    for (int i = 0; i < 3; ++i) v[i] = AlphaMulTable[v[i]][v[3]];
  out[kFxRed] = static_cast<uint8_t>(v[0]);
  out[kFxGreen] = static_cast<uint8_t>(v[1]);
  out[kFxBlue] = static_cast<uint8_t>(v[2]);
  out[kFxAlpha] = static_cast<uint8_t>(v[3]);
}

namespace {

// Lightness, saturation (0..256) and the hue colour of a dot.
struct Hsl {
  // Largest and smallest channel, their distance, the lightness as half their sum (0..255), and
  // the saturation (0..256).
  int mx, mn, d, l, s;
  // How far each channel lies below the largest, in 256ths of d: 0 for the largest channel, 256
  // for the smallest.
  int fr, fg, fb;
  // The same hue at full saturation and middle lightness, the form Rebuild takes as x0.
  int r0, g0, b0;
  int maxChannel;  // 0 red, 1 green, 2 blue
};
// Splits a dot so that Rebuild can put it together again with another saturation or lightness. For
// (200, 100, 50): mx 200, mn 50, d 150, l 125, s 38400 / 250 = 153, fg 170, fb 256, and the hue
// colour is (255, 86, 0). Rebuilding that unchanged gives (198, 99, 49), as each step rounds down.
inline Hsl Analyse(int r, int g, int b) {
  Hsl h;
  h.mx = std::max(r, std::max(g, b));
  h.mn = std::min(r, std::min(g, b));
  h.d = h.mx - h.mn;
  h.l = (h.mx + h.mn) >> 1;
  // Ties go to red before green and green before blue; the hue formulas in SoftFx_Hsb rely on this
  // same choice.
  h.maxChannel = h.mx == r ? 0 : (h.mx == g ? 1 : 2);
  // A grey has no hue and d would be a zero divisor. Red stands in as the hue colour; with
  // saturation 0 Rebuild pulls all three channels to 128, so the result stays grey.
  if (h.d == 0) {
    h.s = 0;
    h.fr = h.fg = h.fb = 0;
    h.r0 = 255, h.g0 = 0, h.b0 = 0;
    return h;
  }
  // The largest distance possible at this lightness, so s stays within 0..256. It cannot be 0
  // here: a dot with d above 0 has a sum of at least 1 and at most 509.
  const int q = h.l > 128 ? 512 - h.mn - h.mx : h.mx + h.mn;
  h.s = (h.d * 256) / q;
  h.fr = ((h.mx - r) * 256) / h.d;
  h.fg = ((h.mx - g) * 256) / h.d;
  h.fb = ((h.mx - b) * 256) / h.d;
  // The largest channel becomes 255 and the smallest 0. The middle one gets the difference of the
  // two distances, which is its height above the smallest in 256ths of d.
  switch (h.maxChannel) {
    case 0:
      h.r0 = 255;
      if (h.fb > h.fg) {
        h.g0 = h.fb - h.fg, h.b0 = 0;
      } else {
        h.b0 = h.fg - h.fb, h.g0 = 0;
      }
      break;
    case 1:
      h.g0 = 255;
      if (h.fr > h.fb) {
        h.b0 = h.fr - h.fb, h.r0 = 0;
      } else {
        h.r0 = h.fb - h.fr, h.b0 = 0;
      }
      break;
    default:
      h.b0 = 255;
      if (h.fg > h.fr) {
        h.r0 = h.fg - h.fr, h.g0 = 0;
      } else {
        h.g0 = h.fr - h.fg, h.r0 = 0;
      }
      break;
  }
  return h;
}

// One channel rebuilt from its hue colour value, a saturation (0..256) and
// a lightness (0..255).
inline int Rebuild(int x0, int s, int l) {
  // Lower saturation moves the hue colour towards the middle grey 128; at s = 256 it stays as it
  // is, at s = 0 it is exactly 128.
  const int i = 256 - s;
  const int x1 = x0 + (((128 - x0) * i) >> 8);
  // Up to 128 the lightness scales the colour up from black; above that it moves the colour
  // towards white. The two halves meet at l = 128, where the colour is x1 itself.
  if (l <= 128) return (2 * l * x1) >> 8;
  return x1 + (((255 - x1) * (l - 128) * 2) >> 8);
}

}  // namespace

// The offsets carry the same 4096 scale as SoftFx_Luma, so they can be added to the luminance
// before the one shift by 12. A cr of 0.5 gives offR of about 732,180, which lifts red by some 178
// levels.
void SoftFx_MonoOffsets(float cb, float cr, int* offB, int* offG, int* offR) {
  *offR = static_cast<int>(cr * 1.402f * 255.0f * 4096.0f);
  *offG = static_cast<int>((cb * 0.34414f - cr * 0.71414f) * 255.0f * 4096.0f);
  *offB = static_cast<int>(cb * 1.772f * 255.0f * 4096.0f);
}

void SoftFx_Mono(const BASEIMAGE* src, BASEIMAGE* dst, float cb, float cr) {
  int offB = 0, offG = 0, offR = 0;
  SoftFx_MonoOffsets(cb, cr, &offB, &offG, &offR);
  // Eight or four dots a step where the rows are the same or apart (a dot
  // never reads what an earlier dot of the step wrote).
  const uint8_t* s0 = src->data;
  const uint8_t* d0 = dst->data;
  // Either both images are the same rows in place, or their memory does not overlap. With any
  // other overlap a wide step could read dots already overwritten, so the scalar loop does the
  // work.
  const bool apart = (s0 == d0 && dst->pitch == src->pitch) ||
                     s0 + static_cast<ptrdiff_t>(src->pitch) * src->height <= d0 ||
                     d0 + static_cast<ptrdiff_t>(dst->pitch) * dst->height <= s0;
  const soft::KernelLevel level = apart ? soft::SoftKernel_Level() : soft::KernelLevel::Scalar;
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    int x = 0;
    // x counts the dots already done in this row; the SSE2 loop and then the scalar loop carry on
    // from there.
    if (level == soft::KernelLevel::Avx2) x = soft::Avx2_MonoRow(d, s, dst->width, offB, offG, offR);
#if defined(__SSE2__)
    if (level != soft::KernelLevel::Scalar) {
      const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi32(255);
      // In memory order blue, green, red, alpha, the weights of SoftFx_Luma; the 0 leaves the
      // alpha out of the sum.
      const __m128i weights = _mm_setr_epi16(466, 2404, 1224, 0, 466, 2404, 1224, 0);
      const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      auto clamp = [&](__m128i v) {  // 0..255 without the SSE4.1 min and max
        v = _mm_and_si128(v, _mm_cmpgt_epi32(v, zero));
        const __m128i over = _mm_cmpgt_epi32(v, k255);
        return _mm_or_si128(_mm_and_si128(over, k255), _mm_andnot_si128(over, v));
      };
      for (; x + 4 <= dst->width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        // Each madd yields two sums per dot, blue with green and red with alpha. The shuffles
        // gather the first sums of four dots and the second sums of four dots, and adding them
        // gives the four luminances. The casts to float only give access to the two-source shuffle
        // and change no bits.
        const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights));
        const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights));
        const __m128i luma = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))),
                                           _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))));
        // The arithmetic shift rounds negative sums down just as the scalar loop's >> does, so
        // both give the same dots.
        const __m128i b = clamp(_mm_srai_epi32(_mm_add_epi32(luma, _mm_set1_epi32(offB)), 12));
        const __m128i g = clamp(_mm_srai_epi32(_mm_add_epi32(luma, _mm_set1_epi32(offG)), 12));
        const __m128i r = clamp(_mm_srai_epi32(_mm_add_epi32(luma, _mm_set1_epi32(offR)), 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x),
                         _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                                      _mm_or_si128(_mm_slli_epi32(r, 16), _mm_and_si128(v, alpha))));
      }
    }
#endif
    // Moves past the dots the wide loops did; the rest of the row, or all of it at the scalar
    // level, follows one by one.
    s += 4 * x;
    d += 4 * x;
    for (; x < dst->width; ++x, s += 4, d += 4) {
      const int luma = SoftFx_Luma(s[kFxRed], s[kFxGreen], s[kFxBlue]);
      d[kFxBlue] = static_cast<uint8_t>(Clamp255((luma + offB) >> 12));
      d[kFxGreen] = static_cast<uint8_t>(Clamp255((luma + offG) >> 12));
      d[kFxRed] = static_cast<uint8_t>(Clamp255((luma + offR) >> 12));
      d[kFxAlpha] = s[kFxAlpha];
    }
  }
}

// On the scale of SoftFx_Luma. For t = 1 this is 1,044,480, just above white's 1,043,970, so
// comparison 2 then clips every dot and comparison 5 none.
int SoftFx_ClipThreshold(float t) { return static_cast<int>(t * 255.0f * 4096.0f); }

void SoftFx_BrightClip(const BASEIMAGE* src, BASEIMAGE* dst, int comparison, float t, int fill,
                       const float fillColor[4], int premul) {
  if (premul) EnsureAlphaTables();
  const int threshold = SoftFx_ClipThreshold(t);
  uint8_t fillDot[4] = {0, 0, 0, 0};
  if (fill) SoftFx_ColourDot(fillColor, premul, fillDot);
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const Rgb c = ReadRgb(s, premul);
      const int luma = SoftFx_Luma(c.r, c.g, c.b);
      // Both comparisons are strict, so a dot exactly at the threshold is copied. Any comparison
      // other than 2 acts as "brighter".
      const bool clipped = comparison == 2 ? luma < threshold : luma > threshold;
      if (!clipped) {
        std::memcpy(d, s, 4);
      } else if (fill) {
        std::memcpy(d, fillDot, 4);
      }
    }
  }
}

// 1,044,480 is 255 x 4096, so the range maps to 0..255 after a shift by 12. For 50..150 the factor
// is 10444, and lightness 100 becomes (50 x 10444) >> 12 = 127. A minimum above the maximum gives
// a negative factor, which turns bright into dark.
int SoftFx_BrightScaleFactor(int minimum, int maximum) {
  if (maximum == minimum) maximum = minimum + 1;  // the front end already sees to this
  return 1044480 / (maximum - minimum);
}

// Stretches only the lightness; hue colour and saturation go from Analyse to Rebuild unchanged,
// and the alpha is kept.
void SoftFx_BrightScale(const BASEIMAGE* src, BASEIMAGE* dst, int minimum, int maximum, int premul) {
  if (premul) EnsureAlphaTables();
  const int k = SoftFx_BrightScaleFactor(minimum, maximum);
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const int a = s[kFxAlpha];
      const Rgb c = ReadRgb(s, premul);
      const Hsl h = Analyse(c.r, c.g, c.b);
      int l = ((h.l - minimum) * k) >> 12;
      // A negative lightness would leave Rebuild as negative channels, whose low 8 bits are
      // bright. Black is written instead.
      if (l < 0) {
        WriteRgb(d, 0, 0, 0, a, premul);
        continue;
      }
      if (l > 255) l = 255;
      WriteRgb(d, Rebuild(h.r0, h.s, l), Rebuild(h.g0, h.s, l), Rebuild(h.b0, h.s, l), a, premul);
    }
  }
}

void SoftFx_HsbSteps(float h, float sat, float bri, SoftFxHsbSteps* out) {
  out->hue = static_cast<int>(h * 6.0f * 256.0f);
  // Positive saturation acts five times as strongly: 0.5 gives a factor of 896 (3.5 times), -0.5
  // gives 128 (half), and -1 gives 0, which is grey.
  const int satStep = static_cast<int>((sat > 0 ? sat * 5.0f : sat) * 256.0f);
  // Beyond +-1 every channel saturates anyway; the clamp keeps the integers
  // in range for any parameter.
  out->brightness = static_cast<int>(std::clamp(bri, -2.0f, 2.0f) * 256.0f);
  out->saturation = satStep + 256;
  // A full turn (h = 1) is 1536 and must become 0, the same red.
  out->fixedHue = out->hue >= 1536 ? out->hue - 1536 : out->hue;
}

// The order matters: brightness changes the channels first, then the changed dot is analysed, and
// its saturation and hue are adjusted before Rebuild. Type 1 sets the hue for every dot; other
// types turn each dot's own hue.
void SoftFx_Hsb(const BASEIMAGE* src, BASEIMAGE* dst, int type, float h, float sat, float bri, int premul) {
  if (premul) EnsureAlphaTables();
  SoftFxHsbSteps k;
  SoftFx_HsbSteps(h, sat, bri, &k);
  const int hue = k.hue, v = k.brightness, f = k.saturation, fixedHue = k.fixedHue;
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const int a = s[kFxAlpha];
      const Rgb c = ReadRgb(s, premul);
      int ch[3] = {c.r, c.g, c.b};
      for (int& q : ch) {
        // Above 0 the channel moves towards 255, otherwise it shrinks towards 0: with v = 128 a
        // 200 becomes 227, with v = -128 it becomes 100.
        q = v > 0 ? q + (((255 - q) * v) >> 8) : (q * (v + 256)) >> 8;
        // A brightness beyond +-255 would leave the byte range (and make the
        // saturation's divisor 0); in range this changes nothing.
        q = Clamp255(q);
      }
      const Hsl hs = Analyse(ch[0], ch[1], ch[2]);
      // The cap keeps the grey share in Rebuild (256 - s) from going negative.
      const int s2 = std::min(256, (f * hs.s) >> 8);
      int t;
      if (type == 1) {
        t = fixedHue;
      } else {
        int own = 0;
        if (hs.d != 0) {
          // The dot's hue in 0..1535, with red at 0, green at 512 and blue at 1024. (200, 100, 50)
          // gives 256 - 170 = 86. Reds leaning towards blue come out negative and wrap round. A
          // grey keeps 0.
          own = hs.maxChannel == 0 ? hs.fb - hs.fg : (hs.maxChannel == 1 ? hs.fr - hs.fb + 512 : hs.fg - hs.fr + 1024);
          if (own < 0) own += 1536;
        }
        t = own + hue;
        if (t < 0) {
          t += 1536;
        } else if (t >= 1536) {
          t -= 1536;
        }
        // One wrap is enough for hues in the documented range; the clamp keeps t on the wheel for
        // anything larger.
        t = std::clamp(t, 0, 1535);
      }
      // Position within the current sixth of the wheel. In each sixth one channel is 255, one is 0
      // and the third rises or falls with it: t = 470 lies in the second, fr is 214, and the
      // colour is (41, 255, 0).
      const int fr = t & 0xFF;
      int r0, g0, b0;
      if (t < 256) {
        r0 = 255, g0 = fr, b0 = 0;
      } else if (t < 512) {
        r0 = 255 - fr, g0 = 255, b0 = 0;
      } else if (t < 768) {
        r0 = 0, g0 = 255, b0 = fr;
      } else if (t < 1024) {
        r0 = 0, g0 = 255 - fr, b0 = 255;
      } else if (t < 1280) {
        r0 = fr, g0 = 0, b0 = 255;
      } else {
        r0 = 255, g0 = 0, b0 = 255 - fr;
      }
      WriteRgb(d, Rebuild(r0, s2, hs.l), Rebuild(g0, s2, hs.l), Rebuild(b0, s2, hs.l), a, premul);
    }
  }
}

// Premultiplied channels are inverted at their full value and multiplied again. Inverting the
// stored byte directly would turn a 0 at alpha 128 into 255, more than the alpha allows.
void SoftFx_Invert(const BASEIMAGE* src, BASEIMAGE* dst, int premul) {
  if (premul) EnsureAlphaTables();
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const int a = s[kFxAlpha];
      for (int i = 0; i < 3; ++i)
        d[i] = premul ? AlphaMulTable[255 - AlphaDivTable[s[i]][a]][a] : static_cast<uint8_t>(255 - s[i]);
      d[kFxAlpha] = static_cast<uint8_t>(a);
    }
  }
}

void SoftFx_LevelMap(float a, float b, float g, float c, float e, int map[256]) {
  // The gamma table is kept while the gamma stays the same.
  static int32_t table[256];
  // Far from any usable gamma, so the first call builds the table. Table and gamma outlive the
  // call and serve all callers.
  static float tableGamma = -10000000.0f;
  if (std::fabs(tableGamma - g) > 0.0001f) {
    for (int i = 0; i < 256; ++i) {
      // The exponent is 1 / g, so a gamma above 1 lifts the middle tones: with g = 2, entry 64
      // becomes 127.
      const float p = Math_PowF(static_cast<float>(i) / 255.0f, 1.0f / g);
      const float v = static_cast<float>(static_cast<long double>(p) * 255.0L);
      table[i] = v > 255.0f ? 255 : static_cast<int32_t>(v);
    }
    tableGamma = g;
  }
  const int lo = static_cast<int>(a * 255.0f);
  int range = static_cast<int>(b * 255.0f) - lo;
  // An empty input range cannot divide: it acts as a range of one level, a
  // hard threshold (up to lo the low end, above it the high end).
  if (range <= 0) range = 1;
  const int outLo = static_cast<int>(c * 255.0f);
  const int outRange = static_cast<int>(e * 255.0f) - outLo;
  for (int x = 0; x < 256; ++x) {
    // Position in the input range in 256ths: for a = 0.5 and b = 1, lo is 127 and range 128, so
    // input 191 gives k = 128. Inputs outside the range take the end entries.
    const int k = ((x - lo) * 256) / range;
    const int tv = k < 0 ? table[0] : (k > 255 ? table[255] : table[k]);
    map[x] = ((outLo * 256 + outRange * tv) >> 8) & 0xFF;
  }
}

// One map serves all three colour channels, so it is computed once before the loop; the alpha
// passes through.
void SoftFx_Level(const BASEIMAGE* src, BASEIMAGE* dst, float a, float b, float g, float c, float e, int premul) {
  if (premul) EnsureAlphaTables();
  int map[256];
  SoftFx_LevelMap(a, b, g, c, e, map);
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const Rgb cc = ReadRgb(s, premul);
      WriteRgb(d, map[cc.r], map[cc.g], map[cc.b], s[kFxAlpha], premul);
    }
  }
}

int SoftFx_TwoColorThreshold(float threshold) {
  // The luminance stays within 0..1,043,970: beyond 0..256 nothing changes.
  return static_cast<int>(std::clamp(threshold, 0.0f, 256.0f) * 4096.0f);
}

// Both result dots are prepared once and copied whole, so the source's alpha is replaced by that
// of the chosen colour. A luminance equal to the threshold takes the high colour; threshold 0
// makes every dot high, 255 or more makes every dot low.
void SoftFx_TwoColor(const BASEIMAGE* src, BASEIMAGE* dst, float threshold, const float low[4], const float high[4],
                     int premul) {
  if (premul) EnsureAlphaTables();
  uint8_t lowDot[4], highDot[4];
  SoftFx_ColourDot(low, premul, lowDot);
  SoftFx_ColourDot(high, premul, highDot);
  const int t = SoftFx_TwoColorThreshold(threshold);
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const Rgb c = ReadRgb(s, premul);
      std::memcpy(d, SoftFx_Luma(c.r, c.g, c.b) < t ? lowDot : highDot, 4);
    }
  }
}

void SoftFx_GradientTable(const BASEIMAGE* gradient, int reverse, int premul, uint32_t table[256]) {
  if (premul) EnsureAlphaTables();
  const uint8_t* row = gradient->data;
  const int64_t w = gradient->width;
  for (int i = 0; i < 256; ++i) {
    // Picks the nearest dot to the left without blending: a width of 512 takes every second dot,
    // ending at 510. The result stays below w, and the 64-bit w keeps the product from
    // overflowing.
    const int x = static_cast<int>((i * w) >> 8);
    uint8_t dot[4];
    std::memcpy(dot, row + static_cast<ptrdiff_t>(x) * 4, 4);
    if (premul)
      for (int k = 0; k < 3; ++k) dot[k] = AlphaMulTable[dot[k]][dot[kFxAlpha]];
    // Copied byte for byte, so SoftFx_GradientMap can copy an entry straight back into a dot.
    uint32_t v;
    std::memcpy(&v, dot, 4);
    table[reverse ? 255 - i : i] = v;
  }
}

void SoftFx_GradientMap(const BASEIMAGE* src, BASEIMAGE* dst, const uint32_t table[256], int premul) {
  if (premul) EnsureAlphaTables();
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const Rgb c = ReadRgb(s, premul);
      // The shift turns the luminance into an index of 0..254 (white is 254), always inside the
      // table. The whole dot, alpha included, comes from the table.
      std::memcpy(d, &table[SoftFx_Luma(c.r, c.g, c.b) >> 12], 4);
    }
  }
}

void SoftFx_ToPremulAlpha(const BASEIMAGE* src, BASEIMAGE* dst) {
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const unsigned a = s[kFxAlpha];
      // Divides by 256, not 255, so even at alpha 255 a 200 becomes 199.
      for (int i = 0; i < 3; ++i) d[i] = static_cast<uint8_t>((s[i] * a) >> 8);
      d[kFxAlpha] = static_cast<uint8_t>(a);
    }
  }
}

void SoftFx_FromPremulAlpha(const BASEIMAGE* src, BASEIMAGE* dst) {
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, d += 4) {
      const unsigned a = s[kFxAlpha];
      // Alpha 0 gives black, as there is nothing to divide by. The cap catches colour bytes larger
      // than their alpha: 200 at alpha 100 would be 510. In range, 50 at alpha 128 gives 99.
      for (int i = 0; i < 3; ++i) d[i] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (s[i] * 255u) / a));
      d[kFxAlpha] = static_cast<uint8_t>(a);
    }
  }
}

}  // namespace DaDor
