#include "lib/graphics/backends/gl3/gl3_shaders.h"

#include <array>

#include "lib/base/log.h"
#include "lib/image/draw_blend.h"

namespace DaDor {

namespace {

// Positions arrive in target dots; the projection of the draw area (the
// viewport) turns them into clip space. Rows count from the top in every
// target, so no turn is needed here.
constexpr const char* kVertexSource = R"(#version 330 core
layout(std140) uniform VsBase {
  mat4 uProjection2D;
};
in vec2 aPosition;
in vec4 aColor;
in vec2 aTexCoord0;
in vec2 aTexCoord1;
out vec4 vColor;
out vec2 vTex0;
out vec2 vTex1;
void main() {
  vColor = aColor;
  vTex0 = aTexCoord0;
  vTex1 = aTexCoord1;
  gl_Position = vec4(aPosition, 0.0, 1.0) * uProjection2D;
}
)";

constexpr const char* kFragmentBody = R"(
layout(std140) uniform PsBase {
  vec4 uFactor;
  float uPremultipliedAlpha;
  float uAlphaRef;
  vec2 uPad;
  int uAlphaFunc;
};
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
out vec4 oColor;
void main() {
  vec4 v = vColor;
#if TEXTURED
  vec4 t = texture(uTexture, vTex0);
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
  c.a *= texture(uBlendTexture, vTex1).b;
#elif BLEND_GRAPH == 2
  // The software renderer's threshold table, step by step: the rule's grey
  // i, the range d and the position's shift s give the weight w / 256.
  int i = int(texture(uBlendTexture, vTex1).b * 255.0 + 0.5);
  int d = int(uFactor.y + 0.5) + 1;
  int s = ((65536 / d + 256) * int(uFactor.x + 0.5)) / 256;
  int w = clamp(i * 256 / d + 256 - s, 0, 255);
  c.a *= float(w) / 256.0;
#endif
#if TYPE == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#endif
  oColor = c;
}
)";

struct Compiled {
  GLuint vertex = 0;
  std::array<GLuint, kGl3FragmentShaderCount> fragment{};
  std::array<bool, kGl3FragmentShaderCount> failed{};
  int count = 0;
};
Compiled g;

}  // namespace

Gl3ShaderChoice Gl3Shader_Select(const Gl3ShaderInputs& in) {
  Gl3ShaderChoice out{};
  const int mode = in.blendMode < 0 || in.blendMode > 22 ? 0 : in.blendMode;
  const int param = in.blendParam < 0 ? 0 : in.blendParam > 255 ? 255 : in.blendParam;
  int type = 0;
  out.blendRow = mode;
  out.vertexAlpha = mode == DrawBlendNumber(DrawBlend::None) ? 255 : static_cast<uint8_t>(param);
  switch (static_cast<DrawBlend>(mode)) {
    case DrawBlend::Subtract:
      if (in.subtractCapable) out.blendRow = DrawBlendNumber(DrawBlend::DeviceSubtract);
      break;
    case DrawBlend::KeepDestination: out.discardAll = 1; break;
    case DrawBlend::InvertedAlpha: type = 2; break;
    case DrawBlend::MultiplyAlpha: type = 1; break;
    default: break;
  }
  const bool copyRow = out.blendRow == 0 || out.blendRow == 6 || out.blendRow == 7;
  const bool blendGraph = in.textured && in.blendGraphKind >= 0;
  // A plain copy that must weigh its dots (per-dot alpha, a blend graph)
  // becomes the alpha blend with the vertex alpha at full.
  if (copyRow && ((in.textured && in.trans) || blendGraph)) out.blendRow = DrawBlendNumber(DrawBlend::Alpha);
  int index = in.textured ? kGl3FsTextured : 0;
  index |= type << kGl3FsTypeShift;
  if (in.textured && !in.trans) index |= kGl3FsIgnoreTextureAlpha;
  if (in.textured && in.trans) {
    index |= kGl3FsAlphaTest;
    out.alphaTest = 1;
  }
  if (blendGraph) {
    index |= (in.blendGraphKind == 1 ? 2 : 1) << kGl3FsBlendGraphShift;
    out.factor[0] = static_cast<float>(in.blendGraphValues[0]);
    out.factor[1] = static_cast<float>(in.blendGraphValues[1]);
  }
  out.fragment = index;
  return out;
}

const char* Gl3Shader_VertexSource() { return kVertexSource; }

std::string Gl3Shader_FragmentSource(int index) {
  std::string s = "#version 330 core\n";
  s += "#define TEXTURED " + std::to_string(index & kGl3FsTextured ? 1 : 0) + "\n";
  s += "#define TYPE " + std::to_string((index >> kGl3FsTypeShift) & 3) + "\n";
  s += "#define IGNORE_TEXTURE_ALPHA " + std::to_string(index & kGl3FsIgnoreTextureAlpha ? 1 : 0) + "\n";
  s += "#define ALPHA_TEST " + std::to_string(index & kGl3FsAlphaTest ? 1 : 0) + "\n";
  s += "#define BLEND_GRAPH " + std::to_string((index >> kGl3FsBlendGraphShift) & 3) + "\n";
  s += kFragmentBody;
  return s;
}

int Gl3Shader_CreateBase() {
  Gl3Shader_Release();
  if (Gl3Api_CreateShader(Gl3Kind::VertexShader, kVertexSource, &g.vertex) != 0) {
    Log_AddTextWide(u"2D 描画用頂点シェーダーの作成に失敗しました\n");
    return -1;
  }
  ++g.count;
  for (int index : {0, kGl3FsTextured | kGl3FsIgnoreTextureAlpha})
    if (!Gl3Shader_Fragment(index)) return -1;
  return 0;
}

void Gl3Shader_Release() {
  for (GLuint& f : g.fragment)
    if (f) Gl3Api_ReleaseShader(Gl3Kind::FragmentShader, f);
  if (g.vertex) Gl3Api_ReleaseShader(Gl3Kind::VertexShader, g.vertex);
  g = Compiled{};
}

GLuint Gl3Shader_Vertex() { return g.vertex; }

GLuint Gl3Shader_Fragment(int index) {
  if (index < 0 || index >= kGl3FragmentShaderCount) return 0;
  if (g.fragment[index] || g.failed[index]) return g.fragment[index];
  const std::string source = Gl3Shader_FragmentSource(index);
  if (Gl3Api_CreateShader(Gl3Kind::FragmentShader, source.c_str(), &g.fragment[index]) != 0) {
    Log_FormatWide(u"2D 描画用ピクセルシェーダー %d の作成に失敗しました", index);
    g.failed[index] = true;
    g.fragment[index] = 0;
    return 0;
  }
  ++g.count;
  return g.fragment[index];
}

int Gl3Shader_CompiledCount() { return g.count; }

}  // namespace DaDor
