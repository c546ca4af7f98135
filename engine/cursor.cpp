/*
 * Runs a shrinking, fading sprite as a task that deletes itself. Update counts the delay down,
 * then moves, shrinks and fades the sprite; the draw methods show nothing until the delay is over.
 * Draw, DescribeDraw and ReachOfDraw must pass the sprite the same values, since the last two
 * stand for the draw when frames are compared.
 */
#include "engine/cursor.h"

#include "engine/draw_key.h"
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
  // A delay of 3 makes three updates only count; the fourth is the first to move anything.
  if (Delay > 0) {
    --Delay;
    return;
  }
  ++Frame;
  X += Dx;
  Y += Dy;
  // From 1.0 the alpha lasts about 25 steps, when the scale is near 7% of its start.
  Alpha -= 0.04f;
  ScaleX *= 0.9f;
  ScaleY *= 0.9f;
  bool done = false;
  if (ScaleX < 0) ScaleX = 0, done = true;
  if (ScaleY < 0) ScaleY = 0, done = true;
  if (Alpha <= 0) done = true;
  if (done) DeleteTask(this);
}

namespace {

// The sprite is drawn centred while the guard lives; its own setting comes
// back when the guard goes.
class CentredSprite {
 public:
  explicit CentredSprite(EngineSprite& sprite) : sprite_(sprite), centre_(sprite.Centre()) { sprite_.SetCentre(true); }
  ~CentredSprite() { sprite_.SetCentre(centre_); }
  CentredSprite(const CentredSprite&) = delete;
  CentredSprite& operator=(const CentredSprite&) = delete;

 private:
  EngineSprite& sprite_;
  bool centre_;
};

}  // namespace

void CCursorEffect::Draw() {
  if (Delay > 0 || !Sprite) return;
  const CentredSprite centred(*Sprite);
  Sprite->Draw(Frame, static_cast<float>(static_cast<int>(X)), static_cast<float>(static_cast<int>(Y)), Alpha, ScaleX,
               ScaleY);
}

bool CCursorEffect::DescribeDraw(DrawKey& key) {
  const bool drawn = Delay <= 0 && Sprite;
  // The flag goes in first, so a waiting ripple and a shown one never compare equal.
  key.Add(drawn);
  if (!drawn) return true;
  const CentredSprite centred(*Sprite);
  return Sprite->DescribeDraw(key, Frame, static_cast<float>(static_cast<int>(X)),
                              static_cast<float>(static_cast<int>(Y)), Alpha, ScaleX, ScaleY);
}

bool CCursorEffect::ReachOfDraw(const TaskRect&, TaskDrawReach& reach) {
  if (Delay > 0 || !Sprite) {
    // Nothing drawn is an empty reach with true; false would make RecordShownTaskDraws give up the
    // frame.
    reach = TaskDrawReach{{}, {}, true};
    return true;
  }
  const CentredSprite centred(*Sprite);
  return Sprite->ReachOfDraw(Frame, static_cast<float>(static_cast<int>(X)), static_cast<float>(static_cast<int>(Y)),
                             Alpha, ScaleX, ScaleY, reach);
}
