// Fuzz target: the TGA reader over arbitrary bytes.
#include <cstdint>
#include <vector>

#include "lib/image/read_tga.h"
#include "tests/fuzz/fuzz_image_common.h"

using zorbe_test::Bytes;
using zorbe_test::Str;
using zorbe_test::U16;
using zorbe_test::U32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zorbe_test::FuzzImageReader(DaDor::ImageReader_Tga, data, size);
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  {  // colour-mapped, run-length, 4 x 2, with a footer
    // These three bytes and the fields up to the 0x20 make the 18-byte TGA header; type 9 is
    // colour-mapped with run-length packets.
    Bytes b = {0, 1, 9};
    U16(b, 0);
    U16(b, 2);
    b.push_back(24);
    U16(b, 0);
    U16(b, 0);
    U16(b, 4);
    U16(b, 2);
    b.push_back(8);
    b.push_back(0x20);
    // The colour map: 2 entries of 24 bits take 6 bytes.
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(i * 40));
    // 0x83 repeats index 1 for 3 + 1 = 4 dots and 0x03 brings 4 dots of their own, together the 8
    // dots of 4 x 2.
    const uint8_t packets[] = {0x83, 1, 0x03, 0, 1, 0, 1};
    b.insert(b.end(), packets, packets + sizeof packets);
    // The footer is 26 bytes: two zero offsets, the 16-letter signature, a full stop and a zero.
    U32(b, 0);
    U32(b, 0);
    Str(b, "TRUEVISION-XFILE");
    b.push_back(0x2E);
    b.push_back(0);
    seeds->push_back(b);
  }
  {  // true colour, run-length, right to left, 3 x 2, 32-bit
    Bytes b = {0, 0, 10};
    U16(b, 0);
    U16(b, 0);
    b.push_back(0);
    U16(b, 0);
    U16(b, 0);
    U16(b, 3);
    U16(b, 2);
    b.push_back(32);
    // Bit 4 of the descriptor means that rows run from right to left.
    b.push_back(0x10);
    // A run of 3 dots fills one row, and the plain packet of 3 below fills the other.
    b.push_back(0x82);
    U32(b, 0x80112233);
    b.push_back(0x02);
    U32(b, 1);
    U32(b, 2);
    U32(b, 3);
    seeds->push_back(b);
  }
  {  // true colour, plain, 2 x 2, 16-bit
    Bytes b = {0, 0, 2};
    U16(b, 0);
    U16(b, 0);
    b.push_back(0);
    U16(b, 0);
    U16(b, 0);
    U16(b, 2);
    U16(b, 2);
    b.push_back(16);
    b.push_back(0);
    // 2 x 2 dots of 2 bytes each.
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(i * 30));
    seeds->push_back(b);
  }
}
