/*
 * Turns 8-bit YUV frames into 32-bit dots, or rearranges them into a luma plane and a plane of
 * interleaved U, V bytes. The colour converters check their arguments, find the chroma samples,
 * turn a pair into colour offsets once and add these to the luma of the dots sharing the pair.
 * Their loops cover whole chroma groups, and FillEdges completes the edges from finished dots, so
 * it has to run last. Refused arguments also give 0, so the result does not tell whether anything
 * was written.
 */
#include "lib/image/yuv.h"

#include <cstring>

namespace DaDor {
namespace {

// Full-range BT.601 in 17.15 fixed point.
struct Chroma {
  // Offsets that one U, V pair adds to the luma of its dots, scaled by 32768 like the luma in
  // PutDot.
  int32_t b, g, r;
};

// A pair of 128, 128 gives three zeros and so a pure grey. Offsets stay below 7.5 million and
// scaled luma at 8355840 or less, so their sums fit int32_t easily.
inline Chroma MakeChroma(int u, int v) {
  return Chroma{58064 * (u - 128), -11272 * (u - 128) - 23396 * (v - 128), 45940 * (v - 128)};
}

inline uint32_t Clamp(int32_t s) {
  // Negative sums are caught before the cast, which would turn them into huge unsigned values.
  if (s < 0) return 0;
  // 0x7F8000 is 255 << 15. Below it the shift drops the fraction: Y 100 with V 228 gives red
  // 3276800 + 4594000 = 7870800, which becomes 240.
  if (s > 0x7F8000) return 255;
  return static_cast<uint32_t>(s) >> 15;
}

inline void PutDot(uint8_t* p, int y, const Chroma& c) {
  const int32_t l = y << 15;
  p[0] = static_cast<uint8_t>(Clamp(l + c.b));
  p[1] = static_cast<uint8_t>(Clamp(l + c.g));
  p[2] = static_cast<uint8_t>(Clamp(l + c.r));
  p[3] = 0xFF;
}

// dest may be larger than the frame; dots beyond width x height are left alone. A pass also
// guarantees positive sizes.
bool DestFits(const BASEIMAGE* dest, int width, int height) {
  return dest && dest->data && width > 0 && height > 0 && dest->width >= width && dest->height >= height &&
         dest->format.bytesPerDot == 4;
}

// The offset is widened before the multiplication so that a large image does not overflow int.
inline uint8_t* Row(BASEIMAGE* dest, int y) { return dest->data + static_cast<long long>(y) * dest->pitch; }

// Dots outside the converted convW x convH area repeat their nearest
// converted neighbour (opaque black when nothing was converted).
void FillEdges(BASEIMAGE* dest, int convW, int convH, int width, int height) {
  static const uint8_t kBlack[4] = {0, 0, 0, 0xFF};
  // Right edges come first, so the last converted row is complete when it is copied down. For a 5
  // x 3 frame with 4 x 2 converted, dot 4 of rows 0 and 1 repeats dot 3, then row 2 copies row 1.
  for (int y = 0; y < height && y < convH; ++y) {
    uint8_t* row = Row(dest, y);
    const uint8_t* src = convW > 0 ? row + (convW - 1) * 4 : kBlack;
    for (int x = convW; x < width; ++x) std::memcpy(row + x * 4, src, 4);
  }
  for (int y = convH; y < height; ++y) {
    uint8_t* row = Row(dest, y);
    if (convH > 0) {
      std::memcpy(row, Row(dest, convH - 1), static_cast<size_t>(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) std::memcpy(row + x * 4, kBlack, 4);
    }
  }
}

// Two-row layouts with one chroma pair per 2x2 block.
void Convert420(const uint8_t* yPlane, int width, int height, BASEIMAGE* dest, const uint8_t* uBase, int uStep,
                const uint8_t* vBase, int vStep, int chromaPitch) {
  // Halves round down, leaving an odd last column or row to FillEdges. The steps are 2 for
  // interleaved U, V bytes and 1 for separate planes.
  const int pairsX = width / 2, pairsY = height / 2;
  for (int py = 0; py < pairsY; ++py) {
    const uint8_t* y0 = yPlane + static_cast<long long>(2 * py) * width;
    const uint8_t* y1 = y0 + width;
    const uint8_t* u = uBase + static_cast<long long>(py) * chromaPitch;
    const uint8_t* v = vBase + static_cast<long long>(py) * chromaPitch;
    uint8_t* d0 = Row(dest, 2 * py);
    uint8_t* d1 = Row(dest, 2 * py + 1);
    for (int px = 0; px < pairsX; ++px) {
      const Chroma c = MakeChroma(u[px * uStep], v[px * vStep]);
      PutDot(d0 + px * 8, y0[2 * px], c);
      PutDot(d0 + px * 8 + 4, y0[2 * px + 1], c);
      PutDot(d1 + px * 8, y1[2 * px], c);
      PutDot(d1 + px * 8 + 4, y1[2 * px + 1], c);
    }
  }
  FillEdges(dest, pairsX * 2, pairsY * 2, width, height);
}

// Packed 4:2:2 layouts: byte offsets of Y0, U, Y1, V inside a group.
void ConvertPacked(const uint8_t* data, int width, int height, BASEIMAGE* dest, int oy0, int ou, int oy1, int ov) {
  const int groups = width / 2;
  for (int y = 0; y < height; ++y) {
    // A row takes 2 * width bytes for odd widths too: at width 5 the two groups use 8 bytes and
    // the last 2 are skipped.
    const uint8_t* s = data + static_cast<long long>(y) * width * 2;
    uint8_t* d = Row(dest, y);
    for (int g = 0; g < groups; ++g, s += 4, d += 8) {
      const Chroma c = MakeChroma(s[ou], s[ov]);
      PutDot(d, s[oy0], c);
      PutDot(d + 4, s[oy1], c);
    }
  }
  FillEdges(dest, groups * 2, height, width, height);
}

// Chroma keeps one row for each luma row, so uvPlane needs width * height bytes, as yPlane does.
void PackedToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane, int oy0, int ou,
                    int oy1, int ov) {
  const int groups = width / 2;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = data + static_cast<long long>(y) * width * 2;
    uint8_t* dy = yPlane + static_cast<long long>(y) * width;
    uint8_t* duv = uvPlane + static_cast<long long>(y) * width;
    for (int g = 0; g < groups; ++g, s += 4) {
      dy[2 * g] = s[oy0];
      dy[2 * g + 1] = s[oy1];
      duv[2 * g] = s[ou];
      duv[2 * g + 1] = s[ov];
    }
    if (width & 1) {
      // The odd last dot has no group of its own.
      dy[width - 1] = groups > 0 ? dy[width - 2] : 0;
      // With an odd width this is the U place of a pair with no room for its V; 128 is the neutral
      // chroma value.
      duv[width - 1] = 128;
    }
  }
}

}  // namespace

