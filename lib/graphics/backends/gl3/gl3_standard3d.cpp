/*
 * Builds the lit 3D shaders on demand from two source texts and caches them by family and index.
 * Setup fetches the texts from the store once, then asks Make for the vertex and the fragment
 * shader; Make looks in the cache, then in the set of failures, and compiles last.
 */
#include "lib/graphics/backends/gl3/gl3_standard3d.h"

#include "lib/base/log.h"
#include "lib/graphics/backends/gl3/gl3_shader_index.h"
#include "lib/graphics/backends/gl3/gl3_shader_store.h"

namespace DaDor {

GLuint Gl3Standard3DShaders::Make(Gl3Kind kind, const Key& key) {
  const bool vertex = kind == Gl3Kind::VertexShader;
  std::map<Key, GLuint>& made = vertex ? vertex_ : fragment_;
  std::set<Key>& failed = vertex ? vertexFailed_ : fragmentFailed_;
  if (const auto it = made.find(key); it != made.end()) return it->second;
  // A key that failed stays failed until Release, so a bad shader costs one compile, not one for
  // each draw.
  if (failed.count(key)) return 0;
  const auto family = static_cast<GpuStandard3DFamily>(key.first);
  const std::string switches =
      vertex ? GpuStandard3D_VertexSwitches(family, key.second) : GpuStandard3D_FragmentSwitches(family, key.second);
  GLuint shader = 0;
  if (switches.empty() ||
      gl_->CreateShader(kind, GpuStandard3D_Source(vertex ? vertexSource_ : fragmentSource_, switches).c_str(),
                        &shader) != 0) {
    failed.insert(key);
    return 0;
  }
  made[key] = shader;
  return shader;
}

int Gl3Standard3DShaders::Setup(Gl3Api& gl, const GpuStandard3DChoice& choice, GLuint* vertex, GLuint* fragment) {
  *vertex = *fragment = 0;
  // Shader names belong to the context that made them, so another call layer drops the old ones
  // first.
  if (gl_ && gl_ != &gl) Release();
  gl_ = &gl;
  if (vertexSource_.empty() || fragmentSource_.empty()) {
    std::string v, f;
    if (!Gl3ShaderStore_Expand() || !Gl3ShaderStore_Find(kGl3ShaderStandard3DVertex, &v) ||
        !Gl3ShaderStore_Find(kGl3ShaderStandard3DFragment, &f) || v.empty() || f.empty())
      return 0;
    // Stored only when both texts were found, so a failed lookup leaves nothing half set and the
    // next Setup tries again.
    vertexSource_ = std::move(v);
    fragmentSource_ = std::move(f);
  }
  const int family = static_cast<int>(choice.family);
  *vertex = Make(Gl3Kind::VertexShader, {family, choice.vertex});
  if (!*vertex) {
    Log_AddTextWide(u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました\n");
    return 0;
  }
  *fragment = Make(Gl3Kind::FragmentShader, {family, choice.fragment});
  if (!*fragment) {
    Log_AddTextWide(u"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました\n");
    *vertex = 0;
    return 0;
  }
  return 1;
}

void Gl3Standard3DShaders::Release() {
  if (gl_) {
    for (auto& [key, shader] : vertex_) gl_->ReleaseShader(Gl3Kind::VertexShader, shader);
    for (auto& [key, shader] : fragment_) gl_->ReleaseShader(Gl3Kind::FragmentShader, shader);
  }
  gl_ = nullptr;
  vertex_.clear();
  fragment_.clear();
  vertexFailed_.clear();
  fragmentFailed_.clear();
  vertexSource_.clear();
  fragmentSource_.clear();
}

}  // namespace DaDor
