// The engine's empty frame loop over the real media library (a 1280 x 720
// game, nothing on screen: the black fill, the present of the main screen
// into the window, the pump), and the start-up time from StartEngine to the
// first presented frame. Each case runs the real start-up in a temporary
// game folder (HOME and TMPDIR point into it).
//
// Reference: a 60 fps frame has a budget of 16.7 ms. BM_EmptyLoopFrame/paced
// shows the CPU time a paced frame costs (real time about 16.7 ms);
// /unpaced runs frames back to back (frame timer off, no wait for the
// vertical blank), so its real time is the whole cost of one frame.
//
// BM_ScriptLoop/polling runs a 100,000-turn FOR loop of a scenario inside the
// started engine with the real input poll after every statement (what the
// interpreter does); /no_polling is the same loop with the poll left out,
// the reference: the difference is the cost of the polls.
//
// Run with a display (for example `xvfb-run -a build-rel/bench/bench_engine_loop`)
// or with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_smoke.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "script/adv_script.h"
#include "script/script_host.h"

namespace fs = std::filesystem;

namespace {

using bench_smoke::SmokeMinTime;
using bench_smoke::SmokeOr;

const char kDefine[] =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
    "<game><title>bench</title><windowtitle>bench</windowtitle><description>d</description>"
    "<datafolder>data</datafolder><save folder=\"\\zorbe\\bench\\\" extension=\"kvx\"/>"
    "<setting><system file=\"system.xml\"/><config file=\"c.xml\"/><dialog file=\"d.xml\"/>"
    "<menu file=\"m.xml\"/><backlog file=\"b.xml\"/><script file=\"s.xml\"/></setting>"
    "<screen width=\"1280\" height=\"720\" bpp=\"32\" fps=\"60\"/><version>1</version></game>\n";

// A game folder as the current directory, with HOME and TMPDIR inside it.
class GameFolder {
 public:
  explicit GameFolder(bool waitVBlank = true) {
    root_ = folder_.Path();
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
    old_ = fs::current_path();
    fs::current_path(root_);
    ResetCurrentDirectoryCache();
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    std::ofstream(root_ / "zorbe.define") << kDefine;
    // The start asks for the layout file the definition names; an empty
    // layout puts nothing on screen.
    fs::create_directories(root_ / "data");
    std::ofstream(root_ / "data" / "system.xml") << "<system></system>\n";
    // The wait for the vertical blank is a start-up setting of the library
    // (the software present waits on a timer when it is on): a run that must
    // not wait says so in the player's settings before the start.
    if (!waitVBlank) {
      const fs::path saves = root_ / "home" / ".local" / "share" / "zorbe" / "bench";
      fs::create_directories(saves);
      std::ofstream(saves / "zorbe.ini") << "[SYSTEM]\r\nVSYNCWAIT=0\r\n";
    }
  }
  ~GameFolder() {
    fs::current_path(old_);
    ResetCurrentDirectoryCache();
  }

 private:
  BenchFolder folder_{"engine_loop"};
  fs::path root_;
  fs::path old_;
};

void BM_StartupToFirstFrame(benchmark::State& state) {
  GameFolder folder;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    SetFrameObserver([&](CMain& main) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      main.QuitRequested = 1;
    });
    StartEngine("");
    state.SetIterationTime(seconds);
  }
  SetFrameObserver(nullptr);
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(SmokeOr(1, 10));

void RunFrames(benchmark::State& state, bool paced) {
  GameFolder folder(paced);
  bool ran = false;
  SetFrameObserver([&](CMain& main) {
    if (ran) return;
    ran = true;
    if (!paced) {
      // Unpaced: no frame timer, and (from the settings) no wait for the
      // vertical blank either.
      main.FrameTimer.SetFps(0);
    }
    for (auto _ : state) {
      main.StepFrame(true);
      Lib().PumpMessages();
    }
    main.QuitRequested = 1;
  });
  StartEngine("");
  SetFrameObserver(nullptr);
  if (!ran) state.SkipWithError("the engine did not start");
}

void BM_EmptyLoopFrame_paced(benchmark::State& state) { RunFrames(state, true); }
void BM_EmptyLoopFrame_unpaced(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_EmptyLoopFrame_paced)->Unit(benchmark::kMillisecond)->Iterations(SmokeOr(3, 300));
BENCHMARK(BM_EmptyLoopFrame_unpaced)->Unit(benchmark::kMillisecond)->MinTime(SmokeMinTime(2.0));

// The loop's turns: 1,000 in a smoke run.
const int kTurns = SmokeOr(1000, 100000);
const std::string kLoop = "FOR I = 1 TO " + std::to_string(kTurns) +
                          "\r\n"
                          "A = A + I * 2 MOD 7\r\n"
                          "NEXT\r\n"
                          "END\r\n";

// The main object's input poll, as the program's own script host does it.
class PollingHost final : public ScriptHost {
 public:
  PollingHost(CMain& main, bool poll) : main_(main), poll_(poll) {}
  void PollInput() override {
    if (poll_) main_.Input.Poll();
  }

 private:
  CMain& main_;
  bool poll_;
};

void RunScriptLoop(benchmark::State& state, bool poll) {
  GameFolder folder;
  bool ran = false;
  SetFrameObserver([&](CMain& main) {
    if (ran) return;
    ran = true;
    PollingHost host(main, poll);
    CAdvScript script(nullptr, &host);
    script.SetScenarioText(kLoop.c_str(), kLoop.size());
    for (auto _ : state) {
      script.Block().ForDepth = 0;
      script.StartAt(script.TextStart);
      int frames = 0;
      while (script.CurrentToken != TK_END && script.RunFlag && frames < kTurns) {
        script.StepScript();
        ++frames;
      }
      if (!script.RunFlag || script.GetVariable("I") < kTurns) state.SkipWithError("loop did not finish");
    }
    main.QuitRequested = 1;
  });
  StartEngine("");
  SetFrameObserver(nullptr);
  if (!ran) state.SkipWithError("the engine did not start");
}

void BM_ScriptLoop_polling(benchmark::State& state) { RunScriptLoop(state, true); }
void BM_ScriptLoop_no_polling(benchmark::State& state) { RunScriptLoop(state, false); }
BENCHMARK(BM_ScriptLoop_no_polling)->Unit(benchmark::kMillisecond)->MinTime(SmokeMinTime(1.0));
BENCHMARK(BM_ScriptLoop_polling)->Unit(benchmark::kMillisecond)->MinTime(SmokeMinTime(1.0));

}  // namespace
