// The PNG reader over pictures made here with libpng.
#include "lib/image/read_png.h"

#include <png.h>

#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

// The defaults describe a plain 4 x 4 RGB picture, so a test sets just the fields it is about. A
// palette picture takes its transparency from trnsAlpha; RGB and grey ones take a single key
// colour, which is written only when trnsColor is set.
struct PngSpec {
  int width = 4, height = 4, bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette;
  std::vector<uint8_t> trnsAlpha;  // palette tRNS
  bool trnsColor = false;
  png_color_16 key{};
};

// The io pointer is the Bytes object handed to png_set_write_fn, so each block libpng emits is
// added to the end of that vector.
void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Passed instead of null, because libpng would then use its own flush, which takes the io pointer
// for a FILE.
void NoFlush(png_structp) {}

// `rows` holds the samples as libpng takes them (big-endian for 16 bits).
Bytes MakePng(const PngSpec& s, const std::vector<Bytes>& rows) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error callback is given, so libpng reports a failure by jumping back here. The test is
  // marked as failed and the caller gets an empty file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng write failed";
    return {};
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette goes in before its alpha values, and both before png_write_info, which writes the
  // chunks that must stand ahead of the image data.
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trnsAlpha.empty()) png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
  if (s.trnsColor) png_set_tRNS(png, info, nullptr, 0, &s.key);
  png_write_info(png, info);
  std::vector<png_bytep> ptrs;
  // libpng wants pointers to non-const rows although it only reads them here. They point into the
  // caller's vectors, which outlive the write.
  for (const Bytes& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
  // Takes whole rows even for an interlaced picture and makes all the Adam7 passes itself.
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// 9 x 7 is no multiple of the 8 x 8 Adam7 pattern, so the passes end in partial blocks. The
// largest samples, 8 * 20 = 160 and 6 * 30 = 180, still fit a byte.
TEST(ReadPng, InterlacedRgb) {
  PngSpec s;
  s.width = 9;
  s.height = 7;
  s.interlace = PNG_INTERLACE_ADAM7;
  std::vector<Bytes> rows;
  for (int y = 0; y < s.height; ++y) {
    Bytes r;
    for (int x = 0; x < s.width; ++x) r.insert(r.end(), {uint8_t(x * 20), uint8_t(y * 30), uint8_t(x + y)});
    rows.push_back(r);
  }
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, rows), &im.img), 0);
  EXPECT_EQ(im.img.format.bytesPerDot, 3);
  EXPECT_EQ(im.img.pitch, 27);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) ASSERT_EQ(im.Rgb(x, y), (std::vector<int>{x * 20, y * 30, x + y})) << x << y;
}

TEST(ReadPng, SixteenBitRgbWithTrnsKeyIsComparedAtFullDepth) {
  PngSpec s;
  s.width = 3;
  s.height = 1;
  s.bitDepth = 16;
  s.trnsColor = true;
  s.key.red = 0x1234;
  s.key.green = 0x5678;
  s.key.blue = 0x9ABC;
  // The key itself, a dot that differs only in the low bytes, another colour.
  std::vector<Bytes> rows = {
      {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x00, 0x56, 0x00, 0x9A, 0x00, 0xFF, 0xFF, 0, 0, 0, 0}};
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, rows), &im.img), 0);
  EXPECT_EQ(im.img.format.alphaMask, 0xFF000000u);
  EXPECT_EQ(im.Rgba(0, 0), (std::vector<int>{0x12, 0x56, 0x9A, 0}));
  // The first two dots both come down to (0x12, 0x56, 0x9A) in 8 bits. Comparing with the key
  // after that reduction would make this one transparent too; only 0x1200 against 0x1234 tells
  // them apart.
  EXPECT_EQ(im.Rgba(1, 0), (std::vector<int>{0x12, 0x56, 0x9A, 255}));
  EXPECT_EQ(im.Rgba(2, 0), (std::vector<int>{0xFF, 0, 0, 255}));
}

TEST(ReadPng, EightBitRgbWithTrnsKey) {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  s.trnsColor = true;
  s.key.red = 10;
  s.key.green = 20;
  s.key.blue = 30;
  Image im;
  // The second dot misses the key by one in blue alone, so all three channels have to match before
  // a dot turns transparent.
  ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, {{10, 20, 30, 10, 20, 31}}), &im.img), 0);
  EXPECT_EQ(im.Rgba(0, 0)[3], 0);
  EXPECT_EQ(im.Rgba(1, 0)[3], 255);
}

