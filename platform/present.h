// Showing a finished frame in the program's window without a 3D device: a
// frame in main memory is copied into the window's client area, dot for dot
// or scaled (larger: the nearest dot; smaller: the mean of each dot's area),
// beside filled rectangles, and then shown.
//
// The real back end is SDL2's window surface (platform/sdl/present_sdl.cpp);
// tests install a recording target (tests/support/fake_present.h).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace platform {

// A frame in main memory, described in place (nothing is copied to make it).
struct PresentImage {
  const void* pixels = nullptr;  // first dot of the first row
  int width = 0, height = 0;
  int pitch = 0;          // bytes from one row to the next
  int bitsPerPixel = 32;  // 16 or 32
  uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};

class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  // Starts one present; false when there is no window to draw into (then
  // nothing else of the present is called).
  virtual bool begin() = 0;
  // The client area's size in dots (valid after begin).
  virtual int width() = 0;
  virtual int height() = 0;
  // Fills a rectangle of the client area with 0x00RRGGBB.
  virtual void fill(const Rect& rect, uint32_t rgb) = 0;
  // Copies the image into `dest` of the client area: dot for dot when the
  // sizes agree; shown larger, each dot from the nearest; shown smaller,
  // each dot the mean of the image's area it covers (picture_shrink.h).
  // False when the copy could not be made.
  virtual bool copy(const PresentImage& image, const Rect& dest) = 0;
  // Shows what was drawn since begin.
  virtual void end() = 0;
  // Shows only `changed` of the client area (the rest was shown before and
  // has not been drawn since begin); by default the whole area.
  virtual void endChanged(const Rect& changed) {
    (void)changed;
    end();
  }
  // The client area's dots where the window keeps them (valid from begin to
  // the end of the present), described in place: what the last present left
  // there. False when they cannot be read where they are (the default).
  virtual bool clientDots(PresentImage* out) {
    (void)out;
    return false;
  }
  // The client area as last shown, 0xAARRGGBB row by row; false when there
  // is none.
  virtual bool readBack(std::vector<uint32_t>* argb, int* width, int* height) = 0;
};

PresentTarget& presentTarget();
void setPresentTarget(PresentTarget* target);  // nullptr restores the real one
PresentTarget& realPresentTarget();

}  // namespace platform
