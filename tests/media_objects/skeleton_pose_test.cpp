// Skeleton setup data and pose: lookups, skins, the mix table, world
// transforms of every transform mode, flips, world vertices, region corners,
// bounding boxes and the update order.
#include <gtest/gtest.h>

#include <cmath>

#include "media_objects/skeleton/skeleton.h"
#include "tests/media_objects/skeleton_fixture.h"

namespace {

using skel::Bone;
using skel::Skeleton;
using skel::SkeletonData;
using skel::TransformMode;
using skel_test::AddBone;
using skel_test::AddSkin;
using skel_test::AddSlot;

// Builds small skeletons in code, composes them and compares the world values with ones worked out
// by hand. A test first fills SkeletonData with bones, slots, skins and constraints, then makes a
// Skeleton from it, which picks the setup attachments and the update order at that point. Pose
// changes need a ComputeWorldPose before matrices, vertices or bounds are read. The data is
// declared before the skeleton, as the skeleton keeps pointers into it.
constexpr float kEps = 1e-4f;

// The columns a, c and b, d are the bone's x and y axes in world space, so the angle of the first
// column is the world rotation, here turned from radians to degrees.
float DegreesOfX(const Bone& b) { return std::atan2(b.c, b.a) * 57.295776f; }
// The length of the x axis is the world scale along it, whatever the rotation.
float LengthOfX(const Bone& b) { return std::sqrt(b.a * b.a + b.c * b.c); }
// Negative when the bone is mirrored, since one flipped axis reverses the sign and two restore it.
float Det(const Bone& b) { return b.a * b.d - b.b * b.c; }

TEST(SkeletonData, LookupsAreCaseSensitiveAndFirstMatchWins) {
  SkeletonData data;
  AddBone(data, "root", nullptr);
  // The pointer stays valid as more bones are added, because the vector holds owning pointers and
  // moves those, not the bones.
  AddBone(data, "arm", data.bones[0].get());
  AddBone(data, "arm", data.bones[0].get());
  // Bones 1 and 2 share the name, and the lower index is returned.
  EXPECT_EQ(data.BoneIndexByName("arm"), 1);
  EXPECT_EQ(data.BoneByName("Arm"), nullptr);
  EXPECT_EQ(data.BoneIndexByName("ARM"), -1);
  EXPECT_EQ(data.SlotIndexByName("x"), -1);
}

// An entry is identified by slot index and name together, and a second one for the same pair
// replaces it for lookups. Slot 1 uses the same name without any clash.
TEST(SkeletonData, LaterSkinEntryHidesEarlierOne) {
  skel::Skin skin("s");
  skin.AddEntry(0, "a", std::make_unique<skel::BoundingBoxAttachment>("first"));
  skin.AddEntry(0, "a", std::make_unique<skel::BoundingBoxAttachment>("second"));
  skin.AddEntry(1, "a", std::make_unique<skel::BoundingBoxAttachment>("other slot"));
  EXPECT_EQ(skin.AttachmentFor(0, "a")->name, "second");
  EXPECT_EQ(skin.AttachmentFor(1, "a")->name, "other slot");
  EXPECT_EQ(skin.AttachmentFor(0, "A"), nullptr);
  EXPECT_EQ(skin.AttachmentFor(2, "a"), nullptr);
}

// The table is keyed by the ordered pair, so going from the first animation to the second says
// nothing about the way back. Setting a pair again overwrites its value.
TEST(SkeletonData, MixTable) {
  skel::Animation a("a"), b("b");
  skel::AnimationStateData mixes(nullptr);
  EXPECT_EQ(mixes.MixDuration(&a, &b), 0);
  mixes.SetMixDuration(&a, &b, 0.5f);
  mixes.SetMixDuration(&a, &b, 0.25f);
  EXPECT_EQ(mixes.MixDuration(&a, &b), 0.25f);
  EXPECT_EQ(mixes.MixDuration(&b, &a), 0);
  // The default is looked up at query time: a pair without an entry follows the change at once,
  // while an entry keeps its own value.
  mixes.defaultMix = 0.1f;
  EXPECT_EQ(mixes.MixDuration(&b, &a), 0.1f);
  mixes.SetMixDuration(&b, &a, 0.75f);
  EXPECT_EQ(mixes.MixDuration(&b, &a), 0.75f);
  EXPECT_EQ(mixes.MixDuration(&a, &b), 0.25f);
}

TEST(SkeletonData, LinkedMeshLeavesItsParentIntact) {
  auto parent = std::make_unique<skel::MeshAttachment>("parent");
  parent->vertices = {1, 2, 3, 4};
  parent->worldVerticesLength = 4;
  parent->regionUVs = {0, 0, 1, 1};
  parent->triangles = {0, 1, 0};
  parent->regionU2 = parent->regionV2 = 1;
  {
    skel::MeshAttachment linked("linked");
    // The linked mesh gets its own part of the texture before linking, because LinkTo also
    // computes its texture coordinates. With U from 0.5 to 1, the parent's 0 maps to 0.5 and its 1
    // to 1.
    linked.regionU = 0.5f;
    linked.regionU2 = 1;
    linked.regionV2 = 1;
    linked.LinkTo(parent.get());
    EXPECT_EQ(linked.parentMesh, parent.get());
    EXPECT_EQ(linked.vertices, parent->vertices);
    EXPECT_FLOAT_EQ(linked.uvs[2], 1.0f);
    EXPECT_FLOAT_EQ(linked.uvs[0], 0.5f);
  }
  // The linked mesh has been destroyed by now. The parent's lists must still be whole, so the link
  // must not take them over or free them.
  EXPECT_EQ(parent->vertices.size(), 4u);
  EXPECT_EQ(parent->triangles.size(), 3u);
}

TEST(SkeletonData, MeshTexCoordsPlainAndRotated) {
  skel::MeshAttachment mesh("m");
  mesh.regionU = 0.25f;
  mesh.regionV = 0.5f;
  mesh.regionU2 = 0.75f;
  mesh.regionV2 = 1.0f;
  // The texture area is 0.5 wide and 0.5 high, starting at 0.25, 0.5. Unrotated, the second vertex
  // at 1, 0.5 gives 0.25 + 0.5 and 0.5 + 0.25, both 0.75.
  mesh.worldVerticesLength = 4;
  mesh.regionUVs = {0, 0, 1, 0.5f};
  mesh.ComputeTexCoords();
  EXPECT_FLOAT_EQ(mesh.uvs[0], 0.25f);
  EXPECT_FLOAT_EQ(mesh.uvs[1], 0.5f);
  EXPECT_FLOAT_EQ(mesh.uvs[2], 0.75f);
  EXPECT_FLOAT_EQ(mesh.uvs[3], 0.75f);
  // Rotation swaps the axes and turns one round. The second vertex now gives 0.25 + 0.5 * 0.5 =
  // 0.5 and 1 - 1 * 0.5 = 0.5.
  mesh.regionRotate = true;
  mesh.ComputeTexCoords();
  EXPECT_FLOAT_EQ(mesh.uvs[0], 0.25f);  // u + rv·w
  EXPECT_FLOAT_EQ(mesh.uvs[1], 1.0f);   // v + h − ru·h
  EXPECT_FLOAT_EQ(mesh.uvs[2], 0.5f);
  EXPECT_FLOAT_EQ(mesh.uvs[3], 0.5f);
}

TEST(SkeletonWorld, YDownRootAt90PointsUpTheScreen) {
  // Must be in force before the pose is composed. With y pointing down, the second row of each
  // root matrix changes sign, so c is -1 where it would be 1, and the root's y of 4 is taken from
  // 50 instead of added.
  skel_test::YDownScope ydown(1);
  SkeletonData data;
  AddBone(data, "root", nullptr, 3, 4, 90);
  Skeleton sk(&data);
  sk.x = 100;
  sk.y = 50;
  sk.ComputeWorldPose();
  const Bone& r = *sk.root;
  EXPECT_NEAR(r.a, 0, kEps);
  EXPECT_NEAR(r.c, -1, kEps);
  EXPECT_NEAR(r.b, -1, kEps);
  EXPECT_NEAR(r.d, 0, kEps);
  EXPECT_NEAR(r.worldX, 103, kEps);
  EXPECT_NEAR(r.worldY, 46, kEps);
}

// The second and third child modes drop all or part of the parent's matrix, which would lose the
// flip with it. The skeleton's flip therefore has to reach them separately, and all three children
// must end up alike.
TEST(SkeletonWorld, FlipsMirrorInheritingBonesAndExplicitModes) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr, 10, 5);
  AddBone(data, "normal", root, 20, 0);
  AddBone(data, "translation", root, 20, 0)->transformMode = TransformMode::kOnlyTranslation;
  AddBone(data, "norotation", root, 20, 0)->transformMode = TransformMode::kNoRotationOrReflection;
  Skeleton sk(&data);
  sk.x = 100;
  sk.y = 50;
  sk.flipX = true;
  sk.ComputeWorldPose();
  // Mirrored about the skeleton's x: the root at 10 lands on 100 - 10, and its children, 20
  // further on, on 100 - 30.
  EXPECT_NEAR(sk.root->worldX, 90, kEps);
  EXPECT_NEAR(sk.root->a, -1, kEps);
  for (int i = 1; i < 4; ++i) {
    const Bone& b = *sk.bones[static_cast<size_t>(i)];
    EXPECT_NEAR(b.worldX, 70, kEps) << b.data->name;
    EXPECT_NEAR(b.a, -1, kEps) << b.data->name;
    EXPECT_NEAR(b.d, 1, kEps) << b.data->name;
  }
  // The first flip is undone, because both at once would be a half turn and no longer a mirror
  // image.
  sk.flipX = false;
  sk.flipY = true;
  sk.ComputeWorldPose();
  EXPECT_NEAR(sk.root->worldY, 45, kEps);
  for (const auto& b : sk.bones) EXPECT_NEAR(b->d, -1, kEps) << b->data->name;
}

