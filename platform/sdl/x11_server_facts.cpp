/*
 * Classifies the X server behind SDL's display by the extensions it reports. x11ServerFacts runs
 * the question held in g_question, or askX11Server when that is null. askX11Server first lets the
 * environment and the running video driver rule the question out, then queries the server through
 * a temporary window's display. Each early return leaves directGl at -1, and only the one taken
 * before a video driver runs sets pending.
 */
#include "platform/sdl/x11_server_facts.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/sdl/x11_calls.h"

namespace platform {

namespace {

std::atomic<X11ServerQuestion> g_question{nullptr};

}  // namespace

X11ServerFacts askX11Server() {
  X11ServerFacts facts;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return facts;
  if (asked && *asked && SDL_strcasecmp(asked, "x11") != 0) return facts;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset. With SDL_VIDEODRIVER=x11 this is false even if
  // WAYLAND_DISPLAY is set.
  const bool mayBeWayland = (!asked || !*asked) && wayland && *wayland;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) {
    facts.pending = true;
    return facts;
  }
  if (std::strcmp(driver, "x11") != 0) return facts;
  const X11Calls* x = loadedX11Calls();
  if (!x) return facts;
  // SDL's connection is reached through a window of its: a hidden one,
  // never mapped, made and ended here (a second connection to the display
  // costs a connection's set-up, tens of milliseconds on a busy server).
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (!window) return facts;
  SDL_SysWMinfo info;
  // SDL reads this version to learn the caller's struct layout, so it must be filled in before the
  // call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    Display* display = info.info.x11.display;
    const char* vendor = x->XServerVendor(display);
    facts.server = std::string(vendor ? vendor : "") + " " + std::to_string(x->XVendorRelease(display));
    int direct = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX", "GLX"}) {
      int opcode = 0, event = 0, error = 0;
      const bool there = x->XQueryExtension(display, extension, &opcode, &event, &error) != 0;
      if (there) facts.server += std::string(" ") + extension;
      // GLX is listed in the text but proves nothing about direct rendering: GLX alone leaves 0,
      // DRI3 with GLX gives 1.
      if (there && std::strcmp(extension, "GLX") != 0) direct = 1;
    }
    facts.directGl = mayBeWayland ? -1 : direct;
  }
  SDL_DestroyWindow(window);
  return facts;
}

void setX11ServerQuestion(X11ServerQuestion ask) { g_question.store(ask); }

X11ServerFacts x11ServerFacts() {
  const X11ServerQuestion ask = g_question.load();
  return ask ? ask() : askX11Server();
}

}  // namespace platform
