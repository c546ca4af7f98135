// CAdvMenu: one of the two system menus ("advtopmenu", "advbottommenu"), a
// strip of picture buttons along a screen edge that slides into view when
// the mouse enters its area (or a press lands in its touch area) and slides
// away a while after the pointer has left. Its buttons save, load, ask
// before a quick save, quick load, quitting or the return to the title,
// flip skip and auto mode, the dramatic mode, voice keep and the window
// mode, replay the last voice, open the backlog, the system-menu dialog, the
// calendar page or the emergency screen; two vertical sliders set the
// master volume and the message window's alpha while hovered.
//
// The menu reads the menu layout file (its own top-level element) and the
// dialog layout file (the four confirmations). Everything it needs of the
// interpreter and of the program goes through a SystemMenuHost, so the
// screens that do not exist yet (settings, save and load pages) are a
// host call that does nothing until they do.
//
// Slides follow triangular numbers over `time` frames; a slide time of 0 or
// less shows and hides the menu at once. Dialog answers are read by role
// (yes 0, no 1, close 2; system-menu dialog: close 0, title 1, save 2,
// load 3, config 4, exit 5), so a button left out of a layout never changes
// what the others mean.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "adv/system_menu_buttons.h"
#include "engine/input.h"
#include "media_objects/sound_objects.h"
#include "media_objects/sprite.h"
#include "script/presentation_interfaces.h"

class CAdvGraphicDialog;
class CAdvScript;
class TiXmlElement;

// What a system menu asks of the interpreter and the program. The defaults
// answer from the interpreter given (none: an inactive one) and the
// engine's globals; tests override what they watch.
class SystemMenuHost {
 public:
  virtual ~SystemMenuHost() = default;
  CAdvScript* Script = nullptr;

  // ---- Interpreter ----
  virtual bool InterpreterActive();
  virtual bool IsSkipping();
  virtual bool SkipMode();
  virtual void SetSkipMode(bool on);
  virtual bool AutoMode();
  virtual void SetAutoMode(bool on);
  virtual bool SceneReplay();
  // Ends a running scene replay.
  virtual void EndSceneReplay();
  virtual bool SaveGameState(int slot);
  virtual bool LoadGameState(int slot);
  virtual void ResetToTitle(const std::string& label);
  virtual void OpenBacklog();
  virtual std::string LastVoice();
  virtual void PlayVoiceFile(const std::string& file, float volume);
  // The looping sounds the game state records as playing play again.
  virtual void RestoreSounds();
  // The button group of the script's current choice (null: none).
  virtual AdvChoiceButtons* ChoiceButtons();
  // The calendar page of the life simulation.
  virtual bool HasCalendar();
  virtual void ToggleCalendar();

  // ---- Screens ----
  // The settings screen in `mode` ("mainconfig", "saveconfig", "loadconfig"),
  // as CONFIGSYSTEM, SAVESYSTEM and LOADSYSTEM open it.
  virtual void OpenSettings(const std::string& mode);
  // The message window hides until the next click.
  virtual void HideTextWindowUntilClick();

  // ---- Program ----
  virtual void CaptureThumbnail();
  virtual void RequestQuit();
  virtual bool SafeMode();
  virtual void SetScreenMode(int mode);
  virtual int NextInRange(int lo, int hi);
  virtual void OpenEmergencyScreen(const std::string& image, const std::string& music);
};

// One dialog record: a base picture or a button's two pictures.
struct MenuDialogBase {
  std::string File;
  int32_t X = 0, Y = 0;
};
struct MenuDialogButton {
  std::string Normal, Over;
  int32_t X = 0, Y = 0;
};
// A confirmation: its base and yes, no, close.
struct MenuConfirmation {
  MenuDialogBase Base;
  MenuDialogButton Yes, No, Close;
};
// The system-menu dialog: close, title, save, load, config, exit.
struct MenuSystemDialog {
  MenuDialogBase Base;
  std::array<MenuDialogButton, 6> Buttons;
};

