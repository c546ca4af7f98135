#include "media_objects/sprite.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

#include "engine/default_settings.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/resource_lookup.h"
#include "engine/startup.h"
#include "engine/text_scan.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/graph_filter.h"
#include "media_objects/sprite_profile.h"
#include "media_objects/ssad_bake.h"

namespace {

constexpr float kDegreesToRadians = 0.017444444f;  // the engine takes pi as 3.14

}  // namespace

bool CSprite::AxisCentre = false;

SpriteKind SpriteKindForName(const std::string& name) {
  std::string ext = GetFileExtension(name);
  ToLowerSjis(ext);
  for (const char* picture : {"png", "gim", "mpg", "jpg", "avi", "ogv", "mp4"})
    if (ext == picture) return kSpritePicture;
  if (ext == "atlas") return kSpriteSkeleton;
  return kSpriteProfile;
}

CSprite::~CSprite() { Release(); }

void CSprite::Release() {
  for (auto& m : motions_) m.reset();
  for (auto& s : surfaces_) s.reset();
  skeleton_.reset();
  kind_ = kSpriteNone;
  loaded_ = false;
  hitCount_ = 0;
}

bool CSprite::SetSurface(int slot, const std::string& name, const PictureLoad& how) {
  if (slot < 0 || slot >= kSurfaceSlots) return false;
  auto& s = surfaces_[static_cast<size_t>(slot)];
  s = std::make_unique<CSurface>();
  return s->Load(name, how);
}

// Loading chooses the kind from the name's extension:
//  - a picture or movie: surface slot 0 loads the name (the surface applies
//    the data folder, the lookup and the ".jpg" fallback); half size and one
//    hit rectangle (-w/3, -h/3, w/3, h/3) from the picture; true even when
//    the picture failed (the surface showed its message);
//  - a profile sprite (kind 2): see LoadProfile;
//  - a skeleton (kind 3): see LoadSkeleton.
bool CSprite::Load(const std::string& name, const SpriteLoad& how) {
  Release();
  activeMotion_ = -1;
  autoRestart_ = how.autoRestart;
  const SpriteKind kind = SpriteKindForName(name);
  if (kind == kSpritePicture) {
    kind_ = kSpritePicture;
    SetSurface(0, name, how.Picture());
    loaded_ = true;
    const CSurface& s = *surfaces_[0];
    halfWidth_ = s.Width() / 2;
    halfHeight_ = s.Height() / 2;
    hitCount_ = 1;
    hitRects_[0] = {-s.Width() / 3, -s.Height() / 3, s.Width() / 3, s.Height() / 3};
    return true;
  }
  if (kind == kSpriteSkeleton) return LoadSkeleton(how.dataFolder, name);
  return LoadProfile(how.motionOption, how.dataFolder, name);
}

// The working name is lower-cased before this, so the size folders "\M\"
// and "\L\" are matched in lower case too (either separator).
std::string SmallSkeletonName(std::string name) {
  static const char* const kSizeFolders[][2] = {{"\\m\\", "\\s\\"}, {"\\l\\", "\\s\\"}, {"/m/", "/s/"}, {"/l/", "/s/"}};
  for (const auto& folder : kSizeFolders) ReplaceAll(name, folder[0], folder[1], LetterCase::Exact);
  return name;
}

// The working name (under the data folder when asked, lower-cased) names the
// atlas; in safe mode the small-size folder's skeleton ("s" for an "m" or
// "l" folder) is used. The name is looked up in the update, data and cache
// folders. Half width and height are the root bone's setup position. A
// skeleton that cannot be read leaves the sprite of kind 3 but not loaded:
// it draws nothing and its size is 0.
bool CSprite::LoadSkeleton(bool useDataFolder, const std::string& name) {
  kind_ = kSpriteSkeleton;
  skeleton_ = std::make_unique<CSkeletonSprite>();
  std::string working = useDataFolder ? DataPath + name : name;
  ToLowerSjis(working);
  if (TheMain && TheMain->SafeMode) working = SmallSkeletonName(working);
  const std::string resolved = CNetworkFileCache().ResolveImage(working);
  if (!skeleton_->Load(resolved, 1.0f)) return false;
  if (const skel::Bone* root = skeleton_->RootBone()) {
    halfWidth_ = static_cast<int32_t>(root->data->x);
    halfHeight_ = static_cast<int32_t>(root->data->y);
  }
  loaded_ = true;
  return true;
}

