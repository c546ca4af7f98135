// The program's sink for the sound and shake tags of texts: effects, loops
// and music go to the standing sound players, the shake to the main object.
// (The program adds the gaiji pictures of its interpreter in a subclass.)
#pragma once
#include <string>

#include "media_objects/sound_players.h"
#include "media_objects/text_object.h"

class SoundTagActions : public TextTagActions {
 public:
  // `sounds` null: the program's players (TheMediaObjects().Sounds()).
  explicit SoundTagActions(SoundPlayers* sounds = nullptr) : sounds_(sounds) {}

  void PlaySe(const std::string& file) override;
  void StopSe() override;
  void PlayHse(const std::string& file) override;
  void StopHse() override;
  void PlayBackgroundSe(const std::string& file) override;
  void FadeOutBackgroundSe() override;
  void PlayBackgroundHse(const std::string& file) override;
  void FadeOutBackgroundHse() override;
  void PlayBgm(const std::string& file, Repeat repeat, int loopPosition) override;
  void StopBgm() override;
  // The main object's shake (nothing without one); 0 frames stops it.
  void Shake(int frames, int strength) override;

 private:
  SoundPlayers& Sounds();
  SoundPlayers* sounds_;
};
