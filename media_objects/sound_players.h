// The engine's standing sound players: music and background loops that
// cross-fade between two objects when the name changes, sixteen one-shot
// effect slots of each effect kind, the system sound, and the voice player
// with its background voice. SoundPlayers holds one of each for the whole
// run; the script commands, the text tags and the system screens call its
// plain operations (PlaySe, PlayBgm, PlayBgmOnce, StopBgm, FadeOutBgm, ...).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "media_objects/sound_objects.h"

// Two objects that take turns: each new name goes to the object that is not
// active, which rises while the other falls over the fade length.
class CCrossFadePlayer {
 public:
  virtual ~CCrossFadePlayer() = default;

  // Same name as the one playing: nothing while it is audible, else it plays
  // again and rises from its level. A new name: the other object loads it and
  // plays; the one before fades to 0. The name is remembered only when the
  // file loaded, so a file that failed is tried again on the next request.
  void Play(Repeat repeat, int32_t loopPosition, const std::string& name);
  // The active object is audible (fade not 0, a handle, playing).
  bool IsPlaying() const;
  // The active object fades to 0 over its fade length (it keeps playing,
  // unheard, until it is reused or played again).
  void FadeOut();
  // The active object stops at once.
  void Stop();
  // Both objects let go of their files; no name plays.
  void Release();

  const std::string& Name() const { return name_; }
  // No name plays any more: the next request of any name starts anew.
  void ForgetName() { name_.clear(); }
  int ActiveIndex() const { return active_; }
  CSound& Active() { return Object(active_); }
  const CSound& Active() const { return const_cast<CCrossFadePlayer*>(this)->Object(active_); }
  virtual CSound& Object(int index) = 0;

 protected:
  // Music starts a new name at full level when nothing was audible before;
  // loops always rise from the object's own level.
  explicit CCrossFadePlayer(bool fullWhenSilent) : fullWhenSilent_(fullWhenSilent) {}

  std::string name_;
  int32_t active_ = 0;
  int32_t loopPosition_ = 0;

 private:
  bool fullWhenSilent_;
};

// Music.
class CBGM final : public CCrossFadePlayer {
 public:
  CBGM() : CCrossFadePlayer(true) {}
  CSound& Object(int index) override { return objects_[index & 1]; }
  int32_t LoopPosition() const { return loopPosition_; }

 private:
  std::array<CBGMObject, 2> objects_;
};

// Background loops of the SE category.
class CBackgroundSE : public CCrossFadePlayer {
 public:
  CBackgroundSE() : CCrossFadePlayer(false) {}
  CSound& Object(int index) override { return objects_[index & 1]; }

 private:
  std::array<CBackgroundSEObject, 2> objects_;
};

// Background loops of the HSE category: they play through their own pair,
// so the HSE volume and mute apply to them.
class CBackgroundHSE final : public CCrossFadePlayer {
 public:
  CBackgroundHSE() : CCrossFadePlayer(false) {}
  CSound& Object(int index) override { return objects_[index & 1]; }

 private:
  std::array<CBackgroundHSEObject, 2> objects_;
};

// Named sounds (kept empty by the system; cleared at the end).
class CSEHandler {
 public:
  static constexpr int kEntries = 100;
  virtual ~CSEHandler() { Clear(); }
  void Clear();

  struct Entry {
    std::unique_ptr<CSound> sound;
    std::string name;
  };
  std::array<Entry, kEntries> entries;
};
class CVoiceHandler final : public CSEHandler {};

// Voices and the background voice.
class CVoice final {
 public:
  CVoice() = default;
  CVoice(const CVoice&) = delete;
  CVoice& operator=(const CVoice&) = delete;

  // The speaker key becomes the first byte of the file name, upper-cased;
  // then the voice object loads the file.
  bool Load(const std::string& name);
  bool LoadBackground(const std::string& name);
  // Loads and plays `name` once; `volume` multiplies the handle's volume.
  void Play(Repeat repeat, int32_t loopPosition, const std::string& name, float volume);
  // Loads and plays the background voice `name` (looping).
  void PlayBackground(const std::string& name);
  void Stop();
  void StopBackground();
  bool IsPlaying() const;
  // The value of the first character entry whose characters hold the key's
  // first byte; 0 when none does or the key is empty.
  float GetCharacterVolume(const std::string& key) const;

