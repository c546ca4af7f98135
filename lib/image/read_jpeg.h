// JPEG through libjpeg (baseline and progressive; grey, RGB, CMYK).
#pragma once
#include "lib/image/image_load.h"

namespace DaDor {

int ImageReader_Jpeg(ImageStream* stream, BASEIMAGE* image, int callerValue);

}  // namespace DaDor