void CSprite::Draw(int frame, int x, int y, float alpha, float scaleX, float scaleY, float angle,
                   EngineBlendMode blend) {
  if (loaded_ && kind_ == kSpriteSkeleton) {
    // Placed, scaled and turned by the last Advance.
    skeleton_->Draw(alpha, blend);
    return;
  }
  if (loaded_ && kind_ == kSpriteProfile) {
    CSpriteMotion* motion = Motion(currentMotion_);
    if (!motion) return;
    motion->SetFrame(frame);
    DrawMotion(*motion, blend, static_cast<float>(x), static_cast<float>(y), alpha, scaleX, scaleY, angle, false);
    return;
  }
  if (const std::optional<PicturePlace> place = PlaceOfPicture(x, y, scaleX, scaleY, angle))
    DrawPicture(*place, alpha, blend);
}

namespace {

// A point in the camera's depth on the screen, and the factor the depth
// scales by; nothing at or behind the camera.
struct CameraPoint {
  int x, y;
  float factor;
};

std::optional<CameraPoint> ProjectInCamera(const SpriteCamera& camera, float x, float y, float z) {
  const float depth = z - camera.z + camera.offsetZ;
  if (!(depth > 0)) return std::nullopt;
  const float f = camera.focal / depth;
  return CameraPoint{static_cast<int>((x - camera.x + camera.offsetX) * f + camera.centreX),
                     static_cast<int>((y - camera.y + camera.offsetY) * f + camera.centreY), f};
}

}  // namespace

std::optional<PicturePlace> CSprite::PlaceOfPicture(int x, int y, float scaleX, float scaleY, float angle) const {
  if (!loaded_ || kind_ != kSpritePicture || !surfaces_[0]) return std::nullopt;
  const CSurface& s = *surfaces_[0];
  const int sw = static_cast<int>(s.Width() * scaleX);
  const float sh = s.Height() * scaleY;
  PicturePlace place;
  SurfaceRect& dest = place.dest;
  if (drawCentred_) {
    dest.left = x - sw / 2;
    dest.top = y - static_cast<int>(sh) / 2;
  } else {
    dest.left = x;
    dest.top = y;
  }
  dest.right = dest.left + sw;
  dest.bottom = dest.top + static_cast<int>(sh);
  if (angle == 0) return place;
  place.turned = true;
  place.radians = angle * kDegreesToRadians;
  place.scaleX = scaleX;
  place.scaleY = scaleY;
  if (AxisCentre) {
    place.pivotX = x + static_cast<int>(halfWidth_ * scaleX);
    place.pivotY = y + static_cast<int>(halfHeight_ * scaleY);
    place.centreX = halfWidth_;
    place.centreY = halfHeight_;
  } else {
    // About the destination's centre. The turning point is a point of the
    // picture, so it is the picture's own centre: half the destination's
    // size would miss it whenever the sprite is scaled.
    place.pivotX = dest.left + (dest.right - dest.left) / 2;
    place.pivotY = dest.top + (dest.bottom - dest.top) / 2;
    place.centreX = s.Width() / 2;
    place.centreY = s.Height() / 2;
  }
  return place;
}

std::optional<PicturePlace> CSprite::PlaceOfPictureInCamera(const SpriteCamera& camera, float x, float y, float z,
                                                            float scaleX, float scaleY) const {
  if (!loaded_ || kind_ != kSpritePicture || !surfaces_[0]) return std::nullopt;
  const std::optional<CameraPoint> p = ProjectInCamera(camera, x, y, z);
  if (!p) return std::nullopt;
  const CSurface& s = *surfaces_[0];
  const int w = static_cast<int>(s.Width() * scaleX), h = static_cast<int>(s.Height() * scaleY);
  PicturePlace place;
  place.dest = {p->x - w / 2, p->y - h / 2, p->x - w / 2 + w, p->y - h / 2 + h};
  return place;
}

