/*
 * Runs one page of the settings screen as a task: it loads the page's layout, slides it in,
 * handles clicks and questions, and slides it out again. Global objects are reached through
 * SettingsServices, which copes with their absence. A save, load, delete or title request is kept
 * in pending_ while a dialog is open, and carried out in Update once the answer 0 arrives. A tab
 * click deletes the page, and its destructor creates the next one, handing on the services and the
 * state of the message window. Only a page that isn't followed by another ends the pause and saves
 * the configuration.
 */
#include "screens/settings_screen.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "adv/system_menu.h"
#include "adv/transition.h"
#include "adv/yes_no_dialog.h"
#include "engine/default_settings.h"
#include "engine/draw_key.h"
#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/xml_reader.h"
#include "screens/button_controller.h"
#include "screens/screen_host.h"
#include "screens/settings_controls.h"

using settings::IntAttribute;
using settings::TextAttribute;

namespace {

constexpr float kCrossfadePriority = 11000.0f;
constexpr float kDialogPriority = 8000.0f;

struct Tab {
  int Button;
  const char* Page;
};
// The numbers are those under which the tabs are built, and each page name is the top-level XML
// element the new page reads. 86 is left out because it is the title button.
constexpr Tab kTabs[] = {{79, "soundconfig"}, {80, "mainconfig"},       {81, "textconfig"},
                         {82, "mainconfig2"}, {83, "voiceconfig"},      {84, "saveconfig"},
                         {85, "loadconfig"},  {87, "characterconfig1"}, {88, "characterconfig2"}};

}  // namespace

bool settings::LoadXml(const std::string& path, TiXmlDocument& doc) { return LoadXmlFile(doc, path); }

// ---------------------------------------------------------------------------
// The program's services

CGlobalConfig* SettingsServices::Config() { return TheConfig; }

bool SettingsServices::SaveConfig() { return TheConfig && TheConfig->Save(); }

// Copies the four masks to the input object. The page calls it only on leaving the settings, so
// pad buttons reassigned on a page take effect then.
void SettingsServices::ApplyPadButtons() {
  if (!TheMain || !TheConfig) return;
  TheMain->Input.PadDecideButton = TheConfig->ShotButton;
  TheMain->Input.PadCancelButton = TheConfig->BombButton;
  TheMain->Input.PadRapidButton = TheConfig->RapidShotButton;
  TheMain->Input.PadSkipButton = TheConfig->SkipButton;
}

bool SettingsServices::ApplyWindowMode(int mode) {
  if (!TheConfig) return false;
  // Stored before the call because ApplyScreenMode takes no argument. After a failure the field
  // still holds the refused mode, and the caller has to put it back.
  TheConfig->WindowMode = mode;
  return TheConfig->ApplyScreenMode();
}

std::string SettingsServices::SystemSound(int index) {
  return TheScriptScreenHost ? TheScriptScreenHost->SystemSoundFile(index) : std::string();
}

// An empty name is ignored, which covers a character row whose layout names no test voice.
void SettingsServices::PlayTestVoice(const std::string& file) {
  if (TheScriptScreenHost && !file.empty()) TheScriptScreenHost->PlayVoiceFile(file);
}

void SettingsServices::PlayVoiceSample(const std::string& file) {
  if (TheScriptScreenHost) TheScriptScreenHost->PlayVoiceSample(file);
}

void SettingsServices::SetMessageFont(const std::string& faceSjis) {
  if (TheScriptScreenHost) TheScriptScreenHost->SetMessageFont(faceSjis);
}

void SettingsServices::ReturnToTitle() {
  if (TheScriptScreenHost) TheScriptScreenHost->ReturnToTitle();
}

void SettingsServices::StartCrossfade() {
  if (auto* t = new CTransition({.Frames = 30})) t->SetPriority(kCrossfadePriority);
}

std::string SettingsServices::SettingsLayoutPath() {
  if (!TheSettings || TheSettings->configFile.empty()) return {};
  return DataPath + TheSettings->configFile;
}

std::string SettingsServices::DialogLayoutPath() {
  if (!TheSettings || TheSettings->dialogFile.empty()) return {};
  return DataPath + TheSettings->dialogFile;
}

