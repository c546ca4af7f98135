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
#include <vector>

#include <epoxy/gl.h>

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

constexpr float kScaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};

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
      {"fog colour", "BufferData",
       [] { Gl3Backend_StateCache().SetFogRgb(0x336699), Gl3Backend_StateCache().ApplyPending(); }, 1, 0, 1},
      // The matrices are written at every frame's start and again by its
      // draws: the same values leave their block as it was sent.
      {"world matrix", "BufferData",
       [] { Gl3Backend_StateCache().SetWorldMatrix(kScaled), Gl3Backend_StateCache().ApplyPending(); }, 1, 0, 1},
      {"2D projection", "BufferData",
       [] { Gl3Backend_StateCache().SetProjection2D(kScaled), Gl3Backend_StateCache().ApplyPending(); }, 1, 0, 1},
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

// GL's storage of a block starts undefined: whatever the setters wrote (a
// block may only ever be given zeros), what GL holds is the copy, from a
// new block's first upload on.
TEST_F(Gl3StateTest, EveryBlockHoldsItsCopyFromTheStart) {
  Gl3Backend_StateCache().ApplyPending();
  for (int i = 0; i < kGl3BlockCount; ++i) {
    SCOPED_TRACE(i);
    const Gl3UniformBuffer* b = Gl3Backend_StateCache().UniformBuffer(static_cast<Gl3Block>(i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->dirty, 0);
    std::vector<uint8_t> held(static_cast<size_t>(b->size), 0xA5);
    glBindBuffer(GL_UNIFORM_BUFFER, b->buffer);
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, b->size, held.data());
    EXPECT_EQ(std::memcmp(held.data(), b->data, held.size()), 0);
  }
  // A new block's first upload sends its zeroed copy whatever GL's storage
  // holds (Mesa zeroes new storage; a driver need not): the storage is
  // given a pattern before it.
  Gl3UniformBuffer* fresh = Gl3UniformBuffer_Create(*Gl3Backend_Api(), 64);
  ASSERT_NE(fresh, nullptr);
  const std::vector<uint8_t> pattern(64, 0xA5);
  glBindBuffer(GL_UNIFORM_BUFFER, fresh->buffer);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, 64, pattern.data());
  Gl3UniformBuffer_Upload(*Gl3Backend_Api(), fresh);
  std::vector<uint8_t> held(64, 0x5A);
  glBindBuffer(GL_UNIFORM_BUFFER, fresh->buffer);
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, 64, held.data());
  EXPECT_EQ(held, std::vector<uint8_t>(64, 0)) << "the new block's copy never went up";
  Gl3UniformBuffer_Release(*Gl3Backend_Api(), fresh, &Gl3Backend_StateCache());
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
  EXPECT_EQ(Gl3Api_RecordedCount("BufferData"), kGl3BlockCount);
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
  ASSERT_EQ(Gl3Backend_Api()->CreateTexture2D(64, 64, 3, GL_RGBA8, &big), 0);
  ASSERT_EQ(Gl3Backend_Api()->CreateTexture2D(32, 32, 1, GL_RGBA8, &small), 0);
  Gl3Image* bigMip2 = nullptr;
  Gl3Image* smallView = nullptr;
  ASSERT_EQ(Gl3Backend_Api()->CreateColorAttachment(big, 2, 0, &bigMip2), 0);
  ASSERT_EQ(Gl3Backend_Api()->CreateColorAttachment(small, 0, 0, &smallView), 0);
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
  Gl3Backend_Api()->ReleaseImage(Gl3Kind::ColorAttachment, bigMip2);
  Gl3Backend_Api()->ReleaseImage(Gl3Kind::ColorAttachment, smallView);
  Gl3Backend_Api()->ReleaseTexture(big);
  Gl3Backend_Api()->ReleaseTexture(small);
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
  Gl3UniformBuffer_Upload(*Gl3Backend_Api(), b);
  EXPECT_EQ(Calls("BufferData", [&] { Gl3UniformBuffer_Upload(*Gl3Backend_Api(), b); }), 0);
  Gl3UniformBuffer_WriteFloat(b, 0, 2.0f);
  EXPECT_EQ(Calls("BufferData", [&] { Gl3UniformBuffer_Upload(*Gl3Backend_Api(), b); }), 1);
  EXPECT_EQ(Calls("BufferData", [&] { Gl3UniformBuffer_Upload(*Gl3Backend_Api(), b); }), 0);
}

