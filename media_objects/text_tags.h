// The walk of the markup layout as the inline tags see it, and the tag
// readers (text_tags.cpp); the layout walk itself is text_markup.cpp. Not
// for use outside the text object.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "media_objects/text_element.h"

// The text object's settings that the walk and its tags read.
struct MarkupRules {
  int areaWidth = 1000;                              // a line breaks past this width
  int timeUnit = 3;                                  // reveal time one character costs (WAIT multiplies it)
  float defaultScaleX = 1.0f, defaultScaleY = 1.0f;  // FONT size steps start from these
};

struct MarkupWalk {
  MarkupWalk(const MarkupRules& r, std::vector<TextElement>& o) : rules(r), out(o) {}
  const MarkupRules& rules;
  std::vector<TextElement>& out;
  const char* cursor = nullptr;
  TextElement style;  // the template: the current style and last character
  int penX = 0, penY = 0;
  int lastX = 0, lastY = 0;
  int counter = 0;  // reveal time of the next character
  int unit = 3;     // its cost
  bool wrapped = false;
  bool ended = false;  // the text ended inside a tag: nothing more is laid out
  int lineAdvance = 0, lineStart = 0;
  std::vector<TextElement> styles;  // saved by FONT
  std::vector<int> units;           // saved by WAIT
  // MarkupWidth of a one- or two-byte character, kept for the walk (a
  // font's widths do not change while one text is laid out).
  int CharacterWidth(const std::string& c, int font) {
    if (c.empty() || c.size() > 2) return MarkupWidth(c, font);
    const auto b0 = static_cast<unsigned char>(c[0]);
    const unsigned b1 = c.size() == 2 ? static_cast<unsigned char>(c[1]) : 0u;
    const uint32_t key = static_cast<uint32_t>(c.size()) << 16 | b0 << 8 | b1;
    KnownWidth& k = widths[(b0 * 31u + b1 * 7u + static_cast<unsigned>(font)) % kKnownWidths];
    if (k.font != font || k.key != key) k = {font, key, MarkupWidth(c, font)};
    return k.width;
  }

 private:
  static constexpr size_t kKnownWidths = 256;
  struct KnownWidth {
    int font = INT_MIN;  // no font handle: nothing kept yet
    uint32_t key = 0;
    int width = 0;
  };
  KnownWidth widths[kKnownWidths];
};

// Whether the character at p, after the blanks (spaces and tabs) that a
// keyword match skips, is `mark`: the first character of every keyword
// tried at p, so that a character that is no keyword's is passed at once.
inline bool AtMarkupMark(const char* p, char mark) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == mark;
}

// Tries the tag names at the cursor; true when one was read (or the text
// ended inside it, w.ended). False leaves the cursor where it was.
bool ReadMarkupTag(MarkupWalk& w);
