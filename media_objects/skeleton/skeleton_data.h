// Setup data of the skeletal-animation runtime: the bone, slot, skin, event,
// constraint and animation definitions that the skeleton reader produces and
// every posed instance reads. SkeletonData owns every definition and every
// attachment; instances point into it and must be disposed before it.
//
// Angles in setup data are degrees; colours are r, g, b, a floats nominally
// 0..1; names compare byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skel {

struct AtlasRegion;
class Skeleton;
struct Slot;

// ---- memory and host hooks ------------------------------------------------

// Allocation hooks for buffers handed across the host boundary (the whole-file
// buffers of SkeletonReadFile). Defaults: malloc and free.
using AllocHook = void* (*)(size_t size);
using FreeHook = void (*)(void* p);
extern AllocHook SkeletonAlloc;
extern FreeHook SkeletonFree;

// Reads a whole file into a buffer made by SkeletonAlloc (no terminating zero
// byte) and sets *length; nullptr when the file cannot be read. The default
// reads through the engine's file layer (archives first).
using ReadFileHook = char* (*)(const char* path, int* length);
extern ReadFileHook SkeletonReadFile;
char* SkeletonReadFileDefault(const char* path, int* length);

// ---- definitions ----------------------------------------------------------

enum class TransformMode : int32_t {
  kNormal = 0,
  kOnlyTranslation = 1,
  kNoRotationOrReflection = 2,
  kNoScale = 3,
  kNoScaleOrReflection = 4,
};

struct BoneData {
  BoneData(int32_t index, std::string name, BoneData* parent);
  int32_t index;
  std::string name;
  BoneData* parent;  // earlier in the bone list; nullptr for a root
  float length = 0, x = 0, y = 0, rotation = 0;
  float scaleX = 1, scaleY = 1;
  float shearX = 0, shearY = 0;
  TransformMode transformMode = TransformMode::kNormal;
};

enum class BlendMode : int32_t { kNormal = 0, kAdditive = 1, kMultiply = 2, kScreen = 3 };

struct SlotData {
  SlotData(int32_t index, std::string name, BoneData* bone);
  int32_t index;
  std::string name;
  BoneData* bone;
  bool hasAttachmentName = false;
  std::string attachmentName;
  float r = 1, g = 1, b = 1, a = 1;
  BlendMode blendMode = BlendMode::kNormal;

  // A null name clears the setup attachment.
  void SetAttachmentName(const char* name);
};

enum class AttachmentKind : int32_t { kRegion = 0, kBoundingBox = 1, kMesh = 2, kLinkedMesh = 3, kPath = 4 };

// Base of every attachment kind; the virtual destructor is its dispose.
struct Attachment {
  Attachment(std::string name, AttachmentKind kind) : name(std::move(name)), kind(kind) {}
  virtual ~Attachment() = default;
  std::string name;
  AttachmentKind kind;
};

// Base of bounding boxes, meshes and paths. Unweighted: vertices holds x, y
// pairs in the slot's bone space and bones is empty. Weighted: per vertex,
// bones holds n then n bone indices and vertices holds x, y, weight per
// influence.
struct VertexListAttachment : Attachment {
  using Attachment::Attachment;
  std::vector<int32_t> bones;
  std::vector<float> vertices;
  int32_t worldVerticesLength = 0;  // floats that ToWorld produces for the whole list

  // Writes count floats (x, y pairs) at output[offset], from float position
  // start of the world vertex list. Influences naming a bone the skeleton
  // does not have are skipped; reads never leave the lists.
  void ToWorld(int start, int count, const Slot& slot, float* output, int offset) const;
};

struct RegionAttachment : Attachment {
  explicit RegionAttachment(std::string name) : Attachment(std::move(name), AttachmentKind::kRegion) {}
  std::string path;
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
  float r = 1, g = 1, b = 1, a = 1;
  AtlasRegion* region = nullptr;
  int32_t regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
  int32_t regionOriginalWidth = 0, regionOriginalHeight = 0;
  float offset[8] = {};  // corner offsets, ComputeCorners
  float uvs[8] = {};     // corner texture coordinates, set by the loader

  void ComputeCorners();
};

struct MeshAttachment : VertexListAttachment {
  explicit MeshAttachment(std::string name) : VertexListAttachment(std::move(name), AttachmentKind::kMesh) {}
  AtlasRegion* region = nullptr;
  int32_t regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
  int32_t regionOriginalWidth = 0, regionOriginalHeight = 0;
  float regionU = 0, regionV = 0, regionU2 = 0, regionV2 = 0;
  bool regionRotate = false;
  std::string path;
  std::vector<float> regionUVs;  // one u, v pair per vertex in 0..1 of the region
  std::vector<float> uvs;        // ComputeTexCoords
  std::vector<uint16_t> triangles;
  float r = 1, g = 1, b = 1, a = 1;
  int32_t hullLength = 0;
  MeshAttachment* parentMesh = nullptr;  // a linked mesh shares its parent's geometry (copied here)
  bool inheritDeform = false;
  std::vector<int32_t> edges;
  float width = 32, height = 32;

  void ComputeTexCoords();
  // Takes the parent's geometry (a linked mesh) and recomputes the
  // texture coordinates.
  void LinkTo(MeshAttachment* parent);
};

