// CScreenCamera: the task that shows the screen camera (the main object's
// second camera, moved by SCREENPOSITION, SCREENMOVEPASS and
// SCREENZOOMPASS). At its place in the draw order (priority 3155: after
// the script's layers and filters, before the choice panel, the message
// window and the menus) it copies what is on the screen and, whenever the
// screen camera is away from rest, draws that copy back moved by the
// camera's position and zoomed about its centre, on black. At rest it
// draws nothing. Made once by the interpreter (group key 40).
#pragma once
#include <cstdint>

#include "engine/task.h"
#include "media_objects/surface.h"

// What the screen camera reads each frame.
struct ScreenCameraView {
  float x = 0, y = 0;          // position: base + value
  float zoomX = 1, zoomY = 1;  // zoom: base + value
  int32_t centreX = 0, centreY = 0;
};

// The main object's second camera (at rest without a main object), or the
// view a test installed.
ScreenCameraView CurrentScreenCameraView();
// Installs a view that CurrentScreenCameraView returns instead (null: back
// to the main object's). The caller keeps it alive.
void SetScreenCameraView(const ScreenCameraView* view);

class CScreenCamera : public Task {
 public:
  static constexpr int kTaskKey = 40;
  static constexpr float kPriority = 3155.0f;

  CScreenCamera();
  void Draw() override;
  // At rest nothing; moved, the copy of what is drawn before it (described
  // by the tasks before it) at the view's place.
  bool DescribeDraw(DrawKey& key) override;
  // At rest it draws nothing; moved, it copies what was drawn before it,
  // which no reach can say.
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) override;
  // Away from rest: the truncated position is not (0, 0) or a zoom is not 1.
  static bool IsMoved(const ScreenCameraView& view);

 private:
  CSurface capture_;
};
