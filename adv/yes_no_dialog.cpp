#include "adv/yes_no_dialog.h"

#include "engine/main.h"
#include "media_objects/surface.h"

namespace {
constexpr int kSlideParts = 465;  // 30 × 31 / 2
}

CAdvGraphicDialog::CAdvGraphicDialog(const std::string& baseFile, int x, int y, bool restore, int screenWidth)
    : Task(kPriority), x_(x), y_(y), restore_(restore), width_(screenWidth > 0 ? screenWidth : GameScreenWidth()) {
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
}

CAdvGraphicDialog::~CAdvGraphicDialog() {
  if (buttons_) buttons_->Close();
  if (restore_) TheDialogState.Modal = false;
}

void CAdvGraphicDialog::AddButton(int role, const std::string& normal, const std::string& over, int x, int y) {
  if (!buttons_ || role < 0 || role >= CChoiceButtonGroup::kMaxButtons) return;
  buttons_->AddButton(role, normal, over, x, y, true);
  ++enabled_;
}

void CAdvGraphicDialog::AddDisabledButton(int role, const std::string& normal, const std::string& over, int x, int y) {
  if (buttons_) buttons_->AddButton(role, normal, over, x, y, false);
}

void CAdvGraphicDialog::Update() {
  if (Deleted) return;
  const int t = ++frames_;
  const float slide = static_cast<float>(width_) / 1.5f;
  const float bx = static_cast<float>(x_), by = static_cast<float>(y_);
  if (opening_) {
    fade_ = 0.5f * static_cast<float>(t) / kSlideFrames;
    const int part = ((61 - t) * t) >> 1;
    if (buttons_) buttons_->SetOrigin(bx - slide + slide * static_cast<float>(part) / kSlideParts, by);
    if (t >= kSlideFrames) opening_ = false;
    return;
  }
  if (closing_) {
    fade_ = 0.5f - 0.5f * static_cast<float>(t) / kSlideFrames;
    const int part = t * (t + 1) / 2;
    if (buttons_) buttons_->SetOrigin(bx + static_cast<float>(part) * slide / kSlideParts, by);
    if (t >= kSlideFrames) DeleteTask(this);
    return;
  }
  chosen_ = buttons_ ? buttons_->Selection() : -1;
  TheDialogState.Result = chosen_;
  if (chosen_ != -1) {
    TheDialogState.DialogOpen = false;
    closing_ = true;
    frames_ = 0;
  }
}

void CAdvGraphicDialog::Draw() {
  if (fade_ > 0) DrawScreenOverlay(0x000000u, fade_);
}
