#include "adv/message_window.h"

#include <tinyxml.h>

#include <algorithm>

#include "engine/cfile.h"
#include "engine/input.h"
#include "engine/main.h"
#include "script/message_settings.h"

namespace {

constexpr float kRevealAll = 9999.0f;
constexpr int kSlideParts = 465;  // 30 × 31 / 2

int IntAttribute(const TiXmlElement* e, const char* name) {
  int value = 0;
  if (e) e->QueryIntAttribute(name, &value);
  return value;
}

float HalfScreenHeight() { return static_cast<float>(GameScreenHeight() / 2); }

}  // namespace

CAdvText::CAdvText(const std::string& layoutPath) : AdvMessageWindow(kPriority) {
  Key = kTaskKey;
  slide_ = HalfScreenHeight();
  text_.SetFont(24, 44, -1);
  name_.SetFont(24, 0, 0);
  if (layoutPath.empty()) return;
  CFile file;
  TiXmlDocument doc;
  if (file.Load(layoutPath) != 0) return;  // the loader reports the file
  doc.Parse(reinterpret_cast<const char*>(file.Buffer));
  if (doc.Error()) return;
  const TiXmlElement* window = doc.FirstChildElement("messagewindow");
  if (!window) return;
  if (const char* f = window->Attribute("file")) LoadWindow(f);
  x_ = static_cast<float>(IntAttribute(window, "x"));
  y_ = static_cast<float>(IntAttribute(window, "y"));
  if (const TiXmlElement* face = window->FirstChildElement("facewindow")) {
    faceX_ = IntAttribute(face, "x");
    faceY_ = IntAttribute(face, "y");
  }
}

CAdvText::~CAdvText() = default;

std::unique_ptr<CSprite> CAdvText::LoadSprite(const std::string& file) {
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(1, false, true, false, true, file);
  return sprite;
}

bool CAdvText::LoadWindow(const std::string& file) {
  window_ = LoadSprite(file);
  return true;
}

void CAdvText::ApplyLayout(const MessageWindowLayout& l) {
  plateX_ = l.NameX;
  plateY_ = l.NameY;
  if (!l.NamePlateSprite.empty()) plateSprite_ = LoadSprite(l.NamePlateSprite);
  nameTextX_ = l.NameTextX;
  nameTextY_ = l.NameTextY;
  name_.SetFont(l.NameFontSize, 0, 0);
  name_.SetColour(l.NameColour);
  textX_ = l.TextX;
  textY_ = l.TextY;
  text_.SetFont(l.FontSize, l.TextWidth, l.EdgeColour);
  if (!l.PromptFile.empty()) prompt_ = LoadSprite(l.PromptFile);
  promptX_ = l.PromptX;
  promptY_ = l.PromptY;
}

void CAdvText::Open() {
  switch (state_) {
    case kClosing:
      face_.reset();
      SetNamePlateImage("");
      slide_ = 0;
      state_ = kOpen;
      break;
    case kHidden:
      SetNamePlateImage("");
      frame_ = 0;
      state_ = kOpening;
      break;
    default: break;
  }
}

void CAdvText::Close() {
  if (state_ == kOpening) {
    state_ = kHidden;
  } else if (state_ == kOpen) {
    SetNamePlateImage("");
    frame_ = 0;
    state_ = kClosing;
  }
}

void CAdvText::HideByUser() {
  if (state_ == kOpening) {
    state_ = kHidden;
  } else if (state_ == kOpen) {
    frame_ = 0;
    state_ = kClosing;
  }
}

void CAdvText::Restore() {
  if (state_ == kClosing) {
    slide_ = 0;
    state_ = kOpen;
  } else if (state_ == kHidden) {
    frame_ = 0;
    state_ = kOpening;
  }
}

bool CAdvText::IsMessageComplete() {
  if (message_.empty()) return false;
  return static_cast<int>(reveal_) >= text_.LastRevealTime();
}

void CAdvText::SetMessage(int32_t colour, const std::string& textSjis) {
  text_.SetColour(colour);
  frame_ = 0;
  reveal_ = 0;
  text_.SetText(textSjis);
  message_ = textSjis;
  if (textSjis.empty()) SetFaceSprite("");
}

void CAdvText::RevealAll() {
  frame_ = 9999;
  reveal_ = kRevealAll;
  if (TheMain) TheMain->Input.Poll();  // the press that asked for it is used up
}

