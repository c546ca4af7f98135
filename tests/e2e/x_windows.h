// What the end-to-end tests ask of the X server besides input and
// screenshots: top-level windows found by the start of their title (the
// program's own, a message box it put up; under a reparenting window
// manager, inside the manager's frames), the keyboard's focus given to one
// (as a window manager gives it to the window it raises) and read, a
// window's place and size on the display, the frame a manager put around it
// and the manager's work area, the pointer's place, and the pointer's
// picture as the server shows it (whether the program hid the system's
// pointer). The functions come from the client libraries the harness loaded
// (libX11) and from libXfixes, loaded here.
#pragma once
#include <dlfcn.h>

#include <string>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

class XWindows {
 public:
  explicit XWindows(SampleRun& run) : run_(run) {
    void* x11 = run.x.x11;
    root_ = reinterpret_cast<RootFn>(dlsym(x11, "XDefaultRootWindow"));
    queryTree_ = reinterpret_cast<QueryTreeFn>(dlsym(x11, "XQueryTree"));
    fetchName_ = reinterpret_cast<FetchNameFn>(dlsym(x11, "XFetchName"));
    free_ = reinterpret_cast<FreeFn>(dlsym(x11, "XFree"));
    focus_ = reinterpret_cast<FocusFn>(dlsym(x11, "XSetInputFocus"));
    getFocus_ = reinterpret_cast<GetFocusFn>(dlsym(x11, "XGetInputFocus"));
    errorHandler_ = reinterpret_cast<ErrorHandlerFn>(dlsym(x11, "XSetErrorHandler"));
    attributes_ = reinterpret_cast<AttributesFn>(dlsym(x11, "XGetWindowAttributes"));
    translate_ = reinterpret_cast<TranslateFn>(dlsym(x11, "XTranslateCoordinates"));
    queryPointer_ = reinterpret_cast<QueryPointerFn>(dlsym(x11, "XQueryPointer"));
    intern_ = reinterpret_cast<InternFn>(dlsym(x11, "XInternAtom"));
    getProperty_ = reinterpret_cast<GetPropertyFn>(dlsym(x11, "XGetWindowProperty"));
    fixes_ = dlopen("libXfixes.so.3", RTLD_NOW);
    if (fixes_) {
      queryFixes_ = reinterpret_cast<QueryExtensionFn>(dlsym(fixes_, "XFixesQueryExtension"));
      fixesVersion_ = reinterpret_cast<QueryVersionFn>(dlsym(fixes_, "XFixesQueryVersion"));
      cursorImage_ = reinterpret_cast<CursorImageFn>(dlsym(fixes_, "XFixesGetCursorImage"));
    }
    // A window listed by the server can be gone by the time it is asked
    // about (the program opens and closes windows of its own while it
    // starts). Xlib's own handler ends the whole test process on such an
    // error; here it only makes that one question fail.
    if (errorHandler_) errorHandler_([](void*, void*) { return 0; });
  }
  ~XWindows() {
    if (fixes_) dlclose(fixes_);
  }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  // The first top-level window whose title begins with `prefix` (0: none).
  // Under a reparenting window manager the top-level windows are its
  // frames: the program's own window is looked for inside them.
  unsigned long Find(const std::string& prefix) {
    if (!root_) return 0;
    return FindIn(root_(run_.x.dpy), prefix, 3);
  }
  // The program's window whose title begins with `prefix`, once it is shown
  // (0: not within the program's patience).
  unsigned long FindShown(const std::string& prefix) {
    unsigned long window = 0;
    run_.WaitUntil([&] { return Viewable(window = Find(prefix)); });
    return Viewable(window) ? window : 0;
  }
  // The window is shown (mapped, and its parents too).
  bool Viewable(unsigned long window) {
    Attributes a{};
    // IsViewable: 2.
    return window != 0 && attributes_ && attributes_(run_.x.dpy, window, &a) && a.mapState == 2;
  }
  // A shown top-level window other than `besides` (0: none): a box the
  // program put up has no title of the game's. Under a window manager, the
  // window it took in (the one with WM_STATE) inside a shown frame.
  unsigned long FindViewableOther(unsigned long besides) {
    if (!root_ || !queryTree_ || !free_ || !attributes_) return 0;
    void* dpy = run_.x.dpy;
    unsigned long rootOut = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!queryTree_(dpy, root_(dpy), &rootOut, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      // The manager's own windows (out of sight) pass it by.
      Attributes a{};
      if (!attributes_(dpy, children[i], &a) || a.mapState != 2 || a.overrideRedirect) continue;
      const unsigned long client = ManagedIn(children[i], 3);
      const unsigned long window = client != 0 ? client : children[i];
      if (window != besides && Viewable(window)) found = window;
    }
    if (children) free_(children);
    return found;
  }

