// The message window's row of buttons, its dialogs and the system actions
// they lead to.
#include <tinyxml.h>

#include <algorithm>

#include "adv/choice_panel.h"
#include "adv/message_window.h"
#include "adv/system_menu.h"
#include "engine/default_settings.h"
#include "engine/draw_key.h"
#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/xml_attributes.h"
#include "engine/xml_reader.h"
#include "media_objects/sound_objects.h"
#include "script/system_actions.h"

namespace {

constexpr std::initializer_list<const char*> kConfirmationButtons = {"yes", "no", "close"};

// The blink of the skip and auto icons: 30 frames on, 30 off.
bool BlinkOn(int frame) { return frame % 60 < 30; }

}  // namespace

CInput* CAdvText::CurrentInput() const { return input_ ? input_ : TheMain ? &TheMain->Input : nullptr; }

void CAdvText::SetInput(CInput* input) {
  input_ = input;
  if (buttons_) buttons_->SetInput(input);
}

CChoiceButtonGroup* CAdvText::EnsureButtons() {
  if (buttons_) return buttons_;
  buttons_ = new CChoiceButtonGroup();
  if (!buttons_) return nullptr;
  // Drawn over the window; the window takes the clicks itself, in its own
  // update, so the group only shows the pictures and the hover.
  buttons_->SetPriority(kPriority + 0.5f);
  buttons_->Paused = true;
  buttons_->LightsHover = true;
  buttons_->SetHitMargins();
  buttons_->SetInput(input_);
  buttons_->SetOrigin(x_, y_ + slide_);
  return buttons_;
}

void CAdvText::SetButton(int id, int x, int y, const std::string& normal, const std::string& over) {
  if (CChoiceButtonGroup* g = EnsureButtons()) g->AddButton(id, normal, over, x, y, ButtonState::Enabled);
}

void CAdvText::SetSkipButton(int x, int y, const std::string& normal, const std::string& over, const std::string& on) {
  SetButton(kSkipButton, x, y, normal, over);
  skipIconX_ = x;
  skipIconY_ = y;
  skipIcon_ = on.empty() ? nullptr : LoadSprite(on);
}

void CAdvText::SetAutoModeButton(int x, int y, const std::string& normal, const std::string& over,
                                 const std::string& on) {
  SetButton(kAutoButton, x, y, normal, over);
  autoIconX_ = x;
  autoIconY_ = y;
  autoIcon_ = on.empty() ? nullptr : LoadSprite(on);
}

void CAdvText::SetButtonSounds(const std::string& click, const std::string& over, const std::string& cancel) {
  auto load = [](const std::string& file) {
    auto sound = std::make_unique<CSystemSound>();
    if (!file.empty()) sound->Load(file);
    return sound;
  };
  const std::string* files[] = {&click, &over, &cancel};
  for (int i = 0; i < 3; ++i) {
    soundFiles_[i] = *files[i];
    sounds_[i] = load(*files[i]);
  }
}

void CAdvText::PlayButtonSound(ButtonSound which) {
  const std::string& file = soundFiles_[which];
  if (file.empty()) return;
  if (playSound_)
    playSound_(file);
  else if (sounds_[which])
    sounds_[which]->PlayOneShot();
}

void CAdvText::SetSlider(int which, int x, int y, int margin, const std::string& bar, const std::string& cursor) {
  if (which < 0 || which > 1) return;
  Slider& s = sliders_[which];
  s.X = x;
  s.Y = y;
  s.Margin = std::max(0, margin);
  s.Bar = bar.empty() ? nullptr : LoadSprite(bar);
  s.Cursor = cursor.empty() ? nullptr : LoadSprite(cursor);
}

namespace {
// The setting a slider stands for, 0..100.
int SliderSetting(int which) {
  if (!TheConfig) return 0;
  return which == CAdvText::kSoundSlider ? TheConfig->AuxVolume : TheConfig->WindowAlpha;
}
void SetSliderSetting(int which, int value) {
  if (!TheConfig) return;
  (which == CAdvText::kSoundSlider ? TheConfig->AuxVolume : TheConfig->WindowAlpha) = value;
}
}  // namespace

