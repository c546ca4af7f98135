// The shader code store and the layout of program shader code: the
// constant-table probe on short and truncated code, the index tables, and
// the shipped sources compiling on the 2.1 context.
#include "lib/graphics/backends/gl2/gl2_shader_store.h"
#include "lib/graphics/backends/gl2/gl2_shaders.h"
#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/backends/gpu_filter_shaders.h"
#include "lib/graphics/backends/gpu_model_combination.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

std::vector<uint8_t> Code(uint32_t token, bool table, uint32_t count, size_t size, const char* text = nullptr) {
  std::vector<uint8_t> code(size, 0);
  if (size >= 4) std::memcpy(code.data(), &token, 4);
  if (table && size >= 6) {
    code[4] = 0xFE;
    code[5] = 0xFF;
  }
  if (size >= 28) std::memcpy(code.data() + 24, &count, 4);
  if (text) {
    const uint32_t offset = static_cast<uint32_t>(size);
    code.insert(code.end(), text, text + std::strlen(text) + 1);
    std::memcpy(code.data() + 28, &offset, 4);
  }
  return code;
}

TEST(ShaderCodeTest, TheConstantTableIsReadOnlyWhenItFits) {
  struct Row {
    const char* what;
    bool marker;
    uint32_t count;
    size_t size;
    int expected;
  } rows[] = {
      {"no marker", false, 2, 200, 0},           {"shorter than the header", true, 0, 39, 0},
      {"header only", true, 0, 40, 0},           {"two entries that fit", true, 2, 72, 2},
      {"two entries cut short", true, 2, 71, 0}, {"a count past the code", true, 0x10000000, 200, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<uint8_t> code = Code(kShaderCodeVertexToken, row.marker, row.count, row.size);
    const uint8_t* entries = reinterpret_cast<const uint8_t*>(1);
    EXPECT_EQ(ShaderCode_ConstantTable(code.data(), code.size(), &entries), row.expected);
    EXPECT_EQ(entries, row.expected ? code.data() + 40 : nullptr);
  }
  const uint8_t* entries = nullptr;
  EXPECT_EQ(ShaderCode_ConstantTable(nullptr, 100, &entries), 0);
}

TEST(ShaderCodeTest, TheSourceAndKindAreFoundOnlyInsideTheCode) {
  const std::vector<uint8_t> vertex = Code(kShaderCodeVertexToken, true, 0, 40, "void main() {}");
  EXPECT_STREQ(ShaderCode_Source(vertex.data(), vertex.size()), "void main() {}");
  EXPECT_EQ(ShaderCode_IsVertex(vertex.data(), vertex.size()), 1);
  // Without its terminating nul the text is not taken.
  EXPECT_EQ(ShaderCode_Source(vertex.data(), vertex.size() - 1), nullptr);
  const std::vector<uint8_t> fragment = Code(kShaderCodeFragmentToken, false, 0, 40);
  EXPECT_EQ(ShaderCode_IsVertex(fragment.data(), fragment.size()), 0);
  EXPECT_EQ(ShaderCode_Source(fragment.data(), fragment.size()), nullptr);  // offset 0
  const std::vector<uint8_t> other = Code(0x12345678u, false, 0, 40);
  EXPECT_EQ(ShaderCode_IsVertex(other.data(), other.size()), -1);
}

std::string ShaderFile(const char* name) {
  std::ifstream in(std::string(ZORBE_SOURCE_DIR) + "/lib/graphics/backends/shaders/gl2/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every source the back end ships is its file under
// lib/graphics/backends/shaders/gl2, byte for byte, as the build packed it.
TEST(ShaderStoreTest, ShipsTheSourcesOfItsShaderFolder) {
  ASSERT_EQ(ShaderStore_Expand(), 1);
  const struct {
    const char* file;
    const char* source;
  } cases[] = {{"base2d.vert", ShaderStore_Find("Base2DVertexShader.vso")},
               {"colour.frag", ShaderStore_Find("Base2DColorPixelShader.pso")},
               {"base2d_texture.frag", ShaderStore_Find("Base2DTexturePixelShader.pso")},
               {"base2d.vert", kGl2Base2DVertexSource},
               {"base2d_texture.frag", kGl2Base2DTextureFragmentSource},
               {"draw2d_prelude.frag", kGl2Draw2DPreludeSource},
               {"copy.vert", kGl2CopyVertexSource},
               {"copy.frag", kGl2CopyFragmentSource},
               {"present_shrink.frag", kGl2PresentShrinkFragmentSource},
               {"colour.vert", kGl2ColourVertexSource},
               {"colour.frag", kGl2ColourFragmentSource}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = ShaderFile(c.file);
    ASSERT_FALSE(file.empty());
    ASSERT_NE(c.source, nullptr);
    EXPECT_EQ(std::string(c.source), file);
  }
  // The 2D family's sources start with the folder's prelude.
  const std::string prelude = ShaderFile("draw2d_prelude.frag");
  const std::string family = Gl2Shader_FragmentSource(0);
  EXPECT_EQ(family.rfind("#version 120\n", 0), 0u);
  EXPECT_NE(family.find(prelude.substr(prelude.find('\n') + 1)), std::string::npos);
}

TEST(ShaderStoreTest, ExpandsOnceAndNumbersEveryCombinationOnce) {
  ASSERT_EQ(ShaderStore_Expand(), 1);
  EXPECT_EQ(ShaderStore_Expand(), 1);
  EXPECT_NE(ShaderStore_Find("Base2DVertexShader.vso"), nullptr);
  EXPECT_EQ(ShaderStore_Find("NoSuchShader.vso"), nullptr);
  size_t size = 1;
  EXPECT_EQ(ShaderStore_Numbered(512, &size), nullptr);
  EXPECT_EQ(size, 0u);

  // Each table numbers its entries from 0 without a gap or a repeat.
  std::multiset<int> t1, t2, t3;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) {
      for (int x = 0; x <= j; ++x) t2.insert(ShaderStore_T2(i, j)[x]);
      for (int k = 0; k <= j; ++k)
        for (int l = 0; l <= k; ++l)
          for (int m = 0; m <= l; ++m)
            for (int x = 0; x <= m; ++x) t1.insert(ShaderStore_T1(i, j, k, l, m)[x]);
    }
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k <= j; ++k)
      for (int x = 0; x <= k; ++x) t3.insert(ShaderStore_T3(j, k)[x]);
  for (const auto* set : {&t1, &t2, &t3}) {
    int expected = 0;
    for (int v : *set) EXPECT_EQ(v, expected++);
  }
  EXPECT_EQ(t2.size(), 20u);
  EXPECT_EQ(t3.size(), 10u);
  // The nesting order: the first entries and the last.
  EXPECT_EQ(ShaderStore_T1(1, 0, 0, 0, 0)[0], 1);
  EXPECT_EQ(ShaderStore_T1(1, 1, 1, 1, 1)[1], 6);
  EXPECT_EQ(ShaderStore_T2(3, 3)[3], 19);
  EXPECT_EQ(ShaderStore_T3(2, 2)[0], 7);
  EXPECT_EQ(ShaderStore_T1(0, 1, 0, 0, 0)[0], 0);  // outside the triangle: 0
  EXPECT_EQ(ShaderStore_T2(4, 0), nullptr);

  EXPECT_EQ(ShaderStore_Terminate(), 1);
  EXPECT_EQ(ShaderStore_IsReady(), 0);
  EXPECT_EQ(ShaderStore_Find("Base2DVertexShader.vso"), nullptr);
  EXPECT_EQ(ShaderStore_Expand(), 1);
  ShaderStore_Terminate();
}

// The store's three parts: the named sources with the mask screen's (the
// blend, and each channel straight and reversed), the numbered code (the
// model programs' light sets by combination number, the rest empty) and
// the second archive (the filter shaders).
TEST(ShaderStoreTest, HoldsTheMaskSourcesTheNumberedCodeAndTheSecondArchive) {
  ASSERT_EQ(ShaderStore_Expand(), 1);
  ASSERT_NE(ShaderStore_Find("ps_mask_blend.pso"), nullptr);
  EXPECT_EQ(std::string(ShaderStore_Find("ps_mask_blend.pso")), ShaderFile("mask_blend.frag"));
  const std::string body = ShaderFile("mask_channel.frag");
  const char* const names[] = {"cha", "chr", "chg", "chb"};
  const char* const swizzles[] = {"a", "r", "g", "b"};
  for (int channel = 0; channel < kGl2MaskChannels; ++channel)
    for (bool reverse : {false, true}) {
      const std::string name =
          std::string("ps_mask_blend_use_grhandle_") + names[channel] + (reverse ? "_reverse" : "") + ".pso";
      SCOPED_TRACE(name);
      EXPECT_EQ(Gl2Shader_MaskChannelName(channel, reverse), name);
      const char* source = ShaderStore_Find(name.c_str());
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(std::string(source), std::string("#version 120\n#define MASK_CHANNEL ") + swizzles[channel] +
                                         "\n#define MASK_REVERSE " + (reverse ? "1" : "0") + "\n" + body);
    }
  for (int i = 0; i < kShaderStoreNumbered; ++i) {
    size_t size = 0;
    const char* code = ShaderStore_Numbered(i, &size);
    if (i < kGpuModelCodeCount) {
      ASSERT_NE(code, nullptr) << i;
      EXPECT_EQ(std::string(code), GpuModelLights_Code(i)) << i;
      EXPECT_EQ(size, std::strlen(code));
    } else {
      EXPECT_EQ(code, nullptr) << i;
    }
  }
  std::string filter;
  EXPECT_TRUE(ShaderStore_FindSecond(kGpuFxVertexFile, &filter));
  EXPECT_NE(filter.find("#version 120"), std::string::npos);
  EXPECT_FALSE(ShaderStore_FindSecond("NoSuchShader.pso", &filter));
  ShaderStore_Terminate();
  EXPECT_FALSE(ShaderStore_FindSecond(kGpuFxVertexFile, &filter));
}

// The mask screen's programs are made with the base ones; one that cannot
// be made fails the start with its message and leaves nothing.
TEST_F(Gl2DeviceTest, TheMaskProgramsAreMadeAtTheStartOrItFails) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  std::set<GLuint> programs;
  for (int i = 0; i < kGl2MaskPrograms; ++i) programs.insert(Gl2Shader_MaskProgram(i));
  EXPECT_EQ(programs.size(), static_cast<size_t>(kGl2MaskPrograms));
  EXPECT_EQ(programs.count(0), 0u);
  EXPECT_EQ(Gl2Shader_MaskProgram(kGl2MaskPrograms), 0u);
  backend->EndDevice();
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
  for (int failing : {0, kGl2MaskPrograms - 1}) {
    SCOPED_TRACE(failing);
    // The copy and colour programs and the two base 2D ones come first.
    Gl2Api_FailCreation(Gl2Kind::Program, 4 + failing);
    const std::vector<std::u16string> lines =
        LoggedLines([&] { EXPECT_EQ(backend->StartDevice(StartOf(64, 64), &caps), -1); });
    EXPECT_TRUE(HasLinesInOrder(lines, {u"マスク処理用シェーダーオブジェクトの作成に失敗しました"}));
    EXPECT_EQ(Gl2Api_TotalCount(), 0);
    Gl2Api_ClearFailures();
  }
}

