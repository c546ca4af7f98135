// GL contexts on the program's SDL window. SDL makes the context (GLX on X11,
// EGL under the offscreen driver); libepoxy finds the entry points of
// whichever is current.
#include <SDL.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "platform/fs.h"
#include "platform/gpu.h"
#include "platform/sdl/gl_back_buffer.h"
#include "platform/sdl/gl_renderer_verdict.h"
#include "platform/sdl/gl_visual_x11.h"
#include "platform/sdl/gl_window_alpha.h"
#include "platform/sdl/gl_window_keep.h"
#include "platform/sdl/x11_error_trap.h"
#include "platform/sdl/x11_server_facts.h"
#include "platform/window.h"

namespace platform {

namespace {

void SetWindowAttributes();

// Whether the GL window's framebuffer asks for alpha: not where the GL's
// framebuffer with alpha would give the window a visual that lets the
// desktop show through (prepareGlWindow).
bool g_windowAlpha = true;

class SdlGpuContext final : public GpuContext {
 public:
  SdlGpuContext(SDL_Window* window, SDL_GLContext context, bool robust)
      : window_(window),
        context_(context),
        seeThrough_(x11WindowDepth(window) == 32),
        robust_(robust),
        owner_(std::this_thread::get_id()),
        partErrors_(window) {
    glWindowContextMade(window_);
  }
  ~SdlGpuContext() override {
    // The context goes whether or not it is current; a context left current
    // on this thread is released with it.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    glWindowContextGone(window_);
  }

  bool makeCurrent() override { return onOwnThread() && SDL_GL_MakeCurrent(window_, context_) == 0; }
  bool swap() override {
    if (!onOwnThread()) return false;
    // A window whose visual carries alpha (one the system or the player
    // chose) shows the desktop through any dot of it below full alpha.
    if (seeThrough_) glMakeWindowOpaque();
    SDL_GL_SwapWindow(window_);
    return true;
  }
  bool offersRegionPresent() override {
    // The window's alpha is made full over the whole back buffer before a
    // swap (swap): a part shown alone would leave the rest see-through.
    return !seeThrough_ && Drawable().offersRegionCopy;
  }
  bool presentRegion(int x, int y, int width, int height) override {
    if (!onOwnThread() || !offersRegionPresent()) return false;
    // The X server refuses a part that the driver's idea of the drawable
    // does not hold (a window resized meanwhile, before anything was drawn
    // at its new size), and Xlib's own handler would end the program on
    // that error: it is caught, and the frame swapped instead. The error
    // comes in while the driver waits for its copy (no round trip of our
    // own); one the server answers later makes the next part a swap.
    if (!partErrors_.begin()) return false;
    if (!glCopyBackRegionToWindow(Drawable(), x, y, width, height)) return false;
    return !partErrors_.failed();
  }
  bool setSwapInterval(int interval) override { return onOwnThread() && SDL_GL_SetSwapInterval(interval) == 0; }
  void drawableSize(int* width, int* height) override { SDL_GL_GetDrawableSize(window_, width, height); }
  std::string renderer() override { return text(GL_RENDERER); }
  std::string version() override { return text(GL_VERSION); }
  int versionNumber() override { return epoxy_gl_version(); }
  bool wasReset() override {
    if (reset_) return true;
    if (!reportsReset_ || SDL_GL_GetCurrentContext() != context_) return false;
    GLenum status = GL_NO_ERROR;
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness"))
      status = glGetGraphicsResetStatus();
    else if (epoxy_has_gl_extension("GL_ARB_robustness"))
      status = glGetGraphicsResetStatusARB();
    reset_ = status != GL_NO_ERROR;
    return reset_;
  }
  bool reportsReset() override { return reportsReset_; }
  // The gate of every call that reaches the context: only the thread that
  // made it. Elsewhere making it current would take it from that thread
  // (GLX lets it), and a swap would show whatever that thread holds current;
  // the call is refused. (Nothing is said through SDL's error: on a thread
  // SDL did not make, its error buffer would never be freed.)
  bool onOwnThread() override { return std::this_thread::get_id() == owner_; }
  // Reads the reset strategy the driver granted (the context current): a
  // robust context may still come without notification.
  void readResetStrategy() {
    reportsReset_ = false;
    if (!robust_) return;
    const bool robustness = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness") ||
                            epoxy_has_gl_extension("GL_ARB_robustness");
    if (!robustness) return;
    GLint strategy = GL_NO_RESET_NOTIFICATION;
    glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
    // A driver that does not know the name answers with an error: no
    // notification then, and the error is not left to the back end.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) strategy = GL_NO_RESET_NOTIFICATION;
    reportsReset_ = strategy == GL_LOSE_CONTEXT_ON_RESET;
  }
  bool swapKeepsPicture() override {
    // The window's alpha is made full before each swap, so its back buffer
    // cannot hold the screen (whose alpha is its own) from frame to frame.
    if (seeThrough_) return false;
    // SDL's offscreen driver draws into an EGL pbuffer, which a swap leaves
    // as it is.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0) return true;
    return glBackBufferAge(Drawable()) == 1;
  }

