// CMedalSystem: the list of the game's medals in a thumbnail picker, a
// medal won with its "on" picture and its texts, one not won with its "off"
// picture, locked. The script opens it (MEDALOPEN) and closes it
// (MEDALCLOSE); choosing a medal does nothing. Placed by the system
// settings file's "medalmode" element.
//
// Also here: what the medal and scene lists ask of the program
// (ListScreenServices) and the picker both lists start from.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "screens/screen_host.h"
#include "script/presentation_interfaces.h"

class CGlobalFlag;
class CInput;
class CThumbnailSelect;
struct FadeState;

// The defaults answer from the main object (system pause, screen fade), the
// user settings (SCENEREPLAYPAGE), the global flags and the running
// interpreter (TheScriptScreenHost); tests install their own.
class ListScreenServices {
 public:
  virtual ~ListScreenServices() = default;
  // The input the picker reads (null: the main object's).
  virtual CInput* Input();
  virtual bool SystemPaused();
  virtual void SetSystemPause(bool on);
  virtual CGlobalFlag* GlobalFlags();
  virtual bool Medal(int index, ScriptScreenHost::MedalRecord& out);
  // The interpreter's system sounds 0 over, 1 click, 2 cancel.
  virtual std::string SystemSound(int index);
  virtual int32_t StoredScenePage();
  virtual void StoreScenePage(int32_t page);
  virtual void StartSceneReplay(const std::string& scene, int returnLine);
  virtual bool InSceneReplay();
  // The 60-frame cross-fade from the screen as it stands.
  virtual void StartCrossfade();
  // The main object's screen fade (null: none).
  virtual FadeState* Fade();
  // "%s 読み込みに失敗しました" with the path.
  virtual void ReportLayoutError(const std::string& path);
  // A cancel on a list beside the script's buttons: the script's way back
  // is picked (false: no group of the script waits).
  virtual bool PickScriptsBackButton();
  // A cancel was pressed this frame (Escape, right click, the pad's B).
  bool CancelPressed();
};

// A new picker of the lists: reading the services' input, with the
// interpreter's system sounds, on the given grid; it clears `link` as it goes.
CThumbnailSelect* NewListPicker(ListScreenServices& services, CThumbnailSelect** link, int stepX, int stepY,
                                int originX, int originY);

class CMedalSystem : public AdvHeldScreen {
 public:
  static constexpr int kTaskKey = 3;
  static constexpr float kPriority = 20000.0f;
  static constexpr int kMedals = 100;

  // `layoutPath`: the system settings file; `services` null: the program's.
  explicit CMedalSystem(const std::string& layoutPath, std::shared_ptr<ListScreenServices> services = nullptr);
  ~CMedalSystem() override;

  void Update() override;
  void Draw() override {}
  // Gone at once with its picker.
  void Close() override;

  CThumbnailSelect* Picker() const { return picker_; }
  int Frames() const { return frames_; }

 private:
  std::shared_ptr<ListScreenServices> services_;
  CThumbnailSelect* picker_ = nullptr;
  int frames_ = 0;
};
