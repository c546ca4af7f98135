// 2D drawing on the GL 3.3 and GL 2.1 back ends through the library's own
// front end, beside SDL2's opengl renderer (SDL_RenderCopy of the same
// pictures) and the software renderer, in one run:
//   VnFrame      a background, two characters with alpha, a translucent
//                message window and 40 glyphs cut out of a glyph sheet
//   Sprites2000  2,000 alpha sprites of 32 x 32 at spread positions
// GL 3.3 and GL 2.1 run twice each: drawing the screen straight into the
// window (as they do when frames are shown dot for dot; counter `direct`)
// and with the screen kept in its off-screen texture (Gl3Texture_*,
// Gl2Texture_*).
// Each frame is presented and finished (glFinish) so the queued work is in
// the figure; the run lengths go by the wall time, since on a software
// rasteriser most of a frame's work is on the driver's threads. Counters:
// all_cpu_ms, the CPU time of every thread of the process a frame; on the
// GL back ends gl_calls and draws, the GL calls and draw calls of one frame
// (ZORBE_BENCH_GL_CALLS=1 lists them on stderr).
//
// On a shared machine: pin it to two cores, interleave the repetitions
// (--benchmark_enable_random_interleaving=true) and compare the medians of
// one run.
//
// Runs on SDL's offscreen driver (an EGL pbuffer on Mesa): on llvmpipe the
// figures compare the renderers, they say nothing of a graphics card. The
// GL 2.1 back end gets the compatibility context Mesa gives for 2.1.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/library.h"
#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"

namespace {

using namespace DaDor;

constexpr int kW = 1280, kH = 720;
// The window of the boxed rows: larger than the screen, which it shows at
// scale one in its middle (a maximised window).
constexpr int kBoxedW = 1600, kBoxedH = 900;
constexpr int kSprites = 2000;

using FinishFn = void (*)();
FinishFn Finish() { return reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish")); }

// The CPU time of every thread of the process (a software rasteriser's
// own threads among them), in ms.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// Counter all_cpu_ms: that time a frame, from `start` on. On a loaded
// machine it tells the work of a frame better than the wall time does.
void CountProcessCpu(benchmark::State& state, double start) {
  if (state.iterations() > 0)
    state.counters["all_cpu_ms"] = (ProcessCpuMs() - start) / static_cast<double>(state.iterations());
}

// The pictures of the scenes, as 0xAARRGGBB dots.
struct Picture {
  int w, h;
  std::vector<uint32_t> dots;
};
Picture MakePicture(int w, int h, uint32_t seed, bool alpha) {
  Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t a = alpha ? static_cast<uint32_t>(((x * 7 + y * 3 + seed) % 256)) : 255u;
      p.dots[static_cast<size_t>(y) * w + x] = a << 24 | static_cast<uint32_t>((x + seed) & 0xFF) << 16 |
                                               static_cast<uint32_t>((y * 3) & 0xFF) << 8 |
                                               static_cast<uint32_t>((x ^ y) & 0xFF);
    }
  return p;
}

struct Scene {
  Picture background = MakePicture(kW, kH, 1, false);
  Picture character = MakePicture(360, 640, 2, true);
  Picture sheet = MakePicture(512, 64, 3, true);  // 16 x 2 glyphs of 32 x 32
  Picture sprite = MakePicture(32, 32, 4, true);
};
const Scene& TheScene() {
  static const Scene s;
  return s;
}

int GraphOf(const Picture& p) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(p.w, p.h, &image) != 0) return -1;
  for (int y = 0; y < p.h; ++y)
    std::memcpy(image.data + y * image.pitch, &p.dots[static_cast<size_t>(y) * p.w], p.w * 4);
  const int g = GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
  BaseImage_Release(&image);
  return g;
}

// A GL back end of the run: its name, registration and call recording.
struct GpuBackend {
  const char* name;
  int (*registerBackend)();
  void (*setRecording)(bool on);
  const std::vector<std::string>& (*recorded)();
  void (*clearRecorded)();
  int (*recordedCount)(const char* name);
  const char* drawCall;  // the name its draw calls are recorded by
};
const GpuBackend kGl3{"gl3",           Gl3Backend_Register,  Gl3Api_SetRecording,
                      Gl3Api_Recorded, Gl3Api_ClearRecorded, Gl3Api_RecordedCount,
                      "DrawArrays"};
const GpuBackend kGl2{"gl2",           Gl2Backend_Register,  Gl2Api_SetRecording,
                      Gl2Api_Recorded, Gl2Api_ClearRecorded, Gl2Api_RecordedCount,
                      "glDrawArrays"};

