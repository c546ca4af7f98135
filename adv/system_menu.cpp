/*
 * Builds a sliding button menu from XML layouts and turns its clicks into game actions through a
 * host object. Update drives everything: it slides the menu, opens or closes it by pointer
 * position, serves the answer to an earlier click, then takes a new one. A click that needs a
 * dialog leaves its button id in pending_; once the dialog has gone, ServePending reads
 * TheDialogState.Result and finishes the action. The default host forwards to the running script,
 * and NewSystemMenu builds a menu from the game's settings.
 */
#include "adv/system_menu.h"

#include <tinyxml.h>

#include <algorithm>
#include <vector>

#include "adv/emergency_screen.h"
#include "adv/yes_no_dialog.h"
#include "engine/cfile.h"
#include "engine/default_settings.h"
#include "engine/draw_key.h"
#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/xml_attributes.h"
#include "engine/xml_reader.h"
#include "script/adv_script.h"

namespace {

// Shared by the whole program; while it is null, Trace drops its lines.
SystemMenuTraceSink g_trace = nullptr;

void Trace(const std::string& line) {
  if (g_trace) g_trace(line);
}

// Accepts a null parent, so lookups can be nested, as in Child(Child(group, owner), "slider"),
// with one null test at the end.
const TiXmlElement* Child(const TiXmlElement* e, const char* name) { return e ? e->FirstChildElement(name) : nullptr; }

// Without a configuration the player is asked, which is the cautious default for quick save, quick
// load and quit.
bool DialogCheck() { return TheConfig ? TheConfig->DialogCheck : true; }

// A button of the layout: its element, its id and whether its tip is read.
struct ButtonRow {
  // Name of the element looked up under the layout's "button" element.
  const char* element;
  int id;
  // When false, a "tips" child of the element is not looked at.
  bool tip;
};

// The order the layout is read in (the sound element sits between back and
// dramaticmode; the sliders come last).
constexpr ButtonRow kRowsBeforeSound[] = {
    {"save", CAdvMenu::kSave, true},
    {"load", CAdvMenu::kLoad, true},
    {"quicksave", CAdvMenu::kQuickSave, true},
    {"quickload", CAdvMenu::kQuickLoad, true},
    {"config", CAdvMenu::kConfig, true},
    {"title", CAdvMenu::kTitle, false},
    {"quit", CAdvMenu::kQuit, false},
    {"skip", CAdvMenu::kSkip, true},
    {"automode", CAdvMenu::kAutoMode, true},
    {"backlog", CAdvMenu::kBacklog, true},
    {"systemmenu", CAdvMenu::kSystemMenu, false},
    {"soundvolume", CAdvMenu::kSoundVolume, true},
    {"alphavolume", CAdvMenu::kAlphaVolume, true},
    {"color", CAdvMenu::kColor, false},
    {"calendar", CAdvMenu::kCalendar, true},
    {"voicerepeat", CAdvMenu::kVoiceRepeat, true},
    {"voicekeep", CAdvMenu::kVoiceKeep, true},
    {"back", CAdvMenu::kBack, true},
};
constexpr ButtonRow kRowsAfterSound[] = {
    {"dramaticmode", CAdvMenu::kDramaticMode, true},
    {"windowmode", CAdvMenu::kWindowMode, true},
    {"emergencymode", CAdvMenu::kEmergency, true},
};

// ReadConfirmation calls this after ruling out a null element; unlike ReadButton it makes no such
// test itself.
MenuDialogBase ReadBase(const TiXmlElement* e) {
  MenuDialogBase b;
  b.File = TextAttribute(e, "file");
  b.X = IntAttribute(e, "x");
  b.Y = IntAttribute(e, "y");
  return b;
}

// A missing element gives a button with an empty Normal, which BuildDialog leaves out of the
// dialog.
MenuDialogButton ReadButton(const TiXmlElement* e) {
  MenuDialogButton b;
  if (!e) return b;
  b.Normal = TextAttribute(e, "normal");
  b.Over = TextAttribute(e, "over");
  b.X = IntAttribute(e, "x");
  b.Y = IntAttribute(e, "y");
  return b;
}

// A missing element gives a confirmation without buttons. Asking it makes BuildDialog set the
// result to -1, so the action is not carried out.
MenuConfirmation ReadConfirmation(const TiXmlElement* e) {
  MenuConfirmation c;
  if (!e) return c;
  c.Base = ReadBase(e);
  c.Yes = ReadButton(Child(e, "yes"));
  c.No = ReadButton(Child(e, "no"));
  c.Close = ReadButton(Child(e, "close"));
  return c;
}

// The dialog a menu builds: each button with its role; one without a
// normal picture is left out and changes nothing of the others.
CAdvGraphicDialog* BuildDialog(const MenuDialogBase& base,
                               const std::vector<std::pair<int, const MenuDialogButton*>>& rows,
                               const std::vector<int>& disabledRoles, int cancelRole) {
  auto* d = new CAdvGraphicDialog(base.File, base.X, base.Y, CAdvGraphicDialog::OnClose::GiveBackGame);
  if (!d) return nullptr;
  d->SetCancelRole(cancelRole);
  for (const auto& [role, b] : rows) {
    // The rows point into the menu's own MenuDialogButton members or the caller's confirmation, so
    // they are read here, while those are alive, and handed on as plain strings and numbers.
    if (b->Normal.empty()) continue;
    if (std::find(disabledRoles.begin(), disabledRoles.end(), role) != disabledRoles.end())
      d->AddDisabledButton(role, b->Normal, b->Over, b->X, b->Y);
    else
      d->AddButton(role, b->Normal, b->Over, b->X, b->Y);
  }
  // A dialog without a button the player can click could never be
  // answered and would hold the game for good: it goes at once, unanswered
  // (the asker serves "no": nothing is written, the menu comes back).
  if (d->EnabledButtons() == 0) {
    DeleteTask(d);
    // The state is reset by hand because CAdvMenu::Update stops early while Modal or DialogOpen is
    // set. With both false, its next update reaches ServePending, where -1 takes the branch for no
    // answer.
    TheDialogState.Result = -1;
    TheDialogState.DialogOpen = false;
    TheDialogState.Modal = false;
    return nullptr;
  }
  return d;
}

// A one-shot hint: the hint file's motion plays at a point for a while.
class CMenuHintEffect final : public Task {
 public:
  // Lifetime in updates: the effect removes itself on its 60th.
  static constexpr int kFrames = 60;
  CMenuHintEffect(const std::string& file, int x, int y) : Task(4500.0f), x_(x), y_(y) {
    Key = 20;
    sprite_.Load(file, {.motionOption = 1});
    sprite_.SelectMotion(0);
  }
  void Update() override {
    if (!Deleted && ++frames_ >= kFrames) DeleteTask(this);
  }
  void Draw() override {
    if (!Deleted) sprite_.Draw(frames_, x_, y_, 1.0f, 1.0f, 1.0f, 0.0f, 0);
  }
  // A still picture changes nothing while it plays: the frames of a line
  // waiting under it are left as they are, or drawn again only about it.
  bool DescribeDraw(DrawKey& key) override {
    // Whether the effect is deleted decides if anything is drawn, so it belongs in the key along
    // with the sprite's own description.
    key.Add(Deleted);
    return Deleted || sprite_.DescribeDraw(key, x_, y_, 1.0f, 1.0f, 1.0f, 0.0f, 0);
  }
  bool ReachOfDraw(const TaskRect&, TaskDrawReach& reach) override {
    reach = Deleted ? TaskDrawReach{{}, {}, true} : sprite_.ReachOfDraw(x_, y_, 1.0f, 1.0f, 1.0f, 0.0f, 0);
    return true;
  }

