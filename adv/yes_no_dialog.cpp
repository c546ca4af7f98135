#include "adv/yes_no_dialog.h"

#include <tinyxml.h>

#include <algorithm>

#include "adv/system_menu.h"
#include "engine/draw_key.h"
#include "engine/main.h"
#include "engine/xml_attributes.h"
#include "media_objects/surface.h"

namespace {
constexpr int kDialogSlideParts = 465;  // 30 × 31 / 2
}

CAdvGraphicDialog::CAdvGraphicDialog(const std::string& baseFile, int x, int y, OnClose onClose, int screenWidth)
    : Task(kPriority),
      x_(x),
      y_(y),
      restore_(onClose == OnClose::GiveBackGame),
      width_(screenWidth > 0 ? screenWidth : GameScreenWidth()) {
  Key = kTaskKey;
  TheDialogState.Modal = true;
  buttons_ = new CChoiceButtonGroup();
  if (buttons_) {
    buttons_->SetPriority(kButtonPriority);
    if (!baseFile.empty()) buttons_->SetBackground(baseFile);
    buttons_->SetOrigin(static_cast<float>(x) - static_cast<float>(width_) / 1.5f, static_cast<float>(y));
  }
  TheDialogState.Result = -1;
  TheDialogState.DialogOpen = true;
  TraceSystemScreen("dialog opened");
  if (TheDialogHost) {
    TheDialogHost->PlayDialogSound(AdvDialogHost::Sound::Open);
    TheDialogHost->HoldMenus();
  }
}

CAdvGraphicDialog::~CAdvGraphicDialog() {
  if (buttons_) buttons_->Close();
  if (restore_) {
    TheDialogState.Modal = false;
    if (TheDialogHost) TheDialogHost->ReleaseMenus();
  }
}

void CAdvGraphicDialog::AddButton(int role, const std::string& normal, const std::string& over, int x, int y) {
  if (!buttons_ || role < 0 || role >= CChoiceButtonGroup::kMaxButtons) return;
  buttons_->AddButton(role, normal, over, x, y, ButtonState::Enabled);
  ++enabled_;
}

void CAdvGraphicDialog::AddDisabledButton(int role, const std::string& normal, const std::string& over, int x, int y) {
  if (buttons_) buttons_->AddButton(role, normal, over, x, y, ButtonState::Disabled);
}

void CAdvGraphicDialog::Update() {
  if (Deleted) return;
  const int t = ++frames_;
  const float slide = static_cast<float>(width_) / 1.5f;
  const float bx = static_cast<float>(x_), by = static_cast<float>(y_);
  if (opening_) {
    // The default answer lit from the start (the buttons are all added by
    // now).
    if (t == 1 && buttons_ && defaultRole_ >= 0) {
      buttons_->LightButton(defaultRole_);
      hovered_ = buttons_->Lit();  // no over sound for it
    }
    fade_ = 0.5f * static_cast<float>(t) / kSlideFrames;
    const int part = ((61 - t) * t) >> 1;
    if (buttons_) buttons_->SetOrigin(bx - slide + slide * static_cast<float>(part) / kDialogSlideParts, by);
    if (t >= kSlideFrames) {
      opening_ = false;
      TraceSystemScreen("dialog shown");
    }
  } else if (closing_) {
    fade_ = 0.5f - 0.5f * static_cast<float>(t) / kSlideFrames;
    const int part = t * (t + 1) / 2;
    if (buttons_) buttons_->SetOrigin(bx + static_cast<float>(part) * slide / kDialogSlideParts, by);
    if (t >= kSlideFrames) DeleteTask(this);
    return;
  }
  // An answer counts from the dialog's first update on, also while it
  // slides in (the presses read in the walk that made it came before it).
  if (making_.Now()) return;
  // The over sound when the pointer or the keys come onto an enabled
  // button.
  if (buttons_) {
    const int hovered = buttons_->Lit();
    if (hovered != -1 && hovered != hovered_ && TheDialogHost)
      TheDialogHost->PlayDialogSound(AdvDialogHost::Sound::Over);
    hovered_ = hovered;
  }
  chosen_ = buttons_ ? buttons_->Selection() : -1;
  CInput* in = input_ ? input_ : TheMain ? &TheMain->Input : nullptr;
  const bool cancelled = chosen_ == -1 && cancelRole_ >= 0 && in && in->Pressed(INPUT_CANCEL);
  if (cancelled) chosen_ = cancelRole_;
  TheDialogState.Result = chosen_;
  if (chosen_ != -1 && TheDialogHost)
    TheDialogHost->PlayDialogSound(cancelled ? AdvDialogHost::Sound::Cancel : AdvDialogHost::Sound::Click);
  if (chosen_ != -1) {
    TraceSystemScreen("dialog answered " + std::to_string(chosen_) + (cancelled ? " by cancel" : ""));
    // The answering press is the dialog's: the screen or window under it,
    // given back at this frame, must not take it as its own. (A button's
    // press its group took when it picked.)
    if (cancelled && in) in->TakePresses();
    TheDialogState.DialogOpen = false;
    opening_ = false;
    closing_ = true;
    frames_ = 0;
  }
}

