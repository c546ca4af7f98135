// CMenuButtonGroup: the button group of a system menu. A task of its own
// (group key 1, priority 7000 until its owner moves it) holding numbered
// slots: picture buttons with a normal and a mouse-over picture and an
// optional tip picture shown while the mouse is over them, and vertical
// sliders (value 0..100) with a track, a filled bar and a cursor. Every
// position is relative to the group's origin, which the owner moves as the
// menu slides. A click on an enabled button sets the selected id; the group
// never resets it itself and never closes itself after a click (a menu's
// buttons stay). A disabled button is drawn at half strength and cannot be
// clicked; a disabled slider is neither drawn nor hit.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "adv/picture_button.h"
#include "engine/button_state.h"
#include "engine/input.h"
#include "engine/task.h"
#include "media_objects/sound_objects.h"
#include "media_objects/sprite.h"

class CMenuButtonGroup : public Task {
 public:
  static constexpr int kTaskKey = 1;
  static constexpr float kPriority = 7000.0f;
  static constexpr int kSlots = 32;
  static constexpr int kSliderMaximum = 100;

  CMenuButtonGroup();
  ~CMenuButtonGroup() override;

  // A slot outside 0..kSlots-1 is ignored. A missing picture leaves a
  // button that is drawn as nothing and hit as nothing (unless it was given
  // a size).
  void AddButton(int slot, const std::string& normal, const std::string& over, int x, int y, ButtonState state);
  void AddVerticalSlider(int slot, const std::string& track, const std::string& cursor, const std::string& bar, int x,
                         int y, ButtonState state);
  void SetButtonIcon(int slot, const std::string& file, int x, int y);
  // A slider's end margin (dots at each end of its track the cursor does
  // not enter).
  void SetSliderMargin(int slot, int margin);
  void SetButtonValue(int slot, float value);
  // 0 for an empty slot; a slider reports values below 2 as 0 and values
  // above its maximum - 3 as the maximum.
  float GetButtonValue(int slot) const;
  void EnableButton(int slot);
  void DisableButton(int slot);
  bool IsEnabled(int slot) const;
  bool HasButton(int slot) const;
  bool IsSlider(int slot) const;
  bool HasTip(int slot) const;
  // The mouse is over that enabled button (or shown slider).
  bool IsButtonHit(int slot) const;
  bool IsAnyButtonHit() const;
  // The slot under (x, y) in screen coordinates, -1 for none.
  int HitTest(int x, int y) const;
  // Gives a size to a button without pictures (tests).
  void SetButtonSize(int slot, int width, int height);

  void SetOrigin(float x, float y) {
    originX_ = x;
    originY_ = y;
  }
  float OriginX() const { return originX_; }
  float OriginY() const { return originY_; }
  int ButtonX(int slot) const;
  int ButtonY(int slot) const;

  // The sounds a hover, a click and a cancel play (not owned; null: none).
  void SetSounds(CSound* click, CSound* over, CSound* cancel) {
    clickSound_ = click;
    overSound_ = over;
    cancelSound_ = cancel;
  }
  // The input read (null: the main object's). A press that a button or a
  // slider takes is taken from it, so that nothing else (the interpreter's
  // advance on the next frame) sees it. A click counts from the group's
  // first update (in the walk that made it, what it reads came before it).
  void SetInput(CInput* input) { input_ = input; }

  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  // Anywhere on the screen, blending its pictures and letters over what is
  // there (it copies nothing).
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  int32_t Selected = -1;       // the clicked slot, -1 while none
  bool ClickConsumed = false;  // the owner has served the click
  bool Paused = false;         // updates do nothing
  int Hover() const { return hover_; }

 private:
  struct Button : PictureButton {
    bool Slider = false;
    std::unique_ptr<CSprite> Tip;
    int TipX = 0, TipY = 0;
    // Sliders: Normal is the track.
    std::unique_ptr<CSprite> Cursor, Bar;
    float Value = 0;
    int Margin = 0;
  };
  CInput* Input() const;
  Button* At(int slot) const;
  void Place(int slot, std::unique_ptr<Button> b);
  void DragSlider(Button& b, int my) const;

  std::array<std::unique_ptr<Button>, kSlots> buttons_;
  float originX_ = 0, originY_ = 0;
  int hover_ = -1;
  int dragging_ = -1;
  CSound* clickSound_ = nullptr;
  CSound* overSound_ = nullptr;
  CSound* cancelSound_ = nullptr;
  CInput* input_ = nullptr;
  WalkOfMaking making_;
};
