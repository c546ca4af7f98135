// What the layouts of a text share: the markup element (one character,
// ruby text, gaiji or tag event with its place, style and reveal time) and
// the character tests and widths of the layout walks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What a markup element is.
enum TextElementKind : int32_t {
  kTextSpentEvent = 0,  // an event that has fired
  kTextGlyph = 1,       // one character, or a whole ruby text
  kTextGaiji = 2,       // a gaiji picture
  kTextPlaySe = 3,
  kTextStopSe = 4,
  kTextPlayHse = 5,
  kTextStopHse = 6,
  kTextPlayBackgroundSe = 7,
  kTextFadeBackgroundSe = 8,
  kTextPlayBackgroundHse = 9,
  kTextFadeBackgroundHse = 10,
  kTextPlayBgm = 11,
  kTextPlayBgmOnce = 12,
  kTextStopBgm = 13,
  kTextShake = 14,
};

// One item of the markup layout: a character, a ruby text, a gaiji or a tag
// event, with its place (relative to the drawing origin), style and reveal
// time. An event element carries the place and reveal time of the character
// laid out before its tag.
struct TextElement {
  bool visible = true;
  int32_t kind = kTextGlyph;
  int32_t font = -1;
  int32_t revealTime = 0;
  std::string text;
  int32_t x = 0, y = 0;
  int32_t baselineShift = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t size = 28;
  int32_t thickness = 4;
  uint32_t colour = 0xFFFFFF;
  float opacity = 1.0f;
  float appear = 1.0f;
  bool edge = false;
  uint32_t edgeColour = 0;
  bool shadow = false;
  uint32_t shadowColour = 0;
  int32_t gaiji = 0;
  std::string file;
  int32_t shakeStrength = 8, shakeTime = 60;
  int32_t loopPosition = 0;
};

// Whether the character's bytes occur anywhere in the set's bytes (so a
// one-byte character also matches the second byte of a two-byte one).
bool InCharacterSet(const std::string& c, const char* set, size_t setBytes);
// Unscaled width of a string in a font (0 for an empty string).
int MarkupWidth(const std::string& s, int font);
