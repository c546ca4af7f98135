// The click ripple: a sprite that grows smaller and fades out where the
// player clicked, after an optional delay.
#pragma once
#include "engine/task.h"

class EngineSprite;

constexpr int kCursorEffectKey = 20;
constexpr float kCursorEffectPriority = 11000.0f;

class CCursorEffect : public Task {
 public:
  CCursorEffect(float x, float y, EngineSprite* sprite, float scale, float delay);
  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  int Frame = 0;
  float X = 0, Y = 0, Dx = 0, Dy = 0, Alpha = 1.0f;
  EngineSprite* Sprite = nullptr;
  float ScaleX = 0, ScaleY = 0;
  int Delay = 0;
};
