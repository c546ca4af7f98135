// The GL 3.3 back end's filter and blend shaders: GLSL 330 fragment shaders
// that compute, dot for dot, what the software loops of lib/soft/fx.h
// compute (integer arithmetic on the texels' bytes, read with texelFetch),
// kept in an in-memory archive under the file names of the filter-shader
// name table and found by name.
//
// The sources are one family specialised by #defines per file; the RGBA-mix
// forms (the 512-entry table of source-channel selections and the named
// "RGBAMix_S?S?S?B?" forms) are generated from their channel letters.
//
// Every filter shader reads the uniform block "PsFilter" (fragment binding 3
// of the state cache, std140) laid out as Gl3FxConstants, the pass source on
// unit 0 ("uTexture") and a second texture on unit 1 ("uBlendTexture").
#pragma once
#include <cstdint>
#include <string>

namespace DaDor {

// The name table: 82 entries, an empty name where the back end has none.
constexpr int kGl3FxNameCount = 82;
const char* Gl3Fx_ShaderName(int entry);
// Entries of the table by role.
enum Gl3FxEntry : int {
  kFxEntryMono = 0,
  kFxEntryGauss8 = 1,      // 16 and 32 follow
  kFxEntryDownScale2 = 4,  // 4 and 8 follow
  kFxEntryBrightClip = 7,  // + PMA + 2 x fill + 4 x greater
  kFxEntryBrightScale = 15,
  kFxEntryHsb = 17,  // + PMA + 2 x (hue lock)
  kFxEntryInvert = 23,
  kFxEntryLevel = 25,
  kFxEntryTwoColor = 27,
  kFxEntryGradientMap = 29,  // + PMA + 2 x reverse
  kFxEntryToPremul = 33,
  kFxEntryFromPremul = 34,
  kFxEntryYuv = 35,  // + (UV graph) + 2 x (alpha half)
  kFxEntryBicubic = 39,
  kFxEntryLanczos3 = 40,
  kFxEntryBlend = 42,  // + blend kind
  kFxEntryRgbaMixBase = 76,
  kFxEntryChannelLetters = 78,
};

// The std140 layout of the "PsFilter" block (240 bytes).
struct Gl3FxConstants {
  int32_t out[4];     // output rectangle x1, y1, x2, y2 in output texels
  int32_t src[4];     // source origin x, y; last texel x, y the reads are clamped to
  int32_t srcMin[4];  // first texel x, y the reads are clamped to; second texture's origin x, y
  int32_t target[4];  // output texture width, height; two values of the kind
  int32_t misc[4];    // values of the kind
  int32_t i[4][4];    // values of the kind
  float f[4][4];      // values of the kind
};
static_assert(sizeof(Gl3FxConstants) == 208);

// The vertex shader of every pass: the output rectangle as a strip of four
// vertices made from the vertex index.
const char* Gl3Fx_VertexSource();

// The filter-shader archive: built on first use from the family, then kept;
// Gl3Fx_ReleaseArchive frees it.
int Gl3Fx_ExpandArchive();
bool Gl3Fx_ArchiveExpanded();
void Gl3Fx_ReleaseArchive();
// The bytes of the file of that name in the archive; false when the archive
// is not expanded or holds no such file.
bool Gl3Fx_ReadShaderFile(const char* name, std::string* out);

// The RGBA-mix table entry r x 128 + g x 32 + b x 8 + a x 2 + PMA (every
// selector 0..3), generated; and the name of a named form ("RGBAMix_S%sS%s
// S%sB%s%s.pso").
std::string Gl3Fx_RgbaMixTableSource(int index);
std::string Gl3Fx_RgbaMixName(const char* r, const char* g, const char* b, const char* a, int premul);

}  // namespace DaDor
