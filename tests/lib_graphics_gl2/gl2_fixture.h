// What the GL 2.1 back end's tests stand on: a real SDL window made for GL
// (SDL's offscreen driver with Mesa held to GL 2.1, as CTest sets it), with
// either the back end alone (Gl2DeviceTest) or the whole library started on
// it (Gl2LibraryTest, the device chosen by the chain with
// ZORBE_GPU_BACKEND=gl2 and ZORBE_GL_ALLOW_SOFTWARE=1).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/vertical_blank.h"
#include "lib/image/base_image.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/gl_test_env.h"

namespace zorbe_test {

class Gl2DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    DaDor::Gl2Api_ClearFailures();
    DaDor::Gl2Api_ResetCounts();
    DaDor::DDraw_ResetForTest();
    platform::WindowBackend& w = platform::windowBackend();
    ASSERT_TRUE(w.start()) << w.startFailure();
    platform::WindowCreateInfo info;
    info.titleUtf8 = "gl2 test";
    info.clientWidth = 320;
    info.clientHeight = 240;
    info.visible = false;
    info.openGl = true;
    ASSERT_TRUE(w.create(info));
    {
      std::string why;
      auto context = platform::gpuBackend().createContext(platform::GlProfile::Compat21, &why);
      ASSERT_NE(context, nullptr) << why;
      PinGlDrivers();
    }
    backend.reset(DaDor::Gl2Backend_Create());
  }
  void TearDown() override {
    if (backend) backend->EndDevice();
    backend.reset();
    DaDor::Gl2Api_ClearFailures();
    DaDor::DDraw_ResetForTest();
    platform::windowBackend().destroy();
    platform::windowBackend().stop();
  }
  static DaDor::DeviceStart StartOf(int w, int h) { return {w, h, 32, 0, 1, 0}; }

  struct Deleter {
    void operator()(DaDor::GraphicsBackend* b) const { DaDor::Gl2Backend_Destroy(b); }
  };
  std::unique_ptr<DaDor::GraphicsBackend, Deleter> backend;
};

class Gl2LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    DaDor::Gl2Api_ClearFailures();
    DaDor::Gl2Api_ResetCounts();
    DaDor::DDraw_ResetForTest();
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
    platform::setPadSource(&pads);
    DaDor::Window_SetClassName(UniqueClassName().c_str());
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    DaDor::Gl2Backend_Register();
    ASSERT_EQ(DaDor::Graphics_RegisterModule(), 0);
  }
  void TearDown() override {
    DaDor::Library_Shutdown();
    DaDor::Graphics_UnregisterModule();
    DaDor::GraphicsBackend_Unregister("gl2");
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    DaDor::Gl2Api_ClearFailures();
    DaDor::DDraw_ResetForTest();
    platform::setPadSource(nullptr);
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
    ::unlink(platform::InstanceLock::pathFor(platform::utf16ToUtf8(UniqueClassName())).c_str());
  }
  void Start(int w = 320, int h = 240) {
    ASSERT_EQ(DaDor::Screen_SetMode(w, h, 32, 0), 0);
    ASSERT_EQ(DaDor::Library_Startup(), 0);
    PinGlDrivers();
  }

  ScopedEnv backendChoice{"ZORBE_GPU_BACKEND", "gl2"};
  ScopedEnv allowSoftware{"ZORBE_GL_ALLOW_SOFTWARE", "1"};
  ScriptedPads pads;
};

// 0x00RRGGBB of every dot of a rectangle of the draw target (graph -1) or a
// graph.
inline std::vector<uint32_t> ReadDots(int graph, int w, int h) {
  std::vector<uint32_t> out;
  DaDor::BASEIMAGE image{};
  const DaDor::GraphRect rect{0, 0, w, h};
  if (DaDor::DrawTarget_MapImageData(&rect, &image, graph, 0, 0, 1, 0) != 0) return out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, image.data + static_cast<ptrdiff_t>(y) * image.pitch + x * 4, 4);
      out.push_back(v & 0xFFFFFF);
    }
  DaDor::DrawTarget_UnmapImageData();
  return out;
}

}  // namespace zorbe_test
