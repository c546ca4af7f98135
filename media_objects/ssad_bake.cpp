/*
 * Samples key-framed tracks into one key per frame, then folds the values of each linked part's
 * parent into its own. Bake reads the source tracks at a list of frames, and ComposeAll then
 * rewrites the sampled positions, angles, scales, opacity and flags in place, part by part in
 * index order. The order matters because a part reads its parent's results from the same motion it
 * is stored in. Sampling works on fixed-point integers, while composing divides them into float
 * units and multiplies them back on storing. The draw order is worked out separately, from a baked
 * or an unbaked motion.
 */
#include "media_objects/ssad_bake.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/fast_sin.h"

namespace {

// Part frames a bake may hold: every part frame takes some 450 bytes, so a
// file of 999 parts and 9,998 frames would ask for gigabytes. Larger
// motions are drawn frame by frame instead.
constexpr int64_t kMaxBakedPartFrames = 1 << 18;

// Drops the fraction toward zero and saturates. The tests must precede the cast, since casting NaN
// or an out-of-range double to an integer is undefined; NaN becomes 0.
int32_t ToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundToInt32(double v) { return ToInt32(std::round(v)); }

// The interpolation factor (or value) of one key interval at t, values and
// parameters in units.
double Interpolate(uint8_t interpolation, double t, double x0, double x1, double va, double vb, const double p[4]) {
  switch (interpolation) {
    case 1: return va + (vb - va) * t;
    case 2: {
      // p[1] and p[3] are values, not slopes: their distances from va and vb act as the tangents.
      // At t = 0.5 the four weights are 0.5, 0.5, 0.125 and -0.125, so p[1] = va and p[3] = vb
      // give the plain midpoint.
      const double t2 = t * t, t3 = t2 * t;
      return (2 * t3 - 3 * t2 + 1) * va + (3 * t2 - 2 * t3) * vb + (t3 - 2 * t2 + t) * (p[1] - va) +
             (t3 - t2) * (p[3] - vb);
    }
    case 3:
      // Here the parameters are offsets of the control points from their own end of the interval,
      // p[0] and p[2] in frames, p[1] and p[3] in value units.
      return SsadBezierEase(static_cast<float>(x0), static_cast<float>(va), static_cast<float>(x1),
                            static_cast<float>(vb), static_cast<float>(x0 + p[0]), static_cast<float>(va + p[1]),
                            static_cast<float>(x1 + p[2]), static_cast<float>(vb + p[3]), static_cast<float>(t));
    default: return va;
  }
}

double FactorBetween(int kFrame, int nFrame, int f) {
  // Two keys on one frame would divide by zero; the earlier key's value is taken instead.
  // Otherwise keys at 10 and 20 give 0.3 for frame 13.
  if (nFrame == kFrame) return 0;
  const double t = static_cast<double>(f - kFrame) / static_cast<double>(nFrame - kFrame);
  return std::clamp(t, 0.0, 1.0);
}

// The previous key (last with frame <= f) and the next (first with frame >
// f), -1 for none. Keys in frame order are searched by halves.
template <class Key>
void FindKeys(const std::vector<Key>& keys, int f, int* prev, int* next) {
  *prev = -1;
  *next = -1;
  const bool ordered =
      std::is_sorted(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.frame < b.frame; });
  if (ordered) {
    // Among keys sharing a frame the last one becomes the previous key: frames 0, 10, 10, 20 at f
    // = 10 give prev 2 and next 3. An empty track leaves both at -1.
    const auto it = std::upper_bound(keys.begin(), keys.end(), f, [](int v, const Key& k) { return v < k.frame; });
    const int i = static_cast<int>(it - keys.begin());
    *prev = i - 1;
    *next = it == keys.end() ? -1 : i;
    return;
  }
  // Unordered keys are taken by their place in the list, not by the nearest frame: frames 20, 0,
  // 10 at f = 5 give prev 1 (frame 0) and next 0 (frame 20), passing over the key at 10.
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
    if (keys[static_cast<size_t>(i)].frame <= f) *prev = i;
    if (*next < 0 && keys[static_cast<size_t>(i)].frame > f) *next = i;
  }
}

