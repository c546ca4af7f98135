// A screen-mode back end that does nothing: one 1920 x 1080 monitor that the
// window covers, a 640 x 480 32-bit screen, and every switch taken. A test's
// fake derives from it and overrides only the calls it watches.
#pragma once
#include "engine/global_config.h"

namespace zorbe_test {

class QuietScreenModeBackend : public ScreenModeBackend {
 public:
  void EnumerateMonitors(bool (*report)(const MonitorRect&)) override { report(MonitorRect{0, 0, 1920, 1080}); }
  MonitorRect MainWindowRect() override { return MonitorRect{0, 0, 1920, 1080}; }
  void PrimaryScreenSize(int& w, int& h) override { w = 1920, h = 1080; }
  void SetScaleRate(double, double) override {}
  void SetStyleMode(int) override {}
  bool ChangeWindowMode(bool) override { return true; }
  void GetScreenMode(int& w, int& h, int& bits) override { w = 640, h = 480, bits = 32; }
  bool SetScreenMode(int, int, int, int) override { return true; }
  void ClearDrawScreen() override {}
  void ClearScreen(int) override {}
  void SetDrawArea(int, int, int, int) override {}
  void SetDrawTarget(int) override {}
  void RestoreMainScreenTarget() override {}
  void SetResizable(int, int) override {}
  void SetRunWhileInactive(bool) override {}
  void MoveWindow(int, int, int, int, Stacking) override {}
  void ShowMouseCursor() override {}
};

}  // namespace zorbe_test
