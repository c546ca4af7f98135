// The model module's one caller of a device's model path: what a model's
// buffers and draw say to a Model3DBackend, and that a device without one
// is asked nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/device.h"
#include "lib/graphics/null_backend.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_draw_common.h"
#include "lib/model/model_shaders.h"
#include "tests/support/model_builder.h"

namespace {

using namespace DaDor;
using zorbe_test::ModelBuilder_MakeBase;
using zorbe_test::ModelBuilder_MakeModel;
using zorbe_test::ModelBuildOptions;

// A model path that records what it is told; its buffers and programs are
// numbers, never real.
class RecordingModel3D final : public Model3DBackend {
 public:
  std::vector<std::string> calls;
  std::set<uint32_t> buffers;
  std::set<int> programs;
  std::vector<Model3DMaterial> materials;
  std::vector<Model3DTextures> textures;
  std::vector<Model3DDraw> draws;
  std::vector<std::vector<float>> drawBones;  // each draw's bones, 12 floats a bone
  std::vector<Model3DProcessorDraw> processorDraws;
  std::vector<int> madeVariants;
  std::map<uint32_t, std::vector<uint8_t>> contents;  // what each buffer was sent
  Model3DBegin begin{};
  int made = 0;
  int failStage = kModel3DProgramMade;
  // What the path says of itself and answers Begin; whether Begin puts the
  // library's 3D state on the device itself.
  Model3DCaps caps{Model3DDialect::Glsl330, Model3DVertexLayout::Blocks, 1, 0};
  Model3DBeginAnswer answer{};
  bool appliesInBegin = false;

  Model3DCaps Caps() override { return caps; }
  int CreateBuffer(const Model3DBufferCreation&, uint32_t* buffer) override {
    calls.push_back("CreateBuffer");
    *buffer = next_++;
    buffers.insert(*buffer);
    return 0;
  }
  int UpdateBuffer(const Model3DBufferUpdate& u) override {
    calls.push_back("UpdateBuffer");
    if (!buffers.count(u.buffer)) return -1;
    std::vector<uint8_t>& c = contents[u.buffer];
    if (c.size() < u.offset + u.bytes) c.resize(u.offset + u.bytes);
    std::memcpy(c.data() + u.offset, u.data, u.bytes);
    return 0;
  }
  void ReleaseBuffer(uint32_t buffer, int32_t) override {
    calls.push_back("ReleaseBuffer");
    buffers.erase(buffer);
  }
  int ProgramState(int32_t variant) override {
    if (failed_.count(variant)) return -1;
    return programs.count(variant) ? 1 : 0;
  }
  int MakeProgram(const Model3DProgramTexts& t) override {
    calls.push_back("MakeProgram");
    ++made;
    madeVariants.push_back(t.variant);
    if (failStage != kModel3DProgramMade) {
      failed_.insert(t.variant);
      return failStage;
    }
    if (t.vertex && t.fragment && t.samplerCount == kModel3DTextureSlots) programs.insert(t.variant);
    return kModel3DProgramMade;
  }
  void ReleasePrograms() override {
    calls.push_back("ReleasePrograms");
    programs.clear();
    failed_.clear();
  }
  int Begin(const Model3DBegin& b, Model3DBeginAnswer* answer) override {
    calls.push_back("Begin");
    begin = b;
    if (appliesInBegin && b.applyLibrary3D) b.applyLibrary3D();
    calls.push_back("Answer");
    *answer = this->answer;
    return 0;
  }
  int SetMaterial(const Model3DMaterial& m) override {
    calls.push_back("SetMaterial");
    materials.push_back(m);
    return 0;
  }
  int SetTextures(const Model3DTextures& t) override {
    calls.push_back("SetTextures");
    textures.push_back(t);
    return 0;
  }
  int Draw(const Model3DDraw& d) override {
    calls.push_back("Draw");
    draws.push_back(d);
    const float* bones = d.boneCount > 0 ? &d.bones[0][0][0] : nullptr;
    drawBones.emplace_back(bones, bones + 12 * d.boneCount);
    return 0;
  }
  int DrawProcessorVertices(const Model3DProcessorDraw& d) override {
    calls.push_back("DrawProcessorVertices");
    processorDraws.push_back(d);
    return caps.processorTextureUnits > 0 ? 0 : -1;
  }
  int End(const Model3DEnd&) override {
    calls.push_back("End");
    return 0;
  }