 private:
  CSprite sprite_;
  int frames_ = 0;
  int x_, y_;
};

}  // namespace

// Passing null turns the trace off again.
void SetSystemMenuTrace(SystemMenuTraceSink sink) { g_trace = sink; }
// Gives code outside this file the same sink that the menus write to.
void TraceSystemScreen(const std::string& line) { Trace(line); }

// ---------------------------------------------------------------------------
// Default host

bool SystemMenuHost::InterpreterActive() { return Script && Script->Active; }
// The host methods test Script before using it: without one, the queries answer false or empty and
// the commands do nothing. Quitting and random numbers fall back to TheMain instead.
bool SystemMenuHost::IsSkipping() { return Script && Script->IsSkipping(); }
bool SystemMenuHost::SkipMode() { return Script && Script->SkipMode; }
void SystemMenuHost::SetSkipMode(bool on) {
  if (Script) Script->SkipMode = on;
}
bool SystemMenuHost::AutoMode() { return Script && Script->AutoMode; }
void SystemMenuHost::SetAutoMode(bool on) {
  if (Script) Script->AutoMode = on;
}
// Scene replay is the script's ScriptMode. While it is on, OnClick refuses quick save and quick
// load, and AskSystemDialog greys out save and load.
bool SystemMenuHost::SceneReplay() { return Script && Script->ScriptMode; }
void SystemMenuHost::EndSceneReplay() {
  if (Script && Script->ScriptMode) Script->EndSceneReplay();
}
bool SystemMenuHost::HasCalendar() { return Script && Script->HasCalendar(); }
void SystemMenuHost::ToggleCalendar() {
  if (Script) Script->ToggleCalendar();
}
void SystemMenuHost::OpenSettings(const std::string& mode) {
  // The save and load pages take the screen as it is as the thumbnail of a
  // save made there.
  if (Script)
    Script->OpenSettingsScreen(mode, mode == "saveconfig" || mode == "loadconfig" ? CAdvScript::Thumbnail::Capture
                                                                                  : CAdvScript::Thumbnail::Keep);
}
void SystemMenuHost::HideTextWindowUntilClick() {
  if (Script) Script->HideWindowUntilClick();
}
bool SystemMenuHost::SaveGameState(int slot) { return Script && Script->SaveGameState(slot); }
bool SystemMenuHost::LoadGameState(int slot) { return Script && Script->LoadGameState(slot); }
void SystemMenuHost::ResetToTitle(const std::string& label) {
  if (Script) Script->ResetToTitle(label);
}
void SystemMenuHost::OpenBacklog() {
  if (Script && Script->BacklogWindow) Script->BacklogWindow->Open();
}
std::string SystemMenuHost::LastVoice() { return Script ? Script->LastVoice : std::string(); }
void SystemMenuHost::PlayVoiceFile(const std::string& file, float volume) {
  if (Script) Script->PlayVoiceFile(volume, file);
}
void SystemMenuHost::RestoreSounds() {
  if (Script) Script->RestoreSounds();
}
AdvChoiceButtons* SystemMenuHost::ChoiceButtons() {
  // The cast gives null when there is no button control or it is of another kind, so callers have
  // to test the result, as Update does before setting Paused.
  return Script ? dynamic_cast<AdvChoiceButtons*>(Script->ButtonControl) : nullptr;
}
void SystemMenuHost::CaptureThumbnail() {
  if (TheGameData) TheGameData->CaptureThumbnail();
}
void SystemMenuHost::RequestQuit() {
  if (Script)
    Script->Host().RequestQuit();
  else if (TheMain)
    TheMain->QuitRequested = 1;
}
bool SystemMenuHost::SafeMode() { return TheMain && TheMain->SafeMode; }
void SystemMenuHost::SetScreenMode(int mode) { ::SetScreenMode(mode); }
// Numbers come from the script's host while there is a script, else from the main object. With
// neither, the result is simply the lower bound.
int SystemMenuHost::NextInRange(int lo, int hi) {
  if (Script) return Script->Host().Rand().NextInRange(lo, hi);
  return TheMain ? TheMain->Rand.NextInRange(lo, hi) : lo;
}
void SystemMenuHost::OpenEmergencyScreen(const std::string& image, const std::string& music) {
  // The callback runs when the caller may be long gone: a host made by the menu is destroyed with
  // the menu. It therefore captures a copy of the script pointer and nothing of the host.
  CAdvScript* script = Script;
  new CEmergency(image, music, [script] {
    if (script) script->RestoreSounds();
  });
}

