// The model module's one caller of a device's model path: what a model's
// buffers and draw say to a Model3DBackend, and that a device without one
// is asked nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lib/base/handle.h"
#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/device.h"
#include "lib/graphics/null_backend.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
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
  Model3DBegin begin{};
  int made = 0;
  int failStage = kModel3DProgramMade;

  Model3DCaps Caps() override { return {Model3DDialect::Glsl330, Model3DVertexLayout::Blocks, 1, 0}; }
  int CreateBuffer(const Model3DBufferCreation&, uint32_t* buffer) override {
    calls.push_back("CreateBuffer");
    *buffer = next_++;
    buffers.insert(*buffer);
    return 0;
  }
  int UpdateBuffer(const Model3DBufferUpdate& u) override {
    calls.push_back("UpdateBuffer");
    return buffers.count(u.buffer) ? 0 : -1;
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
    *answer = {};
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
    return 0;
  }
  int DrawProcessorVertices(const Model3DProcessorDraw&) override {
    calls.push_back("DrawProcessorVertices");
    return -1;
  }
  int End(const Model3DEnd&) override {
    calls.push_back("End");
    return 0;
  }

  // The calls of a model's draw, buffer and program work left out.
  std::vector<std::string> DrawCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c != "MakeProgram" && c != "UpdateBuffer") out.push_back(c);
    return out;
  }

 private:
  uint32_t next_ = 100;
  std::set<int> failed_;
};

// A device that is ready and answers `model3D` as its model path.
class DeviceWithModelPath final : public NullGraphicsBackend {
 public:
  Model3DBackend* model3D = nullptr;
  Model3DBackend* Model3D() override { return model3D; }
  int IsReady() override { return 1; }
};

class Model3DPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GraphicsApiSelector;
    device_.model3D = &path_;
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

}  // namespace
