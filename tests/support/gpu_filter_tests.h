// The filters' device side on a GPU back end, one suite for both: shader
// handles, where passes write, the work graphs, the shader slots of the
// resource table, the filter-shader store, the scale kinds (which have no
// software loop) and the draw state a pass leaves. A back end's suite joins
// with a traits type (its GL fixture traits plus what follows) and one line:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuFilterTest, Gl3FxTraits);
//
// The traits give: kSlot (the back end's device slot), kVersionLine,
// kFragment and kVertex (plain shaders of the back end's dialect),
// FragmentShaderCount(), FailNextFragmentShader(), FailNextTexture(),
// TextureFormat(graph)
// (the GL internal format of a one-piece graph's texture), and the core's
// Hooks(), RegisterHooks(), BeginPass, Finish, GetWorkGraph and
// ReadShaderFile.
#pragma once
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "lib/graphics/backends/gpu_filters.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/shader.h"
#include "lib/image/base_image.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/graph_dots.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {

namespace gpu_filter_tests {

using namespace DaDor;

inline int MakeGraph(int w, int h, uint32_t (*dot)(int, int), bool drawable) {
  return MakeDotGraph(w, h, dot, drawable);
}

inline uint32_t Pattern(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 5) << 16 | static_cast<uint32_t>(y * 7) << 8 |
         static_cast<uint32_t>((x * y) & 0xFF);
}

// Records where each pass of the back end's filters writes.
template <class T>
struct PassLog {
  static inline std::vector<int> outputs;
  static inline std::vector<int> finished;
  static int BeginPass(GraphFxContext* c, int* current, int* output) {
    const int r = T::BeginPass(c, current, output);
    outputs.push_back(*output);
    return r;
  }
  static int Finish(GraphFxContext* c, int last, int result) {
    finished.push_back(last);
    return T::Finish(c, last, result);
  }
  PassLog() {
    outputs.clear();
    finished.clear();
    GraphFxDeviceHooks hooks = T::Hooks();
    hooks.beginPass = BeginPass;
    hooks.finish = Finish;
    GraphFx_SetSlotDeviceHooks(T::kSlot, &hooks);
  }
  ~PassLog() { T::RegisterHooks(); }
};

}  // namespace gpu_filter_tests

template <class Traits>
class GpuFilterTest : public GlLibraryTest<Traits> {
 protected:
  void SetUp() override {
    GlLibraryTest<Traits>::SetUp();
    this->Start(320, 240);
    ASSERT_TRUE(DaDor::Graphics_IsHardware());
    ASSERT_EQ(DaDor::GraphicsDeviceCapabilities.libraryShaders, 1);
  }
};

TYPED_TEST_SUITE_P(GpuFilterTest);

using namespace gpu_filter_tests;

// ---------------------------------------------------------------- shader handles

TYPED_TEST_P(GpuFilterTest, ShaderHandlesAreMadeFromCodeAndSelectedByStage) {
  const int fragment =
      Shader_CreateFromMemory(0, TypeParam::kFragment.data(), static_cast<int>(TypeParam::kFragment.size()), 0, 0, 0);
  const int vertex =
      Shader_CreateFromMemory(1, TypeParam::kVertex.data(), static_cast<int>(TypeParam::kVertex.size()), 0, 0, 0);
  ASSERT_GE(fragment, 0);
  ASSERT_GE(vertex, 0);
  EXPECT_EQ(Handle_TypeOf(fragment), kHandleTypeShader);
  const ShaderRecord* f = ShaderHandle_GetRecord(fragment, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->vertexFlag, 0);
  EXPECT_EQ(f->codeSize, static_cast<int>(TypeParam::kFragment.size()));
  ASSERT_NE(f->code, nullptr);
  EXPECT_EQ(std::memcmp(f->code, TypeParam::kFragment.data(), TypeParam::kFragment.size()), 0)
      << "the back end keeps a copy of the code";
  EXPECT_EQ(ShaderHandle_GetRecord(vertex, 0)->vertexFlag, 1);

  // Each selection takes only its own stage.
  EXPECT_EQ(Shader_SetUserFragmentShader(vertex), -1);
  EXPECT_EQ(Shader_SetUserVertexShader(fragment), -1);
  EXPECT_EQ(Shader_GetUserFragmentShader(), 0);
  EXPECT_EQ(Shader_SetUserFragmentShader(fragment), 0);
  EXPECT_EQ(Shader_SetUserVertexShader(vertex), 0);
  EXPECT_EQ(Shader_GetUserFragmentShader(), fragment);
  EXPECT_EQ(Shader_SetUserFragmentShader(0), 0);
  EXPECT_EQ(Shader_GetUserFragmentShader(), 0);
  EXPECT_EQ(Shader_SetUserFragmentShader(fragment), 0);

  // Deleting a selected shader clears its selection.
  const int programs = TypeParam::FragmentShaderCount();
  EXPECT_EQ(Handle_Delete(fragment), 0);
  EXPECT_EQ(Shader_GetUserFragmentShader(), 0);
  EXPECT_EQ(Shader_GetUserVertexShader(), vertex);
  EXPECT_EQ(TypeParam::FragmentShaderCount(), programs - 1) << "the device shader goes with its handle";
  EXPECT_EQ(Handle_Delete(vertex), 0);
  EXPECT_EQ(Shader_GetUserVertexShader(), 0);
}