// The library started on the software renderer (null) or on a GL back end.
class Library {
 public:
  // `scale`: the window's size over the screen's (1: dot for dot).
  // `boxed`: the window then made larger than the screen at scale one
  // (kBoxedW x kBoxedH), the screen shown in its middle.
  explicit Library(const GpuBackend* gpu, double scale = 1.0, bool boxed = false) : gpu_(gpu) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Log_SetEnabled(0);
    if (gpu) {
      setenv("ZORBE_GPU_BACKEND", gpu->name, 1);
      setenv("ZORBE_GL_ALLOW_SOFTWARE", "1", 1);
      gpu->registerBackend();
    }
    // The switches set for this run (the back end, and the rows' own).
    DaDor::LibraryOptions_Reload();
    // A class of its own per process: the instance lock then lets two runs
    // of the bench (a profile beside a timing) share the machine.
    const std::string cls = "zorbe-bench-gl3-draw-" + std::to_string(getpid());
    Window_SetClassName(std::u16string(cls.begin(), cls.end()).c_str());
    Graphics_RegisterModule();
    Graphics_SetUseHardware(gpu ? 1 : 0);
    Screen_SetWaitVBlank(0);
    Window_SetScaleRate(scale, scale);
    ok_ = Screen_SetMode(kW, kH, 32, 0) == 0 && Library_Startup() == 0 &&
          (Graphics_IsHardware() != 0) == (gpu != nullptr);
    if (!ok_) return;
    if (boxed) {
      SDL_Window* window = SDL_GL_GetCurrentWindow();
      int w = 0, h = 0;
      if (window) {
        SDL_SetWindowSize(window, kBoxedW, kBoxedH);
        // The X server answers in its own time.
        for (int i = 0; i < 200 && (w != kBoxedW || h != kBoxedH); ++i) {
          SDL_PumpEvents();
          SDL_GL_GetDrawableSize(window, &w, &h);
          if (w != kBoxedW || h != kBoxedH) SDL_Delay(5);
        }
      }
      ok_ = w == kBoxedW && h == kBoxedH;
      if (!ok_) {
        why_ = "the window did not take the boxed size";
        return;
      }
    }
    const Scene& s = TheScene();
    background = GraphOf(s.background);
    character = GraphOf(s.character);
    sheet = GraphOf(s.sheet);
    sprite = GraphOf(s.sprite);
    ok_ = background >= 0 && character >= 0 && sheet >= 0 && sprite >= 0;
  }
  ~Library() {
    Library_Shutdown();
    Graphics_UnregisterModule();
    Window_SetScaleRate(1.0, 1.0);
    if (gpu_) GraphicsBackend_Unregister(gpu_->name);
    unsetenv("ZORBE_GPU_BACKEND");
    unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    DaDor::LibraryOptions_Reload();
  }
  bool ok() const { return ok_; }
  const char* why() const { return why_; }

  void VnFrame() {
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_Graph(0, 0, background, 0);
    Draw2D_Graph(120, 80, character, 1);
    Draw2D_Graph(800, 80, character, 1);
    DrawState_SetBlendMode(DrawBlend::Alpha, 160);
    Draw2D_BoxFilled(40, 500, 1240, 700, 0x101830);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    for (int i = 0; i < 40; ++i)
      Draw2D_GraphRect(90 + (i % 20) * 34, 540 + (i / 20) * 40, (i % 16) * 32, (i / 16 % 2) * 32, 32, 32, sheet, 1, 0);
  }
  void Sprites() {
    Draw2D_BoxFilled(0, 0, kW, kH, 0x000000);
    for (int i = 0; i < kSprites; ++i) Draw2D_Graph((i * 37) % (kW - 32), (i * 53) % (kH - 32), sprite, 1);
  }

  int background = -1, character = -1, sheet = -1, sprite = -1;

 private:
  const GpuBackend* gpu_;
  bool ok_ = false;
  const char* why_ = nullptr;
};

