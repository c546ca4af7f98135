// The BMP reader: hand-made files of every layout it accepts, and the files
// it must refuse without reading or writing outside its blocks.
#include "lib/image/read_bmp.h"

#include <algorithm>

#include "lib/image/image_save.h"
#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

// 3 x 2, 24-bit: row 0 (top) red, green, blue; row 1 white, black, grey.
Bytes Rows24(bool topDown) {
  Bytes top = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};  // 9 bytes + 3 padding
  Bytes bottom = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
  const Bytes& first = topDown ? top : bottom;
  const Bytes& second = topDown ? bottom : top;
  Bytes out(first.size() + second.size());
  std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), out.begin()));
  return out;
}

TEST(ReadBmp, BottomUpAndTopDownGiveTheSameImage) {
  Image up, down;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(3, 2, 24, 0, {}, Rows24(false)), &up.img), 0);
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(3, -2, 24, 0, {}, Rows24(true)), &down.img), 0);
  for (Image* im : {&up, &down}) {
    EXPECT_EQ(im->img.width, 3);
    EXPECT_EQ(im->img.height, 2);
    EXPECT_EQ(im->img.pitch, 12);
    EXPECT_EQ(im->img.format.bytesPerDot, 3);
    EXPECT_EQ(im->Rgb(0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(im->Rgb(2, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(im->Rgb(2, 1), (std::vector<int>{128, 128, 128}));
  }
}

TEST(ReadBmp, LaterHeadersTakeThePaletteBehindTheirOwnSize) {
  // 8-bit with a 124-byte header whose tail is filled with 0x77: the
  // palette is behind the whole header, not at header byte 40.
  const Bytes pal = Palette({0x102030, 0xA0B0C0, 0xFF0000});
  Bytes extra = pal;
  extra.resize(256 * 4, 0);
  const Bytes dots = {2, 1, 0, 0};  // one row, width 3 + padding
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(3, 1, 8, 0, extra, dots, 124, 0x77), &im.img), 0);
  EXPECT_EQ(im.img.format.maxPaletteIndex, 255);
  EXPECT_EQ(im.Rgba(0, 0)[0], 255);
  EXPECT_EQ(im.Rgba(1, 0), (std::vector<int>{0xA0, 0xB0, 0xC0, 0}));
  EXPECT_EQ(im.Rgba(2, 0), (std::vector<int>{0x10, 0x20, 0x30, 0}));
  // 24 bits with the same header reads as well.
  Image rgb;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(3, 2, 24, 0, {}, Rows24(false), 108, 0x55), &rgb.img), 0);
  EXPECT_EQ(rgb.Rgb(1, 0), (std::vector<int>{0, 255, 0}));
}

TEST(ReadBmp, ThirtyTwoBitZeroAlphaIsOpaqueOtherwiseKept) {
  Bytes zero = {1, 2, 3, 0, 4, 5, 6, 0};
  Image a;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(2, 1, 32, 0, {}, zero), &a.img), 0);
  EXPECT_EQ(a.img.format.alphaMask, 0xFF000000u);
  EXPECT_EQ(a.Rgba(0, 0), (std::vector<int>{3, 2, 1, 255}));
  EXPECT_EQ(a.Rgba(1, 0), (std::vector<int>{6, 5, 4, 255}));
  Bytes some = {1, 2, 3, 0, 4, 5, 6, 0x80};
  Image b;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(2, 1, 32, 0, {}, some), &b.img), 0);
  EXPECT_EQ(b.Rgba(0, 0)[3], 0);
  EXPECT_EQ(b.Rgba(1, 0)[3], 0x80);
}

TEST(ReadBmp, Rle8WithDeltaEndOfLineAndLiterals) {
  // 6 x 3 bottom-up. Bottom row: run of 2 x 5, literal 1 2 3 (padded), EOL.
  // Middle row: delta (3, 1) lands on the top row at x = 3: run 2 x 9. EOB.
  const Bytes rle = {2, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 3, 1, 2, 9, 0, 1};
  Bytes pal = Palette({});
  pal.resize(1024, 0);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(6, 3, 8, 1, pal, rle), &im.img), 0);
  EXPECT_EQ(im.img.pitch, 8);
  const uint8_t expected[3][6] = {{0, 0, 0, 9, 9, 0}, {0, 0, 0, 0, 0, 0}, {5, 5, 1, 2, 3, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(*im.Dot(x, y), expected[y][x]) << x << "," << y;
}

TEST(ReadBmp, Rle4RowsAreNotSkewed) {
  // 5 x 2 bottom-up: bottom row run of 5 alternating 1/2, EOL; top row
  // literal of 5 nibbles 3 4 5 6 7 (3 bytes, padded to 4), EOB.
  const Bytes rle = {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1};
  Bytes pal = Palette({});
  pal.resize(64, 0);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(5, 2, 4, 2, pal, rle), &im.img), 0);
  EXPECT_EQ(im.img.pitch, 8);  // one byte a dot, rows rounded to 4
  const uint8_t expected[2][5] = {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(*im.Dot(x, y), expected[y][x]) << x << "," << y;
}

