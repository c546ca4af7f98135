// Timelines: angle wrap, curves, frame search, every evaluation rule that
// mixes, events across a loop wrap, attachments, deform and draw order.
#include <gtest/gtest.h>

#include <cmath>

#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton/timelines.h"
#include "tests/media_objects/skeleton_fixture.h"

namespace {

using skel::Skeleton;
using skel::SkeletonData;
using skel::TimelineKind;
using skel_test::AddBone;
using skel_test::AddSkin;
using skel_test::AddSlot;

// WrapDegrees brings an angle into the half-open range from -180 up to but not including 180 by
// whole turns: 181 - 360 = -179, 1000 - 1080 = -80. The boundary case 180 comes back as -180, so
// each direction has a single value.
TEST(SkeletonTimeline, WrapDegrees) {
  const struct {
    float in, out;
  } cases[] = {{0, 0}, {180, -180}, {181, -179}, {-181, 179}, {340, -20}, {-340, 20}, {720, 0}, {1000, -80}};
  for (const auto& c : cases) EXPECT_NEAR(skel::WrapDegrees(c.in), c.out, 1e-3) << c.in;
  // Far beyond integer range, only a finite result is asked for; NaN must become 0, so that it
  // cannot spread into a bone's rotation.
  EXPECT_TRUE(std::isfinite(skel::WrapDegrees(1e30f)));
  EXPECT_EQ(skel::WrapDegrees(NAN), 0);
}

// Keys of 350 and 10 differ by -340, which wraps to +20, so the bone turns forward through 0
// instead of almost a full turn back. At 0.25 the angle is 350 + 20 × 0.25 = 355, equal to -5.
TEST(SkeletonTimeline, RotateTakesTheShortWay) {
  SkeletonData data;
  AddBone(data, "root", nullptr);
  Skeleton sk(&data);
  skel::BoneTimeline rotate(TimelineKind::kRotate, 2);
  rotate.SetFrame(0, {0, 350});
  rotate.SetFrame(1, {1, 10});
  for (const auto& [t, expected] : std::vector<std::pair<float, float>>{{0, -10}, {0.25f, -5}, {0.5f, 0}, {1, 10}}) {
    rotate.Apply(sk, 0, t, nullptr, 1, true, false);
    // The bone may hold any equivalent of the angle, 355 or -5, so the result is wrapped before it
    // is compared.
    EXPECT_NEAR(skel::WrapDegrees(sk.bones[0]->rotation), expected, 1e-3) << t;
  }
  // Before the first frame only the setup pose is restored, and only with setup.
  sk.bones[0]->rotation = 33;
  // The arguments after the alpha are the setup flag and the mixing-out flag. Without setup, a
  // time before the first frame must leave the pose alone, because an earlier animation may have
  // written the 33.
  rotate.Apply(sk, 0, -1, nullptr, 1, false, false);
  EXPECT_EQ(sk.bones[0]->rotation, 33);
  rotate.Apply(sk, 0, -1, nullptr, 1, true, false);
  EXPECT_EQ(sk.bones[0]->rotation, 0);
}

// SetBezier stores a type mark in curves[0] and then nine (x, y) points sampled at tenths of the
// curve parameter, so point k sits at indices 2k - 1 and 2k. CurvePercent interpolates between
// these points, and later SetStepped and SetLinear calls replace the curve of the same segment.
TEST(SkeletonTimeline, BezierSamplesAndPercent) {
  skel::BoneTimeline t(TimelineKind::kTranslate, 2);
  t.SetBezier(0, 0.25f, 0, 0.75f, 1);
  EXPECT_EQ(t.curves[0], 2);
  // At parameter 0.1, x = 3 × 0.81 × 0.1 × 0.25 + 3 × 0.9 × 0.01 × 0.75 + 0.001 = 0.082; y has
  // only the last two terms, with a control value of 1: 0.027 + 0.001 = 0.028.
  EXPECT_NEAR(t.curves[1], 0.082f, 1e-3);
  EXPECT_NEAR(t.curves[2], 0.028f, 1e-3);
  EXPECT_NEAR(t.curves[9], 0.5f, 1e-4);  // the fifth point
  EXPECT_NEAR(t.curves[10], 0.5f, 1e-4);
  EXPECT_NEAR(t.curves[17], 0.918f, 1e-3);
  EXPECT_NEAR(t.curves[18], 0.972f, 1e-3);
  EXPECT_EQ(t.CurvePercent(0, 0), 0);
  EXPECT_NEAR(t.CurvePercent(0, 0.5f), 0.5f, 1e-4);
  EXPECT_EQ(t.CurvePercent(0, 1), 1);
  // Input past the end of the segment is clamped to 1, so a curve cannot overshoot its next key.
  EXPECT_EQ(t.CurvePercent(0, 2), 1);
  t.SetStepped(0);
  EXPECT_EQ(t.CurvePercent(0, 0.7f), 0);
  t.SetLinear(0);
  EXPECT_EQ(t.CurvePercent(0, 0.7f), 0.7f);
  EXPECT_EQ(t.CurvePercent(5, 0.7f), 0.7f);  // no such segment
}

// A curve belongs to the segment that starts at its frame: segment 0 is stepped and holds (0, 0)
// right up to time 1, while segment 1 stays linear and reaches x = 10 + 20 × 0.5 = 20 at 1.5.
TEST(SkeletonTimeline, SteppedHoldsAndFrameTimesCountAsEarlier) {
  SkeletonData data;
  AddBone(data, "root", nullptr);
  Skeleton sk(&data);
  skel::BoneTimeline t(TimelineKind::kTranslate, 3);
  t.SetFrame(0, {0, 0, 0});
  t.SetFrame(1, {1, 10, 20});
  t.SetFrame(2, {2, 30, 40});
  t.SetStepped(0);
  t.Apply(sk, 0, 0.99f, nullptr, 1, true, false);
  EXPECT_EQ(sk.bones[0]->x, 0);
  t.Apply(sk, 0, 1, nullptr, 1, true, false);  // exactly at frame 1: frame 1 is the earlier one
  EXPECT_EQ(sk.bones[0]->x, 10);
  EXPECT_EQ(sk.bones[0]->y, 20);
  t.Apply(sk, 0, 1.5f, nullptr, 1, true, false);
  EXPECT_FLOAT_EQ(sk.bones[0]->x, 20);
  // Past the last frame its values hold. With setup the mix starts from the setup pose: 0 + (30 -
  // 0) × 0.5 = 15.
  t.Apply(sk, 0, 5, nullptr, 0.5f, true, false);
  EXPECT_FLOAT_EQ(sk.bones[0]->x, 15);
  sk.bones[0]->x = 10;
  // Without setup the mix starts from the bone's current value, which is how tracks layer: 10 +
  // (30 - 10) × 0.5 = 20.
  t.Apply(sk, 0, 5, nullptr, 0.5f, false, false);
  EXPECT_FLOAT_EQ(sk.bones[0]->x, 20);
  EXPECT_EQ(t.LastFrameTime(), 2);
}

TEST(SkeletonTimeline, ScaleKeepsTheSetupSignWhenMixingOut) {
  SkeletonData data;
  AddBone(data, "root", nullptr)->scaleX = -2;
  Skeleton sk(&data);
  skel::BoneTimeline t(TimelineKind::kScale, 1);
  // Scale keys multiply the setup scale: x becomes 0.5 × -2 = -1, and y becomes 3 × 1 = 3.
  t.SetFrame(0, {0, 0.5f, 3});
  t.Apply(sk, 0, 1, nullptr, 0.5f, true, true);
  EXPECT_FLOAT_EQ(sk.bones[0]->scaleX, -1.5f);  // v = -1 takes b's sign: -2 + (-1 + 2) × 0.5
  t.Apply(sk, 0, 1, nullptr, 0.5f, true, false);
  EXPECT_FLOAT_EQ(sk.bones[0]->scaleX, -1.5f);  // b takes v's sign (-1): same here
  t.Apply(sk, 0, 1, nullptr, 1, true, false);
  EXPECT_FLOAT_EQ(sk.bones[0]->scaleX, -1);
  EXPECT_FLOAT_EQ(sk.bones[0]->scaleY, 3);
}

// Apply fires the events in the interval that excludes the last time and includes the new one.
// Consecutive steps therefore meet at a frame without firing it twice or losing it.
TEST(SkeletonTimeline, EventsFireOnceAcrossALoopWrap) {
  SkeletonData data;
  AddBone(data, "root", nullptr);
  Skeleton sk(&data);
  skel::EventData step("step");
  skel::EventTimeline t(4);
  const float times[] = {0, 0.05f, 0.95f, 1};
  for (int i = 0; i < 4; ++i) {
    auto e = std::make_unique<skel::SkeletonEvent>();
    e->data = &step;
    e->time = times[i];
    e->intValue = i;
    t.SetFrame(i, std::move(e));
  }
  std::vector<const skel::SkeletonEvent*> fired;
  // Hands over the collected values and empties the list, so each check sees only the events of
  // the Apply call just before it.
  auto firedValues = [&fired] {
    std::vector<int> v;
    for (auto* e : fired) v.push_back(e->intValue);
    fired.clear();
    return v;
  };
  t.Apply(sk, -1, 0, &fired, 1, false, false);
  EXPECT_EQ(firedValues(), std::vector<int>{0});  // an event at 0 fires on the first step
  // The event at 0 is the excluded end of this step, so only the one at 0.05 fires.
  t.Apply(sk, 0, 0.5f, &fired, 1, false, false);
  EXPECT_EQ(firedValues(), std::vector<int>{1});
  // A last time greater than the new time means the loop wrapped. The tail after 0.9 must fire
  // before the start of the next round, which keeps the events in playing order.
  t.Apply(sk, 0.9f, 0.1f, &fired, 1, false, false);  // wrapped: 0.95 and 1, then 0 and 0.05
  EXPECT_EQ(firedValues(), (std::vector<int>{2, 3, 0, 1}));
  t.Apply(sk, 1, 1, &fired, 1, false, false);
  EXPECT_TRUE(firedValues().empty());
  t.Apply(sk, 0.5f, 0.6f, nullptr, 1, false, false);  // no list: nothing
}

TEST(SkeletonTimeline, AttachmentColorAndDrawOrder) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  AddSlot(data, "a", root, "one");
  AddSlot(data, "b", root);
  AddSlot(data, "c", root);
  auto* skin = AddSkin(data, "default");
  skin->AddEntry(0, "one", std::make_unique<skel::BoundingBoxAttachment>("one"));
  skin->AddEntry(0, "two", std::make_unique<skel::BoundingBoxAttachment>("two"));
  Skeleton sk(&data);
  // A slot stamps the skeleton's time when its attachment changes; a nonzero time makes that stamp
  // visible below.
  sk.time = 3;

