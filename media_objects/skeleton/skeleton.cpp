// Skeleton pose: instances, update order, world transforms, world vertices
// and bounding-box polygons.
#include "media_objects/skeleton/skeleton.h"

#include <algorithm>
#include <cmath>

#include "media_objects/skeleton/float_math.h"

namespace skel {

// Combined with the skeleton's flipY by "not equal", so the two cancel when both are set. It is
// read on every composition, so a change shows in the world transforms after the next
// ComputeWorldPose().
int32_t YDownFlag = 0;

namespace {

// The product is rounded to float before the cosine is taken in double; both steps affect the last
// bits of the result.
float CosDeg(float degrees) { return static_cast<float>(std::cos(static_cast<double>(degrees * kDegRad))); }
float SinDeg(float degrees) { return static_cast<float>(std::sin(static_cast<double>(degrees * kDegRad))); }

}  // namespace

// ---- bones ----------------------------------------------------------------

WorldFrame Bone::ParentFrame() const {
  WorldFrame f;
  if (parent) {
    f.a = parent->a;
    f.b = parent->b;
    f.c = parent->c;
    f.d = parent->d;
    f.worldX = parent->worldX;
    f.worldY = parent->worldY;
    return f;
  }
  // A root is composed as a child of the skeleton's own frame: its position,
  // and the flips (Y also flipped when the runtime works Y-down).
  if (skeleton) {
    f.a = skeleton->flipX ? -1.0f : 1.0f;
    // flipY set with YDownFlag 0 gives -1, as does flipY clear with YDownFlag 1; both set or both
    // clear give 1.
    f.d = (static_cast<int32_t>(skeleton->flipY) != (YDownFlag != 0 ? 1 : 0)) ? -1.0f : 1.0f;
    f.worldX = skeleton->x;
    f.worldY = skeleton->y;
  }
  return f;
}

// Restores the local values only. The world matrix and the applied values keep their old contents
// until the bone is composed again.
void Bone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
}

