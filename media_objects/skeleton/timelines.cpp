// Timelines of skeleton animations.
#include "media_objects/skeleton/timelines.h"

#include <algorithm>
#include <cmath>

#include "media_objects/skeleton/float_math.h"
#include "media_objects/skeleton/skeleton.h"

namespace skel {

namespace {

// Each gap between two frames owns one block of 19 floats: a type tag, then nine x/y pairs that
// only Bezier curves fill.
constexpr int kCurveSize = 19;
// Linear must stay 0, because the curve array starts zero-filled and an unset gap is then read as
// linear.
constexpr float kLinear = 0, kStepped = 1, kBezier = 2;

// Floats per frame, with the time counted as the first: a rotate frame is a time and an angle, a
// colour frame a time and four channels. The index arithmetic in the Apply methods depends on
// these sizes.
int EntriesOf(TimelineKind kind) {
  switch (kind) {
    case TimelineKind::kRotate:
    case TimelineKind::kPathPosition:
    case TimelineKind::kPathSpacing: return 2;
    case TimelineKind::kTranslate:
    case TimelineKind::kScale:
    case TimelineKind::kShear:
    case TimelineKind::kIk:
    case TimelineKind::kPathMix: return 3;
    case TimelineKind::kColor:
    case TimelineKind::kTransform: return 5;
    default: return 1;
  }
}

// A stored bend direction back to an integer (frames hold it as a float).
int32_t BendOf(float v) {
  // NaN compares unequal to itself and falls back to direction 1.
  if (!(v == v)) return 1;
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// First index in times (one float per frame, step apart) whose time is greater
// than t, at least 1 and at most the last frame.
int SearchFrames(const std::vector<float>& values, int step, float t) {
  // Binary search over ascending times. For times 0, 1, 2, 3 and t = 1 it returns 2, since an
  // equal time counts as passed. With a single frame it would still return 1, so callers deal with
  // times at or after the last frame before searching.
  const int count = static_cast<int>(values.size()) / step;
  int low = 1, high = count - 1;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (values[static_cast<size_t>(mid) * static_cast<size_t>(step)] <= t)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

}  // namespace

// Brings an angle into the range from -180 up to, but not including, 180. The large offset keeps
// the sum positive for ordinary angles, so the truncating cast rounds down. For 270 the sum is
// 16383.75, k is 16383 and the result is -90. The constant lies just under 16384.5 so that 180
// turns into -180.
float WrapDegrees(float r) {
  const float q = r / 360;
  double t = 16384.499999999996 - static_cast<double>(q);
  // Far outside any angle a file keys: keep the conversion defined.
  if (!(t > -2147483648.0 && t < 2147483647.0)) return std::isfinite(r) ? std::remainder(r, 360.0f) : 0.0f;
  const int64_t k = static_cast<int64_t>(t);
  return r - static_cast<float>((16384 - k) * 360);
}

// ---- curve timelines ------------------------------------------------------

CurveTimeline::CurveTimeline(TimelineKind kind, int frameCount, int entries)
    : kind(kind),
      entries(entries),
      frames(static_cast<size_t>(std::max(frameCount, 0) * entries), 0.0f),
      curves(static_cast<size_t>(std::max(frameCount - 1, 0) * kCurveSize), 0.0f) {}

// A frame's time is its first float, so the last frame's time lies one frame size before the end.
float CurveTimeline::LastFrameTime() const {
  return frames.empty() ? 0.0f : frames[frames.size() - static_cast<size_t>(entries)];
}

// Values go in time first and should number exactly one frame's entries; extra ones would run on
// into the next frame. Anything past the end of the array is dropped.
void CurveTimeline::SetFrame(int frame, std::initializer_list<float> values) {
  size_t i = static_cast<size_t>(frame) * static_cast<size_t>(entries);
  for (float v : values) {
    if (i >= frames.size()) break;
    frames[i++] = v;
  }
}

// The block belongs to the gap after this frame. The last frame has no gap, so setting its curve
// does nothing. Only the tag changes, as CurvePercent reads no further for linear and stepped
// gaps.
void CurveTimeline::SetLinear(int frame) {
  const size_t i = static_cast<size_t>(frame) * kCurveSize;
  if (i < curves.size()) curves[i] = kLinear;
}

void CurveTimeline::SetStepped(int frame) {
  const size_t i = static_cast<size_t>(frame) * kCurveSize;
  if (i < curves.size()) curves[i] = kStepped;
}

// Samples a curve from (0,0) to (1,1) with the two given control points at nine inner steps of a
// tenth. It uses forward differences, so each point costs only additions. With cx1 = 1/3 and cx2 =
// 2/3 the higher differences vanish, dfx is 0.1 and the x values run 0.1, 0.2 up to 0.9.
void CurveTimeline::SetBezier(int frame, float cx1, float cy1, float cx2, float cy2) {
  size_t i = static_cast<size_t>(frame) * kCurveSize;
  if (frame < 0 || i + kCurveSize > curves.size()) return;
  const float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
  const float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
  float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
  float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f, dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
  float x = dfx, y = dfy;
  curves[i++] = kBezier;
  for (int n = 0; n < 9; ++n) {
    curves[i++] = x;
    curves[i++] = y;
    // The order matters: the first difference must take in the second before the second is itself
    // advanced, and x moves last. Swapping these lines would bend the curve differently.
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    x += dfx;
    y += dfy;
  }
}

// Maps the linear share of a gap, 0 to 1, to the eased share. A frame without a complete block is
// treated as linear.
float CurveTimeline::CurvePercent(int frame, float percent) const {
  percent = percent < 0 ? 0 : (percent > 1 ? 1 : percent);
  size_t i = static_cast<size_t>(frame) * kCurveSize;
  if (frame < 0 || i + kCurveSize > curves.size()) return percent;
  const float type = curves[i];
  if (type == kLinear) return percent;
  // Zero keeps the earlier frame's value until the next frame's time is reached.
  if (type == kStepped) return 0;
  ++i;
  float x = 0;
  // Finds the first sample at or beyond percent and interpolates from the one before it. The first
  // sample has no stored predecessor and uses the curve's start, (0,0).
  for (size_t start = i, n = i + 18; i < n; i += 2) {
    x = curves[i];
    if (x >= percent) {
      float prevX = 0, prevY = 0;
      if (i != start) {
        prevX = curves[i - 2];
        prevY = curves[i - 1];
      }
      return prevY + (curves[i + 1] - prevY) * (percent - prevX) / (x - prevX);
    }
  }
  // Here i has passed the block, so i - 1 is the last sample's y, while x still holds its x. The
  // remaining piece runs to the curve's unstored end, (1,1).
  const float y = curves[i - 1];
  return y + (1 - y) * (percent - x) / (1 - x);
}

// Returns an index into the flat frames array, not a frame number: frame 2 of a rotate timeline
// gives 4. Callers divide by the entry count and subtract 1 to get the curve of the gap that holds
// the time.
int CurveTimeline::Search(float time) const { return SearchFrames(frames, entries, time) * entries; }

// ---- bones ----------------------------------------------------------------

BoneTimeline::BoneTimeline(TimelineKind kind, int frameCount) : CurveTimeline(kind, frameCount, EntriesOf(kind)) {}

// With setupPose the result is mixed from the setup pose; without it, from whatever the bone holds
// now, so timelines can be layered. Alpha is the share of the keyed value. An index outside the
// skeleton or an empty timeline changes nothing.
void BoneTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const SkeletonEvent*>*, float alpha,
                         bool setupPose, bool mixingOut) const {
  if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= skeleton.bones.size() || frames.empty()) return;
  Bone& bone = *skeleton.bones[static_cast<size_t>(boneIndex)];
  const BoneData& data = *bone.data;
  const size_t n = frames.size();

