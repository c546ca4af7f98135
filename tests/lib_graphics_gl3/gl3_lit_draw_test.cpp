// The GL 3.3 back end's lit 3D draws (Gl3Backend_DrawLit) through the
// standard 3D shaders: a quad filling the screen under one 3D state, its
// dots checked against the fixed-function lighting and fog equations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/graphics/backends/gl3/gl3_standard3d.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/backends/gpu_standard3d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/transform.h"
#include "lib/image/base_image.h"
#include "lib/image/draw_blend.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Rgb {
  double r, g, b;
};

class Gl3LitDrawTest : public KeptLogTest<Gl3LibraryTest> {
 protected:
  // A screen of black, no depth test, identity transforms (view space is
  // clip space), the plain copy, vertex colours as the material's diffuse,
  // no specular, lighting and fog off.
  void SetUpScene() {
    Start(64, 48);
    Screen_SetClearColor(0, 0, 0);
    Screen_Clear();
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Gl3StateCache& c = Gl3Backend_StateCache();
    ASSERT_TRUE(c.HasDevice());
    // The viewport is the 3D state's own: the whole screen here.
    c.SetViewportRect(0, 0, 64, 48);
    c.SetZEnable(0);
    c.SetCullMode(0);
    c.SetWorldMatrix(kIdentity);
    c.SetViewMatrix(kIdentity);
    c.SetProjectionMatrix(kIdentity);
    MaterialParams m{};
    for (int k = 0; k < 4; ++k) m.diffuse[k] = m.ambient[k] = 1.0f;
    m.emissive[0] = 0.05f;
    m.power = 1.0f;
    c.SetMaterial(m);
    c.SetUseVertexDiffuse(1);
    c.SetSpecular(0);
    c.SetLighting(0);
    c.SetFogSwitch(0);
  }

  // A directional light pointing along `direction`.
  static LightParams Directional(float x, float y, float z, float r, float g, float b, float ambient) {
    LightParams l{};
    l.type = 3;
    l.direction[0] = x;
    l.direction[1] = y;
    l.direction[2] = z;
    l.diffuse[0] = r;
    l.diffuse[1] = g;
    l.diffuse[2] = b;
    for (int k = 0; k < 3; ++k) l.ambient[k] = ambient;
    l.range = 1000.0f;
    l.attenuation0 = 1.0f;
    return l;
  }

  // Two triangles over the whole screen at view depth z, facing the eye,
  // in the colour (r, g, b) and alpha_, the graph's texels from its left
  // edge to its right.
  int DrawQuad(float z, uint8_t r, uint8_t g, uint8_t b, GRAPHRECORD* graph = nullptr, int trans = 0,
               int ignoreColor = 0) {
    GpuLitVertex v[4] = {};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = corners[i][0];
      v[i].y = corners[i][1];
      v[i].z = z;
      v[i].nz = -1.0f;
      v[i].r = r;
      v[i].g = g;
      v[i].b = b;
      v[i].a = alpha_;
      // The texture may be larger than the graph: its corners say where
      // the graph lies in it.
      float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
      if (graph) {
        const GRAPHDRAWPIECE& p = GraphRecord_DrawPieces(graph)[0];
        u0 = p.corners[0].u;
        v0 = p.corners[0].v;
        u1 = p.corners[3].u;
        v1 = p.corners[3].v;
      }
      v[i].u = u0 + (u1 - u0) * (corners[i][0] + 1) / 2;
      v[i].v = v0 + (v1 - v0) * (1 - corners[i][1]) / 2;
    }
    Gl3LitDraw draw{v, 4, 5, graph, trans};
    draw.ignoreColor = ignoreColor;
    return Gl3Backend_DrawLit(draw);
  }
  uint8_t alpha_ = 255;

  // Every dot of a rectangle of the screen (all of it by default) within
  // 2 steps of `want` (0..1 a channel).
  static void ExpectScreen(const Rgb& want, const GraphRect& r = {0, 0, 64, 48}) {
    const std::vector<uint32_t> dots = Dots(-1, r);
    ASSERT_EQ(dots.size(), static_cast<size_t>((r.right - r.left) * (r.bottom - r.top)));
    const int w[3] = {static_cast<int>(std::lround(want.r * 255)), static_cast<int>(std::lround(want.g * 255)),
                      static_cast<int>(std::lround(want.b * 255))};
    int bad = 0;
    for (uint32_t d : dots) {
      const int got[3] = {static_cast<int>(d >> 16 & 0xFF), static_cast<int>(d >> 8 & 0xFF),
                          static_cast<int>(d & 0xFF)};
      for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - w[k]) > 2 && bad++ < 3)
          ADD_FAILURE() << "dot " << std::hex << d << std::dec << " channel " << k << " want " << w[k];
    }
    EXPECT_EQ(bad, 0);
  }
};

constexpr uint8_t kR = 200, kG = 100, kB = 50;

