/*
 * Picks the sound object that plays a request and leaves fades, repeats and volume to the objects'
 * per-frame updates. Music and background loops alternate between two objects, so one can rise
 * while the other falls. Effects and interface sounds take a slot from a fixed set, searched in
 * turn from a remembered index. The voice player keeps a one-byte speaker key per file, which
 * selects the pan value and is compared with the background voice's key. SoundPlayers joins them
 * and offers its voice to the volume rules through the main voice hooks.
 */
#include "media_objects/sound_players.h"

#include <utility>

#include "engine/path_util.h"
#include "lib/sound/sound_handle.h"

using namespace DaDor;

void CCrossFadePlayer::Play(Repeat repeat, int32_t loopPosition, const std::string& name) {
  if (name == name_) {
    CSound& same = Active();
    // A sound faded to 0 may still be running, but it is not audible, so the same name starts it
    // again here.
    if (same.IsAudible()) return;
    same.Play(repeat, loopPosition, 1);
    same.StartFade(1.0f);
    return;
  }
  // Taken before the flip, because Active() follows active_.
  CSound& old = Active();
  active_ = 1 - active_;
  CSound& next = Active();
  const bool loaded = next.Load(name);
  // Load keeps the fade value, so StartFade rises from whatever level the object had: a fresh
  // object is already at 1, one that faded out earlier climbs from 0 over its fade length.
  if (old.IsAudible() || !fullWhenSilent_)
    next.StartFade(1.0f);
  else
    next.SetFadeLevel(1.0f);
  next.StartMark = 3;
  next.Play(repeat, loopPosition, 1);
  // Runs even when the new file failed to load, so the old sound goes quiet on any change of name.
  // It keeps its handle until the next change loads over it.
  old.StartFade(0.0f);
  // Only a file that loaded counts as playing: a failed one is tried again.
  name_ = loaded ? name : std::string();
  loopPosition_ = loopPosition;
}

bool CCrossFadePlayer::IsPlaying() const { return Active().IsAudible(); }

void CCrossFadePlayer::FadeOut() { Active().StartFade(0.0f); }

void CCrossFadePlayer::Stop() { Active().Stop(); }

void CCrossFadePlayer::Release() {
  Object(0).Release();
  Object(1).Release();
  name_.clear();
  active_ = 0;
}

void CSEHandler::Clear() {
  for (Entry& e : entries) {
    e.sound.reset();
    e.name.clear();
  }
}

// One byte is enough because the character table is searched by byte: "a012.ogg" gives "A".
std::string SpeakerKeyOf(const std::string& name) {
  std::string file = GetFileName(name);
  ToUpperSjis(file);
  return file.empty() ? std::string() : file.substr(0, 1);
}

bool CVoice::Load(const std::string& name) {
  // Set before the load, so the key changes even when the file fails.
  speakerKey_ = SpeakerKeyOf(name);
  return voice_.Load(name);
}

bool CVoice::LoadBackground(const std::string& name) {
  backgroundKey_ = SpeakerKeyOf(name);
  return background_.Load(name);
}

// The order matters: Load replaces the handle the pan is set on, and CSound::Play applies the
// volume at once, so the factor must be in place before it. After a failed load the handle is -1
// and nothing plays.
void CVoice::Play(Repeat repeat, int32_t loopPosition, const std::string& name, float volume) {
  Load(name);
  const float v = GetCharacterVolume(speakerKey_);
  voice_.CharacterValue = v;
  // The fraction is cut off: a value of 0.5 gives 127.
  if (voice_.Handle != -1) Sound_SetPan(static_cast<int>(v * 255.0f), voice_.Handle);
  voice_.VolumeFactor = volume;
  voice_.Play(repeat, loopPosition, 1);
}

void CVoice::PlayBackground(const std::string& name) {
  if (LoadBackground(name)) background_.PlayLooping();
}

void CVoice::Stop() { voice_.Stop(); }
void CVoice::StopBackground() { background_.Stop(); }

bool CVoice::IsPlaying() const { return voice_.IsAudible(); }

// Entries are tried in array order, so a byte listed in two of them takes the earlier value.
float CVoice::GetCharacterVolume(const std::string& key) const {
  if (key.empty()) return 0.0f;
  for (const CharacterEntry& c : characters)
    if (!c.keys.empty() && c.keys.find(key[0]) != std::string::npos) return c.value;
  return 0.0f;
}

// ---------------------------------------------------------------------------

SoundPlayers::SoundPlayers() {
  MainVoiceHooks hooks;
  hooks.owner = this;
  // Both hooks capture this, so they must not outlive the object.
  hooks.voicePlaying = [this] { return voice.IsPlaying(); };
  hooks.backgroundOfVoiceSpeaker = [this] { return voice.SpeakerKey() == voice.BackgroundSpeakerKey(); };
  SetMainVoiceHooks(std::move(hooks));
}

// Runs before the members are destroyed, so the hooks are gone while the voice player still
// exists.
SoundPlayers::~SoundPlayers() { ClearMainVoiceHooks(this); }

namespace {

// A slot holds nothing that still has to be heard: no handle, or a finished
// sound without repeats to come, and it did not start this frame.
bool SlotFree(const CSound& s) {
  if (s.StartGuard > 0) return false;
  return s.Handle == -1 || (s.RepeatsLeft <= 1 && Sound_IsPlaying(s.Handle) != 1);
}

}  // namespace