// A dialog without buttons could never be answered and would keep the page waiting, so it is
// refused before it opens. The dialog's buttons get a priority one above its own.
bool SettingsServices::OpenConfirmDialog(const ConfirmDialogLayout& layout) {
  if (layout.ButtonCount() == 0) return false;
  CAdvGraphicDialog* dialog = layout.Open();
  if (!dialog) return false;
  dialog->SetPriority(kDialogPriority);
  if (dialog->Buttons()) dialog->Buttons()->SetPriority(kDialogPriority + 1.0f);
  return true;
}

// ---------------------------------------------------------------------------
// The screen

std::string CSetting2::CardLabel(int slot) {
  // %02d sets a minimum width only: slot 7 gives "NO.07 ", slot 0 "NO.00 AUTOSAVE " and slot 100
  // "NO.100 QUICKSAVE ".
  char label[32];
  if (slot == 0)
    std::snprintf(label, sizeof label, "NO.%02d AUTOSAVE ", slot);
  else if (slot == 100)
    std::snprintf(label, sizeof label, "NO.%02d QUICKSAVE ", slot);
  else
    std::snprintf(label, sizeof label, "NO.%02d ", slot);
  return label;
}

// Pauses the game around the page, then reads the layout. Passing null services makes it create
// the standard ones, so services_ is never null afterwards.
CSetting2::CSetting2(Entry entry, const std::string& mode, std::shared_ptr<SettingsServices> services)
    : Task(0.5f), services_(services ? std::move(services) : std::make_shared<SettingsServices>()) {
  services_->SetSystemPause(true);
  services_->PauseMenus();
  const bool open = services_->SuspendMessageWindow();
  // On a tab change the previous page has already suspended the message window, so what
  // SuspendMessageWindow reports now says nothing about the scene. The first page's finding is
  // passed along instead.
  windowWasOpen_ = entry.fromAnotherPage ? entry.messageWindowWasOpen : open;
  SetPriority(kPriority);
  Key = kTaskKey;
  frames_ = 0;
  mode_ = mode;
  controller_ = new CSpriteButtonCtrl(kPriority);
  if (controller_) {
    // The controller holds the address of controller_ from here on. Whoever closes it must first
    // cut this link, as the destructor, ReturnToScene and the tab change do.
    controller_->SetOwnerLink(&controller_);
    controller_->Continuous = true;
    controller_->ScrollEnabled = true;
    controller_->SetInput(services_->Input());
  }
  const std::string path = services_->SettingsLayoutPath();
  // The document lives only as long as this constructor, and TinyXML elements die with it, so
  // everything needed later is copied out while building.
  TiXmlDocument doc;
  if (!settings::LoadXml(path, doc)) {
    // Without its layout the screen would show nothing and still hold
    // every key: the file is named and the screen ends at its first frame.
    services_->ReportLayoutError(path.empty() ? std::string("config.xml") : path);
    layoutMissing_ = true;
  } else {
    if (const TiXmlElement* page = doc.FirstChildElement(mode_.c_str())) {
      const std::string base = TextAttribute(page, "base");
      if (!base.empty()) {
        background_ = std::make_unique<CSprite>();
        if (!background_->Load(base)) {
          ReportMissingFile(base, LoadFailedMessage(base));
          // Dropping the sprite lets the drawing methods treat a failed picture like a page
          // without one.
          background_.reset();
        }
      }
      pageX_ = IntAttribute(page, "x");
      pageY_ = IntAttribute(page, "y");
      if (controller_) {
        controller_->OriginX = static_cast<float>(pageX_);
        controller_->OriginY = static_cast<float>(pageY_);
      }
      BuildControls(page);
    }
    if (mode_ == "saveconfig" || mode_ == "loadconfig") {
      // Both card pages start at the stored scroll position, but only the save page writes it
      // back, in Update.
      savePage_ = mode_ == "saveconfig";
      if (BuildDataCards(doc, mode_) && controller_) {
        const CGlobalConfig* c = services_->Config();
        // The stored position may lie beyond the end of the present list, so it is limited after
        // the cards are built. std::clamp needs ScrollLimit() to be no less than 0.
        controller_->ScrollY =
            std::clamp(static_cast<float>(c ? c->SaveCardScroll : 0), 0.0f, controller_->ScrollLimit());
        controller_->ShowRowsInView();
      }
    }
    x_ = static_cast<float>(pageX_);
    y_ = static_cast<float>(pageY_);
    drawX_ = x_;
    drawY_ = y_;
    openSound_ = "Parts/config/open.wav";
    closeSound_ = "Parts/config/close.wav";
    if (controller_) {
      controller_->OverSound = services_->SystemSound(0);
      controller_->ClickSound = services_->SystemSound(1);
      controller_->CancelSound = services_->SystemSound(2);
    }
    services_->PlaySound(openSound_);
  }
  TraceSystemScreen("page " + mode_ + " opened");
  closing_ = false;
  // State 0 slides in, 1 slides out and 2 stands still. The page starts one screen width to the
  // left; one reached by a tab starts in place, under the crossfade.
  slideState_ = 0;
  slideOffset_ = -services_->ScreenWidth();
  if (controller_) controller_->OriginX = x_ + static_cast<float>(slideOffset_);
  if (entry.fromAnotherPage) {
    frames_ = 0;
    slideState_ = 2;
    slideOffset_ = 0;
    if (controller_) controller_->OriginX = x_;
  }
}

