// The software blends: a source dot and the matching blend dot, weighted by
// the blend dot's alpha and the ratio, give the destination dot. Kinds 17 to
// 33 are kinds 0 to 16 on premultiplied-alpha images.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/base/math.h"
#include "lib/image/dib.h"
#include "lib/soft/fx.h"

namespace DaDor {

namespace {

// The value X that kinds 0 and 2 to 13 mix towards.
inline int BlendValue(int kind, int s, int b) {
  switch (kind) {
    case 0: return b;
    case 2: return (b * s) >> 8;
    case 3: return std::max(s - b, 0);
    case 4: return std::min(s + b, 255);
    case 5: return 255 - (((255 - b) * (255 - s)) >> 8);
    case 6:
      if (s < 128) return (2 * b * s) >> 8;
      return std::min(255, ((2 * ((256 - b) * s + 256 * b)) >> 8) - 255);
    case 7:
      if (b == 255) return 255;
      return std::min(255, (s * 256) / (255 - b));
    case 8: return std::max(0, 255 + ((s - 255) * 256) / (b + 1));
    case 9: return std::min(s, b);
    case 10: return std::max(s, b);
    case 11: {
      const float sf = static_cast<float>(s) / 255.0f;
      const float bf = static_cast<float>(b) / 255.0f;
      const float e = b < 128 ? 2.0f * (1.0f - bf) : 0.5f / bf;
      const float v = Math_PowF(sf, e) * 255.0f;
      return std::clamp(static_cast<int>(v), 0, 255);
    }
    case 12:
      if (b < 128) return (2 * s * b) >> 8;
      return std::min(255, ((2 * ((256 - b) * s + 256 * b)) >> 8) - 255);
    case 13: return std::min(255, (2 * ((128 - b) * s + 128 * b)) >> 8);
    default: return s;
  }
}

inline int Mix(int s, int x, int a) { return ((s * 65536 + (x - s) * a) >> 16) & 0xFF; }

// One dot of kind k (0, 2..16) with colour channels s[3], b[3] (blue, green,
// red) and the two alphas; false when the dot is not written (kinds 14 and
// 15 with nothing to cover). out gets the colour channels and the alpha.
inline bool BlendDot(int k, const int* s, int sa, const int* b, int ba, int r, int out[4]) {
  switch (k) {
    case 14: {
      const unsigned ap = static_cast<unsigned>(ba * r) >> 8;
      const unsigned i = 256 - ap;
      const unsigned total = static_cast<unsigned>(sa) * i + ap * 256;
      if (total == 0) return false;
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<int>(
            ((static_cast<unsigned>(s[c]) * sa * i + static_cast<unsigned>(b[c]) * ap * 256) / total) & 0xFF);
      out[3] = static_cast<int>(total >> 8);
      return true;
    }
    case 15: {
      const int ap = (ba * r) >> 8;
      const int total = ((256 - ap) * sa + ap * 256) >> 8;
      if (total == 0) return false;
      for (int c = 0; c < 3; ++c) out[c] = std::min(255, (s[c] * sa + b[c] * ap) / total);
      out[3] = total;
      return true;
    }
    case 16: {
      for (int c = 0; c < 3; ++c) out[c] = s[c];
      const int t = (sa * ba) >> 8;
      out[3] = ((sa * 65536 + (t - sa) * r * 255) >> 16) & 0xFF;
      return true;
    }
    default: {
      const int a = ba * r;
      for (int c = 0; c < 3; ++c) out[c] = Mix(s[c], BlendValue(k, s[c], b[c]), a);
      out[3] = sa;
      return true;
    }
  }
}

}  // namespace

void SoftFx_Blend(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dst, int kind, float ratio) {
  const int r = static_cast<int>(ratio * 256.0f);
  const bool premul = kind >= 17;
  const int k = premul ? kind - 17 : kind;
  if (k < 0 || k > 16 || k == 1) return;
  if (premul) BaseImage_InitAlphaTables();
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    const uint8_t* b = SoftFx_Row(blend, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, b += 4, d += 4) {
      const int sa = s[kFxAlpha], ba = b[kFxAlpha];
      int sc[3], bc[3], out[4];
      for (int c = 0; c < 3; ++c) {
        sc[c] = premul ? AlphaDivTable[s[c]][sa] : s[c];
        bc[c] = premul ? AlphaDivTable[b[c]][ba] : b[c];
      }
      if (!BlendDot(k, sc, sa, bc, ba, r, out)) continue;
      if (premul) {
        for (int c = 0; c < 3; ++c) {
          const int v = k == 16 ? sc[c] : out[c];
          out[c] = AlphaMulTable[v & 0xFF][out[3]];
        }
      }
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(out[c]);
    }
  }
}

void SoftFx_BlendChannels(const BASEIMAGE* src, const BASEIMAGE* blend, BASEIMAGE* dst, const int32_t selectors[4]) {
  // Output byte positions of red, green, blue, alpha; a selector names
  // source red, green, blue, alpha (0..3) or the blend dot's (4..7).
  static const int kOut[4] = {kFxRed, kFxGreen, kFxBlue, kFxAlpha};
  static const int kIn[4] = {kFxRed, kFxGreen, kFxBlue, kFxAlpha};
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = SoftFx_Row(src, y);
    const uint8_t* b = SoftFx_Row(blend, y);
    uint8_t* d = SoftFx_Row(dst, y);
    for (int x = 0; x < dst->width; ++x, s += 4, b += 4, d += 4) {
      for (int o = 0; o < 4; ++o) {
        const int sel = selectors[o];
        if (sel < 0 || sel > 7) continue;
        d[kOut[o]] = sel < 4 ? s[kIn[sel]] : b[kIn[sel - 4]];
      }
    }
  }
}

}  // namespace DaDor
