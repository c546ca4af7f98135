// The harness's screenshot reader: Xvfb writes 32 bits a dot normally and 24
// while some clients' windows (an SDL message box) are up; both must read as
// the same colours, in either byte order, and anything else is refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

namespace {

struct XwdCase {
  const char* name;
  uint32_t bitsPerPixel;
  uint32_t byteOrder;  // 0: least significant byte first
  bool readable;
};

void PutBe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

// A 3 x 2 ZPixmap of the given depth whose rows carry a padding byte past
// the last dot, as X pads scan lines.
std::vector<uint8_t> MakeXwd(const XwdCase& c, const std::vector<uint32_t>& rgb) {
  const uint32_t header = 100, w = 3, h = 2, step = c.bitsPerPixel / 8;
  const uint32_t bytesPerLine = w * step + 1;
  std::vector<uint8_t> out(header + bytesPerLine * h, 0xEE);
  for (size_t i = 0; i < header; ++i) out[i] = 0;
  PutBe32(out, 0, header);
  PutBe32(out, 8, 2);
  PutBe32(out, 16, w);
  PutBe32(out, 20, h);
  PutBe32(out, 28, c.byteOrder);
  PutBe32(out, 44, c.bitsPerPixel);
  PutBe32(out, 48, bytesPerLine);
  PutBe32(out, 76, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = rgb[y * w + x];
      uint8_t* p = out.data() + header + y * bytesPerLine + x * step;
      const uint8_t r = static_cast<uint8_t>(v >> 16), g = static_cast<uint8_t>(v >> 8), b = static_cast<uint8_t>(v);
      if (step < 3) continue;  // refused before its dots are read
      if (c.byteOrder == 0) {
        p[0] = b, p[1] = g, p[2] = r;
        if (step == 4) p[3] = 0;
      } else {
        uint8_t* q = step == 4 ? p + 1 : p;
        if (step == 4) p[0] = 0;
        q[0] = r, q[1] = g, q[2] = b;
      }
    }
  return out;
}

TEST(ScreenshotRead, EveryDepthXvfbWritesReadsAsTheSameColours) {
  const XwdCase cases[] = {
      {"32 bits, LSB first", 32, 0, true}, {"32 bits, MSB first", 32, 1, true}, {"24 bits, LSB first", 24, 0, true},
      {"24 bits, MSB first", 24, 1, true}, {"16 bits", 16, 0, false},
  };
  const std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xE07010, 0xFFFFFF};
  char folder[] = "/tmp/screenshot-read-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/shot.xwd";
  for (const XwdCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = MakeXwd(c, rgb);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    e2e::Screenshot shot;
    ASSERT_EQ(shot.Read(path), c.readable);
    if (!c.readable) continue;
    ASSERT_EQ(shot.width, 3);
    ASSERT_EQ(shot.height, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shot.At(i % 3, i / 3), rgb[static_cast<size_t>(i)]) << "dot " << i;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
