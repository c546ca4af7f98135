// Constraint solvers: one- and two-bone IK (also on root bones), transform
// and path constraints.
#include <gtest/gtest.h>

#include <cmath>

#include "media_objects/skeleton/skeleton.h"
#include "tests/media_objects/skeleton_fixture.h"

namespace {

using skel::Bone;
using skel::Skeleton;
using skel::SkeletonData;
using skel_test::AddBone;
using skel_test::AddSkin;
using skel_test::AddSlot;

// A position in world space.
struct Point {
  float x, y;
};

// The far end of a bone: its origin plus its length along its x axis. The pair (a, c) is that axis
// in world space with scale included, so an a of 2 doubles the reach.
Point Tip(const Bone& b) { return {b.worldX + b.data->length * b.a, b.worldY + b.data->length * b.c}; }
float Distance(Point p, float x, float y) { return std::hypot(p.x - x, p.y - y); }
// World angle of the bone's x axis, between -pi and pi. Comparisons near the ends of that range
// need wrapping.
float RadiansOfX(const Bone& b) { return std::atan2(b.c, b.a); }

// Appends a constraint to the data; the tests do this before they build the Skeleton. For two
// bones the parent comes first in the list. The bones and the target remain owned by the data.
skel::IkConstraintData* AddIk(SkeletonData& data, std::vector<skel::BoneData*> bones, skel::BoneData* target,
                              int bend = 1, float mix = 1) {
  auto ik = std::make_unique<skel::IkConstraintData>("ik");
  ik->bones = std::move(bones);
  ik->target = target;
  ik->bendDirection = bend;
  ik->mix = mix;
  data.ikConstraints.push_back(std::move(ik));
  return data.ikConstraints.back().get();
}

TEST(SkeletonIk, TwoBonesReachATargetInRange) {
  float sides[2];
  for (const int bend : {1, -1}) {
    SkeletonData data;
    auto* root = AddBone(data, "root", nullptr);
    // Two bones of 50 reach up to 100, and the target at (60, 40) is about 72 away, so the chain
    // must bend.
    auto* upper = AddBone(data, "upper", root, 0, 0, 0, 50);
    auto* lower = AddBone(data, "lower", upper, 50, 0, 0, 50);
    auto* target = AddBone(data, "target", root, 60, 40);
    AddIk(data, {upper, lower}, target, bend);
    Skeleton sk(&data);
    sk.ComputeWorldPose();
    const Bone& l = *sk.bones[2];
    EXPECT_LT(Distance(Tip(l), 60, 40), 1e-3f) << bend;
    // The elbow stays 50 from the origin, so the solver has turned the upper bone, not stretched
    // it.
    EXPECT_NEAR(std::hypot(l.worldX, l.worldY), 50, 1e-3) << bend;
    // Cross product of the target's direction and the elbow's position; its sign tells the side.
    sides[bend > 0 ? 0 : 1] = 60 * l.worldY - 40 * l.worldX;  // which side of the line to the target
  }
  // Bend direction -1 mirrors the elbow.
  EXPECT_LT(sides[0] * sides[1], 0);
}

TEST(SkeletonIk, TwoBonesPointAtATargetOutOfRange) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  auto* upper = AddBone(data, "upper", root, 0, 0, 30, 50);
  auto* lower = AddBone(data, "lower", upper, 50, 0, 40, 50);
  // About 316 away, against a reach of 100. Both bones have to straighten towards it whatever
  // their setup angles of 30 and 40 degrees.
  auto* target = AddBone(data, "target", root, 300, 100);
  AddIk(data, {upper, lower}, target);
  Skeleton sk(&data);
  sk.ComputeWorldPose();
  const float toward = std::atan2(100.0f, 300.0f);
  EXPECT_NEAR(RadiansOfX(*sk.bones[1]), toward, 1e-3);
  EXPECT_NEAR(RadiansOfX(*sk.bones[2]), toward, 1e-3);
}

