// The filter and blend differential suite of the GPU back ends: every graph
// filter kind and blend kind run on fixed graphs through the device (the
// back end's filter shaders) and through the software loop (the same call
// with the device's library shaders hidden, so the front end takes its
// software path over the same device graphs), compared dot by dot, alpha
// included, with the row's tolerance. A back end's suite joins it with one
// line:
//
//   INSTANTIATE_TEST_SUITE_P(Gl3, FilterDifferentialTest,
//       ::testing::Combine(::testing::Values(DiffBackend{"gl3", Gl3Backend_Register}),
//                          ::testing::ValuesIn(FilterRows())), FilterTestName);
//
// The library starts once per suite on the back end named.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/library.h"
#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/device.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "platform/window.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/draw_differential.h"
#include "tests/support/graph_dots.h"

namespace zorbe_test {

constexpr int kFxW = 64, kFxH = 48;

// Where a row writes: into another graph at the same place, onto the
// source itself, or into another graph at another place.
enum class FxPlace { Other, InPlace, Moved };

struct FxGraphs {
  int source;    // kFxW x kFxH, colours and alpha ramps
  int blend;     // the same size, another pattern
  int dest;      // drawable, the same size, its own pattern (kept where a kind writes nothing)
  int gradient;  // 100 x 2, a colour ramp
  int uv;        // kFxW / 2 x kFxH / 2, U and V ramps
};

struct FxRow {
  const char* name;
  int tolerance;  // per channel
  FxPlace place;
  int (*run)(const FxGraphs& g, int dest, int destX, int destY);
};

inline void PrintTo(const FxRow& row, std::ostream* os) { *os << row.name; }

inline std::string FilterTestName(const ::testing::TestParamInfo<std::tuple<DiffBackend, FxRow>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// A filter of the whole source at (0, 0) into `dest` at (x, y).
template <class... P>
int FxFilter(const FxGraphs& g, int dest, int x, int y, int kind, P... params) {
  return DaDor::GraphFx_FilterRectToGraph(g.source, dest, 0, 0, kFxW, kFxH, x, y, kind, params...);
}
template <class... P>
int FxBlend(const FxGraphs& g, int dest, int x, int y, int kind, int ratio, P... params) {
  return DaDor::GraphFx_BlendRect(g.source, g.blend, dest, 0, 0, kFxW, kFxH, 0, 0, x, y, ratio, kind, params...);
}

// The source's dots in a graph stored in four 32 x 32 texture pieces, -1
// when it cannot be made.
inline int FxPiecedSource(const FxGraphs& g) {
  using namespace DaDor;
  GraphCreateParam p;
  GraphCreateParam_Init(&p, 32, 1, 0);
  p.maxTextureSize = 32;
  const int pieced = GraphHandle_CreateFromParam(&p, kFxW, kFxH, 0, 0, 0, 0);
  const GRAPHRECORD* r = GraphHandle_GetRecord(pieced, 0);
  EXPECT_TRUE(r && r->texSet && r->texSet->pieceCount == 4) << "not four pieces";
  BASEIMAGE image{};
  const GraphRect all{0, 0, kFxW, kFxH};
  const bool copied = pieced >= 0 && GraphFx_ReadGraphRect(g.source, &image, nullptr) >= 0 &&
                      GraphHandle_TransferImage(&all, 0, 0, pieced, &image, nullptr, 0, 0, 0, 0) >= 0;
  BaseImage_Release(&image);
  if (!copied) {
    GraphHandle_Delete(pieced);
    return -1;
  }
  return pieced;
}
// A filter as FxFilter, from a copy of the source stored in several pieces.
template <class... P>
int FxPiecedFilter(const FxGraphs& g, int dest, int x, int y, int kind, P... params) {
  const int pieced = FxPiecedSource(g);
  if (pieced < 0) return -2;
  const int r = DaDor::GraphFx_FilterRectToGraph(pieced, dest, 0, 0, kFxW, kFxH, x, y, kind, params...);
  DaDor::GraphHandle_Delete(pieced);
  return r;
}

inline std::vector<FxRow> FilterRows() {
  using namespace DaDor;
  std::vector<FxRow> rows = {
      {"Mono", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 0, 60, -90); }},
      {"MonoInPlace", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 0, -255, 255); }},
      {"Gauss8", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 1, 8, 300); }},
      {"Gauss16InPlace", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 1, 16, 1000); }},
      {"Gauss32Moved", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 1, 32, 2500); }},
      {"DownScale2", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 2, 2); }},
      {"DownScale4InPlace", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 2, 4); }},
      {"DownScale8Moved", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 2, 8); }},
      {"BrightClipLessKeep", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 3, 2, 100, 0); }},
      {"BrightClipLessKeepMoved", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 3, 2, 100, 0); }},
      {"BrightClipGreaterFill", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 3, 5, 90, 1, 0x336699, 200); }},
      {"BrightClipGreaterFillPremul", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 18, 5, 90, 1, 0x336699, 200); }},
      {"BrightClipLessFillPremulInPlace", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 18, 2, 120, 1, 0x804020, 255); }},
      {"BrightScale", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 4, 40, 200); }},
      {"BrightScalePremul", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 19, 10, 120); }},
      {"HsbRelative", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 5, 0, 75, 120, -60); }},
      {"HsbAbsolutePremul", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 20, 1, 200, -100, 80); }},
      {"HsbRelativePremulInPlace", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 20, 0, -150, 255, 30); }},
      {"HsbRelativeMoved", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 5, 0, 170, -90, 200); }},
      {"HsbRelativePremulPieced", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxPiecedFilter(g, d, x, y, 20, 0, -40, 200, -120); }},
      {"Invert", 0, FxPlace::Other, [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 6); }},
      {"InvertPremul", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 21); }},
      {"Level", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 7, 20, 230, 150, 10, 240); }},
      {"LevelPremul", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 22, 0, 128, 60, 30, 255); }},
      {"TwoColor", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) {
         return FxFilter(g, d, x, y, 8, 100, 0x102030, 255, 0xE0C0A0, 128);
       }},
      {"TwoColorPremul", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) {
         return FxFilter(g, d, x, y, 23, 140, 0x804020, 90, 0x20FF80, 200);
       }},
      {"GradientMap", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 9, g.gradient, 0); }},
      {"GradientMapReverse", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 9, g.gradient, 1); }},
      {"GradientMapPremul", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 24, g.gradient, 0); }},
      {"GradientMapReversePremul", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 24, g.gradient, 1); }},
      {"ToPremulAlpha", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 10); }},
      {"FromPremulAlpha", 0, FxPlace::InPlace,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 11); }},
      // A source of several texture pieces is gathered into a work graph
      // first; the gauss reads across the pieces' seams.
      {"InvertPiecedSource", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxPiecedFilter(g, d, x, y, 6); }},
      {"Gauss16PiecedSourceMoved", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxPiecedFilter(g, d, x, y, 1, 16, 1000); }},
      {"LevelPiecedSource", 0, FxPlace::Moved,
       [](const FxGraphs& g, int d, int x, int y) { return FxPiecedFilter(g, d, x, y, 7, 20, 230, 150, 10, 240); }},
      {"YuvToRgbUv", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int x, int y) { return FxFilter(g, d, x, y, 13, g.uv); }},
      {"YuvToRgbUvAlphaHalf", 0, FxPlace::Other,
       [](const FxGraphs& g, int d, int,
          int) { return GraphFx_FilterRectToGraph(g.source, d, 0, 0, kFxW / 2, kFxH, 0, 0, 15, g.uv); }},
  };
  // Every blend kind but channel select, straight and premultiplied; soft
  // light (11, 28) raises a float power that the device's pow rounds apart
  // from the processor's by a unit in the last place, enough to move a
  // truncated byte by one.
  static const char* const kBlendNames[17] = {
      "Normal", "Channels", "Multiply",  "Subtract",  "Add",       "Screen",      "Overlay",  "Dodge",        "Burn",
      "Darken", "Lighten",  "SoftLight", "HardLight", "Exclusion", "NormalAlpha", "AddAlpha", "MultiplyAlpha"};
  // Names built once: the rows keep pointers into them.
  static std::vector<std::string> names;
  const bool named = !names.empty();
  static int (*const kBlendRuns[34])(const FxGraphs&, int, int, int) = {
#define ZORBE_FX_BLEND_RUN(k) \
  [](const FxGraphs& g, int d, int x, int y) { return FxBlend(g, d, x, y, k, (k) % 3 == 0 ? 255 : 40 + 6 * (k)); }
      ZORBE_FX_BLEND_RUN(0),  ZORBE_FX_BLEND_RUN(1),  ZORBE_FX_BLEND_RUN(2),  ZORBE_FX_BLEND_RUN(3),
      ZORBE_FX_BLEND_RUN(4),  ZORBE_FX_BLEND_RUN(5),  ZORBE_FX_BLEND_RUN(6),  ZORBE_FX_BLEND_RUN(7),
      ZORBE_FX_BLEND_RUN(8),  ZORBE_FX_BLEND_RUN(9),  ZORBE_FX_BLEND_RUN(10), ZORBE_FX_BLEND_RUN(11),
      ZORBE_FX_BLEND_RUN(12), ZORBE_FX_BLEND_RUN(13), ZORBE_FX_BLEND_RUN(14), ZORBE_FX_BLEND_RUN(15),
      ZORBE_FX_BLEND_RUN(16), ZORBE_FX_BLEND_RUN(17), ZORBE_FX_BLEND_RUN(18), ZORBE_FX_BLEND_RUN(19),
      ZORBE_FX_BLEND_RUN(20), ZORBE_FX_BLEND_RUN(21), ZORBE_FX_BLEND_RUN(22), ZORBE_FX_BLEND_RUN(23),
      ZORBE_FX_BLEND_RUN(24), ZORBE_FX_BLEND_RUN(25), ZORBE_FX_BLEND_RUN(26), ZORBE_FX_BLEND_RUN(27),
      ZORBE_FX_BLEND_RUN(28), ZORBE_FX_BLEND_RUN(29), ZORBE_FX_BLEND_RUN(30), ZORBE_FX_BLEND_RUN(31),
      ZORBE_FX_BLEND_RUN(32), ZORBE_FX_BLEND_RUN(33),
#undef ZORBE_FX_BLEND_RUN
  };
  for (int k = 0; k < 34; ++k) {
    const int base = k >= 17 ? k - 17 : k;
    if (base == 1) continue;
    if (!named) names.push_back(std::string("Blend") + kBlendNames[base] + (k >= 17 ? "Premul" : ""));
    const FxPlace place = k % 3 == 0 ? FxPlace::Other : (k % 3 == 1 ? FxPlace::InPlace : FxPlace::Moved);
    rows.push_back({nullptr, base == 11 ? 1 : 0, place, kBlendRuns[k]});
  }
  // Channel select: the precompiled table, the swapped table, the named
  // forms and the general one.
  rows.push_back({"ChannelsTable", 0, FxPlace::Other,
                  [](const FxGraphs& g, int d, int x, int y) { return FxBlend(g, d, x, y, 1, 255, 2, 0, 1, 3); }});
  rows.push_back({"ChannelsSwappedTablePremul", 0, FxPlace::InPlace,
                  [](const FxGraphs& g, int d, int x, int y) { return FxBlend(g, d, x, y, 18, 255, 4, 5, 6, 7); }});
  rows.push_back({"ChannelsRgbWithBlendAlpha", 0, FxPlace::Moved,
                  [](const FxGraphs& g, int d, int x, int y) { return FxBlend(g, d, x, y, 1, 255, 4, 5, 6, 3); }});
  rows.push_back({"ChannelsGreyWithBlendAlpha", 0, FxPlace::Other,
                  [](const FxGraphs& g, int d, int x, int y) { return FxBlend(g, d, x, y, 1, 255, 1, 1, 1, 6); }});
  rows.push_back({"ChannelsGeneral", 0, FxPlace::Other,
                  [](const FxGraphs& g, int d, int x, int y) { return FxBlend(g, d, x, y, 1, 255, 2, 1, 0, 7); }});
  size_t n = 0;
  for (FxRow& r : rows)
    if (!r.name) r.name = names[n++].c_str();
  return rows;
}

