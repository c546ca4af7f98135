// What a GL context on an X display can be, asked of the X server before
// any GL is loaded: Mesa renders on the graphics hardware only through DRI3
// or DRI2, NVIDIA's driver through its own GLX (NV-GLX); a server with none
// of them (Xvfb, VNC and remote-desktop servers) leaves Mesa its software
// rasteriser.
#pragma once
#include <string>

namespace platform {

struct X11ServerFacts {
  // 1: direct GL may be there, 0: software only, -1: unknown (not X11, or
  // the display cannot be reached).
  int directGl = -1;
  // The server (vendor, release, and which of DRI3, DRI2, NV-GLX and GLX
  // it offers) where it was reached.
  std::string server;
  // The display is X11's, but SDL's video system does not run yet: ask
  // again once it does.
  bool pending = false;
};

// Asks the server of the display SDL's X11 driver talks to, on SDL's own
// connection (no second one is opened): pending while SDL's video system
// does not run yet, unknown where no X display is set or another video
// driver is asked for or runs. Where SDL may choose Wayland (no driver
// asked for, WAYLAND_DISPLAY set) the server is described but direct GL
// stays unknown: a later start may draw on Wayland.
X11ServerFacts askX11Server();

// The question the renderer probe asks: askX11Server unless a test put
// another in its place (nullptr puts the real one back).
using X11ServerQuestion = X11ServerFacts (*)();
void setX11ServerQuestion(X11ServerQuestion ask);
X11ServerFacts x11ServerFacts();

}  // namespace platform
