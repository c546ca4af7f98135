// Fuzz target: the DDS reader over arbitrary bytes. It must answer 0 or not
// without reading or writing outside its blocks; a decoded image must hold
// every row its size announces.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/file.h"
#include "lib/image/read_dds.h"

namespace {
using Bytes = std::vector<uint8_t>;
void U16(Bytes& b, unsigned v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void U32(Bytes& b, uint32_t v) { U16(b, v & 0xFFFF); U16(b, v >> 16); }
void Str(Bytes& b, const char* s) { while (*s) b.push_back(static_cast<uint8_t>(*s++)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = (DaDor::ImageLoad_SetDotLimit(1 << 20), true);
  (void)limited;
  DaDor::MemStream* m = DaDor::MemStream_Open(size ? data : nullptr, static_cast<int64_t>(size));
  if (!m) return 0;
  DaDor::ImageStream s{*DaDor::File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(m)};
  DaDor::BASEIMAGE image;
  std::memset(&image, 0, sizeof image);
  if (DaDor::ImageReader_Dds(&s, &image, 0) == 0) {
    // Touch the first and last byte of every row of the first face.
    volatile uint8_t sink = 0;
    if (image.format.formatCode == 0)
      for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.data + static_cast<int64_t>(y) * image.pitch;
        sink = sink + row[0] + row[image.width * image.format.bytesPerDot - 1];
      }
    DaDor::BaseImage_Release(&image);
  }
  DaDor::MemStream_Close(m);
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  auto header = [](Bytes& b, uint32_t flags, uint32_t w, uint32_t h, uint32_t mips, uint32_t pfFlags, uint32_t fourCc,
                   uint32_t bits, uint32_t caps, uint32_t caps2) {
    Str(b, "DDS "); U32(b, 124); U32(b, flags); U32(b, h); U32(b, w); U32(b, w * 4); U32(b, 0); U32(b, mips);
    for (int i = 0; i < 11; ++i) U32(b, 0);
    U32(b, 32); U32(b, pfFlags); U32(b, fourCc); U32(b, bits);
    U32(b, 0xFF0000); U32(b, 0xFF00); U32(b, 0xFF); U32(b, 0xFF000000);
    U32(b, caps); U32(b, caps2); U32(b, 0); U32(b, 0); U32(b, 0);
  };
  {  // 4 x 4 ARGB8 with 3 levels
    Bytes b;
    header(b, 0x2100F, 4, 4, 3, 0x41, 0, 32, 0x401008, 0);
    for (int i = 0; i < 84; ++i) b.push_back(static_cast<uint8_t>(i));
    seeds->push_back(b);
  }
  {  // 8 x 8 DXT5 with 2 levels
    Bytes b;
    header(b, 0x21007, 8, 8, 2, 4, 0x35545844, 0, 0x401008, 0);
    for (int i = 0; i < 80; ++i) b.push_back(static_cast<uint8_t>(i * 3));
    seeds->push_back(b);
  }
  {  // 2 x 2 cube map of 16-bit float RGBA
    Bytes b;
    header(b, 0x100F, 2, 2, 0, 4, 113, 0, 0x1000, 0xFE00);
    for (int i = 0; i < 6 * 32; ++i) b.push_back(static_cast<uint8_t>(i));
    seeds->push_back(b);
  }
}