  const std::string& SpeakerKey() const { return speakerKey_; }
  const std::string& BackgroundSpeakerKey() const { return backgroundKey_; }
  CVoiceObject& Voice() { return voice_; }
  CBackgroundVoiceObject& Background() { return background_; }

  struct CharacterEntry {
    std::string keys;
    float value = 0.0f;
  };
  std::array<CharacterEntry, 26> characters;

 private:
  CVoiceObject voice_;
  CBackgroundVoiceObject background_;
  std::string speakerKey_;
  std::string backgroundKey_;
};

// The first byte of the file name of `name`, upper-cased ("" for none).
std::string SpeakerKeyOf(const std::string& name);

// Every standing player of the program, and the calls its users make.
class SoundPlayers {
 public:
  static constexpr int kSeSlots = 16;
  // Interface sounds that can sound at once, each file in a slot of its own.
  static constexpr int kSystemSlots = 8;

  // Registers its voice player as the one whose voice lowers the music.
  SoundPlayers();
  ~SoundPlayers();
  SoundPlayers(const SoundPlayers&) = delete;
  SoundPlayers& operator=(const SoundPlayers&) = delete;

  // One-shot effect `name` (data-folder file) in a free slot of the sixteen,
  // heard `repeatCount` times. The slot used, or -1 when the file did not
  // load or every slot started a sound this frame already.
  int PlaySe(const std::string& name, int32_t repeatCount = 1);
  int PlayHse(const std::string& name, int32_t repeatCount = 1);
  // Stops the effect that the last PlaySe (PlayHse) started, at once, with
  // its repeats; nothing when it has been reused or none was started.
  void StopLastSe();
  void StopLastHse();
  // Stops every effect slot at once (their repeats too).
  void StopAllSe();
  // Music: looping (from `loopPosition` samples on later passes when not 0)
  // or once; a new name cross-fades.
  void PlayBgm(const std::string& name, int32_t loopPosition = 0);
  void PlayBgmOnce(const std::string& name);
  // Either of the two above (the text tags' BGM and BGMONCE).
  void PlayBgm(const std::string& name, Repeat repeat, int32_t loopPosition);
  void FadeOutBgm();
  void StopBgm();
  bool BgmPlaying() const;
  // Background loops.
  void PlayBackgroundSe(const std::string& name);
  void FadeOutBackgroundSe();
  void PlayBackgroundHse(const std::string& name);
  void FadeOutBackgroundHse();
  // An interface sound (windows, buttons), heard whole: a file already in a
  // slot starts again over itself, another takes a slot where nothing
  // plays (else the one started longest ago, whose sound plays on to its
  // end). False when the file did not load.
  bool PlaySystemSound(const std::string& name);
  // The slot of the last interface sound started.
  CSystemSound& LastSystemSound() { return systemSounds[static_cast<size_t>(lastSystem_)]; }
  // Voices.
  void PlayVoice(const std::string& name, float volume = 1.0f);
  void StopVoice();
  bool VoicePlaying() const;
  // Every player lets go of its files (before the sound library ends).
  void ReleaseAll();

  CBGM bgm;
  std::array<CSE, kSeSlots> se;
  CBackgroundSE backgroundSe;
  std::array<CHSE, kSeSlots> hse;
  CBackgroundHSE backgroundHse;
  CSEHandler seHandler;
  std::array<CSystemSound, kSystemSlots> systemSounds;
  CVoice voice;
  CVoiceHandler voiceHandler;

 private:
  template <typename Slots>
  int PlayInFreeSlot(Slots& slots, int& next, int& last, const std::string& name, int32_t repeatCount);
  int nextSe_ = 0;
  int nextHse_ = 0;
  int lastSe_ = -1;
  int lastHse_ = -1;
  int lastSystem_ = 0;
  int nextSystem_ = 0;
};
