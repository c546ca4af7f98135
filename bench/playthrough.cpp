// The sample game played through in software, in the program's own set-up
// (the program's services, the interpreter on the sample's scenario, the
// showcase behind it, "-safemode": the software renderer), with mouse
// clicks injected as SDL events, the way the end-to-end play-through goes:
// New game on the title, the lines, the first answer of the choice, the
// schedule's commands and OK, the shop's first card, the second scene (its
// lower picture button, the rest stop's lower picture, the first plan) and
// the ending, until the title comes back.
// Frames run back to back (frame timer off, no wait for the vertical
// blank), so a frame's main-thread CPU time is what the frame costs.
//
// Reported (as counters of the one run):
//   frame_median_ms, frame_p99_ms  main-thread CPU per frame (goals: < 4, < 8)
//   startup_ms                     from the engine's start to the end of
//                                  the title's first frame (goal: < 300);
//                                  startup_from_exec_ms counts from the
//                                  process's start (/proc, 10 ms ticks)
//   frames_over_8ms                frames above the 99th-percentile goal
//   peak_rss_mb                    the process's peak resident size (< 200)
//   frames                         frames of the play-through
// The scenario is followed through the traced lines (ZORBE_TRACE_MESSAGES,
// stderr read back through a pipe).
//
// Run from the top folder with a display, for example
// `xvfb-run -a build/rel/bench/bench_playthrough` (or SDL_VIDEODRIVER=offscreen).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program_services.h"
#include "bench/bench_folder.h"
#include "bench/bench_smoke.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "lib/base/dialog.h"
#include "media_objects/showcase.h"

namespace fs = std::filesystem;

namespace {

// Milliseconds since the process started (its start time in /proc against
// the boot-time clock; -1 when unreadable).
double MsSinceProcessStart() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // Field 22 (start time in clock ticks after boot) counts from the one
  // after the command name's closing parenthesis (field 2).
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  unsigned long long start = 0;
  int field = 2;
  for (const char* c = p + 1; *c; ++c) {
    if (*c == ' ' && ++field == 22) {
      start = std::strtoull(c + 1, nullptr, 10);
      break;
    }
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
          static_cast<double>(start) / ticks) *
         1e3;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The sample folder as the current directory; the saves, the settings and
// the cache in the bench's own folder (under TMPDIR, gone at the end); stderr
// into a pipe that a thread of the run drains into the log as it comes, so
// that the program never waits on a full pipe whatever the frames do.
class SampleRun {
 public:
  SampleRun() : folder_("playthrough") {
    old_ = fs::current_path();
    const char* root = std::getenv("ZORBE_SOURCE");
    fs::current_path(fs::path(root ? root : ".") / "sample");
    ResetCurrentDirectoryCache();
    const std::string temp = folder_.String();
    ::setenv("XDG_DATA_HOME", temp.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", temp.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", temp.c_str(), 1);
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::setenv("ZORBE_TRACE_MESSAGES", "1", 1);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      savedErr_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
      ::dup2(fds[1], 2);
      ::close(fds[1]);
      reader_ = std::thread([this, in = fds[0]] {
        char buf[4096];
        for (ssize_t n; (n = ::read(in, buf, sizeof buf)) != 0;) {
          if (n < 0) {
            if (errno == EINTR) continue;
            break;
          }
          const std::lock_guard<std::mutex> lock(mutex_);
          log_.append(buf, static_cast<size_t>(n));
        }
        ::close(in);
      });
    }
  }
  ~SampleRun() {
    // Back to the bench's own stderr: the pipe's last writer goes, and the
    // reader ends at its end.
    if (savedErr_ >= 0) {
      ::dup2(savedErr_, 2);
      ::close(savedErr_);
    }
    if (reader_.joinable()) reader_.join();
    fs::current_path(old_);
    ResetCurrentDirectoryCache();
  }
  std::string Log() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  bool Logged(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return log_.find(text) != std::string::npos;
  }
  // The lines traced as shown so far.
  int LinesShown() {
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (size_t at = log_.find("zorbe: message "); at != std::string::npos; at = log_.find("zorbe: message ", at + 1))
      ++n;
    return n;
  }

