// The renderer probe's process: the program named is started with the one
// argument, its first line is the renderer the real GPU back end reports
// (and whether it is a software rasteriser); the answer is read once and
// kept. /bin/echo stands in for the program, answering with its argument.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/gpu.h"

namespace {

TEST(GlRendererProbe, TheProgramsFirstLineIsTheRenderer) {
  // Not the dummy driver (it has no GL to ask about), nor X11 (whose server
  // is asked directly): the process is asked.
  const char* was = std::getenv("SDL_VIDEODRIVER");
  const std::string driver = was ? was : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string renderer;
  bool software = false;
  EXPECT_FALSE(platform::gpuBackend().probedRenderer(&renderer, &software)) << "no probe started";
  platform::startGlRendererProbe("/bin/echo", "llvmpipe (LLVM 15.0.6, 256 bits)");
  platform::startGlRendererProbe("/bin/echo", "a second start is not made");
  ASSERT_TRUE(platform::gpuBackend().probedRenderer(&renderer, &software));
  EXPECT_EQ(renderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_TRUE(software);
  renderer.clear();
  ASSERT_TRUE(platform::gpuBackend().probedRenderer(&renderer, &software));
  EXPECT_EQ(renderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
  if (was)
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
