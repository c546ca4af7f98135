/*
 * Tests characters by plain byte search and measures strings through the font library, keeping no
 * state.
 */
#include "media_objects/text_element.h"

#include <string_view>

#include "lib/font/font.h"

// Without the empty test, find would report a match at 0.
bool InCharacterSet(const std::string& c, const char* set, size_t setBytes) {
  if (c.empty()) return false;
  const std::string_view s(set, setBytes);
  return s.find(c) != std::string_view::npos;
}

int MarkupWidth(const std::string& s, int font) {
  if (s.empty()) return 0;
  return DaDor::Font_GetStringWidth(s.c_str(), static_cast<int>(s.size()), font, 0);
}