// Flags step and are not interpolated. `before` counts only when the track has keys but none has
// been reached yet; a track without keys is 0 whatever `before` says.
uint8_t EvaluateFlag(const SsadTrack<SsadFlagKey>& track, int f, uint8_t before) {
  if (track.keys.empty()) return 0;
  int prev = 0, next = 0;
  FindKeys(track.keys, f, &prev, &next);
  return prev < 0 ? before : track.keys[static_cast<size_t>(prev)].value;
}

// Only a key exactly on frame f counts, and the first such key wins; user data does not hold on to
// later frames.
SsadUserKey EvaluateUser(const SsadTrack<SsadUserKey>& track, int f) {
  for (const SsadUserKey& k : track.keys)
    if (k.frame == f) return k;
  return SsadUserKey{-1, 0};  // keyless: raises nothing
}

// Only the offsets are filled in, so the caller has to set the frame. Before the first key the
// result stays as constructed.
SsadVertexKey EvaluateVertex(const SsadTrack<SsadVertexKey>& track, int f) {
  SsadVertexKey out;
  int prev = 0, next = 0;
  FindKeys(track.keys, f, &prev, &next);
  if (prev >= 0) {
    const SsadVertexKey& k = track.keys[static_cast<size_t>(prev)];
    if (next < 0)
      std::copy(std::begin(k.offsets), std::end(k.offsets), out.offsets);
    else
      SsadInterpolateVertexKey(k, track.keys[static_cast<size_t>(next)], f, out.offsets);
  }
  return out;
}

bool HasLinks(const SsadMotion& m) {
  for (const SsadPart& p : m.parts)
    if (p.parentId != -1 || p.childCount != 0) return true;
  return false;
}

// A baked part: the source's fields with every track n keys long.
bool AllocPartFrames(SsadPart& out, const SsadPart& src, int n) {
  if (n <= 0) return false;
  out = SsadPart{};
  out.type = src.type;
  std::copy(std::begin(src.area), std::end(src.area), out.area);
  out.originX = src.originX;
  out.originY = src.originY;
  out.id = src.id;
  out.parentId = src.parentId;
  out.childCount = src.childCount;
  out.children = src.children;
  out.pictureIndex = src.pictureIndex;
  out.inheritSource = src.inheritSource;
  out.blendType = src.blendType;
  // The inherit flags and rates must travel with the baked tracks, because Compose reads them from
  // the baked part and not from the source.
  const auto sized = [n](auto& track, const auto& from) {
    track.inheritFlag = from.inheritFlag;
    track.inheritRate = from.inheritRate;
    track.keys.assign(static_cast<size_t>(n), {});
  };
  for (size_t t = 0; t < out.values.size(); ++t) sized(out.values[t], src.values[t]);
  for (size_t t = 0; t < out.flags.size(); ++t) sized(out.flags[t], src.flags[t]);
  sized(out.userData, src.userData);
  sized(out.vertices, src.vertices);
  return true;
}

// `index` is the slot in the baked tracks and f the source frame it is sampled from. They differ
// when a single frame is baked: frame 7 goes to slot 0.
void BakePartFrame(SsadPart& out, int index, const SsadPart& src, int f, int scale, int bakeOption) {
  const size_t i = static_cast<size_t>(index);
  for (int t = 0; t < kValueTrackCount; ++t) {
    SsadValueKey& key = out.values[static_cast<size_t>(t)].keys[i];
    key = SsadValueKey{};
    key.frame = static_cast<int16_t>(index);
    // The reset key stays in place, so the track keeps its full length and still passes
    // SsadIsBaked.
    if (t == kPrio && bakeOption == 0) continue;
    const SsadTrackRange r = SsadRangeOf(t);
    key.value = SsadEvaluateTrack(src.values[static_cast<size_t>(t)], f, scale, r.minimum, r.maximum, r.fallback);
  }
  for (int t = 0; t < kFlagTrackCount; ++t) {
    SsadFlagKey& key = out.flags[static_cast<size_t>(t)].keys[i];
    key.frame = static_cast<int16_t>(index);
    // A part with hide keys is hidden until the first of them; other flags start out as 0.
    key.value = EvaluateFlag(src.flags[static_cast<size_t>(t)], f, t == kHide ? 1 : 0);
  }
  // The user key keeps its source frame number, or -1, whereas the other tracks are renumbered to
  // the slot.
  out.userData.keys[i] = EvaluateUser(src.userData, f);
  SsadVertexKey v = EvaluateVertex(src.vertices, f);
  v.frame = static_cast<int16_t>(index);
  out.vertices.keys[i] = v;
}

