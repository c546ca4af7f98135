// Models drawn by both GPU back ends with the whole library started on a
// real context (GL 3.3 for ModelDrawTest/Gl3, GL 2.1 for ModelDrawTest/Gl2,
// each run by CTest on its own): the scenes against the primary back end's
// golden pictures, the same picture after a device reset, culling, every
// vertex kind, pack mode, shapes, texture transforms, the built-in
// textures, the unlit material types and the release of every buffer.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/mask.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/lib_model/model_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// What differs between the back ends for these cases.
struct Gl3Drawing {
  using Fixture = Gl3LibraryTest;
  static constexpr const char* kDrawCall = "DrawElementsBaseVertex";
  // Kind 3 has device vertices here (skinned on the processor, sent to its
  // buffer); on GL 2.1 it is drawn through the fixed-function path.
  static constexpr bool kKind3OnDevice = true;
  // The colour kinds keep an alpha (a transparent colour shows in them).
  static constexpr bool kColourKindsHoldAlpha = true;
  static void Record() {
    Gl3Api_ClearRecorded();
    Gl3Api_SetRecording(true);
  }
  static int Recorded(const char* name) { return Gl3Api_RecordedCount(name); }
  static int Buffers() { return Gl3Api_Count(Gl3Kind::Buffer); }
  // A change of the device's state (its state cache flushes first).
  static void ChangeState() { Gl3Backend_StateCache().SetFillMode(2); }
  static void CheckScene(const ModelScene& s, const std::vector<uint32_t>& dots) {
    ExpectGoldenImage(std::string("model_gl3_") + s.name, kSceneWidth, kSceneHeight, dots);
  }
  // The paths a group can be drawn by: the shaders only.
  static std::vector<int> ShadersOff() { return {0}; }
  static void SetShadersOff(int) {}
  // The anisotropy unit 0 filters with (its sampler's), during a draw.
  static float Anisotropy(int) {
    glActiveTexture(GL_TEXTURE0);
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    GLfloat v = 0;
    if (sampler) glGetSamplerParameterfv(static_cast<GLuint>(sampler), GL_TEXTURE_MAX_ANISOTROPY_EXT, &v);
    return v;
  }
  // Each draw sets its samplers' anisotropy: nothing to undo after it.
  static constexpr bool kAnisotropySetBack = false;
  // The wrap and magnification modes unit `unit` samples with (its sampler's).
  static void SamplerModes(int unit, int, GLint* wrap, GLint* mag) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    *wrap = *mag = 0;
    if (sampler) {
      glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_WRAP_S, wrap);
      glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_MAG_FILTER, mag);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  static void FailNextShader(bool vertex) {
    Gl3Api_FailCreation(vertex ? Gl3Kind::VertexShader : Gl3Kind::FragmentShader, 0);
  }
  // The message of a shader of the model's draw that cannot be made: the
  // first family with more than three lights, else the second.
  static std::u16string ShaderFailure(bool vertex, int lights) {
    const std::u16string stage = vertex ? u"頂点シェーダー" : u"ピクセルシェーダー";
    return u"MDL_D3D11_ShaderSetup で" + stage + u"の作成に失敗しました " + (lights > 3 ? u"その１" : u"その２");
  }
};

