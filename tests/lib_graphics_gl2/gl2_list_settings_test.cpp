// What a vertex list and a figure leave in the GL 2.1 back end's state
// cache of the 3D part of the draw state, and the draw state's alpha test
// in its 2D programs.
#include <gtest/gtest.h>

#include "lib/graphics/backends/gl2/gl2_shaders.h"
#include "lib/graphics/backends/gl2/gl2_state.h"
#include "lib/graphics/backends/gpu_shader_family.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/transform.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

class Gl2ListSettingsTest : public Gl2DeviceTest {
 protected:
  void SetUp() override {
    Gl2DeviceTest::SetUp();
    GraphicsDeviceCaps caps{};
    ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
    DeviceDrawState state{};
    state.area = {{0, 0, 64, 64}, 0, 0, 64, 64};
    state.colour = {0, 255, 0xFFFFFF};
    ASSERT_EQ(backend->InitDefaultState(state), 0);
  }
};

// A vertex list takes the draw state's fog (with the 3D flag), its cull
// mode, 3D depth test, material and vertex-colour switches, with lighting
// off; a figure after it takes no culling, no fog and its 2D depth test.
TEST_F(Gl2ListSettingsTest, AVertexListAndAFigureLeaveTheStateCacheAsTheirSettingsSay) {
  MaterialParams material{};
  material.diffuse[2] = 0.75f;
  Draw3DSettings s;
  s.cullMode = 1;
  s.fogOn = 1;
  s.depth3D = {1, 1, 7, 0};
  s.material = &material;
  s.useVertexSpecular = 0;
  s.addressU[1] = s.addressV[1] = 2;
  const ScreenVertex v[3] = {{1, 1, 0.5f, 1, 255, 255, 255, 255, 0, 0},
                             {9, 1, 0.5f, 1, 255, 255, 255, 255, 0, 0},
                             {1, 9, 0.5f, 1, 255, 255, 255, 255, 0, 0}};
  Gl2State_SetLighting(1);
  ASSERT_EQ(backend->RenderPrimitiveList({v, 3, 4, nullptr, 0, 1, &s}), 0);
  const Gl2StateRecord& r = Gl2State_Record();
  EXPECT_EQ(r.fogEnable, 1);
  EXPECT_EQ(r.lighting, 0);
  EXPECT_EQ(r.cullMode, 1);
  EXPECT_EQ(r.zEnable, 1);
  EXPECT_EQ(r.zFunc, 7);
  EXPECT_FLOAT_EQ(r.diffuse[2], 0.75f);
  EXPECT_EQ(r.useVertexSpecular, 0);
  EXPECT_EQ(r.samplers[1].addressU, 2);
  ASSERT_EQ(backend->RenderBoxFilled({0, 0, 4, 4, 0xFF0000}), 0);
  EXPECT_EQ(r.fogEnable, 0);
  EXPECT_EQ(r.cullMode, 0);
  EXPECT_EQ(r.zEnable, 0) << "the 2D depth test, off";
  EXPECT_EQ(r.samplers[1].addressU, 3) << "the first four samplers clamp";
  EXPECT_EQ(backend->FlushBatch(0), 0);
}

// Every 2D program reads the alpha test; the draw sends the draw state's.
TEST_F(Gl2ListSettingsTest, The2DProgramsReadTheAlphaTest) {
  for (int index : {kGpuFsAlphaTest, kGpuFsTextured | kGpuFsAlphaTest}) {
    Gl2Program* p = Gl2Shader_Program(index);
    ASSERT_NE(p, nullptr) << index;
    EXPECT_GE(p->alphaTest, 0) << index;
  }
  DrawColorSetting colour{1, 100, 0xFFFFFF, 5, 128};
  ASSERT_EQ(backend->UpdateDrawColor(colour), 0);
  Gl2Traits::Record(true);
  ASSERT_EQ(backend->RenderBoxFilled({0, 0, 4, 4, 0xFFFFFF}), 0);
  ASSERT_EQ(backend->FlushBatch(0), 0);
  EXPECT_GE(Gl2Api_RecordedCount("glUniform4fv"), 1);
  Gl2Traits::Record(false);
  const float sent[4] = {5.0f, 128.0f / 255.0f, 0, 0};
  Gl2Program* shape = Gl2Shader_Program(kGpuFsAlphaTest);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(shape->sentAlphaTest[i], sent[i]) << i;
}

}  // namespace
}  // namespace zorbe_test
