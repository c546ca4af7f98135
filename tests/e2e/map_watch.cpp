/*
 * Loads Xlib by hand and plays the window manager on one connection. Opening resolves the
 * functions, paints the root and claims the redirect; serving then answers configure requests as
 * asked until the first map request, whose window is mapped and copied into the public dots.
 * Serving needs a successful open before it, and returns false once the connection is closed. The
 * function table must outlive the connection, since closing goes through it too.
 */
#include "tests/e2e/map_watch.h"

#include <X11/Xlib.h>  // types only: the functions come from the library loaded at run time
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <set>

namespace e2e {

struct MapWatch::Library {
  void* handle = nullptr;
  Display* (*open)(const char*) = nullptr;
  int (*close)(Display*) = nullptr;
  ::Window (*root)(Display*) = nullptr;
  int (*selectInput)(Display*, ::Window, long) = nullptr;
  int (*setBackground)(Display*, ::Window, unsigned long) = nullptr;
  int (*clear)(Display*, ::Window) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  int (*pending)(Display*) = nullptr;
  int (*nextEvent)(Display*, XEvent*) = nullptr;
  int (*connection)(Display*) = nullptr;
  int (*grab)(Display*) = nullptr;
  int (*ungrab)(Display*) = nullptr;
  int (*map)(Display*, ::Window) = nullptr;
  int (*configure)(Display*, ::Window, unsigned, XWindowChanges*) = nullptr;
  Status (*attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
  XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;

  // F is deduced from the field's own type, so the looked-up symbol is cast to the signature
  // declared there. Nothing checks that signature against the library.
  template <typename F>
  bool Find(F*& fn, const char* name) {
    fn = reinterpret_cast<F*>(dlsym(handle, name));
    return fn != nullptr;
  }
  // Stops at the first name not found, leaving later pointers null; the destructor still releases
  // the handle.
  bool Load() {
    handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    return handle && Find(open, "XOpenDisplay") && Find(close, "XCloseDisplay") && Find(root, "XDefaultRootWindow") &&
           Find(selectInput, "XSelectInput") && Find(setBackground, "XSetWindowBackground") &&
           Find(clear, "XClearWindow") && Find(sync, "XSync") && Find(pending, "XPending") &&
           Find(nextEvent, "XNextEvent") && Find(connection, "XConnectionNumber") && Find(grab, "XGrabServer") &&
           Find(ungrab, "XUngrabServer") && Find(map, "XMapWindow") && Find(configure, "XConfigureWindow") &&
           Find(attributes, "XGetWindowAttributes") && Find(getImage, "XGetImage") &&
           Find(setErrorHandler, "XSetErrorHandler");
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
};

namespace {

// A plain global, because an Xlib error handler is given no pointer of the caller's.
bool g_refused = false;  // the redirect was refused: another manager runs
int NoteError(Display*, XErrorEvent*) {
  g_refused = true;
  return 0;
}

}  // namespace

MapWatch::MapWatch() : x_(new Library) {}
// Close calls through x_, so it has to come before the delete that unloads the library.
MapWatch::~MapWatch() {
  Close();
  delete x_;
}

bool MapWatch::Open(const std::string& display, uint32_t rootRgb) {
  if (!x_->Load()) return false;
  Display* d = x_->open(display.c_str());
  if (!d) return false;
  display_ = d;
  const ::Window root = x_->root(d);
  x_->setBackground(d, root, rootRgb);
  // A new background alone repaints nothing; the clear makes it visible.
  x_->clear(d, root);
  g_refused = false;
  const XErrorHandler previous = x_->setErrorHandler(&NoteError);
  x_->selectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  // Only one client may select the redirect, and a refusal arrives asynchronously. The sync brings
  // it in while NoteError is still installed.
  x_->sync(d, False);
  x_->setErrorHandler(previous);
  return !g_refused;
}

bool MapWatch::ServeUntilMapped(const std::function<bool()>& giveUp) {
  auto* d = static_cast<Display*>(display_);
  if (!d) return false;
  for (;;) {
    while (x_->pending(d) > 0) {
      XEvent e;
      x_->nextEvent(d, &e);
      if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& c = e.xconfigurerequest;
        // Carries all the fields, but value_mask decides which of them the server applies.
        XWindowChanges changes{c.x, c.y, c.width, c.height, c.border_width, c.above, c.detail};
        x_->configure(d, c.window, static_cast<unsigned>(c.value_mask), &changes);
        x_->sync(d, False);
      } else if (e.type == MapRequest) {
        const ::Window w = e.xmaprequest.window;
        // Nobody else's request is carried out from the map to the read.
        x_->grab(d);
        x_->map(d, w);
        XWindowAttributes a{};
        XImage* image = nullptr;
        if (x_->attributes(d, w, &a) && a.width > 0 && a.height > 0)
          image = x_->getImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                               ZPixmap);
        x_->ungrab(d);
        // Sends the ungrab at once; left in the output buffer, it would keep other clients
        // waiting.
        x_->sync(d, False);
        if (!image) return false;
        width = image->width;
        height = image->height;
        dots.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            dots[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
        // This and XGetPixel are macros that call through the image itself, so neither is looked
        // up in Load.
        XDestroyImage(image);
        return true;
      }
    }
    // Asked only once the queue is drained, then again at least about every 50 ms while nothing
    // arrives.
    if (giveUp()) return false;
    pollfd pfd{x_->connection(d), POLLIN, 0};
    poll(&pfd, 1, 50);
  }
}

void MapWatch::Close() {
  // Without a connection no library pointer is touched, so this also works after a failed load or
  // a second call.
  if (display_) x_->close(static_cast<Display*>(display_));
  display_ = nullptr;
}

int MapWatch::Colours() const {
  std::set<uint32_t> seen(dots.begin(), dots.end());
  return static_cast<int>(seen.size());
}

}  // namespace e2e
