// End to end: the save and load screens in the real program. A copy of the
// sample whose first scenario file shows a line, opens the save screen
// (SAVESYSTEM), shows a second line and opens the load screen (LOADSYSTEM)
// runs on a private Xvfb display; injected clicks save into slot 3 (its card
// then shows the thumbnail), close the screen, and load slot 3 back, after
// which the game goes on at the line after the save.
//
// Needs Xvfb, xwd and the X client libraries (libX11, libXtst, loaded at run
// time); without them the test is skipped.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The few X calls the test makes, looked up at run time.
struct XClient {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using FlushFn = int (*)(void*);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);
  using ButtonFn = int (*)(void*, unsigned, int, unsigned long);

  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) return false;
    open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    close = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    flush = reinterpret_cast<FlushFn>(dlsym(x11, "XFlush"));
    motion = reinterpret_cast<MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
    button = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
    return open && close && flush && motion && button;
  }
  ~XClient() {
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }
  void* x11 = nullptr;
  void* xtst = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  FlushFn flush = nullptr;
  MotionFn motion = nullptr;
  ButtonFn button = nullptr;
};

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = all.find(':', start);
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// A child process; its stderr (when asked) comes through a non-blocking pipe.
struct Child {
  pid_t pid = -1;
  int err = -1;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
             bool captureErr, int keepFd = -1) {
    int fds[2] = {-1, -1};
    if (captureErr && pipe(fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      if (captureErr) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
      }
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      if (!captureErr) dup2(devnull, 2);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      (void)keepFd;
      execv(args[0], args.data());
      _exit(127);
    }
    if (captureErr) {
      close(fds[1]);
      err = fds[0];
      fcntl(err, F_SETFL, fcntl(err, F_GETFL) | O_NONBLOCK);
    }
    return true;
  }
  std::string ReadErr() {
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = err >= 0 ? read(err, buf, sizeof buf) : -1;
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // SIGTERM, then the exit status (-1 when it had to be killed).
  int Stop(int seconds) {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (Clock::now() < until) {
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
  ~Child() {
    if (pid > 0) Stop(2);
    if (err >= 0) close(err);
  }
};

// A 24- or 32-bit ZPixmap xwd file of the root window.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> dots;  // 0xRRGGBB

  bool Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 100) return false;
    const auto be32 = [&d](size_t at) {
      return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
    };
    const uint32_t headerSize = be32(0), format = be32(8), w = be32(16), h = be32(20), byteOrder = be32(28),
                   bitsPerPixel = be32(44), bytesPerLine = be32(48), colours = be32(76);
    if (format != 2 || bitsPerPixel != 32 || w == 0 || h == 0 || w > 8192 || h > 8192) return false;
    const size_t start = size_t{headerSize} + size_t{colours} * 12;
    if (start + size_t{bytesPerLine} * h > d.size() || bytesPerLine < w * 4) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    dots.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &d[start + size_t{y} * bytesPerLine + size_t{x} * 4];
        const uint32_t v = byteOrder == 0
                               ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                               : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        dots[size_t{y} * w + x] = v & 0xFFFFFF;
      }
    return true;
  }
  uint32_t At(int x, int y) const { return dots[static_cast<size_t>(y) * width + x]; }
  static int R(uint32_t c) { return static_cast<int>(c >> 16 & 255); }
  static int G(uint32_t c) { return static_cast<int>(c >> 8 & 255); }
  static int B(uint32_t c) { return static_cast<int>(c & 255); }
  // Dots in the rectangle whose three channels all exceed `level`.
  int Bright(int x1, int y1, int x2, int y2, int level) const {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) {
        const uint32_t c = At(x, y);
        n += R(c) > level && G(c) > level && B(c) > level;
      }
    return n;
  }
};

int CountMessages(const std::string& log) {
  int n = 0;
  for (size_t at = log.find("zorbe: message "); at != std::string::npos; at = log.find("zorbe: message ", at + 1)) ++n;
  return n;
}


// A copy of the sample whose first scenario file saves and loads.
const unsigned char kSaveScene[] = {
    0x81, 0x79, 0x82, 0xa0, 0x82, 0xa8, 0x82, 0xa2, 0x81, 0x7a, 0x0d, 0x0a, 0x81, 0x75, 0x83, 0x5a, 0x81, 0x5b, 0x83,
    0x75, 0x82, 0xb7, 0x82, 0xe9, 0x82, 0xe6, 0x81, 0x42, 0x81, 0x76, 0x0d, 0x0a, 0x0d, 0x0a, 0x53, 0x41, 0x56, 0x45,
    0x53, 0x59, 0x53, 0x54, 0x45, 0x4d, 0x0d, 0x0a, 0x81, 0x79, 0x82, 0xa0, 0x82, 0xa8, 0x82, 0xa2, 0x81, 0x7a, 0x0d,
    0x0a, 0x81, 0x75, 0x83, 0x8d, 0x81, 0x5b, 0x83, 0x68, 0x82, 0xb7, 0x82, 0xe9, 0x82, 0xe6, 0x81, 0x42, 0x81, 0x76,
    0x0d, 0x0a, 0x0d, 0x0a, 0x4c, 0x4f, 0x41, 0x44, 0x53, 0x59, 0x53, 0x54, 0x45, 0x4d, 0x0d, 0x0a, 0x81, 0x79, 0x82,
    0xa0, 0x82, 0xa8, 0x82, 0xa2, 0x81, 0x7a, 0x0d, 0x0a, 0x81, 0x75, 0x82, 0xa8, 0x82, 0xb5, 0x82, 0xdc, 0x82, 0xa2,
    0x81, 0x42, 0x81, 0x76, 0x0d, 0x0a, 0x0d, 0x0a};
