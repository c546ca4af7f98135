// The pointer across a switch between a window and the full screen, on a
// real X server: the player moves the pointer while the program is busy
// (a GL device made again for the new mode takes a while), so the move is
// still unread when the window changes mode (to the desktop's full screen,
// back, or on from there to a display mode's full screen). The move must
// survive the switch: the pointer stays where the player put it, and the
// program's next pointer event says where that is in the window as it now
// stands.
//
// A child process opens the window on a private Xvfb (1024 x 768, no
// window manager) and moves the pointer from a second connection, as a
// mouse would; it writes what it saw to a pipe. Skipped without Xvfb or
// the X test extension.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/display.h"
#include "platform/window.h"
#include "tests/support/private_xvfb.h"

namespace {

constexpr int kPointerStartMs = 120000;
constexpr int kPointerEndMs = 120000;

// A second client of the display: moves the pointer and asks where it is.
struct PointerClient {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using SyncFn = int (*)(void*, int);
  using RootFn = unsigned long (*)(void*);
  using QueryFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned*);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);

  bool Open(const std::string& display) {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) return false;
    open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    close = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
    root = reinterpret_cast<RootFn>(dlsym(x11, "XDefaultRootWindow"));
    query = reinterpret_cast<QueryFn>(dlsym(x11, "XQueryPointer"));
    motion = reinterpret_cast<MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
    if (!open || !close || !sync || !root || !query || !motion) return false;
    dpy = open(display.c_str());
    return dpy != nullptr;
  }
  ~PointerClient() {
    if (dpy) close(dpy);
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }
  // Moves the pointer; when this returns, the server has done it and sent
  // the program its motion event.
  void Move(int x, int y) {
    motion(dpy, -1, x, y, 0);
    sync(dpy, 0);
  }
  void Where(int* x, int* y) {
    unsigned long rootReturn = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned buttons = 0;
    *x = *y = -1;
    query(dpy, root(dpy), &rootReturn, &child, x, y, &wx, &wy, &buttons);
  }
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* dpy = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  SyncFn sync = nullptr;
  RootFn root = nullptr;
  QueryFn query = nullptr;
  MotionFn motion = nullptr;
};

// The game's window on the 1024 x 768 display: 1024 x 576 in the middle,
// just where the full screen's letterbox puts the picture.
constexpr int kWindowX = 0, kWindowY = 96, kWindowW = 1024, kWindowH = 576;

struct PointerSwitch {
  const char* name;
  bool toFullScreen;
  // The switch to the full screen goes on to a display mode of its own (the
  // desktop's full screen first, the pointer read there; the move comes
  // before the display mode's switch).
  bool displayMode;
  int parkX, parkY;      // where the pointer rests before, on the display
  int moveX, moveY;      // where the player moves it, unread, before the switch
  int clientX, clientY;  // that spot in the window after the switch
};
void PrintTo(const PointerSwitch& c, std::ostream* os) { *os << c.name; }

const PointerSwitch kPointerSwitches[] = {
    // The top edge of the window's picture, as a player opening the top
    // menu does (the full screen's window covers the display from 0, 0).
    {"BackToTheWindow", false, false, 880, 336, 512, 97, 512, 97 - kWindowY},
    {"ToTheFullScreen", true, false, 880, 336, 512, 97, 512, 97},
    {"ToTheDisplayModesFullScreen", true, true, 880, 336, 512, 97, 512, 97},
};

// Pumps the window's events until `done` holds or `ms` pass; the last
// pointer position it reported is in `lastX`, `lastY`.
template <typename Done>
bool PumpUntil(platform::WindowBackend& w, int ms, int* lastX, int* lastY, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    platform::WindowEvent e;
    while (w.pollEvent(&e))
      if (e.type == platform::WindowEventType::MouseMove) {
        *lastX = e.x;
        *lastY = e.y;
      }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    ::usleep(5000);  // the pace of the child's event loop
  }
}

