// The model shaders both GPU back ends compile: one body, two dialects.
#pragma once
#include <string>

namespace DaDor {

struct ModelShaderVariant {
  int pass, skin, toon, fog, lighting, normalMap;
};
constexpr int kModelShaderVariantCount = 2 * 3 * 3 * 4 * 2 * 2;
int ModelShaderVariant_Index(const ModelShaderVariant& v);

// The samplers of the texture slots 0..5 (diffuse, normal map, specular
// map, diffuse and specular gradation, sphere map), bound to units 0..5.
extern const char* const kModelSamplerNames[6];

enum class ModelShaderDialect { Glsl330, Glsl120 };
std::string ModelShader_VertexSource(const ModelShaderVariant& v, ModelShaderDialect d);
std::string ModelShader_FragmentSource(const ModelShaderVariant& v, ModelShaderDialect d);

}  // namespace DaDor