// A block goes up when it differs from what went up last: the frames' 3D
// projection, set back to the 2D one at each present and to its own before
// the next frame's draws, is not sent twice a frame for nothing; a refresh
// between frames leaves the blocks to the next draw. A real change still
// goes up, and GL holds it.
TEST_F(Gl3StateTest, ABlockSetAndSetBackBeforeTheNextDrawIsNotSentAgain) {
  Gl3StateCache& cache = Gl3Backend_StateCache();
  constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  cache.SetProjectionMatrix(kScaled);
  cache.ApplyPending();
  EXPECT_EQ(Calls("BufferData",
                  [&] {
                    cache.SetProjectionMatrix(kIdentity);
                    cache.SetProjectionMatrix(kScaled);
                    cache.ApplyPending();
                  }),
            0);
  DeviceDrawState state{};
  state.area = {{0, 0, 320, 240}, 0, 0, 320, 240};
  int refreshed = -1;
  EXPECT_EQ(Calls("BufferData",
                  [&] {
                    cache.SetProjectionMatrix(kIdentity);
                    refreshed = backend->RefreshState(state);
                  }),
            0);
  EXPECT_EQ(refreshed, 0);
  EXPECT_EQ(Calls("BufferData",
                  [&] {
                    cache.SetProjectionMatrix(kScaled);
                    cache.ApplyPending();
                  }),
            0);
  EXPECT_EQ(Calls("BufferData",
                  [&] {
                    cache.SetProjectionMatrix(kIdentity);
                    cache.ApplyPending();
                  }),
            1);
  const Gl3UniformBuffer* b = cache.UniformBuffer(Gl3Block::VertexBase);
  std::vector<uint8_t> held(static_cast<size_t>(b->size));
  glBindBuffer(GL_UNIFORM_BUFFER, b->buffer);
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, b->size, held.data());
  EXPECT_EQ(std::memcmp(held.data(), b->data, held.size()), 0);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kProjection), 1.0f);
}

TEST_F(Gl3StateTest, ConstantBuffersMustBeWholeBlocksAndReleaseUnbindsThem) {
  const int buffers = Gl3Api_Count(Gl3Kind::Buffer);
  EXPECT_EQ(Gl3UniformBuffer_Create(*Gl3Backend_Api(), 100), nullptr);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers);
  Gl3UniformBuffer* mine = Gl3UniformBuffer_Create(*Gl3Backend_Api(), 64);
  ASSERT_NE(mine, nullptr);
  const int records = Gl3UniformBuffer_Count();
  Gl3Backend_StateCache().SetFragmentUniformRecords(6, 1, &mine);
  EXPECT_EQ(
      Calls("BindUniformBuffer", [&] { Gl3UniformBuffer_Release(*Gl3Backend_Api(), mine, &Gl3Backend_StateCache()); }),
      1);
  EXPECT_EQ(Gl3UniformBuffer_Count(), records - 1);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers);
  // A failed buffer frees its record.
  Gl3Api_FailCreation(Gl3Kind::Buffer, 0);
  EXPECT_EQ(Gl3UniformBuffer_Create(*Gl3Backend_Api(), 64), nullptr);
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
  ASSERT_EQ(Gl3Backend_Api()->CreateShader(Gl3Kind::VertexShader, vsSource, &vs), 0);
  ASSERT_EQ(Gl3Backend_Api()->CreateShader(Gl3Kind::FragmentShader, psSource, &ps), 0);
  const uint64_t oldSerial = Gl3Backend_Api()->ShaderSerial(vs);
  EXPECT_NE(oldSerial, 0u);
  Gl3Backend_StateCache().SetVertexShader(vs, 1);
  Gl3Backend_StateCache().SetFragmentShader(ps, 1);
  const GLuint first = Gl3Backend_StateCache().CurrentProgram();
  ASSERT_NE(first, 0u);
  const int programs = Gl3Api_Count(Gl3Kind::Program);
  Gl3Backend_StateCache().SetVertexShader(0, 1);
  Gl3Backend_StateCache().SetFragmentShader(0, 1);
  ASSERT_EQ(Gl3Backend_Api()->ReleaseShader(Gl3Kind::VertexShader, vs), 0);
  ASSERT_EQ(Gl3Backend_Api()->ReleaseShader(Gl3Kind::FragmentShader, ps), 0);
  EXPECT_EQ(Gl3Backend_Api()->ShaderSerial(vs), 0u);
  GLuint vs2 = 0, ps2 = 0;
  ASSERT_EQ(Gl3Backend_Api()->CreateShader(Gl3Kind::VertexShader, vsSource, &vs2), 0);
  ASSERT_EQ(Gl3Backend_Api()->CreateShader(Gl3Kind::FragmentShader, psSource, &ps2), 0);
  EXPECT_NE(Gl3Backend_Api()->ShaderSerial(vs2), oldSerial);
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
  Gl3Backend_Api()->ReleaseShader(Gl3Kind::VertexShader, vs2);
  Gl3Backend_Api()->ReleaseShader(Gl3Kind::FragmentShader, ps2);
}

}  // namespace
}  // namespace zorbe_test

