// Fuzz target: the raw reader over arbitrary bytes.
#include <cstdint>
#include <vector>

#include "lib/image/read_raw.h"
#include "tests/fuzz/fuzz_image_common.h"

using zorbe_test::Bytes;
using zorbe_test::Str;
using zorbe_test::U32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zorbe_test::FuzzImageReader(DaDor::ImageReader_Bgra, data, size);
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // One seed for each of the two depth words, alike but for that word and the amount of dot data.
  for (uint32_t depth : {0x08080808u, 0x10101010u}) {
    Bytes b;
    Str(b, "BGRA");
    U32(b, depth);
    U32(b, 3);
    U32(b, 2);
    // The data fills a 3 x 2 picture exactly: six dots of 4 bytes make 24, six of 8 bytes make 48.
    const int n = depth == 0x08080808u ? 24 : 48;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i * 5));
    seeds->push_back(b);
  }
}
