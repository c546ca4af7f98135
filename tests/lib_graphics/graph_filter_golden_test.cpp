// Every software filter and blend on one 256 x 128 picture, compared with
// tests/golden/filter_*.png and blend_*.png (alpha included). Regenerate
// after an intended change (see tests/golden/filter_README.md).
#include <cmath>
#include <string>

#include "lib/graphics/graph_filter.h"
#include "lib/image/color_format.h"
#include "tests/lib_graphics/graph_filter_fixture.h"
#include "tests/support/golden_image.h"

namespace DaDor {
namespace {
using namespace fxtest;

constexpr int kW = 256, kH = 128;

// The test picture: colour ramps across, a soft disc, and an alpha that runs
// from opaque on the left to clear on the right in its lower half.
Dots Picture() {
  Dots d(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int r = x, g = y * 2, b = (x + 2 * y) / 3;
      const double dist = std::hypot(x - 170.0, y - 64.0);
      if (dist < 40) {
        r = 255 - r / 2;
        g = 40 + static_cast<int>(dist * 3);
        b = 220;
      }
      if ((x / 16 + y / 16) % 2 == 0 && x < 96) r = g = b = (r + g + b) / 3;
      const int a = y < kH / 2 ? 255 : 255 - x;
      d[static_cast<size_t>(y) * kW + x] = Argb(a, r, g, b);
    }
  return d;
}

// The picture premultiplied by its alpha, for the premultiplied kinds.
Dots Premultiplied(const Dots& in) {
  Dots out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const uint32_t v = in[i], a = v >> 24;
    out[i] = a << 24 | ((v >> 16 & 0xFF) * a / 255) << 16 | ((v >> 8 & 0xFF) * a / 255) << 8 | (v & 0xFF) * a / 255;
  }
  return out;
}

struct FilterCase {
  const char* name;
  int kind;
  std::vector<int32_t> params;
};

class FilterGoldenTest : public FilterTest {};

TEST_F(FilterGoldenTest, EveryFilter) {
  const Dots pic = Picture();
  const int32_t purple = static_cast<int32_t>(ScreenColor_FromRgb(120, 20, 160));
  const int32_t cream = static_cast<int32_t>(ScreenColor_FromRgb(250, 240, 200));
  Dots ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = Argb(255, i * 4, 255 - i * 4, i < 32 ? i * 8 : 255 - (i - 32) * 8);
  const int gradient = MakeGraph(64, 1, ramp);
  const FilterCase cases[] = {
      {"mono", 0, {-60, 90}},
      {"gauss8", 1, {8, 300}},
      {"gauss32", 1, {32, 2000}},
      {"downscale4", 2, {4}},
      {"brightclip", 3, {5, 140, 1, purple, 200}},
      {"brightscale", 4, {60, 180}},
      {"hsb", 5, {0, 90, 120, -40}},
      {"invert", 6, {}},
      {"level", 7, {30, 220, 180, 20, 240}},
      {"twocolor", 8, {110, purple, 255, cream, 160}},
      {"gradientmap", 9, {gradient, 0}},
      {"topremul", 10, {}},
      {"frompremul", 11, {}},
      {"brightclip_premul", 18, {2, 100, 1, cream, 128}},
      {"brightscale_premul", 19, {60, 180}},
      {"hsb_premul", 20, {1, 200, 60, 30}},
      {"invert_premul", 21, {}},
      {"level_premul", 22, {30, 220, 60, 0, 255}},
      {"twocolor_premul", 23, {110, purple, 128, cream, 255}},
      {"gradientmap_premul", 24, {gradient, 1}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int src = MakeGraph(kW, kH, c.kind >= 18 ? Premultiplied(pic) : pic);
    const int dst = MakeGraph(kW, kH, 0u);
    ASSERT_EQ(GraphFx_Run(0, src, -1, dst, 0, c.kind, 0, 0, kW, kH, 0, 0, 0, 0, 0, c.params.data(),
                          static_cast<int>(c.params.size())),
              0);
    zorbe_test::ExpectGoldenArgb(GraphDots(dst), kW, kH, std::string("filter_") + c.name, true);
    GraphHandle_Delete(src);
    GraphHandle_Delete(dst);
  }
}

TEST_F(FilterGoldenTest, YuvPlanes) {
  // Y from the picture's blue byte; a half-size UV plane from its red and green.
  const Dots pic = Picture();
  Dots uv(static_cast<size_t>(kW / 2) * (kH / 2));
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) {
      const uint32_t v = pic[static_cast<size_t>(2 * y) * kW + 2 * x];
      uv[static_cast<size_t>(y) * (kW / 2) + x] = Argb(255, 0, v >> 16 & 0xFF, v >> 8 & 0xFF);
    }
  const int yg = MakeGraph(kW, kH, pic);
  const int uvg = MakeGraph(kW / 2, kH / 2, uv);
  const int dst = MakeGraph(kW, kH, 0u);
  ASSERT_EQ(GraphFx_FilterToGraph(yg, dst, 13, uvg), 0);
  zorbe_test::ExpectGoldenArgb(GraphDots(dst), kW, kH, "filter_yuv", true);
  // The alpha-half form: the left half is the colour, the right the alpha.
  const int half = MakeGraph(kW / 2, kH, 0u);
  ASSERT_EQ(GraphFx_FilterRectToGraph(yg, half, 0, 0, kW / 2, kH, 0, 0, 15, uvg), 0);
  zorbe_test::ExpectGoldenArgb(GraphDots(half), kW / 2, kH, "filter_yuv_alpha", true);
}

TEST_F(FilterGoldenTest, EveryBlend) {
  const Dots pic = Picture();
  // The blend picture: the test picture turned upside down and mirrored.
  Dots flipped(pic.size());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      flipped[static_cast<size_t>(y) * kW + x] = pic[static_cast<size_t>(kH - 1 - y) * kW + (kW - 1 - x)];
  for (int kind = 0; kind <= 33; ++kind) {
    SCOPED_TRACE(::testing::Message() << "blend kind " << kind);
    const bool premul = kind >= 17;
    const int src = MakeGraph(kW, kH, premul ? Premultiplied(pic) : pic);
    const int blend = MakeGraph(kW, kH, premul ? Premultiplied(flipped) : flipped);
    const int dst = MakeGraph(kW, kH, 0u);
    const int32_t sel[4] = {4, 1, 6, 3};
    ASSERT_EQ(GraphFx_Run(1, src, blend, dst, 200, kind, 0, 0, kW, kH, 0, 0, 1, 0, 0, sel, 4), 0);
    zorbe_test::ExpectGoldenArgb(GraphDots(dst), kW, kH, "blend_" + std::to_string(kind), true);
    GraphHandle_Delete(src);
    GraphHandle_Delete(blend);
    GraphHandle_Delete(dst);
  }
}

}  // namespace
}  // namespace DaDor
