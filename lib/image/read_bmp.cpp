#include "lib/image/read_bmp.h"

#include <cstring>

#include "lib/base/file.h"
#include "lib/base/memory.h"
#include "lib/image/dib.h"
#include "lib/image/read_common.h"
#include "lib/image/read_jpeg.h"
#include "lib/image/read_png.h"

namespace DaDor {
namespace {

using imageread::Block;
using imageread::U16;
using imageread::U32;

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

// A bitmap whose data is a whole JPEG or PNG file: that file goes through
// its own reader, from memory.
int ReadEmbedded(ImageStream* s, int64_t size, uint32_t dataOffset, uint32_t sizeImage, bool png, BASEIMAGE* image) {
  if (dataOffset >= static_cast<uint64_t>(size)) return -1;
  int64_t len = size - dataOffset;
  if (sizeImage != 0 && sizeImage < len) len = sizeImage;
  Block data(static_cast<size_t>(len));
  if (!data || ImageStream_Seek(s, dataOffset, 0) != 0 || !ImageStream_ReadExact(s, data.p, static_cast<size_t>(len)))
    return -1;
  MemStream* m = MemStream_Open(data.p, len);
  if (!m) return -1;
  ImageStream inner{*File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(m), s->forGraph32};
  const int r = png ? ImageReader_Png(&inner, image, 0) : ImageReader_Jpeg(&inner, image, 0);
  MemStream_Close(m);
  return r == 0 ? 0 : -1;
}

// Masks a bit-field bitmap may use: each of red, green and blue present,
// none overlapping, all inside the dot.
bool MasksUsable(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  const uint32_t all = depth >= 32 ? 0xFFFFFFFFu : ((1u << depth) - 1u);
  if (!r || !g || !b) return false;
  if ((r | g | b | a) & ~all) return false;
  return (r & g) == 0 && (r & b) == 0 && (g & b) == 0 && (a & (r | g | b)) == 0;
}

// True when run-length data reaches its end-of-bitmap escape (0, 1).
bool RleHasEnd(const uint8_t* src, size_t n, bool rle4) {
  size_t i = 0;
  while (i + 1 < n) {
    const unsigned a = src[i], b = src[i + 1];
    i += 2;
    if (a > 0 || b == 0) continue;  // a run, or the end of a line
    if (b == 1) return true;
    if (b == 2) {
      i += 2;  // a move
    } else {
      const size_t bytes = rle4 ? (b + 1) / 2 : b;  // literal dots, to a 16-bit boundary
      i += (bytes + 1) & ~size_t{1};
    }
  }
  return false;
}

// The file's `height` rows of `srcPitch` bytes from `offset`, each read into
// its place in a new block of rows `pitch` apart, top row first. With
// `fillWidth` the rows are three-byte dots made four-byte (a filler byte of
// 0xFF behind each) where they lie. Null when the rows cannot be read.
uint8_t* ReadRowsTopDown(ImageStream* s, int64_t offset, int64_t srcPitch, int64_t pitch, int64_t height, bool topDown,
                         int32_t fillWidth) {
  Block out(static_cast<size_t>(pitch * height));
  if (!out || ImageStream_Seek(s, offset, 0) != 0) return nullptr;
  for (int64_t i = 0; i < height; ++i) {
    uint8_t* row = out.p + (topDown ? i : height - 1 - i) * pitch;
    if (!ImageStream_ReadExact(s, row, static_cast<size_t>(srcPitch))) return nullptr;
    // From the right: a dot's four bytes cover only its own three and those
    // of dots to its right, already moved.
    for (int32_t x = fillWidth - 1; x >= 0; --x) {
      const uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      row[4 * x] = b;
      row[4 * x + 1] = g;
      row[4 * x + 2] = r;
      row[4 * x + 3] = 0xFF;
    }
  }
  return out.release();
}

// True when some dot of `bytes` bytes has a bit of `mask` set.
bool AnyDotHas(const uint8_t* rows, int64_t pitch, int32_t width, int64_t height, int bytes, uint32_t mask) {
  for (int64_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, rows + y * pitch + static_cast<int64_t>(x) * bytes, static_cast<size_t>(bytes));
      if (v & mask) return true;
    }
  return false;
}

}  // namespace

