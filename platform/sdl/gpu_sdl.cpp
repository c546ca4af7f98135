// GL contexts on the program's SDL window. SDL makes the context (GLX on X11,
// EGL under the offscreen driver); libepoxy finds the entry points of
// whichever is current.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstring>

#include "platform/gpu.h"
#include "platform/sdl/gl_buffer_age.h"
#include "platform/window.h"

namespace platform {

namespace {

void SetWindowAttributes();

class SdlGpuContext final : public GpuContext {
 public:
  SdlGpuContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~SdlGpuContext() override {
    // The context goes whether or not it is current; a context left current
    // on this thread is released with it.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }

  bool makeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  bool swap() override {
    SDL_GL_SwapWindow(window_);
    return true;
  }
  bool setSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
  void drawableSize(int* width, int* height) override { SDL_GL_GetDrawableSize(window_, width, height); }
  std::string renderer() override { return text(GL_RENDERER); }
  std::string version() override { return text(GL_VERSION); }
  int versionNumber() override { return epoxy_gl_version(); }
  bool swapKeepsPicture() override {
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
};

class SdlGpuBackend final : public GpuBackend {
 public:
  std::unique_ptr<GpuContext> createContext(GlProfile profile, std::string* why) override {
    auto fail = [&](std::string reason) -> std::unique_ptr<GpuContext> {
      if (why) *why = std::move(reason);
      return nullptr;
    };
    WindowBackend& w = windowBackend();
    auto* window = w.exists() ? static_cast<SDL_Window*>(w.nativeHandle()) : nullptr;
    if (!window) return fail("no window");
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
      return fail(std::string("the window has no GL (video driver ") + w.driverName() + ")");
    const bool core = profile == GlProfile::Core33;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, core ? 3 : 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, core ? 3 : 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, core ? SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG : 0);
    // The framebuffer the window was made with (prepareGlWindow); a context
    // that cannot have it takes what the window offers, and the back end
    // then draws off screen.
    SetWindowAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
      context = SDL_GL_CreateContext(window);
    }
    SDL_GL_ResetAttributes();
    if (!context) return fail(std::string("no GL context: ") + SDL_GetError());
    auto made = std::make_unique<SdlGpuContext>(window, context);
    if (!made->makeCurrent()) return fail(std::string("the GL context cannot be made current: ") + SDL_GetError());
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
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

SdlGpuBackend g_real;
GpuBackend* g_current = &g_real;

}  // namespace

void prepareGlWindow() {
  SDL_GL_ResetAttributes();
  SetWindowAttributes();
}

GpuBackend& gpuBackend() { return *g_current; }
void setGpuBackend(GpuBackend* backend) { g_current = backend ? backend : &g_real; }

bool isSoftwareRasterizer(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace platform
