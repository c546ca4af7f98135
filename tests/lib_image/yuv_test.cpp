/*
 * Checks the conversion of movie frames in six YUV layouts, both to XRGB dots and to separate luma
 * and interleaved chroma planes. Synthetic frames are built from formulas, so the value expected
 * at a dot follows from its coordinates. Build gives one chroma pair to the whole frame,
 * BuildVarying another to each chroma group, and the table of layouts runs the same checks over
 * each converter pair. Destinations are mostly filled with a marker first, so that a sample left
 * unwritten shows up. The last tests cover odd sizes and a destination that is too small.
 */
#include "lib/image/yuv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace DaDor {
namespace {

// Owns an XRGB image for one test and releases it at scope end. The 0x5A fill makes an unwritten
// dot read as 0x5A5A5A5A, whose top byte differs from the 0xFF of a converted dot.
struct Frame {
  BASEIMAGE img{};
  Frame(int w, int h) {
    EXPECT_EQ(BaseImage_CreateXrgb8(w, h, &img), 0);
    std::memset(img.data, 0x5A, static_cast<size_t>(img.pitch) * h);
  }
  ~Frame() { BaseImage_Release(&img); }
  // Rows are pitch bytes apart, which need not be 4 * w. The copy avoids an unaligned or aliased
  // read; x and y are not checked.
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, img.data + y * img.pitch + x * 4, 4);
    return v;
  }
};

// One dot through YUY2 (two equal dots).
uint32_t Yuv(uint8_t y, uint8_t u, uint8_t v) {
  const uint8_t group[4] = {y, u, y, v};
  Frame f(2, 1);
  MovieYuv_Yuy2ToXrgb(group, 2, 1, &f.img);
  return f.At(0, 0);
}

// The equations are full range: luma 16 and 235 stay 0x10 and 0xEB instead of being stretched to
// black and white. Results are clamped: Y 255 with V 255 gives red 255 + 1.402 * 127, about 433,
// which must end as 255, and Y 0 with U 0 gives a negative blue, which must end as 0.
TEST(MovieYuv, ColourEquations) {
  EXPECT_EQ(Yuv(255, 128, 128), 0xFFFFFFFFu);
  EXPECT_EQ(Yuv(0, 128, 128), 0xFF000000u);
  EXPECT_EQ(Yuv(76, 85, 255), 0xFFFE0000u);
  EXPECT_EQ(Yuv(255, 128, 255) >> 16 & 0xFF, 255u);
  EXPECT_EQ(Yuv(0, 0, 128) & 0xFF, 0u);
  const uint8_t group[4] = {16, 128, 235, 128};
  Frame f(2, 1);
  MovieYuv_Yuy2ToXrgb(group, 2, 1, &f.img);
  EXPECT_EQ(f.At(0, 0), 0xFF101010u);
  EXPECT_EQ(f.At(1, 0), 0xFFEBEBEBu);
}

// Builds a w x h frame in the layout whose every dot has luma 10 * x + y and
// whose chroma groups are all (u, v).
std::vector<uint8_t> Build(const char* layout, int w, int h, uint8_t u, uint8_t v) {
  std::vector<uint8_t> d;
  auto luma = [](int x, int y) { return static_cast<uint8_t>(10 * x + y); };
  const std::string l = layout;
  if (l == "NV12" || l == "NV11" || l == "YV12") {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d.push_back(luma(x, y));
    if (l == "NV12") {
      // One U, V pair serves 2 x 2 dots, so the chroma is h / 2 rows of w bytes.
      for (int i = 0; i < (h / 2) * w; ++i) d.push_back(i % 2 ? v : u);
    } else if (l == "NV11") {
      // One pair serves four dots of a single row, so each row has w / 2 chroma bytes.
      for (int i = 0; i < h * (w / 2); ++i) d.push_back(i % 2 ? v : u);
    } else {
      // This layout stores the whole V plane ahead of the U plane, each a quarter of the luma's
      // size.
      d.insert(d.end(), (w / 2) * (h / 2), v);
      d.insert(d.end(), (w / 2) * (h / 2), u);
    }
    return d;
  }
  for (int y = 0; y < h; ++y) {
    // Only whole pairs are written; the last dot of an odd row gets no luma of its own.
    for (int x = 0; x + 1 < w; x += 2) {
      const uint8_t y0 = luma(x, y), y1 = luma(x + 1, y);
      if (l == "YUY2") d.insert(d.end(), {y0, u, y1, v});
      if (l == "UYVY") d.insert(d.end(), {u, y0, v, y1});
      if (l == "YVYU") d.insert(d.end(), {y0, v, y1, u});
    }
    if (w & 1) d.insert(d.end(), {0, 0});  // the row is 2w bytes long
  }
  return d;
}