// The root is turned 30 degrees and scaled by 2, the child turned 10 with scale 1. A mode that
// inherits rotation gives 40, otherwise 10; one that inherits scale gives length 2, otherwise 1.
// The table therefore tells which part each mode keeps.
TEST(SkeletonWorld, EachTransformMode) {
  const struct {
    TransformMode mode;
    float angle, length;
  } cases[] = {
      {TransformMode::kNormal, 40, 2},
      {TransformMode::kOnlyTranslation, 10, 1},
      {TransformMode::kNoRotationOrReflection, 10, 2},
      {TransformMode::kNoScale, 40, 1},
      {TransformMode::kNoScaleOrReflection, 40, 1},
  };
  for (const auto& c : cases) {
    SkeletonData data;
    auto* root = AddBone(data, "root", nullptr, 0, 0, 30);
    root->scaleX = root->scaleY = 2;
    AddBone(data, "child", root, 10, 0, 10)->transformMode = c.mode;
    Skeleton sk(&data);
    sk.ComputeWorldPose();
    const Bone& child = *sk.bones[1];
    EXPECT_NEAR(DegreesOfX(child), c.angle, 1e-3) << static_cast<int>(c.mode);
    EXPECT_NEAR(LengthOfX(child), c.length, 1e-4) << static_cast<int>(c.mode);
    // The position always follows the whole parent transform.
    EXPECT_NEAR(child.worldX, 20 * std::cos(30 * 0.017453292f), 1e-3);
    // The child's local 10 doubles to 20 along the root's axis, which points at 30 degrees.
    EXPECT_NEAR(child.worldY, 20 * std::sin(30 * 0.017453292f), 1e-3);
  }
}

