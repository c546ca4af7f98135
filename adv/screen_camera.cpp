/*
 * Redraws the finished part of the screen through a second camera. Draw, DescribeDraw and
 * ReachOfDraw each take a fresh view from CurrentScreenCameraView and put it to the same IsMoved
 * test, so they agree on whether anything is painted. An installed view replaces the main object's
 * and is read through its pointer each time.
 */
#include "adv/screen_camera.h"

#include "engine/blend_cache.h"
#include "engine/draw_key.h"
#include "engine/interfaces.h"
#include "engine/main.h"

namespace {
const ScreenCameraView* g_screenCameraView = nullptr;
}

void SetScreenCameraView(const ScreenCameraView* view) { g_screenCameraView = view; }

ScreenCameraView CurrentScreenCameraView() {
  if (g_screenCameraView) return *g_screenCameraView;
  ScreenCameraView v;
  if (!TheMain) return v;
  const Camera2State& c = TheMain->Camera2;
  v.x = c.X.Base + c.X.Value;
  v.y = c.Y.Base + c.Y.Value;
  v.zoomX = c.ScaleX.Base + c.ScaleX.Value;
  v.zoomY = c.ScaleY.Base + c.ScaleY.Value;
  v.centreX = c.CenterX;
  v.centreY = c.CenterY;
  return v;
}

CScreenCamera::CScreenCamera() : Task(kPriority) { Key = kTaskKey; }

bool CScreenCamera::IsMoved(const ScreenCameraView& v) {
  // Positions are compared as Draw uses them, in whole pixels: 0.9 counts as rest, while a zoom of
  // 1.01 does not.
  return static_cast<int>(v.x) != 0 || static_cast<int>(v.y) != 0 || v.zoomX != 1.0f || v.zoomY != 1.0f;
}

// The key must hold every view value Draw uses, or a changed picture could pass as unchanged. At
// rest the flag alone is enough.
bool CScreenCamera::DescribeDraw(DrawKey& key) {
  const ScreenCameraView v = CurrentScreenCameraView();
  const bool moved = IsMoved(v);
  key.Add(moved);
  if (!moved) return true;
  key.Add(static_cast<int>(v.x));
  key.Add(static_cast<int>(v.y));
  key.AddFloat(v.zoomX);
  key.AddFloat(v.zoomY);
  key.Add(v.centreX);
  key.Add(v.centreY);
  key.Add(GameScreenWidth());
  key.Add(GameScreenHeight());
  return true;
}

bool CScreenCamera::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  (void)target;
  if (IsMoved(CurrentScreenCameraView())) return false;
  reach = TaskDrawReach{};
  reach.onlyPaints = true;
  return true;
}

void CScreenCamera::Draw() {
  const ScreenCameraView v = CurrentScreenCameraView();
  if (!IsMoved(v)) return;
  capture_.CaptureScreen();
  if (!capture_.IsLoaded() || capture_.Graph() == -1) return;
  // A dot at p lands at (p - centre + position) x zoom + centre, as the
  // layers place themselves through the main camera.
  const float cx = static_cast<float>(v.centreX), cy = static_cast<float>(v.centreY);
  // With centre 640, position 100 and zoom 2, the left edge is (100 - 640) x 2 + 640 = -440.
  const float left = (static_cast<float>(static_cast<int>(v.x)) - cx) * v.zoomX + cx;
  const float top = (static_cast<float>(static_cast<int>(v.y)) - cy) * v.zoomY + cy;
  // What the moved picture leaves uncovered is black.
  SetBlendModeCached(0, 255);
  Lib().DrawBox(0, 0, capture_.Width(), capture_.Height(), 0);
  capture_.DrawScaled(left, top, v.zoomX, v.zoomY, 1.0f, CSurface::ScaleAbout::TopLeft);
}
