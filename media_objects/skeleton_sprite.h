// CSkeletonSprite: a skeletal animation on the screen. It loads an atlas and
// the skeleton file beside it (same name, ".json"), owns the posed skeleton
// and its animation state, steps and poses them once per frame and draws the
// region and mesh attachments as textured triangles, batched by blend mode
// and atlas page, through the library's vertex lists. A sprite of kind 3
// (media_objects/sprite.h) holds one; layers and the download screens choose
// its animations and skins by name.
//
// A skeleton file that cannot be read or parsed shows the reader's error and
// leaves the sprite unloaded: it then neither steps nor draws. A skeleton
// without a bone named "root" is placed through its first bone; animation
// names the skeleton does not hold are ignored.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/blend_cache.h"
#include "lib/graphics/draw2d.h"
#include "media_objects/skeleton/animation_state.h"
#include "media_objects/skeleton/atlas.h"
#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton/skeleton_triangles.h"

class CSurface;

class CSkeletonSprite {
 public:
  static constexpr int kVerticesPerSlot = 800;

  CSkeletonSprite();
  virtual ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  float speed = 1.0f;  // multiplies every step (the layer's play speed)
  int32_t x = 500, y = 500;
  float scaleX = 1.0f, scaleY = 1.0f;  // negative values flip
  float angle = 0;                     // degrees
  float timeScale = 0.01f;             // seconds of animation per unit of step
  std::string currentName, previousName, olderName;

  // Loads the atlas at `atlasPath` and the skeleton file of the same name
  // ending in ".json" (any case of ".atlas"), builds the instance in its
  // setup pose and shows the skin "normal" when there is one. False (and
  // unloaded) when the skeleton cannot be read.
  bool Load(const std::string& atlasPath, float scale);
  // Replaces the atlas; false (after the message box) when it cannot be read.
  bool LoadAtlas(const std::string& path);
  // Reads the skeleton file over the loaded atlas; false without an atlas,
  // and after the reader's message when the file is unreadable or malformed.
  bool LoadSkeleton(const std::string& path, float scale);
  // Frees everything; the sprite is unloaded.
  void Release();

  // Starts the named animation on the track unless it is the current name.
  // The names shift (older, previous, current) and a 0.4 s mix from the
  // previous animation is set.
  void SetAnimation(const std::string& name, int track, Repeat repeat);
  // Queues the named animation after the track's current one (the names
  // shift even for the current name).
  void AddAnimation(const std::string& name, int track, Repeat repeat, float delay);
  // The mix from the previous and from the older animation to the current one.
  void SetMix(float duration);
  // Shows the named skin; false when the skeleton has none of that name.
  bool SetSkin(const std::string& name);

  // Places, steps (speed × step; the state by timeScale × step × speed
  // seconds) and poses the skeleton.
  void Update(float step);
  // Draws the skeleton as last posed, in its own coordinates.
  void Draw(float alpha, EngineBlendMode blend);
  // The dots Draw would change as the skeleton is posed now: the box of its
  // triangles' corners, a dot wider on every side (false, and nothing, when
  // it draws no triangle).
  bool DrawBounds(int* left, int* top, int* right, int* bottom) const;
  // True when (x, y) lies strictly inside a drawn triangle (back to front);
  // the first hit remembers its atlas page and paste origin.
  bool HitTest(int x, int y);

  bool IsLoaded() const { return skeleton_ != nullptr; }
  skel::Skeleton* Skeleton() const { return skeleton_.get(); }
  skel::AnimationState* State() const { return state_.get(); }
  const skel::SkeletonData* Data() const { return data_.get(); }
  skel::Bone* RootBone() const { return root_; }
  const std::string& SkinName() const { return skinName_; }
  // The atlas page picture under the last hit (null before one) and the
  // page position of that hit.
  CSurface* PastePage() const { return pastePage_; }
  int PasteOriginX() const { return pasteX_; }
  int PasteOriginY() const { return pasteY_; }

  // One vertex-list call of the last Draw: its engine blend and vertex count.
  struct DrawnBatch {
    int blend;
    int vertices;
  };
  const std::vector<DrawnBatch>& LastDraw() const { return lastDraw_; }

 private:
  void CreateInstance();

  std::unique_ptr<skel::Atlas> atlas_;
  std::unique_ptr<skel::SkeletonData> data_;
  std::unique_ptr<skel::AnimationStateData> mix_;  // the state's mix table; only this owns it
  std::unique_ptr<skel::Skeleton> skeleton_;
  std::unique_ptr<skel::AnimationState> state_;
  std::unique_ptr<skel::SkeletonBounds> bounds_;
  skel::Bone* root_ = nullptr;
  skel::BoneData* rootData_ = nullptr;
  size_t capacity_ = 0;  // vertices per draw call: kVerticesPerSlot × slots
  std::vector<skel::SkeletonBatch> batches_;
  mutable std::vector<skel::SkeletonBatch> boundsBatches_;  // DrawBounds's scratch
  std::vector<DaDor::ScreenVertex> vertices_;               // one draw call's vertices
  std::vector<DrawnBatch> lastDraw_;
  CSurface* pastePage_ = nullptr;
  int32_t pasteX_ = 0, pasteY_ = 0;
  std::string skinName_;
};

// The atlas page loader of skeleton sprites: each page picture becomes a
// CSurface (the name as given, not under the data folder).
std::unique_ptr<skel::AtlasPageTexture> LoadSkeletonPageSurface(const std::string& path);
// The surface behind an atlas page made by LoadSkeletonPageSurface; null for
// any other page.
CSurface* SkeletonPageSurface(const skel::AtlasImage* page);
