// CAdvText: the message window. A task (group key 51, priority 4100) that
// slides up from below the screen when it opens and down when it closes,
// reveals the current line at the user's message speed, shows the speaker's
// name on a plate (the default plate sprite with the name, or a plate
// picture of the speaker's own), an optional face sprite, and a prompt
// sprite once the line is complete. Its texts are CText objects: the line
// through the markup layout (tags, typewriter reveal), the name whole.
//
// Its row of buttons (messagewindow > button: skip, auto, quick save, quick
// load, system menu, backlog, volume, alpha, colour, calendar) is a button
// group of its own that follows the window. A click starts the button's
// action; quick save, quick load, the return to the title and quitting ask
// first through a yes/no dialog read from the layout's dialog element
// (dialog > quicksave, quickload, exit, title, each with yes, no and close;
// dialog > systemmenu with close, title, save, load, config, exit). The
// answers are read by role, and a dialog that no click could answer is
// never opened. A right click hides the window until the next click. The
// volume and window-alpha buttons show a vertical slider while the pointer
// is on them (and 15 updates after); a drag on it sets the setting.
#pragma once
#include <memory>
#include <string>

#include "adv/yes_no_dialog.h"

#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "script/presentation_interfaces.h"

class AdvSystemActions;
class CChoiceButtonGroup;
class CInput;
class CSystemSound;
class TiXmlElement;

class CAdvText : public AdvMessageWindow {
 public:
  static constexpr int kTaskKey = 51;
  static constexpr float kPriority = 4100.0f;
  static constexpr int kSlideFrames = 30;
  enum WindowState { kOpening = 0, kOpen = 1, kClosing = 2, kHidden = 4 };

  // Reads the messagewindow element of the system settings file at
  // `layoutPath` (window sprite, position, text area, face position); an
  // empty path or a file that cannot be read leaves the defaults.
  explicit CAdvText(const std::string& layoutPath);
  ~CAdvText() override;
  // The settings screen's font switch: the text and the name in that face.
  void SetFontFace(const std::string& faceSjis);

  void Open() override;
  void Close() override;
  void HideByUser() override;
  void Restore() override;
  bool IsMessageComplete() override;
  void SetMessage(int32_t colour, const std::string& textSjis) override;
  void RevealAll() override;
  // Also shows the character meter, as Open and Restore do (Close and
  // HideByUser hide it).
  void ResetAutoWait() override;
  bool LoadWindow(const std::string& file) override;
  void SetSpeakerName(const std::string& nameSjis) override;
  void SetNamePlateImage(const std::string& file) override;
  void SetFaceSprite(const std::string& file) override;
  void ApplyLayout(const MessageWindowLayout& layout) override;
  bool SetFaceSkin(const std::string& utf8Name) override;
  void SetFaceAnimation(const std::string& utf8Name, Repeat repeat) override;
  void AddFaceAnimation(const std::string& utf8Name, Repeat repeat, float delay) override;
  void LoadWindowParts(const std::string& file) override;

  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  // Anywhere on the screen, blending its pictures and letters over what is
  // there (it copies nothing); its tag events make it more than a paint.
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  bool IsVisible() const { return state_ == kOpening || state_ == kOpen; }
  int State() const { return state_; }
  float Slide() const { return slide_; }
  int FrameCounter() const { return frame_; }
  float RevealCount() const { return reveal_; }
  float NamePlateAlpha() const { return plateAlpha_; }
  const std::string& SpeakerName() const { return speaker_; }
  bool HasWindowParts() const { return parts_ != nullptr; }
  const CSprite* FaceSprite() const { return face_.get(); }
  float X() const { return x_; }
  float Y() const { return y_; }
  int TextX() const { return textX_; }
  int TextY() const { return textY_; }
  int NameX() const { return plateX_; }
  int NameY() const { return plateY_; }
  const CText& Text() const { return text_; }
  const CText& NameText() const { return name_; }

  // ---- Buttons and system actions ----
  // Button ids of the window's button group.
  enum ButtonId {
    kSkipButton = 0,
    kAutoButton = 1,
    kQuickSaveButton = 2,
    kQuickLoadButton = 3,
    kSystemMenuButton = 4,
    kBacklogButton = 5,
    kSoundVolumeButton = 6,
    kAlphaVolumeButton = 8,
    kColorButton = 10,
    kCalendarButton = 11,
  };
  // Pending confirmations besides the button ids.
  static constexpr int kPendingExit = 12;
  static constexpr int kPendingTitle = 15;
  // Roles of the system-menu dialog's buttons.
  enum MenuRole { kMenuClose = 0, kMenuTitle, kMenuSave, kMenuLoad, kMenuConfig, kMenuExit };

