#include "platform/sdl/x11_calls.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr char kX11Library[] = "libX11.so.6";

// Fills `calls` from the library (`flags`: RTLD_NOLOAD to take it only
// where it is loaded already). The reference taken stays: the functions
// must outlive SDL's own reference, which ends with its video system.
bool LoadX11Calls(int flags, X11Calls* calls) {
  void* library = ::dlopen(kX11Library, RTLD_NOW | RTLD_LOCAL | flags);
  if (!library) return false;
  X11Calls found;
  bool complete = true;
#define ZORBE_X11_RESOLVE(function)                                                         \
  found.function = reinterpret_cast<decltype(found.function)>(::dlsym(library, #function)); \
  complete = complete && found.function != nullptr;
  ZORBE_X11_CALLS(ZORBE_X11_RESOLVE)
#undef ZORBE_X11_RESOLVE
  if (!complete) {
    ::dlclose(library);
    return false;
  }
  *calls = found;
  return true;
}

X11Calls g_x11Calls;
std::atomic<bool> g_x11Loaded{false};
std::mutex g_x11Loading;

const X11Calls* Loaded(int flags) {
  if (g_x11Loaded.load(std::memory_order_acquire)) return &g_x11Calls;
  std::lock_guard<std::mutex> lock(g_x11Loading);
  if (g_x11Loaded.load(std::memory_order_relaxed)) return &g_x11Calls;
  if (!LoadX11Calls(flags, &g_x11Calls)) return nullptr;
  g_x11Loaded.store(true, std::memory_order_release);
  return &g_x11Calls;
}

}  // namespace

const X11Calls* loadedX11Calls() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return nullptr;
  return Loaded(RTLD_NOLOAD);
}

const X11Calls* systemX11Calls() { return Loaded(0); }

}  // namespace platform
