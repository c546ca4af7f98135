// The first picture of a window under X11, in it from the moment the
// window is mapped.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace platform {

// Shows the hidden window `window` with `xrgb` (0x00RRGGBB dots, row by row,
// `width` x `height`: the window's size) as its contents from the moment it
// is mapped: the picture becomes the window's background, which the server
// paints as part of the mapping, before any client (a compositor, a screen
// grab, the window manager) can see the window; once the window is mapped
// its background is none again (what SDL gives its windows), so that later
// exposures show no stale picture. False, with nothing done, under other
// video drivers, for a window shown already or of another size, for a
// visual other than 24-bit TrueColor or DirectColor (in 32-bit dots) and on an X error:
// the caller then shows the window itself.
bool x11ShowWithPicture(SDL_Window* window, const uint32_t* xrgb, int width, int height);

}  // namespace platform