int MovieYuv_Nv12ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest) {
  if (!data || !DestFits(dest, width, height)) return 0;
  const uint8_t* uv = data + static_cast<long long>(width) * height;
  Convert420(data, width, height, dest, uv, 2, uv + 1, 2, width);
  return 0;
}

int MovieYuv_Yv12ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest) {
  if (!data || !DestFits(dest, width, height)) return 0;
  const long long area = static_cast<long long>(width) * height;
  const uint8_t* v = data + area;
  // V lies before U: in a 4 x 4 frame V starts at byte 16 and U at byte 20.
  const uint8_t* u = data + area + area / 4;
  Convert420(data, width, height, dest, u, 1, v, 1, width / 2);
  return 0;
}

int MovieYuv_Nv11ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest) {
  if (!data || !DestFits(dest, width, height)) return 0;
  const uint8_t* uvPlane = data + static_cast<long long>(width) * height;
  // Four dots in a row share a pair, and chroma is not halved vertically. At width 10 two groups
  // cover 8 dots, and FillEdges repeats dot 7 for the last two.
  const int groups = width / 4;
  for (int y = 0; y < height; ++y) {
    const uint8_t* ys = data + static_cast<long long>(y) * width;
    const uint8_t* uv = uvPlane + static_cast<long long>(y) * (width / 2);
    uint8_t* d = Row(dest, y);
    for (int g = 0; g < groups; ++g) {
      const Chroma c = MakeChroma(uv[2 * g], uv[2 * g + 1]);
      for (int k = 0; k < 4; ++k) PutDot(d + (4 * g + k) * 4, ys[4 * g + k], c);
    }
  }
  FillEdges(dest, groups * 4, height, width, height);
  return 0;
}

