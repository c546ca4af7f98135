// The user settings' screen-mode services over the media library's window
// and screen functions.
#include <algorithm>

#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "lib/base/window.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"

namespace {

// The desktop rectangle of monitor `index`; false when there is no such monitor.
bool Monitor(int index, MonitorRect& out) {
  // On failure `out` is left untouched, so callers must test the result before using the
  // rectangle.
  const DaDor::MonitorRecord* m = DaDor::Display_GetMonitor(index);
  if (!m) return false;
  out.left = m->left;
  out.top = m->top;
  out.right = m->right;
  out.bottom = m->bottom;
  return true;
}

// Holds no state of its own: each call is passed on to the library or works from what the library,
// the arguments and TheMain give at that moment.
class LibraryScreenModeBackend final : public ScreenModeBackend {
 public:
  void EnumerateMonitors(bool (*report)(const MonitorRect&)) override {
    const int n = DaDor::Display_GetMonitorCount();
    for (int i = 0; i < n; ++i) {
      MonitorRect r;
      // An index without a record is skipped, and the monitors after it are still reported.
      if (!Monitor(i, r)) continue;
      // The callback ends the listing early by returning false.
      if (!report(r)) break;
    }
  }
  MonitorRect MainWindowRect() override {
    MonitorRect r;
    DaDor::Window_GetWindowRect(&r.left, &r.top, &r.right, &r.bottom);
    return r;
  }
  MonitorRect WindowModeClientArea(const MonitorRect& monitor) override {
    int x = 0, y = 0, width = 0, height = 0;
    DaDor::Window_GetWindowModeClientArea(&x, &y, &width, &height);
    // The usable area is the first display's: a monitor it does not reach
    // is taken whole.
    MonitorRect area = monitor;
    if (width <= 0 || height <= 0) return area;
    // Intersects the two rectangles, turning the area's size into right and bottom edges first.
    // With a usable area of 1920x1040 at 0,0, a 1920x1080 monitor at 0,0 gets its bottom cut to
    // 1040.
    area.left = std::max(monitor.left, x);
    area.top = std::max(monitor.top, y);
    area.right = std::min(monitor.right, x + width);
    area.bottom = std::min(monitor.bottom, y + height);
    // An empty overlap means the area lies elsewhere: for a monitor spanning x 1920 to 3840 and
    // that same area, left and right both come out as 1920, so the whole monitor is returned.
    if (area.right <= area.left || area.bottom <= area.top) return monitor;
    return area;
  }
  void PrimaryScreenSize(int& width, int& height) override {
    MonitorRect m;
    // The count is tested first, and the size must be positive, so a degenerate rectangle also
    // falls through to the fallback below.
    if (DaDor::Display_GetMonitorCount() > 0 && Monitor(0, m) && m.right > m.left && m.bottom > m.top) {
      width = m.right - m.left;
      height = m.bottom - m.top;
      return;
    }
    // No display list: take the game's size, so that the window keeps it.
    width = TheMain ? TheMain->ScreenWidth : 640;
    height = TheMain ? TheMain->ScreenHeight : 480;
  }
  void SetScaleRate(double x, double y) override { DaDor::Window_SetScaleRate(x, y); }
  void SetStyleMode(int style) override { DaDor::Window_SetStyleMode(style); }
  // The library answers 0 for success, which becomes true here.
  bool ChangeWindowMode(bool windowed) override { return DaDor::ChangeWindowMode(windowed ? 1 : 0) == 0; }
  void GetScreenMode(int& width, int& height, int& bits) override { DaDor::Screen_GetModeInfo(&width, &height, &bits); }
  bool SetScreenMode(int width, int height, int bits, int refreshRate) override {
    return Lib().ScreenSetMode(width, height, bits, refreshRate) == 0;
  }
  void ClearDrawScreen() override { DaDor::Screen_Clear(); }
  void ClearScreen(int screen) override {
    // ClearDrawScreen works on the current draw target, so the target is switched for the clear
    // and then put back for whatever the caller draws next.
    const int old = DaDor::DrawState_GetTarget();
    DaDor::DrawState_SetTarget(screen);
    ClearDrawScreen();
    DaDor::DrawState_SetTarget(old);
  }
  void SetDrawArea(int x1, int y1, int x2, int y2) override { DaDor::DrawState_SetArea(x1, y1, x2, y2); }
  void SetDrawTarget(int screen) override { DaDor::DrawState_SetTarget(screen); }
  void RestoreMainScreenTarget() override {
    // Without a main object the current target simply stays.
    if (TheMain) DaDor::DrawState_SetTarget(TheMain->MainScreen);
  }
  void SetResizable(int which, int value) override { DaDor::Window_SetResizable(which, value); }
  void SetRunWhileInactive(bool on) override { DaDor::Window_SetRunWhileInactive(on ? 1 : 0); }
  // Only the position is used; the size and stacking arguments are ignored.
  void MoveWindow(int x, int y, int, int, Stacking) override { DaDor::Window_MoveTo(x, y); }
  void ShowMouseCursor() override { DaDor::Window_SetMouseCursorVisible(1); }
};

}  // namespace

void InstallScreenModeBackend() {
  // Only over the real library: a test's library answers for itself.
  if (&Lib() != &RealEngineLibrary()) return;
  // Static, because a pointer to it is handed out and must stay valid after this function returns;
  // repeated calls pass the same object.
  static LibraryScreenModeBackend backend;
  SetScreenModeBackend(&backend);
}
