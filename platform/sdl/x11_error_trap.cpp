#include "platform/sdl/x11_error_trap.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>  // types only: the functions come from the library SDL loaded
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

using SetErrorHandlerFn = XErrorHandler (*)(XErrorHandler);
using SyncFn = int (*)(Display*, Bool);

std::atomic<unsigned> g_trappedErrors{0};
std::string g_glWindowRefusal;
std::atomic<int> g_lastErrorCode{0}, g_lastRequest{0}, g_lastMinor{0};

int countTrappedError(Display*, XErrorEvent* event) {
  g_lastErrorCode.store(event->error_code);
  g_lastRequest.store(event->request_code);
  g_lastMinor.store(event->minor_code);
  g_trappedErrors.fetch_add(1);
  return 0;
}

}  // namespace

void* loadedXlibFunction(const char* name) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return nullptr;
  void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return nullptr;
  void* fn = ::dlsym(lib, name);
  ::dlclose(lib);  // SDL holds it
  return fn;
}

X11ErrorTrap::X11ErrorTrap() {
  const auto set = reinterpret_cast<SetErrorHandlerFn>(loadedXlibFunction("XSetErrorHandler"));
  if (!set) return;
  startCount_ = g_trappedErrors.load();
  previous_ = reinterpret_cast<void*>(set(&countTrappedError));
  active_ = true;
}

X11ErrorTrap::~X11ErrorTrap() {
  if (!active_) return;
  const auto set = reinterpret_cast<SetErrorHandlerFn>(loadedXlibFunction("XSetErrorHandler"));
  if (set) set(reinterpret_cast<XErrorHandler>(previous_));
}

bool X11ErrorTrap::caught(SDL_Window* window, std::string* what) {
  if (!active_) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    if (const auto sync = reinterpret_cast<SyncFn>(loadedXlibFunction("XSync"))) sync(info.info.x11.display, False);
  if (g_trappedErrors.load() == startCount_) return false;
  if (what) {
    char text[128];
    std::snprintf(text, sizeof text, "X error %d (request %d.%d)", g_lastErrorCode.load(), g_lastRequest.load(),
                  g_lastMinor.load());
    *what = text;
  }
  return true;
}

void matchUnmanagedWindow(SDL_Window* window) {
  using InternAtomFn = Atom (*)(Display*, const char*, Bool);
  using GetSelectionOwnerFn = ::Window (*)(Display*, Atom);
  using DefaultScreenFn = int (*)(Display*);
  using GetWindowAttributesFn = Status (*)(Display*, ::Window, XWindowAttributes*);
  using MoveResizeWindowFn = int (*)(Display*, ::Window, int, int, unsigned, unsigned);
  using FlushFn = int (*)(Display*);
  using QueryPointerFn = Bool (*)(Display*, ::Window, ::Window*, ::Window*, int*, int*, int*, int*, unsigned*);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const auto internAtom = reinterpret_cast<InternAtomFn>(loadedXlibFunction("XInternAtom"));
  const auto selectionOwner = reinterpret_cast<GetSelectionOwnerFn>(loadedXlibFunction("XGetSelectionOwner"));
  const auto defaultScreen = reinterpret_cast<DefaultScreenFn>(loadedXlibFunction("XDefaultScreen"));
  const auto attributes = reinterpret_cast<GetWindowAttributesFn>(loadedXlibFunction("XGetWindowAttributes"));
  const auto moveResize = reinterpret_cast<MoveResizeWindowFn>(loadedXlibFunction("XMoveResizeWindow"));
  const auto sync = reinterpret_cast<SyncFn>(loadedXlibFunction("XSync"));
  const auto flush = reinterpret_cast<FlushFn>(loadedXlibFunction("XFlush"));
  const auto queryPointer = reinterpret_cast<QueryPointerFn>(loadedXlibFunction("XQueryPointer"));
  if (!internAtom || !selectionOwner || !defaultScreen || !attributes || !moveResize || !sync || !flush ||
      !queryPointer)
    return;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  // A window manager holds the selection WM_S<screen> while it runs.
  char name[32];
  std::snprintf(name, sizeof name, "WM_S%d", defaultScreen(display));
  const Atom managerSelection = internAtom(display, name, False);
  if (managerSelection == None || selectionOwner(display, managerSelection) != None) return;
  sync(display, False);
  XWindowAttributes now{};
  if (!attributes(display, xwindow, &now)) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  if (now.x == x && now.y == y && now.width == w && now.height == h) return;
  moveResize(display, xwindow, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  flush(display);
  // The window moved under a pointer that stayed put: X reports no motion
  // for that, and SDL would go on taking the pointer to be where it was
  // in the window before (and its next full-screen change puts the
  // pointer back there, a jump the player sees). The pointer is told to
  // SDL where it now is in the window: a warp to the very spot moves
  // nothing and brings a motion event after those of the old place, which
  // SDL reads at once, before anything asks it where the pointer is.
  ::Window rootReturn = 0, childReturn = 0;
  int rootX = 0, rootY = 0, inX = 0, inY = 0;
  unsigned buttons = 0;
  if (!queryPointer(display, xwindow, &rootReturn, &childReturn, &rootX, &rootY, &inX, &inY, &buttons)) return;
  const Uint32 flags = SDL_GetWindowFlags(window);
  if (!(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED)) return;
  if (inX < 0 || inY < 0 || inX >= w || inY >= h) return;
  SDL_WarpMouseInWindow(window, inX, inY);
  SDL_PumpEvents();
}

void setGlWindowRefusal(const std::string& why) { g_glWindowRefusal = why; }
const std::string& glWindowRefusal() { return g_glWindowRefusal; }

}  // namespace platform