// 【あおい】「セーブするよ。」 SAVESYSTEM 【あおい】「ロードするよ。」 LOADSYSTEM 【あおい】「おしまい。」

int Count(const std::string& log, const std::string& what) {
  int n = 0;
  for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
  return n;
}

struct Session {
  XClient* x = nullptr;
  void* dpy = nullptr;
  std::string xwd, display, shotPath;
  Child* program = nullptr;
  std::string log;

  // Held long enough for a slow frame to see the press (a sanitizer build
  // under load draws a few frames a second).
  void Click(int px, int py, unsigned button = 1) {
    x->motion(dpy, -1, px, py, 0);
    x->flush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    x->button(dpy, button, 1, 0);
    x->flush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    x->button(dpy, button, 0, 0);
    x->flush(dpy);
  }
  void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    log += program->ReadErr();
  }
  bool Shoot(Screenshot& shot) {
    Child shooter;
    if (!shooter.Start({xwd, "-root", "-silent", "-display", display, "-out", shotPath}, {}, "", false)) return false;
    int status = 0;
    waitpid(shooter.pid, &status, 0);
    shooter.pid = -1;
    return shot.Read(shotPath);
  }
  // Waits (screenshots every 300 ms) until the screen shows what is asked.
  bool Until(const std::function<bool(const Screenshot&)>& shows, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    Screenshot shot;
    while (Clock::now() < until) {
      if (Shoot(shot) && shot.width >= 1280 && shows(shot)) return true;
      Wait(300);
    }
    return false;
  }
  // Clicks at (px, py) until the screen shows what is asked, clicking again
  // when a click shows nothing within `retry` seconds (it was not taken).
  bool ClickUntil(int px, int py, const std::function<bool(const Screenshot&)>& shows, int seconds, int retry) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      Click(px, py);
      if (Until(shows, retry)) return true;
    }
    return false;
  }
};