TEST(SkeletonWorld, ReflectionUnderAMirroredParent) {
  const struct {
    TransformMode mode;
    bool mirrored;
  } cases[] = {
      {TransformMode::kNormal, true},
      {TransformMode::kNoRotationOrReflection, false},
      {TransformMode::kNoScale, true},
      {TransformMode::kNoScaleOrReflection, false},
  };
  for (const auto& c : cases) {
    SkeletonData data;
    auto* root = AddBone(data, "root", nullptr);
    // A negative scale on one axis mirrors the root. Whether the child's determinant is negative
    // as well shows if its mode passes the reflection on.
    root->scaleX = -1;
    AddBone(data, "child", root, 0, 0, 20)->transformMode = c.mode;
    Skeleton sk(&data);
    sk.ComputeWorldPose();
    EXPECT_EQ(Det(*sk.bones[1]) < 0, c.mirrored) << static_cast<int>(c.mode);
  }
}

// Recovers the local values from the world matrix and expects those the pose started with. A child
// is undone against its parent, but a root has none and must be undone against the skeleton's
// position, flip and y direction, so the loops cover all four combinations of the last two.
TEST(SkeletonWorld, DeriveAppliedInvertsComposeForRootsAndChildren) {
  for (const int ydown : {0, 1}) {
    for (const bool flip : {false, true}) {
      skel_test::YDownScope scope(ydown);
      SkeletonData data;
      auto* root = AddBone(data, "root", nullptr, 7, -3, 30);
      root->scaleX = 1.5f;
      AddBone(data, "child", root, 10, 2, -50);
      Skeleton sk(&data);
      sk.x = 40;
      sk.y = 60;
      sk.flipX = flip;
      sk.ComputeWorldPose();
      for (const auto& b : sk.bones) {
        // Reads the world matrix, so the pose has to be composed first.
        b->DeriveApplied();
        EXPECT_NEAR(b->ax, b->x, 1e-3) << ydown << flip << b->data->name;
        EXPECT_NEAR(b->ay, b->y, 1e-3) << ydown << flip << b->data->name;
        EXPECT_NEAR(b->arotation, b->rotation, 1e-3) << ydown << flip << b->data->name;
        EXPECT_NEAR(b->ascaleX, b->scaleX, 1e-4) << ydown << flip << b->data->name;
      }
    }
  }
}

