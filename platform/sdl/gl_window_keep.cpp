/*
 * Counts the GL contexts on each SDL window, so that a window retired while one remains is only
 * hidden and marked, and the end of its last context destroys it.
 */
#include "platform/sdl/gl_window_keep.h"

#include <SDL.h>

#include <map>

namespace platform {

namespace {

struct Kept {
  int contexts = 0;
  bool retired = false;
};

// Only the main thread makes windows and contexts.
std::map<SDL_Window*, Kept>& windows() {
  static std::map<SDL_Window*, Kept> kept;
  return kept;
}

}  // namespace

void glWindowContextMade(SDL_Window* window) {
  if (window) ++windows()[window].contexts;
}

void glWindowContextGone(SDL_Window* window) {
  auto it = windows().find(window);
  if (it == windows().end()) return;
  if (--it->second.contexts > 0) return;
  // Read before the erase, which ends the entry. The erase keeps a later window at the same
  // address from inheriting the mark.
  const bool retired = it->second.retired;
  windows().erase(it);
  if (retired) SDL_DestroyWindow(window);
}

bool glWindowRetire(SDL_Window* window) {
  auto it = windows().find(window);
  if (it == windows().end() || it->second.contexts <= 0) {
    if (it != windows().end()) windows().erase(it);
    return false;
  }
  it->second.retired = true;
  SDL_HideWindow(window);
  return true;
}

}  // namespace platform
