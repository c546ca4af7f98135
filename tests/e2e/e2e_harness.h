// What an end-to-end test needs to run the sample game: a private Xvfb
// display, the program started in sample/ with its stderr followed, the X
// test extension for mouse moves, clicks and keys (libX11 and libXtst loaded
// at run time) and an xwd screenshot reader. A test skips when Xvfb, xwd or
// the X client libraries are missing.
//
// Every wait is for the program's own signals, bounded generously in the
// program's own time (its frames), so that a loaded machine, on which the
// program runs slowly, passes: lines it traces on stderr
// (ZORBE_TRACE_MESSAGES: the lines shown and the menus; ZORBE_TRACE_INPUT:
// every press a poll of the game saw, with its frame and whether the window
// was inactive), the frames it has stepped (ZORBE_FRAME_STAMP,
// a file rewritten after every frame), the files it writes and what its
// window shows. Clicks and key presses are zero-length (the program counts
// a press that comes and goes within one frame) and are followed until the
// program says it polled them; a wait for the screen a click is meant for
// comes before the click. The program's own time is counted in frames: a
// wait of so many frames takes as long as the program needs for them.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

// Only for the pace of polling loops (and callers from before the frame
// waits): a wait for something the program does uses the waits below.
inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// How often a waiting loop looks again (a screenshot costs more).
constexpr int kPollMs = 40;
constexpr int kShotMs = 250;