  if (kind == TimelineKind::kRotate) {
    // Before the first key there is nothing to mix: the bone returns to its setup value or is left
    // as it is.
    if (time < frames[0]) {
      if (setupPose) bone.rotation = data.rotation;
      return;
    }
    if (time >= frames[n - 2]) {
      // Keys are offsets from the setup rotation. Mixing from the current pose wraps the
      // difference to turn the short way: from 170 towards -170 the difference -340 becomes 20, so
      // half alpha gives 180 and not 0.
      if (setupPose)
        bone.rotation = data.rotation + frames[n - 1] * alpha;
      else
        bone.rotation += WrapDegrees(data.rotation + frames[n - 1] - bone.rotation) * alpha;
      return;
    }
    const int frame = Search(time);
    const float prev = frames[static_cast<size_t>(frame) - 1];
    const float frameTime = frames[static_cast<size_t>(frame)];
    // The time runs backwards from the later key, hence the 1 minus. For keys at 1 and 3 and a
    // time of 1.5 the quotient is 0.75 and the share 0.25.
    const float percent =
        CurvePercent(frame / 2 - 1, 1 - (time - frameTime) / (frames[static_cast<size_t>(frame) - 2] - frameTime));
    // Wrapping the difference between keys also takes the short way: from 350 to 10 it is 20, so
    // the midpoint is 360, which the next wrap brings to 0.
    float r = prev + WrapDegrees(frames[static_cast<size_t>(frame) + 1] - prev) * percent;
    if (setupPose)
      bone.rotation = data.rotation + WrapDegrees(r) * alpha;
    else
      bone.rotation += WrapDegrees(data.rotation + r - bone.rotation) * alpha;
    return;
  }

