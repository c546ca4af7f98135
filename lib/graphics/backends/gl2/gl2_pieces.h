// What the GL 2.1 back end keeps beside a graph's texture piece: its texture,
// a draw target's own depth buffer, and whether the piece is a draw
// target's.
#pragma once
#include <vector>

#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/graph.h"

namespace DaDor {

struct Gl2PieceObjects {
  Gl2Texture* texture = nullptr;
  GLuint depth = 0;       // a draw target's own depth buffer, when its set asks for one
  bool drawable = false;  // a draw target's piece (its framebuffer made with it)
  // The draw views of the levels of the faces beside level 0 of a 2D
  // texture (which draws through its own framebuffer), at level + face x
  // levels; each made the first time it is drawn into or read.
  std::vector<Gl2Texture*> views;
};

inline Gl2PieceObjects* Gl2_PieceObjects(const GRAPHTEXPIECE* piece) {
  return piece && piece->deviceData ? static_cast<Gl2PieceObjects*>(piece->deviceData->object[0]) : nullptr;
}

}  // namespace DaDor
