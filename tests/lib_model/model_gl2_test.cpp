// What only the fallback back end's model path has: the fixed-function
// path a device without programmable shaders (or a group without device
// vertices) draws through, with processor-side skinning, toon lighting and
// outline; its blend table; and the release of its model programs. The
// pictures both back ends draw are in model_draw_test.cpp.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/handle.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_model3d.h"
#include "lib/graphics/backends/gl2/gl2_program_registers.h"
#include "lib/graphics/backends/gl2/gl2_state.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/backends/gpu_model_combination.h"
#include "lib/graphics/transform.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_draw_common.h"
#include "lib/model/model_shaders.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/lib_model/model_scene.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// ---------------------------------------------------------------- without a device

TEST(ModelGl2Logic, BlendRowsOfTheMaterialAndOutlinePasses) {
  struct Case {
    int mode, premultiplied, row, outlineRow;
  };
  const Case cases[] = {
      {0, 0, 0, 0},    {1, 0, 1, 1},   {1, 1, 17, 1},  {2, 0, 2, 2},    {2, 1, 18, 2},
      {3, 0, 16, -1},  {3, 1, 19, -1}, {4, 0, 4, 4},   {11, 1, 4, 4},   {10, 1, 10, 1},
      {14, 0, 14, -1}, {5, 0, -1, -1}, {7, 1, -1, -1}, {12, 0, -1, -1}, {15, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " premultiplied " << c.premultiplied);
    EXPECT_EQ(Gl2Model3D_BlendRow(c.mode, c.premultiplied), c.row);
    EXPECT_EQ(Gl2Model3D_OutlineBlendRow(c.mode), c.outlineRow);
  }
  // Subtraction of premultiplied colours: one, one, reverse subtract.
  const GpuBlendRow& r = GpuBlend_Row(Gl2Model3D_BlendRow(3, 1));
  EXPECT_TRUE(r.enable);
  EXPECT_EQ(r.srcColor, GpuBlendFactor::One);
  EXPECT_EQ(r.destColor, GpuBlendFactor::One);
  EXPECT_EQ(r.colorOp, GpuBlendOp::ReverseSubtract);
}

// One program's register file: registers 0..7 read, 8 and 9 not.
class ModelRegistersTest : public ::testing::Test {
 protected:
  struct Call {
    int location, first, count;  // first: the x of the first register sent
    bool operator==(const Call&) const = default;
  };
  void SetUp() override {
    calls.clear();
    std::vector<int> locations(10, -1);
    for (int r = 0; r < 8; ++r) locations[static_cast<size_t>(r)] = 100 + r;
    held.Start(locations);
    for (int r = 0; r < 10; ++r) file.Set(r, static_cast<float>(r), 0, 0, 0);
  }
  std::vector<Call> Send(int start = 0, int count = 10) {
    calls.clear();
    held.Send(file, start, count, [](int location, const float* v, int n) {
      calls.push_back({location, static_cast<int>(v[0]), n});
    });
    return calls;
  }
  static inline std::vector<Call> calls;
  Gl2RegisterFile file{10};
  Gl2ProgramRegisters held;
};

TEST_F(ModelRegistersTest, OnlyRegistersThatDifferAreSentInRuns) {
  // Nothing known: every register the program reads, in one call.
  EXPECT_EQ(Send(), (std::vector<Call>{{100, 0, 8}}));
  EXPECT_TRUE(Send().empty());
  struct Case {
    const char* name;
    std::vector<int> changed;
    std::vector<Call> sent;
  };
  const Case cases[] = {
      {"one register", {2}, {{102, 2, 1}}},
      {"two with two unchanged between: one run", {2, 5}, {{102, 2, 4}}},
      {"two with three unchanged between: two runs", {1, 5}, {{101, 1, 1}, {105, 5, 1}}},
      {"a register the program does not read", {8}, {}},
      {"the last read register and one unread", {7, 9}, {{107, 7, 1}}},
  };
  float value = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int r : c.changed) file.Set(r, value++, 0, 0, 0);
    std::vector<Call> sent = Send();
    ASSERT_EQ(sent.size(), c.sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].location, c.sent[i].location);
      EXPECT_EQ(sent[i].count, c.sent[i].count);
    }
    EXPECT_TRUE(Send().empty());
  }
}