TEST(SkeletonVertices, UnweightedWeightedAndDeformed) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  auto* a = AddBone(data, "a", root, 5, 0, 90);
  AddBone(data, "b", root, 10, 0);
  AddSlot(data, "slot", a);
  Skeleton sk(&data);
  sk.ComputeWorldPose();
  skel::Slot& slot = *sk.slots[0];

  skel::BoundingBoxAttachment plain("plain");
  // Bone a sits at 5, 0 and is turned 90 degrees, so 1, 0 becomes 0, 1 and lands on 5, 1, while 0,
  // 2 becomes -2, 0 and lands on 3, 0.
  plain.vertices = {1, 0, 0, 2};
  plain.worldVerticesLength = 4;
  float out[4];
  // Start and count are in floats, two per vertex, and not in vertices.
  plain.ToWorld(0, 4, slot, out, 0);
  EXPECT_NEAR(out[0], 5, kEps);
  EXPECT_NEAR(out[1], 1, kEps);
  EXPECT_NEAR(out[2], 3, kEps);
  EXPECT_NEAR(out[3], 0, kEps);

  skel::BoundingBoxAttachment weighted("weighted");
  // Vertex 0: half on bone 1 at (0, 0) and half on bone 2 at (0, 0);
  // vertex 1: all on bone 2 at (1, 1); vertex 2: names a bone that does not exist.
  weighted.bones = {2, 1, 2, 1, 2, 1, 99};
  // Each influence has x, y and weight here, in the order of the bones list. Vertex 0 is half of 5
  // plus half of 10, hence 7.5. The influence of bone 99 is left out, so vertex 2 stays at 0.
  weighted.vertices = {0, 0, 0.5f, 0, 0, 0.5f, 1, 1, 1, 3, 3, 1};
  weighted.worldVerticesLength = 6;
  float w[6];
  weighted.ToWorld(0, 6, slot, w, 0);
  EXPECT_NEAR(w[0], 7.5f, kEps);
  EXPECT_NEAR(w[1], 0, kEps);
  EXPECT_NEAR(w[2], 11, kEps);
  EXPECT_NEAR(w[3], 1, kEps);
  EXPECT_EQ(w[4], 0);
  // Starting later means walking over the bone counts of the skipped vertices, since each can have
  // a different number of influences.
  weighted.ToWorld(2, 2, slot, w, 0);  // from the second vertex on
  EXPECT_NEAR(w[0], 11, kEps);
  // Deform offsets are added in each bone's space before weighting.
  slot.deform = {2, 0, 0, 0, 0, 0, 0, 0};
  // A weighted deform holds two values per influence, not per vertex: 4 influences make 8 values.
  // Half the weight turns the offset of 2 into 1 in world y.
  weighted.ToWorld(0, 2, slot, w, 0);
  EXPECT_NEAR(w[0], 7.5f, kEps);  // bone a is turned 90°: (2, 0) becomes (0, 2)
  EXPECT_NEAR(w[1], 1, kEps);
  // Counts beyond the lists write zeros instead of reading past them.
  slot.deform.clear();
  // Filled with 9 so that the zeros are seen to be written. From value 2 on, the shape has just
  // one vertex left, which fills the first two places.
  float far[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  plain.ToWorld(2, 8, slot, far, 0);
  EXPECT_EQ(far[2], 0);
  EXPECT_EQ(far[7], 0);
}

