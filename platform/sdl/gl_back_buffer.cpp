/*
 * Finds the drawable of the current context, trying EGL first and GLX second, and answers from
 * that record how old the back buffer is and whether a part of it can be shown.
 * glAskCurrentDrawable fills the record; the age and copy calls then read it without asking again,
 * so the context it came from must still be current. Questions about the current context, display
 * and drawable pass through one process-wide counter.
 */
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

// Whether GLX's display offers `extension`: the list is asked once per
// display and extension (a string search otherwise).
bool GlxOffers(Display* display, const char* extension, Display** askedOf, bool* offered) {
  if (display != *askedOf) {
    *offered = epoxy_has_glx_extension(display, DefaultScreen(display), extension);
    *askedOf = display;
  }
  return *offered;
}

bool GlxOffersAge(Display* display) {
  // GlxOffers compares only the display, so each extension needs its own pair of statics: a shared
  // pair would give one extension's answer for the other.
  static Display* asked = nullptr;
  static bool offered = false;
  return GlxOffers(display, "GLX_EXT_buffer_age", &asked, &offered);
}

bool GlxOffersRegionCopy(Display* display) {
  static Display* asked = nullptr;
  static bool offered = false;
  return GlxOffers(display, "GLX_MESA_copy_sub_buffer", &asked, &offered);
}

}  // namespace

unsigned long glCurrentContextQueries() { return g_currentQueries.load(std::memory_order_relaxed); }

GlCurrentDrawable glAskCurrentDrawable() {
  GlCurrentDrawable current;
  // Where EGL is there but the context is GLX's, four questions are counted: EGL's context, then
  // GLX's context, display and drawable. An EGL context costs three.
  if (epoxy_has_egl() && Asked(eglGetCurrentContext()) != EGL_NO_CONTEXT) {
    current.asked = current.egl = true;
    current.display = Asked(eglGetCurrentDisplay());
    current.eglSurface = Asked(eglGetCurrentSurface(EGL_DRAW));
    return current;
  }
  if (!Asked(glXGetCurrentContext())) return current;
  current.asked = true;
  Display* display = Asked(glXGetCurrentDisplay());
  const GLXDrawable drawable = Asked(glXGetCurrentDrawable());
  // The record stays marked as asked, with both offers false: the age is then 0 and a copy is
  // refused.
  if (!display || !drawable) return current;
  current.display = display;
  current.drawable = drawable;
  current.offersAge = GlxOffersAge(display);
  current.offersRegionCopy = GlxOffersRegionCopy(display);
  return current;
}

int glBackBufferAge(const GlCurrentDrawable& current) {
  if (current.egl) {
    EGLDisplay display = current.display;
    EGLSurface surface = current.eglSurface;
    EGLint value = 0;
    // A preserved buffer still holds the last frame after a swap, which is age 1 whether or not
    // the age extension exists.
    if (eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &value) && value == EGL_BUFFER_PRESERVED) return 1;
    if (epoxy_has_egl_extension(display, "EGL_EXT_buffer_age") &&
        eglQuerySurface(display, surface, EGL_BUFFER_AGE_EXT, &value))
      return value;
    return 0;
  }
  if (!current.offersAge) return 0;
  unsigned int age = 0;
  glXQueryDrawable(static_cast<Display*>(current.display), current.drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
  return static_cast<int>(age);
}

bool glCopyBackRegionToWindow(const GlCurrentDrawable& current, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0 || !current.offersRegionCopy) return false;
  glXCopySubBufferMESA(static_cast<Display*>(current.display), current.drawable, x, y, width, height);
  return true;
}

bool glCopyBackRegionToWindow(int x, int y, int width, int height) {
  // Checked before the drawable is asked for, so an empty rectangle costs no query.
  if (width <= 0 || height <= 0) return false;
  return glCopyBackRegionToWindow(glAskCurrentDrawable(), x, y, width, height);
}

}  // namespace platform
