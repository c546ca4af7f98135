// What the back ends' model paths share without a device: the outline
// width rule, the common buffer of the processor-side paths and the model
// shaders' sources. The pictures both back ends draw are in
// model_draw_test.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_shaders.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

TEST(ModelCommonTest, OutlineWidthAndCommonBuffer) {
  // Widths in dots below the minimum are widened; nearly nothing is widened a lot.
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 0.5, 1.125f), 2.25f);
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 1e-9, 0.0f), 10000000.0f);
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 3.0, 1.125f), 1.0f);
  ASSERT_EQ(Model_SetupCommonBuffer(1), 0);
  EXPECT_EQ(Model_CommonBufferSize(), 16384u + 16u);
  ASSERT_EQ(Model_SetupCommonBuffer(100), 0);
  EXPECT_EQ(Model_CommonBufferSize(), 16384u + 16u);
  ModelDevice_Terminate();
  EXPECT_EQ(Model_CommonBufferSize(), 0u);
}

std::string ModelShaderFile(const char* name) {
  std::ifstream in(std::string(ZORBE_SOURCE_DIR) + "/lib/graphics/backends/shaders/model/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The model shaders' fixed parts are the files of
// lib/graphics/backends/shaders/model, byte for byte as the build packed
// them: every program ends with the varyings and its stage's body; the
// GLSL 330 programs carry the light record and each block's members.
TEST(ModelShaderTest, ShipsTheSourcesOfItsShaderFolder) {
  const std::string varyings = ModelShaderFile("varyings.glsl"), vertexBody = ModelShaderFile("model.vert"),
                    fragmentBody = ModelShaderFile("model.frag"), light = ModelShaderFile("light.glsl");
  for (const std::string* f : {&varyings, &vertexBody, &fragmentBody, &light}) ASSERT_FALSE(f->empty());
  const auto block = [](const char* name, const char* file) {
    return std::string("layout(std140) uniform ") + name + " {" + ModelShaderFile(file) + "};\n";
  };
  const auto endsWith = [](const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  for (int index : {0, kModelShaderVariantCount / 3, kModelShaderVariantCount - 1})
    for (ModelShaderDialect d : {ModelShaderDialect::Glsl330, ModelShaderDialect::Glsl120}) {
      SCOPED_TRACE(testing::Message() << "variant " << index << (d == ModelShaderDialect::Glsl330 ? ", 330" : ", 120"));
      const ModelShaderVariant v = ModelShaderVariant_FromIndex(index);
      const std::string vs = ModelShader_VertexSource(v, d), fs = ModelShader_FragmentSource(v, d);
      EXPECT_TRUE(endsWith(vs, varyings + vertexBody));
      EXPECT_TRUE(endsWith(fs, varyings + fragmentBody));
      if (d == ModelShaderDialect::Glsl120) continue;
      EXPECT_NE(vs.find(light + block("Common", "common_members.glsl") + block("VsBase", "vs_base_members.glsl") +
                        block("VsLocalWorld", "vs_local_world_members.glsl") +
                        block("VsOther", "vs_other_members.glsl") + varyings),
                std::string::npos);
      EXPECT_NE(fs.find(light + block("Common", "common_members.glsl") + block("VsBase", "vs_base_members.glsl") +
                        block("PsBase", "ps_base_members.glsl") + varyings),
                std::string::npos);
    }
}

}  // namespace
}  // namespace zorbe_test