// ---------------------------------------------------------------------------
// Construction

CAdvMenu::CAdvMenu(const std::string& element, const std::string& menuLayoutPath, const std::string& dialogLayoutPath,
                   SystemMenuHost* host, CInput* input)
    : AdvSystemMenu(kPriority), element_(element), host_(host), input_(input) {
  Key = kTaskKey;
  // From here on host_ is not null, which is why Update, Draw and OnClick use it without a test. A
  // host passed in stays the caller's; one made here belongs to the menu.
  if (!host_) {
    ownHost_ = std::make_unique<SystemMenuHost>();
    host_ = ownHost_.get();
  }
  // Made before the layout is read, because ReadMenuLayout adds its buttons and sliders to this
  // group.
  buttons_ = new CMenuButtonGroup();
  if (buttons_ && input_) buttons_->SetInput(input_);

  // The menu goes on without its layout (the loader says why).
  TiXmlDocument menuDoc;
  if (!LoadLayoutXml(menuDoc, menuLayoutPath)) return;
  const TiXmlElement* root = menuDoc.FirstChildElement(element_.c_str());
  if (const TiXmlElement* base = Child(root, "base")) {
    LoadSprite(base_, TextAttribute(base, "file"));
    base_.SelectMotion(1);
  }
  const TiXmlElement* position = Child(root, "position");
  if (!position) {
    // Without a position there is nowhere to put the menu: the flag makes Update, Draw and
    // DescribeDraw do nothing.
    layoutMissing_ = true;
    return;
  }
  baseX_ = static_cast<float>(IntAttribute(position, "x"));
  baseY_ = static_cast<float>(IntAttribute(position, "y"));
  if (buttons_) buttons_->SetOrigin(baseX_, baseY_);
  width_ = IntAttribute(position, "width");
  height_ = IntAttribute(position, "height");
  slideTime_ = IntAttribute(position, "time");
  hiddenX_ = IntAttribute(position, "hiddenx");
  hiddenY_ = IntAttribute(position, "hiddeny");
  // The slide offset is added to the base position: the hidden offset when the menu is away, 0
  // when it is fully in.
  slideX_ = static_cast<float>(hiddenX_);
  slideY_ = static_cast<float>(hiddenY_);
  ReadMenuLayout(root);

  if (!ReadDialogLayout(dialogLayoutPath)) return;
  // Until the first Open, Slide leaves the offsets alone, so the menu waits its own height above
  // its base. With base y 0 and height 120 the buttons start at y -120.
  slideY_ = static_cast<float>(-height_);
  if (buttons_) buttons_->SetOrigin(baseX_, baseY_ - static_cast<float>(height_));
}

void CAdvMenu::LoadSprite(CSprite& sprite, const std::string& file) {
  // An empty name leaves the sprite unloaded; icons and info pictures are optional in the layout.
  if (!file.empty()) sprite.Load(file, {.motionOption = 1, .loop = true});
}

// Elements that are absent leave their members at the declared defaults. Buttons are added in
// table order, with the sounds read between the two tables.
void CAdvMenu::ReadMenuLayout(const TiXmlElement* root) {
  if (const TiXmlElement* a = Child(root, "area")) {
    areaLeft_ = IntAttribute(a, "left");
    areaRight_ = IntAttribute(a, "right");
    areaTop_ = IntAttribute(a, "top");
    areaBottom_ = IntAttribute(a, "bottom");
  }
  if (const TiXmlElement* a = Child(root, "toucharea")) {
    touchLeft_ = IntAttribute(a, "left");
    touchRight_ = IntAttribute(a, "right");
    touchTop_ = IntAttribute(a, "top");
    touchBottom_ = IntAttribute(a, "bottom");
  }
  if (const TiXmlElement* info = Child(root, "information")) {
    hintX_ = IntAttribute(info, "x");
    hintY_ = IntAttribute(info, "y");
    hintInterval_ = IntAttribute(info, "time");
    hintFile_ = TextAttribute(info, "file");
  }
  const TiXmlElement* group = Child(root, "button");
  // Adds one button if the layout has it. A button left out is not added at all, hence the
  // HasButton tests in Update.
  auto addRow = [&](const ButtonRow& row) {
    const TiXmlElement* e = Child(group, row.element);
    if (!e) return;
    const int x = IntAttribute(e, "x"), y = IntAttribute(e, "y");
    if (buttons_)
      buttons_->AddButton(row.id, TextAttribute(e, "normal"), TextAttribute(e, "over"), x, y, ButtonState::Enabled);
    if (row.tip)
      if (const TiXmlElement* tip = Child(e, "tips"); tip && buttons_)
        buttons_->SetButtonIcon(row.id, TextAttribute(tip, "file"), IntAttribute(tip, "x"), IntAttribute(tip, "y"));
    // Some buttons carry more than pictures. Skip and auto mode have an "on" icon drawn over the
    // button's own place while the mode runs; auto and dramatic mode may also have an info picture
    // with a position of its own.
    switch (row.id) {
      case kSkip:
        skipIconX_ = x;
        skipIconY_ = y;
        LoadSprite(skipIcon_, TextAttribute(e, "on"));
        break;
      case kAutoMode:
        autoIconX_ = x;
        autoIconY_ = y;
        LoadSprite(autoIcon_, TextAttribute(e, "on"));
        if (const TiXmlElement* info = Child(e, "info")) {
          autoInfoShown_ = true;
          autoInfoX_ = IntAttribute(info, "x");
          autoInfoY_ = IntAttribute(info, "y");
          LoadSprite(autoInfo_, TextAttribute(info, "file"));
        }
        break;
      case kDramaticMode:
        if (const TiXmlElement* info = Child(e, "info")) {
          dramaticInfoShown_ = true;
          dramaticInfoX_ = IntAttribute(info, "x");
          dramaticInfoY_ = IntAttribute(info, "y");
          LoadSprite(dramaticInfo_, TextAttribute(info, "file"));
        }
        break;
      case kEmergency:
        // Kept for later: OnClick hands both names to the host when the button is pressed.
        emergencyImage_ = TextAttribute(e, "file");
        emergencyMusic_ = TextAttribute(e, "soundfile");
        break;
      default: break;
    }
  };
  for (const ButtonRow& row : kRowsBeforeSound) addRow(row);
  if (const TiXmlElement* s = Child(group, "sound")) {
    clickSound_.Load(TextAttribute(s, "click"));
    overSound_.Load(TextAttribute(s, "over"));
    cancelSound_.Load(TextAttribute(s, "cancel"));
    openSound_.Load(TextAttribute(s, "open"));
    closeSound_.Load(TextAttribute(s, "close"));
    if (buttons_) buttons_->SetSounds(&clickSound_, &overSound_, &cancelSound_);
  }
  for (const ButtonRow& row : kRowsAfterSound) addRow(row);

  // Each slider belongs to the button that shows it and starts from the configured value, or from
  // 0 without a configuration.
  const struct {
    const char* owner;
    int slot;
    int value;
  } sliders[] = {
      {"soundvolume", kSoundSlider, TheConfig ? TheConfig->AuxVolume : 0},
      {"alphavolume", kAlphaSlider, TheConfig ? TheConfig->WindowAlpha : 0},
  };
  for (const auto& s : sliders) {
    const TiXmlElement* e = Child(Child(group, s.owner), "slider");
    if (!e || !buttons_) continue;
    buttons_->AddVerticalSlider(s.slot, TextAttribute(e, "normal"), TextAttribute(e, "cursor"), TextAttribute(e, "bar"),
                                IntAttribute(e, "x"), IntAttribute(e, "y"), ButtonState::Enabled);
    buttons_->SetButtonValue(s.slot, static_cast<float>(s.value));
    // A slider starts out disabled; UpdateSliders enables it while the pointer is on its button or
    // on the slider itself.
    buttons_->DisableButton(s.slot);
    buttons_->SetSliderMargin(s.slot, IntAttribute(e, "margin"));
  }
}