namespace zorbe_test {
namespace {

// The topology is the cache's to keep (GL takes it with each draw); the
// index buffer is compared by the buffer alone and a null one is kept but
// not sent; a depth attachment goes with the colour targets, once.
TEST_F(Gl3StateTest, TopologyIndexBufferAndDepthAttachmentAreSentOncePerChange) {
  Gl3StateCache& state = Gl3Backend_StateCache();
  EXPECT_EQ(state.PrimitiveMode(), static_cast<GLenum>(GL_TRIANGLES)) << "the defaults draw triangle lists";
  ASSERT_EQ(state.SetPrimitiveMode(GL_LINES), 0);
  EXPECT_EQ(state.PrimitiveMode(), static_cast<GLenum>(GL_LINES));

  GLuint indices = 0;
  ASSERT_EQ(Gl3Backend_Api()->CreateBuffer(GL_COPY_WRITE_BUFFER, 64, nullptr, GL_STATIC_DRAW, &indices), 0);
  EXPECT_EQ(Calls("BindElementBuffer", [&] { state.SetIndexBuffer(indices, 16); }), 1);
  EXPECT_EQ(Calls("BindElementBuffer", [&] { state.SetIndexBuffer(indices, 32); }), 0)
      << "the buffer alone is compared";
  EXPECT_EQ(state.IndexFormat(), 16) << "an unchanged buffer keeps its format";
  EXPECT_EQ(Calls("BindElementBuffer", [&] { state.SetIndexBuffer(0, 16); }), 0) << "none is kept, not sent";
  EXPECT_EQ(state.IndexBuffer(), 0u);
  state.SetForce(1);
  EXPECT_EQ(Calls("BindElementBuffer", [&] { state.SetIndexBuffer(indices, 16); }), 1);
  EXPECT_EQ(Calls("BindElementBuffer", [&] { state.SetIndexBuffer(indices, 16); }), 1) << "forced, it is sent again";
  state.SetForce(0);
  state.SetIndexBuffer(0, 16);
  Gl3Backend_Api()->ReleaseBuffer(indices);

  Gl3Texture* depth = nullptr;
  Gl3Image* attachment = nullptr;
  ASSERT_EQ(Gl3Backend_Api()->CreateTexture2D(320, 240, 1, GL_DEPTH_COMPONENT16, &depth), 0);
  ASSERT_EQ(Gl3Backend_Api()->CreateDepthAttachment(depth, &attachment), 0);
  const Gl3Image* before = state.DepthAttachment();
  EXPECT_EQ(Calls("BindTargets", [&] { state.SetDepthAttachment(attachment); }), 1);
  EXPECT_EQ(state.DepthAttachment(), attachment);
  EXPECT_EQ(Calls("BindTargets", [&] { state.SetDepthAttachment(attachment); }), 0);
  EXPECT_EQ(Calls("BindTargets", [&] { state.SetDepthAttachment(before); }), 1);
  Gl3Backend_Api()->ReleaseImage(Gl3Kind::DepthAttachment, attachment);
  Gl3Backend_Api()->ReleaseTexture(depth);
  backend->EndDevice();
  EXPECT_EQ(state.SetPrimitiveMode(GL_POINTS), -1);
  EXPECT_EQ(state.SetIndexBuffer(1, 16), -1);
  EXPECT_EQ(state.SetDepthAttachment(nullptr), -1);
}

// The vertex-side switches and the outline width land in the vertex
// constants as floats; the texture transform's first two transposed rows,
// the identity when it is switched off (and nothing while it stays off).
TEST_F(Gl3StateTest, SpecularOutlineAndTextureTransformLandInTheVertexConstants) {
  Gl3StateCache& state = Gl3Backend_StateCache();
  ASSERT_EQ(state.SetSpecular(0), 0);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kSpecularOn), 0.0f);
  state.SetSpecular(1);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kSpecularOn), 1.0f);
  state.SetUseVertexDiffuse(0);
  state.SetUseVertexSpecular(0);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kUseVertexDiffuse), 0.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kUseVertexSpecular), 0.0f);
  ASSERT_EQ(state.SetOutlineParam(2.5f), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kOutline + 4 * i), 2.5f);
  // An unchanged value changes nothing, the buffer is what it compares with.
  state.ClearSettingsChanged();
  state.SetOutlineParam(2.5f);
  state.SetSpecular(1);
  EXPECT_EQ(state.SettingsChanged(), 0);

  // Row-vector matrix: translation (7, 8) in the last row.
  const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 7, 8, 0, 1};
  ASSERT_EQ(state.SetTextureTransform(1, m), 0);
  EXPECT_EQ(state.TextureTransformOn(), 1);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexOther, gl3block::kTextureTransform), 2.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexOther, gl3block::kTextureTransform + 12), 7.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexOther, gl3block::kTextureTransform + 20), 3.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexOther, gl3block::kTextureTransform + 28), 8.0f);
  // Any switch but 1 is off: the identity goes up.
  state.SetTextureTransform(2, m);
  EXPECT_EQ(state.TextureTransformOn(), 0);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexOther, gl3block::kTextureTransform), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexOther, gl3block::kTextureTransform + 12), 0.0f);
  state.ClearSettingsChanged();
  state.SetTextureTransform(0, m);
  EXPECT_EQ(state.SettingsChanged(), 0) << "off and staying off is nothing";
}

