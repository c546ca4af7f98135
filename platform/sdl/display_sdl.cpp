// Displays on SDL2: bounds, names, the desktop mode and the mode list of
// each display, and the display mode of the program's full-screen window.
#include <SDL.h>

#include <algorithm>
#include <tuple>

#include "platform/display.h"
#include "platform/sdl/program_window.h"
#include "platform/sdl/x11_error_trap.h"

namespace platform {

namespace {

// Answers display queries from SDL's video subsystem and sets the display mode of the program's
// window. Callers reach the back end through displayBackend(), which gives the SDL one unless
// another has been set. SDL's modes are converted to DisplayMode and sorted on the way out; a mode
// change goes the other way, from a DisplayMode to the closest mode SDL knows. The queries fail
// until video is started.
DisplayMode fromSdl(const SDL_DisplayMode& m) {
  DisplayMode d;
  d.width = m.w;
  d.height = m.h;
  d.bitsPerPixel = countedDepth(SDL_BITSPERPIXEL(m.format), SDL_BYTESPERPIXEL(m.format));
  d.refreshRate = m.refresh_rate;
  return d;
}

class SdlDisplayBackend final : public DisplayBackend {
 public:
  int count() override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return -1;
    return SDL_GetNumVideoDisplays();
  }

  // On a false return `out` may already be partly filled: the bounds and name are written before
  // the desktop mode is read.
  bool info(int index, DisplayInfo* out) override {
    if (!out || !SDL_WasInit(SDL_INIT_VIDEO) || index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index, &r) != 0) return false;
    out->bounds = Rect{r.x, r.y, r.x + r.w, r.y + r.h};
    const char* name = SDL_GetDisplayName(index);
    out->nameUtf8 = name ? name : "";
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(index, &desk) != 0) return false;
    out->desktop = fromSdl(desk);
    out->modes.clear();
    int n = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      // A mode SDL cannot describe is skipped, so the list may be shorter than `n`.
      if (SDL_GetDisplayMode(index, i, &m) == 0) out->modes.push_back(fromSdl(m));
    }
    sortDisplayModes(&out->modes);
    return true;
  }

  bool changeMode(int display, const DisplayMode& mode, bool fullScreen) override {
    SDL_Window* window = programWindow();
    if (!window || display < 0 || display >= SDL_GetNumVideoDisplays()) return false;
    SDL_DisplayMode want{};
    want.w = mode.width;
    want.h = mode.height;
    want.refresh_rate = mode.refreshRate;
    want.format = mode.bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode got;
    if (!SDL_GetClosestDisplayMode(display, &want, &got)) return false;
    // SDL may answer with a larger mode: 640x480 asked of a display that starts at 800x600 gives
    // 800x600, which is refused here.
    if (got.w != mode.width || got.h != mode.height) return false;
    // A rate of 0 accepts whatever rate SDL picked.
    if (fullScreen && mode.refreshRate > 0 && got.refresh_rate != mode.refreshRate) return false;
    if (SDL_SetWindowDisplayMode(window, &got) != 0) return false;
    if (fullScreen) {
      // As for the window's own switch: SDL would put the pointer back
      // where it last read it in the window (also from the desktop's full
      // screen to the display mode's).
      readPointerBeforeModeChange(window);
      const bool set = SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
      // Runs before the result is looked at, so a failed switch passes through it too.
      readPointerPlace(window);
      if (!set) return false;
    }
    return true;
  }

  void restoreMode(int) override {
    // With no mode of its own, the window's full screen uses its size with the desktop's format
    // and rate.
    if (SDL_Window* window = programWindow()) SDL_SetWindowDisplayMode(window, nullptr);
  }
};

SdlDisplayBackend g_sdlDisplay;
DisplayBackend* g_currentDisplay = nullptr;

}  // namespace

DisplayBackend& displayBackend() { return g_currentDisplay ? *g_currentDisplay : g_sdlDisplay; }
void setDisplayBackend(DisplayBackend* backend) { g_currentDisplay = backend; }

void sortDisplayModes(std::vector<DisplayMode>* modes) {
  std::stable_sort(modes->begin(), modes->end(), [](const DisplayMode& a, const DisplayMode& b) {
    // Depth weighs most: 1920x1080 at 16 bits sorts before 640x480 at 32.
    return std::tie(a.bitsPerPixel, a.width, a.height, a.refreshRate) <
           std::tie(b.bitsPerPixel, b.width, b.height, b.refreshRate);
  });
}

}  // namespace platform
