// The texel question of the software triangles: for every dot of a 48 x 48
// image, MemImg_TriangleTexelAt names the texel that MemImg_DrawTriangle
// puts there (a source whose every texel has a colour of its own), and no
// texel where the draw leaves the dot alone. Triangles of every turn,
// scaled, mirrored, reaching past the image and with texture coordinates
// past the picture.
#include <gtest/gtest.h>

#include <vector>

#include "lib/soft/triangle.h"
#include "tests/lib_soft/soft_fixture.h"

namespace {

using namespace soft_test;
using DaDor::MEMIMGVERTEX;

constexpr int kSize = 48;
constexpr int kPictureW = 13, kPictureH = 7;

// A colour for each texel (never 0, the untouched destination).
uint32_t TexelColour(int col, int row) {
  return 0x010000u | static_cast<uint32_t>(col) << 8 | static_cast<uint32_t>(row);
}

class TriangleTexel : public SoftTest {};

TEST_F(TriangleTexel, NamesTheTexelTheDrawPutsOnEveryDot) {
  oracle::Img picture = Plain(1, kPictureW, kPictureH);
  picture.useTrans = false;
  for (int row = 0; row < kPictureH; ++row)
    for (int col = 0; col < kPictureW; ++col) picture.at(col, row) = TexelColour(col, row);
  auto src = Make(picture);
  const int w = kPictureW, h = kPictureH;
  const struct Case {
    const char* what;
    std::vector<MEMIMGVERTEX> v;
  } cases[] = {
      {"upright, unscaled", {{5, 5, 0, 0}, {18, 5, w, 0}, {5, 12, 0, h}}},
      {"the quad's second half", {{18, 5, w, 0}, {5, 12, 0, h}, {18, 12, w, h}}},
      {"zoomed 150 % and turned 30 degrees", {{10, 4, 0, 0}, {26, 13, w, 0}, {5, 13, 0, h}}},
      {"turned 90 degrees", {{30, 5, 0, 0}, {30, 24, w, 0}, {20, 5, 0, h}}},
      {"mirrored", {{40, 10, 0, 0}, {3, 10, w, 0}, {40, 30, 0, h}}},
      {"thin and steep", {{20, 0, 0, 0}, {23, 47, w, 0}, {21, 47, 0, h}}},
      {"past the image's edges", {{-10, -6, 0, 0}, {60, 20, w, 0}, {-4, 52, 0, h}}},
      {"texels past the picture", {{4, 4, -3, -2}, {44, 8, w + 4, 0}, {8, 44, 0, h + 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oracle::Img blank = Plain(1, kSize, kSize);
    auto dst = Make(blank);
    st_.mode = 0;
    st_.param = 255;
    st_.area = {0, 0, kSize, kSize};
    Apply(st_);
    DaDor::MemImg_DrawTriangle(&dst->m, &src->m, c.v.data(), 0, nullptr, 0);
    const oracle::Img drawn = Read(dst->m, blank);
    int covered = 0, mismatches = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        int32_t col = -1, row = -1;
        const bool named = DaDor::MemImg_TriangleTexelAt(c.v.data(), w, h, x, y, &col, &row);
        const uint32_t got = drawn.at(x, y);
        const uint32_t asked = named ? TexelColour(col, row) : 0u;
        covered += got != 0;
        if (got != asked && ++mismatches <= 3)
          ADD_FAILURE() << "dot " << x << ", " << y << ": drawn " << std::hex << got << ", named " << asked;
      }
    EXPECT_GT(covered, 0) << "the case draws";
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
