// The state cache and the constant buffers on a started device, watched
// through the call layer's recording: what reaches GL for a value set once,
// set again, and set again with the force flag; which state objects are
// shared and which owned; the constant buffers' byte layouts and their
// upload only when dirty.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/transform.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

class Gl3StateTest : public Gl3DeviceTest {
 protected:
  void SetUp() override {
    Gl3DeviceTest::SetUp();
    GraphicsDeviceCaps caps{};
    ASSERT_EQ(backend->StartDevice(StartOf(320, 240), &caps), 0);
    DeviceDrawState state{};
    state.area = {{0, 0, 320, 240}, 0, 0, 320, 240};
    ASSERT_EQ(backend->InitDefaultState(state), 0);
    Gl3Api_ClearRecorded();
    Gl3Api_SetRecording(true);
  }
  // The calls of one step, by the name the call layer records.
  int Calls(const char* name, const std::function<void()>& step) {
    Gl3Api_ClearRecorded();
    step();
    return Gl3Api_RecordedCount(name);
  }
  static float FloatAt(Gl3Block which, size_t offset) {
    float v;
    std::memcpy(&v, Gl3Backend_StateCache().UniformBuffer(which)->data + offset, sizeof v);
    return v;
  }
  static int32_t IntAt(Gl3Block which, size_t offset) {
    int32_t v;
    std::memcpy(&v, Gl3Backend_StateCache().UniformBuffer(which)->data + offset, sizeof v);
    return v;
  }
};

// Setter, a value, the calls that value sends the first time, again, and
// again with the force flag.
TEST_F(Gl3StateTest, ARedundantSetSendsNothingUnlessForced) {
  struct Row {
    const char* what;
    const char* call;
    std::function<void()> set;
    int first, again, forced;
  };
  const Row rows[] = {
      {"blend mode", "BlendState",
       [] { Gl3Backend_StateCache().SetBlendMode(1), Gl3Backend_StateCache().ApplyBlend(); }, 1, 0, 1},
      {"depth enable", "DepthState",
       [] { Gl3Backend_StateCache().SetZEnable(1), Gl3Backend_StateCache().ApplyDepth(); }, 1, 0, 1},
      {"cull mode", "RasterState",
       [] { Gl3Backend_StateCache().SetCullMode(1), Gl3Backend_StateCache().ApplyRaster(); }, 1, 0, 1},
      {"draw mode", "BindSampler",
       [] { Gl3Backend_StateCache().SetDrawMode(1), Gl3Backend_StateCache().ApplySamplers(); }, 16, 0, 16},
      {"one sampler's address", "BindSampler",
       [] { Gl3Backend_StateCache().SetTextureAddressU(1, 3), Gl3Backend_StateCache().ApplySamplers(); }, 1, 0, 16},
      {"viewport", "Viewport", [] { Gl3Backend_StateCache().SetViewportRect(10, 20, 110, 220); }, 1, 0, 1},
      {"input layout", "BindVertexArray", [] { Gl3Backend_StateCache().SetVertexArray(1); }, 1, 0, 1},
      {"vertex buffer", "BindArrayBuffer", [] { Gl3Backend_StateCache().SetVertexBuffer(1, 24); }, 1, 0, 1},
      {"fragment constant buffers", "BindUniformBuffer",
       [] {
         const GLuint b[2] = {Gl3Backend_StateCache().UniformBuffer(Gl3Block::FragmentBase)->buffer,
                              Gl3Backend_StateCache().UniformBuffer(Gl3Block::FragmentFilter)->buffer};
         Gl3Backend_StateCache().SetFragmentUniformBuffers(5, 2, b);
       },
       2, 0, 2},
      {"fog colour", "BufferSubData",
       [] { Gl3Backend_StateCache().SetFogRgb(0x336699), Gl3Backend_StateCache().ApplyPending(); }, 1, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Calls(row.call, row.set), row.first);
    EXPECT_EQ(Calls(row.call, row.set), row.again);
    Gl3Backend_StateCache().SetForce(1);
    const int forced = Calls(row.call, row.set);
    Gl3Backend_StateCache().SetForce(0);
    // With the force flag the constant buffers are marked, not uploaded, by
    // the setter; the upload goes with the next pending apply.
    EXPECT_GE(forced, row.forced);
  }
}