// False means the file could not be loaded. A file without some dialog, or without the "dialog"
// element, still returns true and leaves those confirmations without buttons.
bool CAdvMenu::ReadDialogLayout(const std::string& path) {
  TiXmlDocument doc;
  if (!LoadLayoutXml(doc, path)) return false;
  const TiXmlElement* dialog = doc.FirstChildElement("dialog");
  quickSave_ = ReadConfirmation(Child(dialog, "quicksave"));
  quickLoad_ = ReadConfirmation(Child(dialog, "quickload"));
  exit_ = ReadConfirmation(Child(dialog, "exit"));
  title_ = ReadConfirmation(Child(dialog, "title"));
  return true;
}

// The group is a task of its own; it goes with the task list.
CAdvMenu::~CAdvMenu() {
  for (CSound* s : {&clickSound_, &overSound_, &cancelSound_, &openSound_, &closeSound_}) s->Release();
}

void CAdvMenu::SetMenuDialogBase(const std::string& file, int x, int y) { systemDialog_.Base = {file, x, y}; }
void CAdvMenu::SetMenuDialogClose(const std::string& normal, const std::string& over, int x, int y) {
  // The index is also the button's role: AskSystemDialog passes it to the dialog and ServePending
  // gets it back as the result, so the setters must keep to the kSys values.
  systemDialog_.Buttons[kSysClose] = {normal, over, x, y};
}
void CAdvMenu::SetMenuDialogTitle(const std::string& normal, const std::string& over, int x, int y) {
  systemDialog_.Buttons[kSysTitle] = {normal, over, x, y};
}
void CAdvMenu::SetMenuDialogSave(const std::string& normal, const std::string& over, int x, int y) {
  systemDialog_.Buttons[kSysSave] = {normal, over, x, y};
}
void CAdvMenu::SetMenuDialogLoad(const std::string& normal, const std::string& over, int x, int y) {
  systemDialog_.Buttons[kSysLoad] = {normal, over, x, y};
}
void CAdvMenu::SetMenuDialogConfig(const std::string& normal, const std::string& over, int x, int y) {
  systemDialog_.Buttons[kSysConfig] = {normal, over, x, y};
}
void CAdvMenu::SetMenuDialogExit(const std::string& normal, const std::string& over, int x, int y) {
  systemDialog_.Buttons[kSysExit] = {normal, over, x, y};
}

// ---------------------------------------------------------------------------
// Sliding

CInput* CAdvMenu::Input() const {
  // An input given to the constructor takes precedence over the main object's. The result may be
  // null, and callers test for that.
  if (input_) return input_;
  return TheMain ? &TheMain->Input : nullptr;
}

// Does nothing when the menu is already appearing or shown, so Update can call it on every
// hovering frame without repeating the sound or restarting the slide.
void CAdvMenu::Open() {
  if (state_ == kHiding || state_ == kHidden) {
    openSound_.PlayOneShot();
    // The counter restarts from rest only. Reopening during a hide keeps it: a hide at frame 5
    // becomes an appearance that goes on from frame 5.
    if (state_ == kHidden) frames_ = 0;
    state_ = kAppearing;
    openedOnce_ = true;
  }
}

// The counterpart of Open, with the same rules: no effect when hiding or hidden, and a turn in
// mid-slide keeps the frame count.
void CAdvMenu::Close() {
  if (state_ == kAppearing || state_ == kShown) {
    closeSound_.PlayOneShot();
    if (state_ == kShown) frames_ = 0;
    state_ = kHiding;
    // A slider shown by hovering goes with the menu: the updates that would
    // hide it stop while a dialog or a screen is up, and it would stay
    // over them.
    if (buttons_) {
      if (buttons_->IsSlider(kAlphaSlider)) buttons_->DisableButton(kAlphaSlider);
      if (buttons_->IsSlider(kSoundSlider)) buttons_->DisableButton(kSoundSlider);
    }
    // Cleared along with the sliders, so no leftover time brings their countdown into the next
    // opening.
    alphaLinger_ = soundLinger_ = 0;
  }
}

