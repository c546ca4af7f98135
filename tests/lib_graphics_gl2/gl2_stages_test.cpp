// The texture stages in GLSL 1.20: each stage set of the table is drawn by
// its generated shader on the 2.1 context and must give what the same
// stages give on the processor (within a step of rounding); the processor
// side is anchored by hand-computed rows.
#include "lib/graphics/backends/gl2/gl2_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/lib_graphics_gl2/gl2_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;
namespace Op = StageOp;
namespace Arg = StageArg;

// The braces fill TextureStage by position, so this order has to follow the struct's declaration,
// with the colour operation last although the helper takes it first. The values are plain
// integers, so two swapped ones would still compile and only change what the rows mean.
constexpr TextureStage Stage(int colorOp, int c1, int c2, int alphaOp, int a1, int a2, int toTemp = 0, int tex = 0) {
  return TextureStage{tex, toTemp, a1, a2, alphaOp, c1, c2, colorOp};
}

// Colours are in r, g, b, a order and lie between 0 and 1, which Argb relies on when the draw test
// packs them into bytes.
StageInputs Inputs() {
  StageInputs in{};
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 0.6f}, specular[4] = {0.1f, 0.3f, 0.5f, 0.7f},
              factor[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  const float texels[2][4] = {{0.5f, 1.0f, 0.25f, 0.75f}, {0.9f, 0.1f, 0.6f, 0.3f}};
  std::copy(diffuse, diffuse + 4, in.diffuse);
  std::copy(specular, specular + 4, in.specular);
  std::copy(factor, factor + 4, in.factor);
  // Even stages get the first texel and odd stages the second; the draw test binds its two
  // textures by the same i % 2, so both sides sample alike.
  for (int s = 0; s < kMaxTextureStages; ++s) std::copy(texels[s % 2], texels[s % 2] + 4, in.texel[s]);
  return in;
}

struct StageRow {
  const char* what;
  std::vector<TextureStage> stages;
};

// Built once, on the first call. The tests below pick rows by position (0, 1, 3 and 9), so a new
// row belongs at the end, or those indices must move with it.
const std::vector<StageRow>& Rows() {
  static const std::vector<StageRow> rows = {
      {"no stage: the diffuse colour", {}},
      {"modulate texture and diffuse",
       {Stage(Op::Modulate, Arg::Texture, Arg::Diffuse, Op::Modulate, Arg::Texture, Arg::Diffuse)}},
      {"texture colour, diffuse alpha",
       {Stage(Op::SelectArg1, Arg::Texture, Arg::Diffuse, Op::SelectArg2, Arg::Texture, Arg::Diffuse)}},
      {"add and subtract clamp",
       {Stage(Op::Add, Arg::Texture, Arg::Diffuse, Op::Subtract, Arg::Diffuse, Arg::Texture)}},
      {"signed and scaled",
       {Stage(Op::AddSigned2x, Arg::Texture, Arg::Factor, Op::Modulate4x, Arg::Texture, Arg::Factor)}},
      {"smooth add with specular",
       {Stage(Op::AddSmooth, Arg::Specular, Arg::Diffuse, Op::Modulate2x, Arg::Specular, Arg::Diffuse)}},
      {"blends by texture and factor alpha",
       {Stage(Op::BlendTextureAlpha, Arg::Factor, Arg::Diffuse, Op::BlendFactorAlpha, Arg::Texture, Arg::Diffuse)}},
      {"complement and alpha replicate",
       {Stage(Op::Modulate, Arg::Texture | Arg::Complement, Arg::Diffuse | Arg::AlphaReplicate, Op::AddSigned,
              Arg::Texture | Arg::Complement, Arg::Factor)}},
      {"a temporary register between two stages",
       {Stage(Op::Modulate, Arg::Texture, Arg::Factor, Op::SelectArg1, Arg::Texture, Arg::Diffuse, 1, 0),
        Stage(Op::BlendCurrentAlpha, Arg::Temp, Arg::Texture, Op::Add, Arg::Temp, Arg::Current, 0, 1)}},
      {"a disabled stage ends the set",
       {Stage(Op::SelectArg1, Arg::Texture, Arg::Diffuse, Op::Disable, 0, 0),
        Stage(Op::Disable, 0, 0, Op::Disable, 0, 0),
        Stage(Op::SelectArg1, Arg::Factor, 0, Op::SelectArg1, Arg::Factor, 0)}},
  };
  return rows;
}

