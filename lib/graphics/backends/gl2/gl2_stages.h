// The fixed-function texture stages on GLSL 1.20: a stage set (what a 2D
// draw's blend mode and a program's own blend records ask for) becomes a
// fragment shader that computes, stage by stage, a colour and an alpha from
// two arguments and an operation each, into the running result or a
// temporary register. The same computation on the processor
// (Gl2Stages_Evaluate) is what the shaders are checked against.
//
// Arguments: diffuse (the vertex colour), the running result, the stage's
// texel, the texture factor, the specular colour, the temporary register,
// each optionally complemented (1 - x) and/or with its alpha replicated.
// A stage whose colour operation is Disable ends the set; the result is
// the running result after the last stage (the diffuse colour with none).
#pragma once
#include <cstdint>
#include <string>

namespace DaDor {

namespace StageOp {
enum : int {
  Disable = 1,
  SelectArg1 = 2,
  SelectArg2 = 3,
  Modulate = 4,
  Modulate2x = 5,
  Modulate4x = 6,
  Add = 7,
  AddSigned = 8,
  AddSigned2x = 9,
  Subtract = 10,
  AddSmooth = 11,
  BlendDiffuseAlpha = 12,
  BlendTextureAlpha = 13,
  BlendFactorAlpha = 14,
  BlendCurrentAlpha = 16,
};
}
namespace StageArg {
enum : int {
  Diffuse = 0,
  Current = 1,
  Texture = 2,
  Factor = 3,
  Specular = 4,
  Temp = 5,
  Complement = 0x10,
  AlphaReplicate = 0x20,
};
}

constexpr int kMaxTextureStages = 8;

struct TextureStage {
  int32_t texCoordIndex;  // which texture coordinate the stage samples with (0 or 1)
  int32_t resultToTemp;   // 1: the stage writes the temporary register
  int32_t alphaArg1, alphaArg2, alphaOp;
  int32_t colorArg1, colorArg2, colorOp;
};

// The number of stages that take part (up to the first disabled one); -1
// when a stage has an operation or argument this emulation does not know
// (the caller then falls back to the plain draw).
int Gl2Stages_ActiveCount(const TextureStage* stages, int count);

// GLSL 1.20 fragment shader of the set. Its inputs: varying vec4 vColor,
// vSpecular; varying vec2 vTex0, vTex1; uniform sampler2D uStage0..7;
// uniform vec4 uTextureFactor. Empty for a set ActiveCount refuses.
std::string Gl2Stages_FragmentShader(const TextureStage* stages, int count);

// The same on the processor: colours as 0..1 floats.
struct StageInputs {
  float diffuse[4], specular[4], factor[4];
  float texel[kMaxTextureStages][4];  // what each stage's texture gives
};
// 0, or -1 for a set ActiveCount refuses.
int Gl2Stages_Evaluate(const TextureStage* stages, int count, const StageInputs& in, float out[4]);

}  // namespace DaDor
