/*
 * Checks the base image functions on images small enough for the expected dots to be worked out by
 * hand. A test sets up a format record, creates an image in it, runs one operation and compares
 * raw bytes or packed dots with known values. Clipping and refusal are tested apart: work that
 * falls wholly outside an image may still answer 0, while -1 marks a request that was turned down.
 * Some calls answer a size, an index or a dot instead of a status, so the meaning of 0 differs
 * between them. The tests share no state beyond the small helper below.
 */
#include "lib/image/base_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/base/memory.h"
#include "lib/image/dib.h"
#include "tests/lib_image/mask_format.h"
#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {

// Owns a base image for the length of a test.
using imagetest::Image;

using imagetest::Mask;

// Gives each dot its own position as its colour, x in green and y in blue, so a copied dot tells
// where it came from: (3, 2) becomes 0xFF000302. This is unambiguous only for coordinates up to
// 255.
void FillCoords(Image& im) {
  for (int y = 0; y < im.img.height; ++y)
    for (int x = 0; x < im.img.width; ++x) im.At32(x, y) = 0xFF000000u | (x << 8) | y;
}

TEST(BaseImageCreate, LayoutsAndRefusals) {
  Image a;
  ASSERT_EQ(BaseImage_CreateArgb8(3, 2, &a.img), 0);
  EXPECT_EQ(a.img.pitch, 12);
  EXPECT_EQ(a.img.format.alphaMask, 0xFF000000u);
  EXPECT_EQ(a.img.mipCount, 0);
  Image x;
  ASSERT_EQ(BaseImage_CreateXrgb8(3, 2, &x.img), 0);
  EXPECT_EQ(x.img.format.unusedMask, 0xFF000000u);
  ColorFormat rgb;
  ColorFormat_SetRgb8(&rgb);
  Image r;
  ASSERT_EQ(BaseImage_CreateWithFormat(5, 2, &rgb, &r.img), 0);
  // Five dots of 3 bytes make 15, and the row is padded to a multiple of four, 16.
  EXPECT_EQ(r.img.pitch, 16);

  Image bad;
  EXPECT_EQ(BaseImage_CreateArgb8(-1, 2, &bad.img), -1);
  EXPECT_EQ(bad.img.data, nullptr);
  // At 4 bytes a dot this width needs 2^32 bytes a row, which wraps to 0 in 32 bits, so creation
  // has to refuse it rather than allocate too little.
  EXPECT_EQ(BaseImage_CreateArgb8(0x40000000, 2, &bad.img), -1);

  // Release resets the record as well as the data pointer, so size and format no longer describe
  // dots that are gone.
  BaseImage_Release(&a.img);
  EXPECT_EQ(a.img.data, nullptr);
  EXPECT_EQ(a.img.width, 0);
  EXPECT_EQ(a.img.format.bytesPerDot, 0);
}

