#include "platform/sdl/x11_window_picture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>  // types only: the functions come from the X11 call table
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "platform/sdl/x11_calls.h"
#include "platform/sdl/x11_error_trap.h"

namespace platform {

namespace {

// Dots per strip sent to the server (256 KB of 32-bit dots).
constexpr int kStripDots = 64 * 1024;

}  // namespace

bool x11ShowWithPicture(SDL_Window* window, const uint32_t* xrgb, int width, int height) {
  if (!window || !xrgb || width <= 0 || height <= 0) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const X11Calls* x = loadedX11Calls();
  if (!x) return false;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  XWindowAttributes now{};
  if (!x->XGetWindowAttributes(display, xwindow, &now) || now.map_state != IsUnmapped) return false;
  if (now.width != width || now.height != height || !now.visual) return false;
  const Visual& visual = *now.visual;
  // Dots go to the window as SDL's own present puts them: on a DirectColor
  // visual (Xvfb's default at depth 24) through the same colour map.
  if ((visual.c_class != TrueColor && visual.c_class != DirectColor) || visual.red_mask != 0xFF0000 ||
      visual.green_mask != 0xFF00 || visual.blue_mask != 0xFF || (now.depth != 24 && now.depth != 32))
    return false;
  // The picture goes to the server in strips of rows, each copied with its
  // fourth byte set (a window with an alpha channel, a depth-32 visual, is
  // opaque): a strip's copy, not a second copy of the whole window's dots.
  const int stripRows = std::max(1, std::min(height, kStripDots / width));
  std::vector<uint32_t> strip(static_cast<size_t>(width) * static_cast<size_t>(stripRows));
  X11ErrorTrap trap;
  XImage* image = x->XCreateImage(display, now.visual, static_cast<unsigned>(now.depth), ZPixmap, 0,
                                  reinterpret_cast<char*>(strip.data()), static_cast<unsigned>(width),
                                  static_cast<unsigned>(stripRows), 32, width * 4);
  if (!image) return false;
  // The dots are in this machine's order; the library turns them into the
  // server's.
  const uint32_t one = 1;
  image->byte_order = *reinterpret_cast<const uint8_t*>(&one) == 1 ? LSBFirst : MSBFirst;
  bool made = image->bits_per_pixel == 32;
  if (made) {
    const Pixmap pixmap = x->XCreatePixmap(display, xwindow, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), static_cast<unsigned>(now.depth));
    const GC gc = x->XCreateGC(display, pixmap, 0, nullptr);
    for (int top = 0; top < height; top += stripRows) {
      const int rows = std::min(stripRows, height - top);
      const uint32_t* from = xrgb + static_cast<size_t>(width) * static_cast<size_t>(top);
      const size_t count = static_cast<size_t>(width) * static_cast<size_t>(rows);
      for (size_t i = 0; i < count; ++i) strip[i] = from[i] | 0xFF000000u;
      x->XPutImage(display, pixmap, gc, image, 0, 0, 0, top, static_cast<unsigned>(width), static_cast<unsigned>(rows));
    }
    x->XFreeGC(display, gc);
    // The window holds the pixmap while it is its background.
    x->XSetWindowBackgroundPixmap(display, xwindow, pixmap);
    x->XFreePixmap(display, pixmap);
  }
  image->data = nullptr;  // the strip is ours
  XDestroyImage(image);
  if (made && trap.caught(window)) {
    x->XSetWindowBackgroundPixmap(display, xwindow, None);
    trap.caught(window);  // the answer to that
    made = false;
  }
  if (!made) return false;
  // SDL maps the window and waits until it is mapped (its background
  // painted); from then on its background is none again.
  SDL_ShowWindow(window);
  x->XSetWindowBackgroundPixmap(display, xwindow, None);
  x->XFlush(display);
  return true;
}

}  // namespace platform
