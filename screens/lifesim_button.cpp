#include "screens/lifesim_button.h"

#include "adv/button_widget.h"
#include "engine/main.h"
#include "lib/image/color_format.h"

namespace {
const CInput* testInput = nullptr;
}

const CInput* LifeSimInput() { return testInput ? testInput : TheMain ? &TheMain->Input : nullptr; }
void SetLifeSimInput(const CInput* input) { testInput = input; }

void LifeSimButton::Setup(float x, float y, int style, const std::string& normal, const std::string& over,
                          const std::string& overSound, const std::string& clickSound) {
  Release();
  x_ = x;
  y_ = y;
  style_ = style;
  if (!normal.empty()) normal_.Load(normal);
  if (!over.empty()) over_.Load(over);
  if (!overSound.empty()) overSound_.Load(overSound);
  if (!clickSound.empty()) clickSound_.Load(clickSound);
  active_ = true;
}

void LifeSimButton::SetupCopy(float x, float y, int style, const CSurface& card, const std::string& overSound,
                              const std::string& clickSound) {
  Setup(x, y, style, "", "", overSound, clickSound);
  normal_.CopyFrom(card);
}

void LifeSimButton::SetHoverText(float x, float y, int size, const std::string& face, const std::string& text) {
  text_ = std::make_unique<CText>();
  text_->faceName = face;
  if (size >= 1 && size <= 255) text_->fontSize = size;
  text_->colour = DaDor::ScreenColor_FromRgb(0, 0, 0);
  text_->SetupFont();
  text_->SetText(text);
  textX_ = x;
  textY_ = y;
}

void LifeSimButton::Release() {
  normal_.Release();
  over_.Release();
  overSound_.Release();
  clickSound_.Release();
  text_.reset();
  active_ = false;
  hover_ = false;
  locked = false;
  delay = 0;
}

bool LifeSimButton::HitTest(float originX, float originY, int mx, int my) const {
  ButtonBox box;
  box.X = x_;
  box.Y = y_;
  box.Width = Width();
  box.Height = Height();
  box.Centred = style_ == 1;
  return ButtonHitTest(box, originX, originY, 0, mx, my);
}

bool LifeSimButton::Update(const CInput* input, float originX, float originY) {
  if (!active_) return false;
  if (delay > 0) {
    --delay;
    return false;
  }
  if (!input || locked) {
    hover_ = false;
    return false;
  }
  const bool now = HitTest(originX, originY, input->MouseX, input->MouseY);
  if (now && !hover_) overSound_.PlayOneShot(0);
  hover_ = now;
  if (!hover_ || !input->IsDecidePressed()) return false;
  clickSound_.PlayOneShot(0);
  return true;
}

void LifeSimButton::Draw(float originX, float originY, float alpha) {
  if (!active_ || delay > 0) return;
  CSurface& pic = hover_ && over_.IsLoaded() ? over_ : normal_;
  float x = x_ + originX, y = y_ + originY;
  if (style_ == 1) {
    x -= static_cast<float>(Width()) / 2;
    y -= static_cast<float>(Height()) / 2;
  }
  pic.Draw(x, y, alpha, 0);
  if (hover_ && text_) text_->DrawAll(textX_, textY_, alpha);
}
