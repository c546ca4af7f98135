// Y and interleaved UV planes to XRGB: 4:2:0 frames through fixed-point
// tables (2^14 units), one 2 x 2 block at a time; other layouts per dot in
// floating point.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "lib/movie/theora_decoder.h"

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
    g_tables.y[i] = 19070 * (i - 16);
    g_tables.vr[i] = 26148 * (i - 128);
    g_tables.ug[i] = -6406 * (i - 128);
    g_tables.vg[i] = -13320 * (i - 128);
    g_tables.ub[i] = 33062 * (i - 128);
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

void TheoraYuv_ToXrgb(const uint8_t* yPlane, int yPitch, int width, int height, const uint8_t* uv, int uvPitch,
                      int uvWidth, int uvHeight, BASEIMAGE* dest) {
  if (!yPlane || !uv || !dest || !dest->data || width <= 0 || height <= 0) return;
  width = std::min(width, dest->width);
  height = std::min(height, dest->height);
  TheoraMovie_BuildYuvTables();
  if (uvWidth == (width + 1) / 2 && uvHeight == (height + 1) / 2) {
    for (int row = 0; row < height; row += 2) {
      const uint8_t* y0 = yPlane + static_cast<ptrdiff_t>(row) * yPitch;
      const uint8_t* y1 = row + 1 < height ? y0 + yPitch : y0;
      const uint8_t* c = uv + static_cast<ptrdiff_t>(row / 2) * uvPitch;
      uint8_t* o0 = dest->data + static_cast<ptrdiff_t>(row) * dest->pitch;
      uint8_t* o1 = row + 1 < height ? o0 + dest->pitch : nullptr;
      for (int x = 0; x < width; x += 2) {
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
