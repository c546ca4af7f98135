// The GL 3.3 device's start and end: what it publishes, that its end leaves
// no GL object alive, that every failing step of the start leaves nothing
// alive either, and where the device chain ends when the start fails or the
// device is one to pass over.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "platform/gpu.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/fake_graphics_device.h"

namespace zorbe_test {
namespace {

using DaDor::Gl3Api_Count;
using DaDor::Gl3Api_TotalCount;
using DaDor::Gl3Kind;

TEST_F(Gl3DeviceTest, StartsPublishesWhatItCanDoAndEndsWithNothingAlive) {
  DaDor::GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(320, 240), &caps), 0);
  EXPECT_EQ(backend->IsReady(), 1);
  EXPECT_GE(caps.maxTextureSize, 2048);
  EXPECT_EQ(caps.constantBuffers, 1);
  EXPECT_EQ(caps.subtractCapable, 1);
  EXPECT_GE(caps.renderTargetSlotCount, 1);
  EXPECT_LE(caps.renderTargetSlotCount, 8);
  // A loss is seen (and the device made again) where the driver reports it.
  EXPECT_EQ(caps.deviceLoss, zorbe_test::GlContextReportsReset() ? 1 : 0);
  EXPECT_EQ(caps.transferCaches, 0);
  EXPECT_EQ(caps.draws2D, 1);
  // Every drawable graph is a draw target, with depth too: the device
  // publishes no limits and accepts whatever it is asked about.
  EXPECT_EQ(caps.drawTargetLimits, 0);
  EXPECT_EQ(backend->CheckDrawTarget({5, nullptr}), 0);
  EXPECT_EQ(backend->CheckDrawTarget({-2, nullptr}), 0);
  EXPECT_EQ(caps.softwareRasterizer, platform::isSoftwareRasterizer(backend->DeviceDescription()) ? 1 : 0);
  EXPECT_NE(std::string(backend->DeviceDescription()).find("OpenGL"), std::string::npos);
  // The start made its objects, the seven constant buffers among them.
  EXPECT_GE(Gl3Api_Count(Gl3Kind::Buffer), 8);
  // The maximum-brightness volume comes when first asked for.
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Texture3D), 0);
  // The 2D family's vertex shader and two base fragment shaders
  // (untextured, textured); the others come on first use. No program or
  // state object that nothing uses is made.
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::VertexShader), 1);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::FragmentShader), 2);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Program), 0);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::VertexArray), 1);

  EXPECT_EQ(backend->EndDevice(), 0);
  EXPECT_EQ(backend->IsReady(), 0);
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
  // Ending again changes nothing; a second start works like the first.
  EXPECT_EQ(backend->EndDevice(), 0);
  ASSERT_EQ(backend->StartDevice(StartOf(320, 240), &caps), 0);
  backend->EndDevice();
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
}

// Each creation step of the start, made to fail: the start fails and leaves
// no object.
TEST_F(Gl3DeviceTest, AFailureAtAnyStepOfTheStartLeavesNothingAlive) {
  struct Row {
    const char* step;
    Gl3Kind kind;
    int nth;
    bool startSucceeds;
  };
  const Row rows[] = {
      {"read framebuffer", Gl3Kind::Framebuffer, 0, false},
      {"work framebuffer", Gl3Kind::Framebuffer, 1, false},
      {"screen texture", Gl3Kind::Texture2D, 0, false},
      {"screen shader view", Gl3Kind::SampledImage, 0, false},
      {"screen target view", Gl3Kind::ColorAttachment, 0, false},
      {"draw vertex buffer", Gl3Kind::Buffer, 0, false},
      {"depth texture", Gl3Kind::Texture2D, 1, false},
      {"depth view", Gl3Kind::DepthAttachment, 0, false},
      {"target framebuffer", Gl3Kind::Framebuffer, 2, false},
      {"2D vertex shader", Gl3Kind::VertexShader, 0, false},
      {"2D untextured base shader", Gl3Kind::FragmentShader, 0, false},
      {"2D textured base shader", Gl3Kind::FragmentShader, 1, false},
      {"first constant buffer", Gl3Kind::Buffer, 1, false},
      {"last constant buffer", Gl3Kind::Buffer, 7, false},
      {"2D input layout", Gl3Kind::VertexArray, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    DaDor::Gl3Api_FailCreation(row.kind, row.nth);
    DaDor::GraphicsDeviceCaps caps{};
    const int r = backend->StartDevice(StartOf(320, 240), &caps);
    DaDor::Gl3Api_ClearFailures();
    if (row.startSucceeds) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(backend->IsReady(), 1);
      backend->EndDevice();
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(backend->IsReady(), 0);
    }
    EXPECT_EQ(Gl3Api_TotalCount(), 0);
  }
}

// A system that gives no GL context: the start fails before anything exists.
class NoContext final : public platform::GpuBackend {
 public:
  std::unique_ptr<platform::GpuContext> createContext(platform::GlProfile, std::string* why) override {
    ++asked;
    *why = "no GL here";
    return nullptr;
  }
  int asked = 0;
};