struct Gl2Drawing {
  using Fixture = Gl2LibraryTest;
  static constexpr const char* kDrawCall = "glDrawElements";
  static constexpr bool kKind3OnDevice = false;
  // The colour kinds hold no alpha (as 32-bit colour without it).
  static constexpr bool kColourKindsHoldAlpha = false;
  static void Record() {
    Gl2Api_ClearRecorded();
    Gl2Api_SetRecording(true);
  }
  static int Recorded(const char* name) { return Gl2Api_RecordedCount(name); }
  static int Buffers() { return Gl2Api_Count(Gl2Kind::Buffer); }
  // A change of the front end's fog (the state cache flushes first).
  static void ChangeState() { DrawState_SetFogColor(0x123456); }
  // The primary back end's picture, within 2 a channel away from edges.
  static void CheckScene(const ModelScene& s, const std::vector<uint32_t>& dots) {
    int w = 0, h = 0;
    const std::vector<uint32_t> golden = ReadGoldenImage(std::string("model_gl3_") + s.name, &w, &h);
    ASSERT_EQ(w, kSceneWidth);
    ASSERT_EQ(h, kSceneHeight);
    EXPECT_EQ(SceneDifferingAwayFromEdges(golden, dots, w, h), 0);
    // The edges themselves lie where the primary back end put them.
    EXPECT_LT(SceneDiffering(golden, dots), kSceneWidth * kSceneHeight / 100);
    // An outline is no more than a band of edges: its dots are checked
    // themselves, in its own colour where the primary back end drew it.
    if (s.options.outlineColour != 0) {
      int outline = 0, same = 0;
      for (size_t i = 0; i < golden.size(); ++i) {
        if (ChannelsApart(golden[i], s.options.outlineColour, 2)) continue;
        ++outline;
        same += ChannelsApart(dots[i], s.options.outlineColour, 2) ? 0 : 1;
      }
      EXPECT_GT(outline, 100) << "the golden picture shows the outline";
      EXPECT_GE(same * 10, outline * 9) << same << " of " << outline << " outline dots";
    }
  }
  // The shaders, and the fixed-function path.
  static std::vector<int> ShadersOff() { return {0, 1}; }
  static void SetShadersOff(int off) { ModelDevice_SetProgramsOff(off); }
  // The anisotropy the graph's texture is filtered with.
  static float Anisotropy(int graph) {
    const Gl2Texture* texture = Gl2Backend_GraphTexture(graph);
    if (!texture) return 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    GLfloat v = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &v);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return v;
  }
  // Textures are shared with the 2D drawing, which filters without.
  static constexpr bool kAnisotropySetBack = true;
  // The wrap and magnification modes of the graph's texture (what unit
  // `unit` samples it with).
  static void SamplerModes(int, int graph, GLint* wrap, GLint* mag) {
    *wrap = *mag = 0;
    const Gl2Texture* texture = Gl2Backend_GraphTexture(graph);
    if (!texture) return;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  }
  static void FailNextShader(bool vertex) {
    Gl2Api_FailCreation(vertex ? Gl2Kind::VertexShader : Gl2Kind::FragmentShader, 0);
  }
  // One message a stage (the group is then drawn without shaders).
  static std::u16string ShaderFailure(bool vertex, int) {
    return vertex ? u"モデル描画用の頂点シェーダーの作成に失敗しました"
                  : u"モデル描画用のピクセルシェーダーの作成に失敗しました";
  }
};

template <class D>
class ModelDrawTest : public ModelSceneTest<typename D::Fixture> {};

struct BackendNames {
  template <class D>
  static std::string GetName(int) {
    return std::is_same_v<D, Gl3Drawing> ? "Gl3" : "Gl2";
  }
};
using Backends = ::testing::Types<Gl3Drawing, Gl2Drawing>;
TYPED_TEST_SUITE(ModelDrawTest, Backends, BackendNames);

TYPED_TEST(ModelDrawTest, ScenesMatchThePrimaryBackEndsPictures) {
  this->StartScene();
  for (const ModelScene& scene : ModelScenes()) {
    SCOPED_TRACE(scene.name);
    const std::vector<uint32_t> dots = this->DrawScene(scene);
    ASSERT_EQ(dots.size(), static_cast<size_t>(kSceneWidth * kSceneHeight));
    EXPECT_LT(SceneBackground(dots), kSceneWidth * kSceneHeight * 9 / 10) << "the model drew nothing";
    TypeParam::CheckScene(scene, dots);
  }
}

TYPED_TEST(ModelDrawTest, BackFaceCullingKeepsThePictureAndThe2DStateAfter) {
  this->StartScene();
  const int model = this->MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  const std::vector<uint32_t> dots = this->Draw(model);
  // The cube is closed and depth-tested: culling nothing instead of its
  // back faces changes nothing (dots on the silhouette may go either way
  // at equal depth).
  Model_GetEntry(model)->base->meshes[0].cullMode = 0;
  EXPECT_LT(SceneDiffering(this->Draw(model), dots), 20);
  // Drawing it leaves the 2D state as it was: a box drawn afterwards shows.
  Draw2D_BoxFilled(0, 0, 4, 4, 0xFF0000);
  EXPECT_EQ(SceneScreen()[0], 0xFF0000u);
}

