// The DDS reader: dot formats, mip chains, cube maps and header sizes.
#include "lib/image/read_dds.h"

#include "lib/image/dxt.h"
#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

// Builds DDS files in memory and checks what the reader makes of them. A DdsSpec holds the header
// fields, Dds turns it and some dot data into a whole file, and Seq supplies the data; each test
// changes a few fields and passes the result to RunReader. The defaults describe a 2 x 2 picture
// of 32 bits a dot, so 16 bytes of data fill it, a length many of the tests rely on.
struct DdsSpec {
  uint32_t headerSize = 124;
  uint32_t flags = 0x100F;
  uint32_t width = 2, height = 2, pitch = 0, mips = 0;
  uint32_t pfFlags = 0x41, fourCc = 0, bits = 32;
  uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  uint32_t caps = 0x1000, caps2 = 0;
  char fourthMagic = ' ';
};

// Writes the magic and the size field, then the 120 bytes of fields that complete a 124-byte
// header, then the data. Height goes before width, as the format stores them.
Bytes Dds(const DdsSpec& s, const Bytes& data) {
  Writer w;
  w.str("DDS").u8(static_cast<uint8_t>(s.fourthMagic)).u32(s.headerSize);
  Writer h;
  h.u32(s.flags).u32(s.height).u32(s.width).u32(s.pitch).u32(0).u32(s.mips).zeros(44);
  h.u32(32).u32(s.pfFlags).u32(s.fourCc).u32(s.bits).u32(s.masks[0]).u32(s.masks[1]).u32(s.masks[2]).u32(s.masks[3]);
  h.u32(s.caps).u32(s.caps2).zeros(12);
  Bytes body = h.b;  // 120 bytes
  // The size counts its own four bytes, so the rest is headerSize - 4: 72 cuts the fields to 68
  // bytes, 140 adds 16 zeros. Below 4 the unsigned subtraction would wrap to a huge length, hence
  // the 0.
  body.resize(s.headerSize >= 4 ? s.headerSize - 4 : 0, 0);
  w.raw(body).raw(data);
  return w.b;
}

// Steps of 7 modulo 256 repeat only after 256 bytes, so data read from a slightly wrong offset
// doesn't compare equal.
Bytes Seq(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

TEST(ReadDds, Argb8KeepsTheStoredBytes) {
  DdsSpec s;
  s.fourthMagic = 'X';  // the fourth magic byte is not compared
  const Bytes data = Seq(16);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, data), &im.img), 0);
  EXPECT_EQ(im.img.format.alphaMask, 0xFF000000u);
  // The header's pitch is 0 here, so 8 comes from the row itself: 2 dots of 4 bytes.
  EXPECT_EQ(im.img.pitch, 8);
  EXPECT_EQ(im.img.mipCount, 0);
  EXPECT_EQ(im.img.cubeFaceCount, 0);
  EXPECT_EQ(Bytes(im.img.data, im.img.data + 16), data);
}

TEST(ReadDds, FourCcFormats) {
  struct Case {
    uint32_t fourCc;
    int channels, bits, floatFlag, bytesPerDot;
  };
  // Bytes a dot are channels x bits / 8, such as 4 x 32 / 8 = 16; the data below is four dots of
  // that size.
  const Case cases[] = {{116, 4, 32, 1, 16}, {113, 4, 16, 1, 8}, {34, 2, 16, 0, 4}, {81, 1, 16, 0, 2}};
  for (const Case& c : cases) {
    DdsSpec s;
    s.pfFlags = 4;
    s.fourCc = c.fourCc;
    Image im;
    ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(4 * c.bytesPerDot)), &im.img), 0) << c.fourCc;
    EXPECT_EQ(im.img.format.channelCount, c.channels);
    EXPECT_EQ(im.img.format.channelBits, c.bits);
    EXPECT_EQ(im.img.format.floatFlag, c.floatFlag);
    EXPECT_EQ(im.img.format.bytesPerDot, c.bytesPerDot);
  }
  // Table row 21 is a bit-mask format.
  DdsSpec s;
  s.pfFlags = 4;
  s.fourCc = 23;
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(8)), &im.img), 0);
  EXPECT_EQ(im.img.format.redMask, 0xF800u);
}

