// What the model drawing suites of both GPU back ends share: the library
// started on the back end with the model module, a camera and a light, the
// built test model (tests/support/model_builder.h), the scenes whose
// pictures both back ends must draw alike (the primary back end's pictures
// are the goldens), and the reading and comparing of the screen's dots.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/handle.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/transform.h"
#include "lib/image/base_image.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/model_builder.h"

namespace zorbe_test {

constexpr int kSceneWidth = 160, kSceneHeight = 120;
constexpr uint32_t kSceneBackground = 0x202020;
// ModelBuildOptions::diffuseTexture for a cube without texture (MakeModel
// gives it the checker otherwise).
constexpr int kNoTexture = -2;

inline std::vector<uint32_t> SceneScreen() {
  DaDor::Graphics_FlushAll();
  return ReadDots(-1, kSceneWidth, kSceneHeight);
}

// ModelBuildOptions::secondTexture for a cube whose second diffuse
// texture is SceneSecond().
constexpr int kSceneSecondTexture = -3;

// A 4 x 4 image whose left half is red and right half blue, the top rows
// more opaque than the bottom ones: a second diffuse texture.
inline int SceneSecond() {
  DaDor::BASEIMAGE image{};
  if (DaDor::BaseImage_CreateArgb8(4, 4, &image) != 0) return -1;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t alpha = x < 2 ? (y < 2 ? 0xFFu : 0x80u) : (y < 2 ? 0x60u : 0x30u);
      const uint32_t v = alpha << 24 | (x < 2 ? 0xE03020u : 0x2050E0u);
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  const int g = DaDor::GraphHandle_CreateBlank(4, 4);
  if (g >= 0 && DaDor::GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, g) != 0) return -1;
  DaDor::BaseImage_Release(&image);
  return g;
}

// A 4 x 4 checker of two colours, from an image so a reset restores it.
inline int SceneChecker() {
  DaDor::BASEIMAGE image{};
  if (DaDor::BaseImage_CreateArgb8(4, 4, &image) != 0) return -1;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t v = (x + y) % 2 ? 0xFFFFFFFFu : 0xFFB0D0FFu;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  const int g = DaDor::GraphHandle_CreateBlank(4, 4);
  if (g >= 0 && DaDor::GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, g) != 0) return -1;
  DaDor::BaseImage_Release(&image);
  return g;
}

inline bool ChannelsApart(uint32_t a, uint32_t b, int limit) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > limit || d < -limit) return true;
  }
  return false;
}

// Dots that differ by more than 2 in a channel.
inline int SceneDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += ChannelsApart(a[i], b[i], 2) ? 1 : 0;
  return n;
}

// The same, leaving out the dots on an edge of `golden` (a neighbour more
// than 24 apart in a channel), where rasterisers may round either way.
inline int SceneDifferingAwayFromEdges(const std::vector<uint32_t>& golden, const std::vector<uint32_t>& dots, int w,
                                       int h) {
  if (golden.size() != dots.size() || golden.size() != static_cast<size_t>(w) * h) return w * h;
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t g = golden[static_cast<size_t>(y) * w + x];
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < w && ny < h)
            edge = ChannelsApart(g, golden[static_cast<size_t>(ny) * w + nx], 24);
        }
      if (!edge && ChannelsApart(g, dots[static_cast<size_t>(y) * w + x], 2)) ++n;
    }
  return n;
}

// Runs `check` after every mesh the active back end's model path draws,
// while that mesh's device state is still bound; the path is as before once
// the probe goes.
class MeshDrawProbe {
 public:
  explicit MeshDrawProbe(std::function<void(DaDor::ModelMesh*)> check) {
    original_ = DaDor::ModelDevice_Active();
    slot_ = DaDor::GraphicsApiSelector;
    check_ = std::move(check);
    if (!original_) return;
    probed_ = *original_;
    probed_.drawMesh = [](DaDor::ModelMesh* mesh, int group) {
      const int result = original_->drawMesh(mesh, group);
      check_(mesh);
      return result;
    };
    DaDor::ModelDevice_SetBody(slot_, &probed_);
  }
  ~MeshDrawProbe() {
    if (original_) DaDor::ModelDevice_SetBody(slot_, original_);
    check_ = nullptr;
  }
  MeshDrawProbe(const MeshDrawProbe&) = delete;
  MeshDrawProbe& operator=(const MeshDrawProbe&) = delete;

 private:
  static inline const DaDor::ModelDeviceBody* original_ = nullptr;
  static inline DaDor::ModelDeviceBody probed_{};
  static inline std::function<void(DaDor::ModelMesh*)> check_;
  int slot_ = 0;
};

inline int SceneBackground(const std::vector<uint32_t>& dots) {
  int n = 0;
  for (uint32_t d : dots) n += d == kSceneBackground ? 1 : 0;
  return n;
}

// A scene both back ends draw: the model built with `options`, bent by
// `bend`, with linear fog when `fog` is set, lit by the directional light
// alone or, with `moreLights`, by a point and a spot light beside it. Its
// golden picture is tests/golden/model_gl3_<name>.png.
struct ModelScene {
  const char* name;
  ModelBuildOptions options;
  float bend;
  int fog;
  int moreLights = 0;
};