class FilterDifferentialTest : public ::testing::TestWithParam<std::tuple<DiffBackend, FxRow>> {
 protected:
  static void TearDownTestSuite() { Stop(); }

  void SetUp() override {
    const DiffBackend& b = std::get<0>(GetParam());
    if (started_ != b.name) {
      Stop();
      Start(b);
    }
    ASSERT_EQ(started_, b.name) << "the back end did not start";
    ASSERT_EQ(DaDor::GraphicsDeviceCapabilities.libraryShaders, 1) << "the back end has no filter shaders";
  }

  static void Start(const DiffBackend& backend) {
    using namespace DaDor;
    Log_SetEnabled(0);
    Window_ResetAll();
    Pump_Reset();
    platform::setPadSource(&Pads());
    className_ = UniqueClassName();
    Window_SetClassName(className_.c_str());
    Screen_ResetAll();
    Present_ResetAll();
    setenv("ZORBE_GPU_BACKEND", backend.name, 1);
    setenv("ZORBE_GL_ALLOW_SOFTWARE", "1", 1);
    LibraryOptions_Reload();
    backend.registerBackend();
    if (Graphics_RegisterModule() != 0) return;
    Graphics_SetUseHardware(1);
    if (Screen_SetMode(320, 240, 32, 0) != 0 || Library_Startup() != 0 || !Graphics_IsHardware()) {
      started_ = backend.name;
      Stop();
      return;
    }
    started_ = backend.name;
  }

