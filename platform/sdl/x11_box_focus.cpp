#include "platform/sdl/x11_box_focus.h"

#include <X11/Xlib.h>  // types only: the functions come from the X11 call table
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sdl/x11_calls.h"

namespace platform {

namespace {

// The watch of the one box a box's process shows.
struct BoxWatch {
  const X11Calls* x = nullptr;
  Display* display = nullptr;
  std::vector<::Window> shownBefore;
  sem_t wake{};
  std::atomic<bool> stop{false};
  std::thread thread;
  ::Window box = 0;
  ::Window focusBefore = 0;  // who had the keyboard when the box took it
};

std::atomic<BoxWatch*> g_watch{nullptr};

// Errors of windows gone between two questions are no one's business here.
int IgnoreBoxWatchError(Display*, XErrorEvent*) { return 0; }

bool Viewable(const X11Calls& x, Display* display, ::Window window) {
  XWindowAttributes a{};
  return x.XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable && !a.override_redirect;
}

std::vector<::Window> ShownTopLevels(const X11Calls& x, Display* display) {
  std::vector<::Window> shown;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!x.XQueryTree(display, x.XDefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i)
    if (Viewable(x, display, children[i])) shown.push_back(children[i]);
  if (children) x.XFree(children);
  return shown;
}

void WatchForTheBox(BoxWatch* w) {
  const X11Calls& x = *w->x;
  while (sem_wait(&w->wake) != 0) {}
  while (!w->stop.load()) {
    for (::Window window : ShownTopLevels(x, w->display))
      if (std::find(w->shownBefore.begin(), w->shownBefore.end(), window) == w->shownBefore.end()) {
        int revertTo = 0;
        x.XGetInputFocus(w->display, &w->focusBefore, &revertTo);
        x.XSetInputFocus(w->display, window, RevertToParent, CurrentTime);
        x.XSync(w->display, False);
        w->box = window;
        break;
      }
    if (w->box != 0) break;
    // Looked at again every 20 ms until the box is shown or answered.
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 20 * 1000 * 1000;
    if (until.tv_nsec >= 1000 * 1000 * 1000) {
      until.tv_nsec -= 1000 * 1000 * 1000;
      ++until.tv_sec;
    }
    sem_timedwait(&w->wake, &until);
  }
}

}  // namespace

BoxKeyboardFocus::BoxKeyboardFocus(const char* videoDriver) {
  if (videoDriver && std::strcmp(videoDriver, "x11") != 0) return;
  const X11Calls* x = systemX11Calls();
  if (!x) return;
  Display* display = x->XOpenDisplay(nullptr);
  if (!display) return;
  auto* w = new BoxWatch;
  w->x = x;
  w->display = display;
  x->XSetErrorHandler(IgnoreBoxWatchError);
  w->shownBefore = ShownTopLevels(*x, display);
  if (sem_init(&w->wake, 0, 0) != 0) {
    x->XCloseDisplay(display);
    delete w;
    return;
  }
  g_watch.store(w);
  w->thread = std::thread(WatchForTheBox, w);
}

BoxKeyboardFocus::~BoxKeyboardFocus() {
  BoxWatch* w = g_watch.exchange(nullptr);
  if (!w) return;
  w->stop.store(true);
  sem_post(&w->wake);
  sem_post(&w->wake);
  w->thread.join();
  const X11Calls& x = *w->x;
  if (w->box != 0 && w->focusBefore != None && w->focusBefore != PointerRoot) {
    // Back to the window that had the keyboard, unless someone else (a
    // window manager) gave it away since.
    ::Window now = 0;
    int revertTo = 0;
    x.XGetInputFocus(w->display, &now, &revertTo);
    const bool untaken = now == w->box || now == None || now == PointerRoot || now == x.XDefaultRootWindow(w->display);
    if (untaken && Viewable(x, w->display, w->focusBefore))
      x.XSetInputFocus(w->display, w->focusBefore, RevertToParent, CurrentTime);
    x.XSync(w->display, False);
  }
  x.XCloseDisplay(w->display);
  sem_destroy(&w->wake);
  delete w;
}

void BoxKeyboardFocus::Forked() {
  BoxWatch* w = g_watch.load();
  if (w) sem_post(&w->wake);
}

}  // namespace platform