class CAdvMenu : public AdvSystemMenu {
 public:
  static constexpr int kTaskKey = 52;
  static constexpr float kPriority = 4101.0f;
  static constexpr int kQuickSlot = 100;
  static constexpr int kHoverLinger = 90;
  static constexpr int kSliderLinger = 15;

  enum MenuState { kAppearing = 0, kShown = 1, kHiding = 2, kHidden = 4 };
  // Button ids (also their slots in the button group); there is no 21.
  enum ButtonId {
    kSave = 1,
    kLoad = 2,
    kQuickSave = 3,
    kQuickLoad = 4,
    kConfig = 5,
    kTitle = 6,
    kQuit = 7,
    kSoundVolume = 8,
    kSoundSlider = 9,
    kAlphaVolume = 10,
    kAlphaSlider = 11,
    kAutoMode = 12,
    kSkip = 13,
    kBacklog = 14,
    kDramaticMode = 15,
    kWindowMode = 16,
    kEmergency = 17,
    kSystemMenu = 18,
    kColor = 19,
    kCalendar = 20,
    kVoiceRepeat = 22,
    kVoiceKeep = 23,
    kBack = 24,
  };
  // Answer roles of the dialogs.
  enum ConfirmRole { kRoleYes = 0, kRoleNo = 1, kRoleClose = 2 };
  enum SystemDialogRole { kSysClose = 0, kSysTitle = 1, kSysSave = 2, kSysLoad = 3, kSysConfig = 4, kSysExit = 5 };

  // `element`: "advtopmenu" or "advbottommenu"; the two layout files by
  // full path. `host` null: the menu's own default host. `input` null: the
  // main object's input.
  CAdvMenu(const std::string& element, const std::string& menuLayoutPath, const std::string& dialogLayoutPath,
           SystemMenuHost* host = nullptr, CInput* input = nullptr);
  ~CAdvMenu() override;

  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  // Anywhere on the screen, blending its pictures over what is
  // there (it copies nothing).
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;
  void RefreshSliders() override;
  void SetInterpreter(CAdvScript* script) override { host_->Script = script; }

  void Open();
  void Close();

  // The system-menu dialog's records (from the system settings file).
  void SetMenuDialogBase(const std::string& file, int x, int y);
  void SetMenuDialogClose(const std::string& normal, const std::string& over, int x, int y);
  void SetMenuDialogTitle(const std::string& normal, const std::string& over, int x, int y);
  void SetMenuDialogSave(const std::string& normal, const std::string& over, int x, int y);
  void SetMenuDialogLoad(const std::string& normal, const std::string& over, int x, int y);
  void SetMenuDialogConfig(const std::string& normal, const std::string& over, int x, int y);
  void SetMenuDialogExit(const std::string& normal, const std::string& over, int x, int y);

  // ---- What the menu shows (tests and tools) ----
  int MenuState() const { return state_; }
  int FrameCounter() const { return frames_; }
  float SlideX() const { return slideX_; }
  float SlideY() const { return slideY_; }
  int HiddenX() const { return hiddenX_; }
  int HiddenY() const { return hiddenY_; }
  int SlideTime() const { return slideTime_; }
  int Height() const { return height_; }
  float BaseX() const { return baseX_; }
  float BaseY() const { return baseY_; }
  bool LayoutMissing() const { return layoutMissing_; }
  bool OpenedOnce() const { return openedOnce_; }
  int PendingAction() const { return pending_; }
  // Frames (counted updates) on which the hint effect started.
  int HintsPlayed() const { return hintsPlayed_; }
  const std::string& EmergencyImage() const { return emergencyImage_; }
  const std::string& EmergencyMusic() const { return emergencyMusic_; }
  const MenuConfirmation& QuickSaveDialog() const { return quickSave_; }
  const MenuSystemDialog& SystemDialog() const { return systemDialog_; }
  CMenuButtonGroup* Buttons() const { return buttons_; }
  // The dialog this menu asked last while it is up (null otherwise).
  CAdvGraphicDialog* Dialog() const;
  SystemMenuHost& Host() { return *host_; }
  // Area edges: left, top, right, bottom.
  std::array<int, 4> MouseArea() const { return {areaLeft_, areaTop_, areaRight_, areaBottom_}; }