// A point light in front of the cube, low, and a spot light from above
// whose cone's edge crosses it; their handles.
inline std::vector<int> SceneMoreLights() {
  std::vector<int> lights;
  for (int type : {1, 2}) {
    const int h = DaDor::Light_Create();
    DaDor::LIGHTRECORD* l = DaDor::Light_GetRecord(h);
    if (!l) continue;
    DaDor::LightParams& p = l->params;
    p.type = type;
    const float colour[2][3] = {{1.0f, 0.45f, 0.2f}, {0.2f, 0.5f, 1.0f}};
    for (int c = 0; c < 3; ++c) p.diffuse[c] = colour[type - 1][c];
    const float position[2][3] = {{0.6f, 0.0f, -1.4f}, {-0.4f, 2.2f, -0.3f}};
    std::memcpy(p.position, position[type - 1], sizeof p.position);
    const float direction[3] = {0.15f, -1.0f, 0.1f};
    std::memcpy(p.direction, direction, sizeof p.direction);
    p.range = 10.0f;
    p.attenuation0 = 0.4f;
    p.attenuation1 = 0.3f;
    p.attenuation2 = 0.1f;
    p.theta = 0.5f;
    p.phi = 0.9f;
    lights.push_back(h);
  }
  return lights;
}

inline std::vector<ModelScene> ModelScenes() {
  ModelBuildOptions plain;
  plain.materialType = 0;
  plain.withQuad = 0;
  ModelBuildOptions sphereToon;
  sphereToon.materialType = 2;
  sphereToon.groupKind = 2;
  ModelBuildOptions rigid;
  rigid.groupKind = 0;
  // A green outline around the checkered cube: the outline takes its
  // colour alone, not the checker under it.
  // The second diffuse texture in each of its blend modes, over the checker
  // of a plain lit material.
  ModelBuildOptions second[3];
  for (int mode = 0; mode < 3; ++mode) {
    second[mode].materialType = 0;
    second[mode].withQuad = 0;
    second[mode].secondTexture = kSceneSecondTexture;
    second[mode].secondBlendMode = mode;
  }
  ModelBuildOptions outlined;
  outlined.withQuad = 0;
  outlined.outlineWidth = 0.08f;
  outlined.outlineColour = 0x33E64D;
  // Lit by three lights of three types, through fog.
  ModelBuildOptions lit = plain;
  lit.groupKind = 0;
  return {
      {"skinned_cube", {}, 0.35f, 0},
      {"plain_lit_cube", plain, 0.35f, 0},
      {"sphere_toon_cube", sphereToon, 0.6f, 0},
      {"fogged_rigid_cube", rigid, 0.0f, 1},
      {"coloured_outline_cube", outlined, 0.35f, 0},
      {"second_texture_over_cube", second[0], 0.35f, 0},
      {"second_texture_added_cube", second[1], 0.35f, 0},
      {"second_texture_multiplied_cube", second[2], 0.35f, 0},
      {"three_lights_fogged_cube", lit, 0.0f, 1, 1},
  };
}

// The library on back end `LibraryTest` with the model module, a camera
// and one directional light.
template <class LibraryTest>
class ModelSceneTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(DaDor::Model_RegisterModule(), 0);
  }
  void TearDown() override {
    LibraryTest::TearDown();
    DaDor::Model_UnregisterModule();
  }
  void StartScene() {
    this->Start(kSceneWidth, kSceneHeight);
    ASSERT_TRUE(DaDor::Model_IsStarted());
    DaDor::Screen_SetClearColor(0x20, 0x20, 0x20);
    DaDor::DrawState_SetTarget(DaDor::kScreenBack);
    SetCamera();
    ASSERT_GE(DaDor::Light_CreateDirectional(0.5f, -1.0f, 0.8f), 0);
    DaDor::Light_SetLightingEnable(1);
  }
  static void SetCamera() {
    const DaDor::Vec3F eye{1.1f, 1.4f, -2.3f}, at{0, 0.2f, 0}, up{0, 1, 0};
    DaDor::Camera_SetPositionTargetUp(&eye, &at, &up);
    DaDor::Camera_SetNearFar(0.1, 50.0);
  }
  // The test model: by default skinned by four weights, a toon material
  // with outline, the checker on the cube, the half-transparent quad.
  int MakeModel(ModelBuildOptions o = {}) {
    if (o.secondTexture == kSceneSecondTexture) o.secondTexture = SceneSecond();
    if (o.diffuseTexture == kNoTexture)
      o.diffuseTexture = -1;
    else if (o.diffuseTexture < 0)
      o.diffuseTexture = SceneChecker();
    const int base = ModelBuilder_MakeBase(o);
    const int model = ModelBuilder_MakeModel(base, o);
    DaDor::ModelBase_CreateAllVertexBuffers(0);
    return model;
  }
  std::vector<uint32_t> Draw(int model) {
    DaDor::Screen_Clear();
    EXPECT_EQ(DaDor::Model_Draw(model), 0);
    return SceneScreen();
  }
  // Draws a scene (its model made, drawn and deleted again).
  std::vector<uint32_t> DrawScene(const ModelScene& scene) {
    DaDor::DrawState_SetFogEnable(scene.fog);
    if (scene.fog) {
      DaDor::DrawState_SetFogMode(3);
      DaDor::DrawState_SetFogColor(0x4080C0);
      DaDor::DrawState_SetFogRange(2.0f, 3.5f);
    }
    const std::vector<int> lights = scene.moreLights ? SceneMoreLights() : std::vector<int>{};
    const int model = MakeModel(scene.options);
    ModelBuilder_Place(model, 0, 0, 0, scene.bend);
    std::vector<uint32_t> dots = Draw(model);
    DaDor::Handle_Delete(model);
    for (int l : lights) DaDor::Light_Delete(l);
    DaDor::DrawState_SetFogEnable(0);
    return dots;
  }
};

}  // namespace zorbe_test
