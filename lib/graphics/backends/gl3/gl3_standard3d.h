// The GL 3.3 back end's standard 3D shaders: the shaders of the lit 3D
// vertex, numbered and chosen as gpu_standard3d.h says, their GLSL the
// store's standard 3D sources (gl3_shader_index.h) with an index's
// switches. Nothing is made before the first lit draw; each shader is made
// from its source the first time its index is drawn with and kept until
// Release (the device's end).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gpu_standard3d.h"

namespace DaDor {

class Gl3Standard3DShaders {
 public:
  // The vertex and fragment shader of a choice, made when first asked for:
  // 1, or 0 when the sources are not in the store or a shader cannot be
  // made (logged each time: a shader that failed is not made again).
  // Made on `gl`, the call layer of the device's context (until Release).
  int Setup(Gl3Api& gl, const GpuStandard3DChoice& choice, GLuint* vertex, GLuint* fragment);
  void Release();
  // The shaders made so far.
  int Count() const { return static_cast<int>(vertex_.size() + fragment_.size()); }

 private:
  using Key = std::pair<int, int>;  // family, index
  GLuint Make(Gl3Kind kind, const Key& key);

  Gl3Api* gl_ = nullptr;
  std::string vertexSource_, fragmentSource_;
  std::map<Key, GLuint> vertex_, fragment_;
  std::set<Key> vertexFailed_, fragmentFailed_;
};

}  // namespace DaDor
