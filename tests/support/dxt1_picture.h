// A small DXT1 picture for the GPU back ends' texture tests: 8 x 8 dots in
// four one-colour blocks (5-6-5 colours that widen to whole bytes), with
// `mips` stored levels (the smaller levels grey, one block each).
#pragma once
#include <cstdint>
#include <vector>

#include "lib/image/base_image.h"

namespace zorbe_test {

struct Dxt1Picture {
  static constexpr uint16_t kBlocks[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};  // red, green, blue, white
  static constexpr uint32_t kRgb[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  explicit Dxt1Picture(int mips) {
    image.format.formatCode = 1;
    image.format.colorBitDepth = 4;
    image.width = image.height = 8;
    image.mipCount = mips;
    for (uint16_t c : kBlocks) Block(c);
    for (int level = 1; level < mips; ++level) Block(0x8410);
    image.data = bytes.data();
  }
  // Both end colours the same, every index 0.
  void Block(uint16_t colour) {
    const uint8_t block[8] = {static_cast<uint8_t>(colour),
                              static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour),
                              static_cast<uint8_t>(colour >> 8),
                              0,
                              0,
                              0,
                              0};
    bytes.insert(bytes.end(), block, block + 8);
  }
  std::vector<uint8_t> bytes;
  DaDor::BASEIMAGE image{};
};

}  // namespace zorbe_test
