// Small skeletons built in code for the runtime's tests.
#pragma once
#include <memory>
#include <string>

#include "media_objects/skeleton/skeleton.h"

namespace skel_test {

// Gives the bone the next free index, so its index equals its place in the list, and tests can
// rely on the order of the calls. The parent has to be added first. The data owns the bone, and
// the returned pointer stays valid as the list grows.
inline skel::BoneData* AddBone(skel::SkeletonData& data, const std::string& name, skel::BoneData* parent, float x = 0,
                               float y = 0, float rotation = 0, float length = 0) {
  auto bone = std::make_unique<skel::BoneData>(static_cast<int32_t>(data.bones.size()), name, parent);
  bone->x = x;
  bone->y = y;
  bone->rotation = rotation;
  bone->length = length;
  data.bones.push_back(std::move(bone));
  return data.bones.back().get();
}

// Numbered like the bones, by order of adding; the index is what skin entries refer to.
inline skel::SlotData* AddSlot(skel::SkeletonData& data, const std::string& name, skel::BoneData* bone,
                               const char* attachment = nullptr) {
  auto slot = std::make_unique<skel::SlotData>(static_cast<int32_t>(data.slots.size()), name, bone);
  slot->SetAttachmentName(attachment);
  data.slots.push_back(std::move(slot));
  return data.slots.back().get();
}

inline skel::Skin* AddSkin(skel::SkeletonData& data, const std::string& name) {
  data.skins.push_back(std::make_unique<skel::Skin>(name));
  // Only this exact name makes a skin the default; adding a second one would move the pointer.
  if (name == "default") data.defaultSkin = data.skins.back().get();
  return data.skins.back().get();
}

// Restores the runtime-wide Y direction after a test.
struct YDownScope {
  // The old value is saved in the initializer, before the body overwrites it.
  explicit YDownScope(int value) : saved(skel::YDownFlag) { skel::YDownFlag = value; }
  ~YDownScope() { skel::YDownFlag = saved; }
  int32_t saved;
};

}  // namespace skel_test
