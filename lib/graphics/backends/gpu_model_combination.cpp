/*
 * Turns a draw's light types, fog mode and shadow switches into four combination indices, and
 * turns those indices back into the shader defines for their light set. One set of tables, built
 * on first use, serves both directions: the flat arrays map a sorted set to its number, and the
 * arrays beside them map the number back to the set. GpuModel_Indices packs the numbers, the
 * decoders unpack them to code numbers, and GpuModelLights_Code writes the text. The packing and
 * unpacking arithmetic must therefore change together.
 */
#include "lib/graphics/backends/gpu_model_combination.h"

#include <algorithm>
#include <array>
#include <functional>

namespace DaDor {

namespace {

struct ModelTables {
  // Sized for every digit combination: 4^6, 4^3 and 3^3. Entries for unsorted digits stay 0, which
  // is also the number of the all-off set, so lookups must sort first.
  uint16_t t1[4096] = {};
  uint16_t t2[64] = {};
  uint16_t t3[27] = {};
  // The types (kinds) each number stands for, largest first.
  std::array<std::array<int, 6>, kGpuModelSixNumbers> six{};
  std::array<std::array<int, 3>, kGpuModelNearNumbers> near{};
  std::array<std::array<int, 3>, kGpuModelKindNumbers> kinds{};

  ModelTables() {
    int n = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j <= i; ++j)
        for (int k = 0; k <= j; ++k)
          for (int l = 0; l <= k; ++l)
            for (int m = 0; m <= l; ++m)
              for (int x = 0; x <= m; ++x, ++n) {
                // The smallest type is the lowest base-4 digit; the lookup in GpuModel_Indices
                // builds its flat index with the same weights.
                t1[x + 4 * m + 16 * l + 64 * k + 256 * j + 1024 * i] = static_cast<uint16_t>(n);
                six[static_cast<size_t>(n)] = {i, j, k, l, m, x};
              }
    n = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j <= i; ++j)
        for (int x = 0; x <= j; ++x, ++n) {
          t2[x + 4 * j + 16 * i] = static_cast<uint16_t>(n);
          near[static_cast<size_t>(n)] = {i, j, x};
        }
    n = 0;
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k <= j; ++k)
        for (int x = 0; x <= k; ++x, ++n) {
          t3[x + 3 * k + 9 * j] = static_cast<uint16_t>(n);
          kinds[static_cast<size_t>(n)] = {j, k, x};
        }
  }
};

// The tables live until the program ends, so the pointers handed out below stay valid.
const ModelTables& ModelT() {
  static const ModelTables tables;
  return tables;
}

int ModelKindOf(int type) { return type == 3 ? 2 : type ? 1 : 0; }

// Which of point (1), spot (2) and directional (3) a set of types lights.
std::string ModelLit(const char* group, bool point, bool spot, bool directional) {
  std::string s;
  s += std::string("#define ") + group + "_POINT " + (point ? "1" : "0") + "\n";
  s += std::string("#define ") + group + "_SPOT " + (spot ? "1" : "0") + "\n";
  s += std::string("#define ") + group + "_DIRECTIONAL " + (directional ? "1" : "0") + "\n";
  return s;
}

