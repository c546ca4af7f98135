// The renderer probe and its verdict kept for the machine. Where the display
// cannot be judged at once (here: SDL's offscreen driver), the start uses
// the verdict kept for the same driver identity, and otherwise knows
// nothing and waits for nothing: the probe's process runs in the background
// when asked, and its first line becomes the verdict for the next start.
// /bin/echo stands in for the program, answering with its argument;
// /bin/false for one that can make no context; /bin/sleep for one that
// hangs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu.h"
#include "platform/sdl/gl_renderer_verdict.h"
#include "platform/sdl/x11_server_facts.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GlRendererProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ok());
    platform::resetGlRendererProbe();
  }
  void TearDown() override {
    platform::setX11ServerQuestion(nullptr);
    platform::resetGlRendererProbe();
  }

  // A new start of the probe with `program` answering `argument`.
  void Start(const std::string& program, const std::string& argument) {
    platform::resetGlRendererProbe();
    platform::startGlRendererProbe(program, argument, verdict);
  }
  // What the start knows: the renderer, or "" when nothing.
  std::string Known(bool* software = nullptr) {
    std::string renderer;
    bool soft = false;
    if (!platform::gpuBackend().probedRenderer(&renderer, &soft)) return "";
    if (software) *software = soft;
    return renderer;
  }
  // Runs the background probe and waits (generously) for its verdict, which
  // is then written as the program's graphics layer writes it.
  bool ProbeAndKeep() {
    platform::startGlRendererProbeInBackground();
    std::string file, text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!platform::takeGlRendererVerdict(&file, &text)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(file, verdict);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return true;
  }

  zorbe_test::TempDir home{"zorbe_gl_probe"};
  // Not the dummy driver (no GL to ask about), nor X11 (whose server is
  // asked directly).
  zorbe_test::ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};
  const std::string verdict = home.path() + "/gl-renderer";
};

