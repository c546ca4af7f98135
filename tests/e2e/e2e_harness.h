// What an end-to-end test needs to run the sample game: a private Xvfb
// display, the program started in sample/ with its stderr followed, the X
// test extension for mouse moves and clicks (libX11 and libXtst loaded at
// run time) and an xwd screenshot reader. A test skips when Xvfb, xwd or the
// X client libraries are missing.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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
    if (dpy && close) close(dpy);
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }
  void Move(int x, int y) {
    motion(dpy, -1, x, y, 0);
    flush(dpy);
  }
  // Press and release of a mouse button (1 left, 3 right), held long
  // enough for a slow (sanitized, software-drawn) frame to poll it.
  void Click(int x, int y, unsigned which = 1, int beforeMs = 100, int holdMs = 250) {
    Move(x, y);
    SleepMs(beforeMs);
    button(dpy, which, 1, 0);
    flush(dpy);
    SleepMs(holdMs);
    button(dpy, which, 0, 0);
    flush(dpy);
  }
  // One notch of the wheel (X buttons 4 up, 5 down) where the mouse is.
  void Wheel(bool up) {
    button(dpy, up ? 4 : 5, 1, 0);
    flush(dpy);
    SleepMs(150);
    button(dpy, up ? 4 : 5, 0, 0);
    flush(dpy);
  }
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* dpy = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  FlushFn flush = nullptr;
  MotionFn motion = nullptr;
  ButtonFn button = nullptr;
};

inline std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string all = path ? path : "/usr/bin:/bin";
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
             bool captureErr) {
    int fds[2] = {-1, -1};
    if (captureErr && pipe(fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      if (captureErr) {
        dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
      }
      const int devnull = ::open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      if (!captureErr) dup2(devnull, 2);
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
      SleepMs(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }
  ~Child() {
    if (pid > 0) Stop(2);
    if (err >= 0) ::close(err);
  }
};

// A 32-bit ZPixmap xwd file of the root window.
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
  // Dots in the rectangle within `tolerance` of `rgb` in every channel.
  int Near(int x1, int y1, int x2, int y2, uint32_t rgb, int tolerance) const {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) {
        const uint32_t c = At(x, y);
        n += std::abs(R(c) - R(rgb)) <= tolerance && std::abs(G(c) - G(rgb)) <= tolerance &&
             std::abs(B(c) - B(rgb)) <= tolerance;
      }
    return n;
  }
};

// The sample's settings screen (every page, the save and load card pages
// too) has slid in: its orange tab band reaches the right edge.
inline bool SettingsPageShown(const Screenshot& shot) { return shot.At(1270, 65) == 0xE07010u; }
// The sample's save and load card pages (list unscrolled): card `slot`'s
// click area (160, 90 + 110 slot; 820 x 100) and its thumbnail place
// (170, 100 + 110 slot; 142 x 80).
inline int SaveCardClickX() { return 560; }
inline int SaveCardClickY(int slot) { return 90 + 110 * slot + 50; }
// Dots of the card's thumbnail place that differ from the card's light plate
// (an empty card: none).
inline int SaveCardPicture(const Screenshot& shot, int slot) {
  const int top = 100 + 110 * slot;
  return 142 * 80 - shot.Near(170, top, 312, top + 80, 0xD8DCE8, 40);
}
// The card pages' question (the save, load or delete plate, 480 x 200 at
// 400, 260) is up: its orange top edge. Its yes button lies at 460, 390
// (120 x 40).
inline bool CardQuestionUp(const Screenshot& shot) { return shot.Near(403, 260, 877, 263, 0xE07010, 32) > 1000; }
// A point of the screen no card, tab or scroll bar of the card pages ever
// covers, also while the page slides in from the left: clicks there pass
// the game's lines until a page opens.
constexpr int kBesideCardsX = 1120, kBesideCardsY = 360;

// How often `what` occurs in `log`.
inline int Count(const std::string& log, const std::string& what) {
  int n = 0;
  for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
  return n;
}
inline int CountMessages(const std::string& log) { return Count(log, "zorbe: message "); }