TEST_F(ModelRegistersTest, ARangeSendsOnlyItsOwnRegistersAndForgettingSendsThemAgain) {
  EXPECT_EQ(Send(2, 4), (std::vector<Call>{{102, 2, 4}}));
  // The rest was never sent: still unknown.
  EXPECT_EQ(Send(0, 10), (std::vector<Call>{{100, 0, 2}, {106, 6, 2}}));
  held.Forget();
  EXPECT_EQ(Send(), (std::vector<Call>{{100, 0, 8}}));
  // A range reaching past the file stops at its end.
  held.Forget();
  EXPECT_EQ(Send(6, 100), (std::vector<Call>{{106, 6, 2}}));
}

// One vertex at the origin facing +z, lit on the processor.
class SoftToonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const float d[4] = {1, 1, 1, 1};
    std::memcpy(material.diffuse, d, sizeof d);
    material.power = 10.0f;
    mesh.vertexCount = 1;
    mesh.positions = position;
    mesh.normals = normal;
    groupVertex.meshVertex = 0;
    group.vertexCount = 1;
    group.vertices = &groupVertex;
    drawn.base = &mesh;
    drawn.material = &material;
  }
  // Lights the vertex with one light; its diffuse bytes and the gradation
  // coordinate of the diffuse sum.
  void Light(const LightParams& light, uint8_t rgb[3], float* tone) {
    uint8_t v[80] = {};
    std::memcpy(v, position, 12);
    std::memcpy(v + 12, normal, 12);
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float eye[3] = {0, 0, 5};
    ModelDraw_SoftToonLighting(&drawn, &group, v, 80, kIdentity, false, &light, 1, eye, 1.0f);
    std::memcpy(rgb, v + 24, 3);
    std::memcpy(tone, v + 48, 4);
  }
  static LightParams Directional(float x, float y, float z, float r, float g, float b) {
    LightParams l{};
    l.type = 3;
    l.direction[0] = x;
    l.direction[1] = y;
    l.direction[2] = z;
    l.diffuse[0] = r;
    l.diffuse[1] = g;
    l.diffuse[2] = b;
    return l;
  }
  float position[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
  ModelBaseMaterial material{};
  ModelBaseMesh mesh{};
  ModelGroupVertex groupVertex{};
  ModelVertexGroup group{};
  ModelMesh drawn{};
};

