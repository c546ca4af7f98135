// The dots of a graph or of the draw target as the library maps them for
// reading (DrawTarget_MapImageData), for the suites that draw on a device:
// reading a target flushes what is batched for it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/graphics/backend.h"
#include "lib/graphics/present.h"
#include "lib/image/base_image.h"

namespace zorbe_test {

// 0xAARRGGBB of every dot of rectangle `r` of level `level` of face `face`
// of a graph (graph -1: the draw target), row by row; empty where the
// library refuses the map.
inline std::vector<uint32_t> MappedDots(int graph, const DaDor::GraphRect& r, int face = 0, int level = 0) {
  std::vector<uint32_t> out;
  DaDor::BASEIMAGE image{};
  if (DaDor::DrawTarget_MapImageData(&r, &image, graph, face, level, 1, 0) != 0) return out;
  for (int y = 0; y < r.bottom - r.top; ++y)
    for (int x = 0; x < r.right - r.left; ++x) {
      uint32_t v;
      std::memcpy(&v, image.data + static_cast<ptrdiff_t>(y) * image.pitch + x * 4, 4);
      out.push_back(v);
    }
  DaDor::DrawTarget_UnmapImageData();
  return out;
}

// The same dots as 0x00RRGGBB: their colours without alpha.
inline std::vector<uint32_t> MappedColours(int graph, const DaDor::GraphRect& r, int face = 0, int level = 0) {
  std::vector<uint32_t> out = MappedDots(graph, r, face, level);
  for (uint32_t& v : out) v &= 0xFFFFFFu;
  return out;
}

// 0x00RRGGBB of every dot of the top-left w x h of the draw target (graph
// -1) or a graph.
inline std::vector<uint32_t> ReadDots(int graph, int w, int h) { return MappedColours(graph, {0, 0, w, h}); }

}  // namespace zorbe_test
