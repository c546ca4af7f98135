#include "adv/picture_button.h"

std::unique_ptr<CSprite> LoadButtonPicture(const std::string& file) {
  if (file.empty()) return nullptr;
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(1, false, true, false, true, file);
  return sprite;
}
