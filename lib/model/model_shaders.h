// The model shaders both GPU back ends compile: one body, two dialects.
#pragma once
#include <string>

#include "lib/graphics/backend_model3d.h"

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

// `lights`: the light-set code a device's shader selection chose (the
// defines of gpu_model_combination.h); empty: every light type in all six
// slots.
std::string ModelShader_VertexSource(const ModelShaderVariant& v, ModelShaderDialect d, const std::string& lights = {});
std::string ModelShader_FragmentSource(const ModelShaderVariant& v, ModelShaderDialect d,
                                       const std::string& lights = {});

}  // namespace DaDor