// The parameters hide the fields of the same names: the arguments become the applied values (ax,
// ay and so on) and the bone's own local pose is left alone. The parent's world transform must
// already be up to date, which the update order arranges.
void Bone::ComposeWorld(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY) {
  ax = x;
  ay = y;
  arotation = rotation;
  ascaleX = scaleX;
  ascaleY = scaleY;
  ashearX = shearX;
  ashearY = shearY;
  appliedValid = 1;

  const bool flipX = skeleton && skeleton->flipX;
  const bool flipYDown = skeleton && (static_cast<int32_t>(skeleton->flipY) != (YDownFlag != 0 ? 1 : 0));

  // Without a parent the transform mode is ignored. The skeleton's flips act on the axes and on
  // the local position, and the skeleton's x and y are added afterwards, unflipped.
  if (!parent) {
    // The columns (a, c) and (b, d) are the world directions of the bone's X and Y axes, each with
    // its own angle. Rotation 90 with scales 2 and 1 and no shear gives a = 0, c = 2, b = -1, d =
    // 0.
    const float rx = rotation + shearX, ry = rotation + 90 + shearY;
    float la = CosDeg(rx) * scaleX, lb = CosDeg(ry) * scaleY;
    float lc = SinDeg(rx) * scaleX, ld = SinDeg(ry) * scaleY;
    if (flipX) {
      x = -x;
      la = -la;
      lb = -lb;
    }
    if (flipYDown) {
      y = -y;
      lc = -lc;
      ld = -ld;
    }
    a = la;
    b = lb;
    c = lc;
    d = ld;
    worldX = x + (skeleton ? skeleton->x : 0.0f);
    worldY = y + (skeleton ? skeleton->y : 0.0f);
    return;
  }

  // Local copies, because one mode below rewrites them. The position goes through the parent's
  // full matrix in every mode; the mode affects only the axes.
  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  worldX = pa * x + pb * y + parent->worldX;
  worldY = pc * x + pd * y + parent->worldY;

  switch (data->transformMode) {
    // A plain matrix product. It returns without the flips at the end because the parent's matrix
    // already contains them from the root.
    case TransformMode::kNormal: {
      const float rx = rotation + shearX, ry = rotation + 90 + shearY;
      const float la = CosDeg(rx) * scaleX, lb = CosDeg(ry) * scaleY;
      const float lc = SinDeg(rx) * scaleX, ld = SinDeg(ry) * scaleY;
      a = pa * la + pb * lc;
      b = pa * lb + pb * ld;
      c = pc * la + pd * lc;
      d = pc * lb + pd * ld;
      return;
    }
    // The axes ignore the parent's matrix altogether and so lose the root's flips; the break leads
    // to the code after the switch that puts them back.
    case TransformMode::kOnlyTranslation: {
      const float rx = rotation + shearX, ry = rotation + 90 + shearY;
      a = CosDeg(rx) * scaleX;
      b = CosDeg(ry) * scaleY;
      c = SinDeg(rx) * scaleX;
      d = SinDeg(ry) * scaleY;
      break;
    }
    case TransformMode::kNoRotationOrReflection: {
      // Keeps the parent's X axis and rebuilds its Y axis at right angles, with length |det| / |X
      // axis|, which removes reflection; subtracting prx then removes the rotation. For a parent
      // turned by 90 (pa = 0, pb = -1, pc = 1, pd = 0), s is 1, pb becomes 1 and prx 90, so an
      // unrotated, unscaled bone gets a = 1, b = 0, c = 0, d = 1.
      float s = pa * pa + pc * pc, prx;
      if (s > 0.0001f) {
        s = std::fabs(pa * pd - pb * pc) / s;
        pb = pc * s;
        pd = pa * s;
        prx = Atan2(pc, pa) * kRadDeg;
      } else {
        // The parent's X axis has almost no length, so dividing by s is avoided and the angle
        // comes from its Y axis instead.
        pa = 0;
        pc = 0;
        prx = 90 - Atan2(pd, pb) * kRadDeg;
      }
      const float rx = rotation + shearX - prx, ry = rotation + shearY - prx + 90;
      const float la = CosDeg(rx) * scaleX, lb = CosDeg(ry) * scaleY;
      const float lc = SinDeg(rx) * scaleX, ld = SinDeg(ry) * scaleY;
      a = pa * la - pb * lc;
      b = pa * lb - pb * ld;
      c = pc * la + pd * lc;
      d = pc * lb + pd * ld;
      break;
    }
    case TransformMode::kNoScale:
    case TransformMode::kNoScaleOrReflection:
    default: {
      // Sends the bone's rotated X axis through the parent and scales it to length 1, which drops
      // the parent's scale but keeps its direction. Under an unrotated parent of scale 3, za is 3
      // for rotation 0 and becomes 1. Shear and the bone's own scale are applied afterwards in
      // this new frame.
      const float cosr = CosDeg(rotation), sinr = SinDeg(rotation);
      float za = pa * cosr + pb * sinr, zc = pc * cosr + pd * sinr;
      float s = Sqrt(za * za + zc * zc);
      // A length near zero is not inverted, which avoids dividing by zero; the axis then stays
      // close to zero.
      if (s > 0.00001f) s = 1 / s;
      za *= s;
      zc *= s;
      s = Sqrt(za * za + zc * zc);
      // Adds a quarter turn to get the Y axis. An axis pair built this way is never mirrored, so
      // any reflection has to be restored below.
      const float r = 1.5707964f + Atan2(zc, za);
      const float zb = static_cast<float>(std::cos(static_cast<double>(r))) * s;
      const float zd = static_cast<float>(std::sin(static_cast<double>(r))) * s;
      const float la = CosDeg(shearX) * scaleX, lb = CosDeg(90 + shearY) * scaleY;
      const float lc = SinDeg(shearX) * scaleX, ld = SinDeg(90 + shearY) * scaleY;
      a = za * la + zb * lc;
      b = za * lb + zb * ld;
      c = zc * la + zd * lc;
      d = zc * lb + zd * ld;
      // kNoScale takes over a mirroring found in the parent's matrix, seen as a negative
      // determinant. The other mode looks at the skeleton's flips instead: flipping both axes is a
      // half turn, not a reflection, so only unequal flips count.
      const bool reflect = data->transformMode == TransformMode::kNoScale
                               ? (pa * pd - pb * pc < 0)
                               : (skeleton && skeleton->flipX != skeleton->flipY);
      if (reflect) {
        b = -b;
        d = -d;
      }
      return;
    }
  }
  // Reached only by the modes that break out of the switch, whose axes don't yet carry the
  // skeleton's flips. Modes that return above must not pass here, or they would be flipped twice.
  if (flipX) {
    a = -a;
    b = -b;
  }
  if (flipYDown) {
    c = -c;
    d = -d;
  }
}