TEST_F(SoftToonTest, VertexColoursTakeTheLightsHueBelow255AndTheToneGoesToTheGradation) {
  struct Case {
    const char* name;
    LightParams light;
    uint8_t rgb[3];
    float tone;
  };
  const Case cases[] = {
      // Straight on, white: full colour, clamped below 255.
      {"white, straight on", Directional(0, 0, -1, 1, 1, 1), {254, 254, 254}, 1.0f},
      // Twice as bright: the hue is the same, the tone stays at most 1.
      {"bright", Directional(0, 0, -1, 2, 2, 2), {254, 254, 254}, 1.0f},
      // A reddish light at 60 degrees: the hue has its red at 1, the tone
      // is the red sum (0.8 x 0.5).
      {"reddish, slanted", Directional(0, -0.8660254f, -0.5f, 0.8f, 0.4f, 0.2f), {254, 127, 63}, 0.4f},
      // From behind: nothing.
      {"from behind", Directional(0, 0, 1, 1, 1, 1), {0, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t rgb[3];
    float tone = -1;
    Light(c.light, rgb, &tone);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1) << i;
    EXPECT_NEAR(tone, c.tone, 1e-5f);
  }
}

TEST_F(SoftToonTest, SpotConeIsFullInsideLinearBetweenAndNothingOutside) {
  LightParams spot{};
  spot.type = 2;
  spot.position[2] = 1.0f;  // one unit in front of the vertex
  spot.diffuse[0] = spot.diffuse[1] = spot.diffuse[2] = 1.0f;
  spot.attenuation0 = 1.0f;
  spot.theta = 0.4f;  // inner cone: 0.2 rad either side
  spot.phi = 0.8f;    // outer cone: 0.4 rad either side
  struct Case {
    float angle;  // between the spot's direction and the vertex
    float tone;
  };
  const float cosTheta = std::cos(0.2f), cosPhi = std::cos(0.4f);
  const Case cases[] = {
      {0.0f, 1.0f},
      {0.3f, (std::cos(0.3f) - cosPhi) / (cosTheta - cosPhi) * std::cos(0.0f)},
      {0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    spot.direction[0] = std::sin(c.angle);
    spot.direction[2] = -std::cos(c.angle);
    uint8_t rgb[3];
    float tone = -1;
    Light(spot, rgb, &tone);
    EXPECT_NEAR(tone, c.tone, 1e-4f);
  }
}

// ---------------------------------------------------------------- on GL 2.1

class ModelGl2Test : public ModelSceneTest<Gl2LibraryTest> {
 protected:
  void TearDown() override {
    ModelDevice_SetProgramsOff(0);
    ModelSceneTest<Gl2LibraryTest>::TearDown();
    // The library's end leaves no GL object of the models (nor any other).
    EXPECT_EQ(Gl2Api_TotalCount(), 0);
  }
  // The dots where one picture shows the model and the other does not.
  static int SilhouetteDiffers(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      n += (a[i] == kSceneBackground) != (b[i] == kSceneBackground) ? 1 : 0;
    return n;
  }
};

// A device without programmable shaders skins every kind on the processor
// and draws it through the fixed-function path: the same bent cube, in the
// shaders' place.
TEST_F(ModelGl2Test, WithoutShadersEveryKindIsSkinnedOnTheProcessor) {
  StartScene();
  const std::vector<uint32_t> shaded = DrawScene(ModelScenes()[0]);
  ModelDevice_SetProgramsOff(1);
  ModelDevice_Terminate();  // the programs made so far go
  std::vector<uint32_t> four;
  for (int kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    ModelScene scene = ModelScenes()[0];
    scene.options.groupKind = kind;
    const std::vector<uint32_t> dots = DrawScene(scene);
    if (kind == 1)
      four = dots;
    else
      EXPECT_EQ(dots, four);
  }
  EXPECT_EQ(ModelDraw3D_ShaderCount(), 0);
  EXPECT_LT(SilhouetteDiffers(four, shaded), kSceneWidth * kSceneHeight / 200);
  EXPECT_LT(SceneBackground(four), kSceneWidth * kSceneHeight * 9 / 10);
}

// A lit material of type 0 through the fixed-function lights gives the
// shaders' picture: the same sums, per vertex on flat faces.
TEST_F(ModelGl2Test, FixedFunctionLightingGivesTheShadersPicture) {
  StartScene();
  const ModelScene scene = ModelScenes()[1];  // the plain lit cube
  const std::vector<uint32_t> shaded = DrawScene(scene);
  ModelDevice_SetProgramsOff(1);
  const std::vector<uint32_t> fixed = DrawScene(scene);
  EXPECT_EQ(SceneDifferingAwayFromEdges(shaded, fixed, kSceneWidth, kSceneHeight), 0);
}

// The toon material through the fixed-function path: no specular, the
// processor's lighting in the vertex colours and the gradation read at its
// tone; the light's ambient share is left out, so no dot is brighter than
// the shaders'.
TEST_F(ModelGl2Test, FixedFunctionToonIsLitOnTheProcessor) {
  StartScene();
  ModelScene scene = ModelScenes()[0];
  scene.options.withQuad = 0;
  const std::vector<uint32_t> shaded = DrawScene(scene);
  ModelDevice_SetProgramsOff(1);
  const std::vector<uint32_t> fixed = DrawScene(scene);
  int brighter = 0, lit = 0;
  for (size_t i = 0; i < fixed.size(); ++i) {
    if (fixed[i] == kSceneBackground || shaded[i] == kSceneBackground) continue;
    ++lit;
    for (int shift : {0, 8, 16})
      if (((fixed[i] >> shift) & 0xFF) > ((shaded[i] >> shift) & 0xFF) + 2) {
        ++brighter;
        break;
      }
  }
  EXPECT_GT(lit, 1000);
  EXPECT_LT(brighter, lit / 100);
  EXPECT_LT(SilhouetteDiffers(fixed, shaded), kSceneWidth * kSceneHeight / 200);
}

// Queued instances without shaders: each drawn on its own from the
// processor's array, under the state they were queued in.
TEST_F(ModelGl2Test, WithoutShadersPackedInstancesDrawOneByOne) {
  StartScene();
  ModelDevice_SetProgramsOff(1);
  ModelBuildOptions o;
  o.packMode = 1;
  o.copies = 8;
  o.withQuad = 0;
  const int model = MakeModel(o);
  Gl2Api_ClearRecorded();
  Gl2Api_SetRecording(true);
  Screen_Clear();
  for (int i = 0; i < 3; ++i) {
    float m[2][3][4] = {};
    for (auto& f : m) {
      f[0][0] = f[1][1] = f[2][2] = 0.4f;
      f[0][3] = -1.0f + 1.0f * i;
    }
    ASSERT_EQ(Model_QueueInstance(model, m), 0);
  }
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawElements"), 0);
  DrawState_SetFogColor(0x123456);
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawElements"), 6);  // each cube and its outline
  EXPECT_EQ(ModelDraw3D_ShaderCount(), 0);
  EXPECT_LT(SceneBackground(SceneScreen()), kSceneWidth * kSceneHeight);
}

TEST_F(ModelGl2Test, ModelProgramsAreReleasedWithTheModelDevice) {
  StartScene();
  const int programs = Gl2Api_Count(Gl2Kind::Program);
  DrawScene(ModelScenes()[0]);
  EXPECT_GT(ModelDraw3D_ShaderCount(), 0);
  EXPECT_GT(Gl2Api_Count(Gl2Kind::Program), programs);
  ModelDevice_Terminate();
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Program), programs);
  EXPECT_EQ(ModelDraw3D_ShaderCount(), 0);
  // Made again on the next draw.
  EXPECT_LT(SceneBackground(DrawScene(ModelScenes()[0])), kSceneWidth * kSceneHeight * 9 / 10);
}

