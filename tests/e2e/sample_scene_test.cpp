// End to end: the real program starts the sample game in a real window on a
// private Xvfb display; mouse clicks are injected through the X server's
// test extension until the scenario shows its third message line; then a
// screenshot of the display (xwd) must show the message window, the name
// plate with the speaker's name and the line's text.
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

TEST(SampleGame, ClicksReachTheThirdMessageLineAndTheWindowShowsIt) {
  const std::string xvfb = FindProgram("Xvfb");
  const std::string xwd = FindProgram("xwd");
  XClient x;
  if (xvfb.empty() || xwd.empty() || !x.Load()) GTEST_SKIP() << "needs Xvfb, xwd, libX11 and libXtst";

  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::filesystem::path sample =
      (root ? std::filesystem::path(root) / ".." : std::filesystem::path(ZORBE_SOURCE_DIR)) / "sample";
  ASSERT_TRUE(std::filesystem::exists(sample / "zorbe.define")) << sample;
  zorbe_test::TempDir home("zorbe_e2e");
  ASSERT_TRUE(home.ok());

  // The display: Xvfb names the free number it took on the pipe.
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
  ASSERT_TRUE(program.Start({ZORBE_PROGRAM, "-safemode"}, env, sample.string(), true));

  void* dpy = nullptr;
  for (int i = 0; i < 100 && !dpy; ++i) {
    dpy = x.open(display.c_str());
    if (!dpy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(dpy, nullptr);

  // Click until the third line is shown (a click reveals a line, the next
  // one advances; clicks during the scene's waits are not taken).
  std::string log;
  const auto until = Clock::now() + std::chrono::seconds(120);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  while (CountMessages(log) < 3 && Clock::now() < until) {
    log += program.ReadErr();
    if (CountMessages(log) >= 3) break;
    if (CountMessages(log) >= 1) {
      x.motion(dpy, -1, 640, 300, 0);
      x.button(dpy, 1, 1, 0);
      x.flush(dpy);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      x.button(dpy, 1, 0, 0);
      x.flush(dpy);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  ASSERT_GE(CountMessages(log), 3) << log;
  // Let the line reveal and the prompt come up.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  log += program.ReadErr();
  EXPECT_EQ(CountMessages(log), 3) << "no click went past the third line\n" << log;

  const std::string shotPath = home.file("screen.xwd");
  Child shooter;
  ASSERT_TRUE(shooter.Start({xwd, "-root", "-silent", "-display", display, "-out", shotPath}, {}, "", false));
  int status = 0;
  waitpid(shooter.pid, &status, 0);
  shooter.pid = -1;
  x.close(dpy);
  Screenshot shot;
  ASSERT_TRUE(shot.Read(shotPath));
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);

  // The window's light frame on its left edge (window at x 40, y 510).
  const uint32_t frame = shot.At(41, 620);
  EXPECT_GT(Screenshot::B(frame), 150) << std::hex << frame;
  EXPECT_GT(Screenshot::G(frame), 120) << std::hex << frame;
  // The name plate (at 64, 480, 260 x 44) is orange where no name is drawn.
  const uint32_t plate = shot.At(300, 500);
  EXPECT_GT(Screenshot::R(plate), 120) << std::hex << plate;
  EXPECT_GT(Screenshot::R(plate), Screenshot::G(plate));
  EXPECT_GT(Screenshot::G(plate), Screenshot::B(plate));
  // The name ("あおい") in light letters on the plate, and the line's text
  // in white in the window's first row.
  EXPECT_GT(shot.Bright(84, 484, 200, 520, 200), 20) << "the speaker's name";
  EXPECT_GT(shot.Bright(88, 550, 700, 585, 200), 150) << "the message text (pale blue for her)";
  // The skeleton of layer 12 (tools/sample_skeleton's lantern figure, turning
  // round over the evening sky): the blue of its body panel.
  int skeletonBlue = 0;
  for (int y = 130; y < 290; ++y)
    for (int x = 80; x < 240; ++x) {
      const uint32_t c = shot.At(x, y);
      skeletonBlue += std::abs(Screenshot::R(c) - 70) <= 24 && std::abs(Screenshot::G(c) - 110) <= 24 &&
                      std::abs(Screenshot::B(c) - 200) <= 24;
    }
  EXPECT_GT(skeletonBlue, 400) << "the skeleton layer";

  EXPECT_EQ(program.Stop(20), 0) << program.ReadErr();
  if (::testing::Test::HasFailure()) {
    // Keep the screenshot beside the test's output for a look.
    std::error_code ignored;
    std::filesystem::copy_file(shotPath, "e2e_sample_screen.xwd", std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }
}

}  // namespace