// Goes from the world transform back to applied local values by multiplying with the inverse of
// the parent's frame. It reads a, b, c, d, worldX and worldY, so these must be set beforehand; the
// bone's own local pose isn't changed.
void Bone::DeriveApplied() {
  appliedValid = 1;
  const WorldFrame p = ParentFrame();
  const float det = p.a * p.d - p.b * p.c;
  // A parent flattened to a line or point has determinant 0 and no inverse. Using 0 here gives ax
  // = ay = 0 rather than infinities.
  const float pid = det != 0 ? 1 / det : 0.0f;
  const float dx = worldX - p.worldX, dy = worldY - p.worldY;
  ax = dx * p.d * pid - dy * p.b * pid;
  ay = dy * p.a * pid - dx * p.c * pid;
  const float ia = pid * p.d, id = pid * p.a, ib = pid * p.b, ic = pid * p.c;
  const float ra = ia * a - ib * c, rb = ia * b - ib * d;
  const float rc = id * c - ic * a, rd = id * d - ic * b;
  // Four matrix values can't determine rotation, two scales and two shears, so ashearX is fixed at
  // 0 and arotation takes the whole angle of the X axis. Under an unrotated, unscaled parent,
  // rotation 30 with shearX 10 comes back as arotation 40.
  ashearX = 0;
  ascaleX = Sqrt(ra * ra + rc * rc);
  // Below this length the X axis gives no usable angle and can't be divided by, so the other
  // branch works from the Y axis.
  if (ascaleX > 0.0001f) {
    const float rdet = ra * rd - rb * rc;
    ascaleY = rdet / ascaleX;
    ashearY = Atan2(ra * rb + rc * rd, rdet) * kRadDeg;
    arotation = Atan2(rc, ra) * kRadDeg;
  } else {
    ascaleX = 0;
    ascaleY = Sqrt(rb * rb + rd * rd);
    ashearY = 0;
    arotation = 90 - Atan2(rd, rb) * kRadDeg;
  }
}

// ---- slots ----------------------------------------------------------------

void Slot::SetAttachment(Attachment* shown) {
  // Showing the same attachment again keeps its deform values and its start time. A real change
  // drops the deform, which belongs to the vertices of the attachment being replaced.
  if (attachment == shown) return;
  attachment = shown;
  attachmentTime = bone && bone->skeleton ? bone->skeleton->time : 0.0f;
  deform.clear();
}

void Slot::ResetToSetup() {
  r = data->r;
  g = data->g;
  b = data->b;
  a = data->a;
  if (data->hasAttachmentName) {
    // Cleared first so that SetAttachment doesn't return early when the setup attachment is
    // already showing; this way its time and deform are reset as well. If the name isn't found,
    // the slot stays empty.
    attachment = nullptr;
    Skeleton* skeleton = bone ? bone->skeleton : nullptr;
    Attachment* found = skeleton ? skeleton->AttachmentFor(data->index, data->attachmentName) : nullptr;
    if (found) SetAttachment(found);
  } else if (attachment) {
    SetAttachment(nullptr);
  }
}

// ---- skeleton -------------------------------------------------------------

