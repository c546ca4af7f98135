/*
 * Answers the interpreter from the engine's globals. TheMain and TheConfig are tested on each
 * call, so the host also works while either is null. Settings then give fixed values, and the
 * screen state comes from the host's own members.
 */
#include "script/script_host.h"

#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"

int32_t ScriptHost::UserSetting01() { return TheConfig ? TheConfig->User01 : 0; }

void ScriptHost::SetStorySkip(bool on) {
  if (TheConfig) TheConfig->StorySkip = on;
}

int32_t ScriptHost::SkipSpeed() { return TheConfig ? TheConfig->SkipSpeed : 0; }
int32_t ScriptHost::EffectMode() { return TheConfig ? TheConfig->EffectMode : 2; }
int32_t ScriptHost::Costume() { return TheConfig ? TheConfig->Costume : 0; }
// Goes through the virtual ScreenEffects, so a host that redirects the targets changes this value
// too and must supply a non-null Fade.
float ScriptHost::ScreenFadeValue() { return ScreenEffects().Fade->Value; }

// All five pointers lead to one owner, TheMain or this host, and must not outlive it.
ScreenEffectTargets ScriptHost::ScreenEffects() {
  ScreenEffectTargets t;
  if (TheMain) {
    t.Fade = &TheMain->Fade;
    t.Camera = &TheMain->Camera;
    t.Camera2 = &TheMain->Camera2;
    t.ShakeFrames = &TheMain->ShakeFrames;
    t.ShakeAmplitude = &TheMain->ShakeAmplitude;
  } else {
    t.Fade = &fade_;
    t.Camera = &camera_;
    t.Camera2 = &camera2_;
    t.ShakeFrames = &shakeFrames_;
    t.ShakeAmplitude = &shakeAmplitude_;
  }
  return t;
}

void ScriptHost::VibratePads(int power, int milliseconds) { Lib().InputVibratePads(power, milliseconds); }

void ScriptHost::RegisterPicture(const std::string& file) {
  if (TheMain) TheMain->GlobalFlag.RegisterPicture(file);
}

void ScriptHost::MousePosition(int32_t& x, int32_t& y) {
  x = TheMain ? TheMain->Input.MouseX : 0;
  y = TheMain ? TheMain->Input.MouseY : 0;
}

CGlobalFlag* ScriptHost::GlobalFlags() { return TheMain ? &TheMain->GlobalFlag : nullptr; }