TEST(BaseImageCopy, ClipsAgainstBothImages) {
  Image src, dst;
  ASSERT_EQ(BaseImage_CreateArgb8(10, 10, &src.img), 0);
  ASSERT_EQ(BaseImage_CreateArgb8(10, 10, &dst.img), 0);
  FillCoords(src);
  BaseImage_FillColor(&dst.img, 0, 0, 0, 0);
  // The negative position cuts the first 3 columns and 2 rows off the source. Dot (0, 0) therefore
  // receives source (3, 2), the last source dot (9, 9) lands on (6, 7), and column 7 and row 8
  // onwards keep the zero fill.
  EXPECT_EQ(BaseImage_CopyAt(-3, -2, &src.img, &dst.img), 0);
  EXPECT_EQ(dst.At32(0, 0), 0xFF000000u | (3 << 8) | 2);
  EXPECT_EQ(dst.At32(6, 7), 0xFF000000u | (9 << 8) | 9);
  EXPECT_EQ(dst.At32(7, 0), 0u);
  EXPECT_EQ(dst.At32(0, 8), 0u);

  // Wholly outside: success, nothing written.
  BaseImage_FillColor(&dst.img, 0, 0, 0, 0);
  EXPECT_EQ(BaseImage_CopyAt(10, 0, &src.img, &dst.img), 0);
  // The arguments are source corner, size, then destination corner. Five columns placed at -5 end
  // just before column 0, so nothing is left to copy.
  EXPECT_EQ(BaseImage_CopyRect(0, 0, 5, 5, -5, 0, &src.img, &dst.img), 0);
  EXPECT_EQ(BaseImage_CopyRect(-20, 0, 5, 5, 0, 0, &src.img, &dst.img), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(dst.At32(x, y), 0u);

  // Past the right and bottom edges of the source.
  EXPECT_EQ(BaseImage_CopyRect(8, 8, 5, 5, 0, 0, &src.img, &dst.img), 0);
  // Only a 2 x 2 corner of the 5 x 5 request exists in the source, so (1, 1) is the last dot
  // written.
  EXPECT_EQ(dst.At32(1, 1), 0xFF000000u | (9 << 8) | 9);
  EXPECT_EQ(dst.At32(2, 2), 0u);
}

TEST(BaseImageCopy, ConvertsFormats) {
  Image src, dst;
  ASSERT_EQ(BaseImage_CreateArgb8(2, 1, &src.img), 0);
  ColorFormat f565 = Mask(16, 0xF800, 0x7E0, 0x1F, 0);
  ASSERT_EQ(BaseImage_CreateWithFormat(2, 1, &f565, &dst.img), 0);
  src.At32(0, 0) = 0xFFFF8007u;
  src.At32(1, 0) = 0x00000000u;
  EXPECT_EQ(BaseImage_CopyAt(0, 0, &src.img, &dst.img), 0);
  uint16_t v;
  std::memcpy(&v, dst.Dot(0, 0), 2);
  // Red 255 narrows to 31, green 128 to 32 and blue 7 to 0: 31 << 11 is 0xF800, 32 << 5 is 0x400,
  // together 0xFC00.
  EXPECT_EQ(v, 0xFC00);
}

TEST(BaseImageDerive, ViewsAndRefusals) {
  Image src;
  ASSERT_EQ(BaseImage_CreateArgb8(8, 8, &src.img), 0);
  FillCoords(src);
  BASEIMAGE view;
  // A fresh image has mip count 0 and can be derived.
  ASSERT_EQ(BaseImage_DeriveRect(&src.img, 2, 3, 6, 8, &view), 0);
  // The right and bottom edges are exclusive: 6 - 2 gives 4 columns and 8 - 3 gives 5 rows. The
  // view keeps the parent's pitch because its rows still lie a whole parent row apart.
  EXPECT_EQ(view.width, 4);
  EXPECT_EQ(view.height, 5);
  EXPECT_EQ(view.pitch, src.img.pitch);
  EXPECT_EQ(BaseImage_ReadArgb(&view, 0, 0), 0xFF000000u | (2 << 8) | 3);
  src.img.mipCount = 1;
  EXPECT_EQ(BaseImage_DeriveRect(&src.img, 0, 0, 1, 1, &view), 0);

  // Unlike a copy or a fill, a view is not clipped. A negative corner, an empty side or an edge
  // beyond the 8 x 8 parent is refused.
  struct Case {
    int x1, y1, x2, y2;
  } bad[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {0, 0, 9, 2}, {0, 0, 2, 9}};
  for (const Case& c : bad) EXPECT_EQ(BaseImage_DeriveRect(&src.img, c.x1, c.y1, c.x2, c.y2, &view), -1);
  // Mip counts 0 and 1 both pass above, while an image with several levels is refused; so is a
  // block format, whose dots have no address of their own.
  src.img.mipCount = 3;
  EXPECT_EQ(BaseImage_DeriveRect(&src.img, 0, 0, 1, 1, &view), -1);
  src.img.mipCount = 0;
  src.img.format.formatCode = COLORFORMAT_DXT1;
  EXPECT_EQ(BaseImage_DeriveRect(&src.img, 0, 0, 1, 1, &view), -1);
  src.img.format.formatCode = 0;
}

TEST(BaseImageFill, RectanglesAreClippedOnAllSides) {
  Image im;
  ASSERT_EQ(BaseImage_CreateArgb8(10, 4, &im.img), 0);
  BaseImage_FillColor(&im.img, 0, 0, 0, 0);
  // The rectangle spans columns -5 to 14 and is cut to 0 to 9; rows 0 and 2 show that the height
  // of one row is kept.
  EXPECT_EQ(BaseImage_FillRect(&im.img, -5, 1, 20, 1, 255, 0, 0, 255), 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(im.At32(x, 1), 0xFFFF0000u);
  EXPECT_EQ(im.At32(0, 0), 0u);
  EXPECT_EQ(im.At32(0, 2), 0u);

  // Refusals, and a rectangle that ends left of the image.
  EXPECT_EQ(BaseImage_FillRect(&im.img, 10, 0, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(BaseImage_FillRect(&im.img, 0, 4, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(BaseImage_FillRect(&im.img, 0, 0, 0, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(BaseImage_FillRect(&im.img, 0, 0, 1, -1, 1, 1, 1, 1), -1);
  EXPECT_EQ(BaseImage_FillRect(&im.img, -20, 0, 5, 4, 1, 1, 1, 1), 0);
  EXPECT_EQ(im.At32(0, 0), 0u);

  // Rows -1 to 1 are cut to 0 and 1, columns 8 to 12 to 8 and 9; the red dot at column 7 must
  // survive.
  EXPECT_EQ(BaseImage_ClearRect(&im.img, 8, -1, 5, 3), 0);
  EXPECT_EQ(im.At32(8, 1), 0u);
  EXPECT_EQ(im.At32(9, 1), 0u);
  EXPECT_EQ(im.At32(7, 1), 0xFFFF0000u);
  EXPECT_EQ(BaseImage_ClearRect(&im.img, 0, 0, 0, 3), -1);
}

TEST(BaseImageFill, DotSizes) {
  ColorFormat rgb;
  ColorFormat_SetRgb8(&rgb);
  Image im;
  ASSERT_EQ(BaseImage_CreateWithFormat(3, 2, &rgb, &im.img), 0);
  BaseImage_FillColor(&im.img, 1, 2, 3, 4);
  // The bytes of a 24-bit dot lie in the order blue, green, red, and the alpha of 4 has nowhere to
  // go.
  EXPECT_EQ(im.Dot(2, 1)[0], 3);
  EXPECT_EQ(im.Dot(2, 1)[1], 2);
  EXPECT_EQ(im.Dot(2, 1)[2], 1);

  // A palette image takes red as the index.
  ColorFormat pal;
  // The record starts out uninitialised, so it is zeroed to give the palette entries known values.
  std::memset(&pal, 0, sizeof(pal));
  ColorFormat_SetPalette8(&pal);
  Image p;
  ASSERT_EQ(BaseImage_CreateWithFormat(3, 2, &pal, &p.img), 0);
  // Only the low byte of the index is stored, so 0x107 becomes 7; green and blue play no part.
  BaseImage_FillColor(&p.img, 0x107, 200, 200, 0);
  EXPECT_EQ(p.Dot(1, 1)[0], 7);

  // An 8-bit mask format takes the colour code.
  ColorFormat r3g3b2 = Mask(8, 0xE0, 0x1C, 0x3, 0);
  Image q;
  ASSERT_EQ(BaseImage_CreateWithFormat(3, 2, &r3g3b2, &q.img), 0);
  BaseImage_FillRect(&q.img, 0, 0, 3, 2, 255, 0, 255, 0);
  EXPECT_EQ(q.Dot(2, 1)[0], 0xE3);
}

TEST(BaseImageDots, ReadWriteAcrossFormats) {
  Image im;
  ColorFormat f565 = Mask(16, 0xF800, 0x7E0, 0x1F, 0);
  ASSERT_EQ(BaseImage_CreateWithFormat(4, 4, &f565, &im.img), 0);
  EXPECT_EQ(BaseImage_SetDotRgba(&im.img, 1, 2, 255, 128, 0, 0), 0);
  int r, g, b, a;
  EXPECT_EQ(BaseImage_GetDotRgba(&im.img, 1, 2, &r, &g, &b, nullptr), 0);
  EXPECT_EQ(r, 255);
  // Green 128 is stored as 32 of 63 and widened by scaling, which gives 129 and not the 128 that
  // was written.
  EXPECT_EQ(g, 32 * 255 / 63);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(BaseImage_GetDotRgba(&im.img, -1, 0, &r, &g, &b, &a), -1);
  EXPECT_EQ(BaseImage_GetDotRgba(&im.img, 0, 4, &r, &g, &b, &a), -1);
  EXPECT_EQ(BaseImage_SetDotRgba(&im.img, 4, 0, 1, 1, 1, 1), -1);

  // R3G3B2 reads through its masks, not a palette.
  ColorFormat r3g3b2 = Mask(8, 0xE0, 0x1C, 0x3, 0);
  Image q;
  ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, &r3g3b2, &q.img), 0);
  q.img.data[0] = 0xE0;
  EXPECT_EQ(BaseImage_GetDotRgba(&q.img, 0, 0, &r, &g, &b, &a), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);

  // Float channels: 4 x 32-bit and 4 x half.
  for (int bits : {32, 16}) {
    // Four float channels of 32 or 16 bits each. 255 and 0 survive exactly as 1.0 and 0.0, but 51
    // / 255 has no exact binary form, hence the tolerance of one step below.
    ColorFormat ff;
    ColorFormat_Setup(&ff, 0, 0, 0, 0, 0, 4, bits, 1);
    Image fi;
    ASSERT_EQ(BaseImage_CreateWithFormat(2, 2, &ff, &fi.img), 0);
    EXPECT_EQ(BaseImage_SetDotRgba(&fi.img, 1, 1, 255, 0, 51, 128), 0);
    EXPECT_EQ(BaseImage_GetDotRgba(&fi.img, 1, 1, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_NEAR(b, 51, 1);
    EXPECT_NEAR(a, 128, 1);
  }

  // Palette image reads its entry.
  ColorFormat pal;
  std::memset(&pal, 0, sizeof(pal));
  ColorFormat_SetPalette8(&pal);
  // Entries are listed as blue, green, red and a fourth byte, which is read back as alpha.
  pal.palette[5] = {10, 20, 30, 40};
  Image p;
  ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, &pal, &p.img), 0);
  p.img.data[0] = 5;
  EXPECT_EQ(BaseImage_GetDotRgba(&p.img, 0, 0, &r, &g, &b, &a), 0);
  EXPECT_EQ(r, 30);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(a, 40);
}

TEST(BaseImageDots, ReadArgbIsBoundsCheckedAndUnscaled) {
  Image im;
  ColorFormat f565 = Mask(16, 0xF800, 0x7E0, 0x1F, 0);
  ASSERT_EQ(BaseImage_CreateWithFormat(2, 2, &f565, &im.img), 0);
  uint16_t white = 0xFFFF;
  std::memcpy(im.Dot(1, 1), &white, 2);
  // This read shifts the fields up without rescaling them: 31 << 3 is 0xF8 and 63 << 2 is 0xFC, so
  // white stays short of 0xFF. With no alpha mask the top byte is 0.
  EXPECT_EQ(BaseImage_ReadArgb(&im.img, 1, 1), 0x00F8FCF8u);
  // Outside the image the answer is 0, which a caller cannot tell from a dot that really holds 0.
  EXPECT_EQ(BaseImage_ReadArgb(&im.img, 2, 0), 0u);
  EXPECT_EQ(BaseImage_ReadArgb(&im.img, 0, -1), 0u);
  EXPECT_EQ(BaseImage_ReadArgb(&im.img, 100000, 100000), 0u);
  BASEIMAGE empty{};
  EXPECT_EQ(BaseImage_ReadArgb(&empty, 0, 0), 0u);
  Image a;
  ASSERT_EQ(BaseImage_CreateArgb8(1, 1, &a.img), 0);
  a.At32(0, 0) = 0x80102030u;
  EXPECT_EQ(BaseImage_ReadArgb(&a.img, 0, 0), 0x80102030u);
}

// A row read at once is the row of single dots, in every layout: the whole
// words of 8-bit RGB in 32 bits (with and without alpha, an XRGB with its
// top byte set among them) and the per-dot reads of the rest.
TEST(BaseImageDots, ReadArgbRowIsReadArgbOfEachDot) {
  ColorFormat argb, xrgb, rgb;
  ColorFormat_SetArgb8(&argb);
  ColorFormat_SetXrgb8(&xrgb);
  ColorFormat_SetRgb8(&rgb);
  const struct {
    const char* name;
    ColorFormat format;
  } cases[] = {
      {"ARGB8", argb},
      {"XRGB8", xrgb},
      {"32-bit, masks set up", Mask(32, 0xFF0000, 0xFF00, 0xFF, 0)},
      {"32-bit, alpha from its mask", Mask(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)},
      {"ABGR8", Mask(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u)},
      {"30-bit RGB", Mask(32, 0x3FF00000, 0xFFC00, 0x3FF, 0)},
      {"RGB565", Mask(16, 0xF800, 0x7E0, 0x1F, 0)},
      {"RGB8 (24-bit)", rgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image im;
    ASSERT_EQ(BaseImage_CreateWithFormat(7, 3, &c.format, &im.img), 0);
    const long long bytes = static_cast<long long>(im.img.pitch) * im.img.height;
    // Fills the padding too. As 89 is odd, 256 bytes in a row all differ (17, 106, 195, 28 and so
    // on), so a swapped channel or wrong offset shows up.
    for (long long i = 0; i < bytes; ++i) im.img.data[i] = static_cast<uint8_t>(i * 89 + 17);
    // One entry more than the image is wide; the last is a marker that a row read must leave
    // alone.
    std::vector<uint32_t> row(8, 0xDEADBEEFu);
    for (int y = 0; y < 3; ++y) {
      ASSERT_EQ(BaseImage_ReadArgbRow(&im.img, y, row.data()), 0);
      for (int x = 0; x < 7; ++x) EXPECT_EQ(row[x], BaseImage_ReadArgb(&im.img, x, y)) << x << "," << y;
      EXPECT_EQ(row[7], 0xDEADBEEFu) << "nothing past the row";
    }
    EXPECT_EQ(BaseImage_ReadArgbRow(&im.img, -1, row.data()), -1);
    EXPECT_EQ(BaseImage_ReadArgbRow(&im.img, 3, row.data()), -1);
  }
  BASEIMAGE empty{};
  uint32_t dot = 0;
  EXPECT_EQ(BaseImage_ReadArgbRow(&empty, 0, &dot), -1);
}

// A fill writes its dot into every dot of the rectangle and nothing beside
// it, for every dot size and for widths that are and are not powers of two.
TEST(BaseImageFill, EveryDotOfTheRectangleAndNoneBeside) {
  ColorFormat argb, rgb, half4, float4;
  ColorFormat_SetArgb8(&argb);
  ColorFormat_SetRgb8(&rgb);
  ColorFormat_Setup(&half4, 0, 0, 0, 0, 0, 4, 16, 1);
  ColorFormat_Setup(&float4, 0, 0, 0, 0, 0, 4, 32, 1);
  ColorFormat f565 = Mask(16, 0xF800, 0x7E0, 0x1F, 0);
  for (const ColorFormat* f : {&argb, &rgb, &f565, &half4, &float4}) {
    const int n = f->bytesPerDot;
    // Starting at column 2, even the widest fill ends at column 10, so untouched dots remain on
    // both sides as well as above and below.
    for (int width = 1; width <= 9; ++width) {
      SCOPED_TRACE(testing::Message() << n << " bytes a dot, " << width << " wide");
      Image im;
      ASSERT_EQ(BaseImage_CreateWithFormat(12, 4, f, &im.img), 0);
      BaseImage_ClearRect(&im.img, 0, 0, 12, 4);
      ASSERT_EQ(BaseImage_FillRect(&im.img, 2, 1, width, 2, 255, 128, 64, 255), 0);
      // The expected dot comes from filling a 1 x 1 image with the same colour, which spares the
      // test from spelling out the bytes of each format.
      Image one;
      ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, f, &one.img), 0);
      BaseImage_FillColor(&one.img, 255, 128, 64, 255);
      const std::vector<uint8_t> zero(static_cast<size_t>(n), 0);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 12; ++x) {
          const bool inside = y >= 1 && y < 3 && x >= 2 && x < 2 + width;
          EXPECT_EQ(std::memcmp(im.Dot(x, y), inside ? one.img.data : zero.data(), static_cast<size_t>(n)), 0)
              << x << "," << y;
        }
      }
    }
  }
}

TEST(BaseImageFlip, MirrorsRows) {
  ColorFormat rgb;
  ColorFormat_SetRgb8(&rgb);
  Image im;
  ASSERT_EQ(BaseImage_CreateWithFormat(3, 2, &rgb, &im.img), 0);
  // All three bytes of a dot carry the same letter, so ABC must become CBA by whole dots. The odd
  // width leaves B in the middle where it was.
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 3; ++k) im.Dot(x, 0)[k] = static_cast<uint8_t>('A' + x);
  std::memset(im.Dot(0, 1), 0, 9);
  EXPECT_EQ(BaseImage_FlipHorizontal(&im.img), 0);
  EXPECT_EQ(im.Dot(0, 0)[0], 'C');
  EXPECT_EQ(im.Dot(1, 0)[2], 'B');
  EXPECT_EQ(im.Dot(2, 0)[1], 'A');
  BASEIMAGE empty{};
  // A height without any data must be refused before a row is touched.
  empty.height = 3;
  EXPECT_EQ(BaseImage_FlipHorizontal(&empty), -1);
}

TEST(BaseImageSize, UncompressedAndBlockFormats) {
  // The size is computed from the record alone, so no dots are allocated here. Uncompressed, it is
  // pitch times height: 20 * 3.
  BASEIMAGE im{};
  ColorFormat_SetArgb8(&im.format);
  im.width = 5;
  im.height = 3;
  im.pitch = 20;
  EXPECT_EQ(BaseImage_GetDataSize(&im), 60);
  im.format.formatCode = COLORFORMAT_DXT1;
  im.width = im.height = 16;
  im.mipCount = 3;
  // A DXT1 block covers 4 x 4 dots in 8 bytes. The levels 16, 8 and 4 dots wide take 16, 4 and 1
  // blocks.
  EXPECT_EQ(BaseImage_GetDataSize(&im), 128 + 32 + 8);
  // Partial blocks count whole; tiny images hold at least one block.
  im.mipCount = 0;
  // Six dots need two blocks each way, so four in all; a mip count of 0 still counts the base
  // level.
  im.width = im.height = 6;
  EXPECT_EQ(BaseImage_GetDataSize(&im), 4 * 8);
  im.width = im.height = 2;
  EXPECT_EQ(BaseImage_GetDataSize(&im), 8);
  im.format.formatCode = COLORFORMAT_DXT5;
  EXPECT_EQ(BaseImage_GetDataSize(&im), 16);
  // Each level halves the true size and rounds its own blocks up: 9 x 4
  // gives 9 x 4, 4 x 2, 2 x 1 and 1 x 1, that is 3 + 1 + 1 + 1 blocks.
  im.width = 9;
  im.height = 4;
  im.mipCount = 4;
  EXPECT_EQ(BaseImage_GetDataSize(&im), (3 + 1 + 1 + 1) * 16);
  im.format.formatCode = 6;
  EXPECT_EQ(BaseImage_GetDataSize(&im), -1);
}

TEST(BaseImagePalette, HighestIndex) {
  ColorFormat pal;
  std::memset(&pal, 0, sizeof(pal));
  ColorFormat_SetPalette8(&pal);
  Image p;
  ASSERT_EQ(BaseImage_CreateWithFormat(4, 1, &pal, &p.img), 0);
  const uint8_t dots[4] = {3, 200, 17, 9};
  std::memcpy(p.img.data, dots, 4);
  // The answer is the highest index used in the dots, not the number of palette entries. An image
  // without a palette answers -1, which no index can equal.
  EXPECT_EQ(BaseImage_GetMaxPaletteIndex(&p.img), 200);
  p.img.data[1] = 255;
  EXPECT_EQ(BaseImage_GetMaxPaletteIndex(&p.img), 255);
  ColorFormat rgb;
  ColorFormat_SetRgb8(&rgb);
  Image r;
  ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, &rgb, &r.img), 0);
  EXPECT_EQ(BaseImage_GetMaxPaletteIndex(&r.img), -1);
}