  if (time < frames[0]) {
    if (setupPose) {
      switch (kind) {
        case TimelineKind::kTranslate:
          bone.x = data.x;
          bone.y = data.y;
          break;
        case TimelineKind::kScale:
          bone.scaleX = data.scaleX;
          bone.scaleY = data.scaleY;
          break;
        default:
          bone.shearX = data.shearX;
          bone.shearY = data.shearY;
          break;
      }
    }
    return;
  }
  float x, y;
  // A frame here is time, x, y, so n - 3 is the last frame's time. From that time on, its values
  // are held.
  if (time >= frames[n - 3]) {
    x = frames[n - 2];
    y = frames[n - 1];
  } else {
    const size_t frame = static_cast<size_t>(Search(time));
    // Search points at the later frame's time; the two floats just before it are the earlier
    // frame's x and y.
    const float px = frames[frame - 2], py = frames[frame - 1];
    const float frameTime = frames[frame];
    const float percent =
        CurvePercent(static_cast<int>(frame) / 3 - 1, 1 - (time - frameTime) / (frames[frame - 3] - frameTime));
    x = px + (frames[frame + 1] - px) * percent;
    y = py + (frames[frame + 2] - py) * percent;
  }
  switch (kind) {
    case TimelineKind::kTranslate:
      // Translation keys are offsets added to the setup position.
      if (setupPose) {
        bone.x = data.x + x * alpha;
        bone.y = data.y + y * alpha;
      } else {
        bone.x += (data.x + x - bone.x) * alpha;
        bone.y += (data.y + y - bone.y) * alpha;
      }
      break;
    case TimelineKind::kScale: {
      // Scale keys are factors on the setup scale, not offsets: setup 2 with key 1.5 gives 3.
      x *= data.scaleX;
      y *= data.scaleY;
      // At full alpha the keyed scale is taken with its own sign, skipping the sign matching
      // below, even when mixing out.
      if (alpha == 1) {
        bone.scaleX = x;
        bone.scaleY = y;
        break;
      }
      float bx = setupPose ? data.scaleX : bone.scaleX;
      float by = setupPose ? data.scaleY : bone.scaleY;
      // Both ends get the same sign before blending, so a flipped bone does not shrink through
      // zero. Mixing out keeps the bone's sign, otherwise the key's wins. From -1 towards 2 at
      // half alpha the result is -1.5 when mixing out and 1.5 when not.
      if (mixingOut) {
        x = std::fabs(x) * Sign(bx);
        y = std::fabs(y) * Sign(by);
      } else {
        bx = std::fabs(bx) * Sign(x);
        by = std::fabs(by) * Sign(y);
      }
      bone.scaleX = bx + (x - bx) * alpha;
      bone.scaleY = by + (y - by) * alpha;
      break;
    }
    // Shear keys are offsets from the setup shear and mix like translation.
    default:
      if (setupPose) {
        bone.shearX = data.shearX + x * alpha;
        bone.shearY = data.shearY + y * alpha;
      } else {
        bone.shearX += (data.shearX + x - bone.shearX) * alpha;
        bone.shearY += (data.shearY + y - bone.shearY) * alpha;
      }
      break;
  }
}

// ---- colour ---------------------------------------------------------------

void ColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const SkeletonEvent*>*, float alpha,
                          bool setupPose, bool) const {
  if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= skeleton.slots.size() || frames.empty()) return;
  Slot& slot = *skeleton.slots[static_cast<size_t>(slotIndex)];
  const SlotData& data = *slot.data;
  // Ahead of the first key the slot gets its setup colour back, or keeps the current one.
  if (time < frames[0]) {
    if (setupPose) {
      slot.r = data.r;
      slot.g = data.g;
      slot.b = data.b;
      slot.a = data.a;
    }
    return;
  }
  float v[4];
  const size_t n = frames.size();
  // Each frame is a time and four channels, so the last frame's time is at n - 5 and its colour
  // starts at n - 4.
  if (time >= frames[n - 5]) {
    for (int i = 0; i < 4; ++i) v[i] = frames[n - 4 + static_cast<size_t>(i)];
  } else {
    const size_t frame = static_cast<size_t>(Search(time));
    const float frameTime = frames[frame];
    const float percent =
        CurvePercent(static_cast<int>(frame) / 5 - 1, 1 - (time - frameTime) / (frames[frame - 5] - frameTime));
    for (size_t i = 0; i < 4; ++i) {
      // Relative to the later frame's time, the earlier frame's channels begin 4 floats before and
      // the later frame's 1 float after.
      const float prev = frames[frame - 4 + i];
      v[i] = prev + (frames[frame + 1 + i] - prev) * percent;
    }
  }
  // Keyed colours are absolute, so at full alpha the starting colour has no influence and can be
  // skipped.
  if (alpha == 1) {
    slot.r = v[0];
    slot.g = v[1];
    slot.b = v[2];
    slot.a = v[3];
    return;
  }
  // Loading the setup colour first lets the blend below serve both cases. A setup red of 0.2 and a
  // keyed red of 1 at half alpha give 0.6.
  if (setupPose) {
    slot.r = data.r;
    slot.g = data.g;
    slot.b = data.b;
    slot.a = data.a;
  }
  slot.r += (v[0] - slot.r) * alpha;
  slot.g += (v[1] - slot.g) * alpha;
  slot.b += (v[2] - slot.b) * alpha;
  slot.a += (v[3] - slot.a) * alpha;
}

