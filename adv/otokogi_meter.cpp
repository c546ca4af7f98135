/*
 * Runs the gauge as a state machine stepped by Update: 3 and 6 slide it in, 1 rests, 5 slides it
 * out and holds it there, 2 slides it off and deletes it. The public calls pick a state and reset
 * counters, or set a level; Update turns the counters into slide offsets, the shown level and the
 * drawing position, which Draw reads. Levels are written through to the script's state block, from
 * which a new meter takes its first one. Detach makes link_ null, so the block is touched only
 * after a check.
 */
#include "adv/otokogi_meter.h"

#include <algorithm>
#include <cmath>

#include "adv/effect_controller.h"
#include "adv/scene_effects.h"
#include "engine/dot_math.h"
#include "engine/fast_sin.h"
#include "engine/main.h"

CAdvOtokogiMeter::CAdvOtokogiMeter(AdvScriptLink* link, const MeterLayout& layout)
    : AdvOtokogiMeter(kPriority), link_(link), layout_(layout) {
  Key = kTaskKey;
  if (link_) level_ = std::clamp(link_->StateBlock().OtokogiLevel, 0.0f, 2.0f);
  shownLevel_ = levelFrom_ = levelTo_ = level_;
  x_ = static_cast<float>(layout.BaseX);
  y_ = static_cast<float>(layout.BaseY);
  if (!layout.BaseFile.empty()) baseSprite_.Load(layout.BaseFile, {.motionOption = 1, .loop = true});
  if (!layout.BaseGauge.empty()) gauge_.Load(layout.BaseGauge, {.loop = true});
  for (size_t i = 0; i < sounds_.size(); ++i)
    if (!layout.Sounds[i].empty()) sounds_[i].Load(layout.Sounds[i]);
  bars_.Start(link_, layout_.Variables);
}

CAdvOtokogiMeter::~CAdvOtokogiMeter() = default;

float CAdvOtokogiMeter::Width() const { return static_cast<float>(std::max(1, baseSprite_.GetWidth())); }
float CAdvOtokogiMeter::Height() const { return static_cast<float>(std::max(1, baseSprite_.GetHeight())); }

void CAdvOtokogiMeter::Sound(int which) { sounds_[static_cast<size_t>(which)].PlayOneShot(); }

void CAdvOtokogiMeter::Appear() {
  // A new meter already starts in state 3 with zeroed counters, so its first slide needs no call
  // and one made then changes nothing.
  if (state_ == 1 || state_ == 3 || state_ == 6) return;
  state_ = 3;
  tick_ = stateFrames_ = slideFrames_ = 0;
}

void CAdvOtokogiMeter::Show() {
  if (state_ == 1 || state_ == 3 || state_ == 6) return;
  state_ = 6;
  tick_ = stateFrames_ = slideFrames_ = 0;
}

void CAdvOtokogiMeter::Hide() {
  if (state_ == 2 || state_ == 5) return;
  state_ = 5;
  tick_ = slideFrames_ = 0;
}

void CAdvOtokogiMeter::Close() {
  if (state_ == 2) return;
  state_ = 2;
  tick_ = slideFrames_ = 0;
}

void CAdvOtokogiMeter::SetLevel(float v) {
  if (v == level_) return;
  // Compares with the old level, so it must run before level_ is overwritten.
  Sound(v > level_ ? kSoundUp : kSoundDown);
  levelFrom_ = level_;
  level_ = levelTo_ = std::clamp(v, 0.0f, 2.0f);
  if (link_) link_->StateBlock().OtokogiLevel = level_;
  levelFrames_ = 240;
  ++glows_;
  CNormalEffect* glow = new CNormalEffect(EffectMaterialSprite(EffectMaterial::Glow), kGlowMotion,
                                          static_cast<float>(EffectTrunc(x_ + Width() / 2)),
                                          static_cast<float>(EffectTrunc(y_ + Height() / 2)), 1.0f, 2.0f, 2.0f);
  if (glow) glow->SetPriority(Priority + 1.0f);
}

void CAdvOtokogiMeter::RestoreLevel(float v) {
  level_ = levelTo_ = shownLevel_ = std::clamp(v, 0.0f, 2.0f);
  // With no frames left ShownLevel returns level_ at once, so a restore shows no animation.
  levelFrames_ = 0;
  if (link_) link_->StateBlock().OtokogiLevel = level_;
}

void CAdvOtokogiMeter::RestoreHidden() {
  state_ = 5;
  tick_ = 0;
  // 30 is the end of the state 5 slide: the next Update keeps the meter fully out instead of
  // replaying the slide.
  slideFrames_ = stateFrames_ = 30;
  slideX_ = Width();
  slideY_ = Height();
}

