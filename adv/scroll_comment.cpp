/*
 * Places a line of edged text at the right screen edge, moves it by a fixed velocity per update
 * and draws it at its current position.
 */
#include "adv/scroll_comment.h"

#include <cstdint>

#include "media_objects/text_object.h"

float CScrollCommentText::StartHeight(int screenHeight, uint32_t random) {
  // A signed span: a screen of 256 dots or less has no room above the
  // lowest 256 and the comment runs along the top.
  const int64_t span = static_cast<int64_t>(screenHeight) - 256;
  if (span <= 0) return 0.0f;
  return static_cast<float>(static_cast<int64_t>(random) % span);
}

CScrollCommentText::CScrollCommentText(const std::string& textSjis, int screenWidth, int screenHeight, CRand& rand)
    : Task(kPriority), text_(std::make_unique<CText>()) {
  Key = kTaskKey;
  x_ = static_cast<float>(screenWidth);
  y_ = StartHeight(screenHeight, rand.Next());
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
  // With a width of 300 the line goes once x_ is below -600, twice its width. Deleting itself has
  // to stay the last step, since no member may be touched afterwards.
  if (x_ < -2.0f * static_cast<float>(width_)) delete this;
}

void CScrollCommentText::Draw() { text_->DrawLine(x_, y_, 9999, 1.0f); }