// ---- deform ---------------------------------------------------------------

DeformTimeline::DeformTimeline(int frameCount, int valueCount)
    : CurveTimeline(TimelineKind::kDeform, frameCount, 1),
      valueCount(std::max(valueCount, 0)),
      frameValues(static_cast<size_t>(std::max(frameCount, 0))) {}

// Every stored list is cut or zero-padded to valueCount. A frame that is never set keeps an empty
// list, which Apply reads as zeros.
void DeformTimeline::SetFrameValues(int frame, float time, std::vector<float> values) {
  if (frame < 0 || static_cast<size_t>(frame) >= frames.size()) return;
  frames[static_cast<size_t>(frame)] = time;
  values.resize(static_cast<size_t>(valueCount), 0.0f);
  frameValues[static_cast<size_t>(frame)] = std::move(values);
}

void DeformTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const SkeletonEvent*>*, float alpha,
                           bool setupPose, bool) const {
  if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= skeleton.slots.size() || frames.empty()) return;
  Slot& slot = *skeleton.slots[static_cast<size_t>(slotIndex)];
  const Attachment* shown = slot.attachment;
  if (!shown) return;
  // The keys fit the attachment they were made for, or a mesh that inherits deformation from it as
  // its parent. For anything else in the slot, the vertex values would not match and nothing is
  // applied.
  if (shown != attachment) {
    if (shown->kind != AttachmentKind::kMesh) return;
    const auto* mesh = static_cast<const MeshAttachment*>(shown);
    if (!mesh->inheritDeform || mesh->parentMesh != attachment) return;
  }
  if (time < frames[0]) {
    if (setupPose) slot.deform.clear();
    return;
  }
  const size_t count = static_cast<size_t>(valueCount);
  // A list of another size holds no earlier deformation to mix with, so the keyed values are
  // applied in full, whatever alpha was passed.
  if (slot.deform.size() != count) {
    alpha = 1;
    slot.deform.resize(count, 0.0f);
  }
  float* out = slot.deform.data();
  // The cast needs the timeline's attachment to be one with a vertex list; an inheriting mesh was
  // checked above.
  const auto* list = static_cast<const VertexListAttachment*>(shown);
  const bool weighted = !list->bones.empty();
  auto setupValue = [list](size_t i) { return i < list->vertices.size() ? list->vertices[i] : 0.0f; };

  const std::vector<float>* last = nullptr;
  const std::vector<float>* prev = nullptr;
  const std::vector<float>* next = nullptr;
  float percent = 0;
  // Handling the last key first leaves the search with at least two frames, so both frame - 1 and
  // frame exist.
  if (time >= frames.back()) {
    last = &frameValues.back();
  } else {
    const size_t frame = static_cast<size_t>(SearchFrames(frames, 1, time));
    prev = &frameValues[frame - 1];
    next = &frameValues[frame];
    const float frameTime = frames[frame];
    percent = CurvePercent(static_cast<int>(frame) - 1, 1 - (time - frameTime) / (frames[frame - 1] - frameTime));
  }
  for (size_t i = 0; i < count; ++i) {
    float w;
    if (last) {
      w = i < last->size() ? (*last)[i] : 0.0f;
    } else {
      const float p = i < prev->size() ? (*prev)[i] : 0.0f;
      const float q = i < next->size() ? (*next)[i] : 0.0f;
      w = p + (q - p) * percent;
    }
    if (alpha == 1) {
      out[i] = w;
    } else if (setupPose) {
      // Weighted values are offsets whose setup is zero, so scaling is enough: 4 at alpha 0.25
      // gives 1. Unweighted values are whole positions and blend from the setup vertex: from 10 to
      // 14 at 0.25 gives 11.
      out[i] = weighted ? w * alpha : setupValue(i) + (w - setupValue(i)) * alpha;
    } else {
      out[i] += (w - out[i]) * alpha;
    }
  }
}