// A program is sent only the registers that changed since its last draw;
// programs made again know nothing and draw the same picture.
TEST_F(ModelGl2Test, RegistersAreSentOnlyWhenTheyChange) {
  StartScene();
  ModelBuildOptions o;
  o.withQuad = 0;
  const int model = MakeModel(o);
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  // What a draw sends of the registers (glUniform4fv calls), and its picture.
  const auto UniformCallsOfADraw = [this](int drawn, std::vector<uint32_t>* dots) {
    Gl2Api_ClearRecorded();
    Gl2Api_SetRecording(true);
    *dots = Draw(drawn);
    Gl2Api_SetRecording(false);
    return Gl2Api_RecordedCount("glUniform4fv");
  };
  std::vector<uint32_t> first, again, moved, remade;
  const int firstCalls = UniformCallsOfADraw(model, &first);
  EXPECT_GT(firstCalls, 0);
  EXPECT_EQ(UniformCallsOfADraw(model, &again), 0);
  EXPECT_EQ(again, first);
  // Bent further: the bones again (the cube and its outline), nothing else.
  ModelBuilder_Place(model, 0, 0, 0, 0.6f);
  EXPECT_EQ(UniformCallsOfADraw(model, &moved), 2);
  EXPECT_GT(SceneDiffering(moved, first), 100);
  ModelDevice_Terminate();
  EXPECT_EQ(UniformCallsOfADraw(model, &remade), firstCalls);
  EXPECT_EQ(remade, moved);
}

// The registers hold what the layout gives them: the rigid world matrix's
// rows from vertex register 94, the outline width in all of register 42,
// the outline colour as the material's diffuse in fragment register 0, the
// premultiplied switch in fragment register 22.
TEST_F(ModelGl2Test, RegistersHoldTheirValuesWhereTheLayoutPutsThem) {
  StartScene();
  ModelBuildOptions o;
  o.groupKind = 0;
  o.withQuad = 0;
  const int model = MakeModel(o);
  ModelBuilder_Place(model, 0.25f, -0.5f, 0.75f, 0.0f);
  ModelEntry* m = Model_GetEntry(model);
  ASSERT_NE(m, nullptr);
  m->premultipliedAlpha = 1;
  int probed = 0;
  {
    MeshDrawProbe probe([&](ModelMesh* mesh) {
      ++probed;
      GLint program = 0;
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      ASSERT_NE(program, 0);
      const auto read = [&](const char* file, int reg, float v[4]) {
        const std::string name = std::string(file) + "[" + std::to_string(reg) + "]";
        const GLint at = glGetUniformLocation(static_cast<GLuint>(program), name.c_str());
        ASSERT_GE(at, 0) << name;
        glGetUniformfv(static_cast<GLuint>(program), at, v);
      };
      float scratch[3][4];
      const float(*world)[4] = ModelDraw_FrameMatrix(mesh->frame, scratch);
      for (int r = 0; r < 3; ++r) {
        float v[4];
        read("uVertexF", ModelRegister::kMatrices + r, v);
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(v[c], world[r][c]) << "row " << r << " column " << c;
      }
      float outline[4], diffuse[4], premultiplied[4];
      read("uVertexF", ModelRegister::kOutline, outline);
      for (float w : outline) EXPECT_FLOAT_EQ(w, ModelDraw_OutlineWidth(mesh));
      read("uFragmentF", ModelRegister::kMatDiffuse, diffuse);
      for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(diffuse[c], mesh->material->outlineColor[c]);
      EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
      read("uFragmentF", ModelRegister::kPremultiplied, premultiplied);
      EXPECT_FLOAT_EQ(premultiplied[0], 1.0f);
    });
    Draw(model);
  }
  EXPECT_EQ(probed, 1);
  EXPECT_EQ(ModelRegister::kMatrices, 94);
  EXPECT_EQ(ModelRegister::kOutline, 42);
  EXPECT_EQ(ModelRegister::kTexTransform, 88);
  EXPECT_EQ(ModelRegister::kPremultiplied, 22);
}