 private:
  BenchFolder folder_;
  fs::path old_;
  int savedErr_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

// A left click at (x, y) of the game's screen (w x h) on its window: the
// pointer moves there, the button goes down now and up a few frames later.
// A window smaller than the screen (fitted to a small display, as on SDL's
// offscreen driver) shows it scaled: the click is placed there alike. The
// window is told it has the focus first (the offscreen driver gives it none,
// and a game without the focus takes no clicks).
class Clicker {
 public:
  void Press(int x, int y, int w, int h) {
    SDL_Window* window = GameWindow();
    if (!window) return;
    windowId_ = SDL_GetWindowID(window);
    int ww = w, wh = h;
    SDL_GetWindowSize(window, &ww, &wh);
    if (w > 0 && h > 0) {
      x = x * ww / w;
      y = y * wh / h;
    }
    if (!focused_) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = windowId_;
      e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      SDL_PushEvent(&e);
      focused_ = true;
    }
    SDL_WarpMouseInWindow(window, x, y);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = windowId_;
    move.motion.x = x;
    move.motion.y = y;
    SDL_PushEvent(&move);
    Send(SDL_MOUSEBUTTONDOWN, x, y);
    upIn_ = 4;
    x_ = x;
    y_ = y;
  }
  void Step() {
    if (upIn_ > 0 && --upIn_ == 0) Send(SDL_MOUSEBUTTONUP, x_, y_);
  }
  bool Busy() const { return upIn_ > 0; }

 private:
  // The program's one window (its number depends on the windows made
  // before it).
  static SDL_Window* GameWindow() {
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }
  void Send(Uint32 type, int x, int y) const {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId_;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  int upIn_ = 0, x_ = 0, y_ = 0;
  Uint32 windowId_ = 1;
  bool focused_ = false;
};

// Lines of the sample (UTF-8) that move the play-through on.
const char kFirstLine[] = "zorbe: message 1 ";
const char kSchedule[] = "\xe4\xba\x88\xe5\xae\x9a\xe3\x82\x92\xe6\xb1\xba\xe3\x82\x81";  // 予定を決め
const char kShop[] = "\xe3\x81\x8a\xe5\xba\x97";                                          // お店
const char kGuide[] = "\xe6\xa1\x88\xe5\x86\x85";                                         // 案内
const char kStarLine[] = "\xe6\x98\x9f\xe3\x81\xab\xe3\x81\x97\xe3\x82\x88\xe3\x81\x86";  // 星にしよう
const char kFountainLine[] = "\xe5\x99\xb4\xe6\xb0\xb4\xe3\x81\xae\xe9\x9f\xb3";          // 噴水の音
const char kBakeryLine[] =
    "\xe3\x83\x91\xe3\x83\xb3\xe3\x81\xae\xe3\x81\x84\xe3\x81\x84\xe5\x8c\x82\xe3\x81\x84";  // パンのいい匂い
const char kEnding[] = "\xe3\x81\x8a\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x84\xef\xbc\x81";       // おしまい！

// The way through the sample, as the end-to-end play-through takes it: each
// step clicks at its place until its line is traced (a click on a line
// passes it; once the choice is up, the same place picks the answer).
struct PlayStep {
  int x, y;
  const char* until;
};
constexpr PlayStep kSteps[] = {
    {640, 372, kFirstLine},     // New game on the title
    {640, 208, kSchedule},      // the first scene's lines, the first answer
    {290, 564, nullptr},        // the schedule's commands (counted below)
    {510, 421, kShop},          // the schedule's OK
    {400, 208, kGuide},         // the shop's first card (170, 150; 370 x 160)
    {640, 270, kStarLine},      // the second scene; the lower picture button
    {270, 240, kFountainLine},  // the rest stop's lower picture
    {300, 186, kBakeryLine},    // the first plan
    {640, 150, kEnding},        // the lines to the ending
};
constexpr int kScheduleCommands = 8;
constexpr int kLastStep = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);

