// The pieces an end-to-end test needs to drive the real program on a
// private Xvfb display: the X test extension's calls (looked up at run
// time), child processes with their stderr, xwd screenshots, and a session
// that starts the display and the sample game and clicks into it.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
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

// Its own inline namespace: e2e_harness.h has helpers of the same names.
namespace e2e {
// Starts Xvfb, then the game on it, and closes a loop around the two: clicks go in over an X
// connection, and what the game did comes back as stderr text and as xwd pictures. StartDisplay
// has to succeed before StartProgram, Click or Shoot, since it fills in the display name, the
// connection and the path of xwd that they use. Messages and Message both search the one log that
// Log keeps extending from the program's pipe. The server, the game and the screenshot tool are
// each held by a Child, whose destructor ends a process that is still running, so a test that
// stops early leaves none behind.
inline namespace session {

using Clock = std::chrono::steady_clock;

// The few X calls the test makes, looked up at run time.
struct XClient {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using FlushFn = int (*)(void*);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);
  using ButtonFn = int (*)(void*, unsigned, int, unsigned long);

  // Has to return true before one of the pointers is called. The display is passed as a plain
  // void*, so no X headers are needed to build. After a partial failure the destructor still
  // closes the library that did open.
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

// Gives the full path of the first executable match in PATH order, or "" when there is none.
// Child::Start needs that path because execv does no PATH search. Empty PATH entries are skipped.
inline std::string FindProgram(const char* name) {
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

  // True means only that the fork worked. A failed chdir or exec shows up later as exit status
  // 127. argv[0] is the path to run, and a relative one is resolved after the change to `dir`.
  // `env` is added to the inherited environment.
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
      // putenv keeps the pointer instead of copying the text; the strings in `env` outlive this
      // loop, up to the exec.
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      (void)keepFd;
      execv(args[0], args.data());
      // _exit, not exit: the forked copy must not run the test's exit handlers or write out its
      // buffered output a second time.
      _exit(127);
    }
    if (captureErr) {
      // With the parent's copy of the write end closed, the pipe can report end of file once the
      // child is gone.
      close(fds[1]);
      err = fds[0];
      // ReadErr reads until nothing is left; on a blocking pipe that last read would hang while
      // the child is silent.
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
    // After a stop pid is -1, and kill with -1 would signal every process the user may signal.
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (Clock::now() < until) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        // Death by a signal is reported the shell's way: SIGTERM (15) gives 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait without a deadline ends, and it reaps the process.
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

  // False leaves the shot as it was. The header is big-endian whatever the order of the pixels.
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
    // The pixels follow the header and a colour table of 12 bytes an entry: a header of 100 bytes
    // with 256 colours puts them at 3172.
    const size_t start = size_t{headerSize} + size_t{colours} * 12;
    // Rows may be padded beyond w * 4 bytes, so they are stepped by bytesPerLine; this check keeps
    // each read below inside the file.
    if (start + size_t{bytesPerLine} * h > d.size() || bytesPerLine < w * 4) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    dots.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &d[start + size_t{y} * bytesPerLine + size_t{x} * 4];
        // Byte order 0 is least significant first: bytes C8 6E 46 00 give 0x466EC8.
        const uint32_t v = byteOrder == 0
                               ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                               : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        dots[size_t{y} * w + x] = v & 0xFFFFFF;
      }
    return true;
  }
  // No range check: x and y must lie inside the picture, and so must the rectangle given to
  // Bright, whose right and bottom edges are exclusive.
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

inline int CountMessages(const std::string& log) {
  int n = 0;
  for (size_t at = log.find("zorbe: message "); at != std::string::npos; at = log.find("zorbe: message ", at + 1)) ++n;
  return n;
}


// A private display with the sample game on it.
class SampleSession {
 public:
  // The connection is closed here, before the members go, while libX11 is still loaded and the
  // server still runs.
  ~SampleSession() {
    if (dpy_) x_.close(dpy_);
  }
  // False (with the reason) when the tools are missing or the display
  // does not come up.
  bool StartDisplay(std::string* why) {
    xvfb_ = FindProgram("Xvfb");
    xwd_ = FindProgram("xwd");
    if (xvfb_.empty() || xwd_.empty() || !x_.Load()) {
      *why = "needs Xvfb, xwd, libX11 and libXtst";
      return false;
    }
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(displayPipe[0]);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(displayPipe[1]);
      // With -displayfd the server picks a free display number itself and writes it, with a
      // newline, to the pipe once it is ready.
      execl(xvfb_.c_str(), xvfb_.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    server_.pid = pid;
    // Without this close, a server that died at once would never give end of file, and the read
    // below would wait for good.
    close(displayPipe[1]);
    std::string number;
    const auto until = Clock::now() + std::chrono::seconds(20);
    char c;
    while (Clock::now() < until && read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(displayPipe[0]);
    if (number.empty()) {
      *why = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number;
    // Up to 100 tries 50 ms apart, about 5 seconds.
    for (int i = 0; i < 100 && !dpy_; ++i) {
      dpy_ = x_.open(display_.c_str());
      if (!dpy_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!dpy_) *why = "the display cannot be opened";
    return dpy_ != nullptr;
  }
  // Starts the sample with its saves under `home`.
  bool StartProgram(const std::filesystem::path& sample, const std::string& home) {
    // Message counts start afresh with each program. A program already running has to be stopped
    // first, as Start overwrites its pid.
    log_.clear();
    const std::vector<std::string> env = {"DISPLAY=" + display_,          "SDL_VIDEODRIVER=x11",
                                          "SDL_AUDIODRIVER=dummy",        "XDG_DATA_HOME=" + home,
                                          "TMPDIR=" + home,               "ZORBE_TRACE_MESSAGES=1",
                                          "ZORBE_EXIT_AFTER_FRAMES=100000"};
    return program_.Start({ZORBE_PROGRAM, "-safemode"}, env, sample.string(), true);
  }
  int StopProgram() { return program_.Stop(20); }
  void Click(int x, int y) {
    // Screen -1 means the one the pointer is on. Xlib buffers requests, so each is flushed before
    // the sleep; otherwise move, press and release could arrive together.
    x_.motion(dpy_, -1, x, y, 0);
    x_.flush(dpy_);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    x_.button(dpy_, 1, 1, 0);
    x_.flush(dpy_);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    x_.button(dpy_, 1, 0, 0);
    x_.flush(dpy_);
  }
  // The program's stderr so far.
  const std::string& Log() {
    // Reading also empties the pipe; once full, it would block the program at its next write to
    // stderr.
    log_ += program_.ReadErr();
    return log_;
  }
  int Messages() { return CountMessages(Log()); }
  // The text of the n-th traced line (1 = first), empty while not shown.
  std::string Message(int n) {
    const std::string& log = Log();
    const std::string key = "zorbe: message " + std::to_string(n) + " ";
    const size_t at = log.find(key);
    if (at == std::string::npos) return "";
    const size_t end = log.find('\n', at);
    return log.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
  }
  bool Shoot(const std::string& path, Screenshot& shot) {
    Child shooter;
    if (!shooter.Start({xwd_, "-root", "-silent", "-display", display_, "-out", path}, {}, "", false)) return false;
    int status = 0;
    // xwd has to finish before its file is read. Clearing pid then keeps the destructor from
    // signalling a process already reaped.
    waitpid(shooter.pid, &status, 0);
    shooter.pid = -1;
    return shot.Read(path);
  }

 private:
  XClient x_;
  std::string xvfb_, xwd_, display_;
  // Members are destroyed in reverse order, so the program is stopped before the server it draws
  // on, and x_ unloads its libraries after both.
  Child server_, program_;
  void* dpy_ = nullptr;
  std::string log_;
};

}  // namespace session
}  // namespace e2e