TEST(ReadDds, DxtMipChainsHalveTheTrueSize) {
  // Each level halves the true size and rounds its own block count up, as
  // the files texture tools write: 97 x 61 is 97, 48, 24, 12, 6, 3, 1 wide.
  struct Case {
    uint32_t w, h, mips, fourCc;
    long long bytes;
  };
  // Blocks are 4 x 4 dots, 8 bytes each for DXT1 and 16 for the others. 97 x 61 needs 25 x 16 =
  // 400 blocks, then 96, 24, 6, 2, 1 and 1, together 530.
  const Case cases[] = {
      {97, 61, 7, 0x31545844, 530 * 8},   // "DXT1": 4,240 bytes, not 4,336
      {97, 61, 7, 0x35545844, 530 * 16},  // "DXT5"
      {9, 9, 4, 0x31545844, (9 + 1 + 1 + 1) * 8},
      {64, 64, 7, 0x33545844, (256 + 64 + 16 + 4 + 1 + 1 + 1) * 16},  // "DXT3"
      {100, 60, 7, 0x31545844, (375 + 104 + 28 + 6 + 2 + 1 + 1) * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The code's last character sits in the top byte: 0x31 is '1', giving 1.
    const int code = (c.fourCc >> 24) - '0';
    ASSERT_EQ(Dxt_GetFaceSize(code, static_cast<int>(c.w), static_cast<int>(c.h), static_cast<int>(c.mips)), c.bytes);
    DdsSpec s;
    s.width = c.w;
    s.height = c.h;
    s.pfFlags = 4;
    s.fourCc = c.fourCc;
    s.flags |= 0x20000;
    s.mips = c.mips;
    s.caps = 0x401008;
    Image im;
    ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(static_cast<size_t>(c.bytes))), &im.img), 0);
    EXPECT_EQ(im.img.format.formatCode, code);
    EXPECT_EQ(im.img.mipCount, static_cast<int>(c.mips));
    Image shortOne;
    // One byte less than the chain needs refuses the whole file; the uncompressed chain in
    // ShortMipChainKeepsTheWholeLevels is shortened instead.
    EXPECT_NE(RunReader(ImageReader_Dds, Dds(s, Seq(static_cast<size_t>(c.bytes - 1))), &shortOne.img), 0);
  }
}

TEST(ReadDds, CubeMapsNeedAllSixFaces) {
  DdsSpec s;
  s.caps2 = 0xFE00;
  Image cube;
  ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(16 * 6)), &cube.img), 0);
  EXPECT_EQ(cube.img.cubeFaceCount, 6);
  // Faces are 16 bytes each, so byte 80 is the first of the sixth; it matches only if all six were
  // kept in file order.
  EXPECT_EQ(cube.img.data[16 * 5], Seq(96)[80]);
  s.caps2 = 0x200 | 0x7C00;  // five faces
  Image partial;
  // The file still loads with a face bit missing, but as a plain picture with no cube faces.
  ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(16 * 6)), &partial.img), 0);
  EXPECT_EQ(partial.img.cubeFaceCount, 0);
}

TEST(ReadDds, ShortMipChainKeepsTheWholeLevels) {
  DdsSpec s;
  s.width = s.height = 4;
  s.flags |= 0x20000;
  s.mips = 3;  // 64 + 16 + 4 bytes
  s.caps = 0x401008;
  Image im;
  // The third level has 2 of its 4 bytes, so the count drops to the two complete levels.
  ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(64 + 16 + 2)), &im.img), 0);
  EXPECT_EQ(im.img.mipCount, 2);
  // A stated count beyond the chain is cut to the chain.
  s.mips = 30;
  Image capped;
  ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(64 + 16 + 4)), &capped.img), 0);
  EXPECT_EQ(capped.img.mipCount, 3);
}

TEST(ReadDds, HeaderSizes) {
  DdsSpec s;
  s.headerSize = 3;
  Image tiny;
  EXPECT_NE(RunReader(ImageReader_Dds, Dds(s, Seq(16)), &tiny.img), 0) << "header size below 4";
  // A short header reads as zero behind its end: here the dot format is
  // cut off, so nothing is known about the dots.
  s.headerSize = 72;
  Image shortHeader;
  EXPECT_NE(RunReader(ImageReader_Dds, Dds(s, Seq(16)), &shortHeader.img), 0);
  // A longer header is skipped; the dots follow it.
  s.headerSize = 140;
  Image longHeader;
  // The dots start at 4 + 140 = 144. Reading from 128, the end of a 124-byte header, would return
  // the 16 filler zeros.
  ASSERT_EQ(RunReader(ImageReader_Dds, Dds(s, Seq(16)), &longHeader.img), 0);
  EXPECT_EQ(Bytes(longHeader.img.data, longHeader.img.data + 16), Seq(16));
}

TEST(ReadDds, Refusals) {
  struct Case {
    const char* what;
    DdsSpec header;
    size_t bytes;
  };
  // The assignments below address these rows by index, so a new row belongs at the end. "short
  // data" needs no header change: 15 bytes are one too few.
  Case cases[] = {{"luminance", {}, 16},
                  {"bit count 0", {}, 16},
                  {"short data", {}, 15},
                  {"zero width", {}, 16},
                  {"pitch below a row", {}, 16}};
  cases[0].header.pfFlags = 0x20000;
  cases[1].header.bits = 0;
  cases[3].header.width = 0;
  cases[4].header.flags |= 0x8;
  cases[4].header.pitch = 1;  // falls back to the row size: still reads
  for (const Case& c : cases) {
    Image im;
    const int r = RunReader(ImageReader_Dds, Dds(c.header, Seq(c.bytes)), &im.img);
    // This row is picked out by its label, so renaming it in the table alone would make the test
    // expect a refusal.
    if (std::string(c.what) == "pitch below a row") {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(im.img.pitch, 8);
    } else {
      EXPECT_NE(r, 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace DaDor
