#include "adv/button_title.h"

#include <algorithm>

#include "media_objects/text_object.h"

namespace {

constexpr char kTitleFace[] = "\x8c\xb9\x89\x66\x83\x89\x83\x65\x83\x7e\x83\x93";  // 源暎ラテミン
// The layout area of a title: a whole screen, so that a title never breaks.
constexpr int kTitleAreaWidth = 1024, kTitleAreaHeight = 576;

}  // namespace

ButtonTitleSpot SetButtonTitle(CText& text, const std::string& titleSjis, int x, int y, int size, uint32_t screenColour,
                               TextEdge edge, TextPlace place, int width, int height) {
  int shownSize = size;
  ButtonTitleSpot spot{x, y};
  if (titleSjis.size() > kButtonTitleLongBytes) {
    shownSize = static_cast<int>(static_cast<float>(size) / 1.5f);
    spot.Y += size / 4;
  }
  text.faceName = kTitleFace;
  if (shownSize >= 1 && shownSize <= 255) text.fontSize = shownSize;
  text.colour = screenColour;
  text.edge = edge == TextEdge::Outlined;
  text.areaWidth = kTitleAreaWidth;
  text.areaHeight = kTitleAreaHeight;
  text.SetupFont();
  text.SetText(titleSjis);
  if (place == TextPlace::Centred) {
    // A backslash starts a new line; the lines are counted at the size asked.
    const int lines = 1 + static_cast<int>(std::count(titleSjis.begin(), titleSjis.end(), '\\'));
    spot.X = width / 2 - text.GetFirstLineWidth() / 2;
    spot.Y = height / 2 - lines * size / 2 - 2;
  }
  return spot;
}