struct XClient {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using FlushFn = int (*)(void*);
  using SyncFn = int (*)(void*, int);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);
  using ButtonFn = int (*)(void*, unsigned, int, unsigned long);
  using KeyFn = int (*)(void*, unsigned, int, unsigned long);
  using KeysymToKeycodeFn = unsigned char (*)(void*, unsigned long);

  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) return false;
    open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    close = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    flush = reinterpret_cast<FlushFn>(dlsym(x11, "XFlush"));
    sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
    motion = reinterpret_cast<MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
    button = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
    key = reinterpret_cast<KeyFn>(dlsym(xtst, "XTestFakeKeyEvent"));
    keycode = reinterpret_cast<KeysymToKeycodeFn>(dlsym(x11, "XKeysymToKeycode"));
    return open && close && flush && sync && motion && button && key && keycode;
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
  // Press and release of a mouse button (1 left, 3 right, 4 and 5 the
  // wheel up and down) where the mouse is, with nothing between them.
  void Tap(unsigned which = 1) {
    button(dpy, which, 1, 0);
    button(dpy, which, 0, 0);
    flush(dpy);
  }
  // A move, then a zero-length click. (The two times are no longer used:
  // the program counts a click however short; SampleRun::TapTaken waits
  // until it has seen it.)
  void Click(int x, int y, unsigned which = 1, int /*beforeMs*/ = 0, int /*holdMs*/ = 0) {
    Move(x, y);
    Tap(which);
  }
  // One notch of the wheel (X buttons 4 up, 5 down) where the mouse is.
  void Wheel(bool up) { Tap(up ? 4 : 5); }
  // Press and release of the key of an X key symbol (0xff0d Return, 0x20
  // space), with nothing between them. Both are done by the server when
  // this returns: a release it made only with the next press of the key
  // would carry the same time, and the program's toolkit takes such a pair
  // for the key's own repeat (the second press is lost).
  void KeyTap(unsigned long keysym) {
    const unsigned code = keycode(dpy, keysym);
    key(dpy, code, 1, 0);
    key(dpy, code, 0, 0);
    sync(dpy, 0);
  }
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* dpy = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  FlushFn flush = nullptr;
  SyncFn sync = nullptr;
  MotionFn motion = nullptr;
  ButtonFn button = nullptr;
  KeyFn key = nullptr;
  KeysymToKeycodeFn keycode = nullptr;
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
  // The exit status once it ended by itself (see Running), else -1.
  int exitStatus = -1;

  static int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
  // False once the process has ended (its status is then kept).
  bool Running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    pid = -1;
    exitStatus = StatusOf(status);
    return false;
  }

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
             bool captureErr) {
    int fds[2] = {-1, -1};
    if (captureErr && pipe(fds) != 0) return false;
    exitStatus = -1;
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
  // SIGTERM, then the exit status (-1 when it had to be killed; the status
  // it ended with when it had ended by itself).
  int Stop(int seconds) {
    if (pid <= 0) return exitStatus;
    kill(pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (Clock::now() < until) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        exitStatus = StatusOf(status);
        return exitStatus;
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

// A 24- or 32-bit ZPixmap xwd file of the root window (Xvfb writes 24 bits
// a dot while some clients' windows are up).
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> dots;  // 0xRRGGBB

  bool Read(const std::string& path) {
    // Read in one go: the harness looks at the screen many times a second,
    // and a dot-by-dot stream read of a whole screen cost the test a tenth
    // of the machine in the sanitized build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 100) return false;
    std::vector<uint8_t> d(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(d.data()), size)) return false;
    const auto be32 = [&d](size_t at) {
      return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
    };
    const uint32_t headerSize = be32(0), format = be32(8), w = be32(16), h = be32(20), byteOrder = be32(28),
                   bitsPerPixel = be32(44), bytesPerLine = be32(48), colours = be32(76);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || w == 0 || h == 0 || w > 8192 || h > 8192)
      return false;
    const uint32_t step = bitsPerPixel / 8;
    const size_t start = size_t{headerSize} + size_t{colours} * 12;
    if (start + size_t{bytesPerLine} * h > d.size() || bytesPerLine < w * step) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    dots.resize(size_t{w} * h);
    // Plain pointers: the test build is unoptimized, and a call per dot
    // made each look at the screen slow.
    // Least significant byte first: B G R (x); most significant first: (x) R G B.
    const uint32_t pad = step == 4 ? 1 : 0;
    const uint32_t r = byteOrder == 0 ? 2 : pad, g = byteOrder == 0 ? 1 : pad + 1, b = byteOrder == 0 ? 0 : pad + 2;
    uint32_t* out = dots.data();
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* p = d.data() + start + size_t{y} * bytesPerLine;
      for (uint32_t x = 0; x < w; ++x, p += step) *out++ = (uint32_t{p[r]} << 16) | (uint32_t{p[g]} << 8) | p[b];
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

// What became of an injected press, as the program's input trace tells.
enum class Took {
  Taken,     // a poll of the game saw it and passed it on
  Inactive,  // seen while the window was not active
  Unseen,    // no poll saw it in time (the program stalled or ended)
};
inline void PrintTo(Took took, std::ostream* os) {
  static const char* const kNames[] = {"Taken", "Inactive", "Unseen"};
  *os << kNames[static_cast<int>(took)];
}

// The sample game on a private display: Start() brings up Xvfb and the
// program (tracing its messages, menus and input to stderr, stamping its
// frames); Log() gathers what it wrote so far.
class SampleRun {
  // Declared first: the display goes last, after the window manager and the
  // program.
  Child server_;
  Child manager_;
  zorbe_test::TempDir home_{"zorbe_e2e"};
  std::string xvfb_, xwd_, display_, log_;
  std::vector<std::string> env_;
  std::string sample_;

 public:
  // The longest a single step of a test waits for the program, in seconds
  // of its own time (see Deadline); a failing wait ends as soon as the
  // program has ended.
  static constexpr int kPatience = 120;
  // The longest the program may take to end once asked.
  static constexpr int kQuitPatience = 300;
  // Frames a screen needs after it shows to settle: its buttons faded in
  // and slid to their places (they take clicks and keys from the first).
  static constexpr int kSettleFrames = 40;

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
  // The game `zorbe --new` makes as <home>/<name>; empty when it fails.
  std::filesystem::path MakeTemplateGame(const std::string& name) {
    const std::filesystem::path game = Home() / name;
    Child maker;
    if (!maker.Start({ZORBE_PROGRAM, "--new", game.string()}, {}, Home().string(), false)) return {};
    int status = 0;
    waitpid(maker.pid, &status, 0);
    maker.pid = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return game;
  }
  // A copy of the sample whose first scenario file is `scenario` (Shift-JIS
  // bytes), written as data/scenario/<name>; empty when the sample's system
  // settings name no scenario file.
  std::filesystem::path CopySampleStartingWith(const std::string& name, const std::string& scenario) {
    const std::filesystem::path game = CopySample();
    std::ofstream(game / "data/scenario" / name, std::ios::binary) << scenario;
    std::ifstream in(game / "data/system.xml", std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = xml.find("<scenario>");
    if (at == std::string::npos) return {};
    xml.insert(at, "<scenario>scenario\\" + name + "</scenario>\n  ");
    std::ofstream(game / "data/system.xml", std::ios::binary | std::ios::trunc) << xml;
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
    ASSERT_TRUE(NoGame || std::filesystem::exists(sample / "zorbe.define")) << sample;
    ASSERT_TRUE(home_.ok());
    StartDisplay();
    if (::testing::Test::HasFatalFailure()) return;
    if (WindowManager) StartWindowManager();
    if (::testing::Test::HasFatalFailure()) return;
    if (BeforeProgram) BeforeProgram(display_);
    if (::testing::Test::HasFatalFailure()) return;
    env_ = {"DISPLAY=" + display_,
            "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy",
            "XDG_DATA_HOME=" + home_.path(),
            "XDG_CONFIG_HOME=" + home_.path(),
            "XDG_CACHE_HOME=" + home_.path(),
            "TMPDIR=" + home_.path(),
            "XDG_RUNTIME_DIR=" + home_.path(),
            "ZORBE_TRACE_MESSAGES=1",
            "ZORBE_TRACE_INPUT=1",
            "ZORBE_FRAME_STAMP=" + StampPath(),
            "ZORBE_EXIT_AFTER_FRAMES=1000000"};
    sample_ = sample.string();
    ASSERT_TRUE(program.Start(Arguments(), WithExtraEnv(), sample.string(), true));
    OpenClient();
  }

  // Takes the display away under the program, as a crashed X server or a
  // broken remote connection does: this side's connection is closed first,
  // then the server is killed. The next RestartProgram() brings up a new
  // display.
  void LoseDisplay() {
    if (x.dpy) x.close(x.dpy);
    x.dpy = nullptr;
    if (panel_) x.close(panel_);
    panel_ = nullptr;
    if (manager_.pid > 0) manager_.Stop(2);
    if (server_.pid > 0) {
      kill(server_.pid, SIGKILL);
      waitpid(server_.pid, nullptr, 0);
      server_.pid = -1;
    }
  }

  // Asks the program to end (SIGTERM, as the desktop does) and waits for
  // its exit status; -1 when it had to be killed. A sanitized program's
  // end (its teardown, the leak check) takes long on a loaded machine.
  int Quit() { return program.Stop(kQuitPatience); }

  // Stops the program and starts it again on the same display and home
  // (its save folder and settings file kept); the log and the frame count
  // start afresh.
  int RestartProgram() {
    const int status = Quit();
    if (program.err >= 0) ::close(program.err);
    program.err = -1;
    log_.clear();
    std::error_code ignored;
    std::filesystem::remove(StampPath(), ignored);
    lastShotFrames_ = -2;
    if (server_.pid <= 0) {
      // The display was lost: the program starts on a new one.
      StartDisplay();
      if (WindowManager) StartWindowManager();
      for (std::string& e : env_)
        if (e.rfind("DISPLAY=", 0) == 0) e = "DISPLAY=" + display_;
    }
    EXPECT_TRUE(program.Start(Arguments(), WithExtraEnv(), sample_, true));
    if (!x.dpy) OpenClient();
    return status;
  }

  // A private Xvfb; display_ names it.
  void StartDisplay() {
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
      execl(xvfb_.c_str(), xvfb_.c_str(), "-displayfd", fd.c_str(), "-screen", "0", ScreenSize.c_str(), "-nolisten",
            "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    server_.pid = pid;
    ::close(displayPipe[1]);
    // Xvfb writes its display number once it listens.
    std::string number;
    const auto until = Clock::now() + std::chrono::seconds(kPatience);
    char c;
    while (Clock::now() < until && read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
  }
  // This side's connection to the display, for the injected input; the
  // display takes clients once it has told its number.
  void OpenClient() {
    WaitUntil([&] { return (x.dpy = x.open(display_.c_str())) != nullptr; });
    ASSERT_NE(x.dpy, nullptr) << display_;
  }

  // A reparenting window manager on the display (openbox, as on a
  // player's desktop): started once the display is up, before the program,
  // and ended by its process id before the display goes. It frames every
  // window with a title bar and borders, places it, and gives the keyboard
  // to the window it maps. With `PanelRows`, a panel of that many rows
  // along the display's bottom edge (a dock window with its strut) keeps
  // them out of the work area the manager gives.
  bool WindowManager = false;
  int PanelRows = 0;
  void StartWindowManager() {
    const std::string openbox = FindProgram("openbox");
    ASSERT_FALSE(openbox.empty()) << "needs openbox (tools/install-deps installs it)";
    // The panel is there before the manager, which takes it in as it
    // starts (a window mapped while it starts can be lost to it).
    if (PanelRows > 0) AddPanel();
    if (::testing::Test::HasFatalFailure()) return;
    // Its settings and cache in the test's home: the user's own never count.
    const std::string home = home_.path();
    ASSERT_TRUE(manager_.Start({openbox, "--sm-disable"},
                               {"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/wm-config",
                                "XDG_CACHE_HOME=" + home + "/wm-cache", "XDG_DATA_HOME=" + home + "/wm-data"},
                               home, false));
    // It manages the screen once it holds the manager's selection (WM_S0)
    // and has said what it gives windows (its work area on the root window:
    // a window mapped between the two is lost to it); asked on a
    // connection of its own, so that the program's first look finds it.
    using OwnerFn = unsigned long (*)(void*, unsigned long);
    using InternFn = unsigned long (*)(void*, const char*, int);
    using GetPropertyFn = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                  int*, unsigned long*, unsigned long*, unsigned char**);
    using RootFn = unsigned long (*)(void*);
    using FreeFn = int (*)(void*);
    const auto owner = reinterpret_cast<OwnerFn>(dlsym(x.x11, "XGetSelectionOwner"));
    const auto intern = reinterpret_cast<InternFn>(dlsym(x.x11, "XInternAtom"));
    const auto get = reinterpret_cast<GetPropertyFn>(dlsym(x.x11, "XGetWindowProperty"));
    const auto root = reinterpret_cast<RootFn>(dlsym(x.x11, "XDefaultRootWindow"));
    const auto release = reinterpret_cast<FreeFn>(dlsym(x.x11, "XFree"));
    ASSERT_TRUE(owner && intern && get && root && release);
    void* dpy = x.open(display_.c_str());
    ASSERT_NE(dpy, nullptr) << display_;
    const unsigned long selection = intern(dpy, "WM_S0", 0), workArea = intern(dpy, "_NET_WORKAREA", 0);
    // (With a panel: once its work area leaves the panel out.)
    int height = 0;
    if (PanelRows > 0) {
      int width = 0;
      ASSERT_EQ(std::sscanf(ScreenSize.c_str(), "%dx%d", &width, &height), 2) << ScreenSize;
    }
    const auto ready = [&] {
      if (owner(dpy, selection) == 0) return false;
      unsigned long type = 0, count = 0, after = 0;
      int format = 0;
      unsigned char* data = nullptr;
      bool said = get(dpy, root(dpy), workArea, 0, 4, 0, 0, &type, &format, &count, &after, &data) == 0 && type != 0 &&
                  data && count == 4 && format == 32;
      if (said && PanelRows > 0) said = reinterpret_cast<const long*>(data)[3] == height - PanelRows;
      if (data) release(data);
      return said;
    };
    const auto until = Clock::now() + std::chrono::seconds(kPatience);
    bool managing = false;
    while (!(managing = ready()) && manager_.Running() && Clock::now() < until) SleepMs(20);
    x.close(dpy);
    ASSERT_TRUE(managing) << "openbox did not take the display" << (PanelRows > 0 ? " (with its panel)" : "");
  }

  // Called with the display's name once it is up, before the program
  // starts (a test that must be on the display before the program).
  std::function<void(const std::string& display)> BeforeProgram;

  // The private display's size and depth (as large as the game unless a
  // test asks for more).
  std::string ScreenSize = "1280x720x24";
  // -safemode (the software renderer, whatever the machine has) unless a
  // test runs the program on its GPU back ends.
  bool SafeMode = true;
  // The folder started in holds no game on purpose (the program says so).
  bool NoGame = false;
  // Options given after those (e.g. "--fullscreen").
  std::vector<std::string> ExtraArgs;
  std::vector<std::string> Arguments() const {
    std::vector<std::string> args = {ZORBE_PROGRAM};
    if (SafeMode) args.push_back("-safemode");
    args.insert(args.end(), ExtraArgs.begin(), ExtraArgs.end());
    return args;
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

  // How long a wait may last: `seconds` of the program's own time (its
  // frames, at sixty a second), so that a slow or loaded machine, on which
  // the program steps its frames slowly, waits as long as it needs; and,
  // should its frames stop, ten times as long by the wall clock.
  class Deadline {
   public:
    Deadline(SampleRun& run, int seconds)
        : run_(run),
          frames_(std::max(run.Frames(), 0LL) + 60LL * seconds),
          wall_(Clock::now() + std::chrono::seconds(10LL * seconds)) {}
    bool Passed() { return run_.Frames() >= frames_ || Clock::now() >= wall_; }

   private:
    SampleRun& run_;
    long long frames_;
    Clock::time_point wall_;
  };

  // Waits until `done` holds, for `seconds` of the program's time (see
  // Deadline); gives up at once when the program has ended (what it
  // logged says why).
  bool WaitUntil(const std::function<bool()>& done, int seconds = kPatience, int pollMs = kPollMs) {
    Deadline deadline(*this, seconds);
    for (;;) {
      if (done()) return true;
      if (deadline.Passed() || !program.Running()) break;
      SleepMs(pollMs);
    }
    Log();  // the program's last words
    return done();
  }
  // Waits for the text in the log (for `seconds` of the program's time).
  bool WaitFor(const std::string& text, int seconds) {
    return WaitUntil([&] { return Logged(text); }, seconds);
  }
  // Waits until `text` has been logged `times` times.
  bool WaitForCount(const std::string& text, int times, int seconds) {
    return WaitUntil([&] { return Count(Log(), text) >= times; }, seconds);
  }

  // The frames the program has stepped (-1 before its first).
  long long Frames() {
    // Read twice alike: a read never catches the file half rewritten.
    for (int attempt = 0; attempt < 10; ++attempt) {
      const long long a = ReadStamp(), b = ReadStamp();
      if (a == b) return a;
    }
    return ReadStamp();
  }
  // Waits until the program has stepped `frames` more frames (their work
  // done, the last but one presented).
  bool WaitFrames(int frames, int seconds = kPatience) {
    const long long from = std::max(Frames(), 0LL);
    return WaitUntil([&] { return Frames() >= from + frames; }, seconds);
  }

  // A press of the mouse button `which` (1 left, 3 right) at (x, y): the
  // mouse goes there and the program polls it there first, then a
  // zero-length click; waits until a poll of the game has seen it.
  Took Tap(int px, int py, unsigned which = 1) {
    x.Move(px, py);
    if (!WaitFrames(2)) return Took::Unseen;
    const size_t from = Log().size();
    x.Tap(which);
    return AwaitInput(from, which == 3 ? "zorbe: input right press " : "zorbe: input left press ");
  }
  // Taps until a poll of the game takes the press (a press made while the
  // window was not active is made again).
  bool TapTaken(int px, int py, unsigned which = 1, int seconds = kPatience) {
    Deadline deadline(*this, seconds);
    while (!deadline.Passed()) {
      switch (Tap(px, py, which)) {
        case Took::Taken: return true;
        case Took::Unseen: return false;
        case Took::Inactive: break;
      }
    }
    return false;
  }
  // A zero-length press of the key of an X key symbol; what became of it.
  // Two of the program's frames go by first, so that a press never follows
  // the release of the one before within the same millisecond (see
  // XClient::KeyTap).
  Took KeyTap(unsigned long keysym, int dikCode) {
    if (!WaitFrames(2)) return Took::Unseen;
    const size_t from = Log().size();
    x.KeyTap(keysym);
    return AwaitInput(from, "zorbe: input key " + std::to_string(dikCode) + " press ");
  }
  // One wheel notch where the mouse is, until a poll takes it.
  bool WheelTaken(bool up, int seconds = kPatience) {
    Deadline deadline(*this, seconds);
    while (!deadline.Passed()) {
      const size_t from = Log().size();
      x.Wheel(up);
      const Took took = AwaitInput(from, up ? "zorbe: input wheel up " : "zorbe: input wheel down ");
      if (took == Took::Taken) return true;
      if (took == Took::Unseen) return false;
    }
    return false;
  }

  // Clicks at (x, y) until `text` has been logged `times` times in all.
  // After each click the program has `pauseMs` of its frames (at sixty a
  // second) to log it before the next click.
  bool ClickUntilLogged(int px, int py, const std::string& text, int times, int seconds, int pauseMs = 300) {
    Deadline deadline(*this, seconds);
    const int frames = FramesOf(pauseMs);
    while (Count(Log(), text) < times && !deadline.Passed()) {
      if (!TapTaken(px, py)) break;
      const long long from = std::max(Frames(), 0LL);
      WaitUntil([&] { return Count(Log(), text) >= times || Frames() >= from + frames; });
    }
    return Count(Log(), text) >= times;
  }
  // Moves the pointer to (awayX, awayY), and two of the program's frames
  // later to (x, y), once; waits until `text` has been logged once more.
  // (A move is never made again: one lost, to a screen-mode switch still
  // running or anything else, is the fault.)
  bool MoveAndAwait(int awayX, int awayY, int px, int py, const std::string& text, int seconds) {
    const int times = Count(Log(), text) + 1;
    x.Move(awayX, awayY);
    const long long settle = std::max(Frames(), 0LL);
    WaitUntil([&] { return Frames() >= settle + 2; });
    x.Move(px, py);
    return WaitForCount(text, times, seconds);
  }
  // The settings pages (ZORBE_TRACE_MESSAGES: "zorbe: page <mode> opened",
  // "... shown" once it has slid in and takes clicks, "... question <kind>",
  // "... saved slot <n>", "... loaded slot <n>", "... closing"): each helper
  // clicks again only when the program did not act on a press it took, so
  // that a second click never lands on the page the first one opened.
  //
  // Clicks at (x, y) until the page `mode` opens once more, then waits until
  // it takes clicks.
  bool ClickToPage(int px, int py, const std::string& mode, int seconds = kPatience) {
    const std::string opened = PageLine(mode, "opened");
    const int times = Count(Log(), opened) + 1;
    return ClickUntilLogged(px, py, opened, times, seconds, kPageActionMs) &&
           WaitForCount(PageLine(mode, "shown"), times, seconds);
  }
  // Clicks at (x, y) on the page `mode` until it logs `what` once more (see
  // above), e.g. "question save", "saved slot 3", "closing".
  bool ClickOnPage(int px, int py, const std::string& mode, const std::string& what, int seconds = kPatience) {
    const std::string line = PageLine(mode, what);
    return ClickUntilLogged(px, py, line, Count(Log(), line) + 1, seconds, kPageActionMs);
  }
  static std::string PageLine(const std::string& mode, const std::string& what) {
    return "zorbe: page " + mode + " " + what;
  }
  // The program's frames a page has to act on a press it took.
  static constexpr int kPageActionMs = 3000;

  // Screenshots until the screen shows what is asked.
  bool Until(const std::function<bool(const Screenshot&)>& shows, int seconds) {
    return WaitUntil([&] { return ScreenShows(shows); }, seconds, kShotMs);
  }
  // Until the screen shows what is asked, then `frames` more frames (for
  // its buttons to settle), and it still shows it.
  bool UntilSettled(const std::function<bool(const Screenshot&)>& shows, int seconds, int frames = kSettleFrames) {
    return Until(shows, seconds) && WaitFrames(frames) && Until(shows, seconds);
  }
  // Clicks at (x, y) until the screen shows what is asked, clicking again
  // when a click the game took shows nothing within `retry` seconds of the
  // program's frames (at sixty a second). The screen the click is meant
  // for must be up (see UntilSettled).
  bool ClickUntil(int px, int py, const std::function<bool(const Screenshot&)>& shows, int seconds, int retry,
                  int /*beforeMs*/ = 0, int /*holdMs*/ = 0) {
    return ClickUntilShown(px, py, shows, seconds, 60 * retry);
  }
  // The same with the time for each click in frames.
  bool ClickUntilShown(int px, int py, const std::function<bool(const Screenshot&)>& shows, int seconds,
                       int retryFrames) {
    Deadline deadline(*this, seconds);
    while (!deadline.Passed()) {
      if (!TapTaken(px, py)) break;
      const long long from = std::max(Frames(), 0LL);
      bool shown = false;
      WaitUntil(
          [&] {
            shown = ScreenShows(shows);
            return shown || Frames() >= from + retryFrames;
          },
          kPatience, kShotMs);
      if (shown) return true;
    }
    return false;
  }

  // The title screen: its picture's name in cream block letters and the
  // light frames of the New game and Quit buttons (480, 340 and 480, 580;
  // 320 x 64), lit or not.
  // (left, top): the picture's corner on the display, where a window
  // manager put the window.
  static bool ShowsTitleAt(const Screenshot& shot, int left, int top) {
    const auto frame = [](uint32_t c) {
      return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
    };
    const uint32_t letter = shot.At(left + 400, top + 100);
    return Screenshot::R(letter) > 230 && Screenshot::G(letter) > 220 && Screenshot::B(letter) > 180 &&
           frame(shot.At(left + 481, top + 372)) && frame(shot.At(left + 481, top + 612));
  }
  static bool ShowsTitle(const Screenshot& shot) { return ShowsTitleAt(shot, 0, 0); }
  // From the title screen to the first line of the game: once the title's
  // buttons take clicks, a click on New game, made again only while the
  // title stays (a click that starts the game is never followed by another,
  // which would pass the first line).
  // (left, top): the picture's corner on the display, shown at the game's
  // size.
  bool NewGame(int seconds, int left = 0, int top = 0) {
    const auto title = [left, top](const Screenshot& shot) { return ShowsTitleAt(shot, left, top); };
    if (!UntilSettled(title, seconds)) return false;
    const int target = CountMessages(Log()) + 1;
    Deadline deadline(*this, seconds);
    while (!deadline.Passed()) {
      if (!TapTaken(left + 640, top + 372)) return false;
      const long long from = std::max(Frames(), 0LL);
      bool titleStays = false;
      WaitUntil(
          [&] {
            if (CountMessages(Log()) >= target) return true;
            if (Frames() < from + 90) return false;
            titleStays = ScreenShows(title);
            return titleStays;
          },
          seconds, kShotMs);
      if (!titleStays) break;
    }
    return CountMessages(Log()) >= target;
  }

  // Keeps the last screenshot in the run's current folder (for a look after
  // a failure): a temporary folder the run keeps, and names, when a case
  // failed.
  void KeepShot(const std::string& name) {
    std::error_code ignored;
    std::filesystem::copy_file(home_.file("screen.xwd"), name, std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }

  // A screenshot shows what is asked. The screen is looked at again only
  // once the program has drawn new frames since the last look (which did
  // not show it), so waiting loops leave the processor to the program.
  bool ScreenShows(const std::function<bool(const Screenshot&)>& shows) {
    const long long frames = Frames();
    if (frames >= 0 && frames < lastShotFrames_ + 2) return false;
    lastShotFrames_ = frames;
    Screenshot shot;
    return Shoot(shot) && shot.width >= 1280 && shows(shot);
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

  ~SampleRun() {
    if (panel_ && x.close) x.close(panel_);
  }

 private:
  // The frame count at the last look at the screen by ScreenShows.
  long long lastShotFrames_ = -2;

  // The panel: a dock window along the bottom edge whose strut the window
  // manager keeps out of its work area (_NET_WORKAREA). It stays for the
  // display's life (the connection that made it is kept open).
  void AddPanel() {
    using RootFn = unsigned long (*)(void*);
    using InternFn = unsigned long (*)(void*, const char*, int);
    using CreateFn =
        unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long);
    using ChangeFn = int (*)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int);
    using MapFn = int (*)(void*, unsigned long);
    const auto root = reinterpret_cast<RootFn>(dlsym(x.x11, "XDefaultRootWindow"));
    const auto intern = reinterpret_cast<InternFn>(dlsym(x.x11, "XInternAtom"));
    const auto create = reinterpret_cast<CreateFn>(dlsym(x.x11, "XCreateSimpleWindow"));
    const auto change = reinterpret_cast<ChangeFn>(dlsym(x.x11, "XChangeProperty"));
    const auto map = reinterpret_cast<MapFn>(dlsym(x.x11, "XMapWindow"));
    ASSERT_TRUE(root && intern && create && change && map);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(ScreenSize.c_str(), "%dx%d", &width, &height), 2) << ScreenSize;
    panel_ = x.open(display_.c_str());
    ASSERT_NE(panel_, nullptr);
    const unsigned long window = create(panel_, root(panel_), 0, height - PanelRows, static_cast<unsigned>(width),
                                        static_cast<unsigned>(PanelRows), 0, 0, 0x404040);
    const unsigned long atom = 4, cardinal = 6;  // XA_ATOM, XA_CARDINAL
    const unsigned long dock = intern(panel_, "_NET_WM_WINDOW_TYPE_DOCK", 0);
    change(panel_, window, intern(panel_, "_NET_WM_WINDOW_TYPE", 0), atom, 32, 0,
           reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the twelve ends of the partial strut.
    const long strut[12] = {0, 0, 0, PanelRows, 0, 0, 0, 0, 0, 0, 0, width - 1};
    change(panel_, window, intern(panel_, "_NET_WM_STRUT_PARTIAL", 0), cardinal, 32, 0,
           reinterpret_cast<const unsigned char*>(strut), 12);
    change(panel_, window, intern(panel_, "_NET_WM_STRUT", 0), cardinal, 32, 0,
           reinterpret_cast<const unsigned char*>(strut), 4);
    map(panel_, window);
    x.sync(panel_, 0);
  }
  // The panel's connection (the panel goes with it).
  void* panel_ = nullptr;

  std::string StampPath() const { return home_.file("frames.stamp"); }
  long long ReadStamp() const {
    std::ifstream in(StampPath());
    long long frames = -1;
    if (!(in >> frames)) return -1;
    return frames;
  }
  static int FramesOf(int ms) { return std::max(1, ms * 60 / 1000); }
  // Waits for the first input line that begins with `what` after byte
  // `from` of the log.
  Took AwaitInput(size_t from, const std::string& what) {
    size_t at = std::string::npos;
    WaitUntil([&] {
      at = Log().find(what, from);
      return at != std::string::npos && Log().find('\n', at) != std::string::npos;
    });
    if (at == std::string::npos) return Took::Unseen;
    const std::string& log = Log();
    const size_t end = log.find('\n', at);
    if (end == std::string::npos) return Took::Unseen;
    const std::string line = log.substr(at, end - at);
    if (line.find(" inactive") != std::string::npos) return Took::Inactive;
    return Took::Taken;
  }
};

// A test of the sample game: it has a SampleRun, and is skipped when the
// tools are missing. Started() starts the program; StartAtTitle() also
// waits for its title screen, ready for clicks.
class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!run.Available(why)) GTEST_SKIP() << why;
  }
  // The program started; false (with the log) when its title screen did
  // not come up ready for clicks.
  ::testing::AssertionResult StartAtTitle(const std::filesystem::path& game = {}) {
    run.Start(game);
    if (HasFatalFailure()) return ::testing::AssertionFailure() << "no program";
    if (!run.UntilSettled(SampleRun::ShowsTitle, SampleRun::kPatience))
      return ::testing::AssertionFailure() << "no title screen\n" << run.Log();
    return ::testing::AssertionSuccess();
  }
  // The program started (in `game` when given); false when it could not
  // be, the failure recorded.
  bool Started(const std::filesystem::path& game = {}) {
    run.Start(game);
    return !HasFatalFailure();
  }
  SampleRun run;
};

}  // namespace e2e