// Both components follow triangular numbers over the slide time; a time of
// 0 or less (a layout without one) shows or hides at once.
void CAdvMenu::Slide() {
  const int T = slideTime_;
  // Limits t to the range from 0 to T, as frames_ may run past the slide time.
  const int t = std::min(frames_, std::max(T, 0));
  const float hx = static_cast<float>(hiddenX_), hy = static_cast<float>(hiddenY_);
  if (state_ == kAppearing) {
    if (T <= 0) {
      slideX_ = slideY_ = 0;
    } else {
      const float part = static_cast<float>(AppearParts(t, T)) / static_cast<float>(HideParts(T));
      // Moves from the hidden offset towards 0. With hiddenY_ at -120 and part at 0.5, slideY_ is
      // -60.
      slideX_ = hx + (0.0f - hx) * part;
      slideY_ = hy + (0.0f - hy) * part;
    }
    // Also true for a time of 0 or less, so such a menu is shown in the same update that placed
    // it.
    if (frames_ >= T) {
      state_ = kShown;
      Trace("menu " + element_ + " shown");
    }
  } else if (state_ == kHiding) {
    if (T <= 0) {
      slideX_ = hx;
      slideY_ = hy;
    } else {
      const float part = static_cast<float>(HideParts(t)) / static_cast<float>(HideParts(T));
      // Runs the other way, from 0 out to the hidden offset: a part of 0.25 with hiddenY_ at -120
      // gives -30.
      slideX_ = hx * part;
      slideY_ = hy * part;
    }
    if (frames_ >= T) state_ = kHidden;
  }
}

// Brings the sliders in line with the configuration. This matters for the window alpha, because
// UpdateSliders copies that slider's value back into the configuration and would otherwise undo a
// change made elsewhere.
void CAdvMenu::RefreshSliders() {
  if (!buttons_ || !TheConfig) return;
  if (buttons_->IsSlider(kAlphaSlider))
    buttons_->SetButtonValue(kAlphaSlider, static_cast<float>(TheConfig->WindowAlpha));
  if (buttons_->IsSlider(kSoundSlider))
    buttons_->SetButtonValue(kSoundSlider, TheConfig->AuxMute ? 0.0f : static_cast<float>(TheConfig->AuxVolume));
}

void CAdvMenu::UpdateSliders() {
  if (!buttons_) return;
  if (buttons_->IsSlider(kAlphaSlider)) {
    // The slider is the source here, whether the pointer is on it or not; the fraction is cut off
    // by the cast.
    if (TheConfig) TheConfig->WindowAlpha = static_cast<int32_t>(buttons_->GetButtonValue(kAlphaSlider));
    if (buttons_->IsButtonHit(kAlphaVolume) || buttons_->IsButtonHit(kAlphaSlider)) {
      buttons_->EnableButton(kAlphaSlider);
      // The countdown keeps the slider up for a while after the pointer has left, which gives it
      // time to cross from the button to the slider.
      alphaLinger_ = kSliderLinger;
    } else {
      if (alphaLinger_ > 0) --alphaLinger_;
      if (alphaLinger_ <= 0) buttons_->DisableButton(kAlphaSlider);
    }
  }
  if (buttons_->IsSlider(kSoundSlider)) {
    if (buttons_->IsButtonHit(kSoundVolume) || buttons_->IsButtonHit(kSoundSlider)) {
      // The volume is stored only while the pointer is on the button or slider. Otherwise the
      // value flows back from the configuration, in the branch below.
      if (TheConfig) TheConfig->AuxVolume = static_cast<int32_t>(buttons_->GetButtonValue(kSoundSlider));
      buttons_->EnableButton(kSoundSlider);
      soundLinger_ = kSliderLinger;
    } else {
      // Here the slider is disabled one update after the count has reached 0, while the alpha
      // slider goes in the same one. From a count of 3, alpha goes on the third update and sound
      // on the fourth.
      if (soundLinger_ > 0)
        --soundLinger_;
      else
        buttons_->DisableButton(kSoundSlider);
      const float v = TheConfig && !TheConfig->AuxMute ? static_cast<float>(TheConfig->AuxVolume) : 0.0f;
      // Sets the value just when it differs, so an unchanged volume does not touch the slider.
      if (buttons_->GetButtonValue(kSoundSlider) != v) buttons_->SetButtonValue(kSoundSlider, v);
    }
  }
}

