// PNG through libpng.
#pragma once
#include "lib/image/image_load.h"

namespace DaDor {

int ImageReader_Png(ImageStream* stream, BASEIMAGE* image, int callerValue);

}  // namespace DaDor
