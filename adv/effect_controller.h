// The effect controller (CAdvEffectControler), which the interpreter makes
// once and which only counts frames, and what every scene effect shares:
// the system pause, the main object's random generator, the effect
// materials (star, small flash, explosion, glow, fire) taken from the sprite
// cache once and kept for the run, and the game screen size.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/rand.h"
#include "engine/task.h"

class CSprite;

class CAdvEffectControler : public Task {
 public:
  CAdvEffectControler() : Task(0.5f) {}
  void Update() override { ++frame_; }
  // It draws nothing.
  bool DescribeDraw(DrawKey& key) override {
    (void)key;
    return true;
  }
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override {
    (void)target;
    reach = TaskDrawReach{};
    reach.onlyPaints = true;
    return true;
  }
  int32_t Frame() const { return frame_; }

 private:
  int32_t frame_ = 0;
};

// A system screen holds the game: the scene effects stand still.
bool EffectsPaused();
// The main object's freeze counter is above 0: the normal effects stand still.
bool EffectsFrozen();
// The main object's generator (a generator of its own without one).
CRand& EffectRand();

// The shared effect sprites, in the order of the engine's materials.
enum class EffectMaterial { Star, SmallFlash, Explosion, Glow, Fire };
// The sprite, loaded from the sprite cache on first use (never null; a
// missing file leaves an empty sprite that draws nothing).
CSprite* EffectMaterialSprite(EffectMaterial which);

// True when the sprite's current motion ends before `frame` (profile
// sprites; a skeleton never ends by itself).
bool IsMotionPastEnd(const CSprite& sprite, int frame);
// The sprite has a current motion with an end frame.
bool HasCurrentMotion(const CSprite& sprite);

// The face of the notices and the staff roll.
inline constexpr char kEffectFaceName[] = "\x8c\xb9\x9d\xf3\x83\x89\x83\x65\x83\x7e\x83\x93" /* 源暎ラテミン */;

// A float position or size as whole dots, toward zero (NaN and the
// infinities give 0).
inline int EffectTrunc(float v) { return std::isfinite(v) ? static_cast<int>(v) : 0; }

// A screen colour code from red, green and blue 0..255.
uint32_t EffectColour(int red, int green, int blue);
