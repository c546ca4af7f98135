// The GL 3.3 back end's paths that reach the context from another thread
// (gpu_thread_gate_cases.h), and the gate of the platform's context itself:
// off the thread that made it, nothing makes it current, swaps it, shows a
// part of it or sets its swap interval.
#include <SDL.h>

#include <string>
#include <thread>

#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/gpu_thread_gate_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuThreadGateTest, Gl3Traits);

class GlContextGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowBackend& w = platform::windowBackend();
    ASSERT_TRUE(w.start()) << w.startFailure();
    platform::WindowCreateInfo info;
    info.titleUtf8 = "context gate test";
    info.clientWidth = 64;
    info.clientHeight = 64;
    info.visible = false;
    info.openGl = true;
    ASSERT_TRUE(w.create(info));
    std::string why;
    context = platform::gpuBackend().createContext(platform::GlProfile::Core33, &why);
    ASSERT_NE(context, nullptr) << why;
  }
  void TearDown() override {
    context.reset();
    platform::windowBackend().destroy();
    platform::windowBackend().stop();
  }
  std::unique_ptr<platform::GpuContext> context;
};

TEST_F(GlContextGateTest, OffTheThreadThatMadeItTheContextIsNeitherTakenNorShown) {
  ASSERT_TRUE(context->makeCurrent());
  SDL_GLContext mine = SDL_GL_GetCurrentContext();
  ASSERT_NE(mine, nullptr);
  struct Call {
    const char* what;
    bool (*run)(platform::GpuContext&);
  };
  const Call calls[] = {
      {"make current", [](platform::GpuContext& c) { return c.makeCurrent(); }},
      {"swap", [](platform::GpuContext& c) { return c.swap(); }},
      {"present a part", [](platform::GpuContext& c) { return c.presentRegion(0, 0, 8, 8); }},
      {"set the swap interval", [](platform::GpuContext& c) { return c.setSwapInterval(0); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    bool answer = true;
    SDL_GLContext currentThere = nullptr;
    std::thread other([&] {
      answer = call.run(*context);
      currentThere = SDL_GL_GetCurrentContext();
    });
    other.join();
    EXPECT_FALSE(answer) << "refused";
    EXPECT_EQ(currentThere, nullptr) << "the other thread took the context";
    EXPECT_EQ(SDL_GL_GetCurrentContext(), mine);
  }
  // Its own thread still has it.
  EXPECT_TRUE(context->makeCurrent());
  EXPECT_TRUE(context->swap());
}

}  // namespace zorbe_test