  // The calls of a model's draw, buffer and program work left out.
  std::vector<std::string> DrawCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c != "MakeProgram" && c != "UpdateBuffer" && c != "Answer" && c != "LibraryFog") out.push_back(c);
    return out;
  }

 private:
  uint32_t next_ = 100;
  std::set<int> failed_;
};

// A device that is ready and answers `model3D` as its model path; the
// library's fog switch put on it is noted in `log`.
class DeviceWithModelPath final : public NullGraphicsBackend {
 public:
  Model3DBackend* model3D = nullptr;
  std::vector<std::string>* log = nullptr;
  Model3DBackend* Model3D() override { return model3D; }
  int IsReady() override { return 1; }
  int ReapplyFogSwitch(int) override {
    if (log) log->push_back("LibraryFog");
    return 0;
  }
};

class Model3DPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GraphicsApiSelector;
    device_.model3D = &path_;
    device_.log = &path_.calls;
    Install(1);
  }
  void TearDown() override {
    Model_Terminate();
    ModelDevice_SetBody(2, nullptr);
    GraphicsDevice_SetBackend(DeviceSlot::Primary, nullptr);
    GraphicsDevice_PublishCapabilities(DeviceSlot::Primary, {});
    GraphicsDevice_SelectSlot(static_cast<DeviceSlot>(saved_));
  }
  // The primary slot with the device, publishing draws3D or not.
  void Install(int draws3D) {
    GraphicsDevice_SetBackend(DeviceSlot::Primary, &device_);
    GraphicsDeviceCaps caps{};
    caps.draws3D = draws3D;
    GraphicsDevice_PublishCapabilities(DeviceSlot::Primary, caps);
    GraphicsDevice_SelectSlot(DeviceSlot::Primary);
    ModelDevice_SetBody(2, ModelDraw3D_Body());
    ASSERT_EQ(Model_RegisterHandleTypes(), 0);
  }
  // The cube (toon, with its outline) and the quad, never culled.
  int MakeModel(const ModelBuildOptions& o = {}) {
    const int model = ModelBuilder_MakeModel(ModelBuilder_MakeBase(o), o);
    if (ModelEntry* m = Model_GetEntry(model)) m->base->frames[0].noCulling = 1;
    return model;
  }

  // A path like the GL 2.1 back end's: GLSL 1.20, the Registers layout,
  // no processor-skinned kind in buffers, `units` processor texture units.
  static Model3DCaps RegistersCaps(int units) {
    return {Model3DDialect::Glsl120, Model3DVertexLayout::Registers, 0, units};
  }
  // The module and the path start again (its records emptied).
  void Restart(const Model3DCaps& caps) {
    Model_Terminate();
    path_.calls.clear();
    path_.draws.clear();
    path_.drawBones.clear();
    path_.processorDraws.clear();
    path_.madeVariants.clear();
    path_.contents.clear();
    path_.made = 0;
    path_.caps = caps;
    Install(1);
  }

  RecordingModel3D path_;
  DeviceWithModelPath device_;
  int saved_ = 0;
};

