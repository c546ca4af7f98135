/*
 * Lays out Shift-JIS text in rows with a reveal time for each character, and draws as much of it
 * as a given time allows. SetText does the layout by byte counts, without the font; DrawRevealed
 * cuts each row after its last revealed character and passes the piece to DrawTextRun, whose
 * returned width gives the end position. The font handle is made on demand and owned by the
 * object.
 */
#include "adv/message_text.h"

#include <cstring>

#include "engine/blend_cache.h"
#include "engine/path_util.h"
#include "lib/font/font.h"

using namespace DaDor;

namespace {

constexpr int kShiftJisCharSet = 128;
constexpr int kShiftJisCodePage = 932;
constexpr char16_t kFace[] = u"ＭＳ ゴシック";
// 、”？！・：；／。． as Shift-JIS pairs.
constexpr char kLongPause[] = "\x81\x41\x81\x68\x81\x48\x81\x49\x81\x45\x81\x46\x81\x47\x81\x5e\x81\x42\x81\x44";

bool IsLongPause(const char* c, int bytes) {
  if (bytes != 2) return false;
  // Steps by whole pairs, so the second byte of one mark and the first of the next cannot match
  // together.
  for (size_t i = 0; i + 1 < sizeof kLongPause; i += 2)
    if (c[0] == kLongPause[i] && c[1] == kLongPause[i + 1]) return true;
  return false;
}

// 0x00BBGGRR to the library's 0xRRGGBB.
uint32_t LibraryColour(int32_t c) {
  const auto u = static_cast<uint32_t>(c);
  // The outer bytes swap places: 0x00112233 becomes 0x332211.
  return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

}  // namespace

int DrawTextRun(int font, int x, int y, const std::string& textSjis, int32_t colour, int32_t edge, float alpha) {
  // Written as a negation so that a NaN alpha is turned away too.
  if (font < 0 || textSjis.empty() || !(alpha > 0)) return 0;
  SetBlendModeCached(0, static_cast<int>(alpha * 255.0f));
  Font_DrawString(x, y, textSjis.c_str(), LibraryColour(colour), font, edge < 0 ? 0 : LibraryColour(edge), 0);
  return TextRunWidth(font, textSjis);
}

int TextRunWidth(int font, const std::string& textSjis) {
  if (font < 0 || textSjis.empty()) return 0;
  const int w = Font_GetStringWidth(textSjis.c_str(), static_cast<int>(textSjis.size()), font, 0);
  return w > 0 ? w : 0;
}

MessageText::~MessageText() {
  if (font_ >= 0) Font_DeleteHandle(font_);
}

void MessageText::SetFont(int size, int maxLineBytes, int32_t edgeColour) {
  if (size >= 1 && size <= 255 && size != size_) {
    size_ = size;
    if (font_ >= 0) Font_DeleteHandle(font_);
    font_ = -1;
    fontTried_ = false;
  }
  if (maxLineBytes > 0) maxLineBytes_ = maxLineBytes;
  edge_ = edgeColour;
  // Lays the current text out again, since the row limit may have changed.
  SetText(std::string(text_));
}

int MessageText::Font() {
  // One attempt per size: after a failure the handle stays negative and DrawTextRun draws nothing,
  // instead of retrying at each call.
  if (!fontTried_) {
    fontTried_ = true;
    font_ = Font_CreateOrQueue(nullptr, kFace, size_, 4, kFontTypeAntialiasing4x4Edge, kShiftJisCharSet, 2, 0, -1, 0);
    if (font_ >= 0) Font_SetCodePage(kShiftJisCodePage, font_);
  }
  return font_;
}

void MessageText::SetText(const std::string& textSjis) {
  text_ = textSjis;
  rows_.assign(1, std::string());
  chars_.clear();
  int time = 0;
  lastTime_ = -1;
  const char* p = text_.c_str();
  const char* end = p + text_.size();
  while (p < end) {
    if (*p == '<') {  // an inline tag: not laid out
      const char* close = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
      // A tag without its closing bracket swallows the rest of the text.
      p = close ? close + 1 : end;
      continue;
    }
    if (*p == '\n') {
      rows_.emplace_back();
      ++p;
      continue;
    }
    if (*p == '\r') {
      ++p;
      continue;
    }
    const int bytes = IsSjisLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end ? 2 : 1;
    // A two-byte character is never split: with a limit of 5 bytes, the third one would reach 6
    // and starts a new row.
    if (maxLineBytes_ > 0 && static_cast<int>(rows_.back().size()) + bytes > maxLineBytes_) rows_.emplace_back();
    Char c;
    c.row = static_cast<uint16_t>(rows_.size() - 1);
    c.offset = static_cast<uint16_t>(rows_.back().size());
    c.bytes = static_cast<uint8_t>(bytes);
    c.time = time;
    chars_.push_back(c);
    lastTime_ = time;
    // Added after the character has its own time, so a long pause delays the one that follows.
    time += IsLongPause(p, bytes) ? kTimeUnit * kLongPauseFactor : kTimeUnit;
    rows_.back().append(p, static_cast<size_t>(bytes));
    p += bytes;
  }
}

void MessageText::DrawRevealed(float x, float y, int time, float alpha, int* endX, int* endY) {
  // Characters of one row are revealed in order, so each row draws the
  // prefix up to its last revealed character.
  std::vector<size_t> shown(rows_.size(), 0);
  int lastRow = 0;
  for (const Char& c : chars_) {
    // Times only grow along the text, so the first character not yet due ends the search.
    if (c.time > time) break;
    shown[c.row] = static_cast<size_t>(c.offset) + c.bytes;
    lastRow = c.row;
  }
  const int font = Font();
  int ex = static_cast<int>(x), ey = static_cast<int>(y);
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (shown[r] == 0) continue;
    // Placed by row number, so an empty row skipped above still takes up its height.
    const int ry = static_cast<int>(y) + static_cast<int>(r) * LinePitch();
    const int w = DrawTextRun(font, static_cast<int>(x), ry, rows_[r].substr(0, shown[r]), colour_, edge_, alpha);
    if (static_cast<int>(r) == lastRow) {
      ex = static_cast<int>(x) + w;
      ey = ry;
    }
  }
  if (endX) *endX = ex;
  if (endY) *endY = ey;
}
