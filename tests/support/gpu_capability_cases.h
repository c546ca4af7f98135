// What a GPU back end publishes it can do, it does: for every capability
// that names operations of their own (the interface's answer for a device
// without the feature is -1), a started device that publishes it answers
// them itself, and one that publishes draws3D has a 3D part. Written once
// and run on each back end alone (GlDeviceTest of gl_backend_fixture.h):
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuCapabilityTest, Gl3Traits);
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "lib/graphics/backend.h"
#include "tests/support/gl_backend_fixture.h"

namespace zorbe_test {

template <class B>
class GpuCapabilityTest : public GlDeviceTest<B> {};

TYPED_TEST_SUITE_P(GpuCapabilityTest);

TYPED_TEST_P(GpuCapabilityTest, APublishedFeatureIsAnsweredByTheBackEnd) {
  using namespace DaDor;
  GraphicsBackend* backend = this->backend.get();
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(this->StartOf(64, 64), &caps), 0);
  EXPECT_EQ(caps.draws3D != 0, backend->State3D() != nullptr);
  // Each operation with harmless values: nothing to release, no graph,
  // nothing lost.
  struct Row {
    int32_t GraphicsDeviceCaps::*cap;
    const char* op;
    std::function<int()> call;
  };
  const Row rows[] = {
      {&GraphicsDeviceCaps::deviceLoss, "CheckDeviceLost", [&] { return backend->CheckDeviceLost(); }},
      {&GraphicsDeviceCaps::deviceLoss, "SetDialogBoxMode", [&] { return backend->SetDialogBoxMode(1); }},
      {&GraphicsDeviceCaps::transferCaches, "ReleaseIdleTransferCaches",
       [&] { return backend->ReleaseIdleTransferCaches(); }},
      {&GraphicsDeviceCaps::transferCaches, "ReleaseTransferCaches", [&] { return backend->ReleaseTransferCaches(); }},
      {&GraphicsDeviceCaps::drawTargetLimits, "CheckDrawTarget",
       [&] {
         return backend->CheckDrawTarget({-1, nullptr});
       }},
      {&GraphicsDeviceCaps::shaderSelectionRefresh, "RefreshShaderSelection",
       [&] { return backend->RefreshShaderSelection(); }},
      {&GraphicsDeviceCaps::constantBuffers, "ReleaseShaderConstBuffer",
       [&] { return backend->ReleaseShaderConstBuffer(nullptr); }},
      {&GraphicsDeviceCaps::deviceBuffers, "ReleaseBufferHandle",
       [&] { return backend->ReleaseBufferHandle(nullptr); }},
  };
  int asked = 0;
  for (const Row& row : rows) {
    if (!(caps.*row.cap)) continue;
    ++asked;
    EXPECT_GE(row.call(), 0) << row.op;
  }
  EXPECT_GT(asked, 0) << "the device publishes none of the features";
  backend->EndDevice();
}

REGISTER_TYPED_TEST_SUITE_P(GpuCapabilityTest, APublishedFeatureIsAnsweredByTheBackEnd);

}  // namespace zorbe_test
