// The GL context asked for from a thread that did not make it, where the
// driver would let that thread have it: the context is let go on the
// calling thread first, so that no thread holds it. The other thread (an
// SDL thread, whose SDL records go with it) asks the context to be made
// current, then takes it through SDL as the driver lets any thread, runs
// `whileHeld` holding it, and lets it go. The calling thread holds no
// context afterwards.
#pragma once
#include <SDL.h>

#include <functional>

#include "platform/gpu.h"

namespace zorbe_test {

struct ContextAskedElsewhere {
  bool madeCurrent = true;   // the context's own make-current answered so
  bool currentThere = true;  // and the thread then held a context
  bool taken = false;        // SDL (the driver) gave it to the thread
};

inline ContextAskedElsewhere AskContextElsewhere(platform::GpuContext& context, SDL_Window* window,
                                                 SDL_GLContext sdlContext, const std::function<void()>& whileHeld) {
  struct Work {
    platform::GpuContext& context;
    SDL_Window* window;
    SDL_GLContext sdlContext;
    const std::function<void()>& whileHeld;
    ContextAskedElsewhere answer{};
  } work{context, window, sdlContext, whileHeld};
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_Thread* thread = SDL_CreateThread(
      [](void* data) {
        Work& w = *static_cast<Work*>(data);
        w.answer.madeCurrent = w.context.makeCurrent();
        w.answer.currentThere = SDL_GL_GetCurrentContext() != nullptr;
        w.answer.taken = SDL_GL_MakeCurrent(w.window, w.sdlContext) == 0;
        if (!w.answer.taken) return 0;
        w.whileHeld();
        SDL_GL_MakeCurrent(w.window, nullptr);
        return 0;
      },
      "context elsewhere", &work);
  if (thread) SDL_WaitThread(thread, nullptr);
  return work.answer;
}

}  // namespace zorbe_test