int MovieYuv_Yuy2ToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest) {
  if (!data || !DestFits(dest, width, height)) return 0;
  ConvertPacked(data, width, height, dest, 0, 1, 2, 3);
  return 0;
}

int MovieYuv_UyvyToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest) {
  if (!data || !DestFits(dest, width, height)) return 0;
  ConvertPacked(data, width, height, dest, 1, 0, 3, 2);
  return 0;
}

int MovieYuv_YvyuToXrgb(const uint8_t* data, int width, int height, BASEIMAGE* dest) {
  if (!data || !DestFits(dest, width, height)) return 0;
  ConvertPacked(data, width, height, dest, 0, 3, 2, 1);
  return 0;
}

int MovieYuv_Nv12ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane) {
  if (!data || !yPlane || !uvPlane || width <= 0 || height <= 0) return 0;
  const long long area = static_cast<long long>(width) * height;
  std::memcpy(yPlane, data, static_cast<size_t>(area));
  // Rounded down to whole pairs; at an odd width the last byte of a uvPlane row is not written.
  const int rowBytes = (width / 2) * 2;
  for (int y = 0; y < height / 2; ++y)
    std::memcpy(uvPlane + static_cast<long long>(y) * width, data + area + static_cast<long long>(y) * width,
                static_cast<size_t>(rowBytes));
  return 0;
}

int MovieYuv_Nv11ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane) {
  if (!data || !yPlane || !uvPlane || width <= 0 || height <= 0) return 0;
  const long long area = static_cast<long long>(width) * height;
  std::memcpy(yPlane, data, static_cast<size_t>(area));
  const int stride = width / 2;
  const int rowBytes = (width / 4) * 2;
  for (int y = 0; y < height; ++y)
    std::memcpy(uvPlane + static_cast<long long>(y) * stride, data + area + static_cast<long long>(y) * stride,
                static_cast<size_t>(rowBytes));
  return 0;
}

int MovieYuv_Yv12ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane) {
  if (!data || !yPlane || !uvPlane || width <= 0 || height <= 0) return 0;
  const long long area = static_cast<long long>(width) * height;
  std::memcpy(yPlane, data, static_cast<size_t>(area));
  const uint8_t* vPlane = data + area;
  const uint8_t* uPlane = data + area + area / 4;
  const int half = width / 2;
  for (int y = 0; y < height / 2; ++y) {
    const uint8_t* u = uPlane + static_cast<long long>(y) * half;
    const uint8_t* v = vPlane + static_cast<long long>(y) * half;
    uint8_t* d = uvPlane + static_cast<long long>(y) * width;
    // Weaves the two planes into pairs with U first, although V comes first in the frame.
    for (int x = 0; x < half; ++x) {
      d[2 * x] = u[x];
      d[2 * x + 1] = v[x];
    }
  }
  return 0;
}

int MovieYuv_Yuy2ToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane) {
  if (!data || !yPlane || !uvPlane || width <= 0 || height <= 0) return 0;
  PackedToPlanes(data, width, height, yPlane, uvPlane, 0, 1, 2, 3);
  return 0;
}

int MovieYuv_UyvyToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane) {
  if (!data || !yPlane || !uvPlane || width <= 0 || height <= 0) return 0;
  PackedToPlanes(data, width, height, yPlane, uvPlane, 1, 0, 3, 2);
  return 0;
}

int MovieYuv_YvyuToPlanes(const uint8_t* data, int width, int height, uint8_t* yPlane, uint8_t* uvPlane) {
  if (!data || !yPlane || !uvPlane || width <= 0 || height <= 0) return 0;
  PackedToPlanes(data, width, height, yPlane, uvPlane, 0, 3, 2, 1);
  return 0;
}

}  // namespace DaDor
