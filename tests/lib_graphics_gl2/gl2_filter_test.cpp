// The filters' device side on the GL 2.1 back end: the shared suite
// (tests/support/gpu_filter_tests.h), and what is the fallback's own: work
// graphs on a device without float formats, filters across a device loss,
// every GL object of the filters gone with the device, and every file of
// the GLSL 1.20 store compiling on GL 2.1.
#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_filters.h"
#include "lib/graphics/backends/gl2/gl2_pieces.h"
#include "lib/graphics/backends/gpu_filter_store.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/gpu_filter_tests.h"
#include "tests/support/resettable_gpu.h"

namespace zorbe_test {

struct Gl2FxTraits : Gl2Traits {
  static constexpr DaDor::DeviceSlot kSlot = DaDor::DeviceSlot::Fallback;
  static constexpr const char* kVersionLine = "#version 120\n";
  static inline const std::string kFragment = R"(#version 120
void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }
)";
  static inline const std::string kVertex = R"(#version 120
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
  static int FragmentShaderCount() { return DaDor::Gl2Api_Count(DaDor::Gl2Kind::FragmentShader); }
  static void FailNextFragmentShader() { DaDor::Gl2Api_FailCreation(DaDor::Gl2Kind::FragmentShader, 0); }
  static void FailNextTexture() { DaDor::Gl2Api_FailCreation(DaDor::Gl2Kind::Texture2D, 0); }
  static unsigned TextureFormat(int graph) {
    const DaDor::Gl2PieceObjects* o = DaDor::Gl2_PieceObjects(FirstPieceOf(graph));
    return o && o->texture ? o->texture->internalFormat : 0;
  }
  static DaDor::GraphFxDeviceHooks Hooks() { return DaDor::Gl2Fx_Hooks(); }
  static void RegisterHooks() { DaDor::Gl2Fx_Register(); }
  static int BeginPass(DaDor::GraphFxContext* c, int* current, int* output) {
    return DaDor::Gl2Fx_BeginPass(c, current, output);
  }
  static int Finish(DaDor::GraphFxContext* c, int last, int result) { return DaDor::Gl2Fx_Finish(c, last, result); }
  static int GetWorkGraph(int f, int w, int h, int slot) { return DaDor::Gl2Fx_GetWorkGraph(f, w, h, slot); }
  static bool ReadShaderFile(const char* name, std::string* out) { return DaDor::Gl2Fx_ReadShaderFile(name, out); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuFilterTest, Gl2FxTraits);

namespace {

using namespace DaDor;

class Gl2FilterTest : public Gl2LibraryTest {
 protected:
  void TearDown() override {
    Gl2LibraryTest::TearDown();
    Gl2Backend_RefuseFloatFormats(false);
  }
  // The dots `kind` writes from the pattern into a graph of its own, on the
  // device or (shaders hidden) by the software loop.
  static std::vector<uint32_t> Filtered(int kind, bool device, int p1 = 0, int p2 = 0) {
    const int shaders = GraphicsDeviceCapabilities.libraryShaders;
    if (!device) GraphicsDeviceCapabilities.libraryShaders = 0;
    const int g = gpu_filter_tests::MakeGraph(40, 30, gpu_filter_tests::Pattern, true);
    EXPECT_EQ(GraphFx_FilterInPlace(g, kind, p1, p2), 0);
    GraphicsDeviceCapabilities.libraryShaders = shaders;
    std::vector<uint32_t> dots = GraphDots(g);
    GraphHandle_Delete(g);
    return dots;
  }
};

// A device without float formats (no ARB_texture_float) makes byte work
// graphs for a float request, and the filters that pass through work
// graphs still draw what the software loops draw.
TEST_F(Gl2FilterTest, WithoutFloatFormatsWorkGraphsHoldBytes) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "float formats refused" : "float formats taken");
    Gl2Backend_RefuseFloatFormats(refuse);
    Start(320, 240);
    ASSERT_EQ(GraphicsDeviceCapabilities.libraryShaders, 1);
    EXPECT_EQ(Gl2Backend_FloatTargets(), !refuse);
    const int floating = Gl2Fx_GetWorkGraph(1, 64, 64, 0), bytes = Gl2Fx_GetWorkGraph(0, 64, 64, 0);
    ASSERT_GE(floating, 0);
    ASSERT_GE(bytes, 0);
    EXPECT_EQ(floating == bytes, refuse);
    EXPECT_EQ(Gl2FxTraits::TextureFormat(floating),
              refuse ? static_cast<unsigned>(GL_RGBA8) : static_cast<unsigned>(GL_RGBA16F));
    for (int kind : {kGraphFxMono, kGraphFxGauss}) {
      SCOPED_TRACE(kind);
      const int p1 = kind == kGraphFxGauss ? 16 : 10, p2 = kind == kGraphFxGauss ? 300 : -20;
      EXPECT_EQ(Filtered(kind, true, p1, p2), Filtered(kind, false, p1, p2));
    }
    Library_Shutdown();
  }
}

// Contexts whose loss can be seen.
using Gl2FilterLossTest = ResettableContextsTest<Gl2FilterTest>;

