/*
 * Checks the two ways a DIB header plus its dot bytes becomes a picture: BaseImage_CreateFromDib
 * fills a base image, and CreateDIBGraph makes a section whose rows run top-down. The tests build
 * a header with Header, adjust palette, masks or data size in place, pass it with a small
 * hand-written array and read dots or raw rows back. Base images sit in an Image for the length of
 * the test, while sections have to be handed to DibSection_Delete. The first test covers the alpha
 * multiply and divide tables, which are process-wide state with their own init and term calls.
 */
#include "lib/image/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {

// Zeroing the whole struct leaves clrUsed, sizeImage and the palette at 0, so a test sets just the
// fields it is about. A negative h marks rows stored top-down, a positive one bottom-up.
DibBitmapInfo Header(int w, int h, int bits, uint32_t compression = DIB_COMPRESSION_RGB) {
  DibBitmapInfo info;
  std::memset(&info, 0, sizeof(info));
  info.header.size = 40;
  info.header.width = w;
  info.header.height = h;
  info.header.planes = 1;
  info.header.bitCount = static_cast<uint16_t>(bits);
  info.header.compression = compression;
  return info;
}

// Owns a base image for the length of a test.
using imagetest::Image;

TEST(AlphaTables, ValuesAndLifecycle) {
  // The result is ignored because the tables may or may not have been built earlier in this
  // process. Terminating first gives a known start, so the next init must succeed and the one
  // after it must report -1.
  BaseImage_TermAlphaTables();
  ASSERT_EQ(BaseImage_InitAlphaTables(), 0);
  EXPECT_EQ(BaseImage_InitAlphaTables(), -1);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(AlphaMulTable[255][j], j);
  // Products are divided by 255 and truncated: 128 * 255 / 255 is 128, while 1 * 254 / 255 falls
  // below one and gives 0.
  EXPECT_EQ(AlphaMulTable[128][255], 128);
  EXPECT_EQ(AlphaMulTable[1][254], 0);
  // The first index is the colour, the second the alpha: 100 * 255 / 200 = 127.5 truncates to 127,
  // and 200 * 255 / 100 = 510 is capped at 255. Alpha 0 has no quotient, so that column holds 0.
  EXPECT_EQ(AlphaDivTable[100][200], 127);
  EXPECT_EQ(AlphaDivTable[200][100], 255);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(AlphaDivTable[k][0], 0);
  EXPECT_EQ(BaseImage_TermAlphaTables(), 0);
  EXPECT_EQ(BaseImage_TermAlphaTables(), -1);
  EXPECT_EQ(AlphaMulTable[128][255], 128);  // static storage stays
}

