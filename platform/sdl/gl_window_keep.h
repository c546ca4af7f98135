// A window that a GL context still draws through outlives the request to
// destroy it: the program closes its window first (the close button, the
// system menu's end) and ends the graphics device afterwards, and a GL
// context can only release its objects while it can be made current on its
// window. Such a window is hidden instead and destroyed with its last
// context.
#pragma once

struct SDL_Window;

namespace platform {

void glWindowContextMade(SDL_Window* window);
// Destroys the window when it was retired and this was its last context.
void glWindowContextGone(SDL_Window* window);
// True when the window was kept (hidden) for a context that still uses it;
// false when the caller is to destroy it now.
bool glWindowRetire(SDL_Window* window);

}  // namespace platform
