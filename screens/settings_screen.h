// CSetting2: the in-game settings screen. One page of a tabbed set shows at
// a time; the page is an element of the configuration layout file and its
// name is the screen's mode ("mainconfig", "soundconfig", "saveconfig", ...).
// Every control writes the player's settings at once (no confirm, no
// cancel); the settings file and the global flags are written when the last
// page of a chain closes. A tab never switches inside the screen: the page
// deletes itself and its destructor builds the next one.
//
// Sound where the layout or the player is not:
// - a confirmation that cannot be put up (unreadable dialog layout, no
//   clickable button) drops its action; the screen reads the answer of the
//   dialog it opened itself (its own field), never a stale one;
// - the save cards use their own slots (150 + 2k, 151 + 2k), apart from the
//   character rows (89..148);
// - the save cards' scroll position has its own key (SAVECARDSCROLL), apart
//   from the save and load screen's page number (GAMEDATAPAGE);
// - the master slider starts at the stored volume even while muted, and a
//   slider writes its setting back only when the player changed it.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "engine/task.h"
#include "media_objects/sprite.h"
#include "media_objects/text_object.h"
#include "screens/game_data_selector.h"

class CGlobalConfig;
class CSpriteButtonCtrl;
class TiXmlDocument;
class TiXmlElement;

// What the settings screen asks of the program beyond the save and load
// screen's services. The defaults answer from the user settings, the main
// object and the running interpreter (TheScriptScreenHost).
class SettingsServices : public SaveLoadServices {
 public:
  virtual CGlobalConfig* Config();
  virtual bool SaveConfig();
  // The pad's buttons follow the settings' SHOTBUTTON ... SKIPBUTTON.
  virtual void ApplyPadButtons();
  // Sets WINDOW and applies it; false when the mode could not be applied.
  virtual bool ApplyWindowMode(int mode);
  // The interpreter's system sound (0 over, 1 click, 2 cancel).
  virtual std::string SystemSound(int index);
  virtual void PlayTestVoice(const std::string& file);
  virtual void PlayVoiceSample(const std::string& file);
  virtual void SetMessageFont(const std::string& faceSjis);
  // Closes the message window and restarts the scenario at "TITLE".
  virtual void ReturnToTitle();
  // The 30-frame crossfade a tab switch shows.
  virtual void StartCrossfade();
  virtual std::string SettingsLayoutPath();
  virtual std::string DialogLayoutPath();
  // Opens a dialog with its buttons numbered by role; false when none
  // could be put up.
  virtual bool OpenConfirmDialog(const ConfirmDialogLayout& layout);
};

class CSetting2 : public Task {
 public:
  static constexpr int kTaskKey = 47;
  static constexpr float kPriority = 5600.0f;
  static constexpr int kSlideFrames = 30;
  static constexpr int kCards = 101;
  static constexpr int kCardButtonBase = 150;  // card k: 150 + 2k click, 151 + 2k delete
  static constexpr int kCharacterRows = 20;
  static constexpr int kCharacterBase = 89;  // row i: 89 + 3i on, 90 + 3i off, 91 + 3i slider
  enum Action { kNone = 0, kLoad = 1, kSave = 2, kDelete = 3, kTitle = 5 };
  enum Button { kBack = 1, kTitleButton = 86 };

  // How a page comes up: the screen's first page slides in and notes
  // whether the message window was open; the page a tab switches to
  // appears at once and carries that note on.
  struct Entry {
    bool fromAnotherPage = false;
    bool messageWindowWasOpen = false;  // from another page: the first page's note
    static Entry First() { return {}; }
    static Entry After(bool windowWasOpen) { return {true, windowWasOpen}; }
  };
  // `services` shared by every page of a chain (null: the program's).
  CSetting2(Entry entry, const std::string& mode, std::shared_ptr<SettingsServices> services = nullptr);
  ~CSetting2() override;

  void Update() override;
  void Draw() override;
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  void ReturnToScene();
  // False (action dropped) when no dialog could be put up.
  bool OpenConfirmDialog(const std::string& name);
  bool BuildDataCards(const TiXmlDocument& doc, const std::string& mode);
  void ReloadPage();

  const std::string& Mode() const { return mode_; }
  int SlideState() const { return slideState_; }
  int SlideOffset() const { return slideOffset_; }
  bool Closing() const { return closing_; }
  int PendingAction() const { return pending_; }
  int PendingSlot() const { return pendingSlot_; }
  bool CardsBuilt() const { return cardsBuilt_; }
  bool RowsBuilt() const { return rowsBuilt_; }
  const std::string& FontSampleText() const { return fontSampleText_; }
  CSpriteButtonCtrl* Controller() const { return controller_; }
  SettingsServices& Services() { return *services_; }
  // The label a card shows before the save's date ("NO.07 ").
  static std::string CardLabel(int slot);

 private:
  // Controls (settings_controls.cpp).
  void BuildControls(const TiXmlElement* page);
  void AddOnOff(const TiXmlElement* page, int on, int off, const char* element);
  void AddThreeWay(const TiXmlElement* page, int on, int off, int on2, const char* element);
  void AddSliderControl(const TiXmlElement* page, int start, int slider, int on, int off, const char* element);
  void AddPlainButton(const TiXmlElement* page, const char* element, int number);
  void AddPadPicker(const TiXmlElement* page, const char* element, int first);
  void AddFont(const TiXmlElement* page);
  void AddCharacterRows(const TiXmlElement* page);
  void UpdateLights();
  void UpdateCharacterRows(int selection);
  void UpdatePadLights();
  void HandleControlClick(int selection);
  void UpdateSliders();
  void Light(int button, bool lit);
  // Cards (settings_cards.cpp).
  bool HandleCardClick(int selection);

  void StartLeaving();
  // The page's place at this frame of its slide in, and its buttons' with it.
  void PlaceSlidingIn();
  void TakeDialogAnswer();
  // Where the page is drawn this frame (it slides in and out).
  float DrawLeft() const;
  float DrawTop() const;

  std::shared_ptr<SettingsServices> services_;
  int frames_ = 0;
  std::unique_ptr<CSprite> background_;
  float x_ = 0, y_ = 0;
  int pageX_ = 0, pageY_ = 0;
  bool closing_ = false;
  // The layout file could not be read: the screen ends at once.
  bool layoutMissing_ = false;
  CSpriteButtonCtrl* controller_ = nullptr;
  std::string openSound_, closeSound_;
  std::array<std::string, kCharacterRows> testVoices_;
  std::string voiceSample_;
  std::string mode_;
  int slideOffset_ = 0;
  int slideState_ = 0;
  bool windowWasOpen_ = false;
  float drawX_ = 0, drawY_ = 0;
  int fontX_ = 0, fontY_ = 0;
  CText fontSample_;
  std::string fontSampleText_;
  bool idShown_ = false;
  int idX_ = 0, idY_ = 0;
  CText idLabel_;
  std::string nextMode_;
  bool switching_ = false;
  bool rowsBuilt_ = false;
  bool cardsBuilt_ = false;
  bool savePage_ = false;
  // The page has said that it takes clicks (once it has slid in).
  bool shownTraced_ = false;
  int pending_ = kNone;
  int pendingSlot_ = 0;
  // The dialog this screen opened and its answer (-1 none yet).
  bool dialogOpened_ = false;
  int dialogAnswer_ = -1;
  // The slider values last seen, to write a setting back only on a change.
  std::array<int, 500> sliderSeen_{};
  std::array<bool, 500> sliderBuilt_{};
};
