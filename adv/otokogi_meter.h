// CAdvOtokogiMeter (OTOKOGIOPEN, OTOKOGILEVEL): a gauge that fills from the
// bottom to its level (0..2 over 240 frames), glows at its fill line,
// flickers faster the fuller it stands and shows a climbing flame past
// full. It slides in with an explosion, a screen shake and its sound, hides
// and shows with the message window, and throws sparkles when a character
// variable changes (as the dvs meter does, over a 1 x 1 area).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "adv/vibe_meter.h"

class CAdvOtokogiMeter : public AdvOtokogiMeter {
 public:
  static constexpr int kTaskKey = 57;
  static constexpr float kPriority = 4120.0f;
  // The glow of a level change plays motion 1 of the glow sprite, the
  // motion every other glow of the program plays.
  static constexpr int kGlowMotion = 1;

  CAdvOtokogiMeter(AdvScriptLink* link, const MeterLayout& layout);
  ~CAdvOtokogiMeter() override;

  void Appear() override;
  void Show() override;
  void Hide() override;
  void Close() override;
  void SetLevel(float level) override;
  void RestoreLevel(float level) override;
  void RestoreHidden() override;
  int32_t State() const override { return state_; }
  float Level() const override { return level_; }

  void Detach() override { link_ = nullptr; }
  void Update() override;
  void Draw() override;

  float ShownLevel() const { return levelFrames_ > 0 ? shownLevel_ : level_; }
  float SlideX() const { return slideX_; }
  float SlideY() const { return slideY_; }
  int32_t LevelFrames() const { return levelFrames_; }
  int GlowsSpawned() const { return glows_; }
  const CharacterBars& Bars() const { return bars_; }
  // The size the slides use (the base sprite's, at least 1).
  float Width() const;
  float Height() const;

 private:
  enum { kSoundOn, kSoundOff, kSoundUp, kSoundDown };
  void Sound(int which);

  AdvScriptLink* link_;
  MeterLayout layout_;
  CSprite baseSprite_;
  CSurface gauge_;
  std::array<CSystemSound, 4> sounds_;
  float x_ = 0, y_ = 0;
  float level_ = 0, shownLevel_ = 0, levelFrom_ = 0, levelTo_ = 0;
  int32_t levelFrames_ = 0;
  float slideX_ = 256.0f, slideY_ = 0.0f;
  int32_t tick_ = 0, stateFrames_ = 0, slideFrames_ = 0;
  int32_t state_ = 3;
  float dx_ = 0, dy_ = 0;
  int glows_ = 0;
  CharacterBars bars_;
};

// The otokogi meter of the system settings file at `layoutPath`.
CAdvOtokogiMeter* NewOtokogiMeter(AdvScriptLink& link, const std::string& layoutPath);
