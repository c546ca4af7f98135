// Shared set-up of the graph filter tests: software graphs made from ARGB
// dots and read back through the filters' own graph reader, and a recording
// device op that captures the context the front end hands a kind routine.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"
#include "tests/support/graph_dots.h"
#include "tests/support/soft_screen.h"

namespace DaDor::fxtest {

using Dots = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

constexpr uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// A 32-bit software graph with alpha holding `dots`.
inline int MakeGraph(int w, int h, const Dots& dots) {
  return zorbe_test::MakeDotGraph(
      w, h, [&dots, w](int x, int y) { return dots[static_cast<size_t>(y) * w + x]; }, false);
}
inline int MakeGraph(int w, int h, uint32_t fill) { return MakeGraph(w, h, Dots(static_cast<size_t>(w) * h, fill)); }

using zorbe_test::GraphDot;
using zorbe_test::GraphDots;

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorbe_test::UseSoftScreen();
    ASSERT_EQ(GraphHandle_InitTypes(), 0);
  }
  void TearDown() override {
    GraphFx_SetDeviceHooks(nullptr);
    GraphicsApiSelector = 0;
    GraphicsDeviceCapabilities.libraryShaders = 0;
    GraphHandle_TermTypes();
  }

  // A one-dot filter through the front end, in place.
  uint32_t Filter1(uint32_t dot, int kind, std::vector<int32_t> params, int* result = nullptr) {
    const int g = MakeGraph(1, 1, dot);
    const int r =
        GraphFx_Run(0, g, -1, g, 0, kind, 0, 0, 1, 1, 0, 0, 0, 0, 0, params.data(), static_cast<int>(params.size()));
    if (result) *result = r;
    const uint32_t v = GraphDot(g, 0, 0);
    GraphHandle_Delete(g);
    return v;
  }
  // A one-dot blend through the front end into a fresh destination.
  uint32_t Blend1(uint32_t s, uint32_t b, int kind, int ratio, std::vector<int32_t> params = {}) {
    const int gs = MakeGraph(1, 1, s), gb = MakeGraph(1, 1, b), gd = MakeGraph(1, 1, 0xA5A5A5A5u);
    GraphFx_Run(1, gs, gb, gd, ratio, kind, 0, 0, 1, 1, 0, 0, 1, 0, 0, params.data(), static_cast<int>(params.size()));
    const uint32_t v = GraphDot(gd, 0, 0);
    GraphHandle_Delete(gs), GraphHandle_Delete(gb), GraphHandle_Delete(gd);
    return v;
  }
};

// Captures the contexts the front end hands the device, and what the kind
// routine passed: the device path is taken while it is installed.
struct DeviceCapture {
  static inline std::vector<GraphFxContext> contexts;
  static inline std::vector<std::vector<float>> args;
  static int Op(GraphFxContext* c, const float* a, int n) {
    contexts.push_back(*c);
    args.emplace_back(a, a + n);
    return 0;
  }
  DeviceCapture() {
    contexts.clear();
    args.clear();
    GraphFxDeviceHooks hooks{};
    hooks.op = &DeviceCapture::Op;
    GraphFx_SetDeviceHooks(&hooks);
    GraphicsApiSelector = 1;
    GraphicsDeviceCapabilities.libraryShaders = 1;
  }
  ~DeviceCapture() {
    GraphFx_SetDeviceHooks(nullptr);
    GraphicsApiSelector = 0;
    GraphicsDeviceCapabilities.libraryShaders = 0;
  }
};

}  // namespace DaDor::fxtest
