// The drawing differential suite of the GPU back ends: the same front-end
// calls drawn by the software renderer and by a back end into a 640 x 480
// drawable graph, read back and compared dot by dot with the tolerance class
// each row states. One table of rows serves every back end: a back end's
// suite instantiates DrawDifferentialTest with its own DiffBackend
// (name, registration), e.g.
//
//   INSTANTIATE_TEST_SUITE_P(Gl3, DrawDifferentialTest,
//       ::testing::Combine(::testing::Values(DiffBackend{"gl3", Gl3Backend_Register}),
//                          ::testing::ValuesIn(DifferentialRows())), DiffTestName);
//
// A failing row writes the software picture, the back end's and their
// difference (PPM) into $ZORBE_GOLDEN_OUT, else differential-failures/.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "lib/base/library.h"
#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "platform/window.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/gl_test_env.h"

namespace zorbe_test {

constexpr int kDiffWidth = 640;
constexpr int kDiffHeight = 480;

enum class DiffTolerance {
  Exact,
  Channel1,       // at most 1 per channel
  Channel2,       // at most 2 per channel
  Channel8,       // at most 8 per channel
  ExactInside,    // exact away from a one-dot border of `inside`
  OutlinePercent  // at most 1 % of the figure's dots differ, only on its outline
                  // or by a one-dot texel shift (of the pattern or the ramp)
};
// The rule wipes at positions 0 and 255 are held to 1 per channel, not to
// exact: the software renderer floors its weight-over-256 mixes where the
// GPU's blender rounds.

// The graphs every row may draw with, made the same way on both renderers.
struct DiffGraphs {
  int target;       // the 640 x 480 drawable graph the rows draw into
  int opaque;       // 64 x 48, a pattern without alpha
  int alpha;        // 64 x 48, a pattern with alpha from 0 to 255
  int rule;         // 64 x 48, a grey ramp from left to right
  int renderGraph;  // 64 x 48 drawable graph
  int copyGraph;    // 64 x 48 graph for screen copies
  int keyed;        // 64 x 48 without alpha, every third dot of the trans colour (black)
  int alphaTarget;  // 64 x 48 drawable graph with an alpha channel
  int ramp;         // 64 x 48, a grey ramp from top to bottom
  int pieced;       // the opaque pattern in textures of at most 32 x 32 (four pieces on a device)
  int colourKeyed;  // `keyed` as a colour kind (no alpha channel, no alpha test), black its trans colour
};

struct DiffRow {
  const char* name;
  DiffTolerance tolerance;
  void (*draw)(const DiffGraphs& g);
  DaDor::GraphRect inside;  // ExactInside: the rectangle whose border may differ
};

struct DiffBackend {
  const char* name;
  int (*registerBackend)();
  // Not null: the rows draw on the screen (shown dot for dot) instead of
  // into a drawable graph, and this must answer true once a row is drawn:
  // the back end's word that its screen path under test (e.g. the window's
  // own framebuffer) is the one that drew. `label` names that variant.
  bool (*drawsOnScreen)() = nullptr;
  const char* label = "";
};

// A background of coloured boxes so that every blend has something to mix
// with (drawn the same on both renderers: filled boxes are exact).
inline void DiffBackground() {
  using namespace DaDor;
  for (int y = 0; y < kDiffHeight; y += 40)
    for (int x = 0; x < kDiffWidth; x += 40) {
      const uint32_t r = static_cast<uint32_t>(x * 255 / kDiffWidth), g = static_cast<uint32_t>(y * 255 / kDiffHeight);
      const uint32_t b = static_cast<uint32_t>(((x + y) / 40 % 2) * 160 + 40);
      Draw2D_BoxFilled(x, y, x + 40, y + 40, r << 16 | g << 8 | b);
    }
}

// A target with an alpha channel keeps what a graph drawn into it with
// trans left: drawn back with trans it shows the graph as if drawn
// straight, without trans the graph as if drawn with trans over black (the
// target holds premultiplied colour). The keyed graph (alpha 0 or 255) must
// come back exactly; the alpha pattern within the rounding of the colour
// the target keeps. The software renderer has no such targets: its
// reference is the graph drawn straight to the same place, cut to the
// target's rectangle (over black, when drawn back without trans).
template <bool AlphaGraph>
void AlphaTargetDrawnBack(const DiffGraphs& g) {
  using namespace DaDor;
  DiffBackground();
  const int graph = AlphaGraph ? g.alpha : g.keyed;
  struct Place {
    int x, y;  // where the graph goes in the alpha target
  };
  const Place places[2] = {{0, 0}, {24, 16}};  // the second is cut at the target's edges
  for (int i = 0; i < 2; ++i) {
    const int left = 100 + i * 200, top = 80;
    for (int trans : {1, 0}) {
      const int y = top + (trans ? 0 : 100);
      if (Graphics_IsHardware()) {
        DrawState_SetTarget(g.alphaTarget);
        Screen_SetClearColor(0, 0, 0);
        Screen_Clear();
        Draw2D_Graph(places[i].x, places[i].y, graph, 1);
        DrawState_SetTarget(g.target);
        Draw2D_Graph(left, y, g.alphaTarget, trans);
      } else {
        DrawState_SetArea(left, y, left + 64, y + 48);
        if (!trans) Draw2D_BoxFilled(left, y, left + 64, y + 48, 0x000000);
        Draw2D_Graph(left + places[i].x, y + places[i].y, graph, 1);
        DrawState_SetArea(0, 0, kDiffWidth, kDiffHeight);
      }
    }
  }
}

// A rule wipe of the opaque pattern (or, with trans, of the alpha pattern)
// over the background.
template <int Position, int Range, int Trans = 0>
void RuleWipeAt(const DiffGraphs& g) {
  DiffBackground();
  DaDor::DrawState_SelectBlendGraph(g.rule, Position, Range);
  DaDor::Draw2D_Graph(100, 80, Trans ? g.alpha : g.opaque, Trans);
  DaDor::DrawState_SelectBlendGraph(-1, 0, 0);
}

inline std::vector<DiffRow> DifferentialRows() {
  return {
      {"Clear",
       DiffTolerance::Exact,
       [](const DiffGraphs&) {
         DaDor::Screen_SetClearColor(0x30, 0x60, 0x90);
         DaDor::Screen_Clear();
       },
       {}},
      {"ClearRectangle",
       DiffTolerance::Exact,
       [](const DiffGraphs&) {
         DiffBackground();
         DaDor::Screen_SetClearColor(0x90, 0x30, 0x10);
         const DaDor::GraphRect r{-20, 30, 200, 120};
         DaDor::Screen_ClearRect(&r);
       },
       {}},
      {"FilledBox",
       DiffTolerance::Exact,
       [](const DiffGraphs&) {
         DiffBackground();
         DaDor::Draw2D_BoxFilled(13, 17, 211, 93, 0xC08040);
       },
       {}},
      {"OpaqueGraph",
       DiffTolerance::Exact,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::Draw2D_Graph(37, 21, g.opaque, 0);
         DaDor::Draw2D_Graph(600, 450, g.opaque, 0);  // clipped at the target's edge
       },
       {}},
      {"RenderTargetDrawnBack",
       DiffTolerance::Exact,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SetTarget(g.renderGraph);
         DaDor::Draw2D_BoxFilled(0, 0, 64, 48, 0x204060);
         DaDor::Draw2D_Graph(8, 6, g.opaque, 0);
         DaDor::DrawState_SetTarget(g.target);
         DaDor::Draw2D_Graph(300, 200, g.renderGraph, 0);
       },
       {}},
      // A graph drawn into with samples and drawn back shows the resolved
      // picture: where every sample of a dot is covered, the dot itself.
      {"MultisampledTargetDrawnBack",
       DiffTolerance::Exact,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::GraphCreateParam p;
         DaDor::GraphCreateParam_InitRenderTarget(&p, 32, 0);
         p.multisampleCount = 4;
         const int ms = DaDor::GraphHandle_CreateFromParam(&p, 64, 48, 0, 0, 0, 0);
         EXPECT_GE(ms, 0);
         DaDor::DrawState_SetTarget(ms);
         DaDor::Draw2D_BoxFilled(0, 0, 64, 48, 0x204060);
         DaDor::Draw2D_Graph(8, 6, g.opaque, 0);
         DaDor::Draw2D_BoxFilled(40, 30, 60, 44, 0xE0C020);
         DaDor::DrawState_SetTarget(g.target);
         DaDor::Draw2D_Graph(300, 200, ms, 0);
         DaDor::Draw2D_Graph(500, 100, ms, 0);
         DaDor::GraphHandle_Delete(ms);
         // On a device (Mesa's have multisampling) the graph took its
         // samples: a slanted edge drawn into one comes out with dots
         // between its two colours, which the software renderer's has not.
         if (DaDor::Graphics_IsHardware()) {
           const int edge = DaDor::GraphHandle_CreateFromParam(&p, 32, 32, 0, 0, 0, 0);
           DaDor::DrawState_SetTarget(edge);
           DaDor::ScreenVertex tri[3] = {};
           const float corners[3][2] = {{0, 0}, {32, 3}, {0, 32}};
           for (int i = 0; i < 3; ++i) {
             tri[i].x = corners[i][0], tri[i].y = corners[i][1], tri[i].rhw = 1.0f;
             tri[i].r = tri[i].g = tri[i].b = tri[i].a = 255;
           }
           DaDor::Draw2D_PrimitiveList(tri, 3, DaDor::kTriangleList, DaDor::kGraphNone, 0);
           DaDor::DrawState_SetTarget(g.target);
           int between = 0;
           DaDor::BASEIMAGE image{};
           const DaDor::GraphRect all{0, 0, 32, 32};
           if (DaDor::DrawTarget_MapImageData(&all, &image, edge, 0, 0, 1, 0) == 0) {
             for (int y = 0; y < 32; ++y)
               for (int x = 0; x < 32; ++x) {
                 const uint8_t blue = image.data[static_cast<ptrdiff_t>(y) * image.pitch + x * 4];
                 between += blue != 0 && blue != 0xFF ? 1 : 0;
               }
             DaDor::DrawTarget_UnmapImageData();
           }
           EXPECT_GT(between, 0) << "drawn with samples";
           DaDor::GraphHandle_Delete(edge);
         }
       },
       {}},
      {"GraphCutOuts",
       DiffTolerance::Channel2,
       [](const DiffGraphs& g) {
         DiffBackground();
         // Cut-outs narrow the draw area for each draw, as glyphs do.
         for (int i = 0; i < 8; ++i)
           DaDor::Draw2D_GraphRect(30 + i * 20, 300, (i * 7) % 48, (i * 5) % 32, 16, 16, g.alpha, 1, 0);
         DaDor::Draw2D_GraphRect(400, 40, 10, 10, 30, 20, g.opaque, 0, 1);
       },
       {}},
      {"TransColourGraph",
       DiffTolerance::Exact,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::Draw2D_Graph(60, 60, g.keyed, 1);
         DaDor::Draw2D_Graph(160, 60, g.keyed, 0);
       },
       {}},
      // A colour kind keeps no alpha of its own: the trans colour written
      // into it is what a draw with trans leaves out.
      {"TransColourColourKind",
       DiffTolerance::Exact,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::Draw2D_Graph(60, 60, g.colourKeyed, 1);
         DaDor::Draw2D_Graph(160, 60, g.colourKeyed, 0);
       },
       {}},
      {"BoxOutlines",
       DiffTolerance::Channel1,
       [](const DiffGraphs&) {
         DiffBackground();
         // Blended, so a dot drawn twice would show.
         DaDor::DrawState_SetBlendMode(DaDor::DrawBlend::Alpha, 128);
         DaDor::Draw2D_BoxOutline(20, 20, 120, 90, 0xFFFFFF);
         DaDor::Draw2D_BoxOutline(280, 20, 282, 22, 0xFFFFFF);
         DaDor::Draw2D_BoxOutline(300, 20, 303, 23, 0xFFFFFF);
       },
       {}},
      {"Parallelogram",
       DiffTolerance::OutlinePercent,
       [](const DiffGraphs& g) {
         DaDor::Screen_SetClearColor(0, 0, 0);
         DaDor::Screen_Clear();
         DaDor::Draw2D_GraphQuad(100, 100, 164, 110, 154, 158, 90, 148, g.opaque, 0);
       },
       {}},
      // A quad that is no parallelogram: the back end may map the graph
      // over an 8 x 8 grid where the software renderer draws the quad's two
      // triangles. Both cover the same shape (outline class), and on a
      // trapezoid with level top and bottom edges a graph that changes only
      // from top to bottom reads the same rows either way.
      {"TrapezoidQuad",
       DiffTolerance::OutlinePercent,
       [](const DiffGraphs& g) {
         DaDor::Screen_SetClearColor(0, 0, 0);
         DaDor::Screen_Clear();
         DaDor::Draw2D_GraphQuad(140, 100, 220, 100, 300, 191, 60, 191, g.ramp, 0);
         DaDor::Draw2D_GraphQuad(400, 250, 560, 250, 520, 327, 440, 327, g.ramp, 0);
       },
       {}},
      {"TriangleList",
       DiffTolerance::OutlinePercent,
       [](const DiffGraphs& g) {
         DaDor::Screen_SetClearColor(0, 0, 0);
         DaDor::Screen_Clear();
         auto v = [](float x, float y, float u, float t) {
           return DaDor::ScreenVertex{x, y, 0, 1, 255, 255, 255, 255, u, t};
         };
         const DaDor::ScreenVertex list[6] = {v(200, 200, 0, 0), v(328, 200, 1, 0), v(200, 296, 0, 1),
                                              v(328, 200, 1, 0), v(328, 296, 1, 1), v(200, 296, 0, 1)};
         DaDor::Draw2D_PrimitiveList(list, 6, DaDor::kTriangleList, g.opaque, 0);
       },
       {}},
      // A graph cut into several textures draws each piece's part of
      // every triangle.
      {"TriangleListOfAPiecedGraph",
       DiffTolerance::OutlinePercent,
       [](const DiffGraphs& g) {
         DaDor::Screen_SetClearColor(0, 0, 0);
         DaDor::Screen_Clear();
         auto v = [](float x, float y, float u, float t) {
           return DaDor::ScreenVertex{x, y, 0, 1, 255, 255, 255, 255, u, t};
         };
         const DaDor::ScreenVertex list[6] = {v(200, 200, 0, 0), v(328, 200, 1, 0), v(200, 296, 0, 1),
                                              v(328, 200, 1, 0), v(328, 296, 1, 1), v(200, 296, 0, 1)};
         DaDor::Draw2D_PrimitiveList(list, 6, DaDor::kTriangleList, g.pieced, 0);
       },
       {}},
      // A fill of a graph cut from a drawable one fills only its own
      // rectangle.
      {"FillOfACutOutGraph",
       DiffTolerance::Exact,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::GraphHandle_Fill(g.renderGraph, 255, 0, 0, 255, 0);
         const int part = DaDor::GraphHandle_CreateDerived(24, 12, 16, 16, g.renderGraph);
         EXPECT_GE(part, 0);
         EXPECT_EQ(DaDor::GraphHandle_Fill(part, 0, 255, 0, 255, 0), 0);
         DaDor::Draw2D_Graph(300, 200, g.renderGraph, 0);
         DaDor::GraphHandle_Delete(part);
       },
       {}},
      {"ScreenCopyDrawnBack",
       DiffTolerance::Exact,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::Draw2D_Graph(20, 20, g.opaque, 0);
         DaDor::Screen_CopyToGraph(10, 10, 74, 58, g.copyGraph);
         DaDor::Draw2D_Graph(400, 300, g.copyGraph, 0);
       },
       {}},
      {"AlphaTargetDrawnBack", DiffTolerance::Exact, AlphaTargetDrawnBack<false>, {}},
      {"AlphaTargetOfAnAlphaGraphDrawnBack", DiffTolerance::Channel2, AlphaTargetDrawnBack<true>, {}},
      {"AlphaBlend128",
       DiffTolerance::Channel1,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SetBlendMode(DaDor::DrawBlend::Alpha, 128);
         DaDor::Draw2D_Graph(50, 60, g.opaque, 0);
         DaDor::Draw2D_BoxFilled(200, 100, 300, 180, 0xFF2040);
       },
       {}},
      {"Bright",
       DiffTolerance::Channel1,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SetBright(255, 128, 64);
         DaDor::Draw2D_Graph(50, 60, g.opaque, 0);
         DaDor::Draw2D_BoxFilled(200, 100, 300, 180, 0xFFFFFF);
       },
       {}},
      {"PerDotAlphaTrans",
       DiffTolerance::Channel2,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::Draw2D_Graph(70, 90, g.alpha, 1);
       },
       {}},
      {"Add200",
       DiffTolerance::Channel2,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SetBlendMode(DaDor::DrawBlend::Add, 200);
         DaDor::Draw2D_Graph(70, 90, g.opaque, 0);
       },
       {}},
      {"Subtract255",
       DiffTolerance::Channel2,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SetBlendMode(DaDor::DrawBlend::Subtract, 255);
         DaDor::Draw2D_Graph(70, 90, g.opaque, 0);
       },
       {}},
      {"Multiply",
       DiffTolerance::Channel2,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SetBlendMode(DaDor::DrawBlend::Multiply, 255);
         DaDor::Draw2D_Graph(70, 90, g.opaque, 0);
       },
       {}},
      {"InvertedSource",
       DiffTolerance::Channel2,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SetBlendMode(DaDor::DrawBlend::InvertedAlpha, 255);
         DaDor::Draw2D_Graph(70, 90, g.opaque, 0);
       },
       {}},
      {"StretchedTwice",
       DiffTolerance::ExactInside,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::Draw2D_GraphStretched(100, 100, 228, 196, g.opaque, 0);
       },
       {100, 100, 228, 196}},
      {"RuleWipeAt0",
       DiffTolerance::Channel1,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SelectBlendGraph(g.rule, 0, 128);
         DaDor::Draw2D_Graph(100, 80, g.opaque, 0);
         DaDor::DrawState_SelectBlendGraph(-1, 0, 0);
       },
       {}},
      {"RuleWipeAt255",
       DiffTolerance::Channel1,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SelectBlendGraph(g.rule, 255, 128);
         DaDor::Draw2D_Graph(100, 80, g.opaque, 0);
         DaDor::DrawState_SelectBlendGraph(-1, 0, 0);
       },
       {}},
      // At position 255 the GPU drops the draw; the software renderer's
      // weights there reach 2 of 256 with the narrow ranges (0 and 2).
      {"RuleWipeAt255Range0", DiffTolerance::Channel2, RuleWipeAt<255, 0>, {}},
      {"RuleWipeAt255Range2", DiffTolerance::Channel2, RuleWipeAt<255, 2>, {}},
      {"RuleWipeAt255TransRange255", DiffTolerance::Channel2, RuleWipeAt<255, 255, 1>, {}},
      {"RuleWipeRange63",
       DiffTolerance::Channel8,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SelectBlendGraph(g.rule, 128, 63);
         DaDor::Draw2D_Graph(100, 80, g.opaque, 0);
         DaDor::DrawState_SelectBlendGraph(-1, 0, 0);
       },
       {}},
      // Kind 2 wipes by the border the last kind-1 selection set.
      {"BlendGraphKind2",
       DiffTolerance::Channel8,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SelectBlendGraph(g.rule, 128, 63);
         DaDor::DrawState_SetBlendGraphParam(g.rule, 2);
         DaDor::Draw2D_Graph(100, 80, g.opaque, 0);
         DaDor::DrawState_SelectBlendGraph(-1, 0, 0);
       },
       {}},
      {"RuleWipeRange128",
       DiffTolerance::Channel8,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SelectBlendGraph(g.rule, 128, 128);
         DaDor::Draw2D_Graph(100, 80, g.opaque, 0);
         DaDor::DrawState_SelectBlendGraph(-1, 0, 0);
       },
       {}},
      {"RuleWipeRange255",
       DiffTolerance::Channel8,
       [](const DiffGraphs& g) {
         DiffBackground();
         DaDor::DrawState_SelectBlendGraph(g.rule, 128, 255);
         DaDor::Draw2D_Graph(100, 80, g.opaque, 0);
         DaDor::DrawState_SelectBlendGraph(-1, 0, 0);
       },
       {}},
      {"Lines",
       DiffTolerance::OutlinePercent,
       [](const DiffGraphs&) {
         DaDor::Screen_SetClearColor(0, 0, 0);
         DaDor::Screen_Clear();
         DaDor::Draw2D_Line(10, 10, 300, 40, 0xFFFFFF, 1);
         DaDor::Draw2D_Line(20, 200, 20, 400, 0x00FF00, 1);
         DaDor::Draw2D_Line(50, 300, 250, 300, 0xFF0000, 1);
         DaDor::Draw2D_Line(400, 50, 300, 250, 0x0000FF, 1);
       },
       {}},
      {"Circles",
       DiffTolerance::OutlinePercent,
       [](const DiffGraphs&) {
         DaDor::Screen_SetClearColor(0, 0, 0);
         DaDor::Screen_Clear();
         DaDor::Draw2D_Circle(120, 120, 60, 0xFFFF00, 1, 1);
         DaDor::Draw2D_Circle(360, 200, 80, 0x00FFFF, 0, 1);
         DaDor::Draw2D_Circle(500, 380, 50, 0xFF00FF, 0, 6);
       },
       {}},
      {"RotatedGraph",
       DiffTolerance::OutlinePercent,
       [](const DiffGraphs& g) {
         DaDor::Screen_SetClearColor(0, 0, 0);
         DaDor::Screen_Clear();
         DaDor::Draw2D_GraphRotated(200, 200, 1.0, 0.5, g.opaque, 0, 0);
         DaDor::Draw2D_GraphRotated(400, 200, 1.0, 3.14159265358979 / 2, g.opaque, 0, 0);
       },
       {}},
  };
}