// The defaults are the neutral values of composition: a part for which no parent is found is
// offset by 0 and multiplied by 1.
struct PartValues {
  float x = 0, y = 0, angle = 0, scaleX = 1, scaleY = 1, alpha = 1;
  bool hide = false, flipH = false, flipV = false;
};

// Converts slot j to float units. A track too short for j reads as 0 or false, for scale and
// opacity too, not as the defaults of PartValues.
PartValues ValuesAt(const SsadPart& p, int j, float scale) {
  const size_t i = static_cast<size_t>(j);
  const auto v = [&](int t) {
    const auto& keys = p.values[static_cast<size_t>(t)].keys;
    return i < keys.size() ? static_cast<float>(keys[i].value) / scale : 0.0f;
  };
  const auto flag = [&](int t) {
    const auto& keys = p.flags[static_cast<size_t>(t)].keys;
    return i < keys.size() && keys[i].value != 0;
  };
  return {v(kPosX), v(kPosY), v(kAngle), v(kScaleX), v(kScaleY), v(kTrans), flag(kHide), flag(kFlipH), flag(kFlipV)};
}

int32_t BakedValue(const SsadPart& p, int t, int j) {
  const auto& keys = p.values[static_cast<size_t>(t)].keys;
  return static_cast<size_t>(j) < keys.size() ? keys[static_cast<size_t>(j)].value : 0;
}

bool BakedFlag(const SsadPart& p, int t, int j) {
  const auto& keys = p.flags[static_cast<size_t>(t)].keys;
  return static_cast<size_t>(j) < keys.size() && keys[static_cast<size_t>(j)].value != 0;
}

// The part at index parent identifier + 1, or -1 when that names no part.
int LinkedPart(const SsadMotion& m, const SsadPart& p) {
  if (p.parentId == -1) return -1;
  // The sum is made in 64 bits so that the largest 32-bit identifier cannot wrap round to a
  // negative index.
  const int64_t i = static_cast<int64_t>(p.parentId) + 1;
  return i >= 0 && i < static_cast<int64_t>(m.parts.size()) ? static_cast<int>(i) : -1;
}

bool InheritHide(const SsadMotion& m, int index, int j) {
  bool hide = false;
  const int count = static_cast<int>(m.parts.size());
  // The walk climbs while each part's hide track inherits, and stops at the first hidden part. The
  // step limit ends it when parent links form a ring.
  for (int steps = 0; index >= 0 && steps <= count; ++steps) {
    const SsadPart& p = m.parts[static_cast<size_t>(index)];
    hide = hide || BakedFlag(p, kHide, j);
    if (hide || p.flags[kHide].inheritFlag == 0) break;
    index = LinkedPart(m, p);
  }
  return hide;
}