// Textures of premultiplied colour drawn half transparent over a coloured
// background: without shaders the colour is scaled by the opacity as the
// shaders scale it (the blend takes the source as it is), and the picture
// is theirs; with straight colour it is another.
TEST_F(ModelGl2Test, PremultipliedColourWithoutShadersGivesTheShadersPicture) {
  StartScene();
  Screen_SetClearColor(0x30, 0x60, 0x90);
  ModelBuildOptions o;
  o.materialType = 0;
  const int model = MakeModel(o);
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  ModelEntry* m = Model_GetEntry(model);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < m->base->meshCount; ++i) m->meshes[i].blendParamOverride = 128;
  const auto picture = [&](int premultiplied, int shadersOff) {
    m->premultipliedAlpha = static_cast<uint8_t>(premultiplied);
    ModelDevice_SetProgramsOff(shadersOff);
    return Draw(model);
  };
  const std::vector<uint32_t> shaded = picture(1, 0), fixed = picture(1, 1);
  EXPECT_EQ(SceneDifferingAwayFromEdges(shaded, fixed, kSceneWidth, kSceneHeight), 0);
  const std::vector<uint32_t> straightShaded = picture(0, 0), straightFixed = picture(0, 1);
  EXPECT_EQ(SceneDifferingAwayFromEdges(straightShaded, straightFixed, kSceneWidth, kSceneHeight), 0);
  // The half-transparent quad's own alpha: straight colour is scaled by it.
  EXPECT_GT(SceneDiffering(straightFixed, fixed), kSceneWidth * kSceneHeight / 100);
}

// The model path draws with the 3D state the back end's state cache holds
// (what the front end sent it), whether it came from the front end or was
// put there by the back end's own setters: each row draws the scene with
// the front end's settings `wanted`, and again with other front-end
// settings and the wanted ones in the cache alone. Both paths.
TEST_F(ModelGl2Test, TheModelPathDrawsWithTheStateCachesLightsAndFog) {
  StartScene();
  ModelBuildOptions o;
  o.groupKind = 0;
  o.materialType = 0;
  o.withQuad = 0;
  const int model = MakeModel(o);
  ModelBuilder_Place(model, 0, 0, 0, 0.0f);
  DrawState_SetFogEnable(1);
  DrawState_SetFogMode(3);
  struct Case {
    const char* what;
    uint32_t wantedColour;
    float wantedStart, wantedEnd;
    bool secondLight;
  };
  const Case cases[] = {
      {"fog colour", 0xC04020, 2.0f, 3.5f, false},
      {"fog range", 0x4080C0, 1.5f, 3.0f, false},
      {"a second light", 0x4080C0, 2.0f, 3.5f, true},
  };
  for (int shadersOff : {0, 1}) {
    ModelDevice_SetProgramsOff(shadersOff);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (shadersOff ? ", fixed-function" : ", shaders"));
      DrawState_SetFogColor(c.wantedColour);
      DrawState_SetFogRange(c.wantedStart, c.wantedEnd);
      const int light = c.secondLight ? Light_CreateDirectional(-0.9f, -0.2f, -0.3f) : -1;
      const std::vector<uint32_t> wanted = Draw(model);
      LightParams params{};
      int slot = -1;
      if (light >= 0) {
        params = Light_GetRecord(light)->params;
        slot = Light_GetRecord(light)->deviceSlot;
        ASSERT_GT(slot, 0);
        Light_Delete(light);
        ASSERT_EQ(Light_RefreshDevice(), 0);
      }
      // The front end's own settings differ from here on.
      DrawState_SetFogColor(0x4080C0);
      DrawState_SetFogRange(2.0f, 3.5f);
      const std::vector<uint32_t> frontEnd = Draw(model);
      ASSERT_GT(SceneDiffering(frontEnd, wanted), 100);
      Gl2State_SetFogColor(c.wantedColour);
      Gl2State_SetFogStartEnd(c.wantedStart, c.wantedEnd);
      if (light >= 0) {
        Gl2State_SetLight(slot, params);
        Gl2State_SetLightEnable(slot, 1);
      }
      EXPECT_EQ(SceneDiffering(Draw(model), wanted), 0);
      // The front end's settings back in the cache.
      Gl2State_SetFogColor(0x4080C0);
      Gl2State_SetFogStartEnd(2.0f, 3.5f);
      if (light >= 0) Gl2State_SetLightEnable(slot, 0);
    }
  }
  DrawState_SetFogEnable(0);
  Handle_Delete(model);
}

