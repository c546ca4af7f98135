// Effect sprites loaded once with the main object: the wait indicator, the
// star, the click flash, explosion, glow and fire, the download bar and its
// texts, and three empty sprites. The script's effect objects and the
// download screens draw them.
#pragma once
#include <array>
#include <memory>

#include "engine/interfaces.h"

class CMaterials {
 public:
  enum Sprite { Wait, Star, ClickFlash, Explosion, Glow, Fire, Spare1, Spare2, Spare3, kSpriteCount };
  enum Surface { DownloadBar, DownloadBarOn, DownloadText, DownloadText2, kSurfaceCount };

  CMaterials();
  virtual ~CMaterials();

  EngineSprite* GetSprite(int n) const { return n >= 0 && n < kSpriteCount ? sprites_[n].get() : nullptr; }
  EngineSprite* GetSurface(int n) const { return n >= 0 && n < kSurfaceCount ? surfaces_[n].get() : nullptr; }

  // The file of each loaded sprite and surface (empty for the spare ones).
  static const char* SpriteFile(int n);
  static const char* SurfaceFile(int n);

 private:
  std::array<std::unique_ptr<EngineSprite>, kSpriteCount> sprites_;
  std::array<std::unique_ptr<EngineSprite>, kSurfaceCount> surfaces_;
};

extern CMaterials* TheMaterials;
