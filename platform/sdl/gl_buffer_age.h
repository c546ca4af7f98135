// How old the picture in the current GL context's back buffer is, asked of
// EGL or GLX, whichever made the context (kept apart from the rest of the
// SDL code: the X11 headers GLX needs define names the platform's own
// headers use).
#pragma once

namespace platform {

// How many swaps old the back buffer's picture is (1: the frame the last
// swap showed), 0 when it is undefined or the system cannot say.
int glBackBufferAge();

}  // namespace platform
