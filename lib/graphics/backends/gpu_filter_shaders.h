// The filter and blend shaders of the GPU back ends, one family written
// once: every file is a version line, the #defines that choose its kind and
// variant, the dialect's prelude (GLSL 330 for the primary back end, GLSL
// 1.20 for the fallback; shaders/filters/uniforms*.glsl, prelude*.glsl) and
// the common
// helpers and bodies (shaders/filters/common.glsl, bodies.glsl). Each body
// computes, dot for dot, what the software loop of its kind in
// lib/soft/fx.h computes, in the same integer arithmetic.
//
// The build packs every file of both dialects into the filter-shader store
// (gpu_filter_store.h) under the names of the name table below, so that a
// back end finds a shader by its file name. The RGBA-mix forms (the
// 512-entry table of source-channel selections and the named
// "RGBAMix_S?S?S?B?" forms) are generated from their channel letters.
//
// Nothing here calls GL or the library: the store's packer builds on it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace DaDor {

enum class GpuFxDialect : int { Glsl330 = 0, Glsl120 = 1 };

// The name table: 82 entries, an empty name where the back ends have none.
constexpr int kGpuFxNameCount = 82;
const char* GpuFx_ShaderName(int entry);
// The name of an entry in a dialect: GLSL 1.20 names HSB's entries 17 to
// 22 for its two passes ("Hsb_RGB_TO_HSB.pso", "Hsb_RGB_TO_HSB_PMA.pso",
// "Hsb_HSB_TO_RGB.pso", "Hsb_HSB_TO_RGB_PMA.pso") and the hue lock
// ("Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso"); the rest as the table.
const char* GpuFx_ShaderName(int entry, GpuFxDialect dialect);
// The one-pass HSB file of the GLSL 1.20 store, for a device without float
// draw targets ("Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso").
const char* GpuFx_HsbOnePassName(int premul);
// Entries of the table by role.
enum GpuFxEntry : int {
  kFxEntryMono = 0,
  kFxEntryGauss8 = 1,      // 16 and 32 follow
  kFxEntryDownScale2 = 4,  // 4 and 8 follow
  kFxEntryBrightClip = 7,  // + PMA + 2 x fill + 4 x greater
  kFxEntryBrightScale = 15,
  kFxEntryHsb = 17,  // + PMA + 2 x (hue lock); GLSL 1.20: + PMA + 2 x step (0, 1 the passes, 2 the hue lock)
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

// The constants of every pass: GLSL 330 reads them as the std140 block
// "PsFilter", GLSL 1.20 as uniforms of the same names.
struct GpuFxConstants {
  int32_t out[4];     // output rectangle x1, y1, x2, y2 in output texels
  int32_t src[4];     // source origin x, y; last texel x, y the reads are clamped to
  int32_t srcMin[4];  // first texel x, y the reads are clamped to; second texture's origin x, y
  int32_t target[4];  // output texture width, height; two values of the kind
  int32_t misc[4];    // values of the kind
  int32_t i[4][4];    // values of the kind
  float f[4][4];      // values of the kind
};
static_assert(sizeof(GpuFxConstants) == 208);

// The parts a file is made of, in one dialect.
struct GpuFxParts {
  std::string uniforms;  // shaders/filters/uniforms330.glsl or uniforms120.glsl
  std::string prelude;   // shaders/filters/prelude330.glsl or prelude120.glsl
  std::string common;    // shaders/filters/common.glsl
  std::string bodies;    // shaders/filters/bodies.glsl
  std::string vertex;    // shaders/filters/vertex330.glsl or vertex120.glsl
};
const char* GpuFx_VersionLine(GpuFxDialect dialect);
// The family without its version line and defines: what follows them in
// every fragment file.
std::string GpuFx_Family(const GpuFxParts& parts);
// The store's files of a dialect: name and contents. The named entries of
// the table, the named RGBA-mix forms, "Vertex.glsl" (the passes' vertex
// shader) and "Family.glsl" (GpuFx_Family, from which the RGBA-mix table's
// sources are made).
std::vector<std::pair<std::string, std::string>> GpuFx_StoreFiles(GpuFxDialect dialect, const GpuFxParts& parts);
constexpr const char* kGpuFxVertexFile = "Vertex.glsl";
constexpr const char* kGpuFxFamilyFile = "Family.glsl";

// The RGBA-mix table entry r x 128 + g x 32 + b x 8 + a x 2 + PMA (every
// selector 0..3) made from the family; and the name of a named form
// ("RGBAMix_S%sS%sS%sB%s%s.pso").
std::string GpuFx_RgbaMixTableSource(GpuFxDialect dialect, const std::string& family, int index);
std::string GpuFx_RgbaMixName(const char* r, const char* g, const char* b, const char* a, int premul);

}  // namespace DaDor
