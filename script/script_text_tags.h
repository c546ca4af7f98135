// The sink for the sound and shake tags of texts while an interpreter runs:
// the music and the background loops go through the interpreter's own
// routines, which note them in the game state (so that a save made after a
// <BGM> tag holds that music and a load plays it again); effects and the
// shake go to the players as they do without an interpreter.
#pragma once
#include <string>

#include "media_objects/sound_tag_actions.h"

class CAdvScript;

class ScriptTextTags : public SoundTagActions {
 public:
  // `script` null: the plain players only (as SoundTagActions).
  explicit ScriptTextTags(CAdvScript* script = nullptr, SoundPlayers* sounds = nullptr)
      : SoundTagActions(sounds), script_(script) {}
  void SetScript(CAdvScript* script) { script_ = script; }
  CAdvScript* Script() const { return script_; }

  void PlayBackgroundSe(const std::string& file) override;
  void FadeOutBackgroundSe() override;
  void PlayBackgroundHse(const std::string& file) override;
  void FadeOutBackgroundHse() override;
  void PlayBgm(const std::string& file, Repeat repeat, int loopPosition) override;
  void StopBgm() override;
  // The interpreter's gaiji pictures (none without one).
  CSurface* GaijiSurface(int number) override;

 private:
  CAdvScript* script_;
};