TEST(SkeletonIk, MixHalfAndZero) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  auto* upper = AddBone(data, "upper", root, 0, 0, 0, 50);
  auto* lower = AddBone(data, "lower", upper, 50, 0, 0, 50);
  // Exactly at full reach, so the complete solution is a straight chain at 90 degrees and a mix of
  // 0.5 turns the upper bone by 45.
  auto* target = AddBone(data, "target", root, 0, 100);
  AddIk(data, {upper, lower}, target, 1, 0.5f);
  Skeleton sk(&data);
  sk.ComputeWorldPose();
  EXPECT_NEAR(RadiansOfX(*sk.bones[1]), 3.1415927f / 4, 1e-3);  // half way to straight up
  // Changes the live constraint, not its data. The second pass has to start again from the local
  // pose, so nothing of the first solution may remain.
  sk.ikConstraints[0]->mix = 0;
  sk.ComputeWorldPose();
  EXPECT_NEAR(RadiansOfX(*sk.bones[1]), 0, 1e-4);
  EXPECT_NEAR(sk.bones[2]->worldX, 50, 1e-4);
  EXPECT_NEAR(RadiansOfX(*sk.bones[2]), 0, 1e-4);
}

TEST(SkeletonIk, NonUniformParentScaleStaysFinite) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  auto* upper = AddBone(data, "upper", root, 0, 0, 0, 50);
  // Scales x but not y. The child's offset of 25 becomes 50 in world space, so it still sits at
  // the tip of an unscaled upper bone.
  upper->scaleX = 2;
  auto* lower = AddBone(data, "lower", upper, 25, 0, 0, 50);
  for (const float tx : {40.0f, 500.0f}) {
    auto* target = AddBone(data, "target" + std::to_string(static_cast<int>(tx)), root, tx, 30);
    // Each round leaves its target bone in the data but drops the old constraint, so only the new
    // target is followed. Targets are appended at the end, which keeps the chain at indices 1 and
    // 2.
    data.ikConstraints.clear();
    AddIk(data, {upper, lower}, target);
    Skeleton sk(&data);
    sk.ComputeWorldPose();
    for (const auto& b : sk.bones) {
      EXPECT_TRUE(std::isfinite(b->a) && std::isfinite(b->c) && std::isfinite(b->worldX)) << tx;
    }
    // With the doubled x scale the chain reaches 150 at most, so the target at 500 is out of
    // range.
    if (tx > 100) {
      EXPECT_NEAR(RadiansOfX(*sk.bones[1]), std::atan2(30.0f, tx), 0.05);  // out of reach: points at it
    }
  }
}

// IK on a root bone, and two-bone IK whose parent is a root, solve in the
// skeleton's own frame (its position, flips and Y direction) instead of
// reading a parent that is not there.
TEST(SkeletonIk, RootBonesUseTheSkeletonFrame) {
  for (const int ydown : {0, 1}) {
    for (const bool flip : {false, true}) {
      // Sets the Y direction for this combination and puts the old value back at the end of the
      // loop body, also when a check leaves early.
      skel_test::YDownScope scope(ydown);
      {
        SkeletonData data;
        auto* root = AddBone(data, "root", nullptr, 0, 0, 20, 10);
        auto* target = AddBone(data, "target", nullptr, 5, 30);
        AddIk(data, {root}, target);
        Skeleton sk(&data);
        sk.x = 100;
        sk.y = 50;
        sk.flipX = flip;
        sk.ComputeWorldPose();
        const Bone& r = *sk.bones[0];
        const Bone& t = *sk.bones[1];
        // The target has no parent either, so the skeleton's position and flip apply to both
        // bones. The expected angle is therefore taken from their world positions.
        const float dx = t.worldX - r.worldX, dy = t.worldY - r.worldY;
        EXPECT_NEAR(RadiansOfX(r), std::atan2(dy, dx), 1e-4) << ydown << flip;
        // Once more with applied values derived from the world matrix.
        sk.bones[0]->appliedValid = 0;
        // The bone already points at the target, so solving again with full mix must not change
        // its angle.
        skel::IkSolveOne(*sk.bones[0], t.worldX, t.worldY, 1);
        EXPECT_NEAR(RadiansOfX(r), std::atan2(dy, dx), 1e-4) << ydown << flip;
        // Solving turns the bone about its origin, which stays at the skeleton's x.
        EXPECT_NEAR(r.worldX, 100, 1e-4);
      }
      {
        SkeletonData data;
        auto* root = AddBone(data, "root", nullptr, 0, 0, 0, 50);
        auto* child = AddBone(data, "child", root, 50, 0, 0, 50);
        auto* target = AddBone(data, "target", nullptr, 60, 40);
        // The chain's first bone is itself a root here. The target is again about 72 away with a
        // reach of 100, so the tip can touch it.
        AddIk(data, {root, child}, target);
        Skeleton sk(&data);
        sk.x = 100;
        sk.y = 50;
        sk.flipX = flip;
        sk.ComputeWorldPose();
        const Bone& t = *sk.bones[2];
        EXPECT_LT(Distance(Tip(*sk.bones[1]), t.worldX, t.worldY), 1e-3f) << ydown << flip;
      }
    }
  }
}

