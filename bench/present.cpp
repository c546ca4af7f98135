// Cost of one software present of a 1280 x 720 frame (back screen -> the
// window's surface through SDL, offscreen video driver unless one is set),
// in CPU time, beside the reference: one SDL_BlitSurface of a same-sized
// 32-bit surface into another (the copy alone).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/test_pattern.h"

namespace {

bool StartLibrary(int w, int h, int bits, double scale) {
  setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 1);
  DaDor::Log_SetEnabled(0);
  DaDor::Window_SetClassName(u"zorbe-bench-present");
  DaDor::Window_SetRunWhileInactive(1);
  DaDor::Window_SetScaleRate(scale, scale);
  DaDor::Screen_SetWaitVBlank(0);
  DaDor::Screen_SetMode(w, h, bits, 0);
  DaDor::Graphics_RegisterModule();
  if (DaDor::Library_Startup() != 0) return false;
  DaDor::Graphics_DrawTestPattern();
  return true;
}

void Present(benchmark::State& state, int bits, double scale) {
  if (!StartLibrary(1280, 720, bits, scale)) {
    state.SkipWithError("library start failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(DaDor::Screen_Present());
  DaDor::Library_Shutdown();
}

void BM_Present32(benchmark::State& state) { Present(state, 32, 1.0); }
void BM_Present16(benchmark::State& state) { Present(state, 16, 1.0); }
void BM_Present32Scaled1_5(benchmark::State& state) { Present(state, 32, 1.5); }

void BM_Reference_SdlBlit1280x720(benchmark::State& state) {
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
  SDL_FillRect(src, nullptr, 0x336699);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  for (auto _ : state) benchmark::DoNotOptimize(SDL_BlitSurface(src, nullptr, dst, nullptr));
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

BENCHMARK(BM_Present32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Present16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Present32Scaled1_5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Reference_SdlBlit1280x720)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