template <class Frame>
void RunLibrary(benchmark::State& state, const GpuBackend* gpu, Frame frame, double scale = 1.0, bool boxed = false) {
  Library lib(gpu, scale, boxed);
  if (!lib.ok())
    return state.SkipWithError(lib.why() ? lib.why()
                               : gpu     ? "the GL back end did not start"
                                         : "the software renderer did not start");
  const FinishFn finish = gpu ? Finish() : nullptr;
  // First frames outside the figure: the driver compiles its shaders then
  // (and a window whose swaps are probed takes the screen after a few).
  for (int i = 0; i < 4; ++i) {
    frame(lib);
    Screen_Present();
    if (finish) finish();
  }
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    frame(lib);
    Screen_Present();
    if (finish) finish();
  }
  CountProcessCpu(state, cpu0);
  if (gpu) {
    // One more frame, recorded.
    gpu->clearRecorded();
    gpu->setRecording(true);
    frame(lib);
    Screen_Present();
    gpu->setRecording(false);
    state.counters["gl_calls"] = static_cast<double>(gpu->recorded().size());
    // ZORBE_BENCH_GL_CALLS=1 lists the recorded frame's calls on stderr.
    if (const char* list = std::getenv("ZORBE_BENCH_GL_CALLS"); list && *list == '1') {
      std::fprintf(stderr, "%s:", gpu->name);
      for (const std::string& call : gpu->recorded()) std::fprintf(stderr, " %s", call.c_str());
      std::fprintf(stderr, "\n");
    }
    state.counters["draws"] = static_cast<double>(gpu->recordedCount(gpu->drawCall));
    gpu->clearRecorded();
    // 1 when the screen was drawn straight into the window.
    if (gpu == &kGl3) state.counters["direct"] = Gl3Backend_DrawsIntoWindow() ? 1 : 0;
    if (gpu == &kGl2) state.counters["direct"] = Gl2Backend_DrawsIntoWindow() ? 1 : 0;
  }
}

// The GL 3.3 back end with its screen kept in the off-screen texture that
// the present copies into the window: what drawing straight into the
// window saves.
template <class Frame>
void RunGl3Texture(benchmark::State& state, Frame frame) {
  setenv("ZORBE_GL3_NO_DIRECT", "1", 1);
  RunLibrary(state, &kGl3, frame);
  unsetenv("ZORBE_GL3_NO_DIRECT");
}

// The same for GL 2.1.
template <class Frame>
void RunGl2Texture(benchmark::State& state, Frame frame) {
  setenv("ZORBE_GL2_NO_DIRECT", "1", 1);
  RunLibrary(state, &kGl2, frame);
  unsetenv("ZORBE_GL2_NO_DIRECT");
}

