/*
 * Manages sound handles and their volumes for all sound objects through one registry. UpdateAll is
 * the per-frame step: it deletes let-go handles that have ended, advances each fade and then calls
 * the object's volume rule. A rule combines the user's settings with, depending on the class, the
 * fade and a lowering while the main voice plays, and hands the result to ApplyVolume. That call
 * also counts down the guard Play sets, so sounds can be started again only as the updates go on.
 */
#include "media_objects/sound_objects.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/resource_lookup.h"
#include "engine/startup.h"
#include "lib/base/file.h"
#include "lib/sound/sound_handle.h"

using namespace DaDor;

namespace {

// The live sounds, in address order. A set of pointers: objects enter in
// their constructor and leave in their destructor, so the walks never see a
// deleted object. Made on first use so that sounds of static objects find it.
std::set<CSound*>& Registry() {
  static std::set<CSound*> live;
  return live;
}

// Handles of sounds let go of while they played out (FinishesWhenLetGo);
// each is deleted once it has ended.
std::vector<int>& Finishing() {
  static std::vector<int> handles;
  return handles;
}

// Shared by the whole program. Until hooks are set, no voice counts as playing.
MainVoiceHooks& MainVoice() {
  static MainVoiceHooks hooks;
  return hooks;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Turns a percentage into the library's 0..255 scale, cutting off the fraction twice: x 50 gives
// 127, and a factor of 0.5 then gives 63.
int HandleVolume255(float x, float factor) {
  const int level = static_cast<int>(x / 100.0f * 255.0f);
  return static_cast<int>(static_cast<float>(level) * factor);
}

bool SystemPaused() { return TheMain && TheMain->SystemScreenOpen; }

// d of the lowered classes: 1.5 while a voice plays with AUTOFADE on.
float VoiceDivisor(const SoundLevels& levels) { return levels.bgmAutoFade && MainVoicePlaying() ? 1.5f : 1.0f; }

// The two reasons do not add up: a voice and an open system screen together still divide by 1.5.
// Only the voice part depends on the auto-fade setting.
float LoopDivisor(const SoundLevels& levels) {
  return (levels.bgmAutoFade && MainVoicePlaying()) || SystemPaused() ? 1.5f : 1.0f;
}

}  // namespace

SoundLevels CurrentSoundLevels() {
  SoundLevels l;
  // Without a configuration the struct's own defaults are the answer.
  if (!TheConfig) return l;
  const CGlobalConfig& c = *TheConfig;
  l.master = c.AuxVolume;
  l.masterMute = c.AuxMute;
  // CategoryBase indexes these by the value of SoundCategory, so both lists must keep the order of
  // that enum.
  const int32_t volumes[] = {c.BgmVolume, c.SeVolume, c.HseVolume, c.SystemSeVolume, c.VoiceVolume, c.BgvVolume};
  const bool mutes[] = {c.BgmMute, c.SeMute, c.HseMute, c.SystemSeMute, c.VoiceMute, c.BgvMute};
  std::copy(std::begin(volumes), std::end(volumes), l.volume);
  std::copy(std::begin(mutes), std::end(mutes), l.mute);
  l.bgmAutoFade = c.BgmAutoFade;
  return l;
}

// Master 75 and category volume 50 give 37, the fraction of 37.5 being dropped. Either mute makes
// the result 0.
int CategoryBase(const SoundLevels& levels, SoundCategory category) {
  const int i = static_cast<int>(category);
  const float master = levels.masterMute ? 0.0f : static_cast<float>(levels.master);
  const float muted = levels.mute[i] ? 0.0f : 1.0f;
  return static_cast<int>(master / 100.0f * static_cast<float>(levels.volume[i]) * muted);
}

std::string ResolveSoundPath(const std::string& name) {
  std::string working = DataPath + name;
  // In Shift-JIS the second byte of a character can equal an ASCII letter, so the lowering has to
  // know the encoding. The data folder's part of the path is lowered too.
  ToLowerSjis(working);
  return CNetworkFileCache().ResolveSound(working);
}

void SetMainVoiceHooks(MainVoiceHooks hooks) { MainVoice() = std::move(hooks); }

void ClearMainVoiceHooks(const void* owner) {
  // Only the owner of the current hooks can remove them; a late call from an earlier owner leaves
  // its successor's hooks in place.
  if (MainVoice().owner == owner) MainVoice() = MainVoiceHooks{};
}

bool MainVoicePlaying() { return MainVoice().voicePlaying && MainVoice().voicePlaying(); }

// ---------------------------------------------------------------------------

CSound::CSound() { Registry().insert(this); }

CSound::~CSound() {
  Registry().erase(this);
  if (Handle != -1) Sound_DeleteHandle(Handle);
  Handle = -1;
  Loaded = false;
  AppliedVolume = -1.0f;
}

// Hands the handle over to Finishing, where UpdateAll deletes it once it has ended. Clearing it
// here keeps this object from deleting it as well. A handle that is not playing stays with the
// object.
void CSound::LetGoPlaying() {
  if (Handle == -1 || Sound_IsPlaying(Handle) != 1) return;
  Finishing().push_back(Handle);
  Handle = -1;
  Loaded = false;
  AppliedVolume = -1.0f;
}

void CSound::Release() {
  if (FinishesWhenLetGo()) LetGoPlaying();
  // After a successful LetGoPlaying the handle is -1 and both steps are skipped.
  if (Loaded && Handle != -1) Sound_Stop(Handle);
  if (Handle != -1) Sound_DeleteHandle(Handle);
  Handle = -1;
  Loaded = false;
  // Lies outside the range of volumes, so the next handle's first ApplyVolume sees a change and
  // sets it. The fade values are kept: a sound loaded next continues at the same fade level.
  AppliedVolume = -1.0f;
}

namespace {
void (*g_soundPlayTrace)(const std::string&) = nullptr;
}  // namespace

void SetSoundPlayTrace(void (*trace)(const std::string& name)) { g_soundPlayTrace = trace; }

bool CSound::Load(const std::string& name) {
  // Comes before the check for an empty name, so loading "" unloads the current sound.
  Release();
  Name = name;
  // No name, no sound: nothing is opened, nothing logged (a layout that
  // leaves a sound out).
  if (name.empty()) return false;
  const std::string path = ResolveSoundPath(name);
  // The type is a library setting read by the load that follows, so it is set for each file
  // instead of being left over from the last one.
  Sound_SetLoadDataType(Contains(path, ".ogg") || Contains(path, ".opus") ? 2 : 0);
  Handle = Sound_LoadByName(path.c_str(), 3, -1);
  Loaded = Handle != -1;
  // The guard keeps one sound from being started twice in a frame; a new
  // file has not been started, and the one the guard was for is gone.
  if (Loaded) StartGuard = 0;
  return Loaded;
}

void CSound::Play(Repeat repeat, int32_t loopPosition, int32_t repeatCount) {
  if (!Loaded || StartGuard > 0) return;
  // The UpdateVolume at the end of this call already lowers the guard to 1 and the next UpdateAll
  // to 0; until then further calls are ignored.
  StartGuard = 2;
  if (g_soundPlayTrace) g_soundPlayTrace(Name);
  if (Handle != -1) {
    // A single play of a class that finishes when let go does not stop what the handle is playing;
    // loops and the other classes start afresh.
    if (repeat == Repeat::Loop || !FinishesWhenLetGo()) Sound_Stop(Handle);
    if (repeat == Repeat::Loop) {
      if (loopPosition != 0) Sound_SetLoopStart(loopPosition, Handle);
      Sound_Play(Handle, 3, 1);
    } else {
      // Counts the play started here: with 3, ReplayIfFinished starts two more and stops at 0.
      // Both 0 and 1 play once.
      RepeatsLeft = repeatCount;
      Sound_Play(Handle, 1, 1);
    }
  }
  // Applies the current settings at once instead of waiting for the next frame.
  UpdateVolume();
}

void CSound::Stop() {
  // Without this, ReplayIfFinished would take the stopped handle for a finished one and start it
  // again.
  RepeatsLeft = 0;
  if (Handle != -1) Sound_Stop(Handle);
}

void CSound::StartFade(float target) {
  // Starts from the present value, so a fade begun in the middle of another continues without a
  // jump.
  FadeStart = FadeValue;
  FadeTarget = target;
  FadeFramesLeft = FadeLength;
  // A fade of no frames is a jump (the step would never run).
  if (FadeLength <= 0) FadeValue = target;
}

// Ends any running fade by making start, value and target equal; the handle hears of it at the
// next volume update.
void CSound::SetFadeLevel(float value) {
  FadeValue = value;
  FadeTarget = value;
  FadeStart = value;
  FadeFramesLeft = 0;
  FadeRest = 0.0f;
}

// Looks at the fade and the handle only; volume settings and mutes do not count.
bool CSound::IsAudible() const { return FadeValue != 0.0f && Handle != -1 && Sound_IsPlaying(Handle) == 1; }

void CSound::ApplyVolume(float x) {
  // The library is called only when the volume changes.
  if (x != AppliedVolume) {
    AppliedVolume = x;
    if (Handle != -1) Sound_SetVolume255(HandleVolume255(x, VolumeFactor), Handle);
  }
  // Stands outside the check above because the guard must run down even while the volume stays the
  // same.
  if (StartGuard > 0) --StartGuard;
}

void CSound::ReplayIfFinished() {
  // Only a state of 0 counts as finished; an error result from the library does not trigger a
  // replay.
  if (Handle == -1 || RepeatsLeft <= 0 || Sound_IsPlaying(Handle) != 0) return;
  --RepeatsLeft;
  if (RepeatsLeft > 0) Sound_Play(Handle, 1, 1);
}

// The plain rule: master volume and fade, with no category. It also drives the repeats, which the
// rules of the classes below do not; for those the repeats come through RepeatAll.
void CSound::UpdateVolume() {
  const SoundLevels levels = CurrentSoundLevels();
  const float master = levels.masterMute ? 0.0f : static_cast<float>(levels.master);
  ApplyVolume(master * FadeValue);
  ReplayIfFinished();
}

void CSound::UpdateRepeat() { ReplayIfFinished(); }

void CSound::UpdateAll() {
  std::vector<int>& finishing = Finishing();
  // A handle stays only while the library reports it playing; an error result gets it deleted too.
  std::erase_if(finishing, [](int handle) {
    if (Sound_IsPlaying(handle) == 1) return false;
    Sound_DeleteHandle(handle);
    return true;
  });
  // No volume rule or handle call makes or deletes a sound, so the walk
  // goes over the registry itself.
  for (CSound* s : Registry()) {
    // Each value is worked out from FadeStart, not from the one before, so rounding does not build
    // up. From 1 to 0 over 4 frames gives 0.75, 0.5, 0.25, 0. The division runs only when the
    // length is above r, which is at least 0, so it never divides by zero.
    if (s->FadeFramesLeft > 0) {
      const int32_t r = s->FadeFramesLeft - 1;
      s->FadeFramesLeft = r;
      const float length = static_cast<float>(s->FadeLength);
      // A length lowered below the frames left ends the fade at the target.
      s->FadeValue =
          s->FadeLength > r
              ? static_cast<float>(s->FadeLength - r) * (s->FadeTarget - s->FadeStart) / length + s->FadeStart
              : s->FadeTarget;
    }
    // Follows the fade step so that the new value is heard in the same frame.
    s->UpdateVolume();
  }
}

void CSound::RepeatAll() {
  for (CSound* s : Registry()) s->UpdateRepeat();
}

int CSound::LiveCount() { return static_cast<int>(Registry().size()); }

// Ended handles still count until the next UpdateAll removes them.
int CSound::FinishingCount() { return static_cast<int>(Finishing().size()); }

void CSound::StopFinishing() {
  for (int handle : Finishing()) {
    Sound_Stop(handle);
    Sound_DeleteHandle(handle);
  }
  // The handles are deleted, so the list must be emptied or UpdateAll would query and delete them
  // again.
  Finishing().clear();
}

// ---------------------------------------------------------------------------

void CSE::UpdateVolume() { ApplyVolume(static_cast<float>(CategoryBase(CurrentSoundLevels(), SoundCategory::Se))); }

// The category level alone; a fade has no effect on this class.
void CHSE::UpdateVolume() { ApplyVolume(static_cast<float>(CategoryBase(CurrentSoundLevels(), SoundCategory::Hse))); }

// Runs before CSound's destructor, which would delete the handle and cut the sound short. A
// playing handle is moved out first, and the base then finds -1.
CSystemSound::~CSystemSound() { LetGoPlaying(); }

void CSystemSound::UpdateVolume() {
  ApplyVolume(static_cast<float>(CategoryBase(CurrentSoundLevels(), SoundCategory::SystemSe)));
}

// Follows the fade but is not lowered while the main voice plays.
void CVoiceObject::UpdateVolume() {
  ApplyVolume(static_cast<float>(CategoryBase(CurrentSoundLevels(), SoundCategory::Voice)) * FadeValue);
}

// A base of 60 at fade 0.5 gives 30, and 20 while a voice plays with auto-fade on. An open system
// screen does not lower it, unlike the background effects below.
void CBGMObject::UpdateVolume() {
  const SoundLevels levels = CurrentSoundLevels();
  ApplyVolume(static_cast<float>(CategoryBase(levels, SoundCategory::Bgm)) * FadeValue / VoiceDivisor(levels));
}

void CBackgroundSEObject::UpdateVolume() {
  const SoundLevels levels = CurrentSoundLevels();
  ApplyVolume(static_cast<float>(CategoryBase(levels, SoundCategory::Se)) * FadeValue / LoopDivisor(levels));
}

void CBackgroundHSEObject::UpdateVolume() {
  const SoundLevels levels = CurrentSoundLevels();
  ApplyVolume(static_cast<float>(CategoryBase(levels, SoundCategory::Hse)) * FadeValue / LoopDivisor(levels));
}

void CBackgroundVoiceObject::UpdateVolume() {
  const float base = static_cast<float>(CategoryBase(CurrentSoundLevels(), SoundCategory::Bgv));
  float x = base * FadeValue;
  // Applies whatever the auto-fade setting is. A background voice of the same speaker falls
  // silent, while others drop from 90 to 60, for example. Without a speaker hook the speaker
  // counts as different.
  if (MainVoicePlaying()) {
    const MainVoiceHooks& voice = MainVoice();
    const bool sameSpeaker = voice.backgroundOfVoiceSpeaker && voice.backgroundOfVoiceSpeaker();
    x = sameSpeaker ? 0.0f : base * FadeValue / 1.5f;
  }
  ApplyVolume(x);
}
