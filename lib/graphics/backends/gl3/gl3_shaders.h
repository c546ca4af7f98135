// The GL 3.3 back end's 2D shaders: one vertex shader and the 2D fragment
// family of the GPU back ends (gpu_shader_family.h) behind gl3's GLSL 330
// prelude, specialised by preprocessor switches; their
// code comes from the packed shader store (gl3_shader_store.h). The choice
// of an index, the blend row, the alpha test and the factor colour from the
// draw settings is the GPU back ends' shared GpuShader_Select
// (Gl3Shader_Select here).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_shader_index.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

using Gl3ShaderInputs = GpuShaderInputs;
using Gl3ShaderChoice = GpuShaderChoice;

inline Gl3ShaderChoice Gl3Shader_Select(const Gl3ShaderInputs& in) { return GpuShader_Select(in); }

// The fragment source of any index of the family: its switches in front of
// the family's text from the store (empty when the store cannot expand).
std::string Gl3Shader_FragmentSource(int index);

// The compiled shaders of a device, a member of its back end: the store is
// expanded and the vertex shader and the base fragment shaders (untextured
// and textured, type 0) are made at the start, the others from their slots
// on first use. A store that does not expand or a base shader missing or
// failing fails the start (-1, logged). Nothing is left after Release (the
// store too).
class Gl3BaseShaders {
 public:
  // Made on the call layer of the device's context, which the shaders of
  // the family made later use too; released with the device.
  int CreateBase(Gl3Api& gl);
  void Release();
  GLuint Vertex() const { return vertex_; }
  // 0 when the shader cannot be made (logged once).
  GLuint Fragment(int index);

 private:
  Gl3Api* gl_ = nullptr;
  GLuint vertex_ = 0;
  std::array<GLuint, kGpuFragmentShaderCount> fragment_{};
  std::array<bool, kGpuFragmentShaderCount> failed_{};
};

}  // namespace DaDor