int ImageReader_Bmp(ImageStream* s, BASEIMAGE* image, int) {
  const int64_t size = ImageStream_Size(s);
  if (size < 54) return -1;
  uint8_t fh[14];
  if (!ImageStream_ReadExact(s, fh, 14) || fh[0] != 'B' || fh[1] != 'M') return -1;
  uint8_t ih[40];
  if (!ImageStream_ReadExact(s, ih, 40)) return -1;
  uint32_t headerSize = U32(ih);
  if (headerSize == 12) return -1;  // OS/2 core header: another layout
  if (headerSize < 40) headerSize = 40;
  const int32_t width = static_cast<int32_t>(U32(ih + 4));
  const int32_t rawHeight = static_cast<int32_t>(U32(ih + 8));
  const int bitCount = U16(ih + 14);
  const uint32_t compression = U32(ih + 16);
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return -1;
  if (compression == kJpeg || compression == kPng)
    return ReadEmbedded(s, size, U32(fh + 10), U32(ih + 20), compression == kPng, image);
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (!ImageLoad_SizeAllowed(width, height)) return -1;
  if (bitCount == 0 || bitCount > 32) return -1;
  const int64_t srcPitch = ((static_cast<int64_t>(bitCount) * width + 7) / 8 + 3) & ~int64_t{3};

  // Palette: right behind the header, whatever its size.
  ColorPaletteEntry palette[256] = {};
  int paletteEntries = 0;
  if (bitCount <= 8) {
    paletteEntries = 1 << bitCount;
    const int64_t at = 14 + static_cast<int64_t>(headerSize);
    int64_t avail = size - at;
    if (avail < 0) avail = 0;
    const int64_t want = avail < paletteEntries * 4 ? avail : paletteEntries * 4;
    if (want > 0 && (ImageStream_Seek(s, at, 0) != 0 || !ImageStream_ReadExact(s, palette, static_cast<size_t>(want))))
      return -1;
    for (auto& e : palette) e.alpha = 0;
  }
  // Bit-field masks lie at the same place for every header version.
  uint32_t masks[4] = {};
  const bool bitFields = compression == kBitFields || compression == kAlphaBitFields;
  if (bitFields) {
    uint8_t m[16] = {};
    const size_t n = (headerSize >= 56 || compression == kAlphaBitFields) ? 16 : 12;
    if (ImageStream_Seek(s, 54, 0) != 0 || !ImageStream_ReadExact(s, m, n)) return -1;
    for (int i = 0; i < 4; ++i) masks[i] = U32(m + 4 * i);
  }

  const uint32_t dataOffset = U32(fh + 10);
  if (dataOffset >= static_cast<uint64_t>(size)) return -1;
  const int64_t dataLen = size - dataOffset;
  const bool rle = (compression == kRle8 && bitCount == 8) || (compression == kRle4 && bitCount == 4);
  const int64_t plainNeed = srcPitch * height;
  if (!rle && !ImageLoad_FileHolds(width, height, dataOffset + plainNeed, size)) return -1;  // rows missing
  ColorFormat& f = image->format;
  // Rows the picture keeps as the file has them (8, 16, 24 or 32 bits a dot,
  // no run lengths) are read straight into the picture's block, each where
  // it belongs top-down: a bottom-up file is never held twice. For a 32-bit
  // software graph a 24-bit dot gets a filler byte behind it and four-byte
  // rows start at the graph's alignment (ImageStream::forGraph32).
  const bool plainRows =
      !rle && ((compression == kRgb && (bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32)) ||
               (bitFields && (bitCount == 16 || bitCount == 32)));
  if (plainRows) {
    if (bitFields && !MasksUsable(bitCount, masks[0], masks[1], masks[2], masks[3])) return -1;
    const bool filled = s->forGraph32 && bitCount == 24;
    const int64_t pitch =
        s->forGraph32 && (filled || bitCount == 32) ? ImageRowPitch(static_cast<int64_t>(width) * 4) : srcPitch;
    uint8_t* rows = ReadRowsTopDown(s, dataOffset, srcPitch, pitch, height, topDown, filled ? width : 0);
    if (!rows) return -1;
    if (bitCount == 8) {
      ColorFormat_SetPalette8(&f);
      std::memcpy(f.palette, palette, sizeof(palette));
    } else if (bitFields) {
      uint32_t alpha = masks[3];
      // As with BI_RGB: an alpha plane that is all zero means opaque.
      if (alpha && !AnyDotHas(rows, pitch, width, height, bitCount / 8, alpha)) alpha = 0;
      ColorFormat_Setup(&f, bitCount, masks[0], masks[1], masks[2], alpha, 0, 0, 0);
    } else if (bitCount == 16) {
      ColorFormat_Setup(&f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
    } else if (filled) {
      ColorFormat_SetXrgb8(&f);
    } else if (bitCount == 24) {
      ColorFormat_SetRgb8(&f);
    } else {
      ColorFormat_SetArgb8(&f);
      // The fourth byte is unused in BI_RGB files and nearly always 0: a
      // picture whose every fourth byte is 0 is opaque, not invisible.
      if (!AnyDotHas(rows, pitch, width, height, 4, 0xFF000000u))
        for (int64_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x) rows[y * pitch + x * 4 + 3] = 0xFF;
    }
    image->width = width;
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(pitch);
    image->data = rows;
    return 0;
  }

  const int64_t readLen = rle ? dataLen : plainNeed;
  Block data(static_cast<size_t>(readLen));
  if (!data || ImageStream_Seek(s, dataOffset, 0) != 0 ||
      !ImageStream_ReadExact(s, data.p, static_cast<size_t>(readLen)))
    return -1;
  // Run-length data that stops before its end-of-bitmap escape is kept as
  // far as it goes, but only while its runs (at most 255 dots for two bytes)
  // could have covered the bitmap: a few bytes claiming a huge bitmap are cut
  // short or made up, and nothing is allocated for them.
  if (rle && !RleHasEnd(data.p, static_cast<size_t>(readLen), bitCount == 4) &&
      !ImageLoad_FileHolds(width, height, dataOffset + 2 * ((width * height + 254) / 255), size))
    return -1;

  int64_t pitch = srcPitch;
  uint8_t* result = nullptr;
  if (rle) {
    pitch = (static_cast<int64_t>(width) + 3) & ~int64_t{3};
    Block out(static_cast<size_t>(pitch * height), true);
    if (!out) return -1;
    if (!Dib_DecodeRle(data.p, static_cast<size_t>(readLen), out.p, pitch, height, topDown, bitCount == 4)) return -1;
    result = out.release();
    ColorFormat_SetPalette8(&f);
    std::memcpy(f.palette, palette, sizeof(ColorPaletteEntry) * paletteEntries);
  } else if (compression == kRgb && (bitCount == 1 || bitCount == 4)) {
    pitch = (static_cast<int64_t>(width) + 3) & ~int64_t{3};
    Block out(static_cast<size_t>(pitch * height), true);
    if (!out) return -1;
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* src = data.p + (topDown ? y : height - 1 - y) * srcPitch;
      uint8_t* d = out.p + y * pitch;
      for (int32_t x = 0; x < width; ++x) {
        d[x] = bitCount == 1 ? static_cast<uint8_t>((src[x >> 3] >> (7 - (x & 7))) & 1)
                             : static_cast<uint8_t>((x & 1) ? (src[x >> 1] & 0xF) : (src[x >> 1] >> 4));
      }
    }
    result = out.release();
    ColorFormat_SetPalette8(&f);
    std::memcpy(f.palette, palette, sizeof(ColorPaletteEntry) * paletteEntries);
    f.maxPaletteIndex = 15;
  } else if (compression == kRgb || bitFields) {
    // Anything else uncompressed goes through the general DIB conversion.
    DibBitmapInfo info{};
    std::memcpy(&info.header, ih, 40);
    info.header.size = 40;
    if (bitFields) {
      info.header.compression = kBitFields;
      std::memcpy(info.colors, masks, 12);
    } else {
      std::memcpy(info.colors, palette, sizeof(ColorPaletteEntry) * paletteEntries);
    }
    const long long rowBytes = Dib_GetRowBytes(&info.header);
    if (rowBytes < 0 || rowBytes * height > readLen) return -1;
    pitch = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
    Block out(static_cast<size_t>(pitch * height), true);
    if (!out || Dib_ConvertToRgb24(&info, data.p, out.p, static_cast<int>(pitch)) != 0) return -1;
    result = out.release();
    ColorFormat_SetRgb8(&f);
  } else {
    return -1;  // unknown compressions
  }
  image->width = width;
  image->height = static_cast<int32_t>(height);
  image->pitch = static_cast<int32_t>(pitch);
  image->data = result;
  return 0;
}

}  // namespace DaDor
