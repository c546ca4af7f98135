// 3D models on each GPU back end (GL 3.3, and GL 2.1 with Mesa held to
// it): 100 instances of the test model (a cube skinned by two bones with its
// outline) drawn in pack mode (queued, then drawn in batches of 16 copies
// per call) beside the same 100 drawn one by one, each frame presented and
// finished (glFinish). Each also counts its GL calls (gl_calls), draw calls
// (draws) and constant uploads (constants: constant-buffer writes on GL 3.3,
// uniform-array writes on GL 2.1, where a program is sent only the registers
// that changed) of one frame.
//
// Runs on SDL's offscreen driver (an EGL pbuffer on Mesa): on llvmpipe the
// figures compare the two ways, they say nothing of a graphics card.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "lib/base/library.h"
#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/transform.h"
#include "lib/model/model.h"
#include "tests/support/model_builder.h"

namespace {

using namespace DaDor;

constexpr int kW = 1280, kH = 720;
constexpr int kInstances = 100;
constexpr int kCopies = 16;

using FinishFn = void (*)();

// What differs between the back ends here.
struct Gl3Bench {
  static constexpr const char* kName = "gl3";
  static constexpr const char* kDrawCall = "DrawElementsBaseVertex";
  static constexpr const char* kConstantCall = "BufferSubData";
  static constexpr const char* kVersionOverride = nullptr;
  static int Register() { return Gl3Backend_Register(); }
  static void Record(bool on) {
    Gl3Api_ClearRecorded();
    Gl3Api_SetRecording(on);
  }
  static size_t Calls() { return Gl3Api_Recorded().size(); }
  static int Draws() { return Gl3Api_RecordedCount(kDrawCall); }
  static int Constants() { return Gl3Api_RecordedCount(kConstantCall); }
};
struct Gl2Bench {
  static constexpr const char* kName = "gl2";
  static constexpr const char* kDrawCall = "glDrawElements";
  static constexpr const char* kConstantCall = "glUniform4fv";
  static constexpr const char* kVersionOverride = "2.1";
  static int Register() { return Gl2Backend_Register(); }
  static void Record(bool on) {
    Gl2Api_ClearRecorded();
    Gl2Api_SetRecording(on);
  }
  static size_t Calls() { return Gl2Api_Recorded().size(); }
  static int Draws() { return Gl2Api_RecordedCount(kDrawCall); }
  static int Constants() { return Gl2Api_RecordedCount(kConstantCall); }
};

template <class B>
class Library {
 public:
  Library() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ZORBE_GPU_BACKEND", B::kName, 1);
    setenv("ZORBE_GL_ALLOW_SOFTWARE", "1", 1);
    if constexpr (B::kVersionOverride != nullptr)
      setenv("MESA_GL_VERSION_OVERRIDE", B::kVersionOverride, 1);
    else
      unsetenv("MESA_GL_VERSION_OVERRIDE");
    DaDor::LibraryOptions_Reload();
    Log_SetEnabled(0);
    B::Register();
    Window_SetClassName(u"zorbe-bench-model-draw");
    Graphics_RegisterModule();
    Model_RegisterModule();
    Screen_SetWaitVBlank(0);
    ok_ = Screen_SetMode(kW, kH, 32, 0) == 0 && Library_Startup() == 0 && Graphics_IsHardware() && Model_IsStarted();
    if (!ok_) return;
    DrawState_SetTarget(kScreenBack);
    const Vec3F eye{0, 4, -14}, at{0, 0, 0}, up{0, 1, 0};
    Camera_SetPositionTargetUp(&eye, &at, &up);
    Camera_SetNearFar(0.5, 100.0);
    Light_CreateDirectional(0.5f, -1.0f, 0.8f);
    zorbe_test::ModelBuildOptions pack;
    pack.packMode = 1;
    pack.copies = kCopies;
    pack.withQuad = 0;
    packed = zorbe_test::ModelBuilder_MakeModel(zorbe_test::ModelBuilder_MakeBase(pack), pack);
    zorbe_test::ModelBuildOptions plainOptions;
    plainOptions.withQuad = 0;
    plain = zorbe_test::ModelBuilder_MakeModel(zorbe_test::ModelBuilder_MakeBase(plainOptions), plainOptions);
    ModelBase_CreateAllVertexBuffers(0);
    ok_ = packed >= 0 && plain >= 0;
  }
  ~Library() {
    Library_Shutdown();
    Model_UnregisterModule();
    Graphics_UnregisterModule();
    GraphicsBackend_Unregister(B::kName);
  }
  bool ok() const { return ok_; }

  static void Place(int i, float m[3][4]) {
    const float s = 0.6f;
    const float x = static_cast<float>(i % 10) * 1.6f - 7.2f, z = static_cast<float>(i / 10) * 1.6f - 4.0f;
    const float rows[3][4] = {{s, 0, 0, x}, {0, s, 0, 0}, {0, 0, s, z}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m[r][c] = rows[r][c];
  }
  void PackFrame() {
    Screen_Clear();
    for (int i = 0; i < kInstances; ++i) {
      float m[2][3][4];
      Place(i, m[0]);
      Place(i, m[1]);
      Model_QueueInstance(packed, m);
    }
    Graphics_FlushAll();
  }
  void OneByOneFrame() {
    Screen_Clear();
    ModelEntry* e = Model_GetEntry(plain);
    for (int i = 0; i < kInstances; ++i) {
      Place(i, e->frames[0].matrix);
      Place(i, e->frames[1].matrix);
      Model_Draw(plain);
    }
  }

  int packed = -1, plain = -1;

 private:
  bool ok_ = false;
};

template <class B, class Frame>
void Run(benchmark::State& state, Frame frame) {
  Library<B> lib;
  if (!lib.ok()) return state.SkipWithError("the back end or the models did not start");
  const auto finish = reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish"));
  for (auto _ : state) {
    frame(lib);
    Screen_Present();
    if (finish) finish();
  }
  B::Record(true);
  frame(lib);
  Screen_Present();
  state.counters["gl_calls"] = static_cast<double>(B::Calls());
  state.counters["draws"] = static_cast<double>(B::Draws());
  state.counters["constants"] = static_cast<double>(B::Constants());
  B::Record(false);
}

template <class B>
void BM_Model100_Pack(benchmark::State& state) {
  Run<B>(state, [](Library<B>& l) { l.PackFrame(); });
}
template <class B>
void BM_Model100_OneByOne(benchmark::State& state) {
  Run<B>(state, [](Library<B>& l) { l.OneByOneFrame(); });
}
// The GL 2.1 runs come last: Mesa is held to 2.1 from then on.
BENCHMARK_TEMPLATE(BM_Model100_Pack, Gl3Bench)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Model100_OneByOne, Gl3Bench)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Model100_Pack, Gl2Bench)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Model100_OneByOne, Gl2Bench)->Unit(benchmark::kMillisecond);

}  // namespace