TEST(ReadPng, PaletteWithShortTrns) {
  PngSpec s;
  s.width = 4;
  s.height = 1;
  s.bitDepth = 4;
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 16; ++i) s.palette.push_back(png_color{uint8_t(i * 16), uint8_t(i), uint8_t(255 - i)});
  s.trnsAlpha = {0, 64, 128};
  Image im;
  // Two dots share a byte, high half first: 0x01 gives indices 0 and 1, 0x2F gives 2 and 15. The
  // reader spreads them to one byte each.
  ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, {{0x01, 0x2F}}), &im.img), 0);
  EXPECT_EQ(im.img.format.bytesPerDot, 1);
  EXPECT_EQ(im.img.format.alphaMask, 0xFF000000u);
  EXPECT_EQ(*im.Dot(0, 0), 0);
  EXPECT_EQ(*im.Dot(1, 0), 1);
  EXPECT_EQ(*im.Dot(3, 0), 15);
  EXPECT_EQ(im.img.format.palette[1].alpha, 64);
  EXPECT_EQ(im.img.format.palette[2].alpha, 128);
  // The tRNS chunk covers entries 0 to 2 only; the entries behind it count as opaque.
  EXPECT_EQ(im.img.format.palette[3].alpha, 255);
  EXPECT_EQ(im.img.format.palette[15].alpha, 255);
  EXPECT_EQ(im.img.format.palette[15].red, 240);
  EXPECT_EQ(im.img.format.palette[15].blue, 240);
}

TEST(ReadPng, GreyLayouts) {
  {
    PngSpec s;
    s.width = 8;
    s.height = 1;
    s.bitDepth = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    Image im;
    // 0x81 is 10000001 in binary with the leftmost dot in the top bit, so dots 0 and 7 are set. A
    // set bit becomes full white, 255, not 1.
    ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, {{0x81}}), &im.img), 0);
    EXPECT_EQ(*im.Dot(0, 0), 255);
    EXPECT_EQ(*im.Dot(1, 0), 0);
    EXPECT_EQ(*im.Dot(7, 0), 255);
    EXPECT_EQ(im.Rgb(0, 0), (std::vector<int>{255, 255, 255}));
  }
  {
    PngSpec s;
    s.width = 2;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    Image im;
    // Two grey and alpha pairs, (50, 60) and (70, 80). Each grows to four bytes with the grey
    // repeated in the colours, hence a pitch of 8.
    ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, {{50, 60, 70, 80}}), &im.img), 0);
    EXPECT_EQ(im.img.pitch, 8);
    EXPECT_EQ(im.Rgba(1, 0), (std::vector<int>{70, 70, 70, 80}));
  }
  {
    // Grey with a tRNS key: ARGB8 with alpha 0 on the key.
    PngSpec s;
    s.width = 2;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.trnsColor = true;
    s.key.gray = 9;
    Image im;
    ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, {{9, 10}}), &im.img), 0);
    EXPECT_EQ(im.Rgba(0, 0), (std::vector<int>{9, 9, 9, 0}));
    EXPECT_EQ(im.Rgba(1, 0), (std::vector<int>{10, 10, 10, 255}));
  }
}

TEST(ReadPng, SixteenBitRgbaBecomesArgb8) {
  PngSpec s;
  s.width = 1;
  s.height = 1;
  s.bitDepth = 16;
  s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  Image im;
  // The high byte of each big-endian sample is kept and the low one dropped. Scaling 0xAA01 down
  // with rounding would give 0xA9 instead of 0xAA.
  ASSERT_EQ(RunReader(ImageReader_Png, MakePng(s, {{0xAA, 1, 0xBB, 2, 0xCC, 3, 0x80, 4}}), &im.img), 0);
  EXPECT_EQ(im.img.pitch, 4);
  EXPECT_EQ(im.Rgba(0, 0), (std::vector<int>{0xAA, 0xBB, 0xCC, 0x80}));
}

TEST(ReadPng, DamagedStreamsAreRefused) {
  PngSpec s;
  // Four rows of 12 bytes, which is 4 dots of 3 samples, to match the default PngSpec.
  const Bytes good = MakePng(s, std::vector<Bytes>(4, Bytes(12, 7)));
  Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes crc = good;
  // The signature takes 8 bytes, the IHDR chunk 25 and the next chunk's length 4, so bytes 37 to
  // 40 hold the type IDAT. Flipping its last letter spoils the type and no longer agrees with the
  // chunk's CRC.
  crc[40] ^= 0xFF;
  for (const Bytes& b : {cut, crc, Bytes(good.begin(), good.begin() + 8)}) {
    Image im;
    EXPECT_NE(RunReader(ImageReader_Png, b, &im.img), 0);
    EXPECT_EQ(im.img.data, nullptr);
  }
}

}  // namespace
}  // namespace DaDor
