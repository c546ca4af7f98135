// A graph's dots as 0xAARRGGBB, row by row, read the way the filters read
// graphs (GraphFx_ReadGraphRect); empty when the graph cannot be read.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/graphics/graph_filter.h"
#include "lib/image/base_image.h"

namespace zorbe_test {

inline std::vector<uint32_t> GraphDots(int graph) {
  DaDor::BASEIMAGE image{};
  std::vector<uint32_t> dots;
  if (DaDor::GraphFx_ReadGraphRect(graph, &image, nullptr) != 0) return dots;
  dots.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&dots[static_cast<size_t>(y) * image.width], image.data + y * image.pitch,
                static_cast<size_t>(image.width) * 4);
  DaDor::BaseImage_Release(&image);
  return dots;
}

}  // namespace zorbe_test
