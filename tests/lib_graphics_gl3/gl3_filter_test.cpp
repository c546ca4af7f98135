// The filters' device side on the GL 3.3 back end (tests/support/
// gpu_filter_tests.h).
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_filters.h"
#include "lib/graphics/backends/gl3/gl3_pieces.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/gpu_filter_tests.h"

namespace zorbe_test {

// Binds the shared filter tests to this back end at compile time: each member forwards to a Gl3
// call or holds GLSL text, and the device set-up, ledger and error members come from Gl3Traits.
struct Gl3FxTraits : Gl3Traits {
  static constexpr DaDor::DeviceSlot kSlot = DaDor::DeviceSlot::Primary;
  static constexpr const char* kVersionLine = "#version 330 core\n";
  // Red, green and blue differ, about 255, 128 and 64 in eight bits, so swapped channels would
  // show.
  static inline const std::string kFragment = R"(#version 330 core
out vec4 oColor;
void main() { oColor = vec4(1.0, 0.5, 0.25, 1.0); }
)";
  // Every vertex lands on the same point, so a triangle drawn with it covers no dots.
  static inline const std::string kVertex = R"(#version 330 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
  static int FragmentShaderCount() { return DaDor::Gl3Api_Count(DaDor::Gl3Kind::FragmentShader); }
  // The 0 is how many creations still succeed before the failure; Gl3Api_ClearFailures takes it
  // away again.
  static void FailNextFragmentShader() { DaDor::Gl3Api_FailCreation(DaDor::Gl3Kind::FragmentShader, 0); }
  static void FailNextTexture() { DaDor::Gl3Api_FailCreation(DaDor::Gl3Kind::Texture2D, 0); }
  // The GL internal format of the graph's first piece only; 0 when that piece has no objects or no
  // texture.
  static unsigned TextureFormat(int graph) {
    const DaDor::PieceObjects* o = DaDor::ObjectsOf(FirstPieceOf(graph));
    return o && o->texture ? o->texture->internalFormat : 0;
  }
  static DaDor::GraphFxDeviceHooks Hooks() { return DaDor::Gl3Fx_Hooks(); }
  static void RegisterHooks() { DaDor::Gl3Fx_Register(); }
  static int BeginPass(DaDor::GraphFxContext* c, int* current, int* output) {
    return DaDor::Gl3Fx_BeginPass(c, current, output);
  }
  static int Finish(DaDor::GraphFxContext* c, int last, int result) { return DaDor::Gl3Fx_Finish(c, last, result); }
  static int GetWorkGraph(int f, int w, int h, int slot) { return DaDor::Gl3Fx_GetWorkGraph(f, w, h, slot); }
  static bool ReadShaderFile(const char* name, std::string* out) { return DaDor::Gl3Fx_ReadShaderFile(name, out); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuFilterTest, Gl3FxTraits);

}  // namespace zorbe_test
