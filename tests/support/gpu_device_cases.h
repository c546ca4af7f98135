// What every GL back end's device does alike, written once and run on each
// (GlDeviceTest of gl_backend_fixture.h; the traits add LiveObjects(), the
// GL objects the call layer holds, ProgramObjects(), those programs are
// made of, kModelVertex / kModelFragment, a model program in the back
// end's GLSL, and calls of the call layer for the thread case: StateCall()
// and StateCalls(), the state calls that reached GL, AskMaxTextureSize(),
// -1 when refused, MakeShader(out, onWorker) and ReleaseShader(shader,
// onWorker), 0 / -1, and ReadVolume(rgba), the maximum-brightness volume's
// texels as the device holds them and its side):
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuDeviceTest, Gl3Traits);
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/backends/gpu_device.h"
#include "platform/thread.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/gl_object_reads.h"
#include "tests/support/kept_log.h"
#include "tests/support/max_brightness_oracle.h"
#include "tests/support/resettable_gpu.h"

namespace zorbe_test {

template <class B>
class GpuDeviceTest : public GlDeviceTest<B> {};

TYPED_TEST_SUITE_P(GpuDeviceTest);

// The model path is the back end's own: each back-end object has one, and
// its programs go with the device, whether it ends or is made again for a
// reset (as a lost device's restore does); the next device makes them
// again on their first draw rather than using names of a context gone.
TYPED_TEST_P(GpuDeviceTest, TheModelPathIsTheBackEndsOwnAndItsProgramsGoWithTheDevice) {
  using Test = GlDeviceTest<TypeParam>;
  DaDor::GraphicsBackend* backend = this->backend.get();
  {
    const std::unique_ptr<DaDor::GraphicsBackend, typename Test::Deleter> other(TypeParam::Create());
    ASSERT_NE(backend->Model3D(), nullptr);
    EXPECT_NE(backend->Model3D(), other->Model3D());
  }
  struct Row {
    const char* how;
    std::function<int(DaDor::GraphicsBackend&)> again;
  } rows[] = {
      {"ended and started",
       [](DaDor::GraphicsBackend& b) {
         DaDor::GraphicsDeviceCaps caps{};
         b.EndDevice();
         EXPECT_EQ(TypeParam::LiveObjects(), 0);
         return b.StartDevice(Test::StartOf(64, 64), &caps);
       }},
      {"reset",
       [](DaDor::GraphicsBackend& b) {
         b.ReleaseForReset();
         return b.ResetDevice({0, 64, 64, 32, 0, 1, 0});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    DaDor::GraphicsDeviceCaps caps{};
    ASSERT_EQ(backend->StartDevice(Test::StartOf(64, 64), &caps), 0);
    const int before = TypeParam::ProgramObjects();
    DaDor::Model3DBackend* model = backend->Model3D();
    ASSERT_EQ(model->MakeProgram({5, TypeParam::kModelVertex, TypeParam::kModelFragment, nullptr, 0}),
              DaDor::kModel3DProgramMade);
    EXPECT_EQ(model->ProgramState(5), 1);
    EXPECT_GT(TypeParam::ProgramObjects(), before);
    ASSERT_EQ(row.again(*backend), 0);
    EXPECT_EQ(model->ProgramState(5), 0);
    EXPECT_EQ(TypeParam::ProgramObjects(), before) << "the program's objects outlived their device";
    backend->EndDevice();
    EXPECT_EQ(TypeParam::LiveObjects(), 0);
  }
}

// A loader worker's job for the thread case: calls `call` on the worker
// and notes its result (2 until it returned).
struct GpuWorkerCall {
  std::function<int()> call;
  std::atomic<int> result{2};
  static int Run(DaDor::ASyncLoadJob* job) {
    GpuWorkerCall* self = nullptr;
    std::memcpy(&self, job->param(), sizeof self);
    self->result.store(self->call());
    return 0;
  }
};

// GL runs on the context's thread only. From any other thread a call of
// the call layer is refused (a state call, a query, a creation, a release
// the caller did not mark as a worker's), one log line for each call
// however often it comes; nothing reaches GL: no state call recorded, no
// object made or released. A loader worker's release without the worker
// flag is handed to the main thread: nothing happens until the main thread
// serves it, then the object goes.
TYPED_TEST_P(GpuDeviceTest, AGlCallOffTheContextsThreadIsRefusedOrHandedToItNeverSent) {
  DaDor::GraphicsDeviceCaps caps{};
  ASSERT_EQ(this->backend->StartDevice(GlDeviceTest<TypeParam>::StartOf(64, 64), &caps), 0);
  unsigned shader = 0;
  ASSERT_EQ(TypeParam::MakeShader(&shader), 0);
  ASSERT_GT(TypeParam::AskMaxTextureSize(), 0) << "the context's own thread asks";
  const int objects = TypeParam::LiveObjects();
  TypeParam::ResetErrors();
  TypeParam::Record(true);

  struct Answers {
    int asked = 0, made = 0, released = 0;
  };
  const auto fromOtherThread = [&] {
    Answers a;
    std::thread other([&] {
      TypeParam::StateCall();
      a.asked = TypeParam::AskMaxTextureSize();
      unsigned more = 0;
      a.made = TypeParam::MakeShader(&more);
      a.released = TypeParam::ReleaseShader(shader, 0);
    });
    other.join();
    return a;
  };
  const Answers first = fromOtherThread();
  EXPECT_EQ(first.asked, -1);
  EXPECT_EQ(first.made, -1);
  EXPECT_EQ(first.released, -1);
  EXPECT_EQ(TypeParam::StateCalls(), 0) << "a state call reached GL";
  EXPECT_EQ(TypeParam::LiveObjects(), objects) << "an object was made or released";
  EXPECT_EQ(TypeParam::ErrorLines(), 4) << "one line for each call";
  EXPECT_EQ(TypeParam::LastError().rfind("thread ", 0), 0u) << TypeParam::LastError();
  fromOtherThread();
  EXPECT_EQ(TypeParam::ErrorLines(), 4) << "a call refused again is not logged again";
  EXPECT_EQ(TypeParam::ErrorCount(), 8);
  EXPECT_EQ(TypeParam::StateCalls(), 0);

  // A loader worker: the state call is refused, the release is posted.
  ASSERT_EQ(DaDor::ASyncLoad_Initialize(platform::currentThreadId()), 0);
  ASSERT_EQ(DaDor::ASyncLoad_SetupThreads(2), 0);
  GpuWorkerCall work;
  work.call = [&] {
    TypeParam::StateCall();
    return TypeParam::ReleaseShader(shader, 0);
  };
  GpuWorkerCall* param = &work;
  DaDor::ASyncLoadJob* job = DaDor::ASyncLoad_AllocJob(sizeof param);
  ASSERT_NE(job, nullptr);
  job->process = GpuWorkerCall::Run;
  std::memcpy(job->param(), &param, sizeof param);
  ASSERT_EQ(DaDor::ASyncLoad_AddJob(job), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (work.result.load() == 2 && DaDor::ASyncLoad_GetMainThreadRequestCount() == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_EQ(work.result.load(), 2) << "the worker released on its own thread";
  EXPECT_EQ(TypeParam::LiveObjects(), objects) << "released before the main thread served it";
  while (work.result.load() == 2 && std::chrono::steady_clock::now() < until) {
    DaDor::ASyncLoad_ProcessMainThreadRequests();
    std::this_thread::yield();
  }
  EXPECT_EQ(work.result.load(), 0);
  EXPECT_EQ(TypeParam::LiveObjects(), objects - 1);
  EXPECT_EQ(TypeParam::StateCalls(), 0);
  DaDor::ASyncLoad_StopThreads();
  DaDor::ASyncLoad_Terminate();
  TypeParam::Record(false);
  TypeParam::ResetErrors();
  this->backend->EndDevice();
  EXPECT_EQ(TypeParam::LiveObjects(), 0);
}

// The maximum-brightness volume holds on the device what the texels say:
// each texel the brightest form of its colour (2x, 2y, 2z), white in the
// corner nearest black, alpha full, in red, green, blue order.
TYPED_TEST_P(GpuDeviceTest, TheBrightestColourVolumeHoldsEachColoursBrightestForm) {
  DaDor::GraphicsDeviceCaps caps{};
  ASSERT_EQ(this->backend->StartDevice(GlDeviceTest<TypeParam>::StartOf(64, 64), &caps), 0);
  std::vector<uint8_t> texels;
  ASSERT_EQ(TypeParam::ReadVolume(&texels), 128);
  const std::vector<uint8_t> expected = BrightestFormVolume(128);
  ASSERT_EQ(texels.size(), expected.size());
  const auto differs = std::mismatch(texels.begin(), texels.end(), expected.begin());
  EXPECT_TRUE(differs.first == texels.end())
      << "texel " << (differs.first - texels.begin()) / 4 << " channel " << (differs.first - texels.begin()) % 4
      << " is " << int(*differs.first) << ", not " << int(*differs.second);
  this->backend->EndDevice();
}

// A driver that does not say when it loses the context (Mesa grants a
// robust context no reset notification) leaves a loss unseen: one line says
// so as the device starts and the device description says so. A context
// granted lose-on-reset (the resettable fake) has neither.
TYPED_TEST_P(GpuDeviceTest, ADeviceWhoseLossCannotBeSeenSaysSoOnceAtItsStart) {
  const std::u16string line = u"ドライバーがリセットを通知しないため、デバイスのロストを検出できません";
  for (const bool fake : {false, true}) {
    SCOPED_TRACE(fake ? "a context granted lose-on-reset" : "the driver's own context");
    std::unique_ptr<ResettableGpuBackend> resettable;
    if (fake) resettable = std::make_unique<ResettableGpuBackend>();
    DaDor::GraphicsDeviceCaps caps{};
    int started = -1;
    const std::vector<std::u16string> lines =
        LoggedLines([&] { started = this->backend->StartDevice(GlDeviceTest<TypeParam>::StartOf(64, 64), &caps); });
    ASSERT_EQ(started, 0);
    const bool seen = fake || GlContextReportsReset();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), seen ? 0 : 1);
    const std::string description = this->backend->DeviceDescription();
    EXPECT_EQ(description.find(DaDor::kGpuNoResetNotification) != std::string::npos, !seen) << description;
    this->backend->EndDevice();
  }
}

REGISTER_TYPED_TEST_SUITE_P(GpuDeviceTest, TheModelPathIsTheBackEndsOwnAndItsProgramsGoWithTheDevice,
                            AGlCallOffTheContextsThreadIsRefusedOrHandedToItNeverSent,
                            TheBrightestColourVolumeHoldsEachColoursBrightestForm,
                            ADeviceWhoseLossCannotBeSeenSaysSoOnceAtItsStart);

}  // namespace zorbe_test