// A mesh's cull mode names the faces it leaves out, alike on both back
// ends: 0 none, 1 those turned away from the camera, 2 those facing it.
// The quad (facing the camera as built) shows with none and with back
// culling, not with front culling; the model turned half round (the quad
// now in front of the cube, turned away) the other way round.
TYPED_TEST(ModelDrawTest, AMeshsCullModeNamesTheFacesItLeavesOut) {
  this->StartScene();
  const int model = this->MakeModel();
  ModelEntry* m = Model_GetEntry(model);
  ASSERT_EQ(m->base->meshCount, 2);
  uint8_t& quadCull = m->base->meshes[1].cullMode;
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned away" : "facing the camera");
    ModelBuilder_Place(model, 0, 0, 0, 0);
    if (turned) {
      // Half a turn about y.
      for (int f = 0; f < 2; ++f) {
        m->frames[f].matrix[0][0] = m->frames[f].matrix[2][2] = -1.0f;
        m->frames[f].matrixD[0][0] = m->frames[f].matrixD[2][2] = -1.0;
      }
    }
    std::vector<uint32_t> dots[3];
    for (int cull = 0; cull < 3; ++cull) {
      quadCull = static_cast<uint8_t>(cull);
      dots[cull] = this->Draw(model);
    }
    // The quad shows on a few hundred dots (half transparent, partly
    // behind the cube); its edges may go either way.
    const int shown = turned ? 2 : 1, hidden = turned ? 1 : 2;
    EXPECT_LT(SceneDiffering(dots[shown], dots[0]), 20) << "culling the other faces leaves the quad";
    EXPECT_GT(SceneDiffering(dots[hidden], dots[0]), 150) << "culling its faces leaves it out";
  }
}

TYPED_TEST(ModelDrawTest, APictureIsTheSameAfterADeviceReset) {
  this->StartScene();
  const int model = this->MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  const std::vector<uint32_t> before = this->Draw(model);
  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  ASSERT_TRUE(ModelBase_GetEntry(Model_GetEntry(model)->baseHandle)->buffers.built);
  // The camera, the matrices and the lights outlive the reset and are sent
  // to the new device.
  EXPECT_EQ(this->Draw(model), before);
}

TYPED_TEST(ModelDrawTest, AModelOutsideTheViewIsCulled) {
  this->StartScene();
  const int model = this->MakeModel();
  ModelBuilder_Place(model, 40, 0, 0, 0);
  TypeParam::Record();
  const std::vector<uint32_t> dots = this->Draw(model);
  EXPECT_EQ(TypeParam::Recorded(TypeParam::kDrawCall), 0);
  EXPECT_EQ(SceneBackground(dots), kSceneWidth * kSceneHeight);
  // Without the culling flag the frame is sent (and still falls outside).
  Model_GetEntry(model)->base->frames[0].noCulling = 1;
  this->Draw(model);
  EXPECT_GT(TypeParam::Recorded(TypeParam::kDrawCall), 0);
}

// A mask in use: a model's draw begins the masked draw over the draw area
// once, leaves it open for what follows, and the draw area closes it. The
// picture is the model's (the mask lets every dot through).
TYPED_TEST(ModelDrawTest, AMaskInUseBeginsItsDrawOnceAndTheDrawAreaClosesIt) {
  this->StartScene();
  const int model = this->MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  const std::vector<uint32_t> unmasked = this->Draw(model);
  ASSERT_EQ(Mask_CreateScreen(1, kSceneWidth, kSceneHeight), 0);
  ASSERT_EQ(Mask_SetUseScreen(1), 0);
  ASSERT_EQ(MaskScreen.inUse, 1);
  Screen_Clear();
  ASSERT_EQ(Model_Draw(model), 0);
  EXPECT_EQ(MaskScreen.nesting, 1);
  EXPECT_EQ(MaskScreen.pending, 1);
  EXPECT_EQ(SceneScreen(), unmasked);
  ASSERT_EQ(Model_Draw(model), 0);
  EXPECT_EQ(MaskScreen.nesting, 1);
  DrawState_SetArea(0, 0, kSceneWidth, kSceneHeight);
  EXPECT_EQ(MaskScreen.nesting, 0);
  EXPECT_EQ(MaskScreen.pending, 0);
  // Without the mask in use nothing begins.
  ASSERT_EQ(Mask_SetUseScreen(0), 0);
  this->Draw(model);
  EXPECT_EQ(MaskScreen.nesting, 0);
  EXPECT_EQ(MaskScreen.pending, 0);
  EXPECT_EQ(Mask_DeleteScreen(), 0);
}

