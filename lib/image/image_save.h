// Image writers: a BASEIMAGE saved as BMP (8-bit palette or 24-bit), DDS
// (bit-mask, channel and DXT formats, mip chains, cube maps), baseline JPEG
// or PNG. Every writer goes through the library's crash-safe file writer: a
// file that could not be written completely (disk full, I/O error) leaves
// the old file as it was and the result is -1.
#pragma once
#include <functional>

#include "lib/image/base_image.h"

namespace DaDor {

int BaseImage_SaveBmp(const char16_t* path, BASEIMAGE* image);
// `images` holds faces x levels images (6 faces for a cube map, else 1),
// face after face, level 0 first within a face; a mip count of 1 or less
// writes one level per face.
int BaseImage_SaveDds(const char16_t* path, BASEIMAGE* images, int cubeFlag, int mipCount);
// Baseline JPEG; the save thumbnails use quality 80. `option` has no effect.
int BaseImage_SaveJpeg(const char16_t* path, BASEIMAGE* image, int quality, int option);
// RGB, or RGB with alpha when the image's format has alpha.
int BaseImage_SavePng(const char16_t* path, BASEIMAGE* image, int compressionLevel);

// Channel values 0..255 of one dot.
struct DotRgba {
  int r, g, b, a;
};
// A picture drawn in code (the new game's and the sample's pictures):
// width x height dots, dot (x, y) asked of `dot`, saved as PNG with alpha at
// the highest compression. -1 when the picture cannot be made or written.
int BaseImage_SavePngOfDots(const char16_t* path, int width, int height,
                            const std::function<DotRgba(int x, int y)>& dot);

}  // namespace DaDor
