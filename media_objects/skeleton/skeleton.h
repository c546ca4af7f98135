// The posed instance of SkeletonData: bones with local values that timelines
// write and world matrices that ComputeWorldPose composes in an order that
// respects the constraints; slots with colour and the shown attachment; the
// constraint instances; bounding-box polygons.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media_objects/skeleton/skeleton_data.h"

namespace skel {

// When set, root bones are composed with Y pointing down (screen
// coordinates). Shared by every skeleton; off by default.
extern int32_t YDownFlag;

// A world matrix and position; (u, v) in bone space maps to
// (a·u + b·v + worldX, c·u + d·v + worldY).
struct WorldFrame {
  float a = 1, b = 0, worldX = 0, c = 0, d = 1, worldY = 0;
};

struct Bone {
  const BoneData* data = nullptr;
  Skeleton* skeleton = nullptr;
  Bone* parent = nullptr;
  std::vector<Bone*> children;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
  int32_t appliedValid = 0;
  float a = 1, b = 0, worldX = 0, c = 0, d = 1, worldY = 0;
  bool sorted = false;

  // Composes the world matrix from the given local values (degrees).
  void ComposeWorld(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY);
  // Applied values from the current world matrix.
  void DeriveApplied();
  // The frame this bone is composed in: its parent's, or for a root the
  // skeleton's own frame (its position, flips and Y direction).
  WorldFrame ParentFrame() const;
  void SetToSetupPose();
};

struct Slot {
  const SlotData* data = nullptr;
  Bone* bone = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  Attachment* attachment = nullptr;
  std::vector<float> deform;  // deform values; size is the deform count
  float attachmentTime = 0;

  // Shows attachment (nothing when it is already shown).
  void SetAttachment(Attachment* attachment);
  void ResetToSetup();
};

struct IkConstraint {
  const IkConstraintData* data = nullptr;
  std::vector<Bone*> bones;
  Bone* target = nullptr;
  int32_t bendDirection = 1;
  float mix = 1;
  void Solve();
};

struct TransformConstraint {
  const TransformConstraintData* data = nullptr;
  std::vector<Bone*> bones;
  Bone* target = nullptr;
  float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
  void Solve();
};

struct PathConstraint {
  const PathConstraintData* data = nullptr;
  std::vector<Bone*> bones;
  Slot* target = nullptr;
  float position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
  std::vector<float> spaces, positions, world, curves, lengths;
  float segments[10] = {};
  void Solve();
  // Three floats (x, y, angle in radians) per space, plus two.
  const std::vector<float>& SamplePath(const PathAttachment& path, int spaceCount, bool tangents, bool percentPosition,
                                       bool percentSpacing);
};

// One-bone IK toward (targetX, targetY) with mix alpha.
void IkSolveOne(Bone& bone, float targetX, float targetY, float alpha);
// Two-bone IK: parent first, then its child.
void IkSolveTwo(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, float alpha);

enum class UpdateStepKind : int32_t { kBone = 0, kIk = 1, kPath = 2, kTransform = 3 };
struct UpdateStep {
  UpdateStepKind kind;
  void* object;
};

class Skeleton {
 public:
  explicit Skeleton(const SkeletonData* data);
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  const SkeletonData* data;
  std::vector<std::unique_ptr<Bone>> bones;
  Bone* root = nullptr;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> drawOrder;
  std::vector<std::unique_ptr<IkConstraint>> ikConstraints;
  std::vector<std::unique_ptr<TransformConstraint>> transformConstraints;
  std::vector<std::unique_ptr<PathConstraint>> pathConstraints;
  const Skin* skin = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  float time = 0;
  bool flipX = false, flipY = false;
  float x = 0, y = 0;
  std::vector<UpdateStep> updateOrder;
  std::vector<Bone*> resetList;

  void BuildUpdateOrder();
  void ComputeWorldPose();
  void ResetBones();
  void ResetSlots();
  Bone* BoneByName(const std::string& name) const;
  Slot* SlotByName(const std::string& name) const;
  Attachment* AttachmentFor(int slotIndex, const std::string& name) const;
  void ChangeSkin(const Skin* newSkin);

 private:
  void SortBone(Bone* bone);
  void SortReset(const std::vector<Bone*>& list);
  void SortIk(IkConstraint* constraint);
  void SortPath(PathConstraint* constraint);
  void SortTransform(TransformConstraint* constraint);
  void SortPathAttachment(const Attachment* attachment, Bone* slotBone);
  void SortPathSkin(const Skin* skin, int slotIndex, Bone* slotBone);
};

// Shows, for every entry of oldSkin whose slot shows that entry's attachment,
// newSkin's attachment under the same key when it exists and differs.
void SkinCarryOver(const Skin& newSkin, Skeleton& skeleton, const Skin& oldSkin);

struct BoundsPolygon {
  std::vector<float> vertices;  // world x, y pairs; size is the coordinate count
};

class SkeletonBounds {
 public:
  void Refresh(const Skeleton& skeleton);
  std::vector<const BoundingBoxAttachment*> boundingBoxes;
  std::vector<BoundsPolygon> polygons;  // the first polygonCount are in use
  size_t polygonCount = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

}  // namespace skel
