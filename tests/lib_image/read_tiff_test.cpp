// The TIFF reader: strips made with libtiff, and a hand-made file without a
// RowsPerStrip field.
#include "lib/image/read_tiff.h"

#include <tiffio.h>

#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

// libtiff writes its pictures to files by path, so these tests need the scratch folder; the
// finished file is read back into memory for the reader.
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
  // Ten rows at 4 to a strip give strips of 4, 4 and 2 rows, so the last one is short.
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
  // Closing writes out the remaining strip data and the directory, so the file can be read only
  // after this.
  TIFFClose(t);
  // The dots alone take 5 * 10 * 3 = 150 bytes, and the header and directory come on top.
  EXPECT_EQ(Get("strips.tif").size() > 150, true);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tiff, Get("strips.tif"), &im.img), 0);
  // Three samples in the file become four bytes a dot, 5 * 4 = 20, with alpha filled in as 255.
  EXPECT_EQ(im.img.pitch, 20);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(im.Rgba(x, y), (std::vector<int>{x * 10, y * 10, 7, 255})) << x << "," << y;
}

// A pattern dot that differs in every channel from its neighbours.
std::vector<int> PatternDot(uint32_t x, uint32_t y) {
  // Dot (0, 0) is (0, 3, 0), (1, 0) is (37, 3, 1) and (0, 1) is (1, 14, 5), so a tile or row put
  // in the wrong place shows up.
  return {int((x * 37 + y) & 0xFF), int((y * 11 + 3) & 0xFF), int((x + y * 5) & 0xFF)};
}

TEST_F(ReadTiff, TiledPicturesReadEveryTileIncludingThePartialOnes) {
  // 40 x 21 in 16 x 16 tiles: three columns and two rows of tiles, the last
  // column and row only partly filled.
  const std::string path = Native("tiles.tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  const uint32_t w = 40, h = 21, tw = 16, th = 16;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, tw);
  TIFFSetField(t, TIFFTAG_TILELENGTH, th);
  // Setting the tile size is what makes the file tiled; TIFFWriteTile refuses a file laid out in
  // strips.
  ASSERT_TRUE(TIFFIsTiled(t));
  std::vector<uint8_t> tile(tw * th * 3);
  for (uint32_t ty = 0; ty < h; ty += th) {
    for (uint32_t tx = 0; tx < w; tx += tw) {
      // libtiff takes whole tiles, so the part beyond the picture is filled as well. In the last
      // column, which starts at 32, only x 32 to 39 belongs to the picture, and the reader has to
      // drop the rest.
      for (uint32_t y = 0; y < th; ++y)
        for (uint32_t x = 0; x < tw; ++x) {
          const std::vector<int> d = PatternDot(tx + x, ty + y);
          for (int c = 0; c < 3; ++c) tile[(y * tw + x) * 3 + c] = uint8_t(d[c]);
        }
      ASSERT_GT(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
    }
  }
  TIFFClose(t);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tiff, Get("tiles.tif"), &im.img), 0);
  ASSERT_EQ(im.img.width, 40);
  ASSERT_EQ(im.img.height, 21);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      std::vector<int> want = PatternDot(x, y);
      want.push_back(255);
      ASSERT_EQ(im.Rgba(int(x), int(y)), want) << x << "," << y;
    }
}

