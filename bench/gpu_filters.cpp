// Graph filters and blends of a 1280 x 720 graph on the filter shaders of
// the GL 3.3 back end (Device) and of the GL 2.1 back end (Gl2, on the
// compatibility context Mesa gives) and on the software renderer's loops,
// in one run:
//   Gauss16  the 16-dot Gauss blur (two passes) into another graph
//   Hsb      a relative hue, saturation and brightness change
//   Blend    a multiply blend with a second graph at ratio 200
// The device figures include glFinish, so the queued passes are in them.
// On llvmpipe (SDL's offscreen driver, an EGL pbuffer on Mesa) the figures
// compare the two paths; they say nothing of a graphics card.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/bench_smoke.h"
#include "lib/base/library.h"
#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/device.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"

namespace {

using namespace DaDor;

// The pictures: 320 x 180 in a smoke run.
const int kW = bench_smoke::SmokeOr(320, 1280), kH = bench_smoke::SmokeOr(180, 720);

using FinishFn = void (*)();

int Picture(uint32_t seed, bool drawable) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(kW, kH, &image) != 0) return -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t v = static_cast<uint32_t>((x * 7 + y * 3 + seed) % 256) << 24 |
                         static_cast<uint32_t>((x + seed) & 0xFF) << 16 | static_cast<uint32_t>((y * 3) & 0xFF) << 8 |
                         static_cast<uint32_t>((x ^ y) & 0xFF);
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  int g;
  if (drawable) {
    g = Graphics_IsHardware() ? GraphHandle_CreateRenderTarget(kW, kH, 1) : GraphHandle_CreateBlank(kW, kH);
    const GraphRect all{0, 0, kW, kH};
    if (g >= 0) GraphHandle_TransferImage(&all, 0, 0, g, &image, nullptr, 0, 0, 0, 0);
  } else {
    g = GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
  }
  BaseImage_Release(&image);
  return g;
}

// Where the filters run: a GPU back end's filter shaders, or the software
// renderer.
enum class Path { Gl3, Gl2, Software };
const char* NameOf(Path p) { return p == Path::Gl3 ? "gl3" : p == Path::Gl2 ? "gl2" : ""; }

// The library started on the path's back end.
class Library {
 public:
  explicit Library(Path path) : path_(path) {
    const bool gpu = path != Path::Software;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Log_SetEnabled(0);
    if (gpu) {
      setenv("ZORBE_GPU_BACKEND", NameOf(path), 1);
      setenv("ZORBE_GL_ALLOW_SOFTWARE", "1", 1);
      if (path == Path::Gl3)
        Gl3Backend_Register();
      else
        Gl2Backend_Register();
    }
    DaDor::LibraryOptions_Reload();
    Window_SetClassName(u"zorbe-bench-gpu-filters");
    Graphics_RegisterModule();
    Graphics_SetUseHardware(gpu ? 1 : 0);
    Screen_SetWaitVBlank(0);
    ok_ = Screen_SetMode(640, 480, 32, 0) == 0 && Library_Startup() == 0 && (Graphics_IsHardware() != 0) == gpu &&
          (!gpu || GraphicsDeviceCapabilities.libraryShaders == 1);
    if (!ok_) return;
    source = Picture(1, false);
    blend = Picture(2, false);
    dest = Picture(3, true);
    ok_ = source >= 0 && blend >= 0 && dest >= 0;
  }
  ~Library() {
    Library_Shutdown();
    Graphics_UnregisterModule();
    if (path_ != Path::Software) GraphicsBackend_Unregister(NameOf(path_));
    unsetenv("ZORBE_GPU_BACKEND");
    unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    DaDor::LibraryOptions_Reload();
  }
  bool ok() const { return ok_; }
  int source = -1, blend = -1, dest = -1;

 private:
  Path path_;
  bool ok_ = false;
};

template <class Run>
void RunFilter(benchmark::State& state, Path path, Run run) {
  const bool gpu = path != Path::Software;
  Library lib(path);
  if (!lib.ok())
    return state.SkipWithError(gpu ? "the back end with its filter shaders did not start" : "no software renderer");
  const FinishFn finish = gpu ? reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish")) : nullptr;
  // Once untimed: the device makes its shader and work graphs on first use.
  if (run(lib) != 0) return state.SkipWithError("the filter failed");
  if (finish) finish();
  for (auto _ : state) {
    if (run(lib) != 0) return state.SkipWithError("the filter failed");
    if (finish) finish();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

int Gauss16(Library& l) { return GraphFx_FilterToGraph(l.source, l.dest, kGraphFxGauss, 16, 800); }
int Hsb(Library& l) { return GraphFx_FilterToGraph(l.source, l.dest, kGraphFxHsb, 0, 60, 80, -20); }
int Blend(Library& l) {
  return GraphFx_BlendRect(l.source, l.blend, l.dest, 0, 0, kW, kH, 0, 0, 0, 0, 200, kGraphBlendMultiply);
}

void BM_Device_Gauss16(benchmark::State& state) { RunFilter(state, Path::Gl3, Gauss16); }
void BM_Gl2_Gauss16(benchmark::State& state) { RunFilter(state, Path::Gl2, Gauss16); }
void BM_Software_Gauss16(benchmark::State& state) { RunFilter(state, Path::Software, Gauss16); }
void BM_Device_Hsb(benchmark::State& state) { RunFilter(state, Path::Gl3, Hsb); }
void BM_Gl2_Hsb(benchmark::State& state) { RunFilter(state, Path::Gl2, Hsb); }
void BM_Software_Hsb(benchmark::State& state) { RunFilter(state, Path::Software, Hsb); }
void BM_Device_Blend(benchmark::State& state) { RunFilter(state, Path::Gl3, Blend); }
void BM_Gl2_Blend(benchmark::State& state) { RunFilter(state, Path::Gl2, Blend); }
void BM_Software_Blend(benchmark::State& state) { RunFilter(state, Path::Software, Blend); }

BENCHMARK(BM_Device_Gauss16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gl2_Gauss16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Software_Gauss16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Device_Hsb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gl2_Hsb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Software_Hsb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Device_Blend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gl2_Blend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Software_Blend)->Unit(benchmark::kMillisecond);

}  // namespace