TEST_F(Gl3DeviceTest, NoContextFailsTheStart) {
  NoContext none;
  platform::setGpuBackend(&none);
  DaDor::GraphicsDeviceCaps caps{};
  EXPECT_EQ(backend->StartDevice(StartOf(320, 240), &caps), -1);
  platform::setGpuBackend(nullptr);
  EXPECT_EQ(none.asked, 1);
  EXPECT_EQ(backend->IsReady(), 0);
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
}

TEST_F(Gl3LibraryTest, TheLibraryStartsOnTheDeviceAndItsEndReleasesEverything) {
  Start();
  ASSERT_EQ(DaDor::GraphicsDevice_ActiveSlot(), DaDor::DeviceSlot::Primary);
  EXPECT_EQ(DaDor::GraphicsDevice_IsReady(), 1);
  EXPECT_EQ(DaDor::GraphicsDeviceCapabilities.constantBuffers, 1);
  EXPECT_GT(Gl3Api_TotalCount(), 0);
  // A graph made on the device holds a texture until the end.
  const int graph = DaDor::GraphHandle_CreateBlank(64, 32);
  ASSERT_NE(graph, -1);
  EXPECT_GE(Gl3Api_Count(Gl3Kind::Texture2D), 3);
  DaDor::Library_Shutdown();
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
  EXPECT_EQ(DaDor::GraphicsDevice_ActiveSlot(), DaDor::DeviceSlot::Software);
  EXPECT_EQ(DaDor::GraphicsDeviceCapabilities.maxTextureSize, 0);
}

// The chain when the primary device cannot start: the fallback device (a
// recording one here) when there is one, else the software renderer; the
// failed start leaves no GL object.
TEST_F(Gl3LibraryTest, AFailedStartFallsBackToTheFallbackOrTheSoftwareRenderer) {
  {
    DaDor::Gl3Api_FailCreation(Gl3Kind::VertexShader, 0);
    Start();
    EXPECT_EQ(DaDor::GraphicsDevice_ActiveSlot(), DaDor::DeviceSlot::Software);
    EXPECT_EQ(Gl3Api_TotalCount(), 0);
    DaDor::Library_Shutdown();
  }
  {
    ScopedLibrarySwitch any("ZORBE_GPU_BACKEND", nullptr);
    DaDor::FakeGraphicsDevice fallback(1);
    fallback.answers["InitDefaultState"] = 0;
    fallback.answers["InitDrawState"] = 0;
    DaDor::GraphicsDevice_SelectSlot(DaDor::DeviceSlot::Software);
    DaDor::Gl3Api_FailCreation(Gl3Kind::VertexArray, 0);
    Start();
    EXPECT_EQ(DaDor::GraphicsDevice_ActiveSlot(), DaDor::DeviceSlot::Fallback);
    EXPECT_EQ(fallback.Count("StartDevice"), 1);
    EXPECT_EQ(Gl3Api_TotalCount(), 0);
    DaDor::Library_Shutdown();
  }
}

// Which back end the chain keeps, by what the environment asks. Whether
// this machine's GL is a rasteriser on the processor decides one row.
TEST_F(Gl3LibraryTest, TheChainPassesOverWhatShouldNotDraw) {
  Start();
  ASSERT_EQ(DaDor::GraphicsDevice_ActiveSlot(), DaDor::DeviceSlot::Primary);
  const bool softwareGl = DaDor::GraphicsDeviceCapabilities.softwareRasterizer != 0;
  DaDor::Library_Shutdown();
  struct Row {
    const char* backendName;  // ZORBE_GPU_BACKEND (null: unset)
    const char* allow;        // ZORBE_GL_ALLOW_SOFTWARE (null: unset)
    bool primary;             // the GL device is kept
  };
  const Row rows[] = {
      {"gl3", "1", true},               // asked for by name, a software GL allowed
      {"gl3", nullptr, !softwareGl},    // a software rasteriser is passed over
      {nullptr, "1", true},             // it draws 2D: kept unasked when a software GL is allowed
      {nullptr, nullptr, !softwareGl},  // ... and on hardware
      {"software", "1", false},         // the software renderer asked for
      {"gl2", "1", false},              // another back end asked for
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.backendName ? row.backendName : "(unset)") + " allow=" + (row.allow ? "1" : "-"));
    ScopedLibrarySwitch name("ZORBE_GPU_BACKEND", row.backendName);
    ScopedLibrarySwitch allow("ZORBE_GL_ALLOW_SOFTWARE", row.allow);
    Start();
    EXPECT_EQ(DaDor::GraphicsDevice_ActiveSlot() == DaDor::DeviceSlot::Primary, row.primary);
    DaDor::Library_Shutdown();
    EXPECT_EQ(Gl3Api_TotalCount(), 0);
  }
}

// The settings' software choice (and -safemode) keeps every GPU back end
// out, and the window is not made for GL.
TEST_F(Gl3LibraryTest, SoftwareOnlyStartsNoDeviceAndMakesNoGlContext) {
  ASSERT_EQ(DaDor::Graphics_SetUseHardware(0), 0);
  EXPECT_FALSE(DaDor::GraphicsBackend_WantsGlWindow());
  Start();
  EXPECT_EQ(DaDor::GraphicsDevice_ActiveSlot(), DaDor::DeviceSlot::Software);
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
}

}  // namespace
}  // namespace zorbe_test
