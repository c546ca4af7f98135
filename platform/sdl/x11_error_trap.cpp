#include "platform/sdl/x11_error_trap.h"

#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sdl/x11_calls.h"

namespace platform {

namespace {

std::atomic<unsigned> g_trappedErrors{0};
std::string g_glWindowRefusal;
std::atomic<int> g_lastErrorCode{0}, g_lastRequest{0}, g_lastMinor{0};

// The traps alive, and the part present being watched: its connection, the
// serial of its first request and the errors counted for parts.
std::atomic<int> g_trapsAlive{0};
std::atomic<Display*> g_partDisplay{nullptr};
std::atomic<unsigned long> g_partFirstRequest{0};
std::atomic<unsigned> g_partErrors{0};

// The shared handler, set while anything holds it, and the one it replaced.
std::mutex g_handlerMutex;
int g_handlerHolders = 0;
std::atomic<XErrorHandler> g_previousHandler{nullptr};

int onXError(Display* display, XErrorEvent* event) {
  bool taken = false;
  if (g_trapsAlive.load() > 0) {
    g_lastErrorCode.store(event->error_code);
    g_lastRequest.store(event->request_code);
    g_lastMinor.store(event->minor_code);
    g_trappedErrors.fetch_add(1);
    taken = true;
  }
  if (display == g_partDisplay.load() && event->serial >= g_partFirstRequest.load()) {
    g_partErrors.fetch_add(1);
    taken = true;
  }
  if (taken) return 0;
  const XErrorHandler previous = g_previousHandler.load();
  return previous ? previous(display, event) : 0;
}

bool holdHandler() {
  const X11Calls* x = loadedX11Calls();
  if (!x) return false;
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  if (g_handlerHolders++ == 0) g_previousHandler.store(x->XSetErrorHandler(&onXError));
  return true;
}

void releaseHandler() {
  const X11Calls* x = loadedX11Calls();
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  if (--g_handlerHolders == 0 && x) x->XSetErrorHandler(g_previousHandler.exchange(nullptr));
}

// The X connection of an SDL window, or null.
Display* windowDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap() {
  if (!holdHandler()) return;
  startCount_ = g_trappedErrors.load();
  g_trapsAlive.fetch_add(1);
  active_ = true;
}

X11ErrorTrap::~X11ErrorTrap() {
  if (!active_) return;
  g_trapsAlive.fetch_sub(1);
  releaseHandler();
}

bool X11ErrorTrap::caught(SDL_Window* window, std::string* what) {
  if (!active_) return false;
  if (Display* display = windowDisplay(window))
    if (const X11Calls* x = loadedX11Calls()) x->XSync(display, False);
  if (g_trappedErrors.load() == startCount_) return false;
  if (what) {
    char text[128];
    std::snprintf(text, sizeof text, "X error %d (request %d.%d)", g_lastErrorCode.load(), g_lastRequest.load(),
                  g_lastMinor.load());
    *what = text;
  }
  return true;
}

X11PartPresentErrors::X11PartPresentErrors(SDL_Window* window) {
  Display* display = windowDisplay(window);
  if (!display || !holdHandler()) return;
  display_ = display;
  seen_ = g_partErrors.load();
  active_ = true;
}

X11PartPresentErrors::~X11PartPresentErrors() {
  if (!active_) return;
  Display* mine = static_cast<Display*>(display_);
  g_partDisplay.compare_exchange_strong(mine, nullptr);
  releaseHandler();
}

bool X11PartPresentErrors::begin() {
  if (!active_) return true;
  const X11Calls* x = loadedX11Calls();
  if (!x) return true;
  Display* display = static_cast<Display*>(display_);
  const unsigned now = g_partErrors.load();
  const bool quiet = g_partDisplay.load() != display || now == seen_;
  seen_ = now;
  g_partFirstRequest.store(x->XNextRequest(display));
  g_partDisplay.store(display);
  return quiet;
}

bool X11PartPresentErrors::failed() {
  if (!active_) return false;
  const unsigned now = g_partErrors.load();
  if (now == seen_) return false;
  seen_ = now;
  return true;
}

void matchUnmanagedWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const X11Calls* xlib = loadedX11Calls();
  if (!xlib) return;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  // A window manager holds the selection WM_S<screen> while it runs.
  char name[32];
  std::snprintf(name, sizeof name, "WM_S%d", xlib->XDefaultScreen(display));
  const Atom managerSelection = xlib->XInternAtom(display, name, False);
  if (managerSelection == None || xlib->XGetSelectionOwner(display, managerSelection) != None) return;
  xlib->XSync(display, False);
  XWindowAttributes now{};
  if (!xlib->XGetWindowAttributes(display, xwindow, &now)) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  if (now.x != x || now.y != y || now.width != w || now.height != h) {
    xlib->XMoveResizeWindow(display, xwindow, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    xlib->XFlush(display);
  }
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
  if (!xlib->XQueryPointer(display, xwindow, &rootReturn, &childReturn, &rootX, &rootY, &inX, &inY, &buttons)) return;
  const Uint32 flags = SDL_GetWindowFlags(window);
  if (!(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED)) return;
  if (inX < 0 || inY < 0 || inX >= w || inY >= h) return;
  // Where SDL has the pointer already (the window moved here by SDL
  // itself, before this look, moved under it just the same).
  int sdlX = 0, sdlY = 0;
  SDL_GetMouseState(&sdlX, &sdlY);
  if (SDL_GetMouseFocus() == window && sdlX == inX && sdlY == inY) return;
  SDL_WarpMouseInWindow(window, inX, inY);
  SDL_PumpEvents();
}

void readPointerBeforeModeChange(SDL_Window* window) {
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const X11Calls* xlib = loadedX11Calls();
  // A round trip: every event of a move the server made before it has
  // reached the connection.
  if (xlib && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    xlib->XSync(info.info.x11.display, False);
  SDL_PumpEvents();
}

void setGlWindowRefusal(const std::string& why) { g_glWindowRefusal = why; }
const std::string& glWindowRefusal() { return g_glWindowRefusal; }

}  // namespace platform