  static void Stop() {
    using namespace DaDor;
    if (started_.empty()) return;
    Library_Shutdown();
    Graphics_UnregisterModule();
    GraphicsBackend_Unregister(started_.c_str());
    started_.clear();
    Screen_ResetAll();
    Present_ResetAll();
    platform::setPadSource(nullptr);
    Window_ResetAll();
    Pump_Reset();
    unsetenv("ZORBE_GPU_BACKEND");
    unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    LibraryOptions_Reload();
  }

  static ScriptedPads& Pads() {
    static ScriptedPads pads;
    return pads;
  }

  static FxGraphs MakeGraphs() {
    FxGraphs g{};
    // Colours over the whole range and an alpha that runs 0..255 across
    // the rows (some dots premultiplied-valid, some not, as graphs are).
    g.source = MakeDotGraph(
        kFxW, kFxH,
        [](int x, int y) {
          const uint32_t a = static_cast<uint32_t>(y * 255 / (kFxH - 1)), r = static_cast<uint32_t>(x * 4 + y % 4),
                         gr = static_cast<uint32_t>((x * 7 + y * 3) & 0xFF),
                         b = static_cast<uint32_t>((x ^ (y * 5)) * 4 & 0xFF);
          return a << 24 | r << 16 | gr << 8 | b;
        },
        true);
    g.blend = MakeDotGraph(
        kFxW, kFxH,
        [](int x, int y) {
          const uint32_t a = static_cast<uint32_t>((x * 4 + 3) & 0xFF), r = static_cast<uint32_t>((y * 9 + x) & 0xFF),
                         gr = static_cast<uint32_t>(255 - x * 4), b = static_cast<uint32_t>((x * y) & 0xFF);
          return a << 24 | r << 16 | gr << 8 | b;
        },
        false);
    g.dest = MakeDotGraph(
        kFxW + 16, kFxH + 8,
        [](int x, int y) { return 0x80000000u | static_cast<uint32_t>((x * 3) << 8 | (y * 5)) | 0x400000u; }, true);
    g.gradient = MakeDotGraph(
        100, 2,
        [](int x, int y) {
          return static_cast<uint32_t>(255 - x * 2) << 24 | static_cast<uint32_t>(x * 2) << 16 |
                 static_cast<uint32_t>(y * 100 + 50) << 8 | static_cast<uint32_t>(255 - x);
        },
        false);
    g.uv = MakeDotGraph(
        kFxW / 2, kFxH / 2,
        [](int x, int y) {
          return 0xFF000000u | static_cast<uint32_t>((y * 10) & 0xFF) << 8 | static_cast<uint32_t>(x * 8);
        },
        false);
    return g;
  }