TEST(SkeletonVertices, RegionCorners) {
  skel::RegionAttachment region("r");
  region.width = 20;
  region.height = 10;
  region.regionWidth = region.regionOriginalWidth = 20;
  region.regionHeight = region.regionOriginalHeight = 10;
  region.ComputeCorners();
  // Corners run from lower left to upper left, upper right and lower right, with the picture
  // centred on the origin.
  const float expected[8] = {-10, -5, -10, 5, 10, 5, 10, -5};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(region.offset[i], expected[i], kEps) << i;
  region.rotation = 90;
  region.x = 1;
  region.ComputeCorners();
  // Turning -10, -5 by 90 degrees gives 5, -10, and x then adds 1. The offset comes after the
  // rotation and is not turned with it.
  EXPECT_NEAR(region.offset[0], 6, kEps);
  EXPECT_NEAR(region.offset[1], -10, kEps);
  // A trimmed region: a 10×10 packed rectangle at offset (5, 0) of a 20×10 picture.
  skel::RegionAttachment trimmed("t");
  trimmed.width = 20;
  trimmed.height = 10;
  trimmed.regionWidth = 10;
  trimmed.regionHeight = 10;
  trimmed.regionOriginalWidth = 20;
  trimmed.regionOriginalHeight = 10;
  trimmed.regionOffsetX = 5;
  trimmed.ComputeCorners();
  // The left edge is -10 plus the trim of 5, and the right edge lies 10 further, as the scale is
  // 20 / 20.
  EXPECT_NEAR(trimmed.offset[0], -5, kEps);
  EXPECT_NEAR(trimmed.offset[4], 5, kEps);
  // A malformed untrimmed size of 0 gives a degenerate quad, not a division by zero.
  skel::RegionAttachment zero("z");
  zero.width = 4;
  zero.ComputeCorners();
  EXPECT_TRUE(std::isfinite(zero.offset[4]));
}

TEST(SkeletonBounds, RefreshCollectsBoxes) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr, 10, 20);
  AddSlot(data, "box", root, "box");
  AddSlot(data, "none", root);
  auto* skin = AddSkin(data, "default");
  auto box = std::make_unique<skel::BoundingBoxAttachment>("box");
  box->vertices = {-1, -1, 1, -1, 1, 1, -1, 1};
  box->worldVerticesLength = 8;
  // Added before the Skeleton is made, because its constructor looks up the slot's setup
  // attachment by name.
  skin->AddEntry(0, "box", std::move(box));
  Skeleton sk(&data);
  // Refresh takes the corners from the world matrices, so it needs a composed pose. The root at
  // 10, 20 and a box reaching 1 each way give 9 to 11 and 19 to 21.
  sk.ComputeWorldPose();
  skel::SkeletonBounds bounds;
  bounds.Refresh(sk);
  ASSERT_EQ(bounds.polygonCount, 1u);
  EXPECT_EQ(bounds.boundingBoxes[0]->name, "box");
  EXPECT_NEAR(bounds.minX, 9, kEps);
  EXPECT_NEAR(bounds.minY, 19, kEps);
  EXPECT_NEAR(bounds.maxX, 11, kEps);
  EXPECT_NEAR(bounds.maxY, 21, kEps);
  sk.slots[0]->SetAttachment(nullptr);
  // A refresh starts over: the box found earlier must not be counted again.
  bounds.Refresh(sk);
  EXPECT_EQ(bounds.polygonCount, 0u);
}

