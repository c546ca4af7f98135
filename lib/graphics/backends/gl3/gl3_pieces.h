// What the GL 3.3 back end keeps of a graph's texture piece in the piece's
// device block (object[0]): the texture and its views.
#pragma once
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/graph.h"

namespace DaDor {

struct PieceObjects {
  Gl3Texture* texture;
  Gl3View* shaderView;
  Gl3View* targetView;  // drawable sets only
};

inline PieceObjects* ObjectsOf(const GRAPHTEXPIECE* piece) {
  return piece && piece->deviceData ? static_cast<PieceObjects*>(piece->deviceData->object[0]) : nullptr;
}

}  // namespace DaDor