TEST_F(Model3DPathTest, TheDevicesModelPathIsReachedOnlyWhereADeviceDraws3D) {
  struct Case {
    const char* name;
    DeviceSlot slot;
    int draws3D;
    bool withPath;
    bool reached;
  };
  const Case cases[] = {
      {"the software slot", DeviceSlot::Software, 1, true, false},
      {"a device without draws3D", DeviceSlot::Primary, 0, true, false},
      {"a back end without a model path", DeviceSlot::Primary, 1, false, false},
      {"a device with both", DeviceSlot::Primary, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_.model3D = c.withPath ? &path_ : nullptr;
    GraphicsDevice_SetBackend(DeviceSlot::Primary, &device_);
    GraphicsDeviceCaps caps{};
    caps.draws3D = c.draws3D;
    GraphicsDevice_PublishCapabilities(DeviceSlot::Primary, caps);
    GraphicsDevice_SelectSlot(c.slot);
    EXPECT_EQ(GraphicsDevice_Model3D(), c.reached ? &path_ : nullptr);
  }
  // The null back end has no model path.
  NullGraphicsBackend none;
  EXPECT_EQ(none.Model3D(), nullptr);
  EXPECT_EQ(GraphicsBackend_Parts(&none).model3D, nullptr);
}

TEST_F(Model3DPathTest, WithoutAModelPathTheModelMakesAndDrawsNothing) {
  for (const int draws3D : {0, 1}) {
    SCOPED_TRACE(draws3D);
    Model_Terminate();
    device_.model3D = draws3D ? nullptr : &path_;
    Install(draws3D);
    path_.calls.clear();
    const int model = MakeModel();
    ASSERT_GE(model, 0);
    ModelBase_CreateAllVertexBuffers(0);
    EXPECT_FALSE(Model_GetEntry(model)->base->buffers.built);
    EXPECT_EQ(Model_Draw(model), 0);
    EXPECT_EQ(Model_DrawCore(Model_GetEntry(model)), 0);
    EXPECT_TRUE(path_.calls.empty());
  }
}

TEST_F(Model3DPathTest, OneModelsDrawSaysBeginMaterialTexturesDrawsAndEndInOrder) {
  const int model = MakeModel();
  ASSERT_GE(model, 0);
  ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  ASSERT_FALSE(path_.buffers.empty());
  path_.calls.clear();
  ASSERT_EQ(Model_Draw(model), 0);
  // The cube, its outline, then the semi-transparent quad.
  const std::vector<std::string> expected = {"Begin",       "SetMaterial", "SetTextures", "Draw",
                                             "SetMaterial", "SetTextures", "Draw",        "SetMaterial",
                                             "SetTextures", "Draw",        "End"};
  EXPECT_EQ(path_.DrawCalls(), expected);
  EXPECT_EQ(path_.begin.depthFunc, 4);  // the model's default compare
  ASSERT_EQ(path_.materials.size(), 3u);
  EXPECT_EQ(path_.materials[0].outline, 0);
  EXPECT_EQ(path_.materials[1].outline, 1);
  EXPECT_EQ(path_.materials[1].cullMode, 2);
  EXPECT_GT(path_.materials[1].outlineWidth, 0.0f);
  EXPECT_EQ(path_.materials[1].specular, 0);
  // A mesh sets every slot and its texture transform; the outline only the
  // diffuse slot (the built-in white) and leaves the transform.
  ASSERT_EQ(path_.textures.size(), 3u);
  EXPECT_EQ(path_.textures[0].slotMask, 0xffu);
  EXPECT_NE(path_.textures[0].transformMode, -1);
  EXPECT_EQ(path_.textures[0].brightnessVolume, 1);  // a toon material
  EXPECT_EQ(path_.textures[1].slotMask, 1u);
  EXPECT_EQ(path_.textures[1].transformMode, -1);
  // Every draw reads buffers the path made, with a program it made.
  ASSERT_EQ(path_.draws.size(), 3u);
  for (const Model3DDraw& d : path_.draws) {
    EXPECT_TRUE(path_.buffers.count(d.vertexBuffer));
    EXPECT_TRUE(path_.buffers.count(d.indexBuffer));
    EXPECT_TRUE(path_.programs.count(d.variant));
    EXPECT_GT(d.indexCount, 0);
  }
  // The cube and its outline carry four weights a vertex and their bones;
  // the rigid quad its world matrix.
  for (int i : {0, 1}) {
    EXPECT_EQ(path_.draws[i].weights, 1);
    EXPECT_EQ(path_.draws[i].boneCount, 2);
    EXPECT_EQ(path_.draws[i].setWorld, 0);
  }
  EXPECT_EQ(path_.draws[2].weights, 0);
  EXPECT_EQ(path_.draws[2].boneCount, 0);
  EXPECT_EQ(path_.draws[2].setWorld, 1);
  EXPECT_NE(path_.draws[0].variant, path_.draws[1].variant);  // the outline's own program
  EXPECT_EQ(path_.draws[1].outline, 1);
  EXPECT_EQ(path_.draws[0].outline + path_.draws[2].outline, 0);
  // A second draw makes no program again.
  const int made = path_.made;
  path_.calls.clear();
  ASSERT_EQ(Model_Draw(model), 0);
  EXPECT_EQ(path_.made, made);
  EXPECT_EQ(path_.DrawCalls(), expected);
  // The model's end releases every buffer it made.
  EXPECT_EQ(Handle_Delete(model), 0);
  Model_Terminate();
  EXPECT_TRUE(path_.buffers.empty());
  EXPECT_TRUE(path_.programs.empty());
}

TEST_F(Model3DPathTest, AProgramThatCannotBeMadeIsNotDrawnNorAskedForAgain) {
  const int model = MakeModel();
  ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  path_.failStage = kModel3DFragmentStageFailed;
  ASSERT_EQ(Model_Draw(model), 0);
  EXPECT_TRUE(path_.draws.empty());
  const int made = path_.made;
  EXPECT_GT(made, 0);
  ASSERT_EQ(Model_Draw(model), 0);
  EXPECT_EQ(path_.made, made);
  EXPECT_TRUE(path_.draws.empty());
}

TEST_F(Model3DPathTest, ProcessorSkinnedGroupsGoToTheirBufferBeforeTheDraw) {
  ModelBuildOptions o;
  o.groupKind = 3;
  const int model = MakeModel(o);
  ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  path_.calls.clear();
  ASSERT_EQ(Model_Draw(model), 0);
  // The cube's vertices are sent once a mesh draw, before its first draw.
  int updates = 0, drawsBefore = -1;
  for (size_t i = 0; i < path_.calls.size(); ++i) {
    if (path_.calls[i] == "UpdateBuffer" && drawsBefore < 0) {
      drawsBefore = 0;
      for (size_t k = 0; k < i; ++k) drawsBefore += path_.calls[k] == "Draw" ? 1 : 0;
    }
    updates += path_.calls[i] == "UpdateBuffer" ? 1 : 0;
  }
  EXPECT_GE(updates, 1);
  EXPECT_EQ(drawsBefore, 0);
  ASSERT_FALSE(path_.draws.empty());
  EXPECT_EQ(path_.draws[0].setWorld, 1);
  EXPECT_EQ(path_.draws[0].weights, 0);
}

// The library's fog switch and transforms go to the device once a draw:
// inside Begin where the back end calls for them (its device ready for
// them), else right after it.
TEST_F(Model3DPathTest, TheLibrarys3DStateGoesToTheDeviceOnceInsideOrAfterBegin) {
  struct Case {
    const char* name;
    bool inBegin;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"the back end calls for it", true, {"Begin", "LibraryFog", "Answer"}},
      {"the back end does not", false, {"Begin", "Answer", "LibraryFog"}},
  };
  const int model = MakeModel();
  ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    path_.appliesInBegin = c.inBegin;
    path_.calls.clear();
    ASSERT_EQ(Model_Draw(model), 0);
    std::vector<std::string> order;
    for (const std::string& call : path_.calls)
      if (call == "Begin" || call == "Answer" || call == "LibraryFog") order.push_back(call);
    EXPECT_EQ(order, c.order);
  }
}

