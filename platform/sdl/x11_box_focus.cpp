#include "platform/sdl/x11_box_focus.h"

#include <X11/Xlib.h>  // types only: the functions come from the X11 call table
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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
  ::Window focusBefore = 0;  // who had the keyboard before the box came
  Atom clientState = None;   // WM_STATE, which a window manager sets on the windows it manages
  Atom managerSelection = None;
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

bool HasProperty(const X11Calls& x, Display* display, ::Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = x.XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                                         &items, &after, &data) == Success;
  if (data) x.XFree(data);
  return read && type != None;
}

// The window a manager took in (the one with WM_STATE) at most `depth`
// levels below `parent`, shown; 0 when there is none yet.
::Window ManagedWindowIn(const BoxWatch& w, ::Window parent, int depth) {
  const X11Calls& x = *w.x;
  ::Window root = 0, up = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (depth <= 0 || !x.XQueryTree(w.display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    if (HasProperty(x, w.display, children[i], w.clientState) && Viewable(x, w.display, children[i]))
      found = children[i];
  for (unsigned i = 0; i < count && found == 0; ++i) found = ManagedWindowIn(w, children[i], depth - 1);
  if (children) x.XFree(children);
  return found;
}

// The box's own window once it is shown: the new top-level window itself
// where no window manager runs; under a reparenting manager the new
// top-level window is the manager's frame, and the box is the window it
// took in, inside (a frame whose box is not shown yet is looked at again).
::Window BoxWindowOf(const BoxWatch& w, ::Window topLevel) {
  const X11Calls& x = *w.x;
  if (HasProperty(x, w.display, topLevel, w.clientState)) return topLevel;
  const bool managed = w.managerSelection != None && x.XGetSelectionOwner(w.display, w.managerSelection) != None;
  if (!managed) return topLevel;
  return ManagedWindowIn(w, topLevel, 3);
}

void WatchForTheBox(BoxWatch* w) {
  const X11Calls& x = *w->x;
  while (sem_wait(&w->wake) != 0) {}
  while (!w->stop.load()) {
    for (::Window window : ShownTopLevels(x, w->display))
      if (std::find(w->shownBefore.begin(), w->shownBefore.end(), window) == w->shownBefore.end()) {
        const ::Window box = BoxWindowOf(*w, window);
        if (box == 0) continue;
        x.XSetInputFocus(w->display, box, RevertToParent, CurrentTime);
        x.XSync(w->display, False);
        w->box = box;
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
  int revertTo = 0;
  x->XGetInputFocus(display, &w->focusBefore, &revertTo);
  w->clientState = x->XInternAtom(display, "WM_STATE", False);
  char selection[32];
  std::snprintf(selection, sizeof selection, "WM_S%d", x->XDefaultScreen(display));
  w->managerSelection = x->XInternAtom(display, selection, False);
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
    // window manager) gave it to another window since: the keyboard left
    // on the box, on nothing, or on a window nobody sees (a manager's own)
    // is untaken.
    ::Window now = 0;
    int revertTo = 0;
    x.XGetInputFocus(w->display, &now, &revertTo);
    const bool untaken = now == w->box || now == None || now == PointerRoot ||
                         now == x.XDefaultRootWindow(w->display) || !Viewable(x, w->display, now);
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
