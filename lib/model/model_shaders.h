// The model shaders both GPU back ends compile: one body, two dialects.
#pragma once
#include <string>

namespace DaDor {

struct ModelShaderVariant {
  int pass, skin, toon, fog, lighting, normalMap;
  // The second diffuse texture: 0 none, else 1 + its blend mode (0 over the
  // first by its alpha, 1 added, 2 multiplied).
  int second;
};
constexpr int kModelShaderVariantCount = 2 * 3 * 3 * 4 * 2 * 2 * 4;
int ModelShaderVariant_Index(const ModelShaderVariant& v);
// The variant of an index in [0, kModelShaderVariantCount).
ModelShaderVariant ModelShaderVariant_FromIndex(int index);

// The samplers of the texture slots 0..7 (diffuse, normal map, specular
// map, diffuse and specular gradation, sphere map, the maximum-brightness
// volume, second diffuse texture), bound to units 0..7.
constexpr int kModelSamplerCount = 8;
extern const char* const kModelSamplerNames[kModelSamplerCount];

enum class ModelShaderDialect { Glsl330, Glsl120 };

// The GLSL 1.20 programs read their constants from two register files,
// vec4 arrays of the back end's constant-array names ("uVertexF",
// "uFragmentF"), a value at a fixed register: the registers of the back
// end's shader-constant cache, whose device copy the model path uploads
// into each program. The library's own set (0) holds the transforms, fog,
// material and lights as the state cache writes them, and the model's
// matrices and premultiplied switch; the model's set (2) the rest.
namespace ModelRegister {
// Vertex registers.
constexpr int kProjection = 2;       // 4: the projection's columns (row-vector form)
constexpr int kView = 6;             // 4: the view's columns (the programs read three)
constexpr int kFog = 10;             // end / range, -1 / range, density, e
constexpr int kOutline = 42;         // set 2: the outline width, in all four components
constexpr int kVertexSwitches = 43;  // vertex diffuse, vertex specular
constexpr int kTexTransform = 88;    // set 2, 2: the texture-coordinate transform's u and v rows
constexpr int kMatrices = 94;        // 3 a matrix (its rows): the rigid world, or the bones
constexpr int kVertexCount = 256;    // the matrices fill the file
// Fragment registers.
constexpr int kMatAmbientEmissive = 1;  // the global ambient x the material's, + emissive
constexpr int kMatDiffuse = 2;
constexpr int kMatSpecular = 3;
constexpr int kMatPower = 4;  // x: the power
// Registers 5 and 6 take the vertex registers kFog and kVertexSwitches
// when the model path uploads (a fragment stage reads no vertex register).
constexpr int kFogCopy = 5;
constexpr int kVertexSwitchesCopy = 6;
constexpr int kSwitches = 7;  // set 2: specular on, light mask, sphere-map mode, second set
constexpr int kFogColor = 8;
constexpr int kFactor = 21;         // set 2: the factor colour (its alpha: the opacity)
constexpr int kPremultiplied = 22;  // x: 1 when the textures hold premultiplied colour
constexpr int kLightTypes = 23;     // set 2, 6: x the type of light i
constexpr int kAlphaTest = 29;      // set 2: reference (-1: off), compare code
constexpr int kLights = 32;         // 7 a light: position, direction, diffuse, specular,
constexpr int kLightRegisters = 7;  // ambient x the material's, (range squared, falloff,
                                    // attenuation 0, 1), (attenuation 2, cos(phi / 2),
                                    // spot scale (0: none), 0)
constexpr int kFragmentCount = kLights + 6 * kLightRegisters;
}  // namespace ModelRegister
std::string ModelShader_VertexSource(const ModelShaderVariant& v, ModelShaderDialect d);
std::string ModelShader_FragmentSource(const ModelShaderVariant& v, ModelShaderDialect d);

}  // namespace DaDor