void CSprite::DrawPicture(const PicturePlace& place, float alpha, EngineBlendMode blend) {
  CSurface& s = *surfaces_[0];
  const SurfaceRect source{0, 0, s.Width(), s.Height()};
  if (!place.turned) {
    s.DrawRect(alpha, place.dest, &source, blend);
    return;
  }
  s.DrawRectRotated(place.pivotX, place.pivotY, source, place.radians, place.centreX, place.centreY, place.scaleX,
                    place.scaleY, alpha, blend);
}

bool CSprite::OpaqueAt(const PicturePlace& place, int x, int y) {
  if (!loaded_ || kind_ != kSpritePicture || !surfaces_[0]) return false;
  CSurface& s = *surfaces_[0];
  const int64_t sw = s.Width(), sh = s.Height();
  if (sw <= 0 || sh <= 0) return false;
  int64_t col = 0, row = 0;
  if (place.turned) {
    // The dot and texel the draw gives it, by the renderer's own rule.
    const SurfaceRect whole{0, 0, s.Width(), s.Height()};
    int drawnCol = 0, drawnRow = 0;
    const int drawn = s.TexelOfRectRotated(place.pivotX, place.pivotY, whole, place.radians, place.centreX,
                                           place.centreY, place.scaleX, place.scaleY, x, y, &drawnCol, &drawnRow);
    if (drawn != 1) return false;
    col = drawnCol;
    row = drawnRow;
  } else {
    // As the stretched draw steps: destination dot o of a run of d dots
    // shows source dot o * 65536 / (d * 65536 / s), mirrored when the
    // rectangle's corners come swapped.
    const SurfaceRect& r = place.dest;
    const int64_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int64_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    if (x < left || x >= right || y < top || y >= bottom) return false;
    const int64_t dw = right - left, dh = bottom - top;
    const int64_t stepX = dw * 65536 / sw, stepY = dh * 65536 / sh;
    if (stepX == 0 || stepY == 0) return false;
    col = (x - left) * 65536 / stepX;
    row = (y - top) * 65536 / stepY;
    if (col >= sw || row >= sh) return false;
    if (r.left > r.right) col = sw - 1 - col;
    if (r.top > r.bottom) row = sh - 1 - row;
  }
  return s.SamplePoint(static_cast<int>(col), static_cast<int>(row)) != 0;
}

bool CSprite::DescribeDraw(DrawKey& key, int x, int y, float alpha, float scaleX, float scaleY, float angle,
                           EngineBlendMode blend) const {
  key.Add(loaded_);
  key.Add(kind_);
  if (loaded_ && (kind_ == kSpriteSkeleton || kind_ == kSpriteProfile)) return false;
  if (!loaded_ || kind_ != kSpritePicture || !surfaces_[0]) return true;
  key.Add(x);
  key.Add(y);
  key.AddFloat(alpha);
  key.AddFloat(scaleX);
  key.AddFloat(scaleY);
  key.AddFloat(angle);
  key.Add(blend);
  key.Add(drawCentred_);
  key.Add(AxisCentre);
  key.Add(halfWidth_);
  key.Add(halfHeight_);
  return surfaces_[0]->DescribePicture(key);
}

