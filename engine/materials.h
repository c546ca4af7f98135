// Effect sprites of the main object: the wait indicator, the star, the click
// flash, explosion, glow and fire, the download bar and its texts, and three
// empty sprites. The script's effect objects and the download screens draw
// them. Each is made and loaded when first asked for, so a game start does
// not wait for pictures its first frames never show.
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

  EngineSprite* GetSprite(int n) const;
  EngineSprite* GetSurface(int n) const;

  // The file of each loaded sprite and surface (empty for the spare ones).
  static const char* SpriteFile(int n);
  static const char* SurfaceFile(int n);

 private:
  mutable std::array<std::unique_ptr<EngineSprite>, kSpriteCount> sprites_;
  mutable std::array<std::unique_ptr<EngineSprite>, kSurfaceCount> surfaces_;
};

extern CMaterials* TheMaterials;
