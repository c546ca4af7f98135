// The TIFF reader: strips made with libtiff, and a hand-made file without a
// RowsPerStrip field.
#include "lib/image/read_tiff.h"

#include <tiffio.h>

#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

class ReadTiff : public ScratchDir {};

TEST_F(ReadTiff, MultiStripRgb) {
  const std::string path = Native("strips.tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  const uint32_t w = 5, h = 10;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row(w * 3);
    for (uint32_t x = 0; x < w; ++x) {
      row[x * 3] = uint8_t(x * 10);
      row[x * 3 + 1] = uint8_t(y * 10);
      row[x * 3 + 2] = 7;
    }
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
  }
  TIFFClose(t);
  EXPECT_EQ(Get("strips.tif").size() > 150, true);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tiff, Get("strips.tif"), &im.img), 0);
  EXPECT_EQ(im.img.pitch, 20);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(im.Rgba(x, y), (std::vector<int>{x * 10, y * 10, 7, 255})) << x << "," << y;
}

// Little-endian grey TIFF, 3 x 5, one strip, no RowsPerStrip entry.
Bytes TiffWithoutRowsPerStrip() {
  Writer w;
  w.str("II").u16(42).u32(8);
  const uint32_t dataAt = 8 + 2 + 7 * 12 + 4;
  w.u16(7);
  w.u16(256).u16(3).u32(1).u32(3);       // width
  w.u16(257).u16(3).u32(1).u32(5);       // length
  w.u16(258).u16(3).u32(1).u32(8);       // bits per sample
  w.u16(259).u16(3).u32(1).u32(1);       // no compression
  w.u16(262).u16(3).u32(1).u32(1);       // black is zero
  w.u16(273).u16(4).u32(1).u32(dataAt);  // strip offset
  w.u16(279).u16(4).u32(1).u32(15);      // strip byte count
  w.u32(0);
  for (int i = 0; i < 15; ++i) w.u8(i * 10);
  return w.b;
}

TEST_F(ReadTiff, NoRowsPerStripReadsOneStripOfTheHeight) {
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tiff, TiffWithoutRowsPerStrip(), &im.img), 0);
  EXPECT_EQ(im.img.height, 5);
  EXPECT_EQ(im.Rgba(0, 0), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(im.Rgba(2, 4), (std::vector<int>{140, 140, 140, 255}));
}

TEST_F(ReadTiff, Refusals) {
  Bytes im = TiffWithoutRowsPerStrip();
  im[1] = 'M';  // "IM"
  Bytes cut = TiffWithoutRowsPerStrip();
  cut.resize(40);
  for (const Bytes& b : {im, cut, Bytes{'M', 'M', 0, 42}}) {
    Image out;
    EXPECT_NE(RunReader(ImageReader_Tiff, b, &out.img), 0);
  }
}

}  // namespace
}  // namespace DaDor
