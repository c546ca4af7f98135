/*
 * Compiles the 2D shaders from the packed store's code and keeps them by index. CreateBase makes
 * the vertex shader and two fragment shaders up front. Fragment makes the others when asked and
 * remembers failures as well as shaders, so neither is compiled twice before Release.
 */
#include "lib/graphics/backends/gl3/gl3_shaders.h"

#include <utility>

#include "lib/base/log.h"
#include "lib/graphics/backends/gl3/gl3_shader_store.h"
#include "lib/image/draw_blend.h"

namespace DaDor {

std::string Gl3Shader_FragmentSource(int index) {
  std::string family;
  if (!Gl3ShaderStore_Expand() || !Gl3ShaderStore_Find(kGl3ShaderDraw2DFamily, &family)) return {};
  return GpuFragmentSource(family, index);
}

int Gl3BaseShaders::CreateBase(Gl3Api& gl) {
  // Release also drops the store, so it has to come before the expansion below, not after it.
  Release();
  gl_ = &gl;
  if (!Gl3ShaderStore_Expand()) return -1;
  const Gl3ShaderCode vertex = Gl3ShaderStore_Slot(kGl3BaseSlotVertex2D);
  // A slot gives a pointer and a size; the copy into a string adds the ending zero that c_str
  // promises.
  if (!vertex.code ||
      gl.CreateShader(Gl3Kind::VertexShader, std::string(vertex.code, vertex.size).c_str(), &vertex_) != 0) {
    Log_AddTextWide(u"2D 描画用頂点シェーダーの作成に失敗しました\n");
    vertex_ = 0;
    return -1;
  }
  for (int index : {0, kGpuFsTextured | kGpuFsIgnoreTextureAlpha})
    if (!Fragment(index)) return -1;
  return 0;
}

void Gl3BaseShaders::Release() {
  if (gl_) {
    for (GLuint& f : fragment_)
      if (f) gl_->ReleaseShader(Gl3Kind::FragmentShader, std::exchange(f, 0));
    if (vertex_) gl_->ReleaseShader(Gl3Kind::VertexShader, std::exchange(vertex_, 0));
  }
  gl_ = nullptr;
  fragment_.fill(0);
  vertex_ = 0;
  failed_.fill(false);
  Gl3ShaderStore_Release();
}

GLuint Gl3BaseShaders::Fragment(int index) {
  if (!gl_ || index < 0 || index >= kGpuFragmentShaderCount) return 0;
  if (fragment_[index] || failed_[index]) return fragment_[index];
  const Gl3ShaderCode code = Gl3ShaderStore_Slot(kGl3BaseSlotFragment0 + index);
  if (!code.code ||
      gl_->CreateShader(Gl3Kind::FragmentShader, std::string(code.code, code.size).c_str(), &fragment_[index]) != 0) {
    Log_FormatWide(u"2D 描画用ピクセルシェーダー %d の作成に失敗しました", index);
    failed_[index] = true;
    fragment_[index] = 0;
    return 0;
  }
  return fragment_[index];
}

}  // namespace DaDor
