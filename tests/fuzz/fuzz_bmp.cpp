// Fuzz target: the BMP reader over arbitrary bytes. It must answer 0 or not
// without reading or writing outside its blocks; a decoded image must hold
// every row its size announces.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/file.h"
#include "lib/image/read_bmp.h"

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
  if (DaDor::ImageReader_Bmp(&s, &image, 0) == 0) {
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
  {  // 3 x 2, 24-bit
    Bytes b;
    Str(b, "BM"); U32(b, 54 + 24); U32(b, 0); U32(b, 54);
    U32(b, 40); U32(b, 3); U32(b, 2); U16(b, 1); U16(b, 24); U32(b, 0); U32(b, 24); U32(b, 0); U32(b, 0); U32(b, 0); U32(b, 0);
    for (int i = 0; i < 24; ++i) b.push_back(static_cast<uint8_t>(i * 11));
    seeds->push_back(b);
  }
  for (int compression : {1, 2}) {  // RLE8 and RLE4, 8 x 4, with a delta
    Bytes b;
    const int bits = compression == 1 ? 8 : 4;
    const int palette = (1 << bits) * 4;
    const uint8_t rle[] = {3, 0x21, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 4, 0x55, 0, 0, 0, 1};
    Str(b, "BM"); U32(b, 54 + palette + sizeof rle); U32(b, 0); U32(b, 54 + palette);
    U32(b, 40); U32(b, 8); U32(b, 4); U16(b, 1); U16(b, bits); U32(b, compression); U32(b, sizeof rle); U32(b, 0); U32(b, 0); U32(b, 0); U32(b, 0);
    for (int i = 0; i < palette; ++i) b.push_back(static_cast<uint8_t>(i));
    b.insert(b.end(), rle, rle + sizeof rle);
    seeds->push_back(b);
  }
  {  // 2 x 2, 32-bit bit fields, top-down
    Bytes b;
    Str(b, "BM"); U32(b, 66 + 16); U32(b, 0); U32(b, 66);
    U32(b, 40); U32(b, 2); U32(b, 0xFFFFFFFE); U16(b, 1); U16(b, 32); U32(b, 3); U32(b, 16); U32(b, 0); U32(b, 0); U32(b, 0); U32(b, 0);
    U32(b, 0xFF0000); U32(b, 0xFF00); U32(b, 0xFF);
    for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(i * 16));
    seeds->push_back(b);
  }
}
