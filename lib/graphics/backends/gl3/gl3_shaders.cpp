#include "lib/graphics/backends/gl3/gl3_shaders.h"

#include <array>

#include "lib/base/log.h"
#include "lib/graphics/backends/gl3/gl3_shader_store.h"
#include "lib/image/draw_blend.h"

namespace DaDor {

namespace {

struct Compiled {
  GLuint vertex = 0;
  std::array<GLuint, kGpuFragmentShaderCount> fragment{};
  std::array<bool, kGpuFragmentShaderCount> failed{};
  int count = 0;
};
Compiled g;

}  // namespace

std::string Gl3Shader_FragmentSource(int index) {
  std::string family;
  if (!Gl3ShaderStore_Expand() || !Gl3ShaderStore_Find(kGl3ShaderDraw2DFamily, &family)) return {};
  return GpuFragmentSource(family, index);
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
  for (int index : {0, kGpuFsTextured | kGpuFsIgnoreTextureAlpha})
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
  if (index < 0 || index >= kGpuFragmentShaderCount) return 0;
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
