// The markup walk of CText, shared by the layout (text_markup.cpp) and the
// tag readers (text_tags.cpp); not for use outside the text object.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "media_objects/text_object.h"

// Shift-JIS lead byte (0x81..0x9F, 0xE0..0xFC).
bool IsSjisLead(unsigned char b);
// Whether the character's bytes occur anywhere in the set's bytes (so a
// one-byte character also matches the second byte of a two-byte one).
bool InCharacterSet(const std::string& c, const char* set, size_t setBytes);

struct MarkupWalk {
  MarkupWalk(CText& t, std::vector<TextElement>& o) : text(t), out(o) {}
  CText& text;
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
};

// Tries the tag names at the cursor; true when one was read (or the text
// ended inside it, w.ended). False leaves the cursor where it was.
bool ReadMarkupTag(MarkupWalk& w);
// Unscaled width of a string in a font (0 for an empty string).
int MarkupWidth(const std::string& s, int font);
