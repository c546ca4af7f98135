// CAdvGraphicMouseCursor: a sprite that follows the mouse (group key 59,
// priority 3190, under the message window), so that the scenario can
// replace the pointer with a picture of its own. The offsets are added to
// the pointer's position (MOUSECURSOR_SET passes the hot spot negated).
// While it lives the system's pointer is hidden (CMouseCursor::StandIns).
// It lives until MOUSECURSOR_RESET or the next MOUSECURSOR_SET: a load or
// a scene replay that clears the screen keeps it.
#pragma once
#include <string>

#include "engine/task.h"
#include "media_objects/sprite.h"

class CAdvGraphicMouseCursor : public Task {
 public:
  static constexpr int kTaskKey = 59;
  // Drawn after everything else: over the message window, the menus, the
  // dialogs and the system screens, whose buttons it points at.
  static constexpr float kPriority = 100000.0f;

  CAdvGraphicMouseCursor(const std::string& file, float offsetX, float offsetY);
  ~CAdvGraphicMouseCursor() override;
  CAdvGraphicMouseCursor(const CAdvGraphicMouseCursor&) = delete;
  CAdvGraphicMouseCursor& operator=(const CAdvGraphicMouseCursor&) = delete;

  void Update() override;
  void Draw() override;
  // The sprite where Draw puts it: a still cursor leaves a frame still
  // until the mouse moves.
  bool DescribeDraw(DrawKey& key) override;
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;

  float MouseX = 0, MouseY = 0;
  float OffsetX = 0, OffsetY = 0;

 private:
  CSprite sprite_;
};