// Cuts the controller's link before closing it, so that it keeps no pointer into a page that is
// going away.
CSetting2::~CSetting2() {
  if (CSpriteButtonCtrl* c = controller_) {
    controller_ = nullptr;
    c->SetOwnerLink(nullptr);
    c->Close();
  }
  // On a tab change the pause stays and nothing is saved yet. The changes remain in the shared
  // configuration, and the last page writes them.
  if (!switching_) {
    services_->SetSystemPause(false);
    services_->ApplyPadButtons();
    services_->SaveGlobalFlags();
    services_->ResumeMenus();
    services_->SaveConfig();
  }
  if (!nextMode_.empty()) new CSetting2(Entry::After(windowWasOpen_), nextMode_, services_);
}

// Gives control back to the scene when the settings end. It isn't called on a tab change, so the
// message window stays suspended between pages. Clearing controller_ here leaves the destructor
// nothing to close.
void CSetting2::ReturnToScene() {
  services_->StopVoice();
  services_->ResumeMenus();
  if (windowWasOpen_) services_->ResumeMessageWindow();
  if (CSpriteButtonCtrl* c = controller_) {
    controller_ = nullptr;
    c->SetOwnerLink(nullptr);
    c->Close();
  }
}

// Returns true only when the question is really on screen; callers set pending_ from that. A
// missing layout, an unknown name or a refused dialog leaves the page usable.
bool CSetting2::OpenConfirmDialog(const std::string& name) {
  const std::string path = services_->DialogLayoutPath();
  TiXmlDocument doc;
  std::string why;
  XmlLoadFailure failure = XmlLoadFailure::None;
  if (!LoadXmlFile(doc, path, &why, TIXML_DEFAULT_ENCODING, &failure)) {
    // A file that is there but malformed is reported with its reason.
    if (failure == XmlLoadFailure::Missing)
      services_->ReportLayoutError(path);
    else
      ReportLayoutLoadFailure(path, failure, why);
    return false;
  }
  const TiXmlElement* root = doc.FirstChildElement("dialog");
  const TiXmlElement* e = root ? root->FirstChildElement(name.c_str()) : nullptr;
  if (!e) return false;
  const ConfirmDialogLayout layout = ConfirmDialogLayout::Read(e);
  // Cleared before the dialog opens, so that the answer to an earlier question can't be taken for
  // this one.
  services_->ClearDialogResult();
  if (!services_->OpenConfirmDialog(layout)) return false;
  dialogOpened_ = true;
  dialogAnswer_ = -1;
  TraceSystemScreen("page " + mode_ + " question " + name);
  if (controller_) controller_->Blocked = true;
  return true;
}

// Update comes here only when no dialog is open, so a set dialogOpened_ means that the question
// has just ended. Clearing the flag makes sure each answer is read once.
void CSetting2::TakeDialogAnswer() {
  if (!dialogOpened_) return;
  dialogOpened_ = false;
  if (controller_) controller_->Blocked = false;
  dialogAnswer_ = services_->DialogResult();
  services_->ClearDialogResult();
}

