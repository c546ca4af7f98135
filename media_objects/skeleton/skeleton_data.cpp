// Setup data of the skeletal-animation runtime.
#include "media_objects/skeleton/skeleton_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/cfile.h"

namespace skel {

namespace {
void* DefaultAlloc(size_t size) { return std::malloc(size); }
void DefaultFree(void* p) { std::free(p); }
}  // namespace

// These hooks start out as constant function addresses, so they are already set when static
// constructors in other files run. A replacement for SkeletonAlloc needs a matching SkeletonFree,
// since a buffer must be released by the partner of the hook that made it.
AllocHook SkeletonAlloc = DefaultAlloc;
FreeHook SkeletonFree = DefaultFree;
ReadFileHook SkeletonReadFile = SkeletonReadFileDefault;

char* SkeletonReadFileDefault(const char* path, int* length) {
  // Zeroed up front so that every failure return below leaves the caller with a length of 0.
  if (length) *length = 0;
  if (!path) return nullptr;
  CFile file;
  if (file.Load(path) != 0 || file.Size < 0) return nullptr;
  // One byte more than the data so that an empty file still gets a buffer.
  char* buffer = static_cast<char*>(SkeletonAlloc(static_cast<size_t>(file.Size) + 1));
  if (!buffer) return nullptr;
  // The data is copied out because file is a local, while the buffer passes to the caller. An
  // empty file skips the copy and returns a non-null buffer with length 0, which tells it apart
  // from a failed read.
  if (file.Size > 0) std::memcpy(buffer, file.Buffer, static_cast<size_t>(file.Size));
  if (length) *length = file.Size;
  return buffer;
}

BoneData::BoneData(int32_t index, std::string name, BoneData* parent)
    : index(index), name(std::move(name)), parent(parent) {}

SlotData::SlotData(int32_t index, std::string name, BoneData* bone) : index(index), name(std::move(name)), bone(bone) {}

void SlotData::SetAttachmentName(const char* name) {
  // The flag keeps a null name distinct from an empty one, as both leave attachmentName empty.
  hasAttachmentName = name != nullptr;
  attachmentName = name ? name : "";
}

// Duplicate keys are appended, not replaced, so the older attachment stays alive and pointers to
// it remain valid.
void Skin::AddEntry(int32_t slotIndex, std::string name, std::unique_ptr<Attachment> attachment) {
  auto entry = std::make_unique<SkinEntry>();
  entry->slotIndex = slotIndex;
  entry->name = std::move(name);
  entry->attachment = std::move(attachment);
  entries.push_back(std::move(entry));
}

Attachment* Skin::AttachmentFor(int32_t slotIndex, const std::string& name) const {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if ((*it)->slotIndex == slotIndex && (*it)->name == name) return (*it)->attachment.get();
  }
  return nullptr;
}

// Maps region-relative pairs into the region's rectangle. uvs is sized by worldVerticesLength, and
// vertices without a full pair in regionUVs stay at 0.
void MeshAttachment::ComputeTexCoords() {
  uvs.assign(static_cast<size_t>(worldVerticesLength > 0 ? worldVerticesLength : 0), 0.0f);
  const float w = regionU2 - regionU, h = regionV2 - regionV;
  // Clearing the low bit drops an unpaired last float, so reading i + 1 stays in bounds.
  const size_t n = std::min(uvs.size(), regionUVs.size()) & ~size_t{1};
  for (size_t i = 0; i < n; i += 2) {
    const float ru = regionUVs[i], rv = regionUVs[i + 1];
    if (regionRotate) {
      // A rotated region swaps the axes and flips one. With regionU 0.5, w 0.2, regionV 0.2 and h
      // 0.4, the pair (0.25, 0.5) gives u = 0.6 and v = 0.2 + 0.4 - 0.1 = 0.5.
      uvs[i] = regionU + rv * w;
      uvs[i + 1] = regionV + h - ru * h;
    } else {
      uvs[i] = regionU + ru * w;
      uvs[i + 1] = regionV + rv * h;
    }
  }
}

// The parent must be non-null and already hold its geometry, because the lists are copied and
// later changes to it do not carry over.
void MeshAttachment::LinkTo(MeshAttachment* parent) {
  parentMesh = parent;
  bones = parent->bones;
  vertices = parent->vertices;
  worldVerticesLength = parent->worldVerticesLength;
  regionUVs = parent->regionUVs;
  triangles = parent->triangles;
  hullLength = parent->hullLength;
  edges = parent->edges;
  width = parent->width;
  height = parent->height;
  // Has to come last: it reads the worldVerticesLength and regionUVs just copied, combined with
  // this mesh's own region rectangle.
  ComputeTexCoords();
}

namespace {
// Linear search in which the first match wins, unlike Skin::AttachmentFor, where the last one
// does. The list keeps ownership of the result.
template <class T>
T* FindByName(const std::vector<std::unique_ptr<T>>& list, const std::string& name) {
  for (const auto& item : list) {
    if (item->name == name) return item.get();
  }
  return nullptr;
}
template <class T>
int IndexByName(const std::vector<std::unique_ptr<T>>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}
}  // namespace

BoneData* SkeletonData::BoneByName(const std::string& name) const { return FindByName(bones, name); }
int SkeletonData::BoneIndexByName(const std::string& name) const { return IndexByName(bones, name); }
SlotData* SkeletonData::SlotByName(const std::string& name) const { return FindByName(slots, name); }
int SkeletonData::SlotIndexByName(const std::string& name) const { return IndexByName(slots, name); }
Skin* SkeletonData::SkinByName(const std::string& name) const { return FindByName(skins, name); }
EventData* SkeletonData::EventByName(const std::string& name) const { return FindByName(events, name); }
Animation* SkeletonData::AnimationByName(const std::string& name) const { return FindByName(animations, name); }
IkConstraintData* SkeletonData::IkConstraintByName(const std::string& name) const {
  return FindByName(ikConstraints, name);
}
TransformConstraintData* SkeletonData::TransformConstraintByName(const std::string& name) const {
  return FindByName(transformConstraints, name);
}
PathConstraintData* SkeletonData::PathConstraintByName(const std::string& name) const {
  return FindByName(pathConstraints, name);
}

// Keys are animation addresses and have a direction: setting A to B leaves B to A unchanged.
void AnimationStateData::SetMixDuration(const Animation* from, const Animation* to, float seconds) {
  Group* group = nullptr;
  for (auto& g : groups_) {
    if (g.from == from) {
      group = &g;
      break;
    }
  }
  if (!group) {
    groups_.push_back(Group{from, {}});
    // Taken after push_back, which may move the groups and invalidate earlier pointers into the
    // vector.
    group = &groups_.back();
  }
  for (auto& rule : group->rules) {
    if (rule.to == to) {
      // Overwriting in place keeps one rule per pair, so search order cannot affect the result.
      rule.duration = seconds;
      return;
    }
  }
  group->rules.push_back(Rule{to, seconds});
}

float AnimationStateData::MixDuration(const Animation* from, const Animation* to) const {
  for (const auto& g : groups_) {
    if (g.from != from) continue;
    for (const auto& rule : g.rules) {
      if (rule.to == to) return rule.duration;
    }
    // SetMixDuration keeps a single group per from, so no later group can match. A stored duration
    // of 0 is returned as it is; defaultMix serves only pairs with no rule.
    break;
  }
  return defaultMix;
}

}  // namespace skel
