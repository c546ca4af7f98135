// What each frame of the sample's moving line hands GL, on the GL 3.3 and
// GL 2.1 back ends: the program's own start-up and frame loop in this
// process, on a copy of the sample whose scenario goes straight to the first
// scene (as the title's "New game" does), the line shown and waiting, its
// lantern moving, so that every frame draws the lantern's part of the
// screen. Once the line has been shown for a while, the call layer records
// FRAMES frames one by one (Gl3Api_SetRecording / Gl2Api_SetRecording) and
// the window system's answers about the current context are counted
// (platform::glCurrentContextQueries). Per frame, as counters (means over
// the frames; the frame with the most draws is listed on stderr with
// ZORBE_BENCH_GL_CALLS=1):
//   draws          draw calls (each batch of 2D vertices the back end
//                  hands the driver is one)
//   targets        draw targets bound (each change makes a software
//                  rasteriser run what it had queued for the old one)
//   state          other state calls that reached GL (blend, depth and
//                  raster states, textures, samplers, programs, viewports,
//                  vertex arrays and buffers, uniforms of GL 2.1)
//   uploads        buffer and texture uploads (the vertices of a batch, a
//                  uniform block, a texture's dots)
//   glx_queries    the window system asked for the current context,
//                  display or drawable
//   ended_by_*     what a batch met before the next draw call: a texture
//                  bound, a blend state, a program, a viewport, a uniform
//                  upload (GL 3.3's factor colour and projections), a
//                  target (a batch may meet several; "none" is a batch
//                  ended by its capacity, the present or a flush asked for)
// These are the figures that stay on a machine with a graphics card: the
// work of the driver and the hand-offs to its threads follow them.
//
// Run it on an X display for the GLX figures (the part present), for
// example `xvfb-run -a -s "-screen 0 1920x1080x24" env SDL_VIDEODRIVER=x11
// ZORBE_GL_ALLOW_SOFTWARE=1 build/rel/bench/bench_gl_frame_calls`; under
// SDL's offscreen driver (EGL) there is no part present and no GLX.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_services.h"
#include "bench/bench_smoke.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "lib/base/dialog.h"
#include "lib/base/library_options.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "platform/sdl/gl_back_buffer.h"

namespace fs = std::filesystem;

