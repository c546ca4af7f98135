/*
 * Answers display queries from a list the test fills through add, and logs mode changes without
 * touching a real screen.
 */
#include "tests/support/fake_display.h"

namespace zorbe_test {

FakeDisplay::FakeDisplay(bool install) : installed_(install) {
  if (install) platform::setDisplayBackend(this);
}

FakeDisplay::~FakeDisplay() {
  if (installed_) platform::setDisplayBackend(nullptr);
}

// The returned reference points into displays, so a later add can reallocate the vector and leave
// it dangling.
platform::DisplayInfo& FakeDisplay::add(int width, int height, std::vector<platform::DisplayMode> modes, int x, int y,
                                        int bits, int refresh) {
  platform::DisplayInfo d;
  d.bounds = platform::Rect{x, y, x + width, y + height};
  // Numbered from the size before the push: the first display ends in DISPLAY1.
  d.nameUtf8 = "\\\\.\\DISPLAY" + std::to_string(displays.size() + 1);
  d.desktop = platform::DisplayMode{width, height, bits, refresh};
  d.modes = std::move(modes);
  displays.push_back(std::move(d));
  return displays.back();
}

int FakeDisplay::count() {
  ++countCalls;
  // -1 stands for a failed listing; an empty list gives 0.
  return failCount ? -1 : static_cast<int>(displays.size());
}

bool FakeDisplay::info(int index, platform::DisplayInfo* out) {
  if (index < 0 || index >= static_cast<int>(displays.size())) return false;
  *out = displays[static_cast<size_t>(index)];
  return true;
}

bool FakeDisplay::changeMode(int display, const platform::DisplayMode& mode, bool fullScreen) {
  bool ok = accept ? accept(display, mode, fullScreen) : true;
  // Refused changes are logged too, with accepted false.
  changes.push_back(Change{display, mode, fullScreen, ok});
  return ok;
}

void FakeDisplay::restoreMode(int) { ++restores; }

}  // namespace zorbe_test
