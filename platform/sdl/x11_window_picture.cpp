#include "platform/sdl/x11_window_picture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>  // types only: the functions come from the X11 call table
#include <X11/Xutil.h>

#include <vector>

#include "platform/sdl/x11_calls.h"
#include "platform/sdl/x11_error_trap.h"

namespace platform {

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
  // A window with an alpha channel (a depth-32 visual) is opaque.
  std::vector<uint32_t> dots(xrgb, xrgb + static_cast<size_t>(width) * static_cast<size_t>(height));
  for (uint32_t& d : dots) d |= 0xFF000000u;
  X11ErrorTrap trap;
  XImage* image = x->XCreateImage(display, now.visual, static_cast<unsigned>(now.depth), ZPixmap, 0,
                                  reinterpret_cast<char*>(dots.data()), static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 32, width * 4);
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
    x->XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    x->XFreeGC(display, gc);
    // The window holds the pixmap while it is its background.
    x->XSetWindowBackgroundPixmap(display, xwindow, pixmap);
    x->XFreePixmap(display, pixmap);
  }
  image->data = nullptr;  // the dots are ours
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
