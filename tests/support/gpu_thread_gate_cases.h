// GL is reached only from the thread that owns the context, through every
// path that reaches it: a handle (a Shader, a graph) deleted from another
// thread leaves its GL objects for the context's thread to release (none is leaked: the
// call layer's ledger is back at 0 once the library ends); a flush of the
// batch from another thread is refused, its batch kept for the next flush,
// while a loader worker's flush is carried out on the main thread; a
// present from another thread is refused before any call of it. From a
// plain thread and from a loader worker. Written once and run on each back
// end's library (GlLibraryTest; the traits' LiveObjects(), kModelFragment
// and error calls, as gpu_device_cases.h describes them):
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuThreadGateTest, Gl3Traits);
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/handle.h"
#include "lib/base/library.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/shader.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {

template <class B>
class GpuThreadGateTest : public GlLibraryTest<B> {
 protected:
  enum class Caller { PlainThread, LoaderWorker };
  static const char* NameOf(Caller c) { return c == Caller::PlainThread ? "a plain thread" : "a loader worker"; }

  // Runs `call` on a thread of that kind and returns its answer. The main
  // thread serves the worker's requests to it meanwhile, so a call handed
  // to the main thread is carried out there; `handedOver` (when given)
  // says whether one was asked for before the call returned.
  int RunOn(Caller caller, const std::function<int()>& call, bool* handedOver = nullptr) {
    if (handedOver) *handedOver = false;
    if (caller == Caller::PlainThread) {
      int answer = 2;
      std::thread other([&] { answer = call(); });
      other.join();
      return answer;
    }
    struct Work {
      const std::function<int()>* call;
      std::atomic<int> result{2};  // 2 until the call returned
    } work{&call};
    Work* param = &work;
    DaDor::ASyncLoadJob* job = DaDor::ASyncLoad_AllocJob(sizeof param);
    if (!job) return 3;
    job->process = [](DaDor::ASyncLoadJob* j) {
      Work* w = nullptr;
      std::memcpy(&w, j->param(), sizeof w);
      w->result.store((*w->call)());
      return 0;
    };
    std::memcpy(job->param(), &param, sizeof param);
    if (DaDor::ASyncLoad_AddJob(job) != 0) return 3;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (work.result.load() == 2 && std::chrono::steady_clock::now() < until) {
      if (DaDor::ASyncLoad_GetMainThreadRequestCount() > 0) {
        if (handedOver) *handedOver = true;
        DaDor::ASyncLoad_ProcessMainThreadRequests();
      }
      std::this_thread::yield();
    }
    return work.result.load();
  }
  static int MakeShader() {
    const std::string code = B::kModelFragment;
    return DaDor::Shader_CreateFromMemory(0, code.data(), static_cast<int>(code.size()), 0, 0, 0);
  }
};

TYPED_TEST_SUITE_P(GpuThreadGateTest);

// A handle deleted off the context's thread (a Shader, a graph, a
// drawable graph) goes at once; its GL objects wait for the context's
// thread, which releases them at its next flush. Nothing is left behind
// once the library ends (the ledger counted the leaked objects until then).
TYPED_TEST_P(GpuThreadGateTest, AHandleDeletedOffTheContextsThreadLeavesNoGlObjectBehind) {
  using namespace DaDor;
  this->Start(64, 64);
  using Caller = typename TestFixture::Caller;
  struct Kind {
    const char* what;
    int (*make)();
  };
  const Kind kinds[] = {
      {"a shader", [] { return TestFixture::MakeShader(); }},
      {"a graph", [] { return GraphHandle_CreateBlank(32, 32); }},
      {"a drawable graph", [] { return GraphHandle_CreateRenderTarget(32, 32, 0); }},
  };
  for (const Kind& kind : kinds) {
    // What the same deletion on the context's thread leaves (a device may
    // keep objects it shares between graphs).
    const int made = kind.make();
    ASSERT_GE(made, 0);
    ASSERT_EQ(Handle_Delete(made), 0);
    ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
    const int left = TypeParam::LiveObjects();
    for (const Caller caller : {Caller::PlainThread, Caller::LoaderWorker}) {
      SCOPED_TRACE(std::string(kind.what) + " deleted on " + TestFixture::NameOf(caller));
      const int handle = kind.make();
      ASSERT_GE(handle, 0);
      ASSERT_GT(TypeParam::LiveObjects(), left) << "it has its GL objects";
      EXPECT_EQ(this->RunOn(caller, [handle] { return Handle_Delete(handle); }), 0);
      EXPECT_EQ(Handle_GetEntry(handle), nullptr) << "the handle goes at once";
      // The context's thread's next flush releases what waited for it.
      EXPECT_EQ(GraphicsDevice_FlushBatch(0), 0);
      EXPECT_EQ(TypeParam::LiveObjects(), left) << "its GL objects are still there";
    }
  }
  // And those deleted off the thread that no flush follows go with the
  // device.
  for (const Kind& kind : kinds) {
    const int handle = kind.make();
    ASSERT_GE(handle, 0);
    EXPECT_EQ(this->RunOn(Caller::PlainThread, [handle] { return Handle_Delete(handle); }), 0);
  }
  Library_Shutdown();
  EXPECT_EQ(TypeParam::LiveObjects(), 0) << "GL objects leaked past the library's end";
  TypeParam::ResetErrors();
}