// The state cache starts the fog density at the device's own value, 1, in
// its record and in the library's fog constant the model programs read.
TEST_F(ModelGl2Test, TheFogDensityStartsAtTheDevicesOwnValue) {
  StartScene();
  EXPECT_EQ(Gl2State_Record().fogDensity, 1.0f);
  const ShaderConstCache* c = Gl2State_Constants();
  ASSERT_NE(c, nullptr);
  const auto* fog = reinterpret_cast<const float*>(c->DeviceCopy(ShaderConstKind::VertexFloat, ModelRegister::kFog));
  EXPECT_EQ(fog[2], 1.0f);
}

// The model path's depth, fill, cull, material and vertex colour sources go
// through the state cache: while a mesh draws, the cache holds the model's
// values and GL draws with what it holds. Both paths.
TEST_F(ModelGl2Test, DepthFillCullAndMaterialGoThroughTheStateCache) {
  StartScene();
  ModelBuildOptions o;
  o.groupKind = 0;
  o.materialType = 0;  // no outline: the mesh's own cull mode stays
  o.withQuad = 0;
  const int model = MakeModel(o);
  ModelBuilder_Place(model, 0, 0, 0, 0.0f);
  ModelEntry* m = Model_GetEntry(model);
  ASSERT_NE(m, nullptr);
  struct Case {
    int depthTest, depthWrite, depthFunc, depthBias;
    uint8_t wireframe, cullMode;
  };
  const Case cases[] = {{1, 1, 4, 0, 0, 1}, {0, 0, 7, 3, 1, 2}, {1, 0, 2, -2, 0, 0}};
  for (int shadersOff : {0, 1})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "depth function " << c.depthFunc << (shadersOff ? ", fixed-function" : ""));
      ModelDevice_SetProgramsOff(shadersOff);
      m->depthTest = c.depthTest;
      m->depthWrite = c.depthWrite;
      m->depthFunc = c.depthFunc;
      m->depthBias = c.depthBias;
      m->wireframe = c.wireframe;
      for (int i = 0; i < m->base->meshCount; ++i) m->base->meshes[i].cullMode = c.cullMode;
      int probed = 0;
      {
        MeshDrawProbe probe([&](ModelMesh* mesh) {
          ++probed;
          const Gl2StateRecord& r = Gl2State_Record();
          EXPECT_EQ(r.zEnable, c.depthTest);
          EXPECT_EQ(r.zWriteEnable, c.depthWrite);
          EXPECT_EQ(r.zFunc, c.depthFunc);
          EXPECT_EQ(r.depthBias, c.depthBias);
          EXPECT_EQ(r.fillMode, c.wireframe ? 2 : 3);
          EXPECT_EQ(r.cullMode, c.cullMode);
          EXPECT_EQ(r.useVertexDiffuse, mesh->base->useVertexDiffuse);
          MaterialParams colours{};
          ASSERT_EQ(ModelDraw_MaterialColours(mesh, &colours), 1);
          for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(r.diffuse[k], colours.diffuse[k]);
            EXPECT_EQ(r.materialSpecular[k], colours.specular[k]);
          }
          GLint func = 0, polygon[2] = {};
          glGetIntegerv(GL_DEPTH_FUNC, &func);
          glGetIntegerv(GL_POLYGON_MODE, polygon);
          EXPECT_EQ(static_cast<uint32_t>(func), GpuCompare_Gl(c.depthFunc));
          EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTest != 0);
          EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cullMode != 0);
          EXPECT_EQ(polygon[0], c.wireframe ? GL_LINE : GL_FILL);
        });
        Draw(model);
      }
      EXPECT_EQ(probed, 1);
    }
  Handle_Delete(model);
}

