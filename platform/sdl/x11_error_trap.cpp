#include "platform/sdl/x11_error_trap.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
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

namespace {

// The program's window on X, or false.
bool X11WindowOf(SDL_Window* window, Display** display, ::Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

// Tells SDL where the pointer is, at the place the server has it now, read
// after every event the server sent before it: SDL takes the place from it
// (a motion event for the program) and, for `enter` with the pointer
// inside, takes the window for the one under the pointer, else for none
// (the pointer crossed out of it). Nothing is warped: the pointer stays
// where it is. The event goes to the front of the connection's queue, so
// the events read first are those of before the server's answer (looked at
// again while events came in with the answer), and later ones follow it.
void CrossAtPointer(const X11Calls& xlib, SDL_Window* window, Display* display, ::Window xwindow, bool enter) {
  ::Window rootReturn = 0, childReturn = 0;
  int rootX = 0, rootY = 0, inX = 0, inY = 0;
  unsigned buttons = 0;
  bool read = false;
  for (int attempt = 0; attempt < 4 && !read; ++attempt) {
    xlib.XSync(display, False);
    SDL_PumpEvents();
    if (!xlib.XQueryPointer(display, xwindow, &rootReturn, &childReturn, &rootX, &rootY, &inX, &inY, &buttons)) return;
    read = xlib.XEventsQueued(display, QueuedAlready) == 0;
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const Uint32 flags = SDL_GetWindowFlags(window);
  const bool inside =
      inX >= 0 && inY >= 0 && inX < w && inY < h && (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED);
  // Inside, a motion there (SDL takes the window for the one under the
  // pointer with it); a crossing carries the place but SDL counts no
  // motion for it. Outside, or leaving, a crossing out.
  XEvent told{};
  if (enter && inside) {
    told.xmotion.type = MotionNotify;
    told.xmotion.display = display;
    told.xmotion.window = xwindow;
    told.xmotion.root = rootReturn;
    told.xmotion.x = inX;
    told.xmotion.y = inY;
    told.xmotion.x_root = rootX;
    told.xmotion.y_root = rootY;
    told.xmotion.state = buttons;
    told.xmotion.is_hint = NotifyNormal;
    told.xmotion.same_screen = True;
  } else {
    told.xcrossing.type = LeaveNotify;
    told.xcrossing.display = display;
    told.xcrossing.window = xwindow;
    told.xcrossing.root = rootReturn;
    told.xcrossing.x = inX;
    told.xcrossing.y = inY;
    told.xcrossing.x_root = rootX;
    told.xcrossing.y_root = rootY;
    told.xcrossing.mode = NotifyNormal;
    told.xcrossing.detail = NotifyAncestor;
    told.xcrossing.same_screen = True;
    told.xcrossing.state = buttons;
  }
  xlib.XPutBackEvent(display, &told);
  SDL_PumpEvents();
}

}  // namespace

void matchUnmanagedWindow(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (!X11WindowOf(window, &display, &xwindow)) return;
  const X11Calls* xlib = loadedX11Calls();
  if (!xlib) return;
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
  // for that, and SDL would go on taking the pointer to be where it was in
  // the window before.
  readPointerPlace(window);
}

namespace {

// The four numbers of the window's _NET_FRAME_EXTENTS, when it has them.
bool ReadFrameExtents(const X11Calls& xlib, Display* display, ::Window xwindow, Atom extents, long out[4]) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = xlib.XGetWindowProperty(display, xwindow, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                                            &after, &data) == Success &&
                    data && format == 32 && items == 4;
  if (read)
    for (int i = 0; i < 4; ++i) out[i] = reinterpret_cast<const long*>(data)[i];
  if (data) xlib.XFree(data);
  return read;
}

}  // namespace

namespace {

// The window on X under a window manager, and the frame-extents atom.
bool ManagedX11Window(SDL_Window* window, const X11Calls** xlib, Display** display, ::Window* xwindow, Atom* extents) {
  *xlib = loadedX11Calls();
  if (!*xlib || !X11WindowOf(window, display, xwindow)) return false;
  char name[32];
  std::snprintf(name, sizeof name, "WM_S%d", (*xlib)->XDefaultScreen(*display));
  const Atom managerSelection = (*xlib)->XInternAtom(*display, name, False);
  if (managerSelection == None || (*xlib)->XGetSelectionOwner(*display, managerSelection) == None) return false;
  *extents = (*xlib)->XInternAtom(*display, "_NET_FRAME_EXTENTS", False);
  return true;
}

}  // namespace

bool x11FrameExtents(SDL_Window* window, int* left, int* top, int* right, int* bottom) {
  const X11Calls* xlib = nullptr;
  Display* display = nullptr;
  ::Window xwindow = 0;
  Atom extents = None;
  if (!ManagedX11Window(window, &xlib, &display, &xwindow, &extents)) return false;
  long e[4] = {};
  bool read = ReadFrameExtents(*xlib, display, xwindow, extents, e);
  if (!read) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xwindow;
    request.xclient.message_type = xlib->XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    xlib->XSendEvent(display, xlib->XDefaultRootWindow(display), False,
                     SubstructureRedirectMask | SubstructureNotifyMask, &request);
    const Uint64 until = SDL_GetTicks64() + 250;
    while (!(read = ReadFrameExtents(*xlib, display, xwindow, extents, e)) && SDL_GetTicks64() < until) SDL_Delay(5);
  }
  if (!read) return false;
  *left = static_cast<int>(e[0]);
  *right = static_cast<int>(e[1]);
  *top = static_cast<int>(e[2]);
  *bottom = static_cast<int>(e[3]);
  return true;
}

