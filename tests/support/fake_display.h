// A fixed monitor list for the screen-mode tests: displays with their
// bounds, names, desktop modes and mode lists, a switch that makes listing
// fail, and a record of the display-mode changes asked for (each of which
// can be refused). Installs itself while alive.
#pragma once
#include <functional>
#include <vector>

#include "platform/display.h"

namespace zorbe_test {

class FakeDisplay final : public platform::DisplayBackend {
 public:
  explicit FakeDisplay(bool install = true);
  ~FakeDisplay() override;

  // One display of the given desktop size (32 bits, 60 Hz) at (x, y).
  platform::DisplayInfo& add(int width, int height, std::vector<platform::DisplayMode> modes = {}, int x = 0, int y = 0,
                             int bits = 32, int refresh = 60);

  std::vector<platform::DisplayInfo> displays;
  bool failCount = false;
  // Decides each change; null accepts every one.
  std::function<bool(int display, const platform::DisplayMode&, bool fullScreen)> accept;

  struct Change {
    int display;
    platform::DisplayMode mode;
    bool fullScreen;
    bool accepted;
  };
  std::vector<Change> changes;
  int restores = 0;
  int countCalls = 0;

  int count() override;
  bool info(int index, platform::DisplayInfo* out) override;
  bool changeMode(int display, const platform::DisplayMode& mode, bool fullScreen) override;
  void restoreMode(int display) override;

 private:
  bool installed_;
};

}  // namespace zorbe_test
