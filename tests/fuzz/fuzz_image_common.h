// Shared by the image reader fuzz targets: little-endian byte builders for
// the seeds, and one run of a reader over a block of bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/file.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"

namespace zorbe_test {

using Bytes = std::vector<uint8_t>;
inline void U16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
inline void Str(Bytes& b, const char* s) {
  while (*s) b.push_back(static_cast<uint8_t>(*s++));
}

// Reads the bytes with `reader`, as any load does and as a load for a 32-bit
// software graph does (its own layout of rows). It must answer 0 or not
// without reading or writing outside its blocks; a decoded image must hold
// every row its size announces.
inline void FuzzImageReaderOnce(int (*reader)(DaDor::ImageStream*, DaDor::BASEIMAGE*, int), const uint8_t* data,
                                size_t size, int forGraph32) {
  DaDor::MemStream* m = DaDor::MemStream_Open(size ? data : nullptr, static_cast<int64_t>(size));
  if (!m) return;
  DaDor::ImageStream s{*DaDor::File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(m), forGraph32};
  DaDor::BASEIMAGE image;
  std::memset(&image, 0, sizeof image);
  if (reader(&s, &image, 0) == 0) {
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
}

inline int FuzzImageReader(int (*reader)(DaDor::ImageStream*, DaDor::BASEIMAGE*, int), const uint8_t* data,
                           size_t size) {
  static const bool limited = (DaDor::ImageLoad_SetDotLimit(1 << 20), true);
  (void)limited;
  FuzzImageReaderOnce(reader, data, size, 0);
  FuzzImageReaderOnce(reader, data, size, 1);
  return 0;
}

}  // namespace zorbe_test
