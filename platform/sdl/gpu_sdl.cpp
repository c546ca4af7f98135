// GL contexts on the program's SDL window. SDL makes the context (GLX on X11,
// EGL under the offscreen driver); libepoxy finds the entry points of
// whichever is current.
#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

#include "platform/gpu.h"
#include "platform/sdl/gl_buffer_age.h"
#include "platform/sdl/gl_visual_x11.h"
#include "platform/sdl/gl_window_alpha.h"
#include "platform/sdl/gl_window_keep.h"
#include "platform/sdl/x11_error_trap.h"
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
      : window_(window), context_(context), seeThrough_(x11WindowDepth(window) == 32), robust_(robust) {
    glWindowContextMade(window_);
  }
  ~SdlGpuContext() override {
    // The context goes whether or not it is current; a context left current
    // on this thread is released with it.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    glWindowContextGone(window_);
  }

  bool makeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  bool swap() override {
    // A window whose visual carries alpha (one the system or the player
    // chose) shows the desktop through any dot of it below full alpha.
    if (seeThrough_) glMakeWindowOpaque();
    SDL_GL_SwapWindow(window_);
    return true;
  }
  bool setSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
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
    return glBackBufferAge() == 1;
  }

 private:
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
};

// The renderer probe's process and its answer (startGlRendererProbe).
struct RendererProbe {
  std::mutex mutex;
  bool started = false;
  bool read = false;  // the answer was collected (or given up on)
  pid_t pid = -1;
  int fd = -1;  // the read end of its standard output
  std::string renderer;
  bool software = false;  // known without a process: the display has no direct GL
};
RendererProbe g_probe;

// What a GL context on an X display can be, asked of the server before any
// GL is loaded: Mesa renders on the graphics hardware only through DRI3 or
// DRI2, NVIDIA's driver through its own GLX (NV-GLX); a server with none of
// them (Xvfb, VNC and remote-desktop servers) leaves Mesa its software
// rasteriser. 1: direct GL may be there, 0: software only, -1: unknown (not
// X11, or the display cannot be opened).
int X11DirectGl() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return -1;
  if (driver && *driver && SDL_strcasecmp(driver, "x11") != 0) return -1;
  if (!driver || !*driver) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return -1;  // SDL may choose Wayland
  }
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xlib) return -1;
  using OpenDisplay = void* (*)(const char*);
  using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
  using CloseDisplay = int (*)(void*);
  auto open = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
  auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  auto close = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
  int answer = -1;
  if (open && query && close) {
    if (void* dpy = open(nullptr)) {
      int opcode = 0, event = 0, error = 0;
      answer = 0;
      for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
        if (query(dpy, name, &opcode, &event, &error)) answer = 1;
      close(dpy);
    }
  }
  dlclose(xlib);
  return answer;
}

// How long the probe may take: loading a GL driver on a loaded machine can
// take seconds; a probe that hangs longer is ended and the program decides
// on its own context.
constexpr auto kProbeLimit = std::chrono::seconds(20);

// Reads the probe's line (or gives up at the limit) and collects its exit.
void ReadProbe(RendererProbe& p) {
  if (p.read) return;
  p.read = true;
  std::string out;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + kProbeLimit;
  while (out.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{p.fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[256];
    const ssize_t n = ::read(p.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(p.fd);
  p.fd = -1;
  const size_t newline = out.find('\n');
  int status = 0;
  if (newline == std::string::npos && !ended) ::kill(p.pid, SIGKILL);  // it hangs: ended here
  while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {}
  const bool fine = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (newline != std::string::npos && newline > 0 && fine) p.renderer = out.substr(0, newline);
}

class SdlGpuBackend final : public GpuBackend {
 public:
  bool probedRenderer(std::string* renderer, bool* software) override {
    std::lock_guard<std::mutex> lock(g_probe.mutex);
    if (!g_probe.started) return false;
    ReadProbe(g_probe);
    if (g_probe.renderer.empty()) return false;
    *renderer = g_probe.renderer;
    *software = g_probe.software || isSoftwareRasterizer(g_probe.renderer);
    return true;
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

void startGlRendererProbe(const std::string& program, const std::string& argument) {
  std::lock_guard<std::mutex> lock(g_probe.mutex);
  if (g_probe.started) return;
  g_probe.started = true;
  g_probe.read = true;  // until it runs, there is nothing to read
  // SDL's dummy video driver (headless runs) has no GL to ask about.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && SDL_strcasecmp(driver, "dummy") == 0) return;
  // An X server without direct rendering says so at once: no process.
  if (X11DirectGl() == 0) {
    g_probe.renderer = "GL of an X server without direct rendering (no DRI3, DRI2 or NV-GLX)";
    g_probe.software = true;
    return;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = program, word = argument;
  char* argv[] = {path.data(), word.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    return;
  }
  g_probe.pid = pid;
  g_probe.fd = ends[0];
  g_probe.read = false;
}

int runGlRendererProbe() {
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