void BM_Gl3_VnFrame(benchmark::State& state) {
  RunLibrary(state, &kGl3, [](Library& l) { l.VnFrame(); });
}
void BM_Gl3_Sprites2000(benchmark::State& state) {
  RunLibrary(state, &kGl3, [](Library& l) { l.Sprites(); });
}
void BM_Gl3Texture_VnFrame(benchmark::State& state) {
  RunGl3Texture(state, [](Library& l) { l.VnFrame(); });
}
void BM_Gl3Texture_Sprites2000(benchmark::State& state) {
  RunGl3Texture(state, [](Library& l) { l.Sprites(); });
}
void BM_Gl2_VnFrame(benchmark::State& state) {
  RunLibrary(state, &kGl2, [](Library& l) { l.VnFrame(); });
}
void BM_Gl2_Sprites2000(benchmark::State& state) {
  RunLibrary(state, &kGl2, [](Library& l) { l.Sprites(); });
}
void BM_Gl2Texture_VnFrame(benchmark::State& state) {
  RunGl2Texture(state, [](Library& l) { l.VnFrame(); });
}
void BM_Gl2Texture_Sprites2000(benchmark::State& state) {
  RunGl2Texture(state, [](Library& l) { l.Sprites(); });
}
// The window one and a half times the screen (1920 x 1080 for 1280 x 720),
// as a player's larger window or full screen has it: the screen is drawn
// into its texture and scaled into the window by the present.
constexpr double kScaled = 1.5;
void BM_Gl3Scaled_VnFrame(benchmark::State& state) {
  RunLibrary(
      state, &kGl3, [](Library& l) { l.VnFrame(); }, kScaled);
}
// The same with the present's copy made by glBlitFramebuffer, as it was
// before the present drew a quad.
void BM_Gl3ScaledBlit_VnFrame(benchmark::State& state) {
  setenv("ZORBE_GL3_PRESENT_BLIT", "1", 1);
  RunLibrary(
      state, &kGl3, [](Library& l) { l.VnFrame(); }, kScaled);
  unsetenv("ZORBE_GL3_PRESENT_BLIT");
}
void BM_Gl2Scaled_VnFrame(benchmark::State& state) {
  RunLibrary(
      state, &kGl2, [](Library& l) { l.VnFrame(); }, kScaled);
}
// The window smaller than the screen (1024 x 576 for 1280 x 720, as a
// 1024 x 768 display has it): the present's shader gives each window dot the
// mean of its area (SDL's row below takes the nearest).
constexpr double kShrunk = 0.8;
void BM_Gl3Shrunk_VnFrame(benchmark::State& state) {
  RunLibrary(
      state, &kGl3, [](Library& l) { l.VnFrame(); }, kShrunk);
}
void BM_Gl2Shrunk_VnFrame(benchmark::State& state) {
  RunLibrary(
      state, &kGl2, [](Library& l) { l.VnFrame(); }, kShrunk);
}
// The window larger than the screen at scale one (kBoxedW x kBoxedH, the
// screen in its middle): the screen drawn straight into the window's
// middle, and kept in its texture (the copy into the window as the extra
// pass). Registered on X11 only (kBoxedRowsRegistered): the offscreen
// driver's drawable keeps its first size.
void BM_Gl3Boxed_VnFrame(benchmark::State& state) {
  RunLibrary(
      state, &kGl3, [](Library& l) { l.VnFrame(); }, 1.0, true);
}
void BM_Gl3BoxedTexture_VnFrame(benchmark::State& state) {
  setenv("ZORBE_GL3_NO_DIRECT", "1", 1);
  RunLibrary(
      state, &kGl3, [](Library& l) { l.VnFrame(); }, 1.0, true);
  unsetenv("ZORBE_GL3_NO_DIRECT");
}
void BM_Gl2Boxed_VnFrame(benchmark::State& state) {
  RunLibrary(
      state, &kGl2, [](Library& l) { l.VnFrame(); }, 1.0, true);
}
void BM_Gl2BoxedTexture_VnFrame(benchmark::State& state) {
  setenv("ZORBE_GL2_NO_DIRECT", "1", 1);
  RunLibrary(
      state, &kGl2, [](Library& l) { l.VnFrame(); }, 1.0, true);
  unsetenv("ZORBE_GL2_NO_DIRECT");
}
void BM_Software_VnFrame(benchmark::State& state) {
  RunLibrary(state, nullptr, [](Library& l) { l.VnFrame(); });
}
void BM_Software_Sprites2000(benchmark::State& state) {
  RunLibrary(state, nullptr, [](Library& l) { l.Sprites(); });
}
// Nothing drawn: what the present alone costs (on GL 3.3 the swap alone
// while the screen is drawn into the window, else the copy of the
// off-screen frame to the window first; GL 2.1 the same).
void BM_Gl3_PresentOnly(benchmark::State& state) {
  RunLibrary(state, &kGl3, [](Library&) {});
}
void BM_Gl2_PresentOnly(benchmark::State& state) {
  RunLibrary(state, &kGl2, [](Library&) {});
}
BENCHMARK(BM_Gl3_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl3_Sprites2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl3Texture_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl3Texture_Sprites2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl2_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl2_Sprites2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl2Texture_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl2Texture_Sprites2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl3Scaled_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl3ScaledBlit_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl2Scaled_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl3Shrunk_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl2Shrunk_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Software_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Software_Sprites2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl3_PresentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gl2_PresentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// SDL2's opengl renderer drawing the same pictures with SDL_RenderCopy.
class SdlRenderer {
 public:
  // `scale` as the library's: the window that much larger, the scene drawn
  // at the screen's size through SDL's logical size (scaled as it goes).
  // `boxed` as the library's: a kBoxedW x kBoxedH window showing the scene
  // at scale one in its middle (SDL's logical size held to whole scales).
  explicit SdlRenderer(double scale = 1.0, bool boxed = false) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    const int w = boxed ? kBoxedW : static_cast<int>(kW * scale), h = boxed ? kBoxedH : static_cast<int>(kH * scale);
    // On X11 the window is shown, as the library's is (a hidden one's swaps
    // would put nothing on the screen).
    window_ = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | (boxed ? 0 : SDL_WINDOW_HIDDEN));
    if (!window_) return;
    r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    SDL_RendererInfo info;
    if (!r || SDL_GetRendererInfo(r, &info) != 0 || std::string(info.name) != "opengl") return;
    SDL_RenderSetVSync(r, 0);
    if ((scale != 1.0 || boxed) && SDL_RenderSetLogicalSize(r, kW, kH) != 0) return;
    if (boxed && SDL_RenderSetIntegerScale(r, SDL_TRUE) != 0) return;
    const Scene& s = TheScene();
    background = Texture(s.background, false);
    character = Texture(s.character, true);
    sheet = Texture(s.sheet, true);
    sprite = Texture(s.sprite, true);
    ok_ = background && character && sheet && sprite;
  }
  ~SdlRenderer() {
    for (SDL_Texture* t : {background, character, sheet, sprite})
      if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return ok_; }

  void VnFrame() {
    Copy(background, 0, 0, kW, kH);
    Copy(character, 120, 80, 360, 640);
    Copy(character, 800, 80, 360, 640);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0x10, 0x18, 0x30, 160);
    const SDL_Rect box{40, 500, 1200, 200};
    SDL_RenderFillRect(r, &box);
    for (int i = 0; i < 40; ++i) {
      const SDL_Rect src{(i % 16) * 32, (i / 16 % 2) * 32, 32, 32};
      const SDL_Rect dst{90 + (i % 20) * 34, 540 + (i / 20) * 40, 32, 32};
      SDL_RenderCopy(r, sheet, &src, &dst);
    }
  }
  void Sprites() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (int i = 0; i < kSprites; ++i) Copy(sprite, (i * 37) % (kW - 32), (i * 53) % (kH - 32), 32, 32);
  }

  SDL_Renderer* r = nullptr;
  SDL_Texture *background = nullptr, *character = nullptr, *sheet = nullptr, *sprite = nullptr;

 private:
  SDL_Texture* Texture(const Picture& p, bool alpha) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.w, p.h);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, p.dots.data(), p.w * 4);
    SDL_SetTextureBlendMode(t, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
  }
  void Copy(SDL_Texture* t, int x, int y, int w, int h) {
    const SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(r, t, nullptr, &dst);
  }
  SDL_Window* window_ = nullptr;
  bool ok_ = false;
};