// Flip-h (flag kFlipH, offset track kPosX) or flip-v; `offset` is turned
// when a flip moves it.
bool InheritFlip(const SsadMotion& m, const SsadPart& p, int j, int flagTrack, int posTrack, float* offset) {
  const bool own = BakedFlag(p, flagTrack, j);
  if (p.flags[static_cast<size_t>(flagTrack)].inheritFlag == 0) return own;
  // With a value scale of 1000, a stored 12750 gives 12. A flipped linked part makes the offset
  // -12, a flip of the part alone makes it 12, and with neither flipped the caller's 12.75 stays.
  const int32_t wholeUnits = BakedValue(p, posTrack, j) / std::max(1, m.valueScale);  // the fraction is dropped
  const float whole = static_cast<float>(wholeUnits);
  if (p.parentId == -1) {
    if (own) *offset = whole;
    return own;
  }
  const int linked = LinkedPart(m, p);
  const bool g = linked >= 0 && BakedFlag(m.parts[static_cast<size_t>(linked)], flagTrack, j);
  if (own || g) *offset = g ? -whole : whole;
  // Two flips cancel, so a flipped part on a flipped parent is drawn unflipped.
  return own != g;
}

// Computes the part's final values at frame j without storing them. `ref` supplies the parent's
// frame 0, from which inherited change is measured. The part's own keys must still be uncomposed,
// or the parent would be applied twice.
SsadComposed Compose(const SsadMotion& m, const SsadMotion& ref, int index, int j) {
  const int count = static_cast<int>(m.parts.size());
  const SsadPart& p = m.parts[static_cast<size_t>(index)];
  const float scale = static_cast<float>(std::max(1, m.valueScale));
  int parent = -1;
  // The parent for position, angle, scale and opacity is searched by identifier, skipping index 0
  // and parts of type 1. The flip and hide helpers use LinkedPart instead, which may name another
  // part.
  if (p.parentId != -1 && p.parentId != p.id && count >= 2)
    for (int q = 1; q < count; ++q)
      if (m.parts[static_cast<size_t>(q)].type != 1 && m.parts[static_cast<size_t>(q)].id == p.parentId) {
        parent = q;
        break;
      }
  PartValues current, first;
  if (parent >= 0) {
    current = ValuesAt(m.parts[static_cast<size_t>(parent)], j, scale);
    const SsadPart& refParent = static_cast<size_t>(parent) < ref.parts.size() ? ref.parts[static_cast<size_t>(parent)]
                                                                               : m.parts[static_cast<size_t>(parent)];
    first = ValuesAt(refParent, 0, scale);
  }
  const PartValues own = ValuesAt(p, j, scale);
  float c = own.x, d = own.y;

  SsadComposed out;
  out.flipH = InheritFlip(m, p, j, kFlipH, kPosX, &c);
  out.flipV = InheritFlip(m, p, j, kFlipV, kPosY, &d);
  out.hide = InheritHide(m, index, j);

  const auto inherits = [&](int t) { return p.values[static_cast<size_t>(t)].inheritFlag != 0; };
  const auto rate = [&](int t) { return static_cast<float>(p.values[static_cast<size_t>(t)].inheritRate) / 10000.0f; };
  // The offset is flipped, then scaled, then turned, and only then added to the parent's position.
  // Scaling and turning round it to whole units; a parent at scale 1 and angle 0 leaves its
  // fraction alone.
  if (current.scaleX != 1 && inherits(kScaleX)) c = std::round(current.scaleX * c);
  if (current.scaleY != 1 && inherits(kScaleY)) d = std::round(current.scaleY * d);
  if (current.angle != 0 && inherits(kAngle)) {
    const float theta = -current.angle;
    const float cs = FastCos(theta), sn = FastSin(theta);
    // Both results are computed before c and d are overwritten, since each needs the old pair. A
    // parent angle of a quarter turn takes the offset (10, 0) to about (0, -10).
    const float c2 = std::round(cs * c - sn * d), d2 = std::round(sn * c + cs * d);
    c = c2;
    d = d2;
  }
  // The rate, in ten-thousandths, applies to the parent's change since frame 0, not to its whole
  // value. A parent going from x 100 to 140 at rate 5000 counts as 120; with an offset of 10 the
  // part lands at 130.
  const auto mix = [&](int t, float cur, float fst) { return (cur - fst) * rate(t) + fst; };
  // A position that is not inherited uses the part's own value, so the flipped, scaled and turned
  // offset is dropped.
  out.x = inherits(kPosX) ? mix(kPosX, current.x, first.x) + c : own.x;
  out.y = inherits(kPosY) ? mix(kPosY, current.y, first.y) + d : own.y;
  out.scaleX = inherits(kScaleX) ? mix(kScaleX, current.scaleX, first.scaleX) * own.scaleX : own.scaleX;
  out.scaleY = inherits(kScaleY) ? mix(kScaleY, current.scaleY, first.scaleY) * own.scaleY : own.scaleY;
  if (!inherits(kAngle)) {
    out.angle = own.angle;
  } else {
    // A flip reverses the sense of the part's own rotation: with 0.5 from the parent and 0.2 of
    // its own, the angle is 0.3 instead of 0.7. Flips on both axes still negate it just once.
    const bool flipsInherit = p.flags[kFlipH].inheritFlag != 0 || p.flags[kFlipV].inheritFlag != 0;
    const bool turned = parent >= 0 && flipsInherit && (out.flipH || out.flipV);
    out.angle = mix(kAngle, current.angle, first.angle) + (turned ? -own.angle : own.angle);
  }
  out.alpha = inherits(kTrans) ? mix(kTrans, current.alpha, first.alpha) * own.alpha : own.alpha;
  return out;
}