void CSetting2::StartLeaving() {
  TraceSystemScreen("page " + mode_ + " closing");
  closing_ = true;
  services_->PlaySound(closeSound_);
  slideState_ = 1;
  frames_ = 0;
}

// Slows down towards the end: k grows by 30, then 29, then 28, and reaches 465 at t = 30, where
// the offset is 0. With a width of 1280 the offset is -1198 at t = 1 and -1118 at t = 2. One of t
// and 61 - t is even, so the halving is exact, and the 64-bit product can't overflow.
void CSetting2::PlaceSlidingIn() {
  const int w = services_->ScreenWidth();
  const int t = std::min(frames_, kSlideFrames);
  const int k = (61 - t) * t / 2;
  slideOffset_ = static_cast<int>(-w + static_cast<int64_t>(w) * k / 465);
  if (controller_) controller_->OriginX = x_ + static_cast<float>(slideOffset_);
}

// One frame of the page. The order matters: an open dialog stops everything but the slide, its
// answer is dealt with before new input, and each path that calls DeleteTask returns at once.
void CSetting2::Update() {
  ++frames_;
  if (layoutMissing_) {
    ReturnToScene();
    DeleteTask(this);
    return;
  }
  if (services_->DialogOpen()) {
    // A card taken while the page slides in asks its question at once; the
    // page goes on sliding in under it.
    if (slideState_ == 0) PlaceSlidingIn();
    return;
  }
  TakeDialogAnswer();

  // Needs both a waiting action and the answer 0. After any other answer pending_ may keep its old
  // value, which does no harm because dialogAnswer_ is set back to -1 below.
  if (pending_ != kNone && dialogAnswer_ == 0) {
    dialogAnswer_ = -1;
    const int action = pending_;
    if (action == kSave || action == kDelete) {
      if (action == kSave)
        services_->SaveGameState(pendingSlot_);
      else
        services_->DeleteSlot(pendingSlot_);
      // After saving or deleting, the page stays open and is reloaded, so that its cards match the
      // slots. Loading and returning to the title end the page instead.
      ReloadPage();
      TraceSystemScreen("page " + mode_ + (action == kSave ? " saved slot " : " deleted slot ") +
                        std::to_string(pendingSlot_));
      pending_ = kNone;
      services_->SetSystemPause(true);
      return;
    }
    if (action == kLoad) {
      services_->LoadGameState(pendingSlot_);
      TraceSystemScreen("page " + mode_ + " loaded slot " + std::to_string(pendingSlot_));
      pending_ = kNone;
      services_->SetSystemPause(true);
      ReturnToScene();
      DeleteTask(this);
      return;
    }
    if (action == kTitle) {
      pending_ = kNone;
      services_->ReturnToTitle();
      ReturnToScene();
      DeleteTask(this);
      return;
    }
  }
  dialogAnswer_ = -1;

  CInput* in = services_->Input();
  if (!closing_ && in && in->Pressed(INPUT_CANCEL)) StartLeaving();

  const int w = services_->ScreenWidth();
  const int t = std::min(frames_, kSlideFrames);
  if (slideState_ == 1) {
    // The reverse of sliding in, starting slowly: k is 1, 3, 6 and so on up to 465 at t = 30. With
    // a width of 1280 the offset is -2, then -8, and at last -1280.
    const int k = t * (t + 1) / 2;
    slideOffset_ = static_cast<int>(-static_cast<int64_t>(w) * k / 465);
    if (controller_) controller_->OriginX = x_ + static_cast<float>(slideOffset_);
    if (t >= kSlideFrames) {
      ReturnToScene();
      DeleteTask(this);
      return;
    }
  } else if (slideState_ == 0) {
    PlaceSlidingIn();
  }

  // The page has slid in (its buttons take clicks and keys from the first).
  if (!shownTraced_ && !closing_ && slideState_ != 1 && t >= kSlideFrames && controller_) {
    shownTraced_ = true;
    TraceSystemScreen("page " + mode_ + " shown");
  }

  if (controller_) controller_->TraceKeyLight("page " + mode_);

  const int selection = controller_ ? controller_->Selection : -1;
  // Reset as soon as it is read, so one click isn't handled again in the next frame.
  if (controller_) controller_->Selection = -1;
  if (selection != -1) TraceSystemScreen("page " + mode_ + " picked " + std::to_string(selection));
  UpdateLights();
  if (rowsBuilt_) UpdateCharacterRows(selection);
  if (cardsBuilt_) {
    // A click taken by a card ends the frame here, so it can't also reach the controls below.
    if (HandleCardClick(selection)) return;
    if (savePage_ && controller_) {
      if (CGlobalConfig* c = services_->Config()) c->SaveCardScroll = static_cast<int32_t>(controller_->ScrollY);
    }
  }
  UpdatePadLights();
  HandleControlClick(selection);
  if (selection == kBack) {
    if (!closing_) StartLeaving();
    return;
  }
  for (const Tab& tab : kTabs) {
    if (selection != tab.Button) continue;
    // Once the page is leaving, tabs, back and title are ignored; otherwise a second click would
    // restart the slide or open a question on a closing page.
    if (closing_) break;
    StartLeaving();
    // The old buttons go at once instead of sliding out: the task is deleted in this frame and the
    // crossfade covers the change. The next page is made by the destructor, from nextMode_.
    if (CSpriteButtonCtrl* c = controller_) {
      controller_ = nullptr;
      c->SetOwnerLink(nullptr);
      c->Close();
    }
    nextMode_ = tab.Page;
    switching_ = true;
    services_->StartCrossfade();
    DeleteTask(this);
    return;
  }
  if (selection == kTitleButton && !closing_) {
    pending_ = OpenConfirmDialog("title") ? kTitle : kNone;
  }
  UpdateSliders();
  drawX_ = x_;
  drawY_ = y_;
}

