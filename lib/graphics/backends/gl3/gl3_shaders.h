// The GL 3.3 back end's 2D shaders: one vertex shader and the 2D fragment
// family of gpu_draw2d.h written once in GLSL 330 and specialised by
// preprocessor switches. The choice of an index, the blend row, the alpha
// test and the factor colour from the draw settings is the GPU back ends'
// shared GpuShader_Select (Gl3Shader_Select here).
#pragma once
#include <cstdint>
#include <string>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

constexpr int kGl3FragmentShaderCount = kGpuFragmentShaderCount;
constexpr int kGl3FsTextured = kGpuFsTextured;
constexpr int kGl3FsTypeShift = kGpuFsTypeShift;
constexpr int kGl3FsIgnoreTextureAlpha = kGpuFsIgnoreTextureAlpha;
constexpr int kGl3FsAlphaTest = kGpuFsAlphaTest;
constexpr int kGl3FsBlendGraphShift = kGpuFsBlendGraphShift;

using Gl3ShaderInputs = GpuShaderInputs;
using Gl3ShaderChoice = GpuShaderChoice;

inline Gl3ShaderChoice Gl3Shader_Select(const Gl3ShaderInputs& in) { return GpuShader_Select(in); }

// The sources (the fragment one for an index of the family).
const char* Gl3Shader_VertexSource();
std::string Gl3Shader_FragmentSource(int index);

// The compiled shaders of the device: the vertex shader and the base
// fragment shaders (untextured and textured, type 0) are made at the start;
// the others on first use. Nothing is left after Release.
int Gl3Shader_CreateBase();
void Gl3Shader_Release();
GLuint Gl3Shader_Vertex();
// 0 when the shader cannot be made (logged once).
GLuint Gl3Shader_Fragment(int index);
int Gl3Shader_CompiledCount();

}  // namespace DaDor
