// The decoder's colour conversion: the reference samples, and the table
// path of 4:2:0 frames against the exact per-dot equations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/movie/theora_decoder.h"

using namespace DaDor;

namespace {

struct Xrgb {
  BASEIMAGE img{};
  Xrgb(int w, int h) { BaseImage_CreateXrgb8(w, h, &img); }
  ~Xrgb() { BaseImage_Release(&img); }
  const uint8_t* Dot(int x, int y) const { return img.data + y * img.pitch + x * 4; }
};

TEST(TheoraYuv, ReferenceSamples) {
  const struct {
    uint8_t y, u, v;
    int r, g, b;
  } cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 254, 254, 254}, {255, 128, 255, 255, -1, -1}};
  for (const auto& c : cases) {
    // Both paths: 4:2:0 (one chroma sample for 2 x 2 dots) through the
    // tables, 4:2:2 (one per row) through the exact equations.
    for (int uvRows : {1, 2}) {
      const uint8_t y[4] = {c.y, c.y, c.y, c.y};
      const uint8_t uv[4] = {c.u, c.v, c.u, c.v};
      Xrgb out(2, 2);
      TheoraYuv_ToXrgb(y, 2, 2, 2, uv, 2, 1, uvRows, &out.img);
      const uint8_t* d = out.Dot(1, 1);
      EXPECT_EQ(d[2], c.r) << int(c.y) << " chroma rows " << uvRows;
      if (c.g >= 0) {
        EXPECT_EQ(d[1], c.g);
      }
      if (c.b >= 0) {
        EXPECT_EQ(d[0], c.b);
      }
      EXPECT_EQ(d[3], 255);
    }
  }
}

TEST(TheoraYuv, TablePathFollowsTheExactEquations) {
  const int w = 34, h = 18, cw = 17, ch = 9;
  std::vector<uint8_t> y(w * h), uv(2 * cw * ch);
  uint32_t seed = 7;
  auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  for (auto& v : y) v = next();
  for (auto& v : uv) v = next();
  Xrgb out(w, h);
  TheoraYuv_ToXrgb(y.data(), w, w, h, uv.data(), 2 * cw, cw, ch, &out.img);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = uv.data() + (row / 2) * 2 * cw + (x & ~1);
      const double yy = (y[row * w + x] - 16) * 1.164, u = c[0] - 128, v = c[1] - 128;
      const double want[3] = {u * 2.018 + yy, yy - u * 0.391 - v * 0.813, v * 1.596 + yy};
      for (int k = 0; k < 3; ++k) {
        const int exact = std::clamp(static_cast<int>(std::floor(want[k])), 0, 255);
        EXPECT_NEAR(out.Dot(x, row)[k], exact, 1) << x << "," << row << " channel " << k;
      }
    }
}

}  // namespace
