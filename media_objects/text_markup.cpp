#include "media_objects/text_markup.h"

#include "engine/path_util.h"
#include "engine/text_scan.h"

namespace {

// Characters pulled back to the end of a line that was just broken (the
// line feed among them).
constexpr char kNoLineStart[] =
    "\x81\x43\x81\x6A\x81\x6E\x81\x70\x81\x41\x81\x6C\x81\x72\x81\x74\x81\x76\x81\x78\x81\x7A\x87\x81\x81\x66\x81"
    "\x68\x81\x54\x81\x55\x81\x5B\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87\x83\x8E"
    "\x83\x95\x83\x96\x82\x9F\x82\xA1\x82\xA3\x82\xA5\x82\xA7\x82\xC1\x82\xE1\x82\xE3\x82\xE5\x82\xEC\x81\x58\x81"
    "\x7C\x81\x81\x81\x7C\x81\x60\x81\x48\x81\x49\x81\x45\x81\x46\x81\x47\x81\x5E\x81\x42\x81\x44\x81\xDE\x81\x4A"
    "\x0A";
// Opening brackets that move to the head of the next line: ( [ ｛〔〈《「『【〝‘“.
constexpr char kNoLineEnd[] =
    "\x28\x5B\x81\x6F\x81\x6B\x81\x71\x81\x73\x81\x75\x81\x77\x81\x79\x87\x80\x81\x65\x81\x67";
// Characters that cost four times the time unit: 、”？！・：；／。．
constexpr char kLongPause[] = "\x81\x41\x81\x68\x81\x48\x81\x49\x81\x45\x81\x46\x81\x47\x81\x5E\x81\x42\x81\x44";

template <size_t N>
bool InSet(const std::string& c, const char (&set)[N]) {
  return InCharacterSet(c, set, N - 1);
}

void LineBreak(MarkupWalk& w) {
  // Right after an automatic break the new line has already begun.
  if (w.wrapped) return;
  w.penY += w.lineAdvance;
  w.penX = w.lineStart;
}

void PlaceCharacter(MarkupWalk& w, const std::string& c) {
  TextElement& t = w.style;
  t.text = c;
  if (w.wrapped) {
    if (InSet(c, kNoLineStart)) {
      w.penX = w.lastX;
      w.penY = w.lastY;
    }
    w.wrapped = false;
  }
  t.x = w.penX;
  t.y = w.penY + t.baselineShift;
  const int width = w.CharacterWidth(c, t.font);
  w.lastX = w.penX + width;
  w.lastY = w.penY;
  if (w.penX > w.rules.areaWidth) {
    w.penY += w.lineAdvance;
    w.penX = w.lineStart;
    if (InSet(c, kNoLineEnd)) {
      t.y = w.penY;
      t.x = w.penX;
      w.penX += width;
    } else {
      w.wrapped = true;
    }
  } else {
    w.penX = static_cast<int>(static_cast<float>(width) * t.scaleX + static_cast<float>(w.penX));
  }
  t.revealTime = w.counter;
  w.counter += InSet(c, kLongPause) ? w.unit * 4 : w.unit;
  w.out.push_back(t);
}

}  // namespace

std::vector<TextElement> LayOutMarkup(const std::string& text, const TextElement& style, const MarkupRules& rules,
                                      int lineGap, bool indent) {
  std::vector<TextElement> out;
  out.reserve(text.size());  // at most one element a byte, and a few events
  MarkupWalk w(rules, out);
  w.style = style;
  w.unit = rules.timeUnit;
  w.lineAdvance = lineGap + style.size;
  w.lineStart = indent ? style.size : 0;
  w.cursor = text.c_str();

  while (*w.cursor != '\0' && !w.ended) {
    if (ReadMarkupTag(w)) continue;
    bool lineBreak = false;
    if (AtMarkupMark(w.cursor, '<') || AtMarkupMark(w.cursor, '\\')) {
      lineBreak = MatchKeyword(&w.cursor, "<BR>");
      lineBreak = MatchKeyword(&w.cursor, "\\r") || lineBreak;
    }
    if (!lineBreak) {
      const auto b = static_cast<unsigned char>(*w.cursor);
      size_t n = 1;
      if (IsSjisLeadByte(b)) {
        if (w.cursor[1] == '\0') break;  // a lead byte without its second byte ends the text
        n = 2;
      }
      const std::string c(w.cursor, n);
      w.cursor += n;
      if (c == "\n" || c == "\r") {
        lineBreak = true;
      } else {
        PlaceCharacter(w, c);
        continue;
      }
    }
    LineBreak(w);
  }
  return out;
}
