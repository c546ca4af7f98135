// End to end on the GPU: the sample game's first scene played once by the
// software renderer and once on a GL back end (Mesa's llvmpipe under Xvfb,
// allowed with ZORBE_GL_ALLOW_SOFTWARE=1), the same clicks up to the third
// message line; the two screenshots agree within the drawing classes of the
// differential suite, and the program's log says which back end drew. The
// GL 3.3 back end is asked for by name; the GL 2.1 one is what the device
// chain falls back to on a driver held to GL 2.1, as on a machine without
// GL 3.3.
//
// Needs Xvfb, xwd and the X client libraries; skipped without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::CountMessages;
using e2e::Screenshot;

// Plays to the third line and shoots; false (with the test failed) when
// the scene does not get there.
bool ThirdLine(e2e::SampleRun& run, Screenshot* shot) {
  run.Start();
  if (::testing::Test::HasFatalFailure()) return false;
  EXPECT_TRUE(run.NewGame(120)) << run.Log();
  // Clicks the game took, until it shows the third line (a click reveals a
  // line, the next one advances).
  EXPECT_TRUE(run.ClickUntilLogged(640, 300, "zorbe: message 3 ", 1, 180, 600)) << run.Log();
  // The line's text shows, then its reveal runs to its end and the prompt
  // comes up: five seconds of the program's own frames, however slowly it
  // steps them.
  EXPECT_TRUE(run.Until([](const Screenshot& s) { return s.Bright(88, 550, 700, 585, 200) > 150; }, 120));
  EXPECT_TRUE(run.WaitFrames(300));
  EXPECT_EQ(CountMessages(run.Log()), 3) << run.Log();
  return run.Shoot(*shot) && !::testing::Test::HasFailure();
}

struct GpuCase {
  const char* name;
  std::vector<std::string> env;  // besides the log on stderr and Mesa's suppressions
  const char* started;           // the log line of the back end that must draw
};

// The test's name in lists carries the back end, nothing else.
void PrintTo(const GpuCase& gpu, std::ostream* os) { *os << gpu.name; }

class GpuSampleGame : public ::testing::TestWithParam<GpuCase> {};

TEST_P(GpuSampleGame, TheFirstSceneOnGlMatchesTheSoftwareRenderer) {
  const GpuCase& gpu = GetParam();
  Screenshot soft, gl;
  // The scene animates (a turning item, a sparkle): dots the software
  // renderer itself shows changing over a few shots are left out.
  std::vector<bool> moving;
  {
    e2e::SampleRun run;
    std::string why;
    if (!run.Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(ThirdLine(run, &soft));
    moving.assign(static_cast<size_t>(soft.width) * soft.height, false);
    // Six looks over 2.4 seconds of the program's frames.
    for (int shot = 0; shot < 6; ++shot) {
      ASSERT_TRUE(run.WaitFrames(24));
      Screenshot later;
      ASSERT_TRUE(run.Shoot(later));
      ASSERT_EQ(later.width, soft.width);
      for (int y = 0; y < soft.height; ++y)
        for (int x = 0; x < soft.width; ++x)
          if (later.At(x, y) != soft.At(x, y))
            for (int dy = -3; dy <= 3; ++dy)
              for (int dx = -3; dx <= 3; ++dx) {
                const int mx = x + dx, my = y + dy;
                if (mx >= 0 && my >= 0 && mx < soft.width && my < soft.height)
                  moving[static_cast<size_t>(my) * soft.width + mx] = true;
              }
    }
    run.KeepShot("gpu_scene_software.xwd");
  }
  e2e::SampleRun run;
  std::string why;
  ASSERT_TRUE(run.Available(why));
  run.SafeMode = false;
  run.ExtraEnv = gpu.env;
  run.ExtraEnv.push_back("ZORBE_LOG_STDERR=1");
  run.ExtraEnv.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS);
  ASSERT_TRUE(ThirdLine(run, &gl));
  run.KeepShot(std::string("gpu_scene_") + gpu.name + ".xwd");
  EXPECT_TRUE(run.Logged(gpu.started)) << run.Log();

  ASSERT_EQ(gl.width, soft.width);
  ASSERT_EQ(gl.height, soft.height);
  // Graphs, boxes and glyphs blend within 2 per channel; dots on the
  // outline of a turned or scaled figure may differ more: at most 1 % of the
  // still part of the frame.
  long far = 0, near = 0, still = 0;
  for (int y = 0; y < soft.height; ++y)
    for (int x = 0; x < soft.width; ++x) {
      if (moving[static_cast<size_t>(y) * soft.width + x]) continue;
      ++still;
      const uint32_t a = soft.At(x, y), b = gl.At(x, y);
      const int d = std::max({std::abs(static_cast<int>(Screenshot::R(a)) - static_cast<int>(Screenshot::R(b))),
                              std::abs(static_cast<int>(Screenshot::G(a)) - static_cast<int>(Screenshot::G(b))),
                              std::abs(static_cast<int>(Screenshot::B(a)) - static_cast<int>(Screenshot::B(b)))});
      if (d > 2) ++far;
      if (d > 0) ++near;
    }
  EXPECT_GT(still * 2, static_cast<long>(soft.width) * soft.height) << "most of the frame stands still";
  EXPECT_LE(far * 100, still) << far << " of " << still << " still dots differ by more than 2 (" << near
                              << " differ at all)";
}

