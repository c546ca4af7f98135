// The GL 3.3 back end's 2D shaders: one vertex shader and one family of
// fragment shaders written once in GLSL 330 and specialised by preprocessor
// switches. A fragment shader's index packs the switches:
//   bit 0     textured (the graph's texel multiplies the vertex colour)
//   bits 1-2  type: 0 c = t x v; 1 multiply-then-alpha (rgb = mix(1, c, a));
//             2 inverted source ((1 - t) x v, untextured 1 - v)
//   bit 3     ignore the texture's alpha (a graph drawn without trans)
//   bit 4     alpha test: dots whose alpha is 0 are discarded
//   bits 5-6  blend graph: 0 none, 1 cross-fade by the blend graph's grey,
//             2 rule wipe (a = c.a x clamp((b + w) x z, 0, 1) in the
//             software renderer's whole-number steps)
// Gl3Shader_Select turns the draw settings into an index, the blend row of
// the state cache, the alpha test and the factor colour (the blend graph's
// parameters); it calls no GL and is what the selection table tests read.
#pragma once
#include <cstdint>
#include <string>

#include "lib/graphics/backends/gl3/gl3_api.h"

namespace DaDor {

constexpr int kGl3FragmentShaderCount = 128;
constexpr int kGl3FsTextured = 1;
constexpr int kGl3FsTypeShift = 1;
constexpr int kGl3FsIgnoreTextureAlpha = 8;
constexpr int kGl3FsAlphaTest = 16;
constexpr int kGl3FsBlendGraphShift = 5;

struct Gl3ShaderInputs {
  int32_t blendMode;            // DrawBlend number
  int32_t blendParam;           // 0..255
  int32_t textured;             // a graph is drawn (0: a shape in one colour)
  int32_t trans;                // the caller's trans flag
  int32_t blendGraphKind;       // -1 none, 0 cross-fade, 1 rule wipe
  int32_t blendGraphValues[2];  // cross-fade: the fade; rule wipe: position, range
  int32_t subtractCapable;      // 1: subtraction is one blend equation
};

struct Gl3ShaderChoice {
  int32_t fragment;     // index in the family
  int32_t blendRow;     // row of the state cache's blend table
  int32_t alphaTest;    // 1: alpha-0 dots discarded
  int32_t discardAll;   // 1: the draw changes nothing and is skipped
  uint8_t vertexAlpha;  // what the vertex colour's alpha carries
  float factor[4];      // the blend graph's parameters
};

Gl3ShaderChoice Gl3Shader_Select(const Gl3ShaderInputs& in);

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