// Constant-buffer handles (type 19) beside the shaders, on the back end:
// the GL back ends keep no device buffer per handle, so a deletion releases
// nothing and succeeds; the layer's end takes the ones left.
TYPED_TEST_P(GpuFilterTest, ConstantBufferHandlesAreMadeAndDeletedOnTheBackEnd) {
  const int h = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1),
            kept = Handle_Add(kHandleTypeShaderConstantBuffer, 0, -1);
  ASSERT_GE(h, 0);
  ASSERT_GE(kept, 0);
  auto* b = Handle_GetEntryAs<ShaderConstBufferRecord>(h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->backendData, static_cast<void*>(b->backendStore));
  EXPECT_EQ(Shader_SetUserFragmentShader(h), -1) << "not a shader";
  EXPECT_EQ(Handle_GetCount(kHandleTypeShaderConstantBuffer), 2);
  EXPECT_EQ(Handle_Delete(h), 0);
  EXPECT_EQ(Handle_Delete(h), -1) << "a deleted handle";
  EXPECT_EQ(Handle_GetCount(kHandleTypeShaderConstantBuffer), 1);
  EXPECT_EQ(Shader_DeleteAll(), 0);
  EXPECT_EQ(Handle_GetEntry(kept), nullptr);
}

TYPED_TEST_P(GpuFilterTest, UserTexturesTakeGraphsInSixteenSlots) {
  const int g = MakeGraph(4, 4, Pattern, false);
  ASSERT_GE(g, 0);
  EXPECT_EQ(Shader_SetUserTexture(16, g), -1);
  EXPECT_EQ(Shader_SetUserTexture(-1, g), -1);
  EXPECT_EQ(Shader_SetUserTexture(3, g), 0);
  EXPECT_EQ(Shader_GetUserTexture(3), g);
  EXPECT_EQ(Shader_SetUserTexture(3, 12345), -1) << "not a graph: the slot keeps its graph";
  EXPECT_EQ(Shader_GetUserTexture(3), g);
  EXPECT_EQ(Shader_SetUserTexture(3, -1), 0);
  EXPECT_EQ(Shader_GetUserTexture(3), 0);
}

TYPED_TEST_P(GpuFilterTest, CodeTheDeviceRefusesLeavesNoHandle) {
  const std::string broken = std::string(TypeParam::kVersionLine) + "void main() { this is not GLSL }\n";
  const int before = Handle_GetCount(kHandleTypeShader);
  EXPECT_EQ(Shader_CreateFromMemory(0, broken.data(), static_cast<int>(broken.size()), 0, 0, 0), -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeShader), before);
  // Handed-over code is the callee's to free, on failure too (the sanitizer
  // sees a leak otherwise).
  char* owned = static_cast<char*>(Memory_Alloc(broken.size(), "test", __LINE__));
  std::memcpy(owned, broken.data(), broken.size());
  EXPECT_EQ(Shader_CreateFromMemory(0, owned, static_cast<int>(broken.size()), 1, 0, 0), -1);
}

