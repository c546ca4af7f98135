/*
 * Keeps a stack of part pictures and draws it with moves, scaling and frame animation. Points and
 * frames are stored first; a push then puts a path or an animation at the front of its queue,
 * which makes it current. Update moves the clocks and Draw turns them into a place, a scale and a
 * choice of parts, so Draw changes no state. Path values are added to the base values and do not
 * replace them. A queue that has run out holds zeros, which makes path or animation 0 the current
 * one.
 */
#include "adv/adv_layer_sub.h"

#include <cmath>

#include "adv/layer_paste.h"
#include "engine/default_settings.h"
#include "lib/base/player_text.h"
#include "media_objects/curve_pool.h"

namespace {

// Moves every entry one place to the front; the last place becomes 0.
template <size_t N>
void ShiftUp(std::array<int32_t, N>& queue) {
  // Going from the front reads each place before it is overwritten: 3, 5, 0 becomes 5, 0, 0.
  for (size_t i = 0; i + 1 < N; ++i) queue[i] = queue[i + 1];
  queue[N - 1] = 0;
}
// Puts the number in front and keeps the others behind it (the last drops).
template <size_t N>
void PushFront(std::array<int32_t, N>& queue, int32_t number) {
  // Going from the back keeps an entry from being copied twice: 7 put before 3, 5, 0 gives 7, 3,
  // 5. A number already queued is not taken out, so it can stand in several places.
  for (size_t i = N - 1; i > 0; --i) queue[i] = queue[i - 1];
  queue[0] = number;
}
}  // namespace

CAdvLayerSub::CAdvLayerSub() = default;

// The paths hold their curves as pool numbers, which nothing else here gives back when the block
// ends.
CAdvLayerSub::~CAdvLayerSub() {
  for (Family& f : families_)
    for (Path& p : f.paths) FreeCurves(p);
}

CSurface* CAdvLayerSub::Part(int part) const {
  return part >= 0 && part < kParts ? parts_[static_cast<size_t>(part)].get() : nullptr;
}

bool CAdvLayerSub::LoadPart(int part, const std::string& file) {
  if (part < 0 || part >= kParts) return false;
  auto& slot = parts_[static_cast<size_t>(part)];
  slot = std::make_unique<CSurface>();
  // The slot has lost its old picture by now, also when this load fails. The flag follows the
  // latest load; while it is false no part is drawn and the animation clock stands, but paths
  // still run.
  partsLoaded_ = slot->Load(file, {.loop = true});
  return partsLoaded_;
}

void CAdvLayerSub::ReleasePart(int part) {
  if (part < 0 || part >= kParts) return;
  parts_[static_cast<size_t>(part)].reset();
}

void CAdvLayerSub::PasteImage(int x, int y, const std::string& file) {
  if (!parts_[0]) return;
  PasteFileIntoSurface(*parts_[0], x, y, 255, file);
}

void CAdvLayerSub::SetPosition(float x, float y) {
  baseX_ = x;
  baseY_ = y;
}

void CAdvLayerSub::FreeCurves(Path& p) {
  CurveFree(p.curveX);
  CurveFree(p.curveY);
  p.curveX = p.curveY = -1;
}

// Points carry the time since the point before, curve keys the time from the start, so the times
// are summed: points of 10 and 20 give keys at 0, 10 and 30 and a total of 30. The start place
// takes key 0, hence one key more than points.
void CAdvLayerSub::BuildCurves(Path& p, float firstX, float firstY) {
  FreeCurves(p);
  const int keys = p.count + 1;
  p.curveX = CurveAlloc(keys);
  p.curveY = CurveAlloc(keys);
  CurveSlot* cx = CurveGet(p.curveX);
  CurveSlot* cy = CurveGet(p.curveY);
  float t = 0;
  for (int i = 0; i < keys; ++i) {
    float vx = firstX, vy = firstY;
    if (i > 0) {
      const PathPoint& pt = p.points[static_cast<size_t>(i - 1)];
      t += pt.time;
      vx = pt.x;
      vy = pt.y;
    }
    if (cx) cx->keys[static_cast<size_t>(i)].time = t, cx->keys[static_cast<size_t>(i)].value = vx;
    if (cy) cy->keys[static_cast<size_t>(i)].time = t, cy->keys[static_cast<size_t>(i)].value = vy;
  }
  p.total = t;
  for (int c : {p.curveX, p.curveY}) {
    CurveSetRange(c);
    CurvePrepareNewton(c);
  }
}