// The diffuse texture of anisotropic filter mode is filtered with the
// model's anisotropy, at most the device's, on every path; other filter
// modes keep 1.
TYPED_TEST(ModelDrawTest, AnAnisotropicTextureTakesTheModelsAnisotropyUpToTheDevicesMost) {
  this->StartScene();
  if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") &&
      !epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
    GTEST_SKIP() << "the device has no anisotropic filtering";
  GLfloat most = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
  ASSERT_GT(most, 2.0f);
  ModelBuildOptions o;
  o.withQuad = 0;
  const int model = this->MakeModel(o);
  ModelEntry* m = Model_GetEntry(model);
  ASSERT_EQ(m->base->textureCount, 1);
  const int graph = m->base->textures[0].graph;
  struct Case {
    int filterMode, anisotropy;
    float during;
  };
  const Case cases[] = {{2, 2, 2.0f}, {2, 1000, most}, {2, 0, 1.0f}, {1, 8, 1.0f}, {0, 8, 1.0f}};
  for (int off : TypeParam::ShadersOff()) {
    TypeParam::SetShadersOff(off);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "shaders off " << off << ", filter mode " << c.filterMode << ", anisotropy "
                                      << c.anisotropy);
      m->base->textures[0].filterMode = c.filterMode;
      m->maxAnisotropy = c.anisotropy;
      std::vector<float> during;
      {
        MeshDrawProbe probe([&](ModelMesh*) { during.push_back(TypeParam::Anisotropy(graph)); });
        this->Draw(model);
      }
      ASSERT_EQ(during.size(), 1u);
      EXPECT_FLOAT_EQ(during[0], c.during);
      if (TypeParam::kAnisotropySetBack) {
        EXPECT_FLOAT_EQ(TypeParam::Anisotropy(graph), 1.0f);
      }
    }
  }
  TypeParam::SetShadersOff(0);
}

// Every slot that shows a texture of the base samples it with that
// texture's address and filter modes: a tiled or mirrored normal map,
// specular map, gradation or sphere map draws tiled or mirrored, a nearest
// one unfiltered. The toon material has the volume on unit 6.
TYPED_TEST(ModelDrawTest, EveryTextureSlotTakesItsTexturesAddressAndFilterModes) {
  this->StartScene();
  ModelBuildOptions o;
  o.materialType = 2;
  o.withQuad = 0;
  for (int& t : o.extraTextures) t = SceneChecker();
  const int model = this->MakeModel(o);
  ModelBuilder_Place(model, 0, 0, 0, 0.35f);
  ModelEntry* m = Model_GetEntry(model);
  ASSERT_EQ(m->base->textureCount, 6);
  ModelBaseMaterial& mat = m->base->materials[0];
  mat.normalMap = 1;
  mat.specularMap = 2;
  mat.diffuseGradation = 3;
  mat.specularGradation = 4;
  mat.sphereMap = 5;
  mat.sphereMode = 1;
  // The normal map brings tangents into the vertices: the buffers again.
  ASSERT_EQ(ModelBase_ReleaseAllVertexBuffers(), 0);
  ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  struct Case {
    int address, filterMode;
    GLint wrap, mag;
  };
  const Case cases[] = {{1, 0, GL_REPEAT, GL_NEAREST}, {2, 1, GL_MIRRORED_REPEAT, GL_LINEAR}};
  for (const Case& c : cases) {
    for (int i = 1; i < 6; ++i) {
      ModelBaseTexture& t = m->base->textures[i];
      t.addressU = t.addressV = c.address;
      t.filterMode = c.filterMode;
    }
    std::vector<std::pair<GLint, GLint>> modes;
    GLint volume = 0;
    {
      MeshDrawProbe probe([&](ModelMesh*) {
        for (int unit = 1; unit < 6; ++unit) {
          GLint wrap = 0, mag = 0;
          TypeParam::SamplerModes(unit, m->base->textures[unit].graph, &wrap, &mag);
          modes.emplace_back(wrap, mag);
        }
        // The toon material's maximum-brightness volume on unit 6.
        glActiveTexture(GL_TEXTURE6);
        glGetIntegerv(GL_TEXTURE_BINDING_3D, &volume);
        glActiveTexture(GL_TEXTURE0);
      });
      this->Draw(model);
    }
    EXPECT_NE(volume, 0);
    ASSERT_EQ(modes.size(), 5u);
    for (int unit = 1; unit < 6; ++unit) {
      SCOPED_TRACE(testing::Message() << "address " << c.address << ", unit " << unit);
      EXPECT_EQ(modes[unit - 1].first, c.wrap);
      EXPECT_EQ(modes[unit - 1].second, c.mag);
    }
  }
}