// ---- constraints ----------------------------------------------------------

ConstraintTimeline::ConstraintTimeline(TimelineKind kind, int frameCount)
    : CurveTimeline(kind, frameCount, EntriesOf(kind)) {}

// The keyed values are worked out once for all constraint kinds; the switch then writes them to
// the one that constraintIndex names in its own list. An index beyond that list does nothing.
void ConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const SkeletonEvent*>*, float alpha,
                               bool setupPose, bool mixingOut) const {
  if (frames.empty() || constraintIndex < 0) return;
  const size_t index = static_cast<size_t>(constraintIndex);
  const size_t e = static_cast<size_t>(entries);
  const size_t n = frames.size();
  // The keyed values at time: the last frame's, or interpolated; the
  // "previous" frame's values for entries that are not interpolated.
  float v[4] = {}, held[4] = {};
  const bool before = time < frames[0];
  if (!before) {
    if (time >= frames[n - e]) {
      // Entry 0 is the time, so value i lands in slot i - 1. EntriesOf gives at most 5, which fits
      // the four slots.
      for (size_t i = 1; i < e; ++i) v[i - 1] = held[i - 1] = frames[n - e + i];
    } else {
      const size_t frame = static_cast<size_t>(Search(time));
      const float frameTime = frames[frame];
      const float percent =
          CurvePercent(static_cast<int>(frame / e) - 1, 1 - (time - frameTime) / (frames[frame - e] - frameTime));
      for (size_t i = 1; i < e; ++i) {
        const float prev = frames[frame - e + i];
        held[i - 1] = prev;
        v[i - 1] = prev + (frames[frame + i] - prev) * percent;
      }
    }
  }
  // Blends from the setup value or from the current one. With setup 1, key 0 and alpha 0.25, the
  // setup case gives 0.75 whatever the constraint held before.
  auto mixTo = [&](float& value, float setup, float keyed) {
    if (setupPose)
      value = setup + (keyed - setup) * alpha;
    else
      value += (keyed - value) * alpha;
  };

  switch (kind) {
    case TimelineKind::kIk: {
      if (index >= skeleton.ikConstraints.size()) return;
      IkConstraint& c = *skeleton.ikConstraints[index];
      // Before the first key v is still all zeros, so each kind must return here and not reach
      // mixTo.
      if (before) {
        if (setupPose) {
          c.mix = c.data->mix;
          c.bendDirection = c.data->bendDirection;
        }
        return;
      }
      mixTo(c.mix, c.data->mix, v[0]);
      // A bend direction cannot be blended. Mixing out returns it to setup or leaves it alone;
      // otherwise the earlier key's direction holds until the next key's time.
      if (mixingOut) {
        if (setupPose) c.bendDirection = c.data->bendDirection;
      } else {
        c.bendDirection = BendOf(held[1]);
      }
      return;
    }
    case TimelineKind::kTransform: {
      if (index >= skeleton.transformConstraints.size()) return;
      TransformConstraint& c = *skeleton.transformConstraints[index];
      const TransformConstraintData& d = *c.data;
      if (before) {
        if (setupPose) {
          c.rotateMix = d.rotateMix;
          c.translateMix = d.translateMix;
          c.scaleMix = d.scaleMix;
          c.shearMix = d.shearMix;
        }
        return;
      }
      mixTo(c.rotateMix, d.rotateMix, v[0]);
      mixTo(c.translateMix, d.translateMix, v[1]);
      mixTo(c.scaleMix, d.scaleMix, v[2]);
      mixTo(c.shearMix, d.shearMix, v[3]);
      return;
    }
    // The path kinds share one list of constraints. Position and spacing carry one value each;
    // what remains is the mix kind with separate rotate and translate shares.
    default: {
      if (index >= skeleton.pathConstraints.size()) return;
      PathConstraint& c = *skeleton.pathConstraints[index];
      const PathConstraintData& d = *c.data;
      if (kind == TimelineKind::kPathPosition) {
        if (before) {
          if (setupPose) c.position = d.position;
          return;
        }
        mixTo(c.position, d.position, v[0]);
      } else if (kind == TimelineKind::kPathSpacing) {
        if (before) {
          if (setupPose) c.spacing = d.spacing;
          return;
        }
        mixTo(c.spacing, d.spacing, v[0]);
      } else {
        if (before) {
          if (setupPose) {
            c.rotateMix = d.rotateMix;
            c.translateMix = d.translateMix;
          }
          return;
        }
        mixTo(c.rotateMix, d.rotateMix, v[0]);
        mixTo(c.translateMix, d.translateMix, v[1]);
      }
      return;
    }
  }
}