// A refresh sends everything again, whatever the cache holds.
TEST_F(Gl3StateTest, ARefreshSendsTheWholeStateAgain) {
  Gl3Backend_StateCache().ApplyPending();
  Gl3Api_ClearRecorded();
  Gl3Backend_StateCache().Refresh();
  EXPECT_EQ(Gl3Api_RecordedCount("BlendState"), 1);
  EXPECT_EQ(Gl3Api_RecordedCount("DepthState"), 1);
  EXPECT_EQ(Gl3Api_RecordedCount("RasterState"), 1);
  EXPECT_EQ(Gl3Api_RecordedCount("BindSampler"), kGl3SamplerSlots);
  EXPECT_EQ(Gl3Api_RecordedCount("BufferSubData"), kGl3BlockCount);
  EXPECT_EQ(Gl3Api_RecordedCount("BindTargets"), 1);
  EXPECT_EQ(Gl3Api_RecordedCount("Viewport"), 1);
  EXPECT_EQ(Gl3Backend_StateCache().Force(), 0);
}

// Sampler objects are made for the states the slots need, one for each
// distinct state, whatever slots share it; a setting that does not change
// what GL samples with makes none.
TEST_F(Gl3StateTest, OneSamplerIsMadeForEachDistinctStateTheSlotsNeed) {
  Gl3StateCache& state = Gl3Backend_StateCache();
  struct Row {
    const char* what;
    std::function<void()> set;
    int newSamplers;
    bool slot3AsSlot0;
  };
  const Row rows[] = {
      {"an anisotropy without an anisotropic filter", [&] { state.SetMaxAnisotropy(4, -1); }, 0, true},
      {"an anisotropic filter on every slot", [&] { state.SetSamplerFilter(0x55, -1); }, 1, true},
      {"an anisotropy of 8", [&] { state.SetMaxAnisotropy(8, -1); }, 1, true},
      {"back to 4, made before", [&] { state.SetMaxAnisotropy(4, -1); }, 0, true},
      {"slot 3 wraps", [&] { state.SetTextureAddressU(1, 3); }, 1, false},
      {"slot 3 clamps again", [&] { state.SetTextureAddressU(3, 3); }, 0, true},
      {"an anisotropy below 1 counts as 1", [&] { state.SetMaxAnisotropy(0, -1); }, 1, true},
      {"point sampling, made at the start", [&] { state.SetDrawMode(0); }, 0, true},
  };
  state.ApplySamplers();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int objects = Gl3Api_Count(Gl3Kind::Sampler), cached = state.SamplerCount();
    row.set();
    state.ApplySamplers();
    EXPECT_EQ(state.SamplerCount() - cached, row.newSamplers);
    EXPECT_EQ(Gl3Api_Count(Gl3Kind::Sampler) - objects, row.newSamplers);
    EXPECT_EQ(state.Sampler(3) == state.Sampler(0), row.slot3AsSlot0);
    EXPECT_EQ(state.Sampler(0), state.Sampler(15));
  }
  EXPECT_EQ(state.MaxAnisotropyAll(), 1);

  // Raster states the same way: a depth bias makes one, 0 finds the first.
  const int rasters = state.RasterStateCount();
  state.SetDepthBias(1);
  state.ApplyRaster();
  EXPECT_EQ(state.RasterStateCount(), rasters + 1);
  state.SetDepthBias(0);
  state.ApplyRaster();
  EXPECT_EQ(state.RasterStateCount(), rasters + 1);

  // Nothing is left when the device ends.
  backend->EndDevice();
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Sampler), 0);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::RasterState), 0);
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
}