  // What the buttons act on (null: the buttons do nothing).
  void SetSystemActions(AdvSystemActions* actions) override { actions_ = actions; }
  // A quick save answered "yes" whose question is still sliding out is
  // made now (the run ends before the window would serve it).
  bool FinishConfirmedSave() override;
  void SetSkipButton(int x, int y, const std::string& normal, const std::string& over, const std::string& on);
  void SetAutoModeButton(int x, int y, const std::string& normal, const std::string& over, const std::string& on);
  // Every other button of the row by id.
  void SetButton(int id, int x, int y, const std::string& normal, const std::string& over);
  // The sounds of the buttons (the interpreter's system sounds, sound >
  // system, until the window's own sound element names others): over when
  // the pointer reaches a button, click at a click, cancel when a right
  // click hides the window.
  void SetButtonSounds(const std::string& click, const std::string& over, const std::string& cancel);
  // The player of those sounds by file name (null: the window's own sound
  // objects).
  void SetSoundPlayer(void (*play)(const std::string&)) { playSound_ = play; }
  // The vertical slider of the sound volume (kSoundSlider, AUX VOLUME) or
  // window alpha (kAlphaSlider, WINDOWALPHA) button: its bar at (x, y) of
  // the window, `margin` dots of the bar's ends outside the range.
  enum SliderId { kSoundSlider = 0, kAlphaSlider = 1 };
  static constexpr int kSliderLinger = 15;
  void SetSlider(int which, int x, int y, int margin, const std::string& bar, const std::string& cursor);
  bool SliderShown(int which) const { return which >= 0 && which < 2 && sliders_[which].Shown; }
  int SliderValue(int which) const { return which >= 0 && which < 2 ? sliders_[which].Value : 0; }
  // The dialogs: the four confirmations (yes, no, close) and the system
  // menu (close, title, save, load, config, exit), by the pending code
  // that asks them (kQuickSaveButton, kQuickLoadButton, kPendingExit,
  // kPendingTitle, kSystemMenuButton).
  void SetDialog(int code, const DialogLayout& layout);
  // Reads messagewindow > button and the dialog element.
  void ReadButtons(const TiXmlElement* window, const TiXmlElement* dialog);

  // The input read and cleared (null: the main object's).
  void SetInput(CInput* input);
  CChoiceButtonGroup* Buttons() const { return buttons_; }
  AdvSystemActions* SystemActions() const { return actions_; }
  // The dialog the window asked last, while it is up (null otherwise).
  CAdvGraphicDialog* CurrentDialog() const { return TheDialogState.Modal ? dialog_ : nullptr; }
  int PendingAction() const { return pending_; }
  bool HiddenByCancel() const { return hiddenByCancel_; }
  // The reveal time of the message's last character (-1: none).
  int LastRevealTime() const;

 private:
  static std::unique_ptr<CSprite> LoadSprite(const std::string& file);
  bool PKeyHeld() const;
  void ShowMeter(bool shown);
  bool InterpreterActive() const;
  // Where the face is drawn (and advanced).
  float FaceScreenX() const;
  float FaceScreenY() const;
  // Steps of the update once the window may take input.
  void ServePending();
  void TakeInput();
  void Dispatch(int id);
  // Opens the dialog asked by `code`; false (nothing opened) when it
  // could not be answered.
  bool Ask(int code, std::initializer_list<int> disabled = {});
  const DialogLayout* DialogFor(int code) const;
  void DrawIcons();
  bool DescribeIcons(DrawKey& key) const;
  void UpdateSliders();
  void DrawSliders();
  bool DescribeSliders(DrawKey& key) const;
  struct Slider {
    int X = 0, Y = 0, Margin = 0;
    std::unique_ptr<CSprite> Bar, Cursor;
    bool Shown = false;
    int Linger = 0;
    int Value = 0;
  };
  Slider sliders_[2];
  CChoiceButtonGroup* EnsureButtons();

  CInput* CurrentInput() const;

  CInput* input_ = nullptr;
  AdvSystemActions* actions_ = nullptr;
  CChoiceButtonGroup* buttons_ = nullptr;
  CAdvGraphicDialog* dialog_ = nullptr;
  int pending_ = 0;
  // The pending system menu was opened while the window was away (the
  // story stopped): its answers bring no window back.
  bool menuWithoutWindow_ = false;
  bool hiddenByCancel_ = false;
  DialogLayout quickSaveDialog_, quickLoadDialog_, exitDialog_, titleDialog_, menuDialog_;
  int skipIconX_ = 0, skipIconY_ = 0, autoIconX_ = 0, autoIconY_ = 0;
  std::unique_ptr<CSprite> skipIcon_, autoIcon_;
  enum ButtonSound { kClickSound, kOverSound, kCancelSound };
  void PlayButtonSound(ButtonSound which);
  std::unique_ptr<CSystemSound> sounds_[3];
  std::string soundFiles_[3];
  void (*playSound_)(const std::string&) = nullptr;
  int hoverSounded_ = -1;  // the button whose over sound played last

  int frame_ = 0;
  CText text_;
  CText name_;
  std::string message_;
  float reveal_ = 0;
  float plateAlpha_ = 0;
  bool plateShown_ = false;
  int plateX_ = 0, plateY_ = 0;
  int nameTextX_ = 0, nameTextY_ = 0;
  std::string speaker_;
  std::unique_ptr<CSprite> plateSprite_;
  std::unique_ptr<CSurface> plateImage_;
  int textX_ = 0, textY_ = 0;
  int promptX_ = 0, promptY_ = 0;
  std::unique_ptr<CSprite> window_;
  std::unique_ptr<CSprite> prompt_;
  float x_ = 0, y_ = 0;
  float slide_ = 0;
  std::unique_ptr<CSprite> face_;
  std::unique_ptr<CSprite> parts_;
  int state_ = kHidden;
};