TaskDrawReach CSprite::ReachOfDraw(int x, int y, float alpha, float scaleX, float scaleY, float angle,
                                   EngineBlendMode blend) const {
  constexpr int kAnywhere = 1 << 30;
  TaskDrawReach reach;
  reach.bounds = {-kAnywhere, -kAnywhere, kAnywhere, kAnywhere};
  if (loaded_ && kind_ == kSpriteSkeleton && skeleton_) {
    // Its triangles as last posed (Draw places nothing anew).
    int left = 0, top = 0, right = 0, bottom = 0;
    reach.bounds =
        skeleton_->DrawBounds(&left, &top, &right, &bottom) ? TaskRect{left, top, right, bottom} : TaskRect{};
    return reach;
  }
  if (loaded_ && (kind_ == kSpriteSkeleton || kind_ == kSpriteProfile)) return reach;
  reach.onlyPaints = true;
  if (!loaded_ || kind_ != kSpritePicture || !surfaces_[0] || surfaces_[0]->Graph() == -1) {
    reach.bounds = {};
    return reach;
  }
  const CSurface& s = *surfaces_[0];
  reach.onlyPaints = !s.IsMovie();
  // A clear picture's draw is left out (CSurface::DrawsNothing).
  if (s.DrawsNothing(blend)) {
    reach.bounds = {};
    return reach;
  }
  if (angle == 0 && scaleX == 1.0f && scaleY == 1.0f) {
    // The destination of Draw above.
    const int left = drawCentred_ ? x - s.Width() / 2 : x;
    const int top = drawCentred_ ? y - s.Height() / 2 : y;
    reach.bounds = {left, top, left + s.Width(), top + s.Height()};
    // The draw's alpha as the blend takes it.
    if (blend == 0 && static_cast<int>(alpha * 255.0f) == 255 && s.IsOpaque()) reach.cover = reach.bounds;
    return reach;
  }
  // Stretched or turned: every dot lies within the farthest corner's
  // distance from the turning point (a stretch's is its centre), and a
  // margin takes the rounding of the edges.
  const float w = static_cast<float>(s.Width()), h = static_cast<float>(s.Height());
  const float sw = w * scaleX, sh = h * scaleY;
  float px = static_cast<float>(x) + (drawCentred_ ? 0.0f : sw / 2);
  float py = static_cast<float>(y) + (drawCentred_ ? 0.0f : sh / 2);
  float cx = w / 2, cy = h / 2;
  if (angle != 0 && AxisCentre) {
    px = static_cast<float>(x) + static_cast<float>(halfWidth_) * scaleX;
    py = static_cast<float>(y) + static_cast<float>(halfHeight_) * scaleY;
    cx = static_cast<float>(halfWidth_);
    cy = static_cast<float>(halfHeight_);
  }
  const float dx = std::max(std::fabs(cx), std::fabs(w - cx)) * std::fabs(scaleX);
  const float dy = std::max(std::fabs(cy), std::fabs(h - cy)) * std::fabs(scaleY);
  const float reachX = angle == 0 ? dx : std::hypot(dx, dy);
  const float reachY = angle == 0 ? dy : reachX;
  constexpr float kMargin = 3.0f, kFar = 1e9f;
  if (!(std::fabs(px) + reachX < kFar) || !(std::fabs(py) + reachY < kFar)) return reach;
  reach.bounds = {
      static_cast<int>(std::floor(px - reachX - kMargin)), static_cast<int>(std::floor(py - reachY - kMargin)),
      static_cast<int>(std::ceil(px + reachX + kMargin)), static_cast<int>(std::ceil(py + reachY + kMargin))};
  return reach;
}

void CSprite::DrawF(int frame, float x, float y, float alpha, float scaleX, float scaleY, float angle,
                    EngineBlendMode blend) {
  Draw(frame, static_cast<int>(x), static_cast<int>(y), alpha, scaleX, scaleY, angle, blend);
}

void CSprite::DrawInCamera(const SpriteCamera& camera, int frame, float x, float y, float z, float alpha, float scaleX,
                           float scaleY, float angle, EngineBlendMode blend) {
  if (!loaded_) return;
  if (kind_ == kSpriteProfile || kind_ == kSpriteSkeleton) {
    if (const std::optional<CameraPoint> p = ProjectInCamera(camera, x, y, z))
      DrawF(frame, static_cast<float>(p->x), static_cast<float>(p->y), alpha, scaleX * p->factor, scaleY * p->factor,
            angle, blend);
    return;
  }
  if (const std::optional<PicturePlace> place = PlaceOfPictureInCamera(camera, x, y, z, scaleX, scaleY))
    DrawPicture(*place, alpha, blend);
}

int CSprite::GetWidth() const {
  if (kind_ == kSpritePicture && surfaces_[0]) return surfaces_[0]->Width();
  if (kind_ == kSpriteSkeleton) return 2 * halfWidth_;
  return 1;
}

int CSprite::GetHeight() const {
  if (kind_ == kSpritePicture && surfaces_[0]) return surfaces_[0]->Height();
  if (kind_ == kSpriteSkeleton) return 2 * halfHeight_;
  return 1;
}