// Double-precision matrix mode: a model a million units from the origin,
// seen by a camera moved with it, draws as the same model at the origin
// (the frame matrices meet the view in doubles, not as floats on the
// device). Rigid and skinned, on every path: a group skinned on the
// processor (every skinned group without shaders, and kind 3) is skinned
// into the view with its bones and weighted sum in doubles; its toon
// lighting and outline follow it there.
TYPED_TEST(ModelDrawTest, DoubleMatricesDrawAFarModelAsTheSameModelAtTheOrigin) {
  this->StartScene();
  const double far[3] = {1e6, 0, 1e6};
  for (int off : TypeParam::ShadersOff())
    for (int kind : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << "shaders off " << off << ", group kind " << kind);
      TypeParam::SetShadersOff(off);
      ModelBuildOptions o;
      o.groupKind = kind;
      o.withQuad = 0;
      const int model = this->MakeModel(o);
      ModelBuilder_Place(model, 0, 0, 0, 0.35f);
      Model_SetDoubleMatrixMode(1);
      this->SetCamera();
      const std::vector<uint32_t> near = this->Draw(model);
      ModelEntry* m = Model_GetEntry(model);
      for (int f = 0; f < m->base->frameCount; ++f)
        for (int r = 0; r < 3; ++r) m->frames[f].matrixD[r][3] += far[r];
      const Vec3D eye{1.1 + far[0], 1.4 + far[1], -2.3 + far[2]}, at{far[0], 0.2 + far[1], far[2]}, up{0, 1, 0};
      Camera_SetPositionTargetUpD(&eye, &at, &up);
      const std::vector<uint32_t> distant = this->Draw(model);
      EXPECT_LT(SceneBackground(near), kSceneWidth * kSceneHeight * 9 / 10) << "the model drew nothing";
      EXPECT_LT(SceneDiffering(distant, near), 12);
      Model_SetDoubleMatrixMode(0);
      this->SetCamera();
      Handle_Delete(model);
    }
  TypeParam::SetShadersOff(0);
}

// A model shader that cannot be made is logged with its stage (and, on the
// primary back end, its family by the number of lights).
TYPED_TEST(ModelDrawTest, AModelShaderThatCannotBeMadeIsLogged) {
  this->StartScene();
  Log_SetOnScreen(1);
  struct Case {
    bool vertex;
    int lights, groupKind, materialType;  // each case a variant of its own
  };
  const Case cases[] = {{true, 1, 1, 1}, {false, 1, 2, 1}, {true, 4, 0, 1}, {false, 4, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.vertex ? "vertex" : "fragment") << ", lights " << c.lights);
    std::vector<int> lights;
    for (int i = 1; i < c.lights; ++i) lights.push_back(Light_CreateDirectional(0.1f * i, -1.0f, 0.5f));
    ModelBuildOptions o;
    o.groupKind = c.groupKind;
    o.materialType = c.materialType;
    o.withQuad = 0;
    const int model = this->MakeModel(o);
    ModelBuilder_Place(model, 0, 0, 0, 0.35f);
    const std::u16string wanted = TypeParam::ShaderFailure(c.vertex, c.lights);
    const auto logged = [&wanted] {
      std::vector<std::u16string> lines;
      Log_GetOnScreenLines(&lines);
      int n = 0;
      for (const std::u16string& line : lines) n += line.find(wanted) != std::u16string::npos ? 1 : 0;
      return n;
    };
    const int before = logged();
    TypeParam::FailNextShader(c.vertex);
    this->Draw(model);
    EXPECT_EQ(logged(), before + 1);
    // Logged once: the variant is not tried again on every draw.
    this->Draw(model);
    EXPECT_EQ(logged(), before + 1);
    Handle_Delete(model);
    for (int l : lights) Light_Delete(l);
  }
  Log_SetOnScreen(0);
}

