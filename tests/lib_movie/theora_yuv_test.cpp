// The decoder's colour conversion: the reference samples, the table path
// of 4:2:0 frames against the exact per-dot equations, and the graphs'
// plane loop giving the frame converters' bytes in each range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/image/yuv.h"
#include "lib/movie/theora_decoder.h"
#include "lib/soft/fx.h"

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

// Every kernel against the plain table kernel, byte for byte over the whole
// destination (dots past the frame's width and rows past its height must stay
// as they were): random planes with padded pitches, odd and even sizes that
// leave every tail length of the 8- and 16-dot steps, and every chroma layout.
struct Planes {
  int w, h, uvw, uvh, yPitch, uvPitch;
  std::vector<uint8_t> y, uv;
};

Planes RandomPlanes(int w, int h, int uvw, int uvh, uint32_t seed) {
  Planes p{w, h, uvw, uvh, w + 3, 2 * uvw + 5, {}, {}};
  auto next = [&] { return static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
  p.y.resize(static_cast<size_t>(p.yPitch) * h);
  p.uv.resize(static_cast<size_t>(p.uvPitch) * uvh);
  for (auto& v : p.y) v = next();
  for (auto& v : p.uv) v = next();
  return p;
}

std::vector<uint8_t> Convert(int kernel, const Planes& p) {
  BASEIMAGE img{};
  BaseImage_CreateXrgb8(p.w + 5, p.h + 2, &img);
  std::fill(img.data, img.data + static_cast<size_t>(img.pitch) * img.height, uint8_t{0x5A});
  TheoraYuv_ToXrgbWith(kernel, p.y.data(), p.yPitch, p.w, p.h, p.uv.data(), p.uvPitch, p.uvw, p.uvh, &img);
  std::vector<uint8_t> out(img.data, img.data + static_cast<size_t>(img.pitch) * img.height);
  BaseImage_Release(&img);
  return out;
}

TEST(TheoraYuv, EveryKernelGivesTheTableKernelsBytes) {
  std::vector<int> kernels;
  for (int k = 0; k < kYuvKernelCount; ++k)
    if (k != kYuvKernelTables && TheoraYuv_KernelAvailable(k)) kernels.push_back(k);
  if (kernels.empty()) GTEST_SKIP() << "no vector kernel on this processor";
  EXPECT_TRUE(TheoraYuv_KernelAvailable(TheoraYuv_ActiveKernel()));
  const int widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 18, 31, 32, 33, 46, 47, 64, 65, 130};
  const int heights[] = {1, 2, 3, 5, 8};
  uint32_t seed = 1;
  for (int w : widths)
    for (int h : heights) {
      const struct {
        const char* name;
        int uvw, uvh;
      } layouts[] = {{"4:2:0", (w + 1) / 2, (h + 1) / 2}, {"4:2:2", (w + 1) / 2, h}, {"4:4:4", w, h}};
      for (const auto& layout : layouts) {
        const Planes p = RandomPlanes(w, h, layout.uvw, layout.uvh, ++seed);
        const std::vector<uint8_t> want = Convert(kYuvKernelTables, p);
        for (int k : kernels)
          ASSERT_EQ(Convert(k, p), want) << "kernel " << k << " " << w << "x" << h << " " << layout.name;
      }
    }
}

// Every Y, U and V value in every lane: a 4:2:0 frame whose chroma plane
// holds all 65,536 (U, V) pairs and whose luma runs through all 256 values
// under each of them at shifting positions.
TEST(TheoraYuv, EveryKernelMatchesOnEveryValue) {
  Planes p{512, 512, 256, 256, 512, 512, {}, {}};
  p.y.resize(512 * 512);
  p.uv.resize(512 * 256);
  for (int row = 0; row < 512; ++row)
    for (int x = 0; x < 512; ++x) p.y[static_cast<size_t>(row) * 512 + x] = static_cast<uint8_t>(x * 3 + row * 7);
  for (int row = 0; row < 256; ++row)
    for (int x = 0; x < 256; ++x) {
      p.uv[static_cast<size_t>(row) * 512 + 2 * x] = static_cast<uint8_t>(x);
      p.uv[static_cast<size_t>(row) * 512 + 2 * x + 1] = static_cast<uint8_t>(row);
    }
  const std::vector<uint8_t> want = Convert(kYuvKernelTables, p);
  for (int k = 1; k < kYuvKernelCount; ++k) {
    if (TheoraYuv_KernelAvailable(k)) {
      EXPECT_EQ(Convert(k, p), want) << "kernel " << k;
    }
  }
}

