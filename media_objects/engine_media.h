// The media objects behind the engine's EngineMedia seam: the main object's
// materials and click ripples load and draw CSprite objects, its camera
// tracks evaluate curves of the curve pool, and its frame step moves every
// live sound (fades, volumes, repeats) and holds the standing sound players. The program installs them at
// start (InstallMediaObjects); the sprite cache lives as long as they do.
#pragma once
#include <memory>

#include "engine/interfaces.h"
#include "media_objects/sound_players.h"
#include "media_objects/sprite.h"

class MediaObjects final : public EngineMedia {
 public:
  std::unique_ptr<EngineSprite> MakeSprite() override;
  void CurvePoolCreate() override;
  void CurvePoolDestroy() override;
  int NewCurve(const float* times, const float* values, int count) override;
  void FreeCurve(int slot) override;
  float CurveEvaluate(int slot, int kind, float time) override;
  // CSound::UpdateAll and CSound::RepeatAll.
  void SoundUpdateAll() override;
  void SoundRepeatAll() override;

  CSpriteHandler& Sprites() { return sprites_; }
  CLayerHandler& Layers() { return layers_; }
  // The program's music, effect, loop and voice players.
  SoundPlayers& Sounds() { return sounds_; }

 private:
  CSpriteHandler sprites_;
  CLayerHandler layers_;
  SoundPlayers sounds_;
};

// The program's media objects (made on first use).
MediaObjects& TheMediaObjects();
// Installs them into the engine's seam; RemoveMediaObjects puts the
// engine's default back.
void InstallMediaObjects();
void RemoveMediaObjects();