float CAdvLayerSub::CurrentValue(int family, Axis axis) const {
  if (!ValidFamily(family)) return 0;
  const Family& f = families_[static_cast<size_t>(family)];
  const int32_t front = f.queue[0];
  if (!ValidPath(front)) return 0;
  const Path& p = f.paths[static_cast<size_t>(front)];
  const int curve = axis == Axis::Y ? p.curveY : p.curveX;
  // ClearPath leaves the curves in place, so the count has to be tested as well as the curve
  // number.
  if (p.count <= 0 || curve < 0) return 0;
  return CurveEvaluate(curve, p.interpolation, p.time);
}

void CAdvLayerSub::PushPath(int family, int path, int mode) {
  if (!ValidFamily(family) || !ValidPath(path)) return;
  Family& f = families_[static_cast<size_t>(family)];
  // The path starts from the place of the path that was current before.
  const float vx = CurrentValue(family, Axis::X), vy = CurrentValue(family, Axis::Y);
  Path& p = f.paths[static_cast<size_t>(path)];
  // The values were read before this step because the pushed path may itself be the front one, and
  // rebuilding frees its curves. The points must already be there: a point added later rebuilds
  // the path with a start of 0, 0.
  BuildCurves(p, vx, vy);
  PushFront(f.queue, path);
  p.state = mode;
  p.time = 0;
}

void CAdvLayerSub::AddPathPoint(int family, int path, float time, float x, float y) {
  if (!ValidFamily(family) || !ValidPath(path)) return;
  Path& p = families_[static_cast<size_t>(family)].paths[static_cast<size_t>(path)];
  if (p.count >= kPathPoints) {
    ShowErrorMessage(DaDor::PlayerText_Get(DaDor::PlayerText::TooManyPathPoints));
    return;
  }
  p.points[static_cast<size_t>(p.count)] = {time, x, y};
  ++p.count;
  BuildCurves(p, 0, 0);
  p.time = 0;
}

void CAdvLayerSub::SetPathState(int family, int path, int state) {
  if (ValidFamily(family) && ValidPath(path))
    families_[static_cast<size_t>(family)].paths[static_cast<size_t>(path)].state = state;
}

void CAdvLayerSub::SetPathInterpolation(int family, int path, int type) {
  if (ValidFamily(family) && ValidPath(path))
    families_[static_cast<size_t>(family)].paths[static_cast<size_t>(path)].interpolation = type;
}

void CAdvLayerSub::ClearPath(int family, int path, bool stop) {
  if (!ValidFamily(family) || !ValidPath(path)) return;
  Path& p = families_[static_cast<size_t>(family)].paths[static_cast<size_t>(path)];
  // Only the count goes back, so the next point added is written to place 0. Without stop, a
  // running path keeps its state.
  p.count = 0;
  if (stop) p.state = 0;
}

void CAdvLayerSub::PushAnimation(int animation, int mode) {
  if (animation < 0 || animation >= kAnimations) return;
  PushFront(animationQueue_, animation);
  Animation& a = animations_[static_cast<size_t>(animation)];
  a.mode = mode;
  a.time = 0;
}

void CAdvLayerSub::AddAnimationFrame(int animation, int part, float duration) {
  if (animation < 0 || animation >= kAnimations) return;
  Animation& a = animations_[static_cast<size_t>(animation)];
  if (a.frameCount >= kAnimationFrames) {
    ShowErrorMessage(DaDor::PlayerText_Get(DaDor::PlayerText::TooManyFrames));
    return;
  }
  AnimationFrame& f = a.frames[static_cast<size_t>(a.frameCount)];
  // A frame starts where the one before it ends: durations 5 and 10 give 0 to 5 and 5 to 15.
  f.start = a.frameCount > 0 ? a.frames[static_cast<size_t>(a.frameCount - 1)].end : 0.0f;
  f.end = f.start + duration;
  f.duration = duration;
  f.part = part;
  a.time = 0;
  ++a.frameCount;
  // Each added frame sets looping, so a play-once mode has to be given after the last frame, by
  // PushAnimation or SetAnimationMode.
  a.mode = 2;
}

void CAdvLayerSub::SetAnimationMode(int animation, int mode) {
  if (animation >= 0 && animation < kAnimations) animations_[static_cast<size_t>(animation)].mode = mode;
}

void CAdvLayerSub::ClearAnimation(int animation) {
  if (animation >= 0 && animation < kAnimations) animations_[static_cast<size_t>(animation)].frameCount = 0;
}

void CAdvLayerSub::SetLipSync(int animation, bool on) {
  if (animation >= 0 && animation < kAnimations) animations_[static_cast<size_t>(animation)].lipSync = on;
}

