// The X client library's functions the program calls, in one table looked
// up once. SDL's X11 driver loads the library at run time, and so does
// this table: the program links no X library of its own, and under other
// video drivers none is loaded. The types come from Xlib's own header, so a
// call through the table is checked like a direct one. Only the sources
// that talk to the X server include this (Xlib's macros, None, Bool,
// Status, Window..., clash with the platform's own names).
#pragma once
#include <X11/Xlib.h>

namespace platform {

// Every function called, by name.
#define ZORBE_X11_CALLS(X)      \
  X(XCloseDisplay)              \
  X(XCreateGC)                  \
  X(XCreateImage)               \
  X(XCreatePixmap)              \
  X(XDefaultRootWindow)         \
  X(XDefaultScreen)             \
  X(XEventsQueued)              \
  X(XFlush)                     \
  X(XFree)                      \
  X(XFreeGC)                    \
  X(XFreePixmap)                \
  X(XGetInputFocus)             \
  X(XGetSelectionOwner)         \
  X(XGetWindowAttributes)       \
  X(XGetWindowProperty)         \
  X(XInternAtom)                \
  X(XMoveResizeWindow)          \
  X(XNextRequest)               \
  X(XOpenDisplay)               \
  X(XPutBackEvent)              \
  X(XPutImage)                  \
  X(XQueryExtension)            \
  X(XQueryPointer)              \
  X(XQueryTree)                 \
  X(XServerVendor)              \
  X(XSendEvent)                 \
  X(XSetErrorHandler)           \
  X(XSetIOErrorHandler)         \
  X(XSetInputFocus)             \
  X(XSetWindowBackgroundPixmap) \
  X(XSync)                      \
  X(XTranslateCoordinates)      \
  X(XVendorRelease)

struct X11Calls {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a name, not an expression
#define ZORBE_X11_MEMBER(function) decltype(&::function) function = nullptr;
  ZORBE_X11_CALLS(ZORBE_X11_MEMBER)
#undef ZORBE_X11_MEMBER
};

// The X library as SDL's X11 driver loaded it: null under other video
// drivers, before SDL's video system started, or where a function is
// missing. Looked up on the first call that finds it loaded, and kept (the
// table holds the library) for the rest of the process.
const X11Calls* loadedX11Calls();

// The X library, loaded here where nothing has loaded it yet (to ask the
// server something before SDL starts): null when it cannot be loaded or
// lacks a function. Once for the process.
const X11Calls* systemX11Calls();

}  // namespace platform
