// The message window's text: a Shift-JIS line laid out into rows, every
// character with its reveal time (3 units, 12 for the long-pause set
// "、”？！・：；／。．"), drawn up to a reveal time. Inline tags ("<...>") are
// left out of the layout. Drawing goes through one small function over the
// library's string drawing (DrawTextRun), the one place to change when the
// text object takes over.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class MessageText {
 public:
  static constexpr int kTimeUnit = 3;
  static constexpr int kLongPauseFactor = 4;

  MessageText() = default;
  ~MessageText();
  MessageText(const MessageText&) = delete;
  MessageText& operator=(const MessageText&) = delete;

  // Font size (the line pitch is size × 1.4), maximum bytes of a row (0: no
  // limit) and edge colour (-1: none). The font is made again when needed.
  void SetFont(int size, int maxLineBytes, int32_t edgeColour);
  void SetColour(int32_t colour) { colour_ = colour; }  // 0x00BBGGRR
  void SetText(const std::string& textSjis);
  const std::string& Text() const { return text_; }

  // The reveal time of the last character; -1 when there is none.
  int LastRevealTime() const { return lastTime_; }
  int CharacterCount() const { return static_cast<int>(chars_.size()); }
  int RowCount() const { return static_cast<int>(rows_.size()); }

  // Draws the characters whose reveal time is `time` or less at (x, y),
  // alpha 0..1; `endX`, `endY` (when given) receive the position after the
  // last drawn character.
  void DrawRevealed(float x, float y, int time, float alpha, int* endX = nullptr, int* endY = nullptr);

 private:
  struct Char {
    uint16_t row = 0;
    uint16_t offset = 0;  // byte offset in its row's text
    uint8_t bytes = 1;
    int32_t time = 0;
  };
  int Font();
  int LinePitch() const { return size_ * 14 / 10; }

  std::string text_;
  std::vector<std::string> rows_;
  std::vector<Char> chars_;
  int lastTime_ = -1;
  int size_ = 24;
  int maxLineBytes_ = 44;
  int32_t edge_ = 0;
  int32_t colour_ = 0x00FFFFFF;
  int font_ = -1;
  bool fontTried_ = false;
};

// Draws a Shift-JIS run with the font at (x, y) in colour 0x00BBGGRR with
// an edge colour (-1 none) at alpha 0..1; its width in dots.
int DrawTextRun(int font, int x, int y, const std::string& textSjis, int32_t colour, int32_t edge, float alpha);
int TextRunWidth(int font, const std::string& textSjis);
