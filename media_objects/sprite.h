// CSprite: the drawable object every presentation class holds. Its kind
// follows the file name: a picture or movie (kind 1, one CSurface), a
// profile sprite of pictures and motions (kind 2) or a skeleton (kind 3).
// Callers draw every kind through the same operations. A profile sprite
// names its pictures ([Source]) and SSAD motions ([Motion]) in a sprite
// profile and draws the current motion part by part in draw order. Skeleton
// sprites are not built yet: loading one is refused (a line on stderr) and
// the sprite stays empty (it draws nothing).
//
// CSpriteHandler: the reference-counted cache of 400 sprites by file name
// through which windows, buttons and screens share their sprites.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/blend_cache.h"
#include "engine/task.h"
#include "media_objects/skeleton_sprite.h"
#include "media_objects/sprite_motion.h"
#include "media_objects/surface.h"

struct SsadPart;

enum SpriteKind : int32_t {
  kSpriteNone = 0,
  kSpritePicture = 1,   // a picture or a movie: one surface
  kSpriteProfile = 2,   // pictures animated by motion files
  kSpriteSkeleton = 3,  // a skeletal animation
};

// The kind a file name loads as, from its extension (any case): "png",
// "gim", "mpg", "jpg", "avi", "ogv", "mp4" are pictures, "atlas" a skeleton,
// anything else a profile.
SpriteKind SpriteKindForName(const std::string& name);

// The skeleton of the small-size folder that safe mode uses instead: every
// "m" or "l" folder of the (lower-case) name becomes "s".
std::string SmallSkeletonName(std::string name);

// The camera a sprite is drawn through: position, projection centre and
// focal distance.
struct SpriteCamera {
  float x = 0, y = 0, z = 0;
  float offsetX = 0, offsetY = 0, offsetZ = 0;  // added to the position (camera shakes and tracks)
  int32_t centreX = 0, centreY = 0;
  float focal = 1024.0f;
};

// Where a picture sprite's picture lands on the screen: the rectangle an
// unturned picture is stretched into (a right edge left of the left one, or
// a bottom above the top, mirrors it), or, for a turned picture, the screen
// point it turns about, the picture's own point that lies there, its scale
// and its angle in radians. Drawing a picture and asking which of its dots
// lies under a screen dot both go through it, so the two always agree.
struct PicturePlace {
  SurfaceRect dest{};
  bool turned = false;
  int32_t pivotX = 0, pivotY = 0;
  int32_t centreX = 0, centreY = 0;
  float scaleX = 1, scaleY = 1, radians = 0;
};

// How a sprite is loaded: the bake option of its motions, whether selecting
// a motion starts it again, and how its pictures are read.
struct SpriteLoad {
  int motionOption = 0;
  bool autoRestart = false;
  bool loop = false;
  bool rightHalfAlpha = false;
  bool dataFolder = true;
  PictureLoad Picture() const { return {loop, rightHalfAlpha, dataFolder}; }
};

class CSprite {
 public:
  static constexpr int kSurfaceSlots = 30;
  static constexpr int kMaxHitRects = 10;
  static constexpr int kMotionSlots = 100;

  CSprite() = default;
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Loads the sprite of `name` (see sprite.cpp). A picture sprite is true
  // even when its picture failed (the surface showed its message).
  bool Load(const std::string& name, const SpriteLoad& how = {});
  // Deletes the motions and the surfaces; kind 0.
  void Release();
  // A new surface in slot 0..29 loaded with the name; false for a bad slot.
  bool SetSurface(int slot, const std::string& name, const PictureLoad& how = {});

  // A new motion in slot 0..99 loaded from the file (the sprite's
  // auto-restart flag, motionOption the bake option); false for a bad slot
  // or a refused file.
  bool LoadMotion(int slot, int motionOption, const std::string& name);
  // Makes a filled slot 0..99 the current motion (others are ignored); with
  // auto-restart the previously started motion is stopped and this one
  // started.
  void SelectMotion(int index);
  // Steps a profile sprite's current motion to `frame` without drawing: its
  // user-data keys still set the loop start.
  void Advance(int frame, float x, float y, float scaleX, float scaleY, float angle);
  // As Advance at motion frame 1, for screens that run outside the frame loop.
  void AdvanceManual(int frame, float x, float y, float scaleX, float scaleY, float angle);
  // A skeleton sprite's skin (CSkeletonSprite::SetSkin); other kinds: false.
  bool SetSkin(const std::string& name);
  // Multiplies the surface's picture into the sprite's own picture at
  // (x, y): kind 1 its picture; kind 3 the atlas page under the last hit
  // test, at the hit's page position less (x, y); other kinds: nothing.
  void PasteSurface(const CSurface& surface, int x, int y);
  CSpriteMotion* Motion(int slot) const {
    return slot >= 0 && slot < kMotionSlots ? motions_[static_cast<size_t>(slot)].get() : nullptr;
  }
  int CurrentMotionIndex() const { return currentMotion_; }
  int LastMotionIndex() const { return lastMotion_; }

