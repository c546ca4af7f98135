// CPU per frame of the sample's message scene at 1280 x 720 in software:
// the background, two characters, the message window with its name plate
// and a two-row line that keeps revealing (shown again every 60 frames),
// drawn and presented by the real frame loop of the started engine
// ("-safemode": the software renderer). Beside it, the same loop with
// nothing on screen, the reference of bench/engine_loop's empty frame.
// Frames run back to back (frame timer off, no wait for the vertical blank).
//
// Goal: under 4 ms a frame for the scene. Run from the top folder with a
// display, for example `xvfb-run -a build/release/bench/bench_message_scene`
// (or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/presentation_factory.h"
#include "bench/bench_folder.h"
#include "bench/bench_smoke.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "media_objects/surface.h"
#include "script/adv_script.h"

namespace fs = std::filesystem;

namespace {

// The sample folder as the current directory; HOME and TMPDIR in a
// temporary folder so that nothing of the user's is touched.
class SampleFolder {
 public:
  SampleFolder() {
    temp_ = folder_.Path();
    old_ = fs::current_path();
    const char* root = std::getenv("ZORBE_SOURCE");
    fs::current_path(fs::path(root ? root : ".") / "sample");
    ResetCurrentDirectoryCache();
    ::setenv("HOME", temp_.c_str(), 1);
    ::setenv("TMPDIR", temp_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  ~SampleFolder() {
    fs::current_path(old_);
    ResetCurrentDirectoryCache();
  }

 private:
  BenchFolder folder_{"message_scene"};
  fs::path temp_;
  fs::path old_;
};

// A picture of the data folder drawn at a place (what a layer draws).
class PictureTask : public Task {
 public:
  PictureTask(const std::string& file, float x, float y, float priority) : Task(priority), x_(x), y_(y) {
    surface_.Load(file);
  }
  void Draw() override { surface_.Draw(x_, y_, 1.0f, 0); }

 private:
  CSurface surface_;
  float x_, y_;
};

// あおい / 「もう夕方……時間がたつのは早いね。」 / （二行目も少しずつ出ます）
const char kName[] = "\x82\xa0\x82\xa8\x82\xa2";
const char kLine[] =
    "\x81\x75\x82\xe0\x82\xa4\x97\x5b\x95\xfb\x81\x63\x81\x63\x8e\x9e\x8a\xd4\x82\xaa\x82\xbd\x82\xc2\x82\xcc\x82"
    "\xcd\x91\x81\x82\xa2\x82\xcb\x81\x42\x81\x76\n\x81\x69\x93\xf1\x8d\x73\x96\xda\x82\xe0\x8f\xad\x82\xb5\x82\xb8"
    "\x82\xc2\x8f\x6f\x82\xdc\x82\xb7\x81\x6a";

void RunScene(benchmark::State& state, bool scene) {
  SampleFolder folder;
  bool ran = false;
  SetFrameObserver([&](CMain& main) {
    if (ran) return;
    ran = true;
    main.FrameTimer.SetFps(0);
    Lib().ScreenSetWaitVBlank(0);
    std::unique_ptr<AdvScenePresentation> presentation;
    std::unique_ptr<CAdvScript> script;
    if (scene) {
      new PictureTask("bg\\park.png", 0, 0, 3000.0f);
      new PictureTask("chara\\aoi.png", 200, 160, 3010.0f);
      new PictureTask("chara\\ren.png", 760, 160, 3011.0f);
      presentation = std::make_unique<AdvScenePresentation>(main.GetLayoutPath());
      script = std::make_unique<CAdvScript>(nullptr, nullptr, presentation.get());
      script->LoadAdvSystem(main.GetLayoutPath());
    }
    int frame = 0;
    for (auto _ : state) {
      if (script && frame++ % 60 == 0) script->ShowMessageLine(kName, kLine, "");
      main.StepFrame(true);
      Lib().PumpMessages();
    }
    main.QuitRequested = 1;
  });
  StartEngine("-safemode");
  SetFrameObserver(nullptr);
  if (!ran) state.SkipWithError("the engine did not start");
}

void BM_MessageSceneFrame(benchmark::State& state) { RunScene(state, true); }
void BM_EmptyFrame(benchmark::State& state) { RunScene(state, false); }
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(bench_smoke::SmokeMinTime(2.0));
BENCHMARK(BM_MessageSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(bench_smoke::SmokeMinTime(2.0));

}  // namespace