void CAdvGraphicDialog::Draw() {
  if (fade_ > 0) DrawScreenOverlay(0x000000u, fade_);
}

bool CAdvGraphicDialog::DescribeDraw(DrawKey& key) {
  key.AddFloat(fade_ > 0 ? fade_ : 0.0f);
  return true;
}

bool CAdvGraphicDialog::ReachOfDraw(const TaskRect&, TaskDrawReach& reach) {
  // The shade blends every dot of the game screen with black; it sets the
  // blend on its way (it does more than paint).
  reach = TaskDrawReach{};
  if (fade_ > 0) reach.bounds = ScreenOverlayRect();
  return true;
}

// ---------------------------------------------------------------------------
// Dialog layouts

namespace {}  // namespace

DialogLayout DialogLayout::Read(const TiXmlElement* element, std::initializer_list<const char*> names) {
  DialogLayout layout;
  if (!element) return layout;
  layout.File = TextAttribute(element, "file");
  layout.X = IntAttribute(element, "x");
  layout.Y = IntAttribute(element, "y");
  int role = 0;
  for (const char* name : names) {
    if (const TiXmlElement* child = element->FirstChildElement(name)) {
      Button b;
      b.Role = role;
      b.Normal = TextAttribute(child, "normal");
      b.Over = TextAttribute(child, "over");
      b.X = IntAttribute(child, "x");
      b.Y = IntAttribute(child, "y");
      layout.Buttons.push_back(std::move(b));
    }
    ++role;
  }
  return layout;
}

CAdvGraphicDialog* DialogLayout::Open(std::initializer_list<int> disabled, int cancelRole) const {
  auto isDisabled = [&disabled](int role) {
    return std::find(disabled.begin(), disabled.end(), role) != disabled.end();
  };
  const bool answerable = std::any_of(Buttons.begin(), Buttons.end(),
                                      [&](const Button& b) { return !b.Normal.empty() && !isDisabled(b.Role); });
  if (!answerable) return nullptr;
  auto* dialog = new CAdvGraphicDialog(File, X, Y, CAdvGraphicDialog::OnClose::GiveBackGame);
  if (!dialog) return nullptr;
  for (const Button& b : Buttons) {
    if (b.Normal.empty()) continue;
    if (isDisabled(b.Role))
      dialog->AddDisabledButton(b.Role, b.Normal, b.Over, b.X, b.Y);
    else
      dialog->AddButton(b.Role, b.Normal, b.Over, b.X, b.Y);
  }
  dialog->SetCancelRole(cancelRole);
  if (!dialog->Buttons() || dialog->Buttons()->ClickableButtons() == 0) {
    // Every picture failed to load: nothing could ever answer it.
    DeleteTask(dialog);
    TheDialogState.DialogOpen = false;
    TheDialogState.Result = -1;
    return nullptr;
  }
  return dialog;
}