template <size_t N>
bool ModelHas(const std::array<int, N>& types, int type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

const uint16_t* GpuModelTables_T1() { return ModelT().t1; }
const uint16_t* GpuModelTables_T2() { return ModelT().t2; }
const uint16_t* GpuModelTables_T3() { return ModelT().t3; }

GpuModelIndices GpuModel_Indices(const int types[kGpuModelLights], int fog, int shadow, int furtherShadow) {
  GpuModelIndices out{};
  // Sets, not slots: the types are numbered largest first.
  std::array<int, 6> six{};
  for (int i = 0; i < kGpuModelLights; ++i) six[static_cast<size_t>(i)] = std::clamp(types[i], 0, 3);
  // Read before six is sorted, since sorting moves types between slots and loses which lights were
  // the far ones.
  out.extraLights = six[3] || six[4] || six[5] ? 1 : 0;
  std::array<int, 3> near = {six[0], six[1], six[2]};
  std::sort(near.begin(), near.end(), std::greater<>());
  std::array<int, 3> kinds = {ModelKindOf(near[0]), ModelKindOf(near[1]), ModelKindOf(near[2])};
  std::sort(kinds.begin(), kinds.end(), std::greater<>());
  std::sort(six.begin(), six.end(), std::greater<>());
  // Gives 0, 1, 4 or 5, which is why the vertex and special radixes leave room for six values.
  const int s = (shadow ? 1 : 0) + (furtherShadow ? 4 : 0);
  const int l = near[2] + 4 * near[1] + 16 * near[0];
  const int sixFlat = six[5] + 4 * six[4] + 16 * six[3] + 64 * six[2] + 256 * six[1] + 1024 * six[0];
  // Near types 3, 1, 0 give l = 52 and T2 number 11; with fog 1 and s = 1 the index is (11 + 25 x
  // 20) x 2 = 1022. Fog must stay within 0 to 23, or it carries into the s digit.
  out.vertex = (ModelT().t2[l] + (fog + 24 * s) * 20) * 2;
  out.special = (ModelT().t3[kinds[2] + 3 * kinds[1] + 9 * kinds[0]] + 9600 * s) * 2;
  out.fragment = fog + 24 * (shadow ? 1 : 0);
  out.depth = 2 * ModelT().t1[sixFlat] + 80640 * (shadow ? 1 : 0);
  return out;
}

// Undoes the packing: 1022 / 2 = 511, and 511 % 20 = 11. An odd index decodes like the even one
// below it.
int GpuModel_VertexCode(int vertex) { return vertex < 0 || vertex >= kGpuModelVertexRadix ? -1 : (vertex / 2) % 20; }
int GpuModel_SpecialCode(int special) {
  if (special < 0 || special >= kGpuModelSpecialRadix) return -1;
  const int number = (special / 2) % 9600;
  // Only the first 10 of each 9600 numbers are in use; the rest give -1.
  return number < kGpuModelKindNumbers ? kGpuModelCodeKinds + number : -1;
}
int GpuModel_DepthCode(int depth) {
  if (depth < 0 || depth >= kGpuModelDepthRadix) return -1;
  const int number = (depth % 80640) / 2;
  return number < kGpuModelSixNumbers ? kGpuModelCodeSix + number : -1;
}
int GpuModel_VertexFog(int vertex) {
  return vertex < 0 || vertex >= kGpuModelVertexRadix ? -1 : (vertex / 2 / 20) % 24;
}
int GpuModel_FragmentFog(int fragment) {
  return fragment < 0 || fragment >= kGpuModelFragmentRadix ? -1 : fragment % 24;
}

std::string GpuModelLights_Code(int number) {
  // Also catches the -1 of the decoders, so an invalid index ends as an empty string.
  if (number < 0 || number >= kGpuModelCodeCount) return {};
  if (number < kGpuModelCodeKinds) {
    const std::array<int, 3>& t = ModelT().near[static_cast<size_t>(number)];
    return "#define LIGHT_SLOTS 3\n" + ModelLit("NEAR", ModelHas(t, 1), ModelHas(t, 2), ModelHas(t, 3)) +
           ModelLit("FAR", false, false, false);
  }
  if (number < kGpuModelCodeSix) {
    // A kind stands for point and spot lights alike.
    const std::array<int, 3>& k = ModelT().kinds[static_cast<size_t>(number - kGpuModelCodeKinds)];
    // No LIGHT_SLOTS or FAR defines here: the depth number's code, which follows this one,
    // supplies them.
    return ModelLit("NEAR", ModelHas(k, 1), ModelHas(k, 1), ModelHas(k, 2));
  }
  const std::array<int, 6>& t = ModelT().six[static_cast<size_t>(number - kGpuModelCodeSix)];
  // The set no longer knows its slots, so a type lit only by a near light also sets its FAR
  // define.
  return "#define LIGHT_SLOTS 6\n" + ModelLit("FAR", ModelHas(t, 1), ModelHas(t, 2), ModelHas(t, 3));
}

}  // namespace DaDor