// A device reading the Registers layout gets it: the key's texture sets
// kept, its strides, bone indices three registers a matrix, and a rigid
// group's frame matrix as bone 0 instead of a world matrix.
TEST_F(Model3DPathTest, ARegistersDeviceGetsItsLayoutAndRigidGroupsTheirFrameAsBoneZero) {
  Restart(RegistersCaps(4));
  const int model = MakeModel();
  ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  ASSERT_EQ(Model_Draw(model), 0);
  ASSERT_EQ(path_.draws.size(), 3u);  // the cube, its outline, the quad
  for (const Model3DDraw& d : path_.draws)
    EXPECT_EQ(d.stride, Model3D_RegistersLayout(d.weights, d.tangents, d.textureSets).stride);
  // The cube's one set (the quad has none).
  EXPECT_EQ(path_.draws[0].textureSets, 1);
  EXPECT_EQ(path_.draws[1].textureSets, 1);
  EXPECT_EQ(path_.draws[2].textureSets, 0);
  // The cube's two bones: indices 0 and 3, each a multiple of three.
  const Model3DDraw& cube = path_.draws[0];
  ASSERT_EQ(cube.weights, 1);
  const Model3DRegistersLayout l = Model3D_RegistersLayout(1, cube.tangents, cube.textureSets);
  const std::vector<uint8_t>& bytes = path_.contents[cube.vertexBuffer];
  ASSERT_GE(bytes.size(), static_cast<size_t>(cube.stride));
  std::set<int> indices;
  for (size_t v = 0; v + cube.stride <= bytes.size(); v += cube.stride)
    for (int i = 0; i < 4; ++i) {
      float weight = 0;
      std::memcpy(&weight, &bytes[v + l.weights + 4 * i], 4);
      if (weight != 0.0f) indices.insert(bytes[v + l.indices + i]);
    }
  EXPECT_EQ(indices, (std::set<int>{0, 3}));
  // The rigid quad: its frame's matrix in the bone registers, no world.
  const Model3DDraw& quad = path_.draws[2];
  EXPECT_EQ(quad.weights, 0);
  EXPECT_EQ(quad.setWorld, 0);
  ASSERT_EQ(quad.boneCount, 1);
  const ModelEntry* m = Model_GetEntry(model);
  float scratch[3][4];
  const float(*frame)[4] = ModelDraw_FrameMatrix(m->meshes[1].frame, scratch);
  const std::vector<float> expected(&frame[0][0], &frame[0][0] + 12);
  EXPECT_EQ(path_.drawBones[2], expected);
}