// A slider shows while the pointer is on its button or on it, and 15
// updates after; it takes its value from the setting when it shows (a
// change made elsewhere is not overwritten), and a press or drag on the
// bar sets the setting and is the window's, not the script's.
void CAdvText::UpdateSliders() {
  CInput* in = CurrentInput();
  const int buttonOf[2] = {kSoundVolumeButton, kAlphaVolumeButton};
  const int wx = static_cast<int>(x_), wy = static_cast<int>(y_ + slide_);
  for (int which = 0; which < 2; ++which) {
    Slider& s = sliders_[which];
    if (!s.Bar || !s.Bar->IsLoaded()) continue;
    const int left = wx + s.X, top = wy + s.Y;
    const int w = s.Bar->GetWidth(), h = s.Bar->GetHeight();
    const bool onBar = in && in->MouseX >= left && in->MouseX < left + w && in->MouseY >= top && in->MouseY < top + h;
    const bool onButton = in && buttons_ && buttons_->HitTest(in->MouseX, in->MouseY) == buttonOf[which];
    if (state_ == kOpen && s.Shown && onBar && (in->Buttons & INPUT_DECIDE)) {
      const int low = top + h - s.Margin, high = top + s.Margin;
      const int range = std::max(1, low - high);
      s.Value = std::clamp((low - in->MouseY) * 100 / range, 0, 100);
      SetSliderSetting(which, s.Value);
      in->Buttons &= ~INPUT_DECIDE;  // the drag is not a click for the script
    }
    if (state_ == kOpen && (onBar || onButton)) {
      if (!s.Shown) s.Value = SliderSetting(which);
      s.Shown = true;
      s.Linger = kSliderLinger;
    } else if (s.Linger > 0) {
      --s.Linger;
    } else {
      s.Shown = false;
    }
  }
}

bool CAdvText::DescribeSliders(DrawKey& key) const {
  const int wx = static_cast<int>(x_), wy = static_cast<int>(y_ + slide_);
  for (const Slider& s : sliders_) {
    const bool shown = s.Shown && s.Bar;
    key.Add(shown);
    if (!shown) continue;
    const int left = wx + s.X, top = wy + s.Y;
    if (!s.Bar->DescribeDraw(key, left, top, 1, 1, 1, 0, 0)) return false;
    key.AddTag(s.Cursor.get());
    if (!s.Cursor) continue;
    const int h = s.Bar->GetHeight();
    const int low = top + h - s.Margin, high = top + s.Margin;
    const int y = low - (low - high) * s.Value / 100;
    if (!s.Cursor->DescribeDraw(key, left + (s.Bar->GetWidth() - s.Cursor->GetWidth()) / 2,
                                y - s.Cursor->GetHeight() / 2, 1, 1, 1, 0, 0))
      return false;
  }
  return true;
}

void CAdvText::DrawSliders() {
  const int wx = static_cast<int>(x_), wy = static_cast<int>(y_ + slide_);
  for (const Slider& s : sliders_) {
    if (!s.Shown || !s.Bar) continue;
    const int left = wx + s.X, top = wy + s.Y;
    s.Bar->Draw(frame_, left, top, 1, 1, 1, 0, 0);
    if (!s.Cursor) continue;
    const int h = s.Bar->GetHeight();
    const int low = top + h - s.Margin, high = top + s.Margin;
    const int y = low - (low - high) * s.Value / 100;
    s.Cursor->Draw(frame_, left + (s.Bar->GetWidth() - s.Cursor->GetWidth()) / 2, y - s.Cursor->GetHeight() / 2, 1, 1,
                   1, 0, 0);
  }
}

void CAdvText::SetDialog(int code, const DialogLayout& layout) {
  switch (code) {
    case kQuickSaveButton: quickSaveDialog_ = layout; break;
    case kQuickLoadButton: quickLoadDialog_ = layout; break;
    case kPendingExit: exitDialog_ = layout; break;
    case kPendingTitle: titleDialog_ = layout; break;
    case kSystemMenuButton: menuDialog_ = layout; break;
    default: break;
  }
}

const DialogLayout* CAdvText::DialogFor(int code) const {
  switch (code) {
    case kQuickSaveButton: return &quickSaveDialog_;
    case kQuickLoadButton: return &quickLoadDialog_;
    case kPendingExit: return &exitDialog_;
    case kPendingTitle: return &titleDialog_;
    case kSystemMenuButton: return &menuDialog_;
    default: return nullptr;
  }
}