TEST_F(GlRendererProbeTest, TheVerdictIsFoundInTheBackgroundAndKeptForTheNextStart) {
  Start("/bin/echo", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  EXPECT_EQ(Known(), "") << "nothing is known before the probe ran";
  EXPECT_TRUE(platform::gpuBackend().rendererUnknown());
  ASSERT_TRUE(ProbeAndKeep());
  EXPECT_NE(ReadAll(verdict).find("renderer Mesa Intel(R) UHD Graphics 620 (KBL GT2)\n"), std::string::npos);

  // The next start knows it from the file: no process (one that cannot be
  // started would leave nothing known).
  Start("/nonexistent/program", "unused");
  bool software = true;
  EXPECT_EQ(Known(&software), "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  EXPECT_FALSE(software);
  EXPECT_FALSE(platform::gpuBackend().rendererUnknown());
  platform::startGlRendererProbeInBackground();  // nothing to do
  std::string file, text;
  EXPECT_FALSE(platform::takeGlRendererVerdict(&file, &text));
}

TEST_F(GlRendererProbeTest, AVerdictIsMadeAgainWhenTheDriverIdentityChanges) {
  Start("/bin/echo", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  ASSERT_TRUE(ProbeAndKeep());
  Start("/nonexistent/program", "unused");
  ASSERT_FALSE(platform::gpuBackend().rendererUnknown());
  // Another driver chosen: the verdict is not for it.
  {
    zorbe_test::ScopedEnv other("MESA_LOADER_DRIVER_OVERRIDE", "zink");
    Start("/bin/echo", "zink Vulkan 1.3 (llvmpipe (LLVM 15.0.6, 256 bits))");
    EXPECT_TRUE(platform::gpuBackend().rendererUnknown());
    EXPECT_EQ(Known(), "");
    ASSERT_TRUE(ProbeAndKeep());
    Start("/nonexistent/program", "unused");
    bool software = false;
    EXPECT_EQ(Known(&software), "zink Vulkan 1.3 (llvmpipe (LLVM 15.0.6, 256 bits))");
    EXPECT_TRUE(software);
  }
  // Back to the first: the file now holds the other identity's verdict.
  Start("/nonexistent/program", "unused");
  EXPECT_TRUE(platform::gpuBackend().rendererUnknown());
}

// The X server's answer the probe tests give in place of a display's.
platform::X11ServerFacts g_probeTestServer;
platform::X11ServerFacts ProbeTestServerAnswer() { return g_probeTestServer; }

// The GL libraries and Mesa's drivers decide the renderer: a verdict is
// not used once one of them appears, changes or goes (here in a library
// folder of the test's own, named in LD_LIBRARY_PATH).
TEST_F(GlRendererProbeTest, AVerdictIsMadeAgainWhenTheGlLibraryFilesChange) {
  const std::string libraries = home.path() + "/lib";
  ASSERT_EQ(mkdir(libraries.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((libraries + "/dri").c_str(), 0700), 0);
  zorbe_test::ScopedEnv path("LD_LIBRARY_PATH", libraries.c_str());
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(libraries + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  };
  write("libEGL.so.1", "EGL");
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"a GL library comes", [&] { write("libGL.so.1", "GL of one version"); }},
      {"a GL library is replaced", [&] { write("libGL.so.1", "GL of another version, longer"); }},
      {"a Mesa driver comes", [&] { write("dri/swrast_dri.so", "driver"); }},
      {"a GL library goes", [&] { ASSERT_EQ(unlink((libraries + "/libEGL.so.1").c_str()), 0); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Start("/bin/echo", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    if (!Known().empty() || !platform::gpuBackend().rendererUnknown()) {
      ADD_FAILURE() << "the last change's verdict was taken for this one";
      continue;
    }
    ASSERT_TRUE(ProbeAndKeep());
    Start("/nonexistent/program", "unused");
    ASSERT_EQ(Known(), "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    change.make();
    Start("/nonexistent/program", "unused");
    EXPECT_TRUE(platform::gpuBackend().rendererUnknown()) << "a verdict of other GL libraries was used";
    EXPECT_EQ(Known(), "");
  }
}

// The X server the display has decides too: a verdict made on one server
// is not used on another (another release, or one that lost or gained
// direct rendering); a server without direct rendering is known at once,
// with no probe.
TEST_F(GlRendererProbeTest, AVerdictIsMadeAgainForAnotherXServer) {
  platform::setX11ServerQuestion(&ProbeTestServerAnswer);
  g_probeTestServer = {1, "The X.Org Foundation 12101007 DRI3 DRI2 GLX", false};
  Start("/bin/echo", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)");
  ASSERT_TRUE(platform::gpuBackend().rendererUnknown());
  ASSERT_TRUE(ProbeAndKeep());
  Start("/nonexistent/program", "unused");
  EXPECT_NE(Known(), "");
  const struct {
    const char* what;
    platform::X11ServerFacts facts;
  } others[] = {
      {"another release", {1, "The X.Org Foundation 12101008 DRI3 DRI2 GLX", false}},
      {"another vendor", {1, "Xwayland 12101007 DRI3 GLX", false}},
      {"one extension fewer", {1, "The X.Org Foundation 12101007 DRI3 GLX", false}},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.what);
    g_probeTestServer = other.facts;
    Start("/nonexistent/program", "unused");
    EXPECT_TRUE(platform::gpuBackend().rendererUnknown());
    EXPECT_EQ(Known(), "");
  }
  g_probeTestServer = {0, "The X.Org Foundation 12101007 GLX", false};
  Start("/nonexistent/program", "unused");
  bool software = false;
  EXPECT_NE(Known(&software), "");
  EXPECT_TRUE(software);
  EXPECT_FALSE(platform::gpuBackend().rendererUnknown()) << "no probe where the server says it all";
  platform::setX11ServerQuestion(nullptr);
}

// A verdict file that is not exactly what the probe writes is no verdict:
// the start knows nothing (and so draws in software), and the next probe
// writes a good one over it.
TEST_F(GlRendererProbeTest, ADamagedOrForeignVerdictFileIsIgnored) {
  Start("/bin/echo", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  ASSERT_TRUE(ProbeAndKeep());
  const std::string good = ReadAll(verdict);
  ASSERT_FALSE(good.empty());
  const size_t renderer = good.find("renderer ");
  struct Row {
    const char* what;
    std::string text;
  };
  std::string control = good;
  control.insert(renderer + 9, "\x1b[2J");
  const Row rows[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 5)},
      {"no last line end", good.substr(0, good.size() - 1)},
      {"another version", "zorbe GL renderer verdict 2" + good.substr(good.find('\n'))},
      {"another identity", good.substr(0, good.find("identity ") + 9) + "0123456789abcdef" +
                               good.substr(good.find('\n', good.find("identity ")))},
      {"a line more", good + "renderer NVIDIA GeForce RTX 4090\n"},
      {"an empty renderer", good.substr(0, renderer) + "renderer \n"},
      {"control characters", control},
      {"a nul", good.substr(0, renderer + 9) + std::string(1, '\0') + good.substr(renderer + 9)},
      {"too long", good + std::string(2000, 'x')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(verdict, std::ios::binary | std::ios::trunc) << row.text;
    Start("/nonexistent/program", "unused");
    EXPECT_TRUE(platform::gpuBackend().rendererUnknown());
    EXPECT_EQ(Known(), "");
    // A verdict for another driver is only old; anything else is said.
    if (std::string(row.what) == "another identity")
      EXPECT_EQ(platform::glRendererVerdictIgnored(), "");
    else
      EXPECT_EQ(platform::glRendererVerdictIgnored(), "it is damaged");
  }
  // Not a file: a folder, a FIFO (never waited on).
  std::remove(verdict.c_str());
  ASSERT_EQ(mkfifo(verdict.c_str(), 0600), 0);
  Start("/nonexistent/program", "unused");
  EXPECT_TRUE(platform::gpuBackend().rendererUnknown());
  EXPECT_EQ(platform::glRendererVerdictIgnored(), "it cannot be read as a file");
  std::remove(verdict.c_str());
  ASSERT_EQ(mkdir(verdict.c_str(), 0700), 0);
  Start("/nonexistent/program", "unused");
  EXPECT_TRUE(platform::gpuBackend().rendererUnknown());
  rmdir(verdict.c_str());
  // The good text, written again, is a verdict again.
  std::ofstream(verdict, std::ios::binary | std::ios::trunc) << good;
  Start("/nonexistent/program", "unused");
  EXPECT_FALSE(platform::gpuBackend().rendererUnknown());
  EXPECT_EQ(platform::glRendererVerdictIgnored(), "");
  // No file at all is nothing to say either.
  std::remove(verdict.c_str());
  Start("/nonexistent/program", "unused");
  EXPECT_EQ(platform::glRendererVerdictIgnored(), "");
}

// A probe that makes no context (it ends with status 1 and no line) is a
// verdict too: no GL here, so later starts draw in software at once. One
// that hangs is ended when the program ends, and no verdict is made.
TEST_F(GlRendererProbeTest, NoContextIsAVerdictAndAHangingProbeIsNone) {
  Start("/bin/false", "unused");
  ASSERT_TRUE(ProbeAndKeep());
  Start("/nonexistent/program", "unused");
  bool software = false;
  EXPECT_NE(Known(&software), "");
  EXPECT_TRUE(software);

  std::remove(verdict.c_str());
  Start("/bin/sleep", "1000");
  platform::startGlRendererProbeInBackground();
  const auto before = std::chrono::steady_clock::now();
  platform::endGlRendererProbe();  // kills it
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(100));
  std::string file, text;
  EXPECT_FALSE(platform::takeGlRendererVerdict(&file, &text));
  struct stat st {};
  EXPECT_NE(stat(verdict.c_str(), &st), 0) << "nothing written";
}

TEST(GlRendererVerdict, OnlyPrintableRenderersOfALineAreKept) {
  const std::string id = "0123456789abcdef";
  std::string renderer;
  EXPECT_TRUE(platform::readRendererVerdict(platform::rendererVerdictText(id, "AMD Radeon RX 6600"), id, &renderer));
  EXPECT_EQ(renderer, "AMD Radeon RX 6600");
  EXPECT_TRUE(platform::readRendererVerdict(platform::rendererVerdictText(id, ""), id, &renderer));
  EXPECT_EQ(renderer, "") << "no GL context";
  EXPECT_EQ(platform::rendererVerdictText(id, "a\nb"), "");
  EXPECT_EQ(platform::rendererVerdictText(id, std::string(platform::kVerdictRendererMost + 1, 'x')), "");
  EXPECT_NE(platform::rendererVerdictText(id, std::string(platform::kVerdictRendererMost, 'x')), "");
  // The identity is the same for the same machine and settings, and
  // changes with a driver choice.
  const std::string a = platform::glDriverIdentity("The X.Org Foundation 12101007 DRI3 GLX");
  EXPECT_EQ(a, platform::glDriverIdentity("The X.Org Foundation 12101007 DRI3 GLX"));
  EXPECT_NE(a, platform::glDriverIdentity("The X.Org Foundation 12101008 DRI3 GLX"));
  zorbe_test::ScopedEnv prime("DRI_PRIME", "1");
  EXPECT_NE(a, platform::glDriverIdentity("The X.Org Foundation 12101007 DRI3 GLX"));
}

}  // namespace
