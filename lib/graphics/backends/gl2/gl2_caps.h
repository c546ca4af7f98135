// The GL 2.1 device's limits as the start reads, publishes and logs them.
//
// Each limit is what GL reports, in the terms the front end's capabilities
// and the start's log use:
// - primitives one draw takes: GL_MAX_ELEMENTS_INDICES (the indices a draw
//   is meant to take at most; a point list makes one primitive of each);
// - the highest vertex index: GL_MAX_ELEMENTS_VERTICES - 1 (the count of
//   vertices a draw is meant to reach, numbered from 0);
// - targets drawn at once: the smaller of GL_MAX_DRAW_BUFFERS and
//   GL_MAX_COLOR_ATTACHMENTS (published as at most 8);
// - the stage temporary register: the texture stages are fragment
//   programs (gl2_stages.h) with a temporary of their own, so always there;
// - subtraction in the blend unit: GL 1.4's blend equations (core from
//   there on) or GL_EXT_blend_subtract;
// - the vertex and fragment program versions: GL_SHADING_LANGUAGE_VERSION
//   as a shader-model code, 1.10 and 1.20 being model 2.0 and 1.30 and
//   later 3.0 (the vertex code 0xFFFE0000, the fragment code 0xFFFF0000,
//   plus major << 8 | minor).
#pragma once
#include <cstdint>
#include <string>

namespace DaDor {

struct Gl2Limits {
  int maxPrimitives;
  int maxVertexIndex;
  int drawTargets;  // as GL reports it (the published count is at most 8)
  int maxTextureWidth, maxTextureHeight;
  bool stageTempRegister;
  bool subtractNative;
  uint32_t vertexShaderVersion;    // 0 without vertex programs
  uint32_t fragmentShaderVersion;  // 0 without fragment programs
  // The vertex version the device was made with; the vertices are worked
  // on the device (mixed) when both versions are at least 2.0.
  uint32_t madeVertexShaderVersion;
  bool mixedVertexProcessing;
};

// The shader model (0x200, 0x300; 0 below GLSL 1.10 or for a text that is
// no version) of a GL_SHADING_LANGUAGE_VERSION text ("1.20", "1.30 NVIDIA
// via Cg compiler", "4.60 - Build 31.0.101").
uint32_t Gl2Caps_ShaderModel(const std::string& glslVersion);
// The limits the current context of GL version `glVersion` (21 for 2.1)
// reports (see above), with the published texture sides.
class Gl2Api;
Gl2Limits Gl2Caps_Read(Gl2Api& gl, int glVersion, int maxTextureWidth, int maxTextureHeight);
// The shader version the front end reports: 300 when both versions are
// 3.0 or more, 200 when either is 2.0 or more, else 0.
int Gl2Caps_ShaderVersion(const Gl2Limits& limits);
// Logs the limits, one line each, after the formats of the start.
void Gl2Caps_Log(const Gl2Limits& limits);

}  // namespace DaDor
