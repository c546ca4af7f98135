// The JPEG reader over pictures made here with libjpeg.
#include "lib/image/read_jpeg.h"

#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

// A flat picture of `components` samples a dot in the given colour space.
Bytes MakeJpeg(int width, int height, int components, J_COLOR_SPACE space, const std::vector<uint8_t>& dot,
               int quality = 95) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it. The standard one ends the process on a fatal error, so no return code is checked
  // here.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null pointer and size 0, libjpeg allocates the buffer itself and may replace it as it
  // grows, so mem and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  // Must follow jpeg_set_defaults, which sets the file's colour space afresh. The four samples are
  // stored as given, not turned into YCCK.
  if (space == JCS_CMYK) jpeg_set_colorspace(&c, JCS_CMYK);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), dot.begin(), dot.end());
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  // jpeg_destroy_compress leaves the memory destination's buffer to the caller, so it is freed
  // here, after the copy.
  free(mem);
  return out;
}

void ExpectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

TEST(ReadJpeg, RgbComesOutBlueFirst) {
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Jpeg, MakeJpeg(16, 8, 3, JCS_RGB, {200, 100, 30}), &im.img), 0);
  EXPECT_EQ(im.img.width, 16);
  EXPECT_EQ(im.img.pitch, 48);
  EXPECT_EQ(im.img.format.bytesPerDot, 3);
  ExpectNear(im.Rgb(5, 5), {200, 100, 30}, 3);
  EXPECT_NEAR(im.Dot(5, 5)[0], 30, 3);  // blue byte first
}

TEST(ReadJpeg, GreyIsAGreyPaletteImage) {
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Jpeg, MakeJpeg(8, 8, 1, JCS_GRAYSCALE, {77}), &im.img), 0);
  EXPECT_EQ(im.img.format.bytesPerDot, 1);
  EXPECT_NEAR(*im.Dot(3, 3), 77, 1);
  EXPECT_EQ(im.img.format.palette[200].red, 200);
}

// K works as a brightness here: 255 leaves the colour alone, and 128 scales (200, 100, 50) to
// (100, 50, 25). Quality 100 keeps the loss within the tolerance of 2.
TEST(ReadJpeg, CmykMultipliesByK) {
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Jpeg, MakeJpeg(8, 8, 4, JCS_CMYK, {200, 100, 50, 255}, 100), &im.img), 0);
  EXPECT_EQ(im.img.format.bytesPerDot, 3);
  ExpectNear(im.Rgb(2, 2), {200, 100, 50}, 2);
  Image half;
  ASSERT_EQ(RunReader(ImageReader_Jpeg, MakeJpeg(8, 8, 4, JCS_CMYK, {200, 100, 50, 128}, 100), &half.img), 0);
  ExpectNear(half.Rgb(2, 2), {200 * 128 / 255, 100 * 128 / 255, 50 * 128 / 255}, 2);
}

TEST(ReadJpeg, CutShortAfterTheHeaderStillDecodes) {
  const Bytes full = MakeJpeg(64, 64, 3, JCS_RGB, {10, 20, 30});
  // Cut inside the entropy-coded data, behind the start-of-scan marker.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < full.size(); ++i)
    if (full[i] == 0xFF && full[i + 1] == 0xDA) sos = i;
  ASSERT_GT(sos, 0u);
  // The start-of-scan segment takes 14 bytes for three components, so 20 bytes leave 6 bytes of
  // coded data: enough to begin decoding, far too few for 64 rows.
  Bytes cut(full.begin(), full.begin() + static_cast<long>(sos + 20));
  Image im;
  EXPECT_EQ(RunReader(ImageReader_Jpeg, cut, &im.img), 0);
  EXPECT_EQ(im.img.height, 64);
}

TEST(ReadJpeg, NotJpegIsRefused) {
  // In turn: a wrong second byte, a start marker with nothing behind it, half a marker, and the
  // first bytes of a PNG. A refusal must also leave no dots in the output.
  for (const Bytes& b : {Bytes{0xFF, 0x00, 0x12, 0x34, 0x56}, Bytes{0xFF, 0xD8}, Bytes{0xFF}, Bytes{0x89, 'P'}}) {
    Image im;
    EXPECT_NE(RunReader(ImageReader_Jpeg, b, &im.img), 0);
    EXPECT_EQ(im.img.data, nullptr);
  }
}

}  // namespace
}  // namespace DaDor