 private:
  // What the window system says of this context's drawable, asked the first
  // time it is needed while the context is current here and kept (SDL's own
  // record says which context is current, without asking the window system).
  // Nothing while another context, or none, is current: the copy of a part
  // then shows nothing.
  const GlCurrentDrawable& Drawable() {
    static const GlCurrentDrawable kNone;
    if (SDL_GL_GetCurrentContext() != context_) return kNone;
    if (!drawable_.asked) drawable_ = glAskCurrentDrawable();
    return drawable_;
  }

  static std::string text(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
  }

  SDL_Window* window_;
  SDL_GLContext context_;
  bool seeThrough_;
  bool robust_;                // asked for and made robust, with reset notification
  bool reportsReset_ = false;  // and granted it (readResetStrategy)
  bool reset_ = false;         // the driver said it was lost
  std::thread::id owner_;      // the thread that made it (onOwnThread)

  // The X errors of its part presents.
  X11PartPresentErrors partErrors_;
  GlCurrentDrawable drawable_;  // Drawable()
};

// What is known of the display's GL before anything of it is loaded here,
// and the renderer probe that finds it out where it is not known yet
// (startGlRendererProbe).
struct RendererProbe {
  std::mutex mutex;
  bool started = false;
  // What decides the renderer was looked at (JudgeDisplay): the X server
  // is asked on SDL's connection, once SDL's video system runs.
  bool judged = false;
  // Known: the kept verdict's renderer, or the description of a display
  // without direct rendering; `software` when it is not a GPU.
  std::string renderer;
  bool software = false;
  // Not known: the probe is to run in the background, its verdict kept for
  // the next start.
  bool pending = false;
  bool spawned = false;
  // Why a kept verdict file was not used ("" when there was none, or it
  // was for another driver).
  std::string ignored;
  std::string program, argument, verdictFile, identity;
  std::thread thread;      // reads the probe's answer (ProbeInBackground)
  int stop[2] = {-1, -1};  // a byte written ends the probe early
  // The verdict's text, once the probe came to one, until it is taken.
  std::string verdict;
  std::atomic<bool> verdictReady{false};
};
RendererProbe g_probe;

// How long the probe may take: it runs beside the game at a low priority,
// and loading a GL driver on a loaded machine can take seconds. A probe that
// hangs longer is ended, and no verdict is kept (the next start tries again).
constexpr auto kProbeLimit = std::chrono::seconds(120);

// Looks at what decides the display's GL (g_probe.mutex held), once: an X
// server without direct rendering says so at once (asked on SDL's
// connection, so only once SDL's video system runs: until then nothing is
// known and it is looked at again at the next question); elsewhere the
// verdict an earlier start kept for what decides the renderer now is read.
void JudgeDisplay() {
  if (!g_probe.started || g_probe.judged) return;
  const X11ServerFacts x11 = x11ServerFacts();
  if (x11.pending) return;
  g_probe.judged = true;
  if (x11.directGl == 0) {
    g_probe.renderer = "GL of an X server without direct rendering (no DRI3, DRI2 or NV-GLX)";
    g_probe.software = true;
    return;
  }
  g_probe.identity = glDriverIdentity(x11.server);
  const std::string& verdictFile = g_probe.verdictFile;
  if (!verdictFile.empty()) {
    const ReadOutcome kept = readRegularFile(verdictFile, kVerdictFileMost);
    const std::string text(kept.data.begin(), kept.data.end());
    std::string renderer;
    if (kept.error == ReadError::None && readRendererVerdict(text, g_probe.identity, &renderer)) {
      g_probe.renderer =
          renderer.empty() ? "no GL context can be made on this display (found by an earlier start)" : renderer;
      g_probe.software = renderer.empty() || isSoftwareRasterizer(renderer);
      return;
    }
    // A verdict for another driver or display is simply made again; a file
    // that is no verdict at all is said.
    if (kept.error != ReadError::Missing && !verdictForAnotherIdentity(text))
      g_probe.ignored = kept.error == ReadError::None || kept.error == ReadError::TooLarge
                            ? "it is damaged"
                            : "it cannot be read as a file";
  }
  g_probe.pending = true;
}

// Starts the probe's process (`program` answering `argument`), its standard
// output the pipe's end `out`, its errors to nowhere: its id, or -1. The
// probe dies with the thread that started it, and so with the game however
// the game ends (a kill -9 included): the system ends it when that thread
// goes, and a parent gone before that was asked for is seen at once. Only
// calls a forked copy of a threaded process may make come after the fork.
pid_t SpawnProbe(const std::string& program, const std::string& argument, int out) {
  std::string path = program, word = argument;
  char* argv[] = {path.data(), word.data(), nullptr};
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
    if (nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    ::execve(argv[0], argv, environ);
    ::_exit(127);
  }
  if (nowhere >= 0) ::close(nowhere);
  return pid;
}

// The background probe's thread: starts the probe (SpawnProbe: it lives no
// longer than this thread), reads its first line (or gives up at the limit,
// or when asked to stop), collects its exit, and makes the verdict: its
// renderer, or no GL context where it ended without one (it could make
// none, or its driver crashed it). Nothing when it hung, was stopped or
// could not be started.
void ProbeInBackground(const std::string& program, const std::string& argument, int stop) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t pid = SpawnProbe(program, argument, ends[1]);
  ::close(ends[1]);
  const int fd = ends[0];
  if (pid < 0) {
    ::close(fd);
    return;
  }
  std::string out;
  bool ended = false, stopped = false;
  const auto deadline = std::chrono::steady_clock::now() + kProbeLimit;
  while (out.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd pfd[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    const int ready = poll(pfd, 2, static_cast<int>(std::min<long long>(left, 1000LL * 60)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (pfd[1].revents) {
      stopped = true;
      break;
    }
    if (ready == 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  const size_t newline = out.find('\n');
  // A probe that answered has nothing more to say; one that hangs, or that
  // is stopped, is ended here.
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  std::string renderer;
  bool verdict = false;
  if (newline != std::string::npos && newline > 0) {
    renderer = out.substr(0, newline);
    verdict = true;
  } else if (ended && !stopped) {
    // It ended without a renderer: no context (status 1), or its driver
    // ended it.
    verdict = (WIFEXITED(status) && WEXITSTATUS(status) != 0) || WIFSIGNALED(status);
  }
  if (!verdict) return;
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  g_probe.verdict = rendererVerdictText(g_probe.identity, renderer);
  g_probe.verdictReady = !g_probe.verdict.empty();
}

class SdlGpuBackend final : public GpuBackend {
 public:
  bool probedRenderer(std::string* renderer, bool* software) override {
    std::lock_guard<std::mutex> lock(g_probe.mutex);
    JudgeDisplay();
    if (g_probe.renderer.empty()) return false;
    *renderer = g_probe.renderer;
    *software = g_probe.software || isSoftwareRasterizer(g_probe.renderer);
    return true;
  }
  bool rendererUnknown() override {
    std::lock_guard<std::mutex> lock(g_probe.mutex);
    JudgeDisplay();
    return g_probe.pending;
  }

  std::unique_ptr<GpuContext> createContext(GlProfile profile, std::string* why) override {
    auto fail = [&](std::string reason) -> std::unique_ptr<GpuContext> {
      if (why) *why = std::move(reason);
      return nullptr;
    };
    WindowBackend& w = windowBackend();
    auto* window = w.exists() ? static_cast<SDL_Window*>(w.nativeHandle()) : nullptr;
    if (!window) return fail("no window");
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
      return fail(glWindowRefusal().empty() ? std::string("the window has no GL (video driver ") + w.driverName() + ")"
                                            : "the window has no GL: " + glWindowRefusal());
    const bool core = profile == GlProfile::Core33;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, core ? 3 : 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, core ? 3 : 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // A robust context whose loss the driver reports (the back ends make
    // the device again when it does); a driver without it gives a plain
    // context.
    const int plainFlags = core ? SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG : 0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, plainFlags | SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    // The framebuffer the window was made with (prepareGlWindow); a context
    // that cannot have it takes what the window offers, and the back end
    // then draws off screen.
    SetWindowAttributes();
    // An X error while the context is made (a driver that cannot load) is
    // this back end's failure, not the program's end.
    X11ErrorTrap trap;
    bool robust = true;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      robust = false;
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, plainFlags);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
      context = SDL_GL_CreateContext(window);
    }
    if (!context) {
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
      context = SDL_GL_CreateContext(window);
    }
    SDL_GL_ResetAttributes();
    if (std::string what; trap.caught(window, &what)) {
      if (context) SDL_GL_DeleteContext(context);
      trap.caught(window);
      return fail("no GL context: " + what);
    }
    if (!context) return fail(std::string("no GL context: ") + SDL_GetError());
    auto made = std::make_unique<SdlGpuContext>(window, context, robust);
    if (!made->makeCurrent()) return fail(std::string("the GL context cannot be made current: ") + SDL_GetError());
    made->readResetStrategy();
    const int wanted = core ? 33 : 21;
    if (made->versionNumber() < wanted)
      return fail("the GL context offers version " + made->version() + ", below " + (core ? "3.3" : "2.1"));
    return made;
  }
};

void SetWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, g_windowAlpha ? 8 : 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

SdlGpuBackend g_sdlGpu;
GpuBackend* g_currentGpu = &g_sdlGpu;

}  // namespace

void prepareGlWindow() {
  SDL_GL_ResetAttributes();
  g_windowAlpha = true;
  // Under X11 the window takes a depth-24 visual chosen here, unless the
  // player names one (the hint's environment variable).
  const char* named = std::getenv(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
  if (!(named && *named)) {
    const std::vector<GlVisualCandidate> withAlpha = x11GlVisualCandidates(true);
    const std::vector<GlVisualCandidate> withoutAlpha = x11GlVisualCandidates(false);
    if (!withAlpha.empty() || !withoutAlpha.empty()) {
      const GlVisualChoice choice = chooseOpaqueGlVisual(withAlpha, withoutAlpha);
      g_windowAlpha = choice.askAlpha;
      char id[32] = "";
      if (choice.visualId) std::snprintf(id, sizeof id, "0x%lx", choice.visualId);
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
    }
  }
  // Under EGL (Wayland) SDL has the compositor show the window opaque
  // whatever its alpha; the environment may not turn that off.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_EGL_ALLOW_TRANSPARENCY, "0", SDL_HINT_OVERRIDE);
  SetWindowAttributes();
}

GpuBackend& gpuBackend() { return *g_currentGpu; }
void setGpuBackend(GpuBackend* backend) { g_currentGpu = backend ? backend : &g_sdlGpu; }

void startGlRendererProbe(const std::string& program, const std::string& argument, const std::string& verdictFile) {
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  if (g_probe.started) return;
  g_probe.started = true;
  // Nothing of the display nor of the kept verdict is looked at yet: that
  // waits for the first question (JudgeDisplay), once the game holds its
  // folders and SDL's video system runs.
  g_probe.program = program;
  g_probe.argument = argument;
  g_probe.verdictFile = verdictFile;
  // SDL's dummy video driver (headless runs) has no GL to ask about.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && SDL_strcasecmp(driver, "dummy") == 0) g_probe.judged = true;
}

void startGlRendererProbeInBackground() {
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  JudgeDisplay();
  if (!g_probe.pending || g_probe.spawned || g_probe.verdictFile.empty()) return;
  g_probe.spawned = true;
  if (::pipe2(g_probe.stop, O_CLOEXEC) != 0) {
    g_probe.stop[0] = g_probe.stop[1] = -1;
    return;
  }
  g_probe.thread = std::thread(ProbeInBackground, g_probe.program, g_probe.argument, g_probe.stop[0]);
}

std::string glRendererVerdictIgnored() {
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  JudgeDisplay();
  return g_probe.ignored;
}

bool takeGlRendererVerdict(std::string* verdictFile, std::string* text) {
  if (!g_probe.verdictReady) return false;
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  if (!g_probe.verdictReady) return false;
  g_probe.verdictReady = false;
  *verdictFile = g_probe.verdictFile;
  *text = std::move(g_probe.verdict);
  g_probe.verdict.clear();
  return true;
}

void endGlRendererProbe() {
  std::thread running;
  {
    std::lock_guard<std::mutex> lock(g_probe.mutex);
    if (g_probe.stop[1] >= 0) {
      const char byte = 1;
      while (::write(g_probe.stop[1], &byte, 1) < 0 && errno == EINTR) {}
    }
    running = std::move(g_probe.thread);
  }
  if (running.joinable()) running.join();
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  for (int& fd : g_probe.stop) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void resetGlRendererProbe() {
  endGlRendererProbe();
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  g_probe.started = g_probe.judged = g_probe.software = g_probe.pending = g_probe.spawned = false;
  g_probe.renderer.clear();
  g_probe.ignored.clear();
  g_probe.program.clear();
  g_probe.argument.clear();
  g_probe.verdictFile.clear();
  g_probe.identity.clear();
  g_probe.verdict.clear();
  g_probe.verdictReady = false;
}

int runGlRendererProbe(bool neverAnswer) {
  // It runs beside the game, and gives way to it.
  if (::setpriority(PRIO_PROCESS, 0, 10) != 0) {}
  // A test's probe that never answers.
  if (neverAnswer)
    for (;;) ::pause();
  // Only the video system: the window stays hidden and tiny.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  // The window's visual does not change the renderer: SDL's default one
  // (the program's choice would open a second connection to the display).
  SDL_GL_ResetAttributes();
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return 1;
  std::string renderer;
  for (const GlProfile profile : {GlProfile::Core33, GlProfile::Compat21}) {
    const bool core = profile == GlProfile::Core33;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, core ? 3 : 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, core ? 3 : 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, core ? SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG : 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) continue;
    const GLubyte* name = glGetString(GL_RENDERER);
    if (name) renderer = reinterpret_cast<const char*>(name);
    SDL_GL_DeleteContext(context);
    if (!renderer.empty()) break;
  }
  if (renderer.empty()) return 1;
  // The answer is all the caller reads; the system takes the rest down with
  // the process.
  std::printf("%s\n", renderer.c_str());
  std::fflush(stdout);
  return 0;
}

bool isSoftwareRasterizer(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace platform
