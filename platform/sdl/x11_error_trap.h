// X protocol errors while the GL window and its context are made. Xlib's
// default handler ends the process (status 1, no word to the player) on any
// error: a GLX that is there while its driver cannot load (a driver name or
// path that names nothing) fails that way inside window creation. While a
// trap lives, X errors are counted instead, so the GL attempt can be given
// up and the program go on with the software renderer.
#pragma once
#include <SDL.h>

#include <string>

namespace platform {

// A function of the X library SDL's X11 driver loaded (never loaded here):
// null under other video drivers.
void* loadedXlibFunction(const char* name);

class X11ErrorTrap {
 public:
  // Catches errors from now on (nothing under other video drivers, or
  // where SDL has not loaded the X library).
  X11ErrorTrap();
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the answers to every request sent on the window's connection
  // (when a window is given), then tells whether an X error came since the
  // trap was set, with what it was in `what`.
  bool caught(SDL_Window* window = nullptr, std::string* what = nullptr);

 private:
  bool active_ = false;
  void* previous_ = nullptr;
  unsigned startCount_ = 0;
};

// Why the last window asked for with GL was made without it ("" when it has
// GL, or was not asked for it): the GPU back ends name it when they step
// aside.
void setGlWindowRefusal(const std::string& why);
const std::string& glWindowRefusal();

// With no window manager on the X display, nobody answers SDL's request for
// full screen (or for leaving it): the X window keeps its size and place
// while SDL takes it to be what it asked for, and every frame is placed for
// a size the window does not have. Where no manager runs, the window is
// moved and sized to SDL's own idea of it, as a manager would have done,
// and a pointer inside it is read again where it now is in the window.
// Nothing under other video drivers or where a manager runs.
void matchUnmanagedWindow(SDL_Window* window);

}  // namespace platform
