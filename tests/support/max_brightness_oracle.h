// The maximum-brightness volume as the tests compute it, apart from the
// library's own code: the colour of the same hue and saturation at full
// value, and the side x side x side RGBA texels of the volume the GPU back
// ends sample (texel (x, y, z) is the brightest form of (2x, 2y, 2z), white
// where x, y and z are all below 8, alpha 255; x fastest, then y, then z).
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorbe_test {

// Black and every grey give white. Otherwise the largest component becomes
// 255, the smallest 255 - S with S = (M - m) x 255 / M, the middle one
// 255 - S x (255 + (m - c) x 255 / (M - m)) / 255 (integers, divisions
// truncating towards zero). Components above 255 count as 255.
inline std::array<uint8_t, 3> BrightestForm(int red, int green, int blue) {
  std::array<int, 3> in = {std::min(red, 255), std::min(green, 255), std::min(blue, 255)};
  // Order the three by value; which of two equal ones counts as which does
  // not change the result.
  std::array<int, 3> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int a, int b) { return in[a] < in[b]; });
  const int m = in[order[0]], c = in[order[1]], M = in[order[2]];
  std::array<uint8_t, 3> out = {255, 255, 255};
  if (M == m) return out;  // black or a grey
  const int s = (M - m) * 255 / M;
  out[order[0]] = static_cast<uint8_t>(255 - s);
  out[order[1]] = static_cast<uint8_t>(255 - s * (255 + (m - c) * 255 / (M - m)) / 255);
  return out;
}

inline std::vector<uint8_t> BrightestFormVolume(int side) {
  std::vector<uint8_t> texels(static_cast<size_t>(side) * side * side * 4);
  size_t at = 0;
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x, at += 4) {
        const std::array<uint8_t, 3> c =
            x < 8 && y < 8 && z < 8 ? std::array<uint8_t, 3>{255, 255, 255} : BrightestForm(2 * x, 2 * y, 2 * z);
        texels[at] = c[0];
        texels[at + 1] = c[1];
        texels[at + 2] = c[2];
        texels[at + 3] = 255;
      }
  return texels;
}

}  // namespace zorbe_test
