// Shader handles through the device table (a recording device stands in for
// the back end), the refusals, the asynchronous creation and the 3D
// depth-test switch.
#include <gtest/gtest.h>

#include <memory>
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

// Constant-buffer handles (type 19) beside the shaders: no operation of the
// library makes one, so they come straight from the handle table; each
// entry's back-end data lies in its own tail, and a deletion hands the entry
// to the device's release only where the device has constant buffers. (The
// GL 3.3 suite makes a device buffer for one and draws with it.)
TEST_F(ShaderHandleTest, ConstantBufferHandlesAreMadeAndDeletedWithTheirDeviceBuffers) {
  struct Case {
    const char* name;
    bool device;
    int constantBuffers;
    int releases;  // device releases per deletion
  };
  const Case cases[] = {
      {"no device", false, 0, 0},
      {"a device with constant buffers", true, 1, 1},
      {"a device without constant buffers", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakeGraphicsDevice> device;
    if (c.device) {
      device = std::make_unique<FakeGraphicsDevice>(2);
      GraphicsDeviceCaps caps = GraphicsDevice_SlotCapabilities(DeviceSlot::Primary);
      caps.constantBuffers = c.constantBuffers;
      GraphicsDevice_PublishCapabilities(DeviceSlot::Primary, caps);
    }
    auto released = [&] { return device ? device->Count("ReleaseShaderConstBuffer") : 0; };
    // Create.
    const int h = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(Handle_TypeOf(h), kHandleTypeShaderConstantBuffer);
    EXPECT_EQ(Handle_GetCount(kHandleTypeShaderConstantBuffer), 1);
    auto* b = Handle_GetEntryAs<ShaderConstBufferRecord>(h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->backendData, static_cast<void*>(b->backendStore)) << "the back-end data is the entry's tail";
    EXPECT_EQ(ShaderHandle_GetRecord(h, 1), nullptr) << "not a shader";
    EXPECT_EQ(Shader_SetUserFragmentShader(h), -1);
    // The back end keeps its buffer in the entry's tail (its upload, when
    // dirty, is the GL 3.3 back end's: Gl3StateTest); the entry and its tail
    // stay the handle's while another buffer is made and deleted beside it,
    // and the other starts with a clean tail of its own.
    b->backendStore[0] = 0x1234;
    const int other = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1);
    ASSERT_GE(other, 0);
    ASSERT_NE(other, h);
    auto* o = Handle_GetEntryAs<ShaderConstBufferRecord>(other);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o, b);
    EXPECT_EQ(o->backendData, static_cast<void*>(o->backendStore));
    EXPECT_EQ(o->backendStore[0], 0u) << "a new buffer's tail is clear";
    const int releasedBefore = released();
    EXPECT_EQ(Handle_Delete(other), 0);
    EXPECT_EQ(released(), releasedBefore + c.releases);
    EXPECT_EQ(Handle_GetEntryAs<ShaderConstBufferRecord>(h), b);
    EXPECT_EQ(b->backendData, static_cast<void*>(b->backendStore));
    EXPECT_EQ(b->backendStore[0], 0x1234u);
    EXPECT_EQ(Handle_GetCount(kHandleTypeShaderConstantBuffer), 1);
    int notify = h;
    ASSERT_EQ(Handle_SetDeleteNotify(h, &notify), 0);
    // Delete.
    const int before = released();
    EXPECT_EQ(Handle_Delete(h), 0);
    EXPECT_EQ(released(), before + c.releases);
    if (c.releases) {
      ASSERT_FALSE(device->calls.empty());
      EXPECT_EQ(device->calls.back().op, "ReleaseShaderConstBuffer");
      EXPECT_EQ(device->calls.back().args, (std::vector<int64_t>{0x1234})) << "the device got the entry's buffer";
    }
    EXPECT_EQ(notify, -1);
    EXPECT_EQ(Handle_GetCount(kHandleTypeShaderConstantBuffer), 0);
    // Bad handles: the deleted one, and a shader handle's number of type 19.
    EXPECT_EQ(Handle_GetEntry(h), nullptr);
    EXPECT_EQ(Handle_Delete(h), -1);
    EXPECT_EQ(Handle_Delete((h & ~(31 << kHandleTypeShift)) | kHandleTypeShader << kHandleTypeShift), -1);
    EXPECT_EQ(released(), before + c.releases) << "nothing released twice";
  }
}

// The graphics layer's end takes every constant-buffer handle with the
// shaders, and the table holds 8192 of them.
TEST_F(ShaderHandleTest, TheLayersEndDeletesConstantBufferHandlesAndTheTableHolds8192) {
  FakeGraphicsDevice device(2);
  GraphicsDeviceCaps caps = GraphicsDevice_SlotCapabilities(DeviceSlot::Primary);
  caps.constantBuffers = 1;
  GraphicsDevice_PublishCapabilities(DeviceSlot::Primary, caps);
  for (int i = 0; i < kShaderConstBufferMaxCount; ++i)
    ASSERT_GE(Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1), 0) << i;
  EXPECT_EQ(Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1), -1) << "the table is full";
  UseShaders(device, 0);
  ASSERT_GE(Create(), 0);
  const int released = device.Count("ReleaseShaderConstBuffer");
  EXPECT_EQ(Shader_DeleteAll(), 0);
  EXPECT_EQ(device.Count("ReleaseShaderConstBuffer"), released + kShaderConstBufferMaxCount);
  EXPECT_EQ(Handle_GetCount(kHandleTypeShaderConstantBuffer), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeShader), 0);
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
