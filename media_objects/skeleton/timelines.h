// Timelines: each keys one property of one target at frame times and writes
// it into a posed skeleton for a given animation time. Frames are one flat
// float array with a fixed number of entries per frame, the first being the
// frame's time; frames are sorted by time. Curved kinds ease between frames
// with a curve per segment (linear, stepped or a sampled bezier).
//
// Targets that do not exist in the skeleton (an index out of range, a
// constraint timeline in a skeleton without such constraints) are ignored.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/skeleton/skeleton_data.h"

namespace skel {

enum class TimelineKind : int32_t {
  kRotate = 0,
  kTranslate = 1,
  kScale = 2,
  kShear = 3,
  kAttachment = 4,
  kColor = 5,
  kDeform = 6,
  kEvent = 7,
  kDrawOrder = 8,
  kIk = 9,
  kTransform = 10,
  kPathPosition = 11,
  kPathSpacing = 12,
  kPathMix = 13,
};

// Wraps an angle in degrees into -180..180.
float WrapDegrees(float r);

class CurveTimeline : public Timeline {
 public:
  CurveTimeline(TimelineKind kind, int frameCount, int entries);
  TimelineKind kind;
  int entries;                // floats per frame
  std::vector<float> frames;  // frame count × entries
  std::vector<float> curves;  // (frame count − 1) × 19

  int FrameCount() const { return entries ? static_cast<int>(frames.size()) / entries : 0; }
  float LastFrameTime() const override;
  void SetFrame(int frame, std::initializer_list<float> values);
  void SetLinear(int frame);
  void SetStepped(int frame);
  void SetBezier(int frame, float cx1, float cy1, float cx2, float cy2);
  float CurvePercent(int frame, float percent) const;
  // Index of the first frame (in floats) whose time is greater than time;
  // time must lie inside the keyed range.
  int Search(float time) const;
};

// Bone timelines: rotate (angle), translate, scale and shear (x, y).
class BoneTimeline : public CurveTimeline {
 public:
  BoneTimeline(TimelineKind kind, int frameCount);
  int boneIndex = 0;
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events, float alpha,
             bool setupPose, bool mixingOut) const override;
  int TargetKey() const override { return (static_cast<int>(kind) << 24) + boneIndex; }
};

class ColorTimeline : public CurveTimeline {
 public:
  explicit ColorTimeline(int frameCount) : CurveTimeline(TimelineKind::kColor, frameCount, 5) {}
  int slotIndex = 0;
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events, float alpha,
             bool setupPose, bool mixingOut) const override;
  int TargetKey() const override { return (static_cast<int>(kind) << 24) + slotIndex; }
};

class DeformTimeline : public CurveTimeline {
 public:
  DeformTimeline(int frameCount, int valueCount);
  int slotIndex = 0;
  const VertexListAttachment* attachment = nullptr;
  int valueCount;                               // V, floats per frame
  std::vector<std::vector<float>> frameValues;  // one array of V per frame
  void SetFrameValues(int frame, float time, std::vector<float> values);
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events, float alpha,
             bool setupPose, bool mixingOut) const override;
  int TargetKey() const override { return (static_cast<int>(kind) << 24) + slotIndex; }
};

// IK (mix, bend direction), transform (four mixes), path position, path
// spacing and path mix (two mixes).
class ConstraintTimeline : public CurveTimeline {
 public:
  ConstraintTimeline(TimelineKind kind, int frameCount);
  int constraintIndex = 0;
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events, float alpha,
             bool setupPose, bool mixingOut) const override;
  int TargetKey() const override { return (static_cast<int>(kind) << 24) + constraintIndex; }
};

class AttachmentTimeline : public Timeline {
 public:
  explicit AttachmentTimeline(int frameCount);
  int slotIndex = 0;
  std::vector<float> frames;
  std::vector<std::unique_ptr<std::string>> names;  // nullptr: no attachment
  void SetFrame(int frame, float time, const char* name);
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events, float alpha,
             bool setupPose, bool mixingOut) const override;
  int TargetKey() const override { return (static_cast<int>(TimelineKind::kAttachment) << 24) + slotIndex; }
  float LastFrameTime() const override { return frames.empty() ? 0 : frames.back(); }
};

class EventTimeline : public Timeline {
 public:
  explicit EventTimeline(int frameCount);
  std::vector<float> frames;
  std::vector<std::unique_ptr<SkeletonEvent>> events;
  void SetFrame(int frame, std::unique_ptr<SkeletonEvent> event);
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events, float alpha,
             bool setupPose, bool mixingOut) const override;
  int TargetKey() const override { return static_cast<int>(TimelineKind::kEvent) << 24; }
  float LastFrameTime() const override { return frames.empty() ? 0 : frames.back(); }
};

class DrawOrderTimeline : public Timeline {
 public:
  DrawOrderTimeline(int frameCount, int slotCount);
  std::vector<float> frames;
  std::vector<std::unique_ptr<std::vector<int32_t>>> orders;  // nullptr: the setup order
  int slotCount;
  void SetFrame(int frame, float time, const std::vector<int32_t>* order);
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* events, float alpha,
             bool setupPose, bool mixingOut) const override;
  int TargetKey() const override { return static_cast<int>(TimelineKind::kDrawOrder) << 24; }
  float LastFrameTime() const override { return frames.empty() ? 0 : frames.back(); }
};

}  // namespace skel
