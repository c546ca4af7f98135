// End to end: the sample's life-sim day in the real program on a private
// Xvfb display. Clicks (through the X test extension) pass the first scene's
// lines and its choice; the schedule screen then stands on the screen (its
// group buttons in their colours, checked on an xwd screenshot); five
// command clicks and OK end it, the next line follows, and a click on the
// shop's first card ends the shop, after which the scenario goes on.
//
// Needs Xvfb, xwd and the X client libraries (libX11, libXtst, loaded at run
// time); without them the test is skipped.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct X11 {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using FlushFn = int (*)(void*);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);
  using ButtonFn = int (*)(void*, unsigned, int, unsigned long);
  bool Load() {
    lib = dlopen("libX11.so.6", RTLD_NOW);
    tst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!lib || !tst) return false;
    open = reinterpret_cast<OpenFn>(dlsym(lib, "XOpenDisplay"));
    close = reinterpret_cast<CloseFn>(dlsym(lib, "XCloseDisplay"));
    flush = reinterpret_cast<FlushFn>(dlsym(lib, "XFlush"));
    motion = reinterpret_cast<MotionFn>(dlsym(tst, "XTestFakeMotionEvent"));
    button = reinterpret_cast<ButtonFn>(dlsym(tst, "XTestFakeButtonEvent"));
    return open && close && flush && motion && button;
  }
  ~X11() {
    if (tst) dlclose(tst);
    if (lib) dlclose(lib);
  }
  // A left click at (x, y), held long enough for a frame to see it.
  void Click(void* dpy, int x, int y) {
    motion(dpy, -1, x, y, 0);
    flush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    button(dpy, 1, 1, 0);
    flush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    button(dpy, 1, 0, 0);
    flush(dpy);
  }
  void* lib = nullptr;
  void* tst = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  FlushFn flush = nullptr;
  MotionFn motion = nullptr;
  ButtonFn button = nullptr;
};

