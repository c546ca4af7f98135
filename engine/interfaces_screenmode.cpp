// The user settings' screen-mode services over the media library's window
// and screen functions.
#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/interfaces_library.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "lib/base/window.h"
#include "lib/graphics/draw_state.h"

namespace {

class LibraryScreenModeBackend final : public ScreenModeBackend {
 public:
  void EnumerateMonitors(bool (*report)(const MonitorRect&)) override {
    const LibraryScreenFunctions& s = LibraryScreen();
    if (!s.monitorCount || !s.monitorRect) return;
    const int n = s.monitorCount();
    for (int i = 0; i < n; ++i) {
      MonitorRect r;
      if (s.monitorRect(i, &r.left, &r.top, &r.right, &r.bottom) != 0) continue;
      if (!report(r)) break;
    }
  }
  MonitorRect MainWindowRect() override {
    MonitorRect r;
    DaDor::Window_GetWindowRect(&r.left, &r.top, &r.right, &r.bottom);
    return r;
  }
  void PrimaryScreenSize(int& width, int& height) override {
    const LibraryScreenFunctions& s = LibraryScreen();
    int l = 0, t = 0, r = 0, b = 0;
    if (s.monitorCount && s.monitorRect && s.monitorCount() > 0 && s.monitorRect(0, &l, &t, &r, &b) == 0 && r > l &&
        b > t) {
      width = r - l;
      height = b - t;
      return;
    }
    // No display list: take the game's size, so that the window keeps it.
    width = TheMain ? TheMain->ScreenWidth : 640;
    height = TheMain ? TheMain->ScreenHeight : 480;
  }
  void SetScaleRate(double x, double y) override { DaDor::Window_SetScaleRate(x, y); }
  void SetStyleMode(int style) override { DaDor::Window_SetStyleMode(style); }
  bool ChangeWindowMode(bool windowed) override { return DaDor::ChangeWindowMode(windowed ? 1 : 0) == 0; }
  void GetScreenMode(int& width, int& height, int& bits) override {
    if (LibraryScreen().screenGetModeInfo) {
      LibraryScreen().screenGetModeInfo(&width, &height, &bits);
      return;
    }
    DaDor::Window_GetScreenSize(&width, &height, &bits);
  }
  bool SetScreenMode(int width, int height, int bits, int refreshRate) override {
    return Lib().ScreenSetMode(width, height, bits, refreshRate) == 0;
  }
  void ClearDrawScreen() override {
    if (LibraryScreen().screenClear) LibraryScreen().screenClear();
  }
  void ClearScreen(int screen) override {
    const int old = DaDor::DrawState_GetTarget();
    DaDor::DrawState_SetTarget(screen);
    ClearDrawScreen();
    DaDor::DrawState_SetTarget(old);
  }
  void SetDrawArea(int x1, int y1, int x2, int y2) override { DaDor::DrawState_SetArea(x1, y1, x2, y2); }
  void SetDrawTarget(int screen) override { DaDor::DrawState_SetTarget(screen); }
  void RestoreMainScreenTarget() override {
    if (TheMain) DaDor::DrawState_SetTarget(TheMain->MainScreen);
  }
  void SetResizable(int which, int value) override { DaDor::Window_SetResizable(which, value); }
  void SetRunWhileInactive(bool on) override { DaDor::Window_SetRunWhileInactive(on ? 1 : 0); }
  void MoveWindow(int x, int y, int, int, bool) override { DaDor::Window_MoveTo(x, y); }
  void ShowMouseCursor() override { DaDor::Window_SetMouseCursorVisible(1); }
};

}  // namespace

void InstallScreenModeBackend() {
  // Only over the real library: a test's library answers for itself.
  if (&Lib() != &RealEngineLibrary()) return;
  static LibraryScreenModeBackend backend;
  SetScreenModeBackend(&backend);
}
