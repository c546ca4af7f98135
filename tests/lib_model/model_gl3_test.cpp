// Models drawn by the primary back end with the whole library started on a
// real GL 3.3 context: a lit, textured cube skinned by two bones with a
// half-transparent quad in front and an outline, its golden picture, the
// same picture after a device reset, culling, pack mode and the processor
// paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/transform.h"
#include "lib/image/base_image.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/model_builder.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

constexpr int kWidth = 160, kHeight = 120;

// The dots of a graph (-1: the screen), 0x00RRGGBB.
std::vector<uint32_t> Texels(int graph, int w, int h) {
  std::vector<uint32_t> out;
  const GraphRect r{0, 0, w, h};
  BASEIMAGE image{};
  if (DrawTarget_MapImageData(&r, &image, graph, 0, 0, 1, 0) != 0) return out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, image.data + static_cast<ptrdiff_t>(y) * image.pitch + x * 4, 4);
      out.push_back(v & 0xFFFFFF);
    }
  DrawTarget_UnmapImageData();
  return out;
}

std::vector<uint32_t> Screen() {
  Graphics_FlushAll();
  return Texels(-1, kWidth, kHeight);
}

// A 4 x 4 checker of two colours, from an image so a reset restores it.
int Checker() {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(4, 4, &image) != 0) return -1;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t v = (x + y) % 2 ? 0xFFFFFFFFu : 0xFFB0D0FFu;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  const int g = GraphHandle_CreateBlank(4, 4);
  if (g >= 0 && GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, g) != 0) return -1;
  BaseImage_Release(&image);
  return g;
}

// Dots that differ by more than 2 in a channel.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      if (d > 2 || d < -2) {
        ++n;
        break;
      }
    }
  return n;
}

int Background(const std::vector<uint32_t>& dots) {
  int n = 0;
  for (uint32_t d : dots) n += d == 0x202020 ? 1 : 0;
  return n;
}

class ModelGl3Test : public Gl3LibraryTest {
 protected:
  void SetUp() override {
    Gl3LibraryTest::SetUp();
    ASSERT_EQ(Model_RegisterModule(), 0);
  }
  void TearDown() override {
    Gl3LibraryTest::TearDown();
    Model_UnregisterModule();
  }
  void StartScene() {
    Start(kWidth, kHeight);
    ASSERT_TRUE(Model_IsStarted());
    Screen_SetClearColor(0x20, 0x20, 0x20);
    DrawState_SetTarget(kScreenBack);
    SetCamera();
    ASSERT_GE(Light_CreateDirectional(0.5f, -1.0f, 0.8f), 0);
    Light_SetLightingEnable(1);
  }
  static void SetCamera() {
    const Vec3F eye{1.1f, 1.4f, -2.3f}, at{0, 0.2f, 0}, up{0, 1, 0};
    Camera_SetPositionTargetUp(&eye, &at, &up);
    Camera_SetNearFar(0.1, 50.0);
  }
  // The test model: skinned by four weights, toon material with outline,
  // the checker on the cube, the half-transparent quad.
  int MakeModel(ModelBuildOptions o = {}) {
    if (o.diffuseTexture < 0) o.diffuseTexture = Checker();
    const int base = ModelBuilder_MakeBase(o);
    const int model = ModelBuilder_MakeModel(base, o);
    ModelBase_CreateAllVertexBuffers(0);
    return model;
  }
  std::vector<uint32_t> Draw(int model) {
    Screen_Clear();
    EXPECT_EQ(Model_Draw(model), 0);
    return Screen();
  }
};

