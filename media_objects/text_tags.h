// The walk of the markup layout as the inline tags see it, and the tag
// readers (text_tags.cpp); the layout walk itself is text_markup.cpp. Not
// for use outside the text object.
#pragma once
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
};

// Tries the tag names at the cursor; true when one was read (or the text
// ended inside it, w.ended). False leaves the cursor where it was.
bool ReadMarkupTag(MarkupWalk& w);
