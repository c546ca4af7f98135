// The staff roll: CStaffRoll files each name, role or category picture as a
// line with a start frame; when its frame counter reaches a line's start
// frame it launches a CStaffRollSub, which carries the line up the screen one
// dot per frame and deletes itself once it has left the top. Lines are
// spaced by the time between their start frames. A text line keeps a text
// object of its own (white with a black edge, laid out once) and draws it
// straight onto the screen, 3 dots into a box of its width + 6 by its size +
// 12: the software renderer has no transparent drawing targets, so a text
// rendered into a picture of its own would carry an opaque box.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "script/presentation_interfaces.h"

struct StaffRollLine {
  int32_t Kind = 0;  // 1 once the slot holds a line
  int32_t X = 0, Y = 0;
  int32_t Start = -1;
  std::unique_ptr<CSurface> Image;  // a category picture; handed to the line when it starts
  std::unique_ptr<CText> Text;      // a name or role; handed over the same way
  int32_t Width = 1, Height = 1;    // the line's box
};

class CStaffRollSub : public Task {
 public:
  static constexpr int kTaskKey = 60;
  static constexpr float kPriority = 20000.0f;
  CStaffRollSub(float x, float y, std::unique_ptr<CSurface> image, std::unique_ptr<CText> text = nullptr,
                int height = 0);
  ~CStaffRollSub() override;
  void Update() override;
  void Draw() override;
  float X() const { return x_; }
  float Y() const { return y_; }
  int Frame() const { return frame_; }
  const CSurface* Image() const { return image_.get(); }

 private:
  int32_t frame_ = 0;
  float x_, y_;
  std::unique_ptr<CSurface> image_;
  std::unique_ptr<CText> text_;
  int32_t height_;
};

class CStaffRoll : public AdvStaffRoll {
 public:
  static constexpr int kTaskKey = 3;
  static constexpr float kPriority = 20000.0f;
  static constexpr int kLineSlots = 256;

  CStaffRoll();
  // Deletes every line still on screen; images of lines not started yet
  // go with the roll.
  ~CStaffRoll() override;

  void AddName(const std::string& nameSjis, const std::string& roleSjis) override;
  void AddCategory(const std::string& file) override;
  void AddSpacer(int frames) override { nextStart_ += frames; }
  // A text line in the style of `style` (name or role text).
  void AddTextLine(CText& style, int x, int y, int start, const std::string& textSjis);

  void Update() override;

  int32_t Frame() const { return frame_; }
  int32_t NextStart() const { return nextStart_; }
  int32_t LineCount() const { return lineCount_; }
  const StaffRollLine& Line(int i) const { return lines_[static_cast<size_t>(i)]; }

 private:
  CText name_, role_;
  int32_t frame_ = 0;
  int32_t nextStart_ = 0;
  std::array<StaffRollLine, kLineSlots> lines_;
  int32_t lineCount_ = 0;
};
