// The standard 3D shaders of the GPU back ends (no GL): the shaders that draw
// the lit 3D vertex (GpuLitVertex) under the library's fixed-function 3D
// state, how they are numbered, and the choice of one vertex and one
// fragment shader from the draw state (GpuStandard3D_Select).
//
// Four families, each a vertex and a fragment table:
//   shadow-map draw  vertex 2 (only the first is used);
//                    fragment ignoreTextureAlpha x 2 + alphaTestVariant (4)
//   unlit            vertex fogMode (4);
//                    fragment type x 8 + ignoreColor x 4 + ignoreTextureAlpha x 2 + alphaTestVariant (56)
//   per-texel lit    vertex shadowMaps x 4 + fogMode (8);
//                    fragment shadowMaps x 4704 + lights6 x 56 + type x 8 + ... (9408)
//   per-vertex lit   vertex shadowMaps x 80 + fogMode x 20 + lights3 (160);
//                    fragment shadowMaps x 560 + lightKinds3 x 56 + type x 8 + ... (1120)
// shadowMaps is 1 while the draw state has a shadow map, fogMode the fog
// mode while fog is on (else 0), type the shader type of the effective
// blend mode (GpuStandard3D_ShaderType).
//
// Lights fill the device slots in descending type order (directional 3,
// spot 2, point 1; 0 off), so the types of the slots form a non-increasing
// sequence. lights6, lights3 and lightKinds3 number such sequences densely:
// the six slots' types (84 numbers), the first three's (20) and the first
// three's kinds (0 off, 1 point or spot, 2 directional: 10). They are the
// model shaders' tables (gpu_model_combination.h: T1, T2 and T3), read by
// the base-4 (kinds: base-3) number of the sequence, slot 0 its highest
// digit.
#pragma once
#include <cstdint>
#include <string>

namespace DaDor {

// The lit 3D vertex (48 bytes): position, normal, diffuse and specular
// colour (bytes B, G, R, A), two texture coordinate sets.
struct GpuLitVertex {
  float x, y, z;
  float nx, ny, nz;
  uint8_t b, g, r, a;
  uint8_t sb, sg, sr, sa;
  float u, v;
  float su, sv;
};
static_assert(sizeof(GpuLitVertex) == 48);

enum class GpuStandard3DFamily : int { ShadowMapDraw = 0, Unlit = 1, PerTexel = 2, PerVertex = 3 };
constexpr int kGpuStandard3DFamilies = 4;

// Table sizes of each family, vertex and fragment.
constexpr int kGpuStandard3DVertexCount[kGpuStandard3DFamilies] = {2, 4, 8, 160};
constexpr int kGpuStandard3DFragmentCount[kGpuStandard3DFamilies] = {4, 56, 9408, 1120};
constexpr int kGpuStandard3DLights = 6;

struct GpuStandard3DInputs {
  int32_t blendMode = 0;        // DrawBlend number
  int32_t alphaTestFlag = 0;    // c: the drawn texture set's alpha-test flag, drawn with trans
  int32_t useAlphaChannel = 0;  // f: its alpha channel, drawn with trans
  int32_t textured = 0;         // a draw texture is bound
  int32_t targetAlpha = 0;      // the draw target is a graph with an alpha channel
  int32_t depthTest = 0;        // the depth test is on
  int32_t shadowMapDraw = 0;    // the draw state draws into a shadow map
  int32_t lighting = 0;         // lighting on
  // The types of the six light slots while they are switched on (0 off).
  int32_t lightTypes[kGpuStandard3DLights] = {};
  int32_t fogOn = 0;
  int32_t fogMode = 0;         // 0 none, 1 exp, 2 exp2, 3 linear
  int32_t shadowMaps = 0;      // shadow maps in the draw state
  int32_t alphaTestMode = -1;  // the draw state's alpha test override (-1 none, else 1..8)
  int32_t ignoreColor = 0;
  // Whether the per-texel shaders of a combination exist (null: all do).
  bool (*perTexelExists)(int vertexIndex, int fragmentIndex) = nullptr;
};

struct GpuStandard3DChoice {
  GpuStandard3DFamily family;
  int32_t vertex;         // index in the family's vertex table
  int32_t fragment;       // index in the family's fragment table
  int32_t effectiveMode;  // the blend mode drawn with
  int32_t shaderType;
  int32_t ignoreTextureAlpha;
  int32_t alphaTestVariant;
  int32_t fogMode, shadowMaps;
  int32_t enabledLights;
};

// The shader type of a blend mode (0..6) and its default-alpha-test flag.
int GpuStandard3D_ShaderType(int blendMode);
int GpuStandard3D_DefaultAlphaTest(int blendMode);
// 1 when a test of that function needs the general alpha-test variant: the
// test is on and its function is not 5 (greater).
int GpuStandard3D_NeedsAlphaTestVariant(int on, int function);

// The dense numbers of a slot sequence (-1 for one that is not
// non-increasing or holds a type out of 0..3).
int GpuStandard3D_Lights6(const int types[6]);
int GpuStandard3D_Lights3(const int types[3]);
int GpuStandard3D_LightKinds3(const int types[3]);

GpuStandard3DChoice GpuStandard3D_Select(const GpuStandard3DInputs& in);

// The #define lines a shader of a family's index is specialised with
// (empty for an index out of range): FAMILY, FOG, SHADOW_MAPS, the light
// switches LIGHTS (slots lit in the shader), LIGHT<i>_TYPE (0..3) of each
// slot (per-vertex fragments: LIGHT<i>_KIND), and for fragments TYPE,
// IGNORE_COLOR, IGNORE_TEXTURE_ALPHA and ALPHA_TEST_VARIANT.
std::string GpuStandard3D_VertexSwitches(GpuStandard3DFamily family, int index);
std::string GpuStandard3D_FragmentSwitches(GpuStandard3DFamily family, int index);

// `family` (a source whose first line is its #version line) with the
// switches after that line.
std::string GpuStandard3D_Source(const std::string& family, const std::string& switches);

}  // namespace DaDor
