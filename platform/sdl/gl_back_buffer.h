// The current GL context's back buffer, asked of EGL or GLX, whichever made
// the context: how old its picture is, and showing a part of it (kept apart
// from the rest of the SDL code: the X11 headers GLX needs define names the
// platform's own headers use).
#pragma once

namespace platform {

// How many swaps old the back buffer's picture is (1: the frame the last
// swap showed), 0 when it is undefined or the system cannot say.
int glBackBufferAge();

// Copies the rectangle (x, y: its bottom-left corner in the drawable's dots,
// GL's way) of the back buffer into the window, the back buffer left as it
// is and nothing else of the window touched; it waits for no vertical
// blank. False, with nothing shown, where the system has no such copy: a
// context of GLX offers it through GLX_MESA_copy_sub_buffer (Mesa's GLX,
// its software rasteriser's among them); EGL has none.
bool glCopyBackRegionToWindow(int x, int y, int width, int height);
// Whether the current context offers that copy.
bool glOffersBackRegionCopy();

// How many times this process asked the window system (GLX or EGL) for the
// current context, display or drawable, to present or judge the back
// buffer: the benches count them per frame.
unsigned long glCurrentContextQueries();

}  // namespace platform
