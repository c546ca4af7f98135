// The TGA reader: orientation, run-length packets, colour maps, and what it
// refuses.
#include "lib/image/read_tga.h"

#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

// Builds the 18-byte header, with both origins 0, followed by idLength zero bytes in place of the
// ID field. The map arguments matter only to files that carry a colour map.
Bytes TgaHeader(int type, int width, int height, int depth, int descriptor, int mapType = 0, int mapFirst = 0,
                int mapLength = 0, int mapBits = 0, int idLength = 0) {
  Writer w;
  w.u8(idLength).u8(mapType).u8(type).u16(mapFirst).u16(mapLength).u8(mapBits);
  w.u16(0).u16(0).u16(width).u16(height).u8(depth).u8(descriptor);
  w.zeros(idLength);
  return w.b;
}

// 26 bytes: two offsets of 0, meaning no extension or developer area, then the 16-letter
// signature, a full stop and a closing zero.
Bytes Footer() { return Writer().u32(0).u32(0).str("TRUEVISION-XFILE").u8('.').u8(0).b; }

TEST(ReadTga, BottomUpTrueColourComesOutTopDown) {
  Writer w;
  w.raw(TgaHeader(2, 2, 2, 24, 0));
  w.u8(1).u8(1).u8(1).u8(2).u8(2).u8(2);  // bottom row
  w.u8(3).u8(3).u8(3).u8(4).u8(4).u8(4);  // top row
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tga, w.b, &im.img), 0);
  EXPECT_EQ(im.img.pitch, 6);
  // Descriptor 0 means the bottom row is stored first, so the second stored row, 3 and 4, has to
  // end up on top.
  EXPECT_EQ(*im.Dot(0, 0), 3);
  EXPECT_EQ(*im.Dot(1, 1), 2);
}

TEST(ReadTga, RunLengthRightToLeftTopDownIsMirrored) {
  // 3 x 2, 32-bit, descriptor 0x30 (right to left, top row first), with a
  // footer. Row 0 as stored: A B C; row 1: run of 3 x D.
  Writer w;
  w.raw(TgaHeader(10, 3, 2, 32, 0x30));
  // A packet byte holds the count less one in its low seven bits, and its top bit marks a run:
  // 0x02 is three separate dots, 0x82 one dot repeated three times.
  w.u8(0x02).u32(0xFF0000AA).u32(0xFF0000BB).u32(0xFF0000CC);  // raw packet of 3
  w.u8(0x82).u32(0x800000DD);                                  // run of 3
  w.raw(Footer());
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tga, w.b, &im.img), 0);
  EXPECT_EQ(im.img.format.alphaMask, 0xFF000000u);
  // Stored A B C comes out as C B A. Each dot is little-endian, so its lowest byte is the blue one
  // that Dot points at.
  EXPECT_EQ(*im.Dot(0, 0), 0xCC);
  EXPECT_EQ(*im.Dot(2, 0), 0xAA);
  EXPECT_EQ(*im.Dot(1, 1), 0xDD);
  EXPECT_EQ(im.Dot(1, 1)[3], 0x80);
}

TEST(ReadTga, ColourMappedRunLengthWithoutFooterUsesTheLastBytes) {
  // 16-bit map of 2 entries starting at index 4; 4 x 1, top-down.
  Writer w;
  w.raw(TgaHeader(9, 4, 1, 8, 0x20, 1, 4, 2, 16));
  w.u16(0x7C00).u16(0x001F);  // entries 4 red, 5 blue
  // A run of two 5s, then 4 and 5 singly. Indices count from the map's first index, so 5 is the
  // second entry: blue, blue, red, blue. The file is 27 bytes long, and setting 26 aside for a
  // footer would leave no dots.
  w.u8(0x81).u8(5).u8(0x01).u8(4).u8(5);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tga, w.b, &im.img), 0);
  // The dots take the 16-bit depth of the map entries instead of staying indices.
  EXPECT_EQ(im.img.format.bytesPerDot, 2);
  EXPECT_EQ(im.Rgb(0, 0)[2], 255);
  EXPECT_EQ(im.Rgb(1, 0)[2], 255);
  EXPECT_EQ(im.Rgb(2, 0)[0], 255);
  EXPECT_EQ(im.Rgb(3, 0)[2], 255);
}

TEST(ReadTga, TrueColourSkipsAColourMapItDoesNotUse) {
  Writer w;
  w.raw(TgaHeader(2, 1, 1, 24, 0x20, 1, 0, 2, 24));
  // Two 24-bit entries. If these 6 bytes were not stepped over, the dot would read as (9, 9, 9).
  w.u8(9).u8(9).u8(9).u8(9).u8(9).u8(9);  // the unused map
  w.u8(10).u8(20).u8(30);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Tga, w.b, &im.img), 0);
  EXPECT_EQ(im.Rgb(0, 0), (std::vector<int>{30, 20, 10}));
}

TEST(ReadTga, WidthLimitIs8192) {
  Writer ok;
  // Both files carry all their dots, so the width alone decides between them.
  ok.raw(TgaHeader(2, 8192, 1, 24, 0x20)).zeros(8192 * 3);
  Image a;
  EXPECT_EQ(RunReader(ImageReader_Tga, ok.b, &a.img), 0);
  Writer wide;
  wide.raw(TgaHeader(2, 8193, 1, 24, 0x20)).zeros(8193 * 3);
  Image b;
  EXPECT_NE(RunReader(ImageReader_Tga, wide.b, &b.img), 0);
}

TEST(ReadTga, RefusedHeadersAndData) {
  Bytes origin = TgaHeader(2, 1, 1, 24, 0);
  // Offset 8 is the low byte of the x origin.
  origin[8] = 1;
  struct Case {
    const char* what;
    Bytes file;
  };
  // The colour map would run to 250 + 10 = 260 entries. The plain data needs 2 * 2 * 3 = 12 bytes
  // and has 11. The run covers 2 of 4 dots, and the last file is one byte short of a header.
  const Case cases[] = {
      {"x origin 1", Writer().raw(origin).zeros(3).b},
      {"15-bit", Writer().raw(TgaHeader(2, 1, 1, 15, 0)).zeros(2).b},
      {"grey type 3", Writer().raw(TgaHeader(3, 1, 1, 8, 0)).zeros(1).b},
      {"type 11", Writer().raw(TgaHeader(11, 1, 1, 8, 0)).zeros(4).b},
      {"colour map past 256 entries", Writer().raw(TgaHeader(1, 1, 1, 8, 0, 1, 250, 10, 24)).zeros(31).b},
      {"16-bit indices", Writer().raw(TgaHeader(1, 1, 1, 16, 0, 1, 0, 1, 24)).zeros(5).b},
      {"short plain data", Writer().raw(TgaHeader(2, 2, 2, 24, 0)).zeros(11).b},
      {"run-length data ending early", Writer().raw(TgaHeader(10, 4, 1, 24, 0)).u8(0x81).u8(1).u8(2).u8(3).b},
      {"zero width", Writer().raw(TgaHeader(2, 0, 1, 24, 0)).zeros(3).b},
      {"header only", Bytes(17, 0)},
  };
  for (const Case& c : cases) {
    Image im;
    EXPECT_NE(RunReader(ImageReader_Tga, c.file, &im.img), 0) << c.what;
  }
}

}  // namespace
}  // namespace DaDor
