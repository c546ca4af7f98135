#include "lib/graphics/max_brightness.h"

#include <algorithm>

namespace DaDor {

void Color_ToMaxBrightness(int red, int green, int blue, uint8_t* outRed, uint8_t* outGreen, uint8_t* outBlue) {
  int v[3] = {std::min(red, 255), std::min(green, 255), std::min(blue, 255)};  // r, g, b
  for (int& x : v) x = std::max(x, 0);
  if (v[0] + v[1] + v[2] == 0 || (v[0] == v[1] && v[1] == v[2])) {
    *outRed = *outGreen = *outBlue = 255;
    return;
  }
  // Which component is the largest: blue wins ties, then green.
  int largest = 2;
  if (v[1] > v[largest]) largest = 1;
  if (v[0] > v[largest]) largest = 0;
  // Of the other two, the smaller is the smallest (on a tie the earlier of
  // red, green, blue counts as the middle one).
  int a = (largest + 1) % 3, b = (largest + 2) % 3;
  if (a > b) std::swap(a, b);
  const int smallest = v[b] <= v[a] ? b : a;
  const int middle = smallest == a ? b : a;
  const int M = v[largest], m = v[smallest], c = v[middle];
  const int S = (M - m) * 255 / M;
  int out[3];
  out[largest] = 255;
  out[smallest] = 255 - S;
  out[middle] = M == m ? 255 - S : 255 - S * (255 + (m - c) * 255 / (M - m)) / 255;
  *outRed = static_cast<uint8_t>(std::clamp(out[0], 0, 255));
  *outGreen = static_cast<uint8_t>(std::clamp(out[1], 0, 255));
  *outBlue = static_cast<uint8_t>(std::clamp(out[2], 0, 255));
}

}  // namespace DaDor
