// The GL 2.1 back end's 3D calls: what the model path draws with, beside
// the 2D calls of gl2_api.h (whose ledger counts the buffers, shaders and
// programs it makes, and whose recording notes these calls by GL name).
//
// Two ways to draw a triangle list: from a vertex buffer with the
// attributes of a GLSL 1.20 program, or from client memory through the
// fixed-function pipeline (lights, material, texture environment, fog and
// matrices of GL 2.1's compatibility profile). GL 2.1 has no base vertex
// for indexed draws: the attribute pointers are moved by it instead.
//
// Every call leaves GL as the 2D calls expect it: no buffer bound, every
// attribute and client array off, lighting, fog and texture units beyond
// the first off (Gl2Api3D_EndFixedFunction, Gl2Api3D_EndModelState).
#pragma once
#include <epoxy/gl.h>

#include <cstdint>

#include "lib/graphics/backends/gl2/gl2_api.h"

namespace DaDor {

// ---------------------------------------------------------------- raster state

// Depth test, depth write, compare function (GL enum) and depth bias (in
// the depth buffer's units).
void Gl2Api3D_DepthState(bool test, bool write, GLenum func, int bias);
// 0 none, 1 the back faces, 2 the front faces. Targets keep their first
// row at the top, which mirrors every figure: the front winding turns with it.
void Gl2Api3D_CullMode(int mode);
void Gl2Api3D_FillMode(bool wireframe);
// The scissor rectangle in target dots (rows from the top), or off.
void Gl2Api3D_Scissor(bool on, int x, int y, int width, int height);
// The device's largest texture anisotropy, 1 without anisotropic filtering
// (GL_EXT_texture_filter_anisotropic).
float Gl2Api3D_MaxAnisotropy();
// The largest anisotropy `texture` is filtered with (at least 1; the caller
// keeps it within the device's); nothing without anisotropic filtering.
void Gl2Api3D_TextureAnisotropy(GLuint unit, const Gl2Texture* texture, float value);
// Texture addressing of a bound 2D texture: GL wrap modes for s and t.
void Gl2Api3D_TextureWrap(GLuint unit, const Gl2Texture* texture, GLenum s, GLenum t);
// Binds a volume texture (or none) to a unit, sampled linearly and clamped
// on every axis.
void Gl2Api3D_BindVolume(GLuint unit, const Gl2Texture* volume);
// Everything the model state set goes back to what the 2D calls expect.
void Gl2Api3D_EndModelState();

// ---------------------------------------------------------------- buffers and programs

void Gl2Api3D_BufferSubData(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
GLint Gl2Api3D_AttribLocation(GLuint program, const char* name);

// One attribute of a program's vertex: where it is in the vertex (-1: not
// there, the attribute then takes `constant`).
struct Gl2VertexAttribute {
  GLint location;  // -1: the program has none
  GLint components;
  GLenum type;
  GLboolean normalised;
  int offset;
  float constant[4];
};
// Draws `indexCount` 16-bit indices from `firstIndex` of `indexBuffer`
// as a triangle list over the vertices of `vertexBuffer` from vertex
// `baseVertex` on.
void Gl2Api3D_DrawIndexed(GLuint vertexBuffer, int stride, const Gl2VertexAttribute* attributes, int attributeCount,
                          GLuint indexBuffer, int firstIndex, int indexCount, int baseVertex);

// ---------------------------------------------------------------- fixed function

// The projection and the model-view matrices (GL's column order).
void Gl2Api3D_LoadMatrices(const float projection[16], const float modelView[16]);
void Gl2Api3D_Lighting(bool on);
struct Gl2FixedLight {
  float position[4];  // w = 0: a direction towards the light
  float spotDirection[3];
  float spotCutoff;  // degrees; 180: no cone
  float spotExponent;
  float diffuse[4], specular[4], ambient[4];
  float attenuation[3];
};
// Light `index` (0..7) on with these values (the position is taken through
// the model-view matrix in force), or off.
void Gl2Api3D_Light(int index, const Gl2FixedLight* light);
// The material; `vertexDiffuse` makes the vertex colour the diffuse and
// ambient colour.
void Gl2Api3D_Material(const float diffuse[4], const float ambient[4], const float specular[4], const float emissive[4],
                       float power, bool vertexDiffuse);
// The alpha test: a GL compare function against `ref` (0..1), or off.
void Gl2Api3D_AlphaTest(bool on, GLenum func, float ref);
// Fog: mode 0 off, 1 exponential, 2 squared exponential, 3 linear.
void Gl2Api3D_Fog(int mode, const float colour[4], float start, float end, float density);
// Texture unit `unit` with `texture` (null: the unit off), its texture
// coordinates from set `coordSet` of the vertex, combined with what comes
// before by `envMode` (GL_MODULATE, GL_ADD ...); `sphereMap` generates the
// coordinates from the eye-space normal instead.
void Gl2Api3D_TextureStage(GLuint unit, const Gl2Texture* texture, bool linear, GLenum envMode, int coordSet,
                           bool sphereMap);
// Texture unit `unit` multiplies what comes before by a constant colour
// (GL_COMBINE: colour x colour.rgb, alpha x colour.a); `white` is a white
// texture the unit needs bound to be on.
void Gl2Api3D_ConstantStage(GLuint unit, const Gl2Texture* white, const float colour[4]);
// The fixed-function texture units the model path uses (0 .. count - 1).
constexpr int kGl2FixedTextureUnits = 4;
// The texture matrix of unit 0 (GL's column order), or identity for null.
void Gl2Api3D_TextureMatrix(const float* m);
// Draws a triangle list from client memory: vertices of `stride` bytes
// holding position (3 floats), normal (3 floats), diffuse and specular
// colours (4 bytes R, G, B, A each) and texture-coordinate sets of 4
// floats from byte 32; `positions` (3 floats apart by `positionStride`)
// replaces the vertices' own positions when given; without `colours` the
// current colour `colour` is used.
void Gl2Api3D_DrawClient(const uint8_t* vertices, int stride, int textureSets, const float* positions,
                         int positionStride, bool colours, const float colour[4], const uint16_t* indices,
                         int indexCount);
// Every fixed-function switch the model path turned on goes off again.
void Gl2Api3D_EndFixedFunction();

}  // namespace DaDor