void CAdvOtokogiMeter::Update() {
  if (levelFrames_ > 0) {
    --levelFrames_;
    const int k = 240 - levelFrames_;
    // Eases out: at k = 240 the half product is 240 * 241 / 2 = 28920, so the fraction ends at
    // exactly 1. The first step covers 240 of those parts, the last just 1.
    shownLevel_ = levelFrom_ + static_cast<float>(HalfDown(k * (481 - k))) * (levelTo_ - levelFrom_) / 28920.0f;
  }
  ++tick_;
  ++stateFrames_;
  ++slideFrames_;
  bars_.Step(link_, layout_.Variables, EffectTrunc(x_ + slideX_ - 64.0f), tick_, 1, 1);
  const float W = Width(), H = Height();
  int g = slideFrames_;
  switch (state_) {
    case 3: {
      // The slide ends at 60 but the state lasts 120 frames. Uncapped, the parabola would fall
      // again after 61 and move the meter back out.
      if (g > 60) g = slideFrames_ = 60;
      if (stateFrames_ == 1) {
        new CNormalEffect(EffectMaterialSprite(EffectMaterial::Explosion), 0, x_ + 72.0f, y_ + 112.0f, 1.0f, 2.0f,
                          2.0f);
        if (TheMain) {
          TheMain->ShakeFrames = 60;
          TheMain->ShakeAmplitude = 8;
        }
        Sound(kSoundOn);
      }
      const float p = static_cast<float>(HalfDown((121 - g) * g));
      slideX_ = W - W * p / 1830.0f;
      slideY_ = H - H * p / 1830.0f;
      if (stateFrames_ >= 120) {
        state_ = 1;
        stateFrames_ = 0;
      }
      break;
    }
    case 6: {
      if (g > 30) g = slideFrames_ = 30;
      const float p = static_cast<float>(HalfDown((61 - g) * g));
      slideX_ = W - W * p / 465.0f;
      slideY_ = H - H * p / 465.0f;
      if (stateFrames_ >= 30) {
        state_ = 1;
        stateFrames_ = 0;
      }
      break;
    }
    // This state has no exit of its own; it holds the meter one width and height away until Show,
    // Appear or Close.
    case 5: {
      if (g > 30) g = slideFrames_ = 30;
      const float q = static_cast<float>(TriangularNumber(g));
      slideX_ = W * q / 465.0f;
      slideY_ = H * q / 465.0f;
      if (stateFrames_ >= 30) stateFrames_ = 29;
      break;
    }
    case 2: {
      if (g == 1) Sound(kSoundOff);
      const float q = static_cast<float>(TriangularNumber(g));
      // Not capped: the offset is one width at frame 60 and 7260 / 1830, nearly four widths, at
      // 120.
      slideX_ = W * q / 1830.0f;
      slideY_ = H * q / 1830.0f;
      if (g >= 120) {
        // No member may be touched after this, and the lines below the switch write dx_ and dy_,
        // hence the return.
        delete this;
        return;
      }
      break;
    }
    case 1: {
      CRand& rand = EffectRand();
      // On average one sparkle in 120 frames, at a scale from 0.5 to 1.5.
      if (rand.Next() % 120u == 0) {
        const int ry = rand.NextInRange(0, EffectTrunc(H));
        const int rx = rand.NextInRange(0, EffectTrunc(W));
        const float s = static_cast<float>(rand.Next() % 11u) / 10.0f + 0.5f;
        new CSmallFlashEffect(EffectMaterialSprite(EffectMaterial::SmallFlash), dx_ + static_cast<float>(rx),
                              dy_ + static_cast<float>(ry), 0.0f, 0.0f, s, s);
      }
      break;
    }
    default: break;
  }
  dx_ = x_ + slideX_;
  dy_ = y_ + slideY_ + 4.0f * FastSin(static_cast<float>(tick_) / 20.0f);
}

void CAdvOtokogiMeter::Draw() {
  const float v = ShownLevel();
  const float f = std::clamp(v, 0.0f, 1.0f);
  baseSprite_.Draw(stateFrames_, EffectTrunc(dx_), EffectTrunc(dy_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
  const int wg = gauge_.Width(), hg = gauge_.Height();
  const int h = EffectTrunc(static_cast<float>(hg) + 3.0f * FastCos(static_cast<float>(tick_) / 30.0f));
  if (f > 0 && gauge_.IsLoaded()) {
    const float hf = static_cast<float>(h);
    // The fill shows the bottom part of the picture: with h = 200 and f = 0.25, s is 150 and rows
    // 150 to 200 are drawn 150 dots below dy_.
    const int s = EffectTrunc(hf - hf * f);
    const int d = EffectTrunc(dy_ + hf - hf * f);
    const SurfaceRect src{0, s, wg, h};
    const SurfaceRect dst{EffectTrunc(dx_), d, EffectTrunc(dx_ + static_cast<float>(wg)), EffectTrunc(dy_ + hf)};
    gauge_.DrawRect(1.0f, dst, &src, 0);
    // Uses v, not the clamped f, so level 2 pulses twice as fast as level 1; a running level
    // change makes it eight times faster.
    const float phi = static_cast<float>(tick_) * v / (levelFrames_ > 0 ? 5.0f : 40.0f);
    gauge_.DrawRect(0.5f + FastSin(phi), dst, &src, 1);
    const float alphas[5] = {0.5f, 0.7f, 1.0f, 0.7f, 0.5f};
    for (int i = 0; i < 5; ++i) {
      // Five strips of two rows, from s - 4 to s + 6, strongest at the fill line itself.
      const SurfaceRect ls{0, s - 4 + 2 * i, wg, s - 2 + 2 * i};
      const SurfaceRect ld{dst.left, d - 4 + 2 * i, dst.right, d - 2 + 2 * i};
      gauge_.DrawRect(alphas[i], ld, &ls, 1);
    }
  }
  if (v > 1.0f) {
    CSprite* fire = EffectMaterialSprite(EffectMaterial::Fire);
    // The flame rises 100 dots between level 1 and level 2, from dy_ + 220 to dy_ + 120.
    fire->Draw(tick_, EffectTrunc(dx_ + 150.0f), EffectTrunc(dy_ + 220.0f - (v - 1.0f) * 100.0f), 1.0f, 4.0f, 4.0f,
               0.0f, 1);
  }
}

CAdvOtokogiMeter* NewOtokogiMeter(AdvScriptLink& link, const std::string& layoutPath) {
  static const char* const kSounds[6] = {"on", "off", "up", "down", nullptr, nullptr};
  return new CAdvOtokogiMeter(&link, ReadMeterLayout(layoutPath, "otokogi", kSounds));
}