// The shader path's constants are the constant cache's: while a model
// draws, the library's set and the model's are in use, the model's own
// registers sit in the cache (the matrices and the premultiplied switch in
// the library's set, the outline width, switches and light types in the
// model's), and the program in use holds the cache's device copy of every
// register it reads. After the draw the cache is as the draw found it.
TEST_F(ModelGl2Test, TheProgramsHoldTheConstantCachesDeviceCopy) {
  StartScene();
  ShaderConstCache* c = Gl2State_Constants();
  ASSERT_NE(c, nullptr);
  const int maskBefore = c->ActiveMask();
  ModelBuildOptions o;
  o.groupKind = 0;
  o.withQuad = 0;
  const int model = MakeModel(o);
  ModelBuilder_Place(model, 0.25f, -0.5f, 0.75f, 0.0f);
  using K = ShaderConstKind;
  namespace R = ModelRegister;
  int probed = 0;
  {
    MeshDrawProbe probe([&](ModelMesh*) {
      ++probed;
      EXPECT_EQ(c->ActiveMask(), 5);
      EXPECT_EQ(c->Owner(K::VertexFloat, R::kMatrices), 0);
      EXPECT_EQ(c->Owner(K::VertexFloat, R::kOutline), 2);
      EXPECT_EQ(c->Owner(K::VertexFloat, R::kTexTransform), 2);
      EXPECT_EQ(c->Owner(K::FragmentFloat, R::kPremultiplied), 0);
      EXPECT_EQ(c->Owner(K::FragmentFloat, R::kSwitches), 2);
      EXPECT_EQ(c->Owner(K::FragmentFloat, R::kLightTypes), 2);
      GLint program = 0;
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      ASSERT_NE(program, 0);
      // Register `reg` of a file as the program holds it equals the copy's
      // register `from` (of `kind`); a register the program does not read
      // is skipped.
      const auto same = [&](const char* file, int reg, K kind, int from) {
        const std::string name = std::string(file) + "[" + std::to_string(reg) + "]";
        const GLint at = glGetUniformLocation(static_cast<GLuint>(program), name.c_str());
        if (at < 0) return 0;
        float held[4];
        glGetUniformfv(static_cast<GLuint>(program), at, held);
        const auto* copy = reinterpret_cast<const float*>(c->DeviceCopy(kind, from));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(held[k], copy[k]) << name << "[" << k << "]";
        return 1;
      };
      int read = 0;
      for (int reg : {2, 3, 4, 5, 6, 7, 8, R::kOutline, R::kTexTransform, R::kTexTransform + 1, 94, 95, 96})
        read += same("uVertexF", reg, K::VertexFloat, reg);
      EXPECT_EQ(read, 13);
      read = 0;
      for (int reg = 0; reg < R::kFragmentCount; ++reg) {
        if (reg == R::kFogCopy || reg == R::kVertexSwitchesCopy) continue;
        read += same("uFragmentF", reg, K::FragmentFloat, reg);
      }
      EXPECT_GT(read, 20);
      EXPECT_EQ(same("uFragmentF", R::kFogCopy, K::VertexFloat, R::kFog), 1);
      EXPECT_EQ(same("uFragmentF", R::kVertexSwitchesCopy, K::VertexFloat, R::kVertexSwitches), 1);
    });
    Draw(model);
  }
  EXPECT_EQ(probed, 1);
  EXPECT_EQ(c->ActiveMask(), maskBefore);
  EXPECT_TRUE(c->ShadersInUse());
  Handle_Delete(model);
}