// The order matters: slide first, so that a closing menu keeps moving through the early returns
// below; then opening and closing; then the answer to an earlier click; new clicks last.
void CAdvMenu::Update() {
  // Paused: a dialog or a system screen holds the (bottom) menu.
  if (Deleted || layoutMissing_ || Paused) return;
  // True on the first update and again when a slide begins from rest. It puts the buttons one step
  // above the menu's own picture.
  if (frames_ == 0 && buttons_) buttons_->SetPriority(Priority + 1.0f);
  ++frames_;
  Slide();
  // The buttons are a separate task, so they have to be moved along with the slide in each update.
  if (buttons_) buttons_->SetOrigin(baseX_ + slideX_, baseY_ + slideY_);

  // Closing only starts the slide. Later updates still get past Slide above and carry it to its
  // end, then stop here again.
  if (!host_->InterpreterActive() || !Enabled) {
    Close();
    return;
  }

  ++hintTimer_;
  // Until the menu has been opened once, the hint keeps coming back. With an interval of 300 it
  // plays at update 300, the timer returns to 0 at 601, and the next one comes at 901. An interval
  // of 0 plays none, as the timer is raised before the comparison.
  if (!openedOnce_) {
    if (hintTimer_ == hintInterval_) {
      ++hintsPlayed_;
      if (!hintFile_.empty()) new CMenuHintEffect(hintFile_, hintX_, hintY_);
    }
    if (hintTimer_ > 2 * hintInterval_) hintTimer_ = 0;
  }

  CInput* in = Input();
  const bool pKey = in && (in->Buttons & INPUT_PKEY);
  // Neither the P key nor a modal dialog, whoever opened it, leaves the menu open; clicks and
  // pending answers wait until both are over.
  if (pKey || TheDialogState.Modal) {
    Close();
    return;
  }
  dialog_ = nullptr;  // any dialog of ours has gone

  AdvChoiceButtons* choice = host_->ChoiceButtons();
  const int mx = in ? in->MouseX : 0, my = in ? in->MouseY : 0;
  // The edges are exclusive, so an area whose left and right are equal matches no position. While
  // the pointer is inside, the choice buttons are paused; they are released when it leaves.
  if (areaTop_ < my && my < areaBottom_ && areaLeft_ < mx && mx < areaRight_ && Enabled) {
    hoverLinger_ = kHoverLinger;
    Open();
    if (choice) choice->Paused = true;
  } else {
    // A pointer outside the area but on one of the buttons holds the countdown, so the menu does
    // not close under it.
    if (!(buttons_ && buttons_->IsAnyButtonHit())) {
      if (hoverLinger_ > 0) --hoverLinger_;
      if (hoverLinger_ <= 0) Close();
    }
    if (choice) choice->Paused = false;
  }

  // Unlike the hover area, this one opens the menu only on a decide press.
  if (in && touchTop_ < my && my < touchBottom_ && touchLeft_ < mx && mx < touchRight_ && Enabled &&
      in->IsDecidePressed()) {
    hoverLinger_ = kHoverLinger;
    Open();
  }

  if (in) {
    if (in->FlickRight) {
      // Clearing all four directions at once makes a flick count a single time.
      in->FlickRight = in->FlickLeft = in->FlickDown = in->FlickUp = 0;
      Close();
      host_->OpenSettings("mainconfig");
      pending_ = 0;
      return;
    }
    if (in->FlickLeft) {
      in->FlickRight = in->FlickLeft = in->FlickDown = in->FlickUp = 0;
      host_->OpenBacklog();
      return;
    }
    if (in->FlickDown) {
      in->FlickRight = in->FlickLeft = in->FlickDown = in->FlickUp = 0;
      host_->HideTextWindowUntilClick();
      return;
    }
  }

  // The result is final only when the dialog has closed. Reading it earlier would serve an answer
  // the player has not given.
  if (TheDialogState.DialogOpen) return;
  // When ServePending returns true it has set pending_ and the open state itself. On false the
  // lines below drop the pending id, which keeps an answer from being served twice.
  if (ServePending()) return;
  pending_ = 0;
  MenuOpen = false;

  UpdateSliders();
  if (buttons_) {
    // Tested in each update because the calendar can come and go with the script while the menu
    // exists.
    if (buttons_->HasButton(kCalendar)) {
      if (host_->HasCalendar())
        buttons_->EnableButton(kCalendar);
      else
        buttons_->DisableButton(kCalendar);
    }
    if (buttons_->HasButton(kWindowMode)) {
      if (host_->SafeMode())
        buttons_->DisableButton(kWindowMode);
      else
        buttons_->EnableButton(kWindowMode);
    }
  }

  // The press of a click on a button was taken from the input when the
  // group took it, so this query (and the interpreter's) does not count the
  // click on the skip button as the press that ends skip mode.
  host_->IsSkipping();
  // Clicks and the cancel press count only when the menu is fully in, not while it slides.
  if (state_ != kShown || TheDialogState.Modal) return;

  slideY_ = 0;
  base_.SelectMotion(1);

  if (in && in->Pressed(INPUT_CANCEL)) {
    // The press is taken out of the input because it has been used here to hide the text window.
    in->TakePresses();
    host_->HideTextWindowUntilClick();
    return;
  }
  // (The group took the click's press when it took the click.)
  if (buttons_ && buttons_->Selected != -1) {
    const int id = buttons_->Selected;
    // Set before OnClick, which may replace it: with 0 or -1 when nothing is left to do, or not at
    // all when the next update has to go on with this button.
    pending_ = id;
    OnClick(id);
    // Without this the same click would be served again on the next update.
    buttons_->Selected = -1;
    buttons_->ClickConsumed = false;
  }
}

// ---------------------------------------------------------------------------
// Buttons and answers

CAdvGraphicDialog* CAdvMenu::Dialog() const { return TheDialogState.Modal ? dialog_ : nullptr; }

// The caller must have the matching id in pending_, since the dialog itself does not know what it
// asks for. Cancelling counts as no. If no dialog could be built, dialog_ is null and the next
// update sees the answer -1.
void CAdvMenu::AskConfirmation(const MenuConfirmation& c) {
  dialog_ = BuildDialog(c.Base, {{kRoleYes, &c.Yes}, {kRoleNo, &c.No}, {kRoleClose, &c.Close}}, {}, kRoleNo);
  MenuOpen = true;
}

void CAdvMenu::AskSystemDialog() {
  std::vector<std::pair<int, const MenuDialogButton*>> rows;
  // Relies on the kSys values being consecutive from kSysClose to kSysExit, as they serve as loop
  // range, array index and dialog role alike.
  for (int role = kSysClose; role <= kSysExit; ++role)
    rows.emplace_back(role, &systemDialog_.Buttons[static_cast<size_t>(role)]);
  std::vector<int> disabled;
  // In a scene replay the two buttons stay visible but cannot be chosen.
  if (host_->SceneReplay()) disabled = {kSysSave, kSysLoad};
  dialog_ = BuildDialog(systemDialog_.Base, rows, disabled, kSysClose);
  MenuOpen = true;
}

