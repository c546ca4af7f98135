/*
 * Turns a picture's file name into a looping sprite that the caller owns.
 */
#include "adv/picture_button.h"

std::unique_ptr<CSprite> LoadButtonPicture(const std::string& file) {
  if (file.empty()) return nullptr;
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(file, {.motionOption = 1, .loop = true});
  return sprite;
}
