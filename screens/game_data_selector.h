// CGameDataSelector: the save and load screen. A page of slot cards
// (CGameDataSelectorSub: thumbnail, save date, scene title, last message,
// slot number, a delete icon on used cards) slides in from the right; the
// player turns pages (previous and next buttons, holding up or down), and
// a click on a card asks in a yes/no dialog before it saves, overwrites,
// loads or deletes. The writing and reading of the game is the
// interpreter's; the screen only reads slot files to show them. While open
// it holds the system pause and keeps the message window, the bottom menu
// and the script's buttons out of the way; it gives them back on closing.
//
// Sound where the layout is not: the stored page (GAMEDATAPAGE) is clamped
// to the pages there are, there is always at least one page, a layout with
// more than 100 cards over all its pages is cut to the pages that fit, a
// dialog without a single button is never opened (the action is dropped),
// one click opens at most one dialog, and input is locked for 30 polls
// after a save or a delete.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/button_focus.h"
#include "engine/task.h"
#include "media_objects/sprite.h"
#include "media_objects/text_object.h"

class CInput;
class CGameData;
class CSpriteButtonCtrl;
class TiXmlElement;
class CAdvGraphicDialog;

struct ConfirmDialogLayout {
  std::string File;
  int X = 0, Y = 0;
  struct ButtonLayout {
    std::string Normal, Over;
    int X = 0, Y = 0;
  };
  // yes, no, close: the dialog's answers 0, 1 and 2.
  std::array<ButtonLayout, 3> Buttons;
  int ButtonCount() const;

  // The element's "file", "x", "y" and its children "yes", "no", "close"
  // ("x", "y", "normal", "over"); a missing element or child stays empty.
  static ConfirmDialogLayout Read(const TiXmlElement* element);
  // The dialog (giving the game back when it goes) with a button for every
  // answer that has a picture; cancel answers "no". Null when none could be
  // made.
  CAdvGraphicDialog* Open() const;
};

// What the screen needs of the program around it; the default answers from
// the main object, the user settings, the save folder, the program's sound
// players and the running interpreter (TheScriptScreenHost).
class SaveLoadServices {
 public:
  virtual ~SaveLoadServices() = default;
  virtual CInput* Input();
  virtual void SetSystemPause(bool on);
  virtual bool SuspendMessageWindow();
  virtual void ResumeMessageWindow();
  virtual void PauseMenus();
  virtual void ResumeMenus();
  virtual bool SaveGameState(int slot);
  virtual bool LoadGameState(int slot);
  virtual bool DeleteSlot(int slot);
  // Reads slot n into a temporary game data object; null when unreadable.
  virtual std::unique_ptr<CGameData> ReadSlot(int slot);
  virtual std::string ThumbnailPath(int slot);
  virtual void PlaySound(const std::string& file);
  virtual void PlayVoice(const std::string& file);
  virtual void StopVoice();
  // One draw-only frame of the main loop (no task update runs in it).
  virtual void StepDrawFrame();
  // Opens the confirm dialog with its buttons numbered by role (yes 0,
  // no 1, close 2). Only called for a dialog with at least one button.
  virtual void OpenDialog(const ConfirmDialogLayout& layout);
  virtual bool DialogOpen();
  // The answered role, -1 while none.
  virtual int DialogResult();
  virtual void ClearDialogResult();
  virtual int32_t StoredPage();
  virtual void StorePage(int32_t page);
  virtual int32_t AutoSaveSlot();
  virtual void SaveGlobalFlags();
  virtual void ReportLayoutError(const std::string& path);
  virtual int ScreenWidth();
};

class CGameDataSelector;

// The slot-number picture's name: the layout's printf-style format applied
// to the 1-based slot number (one integer conversion; "%%" a percent sign).
// A format with any other conversion is used as it stands.
std::string FormatSlotPicture(const std::string& format, int slot);

class CGameDataSelectorSub : public Task {
 public:
  CGameDataSelectorSub(CGameDataSelector* owner, float x, float y, const std::string& normal, const std::string& over);
  ~CGameDataSelectorSub() override;

  void Update() override;
  void Draw() override;

  bool HitTest(int mx, int my) const;
  bool HitTestDustbox(int mx, int my) const;
  void SetDustbox(int x, int y, const std::string& normal, const std::string& over);
  void LoadThumbnail(const std::string& path);
  void LoadNumber(int x, int y, const std::string& file);

  bool HasData = false;
  float X, Y;
  float Alpha = 0;
  float Hover = 0;
  // The card is lit (under the pointer, or the keys' card): its over
  // picture shows.
  bool Lit = false;
  std::unique_ptr<CText> Message, Date, Title;
  int MessageX = 0, MessageY = 0, DateX = 0, DateY = 0, TitleX = 0, TitleY = 0;
  int ThumbX = 0, ThumbY = 0;
  bool HasDustbox() const { return dustNormal_ != nullptr; }
  const std::string& NormalPicture() const { return normalName_; }
  // The card picture's size.
  int Width() const;
  int Height() const;

