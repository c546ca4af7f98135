// The GL 2.1 back end's state cache: the front end's 3D state (fog, lights,
// matrices, texture transforms, the filter mode) is taken by the back end
// and lands in the cache and in the library's own shader constants; the
// setters the model path uses (ambient, material, depth, cull, alpha test,
// samplers and anisotropy) alike; an equal value changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include <epoxy/gl.h>

#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_constants.h"
#include "lib/graphics/backends/gl2/gl2_shader_store.h"
#include "lib/graphics/backends/gl2/gl2_state.h"
#include "lib/graphics/backends/gpu_model_combination.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/transform.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;
using K = ShaderConstKind;

std::array<float, 4> Register(K kind, int reg) {
  std::array<float, 4> v{};
  const ShaderConstCache* c = Gl2Backend_Constants();
  if (c) std::memcpy(v.data(), c->DeviceCopy(kind, reg), sizeof v);
  return v;
}
int BoolRegister(int reg) {
  int32_t v = -1;
  const ShaderConstCache* c = Gl2Backend_Constants();
  if (c) std::memcpy(&v, c->DeviceCopy(K::VertexBool, reg), sizeof v);
  return v;
}

MATRIX_D Translation(double x, double y, double z) {
  MATRIX_D m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

TEST_F(Gl2DeviceTest, TheFrontEndsThreeDStateLandsInTheCacheAndTheConstants) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  // The start: only the library's own set active, with its base constants.
  ASSERT_NE(Gl2Backend_Constants(), nullptr);
  EXPECT_EQ(Gl2Backend_Constants()->ActiveMask(), 1);
  EXPECT_EQ(Register(K::VertexFloat, 0), (std::array<float, 4>{0, 1, 0, 0}));
  EXPECT_EQ(Register(K::FragmentFloat, 0), (std::array<float, 4>{0, 0.5f, 1, 2}));
  EXPECT_EQ(Gl2Backend_Constants()->Owner(K::VertexFloat, 0), 0);
  const MATRIX_D view = Translation(1, 2, 3);
  const MATRIX_D world = Translation(4, 5, 6);
  const MATRIX_D projection = Translation(7, 8, 9);
  MATRIX texture{};
  for (int i = 0; i < 4; ++i) texture.m[i][i] = 2.0f;
  LightParams light{};
  light.type = 1;
  light.position[0] = 10.0f;
  light.diffuse[0] = 0.5f;
  light.range = 3.0f;
  struct Row {
    const char* what;
    std::function<int()> set;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"fog colour", [&] { return backend->State3D()->ApplyFogColor(0x336699); },
       [] {
         EXPECT_EQ(Gl2State_Record().fogColor, 0x336699u);
         EXPECT_EQ(Register(K::FragmentFloat, 8), (std::array<float, 4>{0.2f, 0.4f, 0.6f, 1.0f}));
       }},
      {"fog switch", [&] { return backend->State3D()->ApplyFogSwitch(1); },
       [] {
         EXPECT_EQ(Gl2State_Record().fogEnable, 1);
         EXPECT_EQ(BoolRegister(3), 1);
       }},
      {"fog mode", [&] { return backend->State3D()->ApplyFogMode(kGl2FogLinear); },
       [] {
         EXPECT_EQ(Gl2State_Record().fogVertexMode, kGl2FogLinear);
         EXPECT_EQ(BoolRegister(0), 1);
         EXPECT_EQ(BoolRegister(1), 0);
       }},
      {"fog range",
       [&] {
         return backend->State3D()->ApplyFogRange({10.0f, 30.0f});
       },
       [] {
         const auto fog = Register(K::VertexFloat, 10);
         EXPECT_FLOAT_EQ(fog[0], 1.5f);
         EXPECT_FLOAT_EQ(fog[1], -0.05f);
         EXPECT_FLOAT_EQ(fog[3], 2.71828f);
       }},
      {"view matrix", [&] { return backend->State3D()->SetViewMatrix(&view); },
       [] {
         EXPECT_EQ(Gl2State_Record().view[12], 1.0f);
         EXPECT_EQ(Register(K::VertexFloat, 6), (std::array<float, 4>{1, 0, 0, 1}));
         EXPECT_EQ(Register(K::VertexFloat, 8), (std::array<float, 4>{0, 0, 1, 3}));
       }},
      {"world matrix", [&] { return backend->State3D()->SetWorldMatrix(&world); },
       [] {
         EXPECT_EQ(Register(K::VertexFloat, 95), (std::array<float, 4>{0, 1, 0, 5}));
       }},
      {"projection matrix", [&] { return backend->State3D()->SetProjectionMatrix(&projection); },
       [] {
         EXPECT_EQ(Register(K::VertexFloat, 4), (std::array<float, 4>{0, 0, 1, 9}));
       }},
      {"texture transform",
       [&] {
         return backend->State3D()->SetTextureTransform({1, &texture, 1});
       },
       [] {
         EXPECT_EQ(Gl2State_Record().textureTransformOn[1], 1);
         EXPECT_EQ(Gl2State_Record().textureTransform[1][0], 2.0f);
       }},
      {"lighting", [&] { return backend->State3D()->SetLighting(0); },
       [] { EXPECT_EQ(Gl2State_Record().lighting, 0); }},
      {"light parameters",
       [&] {
         return backend->State3D()->ApplyLightParams({0, &light});
       },
       [] {
         // Its position in view space (the view moves it by (1, 2, 3)).
         EXPECT_EQ(Register(K::VertexFloat, 14), (std::array<float, 4>{11, 2, 3, 1}));
         EXPECT_EQ(Register(K::VertexFloat, 16)[0], 0.5f);
         EXPECT_EQ(Register(K::VertexFloat, 19)[0], 9.0f);
         EXPECT_EQ(BoolRegister(5), 1) << "a point light";
         EXPECT_EQ(BoolRegister(6), 0);
       }},
      {"light switch",
       [&] {
         return backend->State3D()->ApplyLightSwitch({0, 1});
       },
       [] {
         EXPECT_EQ(Gl2State_Record().lightEnabled[0], 1);
         EXPECT_EQ(Gl2State_Record().highestLight, 0);
         EXPECT_EQ(BoolRegister(4), 1);
       }},
      {"filter mode", [&] { return backend->SetFilterMode(2); },
       [] {
         EXPECT_EQ(Gl2State_Record().filterMode, 2);
         EXPECT_EQ(Gl2State_Record().samplers[5].minFilter, kGl2FilterAnisotropic);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.set(), 0);
    row.check();
  }
  // A mode the device does not know is refused and changes nothing.
  for (int mode : {3, -1, 0x55}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(backend->SetFilterMode(mode), -1);
    EXPECT_EQ(Gl2State_Record().filterMode, 2);
    EXPECT_EQ(Gl2State_Record().samplers[5].minFilter, kGl2FilterAnisotropic);
  }
  backend->EndDevice();
  EXPECT_FALSE(Gl2State_HasDevice());
}

