// The life-simulation decorations: the rising number of a changed value
// (CAdvAddScore), one drifting flash (CStarEffect) and a burst of 32 flashes
// flying out of a rectangle (CClickEffect2 with its CClickEffectSub2
// particles). Each is a self-deleting task; none is saved.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/interfaces.h"
#include "engine/rand.h"
#include "engine/task.h"
#include "media_objects/figure.h"

// The digit folders of the pop-ups: the increase set and the decrease set.
constexpr char kPopUpIncreaseDigits[] = "Parts\\figure\\up\\";
constexpr char kPopUpDecreaseDigits[] = "Parts\\figure\\down\\";

// The pop-up's scale for a change of n: 1 + n / 2500 (at least 1.1 to
// count, at most 2).
float PopUpScale(int64_t n);

class CAdvAddScore : public Task {
 public:
  static constexpr int kTaskKey = 14;
  static constexpr float kPriority = 20000;
  // `digits` one of the two folders above (empty: nothing drawn).
  CAdvAddScore(const char* digits, int64_t n, float x, float y);
  void Update() override;
  void Draw() override;

  float Scale() const { return scale_; }
  float Y() const { return y_; }
  int32_t Opacity() const { return opacity_; }

 private:
  CFigure figure_;
  int64_t value_;
  float x_, y_;
  float speed_ = -1.0f;
  float scale_;
  int32_t opacity_ = 255;
  int32_t step_ = -2;
  int32_t counter_ = 0;
  bool hasDigits_ = false;
};

// The shared small-flash sprite of the main object's materials (null when
// there is none).
EngineSprite* SmallFlashSprite();

class CStarEffect : public Task {
 public:
  static constexpr int kTaskKey = 20;
  static constexpr float kPriority = 7010;
  CStarEffect(EngineSprite* sprite, float vx, float vy, float scale, float x, float y);
  void Update() override;
  void Draw() override;
  float Opacity() const { return opacity_; }

 private:
  EngineSprite* sprite_;
  int32_t frame_ = 0;
  float x_, y_, vx_, vy_;
  float opacity_ = 1.0f;
  float scaleX_, scaleY_;
};

class CClickEffectSub2 : public Task {
 public:
  static constexpr int kTaskKey = 20;
  static constexpr float kPriority = 11000;
  CClickEffectSub2(EngineSprite* sprite, float x, float y, float vx, float vy);
  void Update() override;
  void Draw() override;
  float X() const { return x_; }
  float Y() const { return y_; }
  float VelocityX() const { return vx_; }
  float VelocityY() const { return vy_; }

 private:
  EngineSprite* sprite_;
  int32_t frame_ = 0;
  float x_, y_, vx_, vy_;
  float opacity_ = 1.0f;
  float scaleX_ = 3.0f, scaleY_ = 3.0f;
  float shrink_ = 3.0f, lifetime_ = 100.0f;
};

class CClickEffect2 : public Task {
 public:
  static constexpr int kTaskKey = 20;
  static constexpr float kPriority = 1105;
  static constexpr int kParticles = 32;
  // `rand` gives the particles' places (the main object's generator when
  // null); the particles made are kept in `made` when it is given.
  CClickEffect2(EngineSprite* sprite, float width, float height, float spread, float x, float y, CRand* rand = nullptr,
                CClickEffectSub2** made = nullptr);
  void Update() override;

 private:
  int32_t counter_ = 0;
};
