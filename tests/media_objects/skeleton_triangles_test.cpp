// Triangles of a posed skeleton: batches by blend and page, whole triangles
// when a batch fills, and hit tests that leave points on edges outside.
#include <gtest/gtest.h>

#include <memory>

#include "media_objects/skeleton/skeleton_triangles.h"
#include "tests/media_objects/skeleton_fixture.h"

namespace {

using skel_test::AddBone;
using skel_test::AddSkin;
using skel_test::AddSlot;

// One 20 × 20 region in the corner of a 64 × 64 page, so its texture coordinates run from 0 to 20
// / 64 = 0.3125.
const char kOneRegionAtlas[] =
    "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "r\n rotate: false\n xy: 0, 0\n size: 20, 20\n orig: 20, 20\n offset: 0, 0\n index: -1\n";

// Builds a skeleton in code: add bones and slots to the data first, then call Pose, which creates
// the skeleton from that data. The skeleton points into the data, and the attachments into the
// atlas, so the member order matters: members are destroyed in reverse, the skeleton first and the
// atlas last.
struct Scene {
  // The page loader returns null because batches and hits are compared by page, and no pixels are
  // needed. The size leaves out the string's terminating zero.
  std::unique_ptr<skel::Atlas> atlas =
      skel::Atlas::Parse(kOneRegionAtlas, sizeof kOneRegionAtlas - 1, "", [](const std::string&) { return nullptr; });
  skel::SkeletonData data;
  std::unique_ptr<skel::Skeleton> skeleton;

  // Adds a bone at (x, 0) under the first bone, with a slot of the same name that shows the 20 ×
  // 20 region centred on it.
  void AddRegionSlot(const std::string& name, skel::BlendMode blend, float x) {
    auto* bone = AddBone(data, name, data.bones.empty() ? nullptr : data.bones[0].get(), x, 0);
    AddSlot(data, name, bone, "r")->blendMode = blend;
    if (!data.defaultSkin) AddSkin(data, "default");
    skel::AtlasAttachmentLoader loader(atlas.get());
    auto attachment = loader.CreateAttachment(nullptr, skel::AttachmentKind::kRegion, "r", "r");
    auto* region = static_cast<skel::RegionAttachment*>(attachment.get());
    region->width = region->height = 20;
    // The corners are derived from the size, so they have to be computed after width and height
    // are set.
    region->ComputeCorners();
    // Skin entries are keyed by slot index; the slot just added is the last one, so its index is
    // the count less one.
    data.defaultSkin->AddEntry(static_cast<int32_t>(data.slots.size()) - 1, "r", std::move(attachment));
  }
  void Pose() {
    skeleton = std::make_unique<skel::Skeleton>(&data);
    skeleton->ComputeWorldPose();
  }
};

// A batch continues while blend and page stay the same. Slots a, b, c and d resolve to blends 0,
// 1, 0 and 0, so c and d share the third batch with 6 + 6 = 12 vertices.
TEST(SkeletonTriangles, AnAdditiveSlotBetweenNormalSlotsMakesThreeBatches) {
  Scene scene;
  AddBone(scene.data, "root", nullptr);
  scene.AddRegionSlot("a", skel::BlendMode::kNormal, 0);
  scene.AddRegionSlot("b", skel::BlendMode::kAdditive, 30);
  scene.AddRegionSlot("c", skel::BlendMode::kScreen, 60);
  scene.AddRegionSlot("d", skel::BlendMode::kNormal, 90);
  scene.Pose();
  std::vector<skel::SkeletonBatch> batches;
  skel::BuildSkeletonTriangles(*scene.skeleton, 0, 800, &batches);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].blend, 0);
  EXPECT_EQ(batches[1].blend, 1);
  EXPECT_EQ(batches[2].blend, 0);  // screen draws with the sprite's own blend, joining d
  EXPECT_EQ(batches[0].vertices.size(), 6u);
  EXPECT_EQ(batches[2].vertices.size(), 12u);
  EXPECT_EQ(batches[0].page, scene.atlas->images[0].get());
  // The region is 20 wide around the bone at 30, so its first corner lies at 30 - 10 = 20.
  EXPECT_FLOAT_EQ(batches[1].vertices[0].x, 30 - 10);
  EXPECT_EQ(batches[0].vertices[0].color, 0xFFFFFFFFu);
  // Multiply has its own engine blend, 7, which replaces the sprite's blend of 4.
  EXPECT_EQ(skel::SlotEngineBlend(skel::BlendMode::kMultiply, 4), 7);
}

