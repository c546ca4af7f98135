// Drawing the script's 128 layers in one frame on the software renderer
// (a 1280 x 720 main screen): every layer a 256 x 256 translucent picture at
// its own place, every eighth one turned and zoomed, drawn in priority
// order through the task walk; their per-frame update alone; and the
// reference, the empty task walk (no layer).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "bench/bench_folder.h"
#include "engine/default_settings.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "lib/image/image_save.h"
#include "media_objects/curve_pool.h"
#include "media_objects/surface.h"

namespace {

constexpr int kW = 1280, kH = 720, kLayers = 128;

// Brings up the library, the layer environment and the task system for one benchmark and takes
// them down again. It changes process-wide state such as DataPath, so only one may live at a time.
// Test ok before using it.
class Stage {
 public:
  Stage() {
    // A driver named by the caller is kept; otherwise SDL runs offscreen and no display is needed.
    setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 1);
    DaDor::Log_SetEnabled(0);
    DaDor::Window_SetClassName(u"zorbe-bench-layers");
    DaDor::Window_SetRunWhileInactive(1);
    DaDor::Screen_SetWaitVBlank(0);
    DaDor::Screen_SetMode(kW, kH, 32, 0);
    DaDor::Graphics_RegisterModule();
    ok = DaDor::Library_Startup() == 0;
    if (!folder_.Ok()) ok = false;
    // WritePicture and the later layer load build on DataPath, so it is redirected to the
    // temporary folder first; the old value comes back in the destructor.
    savedData_ = DataPath;
    DataPath = folder_.String() + "/";
    WritePicture("layer.png", 256, 256);
    SetGameScreenSize(kW, kH);
    env_.screenWidth = kW;
    env_.screenHeight = kH;
    env_.camera.centreX = kW / 2;
    env_.camera.centreY = kH / 2;
    SetLayerEnvironment(&env_);
    InitTaskSystem();
    CurvePoolCreate();
  }
  ~Stage() {
    // The tasks go first, while the curve pool, the environment and the library are still there.
    ShutdownTaskSystem();
    CurvePoolDestroy();
    SetLayerEnvironment(nullptr);
    SetGameScreenSize(0, 0);
    DataPath = savedData_;
    DaDor::Library_Shutdown();
  }
  void MakeLayers() {
    for (int n = 0; n < kLayers; ++n) {
      CAdvLayer* l = NewAdvLayer("layer.png");
      l->SetPriority(3000.0f + static_cast<float>(n));
      // Steps of 97 and 53 spread the layers over the screen around its centre. For n = 14: 1358 %
      // 1280 - 640 = -562 across and 742 % 720 - 360 = -338 down.
      l->X = static_cast<float>((n * 97) % kW - kW / 2);
      l->Y = static_cast<float>((n * 53) % kH - kH / 2);
      l->BaseAlpha = 0.75f;
      // Picks n = 7, 15 up to 127, so 16 layers, with angles from 27 to 147.
      if (n % 8 == 7) {
        l->Angle = 20.0f + static_cast<float>(n);
        l->ZoomX = 1.25f;
        l->ZoomY = 0.8f;
      }
    }
    // One update before the timing, because the draw benchmark does not update in its loop.
    UpdateAllTasks();
  }
  bool ok = false;

 private:
  void WritePicture(const std::string& name, int w, int h) {
    DaDor::BASEIMAGE image{};
    if (DaDor::BaseImage_CreateArgb8(w, h, &image) != 0) return;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) DaDor::BaseImage_SetDotRgba(&image, x, y, x & 255, y & 255, 128, (x + y) & 255);
    const std::string path = DataPath + name;
    // Widens byte by byte, which gives the right path as long as it is ASCII.
    const std::u16string wide(path.begin(), path.end());
    DaDor::BaseImage_SavePng(wide.c_str(), &image, 1);
    DaDor::BaseImage_Release(&image);
  }
  LayerEnvironment env_;
  std::string savedData_;
  // Members are built before the constructor body and destroyed after the destructor body, so the
  // folder exists throughout both.
  BenchFolder folder_{"layers"};
};

void BM_Layers128Draw(benchmark::State& state) {
  Stage stage;
  if (!stage.ok) return state.SkipWithError("library start failed");
  stage.MakeLayers();
  for (auto _ : state) DrawAllTasks();
}

void BM_Layers128Update(benchmark::State& state) {
  Stage stage;
  if (!stage.ok) return state.SkipWithError("library start failed");
  stage.MakeLayers();
  for (auto _ : state) UpdateAllTasks();
}

// Times update and draw together, with the same stage but without MakeLayers.
void BM_Reference_EmptyTaskWalk(benchmark::State& state) {
  Stage stage;
  if (!stage.ok) return state.SkipWithError("library start failed");
  for (auto _ : state) {
    UpdateAllTasks();
    DrawAllTasks();
  }
}

// Process CPU time includes the work of all the process's threads, not just the one running the
// loop.
BENCHMARK(BM_Layers128Draw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Layers128Update)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Reference_EmptyTaskWalk)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
