// What every GL back end's device does alike, written once and run on each
// (GlDeviceTest of gl_backend_fixture.h; the traits add LiveObjects(), the
// GL objects the call layer holds, ProgramObjects(), those programs are
// made of, and kModelVertex / kModelFragment, a model program in the back
// end's GLSL):
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuDeviceTest, Gl3Traits);
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "lib/graphics/backend.h"
#include "lib/graphics/backend_model3d.h"
#include "tests/support/gl_backend_fixture.h"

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

REGISTER_TYPED_TEST_SUITE_P(GpuDeviceTest, TheModelPathIsTheBackEndsOwnAndItsProgramsGoWithTheDevice);

}  // namespace zorbe_test
