// The title on a button, as every button group of the program draws it:
// in "源暎ラテミン" at the size asked (a text longer than 44 bytes at
// size / 1.5, 1 / 4 of the size lower), either at a point of the button's
// picture or centred on it (the first line's width across, the lines'
// height at the size asked down). The system screens' buttons and the light
// choice buttons (the text choices on their bars) share it, so a choice
// looks the same whichever group shows it.
#pragma once
#include <cstdint>
#include <string>

#include "engine/button_text.h"

class CText;

// Bytes a title may have before it is drawn smaller.
constexpr size_t kButtonTitleLongBytes = 44;

// Where a title stands, relative to its button's picture.
struct ButtonTitleSpot {
  int X = 0, Y = 0;
};

// Styles `text` as a button title of `size` in `screenColour` (a screen
// colour code) and lays `title` out; returns its place on a picture of
// `width` x `height` dots.
ButtonTitleSpot SetButtonTitle(CText& text, const std::string& titleSjis, int x, int y, int size, uint32_t screenColour,
                               TextEdge edge, TextPlace place, int width, int height);