TEST(ReadBmp, Rle4DeltaOnTopDownFile) {
  // Top-down 4 x 3: delta (1, 2) to the last row, run of 2 x 0xF, EOB.
  const Bytes rle = {0, 2, 1, 2, 2, 0xFF, 0, 1};
  Bytes pal = Palette({});
  pal.resize(64, 0);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(4, -3, 4, 2, pal, rle), &im.img), 0);
  EXPECT_EQ(*im.Dot(1, 2), 15);
  EXPECT_EQ(*im.Dot(2, 2), 15);
  EXPECT_EQ(*im.Dot(0, 0), 0);
}

TEST(ReadBmp, OneBitExpandsToBytes) {
  const Bytes pal = Palette({0x000000, 0xFFFFFF});
  const Bytes dots = {0xA0, 0, 0, 0};  // 1 0 1 0
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(4, 1, 1, 0, pal, dots), &im.img), 0);
  EXPECT_EQ(im.img.format.bytesPerDot, 1);
  EXPECT_EQ(im.img.format.maxPaletteIndex, 15);
  EXPECT_EQ(*im.Dot(0, 0), 1);
  EXPECT_EQ(*im.Dot(1, 0), 0);
  EXPECT_EQ(*im.Dot(2, 0), 1);
  EXPECT_EQ(im.Rgba(0, 0)[0], 255);
}

TEST(ReadBmp, BitFieldsBuildTheFormatFromTheMasks) {
  struct Case {
    int bits;
    uint32_t r, g, b;
    Bytes dot;
    std::vector<int> rgb;
  };
  const Case cases[] = {
      {32, 0xFF0000, 0xFF00, 0xFF, {0x30, 0x20, 0x10, 0x00}, {0x10, 0x20, 0x30}},        // XRGB
      {32, 0xFF000000, 0xFF0000, 0xFF00, {0x00, 0x30, 0x20, 0x10}, {0x10, 0x20, 0x30}},  // RGBX
      {16, 0xF800, 0x7E0, 0x1F, {0x1F, 0x00, 0, 0}, {0, 0, 255}},                        // 5:6:5 blue
      {16, 0x7C00, 0x3E0, 0x1F, {0x00, 0x7C, 0, 0}, {255, 0, 0}},                        // 5:5:5 red
  };
  for (const Case& c : cases) {
    Writer masks;
    masks.u32(c.r).u32(c.g).u32(c.b);
    Image im;
    ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(1, 1, c.bits, 3, masks.b, c.dot), &im.img), 0) << c.bits;
    const auto v = im.Rgba(0, 0);
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2]}), c.rgb) << std::hex << c.r;
    EXPECT_EQ(im.img.format.alphaWidth, 0);
  }
}

TEST(ReadBmp, SixteenBitPlainIsX1R5G5B5) {
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(2, 1, 16, 0, {}, {0xE0, 0x03, 0x1F, 0x00}), &im.img), 0);
  EXPECT_EQ(im.img.format.redMask, 0x7C00u);
  EXPECT_EQ(im.Rgba(0, 0)[1], 255);
  EXPECT_EQ(im.Rgba(1, 0)[2], 255);
}