TYPED_TEST_P(GpuFilterTest, TheTableHoldsAtMost4096Shaders) {
  std::vector<int> made;
  const int before = Handle_GetCount(kHandleTypeShader);
  for (int i = before; i < kShaderMaxCount; ++i) {
    const int h =
        Shader_CreateFromMemory(0, TypeParam::kFragment.data(), static_cast<int>(TypeParam::kFragment.size()), 0, 0, 0);
    ASSERT_GE(h, 0) << i;
    made.push_back(h);
  }
  EXPECT_EQ(
      Shader_CreateFromMemory(0, TypeParam::kFragment.data(), static_cast<int>(TypeParam::kFragment.size()), 0, 0, 0),
      -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeShader), kShaderMaxCount);
  for (int h : made) Handle_Delete(h);
}

TYPED_TEST_P(GpuFilterTest, DeletingAFilterShaderEmptiesItsSlotAndTheNextFilterMakesItAgain) {
  const int src = MakeGraph(16, 16, Pattern, false), dst = MakeGraph(16, 16, Pattern, true);
  ASSERT_EQ(GraphFx_FilterToGraph(src, dst, kGraphFxMono, 10, 20), 0);
  const int slot = kGpuFxSlotNamed + kFxEntryMono;
  const int shader = GraphFxDeviceResources[slot];
  ASSERT_GE(shader, 0);
  ASSERT_NE(ShaderHandle_GetRecord(shader, 0), nullptr);
  ASSERT_EQ(GraphFx_FilterToGraph(src, dst, kGraphFxMono, 10, 20), 0);
  EXPECT_EQ(GraphFxDeviceResources[slot], shader) << "a variant is made once and kept";
  EXPECT_EQ(Handle_Delete(shader), 0);
  EXPECT_EQ(GraphFxDeviceResources[slot], -1);
  ASSERT_EQ(GraphFx_FilterToGraph(src, dst, kGraphFxMono, 10, 20), 0);
  EXPECT_GE(GraphFxDeviceResources[slot], 0);
}

TYPED_TEST_P(GpuFilterTest, AShaderThatCannotBeMadeFailsTheFilterAndIsTriedAgain) {
  const int src = MakeGraph(16, 16, Pattern, false), dst = MakeGraph(
                                                         16, 16, [](int, int) { return 0x11223344u; }, true);
  const std::vector<uint32_t> before = GraphDots(dst);
  TypeParam::FailNextFragmentShader();
  EXPECT_EQ(GraphFx_FilterToGraph(src, dst, kGraphFxInvert), -1);
  EXPECT_EQ(GraphFxDeviceResources[kGpuFxSlotNamed + kFxEntryInvert], -1);
  EXPECT_EQ(GraphDots(dst), before) << "nothing drawn";
  EXPECT_EQ(GraphFx_FilterToGraph(src, dst, kGraphFxInvert), 0);
  EXPECT_GE(GraphFxDeviceResources[kGpuFxSlotNamed + kFxEntryInvert], 0);
  EXPECT_NE(GraphDots(dst), before);
}

TYPED_TEST_P(GpuFilterTest, TheArchiveHoldsEveryNamedShaderAndTheGeneratedMixForms) {
  std::string code;
  for (int e = 0; e < kFxEntryChannelLetters; ++e) {
    const char* name = GpuFx_ShaderName(e);
    if (!*name) continue;
    EXPECT_TRUE(TypeParam::ReadShaderFile(name, &code)) << name;
    EXPECT_EQ(code.rfind(TypeParam::kVersionLine, 0), 0u) << name;
  }
  EXPECT_EQ(GpuFx_RgbaMixName("R", "G", "B", "A", 1), "RGBAMix_SRSGSBBA_PMA.pso");
  EXPECT_TRUE(TypeParam::ReadShaderFile("RGBAMix_SRSGSBBA.pso", &code));
  EXPECT_TRUE(TypeParam::ReadShaderFile("RGBAMix_SGSGSGBB_PMA.pso", &code));
  EXPECT_FALSE(TypeParam::ReadShaderFile("RGBAMix_SASASABR.pso", &code)) << "alpha is never a colour form";
  EXPECT_FALSE(TypeParam::ReadShaderFile("Missing.pso", &code));
}

