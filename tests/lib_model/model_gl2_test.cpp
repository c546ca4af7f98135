// What only the fallback back end's model path has: the fixed-function
// path a device without programmable shaders (or a group without device
// vertices) draws through, with processor-side skinning, toon lighting and
// outline; its blend table; and the release of its model programs. The
// pictures both back ends draw are in model_draw_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/handle.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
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
    EXPECT_EQ(ModelGl2_BlendRow(c.mode, c.premultiplied), c.row);
    EXPECT_EQ(ModelGl2_OutlineBlendRow(c.mode), c.outlineRow);
  }
  // Subtraction of premultiplied colours: one, one, reverse subtract.
  const GpuBlendRow& r = GpuBlend_Row(ModelGl2_BlendRow(3, 1));
  EXPECT_TRUE(r.enable);
  EXPECT_EQ(r.srcColor, GpuBlendFactor::One);
  EXPECT_EQ(r.destColor, GpuBlendFactor::One);
  EXPECT_EQ(r.colorOp, GpuBlendOp::ReverseSubtract);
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
    ModelGl2_SoftToonLighting(&drawn, &group, v, 80, kIdentity, false, &light, 1, eye, 1.0f);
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
    ModelGl2_SetShadersOff(0);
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
  ModelGl2_SetShadersOff(1);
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
  EXPECT_EQ(ModelGl2_ShaderCount(), 0);
  EXPECT_LT(SilhouetteDiffers(four, shaded), kSceneWidth * kSceneHeight / 200);
  EXPECT_LT(SceneBackground(four), kSceneWidth * kSceneHeight * 9 / 10);
}

// A lit material of type 0 through the fixed-function lights gives the
// shaders' picture: the same sums, per vertex on flat faces.
TEST_F(ModelGl2Test, FixedFunctionLightingGivesTheShadersPicture) {
  StartScene();
  const ModelScene scene = ModelScenes()[1];  // the plain lit cube
  const std::vector<uint32_t> shaded = DrawScene(scene);
  ModelGl2_SetShadersOff(1);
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
  ModelGl2_SetShadersOff(1);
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
  ModelGl2_SetShadersOff(1);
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
  EXPECT_EQ(ModelGl2_ShaderCount(), 0);
  EXPECT_LT(SceneBackground(SceneScreen()), kSceneWidth * kSceneHeight);
}

TEST_F(ModelGl2Test, ModelProgramsAreReleasedWithTheModelDevice) {
  StartScene();
  const int programs = Gl2Api_Count(Gl2Kind::Program);
  DrawScene(ModelScenes()[0]);
  EXPECT_GT(ModelGl2_ShaderCount(), 0);
  EXPECT_GT(Gl2Api_Count(Gl2Kind::Program), programs);
  ModelDevice_Terminate();
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Program), programs);
  EXPECT_EQ(ModelGl2_ShaderCount(), 0);
  // Made again on the next draw.
  EXPECT_LT(SceneBackground(DrawScene(ModelScenes()[0])), kSceneWidth * kSceneHeight * 9 / 10);
}

}  // namespace
}  // namespace zorbe_test
