// A graph's dots as 0xAARRGGBB, row by row, read the way the filters read
// graphs (GraphFx_ReadGraphRect); empty when the graph cannot be read.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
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

// The dot (x, y) of a graph, read the same way; 0xDEADBEEF when it cannot be
// read.
inline uint32_t GraphDot(int graph, int x, int y) {
  DaDor::BASEIMAGE image{};
  const DaDor::GraphRect r = {x, y, x + 1, y + 1};
  if (DaDor::GraphFx_ReadGraphRect(graph, &image, &r) != 0) return 0xDEADBEEFu;
  uint32_t v;
  std::memcpy(&v, image.data, 4);
  DaDor::BaseImage_Release(&image);
  return v;
}

// A graph of w x h whose dot (x, y) is dot(x, y) (0xAARRGGBB): a drawable
// graph with an alpha channel, or one made from the image; -1 on failure.
template <class F>
int MakeDotGraph(int w, int h, F dot, bool drawable) {
  DaDor::BASEIMAGE image{};
  if (DaDor::BaseImage_CreateArgb8(w, h, &image) != 0) return -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = dot(x, y);
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  int graph;
  if (drawable) {
    graph = DaDor::GraphHandle_CreateRenderTarget(w, h, 1);
    const DaDor::GraphRect all{0, 0, w, h};
    if (graph >= 0 && DaDor::GraphHandle_TransferImage(&all, 0, 0, graph, &image, nullptr, 0, 0, 0, 0) < 0) graph = -1;
  } else {
    graph = DaDor::GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
  }
  DaDor::BaseImage_Release(&image);
  return graph;
}

}  // namespace zorbe_test