// ---------------------------------------------------------------------------
// Profile sprites.

namespace {

// Every ".\" taken out of a profile value.
std::string WithoutDotSeparator(std::string value) {
  for (size_t at = value.find(".\\"); at != std::string::npos; at = value.find(".\\", at)) value.erase(at, 2);
  return value;
}

int RoundHalfAway(double v) {
  const double r = std::round(v);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

}  // namespace

// The working name (under the data folder when asked, lower-cased) is read
// as a sprite profile. [Source] key 1..list_max (at most 29) names the
// pictures of surface slots 0..28 relative to the name's folder; [Motion]
// key 1..list_max (at most 99) the motion files of slots 0..98 relative to
// the profile's folder. Every exit frees the profile table. Pictures and
// motions that fail show their message and loading goes on; motion 0 is
// selected at the end.
bool CSprite::LoadProfile(int motionOption, bool useDataFolder, const std::string& name) {
  kind_ = kSpriteProfile;
  std::string working = useDataFolder ? DataPath + name : name;
  ToLowerSjis(working);
  // A missing profile is reported under the name asked for, not the last
  // place it was looked for.
  const std::string asked = working;
  // The update folder's copy first, then the data folder, then the cache.
  working = CNetworkFileCache().ResolveImage(working);
  const SpriteProfileScope freed;
  if (!SpriteProfileRead(working)) {
    ReportMissingFile(asked, FormatMessageText("CSprite:\"%s\" Profile ReadError.", DisplayPath(asked).c_str()));
    return false;
  }
  const int sources = SpriteProfileGetListMax("Source");
  if (sources > kSurfaceSlots - 1) {
    ShowErrorMessage("CSprite:\"%s\" Image SizeOver.", DisplayPath(name).c_str());
    return false;
  }
  // A sprite named by its full path finds its pictures beside it too.
  const std::string pictureFolder = GetDirectoryName(name);
  for (int i = 1; i <= sources; ++i) {
    const std::string path = pictureFolder + WithoutDotSeparator(SpriteProfileGetValue("Source", std::to_string(i)));
    if (!SetSurface(i - 1, path, {.loop = true, .dataFolder = useDataFolder}))
      ReportMissingFile(path, FormatMessageText("Sprite:\"%s\" Image ReadError.", DisplayPath(path).c_str()));
  }
  const int motions = SpriteProfileGetListMax("Motion");
  if (motions > kMotionSlots - 1) {
    ShowErrorMessage("CSprite:\"%s\" Motion SizeOver.", DisplayPath(name).c_str());
    return false;
  }
  const std::string motionFolder = GetDirectoryName(working);
  for (int i = 1; i <= motions; ++i) {
    const std::string path = motionFolder + WithoutDotSeparator(SpriteProfileGetValue("Motion", std::to_string(i)));
    if (!LoadMotion(i - 1, motionOption, path))
      ReportMissingFile(path, FormatMessageText("CSprite:\"%s\" Motion ReadError.", DisplayPath(path).c_str()));
    lastMotion_ = i - 1;
  }
  SelectMotion(0);
  loaded_ = true;
  return true;
}

bool CSprite::LoadMotion(int slot, int motionOption, const std::string& name) {
  if (slot < 0 || slot >= kMotionSlots) return false;
  auto& m = motions_[static_cast<size_t>(slot)];
  m = std::make_unique<CSpriteMotion>();
  return m->Load(static_cast<uint8_t>(motionOption), autoRestart_, name);
}

void CSprite::SelectMotion(int index) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kMotionSlots) || !motions_[static_cast<size_t>(index)])
    return;
  currentMotion_ = index;
  if (!autoRestart_) return;
  if (index != activeMotion_) {
    if (CSpriteMotion* active = Motion(activeMotion_)) active->Stop();
    motions_[static_cast<size_t>(index)]->Start();
  }
  activeMotion_ = index;
}

void CSprite::Advance(int frame, float x, float y, float scaleX, float scaleY, float angle) {
  if (loaded_ && kind_ == kSpriteSkeleton) {
    StepSkeleton(x, y, scaleX, scaleY, angle, 1.0f);
    return;
  }
  if (!loaded_ || kind_ != kSpriteProfile) return;
  CSpriteMotion* motion = Motion(currentMotion_);
  if (!motion) return;
  motion->SetFrame(frame);
  if (motion->PlayData()) DrawMotion(*motion, 0, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f, true);
}

