#include "lib/graphics/backends/gl3/gl3_shaders.h"

#include <array>

#include "lib/base/log.h"
#include "lib/graphics/backends/gl3/gl3_shader_store.h"
#include "lib/image/draw_blend.h"

namespace DaDor {

namespace {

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

std::string Gl3Shader_FragmentSource(int index) {
  std::string family;
  if (!Gl3ShaderStore_Expand() || !Gl3ShaderStore_Find(kGl3ShaderDraw2DFamily, &family)) return {};
  return Gl3FragmentPrefix(index) + family;
}

int Gl3Shader_CreateBase() {
  Gl3Shader_Release();
  if (!Gl3ShaderStore_Expand()) return -1;
  const Gl3ShaderCode vertex = Gl3ShaderStore_Slot(kGl3BaseSlotVertex2D);
  if (!vertex.code ||
      Gl3Api_CreateShader(Gl3Kind::VertexShader, std::string(vertex.code, vertex.size).c_str(), &g.vertex) != 0) {
    Log_AddTextWide(u"2D 描画用頂点シェーダーの作成に失敗しました\n");
    g.vertex = 0;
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
  Gl3ShaderStore_Release();
}

GLuint Gl3Shader_Vertex() { return g.vertex; }

GLuint Gl3Shader_Fragment(int index) {
  if (index < 0 || index >= kGl3FragmentShaderCount) return 0;
  if (g.fragment[index] || g.failed[index]) return g.fragment[index];
  const Gl3ShaderCode code = Gl3ShaderStore_Slot(kGl3BaseSlotFragment0 + index);
  if (!code.code || Gl3Api_CreateShader(Gl3Kind::FragmentShader, std::string(code.code, code.size).c_str(),
                                        &g.fragment[index]) != 0) {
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
