// GL window visuals under SDL's X11 driver. SDL loads the X client library
// at run time; its functions are taken from that same library (the X11
// call table, which never loads it here), and GLX's through libepoxy.
#include "platform/sdl/gl_visual_x11.h"

#include <SDL_syswm.h>
#include <epoxy/glx.h>

#include <cstdlib>
#include <cstring>

#include "platform/sdl/x11_calls.h"

namespace platform {

GlVisualChoice chooseOpaqueGlVisual(const std::vector<GlVisualCandidate>& withAlpha,
                                    const std::vector<GlVisualCandidate>& withoutAlpha) {
  if (!withAlpha.empty() && withAlpha[0].visualDepth == 24) return {withAlpha[0].visualId, true};
  if (!withoutAlpha.empty() && withoutAlpha[0].visualDepth == 24) return {withoutAlpha[0].visualId, false};
  return {0, false};
}

namespace {

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

}  // namespace

std::vector<GlVisualCandidate> x11GlVisualCandidates(bool alpha) {
  std::vector<GlVisualCandidate> out;
  const X11Calls* x = OnX11() ? loadedX11Calls() : nullptr;
  if (!x) return out;
  // A connection of its own to the display SDL opened (DISPLAY): visual
  // ids are the server's, the same on every connection.
  Display* display = x->XOpenDisplay(nullptr);
  if (!display) return out;
  if (epoxy_has_glx(display) && epoxy_glx_version(display, DefaultScreen(display)) >= 13) {
    // What SDL asks GLX for when it makes the context (prepareGlWindow's
    // attributes), so that the first configuration is the context's: a
    // direct-colour visual unless SDL_VIDEO_X11_NODIRECTCOLOR is set, any
    // visual where the display has none.
    int attributes[] = {GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_ALPHA_SIZE,
                        alpha ? 8 : 0,
                        GLX_DOUBLEBUFFER,
                        True,
                        GLX_DEPTH_SIZE,
                        16,
                        GLX_X_VISUAL_TYPE,
                        GLX_DIRECT_COLOR,
                        None};
    int* visualType = &attributes[14];
    if (std::getenv("SDL_VIDEO_X11_NODIRECTCOLOR")) *visualType = None;
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if ((!configs || count == 0) && *visualType != None) {
      if (configs) x->XFree(configs);
      *visualType = None;
      configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    }
    for (int i = 0; configs && i < count; ++i) {
      XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
      if (!visual) continue;
      GlVisualCandidate c;
      c.visualId = visual->visualid;
      c.visualDepth = visual->depth;
      glXGetFBConfigAttrib(display, configs[i], GLX_ALPHA_SIZE, &c.alphaBits);
      glXGetFBConfigAttrib(display, configs[i], GLX_DEPTH_SIZE, &c.depthBits);
      x->XFree(visual);
      out.push_back(c);
    }
    if (configs) x->XFree(configs);
  }
  x->XCloseDisplay(display);
  return out;
}

int x11WindowDepth(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const X11Calls* x = loadedX11Calls();
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !x) return 0;
  XWindowAttributes attributes;
  if (!x->XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return 0;
  return attributes.depth;
}

}  // namespace platform