TEST(SaveLoadScreen, SavesIntoSlotThreeWithItsThumbnailAndLoadsItBack) {
  const std::string xvfb = FindProgram("Xvfb");
  const std::string xwd = FindProgram("xwd");
  XClient x;
  if (xvfb.empty() || xwd.empty() || !x.Load()) GTEST_SKIP() << "needs Xvfb, xwd, libX11 and libXtst";

  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::filesystem::path sample =
      (root ? std::filesystem::path(root) / ".." : std::filesystem::path(ZORBE_SOURCE_DIR)) / "sample";
  ASSERT_TRUE(std::filesystem::exists(sample / "zorbe.define")) << sample;
  zorbe_test::TempDir home("zorbe_e2e_saveload");
  ASSERT_TRUE(home.ok());
  // The game: the sample with a first scenario file of its own.
  const std::filesystem::path game = std::filesystem::path(home.path()) / "game";
  std::filesystem::copy(sample, game, std::filesystem::copy_options::recursive);
  {
    std::ofstream scene(game / "data/scenario/save_scene.txt", std::ios::binary);
    scene.write(reinterpret_cast<const char*>(kSaveScene), sizeof kSaveScene);
    std::ifstream in(game / "data/system.xml", std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = xml.find("<scenario>");
    ASSERT_NE(at, std::string::npos);
    xml.insert(at, "<scenario>scenario\\save_scene.txt</scenario>\n  ");
    std::ofstream out(game / "data/system.xml", std::ios::binary | std::ios::trunc);
    out << xml;
  }

  int displayPipe[2];
  ASSERT_EQ(pipe(displayPipe), 0);
  Child server;
  {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(displayPipe[0]);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(displayPipe[1]);
      execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    server.pid = pid;
  }
  close(displayPipe[1]);
  std::string number;
  {
    const auto until = Clock::now() + std::chrono::seconds(20);
    char c;
    while (Clock::now() < until && read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(displayPipe[0]);
  }
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;

  Child program;
  const std::vector<std::string> env = {"DISPLAY=" + display,
                                        "SDL_VIDEODRIVER=x11",
                                        "SDL_AUDIODRIVER=dummy",
                                        "XDG_DATA_HOME=" + home.path(),
                                        "TMPDIR=" + home.path(),
                                        "ZORBE_TRACE_MESSAGES=1",
                                        "ZORBE_EXIT_AFTER_FRAMES=100000"};
  ASSERT_TRUE(program.Start({ZORBE_PROGRAM, "-safemode"}, env, game.string(), true));
  Session s;
  s.x = &x;
  s.xwd = xwd;
  s.display = display;
  s.shotPath = home.file("screen.xwd");
  s.program = &program;
  for (int i = 0; i < 100 && !s.dpy; ++i) {
    s.dpy = x.open(display.c_str());
    if (!s.dpy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(s.dpy, nullptr);
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (CountMessages(s.log) < 1 && Clock::now() < until) s.Wait(200);
  ASSERT_EQ(CountMessages(s.log), 1) << s.log;

  // The frame rate of a sanitizer build is low: every step waits for what
  // the screen shows rather than for a time.
  const auto light = [](const Screenshot& shot) {  // dots of slot 3's thumbnail place lighter than a plate
    int n = 0;
    for (int y = 124; y < 214; ++y)
      for (int px = 854; px < 1014; ++px) {
        const uint32_t c = shot.At(px, y);
        n += std::max({Screenshot::R(c), Screenshot::G(c), Screenshot::B(c)}) > 0xA0;
      }
    return n;
  };
  const auto band = [](const Screenshot& shot, bool load) {  // slid in: the band reaches the left edge
    const uint32_t c = shot.At(10, 40);
    return load ? Screenshot::G(c) > 0x60 && Screenshot::G(c) > Screenshot::B(c) + 0x10
                : Screenshot::B(c) > 0x70 && Screenshot::B(c) > Screenshot::G(c) + 0x30;
  };
  const auto dialogUp = [](const Screenshot& shot) {  // the yes button's check mark in place
    int n = 0;
    for (int y = 395; y < 430; ++y)
      for (int px = 510; px < 570; ++px) {
        const uint32_t c = shot.At(px, y);
        n += Screenshot::G(c) > 0xC0 && Screenshot::R(c) < 0xB0;
      }
    return n > 8;
  };

  // The save screen: slot 3 is the top-right card (840, 110, 340 x 220).
  // Clicks where no card or button of the screens lies reveal and advance
  // the first line until SAVESYSTEM opens the screen.
  ASSERT_TRUE(s.ClickUntil(640, 345, [&](const Screenshot& shot) { return band(shot, false); }, 90, 2)) << s.log;
  Screenshot before;
  ASSERT_TRUE(s.Shoot(before));
  EXPECT_EQ(light(before), 0) << "an empty card has no thumbnail";
  ASSERT_TRUE(s.ClickUntil(1000, 280, dialogUp, 60, 8)) << "the save question";
  s.Wait(400);
  ASSERT_TRUE(s.ClickUntil(540, 412, [&](const Screenshot& shot) { return !dialogUp(shot); }, 60, 8)) << "yes";
  EXPECT_TRUE(s.Until([&](const Screenshot& shot) { return light(shot) > 30; }, 90)) << "the card shows the thumbnail";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(home.path()) / "zorbe/sample/SaveData/slot003.kstrvr"));
  ASSERT_TRUE(s.ClickUntil(1140, 664, [&](const Screenshot& shot) { return !band(shot, false); }, 60, 5))
      << "the back button closes the save screen";

  // On to the load screen; loading slot 3 goes back to the line after the save.
  const std::string again = "\xe3\x83\xad\xe3\x83\xbc\xe3\x83\x89\xe3\x81\x99\xe3\x82\x8b\xe3\x82\x88";  // ロードするよ
  ASSERT_TRUE(s.ClickUntil(640, 345, [&](const Screenshot& shot) { return band(shot, true); }, 90, 2)) << s.log;
  const int shownBefore = Count(s.log, again);
  EXPECT_EQ(shownBefore, 1) << s.log;
  ASSERT_TRUE(s.ClickUntil(1000, 280, dialogUp, 60, 8)) << "the load question";
  s.Wait(400);
  ASSERT_TRUE(s.ClickUntil(540, 412, [&](const Screenshot& shot) { return !dialogUp(shot); }, 60, 8)) << "yes";
  EXPECT_TRUE(s.Until([&](const Screenshot& shot) { return !band(shot, true); }, 60)) << "closed after the load";
  const auto until2 = Clock::now() + std::chrono::seconds(60);
  while (Count(s.log, again) == shownBefore && Clock::now() < until2) s.Wait(300);
  EXPECT_EQ(Count(s.log, again), shownBefore + 1) << "the saved game goes on at the line after the save\n" << s.log;
  x.close(s.dpy);
  EXPECT_EQ(program.Stop(20), 0) << program.ReadErr();
  if (::testing::Test::HasFailure()) {
    std::error_code ignored;
    std::filesystem::copy_file(s.shotPath, "e2e_saveload_screen.xwd", std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }
}

}  // namespace