INSTANTIATE_TEST_SUITE_P(Backends, GpuSampleGame,
                         ::testing::Values(GpuCase{"gl3",
                                                   {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1"},
                                                   "描画バックエンド gl3 を開始しました"},
                                           GpuCase{"gl2",
                                                   {"MESA_GL_VERSION_OVERRIDE=2.1", "ZORBE_GL_ALLOW_SOFTWARE=1"},
                                                   "描画バックエンド gl2 を開始しました"}),
                         [](const ::testing::TestParamInfo<GpuCase>& info) { return std::string(info.param.name); });

// The default start on a display whose only GL is a software rasteriser
// (Xvfb's llvmpipe: the server offers no direct rendering): the renderer
// probe finds it before anything of GL is loaded, the window is made
// without GL and the software renderer draws; nothing of GL (the GL
// dispatch, Mesa's driver, LLVM) is ever loaded into the program.
TEST(GpuStart, OnASoftwareRasteriserTheProgramLoadsNothingOfGl) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.SafeMode = false;
  run.ExtraEnv = {"ZORBE_LOG_STDERR=1", std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS};
  run.Start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(run.WaitFrames(30)) << run.Log();
  EXPECT_TRUE(run.Logged("描画バックエンド gl3 は使いません: GL of an X server without direct rendering")) << run.Log();
  EXPECT_TRUE(run.Logged("描画バックエンド gl2 は使いません: GL of an X server without direct rendering")) << run.Log();
  EXPECT_FALSE(run.Logged("Graphics Device:")) << "no GL context was made: " << run.Log();
  std::ifstream maps("/proc/" + std::to_string(run.program.pid) + "/maps");
  ASSERT_TRUE(maps.good());
  std::string line;
  while (std::getline(maps, line)) {
    for (const char* gl : {"libGLX", "libGL.so", "_dri.so", "libLLVM", "libgallium"})
      EXPECT_EQ(line.find(gl), std::string::npos) << line;
  }
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

// A GLX whose driver cannot be loaded (a wrong driver name or path) raises
// X errors inside window creation; the program catches them, says once that
// 3D is not available and plays on in software.
TEST(GpuStart, ADriverThatCannotLoadFallsBackToSoftware) {
  for (const char* broken : {"GALLIUM_DRIVER=nonexistent", "LIBGL_DRIVERS_PATH=/nonexistent"}) {
    SCOPED_TRACE(broken);
    e2e::SampleRun run;
    std::string why;
    if (!run.Available(why)) GTEST_SKIP() << why;
    run.SafeMode = false;
    // Mesa's failed driver load leaks what it read, in a library it has
    // already closed again, where no suppression can name it.
    run.ExtraEnv = {broken, "ZORBE_GL_ALLOW_SOFTWARE=1", "ZORBE_LOG_STDERR=1", "ASAN_OPTIONS=detect_leaks=0"};
    run.Start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(run.WaitFrames(30)) << run.Log();
    EXPECT_TRUE(run.Logged("3D acceleration is not available")) << run.Log();
    EXPECT_EQ(run.Quit(), 0) << run.Log();
  }
}

}  // namespace