TEST(SkeletonSlots, SetupAttachmentsAndSkins) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  AddSlot(data, "body", root, "body");
  AddSlot(data, "hat", root, "hat");
  auto* def = AddSkin(data, "default");
  def->AddEntry(0, "body", std::make_unique<skel::BoundingBoxAttachment>("default body"));
  auto* red = AddSkin(data, "red");
  red->AddEntry(0, "body", std::make_unique<skel::BoundingBoxAttachment>("red body"));
  red->AddEntry(1, "hat", std::make_unique<skel::BoundingBoxAttachment>("red hat"));
  auto* blue = AddSkin(data, "blue");
  blue->AddEntry(0, "body", std::make_unique<skel::BoundingBoxAttachment>("blue body"));
  blue->AddEntry(1, "hat", std::make_unique<skel::BoundingBoxAttachment>("blue hat"));

  Skeleton sk(&data);
  EXPECT_EQ(sk.slots[0]->attachment->name, "default body");
  EXPECT_EQ(sk.slots[1]->attachment, nullptr);  // not in the default skin

  // The body swaps to the entry with the same name in the new skin. The hat slot was empty and
  // still gets its attachment, by way of its setup name.
  sk.ChangeSkin(red);
  EXPECT_EQ(sk.slots[0]->attachment->name, "red body");
  EXPECT_EQ(sk.slots[1]->attachment->name, "red hat");

  // A slot showing something that did not come from the old skin is left alone.
  skel::BoundingBoxAttachment own("own");
  sk.slots[1]->SetAttachment(&own);
  sk.ChangeSkin(blue);
  EXPECT_EQ(sk.slots[0]->attachment->name, "blue body");
  EXPECT_EQ(sk.slots[1]->attachment, &own);
  // Goes back to the setup names, resolved in the current skin, so the foreign attachment gives
  // way to the blue hat.
  sk.ResetSlots();
  EXPECT_EQ(sk.slots[1]->attachment->name, "blue hat");

  sk.time = 2.5f;
  sk.slots[0]->deform = {1, 2};
  // Animations may set the same attachment over and over, so this must keep the deform values. A
  // real change clears them, because they belong to the old shape, and stamps the slot with the
  // skeleton's time.
  sk.slots[0]->SetAttachment(sk.slots[0]->attachment);  // the same one: nothing changes
  EXPECT_EQ(sk.slots[0]->deform.size(), 2u);
  sk.slots[0]->SetAttachment(nullptr);
  EXPECT_EQ(sk.slots[0]->attachmentTime, 2.5f);
  EXPECT_TRUE(sk.slots[0]->deform.empty());
}

// The target and the upper bone must be composed before the solver runs, and the hand after it, as
// its parent is the lower bone that the solver places.
TEST(SkeletonUpdateOrder, ConstraintsSortBeforeTheirChildren) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  auto* upper = AddBone(data, "upper", root, 0, 0, 0, 10);
  auto* lower = AddBone(data, "lower", upper, 10, 0, 0, 10);
  AddBone(data, "hand", lower, 10, 0);
  auto* target = AddBone(data, "target", root, 15, 5);
  // Two constraints share order 0 and differ only in name. One step is scheduled for that order,
  // and it belongs to the one added first.
  for (int i = 0; i < 2; ++i) {
    auto ik = std::make_unique<skel::IkConstraintData>(i == 0 ? "first" : "same order");
    ik->bones = {upper, lower};
    ik->target = target;
    ik->order = 0;
    data.ikConstraints.push_back(std::move(ik));
  }
  Skeleton sk(&data);
  std::vector<std::string> order;
  int ikSteps = 0;
  for (const auto& step : sk.updateOrder) {
    if (step.kind == skel::UpdateStepKind::kBone) {
      // The object is untyped, and the step's kind decides which cast is right.
      order.push_back(static_cast<Bone*>(step.object)->data->name);
    } else {
      ++ikSteps;
      EXPECT_EQ(static_cast<skel::IkConstraint*>(step.object)->data->name, "first");
      order.push_back("IK");
    }
  }
  EXPECT_EQ(ikSteps, 1);
  // The IK child is composed by the solver, so it gets no step of its own.
  EXPECT_EQ(order, (std::vector<std::string>{"root", "target", "upper", "IK", "hand"}));
  // With no step of its own, the lower bone is listed here instead.
  ASSERT_EQ(sk.resetList.size(), 1u);
  EXPECT_EQ(sk.resetList[0]->data->name, "lower");
}

// Sorting has to climb from the target to the root and go down through the children again. A
// function calling itself per bone would need 100000 frames on the stack.
TEST(SkeletonUpdateOrder, LongBoneChainsNeedNoDeepRecursion) {
  SkeletonData data;
  skel::BoneData* parent = nullptr;
  for (int i = 0; i < 100000; ++i) parent = AddBone(data, "b" + std::to_string(i), parent, 1, 0);
  auto ik = std::make_unique<skel::IkConstraintData>("ik");
  // Bone 1 is constrained, so bones 2 to 99999 depend on the result and are composed a second
  // time: 99998 steps.
  ik->bones = {data.bones[1].get()};
  ik->target = data.bones[99999].get();
  data.ikConstraints.push_back(std::move(ik));
  Skeleton sk(&data);
  // The whole chain for the target, the IK step, then the chain below the
  // constrained bone again.
  EXPECT_EQ(sk.updateOrder.size(), 100000u + 1u + 99998u);
  sk.ComputeWorldPose();
}

}  // namespace
