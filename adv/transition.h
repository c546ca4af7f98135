// CTransition: a change of scene as a fade. At construction it copies the
// current screen; drawn above the new scene (group key 45, priority 3170)
// it makes that old picture disappear over its frames, evenly (a
// cross-fade) or through a rule picture, a greyscale picture whose dark
// parts go first (the library's blend-graph draw with a border value and
// range). One not kept deletes itself when it ends.
#pragma once
#include <string>

#include "engine/task.h"
#include "media_objects/surface.h"
#include "script/transition_setup.h"

class CTransition : public Task {
 public:
  static constexpr int kTaskKey = 45;
  static constexpr float kPriority = 3170.0f;

  explicit CTransition(const TransitionSetup& setup);
  ~CTransition() override;

  void Update() override;
  void Draw() override;
  // Ended (one kept at its end), it draws nothing; while it runs, the old
  // picture it copied changes every frame, and what it covers was read.
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  bool IsRunning() const { return running_; }
  bool HasRule() const { return hasRule_; }
  // The value the next draw uses: 0 at the start, 255 at the end.
  int Value() const;

  int From = 0;
  int To = 255;

 private:
  CSurface captured_;
  int elapsed_ = 0;
  int rule_ = -1;
  int frames_ = 0;
  int range_ = 255;
  bool keep_ = false;
  bool hasRule_ = false;
  bool running_ = true;
};