// Every kind of vertex group draws the same bent cube.
TYPED_TEST(ModelDrawTest, EveryGroupKindDrawsTheSkinnedShape) {
  this->StartScene();
  std::vector<uint32_t> four;
  for (int kind : {1, 2, 3}) {
    if (kind == 3 && !TypeParam::kKind3OnDevice) continue;
    SCOPED_TRACE(kind);
    ModelBuildOptions o;
    o.groupKind = kind;
    const int model = this->MakeModel(o);
    ModelBuilder_Place(model, 0, 0, 0, 0.35f);
    const std::vector<uint32_t> dots = this->Draw(model);
    if (kind == 1)
      four = dots;
    else
      EXPECT_EQ(dots, four);
    Handle_Delete(model);
  }
}

TYPED_TEST(ModelDrawTest, PackedInstancesDrawInOneCallPerGroup) {
  this->StartScene();
  ModelBuildOptions o;
  o.packMode = 1;
  o.copies = 8;
  o.withQuad = 0;
  const int model = this->MakeModel(o);
  TypeParam::Record();
  Screen_Clear();
  for (int i = 0; i < 5; ++i) {
    float m[2][3][4] = {};
    for (auto& f : m) {
      f[0][0] = f[1][1] = f[2][2] = 0.4f;
      f[0][3] = -1.6f + 0.8f * i;
    }
    ASSERT_EQ(Model_QueueInstance(model, m), 0);
  }
  EXPECT_EQ(TypeParam::Recorded(TypeParam::kDrawCall), 0) << "queued, not yet drawn";
  // A state change draws the queue first, under the state it was queued in.
  TypeParam::ChangeState();
  EXPECT_EQ(TypeParam::Recorded(TypeParam::kDrawCall), 2);  // the cube and its outline
  const std::vector<uint32_t> dots = SceneScreen();
  // Five cubes side by side: dots of the model in each fifth of the width.
  for (int i = 0; i < 5; ++i) {
    int drawn = 0;
    for (int y = 0; y < kSceneHeight; ++y)
      for (int x = i * kSceneWidth / 5; x < (i + 1) * kSceneWidth / 5; ++x)
        drawn += dots[static_cast<size_t>(y) * kSceneWidth + x] != kSceneBackground ? 1 : 0;
    EXPECT_GT(drawn, 0) << "instance " << i;
  }
}

TYPED_TEST(ModelDrawTest, ShapesMoveTheDrawnVertices) {
  this->StartScene();
  ModelBuildOptions o;
  o.withShapes = 1;
  o.withQuad = 0;
  const int model = this->MakeModel(o);
  ModelBuilder_Place(model, 0, 0, 0, 0);
  ModelEntry* m = Model_GetEntry(model);
  m->base->shapes[0].rate = 0.0f;
  const std::vector<uint32_t> flat = this->Draw(model);
  m->base->shapes[0].rate = 1.0f;
  m->shapeChanged = 1;
  m->frames[0].shapeRefresh = 1;
  const std::vector<uint32_t> raised = this->Draw(model);
  EXPECT_LT(SceneBackground(raised), SceneBackground(flat)) << "the raised top covers more of the screen";
}

TYPED_TEST(ModelDrawTest, DeletingEverythingLeavesNoBuffersOfTheModels) {
  this->StartScene();
  // A first model loads what every model shares (the built-in textures,
  // the checker's upload through the device's transfer buffers).
  const int first = this->MakeModel();
  ModelBuilder_Place(first, 0, 0, 0, 0.3f);
  this->Draw(first);
  ASSERT_EQ(Model_DeleteAll(), 0);
  ASSERT_EQ(ModelBase_DeleteAll(), 0);
  const int before = TypeParam::Buffers();
  const int model = this->MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0.3f);
  this->Draw(model);
  EXPECT_GT(TypeParam::Buffers(), before);
  EXPECT_EQ(Model_DeleteAll(), 0);
  EXPECT_EQ(ModelBase_DeleteAll(), 0);
  EXPECT_EQ(TypeParam::Buffers(), before);
}

// A diffuse texture scaled by two repeats the checker twice across a face.
TYPED_TEST(ModelDrawTest, AScaledTextureMovesTheTextureCoordinates) {
  this->StartScene();
  const int model = this->MakeModel();
  ModelBuilder_Place(model, 0, 0, 0, 0);
  const std::vector<uint32_t> plain = this->Draw(model);
  ModelBaseTexture& t = Model_GetEntry(model)->base->textures[0];
  t.scaleU = t.scaleV = 2.0f;
  const std::vector<uint32_t> scaled = this->Draw(model);
  EXPECT_GT(SceneDiffering(plain, scaled), 100);
  t.scaleU = t.scaleV = 1.0f;
  EXPECT_LT(SceneDiffering(this->Draw(model), plain), 3);
}

