/*
 * Routes text tags either to the interpreter or, when script_ is null, to the base class's
 * players. The interpreter's routines also update the now-playing records that RestoreSounds reads
 * after a load.
 */
#include "script/script_text_tags.h"

#include "script/adv_script.h"

void ScriptTextTags::PlayBackgroundSe(const std::string& file) {
  if (script_)
    script_->Script_PlayBgSe(1, file);
  else
    SoundTagActions::PlayBackgroundSe(file);
}

void ScriptTextTags::FadeOutBackgroundSe() {
  if (script_)
    script_->Script_StopBgSe();
  else
    SoundTagActions::FadeOutBackgroundSe();
}

void ScriptTextTags::PlayBackgroundHse(const std::string& file) {
  if (script_)
    script_->Script_PlayBgHse(1, file);
  else
    SoundTagActions::PlayBackgroundHse(file);
}

void ScriptTextTags::FadeOutBackgroundHse() {
  if (script_)
    script_->Script_StopBgHse();
  else
    SoundTagActions::FadeOutBackgroundHse();
}

void ScriptTextTags::PlayBgm(const std::string& file, Repeat repeat, int loopPosition) {
  // Only a looped play keeps its loop position: with Repeat::Once and 500, the interpreter records
  // and plays 0.
  if (script_)
    script_->Script_PlayBgm(repeat, repeat == Repeat::Loop ? loopPosition : 0, file);
  else
    SoundTagActions::PlayBgm(file, repeat, loopPosition);
}

void ScriptTextTags::StopBgm() {
  if (script_)
    script_->Script_StopBgm();
  else
    SoundTagActions::StopBgm();
}

CSurface* ScriptTextTags::GaijiSurface(int number) { return script_ ? script_->GaijiSurface(number) : nullptr; }
