// CScrollCommentText: one line of comment text that enters at the right edge
// of the screen at a random height and a random size (32 to 63) and runs
// left across the picture, eight dots a frame, like viewer comments over a
// video. NTEXT makes one per call; CLEARNTEXT deletes them all (group key
// 48). A comment deletes itself once it has left the screen on the left.
#pragma once
#include <memory>
#include <string>

#include "engine/rand.h"
#include "engine/task.h"

class CText;

class CScrollCommentText : public Task {
 public:
  static constexpr int kTaskKey = 48;
  static constexpr float kPriority = 3190.0f;

  // The screen size and the random generator of the main object.
  CScrollCommentText(const std::string& textSjis, int screenWidth, int screenHeight, CRand& rand);
  ~CScrollCommentText() override;

  void Update() override;
  void Draw() override;

  float X() const { return x_; }
  float Y() const { return y_; }
  int Width() const { return width_; }
  int FontSize() const;
  int Frames() const { return frame_; }

  // The height a comment starts at: above the lowest 256 dots of the
  // screen, from one random number; 0 on a screen 256 dots high or lower.
  static float StartHeight(int screenHeight, uint32_t random);

 private:
  std::unique_ptr<CText> text_;
  int frame_ = 0, frame2_ = 0;
  float x_ = 0, y_ = 0;
  float velocityX_ = -8.0f, velocityY_ = 0.0f;
  int width_ = 0;
};