  // Where a window is on the display (its inside, without a manager's
  // frame) and how large; false when it cannot be asked.
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };
  bool Geometry(unsigned long window, Place* out) {
    Attributes a{};
    if (window == 0 || !attributes_ || !translate_ || !root_ || !attributes_(run_.x.dpy, window, &a)) return false;
    unsigned long child = 0;
    if (!translate_(run_.x.dpy, window, root_(run_.x.dpy), 0, 0, &out->x, &out->y, &child)) return false;
    out->width = a.width;
    out->height = a.height;
    return true;
  }
  // The frame a window manager put around the window, as it says
  // (_NET_FRAME_EXTENTS: left, right, top, bottom); false when it says
  // nothing.
  bool FrameExtents(unsigned long window, long extents[4]) {
    return Cardinals(window, "_NET_FRAME_EXTENTS", extents, 4);
  }
  // The window manager's work area (_NET_WORKAREA of the first desktop);
  // false without a manager.
  bool WorkArea(Place* out) {
    long area[4] = {};
    if (!root_ || !Cardinals(root_(run_.x.dpy), "_NET_WORKAREA", area, 4)) return false;
    *out = Place{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3])};
    return true;
  }
  // Where the pointer is on the display, as the server has it.
  bool Pointer(int* x, int* y) {
    if (!root_ || !queryPointer_) return false;
    unsigned long rootOut = 0, child = 0;
    int inX = 0, inY = 0;
    unsigned buttons = 0;
    return queryPointer_(run_.x.dpy, root_(run_.x.dpy), &rootOut, &child, x, y, &inX, &inY, &buttons) != 0;
  }

  // The keyboard's focus to `window` (RevertToParent 2, CurrentTime 0); a
  // window not shown yet refuses it, which ends no test.
  void Focus(unsigned long window) {
    if (!focus_ || window == 0) return;
    focus_(run_.x.dpy, window, 2, 0);
    run_.x.sync(run_.x.dpy, 0);
  }

  // The window that has the keyboard's focus (0: none, or the server
  // cannot be asked).
  unsigned long FocusWindow() {
    if (!getFocus_) return 0;
    unsigned long window = 0;
    int revertTo = 0;
    getFocus_(run_.x.dpy, &window, &revertTo);
    return window;
  }

  // The pointer's picture as the server shows it has no dot that is not
  // fully transparent (the program hid the system's pointer). False also
  // when the server cannot be asked (see CanReadPointer).
  bool PointerBlank() {
    if (!CanReadPointer()) return false;
    Image* image = cursorImage_(run_.x.dpy);
    if (!image) return false;
    bool blank = true;
    for (long i = 0; i < static_cast<long>(image->width) * image->height && blank; ++i)
      blank = (image->pixels[i] >> 24 & 0xFF) == 0;
    free_(image);
    return blank;
  }
  bool CanReadPointer() {
    if (!fixes_ || !queryFixes_ || !fixesVersion_ || !cursorImage_ || !free_) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!queryFixes_(run_.x.dpy, &event, &error)) return false;
    return fixesVersion_(run_.x.dpy, &major, &minor) && major >= 1;
  }

 private:
  // A window at most `depth` levels below `parent` whose title begins with
  // `prefix` (any title for ""), looked for breadth first.
  unsigned long FindIn(unsigned long parent, const std::string& prefix, int depth) {
    if (!queryTree_ || !fetchName_ || !free_ || depth <= 0) return 0;
    void* dpy = run_.x.dpy;
    unsigned long rootOut = 0, up = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!queryTree_(dpy, parent, &rootOut, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      if (fetchName_(dpy, children[i], &name) && name) {
        if (std::string(name).rfind(prefix, 0) == 0) found = children[i];
        free_(name);
      }
    }
    for (unsigned i = 0; i < count && found == 0; ++i) found = FindIn(children[i], prefix, depth - 1);
    if (children) free_(children);
    return found;
  }
  // The window at most `depth` levels from `window` (itself included) that
  // a window manager took in: it holds WM_STATE. 0 for none.
  unsigned long ManagedIn(unsigned long window, int depth) {
    if (!intern_ || !getProperty_ || !queryTree_ || !free_ || depth < 0) return 0;
    void* dpy = run_.x.dpy;
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const bool managed = getProperty_(dpy, window, intern_(dpy, "WM_STATE", 0), 0, 0, 0, 0, &type, &format, &items,
                                      &after, &data) == 0 &&
                         type != 0;
    if (data) free_(data);
    if (managed) return window;
    unsigned long rootOut = 0, up = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (depth == 0 || !queryTree_(dpy, window, &rootOut, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = ManagedIn(children[i], depth - 1);
    if (children) free_(children);
    return found;
  }
  // `count` 32-bit numbers of a window's property (false when it has
  // fewer, or none).
  bool Cardinals(unsigned long window, const char* property, long* out, int count) {
    if (!intern_ || !getProperty_ || !free_) return false;
    void* dpy = run_.x.dpy;
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const unsigned long cardinal = 6;  // XA_CARDINAL
    const bool read = getProperty_(dpy, window, intern_(dpy, property, 0), 0, count, 0, cardinal, &type, &format,
                                   &items, &after, &data) == 0 &&
                      data && format == 32 && items >= static_cast<unsigned long>(count);
    if (read)
      for (int i = 0; i < count; ++i) out[i] = reinterpret_cast<const long*>(data)[i];
    if (data) free_(data);
    return read;
  }

  // XWindowAttributes as far as override_redirect, with room to spare.
  struct Attributes {
    int x, y, width, height, border, depth;
    void* visual;
    unsigned long root;
    int cls, bitGravity, winGravity, backingStore;
    unsigned long planes, pixel;
    int saveUnder;
    unsigned long colormap;
    int mapInstalled, mapState;
    long allEventMasks, yourEventMask, doNotPropagateMask;
    int overrideRedirect;
    long rest[16];
  };
  // XFixesCursorImage.
  struct Image {
    short x, y;
    unsigned short width, height, xhot, yhot;
    unsigned long serial;
    unsigned long* pixels;
    unsigned long atom;
    const char* name;
  };
  using RootFn = unsigned long (*)(void*);
  using QueryTreeFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*);
  using FetchNameFn = int (*)(void*, unsigned long, char**);
  using FreeFn = int (*)(void*);
  using FocusFn = int (*)(void*, unsigned long, int, unsigned long);
  using GetFocusFn = int (*)(void*, unsigned long*, int*);
  using ErrorFn = int (*)(void*, void*);
  using ErrorHandlerFn = ErrorFn (*)(ErrorFn);
  using AttributesFn = int (*)(void*, unsigned long, Attributes*);
  using TranslateFn = int (*)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
  using QueryPointerFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*,
                                 unsigned*);
  using InternFn = unsigned long (*)(void*, const char*, int);
  using GetPropertyFn = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
  using QueryExtensionFn = int (*)(void*, int*, int*);
  using QueryVersionFn = int (*)(void*, int*, int*);
  using CursorImageFn = Image* (*)(void*);

  SampleRun& run_;
  RootFn root_ = nullptr;
  QueryTreeFn queryTree_ = nullptr;
  FetchNameFn fetchName_ = nullptr;
  FreeFn free_ = nullptr;
  FocusFn focus_ = nullptr;
  GetFocusFn getFocus_ = nullptr;
  ErrorHandlerFn errorHandler_ = nullptr;
  AttributesFn attributes_ = nullptr;
  TranslateFn translate_ = nullptr;
  QueryPointerFn queryPointer_ = nullptr;
  InternFn intern_ = nullptr;
  GetPropertyFn getProperty_ = nullptr;
  void* fixes_ = nullptr;
  QueryExtensionFn queryFixes_ = nullptr;
  QueryVersionFn fixesVersion_ = nullptr;
  CursorImageFn cursorImage_ = nullptr;
};

}  // namespace e2e
