// Shader handles through the device table (a recording device stands in for
// the back end), the refusals, the asynchronous creation and the 3D
// depth-test switch.
#include <gtest/gtest.h>

#include <string>

#include "lib/base/async_load.h"
#include "lib/base/handle.h"
#include "lib/base/system.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/shader.h"
#include "platform/thread.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {

const std::string kCode = "fragment code";

class ShaderHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Shader_InitTypes(), 0); }
  void TearDown() override { Shader_TermTypes(); }

  // A device whose back end publishes its library shaders and makes every
  // shader it is asked for (or refuses with `answer` -1).
  static void UseShaders(FakeGraphicsDevice& device, int answer) {
    GraphicsDeviceCaps caps = GraphicsDevice_SlotCapabilities(DeviceSlot::Primary);
    caps.libraryShaders = 1;
    GraphicsDevice_PublishCapabilities(DeviceSlot::Primary, caps);
    device.answers["CreateShader"] = answer;
  }
  static int Create(int async = 0) {
    return Shader_CreateFromMemory(0, kCode.data(), static_cast<int>(kCode.size()), 0, async, 0);
  }
};

TEST_F(ShaderHandleTest, CreationIsRefusedWithoutADeviceOrItsLibraryShaders) {
  EXPECT_EQ(Create(), -1) << "the software renderer has no device";
  EXPECT_EQ(Handle_GetCount(kHandleTypeShader), 0);
  FakeGraphicsDevice device(2);
  device.answers["CreateShader"] = 0;
  EXPECT_EQ(Create(), -1) << "a device without library shaders";
  EXPECT_EQ(device.Count("CreateShader"), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeShader), 0);
}

TEST_F(ShaderHandleTest, TheDeviceMakesTheShaderOrTheHandleGoes) {
  FakeGraphicsDevice device(2);
  UseShaders(device, -1);
  EXPECT_EQ(Create(), -1);
  EXPECT_EQ(device.Count("CreateShader"), 1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeShader), 0) << "a refused shader leaves no handle";
  UseShaders(device, 0);
  const int h = Create();
  ASSERT_GE(h, 0);
  EXPECT_EQ(Handle_TypeOf(h), kHandleTypeShader);
  EXPECT_NE(ShaderHandle_GetRecord(h, 0), nullptr);
  const int releases = device.Count("ReleaseShader");
  EXPECT_EQ(Handle_Delete(h), 0);
  EXPECT_EQ(device.Count("ReleaseShader"), releases + 1) << "the device shader goes with its handle";
  EXPECT_EQ(ShaderHandle_GetRecord(h, 0), nullptr);
}

TEST_F(ShaderHandleTest, ADeleteNotificationSlotReturnsToMinusOne) {
  FakeGraphicsDevice device(2);
  UseShaders(device, 0);
  int slot = Create();
  ASSERT_GE(slot, 0);
  ASSERT_EQ(Handle_SetDeleteNotify(slot, &slot), 0);
  Handle_Delete(slot);
  EXPECT_EQ(slot, -1);
}

TEST_F(ShaderHandleTest, AnAsynchronousCreationReturnsALoadingHandleAndAFailedJobDeletesIt) {
  FakeGraphicsDevice device(2);
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
  ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
  System_SetAsyncLoadOn(1);
  for (int answer : {0, -1}) {
    SCOPED_TRACE(answer);
    UseShaders(device, answer);
    const int h = Shader_CreateFragmentShaderFromMemory(kCode.data(), static_cast<int>(kCode.size()));
    ASSERT_GE(h, 0) << "the handle comes back at once";
    Handle_WaitAsyncLoad(h);
    if (answer == 0) {
      EXPECT_NE(ShaderHandle_GetRecord(h, 0), nullptr) << "ready once its job ran";
      Handle_Delete(h);
    } else {
      EXPECT_EQ(ShaderHandle_GetRecord(h, 1), nullptr) << "the failed job deleted it";
    }
    EXPECT_EQ(Handle_GetCount(kHandleTypeShader), 0);
  }
  System_SetAsyncLoadOn(0);
  ASyncLoad_StopThreads();
  ASyncLoad_Terminate();
}

TEST_F(ShaderHandleTest, TheDepthTestSwitchFlushesOnlyWhenItChanges) {
  FakeGraphicsDevice device(2);
  const int start = DrawState_GetZBuffer3D();
  const int flushes = device.Count("FlushBatch");
  EXPECT_EQ(DrawState_SetZBuffer3D(start), 0);
  EXPECT_EQ(device.Count("FlushBatch"), flushes);
  DrawStateRecord.dirty = 0;
  EXPECT_EQ(DrawState_SetZBuffer3D(!start), 0);
  EXPECT_EQ(device.Count("FlushBatch"), flushes + 1);
  EXPECT_EQ(DrawStateRecord.dirty, 1);
  EXPECT_EQ(DrawState_GetZBuffer3D(), !start ? 1 : 0);
  DrawState_SetZBuffer3D(start);
}

}  // namespace
}  // namespace DaDor
