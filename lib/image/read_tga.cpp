/*
 * Decodes TGA pictures into top-down, left-to-right rows of 16, 24 or 32 bits a dot. The footer,
 * if there is one, first settles where run-length data may end; then the header is checked, the
 * colour map read, and the dots loaded plain or through DecodePackets. Mapped dots are next looked
 * up as colours, and rows are turned round where the descriptor asks. The image is written only
 * once nothing can fail any more.
 */
#include "lib/image/read_tga.h"

#include <cstring>

#include "lib/image/read_common.h"

namespace DaDor {
namespace {

using imageread::Block;
using imageread::U16;
using imageread::U32;

constexpr int kTgaMaxSide = 8192;

// Run-length packets of `valueSize`-byte values into out (count values).
// False when the data ends before the image is complete.
bool DecodePackets(const uint8_t* src, size_t n, uint8_t* out, size_t count, size_t valueSize) {
  size_t i = 0, done = 0;
  while (done < count) {
    if (i >= n) return false;
    const unsigned h = src[i++];
    // A header byte of 0x83 is one value repeated 4 times; 0x03 is 4 values stored one after
    // another.
    size_t run = (h & 0x7F) + 1;
    // A packet may reach past the last dot: with 90 of 100 dots done, a run of 20 writes 10, so
    // out is never overrun.
    if (run > count - done) run = count - done;
    if (h & 0x80) {
      if (n - i < valueSize) return false;
      for (size_t k = 0; k < run; ++k) std::memcpy(out + (done + k) * valueSize, src + i, valueSize);
      i += valueSize;
    } else {
      // The whole packet is stepped over even when its run was clipped, but i stops at n so that n
      // - i cannot wrap below zero.
      const size_t bytes = ((h & 0x7F) + 1) * valueSize;
      if (n - i < run * valueSize) return false;
      std::memcpy(out + done * valueSize, src + i, run * valueSize);
      i += bytes < n - i ? bytes : n - i;
    }
    done += run;
  }
  return true;
}

}  // namespace

int ImageReader_Tga(ImageStream* s, BASEIMAGE* image, int) {
  const int64_t size = ImageStream_Size(s);
  if (size < 18) return -1;
  int64_t end = size;
  // Header and footer must both fit without overlapping, hence 44 bytes at least.
  if (size >= 18 + 26) {
    uint8_t foot[26];
    if (ImageStream_Seek(s, size - 26, 0) == 0 && ImageStream_ReadExact(s, foot, 26) &&
        std::memcmp(foot + 8, "TRUEVISION-XFILE", 16) == 0) {
      end = size - 26;
      // The extension and developer areas, when present, follow the dots.
      for (int k = 0; k < 2; ++k) {
        // An offset of 0 means the area is absent; end only moves down, to the earlier of the two.
        const int64_t at = U32(foot + 4 * k);
        if (at > 18 && at < end) end = at;
      }
    }
  }
  uint8_t h[18];
  if (ImageStream_Seek(s, 0, 0) != 0 || !ImageStream_ReadExact(s, h, 18)) return -1;
  const int idLength = h[0];
  const int colorMapType = h[1];
  const int type = h[2];
  const int mapFirst = U16(h + 3);
  const int mapLength = U16(h + 5);
  const int mapEntryBits = h[7];
  const int width = U16(h + 12);
  const int height = U16(h + 14);
  const int dotBits = h[16];
  const int descriptor = h[17];
  const bool mapped = type == 1 || type == 9;
  const bool rle = type == 9 || type == 10;
  if (type != 1 && type != 2 && type != 9 && type != 10) return -1;
  if (U16(h + 8) != 0 || U16(h + 10) != 0) return -1;
  if (width == 0 || height == 0 || width > kTgaMaxSide || height > kTgaMaxSide) return -1;
  if (!ImageLoad_SizeAllowed(width, height)) return -1;
  const int depth = mapped ? mapEntryBits : dotBits;
  if (depth != 16 && depth != 24 && depth != 32) return -1;
  if (mapped && dotBits != 8) return -1;  // indices are one byte each
  const size_t d = static_cast<size_t>(depth / 8);
  const size_t dots = static_cast<size_t>(width) * height;
  int64_t pos = 18 + idLength;

  // All 256 entries exist and start as zero, so an index the map does not cover gives zero bytes
  // instead of a read past the table.
  uint8_t palette[256 * 4] = {};
  if (mapped) {
    if (mapFirst + mapLength > 256) return -1;  // the map must fit 256 entries
    if (ImageStream_Seek(s, pos, 0) != 0 ||
        !ImageStream_ReadExact(s, palette + mapFirst * d, static_cast<size_t>(mapLength) * d))
      return -1;
    pos += static_cast<int64_t>(mapLength) * d;
  } else if (colorMapType == 1) {
    pos += static_cast<int64_t>(mapLength) * ((mapEntryBits + 7) / 8);  // a map the dots do not use
  }
  if (ImageStream_Seek(s, pos, 0) != 0) return -1;

  const size_t valueSize = mapped ? 1 : d;
  // The dots must be there before they are allocated: every value of a
  // plain file, and for run-length data one packet (a header byte and a
  // value) for at most 128 dots.
  const int64_t leastData =
      rle ? static_cast<int64_t>((dots + 127) / 128 * (1 + valueSize)) : static_cast<int64_t>(dots * valueSize);
  // 300 x 200 run-length dots of 3 bytes need at least 469 packets of 4 bytes, 1876 in all. Adding
  // the bytes behind end asks that these lie before end, not merely inside the file.
  if (!ImageLoad_FileHolds(width, height, pos + leastData + (rle ? size - end : 0), size)) return -1;
  Block values(dots * valueSize);
  if (!values) return -1;
  if (!rle) {
    if (!ImageStream_ReadExact(s, values.p, dots * valueSize)) return -1;
  } else {
    if (end <= pos) return -1;
    const size_t n = static_cast<size_t>(end - pos);
    Block packed(n);
    if (!packed || !ImageStream_ReadExact(s, packed.p, n)) return -1;
    if (!DecodePackets(packed.p, n, values.p, dots, valueSize)) return -1;
  }
  Block colors;
  if (mapped) {
    if (!colors.Alloc(dots * d)) return -1;
    for (size_t i = 0; i < dots; ++i) std::memcpy(colors.p + i * d, palette + values.p[i] * d, d);
  } else {
    colors.p = values.release();
  }

  const bool rightToLeft = (descriptor & 0x10) != 0;
  // Bit 0x20 clear means the file's first row is the bottom one: of 4 rows, row 3 then becomes row
  // 0.
  const bool bottomUp = (descriptor & 0x20) == 0;
  const size_t pitch = static_cast<size_t>(width) * d;
  uint8_t* result;
  if (rightToLeft || bottomUp) {
    Block out(pitch * height);
    if (!out) return -1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = colors.p + static_cast<size_t>(bottomUp ? height - 1 - y : y) * pitch;
      uint8_t* dst = out.p + static_cast<size_t>(y) * pitch;
      if (!rightToLeft) {
        std::memcpy(dst, src, pitch);
      } else {
        for (int x = 0; x < width; ++x) std::memcpy(dst + x * d, src + (width - 1 - x) * d, d);
      }
    }
    result = out.release();
  } else {
    result = colors.release();
  }
  ColorFormat& f = image->format;
  if (depth == 16)
    ColorFormat_Setup(&f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
  else if (depth == 24)
    ColorFormat_SetRgb8(&f);
  else
    ColorFormat_SetArgb8(&f);
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int32_t>(pitch);
  image->data = result;
  return 0;
}

}  // namespace DaDor
