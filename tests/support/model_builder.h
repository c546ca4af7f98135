// Builds model bases and models in memory (the program has no loader): a
// unit cube skinned by two bones, each bone a frame of its own, with a
// semi-transparent quad beside it, as the vertex kind, pack mode, shapes and
// physics a test asks for. Everything is allocated the way the model module
// frees it, so deleting the handles brings the allocation count back.
#pragma once
#include <cstdint>

#include "lib/model/model.h"

namespace zorbe_test {

struct ModelBuildOptions {
  int groupKind = 1;  // 0 rigid, 1 four weights, 2 eight weights, 3 processor-skinned
  int packMode = 0;   // the base stores `copies` copies of each group
  int copies = 1;
  int materialType = 1;  // the cube's material: 0 plain, 1 toon (with outline)
  float outlineWidth = 0.04f;
  uint32_t outlineColour = 0;  // 0xRRGGBB, opaque
  int diffuseTexture = -1;     // a graph handle for the cube's material, or -1
  // Graph handles of further textures 1, 2 ... of the base (beside the
  // diffuse texture 0; the first -1 ends them), for a test to point slots at.
  int extraTextures[5] = {-1, -1, -1, -1, -1};
  // A graph handle for the cube's second diffuse texture (the base's last
  // texture), or -1; and its blend mode.
  int secondTexture = -1;
  int secondBlendMode = 0;
  int withQuad = 1;     // the semi-transparent quad (material 1)
  int withShapes = 0;   // one shape that lifts the cube's top
  int rigidBodies = 0;  // Bullet bodies and joints in the model's world
  int joints = 0;
  int materialOrder = 0;
  int ownedExtras = 0;  // fill the owned buffers, derived data, cells and attachments
};

// A base handle, or -1.
int ModelBuilder_MakeBase(const ModelBuildOptions& options);
// A model of `base` placed at the origin, or -1.
int ModelBuilder_MakeModel(int base, const ModelBuildOptions& options);
// Places the model's frames: frame 0 at `x, y, z`, frame 1 (the upper bone)
// above it, turned by `bend` radians about z.
void ModelBuilder_Place(int model, float x, float y, float z, float bend);

}  // namespace zorbe_test