// The child: the window, the switch, and a report line
// "pointer X,Y event X,Y" (or "failed <why>").
[[noreturn]] void RunPointerSwitch(const PointerSwitch& c, const std::string& display, int report) {
  const auto say = [&](const std::string& text) {
    [[maybe_unused]] const ssize_t n = ::write(report, text.data(), text.size());
  };
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  PointerClient mouse;
  if (!mouse.Open(display)) {
    say("failed no X test extension;");
    ::_exit(0);
  }
  platform::WindowBackend& w = platform::realWindowBackend();
  platform::WindowCreateInfo info;
  info.titleUtf8 = "pointer switch";
  info.x = kWindowX;
  info.y = kWindowY;
  info.clientWidth = kWindowW;
  info.clientHeight = kWindowH;
  if (!w.start() || !w.create(info)) {
    say("failed no window;");
    ::_exit(0);
  }
  w.show();
  platform::WindowStyle windowed;
  platform::WindowStyle full;
  full.bordered = false;
  full.fullScreen = true;
  // The mode before the switch, as the library sets it.
  const auto setMode = [&](bool fullScreen) {
    w.setStyle(fullScreen ? full : windowed);
    if (!fullScreen) {
      w.setClientSize(kWindowW, kWindowH);
      w.setPosition(kWindowX, kWindowY);
    }
  };
  setMode(!c.toFullScreen);
  const int originY = c.toFullScreen ? kWindowY : 0;
  int lastX = -1, lastY = -1;
  mouse.Move(c.parkX, c.parkY);
  // The window knows where the pointer rests.
  if (!PumpUntil(w, kPointerStartMs, &lastX, &lastY, [&] { return lastX == c.parkX && lastY == c.parkY - originY; })) {
    say("failed the parked pointer was never reported;");
    ::_exit(0);
  }
  if (c.displayMode) {
    // The desktop's full screen, and the window knows where the pointer
    // rests in it.
    setMode(true);
    if (!PumpUntil(w, kPointerStartMs, &lastX, &lastY, [&] { return lastX == c.parkX && lastY == c.parkY; })) {
      say("failed the parked pointer was never reported in the full screen;");
      ::_exit(0);
    }
  }
  // The move, not yet read, and the switch.
  mouse.Move(c.moveX, c.moveY);
  if (c.displayMode) {
    platform::DisplayMode mode;
    mode.width = 1024;
    mode.height = 768;
    mode.bitsPerPixel = 32;
    if (!platform::displayBackend().changeMode(0, mode, true)) {
      say("failed no display mode of the display's size;");
      ::_exit(0);
    }
  } else {
    setMode(c.toFullScreen);
  }
  int px = -1, py = -1;
  PumpUntil(w, kPointerEndMs, &lastX, &lastY, [&] {
    mouse.Where(&px, &py);
    return px != c.moveX || py != c.moveY || (lastX == c.clientX && lastY == c.clientY);
  });
  // A few more rounds: nothing later takes the pointer elsewhere.
  for (int round = 0; round < 3; ++round) {
    mouse.sync(mouse.dpy, 0);
    PumpUntil(w, 50, &lastX, &lastY, [] { return false; });
  }
  mouse.Where(&px, &py);
  say("pointer " + std::to_string(px) + "," + std::to_string(py) + " event " + std::to_string(lastX) + "," +
      std::to_string(lastY) + ";");
  ::_exit(0);
}

class PointerAcrossModeSwitch : public ::testing::TestWithParam<PointerSwitch> {};

TEST_P(PointerAcrossModeSwitch, AMoveMadeDuringTheSwitchStays) {
  const PointerSwitch& c = GetParam();
  const std::string xvfb = zorbe_test::FindXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "needs Xvfb";
  zorbe_test::PrivateXvfb server;
  const std::string display = server.Start(xvfb, "1024x768x24", kPointerStartMs);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    RunPointerSwitch(c, display, fds[1]);
  }
  ::close(fds[1]);
  const std::string said = zorbe_test::ReadUntil(fds[0], ";", 2 * kPointerStartMs + kPointerEndMs);
  ::close(fds[0]);
  int status = 0;
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  if (said.rfind("failed no X test extension", 0) == 0 || said.rfind("failed no display mode", 0) == 0)
    GTEST_SKIP() << said;
  const std::string expected = "pointer " + std::to_string(c.moveX) + "," + std::to_string(c.moveY) + " event " +
                               std::to_string(c.clientX) + "," + std::to_string(c.clientY) + ";";
  EXPECT_EQ(said, expected) << "the pointer on the display, then the last position the window reported";
}

INSTANTIATE_TEST_SUITE_P(Switches, PointerAcrossModeSwitch, ::testing::ValuesIn(kPointerSwitches),
                         [](const ::testing::TestParamInfo<PointerSwitch>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
