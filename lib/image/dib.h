// Device-independent bitmaps: the 40-byte information header with its
// palette or bit-field masks, our own DIB section record, the conversion of
// any DIB into top-down 24-bit rows, and the alpha multiply/divide tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/image/base_image.h"

namespace DaDor {

enum : uint32_t {
  DIB_COMPRESSION_RGB = 0,
  DIB_COMPRESSION_RLE8 = 1,
  DIB_COMPRESSION_RLE4 = 2,
  DIB_COMPRESSION_BITFIELDS = 3,
};

struct DibInfoHeader {
  uint32_t size;  // 40
  int32_t width;
  int32_t height;  // negative: rows stored top-down
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(DibInfoHeader) == 40);
static_assert(offsetof(DibInfoHeader, planes) == 12);
static_assert(offsetof(DibInfoHeader, bitCount) == 14);
static_assert(offsetof(DibInfoHeader, compression) == 16);
static_assert(offsetof(DibInfoHeader, clrUsed) == 32);

// Header followed by 256 palette entries (little-endian words 0x00RRGGBB,
// bytes blue, green, red, 0) or, for bit fields, the red, green and blue
// masks in the first three words.
struct DibBitmapInfo {
  DibInfoHeader header;
  uint32_t colors[256];
};

// Our DIB section: top-down rows of 8 (with palette) or 24 bits per dot,
// pitch a multiple of 4.
struct DibSection {
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t bitCount;
  uint8_t* bits;
  uint32_t palette[256];
};

// Makes a DIB section holding the source: an 8-bit source keeps its indices
// and palette, every other source becomes 24-bit. Null on failure (logged).
DibSection* CreateDIBGraph(const DibBitmapInfo* info, const void* bits, int reserved1, void* reserved2);
void DibSection_Delete(DibSection* section);

// Decodes BMP run-length data (n bytes) into `out`: height rows of `pitch`
// bytes, one palette index per dot, top row first; a bottom-up source
// (topDown false) fills from the last row up. Runs, literals and deltas that
// would leave a row's pitch or the image are refused (false); data that
// ends before the end-of-bitmap escape keeps what was decoded.
bool Dib_DecodeRle(const uint8_t* src, size_t n, uint8_t* out, int64_t pitch, int64_t height, bool topDown, bool rle4);

// Bytes of one stored row of the bitmap (a multiple of 4; for RLE4 / RLE8
// bitmaps the row they decode to); -1 when the header is not one we can read
// (sizes, bit count, compression, palette size). Run-length bitmaps (RLE8
// with 8 bits, RLE4 with 4) hold header.sizeImage bytes of run-length data;
// a size of 0 cannot be read and is refused.
long long Dib_GetRowBytes(const DibInfoHeader* header);
// Converts the bitmap into top-down 24-bit rows (blue, green, red) at dest;
// dest holds |height| rows of destPitch bytes. -1 for headers we cannot read.
int Dib_ConvertToRgb24(const DibBitmapInfo* info, const void* bits, uint8_t* dest, int destPitch);

// Makes a base image holding a copy of the bitmap: top-down 16-, 24- and
// 32-bit bitmaps keep their layout, all others become RGB8. 1 / -1.
int BaseImage_CreateFromDib(const DibBitmapInfo* info, const void* bits, BASEIMAGE* image, int copyFlag);

// [i][j] = i * j / 255 and [i][j] = min(255, i * 255 / j) (0 for j = 0).
extern uint8_t AlphaMulTable[256][256];
extern uint8_t AlphaDivTable[256][256];
int BaseImage_InitAlphaTables();
int BaseImage_TermAlphaTables();

}  // namespace DaDor
