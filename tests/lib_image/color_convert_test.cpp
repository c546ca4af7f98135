#include "lib/image/color_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/lib_image/mask_format.h"

namespace DaDor {
namespace {

using imagetest::Mask;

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

// Table rows whose dots are bit copies (R5 << 3, the alpha byte kept in the
// unused byte, a palette entry compared as a whole word, ...) where the
// general path rescales; ConvertRectTable checks each of them by value.
const std::set<std::string> kTabulatedBitCopies = {
    "A1R5G5B5 -> ABGR8",
    "A1R5G5B5 -> ABGR8 trans",
    "ARGB8 -> XRGB8",
    "ARGB8 -> XRGB8 trans",
    "L8 -> XBGR8",
    "L8 -> XBGR8 trans",
    "L8 -> XRGB8",
    "L8 -> XRGB8 trans",
    "LA8 -> XBGR8",
    "LA8 -> XBGR8 trans",
    "LA8 -> XRGB8",
    "LA8 -> XRGB8 trans",
    "P8 -> A1R5G5B5 trans",
    "P8 -> ABGR8 trans",
    "P8 -> ARGB8 trans",
    "R5G6B5 -> ABGR8 trans",
    "R5G6B5 -> ARGB8 trans",
    "R5G6B5 -> RGB8",
    "R5G6B5 -> RGB8 trans",
    "R5G6B5 -> X1R5G5B5",
    "R5G6B5 -> X1R5G5B5 trans",
    "R5G6B5 -> XRGB8",
    "R5G6B5 -> XRGB8 trans",
    "X1R5G5B5 -> ABGR8 trans",
    "X1R5G5B5 -> ARGB8 trans",
    "X1R5G5B5 -> R5G6B5",
    "X1R5G5B5 -> R5G6B5 trans",
};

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
        const std::string pair = std::string(s.name) + " -> " + d.name + (trans ? " trans" : "");
        if (kTabulatedBitCopies.count(pair)) continue;
        SCOPED_TRACE(pair);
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

// The same dot through the general path alone.
uint32_t General(const ColorFormat& dst, const ColorFormat& src, uint32_t dot, int trans = 0, uint32_t transColor = 0) {
  uint8_t in[16] = {};
  uint8_t out[16] = {};
  std::memcpy(in, &dot, 4);
  const int32_t rect[4] = {0, 0, 1, 1};
  EXPECT_EQ(ColorFormat_ConvertRectGeneral(out, 16, &dst, in, 16, &src, nullptr, 0, nullptr, 0, 0, rect, trans,
                                           transColor, 0, 0),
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
  // The general path's widening keeps full scale and sets the unused byte;
  // the table loop for the same pair is a bit copy (ConvertRectTable).
  EXPECT_EQ(General(kXrgb8, k565, 0xFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(One(kArgb8, k4444, 0xF888), 0xFF888888u);
  EXPECT_EQ(One(kArgb8, k565, 16u << 11) >> 16 & 0xFF, 131u);
  EXPECT_EQ(One(k555, kRgb8, 200u << 16) >> 10, 25u | 0x20u);  // 25 plus the unused bit
  EXPECT_EQ(One(k565, k555, 0x7FFF), 0xFFFFu);
  EXPECT_EQ(One(k565, k555, 0x7FE0), 0xFFE0u);
  EXPECT_EQ(General(k555, k565, 0xFFFF), 0xFFFFu);
  // The general path keeps the alpha byte of ARGB8 out of XRGB8's unused
  // byte; the table loop copies the 32 bits.
  EXPECT_EQ(General(kXrgb8, kArgb8, 0x12345678), 0xFF345678u);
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
  EXPECT_EQ(General(kArgb8, k555, 0xFC1F, 1, magenta), 0x00FF00FFu);
  EXPECT_EQ(One(kArgb8, kXrgb8, 0x00FF00FF, 1, magenta), 0x00FF00FFu);
  EXPECT_EQ(One(kArgb8, kXrgb8, 0x7FFF00FF, 1, magenta), 0x00FF00FFu);
  EXPECT_EQ(One(kArgb8, kXrgb8, 0x00FF00FE, 1, magenta), 0xFFFF00FEu);
  // Ignored when the source has alpha or the destination has none.
  EXPECT_EQ(One(kArgb8, kArgb8, 0x80FF00FF, 1, magenta), 0x80FF00FFu);
  EXPECT_EQ(One(kXrgb8, kRgb8, magenta, 1, magenta), 0xFFFF00FFu);
  // The general path compares a 6-bit green at its own resolution.
  const ColorFormat r5g5b5a1 = Mask(16, 0xF800, 0x7C0, 0x3E, 0x1);
  const uint32_t t565 = (31u << 11) | (63u << 5);
  EXPECT_EQ(General(r5g5b5a1, k565, t565, 1, 0xFFFC00) & 1, 0u);
  EXPECT_EQ(General(r5g5b5a1, k565, t565 - (1u << 5), 1, 0xFFFC00) & 1, 1u);
}

// Every row of the two tables of dedicated loops, with the values the
// tables give: bit copies, not rescaling, and the comparisons they name.
TEST(ConvertRectTable, RowsGiveTheTabulatedDots) {
  const ColorFormat abgr8 = Mask(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
  const ColorFormat xbgr8 = Mask(32, 0xFF, 0xFF00, 0xFF0000, 0);
  const ColorFormat r5g5b5a1 = Mask(16, 0xF800, 0x7C0, 0x3E, 0x1);
  const ColorFormat l8 = Channels(1, 8, 0);
  const ColorFormat la8 = Channels(2, 8, 0);
  ColorFormat p8;
  std::memset(&p8, 0, sizeof(p8));
  ColorFormat_SetPalette8(&p8);
  p8.palette[1] = {0xFF, 0x00, 0xFF, 0x00};  // 0x00FF00FF, the trans colour
  p8.palette[2] = {0xFF, 0x00, 0xFF, 0x7F};  // the same colour, fourth byte 0x7F
  p8.palette[3] = {0x56, 0x34, 0x12, 0x00};  // 0x00123456
  p8.palette[4] = {0x07, 0x80, 0xFF, 0x00};  // 0x00FF8007
  const uint32_t rgb = 0xFF8007;             // red 255, green 128, blue 7
  struct Row {
    const char* name;
    const ColorFormat* src;
    const ColorFormat* dst;
    uint32_t dot;
    int trans;
    uint32_t expected;
  };
  const uint32_t t = 0xFF00FF;
  const Row rows[] = {
      // Table A.
      {"L8 > L8", &l8, &l8, 0xC8, 0, 0xC8},
      {"L8 > LA8", &l8, &la8, 0xC8, 0, 0xC8C8},
      {"L8 > XRGB8", &l8, &kXrgb8, 0xC8, 0, 0xC8C8C8C8},
      {"L8 > ARGB8", &l8, &kArgb8, 0xC8, 0, 0xC8C8C8C8},
      {"L8 > XBGR8", &l8, &xbgr8, 0xC8, 0, 0xC8C8C8C8},
      {"LA8 > LA8", &la8, &la8, 0x80C8, 0, 0x80C8},
      {"LA8 > XRGB8", &la8, &kXrgb8, 0x80C8, 0, 0x80C880C8},
      {"LA8 > ABGR8", &la8, &abgr8, 0x80C8, 0, 0x80C880C8},
      {"ARGB8 > ABGR8", &kArgb8, &abgr8, 0x80123456, 0, 0x80563412},
      {"ARGB8 > XRGB8", &kArgb8, &kXrgb8, 0x80123456, 0, 0x80123456},
      {"RGB8 > R5G6B5", &kRgb8, &k565, rgb, 0, 0xFC00},
      {"RGB8 > X1R5G5B5", &kRgb8, &k555, rgb, 0, 0xFE00},
      {"RGB8 > XBGR8", &kRgb8, &xbgr8, rgb, 0, 0xFF0780FF},
      {"RGB8 > ABGR8", &kRgb8, &abgr8, rgb, 0, 0xFF0780FF},
      {"RGB8 > XRGB8", &kRgb8, &kXrgb8, rgb, 0, 0xFFFF8007},
      {"RGB8 > ARGB8", &kRgb8, &kArgb8, rgb, 0, 0xFFFF8007},
      {"A1R5G5B5 > ABGR8", &k1555, &abgr8, 0xFC1F, 0, 0xFFF800F8},
      {"A1R5G5B5 > ABGR8 clear", &k1555, &abgr8, 0x7FE0, 0, 0x0000F8F8},
      {"X1R5G5B5 > R5G6B5", &k555, &k565, 0x0020, 0, 0x0060},
      {"X1R5G5B5 > R5G6B5 white", &k555, &k565, 0x7FFF, 0, 0xFFFF},
      {"X1R5G5B5 > R5G6B5 top bit", &k555, &k565, 0xFFE0, 0, 0xFFE0},
      {"R5G6B5 > RGB8", &k565, &kRgb8, 0xFFFF, 0, 0xF8FCF8},
      {"R5G6B5 > XRGB8", &k565, &kXrgb8, 0xFFFF, 0, 0x00F8FCF8},
      {"R5G6B5 > XRGB8 fields", &k565, &kXrgb8, 0x0821, 0, 0x00080408},
      {"R5G6B5 > X1R5G5B5", &k565, &k555, 0xFFFF, 0, 0x7FFF},
      {"R5G6B5 > X1R5G5B5 green", &k565, &k555, 0x0860, 0, 0x0420},
      {"XRGB8 > R5G6B5", &kXrgb8, &k565, 0x00FF8007, 0, 0xFC00},
      {"P8 > XRGB8", &p8, &kXrgb8, 3, 0, 0xFF123456},
      {"P8 > R5G6B5", &p8, &k565, 4, 0, 0xFC00},
      {"P8 > X1R5G5B5", &p8, &k555, 4, 0, 0xFE00},
      // Table B (trans colour magenta).
      {"P8 > A1R5G5B5 trans", &p8, &k1555, 1, 1, 0x7C1F},
      {"P8 > A1R5G5B5 fourth byte", &p8, &k1555, 2, 1, 0xFC1F},
      {"P8 > A1R5G5B5", &p8, &k1555, 3, 1, 0x88CA},
      {"P8 > ABGR8 trans", &p8, &abgr8, 1, 1, 0x00FF00FF},
      {"P8 > ABGR8 fourth byte", &p8, &abgr8, 2, 1, 0xFFFF00FF},
      {"P8 > ABGR8", &p8, &abgr8, 3, 1, 0xFF563412},
      {"P8 > ARGB8 trans", &p8, &kArgb8, 1, 1, 0x00FF00FF},
      {"P8 > ARGB8 fourth byte", &p8, &kArgb8, 2, 1, 0xFFFF00FF},
      {"P8 > ARGB8", &p8, &kArgb8, 3, 1, 0xFF123456},
      {"X1R5G5B5 > ARGB8 trans", &k555, &kArgb8, 0x7C1F, 1, 0x00F800F8},
      {"X1R5G5B5 > ARGB8 top bit", &k555, &kArgb8, 0xFC1F, 1, 0xFFF800F8},
      {"X1R5G5B5 > ABGR8 trans", &k555, &abgr8, 0x7C1F, 1, 0x00F800F8},
      {"X1R5G5B5 > ABGR8", &k555, &abgr8, 0x0400, 1, 0xFF000008},
      {"X1R5G5B5 > R5G5B5A1 trans", &k555, &r5g5b5a1, 0x7C1F, 1, 0xF83E},
      {"X1R5G5B5 > R5G5B5A1", &k555, &r5g5b5a1, 0x7C1E, 1, 0xF83D},
      {"X1R5G5B5 > A1R5G5B5 top bit", &k555, &k1555, 0xFC1F, 1, 0x7C1F},
      {"X1R5G5B5 > A1R5G5B5", &k555, &k1555, 0x0001, 1, 0x8001},
      {"R5G6B5 > R5G5B5A1 trans", &k565, &r5g5b5a1, 0xF81F, 1, 0xF83E},
      {"R5G6B5 > R5G5B5A1 green bit dropped", &k565, &r5g5b5a1, 0xF83F, 1, 0xF83E},
      {"R5G6B5 > R5G5B5A1", &k565, &r5g5b5a1, 0x0841, 1, 0x0843},
      {"R5G6B5 > A1R5G5B5 trans", &k565, &k1555, 0xF81F, 1, 0x7C1F},
      {"R5G6B5 > A1R5G5B5 green bit dropped", &k565, &k1555, 0xF83F, 1, 0x7C1F},
      {"R5G6B5 > A1R5G5B5", &k565, &k1555, 0x0841, 1, 0x8421},
      {"R5G6B5 > ABGR8 trans", &k565, &abgr8, 0xF81F, 1, 0x00F800F8},
      {"R5G6B5 > ABGR8", &k565, &abgr8, 0xFFFF, 1, 0xFFF8FCF8},
      {"R5G6B5 > ARGB8 trans", &k565, &kArgb8, 0xF81F, 1, 0x00F800F8},
      {"R5G6B5 > ARGB8 green", &k565, &kArgb8, 0xF83F, 1, 0xFFF804F8},
      {"RGB8 > A1R5G5B5 trans", &kRgb8, &k1555, t, 1, 0x7C1F},
      {"RGB8 > A1R5G5B5", &kRgb8, &k1555, rgb, 1, 0xFE00},
      {"RGB8 > ABGR8 trans", &kRgb8, &abgr8, t, 1, 0x00FF00FF},
      {"RGB8 > ABGR8", &kRgb8, &abgr8, 0x123456, 1, 0xFF563412},
      {"RGB8 > ARGB8 trans", &kRgb8, &kArgb8, t, 1, 0x00FF00FF},
      {"RGB8 > ARGB8", &kRgb8, &kArgb8, 0x123456, 1, 0xFF123456},
  };
  for (const Row& r : rows) EXPECT_EQ(One(*r.dst, *r.src, r.dot, r.trans, t), r.expected) << r.name;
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

// Eight-bit copies: the plain byte copy (answering its highest byte) for
// every pair of eight-bit formats, the general path once alpha-only or
// red-as-alpha asks for more; a palette source turns the palette entry
// nearest the trans colour transparent.
TEST(ConvertRect, EightBitCopiesAndPaletteTrans) {
  ColorFormat pal;
  std::memset(&pal, 0, sizeof(pal));
  ColorFormat_SetPalette8(&pal);
  pal.palette[3] = {30, 20, 10, 0};  // blue, green, red
  pal.palette[200] = {60, 50, 40, 0};
  pal.palette[17] = {90, 80, 70, 0};
  const ColorFormat r3g3b2 = Mask(8, 0xE0, 0x1C, 0x3, 0);
  const uint8_t dots[3] = {3, 200, 17};
  const int32_t rect[4] = {0, 0, 3, 1};
  struct Case {
    const char* name;
    const ColorFormat* dst;
    const ColorFormat* src;
    int alphaOnly, redAsAlpha;
    int result;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      {"palette copy", &pal, &pal, 0, 0, 200, {3, 200, 17}},
      {"identical 8-bit bit-mask formats", &r3g3b2, &r3g3b2, 0, 0, 200, {3, 200, 17}},
      {"palette into 8-bit bit-mask", &r3g3b2, &pal, 0, 0, 200, {3, 200, 17}},
      {"palette alpha-only", &pal, &pal, 1, 0, 0, {0, 0, 0}},
      {"8-bit bit-mask alpha-only", &r3g3b2, &r3g3b2, 1, 0, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t out[3] = {0xAA, 0xAA, 0xAA};
    EXPECT_EQ(ColorFormat_ConvertRect(out, 3, c.dst, dots, 3, c.src, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0,
                                      c.alphaOnly, c.redAsAlpha, 0, 0),
              c.result)
        << c.name;
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), c.out) << c.name;
  }
  // Red as alpha with a palette source: the entry's red becomes the alpha.
  const ColorFormat argb4 = Mask(16, 0xF00, 0xF0, 0xF, 0xF000);
  const ColorFormat argb8 = Mask(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  uint32_t wide[3] = {};
  EXPECT_EQ(
      ColorFormat_ConvertRect(wide, 12, &argb8, dots, 3, &pal, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0, 0, 0, 1, 0, 0),
      0);
  EXPECT_EQ(wide[0] >> 24, 10u);
  EXPECT_EQ(wide[1] >> 24, 40u);

  // The trans colour 0xFE02FC is in no entry; entry 7, (255, 0, 255), is the
  // nearest, and only its dots lose their alpha (general path).
  pal.palette[7] = {255, 0, 255, 0};
  const uint8_t keyed[3] = {7, 3, 7};
  uint16_t out16[3] = {};
  ColorFormat_ConvertRect(out16, 6, &argb4, keyed, 3, &pal, nullptr, 0, nullptr, 0, 0, rect, 0, 1, 0xFE02FC, 0, 0, 0, 0,
                          0);
  EXPECT_EQ(out16[0] & 0xF000, 0) << "the nearest entry is transparent";
  EXPECT_EQ(out16[1] & 0xF000, 0xF000);
  EXPECT_EQ(out16[2] & 0xF000, 0);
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