// A group the device cannot draw from buffers with a program is drawn from
// processor vertices where the device draws them (the outline with its
// moved positions, unlit, its colour alone), else not at all; a device
// without that path ignores the programs-off switch.
TEST_F(Model3DPathTest, WithAProcessorPathAGroupWithoutAProgramIsDrawnFromProcessorVertices) {
  struct Case {
    const char* name;
    int units, programsOff, failStage, groupKind;
    size_t draws, processorDraws;
  };
  const Case cases[] = {
      {"programs", 4, 0, kModel3DProgramMade, 1, 3, 0},
      {"programs off", 4, 1, kModel3DProgramMade, 1, 0, 3},
      {"programs off without a processor path", 0, 1, kModel3DProgramMade, 1, 3, 0},
      {"a program that does not link", 4, 0, kModel3DLinkFailed, 1, 0, 3},
      {"no program, no processor path", 0, 0, kModel3DLinkFailed, 1, 0, 0},
      {"a kind without device vertices", 4, 0, kModel3DProgramMade, 3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(RegistersCaps(c.units));
    path_.failStage = c.failStage;
    ModelDevice_SetProgramsOff(c.programsOff);
    ModelBuildOptions o;
    o.groupKind = c.groupKind;
    const int model = MakeModel(o);
    ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
    ASSERT_EQ(Model_Draw(model), 0);
    ModelDevice_SetProgramsOff(0);
    EXPECT_EQ(path_.draws.size(), c.draws);
    ASSERT_EQ(path_.processorDraws.size(), c.processorDraws);
    for (const Model3DProcessorDraw& p : path_.processorDraws) {
      EXPECT_NE(p.vertices, nullptr);
      EXPECT_GT(p.indexCount, 0);
    }
    if (c.processorDraws == 0) continue;
    // The toon cube: lit here into its vertex colours, the diffuse
    // gradation read at the tone (the second set).
    const Model3DProcessorDraw& cube = path_.processorDraws[0];
    EXPECT_EQ(cube.positions, nullptr);
    EXPECT_EQ(cube.lit, 0);
    EXPECT_EQ(cube.vertexColours, 1);
    ASSERT_GE(cube.stageCount, 1);
    EXPECT_EQ(cube.stages[0].slot, 3);
    EXPECT_EQ(cube.stages[0].coordSet, 1);
    // Its outline: moved positions, no sets or stages, its colour alone.
    const Model3DProcessorDraw& outline = path_.processorDraws[1];
    EXPECT_NE(outline.positions, nullptr);
    EXPECT_EQ(outline.textureSets, 0);
    EXPECT_EQ(outline.lit, 0);
    EXPECT_EQ(outline.vertexColours, 0);
    EXPECT_EQ(outline.stageCount, 0);
    EXPECT_EQ(outline.factorAlpha, 1.0f);
    path_.failStage = kModel3DProgramMade;
  }
}

// Where Begin answers the device's lighting switch and fog mode, every
// variant drawn follows them; -1 leaves the variant's own.
TEST_F(Model3DPathTest, TheVariantsFollowTheLightingAndFogBeginAnswers) {
  const auto variantsOf = [this](int lighting, int fogMode) {
    Restart(RegistersCaps(4));
    path_.answer.lighting = lighting;
    path_.answer.fogMode = fogMode;
    const int model = MakeModel();
    EXPECT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
    EXPECT_EQ(Model_Draw(model), 0);
    std::set<int> out(path_.madeVariants.begin(), path_.madeVariants.end());
    return out;
  };
  const std::set<int> own = variantsOf(-1, -1);
  ASSERT_FALSE(own.empty());
  struct Case {
    int lighting, fogMode;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 3}, Case{-1, 1}}) {
    SCOPED_TRACE(testing::Message() << "lighting " << c.lighting << ", fog " << c.fogMode);
    std::set<int> expected;
    for (int index : own) {
      ModelShaderVariant v = ModelShaderVariant_FromIndex(index);
      v.fog = c.fogMode;
      if (c.lighting == 0) v.lighting = 0;
      expected.insert(ModelShaderVariant_Index(v));
    }
    EXPECT_EQ(variantsOf(c.lighting, c.fogMode), expected);
  }
  path_.answer = {};
}

