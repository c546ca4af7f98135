// The glass mode's items on screen:
//  - CAdvEffectSSGItem (SSGITEMOPEN): a phone picture swings up into the
//    right of the screen, lists the items held (records of the game-state
//    block) as buttons, and a pick jumps the scenario to the item's label
//    (the item is used up) or to the default label (it stays); then it swings
//    away and deletes itself. Its keeper's pointer is cleared when it goes.
//  - CAdvEffectSSGItemView / CAdvEffectSSGItemView2 (SSGITEMADD, ADD2):
//    notices of a gained item that slide in, stay and slide out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/sound_objects.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "script/presentation_interfaces.h"

class CChoiceButtonGroup;

// E(d) = ((61 - d) d) div 2: the 30-frame easing (E(30) = 465).
constexpr int SsgEase(int d) { return ((61 - d) * d) / 2; }

class CAdvEffectSSGItem : public AdvItemScreen {
 public:
  static constexpr int kTaskKey = 63;
  static constexpr float kPriority = 3170.0f;
  static constexpr int kBaseX = 962, kBaseY = 0;

  explicit CAdvEffectSSGItem(AdvScriptLink* link);
  ~CAdvEffectSSGItem() override;

  void Close() override;
  void BuildItemButtons();
  void Detach() override { link_ = nullptr; }
  void Update() override;
  void Draw() override;

  int32_t State() const { return state_; }
  int32_t OffsetX() const { return offsetX_; }
  int32_t OffsetY() const { return offsetY_; }
  float Angle() const { return angle_; }
  CChoiceButtonGroup* Buttons() const { return buttons_; }

 private:
  AdvScriptLink* link_;
  CSurface phone_, dark_;
  int32_t offsetX_ = 0, offsetY_ = 0;
  int32_t counter_ = 0, state_ = 0;
  float angle_ = 0;
  CSE open_, close_, click_;
  CChoiceButtonGroup* buttons_ = nullptr;
};

class CAdvEffectSSGItemView : public Task {
 public:
  static constexpr int kTaskKey = 64;
  static constexpr float kPriority = 4500.0f;
  CAdvEffectSSGItemView(float x, float y, int textX, int textY, int fontSize, uint32_t colour,
                        const std::string& textSjis, const std::string& imageFile);
  ~CAdvEffectSSGItemView() override;
  void Update() override;
  void Draw() override;
  float X() const { return x_; }
  int32_t State() const { return state_; }

 protected:
  // Slide-in distance and hold of the two kinds, and the slide-out end.
  virtual int InDistance() const { return 300; }
  virtual int Hold() const { return 360; }
  virtual float OutX(int k) const { return 980.0f + static_cast<float>(SsgEase(k)) * 300.0f / 465.0f; }

  float x_, y_;
  float alpha_ = 1.0f;
  uint32_t colour_;
  CSurface image_;
  int32_t counter_ = 0, state_ = 0;
  CText text_;
  int32_t textX_, textY_;
};

class CAdvEffectSSGItemView2 : public CAdvEffectSSGItemView {
 public:
  using CAdvEffectSSGItemView::CAdvEffectSSGItemView;

 protected:
  int InDistance() const override { return 980; }
  int Hold() const override { return 120; }
  float OutX(int k) const override { return 300.0f - static_cast<float>(SsgEase(k)) * 1580.0f / 465.0f; }
};

// The notice of a new item: kind 2 the testimony banner from the right,
// else the item banner below the `existing` ones already shown.
Task* NewItemNotice(int kind, int existing, const std::string& nameSjis);