// Rounds to whole pixels after adding the slide. Picture and texts all start from this value, so
// they move together.
float CSetting2::DrawLeft() const {
  return static_cast<float>(static_cast<int>(static_cast<float>(slideOffset_) + drawX_));
}

float CSetting2::DrawTop() const { return static_cast<float>(static_cast<int>(drawY_)); }

// Follows Draw step by step, and anything added there must be added here too. The empty text and
// the false idShown_ are entered as well, so that showing or hiding a label changes the key. False
// means that the picture could not be described.
bool CSetting2::DescribeDraw(DrawKey& key) {
  const float x = DrawLeft(), y = DrawTop();
  key.AddTag(background_.get());
  if (background_ &&
      !background_->DescribeDraw(key, static_cast<int>(x), static_cast<int>(y), 1.0f, 1.0f, 1.0f, 0.0f, 0))
    return false;
  key.AddText(fontSampleText_);
  if (!fontSampleText_.empty())
    fontSample_.DescribeAll(key, static_cast<float>(fontX_) + x, static_cast<float>(fontY_) + y, 1.0f);
  key.Add(idShown_);
  if (idShown_) idLabel_.DescribeAll(key, static_cast<float>(idX_) + x, static_cast<float>(idY_) + y, 1.0f);
  return true;
}

bool CSetting2::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  const float x = DrawLeft(), y = DrawTop();
  // The page's picture, opaque where it is; its texts anywhere.
  reach = background_ ? background_->ReachOfDraw(static_cast<int>(x), static_cast<int>(y), 1.0f, 1.0f, 1.0f, 0.0f, 0)
                      : TaskDrawReach{TaskRect{}, TaskRect{}, true};
  // The extent of the texts isn't worked out, so the whole target counts as touched. Only the
  // bounds are widened; the rest stays as the picture gave it.
  if (!fontSampleText_.empty() || idShown_) reach.bounds = target;
  return true;
}

// Draws the picture first and the two labels over it. The buttons and sliders are left to the
// controller.
void CSetting2::Draw() {
  const float x = DrawLeft(), y = DrawTop();
  if (background_) background_->Draw(0, static_cast<int>(x), static_cast<int>(y), 1.0f, 1.0f, 1.0f, 0.0f, 0);
  if (!fontSampleText_.empty())
    fontSample_.DrawAll(static_cast<float>(fontX_) + x, static_cast<float>(fontY_) + y, 1.0f);
  if (idShown_) idLabel_.DrawAll(static_cast<float>(idX_) + x, static_cast<float>(idY_) + y, 1.0f);
}
