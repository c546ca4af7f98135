// What the interpreter needs of the main object and the engine around it:
// the pause of the system screens, the quit request, the shared random
// generator, input polling, two user settings, the high score and the save
// folder. The main object installs its own host; the default one answers
// from the engine's globals where they exist and keeps its own state
// otherwise, which is what the tests and tools use.
#pragma once
#include <cstdint>
#include <string>

#include "engine/main.h"
#include "engine/rand.h"

class CGlobalFlag;
class CInput;
struct CameraRecord;

// The main object's screen state that the screen effect and camera commands
// write: the fade, the two cameras and the shake.
struct ScreenEffectTargets {
  FadeState* Fade = nullptr;
  CameraState* Camera = nullptr;
  Camera2State* Camera2 = nullptr;
  int32_t* ShakeFrames = nullptr;
  int32_t* ShakeAmplitude = nullptr;
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // A system screen owns the screen: the script pauses.
  virtual bool SystemScreenOpen() { return false; }
  virtual void RequestQuit() { quitRequested_ = true; }
  virtual bool QuitRequested() const { return quitRequested_; }
  // A script error stopped the scenario (its box has been shown); the
  // frames, menus and system screens go on.
  virtual void ScriptFailed() { scriptFailed_ = true; }
  bool HasScriptFailed() const { return scriptFailed_; }
  // The main object's generator (RAND).
  virtual CRand& Rand() { return rand_; }
  // One input poll (press edges are consumed statement by statement).
  virtual void PollInput() {}
  // USER01 of the SYSTEM section of the user settings.
  virtual int32_t UserSetting01();
  // STORYSKIP of the TEXT section of the user settings.
  virtual void SetStorySkip(bool on);
  // HiScore of the global flags.
  virtual uint32_t HiScore() { return 0; }
  // SKIPSPEED and EFFECTMODE of the user settings, the costume chosen on the
  // settings screen (0..3), the screen fade's value (-1: fully black).
  virtual int32_t SkipSpeed();
  virtual int32_t EffectMode();
  virtual int32_t Costume();
  virtual float ScreenFadeValue();
  // The picture counts as seen for the gallery.
  virtual void RegisterPicture(const std::string& file);
  // The mouse in game coordinates.
  virtual void MousePosition(int32_t& x, int32_t& y);
  // The save folder with its trailing separator ("" = the current folder).
  virtual std::string SaveFolder() { return saveFolder_; }
  // The screen state of the main object; without one, the host's own
  // (which ScreenFadeValue then reads).
  virtual ScreenEffectTargets ScreenEffects();
  // Every pad rumbles at `power` (0..10,000) for `milliseconds`; power 0
  // stops them. By default through the media library's pad vibration.
  virtual void VibratePads(int power, int milliseconds);

  void SetSaveFolder(const std::string& path) { saveFolder_ = path; }

  // ---- Message lines ----
  // The input state of this frame's poll (null: nothing is ever pressed).
  virtual CInput* Input() { return nullptr; }
  // This frame is drawn even while skipping.
  virtual void ForceDraw() {}
  // The voice player: plays a file named relative to the data folder at a
  // volume of 0..255 (the line's voice), stops it, tells whether it plays.
  virtual void PlayVoice(const std::string& file, int volume) {
    (void)file;
    (void)volume;
  }
  virtual void StopVoice() {}
  virtual bool IsVoicePlaying() { return false; }
  // The global flags that outlive every slot (GLOBAL(0..255) of the
  // script, the gallery, scene and medal tables); the main object's, null
  // without one.
  virtual CGlobalFlag* GlobalFlags();

  // ---- Loads and scene replays ----
  // The camera a slot saved: bases, centre and scale bases back (the
  // main object's).
  virtual void RestoreCamera(const CameraRecord& camera);
  // The screen fades to black over 60 draw-only frames (the script and the
  // tasks stand still meanwhile); the default only counts the call.
  virtual void FadeOutScreen() { ++fadeOuts_; }
  // The screen starts to fade in from black.
  virtual void FadeInScreen() { ++fadeIns_; }
  // The start's progress screen ("start") at `fraction` of the scenario
  // pre-scanned; false when the program is to end (the start stops). The
  // default counts the calls.
  virtual bool ShowStartProgress(float fraction) {
    (void)fraction;
    ++startProgress_;
    return true;
  }
  int StartProgressCalls() const { return startProgress_; }
  // The "Autosaved..." notice shows.
  virtual void ShowAutosaveNotice() {}
  // A quick save was written: the "Saved" notice shows.
  virtual void ShowSavedNotice() {}
  int FadeOuts() const { return fadeOuts_; }
  int FadeIns() const { return fadeIns_; }

  // A message line was shown (name and plain text, Shift-JIS).
  virtual void MessageShown(const std::string& nameSjis, const std::string& textSjis) {
    (void)nameSjis;
    (void)textSjis;
  }

 private:
  bool quitRequested_ = false;
  bool scriptFailed_ = false;
  int fadeOuts_ = 0;
  int fadeIns_ = 0;
  int startProgress_ = 0;
  CRand rand_;
  FadeState fade_;
  CameraState camera_;
  Camera2State camera2_;
  int32_t shakeFrames_ = 0;
  int32_t shakeAmplitude_ = 8;
  std::string saveFolder_;
};