TEST_F(Gl3LitDrawTest, OneDirectionalLightGivesTheFixedFunctionColour) {
  SetUpScene();
  Gl3StateCache& c = Gl3Backend_StateCache();
  c.SetLighting(1);
  // Towards the quad at 36.87 degrees: N . L = 0.8.
  c.SetLight(0, Directional(0.6f, 0.0f, 0.8f, 1.0f, 0.5f, 0.25f, 0.1f));
  c.SetLightEnable(0, 1);
  ASSERT_EQ(DrawQuad(0.5f, kR, kG, kB), 0);
  // diffuse x light x N.L + light ambient x material ambient + emissive.
  ExpectScreen({kR / 255.0 * 1.0 * 0.8 + 0.1 + 0.05, kG / 255.0 * 0.5 * 0.8 + 0.1, kB / 255.0 * 0.25 * 0.8 + 0.1});
  // One vertex and one fragment shader, made on the first draw and kept.
  EXPECT_EQ(Gl3Backend_Standard3DShaderCount(), 2);
  ASSERT_EQ(DrawQuad(0.5f, kR, kG, kB), 0);
  EXPECT_EQ(Gl3Backend_Standard3DShaderCount(), 2);
}

// Four lights light per texel: the per-texel shaders give the sum.
TEST_F(Gl3LitDrawTest, FourLightsAreLitPerTexel) {
  SetUpScene();
  Gl3StateCache& c = Gl3Backend_StateCache();
  c.SetLighting(1);
  for (int i = 0; i < 4; ++i) {
    c.SetLight(i, Directional(0.0f, 0.6f, 0.8f, 0.2f, 0.1f, 0.05f, 0.0f));
    c.SetLightEnable(i, 1);
  }
  GpuStandard3DInputs in;
  in.lighting = 1;
  for (int i = 0; i < 4; ++i) in.lightTypes[i] = 3;
  ASSERT_EQ(GpuStandard3D_Select(in).family, GpuStandard3DFamily::PerTexel);
  ASSERT_EQ(DrawQuad(0.5f, kR, kG, kB), 0);
  ExpectScreen({kR / 255.0 * 0.64 + 0.05, kG / 255.0 * 0.32, kB / 255.0 * 0.16});
}

// Point lights lit per texel: each dot by its own distance and angle.
TEST_F(Gl3LitDrawTest, PointLightsFallOffWithTheSquareOfTheDistance) {
  SetUpScene();
  Gl3StateCache& c = Gl3Backend_StateCache();
  c.SetLighting(1);
  LightParams l{};
  l.type = 1;
  l.position[2] = -1.0f;
  for (int k = 0; k < 3; ++k) l.diffuse[k] = 0.25f;
  l.range = 100.0f;
  l.attenuation2 = 1.0f;
  for (int i = 0; i < 4; ++i) {
    c.SetLight(i, l);
    c.SetLightEnable(i, 1);
  }
  ASSERT_EQ(DrawQuad(0.5f, kR, kG, kB), 0);
  struct Dot {
    int x, y;
  };
  for (const Dot& d : {Dot{32, 24}, Dot{0, 0}, Dot{63, 47}, Dot{10, 30}}) {
    SCOPED_TRACE(testing::Message() << d.x << ", " << d.y);
    // The dot's centre in view space; the light 1.5 in front of it.
    const double x = (d.x + 0.5) / 32 - 1, y = (d.y + 0.5) / 24 - 1;
    const double dist2 = x * x + y * y + 2.25, lit = 1.5 / std::sqrt(dist2) / dist2;
    ExpectScreen({std::min(1.0, kR / 255.0 * lit + 0.05), kG / 255.0 * lit, kB / 255.0 * lit},
                 {d.x, d.y, d.x + 1, d.y + 1});
  }
}

TEST_F(Gl3LitDrawTest, UnlitAndFoggedDrawsTakeTheVertexColour) {
  SetUpScene();
  ASSERT_EQ(DrawQuad(0.25f, kR, kG, kB), 0);
  ExpectScreen({kR / 255.0, kG / 255.0, kB / 255.0});

  Gl3StateCache& c = Gl3Backend_StateCache();
  c.SetFogRgb(0x0000FF);
  c.SetFogRange(0.0f, 1.0f);
  c.SetFogDensity(2.0f);
  struct Fog {
    int mode;
    double kept;  // the share of the colour that stays at view depth 0.25
  };
  for (const Fog& f : {Fog{3, 0.75}, Fog{1, std::exp(-0.5)}, Fog{2, std::exp(-0.25)}}) {
    SCOPED_TRACE(f.mode);
    c.SetFogSwitch(1);
    c.SetFogMode(f.mode);
    ASSERT_EQ(DrawQuad(0.25f, kR, kG, kB), 0);
    ExpectScreen({kR / 255.0 * f.kept, kG / 255.0 * f.kept, kB / 255.0 * f.kept + (1 - f.kept)});
  }
}