TEST(BaseImagePremultiply, Argb8AndConvertedFormats) {
  Image im;
  ASSERT_EQ(BaseImage_CreateArgb8(1, 1, &im.img), 0);
  im.At32(0, 0) = (128u << 24) | (255u << 16) | (100u << 8) | 200u;
  EXPECT_EQ(BaseImage_PremultiplyAlpha(&im.img), 0);
  // Each colour is multiplied by 128 / 255: 255 gives 128, 100 gives 50 and 200 gives 100, while
  // alpha itself stays.
  EXPECT_EQ(im.At32(0, 0), (128u << 24) | (128u << 16) | (50u << 8) | 100u);

  // Without alpha: untouched.
  ColorFormat f565 = Mask(16, 0xF800, 0x7E0, 0x1F, 0);
  Image n;
  ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, &f565, &n.img), 0);
  n.img.data[0] = 0xFF;
  n.img.data[1] = 0xFF;
  EXPECT_EQ(BaseImage_PremultiplyAlpha(&n.img), 0);
  EXPECT_EQ(n.img.format.colorBitDepth, 16);
  EXPECT_EQ(n.img.data[0], 0xFF);

  // 4:4:4:4 becomes premultiplied ARGB8.
  ColorFormat f4444 = Mask(16, 0xF00, 0xF0, 0xF, 0xF000);
  Image c;
  ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, &f4444, &c.img), 0);
  const uint16_t dot = 0x8F8F;  // alpha 8 (136), red 15, green 8, blue 15
  std::memcpy(c.img.data, &dot, 2);
  // The conversion changes the image's format and pitch in place, so values read from the record
  // beforehand no longer hold. Green 8 widens to 136, and 136 * 136 / 255 gives 72.
  EXPECT_EQ(BaseImage_PremultiplyAlpha(&c.img), 0);
  EXPECT_EQ(c.img.format.alphaMask, 0xFF000000u);
  EXPECT_EQ(c.img.pitch, 4);
  EXPECT_EQ(c.At32(0, 0), (136u << 24) | (136u << 16) | (72u << 8) | 136u);
}