// A program that keeps changing a sampler value does not pile up objects:
// past the cache's bound, those no slot holds go, and the slots still
// sample with the state they were given.
TEST_F(Gl3StateTest, TheSamplerCacheStaysBoundedWhileAValueKeepsChanging) {
  Gl3StateCache& state = Gl3Backend_StateCache();
  state.SetSamplerFilter(0x55, -1);
  for (int anisotropy = 1; anisotropy <= 200; ++anisotropy) {
    state.SetMaxAnisotropy(anisotropy, -1);
    ASSERT_EQ(state.ApplySamplers(), 0);
    ASSERT_NE(state.Sampler(0), nullptr);
    EXPECT_EQ(state.Sampler(7)->desc.maxAnisotropy, static_cast<float>(anisotropy));
  }
  EXPECT_LE(state.SamplerCount(), 64);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Sampler), state.SamplerCount());
}

TEST_F(Gl3StateTest, TargetsOfDifferentSizesAreNotSentTogether) {
  Gl3Texture* big = nullptr;
  Gl3Texture* small = nullptr;
  ASSERT_EQ(Gl3Api_CreateTexture2D(64, 64, 3, GL_RGBA8, &big), 0);
  ASSERT_EQ(Gl3Api_CreateTexture2D(32, 32, 1, GL_RGBA8, &small), 0);
  Gl3Image* bigMip2 = nullptr;
  Gl3Image* smallView = nullptr;
  ASSERT_EQ(Gl3Api_CreateColorAttachment(big, 2, 0, &bigMip2), 0);
  ASSERT_EQ(Gl3Api_CreateColorAttachment(small, 0, 0, &smallView), 0);
  // Slot 0 on mip level 2 of a 64 x 64 texture: the viewport is its 16 x 16.
  ASSERT_EQ(Gl3Backend_StateCache().SetColorAttachment(bigMip2, 0), 0);
  EXPECT_EQ(Gl3Backend_StateCache().Viewport().width, 16);
  EXPECT_EQ(Gl3Backend_StateCache().Viewport().height, 16);
  EXPECT_EQ(Gl3Backend_StateCache().TargetsSent(), 1);
  // Beside a 32 x 32 target it is not sent; the device keeps what it had.
  Gl3Api_ClearRecorded();
  ASSERT_EQ(Gl3Backend_StateCache().SetColorAttachment(smallView, 1), 0);
  EXPECT_EQ(Gl3Backend_StateCache().TargetsSent(), 0);
  EXPECT_EQ(Gl3Api_RecordedCount("BindTargets"), 0);
  ASSERT_EQ(Gl3Backend_StateCache().SetColorAttachment(nullptr, 1), 0);
  EXPECT_EQ(Gl3Backend_StateCache().TargetsSent(), 1);
  EXPECT_EQ(Gl3Backend_StateCache().SetColorAttachment(smallView, 8), -1);
  Gl3Backend_StateCache().SetColorAttachment(nullptr, 0);
  Gl3Api_ReleaseImage(Gl3Kind::ColorAttachment, bigMip2);
  Gl3Api_ReleaseImage(Gl3Kind::ColorAttachment, smallView);
  Gl3Api_ReleaseTexture(big);
  Gl3Api_ReleaseTexture(small);
}

TEST_F(Gl3StateTest, TurningOffTheHighestLightLowersTheHighestIndex) {
  Gl3Backend_StateCache().SetLightEnable(0, 1);
  Gl3Backend_StateCache().SetLightEnable(1, 1);
  Gl3Backend_StateCache().SetLightEnable(3, 1);
  EXPECT_EQ(Gl3Backend_StateCache().HighestLight(), 3);
  Gl3Backend_StateCache().SetLightEnable(3, 0);
  EXPECT_EQ(Gl3Backend_StateCache().HighestLight(), 1);
  EXPECT_EQ(Gl3Backend_StateCache().SetLightEnable(6, 1), -1);
}

