/*
 * Turns an enum index into a picture in two steps: a table gives the file name, and the getter
 * fills the matching slot on the first request and returns that same object afterwards. The slots
 * keep ownership, so the pointers handed out die with the CMaterials.
 */
#include "engine/materials.h"

CMaterials* TheMaterials = nullptr;

const char* CMaterials::SpriteFile(int n) {
  // Entries stand in the order of the Sprite enum, since the enum value is the index.
  static const char* const kFiles[kSpriteCount] = {
      "system\\systemparts\\wait.atlas",
      "system\\effects\\star\\star.ssf",
      "system\\effects\\flash\\smallflash1.png",
      "system\\effects\\explosion\\explosion1.ssf",
      "system\\effects\\glow\\glow1.ssf",
      "system\\effects\\fire\\fire1.ssf",
      "",
      "",
      "",
  };
  return n >= 0 && n < kSpriteCount ? kFiles[n] : "";
}

const char* CMaterials::SurfaceFile(int n) {
  static const char* const kFiles[kSurfaceCount] = {
      "system\\download\\download_bar.png",
      "system\\download\\download_bar_on.png",
      "system\\download\\download_text.png",
      "system\\download\\download_text2.png",
  };
  return n >= 0 && n < kSurfaceCount ? kFiles[n] : "";
}

CMaterials::CMaterials() = default;

EngineSprite* CMaterials::GetSprite(int n) const {
  if (n < 0 || n >= kSpriteCount) return nullptr;
  std::unique_ptr<EngineSprite>& sprite = sprites_[static_cast<size_t>(n)];
  // Tests only that an object was made, not that its file loaded; the download screens check
  // IsLoaded before drawing.
  if (!sprite) {
    sprite = Media().MakeSprite();
    if (*SpriteFile(n)) sprite->Load(SpriteFile(n));
    if (n == ClickFlash) sprite->SetCentre(true);
  }
  return sprite.get();
}

EngineSprite* CMaterials::GetSurface(int n) const {
  if (n < 0 || n >= kSurfaceCount) return nullptr;
  std::unique_ptr<EngineSprite>& surface = surfaces_[static_cast<size_t>(n)];
  if (!surface) {
    surface = Media().MakeSprite();
    surface->Load(SurfaceFile(n));
  }
  return surface.get();
}

CMaterials::~CMaterials() = default;