// A 16 x 16 graph with alpha: its left half clear, its right half the
// colour 0x80FF40.
int HalfClearGraph() {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(16, 16, &image) != 0) return -1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t v = x < 8 ? 0u : 0xFF80FF40u;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  const int g = GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
  BaseImage_Release(&image);
  return g;
}

// The graph's texel times the vertex colour; with trans its clear half
// leaves the screen alone, with the colour ignored its alpha alone counts.
TEST_F(Gl3LitDrawTest, AGraphIsDrawnTimesTheVertexColour) {
  SetUpScene();
  const int g = HalfClearGraph();
  ASSERT_GE(g, 0);
  GRAPHRECORD* graph = GraphHandle_GetRecord(g, 0);
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(DrawQuad(0.5f, kR, kG, kB, graph, 1), 0);
  ExpectScreen({0, 0, 0}, {0, 0, 30, 48});
  ExpectScreen({kR / 255.0 * 0x80 / 255, kG / 255.0, kB / 255.0 * 0x40 / 255}, {34, 0, 64, 48});
  ASSERT_EQ(DrawQuad(0.5f, kR, kG, kB, graph, 1, 1), 0);
  ExpectScreen({0, 0, 0}, {0, 0, 30, 48});
  ExpectScreen({kR / 255.0, kG / 255.0, kB / 255.0}, {34, 0, 64, 48});
  // The draw state's alpha test (greater than 128) leaves out the dots of
  // the quad's alpha, 100, wherever the graph is drawn.
  alpha_ = 100;
  DrawState_SetAlphaTest(5, 128);
  ASSERT_EQ(DrawQuad(0.5f, 0, 0, 255, nullptr), 0);
  ExpectScreen({kR / 255.0, kG / 255.0, kB / 255.0}, {34, 0, 64, 48});
  DrawState_SetAlphaTest(7, 0);
  ASSERT_EQ(DrawQuad(0.5f, 0, 0, 255, nullptr), 0);
  ExpectScreen({0, 0, 1});
}

// Every vertex shader of every family, and a fragment shader of every
// light set and of every tail of switches, is made from its source.
TEST_F(Gl3LitDrawTest, TheShadersOfEveryFamilyAreMade) {
  SetUpScene();
  Gl3Standard3DShaders shaders;
  using Family = GpuStandard3DFamily;
  auto made = [&](Family family, int vertex, int fragment) {
    GpuStandard3DChoice choice{};
    choice.family = family;
    choice.vertex = vertex;
    choice.fragment = fragment;
    GLuint v = 0, f = 0;
    return shaders.Setup(*Gl3Backend_Api(), choice, &v, &f) == 1 && v && f;
  };
  for (int i = 0; i < 56; ++i) EXPECT_TRUE(made(Family::Unlit, i % 4, i)) << i;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(made(Family::ShadowMapDraw, i % 2, i)) << i;
  for (int i = 0; i < 160; ++i) EXPECT_TRUE(made(Family::PerVertex, i, (i % 10) * 56 + (i / 10) % 56)) << i;
  for (int i = 0; i < 84; ++i) EXPECT_TRUE(made(Family::PerTexel, i % 8, i * 56 + i % 56 + 4704 * (i % 2))) << i;
  EXPECT_EQ(Logged(u"Normal3DDraw_Setup"), 0);
  shaders.Release();
  EXPECT_EQ(shaders.Count(), 0);
}

// A vertex shader that cannot be made refuses the draw with the log line;
// the next draw makes it.
TEST_F(Gl3LitDrawTest, AShaderThatCannotBeMadeRefusesTheDraw) {
  SetUpScene();
  Gl3Api_FailCreation(Gl3Kind::VertexShader, 0);
  EXPECT_EQ(DrawQuad(0.5f, kR, kG, kB), -1);
  EXPECT_EQ(Logged(u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました"), 1);
  EXPECT_EQ(Gl3Backend_Standard3DShaderCount(), 0);
  // Another state's shaders are made as usual; the failed one is not tried
  // again.
  Gl3Backend_StateCache().SetLighting(1);
  EXPECT_EQ(DrawQuad(0.5f, kR, kG, kB), 0);
  Gl3Backend_StateCache().SetLighting(0);
  EXPECT_EQ(DrawQuad(0.5f, kR, kG, kB), -1);
  EXPECT_EQ(Logged(u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました"), 2);

  Gl3Api_FailCreation(Gl3Kind::FragmentShader, 0);
  Gl3Backend_StateCache().SetFogSwitch(1);
  Gl3Backend_StateCache().SetFogMode(3);
  EXPECT_EQ(DrawQuad(0.5f, kR, kG, kB), -1);
  EXPECT_EQ(Logged(u"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました"), 1);
  Gl3Api_ClearFailures();
}

}  // namespace
}  // namespace zorbe_test