TEST(SkeletonTransformConstraint, MixOneCopiesTheTarget) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr, 0, 0, 15);
  auto* target = AddBone(data, "target", root, 30, 40, 25);
  // Unequal scales and a shear make the target's matrix more than a rotation, so copying just the
  // angle would fail the checks on b and d.
  target->scaleX = 2;
  target->scaleY = 0.5f;
  target->shearY = 10;
  auto* bone = AddBone(data, "bone", root, 5, 5, -40);
  auto tc = std::make_unique<skel::TransformConstraintData>("t");
  tc->bones = {bone};
  tc->target = target;
  data.transformConstraints.push_back(std::move(tc));
  Skeleton sk(&data);
  sk.ComputeWorldPose();
  const Bone& t = *sk.bones[1];
  const Bone& b = *sk.bones[2];
  EXPECT_NEAR(b.a, t.a, 1e-4);
  EXPECT_NEAR(b.b, t.b, 1e-4);
  EXPECT_NEAR(b.c, t.c, 1e-4);
  EXPECT_NEAR(b.d, t.d, 1e-4);
  EXPECT_NEAR(b.worldX, t.worldX, 1e-4);
  EXPECT_NEAR(b.worldY, t.worldY, 1e-4);
  // The constraint changes the world matrix directly, so the bone's applied local values no longer
  // match it and are marked as such.
  EXPECT_EQ(b.appliedValid, 0);
}

TEST(SkeletonTransformConstraint, OffsetRotationMirrorsUnderAMirroredTarget) {
  for (const float targetScaleX : {1.0f, -1.0f}) {
    SkeletonData data;
    auto* root = AddBone(data, "root", nullptr);
    auto* target = AddBone(data, "target", root, 0, 0, 0);
    target->scaleX = targetScaleX;
    auto* bone = AddBone(data, "bone", root);
    auto tc = std::make_unique<skel::TransformConstraintData>("t");
    tc->bones = {bone};
    tc->target = target;
    // Leaves only rotation active, so the angle shows the effect of the offset alone.
    tc->translateMix = tc->scaleMix = tc->shearMix = 0;
    tc->offsetRotation = 30;
    data.transformConstraints.push_back(std::move(tc));
    Skeleton sk(&data);
    sk.ComputeWorldPose();
    const float targetAngle = RadiansOfX(*sk.bones[1]);
    // The factor turns degrees into radians. An unmirrored target points at 0 degrees and gives
    // 30; a mirrored one points at 180 and the offset is subtracted, giving 150.
    const float expected = targetAngle + (targetScaleX > 0 ? 1 : -1) * 30 * 0.017453292f;
    float diff = RadiansOfX(*sk.bones[2]) - expected;
    // Brings the difference into the range from -pi to pi, so angles a full turn apart count as
    // equal.
    diff = std::remainder(diff, 6.2831855f);
    EXPECT_NEAR(diff, 0, 1e-4) << targetScaleX;
  }
}

// A straight open path of two points from (0, 0) to (100, 0), with handles
// a third of the way along.
std::unique_ptr<skel::PathAttachment> StraightPath(bool constantSpeed) {
  auto path = std::make_unique<skel::PathAttachment>("path");
  // Six x, y pairs: each path point stands between its incoming and outgoing handle. The points
  // are at x = 0 and 100, and the handles between them at 33.3 and 66.7.
  path->vertices = {-100.0f / 3, 0, 0, 0, 100.0f / 3, 0, 200.0f / 3, 0, 100, 0, 400.0f / 3, 0};
  // Counts floats, not points: six pairs make 12.
  path->worldVerticesLength = 12;
  path->lengths = {100, 200};
  path->constantSpeed = constantSpeed;
  return path;
}

