/*
 * Turns the sound tags of a text into calls on the standing players, and writes the shake tag
 * straight into the main object's fields.
 */
#include "media_objects/sound_tag_actions.h"

#include <algorithm>

#include "engine/main.h"
#include "media_objects/engine_media.h"

// Resolved on every call, so the program's media objects are needed only when no players were
// given.
SoundPlayers& SoundTagActions::Sounds() { return sounds_ ? *sounds_ : TheMediaObjects().Sounds(); }

void SoundTagActions::PlaySe(const std::string& file) { Sounds().PlaySe(file); }
void SoundTagActions::StopSe() { Sounds().StopLastSe(); }
void SoundTagActions::PlayHse(const std::string& file) { Sounds().PlayHse(file); }
void SoundTagActions::StopHse() { Sounds().StopLastHse(); }

void SoundTagActions::PlayBackgroundSe(const std::string& file) { Sounds().PlayBackgroundSe(file); }
void SoundTagActions::FadeOutBackgroundSe() { Sounds().FadeOutBackgroundSe(); }
void SoundTagActions::PlayBackgroundHse(const std::string& file) { Sounds().PlayBackgroundHse(file); }
void SoundTagActions::FadeOutBackgroundHse() { Sounds().FadeOutBackgroundHse(); }

void SoundTagActions::PlayBgm(const std::string& file, Repeat repeat, int loopPosition) {
  // A loop position has no meaning for a single pass, so it is passed as 0.
  Sounds().PlayBgm(file, repeat, repeat == Repeat::Loop ? loopPosition : 0);
}
void SoundTagActions::StopBgm() { Sounds().StopBgm(); }

void SoundTagActions::Shake(int frames, int strength) {
  if (!TheMain) return;
  // Negative counts become 0, which means no shake; the strength is stored unchanged.
  TheMain->ShakeFrames = std::max(frames, 0);
  TheMain->ShakeAmplitude = strength;
}