// The level's table graph is made on the filter's first use; when it cannot
// be made the filter fails, and the work graph the in-place pass would have
// drawn into (still holding an earlier filter's dots) is not copied back.
TYPED_TEST_P(GpuFilterTest, ALevelTableThatCannotBeMadeFailsTheFilter) {
  const int g = MakeGraph(16, 16, Pattern, true), other = MakeGraph(
                                                      16, 16, [](int, int) { return 0xFF102030u; }, true);
  ASSERT_EQ(GraphFx_FilterToGraph(other, other, kGraphFxInvert), 0) << "leaves its dots in a work graph";
  const std::vector<uint32_t> before = GraphDots(g);
  ASSERT_EQ(GraphFxDeviceResources[kGpuFxSlotGammaGraph], -1);
  TypeParam::FailNextTexture();
  EXPECT_EQ(GraphFx_FilterInPlace(g, kGraphFxLevel, 10, 200, 12000, 0, 255), -1);
  EXPECT_EQ(GraphFxDeviceResources[kGpuFxSlotGammaGraph], -1);
  EXPECT_EQ(GraphDots(g), before) << "the destination keeps its dots";
  EXPECT_EQ(GraphFx_FilterInPlace(g, kGraphFxLevel, 10, 200, 12000, 0, 255), 0) << "made on the next use";
  EXPECT_GE(GraphFxDeviceResources[kGpuFxSlotGammaGraph], 0);
  EXPECT_NE(GraphDots(g), before);
}

// ---------------------------------------------------------------- passes

