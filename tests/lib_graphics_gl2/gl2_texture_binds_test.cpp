// The textures the GL 2.1 call layer binds: a unit that holds the texture a
// draw asks for already is not sent it again (the batches a blend change
// ends each draw with the texture bound once), and a texture that goes
// leaves no record behind, so that the next texture GL gives its name to is
// bound again where it is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/graphics/backends/gl2/gl2_api.h"
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/image/draw_blend.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/env_var.h"
#include "tests/support/graph_dots.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

class Gl2TextureBindsTest : public Gl2LibraryTest {
 protected:
  // Mesa gives a deleted texture's name to the next texture made (as other
  // drivers do) only when asked to, at the context's making.
  void SetUp() override {
    SetEnv("force_gl_names_reuse", "true");
    Gl2LibraryTest::SetUp();
  }
  void TearDown() override {
    Gl2LibraryTest::TearDown();
    SetEnv("force_gl_names_reuse", reuse_);
  }
  // An opaque 8 x 8 graph of one colour (0x00RRGGBB), made from an image.
  static int Plain(uint32_t rgb) {
    const auto dot = [rgb](int, int) { return 0xFF000000u | rgb; };
    return MakeDotGraph(8, 8, dot, false);
  }
  // The colours of the 8 x 8 dots at (x, 0) of the screen.
  static std::vector<uint32_t> SquareAt(int x) { return MappedColours(-1, {x, 0, x + 8, 8}); }
  static GLuint NameOf(int graph) {
    const Gl2Texture* t = Gl2Backend_GraphTexture(graph);
    return t ? t->name : 0;
  }

 private:
  const std::optional<std::string> reuse_ = GetEnv("force_gl_names_reuse");
};

// Three draws of one graph under blends that change between them: three
// batches, and the graph's texture bound for the first only, what the
// screen shows unchanged.
TEST_F(Gl2TextureBindsTest, DrawsOfOneTextureBindItOnce) {
  Start(64, 64);
  const int other = Plain(0x2040C0), graph = Plain(0x20C040);
  ASSERT_GE(other, 0);
  ASSERT_GE(graph, 0);
  // Unit 0 holds another texture when the count starts.
  ASSERT_EQ(DrawState_SetBlendMode(DrawBlend::Alpha, 255), 0);
  ASSERT_EQ(Draw2D_Graph(40, 0, other, 1), 0);
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  Gl2Api_ClearRecorded();
  Gl2Api_SetRecording(true);
  const DrawBlend blends[3] = {DrawBlend::Alpha, DrawBlend::Add, DrawBlend::Alpha};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(DrawState_SetBlendMode(blends[i], 255), 0);
    ASSERT_EQ(Draw2D_Graph(i * 10, 0, graph, 1), 0);
  }
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  Gl2Api_SetRecording(false);
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawArrays"), 3) << "a batch for each blend";
  EXPECT_EQ(Gl2Api_RecordedCount("glBlendFuncSeparate"), 2) << "the first blend is the one sent before";
  EXPECT_EQ(Gl2Api_RecordedCount("glBindTexture"), 1) << "the texture was bound again on the unit that held it";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SquareAt(i * 10), std::vector<uint32_t>(64, 0x20C040u)) << "draw " << i;
  EXPECT_EQ(SquareAt(40), std::vector<uint32_t>(64, 0x2040C0u));
  GraphHandle_Delete(graph);
  GraphHandle_Delete(other);
}

// A graph drawn (its texture left on unit 0), then deleted; the next graph
// made gets its texture's name from GL. Drawn after another texture took
// the unit, it shows its own dots: its texture was bound when it was made
// and filled (a record that still held the name would have filled the
// unit's texture instead), and again for its draw.
TEST_F(Gl2TextureBindsTest, ATextureMadeUnderADeletedOnesNameIsBoundAgain) {
  Start(64, 64);
  const int other = Plain(0x2040C0);
  const int gone = Plain(0xC02040);
  ASSERT_GE(other, 0);
  ASSERT_GE(gone, 0);
  ASSERT_EQ(DrawState_SetBlendMode(DrawBlend::Alpha, 255), 0);
  ASSERT_EQ(Draw2D_Graph(0, 0, gone, 1), 0);
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  ASSERT_EQ(SquareAt(0), std::vector<uint32_t>(64, 0xC02040u));
  const GLuint name = NameOf(gone);
  ASSERT_NE(name, 0u);
  ASSERT_EQ(GraphHandle_Delete(gone), 0);
  const int graph = Plain(0x20C040);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(NameOf(graph), name) << "GL gives the deleted texture's name to the next one";
  ASSERT_EQ(Draw2D_Graph(10, 0, other, 1), 0);
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  ASSERT_EQ(Draw2D_Graph(20, 0, graph, 1), 0);
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  EXPECT_EQ(SquareAt(10), std::vector<uint32_t>(64, 0x2040C0u));
  EXPECT_EQ(SquareAt(20), std::vector<uint32_t>(64, 0x20C040u)) << "the new texture's own dots";
  GraphHandle_Delete(graph);
  GraphHandle_Delete(other);
}

}  // namespace
}  // namespace zorbe_test