// The byte layouts the shaders read, as the setters write them.
TEST_F(Gl3StateTest, SettersWriteTheConstantBufferLayouts) {
  Gl3Backend_StateCache().SetFogRgb(0xFF8000);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogColor), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogColor + 4), 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogColor + 8), 0.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogColor + 12), 1.0f);
  Gl3Backend_StateCache().SetFogRange(10.0f, 30.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogEndOverRange), 1.5f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogMinusOneOverRange), -0.05f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogE), 2.7182817f);
  // An empty range divides by nothing: the numbers stay finite.
  Gl3Backend_StateCache().SetFogRange(5.0f, 5.0f);
  EXPECT_TRUE(std::isfinite(FloatAt(Gl3Block::Common, gl3block::kFogEndOverRange)));

  Gl3Backend_StateCache().SetAlphaTestRef(51);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::FragmentBase, gl3block::kAlphaTestRef), 0.2f);
  Gl3Backend_StateCache().SetAlphaTestFunc(5);
  EXPECT_EQ(IntAt(Gl3Block::FragmentBase, gl3block::kAlphaTestFunc), 5);
  Gl3Backend_StateCache().SetPremultipliedAlpha(1);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::FragmentBase, gl3block::kPremultipliedAlpha), 1.0f);
  const float factor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  Gl3Backend_StateCache().SetFactorColor(factor);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::FragmentBase, gl3block::kFactorColor + 8), 0.75f);

  // A light: its block at 112 bytes a light, range squared, ambient times
  // the material's ambient.
  MaterialParams m{};
  m.ambient[0] = m.ambient[1] = m.ambient[2] = m.ambient[3] = 0.5f;
  m.power = 0.0f;
  const float extra[4] = {7, 8, 9, 10};
  Gl3Backend_StateCache().SetMaterial(m, extra);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kMaterialPower), 1e-11f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kMaterialExtra + 8), 9.0f);
  LightParams l{};
  l.type = 2;
  l.range = 3.0f;
  l.ambient[0] = 0.8f;
  l.position[0] = 1.0f;
  Gl3Backend_StateCache().SetLightEnable(2, 1);
  Gl3Backend_StateCache().SetLight(2, l);
  const size_t block = gl3block::kLightBlock * 2;
  EXPECT_EQ(IntAt(Gl3Block::Common, block + gl3block::kLightType), 2);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, block + gl3block::kLightRangeSq), 9.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, block + gl3block::kLightAmbient), 0.4f);
  // The view matrix moves the light into view space.
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  Gl3Backend_StateCache().SetViewMatrix(view);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, block + gl3block::kLightPosition), 6.0f);
  // The view's translation sits in the fourth float of its first
  // transposed row.
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kView + 12), 5.0f);
}

TEST_F(Gl3StateTest, AConstantBufferIsUploadedOnlyWhenDirty) {
  Gl3UniformBuffer* b = Gl3Backend_StateCache().UniformBuffer(Gl3Block::FragmentBase);
  Gl3UniformBuffer_Upload(b);
  EXPECT_EQ(Calls("BufferSubData", [&] { Gl3UniformBuffer_Upload(b); }), 0);
  Gl3UniformBuffer_WriteFloat(b, 0, 2.0f);
  EXPECT_EQ(Calls("BufferSubData", [&] { Gl3UniformBuffer_Upload(b); }), 1);
  EXPECT_EQ(Calls("BufferSubData", [&] { Gl3UniformBuffer_Upload(b); }), 0);
}

TEST_F(Gl3StateTest, ConstantBuffersMustBeWholeBlocksAndReleaseUnbindsThem) {
  const int buffers = Gl3Api_Count(Gl3Kind::Buffer);
  EXPECT_EQ(Gl3UniformBuffer_Create(100), nullptr);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers);
  Gl3UniformBuffer* mine = Gl3UniformBuffer_Create(64);
  ASSERT_NE(mine, nullptr);
  const int records = Gl3UniformBuffer_Count();
  Gl3Backend_StateCache().SetFragmentUniformRecords(6, 1, &mine);
  EXPECT_EQ(Calls("BindUniformBuffer", [&] { Gl3UniformBuffer_Release(mine, &Gl3Backend_StateCache()); }), 1);
  EXPECT_EQ(Gl3UniformBuffer_Count(), records - 1);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers);
  // A failed buffer frees its record.
  Gl3Api_FailCreation(Gl3Kind::Buffer, 0);
  EXPECT_EQ(Gl3UniformBuffer_Create(64), nullptr);
  EXPECT_EQ(Gl3UniformBuffer_Count(), records - 1);
}

