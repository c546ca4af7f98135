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
#include <cstdint>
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
#include "lib/graphics/vertex_buffer.h"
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
  // A vertex or index buffer of 16 elements of 4 bytes (a vertex buffer)
  // or 2 (an index buffer), given its contents: it has its device copy.
  static int MakeBuffer(int type) {
    const int size = type == DaDor::kHandleTypeVertexBuffer ? 4 : 2;
    const int handle = DaDor::GraphBuffer_Create(type, 0, size, 16);
    if (handle < 0) return -1;
    std::vector<uint8_t> data(static_cast<size_t>(size) * 16, 0x5A);
    const int set = type == DaDor::kHandleTypeVertexBuffer ? DaDor::VertexBuffer_SetData(0, data.data(), 16, handle)
                                                           : DaDor::IndexBuffer_SetData(0, data.data(), 16, handle);
    return set == 0 ? handle : -1;
  }
};

TYPED_TEST_SUITE_P(GpuThreadGateTest);

// A handle deleted off the context's thread (a Shader, a graph, a
// drawable graph, a vertex or index buffer) goes at once; its GL objects
// wait for the context's thread (a loader worker's deletion is carried out
// there at once), which releases them at its next call. Nothing is left
// behind once the library ends (the ledger counted the leaked objects
// until then).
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
      {"a vertex buffer", [] { return TestFixture::MakeBuffer(kHandleTypeVertexBuffer); }},
      {"an index buffer", [] { return TestFixture::MakeBuffer(kHandleTypeIndexBuffer); }},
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

// A present from a plain thread is refused at the table, before any call
// of the frame reaches the call layer (the one refusal is the present's
// own; none swaps): the queued box waits for the context's thread, whose
// present then shows it.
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
  EXPECT_EQ(TypeParam::ErrorCount(), 1) << "a call of the frame reached the call layer: " << TypeParam::LastError();
  EXPECT_EQ(TypeParam::LastError(), "thread GraphicsDevice_PresentFrame");
  const std::vector<uint32_t> dots = ReadDots(-1, 32, 32);
  ASSERT_EQ(dots.size(), 32u * 32u);
  EXPECT_EQ(dots[16 * 32 + 16], 0x3366CCu) << "the queued box was lost";
  EXPECT_EQ(GraphicsDevice_PresentFrame(present), 0) << "the context's own thread presents";
  TypeParam::ResetErrors();
}

// The draw target deleted from another thread: the front end takes the
// screen at once, and the device follows on its own thread. A loader
// worker's calls are handed to the main thread whole; a plain thread's are
// refused, and the graph's release, carried out on the context's thread
// before the next call there, moves the device to the screen as the front
// end left it (the whole screen the draw area, no alpha channel). So the
// draws on the screen after it show wherever they fall (beyond the graph's
// area too), blended as on the screen, with no GL error; nothing is left
// behind once the library ends.
TYPED_TEST_P(GpuThreadGateTest, TheDrawTargetDeletedOffTheContextsThreadGivesTheScreenBack) {
  using namespace DaDor;
  this->Start(64, 64);
  using Caller = typename TestFixture::Caller;
  // A half-transparent box blended over the screen, as drawn there before
  // anything happened.
  auto drawHalfBox = [](int x) {
    DrawState_SetBlendMode(DrawBlend::Alpha, 128);
    Draw2D_BoxFilled(x, 50, x + 4, 54, 0xFF4020);
    DrawState_SetBlendMode(DrawBlend::None, 255);
  };
  Screen_SetClearColor(0, 0, 0);
  ASSERT_EQ(Screen_Clear(), 0);
  drawHalfBox(0);
  // Its alpha too: a screen blends the alpha as it blends the colour.
  const uint32_t half = MappedDots(-1, {0, 0, 64, 64})[52 * 64 + 2];
  ASSERT_NE(half & 0xFFFFFFu, 0u);
  for (const Caller caller : {Caller::PlainThread, Caller::LoaderWorker})
    for (const int alpha : {0, 1}) {
      SCOPED_TRACE(std::string(TestFixture::NameOf(caller)) + (alpha ? ", a target with alpha" : ""));
      const int target = GraphHandle_CreateRenderTarget(32, 32, alpha);
      ASSERT_GE(target, 0);
      ASSERT_EQ(DrawState_SetTarget(target), 0);
      ASSERT_EQ(Draw2D_BoxFilled(0, 0, 32, 32, 0x112233), 0);
      EXPECT_EQ(this->RunOn(caller, [target] { return Handle_Delete(target); }), 0);
      // The plain thread's calls were refused (each logged); from here on
      // nothing may fail.
      TypeParam::ResetErrors();
      ASSERT_EQ(Screen_Clear(), 0);
      ASSERT_EQ(Draw2D_BoxFilled(40, 8, 60, 28, 0x3366CC), 0);
      ASSERT_EQ(Draw2D_BoxFilled(2, 2, 10, 10, 0x3366CC), 0);
      drawHalfBox(20);
      const std::vector<uint32_t> dots = MappedDots(-1, {0, 0, 64, 64});
      ASSERT_EQ(dots.size(), 64u * 64u);
      EXPECT_EQ(dots[5 * 64 + 5] & 0xFFFFFFu, 0x3366CCu) << "a box on the screen was lost";
      EXPECT_EQ(dots[18 * 64 + 50] & 0xFFFFFFu, 0x3366CCu) << "a box beyond the graph's area was lost";
      EXPECT_EQ(dots[52 * 64 + 22], half) << "the screen blends as a target with alpha";
      EXPECT_EQ(TypeParam::ErrorCount(), 0) << TypeParam::LastError();
    }
  Library_Shutdown();
  EXPECT_EQ(TypeParam::LiveObjects(), 0) << "GL objects leaked past the library's end";
}

