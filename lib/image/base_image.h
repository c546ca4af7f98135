// Base images: an image in main memory, a colour format and a block of dots.
// Rows run top to bottom, row y at data + y * pitch, dot x at
// x * bytesPerDot. Compressed images (DXT1..DXT5) hold 4x4 blocks, level
// after level and face after face.
#pragma once
#include <cstdint>

#include "lib/image/color_format.h"

namespace DaDor {

struct DibBitmapInfo;  // lib/image/dib.h

struct BASEIMAGE {
  ColorFormat format;
  int32_t width;
  int32_t height;
  int32_t pitch;          // bytes from one row to the next (uncompressed)
  uint8_t* data;          // first row
  int32_t mipCount;       // 0 and 1 both mean one level
  int32_t cubeFaceCount;  // 0 plain image, 6 cube map
};

// Creation (data from the tracked allocator; release with BaseImage_Release).
int BaseImage_CreateArgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateXrgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateWithFormat(int width, int height, const ColorFormat* format, BASEIMAGE* image);
int BaseImage_Release(BASEIMAGE* image);

// Copies with clipping and colour conversion (compressed images are first
// decompressed in place).
int BaseImage_CopyRect(int srcX, int srcY, int width, int height, int destX, int destY, BASEIMAGE* src,
                       BASEIMAGE* dest);
int BaseImage_CopyAt(int destX, int destY, BASEIMAGE* src, BASEIMAGE* dest);

// A view of [x1, x2) x [y1, y2) sharing the parent's data; never released.
int BaseImage_DeriveRect(const BASEIMAGE* src, int x1, int y1, int x2, int y2, BASEIMAGE* out);

int BaseImage_FillColor(BASEIMAGE* image, int r, int g, int b, int a);
int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int width, int height, int r, int g, int b, int a);
int BaseImage_ClearRect(BASEIMAGE* image, int x, int y, int width, int height);

int BaseImage_GetDotRgba(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a);
int BaseImage_SetDotRgba(BASEIMAGE* image, int x, int y, int r, int g, int b, int a);
// The dot as 0xAARRGGBB, channels moved to the top of their bytes without
// scaling; 0 for an empty image or coordinates outside it.
uint32_t BaseImage_ReadArgb(const BASEIMAGE* image, int x, int y);
// Row `y` as BaseImage_ReadArgb reads each of its dots, into `out` (the
// image's width of dots); -1 (nothing written) for a row outside the image.
int BaseImage_ReadArgbRow(const BASEIMAGE* image, int y, uint32_t* out);

int BaseImage_FlipHorizontal(BASEIMAGE* image);
// Byte size of one face's data; -1 for unknown format codes.
long long BaseImage_GetDataSize(const BASEIMAGE* image);
int BaseImage_GetMaxPaletteIndex(const BASEIMAGE* image);
int BaseImage_PremultiplyAlpha(BASEIMAGE* image);

// The image in DIB form (top-down; 8-bit palette or 24-bit rows padded to
// 4 bytes). Result 0: *bits is the image's own data; 1: new bits the caller
// frees with Memory_Free; -1 on failure.
int BaseImage_ToDibBits(const BASEIMAGE* image, DibBitmapInfo* info, void** bits, int reserved1, int reserved2);

}  // namespace DaDor
