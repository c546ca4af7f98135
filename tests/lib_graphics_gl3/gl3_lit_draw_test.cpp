// The GL 3.3 back end's lit 3D draws (Gl3Backend_DrawLit) through the
// standard 3D shaders: a quad filling the screen under one 3D state, its
// dots checked against the fixed-function lighting and fog equations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/backends/gpu_standard3d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/present.h"
#include "lib/graphics/transform.h"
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
  // in the colour (r, g, b).
  static int DrawQuad(float z, uint8_t r, uint8_t g, uint8_t b) {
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
      v[i].a = 255;
    }
    Gl3LitDraw draw{v, 4, 5, nullptr, 0};
    return Gl3Backend_DrawLit(draw);
  }

  // Every dot of the screen within 2 steps of `want` (0..1 a channel).
  static void ExpectScreen(const Rgb& want) {
    const std::vector<uint32_t> dots = Dots(-1, {0, 0, 64, 48});
    ASSERT_EQ(dots.size(), 64u * 48u);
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