// ---- attachments ----------------------------------------------------------

AttachmentTimeline::AttachmentTimeline(int frameCount)
    : frames(static_cast<size_t>(std::max(frameCount, 0)), 0.0f), names(static_cast<size_t>(std::max(frameCount, 0))) {}

// The name is copied. A null name is kept as null and means that the slot shows nothing from this
// time on.
void AttachmentTimeline::SetFrame(int frame, float time, const char* name) {
  if (frame < 0 || static_cast<size_t>(frame) >= frames.size()) return;
  frames[static_cast<size_t>(frame)] = time;
  names[static_cast<size_t>(frame)] = name ? std::make_unique<std::string>(name) : nullptr;
}

void AttachmentTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const SkeletonEvent*>*, float,
                               bool setupPose, bool mixingOut) const {
  if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= skeleton.slots.size() || frames.empty()) return;
  Slot& slot = *skeleton.slots[static_cast<size_t>(slotIndex)];
  // The name is looked up in the skeleton at each call, and a null name empties the slot.
  auto show = [&](const std::string* name) {
    slot.SetAttachment(name ? skeleton.AttachmentFor(slotIndex, *name) : nullptr);
  };
  const std::string* setupName = slot.data->hasAttachmentName ? &slot.data->attachmentName : nullptr;
  // This comes before the time is looked at: a mix-out that starts from setup shows the setup
  // attachment, whatever the keys say. A mix-out without setupPose still follows them.
  if (mixingOut && setupPose) {
    show(setupName);
    return;
  }
  if (time < frames[0]) {
    if (setupPose) show(setupName);
    return;
  }
  // Attachments switch without blending, so the key in force is the one before the first later
  // key. With keys at 0, 1, 2 and a time of 1.5 the search gives 2 and frame 1 is shown.
  const size_t frame =
      time >= frames.back() ? frames.size() - 1 : static_cast<size_t>(SearchFrames(frames, 1, time)) - 1;
  show(names[frame].get());
}

// ---- events ---------------------------------------------------------------

EventTimeline::EventTimeline(int frameCount)
    : frames(static_cast<size_t>(std::max(frameCount, 0)), 0.0f),
      events(static_cast<size_t>(std::max(frameCount, 0))) {}

