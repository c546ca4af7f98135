/*
 * Reads the "BGRA" dump into a 32-bit image, eight bits to a channel. The header is checked and
 * the file's length compared with the dots it claims before a buffer is allocated. The image is
 * filled in only after every read has succeeded, so a -1 leaves it as it was.
 */
#include "lib/image/read_raw.h"

#include <cstring>

#include "lib/image/read_common.h"

namespace DaDor {

using imageread::Block;
using imageread::U32;

int ImageReader_Bgra(ImageStream* s, BASEIMAGE* image, int) {
  uint8_t h[16];
  if (!ImageStream_ReadExact(s, h, 16) || std::memcmp(h, "BGRA", 4) != 0) return -1;
  const uint32_t depth = U32(h + 4);
  if (depth != 0x08080808u && depth != 0x10101010u) return -1;
  const int32_t width = static_cast<int32_t>(U32(h + 8));
  const int32_t height = static_cast<int32_t>(U32(h + 12));
  if (!ImageLoad_SizeAllowed(width, height)) return -1;
  const size_t pitch = static_cast<size_t>(width) * 4;
  // Sixteen-bit channels take eight bytes a dot: 100 dots are 800 bytes in the file and 400 in the
  // image.
  const size_t srcPitch = depth == 0x08080808u ? pitch : pitch * 2;
  // The dots must all be there before anything is allocated.
  const int64_t size = ImageStream_Size(s);
  if (size < 16 || !ImageLoad_FileHolds(width, height, 16 + static_cast<int64_t>(srcPitch) * height, size)) return -1;
  Block data(pitch * height);
  if (!data) return -1;
  if (depth == 0x08080808u) {
    if (!ImageStream_ReadExact(s, data.p, pitch * height)) return -1;
  } else {
    // Only one wide row is held at a time beside the result.
    Block row(srcPitch);
    if (!row) return -1;
    for (int32_t y = 0; y < height; ++y) {
      if (!ImageStream_ReadExact(s, row.p, srcPitch)) return -1;
      uint8_t* d = data.p + static_cast<size_t>(y) * pitch;
      for (size_t i = 0; i < pitch; ++i) d[i] = row.p[2 * i + 1];  // high byte of each channel
    }
  }
  ColorFormat_SetArgb8(&image->format);
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int32_t>(pitch);
  image->data = data.release();
  return 0;
}

}  // namespace DaDor