Skeleton::Skeleton(const SkeletonData* data) : data(data) {
  // Bones, slots and constraints keep pointers into data, so it must outlive the skeleton. The
  // order matters: bones come first, then slots, which refer to bones, then constraints, which
  // look up both by name.
  bones.reserve(data->bones.size());
  for (const auto& bd : data->bones) {
    auto bone = std::make_unique<Bone>();
    bone->data = bd.get();
    bone->skeleton = this;
    // A parent must come earlier in the list, since only bones already created can be linked: the
    // fifth bone can have a parent index from 0 to 3 or 4 is refused. A bone whose parent fails
    // the test is treated as a root.
    if (bd->parent && bd->parent->index >= 0 && static_cast<size_t>(bd->parent->index) < bones.size()) {
      bone->parent = bones[static_cast<size_t>(bd->parent->index)].get();
      bone->parent->children.push_back(bone.get());
    }
    bone->SetToSetupPose();
    bones.push_back(std::move(bone));
  }
  root = bones.empty() ? nullptr : bones[0].get();

  for (const auto& sd : data->slots) {
    auto slot = std::make_unique<Slot>();
    slot->data = sd.get();
    if (sd->bone && sd->bone->index >= 0 && static_cast<size_t>(sd->bone->index) < bones.size())
      slot->bone = bones[static_cast<size_t>(sd->bone->index)].get();
    slots.push_back(std::move(slot));
  }
  for (auto& slot : slots) {
    slot->ResetToSetup();
    drawOrder.push_back(slot.get());
  }

  // Names that aren't found are dropped, so a constraint's bone list can be shorter than its
  // data's, or even empty.
  auto bonesOf = [this](const std::vector<BoneData*>& list) {
    std::vector<Bone*> out;
    for (const BoneData* bd : list) {
      Bone* bone = bd ? BoneByName(bd->name) : nullptr;
      if (bone) out.push_back(bone);
    }
    return out;
  };
  for (const auto& cd : data->ikConstraints) {
    auto c = std::make_unique<IkConstraint>();
    c->data = cd.get();
    c->bones = bonesOf(cd->bones);
    c->target = cd->target ? BoneByName(cd->target->name) : nullptr;
    // The mixes and other settings are copied so that each skeleton can change its own;
    // ResetBones() restores them from the shared data.
    c->bendDirection = cd->bendDirection;
    c->mix = cd->mix;
    ikConstraints.push_back(std::move(c));
  }
  for (const auto& cd : data->transformConstraints) {
    auto c = std::make_unique<TransformConstraint>();
    c->data = cd.get();
    c->bones = bonesOf(cd->bones);
    c->target = cd->target ? BoneByName(cd->target->name) : nullptr;
    c->rotateMix = cd->rotateMix;
    c->translateMix = cd->translateMix;
    c->scaleMix = cd->scaleMix;
    c->shearMix = cd->shearMix;
    transformConstraints.push_back(std::move(c));
  }
  for (const auto& cd : data->pathConstraints) {
    auto c = std::make_unique<PathConstraint>();
    c->data = cd.get();
    c->bones = bonesOf(cd->bones);
    c->target = cd->target ? SlotByName(cd->target->name) : nullptr;
    c->position = cd->position;
    c->spacing = cd->spacing;
    c->rotateMix = cd->rotateMix;
    c->translateMix = cd->translateMix;
    pathConstraints.push_back(std::move(c));
  }
  BuildUpdateOrder();
}

Bone* Skeleton::BoneByName(const std::string& name) const {
  for (const auto& bone : bones) {
    if (bone->data->name == name) return bone.get();
  }
  return nullptr;
}

Slot* Skeleton::SlotByName(const std::string& name) const {
  for (const auto& slot : slots) {
    if (slot->data->name == name) return slot.get();
  }
  return nullptr;
}

// The current skin takes precedence and the default skin fills its gaps. Index -1 stands for no
// slot.
Attachment* Skeleton::AttachmentFor(int slotIndex, const std::string& name) const {
  if (slotIndex == -1) return nullptr;
  if (skin) {
    if (Attachment* found = skin->AttachmentFor(slotIndex, name)) return found;
  }
  if (data->defaultSkin) return data->defaultSkin->AttachmentFor(slotIndex, name);
  return nullptr;
}

// Also puts the constraints' settings back. World transforms don't follow until ComputeWorldPose()
// runs.
void Skeleton::ResetBones() {
  for (auto& bone : bones) bone->SetToSetupPose();
  for (auto& c : ikConstraints) {
    c->bendDirection = c->data->bendDirection;
    c->mix = c->data->mix;
  }
  for (auto& c : transformConstraints) {
    c->rotateMix = c->data->rotateMix;
    c->translateMix = c->data->translateMix;
    c->scaleMix = c->data->scaleMix;
    c->shearMix = c->data->shearMix;
  }
  for (auto& c : pathConstraints) {
    c->position = c->data->position;
    c->spacing = c->data->spacing;
    c->rotateMix = c->data->rotateMix;
    c->translateMix = c->data->translateMix;
  }
}