// The sample folder of the source tree.
inline std::filesystem::path SampleFolder() {
  const char* root = std::getenv("ZORBE_TEST_DATA");
  return (root ? std::filesystem::path(root) / ".." : std::filesystem::path(ZORBE_SOURCE_DIR)) / "sample";
}

// The sample game on a private display: Start() brings up Xvfb and the
// program (tracing its messages and menus to stderr); Log() gathers what it
// wrote so far.
class SampleRun {
  // Declared first: the display goes last, after the program.
  Child server_;
  zorbe_test::TempDir home_{"zorbe_e2e"};
  std::string xvfb_, xwd_, display_, log_;
  std::vector<std::string> env_;
  std::string sample_;

 public:
  // False with a reason when the tools are missing (the test then skips).
  bool Available(std::string& why) {
    xvfb_ = FindProgram("Xvfb");
    xwd_ = FindProgram("xwd");
    if (xvfb_.empty() || xwd_.empty() || !x.Load()) {
      why = "needs Xvfb, xwd, libX11 and libXtst";
      return false;
    }
    return true;
  }

  // The folder the settings, saves and cache go to (and copies are made in).
  std::filesystem::path Home() const { return home_.path(); }

  // A copy of the sample in the home folder, to change before Start(game).
  std::filesystem::path CopySample() {
    const std::filesystem::path game = Home() / "game";
    std::filesystem::remove_all(game);
    std::filesystem::copy(SampleFolder(), game,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    return game;
  }
  // The sample with its data folder packed into "data.bin" by `packer`
  // (the archive stands in for the folder): the definition file and the
  // font beside it, no data folder. Empty when the packer fails.
  std::filesystem::path PackSample(const std::string& packer) {
    const std::filesystem::path game = Home() / "packed";
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game);
    for (const char* name : {"zorbe.define", "zorbe.otf"})
      std::filesystem::copy(SampleFolder() / name, game / name, std::filesystem::copy_options::copy_symlinks);
    Child pack;
    if (!pack.Start({packer, (SampleFolder() / "data").string(), (game / "data.bin").string()}, {}, "", false))
      return {};
    int status = 0;
    waitpid(pack.pid, &status, 0);
    pack.pid = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return game;
  }