// Writes the result over the sampled keys, which must already reach slot j. Priority, user data
// and vertex tracks stay as sampled.
void StoreComposed(SsadMotion& m, const SsadMotion& ref, int index, int j) {
  const SsadComposed v = Compose(m, ref, index, j);
  SsadPart& p = m.parts[static_cast<size_t>(index)];
  const double scale = std::max(1, m.valueScale);
  const size_t i = static_cast<size_t>(j);
  p.values[kPosX].keys[i].value = ToInt32(v.x * scale);
  p.values[kPosY].keys[i].value = ToInt32(v.y * scale);
  p.values[kAngle].keys[i].value = ToInt32(v.angle * scale);
  p.values[kScaleX].keys[i].value = ToInt32(v.scaleX * scale);
  p.values[kScaleY].keys[i].value = ToInt32(v.scaleY * scale);
  p.values[kTrans].keys[i].value = ToInt32(v.alpha * scale);
  p.flags[kHide].keys[i].value = v.hide ? 1 : 0;
  p.flags[kFlipH].keys[i].value = v.flipH ? 1 : 0;
  p.flags[kFlipV].keys[i].value = v.flipV ? 1 : 0;
}

void ComposeAll(SsadMotion& m, const SsadMotion& ref, int frames) {
  // Ascending order lets a part see the finished values of a parent with a lower index, which
  // carries a grandparent's movement down the chain. A parent with a higher index is read as it
  // stands at that moment.
  for (int i = 1; i < static_cast<int>(m.parts.size()); ++i) {
    const SsadPart& p = m.parts[static_cast<size_t>(i)];
    if (p.type == 1 || p.parentId == -1) continue;
    for (int j = 0; j < frames; ++j) StoreComposed(m, ref, i, j);
  }
}

