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
#include "lib/graphics/draw2d.h"
#include "lib/image/base_image.h"
#include "lib/soft/circle.h"
#include "lib/soft/memimg.h"
#include "platform/thread.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/gl_object_reads.h"
#include "tests/support/kept_log.h"
#include "tests/support/max_brightness_oracle.h"
#include "tests/support/resettable_gpu.h"

namespace zorbe_test {

template <class B>
class GpuDeviceTest : public GlDeviceTest<B> {
 protected:
  // A started screen of w x h with the default draw state: no blend, white.
  void StartScreen(int w, int h) {
    DaDor::GraphicsDeviceCaps caps{};
    ASSERT_EQ(this->backend->StartDevice(GlDeviceTest<B>::StartOf(w, h), &caps), 0);
    DaDor::DeviceDrawState state{};
    state.area = {{0, 0, w, h}, 0, 0, static_cast<float>(w), static_cast<float>(h)};
    state.colour = {0, 255, 0xFFFFFF};
    ASSERT_EQ(this->backend->InitDefaultState(state), 0);
    ASSERT_EQ(this->backend->ClearDrawTarget({nullptr, 0}), 0);
  }
  // 0x00RRGGBB of the top-left w x h of the screen, row by row.
  std::vector<uint32_t> ScreenDots(int w, int h) {
    std::vector<uint32_t> out;
    const DaDor::GraphRect r{0, 0, w, h};
    DaDor::BASEIMAGE image{};
    if (this->backend->MapDrawTarget({&r, &image, -2, nullptr, 0, 0, 1, 0}) != 0) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v;
        std::memcpy(&v, image.data + static_cast<ptrdiff_t>(y) * image.pitch + x * 4, 4);
        out.push_back(v & 0xFFFFFFu);
      }
    this->backend->UnmapDrawTarget();
    return out;
  }
};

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

// A circle of even width or height (the right or lower half one dot
// nearer the centre) covers the dots the software renderer's does.
TYPED_TEST_P(GpuDeviceTest, ACircleOfEvenSizeCoversTheSoftwareRenderersDots) {
  constexpr int kSide = 48;
  this->StartScreen(kSide, kSide);
  DaDor::MEMIMG soft{};
  ASSERT_EQ(DaDor::MemImg_InitDefault(&soft, kSide, kSide, 1), 0);
  const DaDor::MemImgRect all{0, 0, kSide, kSide};
  DaDor::MemImg_SetDrawArea(&all);
  DaDor::MemImg_SetBlendMode(0, 255);
  DaDor::MemImg_SetBright(0xFFFFFF);
  for (int fill = 0; fill < 2; ++fill)
    for (int even = 0; even < 4; ++even) {
      const int right = even & 1, lower = even >> 1;
      SCOPED_TRACE(testing::Message() << "fill " << fill << ", even width " << right << ", even height " << lower);
      ASSERT_EQ(this->backend->ClearDrawTarget({nullptr, 0}), 0);
      ASSERT_EQ(this->backend->RenderCircle({20, 21, 9, 0xFFFFFF, fill, right, lower}), 0);
      const std::vector<uint32_t> device = this->ScreenDots(kSide, kSide);
      ASSERT_EQ(device.size(), static_cast<size_t>(kSide * kSide));
      DaDor::MemImg_Clear(&soft, nullptr, 0);
      DaDor::MemImg_DrawCircle(&soft, 20, 21, 9, 0xFFFFFF, fill, right, lower);
      int differing = 0;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          uint32_t v;
          std::memcpy(&v, soft.image + static_cast<ptrdiff_t>(y) * soft.base->pitch + x * 4, 4);
          if ((v & 0xFFFFFFu) != device[static_cast<size_t>(y * kSide + x)]) ++differing;
        }
      EXPECT_EQ(differing, 0);
    }
  DaDor::MemImg_Terminate(&soft);
}

