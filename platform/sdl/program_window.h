// The SDL window of the program's window backend, shared by the SDL sources
// that act on it.
#pragma once

#include <SDL.h>

#include "platform/window.h"

namespace platform {

// The program's window, or nullptr while it has none.
inline SDL_Window* programWindow() {
  WindowBackend& w = windowBackend();
  return w.exists() ? static_cast<SDL_Window*>(w.nativeHandle()) : nullptr;
}

}  // namespace platform