TEST_F(ModelGl3Test, LitSkinnedCubeMatchesItsGoldenPicture) {
  StartScene();
  const int model = MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  const std::vector<uint32_t> dots = Draw(model);
  ASSERT_EQ(dots.size(), static_cast<size_t>(kWidth * kHeight));
  EXPECT_LT(Background(dots), kWidth * kHeight * 9 / 10) << "the model drew nothing";
  ExpectGoldenImage("model_gl3_skinned_cube", kWidth, kHeight, dots);
  // The cube is closed and depth-tested: culling its back faces changes
  // nothing, culling the front ones would show its inside.
  Model_GetEntry(model)->base->meshes[0].cullMode = 0;
  // (Dots on the silhouette may go either way at equal depth.)
  EXPECT_LT(Differing(Draw(model), dots), 20);
  // Drawing it leaves the 2D state as it was: a box drawn afterwards shows.
  Draw2D_BoxFilled(0, 0, 4, 4, 0xFF0000);
  EXPECT_EQ(Screen()[0], 0xFF0000u);
}

TEST_F(ModelGl3Test, APictureIsTheSameAfterADeviceReset) {
  StartScene();
  const int model = MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  const std::vector<uint32_t> before = Draw(model);
  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  ASSERT_TRUE(ModelBase_GetEntry(Model_GetEntry(model)->baseHandle)->buffers.built);
  // A reset puts the camera back to the target's default, as a change of
  // draw target does; the lights stay and are sent to the new device.
  SetCamera();
  const std::vector<uint32_t> after = Draw(model);
  EXPECT_EQ(after, before);
}

TEST_F(ModelGl3Test, AModelOutsideTheViewIsCulled) {
  StartScene();
  const int model = MakeModel();
  ModelBuilder_Place(model, 40, 0, 0, 0);
  Gl3Api_ClearRecorded();
  Gl3Api_SetRecording(true);
  const std::vector<uint32_t> dots = Draw(model);
  EXPECT_EQ(Gl3Api_RecordedCount("DrawElementsBaseVertex"), 0);
  EXPECT_EQ(Background(dots), kWidth * kHeight);
  // Without the culling flag the frame is sent (and still falls outside).
  Model_GetEntry(model)->base->frames[0].noCulling = 1;
  Draw(model);
  EXPECT_GT(Gl3Api_RecordedCount("DrawElementsBaseVertex"), 0);
}

// Every kind of vertex group draws the same bent cube: rigid groups follow
// the lower bone only, so they are checked against themselves drawn twice.
TEST_F(ModelGl3Test, EveryGroupKindDrawsTheSkinnedShape) {
  StartScene();
  std::vector<uint32_t> four;
  for (int kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    ModelBuildOptions o;
    o.groupKind = kind;
    const int model = MakeModel(o);
    ModelBuilder_Place(model, 0, 0, 0, 0.35f);
    const std::vector<uint32_t> dots = Draw(model);
    if (kind == 1)
      four = dots;
    else
      EXPECT_EQ(dots, four);
    Handle_Delete(model);
  }
}

TEST_F(ModelGl3Test, PackedInstancesDrawInOneCallPerGroup) {
  StartScene();
  ModelBuildOptions o;
  o.packMode = 1;
  o.copies = 8;
  o.withQuad = 0;
  const int model = MakeModel(o);
  Gl3Api_ClearRecorded();
  Gl3Api_SetRecording(true);
  Screen_Clear();
  for (int i = 0; i < 5; ++i) {
    float m[2][3][4] = {};
    for (auto& f : m) {
      f[0][0] = f[1][1] = f[2][2] = 0.4f;
      f[0][3] = -1.6f + 0.8f * i;
    }
    ASSERT_EQ(Model_QueueInstance(model, m), 0);
  }
  EXPECT_EQ(Gl3Api_RecordedCount("DrawElementsBaseVertex"), 0) << "queued, not yet drawn";
  // A state change of the device draws the queue first, under the state it
  // was queued in.
  Gl3State_SetFillMode(2);
  EXPECT_EQ(Gl3Api_RecordedCount("DrawElementsBaseVertex"), 2);  // the cube and its outline
  const std::vector<uint32_t> dots = Screen();
  EXPECT_LT(Background(dots), kWidth * kHeight);
}