TEST_F(Gl2DeviceTest, TheModelPathsSettersLandInTheCache) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  MaterialParams material{};
  material.diffuse[0] = 0.25f;
  material.ambient[1] = 0.5f;
  material.emissive[2] = 0.125f;
  material.power = 8.0f;
  const float sources[3] = {1, 0, 1};
  struct Row {
    const char* what;
    std::function<int()> set;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"ambient", [] { return Gl2State_SetAmbient(0xFF00FF00); },
       [] { EXPECT_EQ(Gl2State_Record().ambient[1], 1.0f); }},
      {"material", [&] { return Gl2State_SetMaterial(material, sources); },
       [] {
         EXPECT_EQ(Register(K::VertexFloat, 11)[0], 0.25f);
         EXPECT_EQ(Register(K::FragmentFloat, 4), (std::array<float, 4>{8, 1, 0, 1}));
         // Global ambient x the material's, plus its emissive.
         EXPECT_EQ(Register(K::VertexFloat, 1), (std::array<float, 4>{0, 0.5f, 0.125f, 0}));
       }},
      {"depth", [] { return Gl2State_SetZEnable(1) | Gl2State_SetZWriteEnable(1) | Gl2State_SetZFunc(2); },
       [] {
         EXPECT_EQ(Gl2State_Record().zWriteEnable, 1);
         EXPECT_EQ(Gl2State_Record().zFunc, 2);
       }},
      {"cull", [] { return Gl2State_SetCullMode(2); }, [] { EXPECT_EQ(Gl2State_Record().cullMode, 2); }},
      {"alpha test", [] { return Gl2State_SetAlphaTest(1, 128, 5); },
       [] { EXPECT_EQ(Gl2State_Record().alphaRef, 128); }},
      {"anisotropy of every sampler, at least 1", [] { return Gl2State_SetMaxAnisotropy(0, -1); },
       [] {
         EXPECT_EQ(Gl2State_Record().samplers[15].maxAnisotropy, 1);
         EXPECT_EQ(Gl2State_Record().commonAnisotropy, 1);
       }},
      {"anisotropy of one sampler", [] { return Gl2State_SetMaxAnisotropy(8, 3); },
       [] {
         EXPECT_EQ(Gl2State_Record().samplers[3].maxAnisotropy, 8);
         EXPECT_EQ(Gl2State_Record().commonAnisotropy, -1);
       }},
      {"addressing of every sampler", [] { return Gl2State_SetTextureAddressAll(1, -1); },
       [] { EXPECT_EQ(Gl2State_Record().samplers[9].addressW, 1); }},
      {"addressing past the last sampler", [] { return Gl2State_SetTextureAddressU(2, 16) + 1; }, [] {}},
      {"a sampler filter of another kind marks the filter user-defined",
       [] { return Gl2State_SetSamplerFilter(0, 19, 2); }, [] { EXPECT_EQ(Gl2State_Record().filterMode, 3); }},
      {"vertex colour switches", [] { return Gl2State_SetUseVertexDiffuse(1) | Gl2State_SetUseVertexSpecular(0); },
       [] {
         EXPECT_EQ(Register(K::VertexFloat, 43), (std::array<float, 4>{1, 0, 0, 0}));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.set(), 0);
    row.check();
  }
  // An equal value changes nothing.
  Gl2State_ClearChanged();
  EXPECT_EQ(Gl2State_SetCullMode(2), 0);
  EXPECT_EQ(Gl2State_SetTextureAddressAll(1, -1), 0);
  EXPECT_EQ(Gl2State_Record().changed, 0);
  EXPECT_EQ(Gl2State_SetCullMode(1), 0);
  EXPECT_EQ(Gl2State_Record().changed, 1);
  backend->EndDevice();
  // Without a device the depth group answers -1 and the others 0.
  EXPECT_EQ(Gl2State_SetZEnable(0), -1);
  EXPECT_EQ(Gl2State_SetCullMode(0), 0);
}

