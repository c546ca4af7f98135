// The raw "BGRA" reader.
#include "lib/image/read_raw.h"

#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

TEST(ReadRaw, EightBitDots) {
  Writer w;
  // The header is the magic, the bit depths, the width and the height; then come the dots as blue,
  // green, red, alpha. The second dot, 5 6 7 8, therefore reads as (7, 6, 5, 8).
  w.str("BGRA").u32(0x08080808).u32(2).u32(1).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bgra, w.b, &im.img), 0);
  EXPECT_EQ(im.img.pitch, 8);
  EXPECT_EQ(im.Rgba(1, 0), (std::vector<int>{7, 6, 5, 8}));
}

TEST(ReadRaw, SixteenBitKeepsTheHighBytes) {
  Writer w;
  w.str("BGRA").u32(0x10101010).u32(1).u32(1).u16(0x1234).u16(0x5678).u16(0x9ABC).u16(0xDEF0);
  Image im;
  ASSERT_EQ(RunReader(ImageReader_Bgra, w.b, &im.img), 0);
  EXPECT_EQ(im.Rgba(0, 0), (std::vector<int>{0x9A, 0x56, 0x12, 0xDE}));
}

TEST(ReadRaw, Refusals) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // 2 x 1 dots need 8 bytes and get 7. In the oversized case the product is 2^62, whose low 32
  // bits are 0, so a size worked out in 32 bits would look harmless. A height of 0xFFFFFFFF is -1
  // when signed.
  const Case cases[] = {
      {"depth code", Writer().str("BGRA").u32(0x08080800).u32(1).u32(1).zeros(4).b},
      {"magic", Writer().str("RGBA").u32(0x08080808).u32(1).u32(1).zeros(4).b},
      {"short dots", Writer().str("BGRA").u32(0x08080808).u32(2).u32(1).zeros(7).b},
      {"w x h x 4 beyond 32 bits", Writer().str("BGRA").u32(0x08080808).u32(0x40000000).u32(0x40000000).zeros(8).b},
      {"negative height", Writer().str("BGRA").u32(0x08080808).u32(1).u32(0xFFFFFFFF).zeros(8).b},
      {"header only", Writer().str("BGRA").u32(0x08080808).b},
  };
  for (const Case& c : cases) {
    Image im;
    EXPECT_NE(RunReader(ImageReader_Bgra, c.file, &im.img), 0) << c.what;
  }
}

}  // namespace
}  // namespace DaDor
