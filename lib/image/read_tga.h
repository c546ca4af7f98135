// Truevision TGA: colour-mapped and true-colour, plain and run-length encoded.
#pragma once
#include "lib/image/image_load.h"

namespace DaDor {

int ImageReader_Tga(ImageStream* stream, BASEIMAGE* image, int callerValue);

}  // namespace DaDor
