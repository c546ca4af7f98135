/*
 * Reads back what the X server holds for the program window, so a test can compare real output
 * with expected dots. It asks SDL for the X11 handles, fetches the whole window as an image and
 * repacks it row by row.
 */
#include "tests/lib_graphics_gl3/window_reader.h"

// platform/window.h first: X11's macros (None ...) would meet its names.
// clang-format off
#include "platform/window.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace zorbe_test {

bool ReadProgramWindow(int* width, int* height, std::vector<uint32_t>* dots) {
  auto* window = static_cast<SDL_Window*>(platform::windowBackend().nativeHandle());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  // Waits until the server has handled the requests queued on this connection, so the size and the
  // dots read next reflect them.
  XSync(display, False);
  if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return false;
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  // The outputs are written only past this point, so a false return leaves the caller's values as
  // they were.
  if (!image) return false;
  *width = attributes.width;
  *height = attributes.height;
  dots->resize(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height));
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
      (*dots)[static_cast<size_t>(y) * attributes.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}

}  // namespace zorbe_test