using ToXrgb = int (*)(const uint8_t*, int, int, BASEIMAGE*);
using ToPlanes = int (*)(const uint8_t*, int, int, uint8_t*, uint8_t*);
struct Layout {
  const char* name;
  ToXrgb xrgb;
  ToPlanes planes;
  int groupW, groupH;  // dots sharing one chroma pair
};
// The names also select the branches in Build and BuildVarying, so a new row needs a matching
// branch in both.
const Layout kLayouts[] = {
    {"NV12", MovieYuv_Nv12ToXrgb, MovieYuv_Nv12ToPlanes, 2, 2},
    {"NV11", MovieYuv_Nv11ToXrgb, MovieYuv_Nv11ToPlanes, 4, 1},
    {"YV12", MovieYuv_Yv12ToXrgb, MovieYuv_Yv12ToPlanes, 2, 2},
    {"YUY2", MovieYuv_Yuy2ToXrgb, MovieYuv_Yuy2ToPlanes, 2, 1},
    {"UYVY", MovieYuv_UyvyToXrgb, MovieYuv_UyvyToPlanes, 2, 1},
    {"YVYU", MovieYuv_YvyuToXrgb, MovieYuv_YvyuToPlanes, 2, 1},
};

TEST(MovieYuv, EveryLayoutFindsItsSamples) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    // Grey chroma: each dot is its own luma. U = 128 + 1 and V = 255 tell
    // the two chroma samples apart in the colour.
    std::vector<uint8_t> grey = Build(l.name, 8, 4, 128, 128);
    Frame f(8, 4);
    EXPECT_EQ(l.xrgb(grey.data(), 8, 4, &f.img), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t g = static_cast<uint32_t>(10 * x + y);
        ASSERT_EQ(f.At(x, y), 0xFF000000u | g << 16 | g << 8 | g) << x << "," << y;
      }
    std::vector<uint8_t> red = Build(l.name, 8, 4, 128, 255);
    Frame r(8, 4);
    l.xrgb(red.data(), 8, 4, &r.img);
    EXPECT_EQ(r.At(5, 3) & 0xFF, 10u * 5 + 3);  // blue untouched by V
    EXPECT_EQ(r.At(5, 3) >> 16 & 0xFF, 231u);   // 53 + 1.402 * 127

    // 0xEE (238) is neither a luma of this frame (at most 73) nor one of its chroma values, so an
    // unwritten byte fails the comparison.
    std::vector<uint8_t> yPlane(8 * 4, 0xEE);
    std::vector<uint8_t> uv(8 * 4, 0xEE);
    std::vector<uint8_t> src = Build(l.name, 8, 4, 40, 200);
    EXPECT_EQ(l.planes(src.data(), 8, 4, yPlane.data(), uv.data()), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(yPlane[y * 8 + x], 10 * x + y);
    const int rows = 4 / l.groupH;
    const int rowBytes = 2 * (8 / l.groupW);
    // Chroma rows follow each other without a gap: 8 bytes for groups two dots wide, 4 for groups
    // of four.
    const int stride = l.groupW == 4 ? 4 : 8;
    for (int y = 0; y < rows; ++y)
      for (int i = 0; i < rowBytes; ++i) ASSERT_EQ(uv[y * stride + i], i % 2 ? 200 : 40) << y << "," << i;
  }
}

// The chroma pair of group (gx, gy): another in every group, so that a
// sample taken from a neighbouring group or row changes the colour.
uint8_t GroupU(int gx, int gy) { return static_cast<uint8_t>(30 + 20 * gx + 7 * gy); }
// Within 8 x 4 dots U stays in 30 to 111 and V in 122 to 200, so nothing wraps and swapped samples
// cannot match.
uint8_t GroupV(int gx, int gy) { return static_cast<uint8_t>(200 - 15 * gx - 11 * gy); }

// A w x h frame in the layout: luma 10 * x + y, chroma GroupU/GroupV of the
// dot's group.
std::vector<uint8_t> BuildVarying(const Layout& l, int w, int h) {
  std::vector<uint8_t> d;
  const std::string name = l.name;
  auto luma = [](int x, int y) { return static_cast<uint8_t>(10 * x + y); };
  // Counts whole groups only, and packed rows get no padding here, so w and h must be multiples of
  // the group size.
  const int gw = w / l.groupW, gh = h / l.groupH;
  if (name == "NV12" || name == "NV11" || name == "YV12") {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d.push_back(luma(x, y));
    if (name == "YV12") {
      for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) d.push_back(GroupV(gx, gy));
      for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) d.push_back(GroupU(gx, gy));
    } else {
      for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) d.insert(d.end(), {GroupU(gx, gy), GroupV(gx, gy)});
    }
    return d;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x + 1 < w; x += 2) {
      const uint8_t y0 = luma(x, y), y1 = luma(x + 1, y), u = GroupU(x / 2, y), v = GroupV(x / 2, y);
      if (name == "YUY2") d.insert(d.end(), {y0, u, y1, v});
      if (name == "UYVY") d.insert(d.end(), {u, y0, v, y1});
      if (name == "YVYU") d.insert(d.end(), {y0, v, y1, u});
    }
  return d;
}

