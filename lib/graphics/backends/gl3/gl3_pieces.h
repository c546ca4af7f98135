// What the GL 3.3 back end keeps of a graph's texture piece in the piece's
// device block (object[0]): the texture and its images.
#pragma once
#include <vector>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/graph.h"

namespace DaDor {

struct PieceObjects {
  Gl3Texture* texture;  // what draws sample (and a resolve writes)
  Gl3Image* sampled;
  // Drawable sets: level 0 of the first face of `texture` (fills, copies,
  // filters write it).
  Gl3Image* attachment;
  // Drawable multisampled sets: the texture that draws go into; it is
  // resolved into `texture` when it stops being drawn into and before it is
  // read.
  Gl3Texture* multisample;
  // Drawable sets: the image a draw target binds for each level of each face
  // (entry level + face x levels); level 0 is on `multisample` when there is
  // one, else entry 0 is `attachment`.
  std::vector<Gl3Image*> drawAttachments;
  // Drawable sets with a depth buffer of their own: its texture (the
  // samples of the draws) and one image per level.
  Gl3Texture* depthTexture;
  std::vector<Gl3Image*> depthAttachments;
  // `multisample` may hold draws that `texture` does not have yet.
  bool unresolved;
};

inline PieceObjects* ObjectsOf(const GRAPHTEXPIECE* piece) {
  return piece && piece->deviceData ? static_cast<PieceObjects*>(piece->deviceData->object[0]) : nullptr;
}

}  // namespace DaDor