TEST_F(ReadTiff, UnassociatedAlphaReadsBackAsStored) {
  // libtiff's RGBA interface would premultiply these dots: (255, 32, 0)
  // at alpha 59 would come back as (59, 7, 0).
  struct Case {
    const char* name;
    int bits;
    int planar;
    uint16_t extra;
  };
  const Case cases[] = {
      {"8-bit contiguous", 8, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA},
      {"8-bit planes", 8, PLANARCONFIG_SEPARATE, EXTRASAMPLE_UNASSALPHA},
      {"16-bit contiguous", 16, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA},
      {"8-bit associated", 8, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA},
  };
  // The second dot has a colour under alpha 0, which premultiplying would wipe out. The third is
  // opaque and would come through either way. The associated case expects the stored values too,
  // with no division by alpha.
  const int dots[3][4] = {{255, 32, 0, 59}, {10, 200, 99, 0}, {1, 2, 3, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Native("alpha.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, c.planar);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    // The field takes a count and a pointer. It declares the fourth sample as alpha and says which
    // kind.
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &c.extra);
    if (c.planar == PLANARCONFIG_CONTIG) {
      std::vector<uint8_t> row(3 * 4 * (c.bits / 8));
      for (int x = 0; x < 3; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          if (c.bits == 8) {
            row[x * 4 + ch] = uint8_t(dots[x][ch]);
          } else {
            // Multiplying by 257 repeats the byte: 59 becomes 0x3B3B. Taking the high byte and
            // scaling down therefore both give 59 again. The copy is in the machine's byte order,
            // which libtiff expects.
            const uint16_t v = uint16_t(dots[x][ch] * 257);
            std::memcpy(&row[(x * 4 + ch) * 2], &v, 2);
          }
        }
      ASSERT_EQ(TIFFWriteScanline(t, row.data(), 0, 0), 1);
    } else {
      // With separate planes, a scanline holds one channel for all three dots, and the last
      // argument picks the channel.
      for (int ch = 0; ch < 4; ++ch) {
        uint8_t plane[3] = {uint8_t(dots[0][ch]), uint8_t(dots[1][ch]), uint8_t(dots[2][ch])};
        ASSERT_EQ(TIFFWriteScanline(t, plane, 0, uint16_t(ch)), 1);
      }
    }
    TIFFClose(t);
    Image im;
    ASSERT_EQ(RunReader(ImageReader_Tiff, Get("alpha.tif"), &im.img), 0);
    EXPECT_EQ(im.img.format.alphaWidth, 8);
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(im.Rgba(x, 0), (std::vector<int>{dots[x][0], dots[x][1], dots[x][2], dots[x][3]})) << x;
  }
}

// Little-endian grey TIFF, 3 x 5, one strip, no RowsPerStrip entry.
Bytes TiffWithoutRowsPerStrip() {
  Writer w;
  w.str("II").u16(42).u32(8);
  // 8 bytes of header, 2 for the entry count, 7 entries of 12 bytes and 4 for the next directory's
  // offset put the dots at 98.
  const uint32_t dataAt = 8 + 2 + 7 * 12 + 4;
  w.u16(7);
  // An entry is tag, type (3 is a 16-bit value, 4 a 32-bit one), count and value, with the tags in
  // rising order. A short value can be written with u32 because little-endian order puts it in the
  // first two bytes.
  w.u16(256).u16(3).u32(1).u32(3);       // width
  w.u16(257).u16(3).u32(1).u32(5);       // length
  w.u16(258).u16(3).u32(1).u32(8);       // bits per sample
  w.u16(259).u16(3).u32(1).u32(1);       // no compression
  w.u16(262).u16(3).u32(1).u32(1);       // black is zero
  w.u16(273).u16(4).u32(1).u32(dataAt);  // strip offset
  w.u16(279).u16(4).u32(1).u32(15);      // strip byte count
  // No further directory follows.
  w.u32(0);
  for (int i = 0; i < 15; ++i) w.u8(i * 10);
  return w.b;
}

// The format's default for the field is 2^32 - 1 rows, meaning a single strip, so the reader has
// to go by the height of 5. The last dot is number 14, with grey 14 * 10 = 140.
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
  // The directory runs from byte 8 to 98, so the cut falls inside its third entry.
  cut.resize(40);
  // The last one has a valid big-endian mark and version but ends before the directory offset.
  for (const Bytes& b : {im, cut, Bytes{'M', 'M', 0, 42}}) {
    Image out;
    EXPECT_NE(RunReader(ImageReader_Tiff, b, &out.img), 0);
  }
}

}  // namespace
}  // namespace DaDor
