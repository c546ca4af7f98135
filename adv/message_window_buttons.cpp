// The message window's row of buttons, its dialogs and the system actions
// they lead to.
#include <tinyxml.h>

#include "adv/choice_panel.h"
#include "adv/message_window.h"
#include "engine/cfile.h"
#include "engine/default_settings.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "media_objects/sound_objects.h"
#include "script/system_actions.h"

namespace {

int IntAttribute(const TiXmlElement* e, const char* name) {
  int value = 0;
  if (e) e->QueryIntAttribute(name, &value);
  return value;
}

std::string TextAttribute(const TiXmlElement* e, const char* name) {
  const char* value = e ? e->Attribute(name) : nullptr;
  return value ? value : "";
}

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
  buttons_->SetInput(input_);
  buttons_->SetOrigin(x_, y_ + slide_);
  return buttons_;
}

void CAdvText::SetButton(int id, int x, int y, const std::string& normal, const std::string& over) {
  if (CChoiceButtonGroup* g = EnsureButtons()) g->AddButton(id, normal, over, x, y, true);
}

void CAdvText::SetSkipButton(int x, int y, const std::string& normal, const std::string& over,
                             const std::string& on) {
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
  clickSound_ = load(click);
  overSound_ = load(over);
  cancelSound_ = load(cancel);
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
    } plain[] = {{"quicksave", kQuickSaveButton},     {"quickload", kQuickLoadButton},
                 {"systemmenu", kSystemMenuButton},   {"backlog", kBacklogButton},
                 {"soundvolume", kSoundVolumeButton}, {"alphavolume", kAlphaVolumeButton},
                 {"color", kColorButton},             {"calendar", kCalendarButton}};
    for (const auto& b : plain)
      if (const TiXmlElement* e = each(b.name))
        SetButton(b.id, IntAttribute(e, "x"), IntAttribute(e, "y"), TextAttribute(e, "normal"),
                  TextAttribute(e, "over"));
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
  CFile file;
  if (file.Load(DataPath + TheSettings->dialogFile) != 0) return;
  TiXmlDocument doc;
  doc.Parse(reinterpret_cast<const char*>(file.Buffer));
  if (!doc.Error()) readConfirmations(doc.FirstChildElement("dialog"));
}

bool CAdvText::Ask(int code, std::initializer_list<int> disabled) {
  const DialogLayout* layout = DialogFor(code);
  dialog_ = layout ? layout->Open(disabled) : nullptr;
  return dialog_ != nullptr;
}

// The answer of the dialog that the pending action waits for, once the
// dialog has gone (the game is given back).
void CAdvText::ServePending() {
  const int r = TheDialogState.Result;
  const int pending = pending_;
  pending_ = 0;
  if (!actions_) {
    if (pending > 0) Restore();
    return;
  }
  switch (pending) {
    case kQuickSaveButton:
      if (r == CAdvGraphicDialog::kYes) {
        // The save captures the screen as it is now, without the dialog.
        actions_->DropThumbnail();
        actions_->QuickSave();
      }
      Restore();
      break;
    case kQuickLoadButton:
      if (r != CAdvGraphicDialog::kYes || !actions_->QuickLoad()) Restore();
      break;
    case kSystemMenuButton:
      switch (r) {
        case kMenuTitle:
        case kMenuExit: {
          const int next = r == kMenuTitle ? kPendingTitle : kPendingExit;
          if (Ask(next))
            pending_ = next;
          else
            Restore();
          break;
        }
        case kMenuSave:
        case kMenuLoad:
        case kMenuConfig: {
          const SystemScreen screen = r == kMenuSave   ? SystemScreen::Save
                                      : r == kMenuLoad ? SystemScreen::Load
                                                       : SystemScreen::Config;
          // The screen brings the window back when it closes.
          if (!actions_->OpenSystemScreen(screen)) Restore();
          break;
        }
        default: Restore(); break;
      }
      break;
    case kPendingExit:
      if (r == CAdvGraphicDialog::kYes)
        actions_->Quit();
      else
        Restore();
      break;
    case kPendingTitle:
      if (r == CAdvGraphicDialog::kYes)
        actions_->ReturnToTitle();
      else
        Restore();
      break;
    default: break;
  }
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
  auto swallow = [in](int lockFrames) {
    in->LockFrames = lockFrames;
    in->Buttons = in->RawButtons = 0;
    in->PrevButtons = in->PrevRawButtons = 0;
  };
  // Hidden by a right click: the next click brings the window back and is
  // used up by it.
  if (hiddenByCancel_) {
    if (in->IsDecidePressed() || in->Pressed(INPUT_CANCEL)) {
      hiddenByCancel_ = false;
      Restore();
      swallow(kCancelLockFrames);
    }
    return;
  }
  if (state_ != kOpen) return;
  if (in->Pressed(INPUT_CANCEL)) {
    if (cancelSound_) cancelSound_->Play(false, 0, 1);
    HideByUser();
    hiddenByCancel_ = true;
    swallow(kCancelLockFrames);
    return;
  }
  if (!buttons_ || !actions_ || !in->IsDecidePressed()) return;
  const int id = buttons_->HitTest(in->MouseX, in->MouseY);
  if (id < 0) return;
  if (clickSound_) clickSound_->Play(false, 0, 1);
  Dispatch(id);
  swallow(kClickLockFrames);
}

void CAdvText::DrawIcons() {
  if (!actions_ || !IsVisible() || !BlinkOn(frame_)) return;
  const int wx = static_cast<int>(x_);
  const int wy = static_cast<int>(y_ + slide_);
  if (skipIcon_ && actions_->IsSkipping()) skipIcon_->Draw(frame_, wx + skipIconX_, wy + skipIconY_, 1, 1, 1, 0, 0);
  if (autoIcon_ && actions_->AutoMode()) autoIcon_->Draw(frame_, wx + autoIconX_, wy + autoIconY_, 1, 1, 1, 0, 0);
}