TEST_F(Gl3StateTest, WithoutADeviceSettersRefuse) {
  backend->EndDevice();
  EXPECT_EQ(Gl3Backend_StateCache().SetBlendMode(2), -1);
  EXPECT_EQ(Gl3Backend_StateCache().SetViewportRect(0, 0, 1, 1), -1);
  EXPECT_EQ(Gl3Backend_StateCache().SetFogRange(0, 1), -1);
  EXPECT_EQ(Gl3Api_TotalCount(), 0);
}

}  // namespace
}  // namespace zorbe_test

namespace zorbe_test {
namespace {

// A program linked from shaders that were released is never handed out
// again, even when GL gives the new shaders the old names: it is released
// and a program of the new shaders linked in its place.
TEST_F(Gl3StateTest, ReleasedShadersNeverFindTheirOldProgram) {
  const char* const vsSource = "#version 330 core\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";
  const char* const psSource = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  GLuint vs = 0, ps = 0;
  ASSERT_EQ(Gl3Api_CreateShader(Gl3Kind::VertexShader, vsSource, &vs), 0);
  ASSERT_EQ(Gl3Api_CreateShader(Gl3Kind::FragmentShader, psSource, &ps), 0);
  const uint64_t oldSerial = Gl3Api_ShaderSerial(vs);
  EXPECT_NE(oldSerial, 0u);
  Gl3Backend_StateCache().SetVertexShader(vs, 1);
  Gl3Backend_StateCache().SetFragmentShader(ps, 1);
  const GLuint first = Gl3Backend_StateCache().CurrentProgram();
  ASSERT_NE(first, 0u);
  const int programs = Gl3Api_Count(Gl3Kind::Program);
  Gl3Backend_StateCache().SetVertexShader(0, 1);
  Gl3Backend_StateCache().SetFragmentShader(0, 1);
  ASSERT_EQ(Gl3Api_ReleaseShader(Gl3Kind::VertexShader, vs), 0);
  ASSERT_EQ(Gl3Api_ReleaseShader(Gl3Kind::FragmentShader, ps), 0);
  EXPECT_EQ(Gl3Api_ShaderSerial(vs), 0u);
  GLuint vs2 = 0, ps2 = 0;
  ASSERT_EQ(Gl3Api_CreateShader(Gl3Kind::VertexShader, vsSource, &vs2), 0);
  ASSERT_EQ(Gl3Api_CreateShader(Gl3Kind::FragmentShader, psSource, &ps2), 0);
  EXPECT_NE(Gl3Api_ShaderSerial(vs2), oldSerial);
  Gl3Backend_StateCache().SetVertexShader(vs2, 1);
  Gl3Backend_StateCache().SetFragmentShader(ps2, 1);
  const GLuint second = Gl3Backend_StateCache().CurrentProgram();
  ASSERT_NE(second, 0u);
  if (vs2 == vs && ps2 == ps) {
    EXPECT_NE(second, first) << "the stale program came back";
  }
  // The stale program went: one program in all, the new shaders'.
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Program), programs);
  Gl3Backend_StateCache().SetVertexShader(0, 1);
  Gl3Backend_StateCache().SetFragmentShader(0, 1);
  Gl3Api_ReleaseShader(Gl3Kind::VertexShader, vs2);
  Gl3Api_ReleaseShader(Gl3Kind::FragmentShader, ps2);
}

}  // namespace
}  // namespace zorbe_test