// A vertex list takes the cull mode of the draw state (the software
// renderer has none): 1 leaves out the triangles turning one way on the
// target, 2 the other; a figure drawn after it is never culled. With the
// 3D flag it takes the 3D depth test; without it the 2D one.
TYPED_TEST_P(GpuDeviceTest, AVertexListTakesTheCullModeAndTheDepthTestItIsGiven) {
  this->StartScreen(64, 64);
  auto vertex = [](float x, float y, float z, uint8_t g) {
    return DaDor::ScreenVertex{x, y, z, 1, 0, g, 255, 255, 0, 0};
  };
  // Left: clockwise on the target (right, then down); right: the other way.
  const DaDor::ScreenVertex triangles[6] = {vertex(2, 2, 0.5f, 0),  vertex(22, 2, 0.5f, 0),  vertex(2, 22, 0.5f, 0),
                                            vertex(32, 2, 0.5f, 0), vertex(32, 22, 0.5f, 0), vertex(52, 2, 0.5f, 0)};
  struct Row {
    int cull;
    bool left, right;
  };
  for (const Row& r : {Row{0, true, true}, Row{1, true, false}, Row{2, false, true}}) {
    SCOPED_TRACE(r.cull);
    DaDor::Draw3DSettings s;
    s.cullMode = r.cull;
    ASSERT_EQ(this->backend->ClearDrawTarget({nullptr, 0}), 0);
    ASSERT_EQ(this->backend->RenderPrimitiveList({triangles, 6, 4, nullptr, 0, 0, &s}), 0);
    // A box after it, whichever way its triangles turn.
    ASSERT_EQ(this->backend->RenderBoxFilled({2, 40, 12, 50, 0x0000FF}), 0);
    const std::vector<uint32_t> dots = this->ScreenDots(64, 64);
    ASSERT_EQ(dots.size(), 64u * 64u);
    EXPECT_EQ(dots[5 * 64 + 5] != 0, r.left);
    EXPECT_EQ(dots[5 * 64 + 35] != 0, r.right);
    EXPECT_EQ(dots[45 * 64 + 5], 0x0000FFu) << "the box is not culled";
  }
  // Depth: red at 0.3, then green at 0.6 where the test passes nearer dots
  // only.
  const DaDor::ScreenVertex nearer[3] = {vertex(0, 0, 0.3f, 0), vertex(64, 0, 0.3f, 0), vertex(0, 64, 0.3f, 0)};
  const DaDor::ScreenVertex farther[3] = {vertex(0, 0, 0.6f, 255), vertex(64, 0, 0.6f, 255), vertex(0, 64, 0.6f, 255)};
  struct DepthRow {
    const char* what;
    int use3D;
    DaDor::DepthTestSetting depth2D, depth3D;
    uint32_t seen;
  };
  const DepthRow rows[] = {
      {"the 3D test", 1, {0, 0, 4, 0}, {1, 1, 2, 0}, 0xFF0000},
      {"the 3D test off", 1, {1, 1, 2, 0}, {0, 0, 4, 0}, 0xFFFF00},
      {"the 2D test", 0, {1, 1, 2, 0}, {0, 0, 4, 0}, 0xFF0000},
      {"the 2D test off", 0, {0, 0, 4, 0}, {1, 1, 2, 0}, 0xFFFF00},
  };
  for (const DepthRow& r : rows) {
    SCOPED_TRACE(r.what);
    DaDor::Draw3DSettings s;
    s.depth2D = r.depth2D;
    s.depth3D = r.depth3D;
    ASSERT_EQ(this->backend->ClearDrawTarget({nullptr, 0}), 0);
    ASSERT_EQ(this->backend->RenderPrimitiveList({nearer, 3, 4, nullptr, 0, r.use3D, &s}), 0);
    ASSERT_EQ(this->backend->RenderPrimitiveList({farther, 3, 4, nullptr, 0, r.use3D, &s}), 0);
    EXPECT_EQ(this->ScreenDots(8, 8)[3 * 8 + 3], r.seen);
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

// The maximum-brightness volume (8 MiB) is made on the first ask of a
// device, once, and goes with the device; one that cannot be made is null
// and logged once, and the device goes on without it.
TYPED_TEST_P(GpuDeviceTest, TheBrightestColourVolumeIsMadeOnTheFirstAsk) {
  const std::u16string failed =
      u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました";
  DaDor::GraphicsDeviceCaps caps{};
  ASSERT_EQ(this->backend->StartDevice(GlDeviceTest<TypeParam>::StartOf(320, 240), &caps), 0);
  EXPECT_EQ(TypeParam::VolumeTextures(), 0) << "the start makes none";
  const void* volume = TypeParam::Volume();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(TypeParam::Volume(), volume);
  EXPECT_EQ(TypeParam::VolumeTextures(), 1);
  this->backend->EndDevice();
  EXPECT_EQ(TypeParam::LiveObjects(), 0);
  EXPECT_EQ(TypeParam::Volume(), nullptr);

  ASSERT_EQ(this->backend->StartDevice(GlDeviceTest<TypeParam>::StartOf(320, 240), &caps), 0);
  TypeParam::FailVolume(true);
  const std::vector<std::u16string> lines = LoggedLines([&] {
    EXPECT_EQ(TypeParam::Volume(), nullptr);
    EXPECT_EQ(TypeParam::Volume(), nullptr);
  });
  TypeParam::FailVolume(false);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), failed), 1);
  EXPECT_EQ(TypeParam::VolumeTextures(), 0);
  EXPECT_EQ(this->backend->IsReady(), 1);
  this->backend->EndDevice();
  EXPECT_EQ(TypeParam::LiveObjects(), 0);
}

// A driver that does not say when it loses the context (Mesa grants a
// robust context no reset notification) leaves a loss unseen: one line says
// so as the device starts, the device description says so, and the device
// publishes no device loss (the front end does not ask about one). A
// context granted lose-on-reset (the resettable fake) has none of it.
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
    EXPECT_EQ(caps.deviceLoss, seen ? 1 : 0);
    this->backend->EndDevice();
  }
}

REGISTER_TYPED_TEST_SUITE_P(GpuDeviceTest, TheModelPathIsTheBackEndsOwnAndItsProgramsGoWithTheDevice,
                            AGlCallOffTheContextsThreadIsRefusedOrHandedToItNeverSent,
                            TheBrightestColourVolumeHoldsEachColoursBrightestForm,
                            TheBrightestColourVolumeIsMadeOnTheFirstAsk,
                            ADeviceWhoseLossCannotBeSeenSaysSoOnceAtItsStart,
                            ACircleOfEvenSizeCoversTheSoftwareRenderersDots,
                            AVertexListTakesTheCullModeAndTheDepthTestItIsGiven);

}  // namespace zorbe_test
