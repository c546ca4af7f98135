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

namespace DaDor::fxtest {

using Dots = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

constexpr uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// A 32-bit software graph with alpha holding `dots`.
inline int MakeGraph(int w, int h, const Dots& dots) {
  BASEIMAGE img{};
  if (BaseImage_CreateArgb8(w, h, &img) < 0) return -1;
  for (int y = 0; y < h; ++y)
    std::memcpy(img.data + static_cast<ptrdiff_t>(y) * img.pitch, dots.data() + static_cast<size_t>(y) * w,
                static_cast<size_t>(w) * 4);
  const int g = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
  BaseImage_Release(&img);
  return g;
}
inline int MakeGraph(int w, int h, uint32_t fill) { return MakeGraph(w, h, Dots(static_cast<size_t>(w) * h, fill)); }

inline Dots ReadGraph(int graph) {
  BASEIMAGE img{};
  if (GraphFx_ReadGraphRect(graph, &img, nullptr) < 0) return {};
  Dots out(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * img.width, img.data + static_cast<ptrdiff_t>(y) * img.pitch,
                static_cast<size_t>(img.width) * 4);
  BaseImage_Release(&img);
  return out;
}

inline uint32_t Dot(int graph, int x, int y) {
  BASEIMAGE img{};
  const GraphRect r = {x, y, x + 1, y + 1};
  if (GraphFx_ReadGraphRect(graph, &img, &r) < 0) return 0xDEADBEEFu;
  uint32_t v;
  std::memcpy(&v, img.data, 4);
  BaseImage_Release(&img);
  return v;
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GraphicsLayer.screenWidth = 640;
    GraphicsLayer.screenHeight = 480;
    GraphicsLayer.screenColorDepth = 32;
    GraphicsLayer.target[0] = -4;
    GraphicsLayer.depthTarget = -2;
    GraphicsLayer.setDrawTarget = nullptr;
    GraphLoad_SetTransferOption(0);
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
    const uint32_t v = Dot(g, 0, 0);
    GraphHandle_Delete(g);
    return v;
  }
  // A one-dot blend through the front end into a fresh destination.
  uint32_t Blend1(uint32_t s, uint32_t b, int kind, int ratio, std::vector<int32_t> params = {}) {
    const int gs = MakeGraph(1, 1, s), gb = MakeGraph(1, 1, b), gd = MakeGraph(1, 1, 0xA5A5A5A5u);
    GraphFx_Run(1, gs, gb, gd, ratio, kind, 0, 0, 1, 1, 0, 0, 1, 0, 0, params.data(), static_cast<int>(params.size()));
    const uint32_t v = Dot(gd, 0, 0);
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