template <class Frame>
void RunSdl(benchmark::State& state, Frame frame, double scale = 1.0, bool boxed = false) {
  SdlRenderer sdl(scale, boxed);
  if (!sdl.ok()) return state.SkipWithError("no SDL opengl renderer");
  const FinishFn finish = Finish();
  frame(sdl);
  SDL_RenderPresent(sdl.r);
  finish();
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    frame(sdl);
    SDL_RenderPresent(sdl.r);
    finish();
  }
  CountProcessCpu(state, cpu0);
}

void BM_SdlGl_VnFrame(benchmark::State& state) {
  RunSdl(state, [](SdlRenderer& s) { s.VnFrame(); });
}
void BM_SdlGl_Sprites2000(benchmark::State& state) {
  RunSdl(state, [](SdlRenderer& s) { s.Sprites(); });
}
BENCHMARK(BM_SdlGl_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// SDL drawing the scene at the screen's size into the window of the scaled
// rows, with SDL_RenderSetLogicalSize: each copy is scaled as it is drawn.
void BM_SdlGlScaled_VnFrame(benchmark::State& state) {
  RunSdl(
      state, [](SdlRenderer& s) { s.VnFrame(); }, kScaled);
}
BENCHMARK(BM_SdlGlScaled_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same into the window of the shrunk rows.
void BM_SdlGlShrunk_VnFrame(benchmark::State& state) {
  RunSdl(
      state, [](SdlRenderer& s) { s.VnFrame(); }, kShrunk);
}
BENCHMARK(BM_SdlGlShrunk_VnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// SDL drawing the scene at scale one into the middle of the boxed rows' window.
void BM_SdlGlBoxed_VnFrame(benchmark::State& state) {
  RunSdl(
      state, [](SdlRenderer& s) { s.VnFrame(); }, 1.0, true);
}
// The boxed rows, run with SDL_VIDEODRIVER=x11 on an X server (Xvfb); not
// there at all elsewhere. A row starts the library more than once: an Xvfb
// started without -noreset resets when its last client leaves and turns
// away the connection that comes meanwhile ("x11 not available").
const bool kBoxedRowsRegistered = [] {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "x11") return false;
  const std::pair<const char*, void (*)(benchmark::State&)> rows[] = {
      {"BM_Gl3Boxed_VnFrame", BM_Gl3Boxed_VnFrame},
      {"BM_Gl3BoxedTexture_VnFrame", BM_Gl3BoxedTexture_VnFrame},
      {"BM_Gl2Boxed_VnFrame", BM_Gl2Boxed_VnFrame},
      {"BM_Gl2BoxedTexture_VnFrame", BM_Gl2BoxedTexture_VnFrame},
      {"BM_SdlGlBoxed_VnFrame", BM_SdlGlBoxed_VnFrame}};
  for (const auto& [name, row] : rows)
    benchmark::RegisterBenchmark(name, row)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();
void BM_SdlGl_PresentOnly(benchmark::State& state) {
  RunSdl(state, [](SdlRenderer&) {});
}
BENCHMARK(BM_SdlGl_Sprites2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SdlGl_PresentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
