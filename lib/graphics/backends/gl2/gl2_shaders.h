// The GL 2.1 back end's 2D programs: the store's 2D vertex shader
// ("Base2DVertexShader.vso") linked with each fragment shader of the 2D
// family (gpu_shader_family.h: the GPU back ends' neutral body behind a
// GLSL 1.20 prelude), specialised by `#define`s.
// The base programs (untextured and textured, type 0) are made at the
// start, the others on first use; a program that cannot be made is logged
// once and its draws are refused, as is an index the shader choice never
// gives. Nothing is left after Release.
//
// Every program reads:
//   uScreen   vec4  (2 / viewport width, 2 / viewport height, shift x, shift y):
//                   a vertex at target dot p lands at (p + shift) * scale - 1
//   uFactor   vec4  the blend graph's parameters (cross-fade: the fade;
//                   rule wipe: position, range)
//   uAlphaTest vec4 the alpha test: function, reference / 255
//   uTexture, uBlendTexture  units 0 and 1
#pragma once
#include <string>

#include "lib/graphics/backends/gl2/gl2_api.h"

namespace DaDor {

// The fragment source of an index of the family.
std::string Gl2Shader_FragmentSource(int index);

struct Gl2Program {
  GLuint program;
  GLint screen, factor, alphaTest;  // uniform locations
  float sentScreen[4], sentFactor[4], sentAlphaTest[4];
};

// The 2D vertex shader, the base programs and the mask screen's programs;
// -1 (logged) when one cannot be made.
int Gl2Shader_CreateBase(Gl2Api& gl);
void Gl2Shader_Release();
// The program of an index (null when it cannot be made).
Gl2Program* Gl2Shader_Program(int index);
int Gl2Shader_ProgramCount();

// The mask screen's programs, made with the base ones (the mask screen of
// this program is never made, so nothing draws with them yet): 0 the blend
// through the mask, 1 to 4 through channel a, r, g or b of a graph, 5 to 8
// through what that channel leaves; they read the screen on unit 0
// (uStage0) and the mask on unit 1 (uStage1). 0 for another number.
constexpr int kGl2MaskPrograms = 9;
GLuint Gl2Shader_MaskProgram(int which);

}  // namespace DaDor
