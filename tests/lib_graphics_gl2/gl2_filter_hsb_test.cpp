// HSB on the GL 2.1 back end: a turned hue runs in two passes, to hue,
// saturation and lightness in a float work graph and back to RGB, under
// GLSL 1.20's own names; the hue lock, and a device without float formats,
// in one. Every way draws the software loop's dots.
#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/backends/gl2/gl2_filters.h"
#include "lib/graphics/backends/gl2/gl2_pieces.h"
#include "lib/graphics/backends/gpu_filters.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/gpu_filter_tests.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// What the passes of one filter were: their count and the GL formats of
// their outputs.
struct HsbPasses {
  static inline int passCount = 0;
  static inline std::vector<unsigned> formats;
  static unsigned FormatOf(int graph) {
    const Gl2PieceObjects* o = Gl2_PieceObjects(FirstPieceOf(graph));
    return o && o->texture ? o->texture->internalFormat : 0;
  }
  HsbPasses() {
    passCount = 0;
    formats.clear();
    GraphFxDeviceHooks hooks = Gl2Fx_Hooks();
    hooks.prepare = [](GraphFxContext* c, const GraphFxParams* p) {
      const int r = Gl2Fx_Hooks().prepare(c, p);
      passCount = c->passCount;
      return r;
    };
    hooks.beginPass = [](GraphFxContext* c, int* current, int* output) {
      const int r = Gl2Fx_BeginPass(c, current, output);
      formats.push_back(FormatOf(*output));
      return r;
    };
    GraphFx_SetSlotDeviceHooks(DeviceSlot::Fallback, &hooks);
  }
  ~HsbPasses() { Gl2Fx_Register(); }
};

class Gl2HsbTest : public Gl2LibraryTest {
 protected:
  void TearDown() override {
    Gl2LibraryTest::TearDown();
    Gl2Backend_RefuseFloatFormats(false);
  }
  // The dots of HSB `kind` of `type` from the pattern into another graph,
  // on the device or by the software loop.
  static std::vector<uint32_t> Filtered(int kind, int type, bool device) {
    const int shaders = GraphicsDeviceCapabilities.libraryShaders;
    if (!device) GraphicsDeviceCapabilities.libraryShaders = 0;
    const int s = gpu_filter_tests::MakeGraph(40, 30, gpu_filter_tests::Pattern, false);
    const int d = gpu_filter_tests::MakeGraph(
        40, 30, [](int, int) { return 0x80402010u; }, true);
    EXPECT_EQ(GraphFx_FilterToGraph(s, d, kind, type, 75, 120, -60), 0);
    GraphicsDeviceCapabilities.libraryShaders = shaders;
    std::vector<uint32_t> dots = GraphDots(d);
    GraphHandle_Delete(s);
    GraphHandle_Delete(d);
    return dots;
  }
};

TEST_F(Gl2HsbTest, ATurnedHuePassesThroughAFloatWorkGraphAndTheLockDoesNot) {
  struct Case {
    const char* what;
    int kind, type;
    bool refuseFloats;
    int passes;
    unsigned firstFormat;      // of the first pass's output (0: not looked at)
    std::vector<int> entries;  // the name-table entries whose shaders the filter made
  };
  const Case cases[] = {
      {"turned", kGraphFxHsb, 0, false, 2, GL_RGBA16F, {kFxEntryHsb, kFxEntryHsb + 2}},
      {"turned, premultiplied", kGraphFxHsb + 15, 0, false, 2, GL_RGBA16F, {kFxEntryHsb + 1, kFxEntryHsb + 3}},
      {"hue lock", kGraphFxHsb, 1, false, 1, 0, {kFxEntryHsb + 4}},
      {"hue lock, premultiplied", kGraphFxHsb + 15, 1, false, 1, 0, {kFxEntryHsb + 5}},
      // Without float formats the one-pass form, kept in the second pass's slot.
      {"turned without float formats", kGraphFxHsb, 0, true, 1, 0, {kFxEntryHsb + 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gl2Backend_RefuseFloatFormats(c.refuseFloats);
    Start(320, 240);
    ASSERT_EQ(GraphicsDeviceCapabilities.libraryShaders, 1);
    std::vector<uint32_t> device;
    {
      HsbPasses passes;
      device = Filtered(c.kind, c.type, true);
      EXPECT_EQ(HsbPasses::passCount, c.passes);
      ASSERT_EQ(HsbPasses::formats.size(), static_cast<size_t>(c.passes));
      if (c.firstFormat) {
        EXPECT_EQ(HsbPasses::formats[0], c.firstFormat);
      }
    }
    for (int e = kFxEntryHsb; e < kFxEntryHsb + 6; ++e) {
      const bool made = GraphFxDeviceResources[kGpuFxSlotNamed + e] >= 0;
      EXPECT_EQ(made, std::find(c.entries.begin(), c.entries.end(), e) != c.entries.end()) << "entry " << e;
    }
    EXPECT_EQ(device, Filtered(c.kind, c.type, false));
    Library_Shutdown();
  }
}

// GLSL 1.20's names of entries 17 to 22, each a file of its store; the
// GLSL 3.30 table keeps its own.
TEST_F(Gl2HsbTest, EntriesSeventeenToTwentyTwoHaveTheDialectsNames) {
  Start(320, 240);
  const char* const gl2[6] = {"Hsb_RGB_TO_HSB.pso",     "Hsb_RGB_TO_HSB_PMA.pso", "Hsb_HSB_TO_RGB.pso",
                              "Hsb_HSB_TO_RGB_PMA.pso", "Hsb_HSB_HLOCK.pso",      "Hsb_HSB_HLOCK_PMA.pso"};
  const char* const gl3[6] = {
      "Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso", "Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso", "", ""};
  std::string code;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(gl2[i]);
    EXPECT_STREQ(GpuFx_ShaderName(kFxEntryHsb + i, GpuFxDialect::Glsl120), gl2[i]);
    EXPECT_STREQ(GpuFx_ShaderName(kFxEntryHsb + i, GpuFxDialect::Glsl330), gl3[i]);
    EXPECT_TRUE(Gl2Fx_ReadShaderFile(gl2[i], &code));
  }
  for (int premul : {0, 1}) EXPECT_TRUE(Gl2Fx_ReadShaderFile(GpuFx_HsbOnePassName(premul), &code));
}

}  // namespace
}  // namespace zorbe_test