  skel::AttachmentTimeline att(2);
  att.slotIndex = 0;
  att.SetFrame(0, 0.5f, "two");
  // A null name is a key in its own right: it empties the slot.
  att.SetFrame(1, 1, nullptr);
  att.Apply(sk, 0, 0.7f, nullptr, 1, false, false);
  EXPECT_EQ(sk.slots[0]->attachment->name, "two");
  EXPECT_EQ(sk.slots[0]->attachmentTime, 3);
  att.Apply(sk, 0, 2, nullptr, 1, false, false);
  EXPECT_EQ(sk.slots[0]->attachment, nullptr);
  att.Apply(sk, 0, 2, nullptr, 1, true, true);  // mixing out from the setup pose
  EXPECT_EQ(sk.slots[0]->attachment->name, "one");

  skel::ColorTimeline color(1);
  // The values are time, red, green, blue, alpha. Mixed by half with the setup colour of 1, red
  // gives 1 + (0 - 1) × 0.5 = 0.5 and green 1 + (0.5 - 1) × 0.5 = 0.75.
  color.SetFrame(0, {0, 0, 0.5f, 1, 0});
  color.Apply(sk, 0, 1, nullptr, 0.5f, true, false);
  EXPECT_FLOAT_EQ(sk.slots[0]->r, 0.5f);
  EXPECT_FLOAT_EQ(sk.slots[0]->g, 0.75f);
  EXPECT_FLOAT_EQ(sk.slots[0]->a, 0.5f);

