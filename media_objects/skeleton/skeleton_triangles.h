// Textured triangles of a posed skeleton, as the skeleton sprite draws them:
// slots in draw order, region attachments as two triangles, meshes of at
// most kMaxMeshWorldFloats world floats as their triangle lists; other
// attachments add nothing. Triangles collect in batches of one blend mode
// and one atlas page. A batch that reaches its capacity is closed and a new
// one begins, so every triangle is kept whole and none is dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media_objects/skeleton/atlas.h"
#include "media_objects/skeleton/skeleton.h"

namespace skel {

inline constexpr int kMaxMeshWorldFloats = 4000;

struct SkeletonVertex {
  float x, y;
  uint32_t color;  // 0xAARRGGBB
  float u, v;
};

struct SkeletonBatch {
  int blend = 0;                         // engine blend number
  const AtlasImage* page = nullptr;      // the atlas page; its texture is the picture
  std::vector<SkeletonVertex> vertices;  // three per triangle
};

// The engine blend of a slot: additive 1, multiply 7, anything else the
// blend the sprite is drawn with.
int SlotEngineBlend(BlendMode mode, int drawBlend);

// Appends the skeleton's batches in drawing order. capacity: vertices per
// batch (rounded down to whole triangles, at least one triangle).
void BuildSkeletonTriangles(const Skeleton& skeleton, int drawBlend, size_t capacity,
                            std::vector<SkeletonBatch>* batches);

struct SkeletonHit {
  const Slot* slot = nullptr;
  const AtlasImage* page = nullptr;
  int originX = 0, originY = 0;  // page size × the texture coordinates of the triangle's second vertex
};

// The first triangle (back to front) that holds the point strictly inside;
// a point on an edge is outside.
bool SkeletonHitTest(const Skeleton& skeleton, float x, float y, SkeletonHit* hit);

}  // namespace skel
