// TIFF through libtiff's RGBA interface.
#pragma once
#include "lib/image/image_load.h"

namespace DaDor {

int ImageReader_Tiff(ImageStream* stream, BASEIMAGE* image, int callerValue);

}  // namespace DaDor