void CAdvText::ReadButtons(const TiXmlElement* window, const TiXmlElement* dialog) {
  const TiXmlElement* row = window ? window->FirstChildElement("button") : nullptr;
  if (row) {
    auto each = [row](const char* name) { return row->FirstChildElement(name); };
    if (const TiXmlElement* e = each("skip"))
      SetSkipButton(IntAttribute(e, "x"), IntAttribute(e, "y"), TextAttribute(e, "normal"), TextAttribute(e, "over"),
                    TextAttribute(e, "on"));
    if (const TiXmlElement* e = each("automode"))
      SetAutoModeButton(IntAttribute(e, "x"), IntAttribute(e, "y"), TextAttribute(e, "normal"),
                        TextAttribute(e, "over"), TextAttribute(e, "on"));
    const struct {
      const char* name;
      int id;
    } plain[] = {
        {"quicksave", kQuickSaveButton}, {"quickload", kQuickLoadButton},     {"systemmenu", kSystemMenuButton},
        {"backlog", kBacklogButton},     {"soundvolume", kSoundVolumeButton}, {"alphavolume", kAlphaVolumeButton},
        {"color", kColorButton},         {"calendar", kCalendarButton}};
    for (const auto& b : plain)
      if (const TiXmlElement* e = each(b.name))
        SetButton(b.id, IntAttribute(e, "x"), IntAttribute(e, "y"), TextAttribute(e, "normal"),
                  TextAttribute(e, "over"));
    const struct {
      const char* name;
      int which;
    } sliders[] = {{"soundvolume", kSoundSlider}, {"alphavolume", kAlphaSlider}};
    for (const auto& sl : sliders) {
      const TiXmlElement* e = each(sl.name);
      if (const TiXmlElement* bar = e ? e->FirstChildElement("slider") : nullptr)
        SetSlider(sl.which, IntAttribute(bar, "x"), IntAttribute(bar, "y"), IntAttribute(bar, "margin"),
                  TextAttribute(bar, "bar"), TextAttribute(bar, "cursor"));
    }
    if (const TiXmlElement* e = each("sound"))
      SetButtonSounds(TextAttribute(e, "click"), TextAttribute(e, "over"), TextAttribute(e, "cancel"));
  }

  // The confirmations come from the system settings' dialog element, or,
  // when it has none, from the game's dialog layout file.
  auto readConfirmations = [this](const TiXmlElement* d) {
    bool any = false;
    const struct {
      const char* name;
      int code;
    } confirmations[] = {{"quicksave", kQuickSaveButton},
                         {"quickload", kQuickLoadButton},
                         {"exit", kPendingExit},
                         {"title", kPendingTitle}};
    for (const auto& c : confirmations) {
      const TiXmlElement* e = d ? d->FirstChildElement(c.name) : nullptr;
      if (!e) continue;
      SetDialog(c.code, DialogLayout::Read(e, kConfirmationButtons));
      any = true;
    }
    return any;
  };
  if (dialog)
    SetDialog(kSystemMenuButton, DialogLayout::Read(dialog->FirstChildElement("systemmenu"),
                                                    {"close", "title", "save", "load", "config", "exit"}));
  if (readConfirmations(dialog) || !TheSettings || TheSettings->dialogFile.empty()) return;
  // The file is optional here; one that is there but malformed is reported
  // with its reason.
  TiXmlDocument doc;
  const std::string path = DataPath + TheSettings->dialogFile;
  std::string why;
  XmlLoadFailure failure = XmlLoadFailure::None;
  if (LoadXmlFile(doc, path, &why, TIXML_DEFAULT_ENCODING, &failure))
    readConfirmations(doc.FirstChildElement("dialog"));
  else if (failure != XmlLoadFailure::Missing)
    ReportLayoutLoadFailure(path, failure, why);
}

bool CAdvText::Ask(int code, std::initializer_list<int> disabled) {
  const DialogLayout* layout = DialogFor(code);
  // Cancel closes the system menu and answers "no" to a question.
  const int cancelRole = code == kSystemMenuButton ? kMenuClose : CAdvGraphicDialog::kNo;
  dialog_ = layout ? layout->Open(disabled, cancelRole) : nullptr;
  return dialog_ != nullptr;
}