TYPED_TEST_P(GpuFilterTest, PassesWriteStraightIntoADistinctDestinationAndThroughWorkGraphsInPlace) {
  const int s = MakeGraph(300, 200, Pattern, true), d = MakeGraph(300, 200, Pattern, true);
  ASSERT_GE(s, 0);
  ASSERT_GE(d, 0);
  struct Case {
    const char* name;
    int kind;
    bool inPlace;
    std::vector<int> slots;  // per pass: -1 the destination, else the work slot
    bool copied;             // the finish step copies into the destination
  };
  const Case cases[] = {
      {"gauss into another graph", kGraphFxGauss, false, {0, -1}, false},
      {"gauss in place", kGraphFxGauss, true, {0, 1}, true},
      {"mono into another graph", kGraphFxMono, false, {-1}, false},
      {"mono in place", kGraphFxMono, true, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassLog<TypeParam> log;
    const int dest = c.inPlace ? s : d;
    const int r = c.kind == kGraphFxGauss ? GraphFx_FilterToGraph(s, dest, c.kind, 16, 500)
                                          : GraphFx_FilterToGraph(s, dest, c.kind, 30, 40);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(PassLog<TypeParam>::outputs.size(), c.slots.size());
    for (size_t i = 0; i < c.slots.size(); ++i) {
      const int want = c.slots[i] < 0 ? dest : TypeParam::GetWorkGraph(0, 300, 200, c.slots[i]);
      EXPECT_EQ(PassLog<TypeParam>::outputs[i], want) << "pass " << i;
    }
    ASSERT_EQ(PassLog<TypeParam>::finished.size(), 1u);
    EXPECT_EQ(PassLog<TypeParam>::finished[0] != dest, c.copied);
  }
  // 300 x 200 dots take the 512 x 512 work graphs; one dot takes 1 x 1.
  int w = 0, h = 0;
  GraphHandle_GetSize(TypeParam::GetWorkGraph(0, 300, 200, 0), &w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
  GraphHandle_GetSize(TypeParam::GetWorkGraph(0, 1, 1, 1), &w, &h);
  EXPECT_EQ(w, 1);
  // A deleted work graph empties its cell and is made again.
  const int work = TypeParam::GetWorkGraph(0, 300, 200, 0);
  GraphHandle_Delete(work);
  const int again = TypeParam::GetWorkGraph(0, 300, 200, 0);
  EXPECT_GE(again, 0);
  EXPECT_NE(again, work);
}

// Float work graphs are float textures: RGBA 16-bit float draw targets of
// their own cells, apart from the byte ones of the same size.
TYPED_TEST_P(GpuFilterTest, FloatWorkGraphsAreFloatTextures) {
  for (int floatFlag : {0, 1}) {
    const int work = TypeParam::GetWorkGraph(floatFlag, 300, 200, 1);
    ASSERT_GE(work, 0);
    const GRAPHRECORD* r = GraphHandle_GetRecord(work, 0);
    ASSERT_TRUE(r && r->texSet);
    EXPECT_EQ(GraphTexFormat_GetFormatIndex(&r->texSet->format),
              floatFlag ? GraphFormat::TargetRgba16Float : GraphFormat::TargetArgb8);
    EXPECT_EQ(TypeParam::TextureFormat(work),
              floatFlag ? static_cast<GLenum>(GL_RGBA16F) : static_cast<GLenum>(GL_RGBA8));
  }
  EXPECT_NE(TypeParam::GetWorkGraph(1, 300, 200, 1), TypeParam::GetWorkGraph(0, 300, 200, 1));
}

TYPED_TEST_P(GpuFilterTest, ADownScaleWritesTheDividedRectangleAtTheDestinationPosition) {
  const int s = MakeGraph(640, 480, Pattern, true);
  const int d = MakeGraph(
      200, 200, [](int, int) { return 0xFF0000FFu; }, true);
  ASSERT_EQ(GraphFx_FilterRectToGraph(s, d, 0, 0, 640, 480, 10, 20, kGraphFxDownScale, 4), 0);
  const std::vector<uint32_t> dots = GraphDots(d);
  ASSERT_EQ(dots.size(), 200u * 200u);
  auto at = [&](int x, int y) { return dots[static_cast<size_t>(y) * 200 + x]; };
  EXPECT_EQ(at(9, 20), 0xFF0000FFu);
  EXPECT_EQ(at(10, 19), 0xFF0000FFu);
  EXPECT_NE(at(10, 20), 0xFF0000FFu);
  EXPECT_NE(at(169, 139), 0xFF0000FFu);
  EXPECT_EQ(at(170, 139), 0xFF0000FFu);
  EXPECT_EQ(at(169, 140), 0xFF0000FFu);
  // The block average of the first 4 x 4 block of the pattern.
  unsigned sum[4] = {};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) sum[c] += (Pattern(x, y) >> (8 * c)) & 0xFF;
  uint32_t want = 0;
  for (int c = 0; c < 4; ++c) want |= (sum[c] >> 4) << (8 * c);
  EXPECT_EQ(at(10, 20), want);
}

TYPED_TEST_P(GpuFilterTest, ScalingKindsKeepAFlatColourAndCopyAtTheSameSize) {
  const int flat = MakeGraph(
      20, 10, [](int, int) { return 0xC0406080u; }, false);
  const int s = MakeGraph(32, 24, Pattern, false);
  for (int kind : {kGraphFxBicubic, kGraphFxLanczos3}) {
    SCOPED_TRACE(kind);
    const int d = MakeGraph(
        64, 48, [](int, int) { return 0u; }, true);
    ASSERT_EQ(GraphFx_FilterToGraph(flat, d, kind, 50, 30), 0);
    const std::vector<uint32_t> dots = GraphDots(d);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_EQ(dots[static_cast<size_t>(y) * 64 + x], 0xC0406080u) << x << "," << y;
    EXPECT_EQ(dots[static_cast<size_t>(30) * 64], 0u) << "nothing below the scaled picture";
    // At the source's own size every tap but the centre weighs nothing.
    ASSERT_EQ(GraphFx_FilterToGraph(s, d, kind, 32, 24), 0);
    const std::vector<uint32_t> same = GraphDots(d);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) ASSERT_EQ(same[static_cast<size_t>(y) * 64 + x], Pattern(x, y)) << x << "," << y;
    GraphHandle_Delete(d);
  }
}

