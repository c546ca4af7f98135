/*
 * Checks bit-mask pixel layouts, colour encoding and decoding, and half-float conversion against
 * worked values. The format tests fill a ColorFormat through Make, ColorFormat_Setup or a preset,
 * then examine its derived fields or pass it to the encode and decode calls. The screen colour
 * tests choose a layout indirectly, through hooks that report hardware mode and depth. Those hooks
 * and the FakeDrawState statics outlive a single test, so ScreenColorTest installs the hooks
 * before each of its tests and resets both afterwards.
 */
#include "lib/image/color_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace DaDor {
namespace {

// Passes zero for the last three Setup arguments, which keeps the result a mask format; nonzero
// values there select a channel format, as in ChannelFormatHasNoMasks.
ColorFormat Make(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorFormat f;
  ColorFormat_Setup(&f, depth, r, g, b, a, 0, 0, 0);
  return f;
}

TEST(ColorFormatSetup, DerivesWidthsPositionsAndUnusedBits) {
  ColorFormat f = Make(32, 0, 0, 0, 0);
  EXPECT_EQ(f.unusedMask, 0xFFFFFFFFu);
  EXPECT_EQ(f.unusedPosition, 0);
  EXPECT_EQ(f.unusedWidth, 32);
  EXPECT_EQ(f.bytesPerDot, 4);

  f = Make(16, 0xF800, 0x7E0, 0x1F, 0);
  EXPECT_EQ(f.redWidth, 5);
  EXPECT_EQ(f.greenWidth, 6);
  EXPECT_EQ(f.blueWidth, 5);
  EXPECT_EQ(f.redPosition, 11);
  EXPECT_EQ(f.greenPosition, 5);
  EXPECT_EQ(f.bluePosition, 0);
  EXPECT_EQ(f.unusedMask, 0u);

  // The three masks together cover 0x7FFF, so bit 15 is the one left over.
  f = Make(16, 0x7C00, 0x3E0, 0x1F, 0);
  EXPECT_EQ(f.unusedMask, 0x8000u);
  EXPECT_EQ(f.unusedPosition, 15);
  EXPECT_EQ(f.unusedWidth, 1);

  // A mask with a gap counts only its lowest run.
  f = Make(32, 0x0F0F, 0, 0, 0);
  EXPECT_EQ(f.redPosition, 0);
  EXPECT_EQ(f.redWidth, 4);
}

TEST(ColorFormatSetup, ChannelFormatHasNoMasks) {
  ColorFormat f;
  // Four channels of 16 bits give 4 * 16 / 8 = 8 bytes per dot. The red and green masks passed
  // here must be dropped, since a channel format keeps none.
  ColorFormat_Setup(&f, 32, 0xFF, 0xFF00, 0, 0, 4, 16, 1);
  EXPECT_EQ(f.bytesPerDot, 8);
  EXPECT_EQ(f.colorBitDepth, 0);
  EXPECT_EQ(f.redMask, 0u);
  EXPECT_EQ(f.unusedMask, 0u);
  EXPECT_EQ(f.floatFlag, 1);
  EXPECT_TRUE(ColorFormat_IsChannel(&f));
}

TEST(ColorFormatPresets, FieldsAndUntouchedPalette) {
  ColorFormat f;
  // The 0xAB fill shows which fields a preset writes: maxPaletteIndex becomes 0, while the palette
  // entry keeps its old bytes.
  std::memset(&f, 0xAB, sizeof(f));
  ColorFormat_SetXrgb8(&f);
  EXPECT_EQ(f.unusedMask, 0xFF000000u);
  EXPECT_EQ(f.unusedPosition, 24);
  EXPECT_EQ(f.unusedWidth, 8);
  EXPECT_EQ(f.alphaWidth, 0);
  EXPECT_EQ(f.maxPaletteIndex, 0);
  EXPECT_EQ(f.palette[17].red, 0xAB);

  ColorFormat_SetArgb8(&f);
  EXPECT_EQ(f.alphaMask, 0xFF000000u);
  EXPECT_EQ(f.alphaPosition, 24);
  EXPECT_EQ(f.unusedMask, 0u);
  ColorFormat_SetRgb8(&f);
  EXPECT_EQ(f.bytesPerDot, 3);
  EXPECT_EQ(f.colorBitDepth, 24);
  EXPECT_EQ(f.alphaMask, 0u);
}

TEST(ColorFormatKinds, EightBitMaskFormatsAreNotPalettes) {
  ColorFormat pal;
  std::memset(&pal, 0, sizeof(pal));
  ColorFormat_SetPalette8(&pal);
  EXPECT_TRUE(ColorFormat_IsPalette(&pal));
  // Eight bits with no masks is enough to count as a palette format; giving the same depth colour
  // masks, as below, makes it a direct one.
  ColorFormat bare = Make(8, 0, 0, 0, 0);
  EXPECT_TRUE(ColorFormat_IsPalette(&bare));
  ColorFormat r3g3b2 = Make(8, 0xE0, 0x1C, 0x03, 0);
  EXPECT_FALSE(ColorFormat_IsPalette(&r3g3b2));
  // R3G3B2 codes are built from the masks, not matched against a palette.
  EXPECT_EQ(ColorFormat_GetColorCode(&r3g3b2, 255, 0, 255, 0), 0xE3u);
  int r, g, b, a;
  // 0xE3 is 111 000 11 in binary, so red 7 of 7 and blue 3 of 3 both widen to 255.
  ColorFormat_GetRgba(&r3g3b2, 0xE3, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 255);
}

TEST(ColorCode, EncodesTopBitsPlusUnusedMask) {
  ColorFormat f565 = Make(16, 0xF800, 0x7E0, 0x1F, 0);
  ColorFormat xrgb, argb;
  ColorFormat_SetXrgb8(&xrgb);
  ColorFormat_SetArgb8(&argb);
  EXPECT_EQ(ColorFormat_GetColorCode(&f565, 255, 255, 255, 0), 0xFFFFu);
  // The format without alpha sets its unused byte to ones, whereas ARGB takes that byte from the
  // alpha argument, here 0.
  EXPECT_EQ(ColorFormat_GetColorCode(&xrgb, 255, 255, 255, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ColorFormat_GetColorCode(&argb, 255, 255, 255, 0), 0x00FFFFFFu);
  // Only the low byte of each component counts.
  EXPECT_EQ(ColorFormat_GetColorCode(&argb, 0x1FF, 0x100, 0x2, 0x180), 0x80FF0002u);
  ColorFormat a4444 = Make(16, 0xF00, 0xF0, 0xF, 0xF000);
  // Each component keeps its top four bits: 0x88 gives 8, 0x7F gives 7 without rounding up, 0xFF
  // gives F and alpha 0x10 gives 1.
  EXPECT_EQ(ColorFormat_GetColorCode(&a4444, 0x88, 0x7F, 0xFF, 0x10), 0x187Fu);
}

TEST(ColorCode, ChannelsWiderThanAByteKeepFullScale) {
  ColorFormat a2r10 = Make(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u);
  // Full scale must fill all ten bits with 0x3FF; shifting 255 left by two would stop at 0x3FC.
  EXPECT_EQ(ColorFormat_GetColorCode(&a2r10, 255, 0, 255, 255), 0xFFF003FFu);
  int r, g, b, a;
  ColorFormat_GetRgba(&a2r10, 0xFFF003FFu, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(a, 255);
}

TEST(ColorCode, NearestPaletteEntryLowestIndexWins) {
  ColorFormat f;
  std::memset(&f, 0, sizeof(f));
  ColorFormat_SetPalette8(&f);
  EXPECT_EQ(ColorFormat_GetColorCode(&f, 200, 100, 50, 0), 0u);  // all black
  // Entries list blue first, so 3 and 7 match the colour (200, 100, 50) exactly and tie, while 9
  // is one step off in blue. Asking for blue 52 makes 9 the nearest.
  f.palette[3] = {50, 100, 200, 0};
  f.palette[7] = {50, 100, 200, 0};
  f.palette[9] = {51, 100, 200, 0};
  EXPECT_EQ(ColorFormat_GetColorCode(&f, 200, 100, 50, 0), 3u);
  EXPECT_EQ(ColorFormat_GetColorCode(&f, 200, 100, 52, 0), 9u);
  // The highest palette index does not limit the search.
  f.maxPaletteIndex = 2;
  EXPECT_EQ(ColorFormat_GetColorCode(&f, 200, 100, 50, 0), 3u);
}

TEST(ColorCode, DecodeScalesNarrowChannels) {
  ColorFormat f565 = Make(16, 0xF800, 0x7E0, 0x1F, 0);
  int r = -1, g = -1, b = -1, a = -1;
  // Red 16 of 31 decodes as 16 * 255 / 31 = 131, with the fraction dropped. With no alpha mask,
  // alpha is written as 0 and not left at -1.
  ColorFormat_GetRgba(&f565, (16u << 11) | (63u << 5), &r, &g, &b, &a);
  EXPECT_EQ(r, 131);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 0);
  ColorFormat argb;
  ColorFormat_SetArgb8(&argb);
  // Output pointers may be null for components the caller doesn't need.
  ColorFormat_GetRgba(&argb, 0x80102030u, &r, nullptr, &b, &a);
  EXPECT_EQ(r, 0x10);
  EXPECT_EQ(b, 0x30);
  EXPECT_EQ(a, 0x80);
  ColorFormat a1 = Make(32, 0xFF0000, 0xFF00, 0xFF, 0x1000000);
  ColorFormat_GetRgba(&a1, 0x1000000, nullptr, nullptr, nullptr, &a);
  EXPECT_EQ(a, 255);
}

// Stands in for the drawing state. The members are static because the hooks are plain function
// pointers and carry no object.
struct FakeDrawState {
  static int hardware;
  static int depth;
  static int Hardware() { return hardware; }
  static int Depth() { return depth; }
};
int FakeDrawState::hardware = 0;
int FakeDrawState::depth = 32;

class ScreenColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks_ = {&FakeDrawState::Hardware, &FakeDrawState::Depth, nullptr};
    ScreenColor_SetHooks(&hooks_);
  }
  void TearDown() override {
    // The library reads the hooks through the pointer it was given, so it must be detached before
    // hooks_ is destroyed with the fixture.
    ScreenColor_SetHooks(nullptr);
    FakeDrawState::hardware = 0;
    FakeDrawState::depth = 32;
  }
  ScreenColorHooks hooks_;
};

