// The keyboard for a message box on X11. Without a window manager (a kiosk,
// a bare X server) the keyboard stays with the game's window, so Enter and
// Escape go to the game and only a click answers the box; a window manager
// may keep it from a box of another process too. Here the box takes it
// itself: in the box's process, a watch finds the box's window once it is
// shown and gives it the keyboard, and when the box is answered the
// keyboard goes back to the window that had it before, unless someone gave
// it to another window since. The box's window is the one top-level window
// shown since the watch began, where no manager runs; under a reparenting
// manager that top-level window is the manager's frame, and the box is the
// window inside it that the manager took in (the one with WM_STATE).
//
// The windowing library draws the box in a child it forks: the watch does
// nothing (it waits on a semaphore, holding no lock) until that fork is
// over, so the child never inherits a lock the watch held.
#pragma once

namespace platform {

class BoxKeyboardFocus {
 public:
  // Looks at the display's shown windows and starts the watch (nothing
  // outside X11, or where the display cannot be opened).
  explicit BoxKeyboardFocus(const char* videoDriver);
  // Stops the watch; the keyboard goes back (see above).
  ~BoxKeyboardFocus();
  BoxKeyboardFocus(const BoxKeyboardFocus&) = delete;
  BoxKeyboardFocus& operator=(const BoxKeyboardFocus&) = delete;

  // The fork is over (in the forking process): the watch may begin. Only
  // async-signal-safe calls; for a fork handler.
  static void Forked();
};

}  // namespace platform
