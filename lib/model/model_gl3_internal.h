// What the primary back end's model path shares between its sources.
#pragma once
#include <string>

namespace DaDor {

struct ModelGl3Variant {
  int pass, skin, toon, fog, lighting, normalMap;
};
constexpr int kModelGl3VariantCount = 2 * 3 * 3 * 4 * 2 * 2;
int ModelGl3Variant_Index(const ModelGl3Variant& v);
std::string ModelGl3_VertexSource(const ModelGl3Variant& v);
std::string ModelGl3_FragmentSource(const ModelGl3Variant& v);

}  // namespace DaDor
