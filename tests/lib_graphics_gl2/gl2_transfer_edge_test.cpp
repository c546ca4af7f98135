// What a transfer writes into a texture: the copy of the image's last
// column and row into the texture beyond it, and textures of an explicit
// device format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// 3 x 2 dots 1..6 written where a piece's image ends (or not) inside its
// texture.
TEST(Gl2EdgeCopy, TheLastColumnAndRowAreRepeatedWhereTheImageEndsInsideItsTexture) {
  // The numbers make each dot traceable: row 0 is 1 2 3, row 1 is 4 5 6, so a repeated number in a
  // result shows which column or row was copied. The last table row passes a part one dot high and
  // so takes only 1 2 3 from here.
  const std::vector<uint32_t> dots = {1, 2, 3, 4, 5, 6};
  struct Row {
    const char* what;
    int usedW, usedH, texW, texH;
    GraphRect part;
    GraphRect box;
    std::vector<uint32_t> written;
  };
  // An edge is added only on a side where the part reaches the used size and the texture goes on
  // beyond it. In the corner row the part ends at 3 x 2, which is the used size, in a 4 x 4
  // texture: the box grows to 4 x 3, each row repeats its last dot, and the new bottom row repeats
  // 4 5 6 with 6 again in the corner.
  const Row rows[] = {
      {"inside the image", 8, 8, 8, 8, {0, 0, 3, 2}, {0, 0, 3, 2}, dots},
      {"the right edge", 3, 8, 4, 8, {0, 0, 3, 2}, {0, 0, 4, 2}, {1, 2, 3, 3, 4, 5, 6, 6}},
      {"the bottom edge", 8, 6, 8, 8, {5, 4, 8, 6}, {5, 4, 8, 7}, {1, 2, 3, 4, 5, 6, 4, 5, 6}},
      {"both, the corner from up and left",
       3,
       2,
       4,
       4,
       {0, 0, 3, 2},
       {0, 0, 4, 3},
       {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6}},
      {"short of the edge", 3, 2, 4, 4, {0, 0, 3, 1}, {0, 0, 4, 1}, {1, 2, 3, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GRAPHTEXPIECE piece{};
    piece.usedWidth = r.usedW;
    piece.usedHeight = r.usedH;
    piece.textureWidth = r.texW;
    piece.textureHeight = r.texH;
    std::vector<uint32_t> widened;
    GraphRect box{};
    // The result is read through the returned pointer and not through `widened`, so a row holds
    // whether the answer lies in the input or in the vector. Both have to stay alive until the
    // comparison below.
    const uint32_t* out = Gl2_WidenToEdge(piece, r.part, dots.data(), &widened, &box);
    EXPECT_EQ(box.left, r.box.left);
    EXPECT_EQ(box.right, r.box.right);
    EXPECT_EQ(box.bottom, r.box.bottom);
    const size_t n = static_cast<size_t>(box.right - box.left) * static_cast<size_t>(box.bottom - box.top);
    EXPECT_EQ(std::vector<uint32_t>(out, out + n), r.written);
  }
}

class Gl2PowerOfTwoTest : public Gl2LibraryTest {
 protected:
  // The switch has to be on before the test body calls Start, because the device started there is
  // the one that must report pow2Required.
  void SetUp() override {
    Gl2LibraryTest::SetUp();
    Gl2Backend_PowerOfTwoTexturesOnly(true);
  }
  // The switch belongs to the back end and not to this fixture, so it is put back here; left on,
  // it would carry over into later tests of the same process.
  void TearDown() override {
    Gl2Backend_PowerOfTwoTexturesOnly(false);
    Gl2LibraryTest::TearDown();
  }
};

// A 30 x 30 image in a 32 x 32 texture: column and row 30 hold the image's
// edge, 31 stays empty.
TEST_F(Gl2PowerOfTwoTest, AnImageNarrowerThanItsTextureHasItsEdgeCopiedIntoTheTexture) {
  Start(320, 240);
  ASSERT_EQ(GraphicsDeviceCapabilities.pow2Required, 1);
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(30, 30, &image), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      // Red holds x * 8 and blue y * 8, at most 29 * 8 = 232, so neither leaves its byte.
      // Neighbouring columns and rows differ by 8, which makes a copy of column 28 (224) instead
      // of 29 (232) show up.
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8);
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  const int g = GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
  BaseImage_Release(&image);
  ASSERT_GE(g, 0);
  auto* texture = const_cast<Gl2Texture*>(Gl2Backend_GraphTexture(g));
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->width, 32);
  ASSERT_EQ(Gl2Backend_Api()->MakeDrawable(texture, 0), 0);
  std::vector<uint32_t> dots(32 * 32);
  ASSERT_EQ(Gl2Backend_Api()->ReadTarget(texture, 0, 0, 32, 32, dots.data()), 0);
  // The stride is the texture's 32 and not the image's 30: dot (30, 5) is at 5 * 32 + 30 = 190.
  // The mask drops alpha, so only colour is compared.
  const auto at = [&](int x, int y) { return dots[static_cast<size_t>(y * 32 + x)] & 0xFFFFFF; };
  EXPECT_EQ(at(30, 5), at(29, 5));
  EXPECT_EQ(at(5, 30), at(5, 29));
  EXPECT_EQ(at(30, 30), at(29, 29));
  EXPECT_EQ(at(31, 5), 0u);
  EXPECT_EQ(at(5, 31), 0u);
  GraphHandle_Delete(g);
}

// A set's explicit device format makes its texture; one the device lacks
// is refused.
TEST_F(Gl2LibraryTest, AnExplicitDeviceFormatMakesTheTexture) {
  Start(320, 240);
  struct Row {
    const char* what;
    int code;
    GLenum format;  // 0: refused
  };
  const Row rows[] = {
      {"A4R4G4B4", 7, GL_RGBA4},
      {"R16F", 17, GL_R16F},
      {"A32B32G32R32F", 22, GL_RGBA32F},
      {"no such code", 40, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GraphCreateParam p;
    GraphCreateParam_InitRenderTarget(&p, 32, 1);
    // The parameters are declared without values, so the init call has to come first and the
    // explicit format is then written over what it set.
    p.deviceFormat = r.code;
    const int g = GraphHandle_CreateFromParam(&p, 8, 8, 0, 0, 0, 0);
    if (!r.format) {
      EXPECT_EQ(g, -1);
      continue;
    }
    ASSERT_GE(g, 0);
    const Gl2Texture* texture = Gl2Backend_GraphTexture(g);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->internalFormat, r.format);
    GraphHandle_Delete(g);
  }
}

}  // namespace
}  // namespace zorbe_test