bool X11FrameWatch::begin(SDL_Window* window) {
  const X11Calls* xlib = nullptr;
  Display* display = nullptr;
  ::Window xwindow = 0;
  Atom extents = None;
  const Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
  watching_ = (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) &&
              ManagedX11Window(window, &xlib, &display, &xwindow, &extents) &&
              ReadFrameExtents(*xlib, display, xwindow, extents, before_);
  window_ = window;
  return watching_;
}

void X11FrameWatch::awaitChange() {
  const X11Calls* xlib = nullptr;
  Display* display = nullptr;
  ::Window xwindow = 0;
  Atom extents = None;
  if (!watching_ || !ManagedX11Window(window_, &xlib, &display, &xwindow, &extents)) return;
  watching_ = false;
  const Uint64 until = SDL_GetTicks64() + 250;
  for (;;) {
    xlib->XSync(display, False);
    long now[4] = {};
    if (!ReadFrameExtents(*xlib, display, xwindow, extents, now) ||
        !std::equal(std::begin(now), std::end(now), std::begin(before_)) || SDL_GetTicks64() >= until)
      break;
    SDL_Delay(5);
  }
  // SDL places the window by the frame it last read (the change's event).
  SDL_PumpEvents();
}

void readPointerPlace(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  const X11Calls* xlib = loadedX11Calls();
  if (xlib && X11WindowOf(window, &display, &xwindow)) CrossAtPointer(*xlib, window, display, xwindow, true);
}

void readPointerBeforeModeChange(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  const X11Calls* xlib = loadedX11Calls();
  if (xlib && X11WindowOf(window, &display, &xwindow)) {
    // SDL puts the pointer back only when it takes the window for the one
    // under the pointer. A move the server sent after its answer is read
    // with the crossing and gives SDL the window again, with the pointer's
    // place in it as the window lies before the switch (the player moved
    // while the switch began): told again until SDL has the pointer in no
    // window. From there nothing reads the display's events until SDL's
    // switch is done.
    for (int attempt = 0; attempt < 8; ++attempt) {
      CrossAtPointer(*xlib, window, display, xwindow, false);
      if (SDL_GetMouseFocus() != window) return;
    }
    return;
  }
  SDL_PumpEvents();
}

void setGlWindowRefusal(const std::string& why) { g_glWindowRefusal = why; }
const std::string& glWindowRefusal() { return g_glWindowRefusal; }

}  // namespace platform
