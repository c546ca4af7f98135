// The scene's small effect tasks:
//  - CNormalEffect: one motion of a sprite played once at a place, scale
//    and opacity; deletes itself when the motion has passed its end.
//  - CAdvEffectGhostLine: the fading red line the glass leaves each frame.
//  - CAdvEffectSynesthesiaGlass: the glass mode's tint drifting toward its
//    target colour with a scan line, mirrored into the game-state block.
//  - CStarEffect2 / CSmallFlashEffect: a drifting sparkle that turns and
//    fades (25 and 20 updates), drawn normally or additively.
//  - CGetMedal: the MEDAL banner; it marks the medal won in the global flags,
//    drops in with the medal turning, plays its jingle, throws sparkles and
//    fades after 240 frames. A refused banner is never made: Create gives
//    null instead.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/sound_objects.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "script/presentation_interfaces.h"

class CNormalEffect : public Task {
 public:
  static constexpr int kTaskKey = 20;
  static constexpr float kPriority = 4500.0f;
  // Without a motion a picture effect lasts this many updates.
  static constexpr int kPictureFrames = 30;

  CNormalEffect(CSprite* sprite, int motion, float x, float y, float alpha, float scaleX, float scaleY);
  ~CNormalEffect() override;

  void Update() override;
  void Draw() override;
  int Frame() const { return frame_; }
  int Motion() const { return motion_; }
  const CSprite* Sprite() const { return sprite_; }

 private:
  CSprite* sprite_;
  bool ownsSprite_ = false;
  int32_t frame_ = 0;
  float x_, y_, scaleX_, scaleY_, alpha_;
  int32_t motion_;
};

class CAdvEffectGhostLine : public Task {
 public:
  static constexpr int kTaskKey = 63;
  CAdvEffectGhostLine(float x1, float y1, float x2, float y2, uint32_t colour, int blend, float alpha);
  void Update() override;
  void Draw() override;
  float Alpha() const { return alpha_; }
  float Y1() const { return y1_; }

 private:
  float x1_, y1_, x2_, y2_;
  int32_t blend_;
  float alpha_;
  uint32_t colour_;
};

class CAdvEffectSynesthesiaGlass : public AdvGlass {
 public:
  static constexpr int kTaskKey = 63;
  static constexpr float kPriority = 3180.0f;

  explicit CAdvEffectSynesthesiaGlass(GameStateBlock& block);
  ~CAdvEffectSynesthesiaGlass() override;

  void SetColor(int red, int green, int blue) override;
  void SetAlpha(float alpha) override { alpha_ = alpha; }
  void StoreState() override;
  void Detach() override { block_ = nullptr; }
  void Update() override;
  void Draw() override;

  int ScanY() const { return scanY_; }
  int CurrentRed() const { return current_[0]; }
  int CurrentGreen() const { return current_[1]; }
  int CurrentBlue() const { return current_[2]; }
  float Alpha() const { return alpha_; }
  // The game screen height the scan wraps at (tests may set their own).
  static int ScreenHeight();

 private:
  GameStateBlock* block_;
  CSurface work_;
  int32_t scanY_ = 0;
  int32_t current_[3] = {0, 0, 0};
  int32_t target_[3] = {160, 44, 55};
  int32_t frame_ = 0;
  float alpha_ = 1.0f;
};

class CStarEffect2 : public Task {
 public:
  static constexpr int kTaskKey = 20;
  static constexpr float kPriority = 11000.0f;
  CStarEffect2(CSprite* sprite, float x, float y, float vx, float vy, float scaleX, float scaleY);
  void Update() override;
  void Draw() override;
  float X() const { return x_; }
  float Y() const { return y_; }
  float Alpha() const { return alpha_; }

 protected:
  CSprite* sprite_;
  int32_t frame_ = 0;
  float x_, y_, vx_, vy_;
  int32_t motion_ = 0;
  float alpha_ = 1.0f;
  float angle_ = 0.0f;
  float scaleX_, scaleY_;
};

class CSmallFlashEffect : public CStarEffect2 {
 public:
  using CStarEffect2::CStarEffect2;
  void Update() override;
  void Draw() override;
};

class CGetMedal : public Task {
 public:
  static constexpr int kTaskKey = 42;
  static constexpr float kPriority = 10000.0f;
  static constexpr int kMedalCount = 100;

  // Null (nothing written, loaded or played) when the medal number lies
  // outside 0..99 or the medal is won already; otherwise the medal is marked
  // won (2) and the banner starts.
  static CGetMedal* Create(int medal, const std::string& imageFile, const std::string& captionSjis);
  ~CGetMedal() override;

  void Update() override;
  void Draw() override;
  int Frame() const { return frame_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  float Alpha() const { return alpha_; }

 private:
  CGetMedal(const std::string& imageFile, const std::string& captionSjis);
  int32_t frame_ = 0;
  float x_ = 1100.0f, y_ = -100.0f;
  float vx_ = 0.0f, vy_ = 8.0f;
  CSurface image_;
  float alpha_ = 1.0f;
  CText text_;
  int32_t textWidth_ = 0;
  CSystemSound jingle_;
};

// The medal bytes of the global flags (100 bytes; tests may install their
// own, null restores the main object's).
uint8_t* MedalBytes();
void SetMedalBytes(uint8_t* bytes);

// The banner of medal `medal` as the system settings file at `layoutPath`
// defines it (medalholder > medalNN: file and title); null when the number
// lies outside 0..99, the file or its definition is missing, or the medal is
// won already.
Task* NewMedalBanner(int medal, const std::string& layoutPath);
