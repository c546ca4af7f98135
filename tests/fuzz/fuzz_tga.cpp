// Fuzz target: the TGA reader over arbitrary bytes. It must answer 0 or not
// without reading or writing outside its blocks; a decoded image must hold
// every row its size announces.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/file.h"
#include "lib/image/read_tga.h"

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
  if (DaDor::ImageReader_Tga(&s, &image, 0) == 0) {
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
  {  // colour-mapped, run-length, 4 x 2, with a footer
    Bytes b = {0, 1, 9};
    U16(b, 0); U16(b, 2); b.push_back(24); U16(b, 0); U16(b, 0); U16(b, 4); U16(b, 2); b.push_back(8); b.push_back(0x20);
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(i * 40));
    const uint8_t packets[] = {0x83, 1, 0x03, 0, 1, 0, 1};
    b.insert(b.end(), packets, packets + sizeof packets);
    U32(b, 0); U32(b, 0); Str(b, "TRUEVISION-XFILE"); b.push_back(0x2E); b.push_back(0);
    seeds->push_back(b);
  }
  {  // true colour, run-length, right to left, 3 x 2, 32-bit
    Bytes b = {0, 0, 10};
    U16(b, 0); U16(b, 0); b.push_back(0); U16(b, 0); U16(b, 0); U16(b, 3); U16(b, 2); b.push_back(32); b.push_back(0x10);
    b.push_back(0x82); U32(b, 0x80112233); b.push_back(0x02); U32(b, 1); U32(b, 2); U32(b, 3);
    seeds->push_back(b);
  }
  {  // true colour, plain, 2 x 2, 16-bit
    Bytes b = {0, 0, 2};
    U16(b, 0); U16(b, 0); b.push_back(0); U16(b, 0); U16(b, 0); U16(b, 2); U16(b, 2); b.push_back(16); b.push_back(0);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(i * 30));
    seeds->push_back(b);
  }
}