void CAdvLayerSub::Update(bool voicePlaying) {
  for (Family& f : families_) {
    for (Path& p : f.paths) {
      // The state alone decides here: a path advances whether or not it is at the front of the
      // queue.
      if (p.state == 0) continue;
      p.time += static_cast<float>(SpeedFactor);
      if (p.state == 1 && p.time >= p.total) {
        ShiftUp(f.queue);
        // A front of 0 is taken as the end of the queue: the path stops with its clock just inside
        // its range, 29.99 for a total of 30. Otherwise it goes back to its start.
        if (f.queue[0] == 0) {
          p.time = p.total - 0.01f;
          p.state = 0;
        } else {
          p.time = 0;
        }
      }
    }
  }
  if (!partsLoaded_) return;
  const int32_t current = animationQueue_[0];
  if (current < 0 || current >= kAnimations) return;
  Animation& a = animations_[static_cast<size_t>(current)];
  if (a.mode != 1 && a.mode != 2) return;
  if (!a.lipSync || voicePlaying) a.time += 1;
  const float end = a.frameCount > 0 ? a.frames[static_cast<size_t>(a.frameCount - 1)].end : 0.0f;
  // The end itself still counts: with an end of 15, time 15 stays and 16 goes back to 0.
  if (a.time > end) {
    // The finished animation itself restarts; a play-once one gives way to
    // the next in the queue.
    a.time = 0;
    if (a.mode == 1) ShiftUp(animationQueue_);
  }
}

int CAdvLayerSub::GetPathX() const { return static_cast<int>(baseX_ + CurrentValue(kMoveFamily, Axis::X)); }
int CAdvLayerSub::GetPathY() const { return static_cast<int>(baseY_ + CurrentValue(kMoveFamily, Axis::Y)); }
float CAdvLayerSub::GetScaleX() const { return CurrentValue(kScaleFamily, Axis::X); }
float CAdvLayerSub::GetScaleY() const { return CurrentValue(kScaleFamily, Axis::Y); }

void CAdvLayerSub::Draw(int x, int y, float scaleX, float scaleY, float angle, int mouseX, int mouseY) {
  int X = static_cast<int>(baseX_ + CurrentValue(kMoveFamily, Axis::X)) + x;
  int Y = static_cast<int>(baseY_ + CurrentValue(kMoveFamily, Axis::Y)) + y;
  // Percentages are summed: a base of 100, a path value of 20 and an argument of -10 give 110.
  const float sx = baseScaleX_ + CurrentValue(kScaleFamily, Axis::X) + scaleX;
  const float sy = baseScaleY_ + CurrentValue(kScaleFamily, Axis::Y) + scaleY;
  const float a = baseAngle_ + angle;
  if (FollowMouse) {
    const int w = parts_[0] ? parts_[0]->Width() : 0, h = parts_[0] ? parts_[0]->Height() : 0;
    const bool inside = mouseX >= X && mouseX <= X + 2 * (w / 2) && mouseY >= Y && mouseY <= Y + 2 * (h / 2);
    if (!inside) {
      // With the mouse outside the base picture, everything shifts by followDistance_ towards it,
      // measured from the picture's centre. A mouse straight to the right gives angle 0, so only X
      // grows.
      const double theta = std::atan2(mouseY - (Y + h / 2), mouseX - (X + w / 2));
      X = static_cast<int>(X + std::cos(theta) * followDistance_);
      Y = static_cast<int>(Y + std::sin(theta) * followDistance_);
    }
  }
  if (!partsLoaded_) return;
  const int32_t current = animationQueue_[0];
  const Animation* anim = current >= 0 && current < kAnimations ? &animations_[static_cast<size_t>(current)] : nullptr;
  const int mode = anim ? anim->mode : 0;
  // Mode 0 ignores the frames and draws the parts in slot order, later ones over earlier ones.
  if (mode == 0) {
    for (auto& part : parts_)
      if (part) part->DrawRotated(X, Y, partBlendMode_, partAlpha_, sx, sy, a);
    return;
  }
  if (mode != 1 && mode != 2) return;
  for (int i = 0; i < anim->frameCount; ++i) {
    const AnimationFrame& f = anim->frames[static_cast<size_t>(i)];
    if (f.start <= anim->time && anim->time <= f.end) {
      CSurface* part = Part(f.part);
      if (part) part->DrawRotated(X, Y, partBlendMode_, partAlpha_, sx, sy, a);
    }
  }
}
