#include "media_objects/sprite.h"

#include <cstdio>

#include "engine/path_util.h"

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
  for (auto& s : surfaces_) s.reset();
  kind_ = kSpriteNone;
  loaded_ = false;
  hitCount_ = 0;
}

bool CSprite::SetSurface(int slot, bool loop, bool rightHalfAlpha, bool useDataFolder, const std::string& name) {
  if (slot < 0 || slot >= kSurfaceSlots) return false;
  auto& s = surfaces_[static_cast<size_t>(slot)];
  s = std::make_unique<CSurface>();
  return s->Load(rightHalfAlpha, loop, useDataFolder, name);
}

// Loading chooses the kind from the name's extension:
//  - a picture or movie: surface slot 0 loads the name (the surface applies
//    the data folder, the lookup and the ".jpg" fallback); half size and one
//    hit rectangle (-w/3, -h/3, w/3, h/3) from the picture; true even when
//    the picture failed (the surface showed its message);
//  - a profile sprite (kind 2) or a skeleton (kind 3): refused with a line
//    on stderr until those sprites exist; false, and the sprite stays empty.
bool CSprite::Load(int motionOption, bool autoRestart, bool loop, bool rightHalfAlpha, bool useDataFolder,
                   const std::string& name) {
  (void)motionOption;
  Release();
  activeMotion_ = -1;
  autoRestart_ = autoRestart;
  const SpriteKind kind = SpriteKindForName(name);
  if (kind == kSpritePicture) {
    kind_ = kSpritePicture;
    SetSurface(0, loop, rightHalfAlpha, useDataFolder, name);
    loaded_ = true;
    const CSurface& s = *surfaces_[0];
    halfWidth_ = s.Width() / 2;
    halfHeight_ = s.Height() / 2;
    hitCount_ = 1;
    hitRects_[0] = {-s.Width() / 3, -s.Height() / 3, s.Width() / 3, s.Height() / 3};
    return true;
  }
  // Not bad data but a kind this build cannot show yet: one line on stderr
  // instead of a box that would stop the start-up once per material.
  std::fprintf(stderr, "zorbe: CSprite:\"%s\" %s sprites are not supported yet.\n", name.c_str(),
               kind == kSpriteSkeleton ? "Skeleton" : "Profile");
  return false;
}

void CSprite::Draw(int frame, int x, int y, float alpha, float scaleX, float scaleY, float angle,
                   EngineBlendMode blend) {
  (void)frame;
  if (!loaded_ || kind_ != kSpritePicture || !surfaces_[0]) return;
  CSurface& s = *surfaces_[0];
  const int sw = static_cast<int>(s.Width() * scaleX);
  const float sh = s.Height() * scaleY;
  SurfaceRect dest;
  if (drawCentred_) {
    dest.left = x - sw / 2;
    dest.top = y - static_cast<int>(sh) / 2;
  } else {
    dest.left = x;
    dest.top = y;
  }
  dest.right = dest.left + sw;
  dest.bottom = dest.top + static_cast<int>(sh);
  const SurfaceRect source{0, 0, s.Width(), s.Height()};
  if (angle == 0) {
    s.DrawRect(alpha, dest, &source, blend);
    return;
  }
  const float radians = angle * kDegreesToRadians;
  if (AxisCentre) {
    s.DrawRectRotated(x + static_cast<int>(halfWidth_ * scaleX), y + static_cast<int>(halfHeight_ * scaleY), source,
                      radians, halfWidth_, halfHeight_, scaleX, scaleY, alpha, blend);
  } else {
    // About the destination's centre. The turning point is a point of the
    // picture, so it is the picture's own centre: half the destination's
    // size would miss it whenever the sprite is scaled.
    const int cx = (dest.right - dest.left) / 2, cy = (dest.bottom - dest.top) / 2;
    s.DrawRectRotated(dest.left + cx, dest.top + cy, source, radians, s.Width() / 2, s.Height() / 2, scaleX, scaleY,
                      alpha, blend);
  }
}

void CSprite::DrawF(int frame, float x, float y, float alpha, float scaleX, float scaleY, float angle,
                    EngineBlendMode blend) {
  Draw(frame, static_cast<int>(x), static_cast<int>(y), alpha, scaleX, scaleY, angle, blend);
}

void CSprite::DrawInCamera(const SpriteCamera& camera, int frame, float x, float y, float z, float alpha, float scaleX,
                           float scaleY, float angle, EngineBlendMode blend) {
  (void)frame;
  (void)angle;
  if (!loaded_) return;
  const float depth = z - camera.z;
  if (!(depth > 0)) return;
  const float f = camera.focal / depth;
  const int sx = static_cast<int>((x - camera.x) * f + camera.centreX);
  const int sy = static_cast<int>((y - camera.y) * f + camera.centreY);
  if (kind_ != kSpritePicture || !surfaces_[0]) return;
  CSurface& s = *surfaces_[0];
  const int w = static_cast<int>(s.Width() * scaleX), h = static_cast<int>(s.Height() * scaleY);
  const SurfaceRect dest{sx - w / 2, sy - h / 2, sx - w / 2 + w, sy - h / 2 + h};
  s.DrawRect(alpha, dest, nullptr, blend);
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
CSpriteHandler::~CSpriteHandler() = default;

int CSpriteHandler::Acquire(int motionOption, bool autoRestart, bool useDataFolder, const std::string& name) {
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
    e.sprite->Load(motionOption, autoRestart, true, false, useDataFolder, name);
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
