// The X connection of SDL's X11 driver, watched through Xlib's I/O error
// handler. SDL loads the X client library at run time; the handler is set in
// that same library (through the X11 call table, which takes it only where
// SDL loaded it), so the program needs no X library of its own and other
// drivers load none.
#include <SDL.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/display_loss.h"
#include "platform/sdl/x11_calls.h"

namespace platform {

namespace {

std::atomic<DisplayLostHandler> g_onLost{nullptr};
std::atomic<pid_t> g_owner{0};    // the process that watches
std::atomic<pid_t> g_noticer{0};  // the thread that runs the handler

pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Xlib's I/O error handler. Returning would let Xlib end the process, so it
// never does.
int onConnectionLost(Display*) {
  if (::getpid() != g_owner.load()) ::_exit(1);  // a forked child on a connection of its own
  const pid_t me = threadId();
  pid_t none = 0;
  if (!g_noticer.compare_exchange_strong(none, me)) {
    // The handler called X again on the dead connection: end here. Another
    // thread that noticed too waits for the first to end the process.
    if (none == me) ::_exit(1);
    for (;;) ::pause();
  }
  // A handler that hangs (a lock held by a thread stopped in X) must not
  // keep a program without its display alive.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGALRM, &dfl, nullptr);
  ::alarm(kDisplayLostGraceSeconds);
  if (DisplayLostHandler handler = g_onLost.load()) handler();
  ::_exit(1);
}

}  // namespace

bool watchDisplayConnection(DisplayLostHandler onLost) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return false;
  // The X library SDL loaded.
  const X11Calls* x = loadedX11Calls();
  if (!x) return false;
  g_onLost.store(onLost);
  g_owner.store(::getpid());
  x->XSetIOErrorHandler(&onConnectionLost);
  return true;
}

bool displayLost() { return g_noticer.load() != 0; }

}  // namespace platform