 private:
  float PX() const;
  float PY() const;

  CGameDataSelector* owner_;
  int frames_ = 0;
  std::string normalName_;
  std::unique_ptr<CSprite> normal_, over_, thumbnail_, number_, dustNormal_, dustOver_;
  int numberX_ = 0, numberY_ = 0, dustX_ = 0, dustY_ = 0;
};

class CGameDataSelector : public Task {
 public:
  static constexpr int kTaskKey = 39;
  static constexpr float kPriority = 5600.0f;
  static constexpr float kControllerPriority = 2199.0f;
  static constexpr int kMaxCards = 100;
  static constexpr int kSlideInFrames = 60;
  static constexpr int kSlideOutFrames = 30;
  enum Action { kNone = 0, kLoad = 1, kSave = 2, kDelete = 3 };
  enum Button { kPrevButton = 0, kNextButton = 1, kBackButton = 2 };

  // `mode` "save" or "load" (the layout element read); `layoutPath` the
  // system settings file. `services` null: the program's own.
  CGameDataSelector(const std::string& mode, const std::string& layoutPath,
                    std::unique_ptr<SaveLoadServices> services = nullptr);
  ~CGameDataSelector() override;

  void Update() override;
  void Draw() override;

  // How the cards of a page come: all at once, or with two draw-only frames
  // after each card.
  enum class CardReveal : bool { AtOnce, Stepwise };
  // What a slot holds: saving over a saved game asks with its own dialog.
  enum class SlotHolds : bool { Nothing, SavedGame };

  // Rebuilds the cards of the page.
  void ReadSlotInfo(int page, CardReveal reveal);
  void StartClose();
  // The screen's place at this frame of its slide in, and the cards' with it.
  void PlaceSlidingIn();
  void PlaceCards();

  const std::string& Mode() const { return mode_; }
  int Page() const { return page_; }
  int PageCount() const { return pageCount_; }
  int Columns() const { return column_; }
  int Rows() const { return row_; }
  int PendingAction() const { return pending_; }
  int PendingSlot() const { return pendingSlot_; }
  bool Closing() const { return closing_; }
  int SlideState() const { return slideState_; }
  float SlideOffset() const { return slide_; }
  float OwnerX() const { return x_ + slide_; }
  float OwnerY() const { return y_; }
  // The card of 0-based slot index i (null where none).
  CGameDataSelectorSub* Card(int index) const;
  CSpriteButtonCtrl* Controller() const { return controller_; }
  SaveLoadServices& Services() { return *services_; }
  const ConfirmDialogLayout& DialogLayout(int action, SlotHolds slot = SlotHolds::Nothing) const;
  int DialogsOpened() const { return dialogsOpened_; }
  // The 1-based slot number of the card in row r, column c of page p.
  int SlotNumber(int page, int r, int c) const { return page * column_ * row_ + r * column_ + c + 1; }

 private:
  // Left (-1) or right (+1) past the page's cards: the next page, around.
  void TurnPageByKey(int dir);
  bool ReadLayout(const std::string& path);
  void ReadDialogs(const TiXmlElement* dialog);
  void DeleteCards();
  // Asks about `action` on the 1-based slot.
  bool OpenConfirm(int action, int slot);
  void CloseNow();

  std::string mode_;
  std::unique_ptr<SaveLoadServices> services_;
  std::unique_ptr<CSprite> base_;
  float x_ = 0, y_ = 0;
  float slide_ = 0;
  int slideState_ = 0;
  int frames_ = 0;
  bool closing_ = false;
  int itemX_ = 0, itemY_ = 0, stepX_ = 0, stepY_ = 0, column_ = 0, row_ = 0, pageCount_ = 1;
  int page_ = 0;
  std::array<CGameDataSelectorSub*, kMaxCards> cards_{};
  ButtonFocus cardFocus_;  // the pointer's card or the keys' card
  int tracedCard_ = -1;
  bool shownTraced_ = false;
  CSpriteButtonCtrl* controller_ = nullptr;
  std::string openSound_, closeSound_, okSound_, deleteSound_, voice_;
  std::string clickSound_;  // page turns (none of its own yet)
  std::string emptyNormal_, emptyOver_, dataNormal_, dataOver_, autoNormal_, autoOver_;
  struct Font {
    int X = 0, Y = 0, Width = 0, Height = 0, Size = 0;
    int32_t Colour = 0xFFFFFF;
  } messageFont_, dateFont_, titleFont_;
  int thumbX_ = 0, thumbY_ = 0;
  bool numberOn_ = false;
  std::string numberFormat_;
  int numberX_ = 0, numberY_ = 0;
  std::string dustNormal_, dustOver_;
  int dustX_ = 0, dustY_ = 0;
  ConfirmDialogLayout saveDialog_, loadDialog_, overwriteDialog_, deleteDialog_;
  int pending_ = kNone;
  int pendingSlot_ = 0;
  bool windowWasOpen_ = false;
  int dialogsOpened_ = 0;
};