// The plane loop that the filter kinds (and, in GLSL, the device) run gives
// the same bytes as the frame converter of the range: the decoder's own
// conversion for video range, the library's full-range converter otherwise.
// Every Y against every U and V, extremes included.
TEST(TheoraYuv, ThePlaneLoopGivesTheFrameConvertersBytesInEachRange) {
  constexpr int kW = 512, kH = 512;
  std::vector<uint8_t> nv12(static_cast<size_t>(kW) * kH * 3 / 2);
  uint8_t* yPlane = nv12.data();
  uint8_t* uvPlane = nv12.data() + static_cast<size_t>(kW) * kH;
  for (int row = 0; row < kH; ++row)
    for (int x = 0; x < kW; ++x) yPlane[static_cast<size_t>(row) * kW + x] = static_cast<uint8_t>(x * 3 + row * 7);
  for (int row = 0; row < kH / 2; ++row)
    for (int x = 0; x < kW / 2; ++x) {
      uvPlane[static_cast<size_t>(row) * kW + 2 * x] = static_cast<uint8_t>(x);
      uvPlane[static_cast<size_t>(row) * kW + 2 * x + 1] = static_cast<uint8_t>(row);
    }
  // The planes as the loop reads graphs: Y in byte 0, U and V in bytes 0, 1.
  BASEIMAGE y{}, uv{};
  ASSERT_EQ(BaseImage_CreateArgb8(kW, kH, &y), 0);
  ASSERT_EQ(BaseImage_CreateArgb8(kW / 2, kH / 2, &uv), 0);
  for (int row = 0; row < kH; ++row)
    for (int x = 0; x < kW; ++x) y.data[row * y.pitch + x * 4] = yPlane[static_cast<size_t>(row) * kW + x];
  for (int row = 0; row < kH / 2; ++row)
    for (int x = 0; x < kW / 2; ++x) {
      uv.data[row * uv.pitch + x * 4] = uvPlane[static_cast<size_t>(row) * kW + 2 * x];
      uv.data[row * uv.pitch + x * 4 + 1] = uvPlane[static_cast<size_t>(row) * kW + 2 * x + 1];
    }
  for (int limited : {0, 1}) {
    SCOPED_TRACE(limited ? "video range" : "full range");
    Xrgb want(kW, kH), got(kW, kH);
    if (limited)
      TheoraYuv_ToXrgb(yPlane, kW, kW, kH, uvPlane, kW, kW / 2, kH / 2, &want.img);
    else
      MovieYuv_Nv12ToXrgb(nv12.data(), kW, kH, &want.img);
    SoftFxYuvLayout l{};
    l.w = kW, l.h = kH, l.planeW = kW, l.uvW = kW / 2;
    l.groupX = l.groupY = 2;
    l.limitedRange = limited;
    SoftFx_YuvToRgb(&y, &uv, &got.img, l);
    int differing = 0;
    for (int row = 0; row < kH; ++row)
      for (int x = 0; x < kW; ++x)
        if (std::memcmp(want.Dot(x, row), got.Dot(x, row), 3) != 0 && differing++ == 0)
          ADD_FAILURE() << "first at (" << x << ", " << row << ")";
    EXPECT_EQ(differing, 0);
  }
  BaseImage_Release(&y);
  BaseImage_Release(&uv);
}

}  // namespace