// A flush from a plain thread is refused, and what was queued is drawn by
// the next flush on the context's thread. A loader worker's flush (said so
// or not) is carried out on the main thread while the worker waits; the
// queued box shows.
TYPED_TEST_P(GpuThreadGateTest, AFlushOffTheContextsThreadIsRefusedOrHandedOverAndItsBatchIsKept) {
  using namespace DaDor;
  this->Start(64, 64);
  using Caller = typename TestFixture::Caller;
  struct Case {
    Caller caller;
    int onWorker;
    int answer;
    bool handedOver;
  };
  const Case cases[] = {
      {Caller::PlainThread, 0, -1, false},
      {Caller::LoaderWorker, 1, 0, true},
      {Caller::LoaderWorker, 0, 0, true},
  };
  uint32_t colour = 0x204080;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TestFixture::NameOf(c.caller)) + (c.onWorker ? ", said so" : ""));
    colour += 0x102030;
    Screen_SetClearColor(0, 0, 0);
    ASSERT_EQ(Screen_Clear(), 0);
    ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
    ASSERT_EQ(Draw2D_BoxFilled(8, 8, 24, 24, colour), 0);
    bool handedOver = false;
    const int onWorker = c.onWorker;
    EXPECT_EQ(this->RunOn(
                  c.caller, [onWorker] { return GraphicsDevice_FlushBatch(onWorker); }, &handedOver),
              c.answer);
    EXPECT_EQ(handedOver, c.handedOver);
    // The box was queued once; whichever flush sent it, it shows.
    const std::vector<uint32_t> dots = ReadDots(-1, 32, 32);
    ASSERT_EQ(dots.size(), 32u * 32u);
    EXPECT_EQ(dots[16 * 32 + 16], colour) << "the queued box was lost";
    EXPECT_EQ(dots[2 * 32 + 2], 0u);
  }
  TypeParam::ResetErrors();
}

// A present from a plain thread is refused before any call of the frame
// reaches the call layer (none is refused there, none swaps): the queued
// box waits for the context's thread, whose present then shows it.
TYPED_TEST_P(GpuThreadGateTest, APresentOffTheContextsThreadIsRefusedBeforeAnyOfItsCalls) {
  using namespace DaDor;
  this->Start(64, 64);
  using Caller = typename TestFixture::Caller;
  Screen_SetClearColor(0, 0, 0);
  ASSERT_EQ(Screen_Clear(), 0);
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  ASSERT_EQ(Draw2D_BoxFilled(8, 8, 24, 24, 0x3366CC), 0);
  TypeParam::ResetErrors();
  FramePresent present{};
  present.placement = {64, 64, 1, 1.0, 1.0, 0, 0, 0, {}};
  EXPECT_EQ(this->RunOn(Caller::PlainThread, [&present] { return GraphicsDevice_PresentFrame(present); }), -1);
  EXPECT_EQ(TypeParam::ErrorCount(), 0) << "a call of the frame reached the call layer: " << TypeParam::LastError();
  const std::vector<uint32_t> dots = ReadDots(-1, 32, 32);
  ASSERT_EQ(dots.size(), 32u * 32u);
  EXPECT_EQ(dots[16 * 32 + 16], 0x3366CCu) << "the queued box was lost";
  EXPECT_EQ(GraphicsDevice_PresentFrame(present), 0) << "the context's own thread presents";
  TypeParam::ResetErrors();
}

REGISTER_TYPED_TEST_SUITE_P(GpuThreadGateTest, AHandleDeletedOffTheContextsThreadLeavesNoGlObjectBehind,
                            AFlushOffTheContextsThreadIsRefusedOrHandedOverAndItsBatchIsKept,
                            APresentOffTheContextsThreadIsRefusedBeforeAnyOfItsCalls);

}  // namespace zorbe_test