TEST_F(ModelGl3Test, ShapesMoveTheDrawnVertices) {
  StartScene();
  ModelBuildOptions o;
  o.withShapes = 1;
  o.withQuad = 0;
  const int model = MakeModel(o);
  ModelBuilder_Place(model, 0, 0, 0, 0);
  ModelEntry* m = Model_GetEntry(model);
  m->base->shapes[0].rate = 0.0f;
  const std::vector<uint32_t> flat = Draw(model);
  m->base->shapes[0].rate = 1.0f;
  m->shapeChanged = 1;
  m->frames[0].shapeRefresh = 1;
  const std::vector<uint32_t> raised = Draw(model);
  EXPECT_LT(Background(raised), Background(flat)) << "the raised top covers more of the screen";
}

TEST_F(ModelGl3Test, DeletingEverythingLeavesNoGlObjectsOfTheModels) {
  StartScene();
  const int before = Gl3Api_Count(Gl3Kind::Buffer);
  const int model = MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0.3f);
  Draw(model);
  EXPECT_GT(Gl3Api_Count(Gl3Kind::Buffer), before);
  EXPECT_EQ(Model_DeleteAll(), 0);
  EXPECT_EQ(ModelBase_DeleteAll(), 0);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), before);
}

// A diffuse texture scaled by two repeats the checker twice across a face.
TEST_F(ModelGl3Test, AScaledTextureMovesTheTextureCoordinates) {
  StartScene();
  const int model = MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0);
  const std::vector<uint32_t> plain = Draw(model);
  ModelBaseTexture& t = Model_GetEntry(model)->base->textures[0];
  t.scaleU = t.scaleV = 2.0f;
  const std::vector<uint32_t> scaled = Draw(model);
  EXPECT_GT(Differing(plain, scaled), 100);
  t.scaleU = t.scaleV = 1.0f;
  EXPECT_LT(Differing(Draw(model), plain), 3);
}

TEST_F(ModelGl3Test, BuiltInTexturesHoldTheirTexels) {
  StartScene();
  EXPECT_EQ(ModelTexture_GetDefault(0), -1);
  ASSERT_GE(ModelTexture_LoadWhiteBlack(), 0);
  struct Case {
    const char* name;
    int graph, width;
    uint32_t (*texel)(int x);
  };
  const Case cases[] = {
      {"white", ModelTexture_White(), 8, [](int) { return 0xFFFFFFu; }},
      {"black", ModelTexture_Black(), 8, [](int) { return 0u; }},
      {"four-step", ModelTexture_GetDefault(-1), 256, [](int x) { return 0x555555u * static_cast<uint32_t>(x / 64); }},
      {"smooth", ModelTexture_GetDefault(-2), 256, [](int x) { return 0x010101u * static_cast<uint32_t>(x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.graph, 0);
    const std::vector<uint32_t> texels = Texels(c.graph, c.width, 8);
    ASSERT_EQ(texels.size(), static_cast<size_t>(c.width) * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(texels[y * c.width + x], c.texel(x)) << x << "," << y;
  }
  // A cached texture that is deleted is made again on the next request.
  const int ramp = ModelTexture_GetDefault(-1);
  EXPECT_EQ(ModelTexture_GetDefault(-1), ramp);
  ASSERT_EQ(Handle_Delete(ramp), 0);
  const int again = ModelTexture_GetDefault(-1);
  EXPECT_GE(again, 0);
  EXPECT_NE(again, ramp);
}

TEST_F(ModelGl3Test, OutlineWidthAndCommonBuffer) {
  // Widths in dots below the minimum are widened; nearly nothing is widened a lot.
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 0.5, 1.125f), 2.25f);
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 1e-9, 0.0f), 10000000.0f);
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 3.0, 1.125f), 1.0f);
  ASSERT_EQ(ModelGl3_SetupCommonBuffer(1), 0);
  EXPECT_EQ(ModelGl3_CommonBufferSize(), 16384u + 16u);
  ASSERT_EQ(ModelGl3_SetupCommonBuffer(100), 0);
  EXPECT_EQ(ModelGl3_CommonBufferSize(), 16384u + 16u);
  ModelDevice_Terminate();
  EXPECT_EQ(ModelGl3_CommonBufferSize(), 0u);
}

}  // namespace
}  // namespace zorbe_test