// Restores the draw order to the slots' own order as well as their colours and attachments.
void Skeleton::ResetSlots() {
  drawOrder.clear();
  for (auto& slot : slots) drawOrder.push_back(slot.get());
  for (auto& slot : slots) slot->ResetToSetup();
}

void SkinCarryOver(const Skin& newSkin, Skeleton& skeleton, const Skin& oldSkin) {
  for (const auto& entry : oldSkin.entries) {
    if (entry->slotIndex < 0 || static_cast<size_t>(entry->slotIndex) >= skeleton.slots.size()) continue;
    Slot& slot = *skeleton.slots[static_cast<size_t>(entry->slotIndex)];
    // Only slots still showing the old skin's attachment are switched, compared by pointer; one
    // that has been given something else or emptied is left alone. Without a counterpart in the
    // new skin, the old attachment stays.
    if (slot.attachment != entry->attachment.get()) continue;
    Attachment* replacement = newSkin.AttachmentFor(entry->slotIndex, entry->name);
    if (replacement) slot.SetAttachment(replacement);
  }
}

void Skeleton::ChangeSkin(const Skin* newSkin) {
  if (newSkin) {
    if (skin) {
      SkinCarryOver(*newSkin, *this, *skin);
    } else {
      // With no earlier skin there is nothing to carry over, so each slot looks up its setup
      // attachment name in the new skin and keeps what it shows if there is none.
      for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = *slots[i];
        if (!slot.data->hasAttachmentName) continue;
        Attachment* attachment = newSkin->AttachmentFor(static_cast<int32_t>(i), slot.data->attachmentName);
        if (attachment) slot.SetAttachment(attachment);
      }
    }
  }
  // Set last, because the carry-over above still needs the old skin. A null newSkin only clears
  // the pointer and leaves the attachments showing.
  skin = newSkin;
}

// ---- update order ---------------------------------------------------------

void Skeleton::SortBone(Bone* bone) {
  // Parents first, without recursion (bone chains come from files).
  std::vector<Bone*> chain;
  // Climbs to the nearest ancestor already sorted, then emits the chain backwards. For root > hip
  // > leg with root sorted, it collects leg and hip and appends hip, then leg. A null or sorted
  // bone adds nothing.
  for (Bone* b = bone; b && !b->sorted; b = b->parent) chain.push_back(b);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->sorted = true;
    updateOrder.push_back(UpdateStep{UpdateStepKind::kBone, *it});
  }
}

void Skeleton::SortReset(const std::vector<Bone*>& list) {
  // Clears the sorted mark on the bones below a constrained one, so that a later SortBone appends
  // them again after the constraint. A bone can therefore have several steps in updateOrder. The
  // walk doesn't go below a bone that was already unsorted; the reversed pushes keep the children
  // in list order.
  std::vector<Bone*> pending(list.rbegin(), list.rend());
  while (!pending.empty()) {
    Bone* bone = pending.back();
    pending.pop_back();
    if (bone->sorted) pending.insert(pending.end(), bone->children.rbegin(), bone->children.rend());
    bone->sorted = false;
  }
}

void Skeleton::SortIk(IkConstraint* constraint) {
  if (constraint->target) SortBone(constraint->target);
  if (constraint->bones.empty()) {
    updateOrder.push_back(UpdateStep{UpdateStepKind::kIk, constraint});
    return;
  }
  Bone* parent = constraint->bones.front();
  SortBone(parent);
  if (constraint->bones.size() > 1) {
    Bone* child = constraint->bones.back();
    bool contains = false;
    // If the last bone has no step of its own yet, nothing would refresh its applied values before
    // the solve. Through resetList, ComputeWorldPose() copies them from the local pose first
    // instead of leaving those of the previous run.
    for (const auto& step : updateOrder) {
      if (step.object == child) {
        contains = true;
        break;
      }
    }
    if (!contains) resetList.push_back(child);
  }
  updateOrder.push_back(UpdateStep{UpdateStepKind::kIk, constraint});
  SortReset(parent->children);
  // SortReset may just have unmarked this bone. Marking it again prevents a later bone step from
  // recomposing it from its local pose and overwriting the solve's result.
  constraint->bones.back()->sorted = true;
}