// Row 1 is a plain product per channel: 0.5 x 0.8 = 0.4, 1.0 x 0.4 = 0.4, 0.25 x 0.2 = 0.05 and
// alpha 0.75 x 0.6 = 0.45. In row 3 red is 0.5 + 0.8 = 1.3 and green 1.0 + 0.4 = 1.4, both clamped
// to 1, while blue stays at 0.45.
TEST(Gl2StagesCpu, HandComputedRows) {
  const StageInputs in = Inputs();
  struct Row {
    size_t row;
    float expected[4];
  } rows[] = {
      {0, {0.8f, 0.4f, 0.2f, 0.6f}},
      {1, {0.4f, 0.4f, 0.05f, 0.45f}},
      {3, {1.0f, 1.0f, 0.45f, 0.0f}},  // 0.6 - 0.75 clamps to 0
      {9, {0.5f, 1.0f, 0.25f, 0.6f}},  // alpha disabled: diffuse alpha passes
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Rows()[r.row].what);
    float out[4];
    // Row 0 is an empty vector, whose data() may be null; the evaluator gets it with a count of 0.
    const auto& stages = Rows()[r.row].stages;
    ASSERT_EQ(Gl2Stages_Evaluate(stages.data(), static_cast<int>(stages.size()), in, out), 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], r.expected[i], 1e-5f) << i;
  }
}

// The count, the shader generator and the evaluator must agree on a refusal: -1, an empty source
// and -1. A set refused by only one of them would let the two sides of the draw test drift apart.
TEST(Gl2StagesCpu, UnknownOperationsAndArgumentsAreRefused) {
  const TextureStage unknownOp[] = {Stage(99, Arg::Texture, Arg::Diffuse, Op::Modulate, Arg::Texture, Arg::Diffuse)};
  const TextureStage unknownArg[] = {Stage(Op::Modulate, 9, Arg::Diffuse, Op::Modulate, Arg::Texture, Arg::Diffuse)};
  // The final 3 lands in the tex field, while the vertex shader below hands on only two coordinate
  // sets, vTex0 and vTex1.
  const TextureStage badCoord[] = {Stage(Op::Modulate, Arg::Texture, Arg::Diffuse, Op::Modulate, 2, 0, 0, 3)};
  for (const TextureStage* set : {unknownOp, unknownArg, badCoord}) {
    EXPECT_EQ(Gl2Stages_ActiveCount(set, 1), -1);
    EXPECT_TRUE(Gl2Stages_FragmentShader(set, 1).empty());
    float out[4];
    EXPECT_EQ(Gl2Stages_Evaluate(set, 1, Inputs(), out), -1);
  }
  // Three stages give a count of 1: the second disables its colour operation and ends the set, so
  // the valid third is not counted. The first stage's disabled alpha alone does not end it.
  EXPECT_EQ(Gl2Stages_ActiveCount(Rows()[9].stages.data(), 3), 1);
}