// Kinds 12 and 14 name no UV graph (the software loop has none to read and
// fails): on the device their dots are the luminance plane alone, with
// neutral chroma (U = V = 128), so grey; kind 14 takes its alpha from the
// right half by the red equation, its rectangle the whole left half. Full
// range: a luminance comes out unchanged.
TYPED_TEST_P(GpuFilterTest, KindsWithoutAUvGraphDrawTheLuminanceAsGrey) {
  // Luminance in the blue byte; the other bytes must not show.
  const int s = MakeGraph(
      16, 4, [](int x, int y) { return 0xFF408000u | static_cast<uint32_t>(x * 15 + y); }, false);
  ASSERT_GE(s, 0);
  const auto grey = [](int v) { return static_cast<uint32_t>(v) * 0x010101u; };
  {
    const int d = MakeGraph(
        16, 4, [](int, int) { return 0u; }, true);
    ASSERT_EQ(GraphFx_FilterToGraph(s, d, kGraphFxYuvToRgb), 0);
    const std::vector<uint32_t> dots = GraphDots(d);
    ASSERT_EQ(dots.size(), 64u);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(dots[static_cast<size_t>(y) * 16 + x], 0xFF000000u | grey(x * 15 + y)) << x << "," << y;
    GraphHandle_Delete(d);
  }
  {
    const int d = MakeGraph(
        16, 4, [](int, int) { return 0x12345678u; }, true);
    // Only the whole left half is accepted.
    EXPECT_EQ(GraphFx_FilterRectToGraph(s, d, 0, 0, 6, 4, 0, 0, kGraphFxYuvToRgbAlpha), -1);
    ASSERT_EQ(GraphFx_FilterRectToGraph(s, d, 0, 0, 8, 4, 0, 0, kGraphFxYuvToRgbAlpha), 0);
    const std::vector<uint32_t> dots = GraphDots(d);
    ASSERT_EQ(dots.size(), 64u);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t alpha = static_cast<uint32_t>((x + 8) * 15 + y) << 24;
        ASSERT_EQ(dots[static_cast<size_t>(y) * 16 + x], alpha | grey(x * 15 + y)) << x << "," << y;
      }
    EXPECT_EQ(dots[8], 0x12345678u) << "the right half is left as it was";
    GraphHandle_Delete(d);
  }
  GraphHandle_Delete(s);
}

