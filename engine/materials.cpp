#include "engine/materials.h"

CMaterials* TheMaterials = nullptr;

const char* CMaterials::SpriteFile(int n) {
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

CMaterials::CMaterials() {
  EngineMedia& media = Media();
  for (int i = 0; i < kSpriteCount; ++i) {
    sprites_[i] = media.MakeSprite();
    if (*SpriteFile(i)) sprites_[i]->Load(SpriteFile(i));
  }
  sprites_[ClickFlash]->SetCentre(true);
  for (int i = 0; i < kSurfaceCount; ++i) {
    surfaces_[i] = media.MakeSprite();
    surfaces_[i]->Load(SurfaceFile(i));
  }
}

CMaterials::~CMaterials() = default;
