/*
 * Turns the 3D draw state into one vertex and one fragment shader number, and turns such a number
 * back into the #define lines that specialise its source. Selection packs the switches into an
 * index with fixed factors and the switch functions divide by the same factors, so a factor
 * changed on one side must change on the other and in the header's table sizes. Light sequences
 * are numbered through the model shaders' tables and read back through an inverse built from those
 * tables.
 */
#include "lib/graphics/backends/gpu_standard3d.h"

#include <algorithm>
#include <array>

#include "lib/graphics/backends/gpu_model_combination.h"

namespace DaDor {

namespace {

// The sequences each dense number stands for (the inverse of the tables).
struct LightNumbers {
  std::array<std::array<int, 6>, kGpuModelSixNumbers> six{};
  std::array<std::array<int, 3>, kGpuModelNearNumbers> near{};
  std::array<std::array<int, 3>, kGpuModelKindNumbers> kinds{};

  // Walks each base-4 or base-3 number, splits it into digits with slot 0 highest, and keeps those
  // whose digits never rise, which is the same as being sorted when read backwards. For example 57
  // splits into 3, 2, 1 and fills near[t2[57]], while 27 is 1, 2, 3 and is passed over.
  LightNumbers() {
    const uint16_t* t1 = GpuModelTables_T1();
    const uint16_t* t2 = GpuModelTables_T2();
    const uint16_t* t3 = GpuModelTables_T3();
    for (int n = 0; n < 4096; ++n) {
      std::array<int, 6> s{};
      for (int i = 0; i < 6; ++i) s[static_cast<size_t>(i)] = (n >> (2 * (5 - i))) & 3;
      if (std::is_sorted(s.rbegin(), s.rend())) six[t1[n]] = s;
    }
    for (int n = 0; n < 64; ++n) {
      const std::array<int, 3> s{(n >> 4) & 3, (n >> 2) & 3, n & 3};
      if (std::is_sorted(s.rbegin(), s.rend())) near[t2[n]] = s;
    }
    for (int n = 0; n < 27; ++n) {
      const std::array<int, 3> s{n / 9, (n / 3) % 3, n % 3};
      if (std::is_sorted(s.rbegin(), s.rend())) kinds[t3[n]] = s;
    }
  }
};

// The inverse is built on the first call and shared afterwards; C++ runs the initialisation once
// even when several threads arrive together.
const LightNumbers& Numbers() {
  static const LightNumbers numbers;
  return numbers;
}

// Equal neighbours pass. The range test matters as much as the order, because a type above top
// would spill into the next digit of the table index.
bool NonIncreasing(const int* types, int count, int top) {
  for (int i = 0; i < count; ++i) {
    if (types[i] < 0 || types[i] > top) return false;
    if (i > 0 && types[i] > types[i - 1]) return false;
  }
  return true;
}

// The mapping never reverses an order, so types that do not increase give kinds that do not
// increase either: 3, 2, 1 becomes 2, 1, 1.
int KindOf(int type) { return type == 3 ? 2 : type ? 1 : 0; }

std::string Line(const char* name, int value) {
  return std::string("#define ") + name + " " + std::to_string(value) + "\n";
}
std::string SlotLine(const char* prefix, int slot, const char* suffix, int value) {
  return "#define " + std::string(prefix) + std::to_string(slot) + suffix + " " + std::to_string(value) + "\n";
}

// The switches shared by both stages.
std::string Common(GpuStandard3DFamily family, int fog, int shadow, int lights, const int types[6]) {
  std::string s = Line("FAMILY", static_cast<int>(family)) + Line("FOG", fog) + Line("SHADOW_MAPS", shadow) +
                  Line("LIGHTS", lights);
  // Slots from `lights` on are written as 0, so all six LIGHT<i>_TYPE names are defined in every
  // family.
  for (int i = 0; i < kGpuStandard3DLights; ++i) s += SlotLine("LIGHT", i, "_TYPE", i < lights ? types[i] : 0);
  return s;
}

// The tail every family but the shadow-map draw ends its fragment index with.
std::string Tail(int tail) {
  // Undoes the packing made in GpuStandard3D_Select: 29 gives type 3, ignoreColor 1,
  // ignoreTextureAlpha 0 and variant 1.
  return Line("TYPE", tail / 8) + Line("IGNORE_COLOR", (tail >> 2) & 1) +
         Line("IGNORE_TEXTURE_ALPHA", (tail >> 1) & 1) + Line("ALPHA_TEST_VARIANT", tail & 1);
}

}  // namespace

// Answers stay within 0..6, so a tail is at most 6 x 8 + 7 = 55 and fits the 56 steps that the
// fragment indexes reserve for it.
int GpuStandard3D_ShaderType(int mode) {
  switch (mode) {
    case 10: return 2;
    case 11: return 1;
    case 12:
    case 13: return 3;
    case 17:
    case 18:
    case 19: return 4;
    case 20: return 5;
    case 21:
    case 22: return 6;
    default: return 0;
  }
}

int GpuStandard3D_DefaultAlphaTest(int mode) {
  return mode == 4 || mode == 8 || mode == 9 || mode == 14 || mode == 15 ? 0 : 1;
}

int GpuStandard3D_NeedsAlphaTestVariant(int on, int function) { return on && function != 5 ? 1 : 0; }

int GpuStandard3D_Lights6(const int types[6]) {
  if (!NonIncreasing(types, 6, 3)) return -1;
  int n = 0;
  // Slot 0 ends up as the highest digit: 3, 2, 1, 0, 0, 0 gives 3072 + 512 + 64 = 3648.
  for (int i = 0; i < 6; ++i) n = n * 4 + types[i];
  return GpuModelTables_T1()[n];
}

int GpuStandard3D_Lights3(const int types[3]) {
  if (!NonIncreasing(types, 3, 3)) return -1;
  return GpuModelTables_T2()[types[0] * 16 + types[1] * 4 + types[2]];
}

int GpuStandard3D_LightKinds3(const int types[3]) {
  if (!NonIncreasing(types, 3, 3)) return -1;
  // Types 3, 2, 1 have kinds 2, 1, 1 and so read entry 18 + 3 + 1 = 22.
  return GpuModelTables_T3()[KindOf(types[0]) * 9 + KindOf(types[1]) * 3 + KindOf(types[2])];
}

// Settles the values shared by the families, then returns at the first family that fits:
// shadow-map draw, unlit, per-texel, per-vertex. The lights are counted after the first two
// returns, so enabledLights stays 0 for those.
GpuStandard3DChoice GpuStandard3D_Select(const GpuStandard3DInputs& in) {
  GpuStandard3DChoice out{};
  const int c = in.alphaTestFlag ? 1 : 0, f = in.useAlphaChannel ? 1 : 0;
  int d = in.blendMode;
  // The replacements 1, 14 and 16 have shader type 0, just as 0 and 3 do, so the change shows in
  // effectiveMode alone.
  if (d == 0) {
    if (f && in.textured)
      d = 1;
    else if (in.targetAlpha)
      d = 14;
  } else if (d == 3) {
    d = 16;
  }
  out.effectiveMode = d;
  out.shaderType = GpuStandard3D_ShaderType(d);
  // No blend texture takes part in a 3D draw.
  out.ignoreTextureAlpha = f || c || in.depthTest ? 0 : 1;
  out.alphaTestVariant = GpuStandard3D_NeedsAlphaTestVariant(in.alphaTestMode != -1, in.alphaTestMode);
  out.shadowMaps = in.shadowMaps > 0 ? 1 : 0;
  // The clamp keeps fog inside the four steps it has in a vertex index; in the per-texel table a 5
  // would be read back as shadow maps on with fog 1.
  out.fogMode = in.fogOn ? std::clamp(static_cast<int>(in.fogMode), 0, 3) : 0;
  const int tail = out.shaderType * 8 + (in.ignoreColor ? 4 : 0) + out.ignoreTextureAlpha * 2 + out.alphaTestVariant;

  if (in.shadowMapDraw) {
    out.family = GpuStandard3DFamily::ShadowMapDraw;
    out.vertex = 0;
    out.fragment = out.ignoreTextureAlpha * 2 + out.alphaTestVariant;
    return out;
  }
  if (!in.lighting) {
    out.family = GpuStandard3DFamily::Unlit;
    out.vertex = out.fogMode;
    out.fragment = tail;
    return out;
  }
  int types[kGpuStandard3DLights];
  for (int i = 0; i < kGpuStandard3DLights; ++i) {
    types[i] = in.lightTypes[i];
    if (types[i]) ++out.enabledLights;
  }
  const int six = GpuStandard3D_Lights6(types);
  if (out.enabledLights > 3 && six >= 0) {
    const int vertex = out.shadowMaps * 4 + out.fogMode;
    // 4704 is 84 light numbers x 56 tails. With shadow maps, light number 2 and tail 9 the index
    // is 4704 + 112 + 9 = 4825.
    const int fragment = out.shadowMaps * 4704 + six * 56 + tail;
    // A combination reported as missing falls through to the per-vertex family, whose choice looks
    // at the first three slots alone.
    if (!in.perTexelExists || in.perTexelExists(vertex, fragment)) {
      out.family = GpuStandard3DFamily::PerTexel;
      out.vertex = vertex;
      out.fragment = fragment;
      return out;
    }
  }
  out.family = GpuStandard3DFamily::PerVertex;
  const int near = GpuStandard3D_Lights3(types), kinds = GpuStandard3D_LightKinds3(types);
  // Slots out of descending order name no shader.
  if (near < 0 || kinds < 0) {
    out.vertex = out.fragment = -1;
    return out;
  }
  // 80 is 4 fog modes x 20 light numbers: shadow maps with fog 2 and light number 5 give 80 + 40 +
  // 5 = 125.
  out.vertex = out.shadowMaps * 80 + out.fogMode * 20 + near;
  out.fragment = out.shadowMaps * 560 + kinds * 56 + tail;
  return out;
}

std::string GpuStandard3D_VertexSwitches(GpuStandard3DFamily family, int index) {
  const int f = static_cast<int>(family);
  if (f < 0 || f >= kGpuStandard3DFamilies || index < 0 || index >= kGpuStandard3DVertexCount[f]) return {};
  const int none[6] = {};
  switch (family) {
    case GpuStandard3DFamily::ShadowMapDraw: return Common(family, 0, 0, 0, none);
    case GpuStandard3DFamily::Unlit: return Common(family, index, 0, 0, none);
    case GpuStandard3DFamily::PerTexel: return Common(family, index % 4, index / 4, 0, none);
    case GpuStandard3DFamily::PerVertex: {
      // Index 125 comes apart as 125 % 20 = 5, 6 % 4 = 2 for fog and 125 / 80 = 1 for shadow maps.
      const std::array<int, 3>& t = Numbers().near[static_cast<size_t>(index % 20)];
      const int types[6] = {t[0], t[1], t[2], 0, 0, 0};
      return Common(family, (index / 20) % 4, index / 80, 3, types);
    }
  }
  return {};
}

std::string GpuStandard3D_FragmentSwitches(GpuStandard3DFamily family, int index) {
  const int f = static_cast<int>(family);
  if (f < 0 || f >= kGpuStandard3DFamilies || index < 0 || index >= kGpuStandard3DFragmentCount[f]) return {};
  const int none[6] = {};
  switch (family) {
    case GpuStandard3DFamily::ShadowMapDraw: return Common(family, 0, 0, 0, none) + Tail(index & 3);
    case GpuStandard3DFamily::Unlit: return Common(family, 0, 0, 0, none) + Tail(index);
    case GpuStandard3DFamily::PerTexel: {
      // Index 4825 leaves 121 here, which is light number 2 and tail 9.
      const int rest = index % 4704;
      const std::array<int, 6>& t = Numbers().six[static_cast<size_t>(rest / 56)];
      return Common(family, 0, index / 4704, 6, t.data()) + Tail(rest % 56);
    }
    case GpuStandard3DFamily::PerVertex: {
      const int rest = index % 560;
      const std::array<int, 3>& k = Numbers().kinds[static_cast<size_t>(rest / 56)];
      // The fragment stage gets its lights as kinds, so LIGHTS and the LIGHT<i>_TYPE lines are 0
      // and the three LIGHT<i>_KIND lines follow.
      std::string s = Common(family, 0, index / 560, 0, none) + Tail(rest % 56);
      for (int i = 0; i < 3; ++i) s += SlotLine("LIGHT", i, "_KIND", k[static_cast<size_t>(i)]);
      return s;
    }
  }
  return {};
}

std::string GpuStandard3D_Source(const std::string& family, const std::string& switches) {
  const size_t eol = family.find('\n');
  const size_t split = eol == std::string::npos ? family.size() : eol + 1;
  std::string out = family.substr(0, split);
  // Without a line end in the source, the first #define would run on from the #version line.
  if (eol == std::string::npos) out += '\n';
  return out + switches + family.substr(split);
}

}  // namespace DaDor