TYPED_TEST_P(GpuFilterTest, PassesLeaveTheDrawStateAsItWas) {
  const int s = MakeGraph(32, 32, Pattern, false), d = MakeGraph(32, 32, Pattern, true);
  const int target = MakeGraph(
      64, 64, [](int, int) { return 0xFF000000u; }, true);
  ASSERT_EQ(DrawState_SetTarget(target), 0);
  Draw2D_BoxFilled(0, 0, 8, 8, 0x00FF00);  // queued before the filter
  ASSERT_EQ(GraphFx_FilterToGraph(s, d, kGraphFxGauss, 8, 200), 0);
  Draw2D_BoxFilled(8, 0, 16, 8, 0x0000FF);
  Draw2D_Graph(16, 0, s, 0);
  const std::vector<uint32_t> dots = GraphDots(target);
  ASSERT_EQ(dots.size(), 64u * 64u);
  EXPECT_EQ(dots[0] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(dots[8] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(dots[16] & 0xFFFFFFu, Pattern(0, 0) & 0xFFFFFFu);
  EXPECT_EQ(dots[static_cast<size_t>(5) * 64 + 16 + 7] & 0xFFFFFFu, Pattern(7, 5) & 0xFFFFFFu);
  EXPECT_EQ(dots[static_cast<size_t>(40) * 64 + 40], 0xFF000000u);
}

// Each failure of a filter says in the log what could not be made: the
// device shader (fragment or vertex), the named filter shader, an RGBA mix
// shader (named, or one of the table made from the family), the work graph
// with its size.
TYPED_TEST_P(GpuFilterTest, EachFailureOfAFilterSaysWhatCouldNotBeMade) {
  const int src = MakeGraph(40, 40, Pattern, true), dst = MakeGraph(40, 40, Pattern, true),
            wide = MakeGraph(100, 60, Pattern, true);
  ASSERT_GE(src, 0);
  ASSERT_GE(dst, 0);
  ASSERT_GE(wide, 0);
  const std::string broken = std::string(TypeParam::kVersionLine) + "void main() { not GLSL }\n";
  const auto mix = [&](int r, int g, int b, int a) {
    return GraphFx_BlendRect(src, dst, dst, 0, 0, 40, 40, 0, 0, 0, 0, 255, kGraphBlendChannels, r, g, b, a);
  };
  const auto fragment = [] { TypeParam::FailNextFragmentShader(); };
  struct Row {
    const char* what;
    std::function<void()> prepare;
    std::function<int()> run;
    std::vector<std::u16string> lines;
  } rows[] = {
      {"a fragment shader the device refuses",
       [] {},
       [&] { return Shader_CreateFromMemory(0, broken.data(), static_cast<int>(broken.size()), 0, 0, 0); },
       {u"ピクセルシェーダーの作成に失敗しました"}},
      {"a vertex shader the device refuses",
       [] {},
       [&] { return Shader_CreateFromMemory(1, broken.data(), static_cast<int>(broken.size()), 0, 0, 0); },
       {u"頂点シェーダーの作成に失敗しました"}},
      {"a named filter shader",
       fragment,
       [&] { return GraphFx_FilterToGraph(src, dst, kGraphFxInvert); },
       {u"ピクセルシェーダーの作成に失敗しました",
        u"フィルター用シェーダーの作成に失敗しました " + platform::utf8ToUtf16(GpuFx_ShaderName(kFxEntryInvert))}},
      {"a named RGBA mix shader",
       fragment,
       [&] { return mix(0, 1, 2, 7); },
       {u"ピクセルシェーダーの作成に失敗しました",
        u"RGBAMixS フィルター用シェーダーの作成に失敗しました " +
            platform::utf8ToUtf16(GpuFx_RgbaMixName("R", "G", "B", "A", 0))}},
      {"an RGBA mix shader of the table",
       fragment,
       [&] { return mix(2, 1, 0, 3); },
       {u"ピクセルシェーダーの作成に失敗しました", u"RGBAMixS フィルター用シェーダーの作成に失敗しました"}},
      {"a work graph",
       [] { TypeParam::FailNextTexture(); },
       [&] { return GraphFx_FilterInPlace(wide, kGraphFxInvert); },
       {u"作業用描画可能テクスチャの作成に失敗しました Size:128x128"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.prepare();
    int result = 0;
    const std::vector<std::u16string> lines = LoggedLines([&] { result = r.run(); });
    TypeParam::ResetLedger(false);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(HasLinesInOrder(lines, r.lines));
  }
  TypeParam::ResetErrors();
}

REGISTER_TYPED_TEST_SUITE_P(
    GpuFilterTest, EachFailureOfAFilterSaysWhatCouldNotBeMade, ShaderHandlesAreMadeFromCodeAndSelectedByStage,
    ConstantBufferHandlesAreMadeAndDeletedOnTheBackEnd, UserTexturesTakeGraphsInSixteenSlots,
    CodeTheDeviceRefusesLeavesNoHandle, TheTableHoldsAtMost4096Shaders,
    DeletingAFilterShaderEmptiesItsSlotAndTheNextFilterMakesItAgain,
    AShaderThatCannotBeMadeFailsTheFilterAndIsTriedAgain, ALevelTableThatCannotBeMadeFailsTheFilter,
    TheArchiveHoldsEveryNamedShaderAndTheGeneratedMixForms,
    PassesWriteStraightIntoADistinctDestinationAndThroughWorkGraphsInPlace, FloatWorkGraphsAreFloatTextures,
    ADownScaleWritesTheDividedRectangleAtTheDestinationPosition, ScalingKindsKeepAFlatColourAndCopyAtTheSameSize,
    PassesLeaveTheDrawStateAsItWas, KindsWithoutAUvGraphDrawTheLuminanceAsGrey);

}  // namespace zorbe_test