// The answer of the dialog that the pending action waits for, once the
// dialog has gone (the game is given back).
void CAdvText::ServePending() {
  const int r = TheDialogState.Result;
  const int pending = pending_;
  pending_ = 0;
  // A menu opened without the window gives none back when it is answered.
  const bool withoutWindow = menuWithoutWindow_;
  const auto giveBack = [this, withoutWindow] {
    if (!withoutWindow) Restore();
  };
  if (!actions_) {
    if (pending > 0) giveBack();
    return;
  }
  switch (pending) {
    case kQuickSaveButton:
      if (r == CAdvGraphicDialog::kYes) {
        // The save captures the screen as it is now, without the dialog.
        actions_->DropThumbnail();
        actions_->QuickSave();
      }
      giveBack();
      break;
    case kQuickLoadButton:
      if (r != CAdvGraphicDialog::kYes || !actions_->QuickLoad()) giveBack();
      break;
    case kSystemMenuButton:
      switch (r) {
        case kMenuTitle:
        case kMenuExit: {
          const int next = r == kMenuTitle ? kPendingTitle : kPendingExit;
          if (Ask(next))
            pending_ = next;
          else
            giveBack();
          break;
        }
        case kMenuSave:
        case kMenuLoad:
        case kMenuConfig: {
          const SystemScreen screen = r == kMenuSave   ? SystemScreen::Save
                                      : r == kMenuLoad ? SystemScreen::Load
                                                       : SystemScreen::Config;
          // The dialog's hiding ends here: the screen finds the window open
          // (with its line), hides it while it is up and brings it back when
          // it closes. Left hidden, the screen would take it for one the
          // player had hidden and leave it so, and the next key would pass
          // the line unseen.
          giveBack();
          actions_->OpenSystemScreen(screen);
          break;
        }
        default: giveBack(); break;
      }
      break;
    case kPendingExit:
      if (r == CAdvGraphicDialog::kYes)
        actions_->Quit();
      else
        giveBack();
      break;
    case kPendingTitle:
      if (r == CAdvGraphicDialog::kYes)
        actions_->ReturnToTitle();
      else
        giveBack();
      break;
    default: break;
  }
  if (pending_ == 0) menuWithoutWindow_ = false;
}

bool CAdvText::FinishConfirmedSave() {
  if (pending_ != kQuickSaveButton || TheDialogState.Result != CAdvGraphicDialog::kYes || !actions_) return true;
  pending_ = 0;
  actions_->DropThumbnail();
  return actions_->QuickSave();
}

void CAdvText::Dispatch(int id) {
  pending_ = id;
  switch (id) {
    case kSkipButton: actions_->SetSkipMode(!actions_->IsSkipHeld()); break;
    case kAutoButton: actions_->ToggleAutoMode(); break;
    case kQuickSaveButton:
    case kQuickLoadButton:
      if (actions_->InSceneReplay()) {
        pending_ = -1;
        break;
      }
      // A question that nothing could answer is not asked: the click is
      // dropped and the window stays.
      if (!Ask(id)) {
        pending_ = 0;
        break;
      }
      HideByUser();
      break;
    case kSystemMenuButton:
      actions_->CaptureThumbnail();
      if (!Ask(id, actions_->InSceneReplay() ? std::initializer_list<int>{kMenuSave, kMenuLoad}
                                             : std::initializer_list<int>{})) {
        pending_ = 0;
        break;
      }
      HideByUser();
      break;
    case kBacklogButton: actions_->OpenBacklog(); break;
    case kCalendarButton: actions_->ToggleCalendar(); break;
    default: break;
  }
}