// Carries out what can be done at once and leaves the rest to ServePending through pending_. Ids
// without a case there, such as auto mode or skip, are simply dropped by the next update.
void CAdvMenu::OnClick(int id) {
  Trace("menu " + element_ + " button " + std::to_string(id));
  switch (id) {
    case kSave:
      Close();
      host_->CaptureThumbnail();
      host_->OpenSettings("saveconfig");
      // The page is open already; keeping kSave here would make ServePending open it a second
      // time.
      pending_ = -1;
      break;
    case kLoad:
      Close();
      host_->OpenSettings("loadconfig");
      pending_ = -1;
      break;
    case kQuickSave:
      if (host_->SceneReplay()) {
        pending_ = -1;
        break;
      }
      // Taken before the question appears, so that the dialog is not part of the save's picture.
      host_->CaptureThumbnail();
      if (DialogCheck()) {
        Close();
        AskConfirmation(quickSave_);
      } else {
        host_->SaveGameState(kQuickSlot);
        // Already saved, so nothing may be left for ServePending, which would otherwise judge it
        // by the result of some earlier dialog.
        pending_ = 0;
      }
      break;
    case kQuickLoad:
      if (host_->SceneReplay()) {
        pending_ = -1;
        break;
      }
      if (DialogCheck()) {
        Close();
        AskConfirmation(quickLoad_);
      } else {
        if (!host_->LoadGameState(kQuickSlot)) Open();
        pending_ = 0;
      }
      break;
    // Going to the title asks regardless of the DialogCheck setting, unlike quick save, quick load
    // and quit.
    case kTitle:
      Close();
      AskConfirmation(title_);
      break;
    case kQuit:
      if (DialogCheck()) {
        Close();
        AskConfirmation(exit_);
      } else {
        host_->RequestQuit();
      }
      break;
    case kAutoMode: host_->SetAutoMode(!host_->AutoMode()); break;
    case kSkip: {
      // Goes by whether skipping is in effect, not by the SkipMode flag alone, and sets the flag
      // to the opposite.
      const bool on = !host_->IsSkipping();
      host_->SetSkipMode(on);
      Trace(on ? "skip mode on" : "skip mode off");
      break;
    }
    case kBacklog: host_->OpenBacklog(); break;
    case kDramaticMode:
      if (TheConfig) TheConfig->DramaticMode = !TheConfig->DramaticMode;
      break;
    case kWindowMode:
      // Switches between modes 0 and 1: from 0 to 1, from anything else to 0. SafeMode is tested
      // again although Update disables the button then.
      if (!host_->SafeMode()) host_->SetScreenMode(TheConfig && TheConfig->WindowMode == 0 ? 1 : 0);
      break;
    case kEmergency:
      Close();
      // The result is not used, but the call takes a number from the game's generator; dropping it
      // would shift the numbers drawn later.
      host_->NextInRange(0, 1);
      host_->OpenEmergencyScreen(emergencyImage_, emergencyMusic_);
      Trace("emergency screen");
      break;
    case kSystemMenu:
      // Captured while neither the dialog nor a page covers the game, because the dialog's save
      // button leads to the save page.
      host_->CaptureThumbnail();
      Close();
      AskSystemDialog();
      break;
    case kCalendar:
      if (host_->HasCalendar()) host_->ToggleCalendar();
      break;
    case kVoiceRepeat:
      // An empty name means there is no voice to repeat.
      if (const std::string v = host_->LastVoice(); !v.empty()) host_->PlayVoiceFile(v, 1.0f);
      break;
    case kVoiceKeep:
      if (TheConfig) TheConfig->VoiceKeep = !TheConfig->VoiceKeep;
      break;
    default: break;  // config and back wait for the next update; the rest act through hovering
  }
}