namespace {

// A GL back end's name and its call layer's recording.
struct CallLayer {
  const char* name;
  void (*setRecording)(bool on);
  const std::vector<std::string>& (*recorded)();
  void (*clearRecorded)();
  const char* const* draws;    // the names its draw calls are recorded by
  const char* const* targets;  // ... its draw target binds
  const char* const* uploads;  // ... its uploads
};
const char* const kGl3Draws[] = {"DrawArrays", "DrawElementsBaseVertex", nullptr};
const char* const kGl3Targets[] = {"BindTargets", nullptr};
const char* const kGl3Uploads[] = {"MapBufferRange",        "BufferData", "BufferSubData", "TexSubImage",
                                   "CompressedTexSubImage", nullptr};
const char* const kGl2Draws[] = {"glDrawArrays", "glDrawElements", nullptr};
const char* const kGl2Targets[] = {"glBindFramebuffer", nullptr};
const char* const kGl2Uploads[] = {"glBufferSubData", "glTexSubImage2D", "glCompressedTexSubImage2D", nullptr};
const CallLayer kGl3{
    "gl3",      DaDor::Gl3Api_SetRecording, DaDor::Gl3Api_Recorded, DaDor::Gl3Api_ClearRecorded, kGl3Draws, kGl3Targets,
    kGl3Uploads};
const CallLayer kGl2{
    "gl2",      DaDor::Gl2Api_SetRecording, DaDor::Gl2Api_Recorded, DaDor::Gl2Api_ClearRecorded, kGl2Draws, kGl2Targets,
    kGl2Uploads};

bool Named(const char* const* names, const std::string& call) {
  for (; *names; ++names)
    if (call == *names) return true;
  return false;
}

// What ended a batch, from the calls between it and the next draw.
const char* EndOf(const CallLayer& layer, const std::string& call) {
  if (Named(layer.targets, call)) return "target";
  if (call == "BindTexture" || call == "glBindTexture") return "texture";
  if (call == "BlendState" || call == "glBlendFunc" || call == "glBlendFuncSeparate") return "blend";
  if (call == "UseProgram" || call == "glUseProgram") return "program";
  if (call == "Viewport" || call == "glViewport") return "viewport";
  if (call == "BufferData" || call == "glUniform4fv" || call == "glUniform1i" || call == "glUniform4iv" ||
      call == "glUniform")
    return "uniforms";
  return nullptr;
}

// The counts of one recorded frame.
struct FrameCalls {
  int draws = 0, targets = 0, state = 0, uploads = 0;
  unsigned long glx = 0;
  std::map<std::string, int> endedBy;
};

FrameCalls Count(const CallLayer& layer, const std::vector<std::string>& calls) {
  FrameCalls f;
  std::map<std::string, bool> since;  // what came since the last draw
  for (const std::string& call : calls) {
    if (Named(layer.draws, call)) {
      if (f.draws > 0) {
        if (since.empty()) ++f.endedBy["none"];
        for (const auto& [end, _] : since) ++f.endedBy[end];
      }
      since.clear();
      ++f.draws;
      continue;
    }
    if (const char* end = EndOf(layer, call)) since[end] = true;
    if (Named(layer.targets, call))
      ++f.targets;
    else if (Named(layer.uploads, call))
      ++f.uploads;
    else
      ++f.state;
  }
  return f;
}

// A copy of the sample whose scenario opens with the first scene, the
// program's folders and stderr (the traced lines) in a temporary folder,
// which is the current folder while the program runs.
class MovingLineGame {
 public:
  MovingLineGame() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorbe_bench_XXXXXX";
    temp_ = ::mkdtemp(pattern.data());
    const char* root = std::getenv("ZORBE_SOURCE");
    const fs::path game = temp_ / "sample";
    fs::copy(fs::path(root ? root : ".") / "sample", game, fs::copy_options::recursive);
    std::ofstream(game / "data" / "scenario" / "bench_start.txt", std::ios::binary) << "GOTO FIRST_SCENE\r\n";
    const fs::path system = game / "data" / "system.xml";
    std::ifstream in(system, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string first = "<scenario>";
    if (const size_t at = xml.find(first); at != std::string::npos)
      xml.insert(at, "<scenario>scenario\\bench_start.txt</scenario>\n  ");
    std::ofstream(system, std::ios::binary) << xml;
    old_ = fs::current_path();
    fs::current_path(game);
    ResetCurrentDirectoryCache();
    for (const char* name : kHomes) {
      const char* value = std::getenv(name);
      savedHomes_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::setenv(name, temp_.c_str(), 1);
    }
    ::setenv("ZORBE_TRACE_MESSAGES", "1", 1);
    log_ = temp_ / "stderr";
    const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    savedErr_ = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~MovingLineGame() {
    ::dup2(savedErr_, 2);
    ::close(savedErr_);
    fs::current_path(old_);
    ResetCurrentDirectoryCache();
    // The next run's temporary folder is made where this one's was.
    for (const auto& [name, value] : savedHomes_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }
  bool Logged(const char* text) const {
    std::ifstream in(log_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  static constexpr const char* kHomes[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"};
  fs::path temp_, old_, log_;
  std::vector<std::pair<const char*, std::optional<std::string>>> savedHomes_;
  int savedErr_ = -1;
};

void BM_MovingLineFrame(benchmark::State& state, const CallLayer* layer) {
  // Frames after the line shows before the count (its text revealed), and
  // the frames counted.
  const uint64_t settle = bench_smoke::SmokeOr(2, 180);
  const size_t frames = bench_smoke::SmokeOr(2, 120);
  for (auto _ : state) {
    std::vector<FrameCalls> counted;
    std::vector<std::string> busiest;
    int mostDraws = -1;
    bool shown = false;
    uint64_t shownAt = 0, stepped = 0;
    unsigned long glx0 = 0;
    {
      MovingLineGame game;
      ::setenv("ZORBE_GPU_BACKEND", layer->name, 1);
      ::setenv("ZORBE_GL_ALLOW_SOFTWARE", "1", 1);
      DaDor::LibraryOptions_Reload();
      DaDor::Dialog_SetStderrOnly(true);
      InstallProgramServices(0);
      SetFrameObserver([&](CMain& main) {
        stepped = main.FramesStepped;
        if (!shown) {
          shown = game.Logged("zorbe: message 1 ");
          shownAt = main.FramesStepped;
        } else if (main.FramesStepped == shownAt + settle) {
          layer->clearRecorded();
          layer->setRecording(true);
          glx0 = platform::glCurrentContextQueries();
        } else if (main.FramesStepped > shownAt + settle) {
          FrameCalls f = Count(*layer, layer->recorded());
          const unsigned long glx = platform::glCurrentContextQueries();
          f.glx = glx - glx0;
          glx0 = glx;
          if (f.draws > mostDraws) {
            mostDraws = f.draws;
            busiest = layer->recorded();
          }
          counted.push_back(f);
          layer->clearRecorded();
        }
        // A cap in case the line never shows.
        if (counted.size() >= frames || main.FramesStepped > 6000) main.QuitRequested = 1;
      });
      StartEngine("");
      layer->setRecording(false);
      layer->clearRecorded();
      SetFrameObserver(nullptr);
      RemoveProgramServices();
      DaDor::Dialog_SetStderrOnly(false);
      ::unsetenv("ZORBE_GPU_BACKEND");
      DaDor::LibraryOptions_Reload();
      if (counted.size() < frames) {
        state.SkipWithError(("the moving line was not reached on " + std::string(layer->name) + " after " +
                             std::to_string(stepped) + " frames\n" + game.Log())
                                .c_str());
        return;
      }
    }
    const double n = static_cast<double>(counted.size());
    std::map<std::string, double> sums;
    for (const FrameCalls& f : counted) {
      sums["draws"] += f.draws;
      sums["targets"] += f.targets;
      sums["state"] += f.state;
      sums["uploads"] += f.uploads;
      sums["glx_queries"] += static_cast<double>(f.glx);
      for (const auto& [end, count] : f.endedBy) sums["ended_by_" + end] += count;
    }
    for (const auto& [name, sum] : sums) state.counters[name] = sum / n;
    if (const char* list = std::getenv("ZORBE_BENCH_GL_CALLS"); list && *list == '1') {
      std::fprintf(stderr, "%s, the frame with the most draws:", layer->name);
      for (const std::string& call : busiest) std::fprintf(stderr, " %s", call.c_str());
      std::fprintf(stderr, "\n");
    }
  }
}
BENCHMARK_CAPTURE(BM_MovingLineFrame, gl3, &kGl3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MovingLineFrame, gl2, &kGl2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
