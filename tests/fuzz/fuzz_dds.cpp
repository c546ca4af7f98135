// Fuzz target: the DDS reader over arbitrary bytes.
#include <cstdint>
#include <vector>

#include "lib/image/read_dds.h"
#include "tests/fuzz/fuzz_image_common.h"

using zorbe_test::Bytes;
using zorbe_test::Str;
using zorbe_test::U32;

// Runs the DDS reader twice over the same bytes, once for each row layout that FuzzImageReader
// tries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zorbe_test::FuzzImageReader(DaDor::ImageReader_Dds, data, size);
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Appends the 4-byte magic and a 124-byte header, so the pixel data starts at byte 128. Height
  // is written before width, the reverse of the parameter order.
  auto header = [](Bytes& b, uint32_t flags, uint32_t w, uint32_t h, uint32_t mips, uint32_t pfFlags, uint32_t fourCc,
                   uint32_t bits, uint32_t caps, uint32_t caps2) {
    Str(b, "DDS ");
    U32(b, 124);
    U32(b, flags);
    U32(b, h);
    U32(b, w);
    U32(b, w * 4);
    U32(b, 0);
    U32(b, mips);
    for (int i = 0; i < 11; ++i) U32(b, 0);
    U32(b, 32);
    U32(b, pfFlags);
    U32(b, fourCc);
    U32(b, bits);
    U32(b, 0xFF0000);
    U32(b, 0xFF00);
    U32(b, 0xFF);
    U32(b, 0xFF000000);
    U32(b, caps);
    U32(b, caps2);
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
  };
  {  // 4 x 4 ARGB8 with 3 levels
    Bytes b;
    header(b, 0x2100F, 4, 4, 3, 0x41, 0, 32, 0x401008, 0);
    // Levels of 4 x 4, 2 x 2 and 1 x 1 dots at 4 bytes each: 64 + 16 + 4 = 84.
    for (int i = 0; i < 84; ++i) b.push_back(static_cast<uint8_t>(i));
    seeds->push_back(b);
  }
  {  // 8 x 8 DXT5 with 2 levels
    Bytes b;
    header(b, 0x21007, 8, 8, 2, 4, 0x35545844, 0, 0x401008, 0);
    // DXT5 packs 4 x 4 dots into 16 bytes: four blocks for the 8 x 8 level and one for the 4 x 4
    // level make 80.
    for (int i = 0; i < 80; ++i) b.push_back(static_cast<uint8_t>(i * 3));
    seeds->push_back(b);
  }
  {  // 2 x 2 cube map of 16-bit float RGBA
    Bytes b;
    header(b, 0x100F, 2, 2, 0, 4, 113, 0, 0x1000, 0xFE00);
    // Each face holds 4 dots of 8 bytes.
    for (int i = 0; i < 6 * 32; ++i) b.push_back(static_cast<uint8_t>(i));
    seeds->push_back(b);
  }
}
