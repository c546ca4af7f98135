// The program's window is never seen empty: a stand-in window manager
// (map_watch.h) maps the window when the program asks and reads it at that
// very moment, with the server held so that nothing the program sends after
// its request can come first. The window must already show the game's first
// frame (more than one colour), not the plain colour of the display behind
// it: on the software renderer and on both GL back ends (Mesa's llvmpipe
// under Xvfb, allowed with ZORBE_GL_ALLOW_SOFTWARE=1). By then the program
// has loaded nothing of the network it has not used.
//
// Needs Xvfb, xwd and the X client libraries; skipped without them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/map_watch.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

// The display's colour behind every window.
constexpr uint32_t kRootColour = 0x336699;

struct FirstPictureCase {
  const char* name;
  bool safeMode;                 // -safemode: the software renderer
  std::vector<std::string> env;  // besides Mesa's suppressions
};
void PrintTo(const FirstPictureCase& c, std::ostream* os) { *os << c.name; }

// The files the process has mapped, one a line (/proc/<pid>/maps).
std::string MappedFiles(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FirstPicture : public ::testing::TestWithParam<FirstPictureCase> {};

TEST_P(FirstPicture, TheWindowIsMappedWithTheFirstFrameInIt) {
  const FirstPictureCase& c = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.ScreenSize = "1600x900x24";
  run.SafeMode = c.safeMode;
  run.ExtraEnv = c.env;
  // Under the stand-in window manager Mesa's driver, unloaded by the time
  // the leak check runs, leaves two small blocks no suppression can name
  // (an unknown module); the program's own leaks are checked by the other
  // GL start-up cases.
  if (c.safeMode)
    run.ExtraEnv.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS);
  else
    run.ExtraEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
  e2e::MapWatch manager;
  run.BeforeProgram = [&](const std::string& display) {
    ASSERT_TRUE(manager.Open(display, kRootColour)) << "the stand-in window manager on " << display;
  };
  run.Start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The program's first frame takes what it takes on a loaded machine.
  const auto until = e2e::Clock::now() + std::chrono::seconds(10 * e2e::SampleRun::kPatience);
  ASSERT_TRUE(manager.ServeUntilMapped([&] { return !run.program.Running() || e2e::Clock::now() > until; }))
      << run.Log();
  manager.Close();
  EXPECT_EQ(manager.width, 1280);
  EXPECT_EQ(manager.height, 720);
  int behind = 0;
  for (uint32_t d : manager.dots) behind += d == kRootColour;
  EXPECT_GT(manager.Colours(), 1) << "the window was mapped showing one plain colour\n" << run.Log();
  EXPECT_LT(behind, static_cast<int>(manager.dots.size()) / 2) << "the window was mapped with nothing in it";
  EXPECT_TRUE(run.WaitFrames(5)) << run.Log();
  // A game that has not gone on line has mapped neither the TLS module nor
  // what it needs (OpenSSL and Poco's network libraries, about 4.4 MB
  // resident at the start).
  const std::string maps = MappedFiles(run.program.pid);
  ASSERT_FALSE(maps.empty());
  for (const char* library : {"zorbe-tls.so", "libssl.so", "libcrypto.so", "libPocoNet"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped at the first picture";
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, FirstPicture,
    ::testing::Values(
        FirstPictureCase{"software", true, {}},
        FirstPictureCase{"gl3", false, {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1"}},
        FirstPictureCase{
            "gl2", false, {"MESA_GL_VERSION_OVERRIDE=2.1", "ZORBE_GPU_BACKEND=gl2", "ZORBE_GL_ALLOW_SOFTWARE=1"}}),
    [](const ::testing::TestParamInfo<FirstPictureCase>& info) { return std::string(info.param.name); });

}  // namespace