// Two rows of 2 dots, stored as the bit count wants, top row first.
TEST(DibToBaseImage, TopDownKeepsItsLayout) {
  // 24-bit: rows padded to 8 bytes.
  const uint8_t rgb[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  DibBitmapInfo info = Header(2, -2, 24);
  Image a;
  // Success is 1 for this function and refusal is -1, unlike most image calls in these tests,
  // which return 0 when they work.
  ASSERT_EQ(BaseImage_CreateFromDib(&info, rgb, &a.img, 1), 1);
  EXPECT_EQ(a.img.format.colorBitDepth, 24);
  EXPECT_EQ(a.img.format.redMask, 0xFF0000u);
  EXPECT_EQ(a.img.pitch, 8);
  EXPECT_EQ(a.img.width, 2);
  EXPECT_EQ(a.img.height, 2);
  EXPECT_EQ(std::memcmp(a.img.data, rgb, 16), 0);
  // The dots must be a copy, since the caller's array may go away before the image does.
  EXPECT_NE(a.img.data, rgb);

  // The same image stored bottom-up comes out top-down.
  const uint8_t flipped[16] = {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  DibBitmapInfo up = Header(2, 2, 24);
  Image b;
  ASSERT_EQ(BaseImage_CreateFromDib(&up, flipped, &b.img, 1), 1);
  EXPECT_EQ(b.img.format.colorBitDepth, 24);
  // Just the 6 colour bytes of a row are compared, so the test does not depend on how the rebuilt
  // rows are padded.
  EXPECT_EQ(std::memcmp(b.Dot(0, 0), rgb, 6), 0);
  EXPECT_EQ(std::memcmp(b.Dot(0, 1), rgb + 8, 6), 0);

  // 16-bit plain: X1R5G5B5.
  const uint16_t px[4] = {0x7C00, 0x03E0, 0x001F, 0xFFFF};
  DibBitmapInfo i16 = Header(2, -2, 16);
  Image c;
  ASSERT_EQ(BaseImage_CreateFromDib(&i16, px, &c.img, 1), 1);
  EXPECT_EQ(c.img.format.redMask, 0x7C00u);
  // Three 5-bit channels fill 15 bits; the top bit, 0x8000, belongs to none of them.
  EXPECT_EQ(c.img.format.unusedMask, 0x8000u);
  EXPECT_EQ(c.img.pitch, 4);

  // 32-bit plain top-down loads as XRGB8 like its bottom-up twin.
  const uint32_t argb[4] = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
  DibBitmapInfo i32 = Header(2, -2, 32);
  Image d;
  ASSERT_EQ(BaseImage_CreateFromDib(&i32, argb, &d.img, 1), 1);
  EXPECT_EQ(d.img.format.bytesPerDot, 4);
  EXPECT_EQ(d.img.format.unusedMask, 0xFF000000u);
  EXPECT_EQ(d.img.format.alphaMask, 0u);
  EXPECT_EQ(BaseImage_ReadArgb(&d.img, 1, 1), 0x00AABBCCu);
  DibBitmapInfo i32up = Header(2, 2, 32);
  Image e;
  ASSERT_EQ(BaseImage_CreateFromDib(&i32up, argb, &e.img, 1), 1);
  // The bottom-up twin reports a depth of 24 where the bit field image further down reports 32.
  // Its dot (1, 0) is argb[3], because the row stored last becomes the top one.
  EXPECT_EQ(e.img.format.colorBitDepth, 24);
  EXPECT_EQ(BaseImage_ReadArgb(&e.img, 1, 0), 0x00AABBCCu);

  // Bit fields.
  DibBitmapInfo bf = Header(2, -2, 32, DIB_COMPRESSION_BITFIELDS);
  // With bit fields the first three palette slots carry the red, green and blue masks instead of
  // colours.
  bf.colors[0] = 0xFF0000;
  bf.colors[1] = 0xFF00;
  bf.colors[2] = 0xFF;
  Image g;
  ASSERT_EQ(BaseImage_CreateFromDib(&bf, argb, &g.img, 1), 1);
  EXPECT_EQ(g.img.format.colorBitDepth, 32);
  EXPECT_EQ(g.img.format.unusedMask, 0xFF000000u);
  EXPECT_EQ(g.img.format.greenWidth, 8);
  DibBitmapInfo bf565 = Header(2, -2, 16, DIB_COMPRESSION_BITFIELDS);
  bf565.colors[0] = 0xF800;
  bf565.colors[1] = 0x7E0;
  bf565.colors[2] = 0x1F;
  Image h;
  ASSERT_EQ(BaseImage_CreateFromDib(&bf565, px, &h.img, 1), 1);
  // 5 + 6 + 5 bits use up the whole 16-bit dot, so nothing is left unused.
  EXPECT_EQ(h.img.format.unusedMask, 0u);
  EXPECT_EQ(h.img.format.greenWidth, 6);
}

TEST(DibToBaseImage, PaletteAndBitFieldsBecomeRgb8) {
  DibBitmapInfo info = Header(3, 2, 8);
  // With clrUsed at 3 just indices 0 to 2 are valid, even though the array behind them has room
  // for more.
  info.header.clrUsed = 3;
  info.colors[0] = 0x000000;
  info.colors[1] = 0xFF0000;
  info.colors[2] = 0x00FF00;
  // Bottom-up: last row first; index 9 is beyond the palette and reads black.
  const uint8_t bits[8] = {2, 2, 9, 0, 1, 0, 2, 0};
  Image a;
  ASSERT_EQ(BaseImage_CreateFromDib(&info, bits, &a.img, 1), 1);
  EXPECT_EQ(a.img.format.bytesPerDot, 3);
  // Three dots of 3 bytes make 9, rounded up to the next multiple of four.
  EXPECT_EQ(a.img.pitch, 12);
  EXPECT_EQ(BaseImage_ReadArgb(&a.img, 0, 0), 0xFF0000u);
  EXPECT_EQ(BaseImage_ReadArgb(&a.img, 2, 0), 0x00FF00u);
  EXPECT_EQ(BaseImage_ReadArgb(&a.img, 0, 1), 0x00FF00u);
  EXPECT_EQ(BaseImage_ReadArgb(&a.img, 2, 1), 0u);

  DibBitmapInfo one = Header(10, -1, 1);
  one.colors[1] = 0xFFFFFF;
  // Bits are read from the highest down: 0xA0 is 1010 0000, giving dots 0 and 2, and 0x40 sets the
  // second bit of the second byte, dot 8 + 1 = 9. Ten bits need two bytes, and the two zeros pad
  // the row to four.
  const uint8_t mono[4] = {0xA0, 0x40, 0, 0};  // dots 0, 2 and 9 set
  Image b;
  ASSERT_EQ(BaseImage_CreateFromDib(&one, mono, &b.img, 1), 1);
  EXPECT_EQ(BaseImage_ReadArgb(&b.img, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(BaseImage_ReadArgb(&b.img, 1, 0), 0u);
  EXPECT_EQ(BaseImage_ReadArgb(&b.img, 2, 0), 0xFFFFFFu);
  EXPECT_EQ(BaseImage_ReadArgb(&b.img, 9, 0), 0xFFFFFFu);

  DibBitmapInfo four = Header(3, 1, 4);
  four.colors[0xA] = 0x123456;
  four.colors[0xB] = 0x654321;
  // The high nibble is the left dot, so AB A0 reads as A, B, A and the last nibble is padding.
  const uint8_t nib[4] = {0xAB, 0xA0, 0, 0};
  Image c;
  ASSERT_EQ(BaseImage_CreateFromDib(&four, nib, &c.img, 1), 1);
  EXPECT_EQ(BaseImage_ReadArgb(&c.img, 0, 0), 0x123456u);
  EXPECT_EQ(BaseImage_ReadArgb(&c.img, 1, 0), 0x654321u);
  EXPECT_EQ(BaseImage_ReadArgb(&c.img, 2, 0), 0x123456u);

  // Bottom-up 16-bit 5:6:5 bit fields scale to full 8-bit channels.
  DibBitmapInfo bf = Header(1, 1, 16, DIB_COMPRESSION_BITFIELDS);
  bf.colors[0] = 0xF800;
  bf.colors[1] = 0x7E0;
  bf.colors[2] = 0x1F;
  // 0xFFE0 has red 31 of 31, green 63 of 63 and blue 0, so both full channels must reach 255. The
  // second value pads the row to four bytes.
  const uint16_t dot[2] = {0xFFE0, 0};
  Image d;
  ASSERT_EQ(BaseImage_CreateFromDib(&bf, dot, &d.img, 1), 1);
  EXPECT_EQ(BaseImage_ReadArgb(&d.img, 0, 0), 0xFFFF00u);
}

TEST(DibToBaseImage, RunLengthBitmapsAreDecoded) {
  // RLE8, 3 x 2, bottom-up: the bottom row is a run of two 5s and one 7,
  // the top row three literal indices (padded to a 16-bit boundary).
  DibBitmapInfo rle8 = Header(3, 2, 8, DIB_COMPRESSION_RLE8);
  rle8.colors[1] = 0xFF0000;
  rle8.colors[2] = 0x00FF00;
  rle8.colors[3] = 0x0000FF;
  rle8.colors[5] = 0x112233;
  rle8.colors[7] = 0x445566;
  // Read in pairs: 2,5 and 1,7 fill the bottom row, 0,0 ends the line, 0,3 announces three
  // literals 1 2 3 followed by one pad byte, and 0,1 ends the bitmap.
  const uint8_t runs8[] = {2, 5, 1, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1};
  // The decoder takes the length of the data from this field, so it has to be set for compressed
  // sources; the unsized case below shows that 0 is refused.
  rle8.header.sizeImage = sizeof runs8;
  Image a;
  ASSERT_EQ(BaseImage_CreateFromDib(&rle8, runs8, &a.img, 1), 1);
  EXPECT_EQ(a.img.format.bytesPerDot, 3);
  const uint32_t want8[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x112233, 0x112233, 0x445566}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(BaseImage_ReadArgb(&a.img, x, y), want8[y][x]) << x << "," << y;
  // A section of an RLE8 source keeps the indices and the palette.
  DibSection* s = CreateDIBGraph(&rle8, runs8, 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bitCount, 8);
  EXPECT_EQ(std::vector<uint8_t>(s->bits, s->bits + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(s->bits + s->pitch, s->bits + s->pitch + 3), (std::vector<uint8_t>{5, 5, 7}));
  EXPECT_EQ(s->palette[7], 0x445566u);
  DibSection_Delete(s);

  // RLE4, 5 x 1: a run alternates the two nibbles, a literal of three
  // nibbles is padded to a 16-bit boundary.
  DibBitmapInfo rle4 = Header(5, 1, 4, DIB_COMPRESSION_RLE4);
  rle4.colors[0xA] = 0x123456;
  rle4.colors[0xB] = 0x654321;
  rle4.colors[0x3] = 0x0000FF;
  // The run 2,AB gives A and B, then 0,3 takes the nibbles 3, B and A out of 3B A0, and 0,1 ends
  // the bitmap.
  const uint8_t runs4[] = {2, 0xAB, 0, 3, 0x3B, 0xA0, 0, 1};
  rle4.header.sizeImage = sizeof runs4;
  Image b;
  ASSERT_EQ(BaseImage_CreateFromDib(&rle4, runs4, &b.img, 1), 1);
  const uint32_t want4[5] = {0x123456, 0x654321, 0x0000FF, 0x654321, 0x123456};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(BaseImage_ReadArgb(&b.img, x, 0), want4[x]) << x;
  DibSection* t = CreateDIBGraph(&rle4, runs4, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // Unlike the 8-bit source above, a 4-bit one does not keep its indices; its colours are written
  // out as blue, green, red.
  EXPECT_EQ(t->bitCount, 24);
  EXPECT_EQ(t->bits[3 * 2], 0xFF);  // blue of dot 2
  DibSection_Delete(t);

  // A run past the end of its row, or no size for the data: refused.
  const uint8_t tooLong[] = {5, 1, 0, 1};  // rows of 3 dots decode into 4 bytes
  DibBitmapInfo bad = Header(3, 1, 8, DIB_COMPRESSION_RLE8);
  bad.header.sizeImage = sizeof tooLong;
  // A copy of the working header, so the missing size is the sole reason for the refusal.
  DibBitmapInfo unsized = rle8;
  unsized.header.sizeImage = 0;
  for (const DibBitmapInfo* info : {&bad, &unsized}) {
    Image im;
    EXPECT_EQ(BaseImage_CreateFromDib(info, info == &bad ? tooLong : runs8, &im.img, 1), -1);
    EXPECT_EQ(im.img.data, nullptr);
    EXPECT_EQ(CreateDIBGraph(info, info == &bad ? tooLong : runs8, 0, nullptr), nullptr);
  }
}

TEST(DibToBaseImage, UnreadableHeadersAreRefused) {
  const uint8_t bits[64] = {};
  // The cases in order: zero width, negative width, zero height, a depth of 7, run-length data
  // without a size, bit fields at 24 bits, more than 256 palette entries, a row whose byte count
  // overflows 32 bits, and a height whose sign cannot be flipped in 32 bits.
  struct Case {
    int w, h, bits;
    uint32_t compression, clrUsed;
  } cases[] = {
      {0, 2, 24, 0, 0}, {-3, 2, 24, 0, 0}, {2, 0, 24, 0, 0},          {2, 2, 7, 0, 0},         {2, 2, 8, 1, 0},
      {2, 2, 24, 3, 0}, {2, 2, 8, 0, 257}, {0x7FFFFFFF, 4, 32, 0, 0}, {2, INT32_MIN, 8, 0, 0},
  };
  for (const Case& c : cases) {
    DibBitmapInfo info = Header(c.w, c.h, c.bits, c.compression);
    info.header.clrUsed = c.clrUsed;
    Image im;
    EXPECT_EQ(BaseImage_CreateFromDib(&info, bits, &im.img, 1), -1) << c.w << "x" << c.h << "@" << c.bits;
    EXPECT_EQ(im.img.data, nullptr);
    EXPECT_EQ(CreateDIBGraph(&info, bits, 0, nullptr), nullptr);
  }
}

TEST(DibSections, PaletteKeptOtherwiseTwentyFourBits) {
  DibBitmapInfo info = Header(3, 2, 8);
  info.colors[4] = 0x00ABCDEF;
  const uint8_t bits[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  DibSection* s = CreateDIBGraph(&info, bits, 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bitCount, 8);
  EXPECT_EQ(s->pitch, 4);
  EXPECT_EQ(s->palette[4], 0x00ABCDEFu);
  EXPECT_EQ(s->bits[0], 4);  // bottom-up source, top-down section
  EXPECT_EQ(s->bits[4 + 2], 3);
  DibSection_Delete(s);

  const uint16_t px[2] = {0x7C00, 0x001F};
  DibBitmapInfo i16 = Header(2, -1, 16);
  DibSection* t = CreateDIBGraph(&i16, px, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bitCount, 24);
  EXPECT_EQ(t->pitch, 8);
  // Bytes run blue, green, red: 0x7C00 is full red, 0, 0, 255, and 0x001F is full blue, 255, 0, 0.
  // The 6 bytes are padded to the pitch of 8.
  const uint8_t want[6] = {0, 0, 255, 255, 0, 0};
  EXPECT_EQ(std::memcmp(t->bits, want, 6), 0);
  DibSection_Delete(t);
  // Deleting null has to be harmless, so callers may pass on the result of a failed creation.
  DibSection_Delete(nullptr);
}

}  // namespace
}  // namespace DaDor
