#include "adv/scroll_comment.h"

#include <cstdint>

#include "media_objects/text_object.h"

CScrollCommentText::CScrollCommentText(const std::string& textSjis, int screenWidth, int screenHeight, CRand& rand)
    : Task(kPriority), text_(std::make_unique<CText>()) {
  Key = kTaskKey;
  x_ = static_cast<float>(screenWidth);
  // A height above the lowest 256 dots; taken as unsigned, so a screen
  // lower than 256 still gives a height (and exactly 256 gives 0).
  const uint32_t span = static_cast<uint32_t>(screenHeight) - 256u;
  const uint32_t r = rand.Next();
  y_ = span == 0 ? 0.0f : static_cast<float>(r % span);
  text_->SetText(textSjis);
  text_->fontSize = static_cast<int32_t>((rand.Next() & 31u) + 32u);
  text_->edgeColour = 0;
  text_->edge = true;
  text_->SetupFont();
  width_ = text_->GetFirstLineWidth();
}

CScrollCommentText::~CScrollCommentText() = default;

int CScrollCommentText::FontSize() const { return text_->fontSize; }

void CScrollCommentText::Update() {
  ++frame_;
  ++frame2_;
  x_ += velocityX_;
  y_ += velocityY_;
  if (x_ < -2.0f * static_cast<float>(width_)) delete this;
}

void CScrollCommentText::Draw() { text_->DrawLine(x_, y_, 9999, 1.0f, false); }