inline std::string DiffTestName(const ::testing::TestParamInfo<std::tuple<DiffBackend, DiffRow>>& info) {
  const DiffBackend& backend = std::get<0>(info.param);
  return std::string(backend.name) + backend.label + "_" + std::get<1>(info.param).name;
}

class DrawDifferentialTest : public ::testing::TestWithParam<std::tuple<DiffBackend, DiffRow>> {
 protected:
  void TearDown() override { Stop(); }

  // Starts the library on the software renderer (backend null) or on the
  // back end named.
  void Start(const DiffBackend* backend) {
    using namespace DaDor;
    Log_SetEnabled(0);
    Window_ResetAll();
    Pump_Reset();
    platform::setPadSource(&pads_);
    Window_SetClassName(UniqueClassName().c_str());
    Screen_ResetAll();
    Present_ResetAll();
    if (backend) {
      setenv("ZORBE_GPU_BACKEND", backend->name, 1);
      setenv("ZORBE_GL_ALLOW_SOFTWARE", "1", 1);
      LibraryOptions_Reload();
      backend->registerBackend();
      registered_ = backend->name;
    } else {
      unsetenv("ZORBE_GPU_BACKEND");
      unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
      LibraryOptions_Reload();
    }
    ASSERT_EQ(Graphics_RegisterModule(), 0);
    started_ = true;
    Graphics_SetUseHardware(backend ? 1 : 0);
    ASSERT_EQ(Screen_SetMode(kDiffWidth, kDiffHeight, 32, 0), 0);
    ASSERT_EQ(Library_Startup(), 0);
    ASSERT_EQ(Graphics_IsHardware() ? 1 : 0, backend ? 1 : 0) << "the renderer asked for did not start";
    // A suite run of these rows alone still ends with Mesa's drivers known.
    if (backend) PinGlDrivers();
  }