// Frames between a click's release and the next press: a real run gives
// each line its time to show, as a reading player would. A smoke run
// clicks again sooner where a step clicks until its line is traced (a click
// the game did not take is made again); the schedule's commands, counted
// click by click, keep their pace.
int ClickGap(const PlayStep& step) { return step.until ? bench_smoke::SmokeOr(4, 12) : 12; }
// Frames after the ending's line is traced: a real run measures the ending,
// its wait and the way back to the title; a smoke run, which has reached
// the end of the way, stops sooner.
const int kEndingFrames = bench_smoke::SmokeOr(60, 400);

void BM_SamplePlaythrough(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    SampleRun run;
    Clicker click;
    std::vector<double> frames;
    double startupMs = -1, processStartupMs = -1, lastCpu = 0;
    int phase = 0, wait = 0, commands = 0, endFrames = 0;
    uint64_t stepped = 0;
    bool scriptStopped = false;
    std::map<int, int> slowAfterLine;
    // Message boxes go to stderr (the start-up's note on the software
    // renderer would otherwise wait for a click).
    DaDor::Dialog_SetStderrOnly(true);
    InstallProgramServices(0);
    SetFrameObserver([&](CMain& main) {
      const double cpu = ThreadCpuMs();
      stepped = main.FramesStepped;
      // A script error stops the story for good: the run ends with it
      // rather than clicking on at a screen that no longer moves.
      if (main.ScriptFailed) {
        scriptStopped = true;
        main.QuitRequested = 1;
        return;
      }
      if (main.FramesStepped == 1) {
        startupMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        processStartupMs = MsSinceProcessStart();
        main.FrameTimer.SetFps(0);
        Lib().ScreenSetWaitVBlank(0);
        new ShowcaseTask(DataPath);
      } else {
        frames.push_back(cpu - lastCpu);
        // Where the slow frames fall: after which traced line.
        if (cpu - lastCpu > 8.0) ++slowAfterLine[run.LinesShown()];
      }
      click.Step();
      // Steps: see kSteps; past the last one the ending's line, its wait
      // and the way back to the title.
      const PlayStep& step = kSteps[std::min(phase, kLastStep - 1)];
      if (!click.Busy() && ++wait >= ClickGap(step)) {
        wait = 0;
        click.Press(step.x, step.y, main.ScreenWidth, main.ScreenHeight);
        if (phase < kLastStep) {
          if (!step.until) {
            if (++commands >= kScheduleCommands) ++phase;
          } else if (run.Logged(step.until)) {
            ++phase;
          }
        }
      }
      // A cap in case the run goes astray.
      if ((phase == kLastStep && ++endFrames > kEndingFrames) || main.FramesStepped > 60000) main.QuitRequested = 1;
      lastCpu = ThreadCpuMs();
    });
    StartEngine("-safemode");
    RemoveProgramServices();
    DaDor::Dialog_SetStderrOnly(false);
    if (scriptStopped || phase < kLastStep) {
      const std::string why =
          scriptStopped ? "a script error stopped the sample at step " : "the play-through stopped at step ";
      state.SkipWithError((why + std::to_string(phase) + " of " + std::to_string(kLastStep) + " after " +
                           std::to_string(stepped) + " frames\n\n" + run.Log())
                              .c_str());
      return;
    }
    // The slow frames by the line shown before them (a guide for where the
    // time goes: effects, transitions, the movie).
    std::printf("frames over 8 ms after line n:");
    for (const auto& [line, n] : slowAfterLine) std::printf(" %d:%d", line, n);
    std::printf("\n");
    std::sort(frames.begin(), frames.end());
    const auto at = [&frames](double q) {
      return frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, static_cast<size_t>(q * frames.size()))];
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frame_median_ms"] = at(0.5);
    state.counters["frame_p99_ms"] = at(0.99);
    state.counters["startup_ms"] = startupMs;
    state.counters["startup_from_exec_ms"] = processStartupMs;
    state.counters["frames_over_8ms"] =
        static_cast<double>(frames.end() - std::upper_bound(frames.begin(), frames.end(), 8.0));
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["frames"] = static_cast<double>(frames.size());
  }
}
BENCHMARK(BM_SamplePlaythrough)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