  skel::DrawOrderTimeline order(2, 3);
  const std::vector<int32_t> reversed = {2, 1, 0};
  const std::vector<int32_t> broken = {2, 7, 0};
  // Entry i of the list names the slot drawn in place i, so {2, 1, 0} draws the last slot first.
  order.SetFrame(0, 0, &reversed);
  order.SetFrame(1, 1, &broken);
  order.Apply(sk, 0, 0.5f, nullptr, 1, false, false);
  EXPECT_EQ(sk.drawOrder[0], sk.slots[2].get());
  EXPECT_EQ(sk.drawOrder[2], sk.slots[0].get());
  order.Apply(sk, 0, 1, nullptr, 1, false, false);  // a slot index out of range: the setup order
  EXPECT_EQ(sk.drawOrder[0], sk.slots[0].get());
}

// Deform values fit one vertex list, so the timeline checks what the slot shows: its own mesh, or
// a linked mesh that has inheritDeform set. A link alone is not enough, and "other" keeps its
// empty list.
TEST(SkeletonTimeline, DeformAppliesToItsAttachmentOrAnInheritingLinkedMesh) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  AddSlot(data, "s", root);
  Skeleton sk(&data);
  skel::MeshAttachment parent("parent"), inheriting("inheriting"), other("other");
  parent.vertices = {1, 1, 2, 2};
  inheriting.LinkTo(&parent);
  inheriting.inheritDeform = true;
  other.LinkTo(&parent);
  skel::DeformTimeline t(1, 4);
  t.attachment = &parent;
  t.SetFrameValues(0, 0, {3, 3, 4, 4});
  for (auto* shown : {&parent, &inheriting, &other}) {
    sk.slots[0]->attachment = shown;
    sk.slots[0]->deform.clear();
    t.Apply(sk, 0, 1, nullptr, 1, true, false);
    if (shown == &other) {
      EXPECT_TRUE(sk.slots[0]->deform.empty());
    } else {
      EXPECT_EQ(sk.slots[0]->deform, (std::vector<float>{3, 3, 4, 4})) << shown->name;
    }
  }
  // A count that was not V takes alpha 1; after that, setup mixing of an
  // unweighted list blends from the setup vertices.
  sk.slots[0]->attachment = &parent;
  // The last loop pass left the list empty, so its count is 0 instead of 4 and the half alpha is
  // ignored.
  t.Apply(sk, 0, 1, nullptr, 0.5f, true, false);
  EXPECT_EQ(sk.slots[0]->deform, (std::vector<float>{3, 3, 4, 4}));
  // Now the count matches, and each value blends from the mesh's own vertices: 1 + (3 - 1) × 0.5 =
  // 2 and 2 + (4 - 2) × 0.5 = 3.
  t.Apply(sk, 0, 1, nullptr, 0.5f, true, false);
  EXPECT_EQ(sk.slots[0]->deform, (std::vector<float>{2, 2, 3, 3}));
}