TEST_F(ScreenColorTest, HardwareAndSoftwareScreens) {
  FakeDrawState::hardware = 1;
  EXPECT_EQ(ScreenColor_FromRgb(255, 128, 0), 0xFFFF8000u);
  // Out-of-range green does not spill into red.
  EXPECT_EQ(ScreenColor_FromRgb(0, 0x1FF, 0), 0xFF00FF00u);
  int r, g, b;
  ScreenColor_GetRgb(0xFF123456u, &r, &g, &b);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x56);

  FakeDrawState::hardware = 0;
  FakeDrawState::depth = 16;
  // Red 31 << 11 is 0xF800 and green 128 >> 2 = 32, shifted left by 5, is 0x400, together 0xFC00.
  EXPECT_EQ(ScreenColor_FromRgb(255, 128, 0), 0xFC00u);
  ScreenColor_GetRgb(0xFC00, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 32 * 255 / 63);
  EXPECT_EQ(b, 0);

  FakeDrawState::depth = 32;
  EXPECT_EQ(ScreenColor_FromRgb(1, 2, 3), 0xFF010203u);
}

TEST_F(ScreenColorTest, SoftwareRendererSuppliesItsFormat) {
  // Static storage lets the captureless lambda return its address.
  static ColorFormat custom;
  ColorFormat_Setup(&custom, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
  hooks_.softColorFormat = [](int, int, int) -> const ColorFormat* { return &custom; };
  FakeDrawState::depth = 16;
  // Red fills 0x7C00 and the unused bit 15 is set, giving 0xFC00; a 5-6-5 layout would give
  // 0xF800.
  EXPECT_EQ(ScreenColor_FromRgb(255, 0, 0), 0xFC00u);
}

TEST(ScreenColorDefaults, NoHooksMeansThirtyTwoBitSoftware) {
  ScreenColor_SetHooks(nullptr);
  EXPECT_EQ(ScreenColor_FromRgb(0x12, 0x34, 0x56), 0xFF123456u);
}

TEST(ColorHelpers, PackAndFloatColor) {
  EXPECT_EQ(ArgbColor_Pack(0x112, 0x34, 0x56, 0x178), 0x78123456u);
  FloatColor c;
  EXPECT_EQ(FloatColor_Make(&c, 0.1f, 0.2f, 0.3f, 0.4f), &c);
  EXPECT_FLOAT_EQ(c.g, 0.2f);
  EXPECT_FLOAT_EQ(c.a, 0.4f);
}

TEST(HalfFloat, ConversionsFollowTheLibraryLayout) {
  EXPECT_EQ(Float32ToFloat16(1.0f), 0x3C00);
  EXPECT_EQ(Float16ToFloat32(0x3C00), 1.0f);
  EXPECT_EQ(Float16ToFloat32(0), 0.0f);
  // Exponent 0 is decoded as an ordinary exponent with an implied leading one, so 0x8000 is -2^-15
  // and not negative zero. The all-zero code is the exception that yields 0.
  EXPECT_EQ(Float16ToFloat32(0x8000), -std::ldexp(1.0f, -15));
  EXPECT_EQ(Float32ToFloat16(std::ldexp(1.0f, -16)), 0);
  EXPECT_EQ(Float32ToFloat16(-0.0f), 0);
  // Values too small for the format become 0 and lose their sign, because a lone sign bit would
  // read back as -2^-15.
  EXPECT_EQ(Float32ToFloat16(-std::ldexp(1.0f, -16)), 0);
  // An exponent that is too large is clamped to 31 while the mantissa stays: 1.5 keeps its half as
  // 0x200.
  uint16_t big = Float32ToFloat16(std::ldexp(1.5f, 20));
  EXPECT_EQ((big >> 10) & 0x1F, 31);
  EXPECT_EQ(big & 0x3FF, 0x200);
  // Exponent 31 is also an ordinary one here: 2^(31 - 15) = 65536, not infinity.
  EXPECT_EQ(Float16ToFloat32(0x7C00), 65536.0f);
  // Round trip keeps the top 10 mantissa bits.
  const float v = 0.7123456f;
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  // A float has 23 mantissa bits, so keeping 10 clears the low 13. The expected value is cut off,
  // not rounded.
  bits &= ~0x1FFFu;
  float truncated;
  std::memcpy(&truncated, &bits, 4);
  EXPECT_EQ(Float16ToFloat32(Float32ToFloat16(v)), truncated);
  EXPECT_EQ(Float16ToFloat32(Float32ToFloat16(-3.25f)), -3.25f);
}

}  // namespace
}  // namespace DaDor
