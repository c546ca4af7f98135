// Textured triangles of a posed skeleton and hit tests on them.
#include "media_objects/skeleton/skeleton_triangles.h"

#include <algorithm>

namespace skel {

namespace {

// The negated test also catches NaN, so NaN, zero and negative products give 0 and the cast only
// sees values between 0 and 255. The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127.
uint8_t Channel(float v) {
  const float c = v * 255;
  if (!(c > 0)) return 0;
  if (c >= 255) return 255;
  return static_cast<uint8_t>(c);
}

// The skeleton's tint multiplies the slot's colour channel by channel, and each product is clamped
// on its own. A skeleton alpha of 1 with a slot alpha of 0.5 puts 0x7F in the top byte.
uint32_t PackColor(const Skeleton& sk, const Slot& slot) {
  return static_cast<uint32_t>(Channel(sk.a * slot.a)) << 24 | static_cast<uint32_t>(Channel(sk.r * slot.r)) << 16 |
         static_cast<uint32_t>(Channel(sk.g * slot.g)) << 8 | Channel(sk.b * slot.b);
}

// Casting a float outside the int range is undefined in C++, so both ends are cut off first. NaN
// fails the first comparison and gives 0. The upper constant rounds to 2147483648 as a float,
// which is why reaching it already returns INT32_MAX.
int ToInt(float v) {
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<int>(v);
}

// The kind decides which downcast is valid. Null comes back for other kinds and for an attachment
// without a region; callers treat that as a page of its own.
const AtlasImage* PageOf(const Attachment& attachment) {
  const AtlasRegion* region = nullptr;
  if (attachment.kind == AttachmentKind::kRegion) region = static_cast<const RegionAttachment&>(attachment).region;
  if (attachment.kind == AttachmentKind::kMesh) region = static_cast<const MeshAttachment&>(attachment).region;
  return region ? region->image : nullptr;
}

// The triangles of one slot's attachment: three vertices each.
void SlotTriangles(const Skeleton& sk, const Slot& slot, std::vector<SkeletonVertex>* out,
                   std::vector<float>* scratch) {
  // Clearing comes before every early return, so a slot that yields nothing leaves an empty list
  // and never the previous slot's triangles.
  out->clear();
  const Attachment* attachment = slot.attachment;
  const Bone* bone = slot.bone;
  if (!attachment || !bone) return;
  const uint32_t color = PackColor(sk, slot);
  if (attachment->kind == AttachmentKind::kRegion) {
    const auto& region = static_cast<const RegionAttachment&>(*attachment);
    SkeletonVertex corner[4];
    for (int i = 0; i < 4; ++i) {
      const float ox = region.offset[i * 2], oy = region.offset[i * 2 + 1];
      // The stored corner offset is in bone space; the bone's 2×2 matrix turns and scales it, then
      // the world position moves it.
      corner[i] = {ox * bone->a + oy * bone->b + bone->worldX, ox * bone->c + oy * bone->d + bone->worldY, color,
                   region.uvs[i * 2], region.uvs[i * 2 + 1]};
    }
    // Both triangles share the diagonal from corner 0 to corner 2. The order matters to
    // SkeletonHitTest, which reads the second vertex: corner 1 in the first triangle, corner 2 in
    // the second.
    for (int i : {0, 1, 2, 0, 2, 3}) out->push_back(corner[i]);
    return;
  }
  if (attachment->kind != AttachmentKind::kMesh) return;
  const auto& mesh = static_cast<const MeshAttachment&>(*attachment);
  const int n = mesh.worldVerticesLength;
  if (n <= 0 || n > kMaxMeshWorldFloats) return;
  scratch->assign(static_cast<size_t>(n), 0.0f);
  mesh.ToWorld(0, n, slot, scratch->data(), 0);
  // One or two leftover indices at the end are ignored: 8 indices give 6, so two triangles.
  const size_t whole = mesh.triangles.size() / 3 * 3;
  for (size_t i = 0; i < whole; i += 3) {
    bool inside = true;
    for (size_t k = 0; k < 3; ++k) {
      const size_t v = mesh.triangles[i + k];
      // Vertex v needs floats v*2 and v*2+1 in both the positions and the texture coordinates.
      // With 8 floats in each list, 3 is the highest usable index.
      inside = inside && v * 2 + 1 < scratch->size() && v * 2 + 1 < mesh.uvs.size();
    }
    if (!inside) continue;  // an index beyond the mesh drops its triangle only
    for (size_t k = 0; k < 3; ++k) {
      const size_t v = mesh.triangles[i + k];
      out->push_back({(*scratch)[v * 2], (*scratch)[v * 2 + 1], color, mesh.uvs[v * 2], mesh.uvs[v * 2 + 1]});
    }
  }
}

}  // namespace

int SlotEngineBlend(BlendMode mode, int drawBlend) {
  switch (mode) {
    case BlendMode::kAdditive: return 1;
    case BlendMode::kMultiply: return 7;
    default: return drawBlend;
  }
}

void BuildSkeletonTriangles(const Skeleton& skeleton, int drawBlend, size_t capacity,
                            std::vector<SkeletonBatch>* batches) {
  // A capacity of 100 becomes 99, and 2 becomes 0 and is then raised to 3. Without the minimum no
  // batch could hold even one triangle.
  capacity = std::max<size_t>(capacity / 3 * 3, 3);
  std::vector<SkeletonVertex> triangles;
  std::vector<float> scratch;
  SkeletonBatch* batch = nullptr;
  for (const Slot* slot : skeleton.drawOrder) {
    if (!slot || !slot->attachment) continue;
    SlotTriangles(skeleton, *slot, &triangles, &scratch);
    if (triangles.empty()) continue;
    const int blend = SlotEngineBlend(slot->data->blendMode, drawBlend);
    const AtlasImage* page = PageOf(*slot->attachment);
    for (size_t i = 0; i < triangles.size(); i += 3) {
      // The test runs per triangle, so a large mesh may spread over several batches. With a
      // capacity of 6, the third triangle opens a new one. Slots are not regrouped by page,
      // because that would change the drawing order.
      if (!batch || batch->blend != blend || batch->page != page || batch->vertices.size() + 3 > capacity) {
        batches->push_back(SkeletonBatch{blend, page, {}});
        // Growing the vector may move its elements, so the pointer is taken again after each push.
        batch = &batches->back();
      }
      batch->vertices.insert(batch->vertices.end(), triangles.begin() + static_cast<ptrdiff_t>(i),
                             triangles.begin() + static_cast<ptrdiff_t>(i) + 3);
    }
  }
}

bool SkeletonHitTest(const Skeleton& skeleton, float x, float y, SkeletonHit* hit) {
  std::vector<SkeletonVertex> triangles;
  std::vector<float> scratch;
  for (const Slot* slot : skeleton.drawOrder) {
    if (!slot || !slot->attachment) continue;
    SlotTriangles(skeleton, *slot, &triangles, &scratch);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
      const SkeletonVertex* t = &triangles[i];
      auto edge = [x, y](const SkeletonVertex& p, const SkeletonVertex& q) {
        // The sign tells on which side of the line p–q the point lies. For the triangle (0,0),
        // (4,0), (0,4) and the point (1,1) the three results are 4, 8 and 4.
        return (y - q.y) * (q.x - p.x) - (x - q.x) * (q.y - p.y);
      };
      const float e0 = edge(t[0], t[1]), e1 = edge(t[1], t[2]), e2 = edge(t[2], t[0]);
      // Either winding is accepted, since mirrored bones flip it. A triangle without area gives no
      // hit.
      if (!((e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0))) continue;
      // The caller may pass null to learn only whether something was hit; on a miss the structure
      // stays untouched.
      if (hit) {
        hit->slot = slot;
        hit->page = PageOf(*slot->attachment);
        // Without a page both sizes are 0 and so is the origin. With a width of 512 and u of 0.25,
        // originX is 128.
        const float w = hit->page ? static_cast<float>(hit->page->width) : 0.0f;
        const float h = hit->page ? static_cast<float>(hit->page->height) : 0.0f;
        hit->originX = ToInt(w * t[1].u);
        hit->originY = ToInt(h * t[1].v);
      }
      return true;
    }
  }
  return false;
}

}  // namespace skel