TEST(BaseImageDib, PaletteAndRgbForms) {
  ColorFormat pal;
  std::memset(&pal, 0, sizeof(pal));
  ColorFormat_SetPalette8(&pal);
  pal.palette[1] = {1, 2, 3, 0};
  Image p;
  ASSERT_EQ(BaseImage_CreateWithFormat(5, 2, &pal, &p.img), 0);
  DibBitmapInfo info;
  void* bits = nullptr;
  // The result tells who owns the bits. 0 means they are the image's own memory and must not be
  // freed; 1 means a new buffer that the caller releases with Memory_Free.
  EXPECT_EQ(BaseImage_ToDibBits(&p.img, &info, &bits, 0, 0), 0);
  EXPECT_EQ(bits, p.img.data);
  EXPECT_EQ(info.header.bitCount, 8);
  // A negative height marks a DIB whose first row is the top one, matching the image's row order.
  EXPECT_EQ(info.header.height, -2);
  EXPECT_EQ(info.colors[1], 0x00030201u);

  // A view of a wider image has longer rows: the bits are repacked.
  Image wide;
  ASSERT_EQ(BaseImage_CreateWithFormat(12, 2, &pal, &wide.img), 0);
  std::memset(wide.img.data, 9, 24);
  BASEIMAGE view;
  ASSERT_EQ(BaseImage_DeriveRect(&wide.img, 1, 0, 6, 2, &view), 0);
  EXPECT_EQ(BaseImage_ToDibBits(&view, &info, &bits, 0, 0), 1);
  const uint8_t* pb = static_cast<const uint8_t*>(bits);
  // The view is 5 dots wide, so its packed rows take 8 bytes instead of the parent's 12. Byte 12
  // is the last dot of the second row and byte 13 is zeroed padding.
  EXPECT_EQ(pb[8 + 4], 9);
  EXPECT_EQ(pb[8 + 5], 0);
  Memory_Free(bits);

  Image a;
  ASSERT_EQ(BaseImage_CreateArgb8(2, 1, &a.img), 0);
  a.At32(0, 0) = 0x80112233u;
  a.At32(1, 0) = 0xFF445566u;
  // 32-bit dots are rewritten as 24-bit blue, green, red and the alpha is dropped, which needs a
  // new buffer.
  EXPECT_EQ(BaseImage_ToDibBits(&a.img, &info, &bits, 0, 0), 1);
  EXPECT_EQ(info.header.bitCount, 24);
  const uint8_t* b = static_cast<const uint8_t*>(bits);
  const uint8_t want[6] = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44};
  EXPECT_EQ(std::memcmp(b, want, 6), 0);
  Memory_Free(bits);

  ColorFormat rgb;
  ColorFormat_SetRgb8(&rgb);
  Image r;
  ASSERT_EQ(BaseImage_CreateWithFormat(4, 2, &rgb, &r.img), 0);
  // Four dots of 3 bytes fill 12 bytes exactly, already a valid DIB row, so the image's memory is
  // used directly.
  EXPECT_EQ(BaseImage_ToDibBits(&r.img, &info, &bits, 0, 0), 0);
  EXPECT_EQ(bits, r.img.data);
}

}  // namespace
}  // namespace DaDor