void Skeleton::SortPathAttachment(const Attachment* attachment, Bone* slotBone) {
  if (!attachment || attachment->kind != AttachmentKind::kPath) return;
  const auto* path = static_cast<const PathAttachment*>(attachment);
  // Without a bone list the path moves with its slot's bone alone, so that is the only bone it has
  // to wait for.
  if (path->bones.empty()) {
    if (slotBone) SortBone(slotBone);
    return;
  }
  // The list holds runs of a count followed by that many bone indices. For 2, 5, 7, 1, 3 it sorts
  // bones 5, 7 and 3. A negative count is read as 0 and indices out of range are passed over.
  const auto& list = path->bones;
  for (size_t i = 0; i < list.size();) {
    const size_t n = static_cast<size_t>(list[i] > 0 ? list[i] : 0);
    ++i;
    for (size_t end = i + n; i < end && i < list.size(); ++i) {
      if (list[i] >= 0 && static_cast<size_t>(list[i]) < bones.size())
        SortBone(bones[static_cast<size_t>(list[i])].get());
    }
  }
}

void Skeleton::SortPathSkin(const Skin* pathSkin, int slotIndex, Bone* slotBone) {
  for (const auto& entry : pathSkin->entries) {
    if (entry->slotIndex == slotIndex) SortPathAttachment(entry->attachment.get(), slotBone);
  }
}

void Skeleton::SortPath(PathConstraint* constraint) {
  if (Slot* slot = constraint->target) {
    const int slotIndex = slot->data->index;
    if (skin) SortPathSkin(skin, slotIndex, slot->bone);
    if (data->defaultSkin && data->defaultSkin != skin) SortPathSkin(data->defaultSkin, slotIndex, slot->bone);
    // Covers the path attachments of every skin, so the order also holds when the slot later shows
    // another one of them. Repeats cost little, as SortBone skips bones already sorted.
    for (const auto& s : data->skins) SortPathSkin(s.get(), slotIndex, slot->bone);
    SortPathAttachment(slot->attachment, slot->bone);
  }
  for (Bone* bone : constraint->bones) SortBone(bone);
  updateOrder.push_back(UpdateStep{UpdateStepKind::kPath, constraint});
  // Two separate loops: if one listed bone is a child of another, resetting the parent's children
  // unmarks it, so the marks may only be set once all resets are done.
  for (Bone* bone : constraint->bones) SortReset(bone->children);
  for (Bone* bone : constraint->bones) bone->sorted = true;
}

void Skeleton::SortTransform(TransformConstraint* constraint) {
  if (constraint->target) SortBone(constraint->target);
  for (Bone* bone : constraint->bones) SortBone(bone);
  updateOrder.push_back(UpdateStep{UpdateStepKind::kTransform, constraint});
  for (Bone* bone : constraint->bones) SortReset(bone->children);
  for (Bone* bone : constraint->bones) bone->sorted = true;
}

// Run this again after adding or removing bones or constraints, since the steps hold plain
// pointers to them. Constraints are placed by data->order, counted from 0, each preceded by the
// bones it depends on.
void Skeleton::BuildUpdateOrder() {
  const size_t constraintCount = ikConstraints.size() + transformConstraints.size() + pathConstraints.size();
  updateOrder.clear();
  updateOrder.reserve(bones.size() + constraintCount);
  resetList.clear();
  for (auto& bone : bones) bone->sorted = false;
  for (size_t i = 0; i < constraintCount; ++i) {
    const int32_t order = static_cast<int32_t>(i);
    bool done = false;
    for (auto& c : ikConstraints) {
      if (c->data->order == order) {
        SortIk(c.get());
        done = true;
        break;
      }
    }
    if (done) continue;
    for (auto& c : transformConstraints) {
      if (c->data->order == order) {
        SortTransform(c.get());
        done = true;
        break;
      }
    }
    if (done) continue;
    for (auto& c : pathConstraints) {
      if (c->data->order == order) {
        SortPath(c.get());
        break;
      }
    }
  }
  // Adds the bones no constraint asked for, and again those that SortReset unmarked, so that they
  // follow their constrained ancestors.
  for (auto& bone : bones) SortBone(bone.get());
}

