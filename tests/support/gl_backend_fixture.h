// What the GL back ends' suites stand on: a real SDL window made for GL
// (SDL's offscreen driver, an EGL pbuffer on Mesa, as CTest sets it), with
// either one back end alone on it (GlDeviceTest) or the whole library started
// on it (GlLibraryTest, the device chosen by the chain with
// ZORBE_GPU_BACKEND=<name> and ZORBE_GL_ALLOW_SOFTWARE=1).
//
// A suite describes its back end with a traits type:
//   static constexpr const char* kName;            what ZORBE_GPU_BACKEND names
//   static constexpr platform::GlProfile kProfile; the context it runs on
//   static DaDor::GraphicsBackend* Create(); static void Destroy(DaDor::GraphicsBackend*);
//   static int Register();
//   static void ResetLedger(bool counts); its call layer's injected failures
//                               and recording ended (and its counts forgotten)
//   static void ResetDevices(); what else lives beside the device (may do nothing)
//   static int ErrorCount(); static std::string LastError(); static void ResetErrors();
//                               the GL errors its call layer reported: a case
//                               that raises one fails (unless it resets them)
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/library_switch.h"

namespace zorbe_test {

// The back end alone on a window of its own.
template <class B>
class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    // A library case before this one in the program ended it: its end flag
    // and request would make the batch drop what it queues.
    DaDor::Pump_Reset();
    B::ResetLedger(true);
    B::ResetDevices();
    B::ResetErrors();
    platform::WindowBackend& w = platform::windowBackend();
    ASSERT_TRUE(w.start()) << w.startFailure();
    platform::WindowCreateInfo info;
    info.titleUtf8 = std::string(B::kName) + " test";
    info.clientWidth = 320;
    info.clientHeight = 240;
    info.visible = false;
    info.openGl = true;
    ASSERT_TRUE(w.create(info));
    {
      std::string why;
      auto context = platform::gpuBackend().createContext(B::kProfile, &why);
      ASSERT_NE(context, nullptr) << why;
      PinGlDrivers();
    }
    backend.reset(B::Create());
  }
  void TearDown() override {
    EXPECT_EQ(B::ErrorCount(), 0) << "GL errors were raised; the last: " << B::LastError();
    B::ResetErrors();
    if (backend) backend->EndDevice();
    backend.reset();
    B::ResetLedger(false);
    B::ResetDevices();
    platform::windowBackend().destroy();
    platform::windowBackend().stop();
  }
  static DaDor::DeviceStart StartOf(int w, int h) { return {w, h, 32, 0, 1, 0}; }

  struct Deleter {
    void operator()(DaDor::GraphicsBackend* b) const { B::Destroy(b); }
  };
  std::unique_ptr<DaDor::GraphicsBackend, Deleter> backend;
};

// The library started on the real window back end with the back end's
// device.
template <class B>
class GlLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    B::ResetLedger(true);
    B::ResetDevices();
    B::ResetErrors();
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
    platform::setPadSource(&pads);
    DaDor::Window_SetClassName(UniqueClassName().c_str());
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    B::Register();
    ASSERT_EQ(DaDor::Graphics_RegisterModule(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(B::ErrorCount(), 0) << "GL errors were raised; the last: " << B::LastError();
    // The clear colour outlives the library: the next case starts on black.
    DaDor::Screen_SetClearColor(0, 0, 0);
    DaDor::Library_Shutdown();
    DaDor::Graphics_UnregisterModule();
    DaDor::GraphicsBackend_Unregister(B::kName);
    // The back end's filter hooks go with it: a later suite's device in
    // the same slot (a recording fake) must not reach them.
    DaDor::GraphFx_SetSlotDeviceHooks(DaDor::DeviceSlot::Primary, nullptr);
    DaDor::GraphFx_SetSlotDeviceHooks(DaDor::DeviceSlot::Fallback, nullptr);
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    B::ResetLedger(false);
    B::ResetDevices();
    B::ResetErrors();
    platform::setPadSource(nullptr);
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
  }
  // Starts the library in a window with a screen of w x h x 32.
  void Start(int w = 320, int h = 240) {
    ASSERT_EQ(DaDor::Screen_SetMode(w, h, 32, 0), 0);
    ASSERT_EQ(DaDor::Library_Startup(), 0);
    PinGlDrivers();
  }

  ScopedLibrarySwitch backendChoice{"ZORBE_GPU_BACKEND", B::kName};
  ScopedLibrarySwitch allowSoftware{"ZORBE_GL_ALLOW_SOFTWARE", "1"};
  ScriptedPads pads;
};

}  // namespace zorbe_test
