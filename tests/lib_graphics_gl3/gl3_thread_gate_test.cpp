// The GL 3.3 back end's paths that reach the context from another thread
// (gpu_thread_gate_cases.h, and a ShaderConstantBuffer handle's uniform
// buffer, which only this device has), and the gate of the platform's
// context itself: off the thread that made it, nothing makes it current,
// swaps it, shows a part of it or sets its swap interval.
#include <SDL.h>

#include <string>

#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/gl_context_elsewhere.h"
#include "tests/support/gpu_thread_gate_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuThreadGateTest, Gl3Traits);

class Gl3ConstantBufferThreadTest : public GpuThreadGateTest<Gl3Traits> {};

// A ShaderConstantBuffer handle's uniform buffer is made on the context's
// thread (a loader worker's creation handed over there, a plain thread's
// refused with its line) and, deleted from another thread while a fragment
// binding holds it, let go there: GL's binding and the state cache's are
// both 0 and the buffer is gone once the context's thread made its next
// call (the ledger back where it was), and nothing is left past the
// library's end.
TEST_F(Gl3ConstantBufferThreadTest, AConstantBufferIsMadeAndLetGoOnTheContextsThread) {
  using namespace DaDor;
  Start(64, 64);
  Gl3StateCache& state = Gl3Backend_StateCache();
  constexpr int kSlot = 4;
  const int buffers = Gl3Api_Count(Gl3Kind::Buffer);
  struct Case {
    Caller maker, deleter;
    int onWorker;
  };
  const Case cases[] = {
      {Caller::LoaderWorker, Caller::PlainThread, 1},
      {Caller::LoaderWorker, Caller::LoaderWorker, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("made on ") + NameOf(c.maker) + ", deleted on " + NameOf(c.deleter));
    const int handle = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1);
    ASSERT_GE(handle, 0);
    auto* record = Handle_GetEntryAs<ShaderConstBufferRecord>(handle);
    EXPECT_EQ(RunOn(Caller::PlainThread, [record] { return Gl3Backend_CreateShaderConstBuffer(record, 16); }), -1);
    EXPECT_EQ(Gl3Backend_ShaderConstBuffer(record), nullptr);
    EXPECT_EQ(Gl3Api_LastError(), "thread CreateShaderConstBuffer");
    Gl3Api_ResetErrors();
    const int onWorker = c.onWorker;
    ASSERT_EQ(RunOn(c.maker, [&] { return Gl3Backend_CreateShaderConstBuffer(record, 16, onWorker); }), 0);
    Gl3UniformBuffer* made = Gl3Backend_ShaderConstBuffer(record);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers + 1);
    ASSERT_EQ(state.SetFragmentUniformRecords(kSlot, 1, &made), 0);
    ASSERT_EQ(state.ApplyPending(), 0);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, kGl3FragmentBindingBase + kSlot, &bound);
    ASSERT_EQ(static_cast<GLuint>(bound), made->buffer);

    EXPECT_EQ(RunOn(c.deleter, [handle] { return Handle_Delete(handle); }), 0);
    EXPECT_EQ(Handle_GetEntry(handle), nullptr) << "the handle goes at once";
    EXPECT_EQ(GraphicsDevice_FlushBatch(0), 0);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, kGl3FragmentBindingBase + kSlot, &bound);
    EXPECT_EQ(bound, 0) << "GL's binding still holds the buffer";
    EXPECT_EQ(state.FragmentUniformBuffer(kSlot), 0u);
    EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers) << "the buffer leaked";
  }
  // One deleted on a plain thread that no call of the context's thread
  // follows goes with the device.
  const int handle = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Gl3Backend_CreateShaderConstBuffer(Handle_GetEntryAs<ShaderConstBufferRecord>(handle), 16), 0);
  EXPECT_EQ(RunOn(Caller::PlainThread, [handle] { return Handle_Delete(handle); }), 0);
  Library_Shutdown();
  EXPECT_EQ(Gl3Api_TotalCount(), 0) << "GL objects leaked past the library's end";
  Gl3Api_ResetErrors();
}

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

// Another thread asks the context for what the driver would give it
// there: to be made current while no thread holds it, and, while that
// thread holds it (taken through SDL, as the driver lets any thread), a
// swap and a swap interval (which Mesa's EGL sets on any surface). The
// context refuses each, and nothing happens: the thread holds no context
// through it, the interval stays. The same interval asked of SDL on that
// thread is taken, so the refusals are the context's own; its thread takes
// the context back and swaps. (A part shown: the X11 case,
// gl_window_part_present_test.cpp.)
TEST_F(GlContextGateTest, OffTheThreadThatMadeItTheContextRefusesWhatTheDriverWouldTake) {
  ASSERT_TRUE(context->makeCurrent());
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext mine = SDL_GL_GetCurrentContext();
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(SDL_GL_SetSwapInterval(1), 0) << SDL_GetError();
  bool swapped = true, intervalSet = true, intervalTaken = false;
  int intervalAfter = -1;
  const ContextAskedElsewhere asked = AskContextElsewhere(*context, window, mine, [&] {
    swapped = context->swap();
    intervalSet = context->setSwapInterval(0);
    intervalAfter = SDL_GL_GetSwapInterval();
    intervalTaken = SDL_GL_SetSwapInterval(0) == 0 && SDL_GL_GetSwapInterval() == 0;
  });
  ASSERT_TRUE(asked.taken) << "the driver gave the context to the other thread";
  EXPECT_FALSE(asked.madeCurrent);
  EXPECT_FALSE(asked.currentThere) << "the other thread took the context through it";
  EXPECT_FALSE(swapped);
  EXPECT_FALSE(intervalSet);
  EXPECT_EQ(intervalAfter, 1) << "the swap interval was set from the other thread";
  EXPECT_TRUE(intervalTaken) << "SDL and the driver set it on that thread";
  // Its own thread still has it.
  EXPECT_TRUE(context->makeCurrent());
  EXPECT_EQ(SDL_GL_GetCurrentContext(), mine);
  EXPECT_TRUE(context->swap());
}

}  // namespace zorbe_test