// GLSL 1.20 links varyings by name and type, so these must match what the generated fragment
// shaders read. Positions are already in clip space and need no matrix, and both coordinate sets
// carry the same value.
constexpr const char* kStageVertexShader = R"(#version 120
attribute vec2 aPosition;
attribute vec4 aColor;
attribute vec2 aTexCoord0;
uniform vec4 uSpecular;
varying vec4 vColor;
varying vec4 vSpecular;
varying vec2 vTex0;
varying vec2 vTex1;
void main() {
  vColor = aColor;
  vSpecular = uSpecular;
  vTex0 = aTexCoord0;
  vTex1 = aTexCoord0;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// Packs r, g, b, a floats as 0xAARRGGBB, rounding to the nearest step: the diffuse colour (0.8,
// 0.4, 0.2, 0.6) gives 0x99CC6633. Inputs must lie within 0 to 1, since a larger value would spill
// into the neighbouring channel.
uint32_t Argb(const float c[4]) {
  const auto b = [](float x) { return static_cast<uint32_t>(std::lround(x * 255.0f)); };
  return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}

TEST_F(Gl2DeviceTest, EveryStageSetDrawsWhatTheProcessorComputes) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(320, 240), &caps), 0);
  const StageInputs in = Inputs();
  Gl2Texture* target = nullptr;
  ASSERT_EQ(Gl2Backend_Api()->CreateTexture2D(4, 4, GL_RGBA8, &target), 0);
  ASSERT_EQ(Gl2Backend_Api()->MakeDrawable(target, 0), 0);
  Gl2Texture* textures[2] = {};
  // A texture of a single texel, sampled at its centre, gives the same colour under nearest or
  // linear filtering.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Gl2Backend_Api()->CreateTexture2D(1, 1, GL_RGBA8, &textures[i]), 0);
    const uint32_t dot = Argb(in.texel[i]);
    Gl2Backend_Api()->WriteTexture(textures[i], 0, 0, 1, 1, &dot);
  }
  GLuint vs = 0;
  ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::VertexShader, kStageVertexShader, &vs), 0);
  for (const StageRow& row : Rows()) {
    SCOPED_TRACE(row.what);
    const int count = static_cast<int>(row.stages.size());
    const std::string source = Gl2Stages_FragmentShader(row.stages.data(), count);
    ASSERT_FALSE(source.empty());
    GLuint fs = 0, program = 0;
    ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::FragmentShader, source.c_str(), &fs), 0) << source;
    ASSERT_EQ(Gl2Backend_Api()->CreateProgram(vs, fs, &program), 0);
    // glUniform writes to the program in use, so this comes before the uniforms are set. A row
    // whose shader lacks one of them gets location -1, which GL ignores silently.
    Gl2Backend_Api()->UseProgram(program);
    glUniform4fv(glGetUniformLocation(program, "uSpecular"), 1, in.specular);
    glUniform4fv(glGetUniformLocation(program, "uTextureFactor"), 1, in.factor);
    for (int i = 0; i < count && i < 8; ++i) {
      Gl2Backend_Api()->BindTexture(static_cast<GLuint>(i), GL_TEXTURE_2D, textures[i % 2]->name);
      glUniform1i(glGetUniformLocation(program, ("uStage" + std::to_string(i)).c_str()), i);
    }
    // The draw call below depends on this layout: position at byte 0, colour at 8, texture
    // coordinates at 12.
    struct Vertex {
      float x, y;
      uint8_t rgba[4];
      float u, v;
    };
    const uint8_t c[4] = {
        static_cast<uint8_t>(std::lround(in.diffuse[0] * 255)), static_cast<uint8_t>(std::lround(in.diffuse[1] * 255)),
        static_cast<uint8_t>(std::lround(in.diffuse[2] * 255)), static_cast<uint8_t>(std::lround(in.diffuse[3] * 255))};
    // All four corners share one colour and one coordinate, so interpolation changes nothing and
    // any pixel of the target can stand for the row.
    const Vertex quad[4] = {{-1, -1, {c[0], c[1], c[2], c[3]}, 0.5f, 0.5f},
                            {1, -1, {c[0], c[1], c[2], c[3]}, 0.5f, 0.5f},
                            {-1, 1, {c[0], c[1], c[2], c[3]}, 0.5f, 0.5f},
                            {1, 1, {c[0], c[1], c[2], c[3]}, 0.5f, 0.5f}};
    Gl2Backend_Api()->BindFramebuffer(target->framebuffer);
    Gl2Backend_Api()->Viewport(0, 0, 4, 4);
    // With blending off the quad, which covers the whole target, replaces the previous row's
    // pixels, alpha included, so no clear is needed between rows.
    Gl2Backend_Api()->Blend(false, GL_ONE, GL_ZERO);
    Gl2Backend_Api()->DrawArrays(GL_TRIANGLE_STRIP, quad, 4, sizeof(Vertex), 0, 8, 12);
    Gl2Backend_Api()->BindFramebuffer(0);
    uint32_t got = 0;
    ASSERT_EQ(Gl2Backend_Api()->ReadTarget(target, 1, 1, 1, 1, &got), 0);
    // The processor's answer from the same (8-bit) inputs the GPU sees.
    StageInputs quantised = in;
    // Only the diffuse colour and the texels pass through bytes; specular and factor reach the
    // shader as floats and stay exact. A texel of 0.5 becomes 128/255, half a step off, and
    // AddSigned2x would double that to a full step.
    for (float& x : quantised.diffuse) x = std::round(x * 255.0f) / 255.0f;
    for (int s = 0; s < kMaxTextureStages; ++s)
      for (float& x : quantised.texel[s]) x = std::round(x * 255.0f) / 255.0f;
    float expected[4];
    ASSERT_EQ(Gl2Stages_Evaluate(row.stages.data(), count, quantised, expected), 0);
    const uint32_t want = Argb(expected);
    // Compared channel by channel, since a difference of one step in a packed word could look huge
    // in a higher byte.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2)
          << std::hex << "got " << got << " want " << want;
    Gl2Backend_Api()->UseProgram(0);
    Gl2Backend_Api()->ReleaseProgram(program);
    Gl2Backend_Api()->ReleaseShader(Gl2Kind::FragmentShader, fs);
  }
  // Every row's program links this one vertex shader, so it is released only after the loop.
  Gl2Backend_Api()->ReleaseShader(Gl2Kind::VertexShader, vs);
  for (Gl2Texture* t : textures) Gl2Backend_Api()->ReleaseTexture(t);
  Gl2Backend_Api()->ReleaseTexture(target);
  EXPECT_EQ(Gl2Backend_Api()->TakeError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zorbe_test