  // The program in the sample folder, or in `game` when given.
  void Start(const std::filesystem::path& game = {}) {
    const std::filesystem::path sample = game.empty() ? SampleFolder() : game;
    ASSERT_TRUE(std::filesystem::exists(sample / "zorbe.define")) << sample;
    ASSERT_TRUE(home_.ok());
    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(displayPipe[0]);
      const int devnull = ::open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(displayPipe[1]);
      execl(xvfb_.c_str(), xvfb_.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    server_.pid = pid;
    ::close(displayPipe[1]);
    std::string number;
    const auto until = Clock::now() + std::chrono::seconds(20);
    char c;
    while (Clock::now() < until && read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    const std::vector<std::string> env = {"DISPLAY=" + display_,
                                          "SDL_VIDEODRIVER=x11",
                                          "SDL_AUDIODRIVER=dummy",
                                          "XDG_DATA_HOME=" + home_.path(),
                                          "XDG_CONFIG_HOME=" + home_.path(),
                                          "XDG_CACHE_HOME=" + home_.path(),
                                          "TMPDIR=" + home_.path(),
                                          "XDG_RUNTIME_DIR=" + home_.path(),
                                          "ZORBE_TRACE_MESSAGES=1",
                                          "ZORBE_EXIT_AFTER_FRAMES=100000"};
    env_ = env;
    sample_ = sample.string();
    ASSERT_TRUE(program.Start({ZORBE_PROGRAM, "-safemode"}, WithExtraEnv(), sample.string(), true));
    for (int i = 0; i < 100 && !x.dpy; ++i) {
      x.dpy = x.open(display_.c_str());
      if (!x.dpy) SleepMs(50);
    }
    ASSERT_NE(x.dpy, nullptr);
  }

  // Stops the program and starts it again on the same display and home
  // (its save folder and settings file kept); the log starts afresh.
  int RestartProgram() {
    const int status = program.Stop(20);
    if (program.err >= 0) ::close(program.err);
    program.err = -1;
    log_.clear();
    EXPECT_TRUE(program.Start({ZORBE_PROGRAM, "-safemode"}, WithExtraEnv(), sample_, true));
    return status;
  }

  // Entries added to the program's environment at every (re)start from now
  // on ("NAME=value"; a bare "NAME" removes the variable).
  std::vector<std::string> ExtraEnv;
  std::vector<std::string> WithExtraEnv() const {
    std::vector<std::string> env = env_;
    env.insert(env.end(), ExtraEnv.begin(), ExtraEnv.end());
    return env;
  }

  const std::string& Log() {
    log_ += program.ReadErr();
    return log_;
  }
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
  // The text of the n-th traced message line (1 = first), empty while it
  // is not shown.
  std::string Message(int n) {
    const std::string& log = Log();
    const std::string key = "zorbe: message " + std::to_string(n) + " ";
    const size_t at = log.find(key);
    if (at == std::string::npos) return "";
    const size_t end = log.find('\n', at);
    return log.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
  }
  // Waits up to `seconds` for the text in the log.
  bool WaitFor(const std::string& text, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      if (Logged(text)) return true;
      SleepMs(50);
    }
    return Logged(text);
  }

  // Waits up to `seconds` until `text` has been logged `times` times.
  bool WaitForCount(const std::string& text, int times, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until && Count(Log(), text) < times) SleepMs(50);
    return Count(Log(), text) >= times;
  }
  // Clicks at (x, y) until `text` has been logged `times` times in all,
  // waiting `pauseMs` after each click (a slow frame may miss one).
  bool ClickUntilLogged(int px, int py, const std::string& text, int times, int seconds, int pauseMs = 300) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until && Count(Log(), text) < times) {
      x.Click(px, py);
      SleepMs(pauseMs);
    }
    return Count(Log(), text) >= times;
  }
  // Screenshots every 300 ms until the screen shows what is asked.
  bool Until(const std::function<bool(const Screenshot&)>& shows, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    Screenshot shot;
    while (Clock::now() < until) {
      if (Shoot(shot) && shot.width >= 1280 && shows(shot)) return true;
      SleepMs(300);
    }
    return false;
  }
  // Clicks at (x, y) until the screen shows what is asked, clicking again
  // when a click shows nothing within `retry` seconds (it was not taken).
  bool ClickUntil(int px, int py, const std::function<bool(const Screenshot&)>& shows, int seconds, int retry,
                  int beforeMs = 100, int holdMs = 250) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      x.Click(px, py, 1, beforeMs, holdMs);
      if (Until(shows, retry)) return true;
    }
    return false;
  }

  // The title screen: its picture's name in cream block letters and the
  // light frames of the New game and Quit buttons (480, 340 and 480, 580;
  // 320 x 64), lit or not.
  static bool ShowsTitle(const Screenshot& shot) {
    const auto frame = [](uint32_t c) {
      return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
    };
    const uint32_t letter = shot.At(400, 100);
    return Screenshot::R(letter) > 230 && Screenshot::G(letter) > 220 && Screenshot::B(letter) > 180 &&
           frame(shot.At(481, 372)) && frame(shot.At(481, 612));
  }
  // From the title screen to the first line of the game: clicks on New game
  // until that line is logged.
  bool NewGame(int seconds) {
    if (!Until(ShowsTitle, seconds)) return false;
    return ClickUntilLogged(640, 372, "zorbe: message ", CountMessages(Log()) + 1, seconds, 700);
  }

  // Keeps the last screenshot beside the test's output (for a look after a
  // failure).
  void KeepShot(const std::string& name) {
    std::error_code ignored;
    std::filesystem::copy_file(home_.file("screen.xwd"), name, std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }

  bool Shoot(Screenshot& shot) {
    const std::string path = home_.file("screen.xwd");
    Child shooter;
    if (!shooter.Start({xwd_, "-root", "-silent", "-display", display_, "-out", path}, {}, "", false)) return false;
    int status = 0;
    waitpid(shooter.pid, &status, 0);
    shooter.pid = -1;
    return shot.Read(path);
  }

  XClient x;
  Child program;
};

}  // namespace e2e
