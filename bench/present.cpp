// Cost of one software present of a 1280 x 720 frame (back screen -> the
// window's surface through SDL, offscreen video driver unless one is set)
// beside SDL's own blit of the same frame into a surface of the window's
// format, in the same iteration:
//   Present32          vs SDL_BlitSurface 32 -> 32 (the copy alone)
//   Present16          vs SDL_BlitSurface 16 (5-6-5) -> 32 (SDL's converting blit)
//   Present32Scaled1_5 vs SDL_BlitScaled 1280 x 720 -> 1920 x 1080
//   Present32Scaled0_8 vs SDL_SoftStretchLinear 1280 x 720 -> 1024 x 576 (SDL's
//                      bilinear shrink; ours averages each dot's whole area)
// The time column is ours (wall time of the present); "ratio" is the
// reference's median over ours (above 1: ours is faster), "reference_ms"
// the reference's median.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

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

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The window's surface format (the program's window is the only one).
Uint32 WindowFormat() {
  SDL_Window* w = SDL_GetWindowFromID(1);
  SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
  return s ? s->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
}

void Present(benchmark::State& state, int bits, double scale) {
  if (!StartLibrary(1280, 720, bits, scale)) {
    state.SkipWithError("library start failed");
    return;
  }
  // The reference: the same-sized frame in the back screen's format, with
  // varied dots, blitted by SDL into a surface of the window's format and
  // size.
  const int dw = static_cast<int>(1280 * scale), dh = static_cast<int>(720 * scale);
  SDL_Surface* src =
      SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, bits, bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, WindowFormat());
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      auto* row = static_cast<uint8_t*>(src->pixels) + y * src->pitch;
      const uint32_t v = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
      if (bits == 16)
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
      else
        reinterpret_cast<uint32_t*>(row)[x] = v & 0xFFFFFF;
    }
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  std::vector<double> ours, reference;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scale == 1.0  ? SDL_BlitSurface(src, nullptr, dst, nullptr)
                             : scale > 1.0 ? SDL_BlitScaled(src, nullptr, dst, nullptr)
                                           : SDL_SoftStretchLinear(src, nullptr, dst, nullptr));
    reference.push_back(Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(DaDor::Screen_Present());
    const double t = Seconds(t0);
    ours.push_back(t);
    state.SetIterationTime(t);
  }
  const double o = Median(ours), r = Median(reference);
  state.counters["reference_ms"] = r * 1e3;
  state.counters["ratio"] = o > 0 ? r / o : 0;
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  DaDor::Library_Shutdown();
}

void BM_Present32(benchmark::State& state) { Present(state, 32, 1.0); }
void BM_Present16(benchmark::State& state) { Present(state, 16, 1.0); }
void BM_Present32Scaled1_5(benchmark::State& state) { Present(state, 32, 1.5); }
void BM_Present32Scaled0_8(benchmark::State& state) { Present(state, 32, 0.8); }

BENCHMARK(BM_Present32)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Present16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Present32Scaled1_5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Present32Scaled0_8)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
