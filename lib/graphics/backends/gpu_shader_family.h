// The 2D fragment family of the GPU back ends: how an index packs its
// switches, which indexes the shader choice can give, and how a back end's
// family text becomes the source of one index. Nothing here but the
// numbering, so the build-time packer includes it as the back ends do.
//
// The family is one body in neutral GLSL (backends/shaders/draw2d.frag),
// put behind a small prelude of each back end's dialect, which begins with
// its #version line and defines:
//   FAMILY_IN        the qualifier of what the vertex shader hands on
//   SAMPLE_2D(s, t)  a 2D texture read
//   FRAGMENT_COLOR   where the colour goes
// and declares uFactor (vec4, the blend graph's parameters) and
//   ALPHA_FUNC       the alpha test's function (an int)
//   ALPHA_REF        its reference (0..1: the 0..255 value / 255).
// An index's switches go right after the #version line.
//
// An index packs:
//   bit 0     TEXTURED: the graph's texel multiplies the vertex colour
//   bits 1-2  TYPE: 0 c = t x v; 1 multiply-then-alpha (rgb = mix(1, c, a));
//             2 inverted source ((1 - t) x v, untextured 1 - v)
//   bit 3     IGNORE_TEXTURE_ALPHA: a graph drawn without trans
//   bit 4     ALPHA_TEST: dots that fail the draw's alpha test are
//             discarded (the prelude's ALPHA_FUNC and ALPHA_REF: function
//             0, the default, drops a graph's dots of no alpha; 1 to 8
//             compare the dot's alpha with the reference)
//   bits 5-6  BLEND_GRAPH: 0 none, 1 cross-fade by the blend graph's grey,
//             2 rule wipe (a = c.a x the software renderer's threshold
//             table, in its whole-number steps)
//   bit 7     PREMULTIPLIED_SOURCE: the texel's colour is premultiplied by
//             its alpha (a draw target with an alpha channel drawn with
//             trans) and is divided back before it is weighed
#pragma once
#include <string>

namespace DaDor {

constexpr int kGpuFragmentShaderCount = 256;
constexpr int kGpuFsTextured = 1;
constexpr int kGpuFsTypeShift = 1;
constexpr int kGpuFsIgnoreTextureAlpha = 8;
constexpr int kGpuFsAlphaTest = 16;
constexpr int kGpuFsBlendGraphShift = 5;
constexpr int kGpuFsPremultipliedSource = 128;

// True for an index the shader choice can give: an untextured shader has
// no texture switches but the alpha test, type 3 and blend graph 3 name
// nothing, and only a graph drawn with trans (its alpha not ignored) is
// premultiplied.
constexpr bool GpuFragmentIndexUsed(int index) {
  if (index < 0 || index >= kGpuFragmentShaderCount) return false;
  const int type = (index >> kGpuFsTypeShift) & 3, blendGraph = (index >> kGpuFsBlendGraphShift) & 3;
  if (type == 3 || blendGraph == 3) return false;
  if (!(index & kGpuFsTextured) && (index & kGpuFsIgnoreTextureAlpha || blendGraph)) return false;
  if (index & kGpuFsPremultipliedSource && (!(index & kGpuFsTextured) || index & kGpuFsIgnoreTextureAlpha))
    return false;
  return true;
}

// The #define lines of an index's switches.
inline std::string GpuFragmentSwitches(int index) {
  auto line = [](const char* name, int value) {
    return std::string("#define ") + name + " " + std::to_string(value) + "\n";
  };
  return line("TEXTURED", index & kGpuFsTextured ? 1 : 0) + line("TYPE", (index >> kGpuFsTypeShift) & 3) +
         line("IGNORE_TEXTURE_ALPHA", index & kGpuFsIgnoreTextureAlpha ? 1 : 0) +
         line("ALPHA_TEST", index & kGpuFsAlphaTest ? 1 : 0) +
         line("BLEND_GRAPH", (index >> kGpuFsBlendGraphShift) & 3) +
         line("PREMULTIPLIED_SOURCE", index & kGpuFsPremultipliedSource ? 1 : 0);
}

// The source of an index: `family` (a prelude, then the body) with the
// index's switches after its first line.
inline std::string GpuFragmentSource(const std::string& family, int index) {
  const size_t eol = family.find('\n');
  const size_t split = eol == std::string::npos ? family.size() : eol + 1;
  std::string out = family.substr(0, split);
  if (eol == std::string::npos) out += '\n';
  return out + GpuFragmentSwitches(index) + family.substr(split);
}

}  // namespace DaDor
