#include "engine/cursor.h"

#include "engine/interfaces.h"

CCursorEffect::CCursorEffect(float x, float y, EngineSprite* sprite, float scale, float delay) : Task(0.5f) {
  SetPriority(kCursorEffectPriority);
  Key = kCursorEffectKey;
  Frame = 0;
  X = x;
  Y = y;
  Dx = Dy = 0;
  Alpha = 1.0f;
  Sprite = sprite;
  ScaleX = ScaleY = scale;
  Delay = static_cast<int>(delay);
}

void CCursorEffect::Update() {
  if (Delay > 0) {
    --Delay;
    return;
  }
  ++Frame;
  X += Dx;
  Y += Dy;
  Alpha -= 0.04f;
  ScaleX *= 0.9f;
  ScaleY *= 0.9f;
  bool done = false;
  if (ScaleX < 0) ScaleX = 0, done = true;
  if (ScaleY < 0) ScaleY = 0, done = true;
  if (Alpha <= 0) done = true;
  if (done) DeleteTask(this);
}

void CCursorEffect::Draw() {
  if (Delay > 0 || !Sprite) return;
  const bool centre = Sprite->Centre();
  Sprite->SetCentre(true);
  Sprite->Draw(Frame, static_cast<float>(static_cast<int>(X)), static_cast<float>(static_cast<int>(Y)), Alpha, ScaleX,
               ScaleY);
  Sprite->SetCentre(centre);
}