  // The written graph's dots before the row.
  static std::vector<uint32_t> Untouched(const FxRow& row) {
    FxGraphs g = MakeGraphs();
    std::vector<uint32_t> dots = GraphDots(row.place == FxPlace::InPlace ? g.source : g.dest);
    for (int h : {g.source, g.blend, g.dest, g.gradient, g.uv}) DaDor::GraphHandle_Delete(h);
    return dots;
  }

  // A drawable graph with float channels holding the dots of `graph`; -1
  // when the device makes none.
  static int FloatCopy(int graph) {
    using namespace DaDor;
    int w = 0, h = 0;
    if (GraphHandle_GetSize(graph, &w, &h) < 0) return -1;
    const int made = GraphHandle_CreateWorkTarget(w, h, 1);
    if (made < 0) return -1;
    BASEIMAGE image{};
    const GraphRect all{0, 0, w, h};
    if (GraphFx_ReadGraphRect(graph, &image, nullptr) < 0 ||
        GraphHandle_TransferImage(&all, 0, 0, made, &image, nullptr, 0, 0, 0, 0) < 0) {
      BaseImage_Release(&image);
      GraphHandle_Delete(made);
      return -1;
    }
    BaseImage_Release(&image);
    return made;
  }

  // Runs the row on fresh graphs, with the device's filters or without;
  // the written graph's dots. With floatDest the row writes into a float
  // copy of its destination graph (its passes then ping-pong through float
  // work graphs).
  static std::vector<uint32_t> RunRow(const FxRow& row, bool device, int* result, bool floatDest = false) {
    using namespace DaDor;
    const int shaders = GraphicsDeviceCapabilities.libraryShaders;
    FxGraphs g = MakeGraphs();
    if (floatDest) {
      const int copy = FloatCopy(g.dest);
      EXPECT_GE(copy, 0) << "no float graph";
      GraphHandle_Delete(g.dest);
      g.dest = copy;
      const GRAPHRECORD* r = GraphHandle_GetRecord(copy, 0);
      EXPECT_TRUE(r && r->texSet && r->texSet->format.floatChannels);
    }
    EXPECT_GE(g.source, 0);
    EXPECT_GE(g.blend, 0);
    EXPECT_GE(g.dest, 0);
    const int dest = row.place == FxPlace::InPlace ? g.source : g.dest;
    const int x = row.place == FxPlace::Moved ? 9 : 0, y = row.place == FxPlace::Moved ? 5 : 0;
    if (!device) GraphicsDeviceCapabilities.libraryShaders = 0;
    *result = row.run(g, dest, x, y);
    GraphicsDeviceCapabilities.libraryShaders = shaders;
    std::vector<uint32_t> dots = GraphDots(dest);
    for (int h : {g.source, g.blend, g.dest, g.gradient, g.uv}) GraphHandle_Delete(h);
    return dots;
  }