TEST(ReadBmp, BrokenFilesAreRefused) {
  Bytes pal = Palette({});
  pal.resize(1024, 0);
  Bytes pastEnd = MakeBmp(3, 2, 24, 0, {}, Rows24(false));
  pastEnd[10] = 0xFF;  // data offset far beyond the end
  pastEnd[11] = 0xFF;
  Bytes shortRows = MakeBmp(3, 2, 24, 0, {}, Rows24(false));
  shortRows.resize(shortRows.size() - 1);
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"data offset past the end", pastEnd},
      {"rows shorter than pitch x height", shortRows},
      {"width x height beyond any buffer", MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, Rows24(false))},
      {"zero width", MakeBmp(0, 2, 24, 0, {}, Rows24(false))},
      {"RLE8 run past the row", MakeBmp(4, 1, 8, 1, pal, {9, 1, 0, 1})},
      {"RLE8 literal past the row", MakeBmp(2, 1, 8, 1, pal, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1})},
      {"RLE8 delta out of the image", MakeBmp(4, 2, 8, 1, pal, {0, 2, 0, 5, 1, 1, 0, 1})},
      {"RLE8 rows beyond the height", MakeBmp(4, 1, 8, 1, pal, {0, 0, 0, 0, 1, 1, 0, 1})},
      {"RLE4 run past the row", MakeBmp(3, 1, 4, 2, Bytes(64, 0), {7, 0x11, 0, 1})},
      {"bit fields with overlapping masks",
       MakeBmp(1, 1, 32, 3, Writer().u32(0xFF).u32(0xFF).u32(0xFF00).b, {1, 2, 3, 4})},
      {"bit fields with no blue", MakeBmp(1, 1, 16, 3, Writer().u32(0xF800).u32(0x7E0).u32(0).b, {1, 2, 0, 0})},
      {"embedded PNG", MakeBmp(1, 1, 24, 5, {}, {1, 2, 3, 4})},
      {"not BM", Bytes{'B', 'A', 0, 0}},
  };
  for (const Case& c : cases) {
    Image im;
    EXPECT_NE(RunReader(ImageReader_Bmp, c.file, &im.img), 0) << c.what;
    EXPECT_EQ(im.img.data, nullptr) << c.what;
  }
}

class ReadBmpEmbedded : public ScratchDir {};

TEST_F(ReadBmpEmbedded, JpegAndPngDataGoThroughTheirReaders) {
  // A 3 x 2 picture saved by our PNG and JPEG writers (libpng, libjpeg),
  // then wrapped in a bitmap header with compression 5 (PNG) or 4 (JPEG).
  Image src;
  ASSERT_EQ(BaseImage_CreateArgb8(3, 2, &src.img), 0);
  const int dots[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{255, 255, 255}, {0, 0, 0}, {90, 60, 30}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) BaseImage_SetDotRgba(&src.img, x, y, dots[y][x][0], dots[y][x][1], dots[y][x][2], 255);
  ASSERT_EQ(BaseImage_SavePng(W("e.png").c_str(), &src.img, 6), 0);
  ASSERT_EQ(BaseImage_SaveJpeg(W("e.jpg").c_str(), &src.img, 100, 0), 0);

  Image png;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(3, 2, 0, 5, {}, Get("e.png")), &png.img), 0);
  ASSERT_EQ(png.img.width, 3);
  ASSERT_EQ(png.img.height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(png.Rgb(x, y), (std::vector<int>{dots[y][x][0], dots[y][x][1], dots[y][x][2]})) << x << "," << y;

  Image jpeg;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(3, 2, 0, 4, {}, Get("e.jpg")), &jpeg.img), 0);
  ASSERT_EQ(jpeg.img.width, 3);
  ASSERT_EQ(jpeg.img.height, 2);
  EXPECT_EQ(jpeg.img.format.bytesPerDot, 3);

  // The JPEG data under the PNG code (and the other way round) is refused.
  Image wrong;
  EXPECT_NE(RunReader(ImageReader_Bmp, MakeBmp(3, 2, 0, 5, {}, Get("e.jpg")), &wrong.img), 0);
  EXPECT_EQ(wrong.img.data, nullptr);
  Image cut;
  Bytes half = Get("e.png");
  half.resize(half.size() / 2);
  EXPECT_NE(RunReader(ImageReader_Bmp, MakeBmp(3, 2, 0, 5, {}, half), &cut.img), 0);
}

TEST(ReadBmp, RleWithoutEndKeepsWhatWasDecoded) {
  Bytes pal = Palette({});
  pal.resize(1024, 0);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bmp, MakeBmp(4, 1, 8, 1, pal, {3, 7}), &im.img), 0);
  EXPECT_EQ(*im.Dot(2, 0), 7);
  EXPECT_EQ(*im.Dot(3, 0), 0);
}

}  // namespace
}  // namespace DaDor