// The search wraps round from next: with 16 slots and next at 14 it tries 14, 15, 0 and so on, and
// a start in slot 15 sets next to 0.
template <typename Slots>
int SoundPlayers::PlayInFreeSlot(Slots& slots, int& next, int& last, const std::string& name, int32_t repeatCount) {
  const int n = static_cast<int>(slots.size());
  int chosen = -1;
  for (int i = 0; i < n && chosen < 0; ++i)
    if (SlotFree(slots[static_cast<size_t>((next + i) % n)])) chosen = (next + i) % n;
  // Every slot busy: the next one in turn that did not start this frame
  // gives up its sound.
  for (int i = 0; i < n && chosen < 0; ++i)
    if (slots[static_cast<size_t>((next + i) % n)].StartGuard <= 0) chosen = (next + i) % n;
  if (chosen < 0) return -1;
  CSound& slot = slots[static_cast<size_t>(chosen)];
  // Load drops the slot's old sound even if the new file fails, so without this a later StopLastSe
  // or StopLastHse would act on a sound that is gone.
  if (last == chosen) last = -1;  // what it played is gone
  // On failure next stays put, and the following request begins at the same place.
  if (!slot.Load(name)) return -1;
  last = chosen;
  slot.PlayOneShot(repeatCount);
  next = (chosen + 1) % n;
  return chosen;
}

int SoundPlayers::PlaySe(const std::string& name, int32_t repeatCount) {
  return PlayInFreeSlot(se, nextSe_, lastSe_, name, repeatCount);
}

int SoundPlayers::PlayHse(const std::string& name, int32_t repeatCount) {
  return PlayInFreeSlot(hse, nextHse_, lastHse_, name, repeatCount);
}

void SoundPlayers::StopLastSe() {
  if (lastSe_ >= 0) se[static_cast<size_t>(lastSe_)].Stop();
}

void SoundPlayers::StopLastHse() {
  if (lastHse_ >= 0) hse[static_cast<size_t>(lastHse_)].Stop();
}

void SoundPlayers::StopAllSe() {
  for (CSE& s : se) s.Stop();
  for (CHSE& s : hse) s.Stop();
}

void SoundPlayers::PlayBgm(const std::string& name, int32_t loopPosition) {
  bgm.Play(Repeat::Loop, loopPosition, name);
}
void SoundPlayers::PlayBgmOnce(const std::string& name) { bgm.Play(Repeat::Once, 0, name); }
void SoundPlayers::PlayBgm(const std::string& name, Repeat repeat, int32_t loopPosition) {
  bgm.Play(repeat, loopPosition, name);
}
void SoundPlayers::FadeOutBgm() { bgm.FadeOut(); }
void SoundPlayers::StopBgm() { bgm.Stop(); }
bool SoundPlayers::BgmPlaying() const { return bgm.IsPlaying(); }

void SoundPlayers::PlayBackgroundSe(const std::string& name) { backgroundSe.Play(Repeat::Loop, 0, name); }
void SoundPlayers::FadeOutBackgroundSe() { backgroundSe.FadeOut(); }
void SoundPlayers::PlayBackgroundHse(const std::string& name) { backgroundHse.Play(Repeat::Loop, 0, name); }
void SoundPlayers::FadeOutBackgroundHse() { backgroundHse.FadeOut(); }

bool SoundPlayers::PlaySystemSound(const std::string& name) {
  if (name.empty()) return false;
  int chosen = -1;
  for (int i = 0; i < kSystemSlots && chosen < 0; ++i)
    if (systemSounds[static_cast<size_t>(i)].Loaded && systemSounds[static_cast<size_t>(i)].Name == name) chosen = i;
  if (chosen < 0) {
    for (int i = 0; i < kSystemSlots && chosen < 0; ++i) {
      const int at = (nextSystem_ + i) % kSystemSlots;
      const CSystemSound& s = systemSounds[static_cast<size_t>(at)];
      if (s.Handle == -1 || Sound_IsPlaying(s.Handle) != 1) chosen = at;
    }
    if (chosen < 0) chosen = nextSystem_;
    // Moved on before the load, so a file that fails still uses up its turn; lastSystem_ changes
    // only after a successful load.
    nextSystem_ = (chosen + 1) % kSystemSlots;
    // A sound still playing in the slot plays on (CSystemSound lets go of
    // it rather than stopping it).
    if (!systemSounds[static_cast<size_t>(chosen)].Load(name)) return false;
  }
  lastSystem_ = chosen;
  systemSounds[static_cast<size_t>(chosen)].PlayOneShot();
  return true;
}

void SoundPlayers::PlayVoice(const std::string& name, float volume) { voice.Play(Repeat::Once, 0, name, volume); }
void SoundPlayers::StopVoice() { voice.Stop(); }
bool SoundPlayers::VoicePlaying() const { return voice.IsPlaying(); }

void SoundPlayers::ReleaseAll() {
  bgm.Release();
  backgroundSe.Release();
  backgroundHse.Release();
  for (CSE& s : se) s.Release();
  for (CHSE& s : hse) s.Release();
  lastSe_ = lastHse_ = -1;
  for (CSystemSound& s : systemSounds) s.Release();
  // Must follow the release of the system sounds, since releasing one that still plays moves it to
  // the finishing list.
  CSound::StopFinishing();
  voice.Voice().Release();
  voice.Background().Release();
  seHandler.Clear();
  voiceHandler.Clear();
}