// A call that changes an object, made on another thread, is carried out
// on the context's thread (a loader worker's, said so or not) or refused
// (a plain thread's: -1 with its line, nothing changed); never answered as
// done while GL keeps what it had. The contents of a vertex and an index
// buffer as GL holds them and as the main-memory copy a reset uploads
// holds them, a drawable graph's fill as its dots, a shader's creation as
// the handle and GL objects it leaves.
TYPED_TEST_P(GpuThreadGateTest, AChangeOffTheContextsThreadIsCarriedOutThereOrRefused) {
  using namespace DaDor;
  this->Start(64, 64);
  using Caller = typename TestFixture::Caller;
  struct Case {
    Caller caller;
    int onWorker;
    bool done;
  };
  const Case cases[] = {
      {Caller::PlainThread, 0, false},
      {Caller::LoaderWorker, 1, true},
      {Caller::LoaderWorker, 0, true},
  };
  uint8_t fillByte = 0x10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TestFixture::NameOf(c.caller)) + (c.onWorker ? ", said so" : ""));
    const int onWorker = c.onWorker;
    for (const int type : {kHandleTypeVertexBuffer, kHandleTypeIndexBuffer}) {
      SCOPED_TRACE(type == kHandleTypeVertexBuffer ? "a vertex buffer" : "an index buffer");
      const int handle = TestFixture::MakeBuffer(type);
      ASSERT_GE(handle, 0);
      const GraphBufferRecord* record = GraphBuffer_GetRecord(type, handle);
      ASSERT_NE(record->deviceBuffer, nullptr);
      const int bytes = record->elementSize * record->elementCount;
      fillByte = static_cast<uint8_t>(fillByte + 0x11);
      const std::vector<uint8_t> data(static_cast<size_t>(bytes), fillByte);
      const int answer = this->RunOn(c.caller, [&] {
        return type == kHandleTypeVertexBuffer ? VertexBuffer_SetData(0, data.data(), 16, handle)
                                               : IndexBuffer_SetData(0, data.data(), 16, handle);
      });
      const uint8_t expected = c.done ? fillByte : 0x5A;
      EXPECT_EQ(answer, c.done ? 0 : -1);
      const auto name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(record->deviceBuffer));
      EXPECT_EQ(ReadGlBuffer(name, bytes), std::vector<uint8_t>(static_cast<size_t>(bytes), expected))
          << "what GL holds";
      EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(record->data),
                                     static_cast<const uint8_t*>(record->data) + bytes),
                std::vector<uint8_t>(static_cast<size_t>(bytes), expected))
          << "what a reset uploads";
      if (!c.done) {
        EXPECT_EQ(TypeParam::LastError(), type == kHandleTypeVertexBuffer ? "thread GraphicsDevice_SetVertexBufferData"
                                                                          : "thread GraphicsDevice_SetIndexBufferData");
      }
      TypeParam::ResetErrors();
      EXPECT_EQ(Handle_Delete(handle), 0);
    }
    {
      SCOPED_TRACE("a drawable graph filled");
      const int graph = GraphHandle_CreateRenderTarget(16, 16, 0);
      ASSERT_GE(graph, 0);
      ASSERT_EQ(GraphHandle_Fill(graph, 0, 0, 0, 255, 0), 0);
      EXPECT_EQ(this->RunOn(c.caller, [&] { return GraphHandle_Fill(graph, 255, 64, 0, 255, onWorker); }),
                c.done ? 0 : -1);
      const std::vector<uint32_t> dots = ReadDots(graph, 16, 16);
      EXPECT_EQ(dots, std::vector<uint32_t>(16 * 16, c.done ? 0xFF4000u : 0u));
      if (!c.done) {
        EXPECT_EQ(TypeParam::LastError(), "thread GraphicsDevice_FillGraph");
      }
      TypeParam::ResetErrors();
      EXPECT_EQ(Handle_Delete(graph), 0);
    }
    {
      SCOPED_TRACE("a shader made");
      const int objects = TypeParam::LiveObjects();
      const std::string code = TypeParam::kModelFragment;
      const int shader = this->RunOn(c.caller, [&] {
        return Shader_CreateFromMemory(0, code.data(), static_cast<int>(code.size()), 0, 0, onWorker);
      });
      if (c.done) {
        ASSERT_GE(shader, 0);
        EXPECT_NE(ShaderHandle_GetRecord(shader, 0), nullptr);
        EXPECT_GT(TypeParam::LiveObjects(), objects) << "its GL objects";
        EXPECT_EQ(Handle_Delete(shader), 0);
      } else {
        EXPECT_EQ(shader, -1);
        EXPECT_EQ(TypeParam::LastError(), "thread GraphicsDevice_CreateShader");
      }
      EXPECT_EQ(GraphicsDevice_FlushBatch(0), 0);
      EXPECT_EQ(TypeParam::LiveObjects(), objects);
      TypeParam::ResetErrors();
    }
  }
}

REGISTER_TYPED_TEST_SUITE_P(GpuThreadGateTest, AHandleDeletedOffTheContextsThreadLeavesNoGlObjectBehind,
                            AFlushOffTheContextsThreadIsRefusedOrHandedOverAndItsBatchIsKept,
                            APresentOffTheContextsThreadIsRefusedBeforeAnyOfItsCalls,
                            TheDrawTargetDeletedOffTheContextsThreadGivesTheScreenBack,
                            AChangeOffTheContextsThreadIsCarriedOutThereOrRefused);

}  // namespace zorbe_test
