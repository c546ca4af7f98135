// The library's raw "BGRA" dump: 16-byte header, then 8- or 16-bit B, G, R, A dots.
#pragma once
#include "lib/image/image_load.h"

namespace DaDor {

int ImageReader_Bgra(ImageStream* stream, BASEIMAGE* image, int callerValue);

}  // namespace DaDor
