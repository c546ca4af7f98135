// The user settings the message lines and the message window read each
// frame: reveal speed, auto speed, skip rules, voice keeping, dramatic mode
// and the window's alpha. They come from the user settings file when the
// program runs; tests and tools install their own.
#pragma once
#include <cstdint>

#include "engine/global_config.h"

struct MessageSettings {
  int32_t MessageSpeed = 30;  // 0..100; above 97 a line shows at once
  int32_t AutoSpeed = 50;     // 0..100
  int32_t SkipSpeed = 0;      // 100: instant skip
  int32_t WindowAlpha = 70;   // percent
  bool VoiceKeep = false;     // the voice plays on when the line advances
  bool DramaticMode = false;  // voiced lines are only heard
  bool SkipMode = false;      // skipping may pass unread text
};

// The installed override (not owned); null: the user settings.
inline const MessageSettings*& MessageSettingsOverride() {
  static const MessageSettings* settings = nullptr;
  return settings;
}
// Installs an override; nullptr goes back to the user settings.
inline void SetMessageSettingsOverride(const MessageSettings* settings) { MessageSettingsOverride() = settings; }

// The settings in force: the override, else the user settings (TheConfig),
// else the defaults above.
inline MessageSettings CurrentMessageSettings() {
  if (MessageSettingsOverride()) return *MessageSettingsOverride();
  MessageSettings s;
  if (!TheConfig) return s;
  s.MessageSpeed = TheConfig->MessageSpeed;
  s.AutoSpeed = TheConfig->AutoSpeed;
  s.SkipSpeed = TheConfig->SkipSpeed;
  s.WindowAlpha = TheConfig->WindowAlpha;
  s.VoiceKeep = TheConfig->VoiceKeep;
  s.DramaticMode = TheConfig->DramaticMode;
  s.SkipMode = TheConfig->SkipMode;
  return s;
}