struct BoundingBoxAttachment : VertexListAttachment {
  explicit BoundingBoxAttachment(std::string name)
      : VertexListAttachment(std::move(name), AttachmentKind::kBoundingBox) {}
};

struct PathAttachment : VertexListAttachment {
  explicit PathAttachment(std::string name) : VertexListAttachment(std::move(name), AttachmentKind::kPath) {}
  std::vector<float> lengths;  // cumulative length at the end of each curve
  bool closed = false;
  bool constantSpeed = true;
};

struct SkinEntry {
  int32_t slotIndex;
  std::string name;
  std::unique_ptr<Attachment> attachment;
};

struct Skin {
  explicit Skin(std::string name) : name(std::move(name)) {}
  std::string name;
  // In reading order; lookups walk from the newest entry, so an entry added
  // later hides an earlier one with the same key.
  std::vector<std::unique_ptr<SkinEntry>> entries;

  void AddEntry(int32_t slotIndex, std::string name, std::unique_ptr<Attachment> attachment);
  Attachment* AttachmentFor(int32_t slotIndex, const std::string& name) const;
};

struct EventData {
  explicit EventData(std::string name) : name(std::move(name)) {}
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  bool hasString = false;
  std::string stringValue;
};

struct SkeletonEvent {
  const EventData* data = nullptr;
  float time = 0;
  int32_t intValue = 0;
  float floatValue = 0;
  bool hasString = false;
  std::string stringValue;
};

struct IkConstraintData {
  explicit IkConstraintData(std::string name) : name(std::move(name)) {}
  std::string name;
  int32_t order = 0;
  std::vector<BoneData*> bones;
  BoneData* target = nullptr;
  int32_t bendDirection = 1;
  float mix = 1;
};

struct TransformConstraintData {
  explicit TransformConstraintData(std::string name) : name(std::move(name)) {}
  std::string name;
  int32_t order = 0;
  std::vector<BoneData*> bones;
  BoneData* target = nullptr;
  float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
  float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
};

enum class PositionMode : int32_t { kFixed = 0, kPercent = 1 };
enum class SpacingMode : int32_t { kLength = 0, kFixed = 1, kPercent = 2 };
enum class RotateMode : int32_t { kTangent = 0, kChain = 1, kChainScale = 2 };

struct PathConstraintData {
  explicit PathConstraintData(std::string name) : name(std::move(name)) {}
  std::string name;
  int32_t order = 0;
  std::vector<BoneData*> bones;
  SlotData* target = nullptr;
  PositionMode positionMode = PositionMode::kPercent;
  SpacingMode spacingMode = SpacingMode::kLength;
  RotateMode rotateMode = RotateMode::kTangent;
  float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

// A keyed track of an animation; the kinds are defined in timelines.h.
class Timeline {
 public:
  virtual ~Timeline() = default;
  // Writes the keyed property into the skeleton for time, with mixing weight
  // alpha; setupPose blends from the setup values, mixingOut marks an
  // animation being mixed out. Event timelines append to events (when
  // given) the events with lastTime < event time <= time.
  virtual void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events,
                     float alpha, bool setupPose, bool mixingOut) const = 0;
  // (kind << 24) + target index.
  virtual int TargetKey() const = 0;
  virtual float LastFrameTime() const = 0;
};

struct Animation {
  explicit Animation(std::string name) : name(std::move(name)) {}
  std::string name;
  float duration = 0;
  std::vector<std::unique_ptr<Timeline>> timelines;
};

struct SkeletonData {
  bool hasVersion = false, hasHash = false;
  std::string version, hash;
  float width = 0, height = 0;
  std::vector<std::unique_ptr<BoneData>> bones;
  std::vector<std::unique_ptr<SlotData>> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<EventData>> events;
  std::vector<std::unique_ptr<Animation>> animations;
  std::vector<std::unique_ptr<IkConstraintData>> ikConstraints;
  std::vector<std::unique_ptr<TransformConstraintData>> transformConstraints;
  std::vector<std::unique_ptr<PathConstraintData>> pathConstraints;

  BoneData* BoneByName(const std::string& name) const;
  int BoneIndexByName(const std::string& name) const;
  SlotData* SlotByName(const std::string& name) const;
  int SlotIndexByName(const std::string& name) const;
  Skin* SkinByName(const std::string& name) const;
  EventData* EventByName(const std::string& name) const;
  Animation* AnimationByName(const std::string& name) const;
  IkConstraintData* IkConstraintByName(const std::string& name) const;
  TransformConstraintData* TransformConstraintByName(const std::string& name) const;
  PathConstraintData* PathConstraintByName(const std::string& name) const;
};

// The mix table: durations keyed by (from, to), newest groups and rules first.
class AnimationStateData {
 public:
  explicit AnimationStateData(const SkeletonData* data) : data_(data) {}
  const SkeletonData* Data() const { return data_; }
  float defaultMix = 0;

  void SetMixDuration(const Animation* from, const Animation* to, float seconds);
  float MixDuration(const Animation* from, const Animation* to) const;

 private:
  struct Rule {
    const Animation* to;
    float duration;
  };
  struct Group {
    const Animation* from;
    std::vector<Rule> rules;
  };
  const SkeletonData* data_;
  std::vector<Group> groups_;
};

}  // namespace skel
