// The markup layout of CText: the walk that turns a text into positioned,
// timed elements (line breaking with the line-start and line-end rules,
// reveal times, the inline tags of text_tags.h). Not for use outside the
// text object.
#pragma once
#include <string>
#include <vector>

#include "media_objects/text_element.h"
#include "media_objects/text_tags.h"

// Lays `text` out from `style` (the text's font, colours, size and scale):
// lines advance by `lineGap` plus the size; an indented text starts its
// lines after the size.
std::vector<TextElement> LayOutMarkup(const std::string& text, const TextElement& style, const MarkupRules& rules,
                                      int lineGap, bool indent);
