// DirectDraw surfaces: bit-mask, channel (integer and float) and DXT1..DXT5
// formats, mip chains and cube maps. The data stays as stored: face after
// face, each with its levels.
#pragma once
#include <cstdint>

#include "lib/image/image_load.h"

namespace DaDor {

// The Direct3D 9 format numbers a DDS FourCC may carry. channelCount 0
// marks a bit-mask format. The table ends with code -1.
struct DdsFormatEntry {
  int32_t code;
  int32_t floatFlag;
  int32_t channelCount;
  int32_t bits;
  uint32_t redMask, greenMask, blueMask, alphaMask;
};
extern const DdsFormatEntry DdsFormatTable[];

int ImageReader_Dds(ImageStream* stream, BASEIMAGE* image, int callerValue);

}  // namespace DaDor