// True: the update stops here.
bool CAdvMenu::ServePending() {
  // Kept in a local, since asking a follow-up question below can overwrite the shared result. It
  // has meaning only for the ids that opened a dialog.
  const int r = TheDialogState.Result;
  switch (pending_) {
    case kSave:
      Close();
      host_->OpenSettings("saveconfig");
      pending_ = 0;
      return true;
    case kLoad:
      Close();
      host_->OpenSettings("loadconfig");
      pending_ = 0;
      return true;
    case kQuickSave:
      if (r == kRoleYes) host_->SaveGameState(kQuickSlot);
      // The menu was closed to make room for the question, so it comes back after yes and no
      // alike.
      Open();
      return false;
    case kQuickLoad:
      // The load is tried only after a yes. The menu returns on a no or a failed load and stays
      // closed after a successful one.
      if (r != kRoleYes || !host_->LoadGameState(kQuickSlot)) Open();
      return false;
    case kConfig:
      // Configuration is opened here, one update after its click, with the thumbnail taken before
      // the page covers the screen.
      host_->CaptureThumbnail();
      Close();
      host_->OpenSettings("mainconfig");
      pending_ = 0;
      return true;
    case kTitle:
      if (r == kRoleYes) {
        Close();
        host_->ResetToTitle(titleLabel_);
      } else {
        Open();
      }
      return false;
    case kQuit:
      if (r == kRoleYes)
        host_->RequestQuit();
      else
        Open();
      return false;
    case kSystemMenu:
      switch (r) {
        case kSysTitle:
          // The system dialog leads on to a yes or no question. Changing pending_ makes the next
          // answer count for the title, and returning true keeps Update from clearing pending_ and
          // MenuOpen.
          AskConfirmation(title_);
          pending_ = kTitle;
          return true;
        case kSysSave:
          Close();
          host_->OpenSettings("saveconfig");
          pending_ = 0;
          return true;
        case kSysLoad:
        case kSysConfig:
          pending_ = 0;
          Close();
          host_->OpenSettings(r == kSysLoad ? "loadconfig" : "mainconfig");
          return true;
        case kSysExit:
          // The same chain as for the title, ending in the kQuit case.
          AskConfirmation(exit_);
          pending_ = kQuit;
          return true;
        default:  // close, or no answer
          pending_ = 0;
          Open();
          return true;
      }
    // Back ends a scene replay; outside one it acts as if the cancel input had been given.
    case kBack:
      if (host_->SceneReplay())
        host_->EndSceneReplay();
      else if (CInput* in = Input())
        in->InjectCancel = 1;
      return false;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Drawing

// What Draw below would show.
bool CAdvMenu::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  reach = TaskDrawReach{};
  // Reports the whole target instead of working out the extent of the base, the icons and the info
  // pictures.
  reach.bounds = target;
  return true;
}

// Has to mirror Draw: what decides there whether or where something appears goes into the key
// here. A new condition in Draw needs its counterpart, or a changed picture could have an
// unchanged key. A false from one of the sprites is passed on.
bool CAdvMenu::DescribeDraw(DrawKey& key) {
  const bool drawn = !Deleted && !layoutMissing_ && host_->InterpreterActive();
  key.Add(drawn);
  if (!drawn) return true;
  const CInput* in = Input();
  const bool pKey = in && (in->Buttons & INPUT_PKEY);
  key.Add(pKey);
  if (!pKey &&
      !base_.DescribeDraw(key, static_cast<int>(baseX_), static_cast<int>(baseY_ + slideY_), 1.0f, 1.0f, 1.0f, 0.0f, 0))
    return false;
  // The icons are on for 30 frames and off for 30: frame 80 gives 20 and shows them, frame 95
  // gives 35 and does not.
  const bool blink = state_ == kShown && frames_ % 60 < 30;
  const bool skip = blink && host_->IsSkipping(), autoIcon = blink && host_->AutoMode();
  key.Add(skip);
  key.Add(autoIcon);
  if (skip && !skipIcon_.DescribeDraw(key, static_cast<int>(static_cast<float>(skipIconX_) + baseX_),
                                      static_cast<int>(static_cast<float>(skipIconY_) + baseY_ + slideY_), 1.0f, 1.0f,
                                      1.0f, 0.0f, 0))
    return false;
  if (autoIcon && !autoIcon_.DescribeDraw(key, static_cast<int>(static_cast<float>(autoIconX_) + baseX_),
                                          static_cast<int>(static_cast<float>(autoIconY_) + baseY_ + slideY_), 1.0f,
                                          1.0f, 1.0f, 0.0f, 0))
    return false;
  // The info pictures have screen positions of their own: they do not slide with the menu, and
  // they show even when it is hidden.
  const bool autoInfo = autoInfoShown_ && host_->AutoMode();
  const bool dramaticInfo = dramaticInfoShown_ && TheConfig && TheConfig->DramaticMode;
  key.Add(autoInfo);
  key.Add(dramaticInfo);
  return (!autoInfo || autoInfo_.DescribeDraw(key, autoInfoX_, autoInfoY_, 1.0f, 1.0f, 1.0f, 0.0f, 0)) &&
         (!dramaticInfo || dramaticInfo_.DescribeDraw(key, dramaticInfoX_, dramaticInfoY_, 1.0f, 1.0f, 1.0f, 0.0f, 0));
}

void CAdvMenu::Draw() {
  // Paused is not tested, so a menu held by a dialog is still drawn where its slide stopped.
  if (Deleted || layoutMissing_ || !host_->InterpreterActive()) return;
  const CInput* in = Input();
  const bool pKey = in && (in->Buttons & INPUT_PKEY);
  // Holding the P key hides the base picture at once, while Update starts the closing slide.
  if (!pKey)
    base_.Draw(frames_, static_cast<int>(baseX_), static_cast<int>(baseY_ + slideY_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
  if (state_ == kShown && frames_ % 60 < 30) {
    if (host_->IsSkipping())
      skipIcon_.Draw(frames_, static_cast<int>(static_cast<float>(skipIconX_) + baseX_),
                     static_cast<int>(static_cast<float>(skipIconY_) + baseY_ + slideY_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
    if (host_->AutoMode())
      autoIcon_.Draw(frames_, static_cast<int>(static_cast<float>(autoIconX_) + baseX_),
                     static_cast<int>(static_cast<float>(autoIconY_) + baseY_ + slideY_), 1.0f, 1.0f, 1.0f, 0.0f, 0);
  }
  if (autoInfoShown_ && host_->AutoMode()) autoInfo_.Draw(frames_, autoInfoX_, autoInfoY_, 1.0f, 1.0f, 1.0f, 0.0f, 0);
  if (dramaticInfoShown_ && TheConfig && TheConfig->DramaticMode)
    dramaticInfo_.Draw(frames_, dramaticInfoX_, dramaticInfoY_, 1.0f, 1.0f, 1.0f, 0.0f, 0);
}

// ---------------------------------------------------------------------------
// The program's menus

CAdvMenu* NewSystemMenu(const std::string& element, const std::string& systemLayoutPath) {
  // Null means the game has no such menu, so the caller has to expect it.
  if (!TheSettings || TheSettings->menuFile.empty()) return nullptr;
  const std::string menuPath = DataPath + TheSettings->menuFile;
  // The system menus are optional: a game without the file has none (a
  // file that is there but cannot be read is reported by the menu).
  if (!FileExists(menuPath)) return nullptr;
  // An unset name stays empty instead of turning into DataPath alone, which would name no file.
  const std::string dialogPath = TheSettings->dialogFile.empty() ? std::string() : DataPath + TheSettings->dialogFile;
  auto* menu = new CAdvMenu(element, menuPath, dialogPath);
  if (!menu) return nullptr;
  // The system-menu dialog comes from the system settings file.
  TiXmlDocument doc;
  // If this file cannot be loaded the menu still works, but its system dialog has no buttons:
  // BuildDialog gives it up at once and ServePending opens the menu again.
  if (LoadXmlFile(doc, systemLayoutPath)) {
    if (const TiXmlElement* sys = Child(doc.FirstChildElement("dialog"), "systemmenu")) {
      menu->SetMenuDialogBase(TextAttribute(sys, "file"), IntAttribute(sys, "x"), IntAttribute(sys, "y"));
      // A button missing from the file comes back with an empty Normal and is later left out of
      // the dialog, so the six calls below need no tests.
      const auto button = [sys](const char* name) { return ReadButton(Child(sys, name)); };
      MenuDialogButton b = button("close");
      menu->SetMenuDialogClose(b.Normal, b.Over, b.X, b.Y);
      b = button("title");
      menu->SetMenuDialogTitle(b.Normal, b.Over, b.X, b.Y);
      b = button("save");
      menu->SetMenuDialogSave(b.Normal, b.Over, b.X, b.Y);
      b = button("load");
      menu->SetMenuDialogLoad(b.Normal, b.Over, b.X, b.Y);
      b = button("config");
      menu->SetMenuDialogConfig(b.Normal, b.Over, b.X, b.Y);
      b = button("exit");
      menu->SetMenuDialogExit(b.Normal, b.Over, b.X, b.Y);
    }
  }
  return menu;
}
