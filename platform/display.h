// The displays (monitors) attached to the machine: their desktop rectangles,
// names, current desktop mode and the display modes they offer, and the
// change of a display's mode for a full-screen window.
//
// The real back end is SDL2 (platform/sdl/display_sdl.cpp). Tests install a
// fixed monitor list with setDisplayBackend (tests/support/fake_display.h).
#pragma once
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

struct DisplayMode {
  int width = 0, height = 0;
  int bitsPerPixel = 0;  // counted as the library counts it (24 in 4 bytes = 32)
  int refreshRate = 0;   // Hz, 0 = unknown
};

struct DisplayInfo {
  Rect bounds;           // in desktop coordinates
  std::string nameUtf8;  // the display's name
  DisplayMode desktop;   // the mode the desktop runs in
  // Every mode the display offers, in ascending order of colour depth, then
  // width, height and refresh rate (so the first of equal-sized modes is the
  // one with the lowest refresh rate).
  std::vector<DisplayMode> modes;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Number of displays; negative when the displays cannot be listed.
  virtual int count() = 0;
  // Fills one display's description; false when it cannot be read.
  virtual bool info(int index, DisplayInfo* out) = 0;
  // Makes the program's full-screen window use `mode` on `display` (a
  // refresh rate of 0 lets the system choose). `fullScreen` false asks for
  // the mode without taking the display over. False when refused.
  virtual bool changeMode(int display, const DisplayMode& mode, bool fullScreen) = 0;
  // Puts the desktop mode back after changeMode.
  virtual void restoreMode(int display) = 0;
};

DisplayBackend& displayBackend();
void setDisplayBackend(DisplayBackend* backend);  // nullptr restores the real one

// Orders a mode list as DisplayInfo::modes promises.
void sortDisplayModes(std::vector<DisplayMode>* modes);

}  // namespace platform