// Builds a root carrying the straight path and a row of constrained bones, then solves once in the
// constructor, so a test can read the result straight away.
struct PathRig {
  SkeletonData data;
  std::unique_ptr<Skeleton> sk;
  PathRig(bool constantSpeed, skel::RotateMode rotate, skel::PositionMode positionMode, float position, float spacing,
          int boneCount, float boneLength) {
    auto* root = AddBone(data, "root", nullptr);
    AddSlot(data, "path", root, "path");
    // The slot index and the name must match the slot added above, since the slot finds its
    // attachment through them.
    AddSkin(data, "default")->AddEntry(0, "path", StraightPath(constantSpeed));
    auto pc = std::make_unique<skel::PathConstraintData>("pc");
    // All bones start at the root's origin, turned by 45 degrees, so any other position or an
    // angle of 0 has to come from the constraint.
    for (int i = 0; i < boneCount; ++i)
      pc->bones.push_back(AddBone(data, "b" + std::to_string(i), root, 0, 0, 45, boneLength));
    pc->target = data.slots[0].get();
    pc->rotateMode = rotate;
    pc->positionMode = positionMode;
    pc->position = position;
    pc->spacing = spacing;
    data.pathConstraints.push_back(std::move(pc));
    // Built last, when bones, slot, skin and constraint are all in the data.
    sk = std::make_unique<Skeleton>(&data);
    sk->ComputeWorldPose();
  }
  // Skips the root, so 0 is the first constrained bone.
  const Bone& bone(int i) const { return *sk->bones[static_cast<size_t>(i) + 1]; }
};

TEST(SkeletonPathConstraint, PercentPositionPutsTheFirstBoneHalfWay) {
  for (const bool constantSpeed : {false, true}) {
    // Half of a path 100 long puts the bone at x = 50.
    PathRig rig(constantSpeed, skel::RotateMode::kTangent, skel::PositionMode::kPercent, 0.5f, 0, 1, 10);
    EXPECT_NEAR(rig.bone(0).worldX, 50, 0.05) << constantSpeed;
    EXPECT_NEAR(rig.bone(0).worldY, 0, 1e-3) << constantSpeed;
    EXPECT_NEAR(RadiansOfX(rig.bone(0)), 0, 1e-3) << constantSpeed;
  }
}

TEST(SkeletonPathConstraint, ChainSpacesBonesByTheirLengths) {
  for (const bool constantSpeed : {false, true}) {
    // The first bone sits at 20 and its length of 30 puts the second at 50; the spacing of 0 adds
    // nothing.
    PathRig rig(constantSpeed, skel::RotateMode::kChain, skel::PositionMode::kFixed, 20, 0, 2, 30);
    EXPECT_NEAR(rig.bone(0).worldX, 20, 0.05) << constantSpeed;
    EXPECT_NEAR(rig.bone(1).worldX, 50, 0.05) << constantSpeed;
    EXPECT_NEAR(RadiansOfX(rig.bone(0)), 0, 1e-3) << constantSpeed;
    EXPECT_NEAR(RadiansOfX(rig.bone(1)), 0, 1e-3) << constantSpeed;
  }
}

TEST(SkeletonPathConstraint, OpenPathExtendsStraightBeyondItsEnds) {
  for (const bool constantSpeed : {false, true}) {
    // 20 before the start at x = 0; the second rig goes 30 past the end at x = 100.
    PathRig before(constantSpeed, skel::RotateMode::kTangent, skel::PositionMode::kFixed, -20, 0, 1, 10);
    EXPECT_NEAR(before.bone(0).worldX, -20, 0.05) << constantSpeed;
    PathRig after(constantSpeed, skel::RotateMode::kTangent, skel::PositionMode::kFixed, 130, 0, 1, 10);
    EXPECT_NEAR(after.bone(0).worldX, 130, 0.05) << constantSpeed;
  }
}

TEST(SkeletonPathConstraint, PathsWithoutACurveAreIgnored) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  AddSlot(data, "path", root, "path");
  auto path = std::make_unique<skel::PathAttachment>("path");
  // Two pairs are too few for a curve between two points, which needs both points and the handles
  // between them.
  path->vertices = {0, 0, 1, 1};
  path->worldVerticesLength = 4;
  AddSkin(data, "default")->AddEntry(0, "path", std::move(path));
  auto pc = std::make_unique<skel::PathConstraintData>("pc");
  pc->bones = {AddBone(data, "b", root, 7, 0)};
  pc->target = data.slots[0].get();
  data.pathConstraints.push_back(std::move(pc));
  Skeleton sk(&data);
  sk.ComputeWorldPose();
  // The bone keeps its setup position, so the constraint was skipped.
  EXPECT_NEAR(sk.bones[1]->worldX, 7, 1e-4);
}

}  // namespace
