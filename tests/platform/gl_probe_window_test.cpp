// The renderer probe's own window (made for its GL context, in a process
// of its own) is never shown: on a player's display nothing appears and
// nothing takes the focus when the game starts a probe. A client of a
// private Xvfb watches the root window's children (SubstructureNotify)
// while the probe runs in a child process on that display: it sees the
// probe's window made, and never mapped. Skipped without Xvfb or GL on it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gpu.h"
#include "tests/support/private_xvfb.h"

namespace {

constexpr int kProbeWindowMs = 120000;

// The watching client: libX11 loaded at run time, its events read as the
// protocol lays them out (the type first, the window a created or mapped
// window notice names after the event window).
struct RootWatch {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using RootFn = unsigned long (*)(void*);
  using SelectFn = int (*)(void*, unsigned long, long);
  using SyncFn = int (*)(void*, int);
  using PendingFn = int (*)(void*);
  using NextFn = int (*)(void*, void*);

  bool Open(const std::string& display) {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    close = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    root = reinterpret_cast<RootFn>(dlsym(x11, "XDefaultRootWindow"));
    select = reinterpret_cast<SelectFn>(dlsym(x11, "XSelectInput"));
    sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
    pending = reinterpret_cast<PendingFn>(dlsym(x11, "XPending"));
    next = reinterpret_cast<NextFn>(dlsym(x11, "XNextEvent"));
    if (!open || !close || !root || !select || !sync || !pending || !next) return false;
    dpy = open(display.c_str());
    if (!dpy) return false;
    select(dpy, root(dpy), 1L << 19);  // SubstructureNotifyMask
    sync(dpy, 0);
    return true;
  }
  ~RootWatch() {
    if (dpy) close(dpy);
    if (x11) dlclose(x11);
  }
  // Counts the windows made (CreateNotify, 16) and mapped (MapNotify, 19)
  // among the root's children since the watch began.
  void Read(int* made, int* mapped) {
    sync(dpy, 0);
    while (pending(dpy) > 0) {
      long event[24] = {};
      next(dpy, event);
      const int type = static_cast<int>(event[0]);
      *made += type == 16;
      *mapped += type == 19;
    }
  }
  void* x11 = nullptr;
  void* dpy = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  RootFn root = nullptr;
  SelectFn select = nullptr;
  SyncFn sync = nullptr;
  PendingFn pending = nullptr;
  NextFn next = nullptr;
};

TEST(GlProbeWindow, TheProbesWindowIsMadeAndNeverShown) {
  const std::string xvfb = zorbe_test::FindXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "needs Xvfb";
  zorbe_test::PrivateXvfb server;
  const std::string display = server.Start(xvfb, "320x240x24", kProbeWindowMs);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  RootWatch watch;
  if (!watch.Open(display)) GTEST_SKIP() << "needs libX11";
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(answer[0]);
    ::dup2(answer[1], STDOUT_FILENO);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::_exit(platform::runGlRendererProbe(false));
  }
  ::close(answer[1]);
  // Its answer (the renderer's name, a line), or its end without one.
  const std::string renderer = zorbe_test::ReadUntil(answer[0], "\n", kProbeWindowMs);
  ::close(answer[0]);
  int status = 0;
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  if (renderer.empty()) GTEST_SKIP() << "no GL context on Xvfb here";
  int made = 0, mapped = 0;
  watch.Read(&made, &mapped);
  EXPECT_GE(made, 1) << "the probe made no window (" << renderer << ")";
  EXPECT_EQ(mapped, 0) << "the probe's window was shown";
}

}  // namespace
