// The model shaders' combination indices (no GL): what a device that picks
// its model programs by lights, fog and shadow maps hands the model path at
// each draw, how they are numbered, and how the model path reads them back.
//
// Lights are counted by kind only: the types of lights 0 to 2 (the near
// lights) and of all six, each as a set in which order does not count
// (sorted, largest type first, before they are numbered). Three index
// tables number the sets; each holds its numbers in the order of nested
// loops over non-increasing types, every entry holding as many consecutive
// numbers as its innermost type plus one:
//   T1  six light types (0 off, 1 point, 2 spot, 3 directional): 84 numbers
//   T2  the three near types: 20 numbers
//   T3  the three near kinds (0 off, 1 point or spot, 2 directional): 10
// The four indices:
//   vertex    (T2 number + 20 x (fog + 24 x s)) x 2
//   special   (T3 number + 9600 x s) x 2
//   fragment  fog + 24 x shadow
//   depth     2 x T1 number + 80640 x shadow
// with fog the fog mode while fog is on (0 otherwise), shadow 1 while a
// shadow-map slot holds a map, and s = shadow, + 4 with the further shadow
// switch.
//
// Each number has its light-set code (GpuModelLights_Code): the defines a
// model program is specialised with. The vertex index's set (the normal
// pair) lights slots 0 to 2 with the near types; the special and depth
// indices' set (the alternative pair, while any of lights 3 to 5 is on)
// lights all six slots, the near ones by the near kinds, the others by the
// types among all six. The code numbers: 0..19 the near types (T2),
// 20..29 the near kinds (T3), 30..113 the six types (T1).
#pragma once
#include <cstdint>
#include <string>

namespace DaDor {

constexpr int kGpuModelLights = 6;
constexpr int kGpuModelNearNumbers = 20, kGpuModelKindNumbers = 10, kGpuModelSixNumbers = 84;
constexpr int kGpuModelCodeKinds = kGpuModelNearNumbers;                       // first code of T3
constexpr int kGpuModelCodeSix = kGpuModelNearNumbers + kGpuModelKindNumbers;  // first code of T1
constexpr int kGpuModelCodeCount = kGpuModelCodeSix + kGpuModelSixNumbers;     // 114
// Radixes of the four indices: every index the device gives lies below.
constexpr int kGpuModelVertexRadix = 2 * 20 * 24 * 6;
constexpr int kGpuModelSpecialRadix = 2 * 9600 * 6;
constexpr int kGpuModelFragmentRadix = 48;
constexpr int kGpuModelDepthRadix = 2 * 80640;

// The index tables: T1[i][j][k][l][m] (i >= j >= k >= l >= m) holds m + 1
// consecutive numbers of one counter, T2[i][j] (i >= j) j + 1 of a second,
// T3[j][k] (j >= k) k + 1 of a third; every other entry is 0. As flat runs
// of 4,096, 64 and 27 numbers.
const uint16_t* GpuModelTables_T1();
const uint16_t* GpuModelTables_T2();
const uint16_t* GpuModelTables_T3();

struct GpuModelIndices {
  int vertex, special, fragment, depth;
  int extraLights;  // 1 while any of lights 3 to 5 is on
};
// `types`: the six lights' types while lighting is on (0 for a light that
// is off); `fog`: the fog mode while fog is on, else 0.
GpuModelIndices GpuModel_Indices(const int types[kGpuModelLights], int fog, int shadow, int furtherShadow);

// What an index holds: its code number (-1 when the index is none or out
// of its range) and, for the vertex and fragment indices, the fog mode and
// the shadow digit.
int GpuModel_VertexCode(int vertex);
int GpuModel_SpecialCode(int special);
int GpuModel_DepthCode(int depth);
int GpuModel_VertexFog(int vertex);
int GpuModel_FragmentFog(int fragment);

// The light-set code of a code number (empty for a number out of range):
// LIGHT_SLOTS (3 or 6), and for the near slots (0 to 2) and the far ones
// (3 to 5) which types are lit (NEAR_POINT, NEAR_SPOT, NEAR_DIRECTIONAL,
// FAR_POINT, ...). The alternative pair's code is that of its special
// number followed by that of its depth number.
std::string GpuModelLights_Code(int number);

}  // namespace DaDor