  void Stop() {
    using namespace DaDor;
    if (!started_) return;
    Library_Shutdown();
    Graphics_UnregisterModule();
    if (!registered_.empty()) GraphicsBackend_Unregister(registered_.c_str());
    registered_.clear();
    Screen_ResetAll();
    Present_ResetAll();
    platform::setPadSource(nullptr);
    Window_ResetAll();
    Pump_Reset();
    unsetenv("ZORBE_GPU_BACKEND");
    unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    LibraryOptions_Reload();
    started_ = false;
  }

  // The graph of MakeGraph's kind; with `maxTextureSize` its textures are
  // at most that large; `colourKind` makes it of the plain colour kind (no
  // alpha test) with black as its trans colour.
  static int MakeGraph(int kind, int maxTextureSize = 0, bool colourKind = false) {
    using namespace DaDor;
    BASEIMAGE image{};
    const int w = 64, h = 48;
    if ((kind == 1 ? BaseImage_CreateArgb8(w, h, &image) : BaseImage_CreateXrgb8(w, h, &image)) != 0) return -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v;
        if (kind == 4) {
          const uint32_t grey = static_cast<uint32_t>(y * 255 / (h - 1));
          v = 0xFF000000u | grey << 16 | grey << 8 | grey;
        } else if (kind == 3) {
          v = (x + y) % 3 == 0 ? 0xFF000000u : 0xFF000000u | static_cast<uint32_t>(x * 4 + 3) << 16 | 0x8040u;
        } else if (kind == 2) {
          const uint32_t grey = static_cast<uint32_t>(x * 255 / (w - 1));
          v = 0xFF000000u | grey << 16 | grey << 8 | grey;
        } else {
          const uint32_t r = static_cast<uint32_t>(x * 4), g = static_cast<uint32_t>(y * 5),
                         b = static_cast<uint32_t>((x ^ y) * 4 & 0xFF);
          const uint32_t a = kind == 1 ? static_cast<uint32_t>((x + y * 3) * 255 / (w - 1 + (h - 1) * 3)) : 255u;
          v = a << 24 | r << 16 | g << 8 | b;
        }
        std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
      }
    int graph;
    if (maxTextureSize > 0 || colourKind) {
      GraphCreateParam p;
      GraphCreateParam_Init(&p, 32, 0, 0);
      p.maxTextureSize = maxTextureSize;
      if (colourKind) p.transColor = 0x000000;
      graph = GraphHandle_CreateFromParam(&p, w, h, 0, 0, 0, 0);
      if (graph >= 0 && GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph) < 0) {
        GraphHandle_Delete(graph);
        graph = -1;
      }
    } else {
      graph = GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
    }
    BaseImage_Release(&image);
    return graph;
  }

  // A rule graph as games load one: an 8-bit blend graph from a file (a
  // 24-bit BMP of a grey ramp from left to right, 64 x 48).
  static int MakeRuleGraph() {
    const int w = 64, h = 48, rowBytes = w * 3;
    std::vector<unsigned char> file(54 + static_cast<size_t>(rowBytes) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    file[26] = 1;
    file[28] = 24;
    put32(34, static_cast<uint32_t>(rowBytes * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          file[54 + static_cast<size_t>(y) * rowBytes + x * 3 + c] = static_cast<unsigned char>(x * 255 / (w - 1));
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/zorbe-rule-" + std::to_string(::getpid()) + ".bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    const int graph = DaDor::GraphHandle_LoadFile(path.c_str());
    ::unlink(path.c_str());
    return graph;
  }

  // Draws the row into a fresh target (or on the screen) and reads its dots
  // (0x00RRGGBB).
  std::vector<uint32_t> Draw(const DiffRow& row) {
    using namespace DaDor;
    const DiffBackend& backend = std::get<0>(GetParam());
    const bool onScreen = backend.drawsOnScreen != nullptr;
    DiffGraphs g{};
    g.target = onScreen ? kScreenBack : GraphHandle_CreateRenderTarget(kDiffWidth, kDiffHeight, 0);
    g.opaque = MakeGraph(0);
    g.alpha = MakeGraph(1);
    g.rule = MakeRuleGraph();
    g.renderGraph = GraphHandle_CreateRenderTarget(64, 48, 0);
    g.copyGraph = GraphHandle_CreateBlank(64, 48);
    g.keyed = MakeGraph(3);
    {
      // Made from the parameters (the render-target maker refuses alpha
      // without a device; in software every graph is drawable).
      GraphCreateParam p;
      GraphCreateParam_InitRenderTarget(&p, 32, 1);
      g.alphaTarget = GraphHandle_CreateFromParam(&p, 64, 48, 0, 0, 0, 0);
    }
    g.ramp = MakeGraph(4);
    g.pieced = MakeGraph(0, 32);
    EXPECT_GE(g.pieced, 0);
    g.colourKeyed = MakeGraph(3, 0, true);
    EXPECT_GE(g.colourKeyed, 0);
    if (Graphics_IsHardware()) {
      GRAPHRECORD* pieced = GraphHandle_GetRecord(g.pieced, 0);
      EXPECT_TRUE(pieced && pieced->texSet && pieced->texSet->pieceCount == 4);
    }
    EXPECT_GE(g.alphaTarget, 0);
    EXPECT_GE(g.ramp, 0);
    if (!onScreen) {
      EXPECT_GE(g.target, 0);
    }
    EXPECT_GE(g.opaque, 0);
    EXPECT_GE(g.alpha, 0);
    EXPECT_GE(g.rule, 0);
    EXPECT_GE(g.renderGraph, 0);
    EXPECT_GE(g.copyGraph, 0);
    EXPECT_GE(g.keyed, 0);
    if (g.target < 0 && !onScreen) return {};
    DrawState_SetTarget(g.target);
    DrawState_SetFilterMode(0);
    Screen_SetClearColor(0, 0, 0);
    Screen_Clear();
    row.draw(g);
    if (onScreen && Graphics_IsHardware()) {
      EXPECT_TRUE(backend.drawsOnScreen()) << backend.name << backend.label << " did not draw on its screen path";
    }
    DrawState_SetBlendMode(DrawBlend::None, 255);
    DrawState_SetBright(255, 255, 255);
    std::vector<uint32_t> dots(static_cast<size_t>(kDiffWidth) * kDiffHeight);
    BASEIMAGE view{};
    const GraphRect all{0, 0, kDiffWidth, kDiffHeight};
    if (DrawTarget_MapImageData(&all, &view, onScreen ? -1 : g.target, 0, 0, 1, 0) != 0) {
      ADD_FAILURE() << "the target could not be read";
      return {};
    }
    for (int y = 0; y < kDiffHeight; ++y)
      for (int x = 0; x < kDiffWidth; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, view.data + y * view.pitch + x * 4, 4);
        dots[static_cast<size_t>(y) * kDiffWidth + x] = v & 0xFFFFFFu;
      }
    DrawTarget_UnmapImageData();
    return dots;
  }

  // The texel of a dot of the opaque pattern (red x * 4, green y * 5, blue
  // (x ^ y) * 4); false for any other colour.
  static bool PatternTexel(uint32_t v, int* x, int* y) {
    const int r = static_cast<int>((v >> 16) & 0xFF), g = static_cast<int>((v >> 8) & 0xFF),
              b = static_cast<int>(v & 0xFF);
    if (r % 4 != 0 || g % 5 != 0) return false;
    *x = r / 4;
    *y = g / 5;
    return *x < 64 && *y < 48 && b == ((*x ^ *y) * 4 & 0xFF);
  }

  // The row of the top-to-bottom ramp a grey dot shows, when it is one.
  static bool RampRow(uint32_t v, int* y) {
    const int grey = static_cast<int>(v & 0xFF);
    if (v != (static_cast<uint32_t>(grey) * 0x010101u)) return false;
    for (int row = 0; row < 48; ++row)
      if (row * 255 / 47 == grey) {
        *y = row;
        return true;
      }
    return false;
  }

  static int ChannelDiff(uint32_t a, uint32_t b) {
    int m = 0;
    for (int s = 0; s < 24; s += 8)
      m = std::max(m, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
    return m;
  }

  static void WritePpm(const std::string& path, const std::vector<uint32_t>& dots) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", kDiffWidth, kDiffHeight);
    for (uint32_t v : dots) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v)};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }

  // Compares with the row's class; on failure writes the three pictures.
  void Compare(const DiffRow& row, const std::string& backend, const std::vector<uint32_t>& soft,
               const std::vector<uint32_t>& gpu) {
    ASSERT_EQ(soft.size(), gpu.size());
    const int limit = row.tolerance == DiffTolerance::Channel1   ? 1
                      : row.tolerance == DiffTolerance::Channel2 ? 2
                      : row.tolerance == DiffTolerance::Channel8 ? 8
                                                                 : 0;
    std::vector<uint32_t> diff(soft.size(), 0);
    long bad = 0, figure = 0, offOutline = 0;
    std::string first;
    auto isFigure = [&](int x, int y) { return soft[static_cast<size_t>(y) * kDiffWidth + x] != 0; };
    for (int y = 0; y < kDiffHeight; ++y)
      for (int x = 0; x < kDiffWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * kDiffWidth + x;
        if (row.tolerance == DiffTolerance::OutlinePercent && (soft[i] != 0 || gpu[i] != 0)) ++figure;
        const int d = ChannelDiff(soft[i], gpu[i]);
        if (d <= limit) continue;
        if (row.tolerance == DiffTolerance::ExactInside) {
          const DaDor::GraphRect& r = row.inside;
          const bool border = x <= r.left || x >= r.right - 1 || y <= r.top || y >= r.bottom - 1;
          if (border) continue;
        }
        if (row.tolerance == DiffTolerance::OutlinePercent) {
          // On the outline: some dot around it is inside the figure and some outside.
          bool in = false, out = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = x + dx, ny = y + dy;
              if (nx < 0 || ny < 0 || nx >= kDiffWidth || ny >= kDiffHeight) continue;
              (isFigure(nx, ny) ? in : out) = true;
            }
          // Inside, a dot may take the texel next to the software
          // renderer's where its fixed-point walk and the GPU's float
          // coordinates round a texel boundary apart (the pattern graph's
          // dots name their texel).
          // The ramp's dots name their row the same way.
          int sx, sy, gx, gy;
          const bool neighbour = (PatternTexel(soft[i], &sx, &sy) && PatternTexel(gpu[i], &gx, &gy) &&
                                  std::abs(sx - gx) <= 1 && std::abs(sy - gy) <= 1) ||
                                 (RampRow(soft[i], &sy) && RampRow(gpu[i], &gy) && std::abs(sy - gy) <= 1);
          if (!(in && out) && !neighbour) ++offOutline;
        }
        diff[i] = 0xFF0000u | static_cast<uint32_t>(std::min(255, d * 16)) << 8;
        if (bad++ == 0) {
          char text[128];
          std::snprintf(text, sizeof text, "first at (%d, %d): software %06X, %s %06X", x, y, soft[i], backend.c_str(),
                        gpu[i]);
          first = text;
        }
      }
    bool ok;
    if (row.tolerance == DiffTolerance::OutlinePercent)
      ok = offOutline == 0 && bad * 100 <= figure;
    else
      ok = bad == 0;
    if (!ok) {
      const char* env = std::getenv("ZORBE_GOLDEN_OUT");
      const std::string dir = env && *env ? env : "differential-failures";
      ::mkdir(dir.c_str(), 0755);
      const std::string base = dir + "/" + backend + "_" + row.name;
      WritePpm(base + ".software.ppm", soft);
      WritePpm(base + "." + backend + ".ppm", gpu);
      WritePpm(base + ".diff.ppm", diff);
      ADD_FAILURE() << row.name << ": " << bad << " dots outside the class (" << offOutline << " off the outline, "
                    << figure << " figure dots); " << first << "; pictures in " << base << ".*.ppm";
    }
  }

  void RunRow() {
    const DiffBackend& backend = std::get<0>(GetParam());
    const DiffRow& row = std::get<1>(GetParam());
    Start(nullptr);
    const std::vector<uint32_t> soft = Draw(row);
    Stop();
    Start(&backend);
    if (HasFatalFailure()) return;
    const std::vector<uint32_t> gpu = Draw(row);
    Stop();
    Compare(row, backend.name, soft, gpu);
  }

 private:
  ScriptedPads pads_;
  bool started_ = false;
  std::string registered_;
};

}  // namespace zorbe_test