void CSprite::AdvanceManual(int frame, float x, float y, float scaleX, float scaleY, float angle) {
  (void)frame;
  if (loaded_ && kind_ == kSpriteSkeleton) {
    StepSkeleton(x, y, scaleX, scaleY, angle, 10.0f);
    return;
  }
  Advance(1, x, y, scaleX, scaleY, angle);
}

void CSprite::StepSkeleton(float x, float y, float scaleX, float scaleY, float angle, float step) {
  skeleton_->x = static_cast<int32_t>(x);
  skeleton_->y = static_cast<int32_t>(y);
  skeleton_->scaleX = scaleX;
  skeleton_->scaleY = scaleY;
  skeleton_->angle = angle;
  skeleton_->Update(step);
}

bool CSprite::SetSkin(const std::string& name) {
  if (kind_ != kSpriteSkeleton || !skeleton_) return false;
  return skeleton_->SetSkin(name);
}

void CSprite::PasteSurface(const CSurface& surface, int x, int y) {
  constexpr int kMultiply = 2;
  if (kind_ == kSpriteSkeleton) {
    CSurface* page = skeleton_ ? skeleton_->PastePage() : nullptr;
    if (!page || !page->IsLoaded() || !surface.IsLoaded()) return;
    const int px = skeleton_->PasteOriginX() - x, py = skeleton_->PasteOriginY() - y;
    const int graph = page->Graph();
    DaDor::GraphFx_BlendRect(graph, surface.Graph(), graph, px, py, px + surface.Width(), py + surface.Height(), 0, 0,
                             px, py, 255, kMultiply);
    return;
  }
  if (kind_ != kSpritePicture || !surfaces_[0] || !surfaces_[0]->IsLoaded() || !surface.IsLoaded()) return;
  const int graph = surfaces_[0]->Graph();
  surfaces_[0]->MarkChanged();
  DaDor::GraphFx_BlendRect(graph, surface.Graph(), graph, x, y, x + surface.Width(), y + surface.Height(), 0, 0, x, y,
                           255, kMultiply);
}

// One frame of a motion: the root places and fades the whole; the parts
// follow in draw order. A motion that holds no baked data is evaluated at
// the frame for this draw.
void CSprite::DrawMotion(CSpriteMotion& motion, EngineBlendMode blend, float x, float y, float alpha, float scaleX,
                         float scaleY, float angle, bool advanceOnly) {
  hitCount_ = 0;
  const SsadMotion* data = motion.PlayData();
  if (!data || !surfaces_[0] || motion.CurrentFrame() < 0 || data->parts.empty()) return;
  const int f = std::min(motion.CurrentFrame() / motion.FrameStep(), static_cast<int>(data->lastFrame));
  std::unique_ptr<SsadMotion> onTheSpot;
  int fi = f;
  if (!SsadIsBaked(*data)) {
    onTheSpot = SsadBakeFrame(*data, f);
    if (!onTheSpot) return;
    data = onTheSpot.get();
    fi = 0;
  }
  const std::vector<int32_t> order = motion.DrawOrder(f);
  const int count = static_cast<int>(data->parts.size());
  if (static_cast<int>(order.size()) < count) return;
  const int scale = std::max(1, data->valueScale);
  const size_t i = static_cast<size_t>(fi);

  const SsadPart& root = data->parts[0];
  const auto value = [i](const SsadPart& p, int t, int32_t fallback) {
    const auto& keys = p.values[static_cast<size_t>(t)].keys;
    return i < keys.size() ? keys[i].value : fallback;
  };
  const auto flag = [i](const SsadPart& p, int t) {
    const auto& keys = p.flags[static_cast<size_t>(t)].keys;
    return i < keys.size() && keys[i].value != 0;
  };
  // One divisor for every fixed-point value: the motion's value scale.
  // Whole units: the fraction below the scale is dropped.
  const int32_t wholeX = value(root, kPosX, 0) / scale;
  const int32_t wholeY = value(root, kPosY, 0) / scale;
  const float rootX = static_cast<float>(wholeX);
  const float rootY = static_cast<float>(wholeY);
  if (flag(root, kHide)) return;
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  alpha = std::clamp(alpha * static_cast<float>(value(root, kTrans, scale)) / static_cast<float>(scale), 0.0f, 1.0f);
  if (alpha <= 0) return;

  for (int pos = 1; pos < count; ++pos) {
    const int index = order[static_cast<size_t>(pos)];
    if (index < 1 || index >= count) continue;
    const SsadPart& part = data->parts[static_cast<size_t>(index)];
    if (flag(part, kHide)) continue;
    CSurface* picture = Surface(part.pictureIndex);  // null for an index outside the 30 slots
    if (!picture) continue;
    DrawMotionPart(part, advanceOnly ? nullptr : picture, scale, fi, rootX, rootY, blend, x, y, alpha, scaleX, scaleY,
                   angle);
    if (advanceOnly && i < part.userData.keys.size()) {
      const SsadUserKey& key = part.userData.keys[i];
      if (key.frame >= 0 && key.number == 1)
        if (CSpriteMotion* current = Motion(currentMotion_)) current->loopStart = current->CurrentFrame();
    }
  }
}