namespace {

// The program's renderer probe (a process of its own, started with
// "--gl-renderer-probe") runs now.
bool ProbeRunning(pid_t program) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != program || state == 'Z') continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find("--gl-renderer-probe") != std::string::npos) return true;
  }
  return false;
}

// A display whose GL the start cannot judge (SDL may choose Wayland there,
// and the X server is not asked; it then goes on X11), for a program with
// GL allowed as a player has it.
void OnAnUnjudgedDisplay(e2e::SampleRun& run, std::vector<std::string> more = {}) {
  run.SafeMode = false;
  run.ExtraEnv = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY=zorbe-e2e-no-wayland", "ZORBE_LOG_STDERR=1",
                  std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS};
  run.ExtraEnv.insert(run.ExtraEnv.end(), more.begin(), more.end());
}

constexpr char kNotKnownYet[] = "描画バックエンド gl3 は使いません: この画面の GL はまだ確かめていません";
constexpr char kProbeStarted[] = "この画面の GL を別のプロセスで確かめます";
constexpr char kVerdictKept[] = "GL の確認結果を保存しました";

}  // namespace

// Where the display's GL cannot be judged and no verdict is kept, the game
// starts in software at once and shows its frames while the renderer probe
// still runs (here it never answers): nothing waits for it, and it ends
// with the program, having kept nothing.
TEST(GpuStart, TheFirstPictureDoesNotWaitForTheRendererProbe) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  OnAnUnjudgedDisplay(run, {"ZORBE_RENDERER_PROBE_HANGS=1"});
  run.Start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(run.WaitFrames(30)) << run.Log();
  ASSERT_TRUE(run.WaitFor(kProbeStarted, e2e::SampleRun::kPatience)) << run.Log();
  EXPECT_TRUE(ProbeRunning(run.program.pid)) << "the frames came while the probe had not answered";
  EXPECT_TRUE(run.Logged(kNotKnownYet)) << run.Log();
  EXPECT_FALSE(run.Logged("Graphics Device:")) << "no GL context was made: " << run.Log();
  const pid_t program = run.program.pid;
  EXPECT_EQ(run.Quit(), 0) << run.Log();
  EXPECT_FALSE(ProbeRunning(program));
  EXPECT_FALSE(std::filesystem::exists(run.Home() / "zorbe" / "gl-renderer")) << "a probe that never answered";
}

// The probe's verdict is kept for the next start, which uses it at once:
// no probe, and on this display's software rasteriser nothing of GL.
TEST(GpuStart, TheRendererProbesVerdictIsKeptForTheNextStart) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  OnAnUnjudgedDisplay(run);
  run.Start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(run.WaitFor(kVerdictKept, e2e::SampleRun::kPatience)) << run.Log();
  EXPECT_TRUE(std::filesystem::exists(run.Home() / "zorbe" / "gl-renderer"));
  EXPECT_EQ(run.RestartProgram(), 0) << run.Log();
  ASSERT_TRUE(run.WaitFrames(30)) << run.Log();
  EXPECT_TRUE(run.Logged("描画バックエンド gl3 は使いません: llvmpipe")) << run.Log();
  EXPECT_FALSE(run.Logged(kProbeStarted)) << run.Log();
  EXPECT_FALSE(ProbeRunning(run.program.pid));
  std::ifstream maps("/proc/" + std::to_string(run.program.pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    for (const char* gl : {"libGLX", "libGL.so", "_dri.so", "libLLVM", "libgallium"})
      EXPECT_EQ(line.find(gl), std::string::npos) << line;
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}