TEST_F(Gl2DeviceTest, TheShippedSourcesCompileAndLinkOnGl21) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  ASSERT_EQ(ShaderStore_Expand(), 1);
  GLuint vs = 0;
  ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::VertexShader, ShaderStore_Find("Base2DVertexShader.vso"), &vs), 0);
  for (const char* name : {"Base2DColorPixelShader.pso", "Base2DTexturePixelShader.pso"}) {
    SCOPED_TRACE(name);
    GLuint fs = 0, program = 0;
    ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::FragmentShader, ShaderStore_Find(name), &fs), 0);
    EXPECT_EQ(Gl2Backend_Api()->CreateProgram(vs, fs, &program), 0);
    Gl2Backend_Api()->ReleaseProgram(program);
    Gl2Backend_Api()->ReleaseShader(Gl2Kind::FragmentShader, fs);
  }
  Gl2Backend_Api()->ReleaseShader(Gl2Kind::VertexShader, vs);
  ShaderStore_Terminate();
}

// Every switch combination the shader choice can give is GLSL 1.20 that
// compiles and links (most are drawn only by rare settings), any other is
// refused; the device's end takes them all with it.
TEST_F(Gl2DeviceTest, EveryProgramOfThe2DFamilyLinksOnGl21) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  int used = 0;
  for (int index = 0; index < kGpuFragmentShaderCount; ++index) {
    if (!GpuFragmentIndexUsed(index)) {
      EXPECT_EQ(Gl2Shader_Program(index), nullptr) << index;
      continue;
    }
    ++used;
    EXPECT_NE(Gl2Shader_Program(index), nullptr) << index;
    // The GPU back ends' one body behind this dialect's prelude.
    const std::string source = Gl2Shader_FragmentSource(index);
    EXPECT_EQ(source.rfind("#version 120\n#define TEXTURED ", 0), 0u) << index;
    EXPECT_NE(source.find("FRAGMENT_COLOR = c;"), std::string::npos) << index;
  }
  EXPECT_EQ(Gl2Shader_ProgramCount(), used);
  EXPECT_EQ(Gl2Shader_Program(kGpuFragmentShaderCount), nullptr);
  backend->EndDevice();
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
}

}  // namespace
}  // namespace zorbe_test
