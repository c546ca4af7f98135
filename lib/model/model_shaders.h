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

// The samplers of the texture slots 0..7 (diffuse, normal map, specular
// map, diffuse and specular gradation, sphere map, the maximum-brightness
// volume, second diffuse texture), bound to units 0..7.
constexpr int kModelSamplerCount = 8;
extern const char* const kModelSamplerNames[kModelSamplerCount];

enum class ModelShaderDialect { Glsl330, Glsl120 };

// The GLSL 1.20 programs read their constants from two register files,
// vec4 arrays of the back end's constant-array names ("uVertexF",
// "uFragmentF"), a value at a fixed register.
namespace ModelRegister {
// Vertex registers.
constexpr int kProjection = 0;     // 4: the projection's columns (row-vector form)
constexpr int kView = 4;           // 3: the view's first three columns
constexpr int kOutline = 42;       // the outline width, in all four components
constexpr int kTexTransform = 88;  // 2: the texture-coordinate transform's u and v rows
constexpr int kMatrices = 94;      // 3 a matrix (its rows): the rigid world, or the bones
constexpr int kVertexCount = 256;  // the matrices fill the file
// Fragment registers.
constexpr int kMatDiffuse = 0;
constexpr int kMatSpecular = 1;
constexpr int kMatAmbientEmissive = 2;
constexpr int kMatPowerExtra = 3;  // power, light mask, sphere-map mode
constexpr int kFog = 4;            // end / range, -1 / range, density, e
constexpr int kFogColor = 5;
constexpr int kSwitches = 6;        // vertex diffuse, vertex specular, specular on
constexpr int kFactor = 7;          // the factor colour (its alpha: the opacity)
constexpr int kAlphaTest = 8;       // reference (-1: off), compare code
constexpr int kPremultiplied = 22;  // x: 1 when the textures hold premultiplied colour
constexpr int kLights = 32;         // 7 a light: type, position and range squared,
constexpr int kLightRegisters = 7;  // direction and falloff, diffuse and cos(phi / 2),
                                    // specular and spot scale, ambient, attenuation
constexpr int kFragmentCount = kLights + 6 * kLightRegisters;
}  // namespace ModelRegister
std::string ModelShader_VertexSource(const ModelShaderVariant& v, ModelShaderDialect d);
std::string ModelShader_FragmentSource(const ModelShaderVariant& v, ModelShaderDialect d);

}  // namespace DaDor