// The header and every part baked at the given source frames.
std::unique_ptr<SsadMotion> Bake(const SsadMotion& m, const std::vector<int>& frames, int bakeOption) {
  if (m.parts.empty() || frames.empty()) return nullptr;
  // Multiplied in 64 bits before anything is allocated. With 100 parts, 2,621 frames still fit and
  // 2,622 are refused.
  if (static_cast<int64_t>(m.parts.size()) * static_cast<int64_t>(frames.size()) > kMaxBakedPartFrames) return nullptr;
  try {
    auto out = std::make_unique<SsadMotion>();
    out->partCount = static_cast<int32_t>(m.parts.size());
    out->valueScale = m.valueScale;
    out->frameRate = m.frameRate;
    // The baked motion is renumbered from 0, so its last frame follows from the length of the
    // list, not from the source.
    out->lastFrame = static_cast<uint16_t>(frames.size() - 1);
    out->parts.resize(m.parts.size());
    const int scale = std::max(1, m.valueScale);
    for (size_t i = 0; i < m.parts.size(); ++i) {
      AllocPartFrames(out->parts[i], m.parts[i], static_cast<int>(frames.size()));
      for (size_t j = 0; j < frames.size(); ++j)
        BakePartFrame(out->parts[i], static_cast<int>(j), m.parts[i], frames[j], scale, bakeOption);
    }
    return out;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// Finds the curve parameter s whose x meets the target, then returns y there. The search relies on
// x rising along the curve. s ends between 0.001953125 and 0.998046875, so t = 0 gives a value
// close to y0, not necessarily y0 itself.
float SsadBezierEase(float x0, float y0, float x1, float y1, float cx0, float cy0, float cx1, float cy1, float t) {
  const auto b = [](float s, float p0, float c0, float c1, float p1) {
    const float u = 1 - s;
    return u * u * u * p0 + 3 * u * u * s * c0 + 3 * u * s * s * c1 + s * s * s * p1;
  };
  const float target = x0 + (x1 - x0) * t;
  float s = b(0.5f, x0, cx0, cx1, x1) > target ? 0.25f : 0.75f;
  for (float step = 0.125f; step > 0.001f; step /= 2) s = target < b(s, x0, cx0, cx1, x1) ? s - step : s + step;
  return b(s, y0, cy0, cy1, y1);
}

// The curve kind and parameters come from the earlier key; the later one adds only its frame and
// value. Values and parameters are read as thousandths whatever the motion's value scale. Linear
// keys of 1000 at frame 10 and 2000 at frame 20 give 1500 at frame 15.
int32_t SsadInterpolateKey(const SsadValueKey& k, const SsadValueKey& n, int f) {
  const double t = FactorBetween(k.frame, n.frame, f);
  const double p[4] = {k.params[0] / 1000.0, k.params[1] / 1000.0, k.params[2] / 1000.0, k.params[3] / 1000.0};
  const double v = Interpolate(k.interpolation, t, k.frame, n.frame, k.value / 1000.0, n.value / 1000.0, p);
  return ToInt32(v * 1000.0);
}

void SsadInterpolateVertexKey(const SsadVertexKey& k, const SsadVertexKey& n, int f, int32_t out[8]) {
  const double t = FactorBetween(k.frame, n.frame, f);
  const double p[4] = {k.params[0] / 1000.0, k.params[1] / 1000.0, k.params[2] / 1000.0, k.params[3] / 1000.0};
  // One blend factor is computed between 0 and 1 and shared by all eight offsets. Curves may
  // overshoot that range, and the factor is not clamped. Offsets 10 and 21 at 0.5 give 15.5,
  // stored as 16.
  const double u = Interpolate(k.interpolation, t, k.frame, n.frame, 0.0, 1.0, p);
  for (int i = 0; i < 8; ++i)
    out[i] = RoundToInt32(static_cast<double>(k.offsets[i]) * (1 - u) + static_cast<double>(n.offsets[i]) * u);
}

int32_t SsadEvaluateTrack(const SsadTrack<SsadValueKey>& track, int f, int valueScale, double minimum, double maximum,
                          double fallback) {
  const double scale = valueScale;
  int prev = 0, next = 0;
  FindKeys(track.keys, f, &prev, &next);
  // The fallback is returned without clamping, so it has to lie within the range itself.
  if (prev < 0) return RoundToInt32(scale * fallback);
  const SsadValueKey& k = track.keys[static_cast<size_t>(prev)];
  // After the last key its value holds.
  const int32_t v = next < 0 ? k.value : SsadInterpolateKey(k, track.keys[static_cast<size_t>(next)], f);
  const int32_t lo = RoundToInt32(minimum * scale), hi = RoundToInt32(maximum * scale);
  // Clamping catches curve overshoot: an opacity of 1100 at scale 1000 becomes 1000. The bounds
  // need a value scale that is not negative, or lo would exceed hi.
  return std::clamp(v, lo, hi);
}

// Opacity and scale fall back to 1, so a part without those keys is drawn opaque and at full size;
// the other tracks fall back to 0.
SsadTrackRange SsadRangeOf(int valueTrack) {
  switch (valueTrack) {
    case kTrans: return {0, 1, 1};
    case kScaleX:
    case kScaleY: return {-99.99, 99.99, 1};
    case kPrio: return {-128, 127, 0};
    default: return {-9999.99, 9999.99, 0};
  }
}

std::unique_ptr<SsadMotion> SsadBakeAll(const SsadMotion& m, int bakeOption) {
  std::vector<int> frames(static_cast<size_t>(m.lastFrame) + 1);
  for (size_t j = 0; j < frames.size(); ++j) frames[j] = static_cast<int>(j);
  // The copy is composed against itself: a parent with a lower index has its frame 0 finished
  // before its children read it as the reference.
  auto out = Bake(m, frames, bakeOption);
  // A one-frame motion is composed as well: its parts still hang on their
  // parents.
  if (out && HasLinks(*out)) ComposeAll(*out, *out, static_cast<int>(frames.size()));
  return out;
}

std::unique_ptr<SsadMotion> SsadBakeFrame(const SsadMotion& m, int f) {
  if (f < 0 || f > m.lastFrame) return nullptr;
  auto out = Bake(m, {f}, 0);
  if (!out || !HasLinks(*out)) return out;
  // Frame 0, composed, gives the parents' first values.
  auto first = Bake(m, {0}, 0);
  if (!first) return nullptr;
  // The reference frame must be composed before it is used, so that children at frame f measure
  // from their parents' final first values, as in SsadBakeAll.
  ComposeAll(*first, *first, 1);
  ComposeAll(*out, *first, 1);
  return out;
}

// Only key counts are compared. An unbaked motion whose tracks all happen to have last frame + 1
// keys passes as well, and a motion without parts does not.
bool SsadIsBaked(const SsadMotion& m) {
  const size_t n = static_cast<size_t>(m.lastFrame) + 1;
  for (const SsadPart& p : m.parts) {
    for (const auto& t : p.values)
      if (t.keys.size() != n) return false;
    for (const auto& t : p.flags)
      if (t.keys.size() != n) return false;
    if (p.userData.keys.size() != n || p.vertices.keys.size() != n) return false;
  }
  return !m.parts.empty();
}

std::vector<int32_t> SsadBuildDrawOrder(const SsadMotion& m, int f) {
  const int count = static_cast<int>(m.parts.size());
  // A motion without parts still yields one entry, 0.
  std::vector<int32_t> order(static_cast<size_t>(std::max(count, 1)), 0);
  std::vector<int32_t> priority(order.size(), 0);
  const int scale = std::max(1, m.valueScale);
  const size_t frames = static_cast<size_t>(m.lastFrame) + 1;
  for (int i = 1; i < count; ++i) {
    const SsadPart& p = m.parts[static_cast<size_t>(i)];
    const auto& prio = p.values[kPrio];
    order[static_cast<size_t>(i)] = i;
    // Type 3 gets 128 units, one above the priority limit of 127, capped to stay within 32 bits. A
    // track with one key per frame is read directly at f; other tracks are evaluated from their
    // keys.
    int32_t v = 0;
    if (p.type == 3)
      v = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(scale) * 128, 1 << 30));
    else if (prio.keys.empty())
      v = 0;
    else if (prio.keys.size() == frames && f >= 0 && static_cast<size_t>(f) < frames)
      v = prio.keys[static_cast<size_t>(f)].value;
    else
      v = SsadEvaluateTrack(prio, f, scale, -128, 127, 0);
    priority[static_cast<size_t>(i)] = v;
  }
  // Swapping can reverse equal priorities: parts 1, 2, 3 with priorities 2, 2, 1 come out as 3, 2,
  // 1. A stable sort would give 3, 1, 2 and so change which part is drawn on top.
  for (int j = 1; j < count - 1; ++j)
    for (int i = j + 1; i < count; ++i)
      if (priority[static_cast<size_t>(i)] < priority[static_cast<size_t>(j)]) {
        std::swap(priority[static_cast<size_t>(i)], priority[static_cast<size_t>(j)]);
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
      }
  return order;
}