// 0xAARRGGBB of every texel of a graph.
std::vector<uint32_t> ReadTexels(int graph, int w, int h) { return MappedDots(graph, {0, 0, w, h}); }

TYPED_TEST(ModelDrawTest, BuiltInTexturesHoldTheirTexels) {
  this->StartScene();
  EXPECT_EQ(ModelTexture_GetDefault(0), -1);
  ASSERT_GE(ModelTexture_LoadWhiteBlack(), 0);
  struct Case {
    const char* name;
    int graph, width;
    uint32_t (*texel)(int x);
  };
  const Case cases[] = {
      {"white", ModelTexture_White(), 8, [](int) { return 0xFFFFFFFFu; }},
      {"black", ModelTexture_Black(), 8, [](int) { return 0xFF000000u; }},
      {"four-step", ModelTexture_GetDefault(-1), 256,
       [](int x) { return 0xFF000000u | 0x555555u * static_cast<uint32_t>(x / 64); }},
      {"smooth", ModelTexture_GetDefault(-2), 256,
       [](int x) { return 0xFF000000u | 0x010101u * static_cast<uint32_t>(x); }},
  };
  // Every texel opaque.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.graph, 0);
    const std::vector<uint32_t> texels = ReadTexels(c.graph, c.width, 8);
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

// A built-in image goes up with the transfer options of its kind: a ramp
// without a transparent colour (a texel of it stays as it is, whatever the
// settings' transparent colour), white and black with 0xFF00FF (a texel of
// that colour would let through). An image of both colours shows which.
TYPED_TEST(ModelDrawTest, BuiltInImagesGoUpWithTheTransferOptionsOfTheirKind) {
  if (!TypeParam::kColourKindsHoldAlpha) GTEST_SKIP() << "the image's colour kind holds no alpha on this device";
  this->StartScene();
  // A 2 x 1 true-colour TGA without alpha (as the black built-in is):
  // magenta, then black.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
  for (uint32_t texel : {0xFF00FFu, 0x000000u})
    for (int shift : {0, 8, 16}) tga.push_back(static_cast<uint8_t>(texel >> shift));
  for (int i = 0; i < 8; ++i) tga.push_back(0);
  for (char c : std::string("TRUEVISION-XFILE.")) tga.push_back(static_cast<uint8_t>(c));
  tga.push_back(0);
  // The settings' transparent colour is black: a ramp keeps its black.
  ASSERT_EQ(GraphCreate_SetTransColor(0, 0, 0), 0);
  struct Case {
    const char* what;
    int ramp;
    uint32_t first;  // the magenta texel as it went up
  };
  const Case cases[] = {{"a ramp", 1, 0xFFFF00FFu}, {"white or black", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int graph = ModelTexture_LoadBuiltIn(tga.data(), tga.size(), c.ramp);
    ASSERT_GE(graph, 0);
    const std::vector<uint32_t> texels = ReadTexels(graph, 2, 1);
    ASSERT_EQ(texels.size(), 2u);
    if (c.first)
      EXPECT_EQ(texels[0], c.first);
    else
      EXPECT_EQ(texels[0] >> 24, 0u) << "the transparent colour lets through";
    EXPECT_EQ(texels[1], 0xFF000000u);
    Handle_Delete(graph);
  }
  GraphCreate_SetTransColor(0, 0, 0);
}

// Material types 3 to 8 are drawn unlit: every dot of the untextured cube
// is its material's diffuse colour, whatever the light does to its faces.
TYPED_TEST(ModelDrawTest, MaterialTypesOfTheirOwnDrawUnlit) {
  this->StartScene();
  const uint32_t unlit = 0xE6994D;  // (0.9, 0.6, 0.3) x 255
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ModelBuildOptions o;
    o.materialType = type;
    o.withQuad = 0;
    o.diffuseTexture = kNoTexture;
    const int model = this->MakeModel(o);
    ModelBuilder_Place(model, 0, 0, 0, 0.35f);
    const std::vector<uint32_t> dots = this->Draw(model);
    int drawn = 0, other = 0;
    for (uint32_t d : dots) {
      if (d == kSceneBackground) continue;
      ++drawn;
      other += ChannelsApart(d, unlit, 2) ? 1 : 0;
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(other, 0);
    Handle_Delete(model);
  }
}

}  // namespace
}  // namespace zorbe_test
