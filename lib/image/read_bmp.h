// Windows bitmaps: uncompressed 1/4/8/16/24/32-bit, RLE4, RLE8, bit fields,
// and bitmaps that carry a whole JPEG or PNG file (read by those readers).
#pragma once
#include "lib/image/image_load.h"

namespace DaDor {

int ImageReader_Bmp(ImageStream* stream, BASEIMAGE* image, int callerValue);

}  // namespace DaDor