// The model shaders' combination indices follow the lights, the fog and
// the lighting switch as the front end sets them: each row's four indices
// as numbered by hand, and the light-set code each index stands for.
TEST_F(Gl2DeviceTest, TheModelShaderSelectionFollowsLightsAndFog) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  EXPECT_EQ(caps.shaderSelectionRefresh, 1);
  ASSERT_EQ(backend->State3D()->SetLighting(1), 0);
  struct Row {
    const char* what;
    std::array<int, 6> types;  // of lights 0 to 5, 0 off
    int fog;
    int lighting;
    Gl2ModelIndices indices;
    const char* nearCode;  // of the vertex index: NEAR_POINT, NEAR_SPOT, NEAR_DIRECTIONAL
    const char* kindCode;  // of the special index
    const char* sixCode;   // of the depth index: FAR_...
  };
  const Row rows[] = {
      {"no light", {0, 0, 0, 0, 0, 0}, 0, 1, {0, 0, 0, 0, 0}, "000", "000", "000"},
      {"a directional light", {3, 0, 0, 0, 0, 0}, 0, 1, {20, 8, 0, 56, 0}, "001", "001", "001"},
      {"a point light, then a directional one", {1, 3, 0, 0, 0, 0}, 0, 1, {22, 10, 0, 58, 0}, "101", "111", "101"},
      {"a spot light and a fifth, point light, linear fog",
       {0, 0, 2, 0, 1, 0},
       3,
       1,
       {128, 2, 3, 16, 1},
       "010",
       "110",
       "110"},
      {"a directional light and a fifth", {3, 0, 0, 0, 3, 0}, 0, 1, {20, 8, 0, 98, 1}, "001", "001", "001"},
      {"every kind, exponential fog", {2, 2, 1, 3, 0, 1}, 1, 1, {56, 6, 1, 82, 1}, "110", "110", "111"},
      {"lighting off, linear fog", {2, 2, 1, 3, 0, 1}, 3, 0, {120, 0, 3, 0, 0}, "000", "000", "000"},
  };
  const auto lit = [](const std::string& code, const char* group) {
    std::string bits;
    for (const char* type : {"_POINT ", "_SPOT ", "_DIRECTIONAL "}) {
      const size_t at = code.find(std::string("#define ") + group + type);
      bits +=
          at == std::string::npos ? '?' : code[at + std::strlen("#define ") + std::strlen(group) + std::strlen(type)];
    }
    return bits;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(backend->State3D()->SetLighting(row.lighting), 0);
    for (int i = 0; i < 6; ++i) {
      LightParams light{};
      light.type = row.types[static_cast<size_t>(i)] ? row.types[static_cast<size_t>(i)] : 1;
      ASSERT_EQ(backend->State3D()->ApplyLightParams({i, &light}), 0);
      ASSERT_EQ(backend->State3D()->ApplyLightSwitch({i, row.types[static_cast<size_t>(i)] != 0 ? 1 : 0}), 0);
    }
    ASSERT_EQ(backend->State3D()->ApplyFogMode(row.fog ? row.fog : kGl2FogLinear), 0);
    ASSERT_EQ(backend->State3D()->ApplyFogSwitch(row.fog != 0 ? 1 : 0), 0);
    const Gl2ModelIndices got = Gl2State_ModelIndices();
    EXPECT_EQ(got.vertex, row.indices.vertex);
    EXPECT_EQ(got.special, row.indices.special);
    EXPECT_EQ(got.fragment, row.indices.fragment);
    EXPECT_EQ(got.depth, row.indices.depth);
    EXPECT_EQ(got.extraLights, row.indices.extraLights);
    size_t size = 0;
    const char* nearCode = ShaderStore_Numbered(GpuModel_VertexCode(got.vertex), &size);
    const char* kindCode = ShaderStore_Numbered(GpuModel_SpecialCode(got.special), &size);
    const char* sixCode = ShaderStore_Numbered(GpuModel_DepthCode(got.depth), &size);
    ASSERT_TRUE(nearCode && kindCode && sixCode);
    EXPECT_EQ(lit(nearCode, "NEAR"), row.nearCode);
    EXPECT_NE(std::string(nearCode).find("#define LIGHT_SLOTS 3\n"), std::string::npos);
    EXPECT_EQ(lit(kindCode, "NEAR"), row.kindCode);
    EXPECT_EQ(lit(sixCode, "FAR"), row.sixCode);
    EXPECT_NE(std::string(sixCode).find("#define LIGHT_SLOTS 6\n"), std::string::npos);
    EXPECT_EQ(GpuModel_VertexFog(got.vertex), row.fog);
    EXPECT_EQ(GpuModel_FragmentFog(got.fragment), row.fog);
  }
  backend->EndDevice();
}