// A new device's defaults, as the draws start from them.
TEST_F(Gl3StateTest, TheDefaultsAreTheNewDevicesState) {
  Gl3StateCache& state = Gl3Backend_StateCache();
  // Everything changed first, so that the defaults have to put it back.
  state.SetFillMode(2);
  state.SetCullMode(1);
  state.SetZEnable(1);
  state.SetZWriteEnable(1);
  state.SetZFunc(8);
  state.SetBlendMode(2);
  state.SetSamplerFilter(0x15, -1);
  state.SetTextureAddressU(1, 0);
  state.SetMaxAnisotropy(4, -1);
  state.SetLighting(0);
  state.SetSpecular(0);
  state.SetFogSwitch(1);
  state.SetFogRange(3, 9);
  state.SetPrimitiveMode(GL_POINTS);
  const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  state.SetTextureTransform(1, m);
  state.SetViewportRect(1, 2, 3, 4);
  ASSERT_EQ(state.InitDefaults(state.ColorAttachment(0), 320, 240), 0);

  const Gl3RasterDesc raster = state.Raster();
  EXPECT_EQ(raster.polygonMode, static_cast<GLenum>(GL_FILL));
  EXPECT_EQ(raster.cullFace, static_cast<GLenum>(GL_NONE));
  EXPECT_EQ(raster.depthBias, 0);
  EXPECT_EQ(raster.depthClip, 1);
  EXPECT_EQ(raster.multisample, 1);
  const Gl3DepthDesc depth = state.Depth();
  EXPECT_EQ(depth.depthEnable, 0);
  EXPECT_EQ(depth.depthWrite, 0);
  EXPECT_EQ(depth.func, static_cast<GLenum>(GL_LEQUAL));
  EXPECT_EQ(state.BlendMode(), 0);
  EXPECT_EQ(state.DrawMode(), 0);
  EXPECT_EQ(state.MaxAnisotropyAll(), 16);
  for (int slot : {0, 15}) {
    const Gl3Sampler* s = state.Sampler(slot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->desc.magFilter, static_cast<GLenum>(GL_NEAREST)) << "point sampling";
    EXPECT_EQ(s->desc.wrapS, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(state.TextureAddressU(slot), 3);
    EXPECT_EQ(state.TextureAddressW(slot), 3);
  }
  EXPECT_EQ(state.Lighting(), 1);
  EXPECT_EQ(state.FogSwitch(), 0);
  EXPECT_EQ(state.PrimitiveMode(), static_cast<GLenum>(GL_TRIANGLES));
  EXPECT_EQ(state.TextureTransformOn(), 0);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexOther, gl3block::kTextureTransform), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kSpecularOn), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kUseVertexDiffuse), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::VertexBase, gl3block::kUseVertexSpecular), 1.0f);
  // The material: diffuse 0.8, power 20.
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kMaterialDiffuse), 0.8f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kMaterialDiffuse + 12), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kMaterialPower), 20.0f);
  // Fog from 0 to 1, density 1, black.
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogEndOverRange), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogMinusOneOverRange), -1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogDensity), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(Gl3Block::Common, gl3block::kFogColor), 0.0f);
  const Gl3Viewport v = state.Viewport();
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
  EXPECT_EQ(state.Force(), 0);
}

