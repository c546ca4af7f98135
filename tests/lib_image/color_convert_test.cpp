#include "lib/image/color_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace DaDor {
namespace {

ColorFormat Mask(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorFormat f;
  ColorFormat_Setup(&f, depth, r, g, b, a, 0, 0, 0);
  return f;
}

ColorFormat Channels(int count, int bits, int isFloat) {
  ColorFormat f;
  ColorFormat_Setup(&f, 0, 0, 0, 0, 0, count, bits, isFloat);
  return f;
}

struct Named {
  const char* name;
  ColorFormat format;
};

std::vector<Named> FastFormats(std::mt19937& rng) {
  ColorFormat p8;
  std::memset(&p8, 0, sizeof(p8));
  ColorFormat_SetPalette8(&p8);
  for (auto& e : p8.palette) {
    uint32_t v = rng();
    std::memcpy(&e, &v, 4);
  }
  // Entry 5 is the trans colour with a non-zero fourth byte.
  p8.palette[5] = {0xFF, 0x00, 0xFF, 0x7F};
  return {
      {"ARGB8", Mask(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)},
      {"XRGB8", Mask(32, 0xFF0000, 0xFF00, 0xFF, 0)},
      {"ABGR8", Mask(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u)},
      {"XBGR8", Mask(32, 0xFF, 0xFF00, 0xFF0000, 0)},
      {"RGB8", Mask(24, 0xFF0000, 0xFF00, 0xFF, 0)},
      {"R5G6B5", Mask(16, 0xF800, 0x7E0, 0x1F, 0)},
      {"X1R5G5B5", Mask(16, 0x7C00, 0x3E0, 0x1F, 0)},
      {"A1R5G5B5", Mask(16, 0x7C00, 0x3E0, 0x1F, 0x8000)},
      {"R5G5B5A1", Mask(16, 0xF800, 0x7C0, 0x3E, 0x1)},
      {"A4R4G4B4", Mask(16, 0xF00, 0xF0, 0xF, 0xF000)},
      {"P8", p8},
      {"L8", Channels(1, 8, 0)},
      {"LA8", Channels(2, 8, 0)},
  };
}

// Random source dots; a quarter of them are the trans colour magenta
// (0xFF00FF) as the source stores it, with random bits outside its colour.
std::vector<uint8_t> RandomSource(const ColorFormat& f, int w, int h, int pitch, std::mt19937& rng) {
  std::vector<uint8_t> buf(static_cast<size_t>(pitch) * h);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  const bool palette = ColorFormat_IsPalette(&f);
  const uint32_t rgb = f.redMask | f.greenMask | f.blueMask;
  const uint32_t t = ColorFormat_GetColorCode(&f, 255, 0, 255, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (rng() % 4 != 0) continue;
      uint8_t* p = &buf[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * f.bytesPerDot];
      if (palette) {
        *p = 5;
      } else if (f.channelCount == 0) {
        uint32_t v = 0;
        std::memcpy(&v, p, f.bytesPerDot);
        v = (v & ~rgb) | (t & rgb);
        std::memcpy(p, &v, f.bytesPerDot);
      }
    }
  }
  return buf;
}