// Takes ownership of the event; a null event is ignored. The time is copied out before the move
// empties the pointer, and frames should be filled in ascending time.
void EventTimeline::SetFrame(int frame, std::unique_ptr<SkeletonEvent> event) {
  if (frame < 0 || static_cast<size_t>(frame) >= frames.size() || !event) return;
  frames[static_cast<size_t>(frame)] = event->time;
  events[static_cast<size_t>(frame)] = std::move(event);
}

// Reports events later than lastTime and up to time, both compared on the timeline's own clock.
// The pointers handed out still belong to the timeline, so they must not outlive it. Alpha and the
// pose flags have no effect.
void EventTimeline::Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const SkeletonEvent*>* fired,
                          float alpha, bool setupPose, bool mixingOut) const {
  if (!fired || frames.empty()) return;
  const size_t count = frames.size();
  if (lastTime > time) {
    // The animation wrapped: the rest of the loop first.
    Apply(skeleton, lastTime, 2147483648.0f, fired, alpha, setupPose, mixingOut);
    // Starting below zero lets an event at time 0 fire after the wrap. Going from 1.8 to 0.2
    // reports what follows 1.8 first, then what lies from 0 to 0.2.
    lastTime = -1;
  } else if (lastTime >= frames[count - 1]) {
    // The last event was already reported by an earlier call.
    return;
  }
  if (time < frames[0]) return;
  size_t frame;
  if (lastTime < frames[0]) {
    frame = 0;
  } else {
    // An event exactly at lastTime counts as reported: with events at 0, 1, 2 and lastTime 1 the
    // search starts at index 2.
    frame = static_cast<size_t>(SearchFrames(frames, 1, lastTime));
    const float frameTime = frames[frame];
    while (frame > 0 && frames[frame - 1] == frameTime) --frame;
  }
  for (; frame < count && time >= frames[frame]; ++frame) {
    // A frame that was never given an event has a null entry and is passed over.
    if (events[frame]) fired->push_back(events[frame].get());
  }
}

// ---- draw order -----------------------------------------------------------

DrawOrderTimeline::DrawOrderTimeline(int frameCount, int slotCount)
    : frames(static_cast<size_t>(std::max(frameCount, 0)), 0.0f),
      orders(static_cast<size_t>(std::max(frameCount, 0))),
      slotCount(slotCount) {}

// The order is copied. Null is a valid key that stands for the setup order.
void DrawOrderTimeline::SetFrame(int frame, float time, const std::vector<int32_t>* order) {
  if (frame < 0 || static_cast<size_t>(frame) >= frames.size()) return;
  frames[static_cast<size_t>(frame)] = time;
  orders[static_cast<size_t>(frame)] = order ? std::make_unique<std::vector<int32_t>>(*order) : nullptr;
}

void DrawOrderTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const SkeletonEvent*>*, float,
                              bool setupPose, bool mixingOut) const {
  // The setup order is the order of the skeleton's slot list. The draw order only points at slots
  // that this list owns.
  auto setupOrder = [&skeleton] {
    skeleton.drawOrder.clear();
    for (auto& slot : skeleton.slots) skeleton.drawOrder.push_back(slot.get());
  };
  if (frames.empty()) return;
  // As with attachments, a mix-out from setup ignores the keys.
  if (mixingOut && setupPose) {
    setupOrder();
    return;
  }
  if (time < frames[0]) {
    if (setupPose) setupOrder();
    return;
  }
  const size_t frame =
      time >= frames.back() ? frames.size() - 1 : static_cast<size_t>(SearchFrames(frames, 1, time)) - 1;
  const std::vector<int32_t>* order = orders[frame].get();
  const size_t slotTotal = skeleton.slots.size();
  // An order is used only if it has one entry per slot and each index exists. A null order or one
  // made for another slot count falls back to the setup order.
  bool usable = order && order->size() == slotTotal;
  if (usable) {
    for (int32_t index : *order) usable = usable && index >= 0 && static_cast<size_t>(index) < slotTotal;
  }
  if (!usable) {
    setupOrder();
    return;
  }
  skeleton.drawOrder.resize(slotTotal);
  // Entry i names the slot drawn at position i, so an order of 2, 0, 1 draws slot 2 first, behind
  // the others.
  for (size_t i = 0; i < slotTotal; ++i) skeleton.drawOrder[i] = skeleton.slots[static_cast<size_t>((*order)[i])].get();
}

}  // namespace skel