void Skeleton::ComputeWorldPose() {
  // Must come before the steps: these bones are used by an IK step that no step of their own
  // precedes.
  for (Bone* bone : resetList) {
    bone->ax = bone->x;
    bone->ay = bone->y;
    bone->arotation = bone->rotation;
    bone->ascaleX = bone->scaleX;
    bone->ascaleY = bone->scaleY;
    bone->ashearX = bone->shearX;
    bone->ashearY = bone->shearY;
    bone->appliedValid = 1;
  }
  for (const UpdateStep& step : updateOrder) {
    switch (step.kind) {
      case UpdateStepKind::kBone: {
        Bone* bone = static_cast<Bone*>(step.object);
        // Starts from the local pose every time, so nothing builds up from one call to the next,
        // even for a bone with several steps.
        bone->ComposeWorld(bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY, bone->shearX, bone->shearY);
        break;
      }
      case UpdateStepKind::kIk: static_cast<IkConstraint*>(step.object)->Solve(); break;
      case UpdateStepKind::kPath: static_cast<PathConstraint*>(step.object)->Solve(); break;
      case UpdateStepKind::kTransform: static_cast<TransformConstraint*>(step.object)->Solve(); break;
    }
  }
}

// ---- attachments ----------------------------------------------------------

void RegionAttachment::ComputeCorners() {
  const float ow = regionOriginalWidth != 0 ? static_cast<float>(regionOriginalWidth) : 0.0f;
  const float oh = regionOriginalHeight != 0 ? static_cast<float>(regionOriginalHeight) : 0.0f;
  // An untrimmed size of 0 (a malformed atlas) keeps the region unscaled
  // instead of dividing by zero.
  const float regionScaleX = (ow != 0 ? width / ow : 0.0f) * scaleX;
  const float regionScaleY = (oh != 0 ? height / oh : 0.0f) * scaleY;
  // Places the trimmed region inside its untrimmed rectangle, which is centred on the attachment.
  // With width 100, untrimmed width 200, scaleX 1, offset 20 and region width 120, the scale is
  // 0.5, so localX is -50 + 10 = -40 and localX2 is -40 + 60 = 20.
  const float localX = -width * 0.5f * scaleX + static_cast<float>(regionOffsetX) * regionScaleX;
  const float localY = -height * 0.5f * scaleY + static_cast<float>(regionOffsetY) * regionScaleY;
  const float localX2 = localX + static_cast<float>(regionWidth) * regionScaleX;
  const float localY2 = localY + static_cast<float>(regionHeight) * regionScaleY;
  const float cosr = CosDeg(rotation), sinr = SinDeg(rotation);
  // Four x, y pairs in the order (X, Y), (X, Y2), (X2, Y2), (X2, Y), rotated and then moved by x
  // and y. They are stored, so call this again after changing a size, scale, rotation or position.
  offset[0] = localX * cosr - localY * sinr + x;
  offset[1] = localY * cosr + localX * sinr + y;
  offset[2] = localX * cosr - localY2 * sinr + x;
  offset[3] = localY2 * cosr + localX * sinr + y;
  offset[4] = localX2 * cosr - localY2 * sinr + x;
  offset[5] = localY2 * cosr + localX2 * sinr + y;
  offset[6] = localX2 * cosr - localY * sinr + x;
  offset[7] = localY * cosr + localX2 * sinr + y;
}

