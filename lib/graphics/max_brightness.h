// The colour of the same hue and saturation at the greatest brightness: the
// table the GPU back ends build their maximum-brightness volume texture from.
#pragma once
#include <cstdint>

namespace DaDor {

// Components are clamped to 255 first. Black, and a grey of any level, give
// white. Otherwise the largest component becomes 255 (ties go to blue over
// red and green, and to green over red), the smallest 255 - S with
// S = (M - m) x 255 / M, and the middle one 255 - S x (255 + (m - c) x 255 /
// (M - m)) / 255 (M, c, m the largest, middle and smallest; integer
// arithmetic, divisions truncating towards zero).
void Color_ToMaxBrightness(int red, int green, int blue, uint8_t* outRed, uint8_t* outGreen, uint8_t* outBlue);

}  // namespace DaDor