void CAdvText::SetSpeakerName(const std::string& nameSjis) {
  if (nameSjis.empty()) {
    speaker_.clear();
    name_.SetText("");
    plateShown_ = false;
    return;
  }
  plateImage_.reset();
  speaker_ = nameSjis;
  name_.SetText(nameSjis);
  plateAlpha_ = 1.0f;
  plateShown_ = true;
}

void CAdvText::SetNamePlateImage(const std::string& file) {
  SetSpeakerName("");
  if (file.empty()) return;
  plateImage_ = std::make_unique<CSurface>();
  plateImage_->Load(false, true, true, file);
  plateAlpha_ = 1.0f;
  plateShown_ = true;
}

void CAdvText::SetFaceSprite(const std::string& file) {
  face_.reset();
  faceScaleX_ = faceScaleY_ = 1.0f;
  if (!file.empty()) face_ = LoadSprite(file);
}

bool CAdvText::PKeyHeld() const { return TheMain && (TheMain->Input.Buttons & INPUT_PKEY) != 0; }

void CAdvText::Update() {
  ++frame_;
  if (PKeyHeld()) return;
  const float half = HalfScreenHeight();
  const int t = frame_;
  if (state_ == kOpening) {
    const int parts = (61 - t) * t / 2;
    slide_ = half * (1.0f - static_cast<float>(parts) / static_cast<float>(kSlideParts));
    if (t >= kSlideFrames) state_ = kOpen;
  } else if (state_ == kClosing) {
    slide_ = static_cast<float>(t * (t + 1) / 2) * half / static_cast<float>(kSlideParts);
    if (t >= kSlideFrames) {
      slide_ = half;
      state_ = kHidden;
    }
  }
  if (!plateShown_ && plateAlpha_ > 0) plateAlpha_ = std::max(0.0f, plateAlpha_ - 0.05f);

  const int speed = CurrentMessageSettings().MessageSpeed;
  reveal_ += static_cast<float>(speed * 5) / 100.0f;
  if (reveal_ >= kRevealAll || speed > 97) reveal_ = kRevealAll;

  if (state_ == kOpen) slide_ = 0;
}

void CAdvText::Draw() {
  const float a = static_cast<float>(CurrentMessageSettings().WindowAlpha) / 100.0f;
  const bool pHeld = PKeyHeld();
  const int wx = static_cast<int>(x_);
  const int wy = static_cast<int>(y_ + slide_);
  if (!pHeld && window_) window_->Draw(frame_, wx, wy, a, 1, 1, 0, 0);
  if (face_)
    face_->Draw(frame_, static_cast<int>(x_ + static_cast<float>(faceX_ + FaceOffsetX)),
                static_cast<int>(y_ + static_cast<float>(faceY_ + FaceOffsetY) + slide_), 1.0f, faceScaleX_,
                faceScaleY_, 0, 0);
  if (pHeld || VoiceWait) return;

  const float px = x_ + static_cast<float>(plateX_);
  const float py = y_ + static_cast<float>(plateY_) + slide_;
  if (plateImage_) plateImage_->Draw(px, py, plateAlpha_, 0);
  if (!speaker_.empty()) {
    if (plateSprite_) plateSprite_->Draw(0, static_cast<int>(px), static_cast<int>(py), plateAlpha_, 1, 1, 0, 0);
    name_.DrawRevealed(px + static_cast<float>(nameTextX_), py + static_cast<float>(nameTextY_), 9999, plateAlpha_);
  }
  int endX = 0, endY = 0;
  text_.DrawRevealed(x_ + static_cast<float>(textX_), y_ + static_cast<float>(textY_) + slide_,
                     static_cast<int>(reveal_), 1.0f, &endX, &endY);
  if (prompt_ && IsMessageComplete()) {
    if (promptX_ == 0 && promptY_ == 0)
      prompt_->Draw(frame_, endX, static_cast<int>(static_cast<float>(endY) + slide_), 1, 1, 1, 0, 0);
    else
      prompt_->Draw(frame_, static_cast<int>(x_ + static_cast<float>(promptX_)),
                    static_cast<int>(y_ + static_cast<float>(promptY_) + slide_), 1, 1, 1, 0, 0);
  }
}
