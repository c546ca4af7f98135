// The choice buttons and the choice panel.
//
// CChoiceButtonGroup holds up to 500 picture buttons (optionally with a
// text on them) at positions relative to its origin; the mouse over a
// button shows its "over" picture, a click picks it; the arrow keys and the
// pad's d-pad light a button the same way, and decide (Enter, Space, the
// pad's A, or the P key) picks the lit one, from the group's first update:
// only in the walk of the tasks' updates that made it (another task's, after
// the frame's poll) does it take no press, since those came before it. The
// press that picks is the group's (CInput::TakePresses). A text choice's
// text stands on its bar as a button's title does (adv/button_title.h). The
// group plays its over sound when a button lights, its click sound at a pick
// and its cancel sound when it is closed.
//
// CAdvSelect is the sliding choice panel: its buttons (and base picture)
// come in from the left over 30 frames while the screen dims, wait for a
// click, report the clicked id, leave to the right over 30 frames and the
// panel deletes itself. It plays the choice sounds: open when it is given
// them (it is opening then), over, click and cancel through its buttons.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "adv/picture_button.h"
#include "engine/button_focus.h"
#include "engine/input.h"
#include "engine/task.h"
#include "media_objects/sprite.h"
#include "media_objects/text_object.h"
#include "script/presentation_interfaces.h"

class CChoiceButtonGroup : public AdvChoiceButtons {
 public:
  static constexpr int kMaxButtons = 500;
  static constexpr float kPriority = 3160.0f;

  CChoiceButtonGroup();
  ~CChoiceButtonGroup() override;

  void AddButton(int id, const std::string& normal, const std::string& over, int x, int y, ButtonState state) override;
  void AddTextButton(int id, const std::string& bar, const std::string& barOver, const std::string& textSjis, int textX,
                     int textY, int size, int x, int y, ButtonState state) override;
  int ButtonCount() const override;
  void SetSounds(const std::string& over, const std::string& click, const std::string& cancel) override;
  // Plays a sound file through the group's player (empty: nothing).
  void PlaySound(const std::string& file) const;
  // The player of the group's sounds (null: the program's system sound).
  void SetSoundPlayer(void (*play)(const std::string&)) { playSound_ = play; }
  // Buttons a click can pick: enabled, with a picture that loaded.
  int ClickableButtons() const;
  int Selection() const override { return selection_; }
  // The button under the pointer at the last update (-1: none).
  int Hovered() const { return hover_; }
  // The button lit at the last update: the pointer's, or the one the keys
  // or the pad moved to (-1: none). A decide press picks it.
  int Lit() const { return focus_.Lit(); }
  void Close() override;
  // The buttons go without the cancel sound (the panel's own end).
  void CloseQuietly();
  bool PickBackButton() override;
  void SetOrigin(float x, float y) override {
    originX_ = x;
    originY_ = y;
  }
  // The base picture, drawn at the origin under the buttons.
  void SetBackground(const std::string& file);
  // Every button, those there now and those added later, hits only more
  // than kHitMargin dots inside its picture's edges.
  static constexpr int kHitMargin = 8;
  void SetHitMargins() { hitMargin_ = kHitMargin; }
  // A group whose owner takes the clicks itself (kept paused: the message
  // window's buttons) still shows the button under the pointer in its over
  // picture.
  bool LightsHover = false;

  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  // Anywhere on the screen, blending its pictures and letters over what is
  // there (it copies nothing); its lines advance as they are drawn.
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  // The button under (x, y) in screen coordinates (-1: none); exposed for
  // tests.
  int HitTest(int x, int y) const;
  float OriginX() const { return originX_; }
  float OriginY() const { return originY_; }
  // Button id -> its position relative to the origin (-1, -1 when absent).
  int ButtonX(int id) const;
  int ButtonY(int id) const;
  // A text button's text and its place on the bar (null, 0: none).
  const CText* ButtonText(int id) const;
  int ButtonTextX(int id) const;
  int ButtonTextY(int id) const;
  // Gives a size to a button without pictures (tests).
  void SetButtonSize(int id, int width, int height);
  // The input read (null: the main object's).
  void SetInput(CInput* input) { input_ = input; }
  // The button that answers a cancel (a dialog's close or "no"): the first
  // arrow, with nothing lit, lights another (-1: none such).
  void SetCancelButton(int id) { cancelButton_ = id; }
  // Lights button `id` as the keys would (a dialog's default answer); an
  // unusable one is left dark.
  void LightButton(int id);

 private:
  struct Button : PictureButton {
    std::unique_ptr<CText> Text;
    int TextX = 0, TextY = 0;
  };
  void Place(int id, std::unique_ptr<Button> b);
  // Enabled, with a size: the keys may light it and a press pick it.
  bool Usable(int id) const;

  std::array<std::unique_ptr<Button>, kMaxButtons> buttons_;
  std::unique_ptr<CSprite> background_;
  float originX_ = 0, originY_ = 0;
  int hover_ = -1;
  ButtonFocus focus_;  // the pointer's or the keys' button
  int tracedLit_ = -1;
  int soundedLit_ = -1;
  std::string overSound_, clickSound_, cancelSound_;
  void (*playSound_)(const std::string&) = nullptr;
  int selection_ = -1;
  bool closed_ = false;
  int cancelButton_ = -1;
  int hitMargin_ = 0;
  CInput* input_ = nullptr;
  WalkOfMaking making_;
};

class CAdvSelect : public AdvChoicePanel {
 public:
  static constexpr int kTaskKey = 50;
  static constexpr float kPriority = 3160.0f;
  static constexpr int kSlideFrames = 30;

  // `screenWidth` 0: the game screen's width.
  CAdvSelect(int x, int y, Backdrop backdrop, const std::string& baseFile, int screenWidth = 0);
  ~CAdvSelect() override;

  void AddNextButton(const std::string& normal, const std::string& over, int x, int y) override;
  void AddButton(int id, const std::string& normal, const std::string& over, int x, int y) override;
  void CloseNow() override;
  void SetSounds(const ChoiceSounds& sounds) override;

  void Update() override;
  void Draw() override;

  CChoiceButtonGroup* Buttons() const { return buttons_; }
  float Fade() const { return fade_; }
  int Frames() const { return frames_; }

 private:
  int frames_ = 0;
  float x_, y_;
  int nextId_ = 0;
  CChoiceButtonGroup* buttons_ = nullptr;
  float fade_ = 0;
  bool opening_ = true;
  Backdrop backdrop_;
  int width_;
};