TEST(ConvertRectDifferential, DedicatedLoopsEqualTheGeneralPath) {
  std::mt19937 rng(1234);
  const std::vector<Named> formats = FastFormats(rng);
  constexpr int kW = 13, kH = 5;
  const int32_t rect[4] = {2, 1, 2 + kW, 1 + kH};
  int compared = 0;
  for (const Named& s : formats) {
    for (const Named& d : formats) {
      if (ColorFormat_IsPalette(&d.format)) continue;  // nearest-colour match, tested below
      if (&s == &d) continue;                          // identical formats copy bytes as they are
      for (int trans = 0; trans <= 1; ++trans) {
        SCOPED_TRACE(std::string(s.name) + " -> " + d.name + (trans ? " trans" : ""));
        const int srcPitch = (kW + 4) * s.format.bytesPerDot + 3;
        const int dstPitch = (kW + 3) * d.format.bytesPerDot + 1;
        std::vector<uint8_t> src = RandomSource(s.format, kW + 2, kH + 1, srcPitch, rng);
        std::vector<uint8_t> fast(static_cast<size_t>(dstPitch) * (kH + 2), 0xCD);
        std::vector<uint8_t> general = fast;
        int r1 = ColorFormat_ConvertRect(fast.data(), dstPitch, &d.format, src.data(), srcPitch, &s.format, nullptr, 0,
                                         nullptr, 1, 1, rect, 0, trans, 0xFF00FF, 0, 0, 0, 0, 0);
        int r2 = ColorFormat_ConvertRectGeneral(general.data(), dstPitch, &d.format, src.data(), srcPitch, &s.format,
                                                nullptr, 0, nullptr, 1, 1, rect, trans, 0xFF00FF, 0, 0);
        EXPECT_EQ(r1, 0);
        EXPECT_EQ(r2, 0);
        ASSERT_EQ(fast, general);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 250);
}

// Converts one dot through ColorFormat_ConvertRect.
uint32_t One(const ColorFormat& dst, const ColorFormat& src, uint32_t dot, int trans = 0, uint32_t transColor = 0,
             int alphaOnly = 0, int redAsAlpha = 0) {
  uint8_t in[16] = {};
  uint8_t out[16] = {};
  std::memcpy(in, &dot, 4);
  const int32_t rect[4] = {0, 0, 1, 1};
  EXPECT_EQ(ColorFormat_ConvertRect(out, 16, &dst, in, 16, &src, nullptr, 0, nullptr, 0, 0, rect, 0, trans, transColor,
                                    0, alphaOnly, redAsAlpha, 0, 0),
            0);
  uint32_t v = 0;
  std::memcpy(&v, out, dst.bytesPerDot < 4 && dst.bytesPerDot > 0 ? dst.bytesPerDot : 4);
  return v;
}

const ColorFormat kArgb8 = Mask(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
const ColorFormat kXrgb8 = Mask(32, 0xFF0000, 0xFF00, 0xFF, 0);
const ColorFormat kRgb8 = Mask(24, 0xFF0000, 0xFF00, 0xFF, 0);
const ColorFormat k565 = Mask(16, 0xF800, 0x7E0, 0x1F, 0);
const ColorFormat k555 = Mask(16, 0x7C00, 0x3E0, 0x1F, 0);
const ColorFormat k1555 = Mask(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
const ColorFormat k4444 = Mask(16, 0xF00, 0xF0, 0xF, 0xF000);

TEST(ConvertRect, EmptyRectangleIsRefused) {
  uint32_t in = 0x12345678, out = 0xAAAAAAAA;
  const int32_t rect[4] = {3, 0, 3, 1};
  EXPECT_EQ(ColorFormat_ConvertRect(&out, 4, &kArgb8, &in, 4, &kArgb8, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0, 0,
                                    0, 0, 0),
            -1);
  const int32_t rect2[4] = {0, 2, 1, 1};
  EXPECT_EQ(ColorFormat_ConvertRect(&out, 4, &kArgb8, &in, 4, &kArgb8, nullptr, 0, nullptr, 0, 0, rect2, 0, 0, 0, 0, 0,
                                    0, 0, 0),
            -1);
  EXPECT_EQ(out, 0xAAAAAAAAu);
}

TEST(ConvertRect, KnownDots) {
  const uint32_t rgb = (255u << 16) | (128u << 8) | 7u;
  EXPECT_EQ(One(k565, kRgb8, rgb), 0xFC00u);
  EXPECT_EQ(One(k555, kRgb8, rgb), 0xFE00u);
  EXPECT_EQ(One(kArgb8, kRgb8, rgb), 0xFFFF8007u);
  // Widening keeps full scale and sets the unused byte.
  EXPECT_EQ(One(kXrgb8, k565, 0xFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(One(kArgb8, k4444, 0xF888), 0xFF888888u);
  EXPECT_EQ(One(kArgb8, k565, 16u << 11) >> 16 & 0xFF, 131u);
  EXPECT_EQ(One(k555, kRgb8, 200u << 16) >> 10, 25u | 0x20u);  // 25 plus the unused bit
  EXPECT_EQ(One(k565, k555, 0x7FFF), 0xFFFFu);
  EXPECT_EQ(One(k565, k555, 0x7FE0), 0xFFE0u);
  EXPECT_EQ(One(k555, k565, 0xFFFF), 0xFFFFu);
  // The alpha byte of ARGB8 does not leak into XRGB8's unused byte.
  EXPECT_EQ(One(kXrgb8, kArgb8, 0x12345678), 0xFF345678u);
}

TEST(ConvertRect, EveryChannelIsRescaled) {
  // Red and green widths agree, blue does not: blue must still be narrowed.
  const ColorFormat r5g5b6 = Mask(16, 0xF800, 0x7C0, 0x3F, 0);
  EXPECT_EQ(One(k555, r5g5b6, 0x3F), 0x8000u | 0x1Fu);
  EXPECT_EQ(One(k555, r5g5b6, 0x7C0), 0x8000u | 0x3E0u);
  // Alpha width differs while colours agree.
  const ColorFormat a2r8g8b8 = Mask(32, 0xFF0000, 0xFF00, 0xFF, 0x3000000);
  EXPECT_EQ(One(kArgb8, a2r8g8b8, 0x02123456), 0xAA123456u);
}

TEST(ConvertRect, TransToAlpha) {
  const uint32_t magenta = 0xFF00FF;
  EXPECT_EQ(One(kArgb8, kRgb8, magenta, 1, magenta), 0x00FF00FFu);
  EXPECT_EQ(One(kArgb8, kRgb8, 0x123456, 1, magenta), 0xFF123456u);
  // Only red, green and blue are compared: the unused bit does not matter.
  EXPECT_EQ(One(k1555, k555, 0x7C1F, 1, magenta), 0x7C1Fu);
  EXPECT_EQ(One(k1555, k555, 0xFC1F, 1, magenta), 0x7C1Fu);
  EXPECT_EQ(One(kArgb8, k555, 0xFC1F, 1, magenta), 0x00FF00FFu);
  EXPECT_EQ(One(kArgb8, kXrgb8, 0x00FF00FF, 1, magenta), 0x00FF00FFu);
  EXPECT_EQ(One(kArgb8, kXrgb8, 0x7FFF00FF, 1, magenta), 0x00FF00FFu);
  EXPECT_EQ(One(kArgb8, kXrgb8, 0x00FF00FE, 1, magenta), 0xFFFF00FEu);
  // Ignored when the source has alpha or the destination has none.
  EXPECT_EQ(One(kArgb8, kArgb8, 0x80FF00FF, 1, magenta), 0x80FF00FFu);
  EXPECT_EQ(One(kXrgb8, kRgb8, magenta, 1, magenta), 0xFFFF00FFu);
  // A 6-bit green is compared at its own resolution.
  const ColorFormat r5g5b5a1 = Mask(16, 0xF800, 0x7C0, 0x3E, 0x1);
  const uint32_t t565 = (31u << 11) | (63u << 5);
  EXPECT_EQ(One(r5g5b5a1, k565, t565, 1, 0xFFFC00) & 1, 0u);
  EXPECT_EQ(One(r5g5b5a1, k565, t565 - (1u << 5), 1, 0xFFFC00) & 1, 1u);
}

TEST(ConvertRect, AlphaOptions) {
  // Red as alpha keeps the source red unscaled.
  for (uint32_t r5 : {0u, 7u, 31u}) {
    uint32_t v = One(kArgb8, k565, (r5 << 11) | 0x1F, 0, 0, 0, 1);
    EXPECT_EQ(v >> 24, r5);
  }
  EXPECT_EQ(One(kArgb8, kXrgb8, 0xFF804020, 0, 0, 1, 1), 0x80000000u);
  EXPECT_EQ(One(kArgb8, kArgb8, 0x7F804020, 0, 0, 1, 0), 0x7F000000u);

  // Alpha from a separate image's red channel.
  uint32_t src[2] = {0x00112233, 0x00445566};
  uint32_t alpha[2] = {0x00FF0000, 0x00800000};
  uint32_t out[2] = {};
  const int32_t rect[4] = {0, 0, 2, 1};
  ColorFormat_ConvertRect(out, 8, &kArgb8, src, 8, &kXrgb8, alpha, 8, &kXrgb8, 0, 0, rect, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(out[0], 0xFF112233u);
  EXPECT_EQ(out[1], 0x80445566u);
  // A 5-bit alpha image widens to 8 bits.
  uint16_t alpha16[2] = {0x7C00, 0x4000};
  ColorFormat_ConvertRect(out, 8, &kArgb8, src, 8, &kXrgb8, alpha16, 4, &k555, 0, 0, rect, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(out[0] >> 24, 255u);
  EXPECT_EQ(out[1] >> 24, 16u * 255 / 31);
}

TEST(ConvertRect, Palettes) {
  ColorFormat a, b;
  std::memset(&a, 0, sizeof(a));
  ColorFormat_SetPalette8(&a);
  b = a;
  const uint8_t dots[3] = {3, 200, 17};
  uint8_t out[3] = {};
  const int32_t rect[4] = {0, 0, 3, 1};
  EXPECT_EQ(ColorFormat_ConvertRect(out, 3, &b, dots, 3, &a, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0, 0, 0, 0, 1),
            200);
  EXPECT_EQ(std::memcmp(out, dots, 3), 0);

  // Different palettes with matching on: nearest destination entry.
  a.palette[3] = {0, 0, 255, 0};
  a.palette[200] = {255, 0, 0, 0};
  a.palette[17] = {0, 250, 0, 0};
  b.palette[1] = {0, 0, 250, 0};
  b.palette[2] = {250, 0, 0, 0};
  b.palette[9] = {0, 255, 0, 0};
  EXPECT_EQ(ColorFormat_ConvertRect(out, 3, &b, dots, 3, &a, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0, 0, 0, 0, 1),
            0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 9);

  // RGB8 into a palette picks the nearest entry.
  const uint8_t rgb[6] = {0, 0, 255, 0, 240, 0};
  const int32_t rect2[4] = {0, 0, 2, 1};
  ColorFormat_ConvertRect(out, 3, &b, rgb, 6, &kRgb8, nullptr, 0, nullptr, 0, 0, rect2, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 9);

  // R3G3B2 source reads its byte through the masks.
  const ColorFormat r3g3b2 = Mask(8, 0xE0, 0x1C, 0x3, 0);
  EXPECT_EQ(One(kXrgb8, r3g3b2, 0xE3), 0xFFFF00FFu);
  EXPECT_EQ(One(r3g3b2, kXrgb8, 0xFF00FF), 0xE3u);
}

TEST(ConvertRect, FloatAndWideChannels) {
  const ColorFormat f32x4 = Channels(4, 32, 1);
  const ColorFormat f16x4 = Channels(4, 16, 1);
  const ColorFormat u16x4 = Channels(4, 16, 0);
  const ColorFormat f32x1 = Channels(1, 32, 1);
  const uint32_t dot = 0x80FF3300;
  for (const ColorFormat* mid : {&f32x4, &f16x4, &u16x4}) {
    uint8_t buf[16] = {};
    uint32_t back = 0;
    const int32_t rect[4] = {0, 0, 1, 1};
    ColorFormat_ConvertRect(buf, 16, mid, &dot, 4, &kArgb8, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0, 0, 0, 0, 0);
    ColorFormat_ConvertRect(&back, 4, &kArgb8, buf, 16, mid, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(back >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(back >> 8 & 0xFF), 0x33, 1);  // float round trips truncate
    EXPECT_EQ(back & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(back >> 24), 0x80, 1);
  }
  // Floats outside 0..1 clamp; a one-channel float source fills the rest with 1.0.
  float one[1] = {2.0f};
  EXPECT_EQ(One(kArgb8, f32x1, 0x40000000u /* 2.0f */), 0xFFFFFFFFu);
  (void)one;
  float neg = -0.5f;
  uint32_t negBits;
  std::memcpy(&negBits, &neg, 4);
  EXPECT_EQ(One(kArgb8, f32x1, negBits), 0xFF00FFFFu);
  // R5G6B5 into floats divides by each channel's maximum.
  float out[4];
  uint16_t white = 0xFFFF;
  const int32_t rect[4] = {0, 0, 1, 1};
  ColorFormat_ConvertRect(out, 16, &f32x4, &white, 2, &k565, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[3], 1.0f);
}

TEST(HalfScaleBlt, AveragesWithoutLosingAlpha) {
  uint32_t src[4] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};  // black, blue / green, red
  uint32_t dst = 0;
  EXPECT_EQ(Raster_HalfScaleBlt(&kArgb8, &dst, 4, src, 8, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(dst, 0xFF3F3F3Fu);

  // The back ends pass records whose positions are all 0.
  ColorFormat zeroPos = kArgb8;
  zeroPos.redPosition = zeroPos.greenPosition = zeroPos.bluePosition = zeroPos.alphaPosition = 0;
  uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_EQ(Raster_HalfScaleBlt(&zeroPos, &dst, 4, white, 8, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(dst, 0xFFFFFFFFu);

  // 16-bit 1:5:5:5, a row and a column.
  uint16_t row[4] = {0xFFFF, 0xFFFF, 0x8000, 0x801F};
  uint16_t out16[2] = {};
  EXPECT_EQ(Raster_HalfScaleBlt(&k1555, out16, 4, row, 8, 0, 0, 0, 0, 4, 1), 0);
  EXPECT_EQ(out16[0], 0xFFFF);
  EXPECT_EQ(out16[1], 0x800F);
  uint16_t col[2] = {0x7C00, 0x0000};
  EXPECT_EQ(Raster_HalfScaleBlt(&k1555, out16, 2, col, 2, 1, 0, 0, 0, 1, 2), 0);
  EXPECT_EQ(out16[1], 0x3C00);

  // Refusals and the quiet 1x1 case.
  const ColorFormat f24 = kRgb8;
  uint32_t keep = 0x55555555;
  EXPECT_EQ(Raster_HalfScaleBlt(&f24, &keep, 4, src, 8, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(keep, 0x55555555u);
  EXPECT_EQ(Raster_HalfScaleBlt(&f24, &keep, 4, src, 8, 0, 0, 0, 0, 2, 2), -1);
  EXPECT_EQ(Raster_HalfScaleBlt(&kArgb8, &keep, 4, src, 8, 0, 0, 0, 0, 3, 2), -1);
  EXPECT_EQ(Raster_HalfScaleBlt(&kArgb8, &keep, 4, src, 8, 0, 0, 1, 1, 1, 1), 0);
  EXPECT_EQ(keep, src[3]);
}

}  // namespace
}  // namespace DaDor
