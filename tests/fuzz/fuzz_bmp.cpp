// Fuzz target: the BMP reader over arbitrary bytes.
#include <cstdint>
#include <vector>

#include "lib/image/read_bmp.h"
#include "tests/fuzz/fuzz_image_common.h"

using zorbe_test::Bytes;
using zorbe_test::Str;
using zorbe_test::U16;
using zorbe_test::U32;

// Runs the BMP reader twice over the same bytes, without and with the 32-bit graph layout, and
// always returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zorbe_test::FuzzImageReader(DaDor::ImageReader_Bmp, data, size);
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  {  // 3 x 2, 24-bit
    Bytes b;
    Str(b, "BM");
    // The headers take 14 + 40 = 54 bytes. A row of 3 dots is 9 bytes, padded to 12, so two rows
    // make 24.
    U32(b, 54 + 24);
    U32(b, 0);
    U32(b, 54);
    U32(b, 40);
    U32(b, 3);
    U32(b, 2);
    U16(b, 1);
    U16(b, 24);
    U32(b, 0);
    U32(b, 24);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
    for (int i = 0; i < 24; ++i) b.push_back(static_cast<uint8_t>(i * 11));
    seeds->push_back(b);
  }
  for (int compression : {1, 2}) {  // RLE8 and RLE4, 8 x 4, with a delta
    Bytes b;
    const int bits = compression == 1 ? 8 : 4;
    const int palette = (1 << bits) * 4;
    // As RLE8: a run of 3, three literal dots with a pad byte, end of line, a delta of 2 right and
    // 1 down, a run of 4, end of line, end of bitmap. As RLE4 the literals fill only two bytes, so
    // the following 3, 0 becomes a run.
    const uint8_t rle[] = {3, 0x21, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 4, 0x55, 0, 0, 0, 1};
    Str(b, "BM");
    U32(b, 54 + palette + sizeof rle);
    U32(b, 0);
    U32(b, 54 + palette);
    U32(b, 40);
    U32(b, 8);
    U32(b, 4);
    U16(b, 1);
    U16(b, bits);
    U32(b, compression);
    U32(b, sizeof rle);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
    for (int i = 0; i < palette; ++i) b.push_back(static_cast<uint8_t>(i));
    b.insert(b.end(), rle, rle + sizeof rle);
    seeds->push_back(b);
  }
  {  // 2 x 2, 32-bit bit fields, top-down
    Bytes b;
    Str(b, "BM");
    // Three 4-byte colour masks follow the 54 header bytes, hence 66; the dots take 2 x 2 x 4 =
    // 16.
    U32(b, 66 + 16);
    U32(b, 0);
    U32(b, 66);
    U32(b, 40);
    U32(b, 2);
    // This is -2 as a signed height; the minus sign marks rows stored top-down.
    U32(b, 0xFFFFFFFE);
    U16(b, 1);
    U16(b, 32);
    U32(b, 3);
    U32(b, 16);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0xFF0000);
    U32(b, 0xFF00);
    U32(b, 0xFF);
    for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(i * 16));
    seeds->push_back(b);
  }
}