// start and count are in floats, two per vertex, and output needs room for offset + count of them.
// The range is zeroed first, so vertices that an early exit or short data leaves out read as 0.
void VertexListAttachment::ToWorld(int start, int count, const Slot& slot, float* output, int offset) const {
  for (int i = 0; i < count; ++i) output[offset + i] = 0;
  const Bone* slotBone = slot.bone;
  if (!slotBone || start < 0 || count <= 0) return;
  const Skeleton* skeleton = slotBone->skeleton;
  const std::vector<float>& deform = slot.deform;
  const int end = offset + count;

  if (bones.empty()) {
    // Here a non-empty deform holds complete positions that replace the vertices; in the weighted
    // case below it holds differences that are added to them.
    const std::vector<float>& values = deform.empty() ? vertices : deform;
    const size_t n = values.size();
    for (int v = start, w = offset; w + 1 < end; v += 2, w += 2) {
      if (static_cast<size_t>(v) + 1 >= n) break;
      const float vx = values[static_cast<size_t>(v)], vy = values[static_cast<size_t>(v) + 1];
      output[w] = vx * slotBone->a + vy * slotBone->b + slotBone->worldX;
      output[w + 1] = vx * slotBone->c + vy * slotBone->d + slotBone->worldY;
    }
    return;
  }

  if (!skeleton) return;
  const size_t boneCount = skeleton->bones.size();
  // Weighted data runs in step: bones has a count and then the indices for each vertex, vertices
  // has x, y and weight per index, and deform has x, y per index. With bones 2, 0, 1, 1, 3 and
  // start 2, the first vertex is skipped: v = 3 and skip = 2, so b = 6 and f = 4.
  size_t v = 0, skip = 0;
  for (int i = 0; i < start && v < bones.size(); i += 2) {
    const size_t n = static_cast<size_t>(bones[v] > 0 ? bones[v] : 0);
    v += n + 1;
    skip += n;
  }
  size_t b = skip * 3, f = skip * 2;
  for (int w = offset; w + 1 < end && v < bones.size(); w += 2) {
    float wx = 0, wy = 0;
    const size_t n = static_cast<size_t>(bones[v] > 0 ? bones[v] : 0);
    ++v;
    for (size_t k = 0; k < n && v < bones.size(); ++k, ++v, b += 3, f += 2) {
      if (b + 2 >= vertices.size()) break;
      const int32_t index = bones[v];
      // The continue still runs the loop's increments, so a bad index loses only its own share and
      // the later values stay aligned.
      if (index < 0 || static_cast<size_t>(index) >= boneCount) continue;
      const Bone& bone = *skeleton->bones[static_cast<size_t>(index)];
      float vx = vertices[b], vy = vertices[b + 1];
      const float weight = vertices[b + 2];
      if (!deform.empty() && f + 1 < deform.size()) {
        vx += deform[f];
        vy += deform[f + 1];
      }
      // Each bone transforms its own local copy of the vertex and the results are summed by
      // weight. The weights are used as stored, without being normalised.
      wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
      wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
    }
    output[w] = wx;
    output[w + 1] = wy;
  }
}

// ---- bounds ---------------------------------------------------------------

void SkeletonBounds::Refresh(const Skeleton& skeleton) {
  // World vertices are computed from the bones' current matrices, so call ComputeWorldPose()
  // first. boundingBoxes[i] belongs to polygons[i]; the boxes are borrowed from the slots'
  // attachments.
  boundingBoxes.clear();
  // Grown before the loop so that the references taken below stay valid, and so that the polygons'
  // vertex buffers can be reused between calls.
  if (polygons.size() < skeleton.slots.size()) polygons.resize(skeleton.slots.size());
  // Starts inside out, so that the first vertex sets all four limits. With no vertices the minimum
  // stays above the maximum, which marks empty bounds.
  minX = minY = 2147483648.0f;
  maxX = maxY = -2147483648.0f;
  size_t count = 0;
  for (const auto& slot : skeleton.slots) {
    const Attachment* attachment = slot->attachment;
    if (!attachment || attachment->kind != AttachmentKind::kBoundingBox) continue;
    const auto* box = static_cast<const BoundingBoxAttachment*>(attachment);
    boundingBoxes.push_back(box);
    BoundsPolygon& polygon = polygons[count++];
    const int length = box->worldVerticesLength > 0 ? box->worldVerticesLength : 0;
    polygon.vertices.assign(static_cast<size_t>(length), 0.0f);
    if (length > 0) box->ToWorld(0, length, *slot, polygon.vertices.data(), 0);
    for (size_t i = 0; i + 1 < polygon.vertices.size(); i += 2) {
      const float px = polygon.vertices[i], py = polygon.vertices[i + 1];
      if (px < minX) minX = px;
      if (py < minY) minY = py;
      if (px > maxX) maxX = px;
      if (py > maxY) maxY = py;
    }
  }
  polygons.resize(std::max(count, skeleton.slots.size()));
  // Only the first polygonCount polygons are current; those after them may hold vertices from an
  // earlier call.
  polygonCount = count;
}

}  // namespace skel
