/*
 * Puts shader files together as text: a version line, a block of #defines and the shared family
 * text, under names taken from a fixed table. The store list walks the table by entry number, asks
 * for each entry's defines and joins them with the family; an entry with an empty name or without
 * defines gives no file. The RGBA-mix forms get their defines from channel letters instead, either
 * by name for the store or by index from a family text handed in later. The functions work on
 * their arguments and constant tables alone, so they share no changing state and need no order of
 * calls.
 */
#include "lib/graphics/backends/gpu_filter_shaders.h"

#include <cstdio>

namespace DaDor {

namespace {

// The position is the entry number that the GpuFxEntry offsets count from, so a name must not
// move: blend kind 3 is entry 42 + 3 = 45, BasBF_Difference, and its PMA form lies 17 further on
// at 62. Empty strings keep the places of entries without a shader.
const char* const kNames[kGpuFxNameCount] = {
    "Mono.pso",
    "Gauss8.pso",
    "Gauss16.pso",
    "Gauss32.pso",
    "DownScaleX2.pso",
    "DownScaleX4.pso",
    "DownScaleX8.pso",
    "BrightClipLess.pso",
    "BrightClipLess_PMA.pso",
    "BrightClipFillLess.pso",
    "BrightClipFillLess_PMA.pso",
    "BrightClipGreater.pso",
    "BrightClipGreater_PMA.pso",
    "BrightClipFillGreater.pso",
    "BrightClipFillGreater_PMA.pso",
    "BrightnessScale.pso",
    "BrightnessScale_PMA.pso",
    "Hsb_HSB_BASE.pso",
    "Hsb_HSB_BASE_PMA.pso",
    "Hsb_HSB_HLOCK.pso",
    "Hsb_HSB_HLOCK_PMA.pso",
    "",
    "",
    "Invert.pso",
    "Invert_PMA.pso",
    "Level.pso",
    "Level_PMA.pso",
    "TwoColor.pso",
    "TwoColor_PMA.pso",
    "GradientMap.pso",
    "GradientMap_PMA.pso",
    "GradientMapRev.pso",
    "GradientMapRev_PMA.pso",
    "PremultipliedAlpha.pso",
    "InterpolatedAlpha.pso",
    "Y2uv2ToRgb.pso",
    "Y2uv1ToRgb.pso",
    "Y2uv2ToRgb_RRA.pso",
    "Y2uv1ToRgb_RRA.pso",
    "Bicubic.pso",
    "Lanczos3.pso",
    "",
    "BasBF_Normal.pso",
    "",
    "BasBF_Multiple.pso",
    "BasBF_Difference.pso",
    "BasBF_Add.pso",
    "BasBF_Screen.pso",
    "BasBF_Overlay.pso",
    "BasBF_Dodge.pso",
    "BasBF_Burn.pso",
    "BasBF_Darken.pso",
    "BasBF_Lighten.pso",
    "BasBF_SoftLight.pso",
    "BasBF_HardLight.pso",
    "BasBF_Exclusion.pso",
    "BasBF_Normal_AlphaCh.pso",
    "BasBF_Add_AlphaCh.pso",
    "BasBF_Multiple_AOnly.pso",
    "BasBF_Normal_PMA.pso",
    "",
    "BasBF_Multiple_PMA.pso",
    "BasBF_Difference_PMA.pso",
    "BasBF_Add_PMA.pso",
    "BasBF_Screen_PMA.pso",
    "BasBF_Overlay_PMA.pso",
    "BasBF_Dodge_PMA.pso",
    "BasBF_Burn_PMA.pso",
    "BasBF_Darken_PMA.pso",
    "BasBF_Lighten_PMA.pso",
    "BasBF_SoftLight_PMA.pso",
    "BasBF_HardLight_PMA.pso",
    "BasBF_Exclusion_PMA.pso",
    "BasBF_Normal_AlphaCh_PMA.pso",
    "BasBF_Add_AlphaCh_PMA.pso",
    "BasBF_Multiple_AOnly_PMA.pso",
    "RGBAMix_Base.pso",
    "RGBAMix_Base_PMA.pso",
    "R",
    "G",
    "B",
    "A",
};

// GLSL 1.20 runs HSB of a turned hue in two passes through a float work
// graph (to hue, saturation and lightness, then back to RGB), and names
// entries 17 to 22 for them; the hue lock is one pass.
constexpr const char* kHsbNames120[6] = {"Hsb_RGB_TO_HSB.pso",     "Hsb_RGB_TO_HSB_PMA.pso", "Hsb_HSB_TO_RGB.pso",
                                         "Hsb_HSB_TO_RGB_PMA.pso", "Hsb_HSB_HLOCK.pso",      "Hsb_HSB_HLOCK_PMA.pso"};
// The one-pass form on a GLSL 1.20 device without float draw targets.
constexpr const char* kHsbOnePass120[2] = {"Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso"};

// Ends with its own newline, so that results can be joined with + and each define stays on a
// separate line.
std::string Def(const char* name, int value) {
  return "#define " + std::string(name) + " " + std::to_string(value) + "\n";
}

// The defines of a name-table entry; empty for an entry without a shader.
std::string EntryDefines(int e, GpuFxDialect dialect) {
  // Must come before the general HSB case below, which would take entries 17 to 20 with another
  // meaning. Entry 19 gives PMA 0, HLOCK 0, HSB_STEP 2; entry 22 gives PMA 1, HLOCK 1, HSB_STEP 0.
  if (dialect == GpuFxDialect::Glsl120 && e >= kFxEntryHsb && e < kFxEntryHsb + 6) {
    const int step = (e - kFxEntryHsb) >> 1;  // 0 to HSB, 1 back to RGB, 2 the hue lock
    return Def("KIND_HSB", 1) + Def("PMA", (e - kFxEntryHsb) & 1) + Def("HLOCK", step == 2 ? 1 : 0) +
           Def("HSB_STEP", step == 2 ? 0 : step + 1);
  }
  if (e == kFxEntryMono) return Def("KIND_MONO", 1);
  // The shift turns the offset into the tap count: entry 2 gives 8 << 1 = 16.
  if (e >= kFxEntryGauss8 && e < kFxEntryGauss8 + 3)
    return Def("KIND_GAUSS", 1) + Def("TAPS", 8 << (e - kFxEntryGauss8));
  if (e >= kFxEntryDownScale2 && e < kFxEntryDownScale2 + 3)
    return Def("KIND_DOWNSCALE", 1) + Def("DIVISOR", 2 << (e - kFxEntryDownScale2));
  // Only PMA goes into the text. Comparison and fill reach the shader as constants, so entries 7,
  // 9, 11 and 13 differ in name but not in source.
  if (e >= kFxEntryBrightClip && e < kFxEntryBrightClip + 8)
    return Def("KIND_BRIGHTCLIP", 1) + Def("PMA", (e - kFxEntryBrightClip) & 1);
  if (e >= kFxEntryBrightScale && e < kFxEntryBrightScale + 2)
    return Def("KIND_BRIGHTSCALE", 1) + Def("PMA", e - kFxEntryBrightScale);
  // Bit 0 of the offset is PMA and bit 1 the hue lock: entry 20 has offset 3, hence both.
  if (e >= kFxEntryHsb && e < kFxEntryHsb + 4)
    return Def("KIND_HSB", 1) + Def("PMA", (e - kFxEntryHsb) & 1) + Def("HLOCK", (e - kFxEntryHsb) >> 1);
  if (e >= kFxEntryInvert && e < kFxEntryInvert + 2) return Def("KIND_INVERT", 1) + Def("PMA", e - kFxEntryInvert);
  if (e >= kFxEntryLevel && e < kFxEntryLevel + 2) return Def("KIND_LEVEL", 1) + Def("PMA", e - kFxEntryLevel);
  if (e >= kFxEntryTwoColor && e < kFxEntryTwoColor + 2)
    return Def("KIND_TWOCOLOR", 1) + Def("PMA", e - kFxEntryTwoColor);
  if (e >= kFxEntryGradientMap && e < kFxEntryGradientMap + 4)
    return Def("KIND_GRADIENT", 1) + Def("PMA", (e - kFxEntryGradientMap) & 1) +
           Def("REVERSE", (e - kFxEntryGradientMap) >> 1);
  if (e == kFxEntryToPremul) return Def("KIND_TOPREMUL", 1);
  if (e == kFxEntryFromPremul) return Def("KIND_FROMPREMUL", 1);
  // NO_UV is the inverse of the offset's low bit: entry 35 gives NO_UV 1, entry 36 gives 0, and
  // entry 38 gives ALPHA_HALF 1 with NO_UV 0.
  if (e >= kFxEntryYuv && e < kFxEntryYuv + 4)
    return Def("KIND_YUV", 1) + Def("ALPHA_HALF", (e - kFxEntryYuv) >> 1) + Def("NO_UV", (e - kFxEntryYuv + 1) & 1);
  if (e == kFxEntryBicubic) return Def("KIND_BICUBIC", 1);
  if (e == kFxEntryLanczos3) return Def("KIND_LANCZOS3", 1);
  // 17 blend kinds, then the same 17 for premultiplied alpha: entry 61 is offset 19, so BLEND_KIND
  // 2 with PMA 1.
  if (e >= kFxEntryBlend && e < kFxEntryBlend + 34) {
    const int kind = e - kFxEntryBlend;
    const int premul = kind >= 17 ? 1 : 0;
    const int k = premul ? kind - 17 : kind;
    // Kind 1 has no shader of its own; its names, entries 43 and 60, are empty too.
    if (k == 1) return {};
    return Def("KIND_BLEND", 1) + Def("BLEND_KIND", k) + Def("PMA", premul);
  }
  if (e == kFxEntryRgbaMixBase || e == kFxEntryRgbaMixBase + 1) return Def("KIND_MIXBASE", 1);
  // The channel letters at 78 to 81 end here: they have names, but without defines they stay out
  // of the store.
  return {};
}

// A channel letter as the GLSL of that channel of the first (s) or second
// (b) texture.
std::string Channel(char texture, char letter) {
  // A letter other than R, G or B counts as alpha.
  const char c = letter == 'R' ? 'r' : letter == 'G' ? 'g' : letter == 'B' ? 'b' : 'a';
  return std::string(1, texture) + "." + std::string(1, c);
}

// The values are GLSL expressions such as "s.r", not numbers, so they are written out here instead
// of through Def.
std::string MixDefines(const std::string& r, const std::string& g, const std::string& b, const std::string& a) {
  return Def("KIND_MIX", 1) + "#define MIX_R " + r + "\n#define MIX_G " + g + "\n#define MIX_B " + b +
         "\n#define MIX_A " + a + "\n";
}

// The order is that of the selector values 0 to 3.
const char kLetters[4] = {'R', 'G', 'B', 'A'};

// GLSL wants #version ahead of all other code, and the defines must precede the family text that
// they choose from.
std::string File(GpuFxDialect dialect, const std::string& defines, const std::string& family) {
  return std::string(GpuFx_VersionLine(dialect)) + defines + family;
}

}  // namespace

// An entry out of range gives an empty string, not null, so callers may look at the first
// character at once.
const char* GpuFx_ShaderName(int entry) { return entry >= 0 && entry < kGpuFxNameCount ? kNames[entry] : ""; }

const char* GpuFx_ShaderName(int entry, GpuFxDialect dialect) {
  if (dialect == GpuFxDialect::Glsl120 && entry >= kFxEntryHsb && entry < kFxEntryHsb + 6)
    return kHsbNames120[entry - kFxEntryHsb];
  return GpuFx_ShaderName(entry);
}

const char* GpuFx_HsbOnePassName(int premul) { return kHsbOnePass120[premul ? 1 : 0]; }

const char* GpuFx_VersionLine(GpuFxDialect dialect) {
  return dialect == GpuFxDialect::Glsl330 ? "#version 330 core\n" : "#version 120\n";
}

std::string GpuFx_Family(const GpuFxParts& parts) {
  // GLSL needs a declaration before its use, so the order of the parts matters. The vertex part is
  // not in the family.
  return parts.uniforms + parts.prelude + parts.common + parts.bodies;
}

// "R", "G", "B", "A" with premul set give "RGBAMix_SRSGSBBA_PMA.pso". The buffer has room for
// one-letter channels; longer strings would be cut.
std::string GpuFx_RgbaMixName(const char* r, const char* g, const char* b, const char* a, int premul) {
  char name[64];
  std::snprintf(name, sizeof name, "RGBAMix_S%sS%sS%sB%s%s.pso", r, g, b, a, premul ? "_PMA" : "");
  return name;
}

std::string GpuFx_RgbaMixTableSource(GpuFxDialect dialect, const std::string& family, int index) {
  // Undoes the packing r x 128 + g x 32 + b x 8 + a x 2 + PMA: 55 gives 0, 1, 2, 3, which is R, G,
  // B, A. The PMA bit is not read, so 54 and 55 have the same source.
  const int r = (index >> 7) & 3, g = (index >> 5) & 3, b = (index >> 3) & 3, a = (index >> 1) & 3;
  return File(dialect,
              MixDefines(Channel('s', kLetters[r]), Channel('s', kLetters[g]), Channel('s', kLetters[b]),
                         Channel('s', kLetters[a])),
              family);
}

std::vector<std::pair<std::string, std::string>> GpuFx_StoreFiles(GpuFxDialect dialect, const GpuFxParts& parts) {
  const std::string family = GpuFx_Family(parts);
  std::vector<std::pair<std::string, std::string>> files;
  for (int e = 0; e < kGpuFxNameCount; ++e) {
    const std::string defines = EntryDefines(e, dialect);
    const char* name = GpuFx_ShaderName(e, dialect);
    // Both tests count: a blank entry has no name, and a channel letter has a name but no defines.
    if (name[0] && !defines.empty()) files.emplace_back(name, File(dialect, defines, family));
  }
  // These names are free in this dialect, because entries 17 to 20 carry the two-pass names here.
  if (dialect == GpuFxDialect::Glsl120)
    for (int premul = 0; premul < 2; ++premul)
      files.emplace_back(GpuFx_HsbOnePassName(premul),
                         File(dialect, Def("KIND_HSB", 1) + Def("PMA", premul) + Def("HLOCK", 0), family));
  // The named RGBA-mix forms: the source's red, green and blue (or one
  // colour channel three times) with a channel of the second graph as alpha.
  for (int premul = 0; premul < 2; ++premul)
    for (char alpha : kLetters) {
      const std::string l(1, alpha);
      files.emplace_back(
          GpuFx_RgbaMixName("R", "G", "B", l.c_str(), premul),
          File(dialect, MixDefines(Channel('s', 'R'), Channel('s', 'G'), Channel('s', 'B'), Channel('b', alpha)),
               family));
      // One colour channel three times, for red, green and blue. With the form above that makes 4
      // files per alpha letter, 32 in all; premul changes the name alone.
      for (int c = 0; c < 3; ++c) {
        const std::string x(1, kLetters[c]);
        files.emplace_back(GpuFx_RgbaMixName(x.c_str(), x.c_str(), x.c_str(), l.c_str(), premul),
                           File(dialect,
                                MixDefines(Channel('s', kLetters[c]), Channel('s', kLetters[c]),
                                           Channel('s', kLetters[c]), Channel('b', alpha)),
                                family));
      }
    }
  files.emplace_back(kGpuFxVertexFile, std::string(GpuFx_VersionLine(dialect)) + parts.uniforms + parts.vertex);
  // Stored without a version line, as GpuFx_RgbaMixTableSource puts one in front of it.
  files.emplace_back(kGpuFxFamilyFile, family);
  return files;
}

}  // namespace DaDor
