// How the GL 3.3 back end's shader code is numbered and packed; no GL here,
// so the build-time packer and the back end share it.
//
// A fragment shader's index in the 2D family packs its switches:
//   bit 0     textured (the graph's texel multiplies the vertex colour)
//   bits 1-2  type: 0 c = t x v; 1 multiply-then-alpha (rgb = mix(1, c, a));
//             2 inverted source ((1 - t) x v, untextured 1 - v)
//   bit 3     ignore the texture's alpha (a graph drawn without trans)
//   bit 4     alpha test: dots whose alpha is 0 are discarded
//   bits 5-6  blend graph: 0 none, 1 cross-fade by the blend graph's grey,
//             2 rule wipe
//
// The base block, as the packer writes it and the store reads it: a table
// of kGl3BaseSlotCount little-endian 16-bit code sizes, then the codes back
// to back in table order; a size of 0 leaves its slot empty. Slot 0 is the
// 2D vertex shader, slot 1 + i the family's fragment shader i. The block is
// LZ-compressed (the archive format) and kept in the 128-character text
// encoding. The named sources travel in a second block, an archive image
// (no key string) compressed and encoded the same way.
#pragma once
#include <string>

namespace DaDor {

constexpr int kGl3FragmentShaderCount = 128;
constexpr int kGl3FsTextured = 1;
constexpr int kGl3FsTypeShift = 1;
constexpr int kGl3FsIgnoreTextureAlpha = 8;
constexpr int kGl3FsAlphaTest = 16;
constexpr int kGl3FsBlendGraphShift = 5;

constexpr int kGl3BaseSlotVertex2D = 0;
constexpr int kGl3BaseSlotFragment0 = 1;
constexpr int kGl3BaseSlotCount = kGl3BaseSlotFragment0 + kGl3FragmentShaderCount;

// Names in the archive block.
constexpr const char* kGl3ShaderDraw2DVertex = "Draw2D.vso";
constexpr const char* kGl3ShaderDraw2DFamily = "Draw2D.pso";
constexpr const char* kGl3ShaderCopyVertex = "Copy.vso";
constexpr const char* kGl3ShaderCopyFragment = "Copy.pso";

// True for an index the selection can give; the packer leaves the others
// empty. An untextured shader has no texture switches, type 3 and blend
// graph 3 name nothing.
constexpr bool Gl3FragmentIndexUsed(int index) {
  if (index < 0 || index >= kGl3FragmentShaderCount) return false;
  const int type = (index >> kGl3FsTypeShift) & 3, blendGraph = (index >> kGl3FsBlendGraphShift) & 3;
  if (type == 3 || blendGraph == 3) return false;
  if (!(index & kGl3FsTextured) && (index & (kGl3FsIgnoreTextureAlpha | kGl3FsAlphaTest) || blendGraph)) return false;
  return true;
}

// What the packer puts in front of the family's text for an index.
inline std::string Gl3FragmentPrefix(int index) {
  std::string s = "#version 330 core\n";
  s += "#define TEXTURED " + std::to_string(index & kGl3FsTextured ? 1 : 0) + "\n";
  s += "#define TYPE " + std::to_string((index >> kGl3FsTypeShift) & 3) + "\n";
  s += "#define IGNORE_TEXTURE_ALPHA " + std::to_string(index & kGl3FsIgnoreTextureAlpha ? 1 : 0) + "\n";
  s += "#define ALPHA_TEST " + std::to_string(index & kGl3FsAlphaTest ? 1 : 0) + "\n";
  s += "#define BLEND_GRAPH " + std::to_string((index >> kGl3FsBlendGraphShift) & 3) + "\n";
  return s;
}

}  // namespace DaDor
