// The model shaders both GPU back ends compile: one body, two dialects.
#pragma once
#include <string>

namespace DaDor {

struct ModelShaderVariant {
  int pass, skin, toon, fog, lighting, normalMap;
};
constexpr int kModelShaderVariantCount = 2 * 3 * 3 * 4 * 2 * 2;
int ModelShaderVariant_Index(const ModelShaderVariant& v);

enum class ModelShaderDialect { Glsl330, Glsl120 };
std::string ModelShader_VertexSource(const ModelShaderVariant& v, ModelShaderDialect d);
std::string ModelShader_FragmentSource(const ModelShaderVariant& v, ModelShaderDialect d);

}  // namespace DaDor
