#include "platform/sdl/gl_back_buffer.h"

#include <epoxy/egl.h>
#include <epoxy/glx.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<unsigned long> g_currentQueries{0};
// An answer of the window system about the current context, counted.
template <class T>
T Asked(T answer) {
  g_currentQueries.fetch_add(1, std::memory_order_relaxed);
  return answer;
}

}  // namespace

unsigned long glCurrentContextQueries() { return g_currentQueries.load(std::memory_order_relaxed); }

int glBackBufferAge() {
  if (epoxy_has_egl() && Asked(eglGetCurrentContext()) != EGL_NO_CONTEXT) {
    EGLDisplay display = Asked(eglGetCurrentDisplay());
    EGLSurface surface = Asked(eglGetCurrentSurface(EGL_DRAW));
    EGLint value = 0;
    if (eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &value) && value == EGL_BUFFER_PRESERVED) return 1;
    if (epoxy_has_egl_extension(display, "EGL_EXT_buffer_age") &&
        eglQuerySurface(display, surface, EGL_BUFFER_AGE_EXT, &value))
      return value;
    return 0;
  }
  Display* display = Asked(glXGetCurrentDisplay());
  const GLXDrawable drawable = Asked(glXGetCurrentDrawable());
  if (!display || !drawable || !epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_EXT_buffer_age"))
    return 0;
  unsigned int age = 0;
  glXQueryDrawable(display, drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
  return static_cast<int>(age);
}

namespace {

// The current GLX context's display and drawable where they offer the
// copy of a part of the back buffer; false otherwise (an EGL context).
bool RegionCopyTarget(Display** display, GLXDrawable* drawable) {
  if (epoxy_has_egl() && Asked(eglGetCurrentContext()) != EGL_NO_CONTEXT) return false;
  if (!Asked(glXGetCurrentContext())) return false;
  *display = Asked(glXGetCurrentDisplay());
  *drawable = Asked(glXGetCurrentDrawable());
  if (!*display || !*drawable) return false;
  // The extension list is asked once per display (a string search each
  // frame otherwise).
  static Display* asked = nullptr;
  static bool offered = false;
  if (*display != asked) {
    offered = epoxy_has_glx_extension(*display, DefaultScreen(*display), "GLX_MESA_copy_sub_buffer");
    asked = *display;
  }
  return offered;
}

}  // namespace

bool glOffersBackRegionCopy() {
  Display* display = nullptr;
  GLXDrawable drawable = 0;
  return RegionCopyTarget(&display, &drawable);
}

bool glCopyBackRegionToWindow(int x, int y, int width, int height) {
  Display* display = nullptr;
  GLXDrawable drawable = 0;
  if (width <= 0 || height <= 0 || !RegionCopyTarget(&display, &drawable)) return false;
  glXCopySubBufferMESA(display, drawable, x, y, width, height);
  return true;
}

}  // namespace platform
