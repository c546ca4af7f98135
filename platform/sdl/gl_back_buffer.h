// The current GL context's back buffer, asked of EGL or GLX, whichever made
// the context: how old its picture is, and showing a part of it (kept apart
// from the rest of the SDL code: the X11 headers GLX needs define names the
// platform's own headers use).
#pragma once

namespace platform {

// What the window system says of the drawable of the context current on
// this thread: asked once (glAskCurrentDrawable) and kept by the context's
// holder, since none of it changes while that context and its window stay;
// each present then asks nothing (a query of the current context, display
// or drawable is a library call into the window system each time, and a
// part present asked several). The display and drawable are GLX's, or
// EGL's display and draw surface (void* and unsigned long here: the X11 and
// EGL headers stay out of this one).
struct GlCurrentDrawable {
  bool asked = false;  // a context was current when it was asked
  bool egl = false;    // the context is EGL's
  void* display = nullptr;
  unsigned long drawable = 0;     // GLX's
  void* eglSurface = nullptr;     // EGL's
  bool offersAge = false;         // GLX_EXT_buffer_age
  bool offersRegionCopy = false;  // GLX_MESA_copy_sub_buffer
};
GlCurrentDrawable glAskCurrentDrawable();

// How many swaps old the back buffer's picture of a drawable asked before
// (its context current) is (1: the frame the last swap showed), 0 when it
// is undefined or the system cannot say.
int glBackBufferAge(const GlCurrentDrawable& current);

// Copies the rectangle (x, y: its bottom-left corner in the drawable's dots,
// GL's way) of the back buffer into the window, the back buffer left as it
// is and nothing else of the window touched; it waits for no vertical
// blank. False, with nothing shown, where the system has no such copy: a
// context of GLX offers it through GLX_MESA_copy_sub_buffer (Mesa's GLX,
// its software rasteriser's among them); EGL has none.
bool glCopyBackRegionToWindow(int x, int y, int width, int height);
// The same into a drawable asked before (its context current).
bool glCopyBackRegionToWindow(const GlCurrentDrawable& current, int x, int y, int width, int height);

// How many times this process asked the window system (GLX or EGL) for the
// current context, display or drawable, to present or judge the back
// buffer: the benches count them per frame.
unsigned long glCurrentContextQueries();

}  // namespace platform