TEST(SkeletonTriangles, AFullBatchIsClosedOnWholeTriangles) {
  Scene scene;
  AddBone(scene.data, "root", nullptr);
  for (int i = 0; i < 3; ++i) scene.AddRegionSlot("s" + std::to_string(i), skel::BlendMode::kNormal, 30.0f * i);
  scene.Pose();
  std::vector<skel::SkeletonBatch> batches;
  // The limit counts vertices: after two triangles there are 6, and a third would need 9, more
  // than 8, so a new batch starts. Three regions of 6 vertices make the total of 18.
  skel::BuildSkeletonTriangles(*scene.skeleton, 0, 8, &batches);  // room for two triangles
  size_t total = 0;
  for (const auto& b : batches) {
    EXPECT_LE(b.vertices.size(), 6u);
    EXPECT_EQ(b.vertices.size() % 3, 0u);
    total += b.vertices.size();
  }
  EXPECT_EQ(total, 18u);  // nothing dropped
}

TEST(SkeletonTriangles, MeshesAndTheirLimits) {
  Scene scene;
  AddBone(scene.data, "root", nullptr);
  AddSlot(scene.data, "m", scene.data.bones[0].get(), "m");
  AddSkin(scene.data, "default");
  skel::AtlasAttachmentLoader loader(scene.atlas.get());
  auto attachment = loader.CreateAttachment(nullptr, skel::AttachmentKind::kMesh, "m", "r");
  auto* mesh = static_cast<skel::MeshAttachment*>(attachment.get());
  mesh->vertices = {0, 0, 10, 0, 10, 10, 0, 10};
  // The length counts floats, not vertices: four corners with x and y each.
  mesh->worldVerticesLength = 8;
  mesh->regionUVs = {0, 0, 1, 0, 1, 1, 0, 1};
  mesh->triangles = {0, 1, 2, 0, 2, 3, 0, 9, 1};  // the last names a vertex the mesh does not have
  // Maps the region's 0 to 1 coordinates onto the page, which turns u = 1 into 20 / 64. It needs
  // regionUVs to be filled in first.
  mesh->ComputeTexCoords();
  scene.data.defaultSkin->AddEntry(0, "m", std::move(attachment));
  scene.Pose();
  std::vector<skel::SkeletonBatch> batches;
  skel::BuildSkeletonTriangles(*scene.skeleton, 0, 800, &batches);
  ASSERT_EQ(batches.size(), 1u);
  // Two valid triangles give 6 vertices; the one that names vertex 9 is left out whole, without
  // spoiling the rest of the mesh.
  EXPECT_EQ(batches[0].vertices.size(), 6u);
  EXPECT_FLOAT_EQ(batches[0].vertices[2].u, 20.0f / 64);
  // The skin owns the mesh now, but moving the pointer did not move the object, so it can still be
  // changed here. The length alone rules the mesh out, and no empty batch may be left behind.
  mesh->worldVerticesLength = 4002;  // too large to draw
  batches.clear();
  skel::BuildSkeletonTriangles(*scene.skeleton, 0, 800, &batches);
  EXPECT_TRUE(batches.empty());
}

// The region covers -10 to 10 both ways and is split along the diagonal where x equals y. A point
// counts only when it is strictly inside one of the two triangles, so even the centre misses.
TEST(SkeletonTriangles, HitTestLeavesEdgesOutside) {
  Scene scene;
  AddBone(scene.data, "root", nullptr);
  scene.AddRegionSlot("a", skel::BlendMode::kNormal, 0);
  scene.Pose();
  skel::SkeletonHit hit;
  EXPECT_FALSE(skel::SkeletonHitTest(*scene.skeleton, 0, 0, &hit));    // on the shared diagonal
  EXPECT_FALSE(skel::SkeletonHitTest(*scene.skeleton, -10, 0, &hit));  // on the outer edge
  EXPECT_FALSE(skel::SkeletonHitTest(*scene.skeleton, 30, 0, &hit));
  // (5, -5) and (-5, 5) lie on opposite sides of the diagonal, so the two successful hits cover
  // both triangles.
  ASSERT_TRUE(skel::SkeletonHitTest(*scene.skeleton, 5, -5, &hit));
  EXPECT_EQ(hit.slot, scene.skeleton->slots[0].get());
  EXPECT_EQ(hit.page, scene.atlas->images[0].get());
  EXPECT_EQ(hit.originX, 20);  // the second vertex of triangle (0, 2, 3) is corner 2 at (u2, v)
  EXPECT_EQ(hit.originY, 0);
  // The result pointer is optional: null asks only whether something was hit.
  EXPECT_TRUE(skel::SkeletonHitTest(*scene.skeleton, -5, 5, nullptr));
}

}  // namespace
