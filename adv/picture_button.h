// What the picture buttons of the choice groups and the system menus share:
// the place and size relative to their group's origin, whether a click can
// take them, and the normal and mouse-over pictures.
#pragma once
#include <memory>
#include <string>

#include "media_objects/sprite.h"

struct PictureButton {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Enabled = true;
  std::unique_ptr<CSprite> Normal, Over;

  // The point (relative to the group's origin) lies on the button, more
  // than `margin` dots inside its edges when given; a button without a size
  // is never hit.
  bool Contains(float x, float y, int margin = 0) const {
    if (margin > 0)
      return x > static_cast<float>(X + margin) && x < static_cast<float>(X + Width - margin) &&
             y > static_cast<float>(Y + margin) && y < static_cast<float>(Y + Height - margin);
    return Width > 0 && Height > 0 && x >= static_cast<float>(X) && x < static_cast<float>(X + Width) &&
           y >= static_cast<float>(Y) && y < static_cast<float>(Y + Height);
  }
  // The picture drawn: the mouse-over one while lit, when there is one.
  CSprite* Picture(bool lit) const { return lit && Over ? Over.get() : Normal.get(); }
};

// A button's picture as the groups load them (null for an empty name).
std::unique_ptr<CSprite> LoadButtonPicture(const std::string& file);

// A new button of the group's own kind at (x, y) with its two pictures.
template <class Button>
std::unique_ptr<Button> NewPictureButton(int x, int y, bool enabled, const std::string& normal,
                                         const std::string& over) {
  auto b = std::make_unique<Button>();
  b->X = x;
  b->Y = y;
  b->Enabled = enabled;
  b->Normal = LoadButtonPicture(normal);
  b->Over = LoadButtonPicture(over);
  return b;
}