void CSprite::DrawMotionPart(const SsadPart& part, CSurface* picture, int valueScale, int f, float rootX, float rootY,
                             EngineBlendMode blend, float x, float y, float alpha, float scaleX, float scaleY,
                             float angle) {
  const size_t i = static_cast<size_t>(f);
  const auto has = [i](const auto& track) { return i < track.keys.size(); };
  const auto& v = part.values;
  const float s = static_cast<float>(valueScale);
  float px = rootX, py = rootY;
  if (has(v[kPosX])) px += static_cast<float>(v[kPosX].keys[i].value) / s;
  if (has(v[kPosY])) py += static_cast<float>(v[kPosY].keys[i].value) / s;
  if (has(v[kAngle])) angle += static_cast<float>(v[kAngle].keys[i].value) / s;
  const float tx = has(v[kScaleX]) ? static_cast<float>(v[kScaleX].keys[i].value) / s * scaleX : scaleX;
  const float ty = has(v[kScaleY]) ? static_cast<float>(v[kScaleY].keys[i].value) / s * scaleY : scaleY;
  if (tx == 0 || ty == 0) return;
  if (has(v[kTrans])) alpha = std::min(1.0f, alpha * static_cast<float>(v[kTrans].keys[i].value) / s);
  if (alpha <= 0) return;
  const auto flag = [&](int t) {
    const auto& track = part.flags[static_cast<size_t>(t)];
    return has(track) && track.keys[i].value != 0;
  };
  if (flag(kHide)) return;
  const bool flipH = flag(kFlipH), flipV = flag(kFlipV);
  int32_t corners[8] = {};
  if (has(part.vertices))
    std::copy(std::begin(part.vertices.keys[i].offsets), std::end(part.vertices.keys[i].offsets), corners);
  const bool deformed = std::any_of(std::begin(corners), std::end(corners), [](int32_t c) { return c != 0; });

  const auto whole = [&](int t) {
    return has(v[static_cast<size_t>(t)]) ? v[static_cast<size_t>(t)].keys[i].value / valueScale : 0;
  };
  SurfaceRect src;
  src.left = part.area[0] + whole(kImgX);
  src.top = part.area[1] + whole(kImgY);
  src.right = part.area[2] + whole(kImgW) + whole(kImgX);
  src.bottom = part.area[3] + whole(kImgH) + whole(kImgY);
  const int ox = part.originX + whole(kOrfX), oy = part.originY + whole(kOrfY);

  SurfaceRect dst;
  dst.left = RoundHalfAway((px - static_cast<float>(ox)) * scaleX + x);
  dst.top = RoundHalfAway((py - static_cast<float>(oy)) * scaleY + y);
  dst.right = dst.left + (src.right - src.left);
  dst.bottom = dst.top + (src.bottom - src.top);
  if (tx != 1 || ty != 1) {
    const int shiftX = RoundHalfAway(ox * scaleX), shiftY = RoundHalfAway(oy * scaleY);
    dst.left += shiftX;
    dst.right += shiftX;
    dst.top += shiftY;
    dst.bottom += shiftY;
    dst.right = RoundHalfAway(dst.left + static_cast<double>(dst.right - dst.left) * tx);
    dst.bottom = RoundHalfAway(dst.top + static_cast<double>(dst.bottom - dst.top) * ty);
    const int backX = RoundHalfAway(ox * tx), backY = RoundHalfAway(oy * ty);
    dst.left -= backX;
    dst.right -= backX;
    dst.top -= backY;
    dst.bottom -= backY;
    if (dst.left > dst.right) std::swap(dst.left, dst.right);
    if (dst.top > dst.bottom) std::swap(dst.top, dst.bottom);
  }

  EngineBlendMode mode = 0;
  if (blend == 1 || blend == 2)
    mode = blend;
  else if (blend == 0)
    mode = part.blendType == 1 ? 7 : part.blendType == 2 ? 1 : part.blendType == 3 ? 2 : 0;

  // Hit areas fill the sprite's ten rectangles; any further ones are left out.
  if (part.type == 3) {
    if (hitCount_ < kMaxHitRects) {
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      hitRects_[static_cast<size_t>(hitCount_++)] = {dst.left - ix, dst.top - iy, dst.right - ix, dst.bottom - iy};
    }
    return;
  }
  if (part.type != 0 || !picture) return;
  if (flipH || tx < 0) std::swap(dst.left, dst.right);
  if (flipV || ty < 0) std::swap(dst.top, dst.bottom);
  if (deformed) {
    SetBlendModeCached(mode, static_cast<int>(alpha * 255.0f));
    DaDor::Draw2D_GraphRectQuad(dst.left + corners[0], dst.top + corners[1], dst.right + corners[2],
                                dst.top + corners[3], dst.right + corners[4], dst.bottom + corners[5],
                                dst.left + corners[6], dst.bottom + corners[7], src.left, src.top, src.right - src.left,
                                src.bottom - src.top, picture->Graph(), 1);
  } else if (angle != 0) {
    picture->DrawRectRotated(dst.left + static_cast<int>(ox * std::fabs(tx)),
                             dst.top + static_cast<int>(oy * std::fabs(ty)), src, -angle, ox, oy, tx, ty, alpha, mode);
  } else {
    picture->DrawRect(alpha, dst, &src, mode);
  }
}

