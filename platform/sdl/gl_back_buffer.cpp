#include "platform/sdl/gl_back_buffer.h"

#include <epoxy/egl.h>
#include <epoxy/glx.h>

namespace platform {

int glBackBufferAge() {
  if (epoxy_has_egl() && eglGetCurrentContext() != EGL_NO_CONTEXT) {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint value = 0;
    if (eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &value) && value == EGL_BUFFER_PRESERVED) return 1;
    if (epoxy_has_egl_extension(display, "EGL_EXT_buffer_age") &&
        eglQuerySurface(display, surface, EGL_BUFFER_AGE_EXT, &value))
      return value;
    return 0;
  }
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable || !epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_EXT_buffer_age"))
    return 0;
  unsigned int age = 0;
  glXQueryDrawable(display, drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
  return static_cast<int>(age);
}

bool glCopyBackRegionToWindow(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (epoxy_has_egl() && eglGetCurrentContext() != EGL_NO_CONTEXT) return false;
  if (!glXGetCurrentContext()) return false;
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return false;
  // The extension list is asked once per display (a string search each
  // frame otherwise).
  static Display* asked = nullptr;
  static bool offered = false;
  if (display != asked) {
    offered = epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer");
    asked = display;
  }
  if (!offered) return false;
  glXCopySubBufferMESA(display, drawable, x, y, width, height);
  return true;
}

}  // namespace platform
