// What the GL 3.3 back end's tests stand on: a real SDL window made for GL
// (SDL's offscreen driver, an EGL pbuffer on Mesa, as CTest sets it; Xvfb for
// the window read-back), with either the back end alone (Gl3DeviceTest) or
// the whole library started on it (Gl3LibraryTest, the device chosen by the
// chain with ZORBE_GPU_BACKEND=gl3 and ZORBE_GL_ALLOW_SOFTWARE=1).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/gl_test_env.h"

namespace zorbe_test {

// The GL back end alone on a window of its own.
class Gl3DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    DaDor::Gl3Api_ClearFailures();
    DaDor::Gl3Api_ResetCounts();
    platform::WindowBackend& w = platform::windowBackend();
    ASSERT_TRUE(w.start()) << w.startFailure();
    platform::WindowCreateInfo info;
    info.titleUtf8 = "gl3 test";
    info.clientWidth = 320;
    info.clientHeight = 240;
    info.visible = false;
    info.openGl = true;
    ASSERT_TRUE(w.create(info));
    {
      std::string why;
      auto context = platform::gpuBackend().createContext(platform::GlProfile::Core33, &why);
      ASSERT_NE(context, nullptr) << why;
      PinGlDrivers();
    }
    backend.reset(DaDor::Gl3Backend_Create());
  }
  void TearDown() override {
    if (backend) backend->EndDevice();
    backend.reset();
    DaDor::Gl3Api_ClearFailures();
    DaDor::Gl3Api_SetRecording(false);
    DaDor::Gl3Api_ClearRecorded();
    platform::windowBackend().destroy();
    platform::windowBackend().stop();
  }
  static DaDor::DeviceStart StartOf(int w, int h) { return {w, h, 32, 0, 1, 0}; }

  struct Deleter {
    void operator()(DaDor::GraphicsBackend* b) const { DaDor::Gl3Backend_Destroy(b); }
  };
  std::unique_ptr<DaDor::GraphicsBackend, Deleter> backend;
};

// The library started on the real window back end with the gl3 device.
class Gl3LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    DaDor::Gl3Api_ClearFailures();
    DaDor::Gl3Api_ResetCounts();
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
    platform::setPadSource(&pads);
    DaDor::Window_SetClassName(UniqueClassName().c_str());
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    DaDor::Gl3Backend_Register();
    ASSERT_EQ(DaDor::Graphics_RegisterModule(), 0);
  }
  void TearDown() override {
    DaDor::Library_Shutdown();
    DaDor::Graphics_UnregisterModule();
    DaDor::GraphicsBackend_Unregister("gl3");
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    DaDor::Gl3Api_ClearFailures();
    platform::setPadSource(nullptr);
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
    ::unlink(platform::InstanceLock::pathFor(platform::utf16ToUtf8(UniqueClassName())).c_str());
  }
  // Starts the library in a window with a screen of w x h x 32.
  void Start(int w = 320, int h = 240) {
    ASSERT_EQ(DaDor::Screen_SetMode(w, h, 32, 0), 0);
    ASSERT_EQ(DaDor::Library_Startup(), 0);
    PinGlDrivers();
  }

  ScopedEnv backendChoice{"ZORBE_GPU_BACKEND", "gl3"};
  ScopedEnv allowSoftware{"ZORBE_GL_ALLOW_SOFTWARE", "1"};
  ScriptedPads pads;
};

}  // namespace zorbe_test