  // The A(t) and S(n) parts of a slide over `frames` frames (S(0) = 0).
  static int AppearParts(int t, int frames) { return (t * (2 * frames - t + 1)) >> 1; }
  static int HideParts(int t) { return (t * (t + 1)) >> 1; }

 private:
  void ReadMenuLayout(const TiXmlElement* root);
  bool ReadDialogLayout(const std::string& path);
  void LoadSprite(CSprite& sprite, const std::string& file);
  CInput* Input() const;
  void Slide();
  bool ServePending();
  void OnClick(int id);
  void AskConfirmation(const MenuConfirmation& c);
  void AskSystemDialog();
  void UpdateSliders();

  std::string element_;
  std::unique_ptr<SystemMenuHost> ownHost_;
  SystemMenuHost* host_;
  CInput* input_;

  int frames_ = 0;
  int hintTimer_ = 0;
  int hintsPlayed_ = 0;
  float slideX_ = 0, slideY_ = 0;
  bool layoutMissing_ = false;
  int hiddenX_ = 0, hiddenY_ = 0;
  int touchLeft_ = 0, touchTop_ = 0, touchRight_ = 0, touchBottom_ = 0;
  bool openedOnce_ = false;
  CSprite base_;
  float baseX_ = 0, baseY_ = 0;
  int hintX_ = 0, hintY_ = 0, hintInterval_ = 0;
  std::string hintFile_;
  CMenuButtonGroup* buttons_ = nullptr;
  CSystemSound clickSound_, overSound_, cancelSound_, openSound_, closeSound_;
  int state_ = kHidden;
  int pending_ = 0;
  int alphaLinger_ = 0, soundLinger_ = 0;
  std::string titleLabel_ = "TITLE";
  int areaLeft_ = 0, areaRight_ = 0, areaTop_ = 0, areaBottom_ = 0;
  int width_ = 1280, height_ = 32, slideTime_ = 30;
  int hoverLinger_ = 0;
  std::string emergencyImage_, emergencyMusic_;
  bool autoInfoShown_ = false;
  int autoInfoX_ = 0, autoInfoY_ = 0;
  CSprite autoInfo_;
  bool dramaticInfoShown_ = false;
  int dramaticInfoX_ = 0, dramaticInfoY_ = 0;
  CSprite dramaticInfo_;
  int autoIconX_ = 0, autoIconY_ = 0;
  CSprite autoIcon_;
  int skipIconX_ = 0, skipIconY_ = 0;
  CSprite skipIcon_;
  MenuConfirmation quickSave_, quickLoad_, exit_, title_;
  MenuSystemDialog systemDialog_;
  CAdvGraphicDialog* dialog_ = nullptr;
};

// The program's menu for `element`: the layout files that the definition
// file names (data folder + game > setting > menu and dialog), the
// system-menu dialog from the system settings file at `systemLayoutPath`.
// Null when the definition file names no menu layout (tools and tests
// without a game).
CAdvMenu* NewSystemMenu(const std::string& element, const std::string& systemLayoutPath);

// A line for each thing a menu does (shown, hidden, a button's action);
// null: none. The program writes them to stderr when it traces.
using SystemMenuTraceSink = void (*)(const std::string& line);
void SetSystemMenuTrace(SystemMenuTraceSink sink);
// A line to the same sink from the system screens the menus open (their
// pages opening, taking clicks, asking and closing).
void TraceSystemScreen(const std::string& line);