  // Draws the sprite at frame `frame`: a picture scaled from (x, y) (its
  // top-left, or its centre when draw-centred is set), turned by angle
  // degrees; alpha 0..1.
  void Draw(int frame, int x, int y, float alpha, float scaleX, float scaleY, float angle, EngineBlendMode blend);
  void DrawF(int frame, float x, float y, float alpha, float scaleX, float scaleY, float angle, EngineBlendMode blend);
  // Adds to a frame's description what Draw with these values would show;
  // false when the sprite cannot say (profile sprites and skeletons, whose
  // motions step as they are drawn, and pictures that are not still).
  bool DescribeDraw(DrawKey& key, int x, int y, float alpha, float scaleX, float scaleY, float angle,
                    EngineBlendMode blend) const;
  // What Draw with these values does to the draw target (Task::ReachOfDraw):
  // a picture changes only the dots of its drawn rectangle (turned and
  // scaled ones bounded about their turning point), paints opaque those of
  // an opaque still picture drawn unscaled, unturned and plainly at full
  // alpha, and has no other effect unless it is a movie (a draw steps the
  // movie). Profile sprites and skeletons may paint anywhere and change
  // their own state as they draw; an empty sprite draws nothing, and so
  // does a clear picture under a blend it changes nothing by
  // (CSurface::DrawsNothing).
  TaskDrawReach ReachOfDraw(int x, int y, float alpha, float scaleX, float scaleY, float angle,
                            EngineBlendMode blend) const;
  // Where Draw with these values puts the picture of a loaded picture sprite
  // (nothing for other kinds and a picture that is missing).
  std::optional<PicturePlace> PlaceOfPicture(int x, int y, float scaleX, float scaleY, float angle) const;
  // The same for DrawInCamera (nothing at or behind the camera either).
  std::optional<PicturePlace> PlaceOfPictureInCamera(const SpriteCamera& camera, float x, float y, float z,
                                                     float scaleX, float scaleY) const;
  // Whether the picture's dot that a draw at `place` puts on screen dot
  // (x, y) has any opacity in the picture file (false off the picture).
  // Unturned pictures are sampled as the stretched draw samples them; a
  // turned one at the dot's centre turned back.
  bool OpaqueAt(const PicturePlace& place, int x, int y);
  // Drawn through the camera: the depth z - camera z scales the position;
  // nothing at or behind the camera.
  void DrawInCamera(const SpriteCamera& camera, int frame, float x, float y, float z, float alpha, float scaleX,
                    float scaleY, float angle, EngineBlendMode blend);

  // The picture's size (kind 1), twice the half size (kind 3), else 1.
  int GetWidth() const;
  int GetHeight() const;

  SpriteKind Kind() const { return kind_; }
  bool IsLoaded() const { return loaded_; }
  bool DrawCentred() const { return drawCentred_; }
  void SetDrawCentred(bool on) { drawCentred_ = on; }
  int HalfWidth() const { return halfWidth_; }
  int HalfHeight() const { return halfHeight_; }
  CSurface* Surface(int slot) const {
    return slot >= 0 && slot < kSurfaceSlots ? surfaces_[static_cast<size_t>(slot)].get() : nullptr;
  }
  // The skeleton of kind 3 (null for other kinds).
  CSkeletonSprite* Skeleton() const { return skeleton_.get(); }
  int HitRectCount() const { return hitCount_; }
  const SurfaceRect& HitRect(int i) const { return hitRects_[static_cast<size_t>(i)]; }

  // The system settings' axis-centre option: rotated pictures turn about
  // their own centre instead of the destination rectangle's.
  static bool AxisCentre;

 private:
  bool LoadProfile(int motionOption, bool useDataFolder, const std::string& name);
  bool LoadSkeleton(bool useDataFolder, const std::string& name);
  void StepSkeleton(float x, float y, float scaleX, float scaleY, float angle, float step);
  void DrawPicture(const PicturePlace& place, float alpha, EngineBlendMode blend);
  void DrawMotion(CSpriteMotion& motion, EngineBlendMode blend, float x, float y, float alpha, float scaleX,
                  float scaleY, float angle, bool advanceOnly);
  void DrawMotionPart(const SsadPart& part, CSurface* picture, int valueScale, int f, float rootX, float rootY,
                      EngineBlendMode blend, float x, float y, float alpha, float scaleX, float scaleY, float angle);

  SpriteKind kind_ = kSpriteNone;
  int32_t halfWidth_ = 0, halfHeight_ = 0;
  std::array<std::unique_ptr<CSpriteMotion>, kMotionSlots> motions_;
  int32_t currentMotion_ = 0;
  int32_t activeMotion_ = -1;
  int32_t lastMotion_ = -1;
  bool drawCentred_ = false;
  std::array<std::unique_ptr<CSurface>, kSurfaceSlots> surfaces_;
  std::unique_ptr<CSkeletonSprite> skeleton_;
  bool loaded_ = false;
  bool autoRestart_ = false;
  int32_t hitCount_ = 0;
  std::array<SurfaceRect, kMaxHitRects> hitRects_{};
};

class CSpriteHandler {
 public:
  static constexpr int kEntries = 400;

  CSpriteHandler() = default;
  // Deletes every cached sprite whatever its count.
  virtual ~CSpriteHandler();
  CSpriteHandler(const CSpriteHandler&) = delete;
  CSpriteHandler& operator=(const CSpriteHandler&) = delete;

  // The entry of the sprite for `name` (exact bytes): an entry already
  // holding it gains a reference; otherwise the first free entry gets a new
  // sprite loaded from the name as `how` says (kept also when the load
  // failed, so later requests share it). -1 when all 400 entries are in use.
  int Acquire(const std::string& name, const SpriteLoad& how = {});
  // Drops one reference of the entry holding `sprite`; the last frees it.
  void Release(const CSprite* sprite);
  // The sprite of an entry (null for a free entry or a bad index).
  CSprite* Get(int index) const;
  int RefCount(int index) const;
  const std::string& Name(int index) const;

  bool centreNewSprites = false;

 private:
  struct Entry {
    std::unique_ptr<CSprite> sprite;
    std::string name;
    int32_t refCount = 0;
  };
  std::array<Entry, kEntries> entries_;
};

// A table of 100 (number, name) entries the main object keeps; nothing reads
// or writes its entries.
struct CLayerHandler {
  struct Entry {
    int32_t number = 0;
    std::string name;
  };
  std::array<Entry, 100> entries;
  virtual ~CLayerHandler() = default;
};