  // How many dots of two pictures `width` dots wide differ by more than
  // `tolerance` in some channel; the first of them described in *first.
  static int CountBeyond(const std::vector<uint32_t>& soft, const std::vector<uint32_t>& gpu, int tolerance, int width,
                         std::string* first) {
    int bad = 0;
    for (size_t i = 0; i < soft.size() && i < gpu.size(); ++i) {
      int worst = 0;
      for (int s = 0; s < 32; s += 8)
        worst =
            std::max(worst, std::abs(static_cast<int>((soft[i] >> s) & 0xFF) - static_cast<int>((gpu[i] >> s) & 0xFF)));
      if (worst > tolerance && bad++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "first at (%d, %d): software %08X, device %08X", static_cast<int>(i) % width,
                      static_cast<int>(i) / width, soft[i], gpu[i]);
        *first = text;
      }
    }
    return bad;
  }

  static std::string started_;
  static std::u16string className_;  // the window class of the suite's start
};
inline std::string FilterDifferentialTest::started_;
inline std::u16string FilterDifferentialTest::className_;

TEST_P(FilterDifferentialTest, DeviceMatchesSoftware) {
  const FxRow& row = std::get<1>(GetParam());
  int softResult = 0, deviceResult = 0;
  const std::vector<uint32_t> soft = RunRow(row, false, &softResult);
  const std::vector<uint32_t> gpu = RunRow(row, true, &deviceResult);
  EXPECT_EQ(deviceResult, softResult);
  EXPECT_EQ(softResult, 0);
  // The device drew with its own shader (one is kept per variant), and the
  // row changed the graph it wrote.
  EXPECT_GT(DaDor::Handle_GetCount(DaDor::kHandleTypeShader), 0);
  EXPECT_NE(soft, Untouched(row)) << "the row wrote nothing";
  ASSERT_FALSE(soft.empty());
  ASSERT_EQ(soft.size(), gpu.size());
  std::string first;
  const int bad = CountBeyond(soft, gpu, row.tolerance, row.place == FxPlace::InPlace ? kFxW : kFxW + 16, &first);
  EXPECT_EQ(bad, 0) << row.name << ": " << bad << " dots beyond " << row.tolerance << " per channel; " << first;
}

// The same rows written into a float graph: the device's passes run through
// float work graphs and textures, and the picture stays the software's.
TEST_P(FilterDifferentialTest, FloatDestinationMatchesSoftware) {
  const FxRow& row = std::get<1>(GetParam());
  if (row.place == FxPlace::InPlace) GTEST_SKIP() << "writes into its own (byte) source";
  int softResult = 0, deviceResult = 0;
  const std::vector<uint32_t> soft = RunRow(row, false, &softResult);
  const std::vector<uint32_t> gpu = RunRow(row, true, &deviceResult, true);
  EXPECT_EQ(deviceResult, softResult);
  ASSERT_EQ(soft.size(), gpu.size());
  std::string first;
  const int bad = CountBeyond(soft, gpu, row.tolerance, kFxW + 16, &first);
  EXPECT_EQ(bad, 0) << row.name << ": " << bad << " dots beyond " << row.tolerance << " per channel; " << first;
}

}  // namespace zorbe_test