void CAdvText::TakeInput() {
  CInput* in = CurrentInput();
  if (!in) return;
  // The press the window acted on is its own: nothing else takes it.
  auto swallow = [in] { in->TakePresses(); };
  // Hidden by a right click: the next click brings the window back and is
  // used up by it.
  if (hiddenByCancel_) {
    if (in->IsDecidePressed() || in->Pressed(INPUT_CANCEL) || in->AnyKeyPressed()) {
      hiddenByCancel_ = false;
      Restore();
      TraceSystemScreen("text window back");
      swallow();
    }
    return;
  }
  // (A window still sliding in takes the keys and clicks as an open one.)
  if (state_ != kOpen && state_ != kOpening) {
    hoverSounded_ = -1;
    // The story stopped (a script error) with the window away, before its
    // first line or after a line it had closed: no line will open it, so
    // Escape, the pad's Start and the cancels (right click, X, B) open the
    // system menu here, as its button would; the window stays away.
    const bool asked = in->IsKeyPressed(KeyCode::Escape) || in->Pressed(INPUT_START) || in->Pressed(INPUT_CANCEL);
    if (asked && pending_ == 0 && actions_ && actions_->StoryStopped() && DialogFor(kSystemMenuButton)) {
      PlayButtonSound(kClickSound);
      menuWithoutWindow_ = true;
      Dispatch(kSystemMenuButton);
      if (pending_ == 0) menuWithoutWindow_ = false;
      swallow();
    }
    return;
  }
  // A button the pointer reaches sounds once.
  const int over = buttons_ ? buttons_->HitTest(in->MouseX, in->MouseY) : -1;
  if (over != hoverSounded_ && over >= 0) PlayButtonSound(kOverSound);
  hoverSounded_ = over;
  // Escape and the pad's Start open the system menu, as its button does;
  // right click, X and the pad's B (the other cancels) hide the window.
  // Without a system menu Escape and Start are cancels like them.
  // Once a script error stopped the story the cancels open it too: there is
  // no line left to read under a hidden window.
  const bool menuKey = in->IsKeyPressed(KeyCode::Escape) || in->Pressed(INPUT_START) ||
                       (in->Pressed(INPUT_CANCEL) && actions_ && actions_->StoryStopped());
  if (menuKey && actions_ && DialogFor(kSystemMenuButton)) {
    PlayButtonSound(kClickSound);
    Dispatch(kSystemMenuButton);
    swallow();
    return;
  }
  if (in->Pressed(INPUT_CANCEL)) {
    // The interpreter's hidden-window state takes the window away (with the
    // system cancel sound) and brings it back at the next click or key.
    if (actions_ && actions_->HideWindowUntilClick()) {
      TraceSystemScreen("text window hidden");
      swallow();
      return;
    }
    PlayButtonSound(kCancelSound);
    HideByUser();
    hiddenByCancel_ = true;
    TraceSystemScreen("text window hidden");
    swallow();
    return;
  }
  if (!buttons_ || !actions_ || !in->IsDecidePressed()) return;
  const int id = buttons_->HitTest(in->MouseX, in->MouseY);
  if (id < 0) return;
  PlayButtonSound(kClickSound);
  Dispatch(id);
  swallow();
}

bool CAdvText::DescribeIcons(DrawKey& key) const {
  // The blink shows only while an icon is up: a waiting line without one
  // keeps its frame.
  const bool shown = actions_ && state_ == kOpen && BlinkOn(frame_);
  const bool skip = shown && skipIcon_ && actions_->IsSkipping();
  const bool autoMode = shown && autoIcon_ && actions_->AutoMode();
  key.Add(skip);
  key.Add(autoMode);
  const int wx = static_cast<int>(x_);
  const int wy = static_cast<int>(y_ + slide_);
  return (!skip || skipIcon_->DescribeDraw(key, wx + skipIconX_, wy + skipIconY_, 1, 1, 1, 0, 0)) &&
         (!autoMode || autoIcon_->DescribeDraw(key, wx + autoIconX_, wy + autoIconY_, 1, 1, 1, 0, 0));
}

void CAdvText::DrawIcons() {
  if (!actions_ || state_ != kOpen || !BlinkOn(frame_)) return;
  const int wx = static_cast<int>(x_);
  const int wy = static_cast<int>(y_ + slide_);
  if (skipIcon_ && actions_->IsSkipping()) skipIcon_->Draw(frame_, wx + skipIconX_, wy + skipIconY_, 1, 1, 1, 0, 0);
  if (autoIcon_ && actions_->AutoMode()) autoIcon_->Draw(frame_, wx + autoIconX_, wy + autoIconY_, 1, 1, 1, 0, 0);
}
