// CAdvGraphicDialog: the picture dialog with a few buttons (yes/no and the
// system questions). It slides in from the left by two thirds of the screen
// width over 30 frames on a darkening screen, waits for a click (one made
// while it slides in counts), reports the clicked button's role in
// TheDialogState.Result, slides out to the right over 30 frames and deletes
// itself. The arrow keys and the pad light its buttons as the pointer does,
// decide answers with the lit one, and a cancel press gives the answer its
// creator names for it ("no", "close"). The press that answers is used up,
// so nothing under the dialog sees it. It plays the dialog sounds (open at
// once, over when the pointer comes onto a button, click on the answer) and
// holds the choice buttons and the bottom menu while it lives (a dialog
// without `restore` leaves them to its creator when it goes).
//
// Buttons are numbered by role, not by the order they were added: the
// creator gives each button the number its answer means (the message
// window's quick-save question adds "yes" as kYes and "no" as kNo), so a
// button whose picture is missing never shifts the meaning of the others.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "adv/choice_panel.h"
#include "engine/input.h"
#include "engine/task.h"

// The state a dialog shares with the game: while Modal is set the game
// stands still (the choice panel pauses its slide and its buttons);
// DialogOpen goes 0 at the click, Result then holds the clicked role.
struct AdvDialogState {
  bool Modal = false;
  bool DialogOpen = false;
  int32_t Result = -1;
};
inline AdvDialogState TheDialogState;

// What a dialog asks of the running game: its sounds (the interpreter's
// dialog sounds of the system settings file) and the hold on the script's
// choice buttons and the bottom system menu while it is up. The program
// installs one while its interpreter lives; without one a dialog is silent
// and holds nothing but Modal.
class AdvDialogHost {
 public:
  enum class Sound { Open, Close, Click, Over, Cancel };
  virtual ~AdvDialogHost() = default;
  virtual void PlayDialogSound(Sound sound) = 0;
  // The choice buttons pause, the bottom menu is suspended, its sliders set
  // from the user settings; ReleaseMenus gives both back.
  virtual void HoldMenus() = 0;
  virtual void ReleaseMenus() = 0;
};
inline AdvDialogHost* TheDialogHost = nullptr;

class TiXmlElement;
class CAdvGraphicDialog;

// A dialog as a layout gives it: the base picture and position, and one
// record per answer, each with the role it answers.
struct DialogLayout {
  struct Button {
    int Role = 0;
    std::string Normal, Over;
    int X = 0, Y = 0;
  };
  std::string File;
  int X = 0, Y = 0;
  std::vector<Button> Buttons;

  // The element's x, y and file, and its children named in `names`, the
  // child at position i answering role i. A missing element gives an empty
  // layout; a missing child is left out (the others keep their roles).
  static DialogLayout Read(const TiXmlElement* element, std::initializer_list<const char*> names);
  // Builds the dialog (restore on) with every usable button, the roles in
  // `disabled` added disabled, and `cancelRole` the answer of a cancel
  // press. Null, and nothing opened, when no button could be clicked: such
  // a dialog could never be answered.
  CAdvGraphicDialog* Open(std::initializer_list<int> disabled = {}, int cancelRole = -1) const;
};

class CAdvGraphicDialog : public Task {
 public:
  static constexpr int kTaskKey = 50;
  static constexpr float kPriority = 6000.0f;
  static constexpr float kButtonPriority = 7000.0f;
  static constexpr int kSlideFrames = 30;
  // Roles of the usual answers.
  static constexpr int kYes = 0;
  static constexpr int kNo = 1;

  // What the dialog does with the game when it goes.
  enum class OnClose {
    GiveBackGame,  // Modal cleared, the menus released
    KeepGameHeld,  // the asker gives the game back itself
  };

  // `screenWidth` 0: the game screen's width.
  CAdvGraphicDialog(const std::string& baseFile, int x, int y, OnClose onClose, int screenWidth = 0);
  ~CAdvGraphicDialog() override;

  // A button answering `role` (0..499) at (x, y) relative to the dialog.
  void AddButton(int role, const std::string& normal, const std::string& over, int x, int y);
  // Drawn at half strength; it cannot be clicked.
  void AddDisabledButton(int role, const std::string& normal, const std::string& over, int x, int y);
  // Enabled buttons: a dialog without one could never be answered.
  int EnabledButtons() const { return enabled_; }
  // The answer a cancel press gives (right click, Escape, X, the pad's B):
  // "no" or "close"; -1 (the default) leaves cancel unanswered. A question
  // whose cancel answers "no" opens with "yes" lit, so Enter confirms.
  void SetCancelRole(int role) {
    cancelRole_ = role;
    defaultRole_ = role == kNo ? kYes : -1;
    // The first arrow lights an answer, not the way out.
    if (buttons_) buttons_->SetCancelButton(role);
  }
  // The answer lit when the dialog opens (-1: none).
  // The input read (null: the main object's).
  void SetInput(CInput* input) {
    input_ = input;
    if (buttons_) buttons_->SetInput(input);
  }

  void Update() override;
  // The shade over the game: the whole game screen darkened by the fade
  // (the buttons and the base picture are the button group's own draws).
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  CChoiceButtonGroup* Buttons() const { return buttons_; }
  float Fade() const { return fade_; }
  bool Closing() const { return closing_; }

 private:
  int frames_ = 0;
  int x_, y_;
  CChoiceButtonGroup* buttons_ = nullptr;
  float fade_ = 0;
  bool closing_ = false;
  bool opening_ = true;
  int32_t chosen_ = -1;
  bool restore_;
  int width_;
  int enabled_ = 0;
  int hovered_ = -1;  // the button lit at the last update
  int cancelRole_ = -1;
  int defaultRole_ = -1;
  CInput* input_ = nullptr;
  WalkOfMaking making_;
};
