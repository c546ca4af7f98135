/*
 * Runs short-lived decorations that fade by a fixed step each Update and ask for their own
 * deletion when nothing is left to see. A caller makes one with new and need not keep it. The
 * flashes borrow their sprite, and with a null sprite they run their course undrawn. The burst
 * only scatters its particles when it is made; after that they move independently, and the burst
 * object itself ends long before they do.
 */
#include "screens/lifesim_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/main.h"
#include "engine/materials.h"

float PopUpScale(int64_t n) {
  const double q = static_cast<double>(n) / 2500.0;
  // Changes below 250 stay at 1, and so do negative ones; 1250 gives 1.5, and 2500 or more gives
  // 2.
  return static_cast<float>(std::min(2.0, 1.0 + (q >= 0.1 ? q : 0.0)));
}

EngineSprite* SmallFlashSprite() { return TheMaterials ? TheMaterials->GetSprite(CMaterials::ClickFlash) : nullptr; }

// ---- CAdvAddScore ----

CAdvAddScore::CAdvAddScore(const char* digits, int64_t n, float x, float y)
    : Task(kPriority), value_(n), x_(x), y_(y), scale_(PopUpScale(n)) {
  Key = kTaskKey;
  figure_.popUp = true;
  figure_.spacing = 16 - 32;  // digits 16 dots apart whatever their picture width
  figure_.alphaStep = 0;
  if (digits && *digits) {
    figure_.Load(digits);
    hasDigits_ = true;
  }
  // The sign is drawn from its own picture; the digits show the size.
  const int64_t shown = n < 0 ? -std::max<int64_t>(n, -INT32_MAX) : std::min<int64_t>(n, INT32_MAX);
  figure_.SetValue(static_cast<int32_t>(shown));
  figure_.scale = scale_;
}

void CAdvAddScore::Update() {
  // Runs whatever the game's pause: a pop-up always finishes.
  if (counter_ > 256) {
    DeleteTask(this);
    return;
  }
  ++counter_;
  y_ += speed_;
  opacity_ += step_;
  if (opacity_ < 0) {
    // From 255 in steps of 2 this comes at the 128th Update, well before the counter's limit,
    // after a rise of 128 dots.
    opacity_ = 0;
    DeleteTask(this);
  }
}

void CAdvAddScore::Draw() {
  if (!hasDigits_ || opacity_ <= 0) return;
  figure_.x = 0;
  figure_.y = 0;
  // The figure's own place is zeroed above, so only the arguments of Draw position it.
  figure_.alpha = opacity_;
  const int32_t ix = static_cast<int32_t>(x_), iy = static_cast<int32_t>(y_);
  figure_.Draw(ix, iy);
  if (value_ < 0) {
    // The minus goes left of the digits by their scaled width: three characters at scale 1 put it
    // 48 dots left of ix.
    const int width = static_cast<int>(figure_.Text().size()) * 16;
    figure_.minus.DrawScaled(static_cast<float>(ix - static_cast<int>(static_cast<float>(width) * scale_)),
                             static_cast<float>(iy), scale_, scale_, static_cast<float>(opacity_) / 255.0f,
                             CSurface::ScaleAbout::Centre);
  }
}

// ---- CStarEffect ----

CStarEffect::CStarEffect(EngineSprite* sprite, float vx, float vy, float scale, float x, float y)
    : Task(kPriority), sprite_(sprite), x_(x), y_(y), vx_(vx), vy_(vy), scaleX_(scale), scaleY_(scale) {
  Key = kTaskKey;
}

void CStarEffect::Update() {
  scaleX_ -= 0.01f;
  opacity_ -= 0.04f;
  ++frame_;
  scaleY_ -= 0.01f;
  x_ += vx_;
  y_ += vy_;
  // Gone after about 25 Updates, with the scale down by about a quarter of a unit.
  if (opacity_ <= 0.0f) DeleteTask(this);
}

void CStarEffect::Draw() {
  if (!sprite_ || opacity_ <= 0.0f) return;
  sprite_->Draw(frame_, std::trunc(x_), std::trunc(y_), opacity_, scaleX_, scaleY_);
}

// ---- CClickEffect2 ----

CClickEffectSub2::CClickEffectSub2(EngineSprite* sprite, float x, float y, float vx, float vy)
    : Task(kPriority), sprite_(sprite), x_(x), y_(y), vx_(vx), vy_(vy) {
  Key = kTaskKey;
}

void CClickEffectSub2::Update() {
  opacity_ -= 1.0f / lifetime_;
  ++frame_;
  // The scale falls from 3 by 0.03 while the opacity falls by 0.01, so both run out together after
  // about 100 Updates.
  scaleX_ -= shrink_ / lifetime_;
  scaleY_ -= shrink_ / lifetime_;
  x_ += vx_;
  y_ += vy_;
  if (opacity_ <= 0.0f) DeleteTask(this);
}

void CClickEffectSub2::Draw() {
  if (!sprite_ || opacity_ <= 0.0f) return;
  const bool centred = sprite_->Centre();
  // Other effects may share the sprite, so its centring is changed for this draw only and then put
  // back.
  sprite_->SetCentre(true);
  sprite_->Draw(frame_, x_, y_, opacity_, scaleX_, scaleY_);
  sprite_->SetCentre(centred);
}

CClickEffect2::CClickEffect2(EngineSprite* sprite, float width, float height, float spread, float x, float y,
                             CRand* rand, CClickEffectSub2** made)
    : Task(kPriority) {
  Key = kTaskKey;
  CRand* r = rand ? rand : TheMain ? &TheMain->Rand : nullptr;
  // A spread of 0 would divide by zero: the particles then stand still.
  const float s = spread > 0.0f ? spread : 0.0f;
  // A side under 1 dot becomes 0, which skips the remainder below and so a division by zero.
  const uint32_t w = width >= 1.0f ? static_cast<uint32_t>(width) : 0;
  const uint32_t h = height >= 1.0f ? static_cast<uint32_t>(height) : 0;
  for (int i = 0; i < kParticles; ++i) {
    const float px = x + static_cast<float>(w && r ? r->Next() % w : 0);
    const float py = y + static_cast<float>(h && r ? r->Next() % h : 0);
    // Speed grows with the distance from the centre, pointing outwards: with x = 0, width 100 and
    // spread 50, a particle at 75 gets (75 - 50) / 50 = 0.5.
    const float vx = s > 0.0f ? (px - (x + width * 0.5f)) / s : 0.0f;
    const float vy = s > 0.0f ? (py - (y + height * 0.5f)) / s : 0.0f;
    auto* p = new CClickEffectSub2(sprite, px, py, vx, vy);
    // The array must have room for kParticles pointers; the particles still delete themselves.
    if (made) made[i] = p;
  }
}

void CClickEffect2::Update() {
  if (++counter_ > 8) DeleteTask(this);
}
