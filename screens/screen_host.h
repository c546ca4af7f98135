// What the system screens ask of the running scenario interpreter. The
// program installs one (TheScriptScreenHost) while its interpreter lives;
// without one the screens still run and these steps do nothing (saving and
// loading then fail).
#pragma once
#include <string>

class ScriptScreenHost {
 public:
  virtual ~ScriptScreenHost() = default;
  // Hides the message window for a screen; true when it was opening or
  // open, so that the screen gives it back when it closes.
  virtual bool SuspendMessageWindow() = 0;
  virtual void ResumeMessageWindow() = 0;
  // Blocks the script's button group and pauses the bottom system menu
  // (which refreshes its sliders); ResumeMenus undoes both.
  virtual void PauseMenus() = 0;
  virtual void ResumeMenus() = 0;
  virtual bool SaveGameState(int slot) = 0;
  virtual bool LoadGameState(int slot) = 0;
  // A scene replay runs; ending it returns to where it was started (false:
  // nothing ended, the caller goes on as outside a replay).
  virtual bool InSceneReplay() { return false; }
  virtual bool EndSceneReplay() { return false; }
  // The settings screen's previews and its return to the title.
  virtual std::string SystemSoundFile(int index) {
    (void)index;
    return {};
  }
  virtual void PlayVoiceFile(const std::string& file) { (void)file; }
  virtual void PlayVoiceSample(const std::string& file) { (void)file; }
  virtual void SetMessageFont(const std::string& faceSjis) { (void)faceSjis; }
  virtual void ReturnToTitle() {}
  // A cancel on a screen the script closes through its own buttons: the
  // script's button group picks its way back (AdvChoiceButtons::
  // PickBackButton; false: it has none, or no group waits).
  virtual bool PickScriptsBackButton() { return false; }

  // ---- Scene and medal lists ----
  // Record `index` of the interpreter's medal table; false when the record
  // is not in use or lies outside 0..99.
  struct MedalRecord {
    std::string Title, On, Off, Data;
  };
  virtual bool Medal(int index, MedalRecord& out) {
    (void)index;
    (void)out;
    return false;
  }
  // Replays the scene (a name the SCENE marks record); its end comes back
  // to `returnLine`.
  virtual void StartSceneReplay(const std::string& scene, int returnLine) {
    (void)scene;
    (void)returnLine;
  }
};

inline ScriptScreenHost* TheScriptScreenHost = nullptr;
