// The GL 3.3 device's cost beside SDL2's own GL renderer doing the same work
// on the same GL: starting and ending the device, and one frame of clearing
// the screen-sized target and presenting it (no vertical-blank wait). The
// counter rss_kb is the resident memory the started device adds.
//
// Each frame ends with glFinish on both sides, so the work GL queued is in
// the figure (a rasteriser on the processor otherwise defers it).
//
// Runs on SDL's offscreen driver unless SDL_VIDEODRIVER names another (an
// EGL pbuffer on Mesa: on llvmpipe the figures compare the two, they say
// nothing of a graphics card).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lib/base/log.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "platform/window.h"

namespace {

using namespace DaDor;

constexpr int kWidth = 640, kHeight = 480;

using FinishFn = void (*)();
FinishFn Finish() { return reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish")); }

long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The program's window made for GL, for the device's benchmarks.
struct ProgramWindow {
  ProgramWindow() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Log_SetEnabled(0);
    platform::WindowBackend& w = platform::windowBackend();
    platform::WindowCreateInfo info;
    info.clientWidth = kWidth;
    info.clientHeight = kHeight;
    info.visible = false;
    info.openGl = true;
    ok = w.start() && w.create(info);
  }
  ~ProgramWindow() {
    platform::windowBackend().destroy();
    platform::windowBackend().stop();
  }
  bool ok = false;
};

struct Backend {
  Backend() : b(Gl3Backend_Create()) {}
  ~Backend() { Gl3Backend_Destroy(b); }
  GraphicsBackend* b;
};

const DeviceStart kStart{kWidth, kHeight, 32, 0, 1, 0};

FramePresent PlainPresent() {
  FramePresent p{};
  p.placement.screenWidth = kWidth;
  p.placement.screenHeight = kHeight;
  p.placement.windowMode = 1;
  p.placement.scaleX = p.placement.scaleY = 1.0;
  p.nearest = 1;
  return p;
}

void BM_DeviceStartEnd(benchmark::State& state) {
  ProgramWindow window;
  if (!window.ok) return state.SkipWithError("no GL window");
  Backend backend;
  GraphicsDeviceCaps caps{};
  long added = -1;
  for (auto _ : state) {
    const long before = ResidentKb();
    if (backend.b->StartDevice(kStart, &caps) != 0) return state.SkipWithError("the device did not start");
    if (added < 0) added = ResidentKb() - before;  // the first start: later ones reuse the memory
    backend.b->EndDevice();
  }
  state.counters["rss_kb"] = static_cast<double>(added);
}
BENCHMARK(BM_DeviceStartEnd)->Unit(benchmark::kMillisecond);

void BM_DeviceClearPresent(benchmark::State& state) {
  ProgramWindow window;
  if (!window.ok) return state.SkipWithError("no GL window");
  Backend backend;
  GraphicsDeviceCaps caps{};
  if (backend.b->StartDevice(kStart, &caps) != 0) return state.SkipWithError("the device did not start");
  DeviceDrawState draw{};
  draw.area = {{0, 0, kWidth, kHeight}, 0, 0, kWidth, kHeight};
  backend.b->InitDefaultState(draw);
  const FramePresent present = PlainPresent();
  uint32_t colour = 0;
  const FinishFn finish = Finish();
  for (auto _ : state) {
    colour = (colour + 0x010203) & 0xFFFFFF;
    backend.b->ClearDrawTarget({nullptr, colour});
    backend.b->PresentFrame(present);
    backend.b->RefreshState(draw);
    finish();
  }
  backend.b->EndDevice();
}
BENCHMARK(BM_DeviceClearPresent)->Unit(benchmark::kMicrosecond);

// SDL2's GL renderer on a window of its own.
struct SdlGlRenderer {
  SdlGlRenderer() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  }
  ~SdlGlRenderer() {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Renderer* Make() { return window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr; }
  SDL_Window* window = nullptr;
};

void BM_SdlGlRendererStartEnd(benchmark::State& state) {
  SdlGlRenderer sdl;
  long added = -1;
  for (auto _ : state) {
    const long before = ResidentKb();
    SDL_Renderer* r = sdl.Make();
    if (!r) return state.SkipWithError("no SDL GL renderer");
    if (added < 0) added = ResidentKb() - before;
    SDL_DestroyRenderer(r);
  }
  state.counters["rss_kb"] = static_cast<double>(added);
}
BENCHMARK(BM_SdlGlRendererStartEnd)->Unit(benchmark::kMillisecond);

void BM_SdlGlRendererClearPresent(benchmark::State& state) {
  SdlGlRenderer sdl;
  SDL_Renderer* r = sdl.Make();
  if (!r) return state.SkipWithError("no SDL GL renderer");
  SDL_RenderSetVSync(r, 0);
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0 || std::string(info.name) != "opengl")
    return state.SkipWithError("SDL chose another renderer");
  const FinishFn finish = Finish();
  uint32_t colour = 0;
  for (auto _ : state) {
    colour = (colour + 0x010203) & 0xFFFFFF;
    SDL_SetRenderDrawColor(r, static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                           static_cast<Uint8>(colour), 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    finish();
  }
  SDL_DestroyRenderer(r);
}
BENCHMARK(BM_SdlGlRendererClearPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