// The filter shaders and work graphs go with a lost device and come back
// with the restored one: the same filter draws the same dots after.
TEST_F(Gl2FilterLossTest, FiltersDrawTheSameAfterADeviceLoss) {
  Start(320, 240);
  const std::vector<uint32_t> before = Filtered(kGraphFxGauss, true, 8, 200);
  const int gauss = GraphFxDeviceResources[kGpuFxSlotNamed + kFxEntryGauss8];
  ASSERT_GE(gauss, 0);
  ASSERT_TRUE(Gl2Backend_ForceDeviceLoss());
  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), 0);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  EXPECT_EQ(GraphicsDeviceCapabilities.libraryShaders, 1);
  EXPECT_EQ(ShaderHandle_GetRecord(gauss, 0), nullptr) << "made again on next use";
  EXPECT_EQ(Filtered(kGraphFxGauss, true, 8, 200), before);
  EXPECT_EQ(Filtered(kGraphFxGauss, true, 8, 200), Filtered(kGraphFxGauss, false, 8, 200));
}

// A user shader made before a loss is made again from its code on its
// first use after it.
TEST_F(Gl2FilterLossTest, AShaderHandleOutlivesADeviceLoss) {
  Start(320, 240);
  const std::string code = Gl2FxTraits::kFragment;
  const int shader = Shader_CreateFromMemory(0, code.data(), static_cast<int>(code.size()), 0, 0, 0);
  ASSERT_GE(shader, 0);
  ASSERT_TRUE(Gl2Backend_ForceDeviceLoss());
  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), 0);
  const ShaderRecord* s = ShaderHandle_GetRecord(shader, 0);
  ASSERT_NE(s, nullptr) << "the handle stays";
  EXPECT_EQ(s->backendStore[kGpuShaderStoreShader], 0u) << "its GL objects went with the device";
  // The filters' resource table slot takes it as any shader of its kind.
  const int g = gpu_filter_tests::MakeGraph(8, 8, gpu_filter_tests::Pattern, true);
  const int d = gpu_filter_tests::MakeGraph(8, 8, gpu_filter_tests::Pattern, true);
  const int slot = kGpuFxSlotNamed + kFxEntryInvert;
  GraphFxDeviceResources[slot] = shader;
  ASSERT_EQ(GraphFx_FilterToGraph(g, d, kGraphFxInvert), 0);
  EXPECT_NE(s->backendStore[kGpuShaderStoreShader], 0u) << "compiled again";
  EXPECT_EQ(GraphDots(d)[0], 0xFFFF8040u) << "drawn with the user shader";
  GraphFxDeviceResources[slot] = -1;
  Handle_Delete(shader);
}

// Every GL object the filters made (programs, shaders, work graphs, the
// level's table graph) goes with the device.
TEST_F(Gl2FilterTest, TheDeviceEndsWithNoFilterObjectLeft) {
  Start(320, 240);
  const int s = gpu_filter_tests::MakeGraph(32, 32, gpu_filter_tests::Pattern, true);
  const int b = gpu_filter_tests::MakeGraph(32, 32, gpu_filter_tests::Pattern, false);
  ASSERT_EQ(GraphFx_FilterInPlace(s, kGraphFxGauss, 16, 300), 0);
  ASSERT_EQ(GraphFx_FilterInPlace(s, kGraphFxLevel, 10, 200, 12000, 0, 255), 0);
  ASSERT_EQ(GraphFx_BlendRect(s, b, s, 0, 0, 32, 32, 0, 0, 0, 0, 128, kGraphBlendChannels, 2, 1, 0, 3), 0);
  EXPECT_GT(Gl2Api_Count(Gl2Kind::Program), 4);
  Library_Shutdown();
  EXPECT_EQ(Gl2Api_TotalCount(), 0);
}

// Every file of the GLSL 1.20 store compiles and links with the passes'
// vertex shader on GL 2.1, as do samples of the generated RGBA-mix table.
TEST_F(Gl2FilterTest, EveryStoredShaderCompilesOnGl21) {
  Start(320, 240);
  std::string vertex, family, code;
  ASSERT_TRUE(Gl2Fx_ReadShaderFile(kGpuFxVertexFile, &vertex));
  ASSERT_TRUE(Gl2Fx_ReadShaderFile(kGpuFxFamilyFile, &family));
  GLuint vs = 0;
  ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::VertexShader, vertex.c_str(), &vs), 0);
  std::vector<std::string> sources;
  for (int e = 0; e < kGpuFxNameCount; ++e)
    if (*GpuFx_ShaderName(e) && Gl2Fx_ReadShaderFile(GpuFx_ShaderName(e), &code)) sources.push_back(code);
  for (const char* mix : {"RGBAMix_SRSGSBBA.pso", "RGBAMix_SBSBSBBR_PMA.pso"}) {
    ASSERT_TRUE(Gl2Fx_ReadShaderFile(mix, &code)) << mix;
    sources.push_back(code);
  }
  for (int index : {0, 54, 55, 511}) sources.push_back(GpuFx_RgbaMixTableSource(GpuFxDialect::Glsl120, family, index));
  EXPECT_EQ(sources.size(), 73u + 6u) << "the 73 files of the name table, and the samples";
  for (const std::string& source : sources) {
    GLuint fs = 0, program = 0;
    ASSERT_EQ(Gl2Backend_Api()->CreateShader(Gl2Kind::FragmentShader, source.c_str(), &fs), 0) << source.substr(0, 120);
    EXPECT_EQ(Gl2Backend_Api()->CreateProgram(vs, fs, &program), 0) << source.substr(0, 120);
    Gl2Backend_Api()->ReleaseProgram(program);
    Gl2Backend_Api()->ReleaseShader(Gl2Kind::FragmentShader, fs);
  }
  Gl2Backend_Api()->ReleaseShader(Gl2Kind::VertexShader, vs);
}

}  // namespace
}  // namespace zorbe_test
