// The scene lists: the recorded scenes in a thumbnail picker, a seen scene
// with its picture ("thumbnail\" + the scene's file), one not seen yet
// with "thumbnail\empty.png", locked. Choosing a seen scene replays it.
//
// - CSceneSystem2, opened by SCENEOPEN and closed by SCENECLOSE, runs beside
//   the script (no system pause) and is placed by the "scenemode" element.
//   It opens on the page kept in SCENEREPLAYPAGE and keeps its page there
//   when it goes. A replay comes back to the line SCENEOPEN gave it.
// - CSceneReplaySystem, opened by SCENEREPLAYSYSTEM, is modal: it holds the
//   system pause until the player cancels or chooses a scene, and fades the
//   screen to black as it goes.
//
// Sound where the settings and the picker are not: the stored page is
// clamped to the pages there are (a negative one is page 0); the modal
// list shows its first page when it opens; a page button never starts a
// replay, nor does a scene not seen.
#pragma once
#include <memory>
#include <string>

#include "engine/task.h"
#include "screens/medal_screen.h"

class CThumbnailSelect;

// Adds the scene table's entries to the picker (seen: unlocked with the
// scene's thumbnail; not seen: locked with the empty one).
void AddSceneEntries(CThumbnailSelect& picker, const CGlobalFlag* flags);

class CSceneSystem2 : public AdvHeldScreen {
 public:
  static constexpr int kTaskKey = 3;
  static constexpr float kPriority = 20000.0f;

  CSceneSystem2(int returnLine, const std::string& layoutPath, std::shared_ptr<ListScreenServices> services = nullptr);
  ~CSceneSystem2() override;

  void Update() override;
  void Draw() override {}
  // Keeps the page, cross-fades from the screen as it stands, and goes.
  void Close() override;

  CThumbnailSelect* Picker() const { return picker_; }
  int State() const { return state_; }
  int ReturnLine() const { return returnLine_; }

 private:
  // The page into SCENEREPLAYPAGE and the picker deleted.
  void DropPicker();

  std::shared_ptr<ListScreenServices> services_;
  CThumbnailSelect* picker_ = nullptr;
  int frames_ = 0;
  int state_ = 0;  // 0 browsing, 1 starting the replay
  int returnLine_ = 0;
};

class CSceneReplaySystem : public Task {
 public:
  static constexpr int kTaskKey = 3;
  static constexpr float kPriority = 20000.0f;

  explicit CSceneReplaySystem(int returnLine, std::shared_ptr<ListScreenServices> services = nullptr);
  ~CSceneReplaySystem() override;

  void Update() override;
  void Draw() override {}

  CThumbnailSelect* Picker() const { return picker_; }
  int State() const { return state_; }

 private:
  void DropPicker();

  std::shared_ptr<ListScreenServices> services_;
  CThumbnailSelect* picker_ = nullptr;
  int frames_ = 0;
  int state_ = 0;  // 0 browsing, 1 starting the replay, 3 closing
  int returnLine_ = 0;
};
