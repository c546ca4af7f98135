// The GL 3.3 back end's 2D shaders: one vertex shader and one family of
// fragment shaders written once in GLSL 330 and specialised by preprocessor
// switches (the index layout is in gl3_shader_index.h); their code comes
// from the packed shader store (gl3_shader_store.h).
// Gl3Shader_Select turns the draw settings into an index, the blend row of
// the state cache, the alpha test and the factor colour (the blend graph's
// parameters); it calls no GL and is what the selection table tests read.
#pragma once
#include <cstdint>
#include <string>

#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_shader_index.h"

namespace DaDor {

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

// The fragment source of any index of the family: its switches in front of
// the family's text from the store (empty when the store cannot expand).
std::string Gl3Shader_FragmentSource(int index);

// The compiled shaders of the device: the store is expanded and the vertex
// shader and the base fragment shaders (untextured and textured, type 0)
// are made at the start, the others from their slots on first use. A store
// that does not expand or a base shader missing or failing fails the start
// (-1, logged). Nothing is left after Release (the store too).
int Gl3Shader_CreateBase();
void Gl3Shader_Release();
GLuint Gl3Shader_Vertex();
// 0 when the shader cannot be made (logged once).
GLuint Gl3Shader_Fragment(int index);
int Gl3Shader_CompiledCount();

}  // namespace DaDor