// ---------------------------------------------------------------------------
CSpriteHandler::~CSpriteHandler() = default;

int CSpriteHandler::Acquire(const std::string& name, const SpriteLoad& how) {
  for (int i = 0; i < kEntries; ++i) {
    Entry& e = entries_[static_cast<size_t>(i)];
    if (e.sprite && e.name == name) {
      ++e.refCount;
      return i;
    }
  }
  for (int i = 0; i < kEntries; ++i) {
    Entry& e = entries_[static_cast<size_t>(i)];
    if (e.sprite) continue;
    e.sprite = std::make_unique<CSprite>();
    e.sprite->Load(name, how);
    if (centreNewSprites) e.sprite->SetDrawCentred(true);
    e.name = name;
    e.refCount = 1;
    return i;
  }
  return -1;
}

void CSpriteHandler::Release(const CSprite* sprite) {
  if (!sprite) return;
  for (Entry& e : entries_) {
    if (e.sprite.get() != sprite) continue;
    if (--e.refCount <= 0) {
      e.sprite.reset();
      e.name.clear();
      e.refCount = 0;
    }
    return;
  }
}

CSprite* CSpriteHandler::Get(int index) const {
  return index >= 0 && index < kEntries ? entries_[static_cast<size_t>(index)].sprite.get() : nullptr;
}

int CSpriteHandler::RefCount(int index) const {
  return index >= 0 && index < kEntries ? entries_[static_cast<size_t>(index)].refCount : 0;
}

const std::string& CSpriteHandler::Name(int index) const {
  static const std::string kEmpty;
  return index >= 0 && index < kEntries ? entries_[static_cast<size_t>(index)].name : kEmpty;
}
