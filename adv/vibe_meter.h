// The character meters' shared parts and the "dvs" meter.
//
// CharacterBars: both meters watch K_MOHTARI, J_MOHTARI, K_ZELUMI and
// J_ZELUMI (each / 40, at most 1); a changed value starts its character's
// bar (320 frames, sliding in and out over 60) and throws sparkles for 240.
//
// CAdvVibeButton (DVSOPEN): a meter with a clickable icon and its level
// looks; with both jump labels set its two buttons choose one, and a click
// on the icon sends the script there.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/input.h"
#include "media_objects/sound_objects.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "script/presentation_interfaces.h"

class CChoiceButtonGroup;

// One meter element of the system settings file ("dvs" or "otokogi").
struct MeterLayout {
  bool Loaded = false;  // the file was read
  std::string BaseFile, BaseEffect, BaseGauge;
  int32_t BaseX = 0, BaseY = 0;
  std::array<std::string, 6> Sounds;  // in the order of the names asked for
  struct Button {
    std::string On, Off;
    int32_t X = 0, Y = 0;
  };
  std::array<Button, 2> Buttons;  // button01, button02
  std::array<std::string, 4> Variables = {"K_MOHTARI", "J_MOHTARI", "K_ZELUMI", "J_ZELUMI"};
};
// Reads element `element` of the system settings file; a file that cannot
// be read shows "%s 読み込みに失敗しました" and gives an empty layout.
MeterLayout ReadMeterLayout(const std::string& layoutPath, const char* element, const char* const (&sounds)[6]);

struct CharacterBars {
  enum { KMohtari, JMohtari, KZelumi, JZelumi };
  static constexpr int kBarFrames = 320;
  static constexpr int kSparkleFrames = 240;

  std::array<float, 4> Values{};  // the variables / 40, at most 1
  std::array<int32_t, 2> Bar{};   // frames left: mohtari, zelumi
  std::array<int32_t, 4> Sparkle{};
  std::array<int32_t, 2> BarX{}, BarY{};

  // The values at opening (/ 50, so non-zero variables start their bars at
  // the first update).
  void Start(AdvScriptLink* link, const std::array<std::string, 4>& names);
  // One update: counters, values, bar positions from `baseX` (the meter's
  // x + slide - bump - 64), and every fourth tick the sparkles of the
  // sparkle counters; `iconW`, `iconH` the size the sparkles spread over.
  void Step(AdvScriptLink* link, const std::array<std::string, 4>& names, int baseX, int tick, int iconW, int iconH);
  // Sparkle origin of value `which` from two random numbers (never a
  // division by zero: a half size of 0 gives offset 0); `drift` 1 for
  // K_ZELUMI's downward drift.
  static void SparklePlace(int which, int barX, int barY, int iconW, int iconH, uint32_t r1, uint32_t r2, int& x,
                           int& y, float& drift);
};

class CAdvVibeButton : public AdvVibeMeter {
 public:
  static constexpr int kTaskKey = 57;
  static constexpr float kPriority = 4120.0f;
  static constexpr int kHitWidth = 144, kHitHeight = 224;

  CAdvVibeButton(AdvScriptLink* link, const MeterLayout& layout);
  ~CAdvVibeButton() override;

  void Appear() override;
  void Close() override;
  void TurnOn() override;
  void TurnOff() override;
  void Enable() override;
  void Disable() override;
  void SetLevelHigh() override;
  void SetLevelMid() override;
  void SetLevelLow() override;
  void SetGotoLabel(int slot, const std::string& label) override;
  void SetGosubLabel(int slot, const std::string& label) override;
  void SetMotion(int motion) override;
  int32_t GetSaveState() const override;
  void RestoreState(int32_t code) override;
  void CreateButtons();

  void Detach() override { link_ = nullptr; }
  void Update() override;
  void Draw() override;

  bool IsHotspotHovered() const;
  bool IsJumpRequested() const;
  // The input read (null: the main object's).
  void SetInput(CInput* input) { input_ = input; }
  int32_t State() const { return state_; }
  bool Clickable() const { return clickable_; }
  bool HasButtons() const { return buttons_ != nullptr; }
  CChoiceButtonGroup* Buttons() const { return buttons_; }
  const CharacterBars& Bars() const { return bars_; }
  // Normal effects spawned so far (tests).
  int EffectsSpawned() const { return effectsSpawned_; }

 private:
  CInput* Input() const;
  void Select(int motion);
  void Sound(int which);
  void SpawnEffect(int motion, float scale);
  void SpawnLevelEffects();
  void DeleteButtons();
  void ClearLabels();
  void SetLabel(int slot, const std::string& label, uint8_t call);

  AdvScriptLink* link_;
  MeterLayout layout_;
  CSprite meterSprite_;
  std::array<CSystemSound, 6> sounds_;
  std::array<CSurface, 7> images_;
  CChoiceButtonGroup* buttons_ = nullptr;
  CInput* input_ = nullptr;
  float x_ = 0, y_ = 0;
  float slideX_ = 256.0f, slideY_ = 0.0f, bumpX_ = 0, bumpY_ = 0;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  float iconX_ = 0, iconY_ = 0;
  bool clickable_ = false;
  int32_t tick_ = 0, stateFrames_ = 0, slideFrames_ = 0;
  int32_t state_ = -1;
  int32_t motion_ = 0;
  int effectsSpawned_ = 0;
  CharacterBars bars_;
};

// The shared sprite of the meters' normal effects (made from the first
// meter's effect file and kept for the run; null without one).
CSprite* MeterEffectSprite(const std::string& file);

// The dvs meter of the system settings file at `layoutPath`.
CAdvVibeButton* NewVibeMeter(AdvScriptLink& link, const std::string& layoutPath);