// A GLSL 1.20 program that cannot be made is logged by what failed: the
// vertex stage, the fragment stage or the link, once a variant.
TEST_F(Model3DPathTest, AGlsl120ProgramThatCannotBeMadeIsLoggedByWhatFailed) {
  Log_SetOnScreen(1);
  struct Case {
    int failStage;
    std::u16string text;
  };
  const Case cases[] = {
      {kModel3DVertexStageFailed, u"モデル描画用の頂点シェーダーの作成に失敗しました"},
      {kModel3DFragmentStageFailed, u"モデル描画用のピクセルシェーダーの作成に失敗しました"},
      {kModel3DLinkFailed, u"モデル描画用のシェーダープログラムの作成に失敗しました"},
  };
  const auto logged = [](const std::u16string& text) {
    std::vector<std::u16string> lines;
    Log_GetOnScreenLines(&lines);
    int n = 0;
    for (const std::u16string& line : lines) n += line.find(text) != std::u16string::npos ? 1 : 0;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failStage);
    Restart(RegistersCaps(4));
    path_.failStage = c.failStage;
    int before[3];
    for (int i = 0; i < 3; ++i) before[i] = logged(cases[i].text);
    const int model = MakeModel();
    ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
    ASSERT_EQ(Model_Draw(model), 0);
    ASSERT_EQ(Model_Draw(model), 0);
    EXPECT_EQ(path_.made, 3);  // the cube's, its outline's and the quad's variant, once
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(logged(cases[i].text), before[i] + (cases[i].failStage == c.failStage ? 3 : 0)) << i;
    path_.failStage = kModel3DProgramMade;
  }
  Log_SetOnScreen(0);
}

}  // namespace