// The model shader selection by the device's combination indices (each
// plus its radix times the variant, the group): the program of the group
// and the vertex index's light set is made on first use and put in use;
// where it cannot be made, that of the special and depth indices' set.
// Programs off, a fragment index alone, indices of two groups, a fog that
// is not the variant's or a group past the last variant answer 0.
TEST_F(ModelGl2Test, SelectModelShaderMakesACombinationsProgramOnFirstUse) {
  StartScene();
  ModelShaderVariant v{};
  v.lighting = 1;
  v.fog = 3;
  const int group = ModelShaderVariant_Index(v);
  EXPECT_EQ(ModelShaderVariant_Index(ModelShaderVariant_FromIndex(group)), group);
  const int types[6] = {3, 0, 0, 0, 0, 0};
  const GpuModelIndices in = GpuModel_Indices(types, 3, 0, 0);
  const auto of = [](int index, int radix, int g) { return index + radix * g; };
  const int vertex = of(in.vertex, kGpuModelVertexRadix, group), special = of(in.special, kGpuModelSpecialRadix, group);
  const int fragment = of(in.fragment, kGpuModelFragmentRadix, group), depth = of(in.depth, kGpuModelDepthRadix, group);
  const auto current = [] {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
  };
  const int before = ModelDraw3D_ShaderCount();
  EXPECT_EQ(ModelDraw3D_SelectModelShader(vertex, special, fragment, depth), 1);
  EXPECT_EQ(ModelDraw3D_ShaderCount(), before + 2);
  const GLint made = current();
  EXPECT_NE(made, 0);
  EXPECT_EQ(ModelDraw3D_SelectModelShader(vertex, -1, fragment, -1), 1);
  EXPECT_EQ(ModelDraw3D_SelectModelShader(-1, -1, -1, -1), 1);
  EXPECT_EQ(current(), made);
  EXPECT_EQ(ModelDraw3D_ShaderCount(), before + 2);  // made once
  ModelShaderVariant fogged = v;
  fogged.fog = 1;
  const int other = ModelShaderVariant_Index(fogged);
  struct Refused {
    const char* what;
    int vertex, fragment;
  };
  const Refused refused[] = {
      {"a fragment index alone", -1, fragment},
      {"two groups", vertex, of(in.fragment, kGpuModelFragmentRadix, group + 1)},
      {"a fog that is not the variant's", of(in.vertex, kGpuModelVertexRadix, other),
       of(in.fragment, kGpuModelFragmentRadix, other)},
      {"past the last variant", of(in.vertex, kGpuModelVertexRadix, kModelShaderVariantCount),
       of(in.fragment, kGpuModelFragmentRadix, kModelShaderVariantCount)},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ModelDraw3D_SelectModelShader(r.vertex, -1, r.fragment, -1), 0);
  }
  ModelDevice_SetProgramsOff(1);
  EXPECT_EQ(ModelDraw3D_SelectModelShader(vertex, special, fragment, depth), 0);
  ModelDevice_SetProgramsOff(0);
  // Another group whose first program cannot be made: without the special
  // and depth indices nothing is drawn; with them, their program is.
  ModelShaderVariant outlined = v;
  outlined.pass = 1;
  const int g2 = ModelShaderVariant_Index(outlined);
  Gl2Api_FailCreation(Gl2Kind::FragmentShader, 0);
  EXPECT_EQ(ModelDraw3D_SelectModelShader(of(in.vertex, kGpuModelVertexRadix, g2), -1,
                                          of(in.fragment, kGpuModelFragmentRadix, g2), -1),
            0);
  outlined.skin = 1;
  const int g3 = ModelShaderVariant_Index(outlined);
  Gl2Api_FailCreation(Gl2Kind::FragmentShader, 0);
  EXPECT_EQ(
      ModelDraw3D_SelectModelShader(of(in.vertex, kGpuModelVertexRadix, g3), of(in.special, kGpuModelSpecialRadix, g3),
                                    of(in.fragment, kGpuModelFragmentRadix, g3), of(in.depth, kGpuModelDepthRadix, g3)),
      1);
  EXPECT_NE(current(), made);
  Gl2Backend_Api()->UseProgram(0);
  ModelDevice_Terminate();
}

// The programs light what the shader selection's light sets say, in every
// slot: directional lights in slots 0 and 1 (the vertex index's set), and
// in slots 0, 1 and 4 (while a light past the third is on, the special and
// depth indices' set) give the fixed-function lights' picture.
TEST_F(ModelGl2Test, TheSelectedProgramsLightEverySlotTheIndicesName) {
  StartScene();
  const ModelScene scene = ModelScenes()[1];  // the plain lit cube
  const float directions[4][3] = {{-0.9f, -0.2f, -0.3f}, {0.3f, 0.4f, 0.9f}, {0.0f, 1.0f, 0.0f}, {-0.2f, -0.1f, 1.0f}};
  const float colours[4][3] = {{0.5f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0.1f, 0.4f, 0.6f}};
  std::vector<int> lights;
  for (int i = 0; i < 4; ++i) {
    const int h = Light_CreateDirectional(directions[i][0], directions[i][1], directions[i][2]);
    ASSERT_GE(h, 0);
    LIGHTRECORD* l = Light_GetRecord(h);
    for (int c = 0; c < 3; ++c) l->params.diffuse[c] = colours[i][c];
    lights.push_back(h);
  }
  struct Row {
    const char* what;
    int lightsOn;  // of the four beside the scene's
    int extraLights;
  };
  const Row rows[] = {{"two directional lights", 1, 0}, {"five, one past the third", 4, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Light_SetEnable(lights[static_cast<size_t>(i)], i < row.lightsOn ? 1 : 0), 0);
    ModelDevice_SetProgramsOff(0);
    const std::vector<uint32_t> shaded = DrawScene(scene);
    EXPECT_EQ(Gl2State_ModelIndices().extraLights, row.extraLights);
    ModelDevice_SetProgramsOff(1);
    const std::vector<uint32_t> fixed = DrawScene(scene);
    EXPECT_EQ(SceneDifferingAwayFromEdges(shaded, fixed, kSceneWidth, kSceneHeight), 0);
  }
  for (int h : lights) Light_Delete(h);
}

}  // namespace
}  // namespace zorbe_test
