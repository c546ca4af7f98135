// The engine's sounds. Every sound the engine plays sits in a CSound, which
// owns one sound handle of the media library and keeps a fade, a repeat
// count and a volume factor; its volume is worked out again every frame
// from the player's settings (the master volume and mute, and the volume
// and mute of the sound's category). The classes differ only in their
// volume rule:
//   CSE                     one-shot effects           SE
//   CHSE                    effects, second kind       HSE
//   CSystemSound            windows and buttons        SYSTEMSE
//   CVoiceObject            voices                     VOICE, faded
//   CBGMObject              music                      BGM, faded, lowered
//                                                      while a voice plays
//   CBackgroundSEObject     background loops           SE, faded, lowered
//                                                      while a voice plays
//                                                      or a system screen
//                                                      holds the game
//   CBackgroundHSEObject    background loops           HSE, as above
//   CBackgroundVoiceObject  background voices          BGV, faded; silent
//                                                      while the same
//                                                      speaker talks, else
//                                                      lowered
// Every live object is listed in one registry, which the frame step walks
// twice (CSound::UpdateAll, then CSound::RepeatAll). Volumes here are
// percentages 0..100; the handle gets value × 255 / 100 × volume factor.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/repeat.h"

// The levels the volume rules read: the master volume and mute, and per
// category a volume (0..100) and a mute flag.
enum class SoundCategory { Bgm, Se, Hse, SystemSe, Voice, Bgv };

struct SoundLevels {
  int32_t master = 100;
  bool masterMute = false;
  int32_t volume[6] = {100, 100, 100, 100, 100, 100};  // by SoundCategory
  bool mute[6] = {};
  bool bgmAutoFade = true;  // lower music and loops while a voice plays
};
// The player's settings (TheConfig), or the defaults when there are none.
SoundLevels CurrentSoundLevels();
// int(float(M) / 100 × float(C)), M = 0 when the master is muted, 0 when the
// category is muted: the category's percentage.
int CategoryBase(const SoundLevels& levels, SoundCategory category);

// The sound file to load for `name` (a name under the data folder, any
// case): the data folder's path and the name, lower-cased, looked up by the
// engine's one resource lookup (CNetworkFileCache::ResolveSound: update,
// data and cache folders, ".ogg" then ".opus"; the cache folder's name,
// which then fails to load, when none exists).
std::string ResolveSoundPath(const std::string& name);

// A test switch: called with the data-folder name of every sound a CSound
// starts (null: nothing is traced). The program installs one under
// ZORBE_TRACE_MESSAGES, so the end-to-end tests hear which sounds play.
void SetSoundPlayTrace(void (*trace)(const std::string& name));

class CSound {
 public:
  static constexpr int32_t kDefaultFadeLength = 120;  // frames

  CSound();
  virtual ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // Loads the data-folder file `name` into a new handle (the old one is
  // stopped and deleted first); true when a handle was made. The fade state
  // stays as it is; a new file may be started in the same frame.
  bool Load(const std::string& name);
  // Stops and deletes the handle; the object is unloaded (fades kept).
  void Release();
  // Nothing unless loaded and the start guard is down. Looping: from
  // `loopPosition` samples on the second pass when it is not 0. One-shot:
  // heard `repeatCount` times in all. The volume applies at once.
  void Play(Repeat repeat, int32_t loopPosition, int32_t repeatCount);
  // The two kinds of Play.
  void PlayOneShot(int32_t repeatCount = 1) { Play(Repeat::Once, 0, repeatCount); }
  void PlayLooping(int32_t loopPosition = 0) { Play(Repeat::Loop, loopPosition, 1); }
  // Stops the handle at once; the remaining repeats are dropped.
  void Stop();
  // Moves the fade value from where it is to `target` over the fade length.
  void StartFade(float target);
  // Sets the fade value at once (no fade running).
  void SetFadeLevel(float value);
  // Fade value not 0, a handle, and the handle playing.
  bool IsAudible() const;

  // Recomputes and applies the volume; counts the start guard down. The
  // base class also replays a finished sound with repeats left.
  virtual void UpdateVolume();
  // Replays a finished sound while repeats are left.
  virtual void UpdateRepeat();

  // The per-frame walks over every live sound.
  static void UpdateAll();
  static void RepeatAll();
  // How many sounds are alive.
  static int LiveCount();
  // Sounds let go of while they still played out (see FinishesWhenLetGo):
  // how many still play, and stopping them all at once (before the sound
  // library ends, or where every sound must stop).
  static int FinishingCount();
  static void StopFinishing();

  bool Loaded = false;
  // The data-folder name of the loaded file (empty when none).
  std::string Name;
  int32_t StartMark = 0;  // 3 once a cross-fading player started it
  int32_t StartGuard = 0;
  int32_t Handle = -1;
  float AppliedVolume = -1.0f;  // -1: the next update sends
  float CharacterValue = 0.0f;
  float FadeValue = 1.0f;
  float FadeRest = 0.0f;
  float VolumeFactor = 1.0f;
  float FadeTarget = 1.0f;
  float FadeStart = 0.0f;
  int32_t FadeFramesLeft = 0;
  int32_t FadeLength = kDefaultFadeLength;
  int32_t RepeatsLeft = 1;

 protected:
  // Interface sounds are heard whole: a one-shot start leaves the earlier
  // starts of the same file playing over it (the handle's buffers take
  // turns), and a sound still playing when the object loads another file,
  // is released or goes plays on to its end, unheld by the object.
  virtual bool FinishesWhenLetGo() const { return false; }
  // The handle, when it still plays and the object finishes its sounds,
  // goes to the finishing list; the object is left without one.
  void LetGoPlaying();
  // Sends x (percent) when it differs from the applied volume; lowers the
  // start guard.
  void ApplyVolume(float x);
  // Replays a finished sound with repeats left (both slots use it).
  void ReplayIfFinished();
};

class CSE : public CSound {
 public:
  void UpdateVolume() override;
};
class CHSE : public CSound {
 public:
  void UpdateVolume() override;
};
class CSystemSound : public CSound {
 public:
  ~CSystemSound() override;
  void UpdateVolume() override;

 protected:
  bool FinishesWhenLetGo() const override { return true; }
};
class CVoiceObject : public CSound {
 public:
  void UpdateVolume() override;
};
class CBGMObject : public CSound {
 public:
  void UpdateVolume() override;
};
class CBackgroundSEObject : public CSound {
 public:
  void UpdateVolume() override;
};
class CBackgroundHSEObject : public CSound {
 public:
  void UpdateVolume() override;
};
class CBackgroundVoiceObject : public CSound {
 public:
  void UpdateVolume() override;
};

// The hooks of the main voice player, whose voice lowers the music and
// background loops and silences background voices of the same speaker. The
// program's players fill them (SoundPlayers); unset, no voice plays.
struct MainVoiceHooks {
  const void* owner = nullptr;                     // who set them
  std::function<bool()> voicePlaying;              // its voice plays
  std::function<bool()> backgroundOfVoiceSpeaker;  // its background voice is the voice's speaker
};
void SetMainVoiceHooks(MainVoiceHooks hooks);
// Unsets the hooks when `owner` set them.
void ClearMainVoiceHooks(const void* owner);
// Whether the main voice player's voice is playing.
bool MainVoicePlaying();