// A reset keeps the state and gives the new device the constants again.
TEST_F(Gl2DeviceTest, AResetKeepsTheThreeDState) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  ASSERT_EQ(backend->State3D()->ApplyFogColor(0xFF0000), 0);
  ASSERT_EQ(Gl2State_SetCullMode(1), 0);
  DeviceReset reset{};
  reset.screenWidth = 64;
  reset.screenHeight = 64;
  reset.colorBits = 32;
  reset.windowMode = 1;
  ASSERT_EQ(backend->ResetDevice(reset), 0);
  EXPECT_TRUE(Gl2State_HasDevice());
  EXPECT_EQ(Gl2State_Record().cullMode, 1);
  EXPECT_EQ(Register(K::FragmentFloat, 8), (std::array<float, 4>{1, 0, 0, 1}));
  backend->EndDevice();
}

// The constants reach the program in use only where it declares their
// array: none for one that declares none (as the 2D programs); a program
// that takes the name of a deleted one, on the same device or a new one
// (GL gives the names out anew), is asked again.
TEST_F(Gl2DeviceTest, ConstantsReachOnlyAProgramThatDeclaresTheirArray) {
  const char* vertex = "#version 120\nattribute vec4 aPosition;\nvoid main() { gl_Position = aPosition; }\n";
  const char* without = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  const char* with = "#version 120\nuniform vec4 uFragmentF[4];\nvoid main() { gl_FragColor = uFragmentF[2]; }\n";
  const float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // Each round starts a device, makes a program from the fragment source,
  // sends the value to register 2 twice, and tells the program's name, the
  // uniform calls and what GL holds.
  struct Round {
    GLuint program = 0;
    int calls = -1;
    std::array<float, 4> held{};
  };
  // `device`: the round starts and ends a device of its own.
  const auto round = [&](const char* fragment, Round* r, bool device = true) {
    GraphicsDeviceCaps caps{};
    if (device) {
      ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
    }
    GLuint vs = 0, fs = 0;
    ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::VertexShader, vertex, &vs), 0);
    ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::FragmentShader, fragment, &fs), 0);
    ASSERT_EQ(Gl2Backend_Api()->CreateProgram(vs, fs, &r->program), 0);
    Gl2Backend_Api()->UseProgram(r->program);
    Gl2Api_ClearRecorded();
    Gl2Api_SetRecording(true);
    for (int i = 0; i < 2; ++i) Gl2Backend_Api()->UploadConstants(static_cast<int>(K::FragmentFloat), 2, value, 1);
    Gl2Api_SetRecording(false);
    r->calls = Gl2Api_RecordedCount("glUniform");
    const GLint at = glGetUniformLocation(r->program, "uFragmentF[2]");
    r->held.fill(-1.0f);
    if (at >= 0) glGetUniformfv(r->program, at, r->held.data());
    Gl2Backend_Api()->UseProgram(0);
    Gl2Backend_Api()->ReleaseProgram(r->program);
    Gl2Backend_Api()->ReleaseShader(Gl2Kind::FragmentShader, fs);
    Gl2Backend_Api()->ReleaseShader(Gl2Kind::VertexShader, vs);
    if (device) backend->EndDevice();
  };
  Round first, second, third;
  round(without, &first);
  EXPECT_EQ(first.calls, 0);
  round(with, &second);
  EXPECT_EQ(second.calls, 2);
  EXPECT_EQ(second.held, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
  round(without, &third);
  EXPECT_EQ(third.calls, 0);
  // The new device's program had the name of the first's.
  EXPECT_EQ(second.program, first.program);
  // On one device the answer goes with its program: the layer asks again
  // for a program that takes the name (Mesa gives a deleted program's name
  // out again only on a new context, so the layer's record is read here).
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  Round before, after;
  round(without, &before, false);
  EXPECT_FALSE(Gl2Backend_Api()->KnowsConstantArrays(before.program)) << "the deleted program's answer was kept";
  round(with, &after, false);
  backend->EndDevice();
  EXPECT_EQ(before.calls, 0);
  EXPECT_EQ(after.calls, 2);
  EXPECT_EQ(after.held, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// The draw mode and the samplers' anisotropy reach the 2D draws: a graph
// drawn in mode 2 is filtered linearly with the front end's anisotropy, in
// mode 1 linearly with none, in mode 0 by the nearest texel.
TEST_F(Gl2LibraryTest, TheFilterModeAndAnisotropyReachTwoDDraws) {
  Start(128, 96);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  const int graph = GraphHandle_CreateBlank(32, 32);
  ASSERT_GT(graph, 0);
  const Gl2Texture* texture = Gl2Backend_GraphTexture(graph);
  ASSERT_NE(texture, nullptr);
  const bool anisotropic = Gl2Backend_Api()->HasExtension("GL_EXT_texture_filter_anisotropic");
  DrawStateRecord.maxAnisotropy = 4;
  ASSERT_EQ(GraphicsDevice_RefreshState(), 0);
  EXPECT_EQ(Gl2State_Record().samplers[0].maxAnisotropy, 4);
  struct Row {
    int mode;
    GLint minFilter, magFilter;
    float anisotropy;
  };
  const Row rows[] = {{2, GL_LINEAR, GL_LINEAR, 4.0f},
                      {1, GL_LINEAR, GL_LINEAR, 1.0f},
                      {0, GL_NEAREST, GL_NEAREST, 1.0f},
                      {2, GL_LINEAR, GL_LINEAR, 4.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ASSERT_EQ(DrawState_SetFilterMode(row.mode), 0);
    EXPECT_EQ(Gl2State_Record().filterMode, row.mode);
    ASSERT_EQ(Draw2D_Graph(8, 8, graph, 0), 0);
    ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
    GLint minFilter = 0, magFilter = 0;
    float most = 0.0f;
    Gl2Backend_Api()->ReadTextureFilter(texture, &minFilter, &magFilter, &most);
    EXPECT_EQ(minFilter, row.minFilter);
    EXPECT_EQ(magFilter, row.magFilter);
    if (anisotropic) {
      EXPECT_EQ(most, row.anisotropy);
    }
  }
  DrawStateRecord.maxAnisotropy = 1;
  GraphHandle_Delete(graph);
}

}  // namespace
}  // namespace zorbe_test
