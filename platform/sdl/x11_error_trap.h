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

// Traps and watches share one X error handler, set while any of them lives
// and taken away with the last (the handler that was there before gets
// back what none of them takes).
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
  unsigned startCount_ = 0;
};

// The errors of requests a window's GL context sends for its part presents,
// watched for the context's life without a round trip of its own: the
// driver's copy already waits for the server where it puts the part, so an
// error it caused has come in by the time the copy returns; one the server
// answers later (a driver that does not wait) is found at the next part.
// An error of any request sent after a part began is taken for the part's
// and never ends the program (Xlib's own handler would end it); those of
// earlier requests go to the handler that was there before. Nothing under
// other video drivers.
class X11PartPresentErrors {
 public:
  explicit X11PartPresentErrors(SDL_Window* window);
  ~X11PartPresentErrors();
  X11PartPresentErrors(const X11PartPresentErrors&) = delete;
  X11PartPresentErrors& operator=(const X11PartPresentErrors&) = delete;

  // A part begins: the requests sent from now on are watched. False when
  // an error of an earlier part's came in meanwhile (that part may not
  // have been shown).
  bool begin();
  // Whether an error of a request sent since begin() has come in; asks
  // nothing of the server. An error it tells of is not told again.
  bool failed();

 private:
  bool active_ = false;
  void* display_ = nullptr;
  unsigned seen_ = 0;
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
// and the pointer is read again where it now is in the window (see
// readPointerPlace). Nothing under other video drivers or where a manager
// runs.
void matchUnmanagedWindow(SDL_Window* window);

// The frame (left, top, right, bottom) a window manager puts around the
// window, as it says on the window (_NET_FRAME_EXTENTS); for a window it
// has not framed yet (one not shown), the manager is asked for it
// (_NET_REQUEST_FRAME_EXTENTS) and its answer waited for, a quarter of a
// second at most. False without a manager, or when it does not say.
bool x11FrameExtents(SDL_Window* window, int* left, int* top, int* right, int* bottom);

// A window manager frames a window anew when its decorations change (a
// title bar and borders taken away for the borderless window, given back
// for a window), and says so in its own time; SDL places the window by the
// frame it last read, so a place given before would be off by the old
// frame. begin() reads the frame before a change (false where no manager
// frames the window shown); awaitChange() waits until the manager says
// another, a quarter of a second at most, and lets SDL read it.
class X11FrameWatch {
 public:
  bool begin(SDL_Window* window);
  void awaitChange();

 private:
  SDL_Window* window_ = nullptr;
  bool watching_ = false;
  long before_[4] = {};
};

// The pointer's place in the window read from the X server and told to SDL
// (and so to the program, as a pointer event), without moving the pointer:
// a window moved or sized under a still pointer gets no motion from X, and
// SDL would go on taking the pointer to be where it was in the window
// before. Called when the window has moved, changed its size or mode.
void readPointerPlace(SDL_Window* window);

// SDL puts the pointer back where it last read it in the window when the
// window enters or leaves the full screen: a move the program has not yet
// read would be undone, and under a window manager, which moves the window
// for the new mode, the pointer would keep its place in the window and jump
// on the display by the window's move. Before a switch, SDL is told where
// the pointer is (every event the display sent so far read first) and that
// it has left the window (told again while a move read with it gives SDL
// the window back), so that its switch moves no pointer; readPointerPlace
// afterwards gives the window the pointer again where it then is.
void readPointerBeforeModeChange(SDL_Window* window);

}  // namespace platform
