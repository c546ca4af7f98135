#include "adv/emergency_screen.h"

#include <utility>

#include "adv/yes_no_dialog.h"
#include "engine/main.h"
#include "media_objects/engine_media.h"

namespace {

// Both objects of a cross-fading player: the one fading out is heard too.
void StopBoth(CCrossFadePlayer& player) {
  player.Object(0).Stop();
  player.Object(1).Stop();
}

}  // namespace

void CEmergency::SilenceEverything() {
  SoundPlayers& s = TheMediaObjects().Sounds();
  s.voice.Stop();
  s.voice.StopBackground();
  s.voice.Background().Release();
  s.bgm.ForgetName();
  StopBoth(s.bgm);
  // Every slot, not only the first: an effect in any of the sixteen would
  // go on playing behind the cover.
  s.StopAllSe();
  StopBoth(s.backgroundSe);
  StopBoth(s.backgroundHse);
}

CEmergency::CEmergency(const std::string& image, const std::string& music, std::function<void()> restoreSounds,
                       const CInput* input)
    : Task(kPriority), restoreSounds_(std::move(restoreSounds)), input_(input) {
  Key = kTaskKey;
  TheDialogState.Modal = true;
  if (!image.empty()) sprite_.Load(image, {.motionOption = 1, .loop = true});
  SilenceEverything();
  if (!music.empty()) TheMediaObjects().Sounds().PlayBgm(music, 0);
}

CEmergency::~CEmergency() {
  SoundPlayers& s = TheMediaObjects().Sounds();
  s.bgm.ForgetName();
  StopBoth(s.bgm);
  TheDialogState.Modal = false;
  if (restoreSounds_) restoreSounds_();
  sprite_.Release();
}

void CEmergency::Update() {
  if (Deleted) return;
  ++frames_;
  const CInput* in = input_ ? input_ : TheMain ? &TheMain->Input : nullptr;
  if (in && in->Pressed(INPUT_CANCEL)) fading_ = true;
  if (!fading_) return;
  alpha_ -= kFadeStep;
  if (alpha_ <= 0.0f) DeleteTask(this);
}

void CEmergency::Draw() {
  if (Deleted) return;
  sprite_.Draw(frames_, static_cast<int>(x_), static_cast<int>(y_), alpha_, 1.0f, 1.0f, 0.0f, 0);
}
