// A colour format from its depth and channel masks, for the conversion and
// base-image tests.
#pragma once
#include <cstdint>

#include "lib/image/color_format.h"

namespace DaDor::imagetest {

inline ColorFormat Mask(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorFormat f;
  ColorFormat_Setup(&f, depth, r, g, b, a, 0, 0, 0);
  return f;
}

}  // namespace DaDor::imagetest
