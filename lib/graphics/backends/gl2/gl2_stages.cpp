/*
 * Builds GLSL text for a set of texture stages and computes the same result in C++, step for step.
 * Both ways first ask Gl2Stages_ActiveCount whether the set can be handled, which lets the default
 * cases of the helpers stand for one known value. ArgCode and OpCode write expressions where
 * ArgValue and OpValue compute numbers, so a change on one side needs its twin on the other or the
 * two results drift apart. Nothing is kept between calls.
 */
#include "lib/graphics/backends/gl2/gl2_stages.h"

#include <algorithm>

namespace DaDor {

namespace {

// The range covers 1 to 14 and 16 is added alone, so 15 is refused, and so is 0: a zeroed stage is
// unknown, not disabled.
bool KnownOp(int op) {
  return (op >= StageOp::Disable && op <= StageOp::BlendFactorAlpha) || op == StageOp::BlendCurrentAlpha;
}
// With the two flag bits masked off, a source from 0 to 5 must remain: 0x32 leaves 2 and passes,
// 0x06 and 0x40 fail. A negative value would pass the upper bound, hence the second test.
bool KnownArg(int arg) {
  return (arg & ~(StageArg::Complement | StageArg::AlphaReplicate)) <= StageArg::Temp && arg >= 0;
}

// GLSL of an argument as a vec4.
std::string ArgCode(int arg, int stage) {
  std::string base;
  switch (arg & 0xF) {
    case StageArg::Diffuse: base = "vColor"; break;
    case StageArg::Current: base = "current"; break;
    case StageArg::Texture: base = "texel" + std::to_string(stage); break;
    case StageArg::Factor: base = "uTextureFactor"; break;
    case StageArg::Specular: base = "vSpecular"; break;
    default: base = "temp"; break;
  }
  if (arg & StageArg::AlphaReplicate) base = "vec4(" + base + ".a)";
  // The outer brackets keep the complement whole: without them a product with it would read as a *
  // vec4(1.0) - b.
  if (arg & StageArg::Complement) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// GLSL of an operation over two vec4 arguments.
std::string OpCode(int op, const std::string& a, const std::string& b, int stage) {
  const std::string texel = "texel" + std::to_string(stage);
  // The sums carry no brackets of their own, so the caller must wrap the text before taking .rgb
  // or .a from it.
  switch (op) {
    case StageOp::SelectArg1: return a;
    case StageOp::SelectArg2: return b;
    case StageOp::Modulate: return a + " * " + b;
    case StageOp::Modulate2x: return "2.0 * " + a + " * " + b;
    case StageOp::Modulate4x: return "4.0 * " + a + " * " + b;
    case StageOp::Add: return a + " + " + b;
    case StageOp::AddSigned: return a + " + " + b + " - vec4(0.5)";
    case StageOp::AddSigned2x: return "2.0 * (" + a + " + " + b + " - vec4(0.5))";
    case StageOp::Subtract: return a + " - " + b;
    case StageOp::AddSmooth: return a + " + " + b + " - " + a + " * " + b;
    // mix gives its first operand at weight 0, so b stands first: alpha 1 selects a, alpha 0
    // selects b.
    case StageOp::BlendDiffuseAlpha: return "mix(" + b + ", " + a + ", vColor.a)";
    case StageOp::BlendTextureAlpha: return "mix(" + b + ", " + a + ", " + texel + ".a)";
    case StageOp::BlendFactorAlpha: return "mix(" + b + ", " + a + ", uTextureFactor.a)";
    default: return "mix(" + b + ", " + a + ", current.a)";  // BlendCurrentAlpha
  }
}

struct V4 {
  float v[4];
};

V4 ArgValue(int arg, int stage, const StageInputs& in, const V4& current, const V4& temp) {
  V4 r{};
  const float* src = nullptr;
  switch (arg & 0xF) {
    case StageArg::Diffuse: src = in.diffuse; break;
    case StageArg::Current: src = current.v; break;
    case StageArg::Texture: src = in.texel[stage]; break;
    case StageArg::Factor: src = in.factor; break;
    case StageArg::Specular: src = in.specular; break;
    default: src = temp.v; break;
  }
  for (int i = 0; i < 4; ++i) r.v[i] = (arg & StageArg::AlphaReplicate) ? src[3] : src[i];
  if (arg & StageArg::Complement)
    for (float& x : r.v) x = 1.0f - x;
  return r;
}

float OpValue(int op, float a, float b, int stage, int channel, const StageInputs& in, const V4& current) {
  (void)channel;
  const auto mix = [](float x, float y, float t) { return x * (1.0f - t) + y * t; };
  switch (op) {
    case StageOp::SelectArg1: return a;
    case StageOp::SelectArg2: return b;
    case StageOp::Modulate: return a * b;
    case StageOp::Modulate2x: return 2.0f * a * b;
    case StageOp::Modulate4x: return 4.0f * a * b;
    case StageOp::Add: return a + b;
    case StageOp::AddSigned: return a + b - 0.5f;
    case StageOp::AddSigned2x: return 2.0f * (a + b - 0.5f);
    case StageOp::Subtract: return a - b;
    case StageOp::AddSmooth: return a + b - a * b;
    case StageOp::BlendDiffuseAlpha: return mix(b, a, in.diffuse[3]);
    case StageOp::BlendTextureAlpha: return mix(b, a, in.texel[stage][3]);
    case StageOp::BlendFactorAlpha: return mix(b, a, in.factor[3]);
    default: return mix(b, a, current.v[3]);
  }
}

}  // namespace

int Gl2Stages_ActiveCount(const TextureStage* stages, int count) {
  count = std::clamp(count, 0, kMaxTextureStages);
  int active = 0;
  for (int i = 0; i < count; ++i) {
    const TextureStage& s = stages[i];
    if (!KnownOp(s.colorOp)) return -1;
    if (s.colorOp == StageOp::Disable) break;
    // Both arguments are checked even where the operation reads one, so SelectArg1 with a bad
    // second argument still refuses the set. Stages behind the first disabled one are not looked
    // at.
    if (!KnownOp(s.alphaOp) || !KnownArg(s.colorArg1) || !KnownArg(s.colorArg2) || !KnownArg(s.alphaArg1) ||
        !KnownArg(s.alphaArg2) || s.texCoordIndex < 0 || s.texCoordIndex > 1)
      return -1;
    ++active;
  }
  return active;
}

std::string Gl2Stages_FragmentShader(const TextureStage* stages, int count) {
  const int active = Gl2Stages_ActiveCount(stages, count);
  if (active < 0) return {};
  std::string code =
      "#version 120\n"
      "varying vec4 vColor;\nvarying vec4 vSpecular;\nvarying vec2 vTex0;\nvarying vec2 vTex1;\n"
      "uniform vec4 uTextureFactor;\n";
  for (int i = 0; i < active; ++i) code += "uniform sampler2D uStage" + std::to_string(i) + ";\n";
  // The stage writes into result first because its alpha line still needs the current of the stage
  // before, after the colour line has run.
  code += "void main() {\n  vec4 current = vColor;\n  vec4 temp = vec4(0.0);\n  vec4 result;\n";
  for (int i = 0; i < active; ++i) {
    const TextureStage& s = stages[i];
    const std::string n = std::to_string(i);
    code.append("  vec4 texel").append(n).append(" = texture2D(uStage").append(n).append(", vTex");
    code.append(std::to_string(s.texCoordIndex)).append(");\n");
    code += "  result.rgb = clamp((" + OpCode(s.colorOp, ArgCode(s.colorArg1, i), ArgCode(s.colorArg2, i), i) +
            ").rgb, 0.0, 1.0);\n";
    // An alpha operation left disabled passes the running alpha on.
    if (s.alphaOp == StageOp::Disable)
      code += "  result.a = current.a;\n";
    else
      code += "  result.a = clamp((" + OpCode(s.alphaOp, ArgCode(s.alphaArg1, i), ArgCode(s.alphaArg2, i), i) +
              ").a, 0.0, 1.0);\n";
    // When the last stage writes temp, its value is lost to the output, which is taken from
    // current.
    code += s.resultToTemp ? "  temp = result;\n" : "  current = result;\n";
  }
  code += "  gl_FragColor = current;\n}\n";
  return code;
}

// A refused set leaves out untouched.
int Gl2Stages_Evaluate(const TextureStage* stages, int count, const StageInputs& in, float out[4]) {
  const int active = Gl2Stages_ActiveCount(stages, count);
  if (active < 0) return -1;
  V4 current{}, temp{};
  std::copy(in.diffuse, in.diffuse + 4, current.v);
  for (int i = 0; i < active; ++i) {
    const TextureStage& s = stages[i];
    V4 result{};
    const V4 c1 = ArgValue(s.colorArg1, i, in, current, temp), c2 = ArgValue(s.colorArg2, i, in, current, temp);
    // The clamp at each stage changes what the next one sees: AddSigned of 0.2 and 0.1 gives -0.2
    // and is kept as 0, Modulate4x of 0.8 and 0.8 gives 2.56 and is kept as 1.
    for (int ch = 0; ch < 3; ++ch)
      result.v[ch] = std::clamp(OpValue(s.colorOp, c1.v[ch], c2.v[ch], i, ch, in, current), 0.0f, 1.0f);
    if (s.alphaOp == StageOp::Disable) {
      result.v[3] = current.v[3];
    } else {
      const V4 a1 = ArgValue(s.alphaArg1, i, in, current, temp), a2 = ArgValue(s.alphaArg2, i, in, current, temp);
      result.v[3] = std::clamp(OpValue(s.alphaOp, a1.v[3], a2.v[3], i, 3, in, current), 0.0f, 1.0f);
    }
    (s.resultToTemp ? temp : current) = result;
  }
  std::copy(current.v, current.v + 4, out);
  return 0;
}

}  // namespace DaDor
