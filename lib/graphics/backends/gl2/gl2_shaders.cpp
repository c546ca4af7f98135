#include "lib/graphics/backends/gl2/gl2_shaders.h"

#include <array>

#include "lib/base/log.h"
#include "lib/graphics/backends/gl2/gl2_shader_store.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

namespace {

// GLSL 1.20 has no integer clamp and no guaranteed integer division: the
// rule wipe's whole-number steps are floors of float quotients. Every value
// stays below 2^24 and every quotient that is not whole is at least 1/256
// off one, so the small bias only guards a quotient that is whole.
constexpr const char* kFragmentBody = R"(
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
uniform vec4 uFactor;
varying vec4 vColor;
varying vec2 vTex0;
varying vec2 vTex1;
float wholeQuotient(float a, float b) { return floor(a / b + 0.001); }
void main() {
  vec4 v = vColor;
#if TEXTURED
  vec4 t = texture2D(uTexture, vTex0);
#if IGNORE_TEXTURE_ALPHA
  t.a = 1.0;
#endif
#if ALPHA_TEST
  if (t.a <= 0.0) discard;
#endif
#endif
#if TYPE == 2
#if TEXTURED
  vec4 c = vec4((1.0 - t.rgb) * v.rgb, t.a * v.a);
#else
  vec4 c = vec4(1.0 - v.rgb, v.a);
#endif
#elif TEXTURED
  vec4 c = t * v;
#else
  vec4 c = v;
#endif
#if BLEND_GRAPH == 1
  c.a *= texture2D(uBlendTexture, vTex1).b;
#elif BLEND_GRAPH == 2
  // The software renderer's threshold table, step by step: the rule's grey
  // i, the range d and the position's shift s give the weight w / 256.
  float i = floor(texture2D(uBlendTexture, vTex1).b * 255.0 + 0.5);
  float d = floor(uFactor.y + 0.5) + 1.0;
  float s = wholeQuotient((wholeQuotient(65536.0, d) + 256.0) * floor(uFactor.x + 0.5), 256.0);
  float w = clamp(wholeQuotient(i * 256.0, d) + 256.0 - s, 0.0, 255.0);
  c.a *= w / 256.0;
#endif
#if TYPE == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#endif
  gl_FragColor = c;
}
)";

struct Compiled {
  GLuint vertex = 0;
  std::array<GLuint, kGpuFragmentShaderCount> fragment{};
  std::array<Gl2Program, kGpuFragmentShaderCount> program{};
  std::array<bool, kGpuFragmentShaderCount> failed{};
  int count = 0;
};
Compiled g;

}  // namespace

std::string Gl2Shader_FragmentSource(int index) {
  std::string s = "#version 120\n";
  s += "#define TEXTURED " + std::to_string(index & kGpuFsTextured ? 1 : 0) + "\n";
  s += "#define TYPE " + std::to_string((index >> kGpuFsTypeShift) & 3) + "\n";
  s += "#define IGNORE_TEXTURE_ALPHA " + std::to_string(index & kGpuFsIgnoreTextureAlpha ? 1 : 0) + "\n";
  s += "#define ALPHA_TEST " + std::to_string(index & kGpuFsAlphaTest ? 1 : 0) + "\n";
  s += "#define BLEND_GRAPH " + std::to_string((index >> kGpuFsBlendGraphShift) & 3) + "\n";
  s += kFragmentBody;
  return s;
}

int Gl2Shader_CreateBase() {
  Gl2Shader_Release();
  const char* vertex = ShaderStore_Find("Base2DVertexShader.vso");
  if (!vertex || Gl2Api_CreateShader(Gl2Kind::VertexShader, vertex, &g.vertex) != 0) {
    Log_AddTextWide(u"2D 描画用頂点シェーダーの作成に失敗しました\n");
    return -1;
  }
  for (int index : {0, kGpuFsTextured | kGpuFsIgnoreTextureAlpha})
    if (!Gl2Shader_Program(index)) return -1;
  return 0;
}

void Gl2Shader_Release() {
  for (int i = 0; i < kGpuFragmentShaderCount; ++i) {
    if (g.program[i].program) Gl2Api_ReleaseProgram(g.program[i].program);
    if (g.fragment[i]) Gl2Api_ReleaseShader(Gl2Kind::FragmentShader, g.fragment[i]);
  }
  if (g.vertex) Gl2Api_ReleaseShader(Gl2Kind::VertexShader, g.vertex);
  g = Compiled{};
}

Gl2Program* Gl2Shader_Program(int index) {
  if (index < 0 || index >= kGpuFragmentShaderCount || !g.vertex) return nullptr;
  Gl2Program& p = g.program[index];
  if (p.program) return &p;
  if (g.failed[index]) return nullptr;
  const std::string source = Gl2Shader_FragmentSource(index);
  if (Gl2Api_CreateShader(Gl2Kind::FragmentShader, source.c_str(), &g.fragment[index]) != 0 ||
      Gl2Api_CreateProgram(g.vertex, g.fragment[index], &p.program) != 0) {
    Log_FormatWide(u"2D 描画用ピクセルシェーダー %d の作成に失敗しました", index);
    if (g.fragment[index]) Gl2Api_ReleaseShader(Gl2Kind::FragmentShader, g.fragment[index]);
    g.fragment[index] = 0;
    p = Gl2Program{};
    g.failed[index] = true;
    return nullptr;
  }
  ++g.count;
  p.screen = Gl2Api_UniformLocation(p.program, "uScreen");
  p.factor = Gl2Api_UniformLocation(p.program, "uFactor");
  // Nothing sent yet: the first draw sends both.
  p.sentScreen[0] = p.sentFactor[0] = -1e30f;
  Gl2Api_UseProgram(p.program);
  Gl2Api_Uniform1i(Gl2Api_UniformLocation(p.program, "uTexture"), 0);
  Gl2Api_Uniform1i(Gl2Api_UniformLocation(p.program, "uBlendTexture"), 1);
  Gl2Api_UseProgram(0);
  return &p;
}

int Gl2Shader_ProgramCount() { return g.count; }

}  // namespace DaDor