// The filter setters' draw-mode rules: an all-slots filter of a draw
// mode's code, or any one slot's, leaves the draw mode unknown (so that the
// next draw-mode set sends again); slots past the last change nothing; a
// draw mode other than 0, 1, 2 is refused. The address setters take one
// slot or -1 for all; anything else is refused.
TEST_F(Gl3StateTest, TheSamplerSettersKeepTheirDrawModeAndSlotRules) {
  Gl3StateCache& state = Gl3Backend_StateCache();
  ASSERT_EQ(state.SetDrawMode(1), 0);
  EXPECT_EQ(state.DrawMode(), 1);
  EXPECT_EQ(state.SetSamplerFilter(0x15, -1), 0);
  EXPECT_EQ(state.DrawMode(), -1) << "a draw mode's code set on all slots";
  state.SetDrawMode(1);
  EXPECT_EQ(state.SetSamplerFilter(0x15, 2), 0);
  EXPECT_EQ(state.DrawMode(), -1) << "one slot's filter";
  state.SetDrawMode(1);
  EXPECT_EQ(state.SetSamplerFilter(0x01, 16), 0);
  EXPECT_EQ(state.DrawMode(), 1) << "a slot past the last changes nothing";
  EXPECT_EQ(state.SetDrawMode(3), -1);
  EXPECT_EQ(state.SetDrawMode(-1), -1);
  EXPECT_EQ(state.DrawMode(), 1);
  state.ApplySamplers();
  EXPECT_EQ(state.Sampler(15)->desc.magFilter, static_cast<GLenum>(GL_LINEAR));

  EXPECT_EQ(state.SetTextureAddressU(1, 16), -1);
  EXPECT_EQ(state.SetTextureAddressV(1, -2), -1);
  EXPECT_EQ(state.SetTextureAddressUVW(2, -5), -1);
  EXPECT_EQ(state.TextureAddressU(15), 3) << "a refused slot changes nothing";
  EXPECT_EQ(state.SetTextureAddressU(1, -1), 0);
  EXPECT_EQ(state.SetTextureAddressV(2, 5), 0);
  for (int slot = 0; slot < kGl3SamplerSlots; ++slot) EXPECT_EQ(state.TextureAddressU(slot), 1) << slot;
  EXPECT_EQ(state.TextureAddressV(5), 2);
  EXPECT_EQ(state.TextureAddressV(4), 3);
  EXPECT_EQ(state.SetTextureAddress(1, 1, 1, 20), -1);
  EXPECT_EQ(state.SetTextureAddress(4, 4, 4, 7), 0);
  EXPECT_EQ(state.TextureAddressW(7), 4);
}

}  // namespace
}  // namespace zorbe_test