TEST(MovieYuv, EveryLayoutTakesEachDotsOwnChroma) {
  constexpr int kW = 8, kH = 4;
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const std::vector<uint8_t> src = BuildVarying(l, kW, kH);
    Frame f(kW, kH);
    ASSERT_EQ(l.xrgb(src.data(), kW, kH, &f.img), 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Dot (5, 3) is in group (2, 1) for NV12, (1, 3) for NV11 and (2, 3) for YUY2.
        const int gx = x / l.groupW, gy = y / l.groupH;
        // The expected colour comes from a one-group YUY2 conversion, so all layouts must share
        // the same arithmetic and must not blend chroma between groups.
        ASSERT_EQ(f.At(x, y), Yuv(static_cast<uint8_t>(10 * x + y), GroupU(gx, gy), GroupV(gx, gy))) << x << "," << y;
      }
    std::vector<uint8_t> yPlane(kW * kH, 0xEE), uv(kW * kH, 0xEE);
    ASSERT_EQ(l.planes(src.data(), kW, kH, yPlane.data(), uv.data()), 0);
    const int stride = 2 * (kW / l.groupW);
    for (int gy = 0; gy < kH / l.groupH; ++gy)
      for (int gx = 0; gx < kW / l.groupW; ++gx) {
        ASSERT_EQ(uv[gy * stride + 2 * gx], GroupU(gx, gy)) << gx << "," << gy;
        ASSERT_EQ(uv[gy * stride + 2 * gx + 1], GroupV(gx, gy)) << gx << "," << gy;
      }
  }
}

TEST(MovieYuv, OddFrameSizesFillEveryDot) {
  // 5 x 3 NV12: the 4 x 2 top-left dots are converted; the last column and
  // row repeat their neighbours instead of staying unwritten.
  std::vector<uint8_t> d = Build("NV12", 5, 3, 128, 128);
  Frame f(5, 3);
  MovieYuv_Nv12ToXrgb(d.data(), 5, 3, &f.img);
  EXPECT_EQ(f.At(3, 1), 0xFF1F1F1Fu);
  EXPECT_EQ(f.At(4, 0), f.At(3, 0));
  EXPECT_EQ(f.At(4, 1), f.At(3, 1));
  EXPECT_EQ(f.At(2, 2), f.At(2, 1));
  // The corner lacks both a column and a row, so it repeats the dot diagonally before it.
  EXPECT_EQ(f.At(4, 2), f.At(3, 1));

  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    for (int w : {1, 3, 7}) {
      for (int h : {1, 3}) {
        std::vector<uint8_t> src = Build(l.name, w, h, 128, 128);
        // Build rounds chroma counts down, to none at all for a 1 x 1 NV12 frame; the spare bytes
        // extend the source with neutral values.
        src.resize(src.size() + 64, 128);
        Frame g(w, h);
        l.xrgb(src.data(), w, h, &g.img);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const uint32_t v = g.At(x, y);
            ASSERT_EQ(v >> 24, 0xFFu) << w << "x" << h << " at " << x << "," << y;
            ASSERT_EQ(v & 0xFF, v >> 8 & 0xFF);
          }
      }
    }
  }
  // A frame with no whole group is opaque black.
  std::vector<uint8_t> one = {200, 128, 128, 128};
  Frame b(1, 1);
  MovieYuv_Nv12ToXrgb(one.data(), 1, 1, &b.img);
  EXPECT_EQ(b.At(0, 0), 0xFF000000u);
}

// The source row is 0, 40, 10, 200 and two padding bytes. The third luma repeats 10 instead of
// taking the padding's 0, and the odd chroma byte becomes the neutral 128.
TEST(MovieYuv, PackedPlanesOfOddWidth) {
  std::vector<uint8_t> src = Build("YUY2", 3, 1, 40, 200);
  uint8_t y[3] = {}, uv[3] = {};
  MovieYuv_Yuy2ToPlanes(src.data(), 3, 1, y, uv);
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[1], 10);
  EXPECT_EQ(y[2], 10);
  EXPECT_EQ(uv[0], 40);
  EXPECT_EQ(uv[1], 200);
  EXPECT_EQ(uv[2], 128);
}

TEST(MovieYuv, TooSmallDestinationIsLeftAlone) {
  std::vector<uint8_t> src = Build("NV12", 4, 4, 128, 128);
  Frame f(2, 2);
  // The result is 0 although nothing is drawn, so the return value does not tell a caller that the
  // frame was skipped.
  EXPECT_EQ(MovieYuv_Nv12ToXrgb(src.data(), 4, 4, &f.img), 0);
  EXPECT_EQ(f.At(1, 1), 0x5A5A5A5Au);
}

}  // namespace
}  // namespace DaDor