std::string Which(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= all.size();) {
    const size_t end = all.find(':', start);
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// A started process (stderr through a non-blocking pipe when asked);
// stopped with SIGTERM, then SIGKILL, when it goes.
struct Process {
  pid_t pid = -1;
  int err = -1;
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
             bool captureErr, int passFd = -1) {
    int fds[2] = {-1, -1};
    if (captureErr && pipe(fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      const int devnull = ::open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(captureErr ? fds[1] : devnull, 2);
      if (captureErr) ::close(fds[0]);
      (void)passFd;
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    if (captureErr) {
      ::close(fds[1]);
      err = fds[0];
      fcntl(err, F_SETFL, fcntl(err, F_GETFL) | O_NONBLOCK);
    }
    return true;
  }
  std::string Read() {
    std::string out;
    char buf[4096];
    for (ssize_t n; err >= 0 && (n = read(err, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  int Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }
  ~Process() {
    if (pid > 0) Stop();
    if (err >= 0) ::close(err);
  }
};

// The dot at (x, y) of a 32-bit ZPixmap xwd file, 0xRRGGBB (-1: unreadable).
int64_t XwdDot(const std::string& path, int x, int y) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return -1;
  auto be32 = [&d](size_t at) {
    return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
  };
  const uint32_t header = be32(0), w = be32(16), h = be32(20), order = be32(28), bpp = be32(44), line = be32(48),
                 colours = be32(76);
  if (bpp != 32 || x < 0 || y < 0 || static_cast<uint32_t>(x) >= w || static_cast<uint32_t>(y) >= h) return -1;
  const size_t at = size_t{header} + size_t{colours} * 12 + size_t{line} * static_cast<size_t>(y) + size_t(x) * 4;
  if (at + 4 > d.size()) return -1;
  const uint8_t* p = &d[at];
  return order == 0 ? (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                    : (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TEST(SampleGame, TheLifeSimDayRunsThroughItsScheduleAndShop) {
  const std::string xvfb = Which("Xvfb"), xwd = Which("xwd");
  X11 x;
  if (xvfb.empty() || xwd.empty() || !x.Load()) GTEST_SKIP() << "needs Xvfb, xwd, libX11 and libXtst";
  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::filesystem::path sample =
      (root ? std::filesystem::path(root) / ".." : std::filesystem::path(ZORBE_SOURCE_DIR)) / "sample";
  zorbe_test::TempDir home("zorbe_e2e_lifesim");
  ASSERT_TRUE(home.ok());

  // Xvfb writes the display number it took to the pipe.
  int numberPipe[2];
  ASSERT_EQ(pipe(numberPipe), 0);
  Process server;
  server.pid = fork();
  ASSERT_GE(server.pid, 0);
  if (server.pid == 0) {
    close(numberPipe[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(numberPipe[1]);
    execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(numberPipe[1]);
  std::string number;
  for (char c; read(numberPipe[0], &c, 1) == 1 && c != '\n';) number += c;
  close(numberPipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;

  Process program;
  ASSERT_TRUE(program.Start({ZORBE_PROGRAM, "-safemode"},
                            {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                             "XDG_DATA_HOME=" + home.path(), "TMPDIR=" + home.path(), "ZORBE_TRACE_MESSAGES=1",
                             "ZORBE_EXIT_AFTER_FRAMES=100000"},
                            sample.string(), true));
  void* dpy = nullptr;
  for (int i = 0; i < 100 && !dpy; ++i) {
    dpy = x.open(display.c_str());
    if (!dpy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(dpy, nullptr);

  std::string log;
  auto clickUntil = [&](const char* utf8, int px, int py, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (log.find(utf8) == std::string::npos && Clock::now() < until) {
      x.Click(dpy, px, py);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      log += program.Read();
    }
    return log.find(utf8) != std::string::npos;
  };
  // The lines and the choice: (640, 208) advances the lines and lies on the
  // first choice bar; then the line before the schedule.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(clickUntil("\xe4\xba\x88\xe5\xae\x9a\xe3\x82\x92\xe6\xb1\xba\xe3\x82\x81", 640, 208, 150)) << log;  // 予定を決め
  // Screenshots of the display, read dot by dot.
  const std::string shot = home.file("screen.xwd");
  auto dot = [&](int px, int py) {
    Process shooter;
    if (!shooter.Start({xwd, "-root", "-silent", "-display", display, "-out", shot}, {}, "", false)) return int64_t{-1};
    int status = 0;
    waitpid(shooter.pid, &status, 0);
    shooter.pid = -1;
    return XwdDot(shot, px, py);
  };
  auto blue = [](int64_t c) { return c >= 0 && (c & 0xFF) > 180 && ((c >> 16) & 0xFF) < 120; };
  auto orange = [](int64_t c) { return c >= 0 && ((c >> 16) & 0xFF) > 200 && (c & 0xFF) < 100; };
  auto green = [](int64_t c) { return c >= 0 && ((c >> 8) & 0xFF) > 140 && ((c >> 16) & 0xFF) < 110; };
  auto white = [](int64_t c) { return c >= 0 && (c & 0xE0E0E0) == 0xE0E0E0; };
  // Clicks pass the line (and do nothing on the schedule) until the screen
  // has glided in: the study group button (centred at 224, 450) blue, the
  // work one (337, 450) orange.
  bool shown = false;
  for (auto until = Clock::now() + std::chrono::seconds(30); !shown && Clock::now() < until;) {
    x.Click(dpy, 640, 208);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    shown = blue(dot(224, 458)) && orange(dot(337, 458));
  }
  log += program.Read();
  ASSERT_TRUE(shown) << "no schedule screen\n" << log;
  // Commands until the five slots are full and OK (410, 396, 200 x 50)
  // stands in green with its white mark; then OK ends the screen and the
  // next line comes.
  bool full = false;
  for (auto until = Clock::now() + std::chrono::seconds(30); !full && Clock::now() < until;) {
    x.Click(dpy, 290, 564);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    full = green(dot(420, 440)) && white(dot(510, 421));
  }
  ASSERT_TRUE(full) << "the slots did not fill";
  ASSERT_TRUE(clickUntil("\xe3\x81\x8a\xe5\xba\x97", 510, 421, 30)) << log;  // お店
  // Past that line the shop drops in; (640, 208) lies on its first card.
  ASSERT_TRUE(clickUntil("\xe6\xa1\x88\xe5\x86\x85", 640, 208, 40)) << log;  // 案内: the next scene's line

  x.close(dpy);
  EXPECT_EQ(program.Stop(), 0) << program.Read();
  EXPECT_EQ(log.find("\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84"), std::string::npos) << log;  // 致命的: no error box
}

}  // namespace