// Indices into constraints and bones are checked when a timeline is applied, so one that points at
// nothing is skipped. There is nothing to compare: reaching the end is the test.
TEST(SkeletonTimeline, ConstraintTimelinesIgnoreMissingConstraints) {
  SkeletonData data;
  AddBone(data, "root", nullptr);
  Skeleton sk(&data);
  for (auto kind : {TimelineKind::kIk, TimelineKind::kTransform, TimelineKind::kPathPosition,
                    TimelineKind::kPathSpacing, TimelineKind::kPathMix}) {
    skel::ConstraintTimeline t(kind, 1);
    t.Apply(sk, 0, 1, nullptr, 1, true, false);  // index 0 in a skeleton without constraints
    t.constraintIndex = 5;
    t.Apply(sk, 0, 1, nullptr, 1, true, false);
  }
  skel::BoneTimeline bone(TimelineKind::kRotate, 1);
  bone.boneIndex = 9;
  bone.Apply(sk, 0, 1, nullptr, 1, true, false);
}

TEST(SkeletonTimeline, IkMixAndBend) {
  SkeletonData data;
  auto* root = AddBone(data, "root", nullptr);
  auto* b = AddBone(data, "b", root, 0, 0, 0, 10);
  auto ik = std::make_unique<skel::IkConstraintData>("ik");
  ik->bones = {b};
  ik->target = root;
  data.ikConstraints.push_back(std::move(ik));
  Skeleton sk(&data);
  skel::ConstraintTimeline t(TimelineKind::kIk, 2);
  // The values are time, mix, bend direction. The mix interpolates, 0 + 1 × 0.5 = 0.5 halfway, but
  // a bend is only a sign and is held from the earlier frame.
  t.SetFrame(0, {0, 0, -1});
  t.SetFrame(1, {1, 1, 1});
  t.Apply(sk, 0, 0.5f, nullptr, 1, true, false);
  EXPECT_FLOAT_EQ(sk.ikConstraints[0]->mix, 0.5f);
  EXPECT_EQ(sk.ikConstraints[0]->bendDirection, -1);  // the earlier frame's
  t.Apply(sk, 0, 2, nullptr, 1, true, true);
  EXPECT_EQ(sk.ikConstraints[0]->bendDirection, 1);  // mixing out from setup: the setup bend
  EXPECT_EQ(t.TargetKey(), 9 << 24);
}

}  // namespace
