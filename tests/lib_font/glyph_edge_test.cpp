// The folded edge ring: one pass over a glyph's box gives the dots of the
// nine alpha blits it stands for (eight edge copies, then the body), at
// every vector level.
#include <random>
#include <vector>

#include "lib/base/vector_level.h"
#include "lib/font/font_internal.h"
#include "tests/lib_font/font_fixture.h"

namespace DaDor::fonttest {
namespace {

class GlyphEdgeTest : public FontTest {};

// A glyph's alpha image as the layered drawing makes it: level k is the
// colour with alpha k x 17, level 0 a clear dot; blitted with the trans flag.
void MakeLevelImage(MEMIMG& img, const std::vector<uint8_t>& levels, int w, int h, uint32_t rgb) {
  ASSERT_EQ(MemImg_Init(&img, w, h, -1, 0, 1, 0, 1, 0, nullptr), 0);
  img.base->transColor = 0;
  img.base->useTrans = 1;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const uint32_t level = levels[static_cast<size_t>(j) * w + i] & 0x0F;
      const uint32_t v = level ? (rgb | (level * 17) << 24) : 0;
      std::memcpy(img.image + static_cast<ptrdiff_t>(img.base->pitch) * j + i * 4, &v, 4);
    }
}

// Every dot its own colour and top byte.
void PaintNoise(MEMIMG& img, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t v = rng();
      std::memcpy(img.image + static_cast<ptrdiff_t>(img.base->pitch) * y + x * 4, &v, 4);
    }
}

TEST_F(GlyphEdgeTest, FoldedRingIsTheNineBlitsDotForDot) {
  // How the glyph's levels are drawn: partial coverages that stack up to
  // eight deep with nothing full, full dots among them (a full copy after
  // partial ones, partial ones after a full one), every level, lone dots.
  struct Pattern {
    const char* what;
    int w, h;
    int fullPercent, clearPercent;  // the rest: levels 1..14
  } const patterns[] = {{"partial only", 9, 7, 0, 10}, {"every level", 17, 20, 25, 25}, {"solid", 6, 6, 100, 0},
                        {"sparse", 12, 9, 10, 70},     {"one dot", 1, 1, 0, 0},         {"thin column", 1, 11, 40, 20},
                        {"empty", 5, 5, 0, 100}};
  struct Colours {
    uint32_t edge, body;
  } const colours[] = {{0x606060, 0xFFFFFF}, {0x10E0F0, 0xF01008}, {0x808080, 0x808080}};
  // Glyph places on a 64 x 48 image whose draw area is (4, 3) - (60, 44):
  // inside, across each side of the area, across the image's corner, and
  // outside altogether.
  const int places[][2] = {{20, 12}, {2, 20}, {55, 20}, {20, 1}, {30, 40}, {-3, -4}, {58, 45}, {70, 10}};
  const MemImgRect area{4, 3, 60, 44};
  MEMIMG want{}, got{};
  ASSERT_EQ(MemImg_InitDefault(&want, 64, 48, 1), 0);
  ASSERT_EQ(MemImg_InitDefault(&got, 64, 48, 1), 0);
  const VectorLevel kept = Vector_Level();
  for (const VectorLevel level : {VectorLevel::Scalar, VectorLevel::Avx2}) {
    if (!Vector_Runs(level)) continue;
    ASSERT_EQ(Vector_SetLevel(level), 0);
    SCOPED_TRACE(Vector_LevelName(level));
    std::mt19937 rng(75);
    for (const Pattern& p : patterns)
      for (const Colours& c : colours)
        for (const auto& at : places) {
          SCOPED_TRACE(testing::Message() << p.what << ", colours " << std::hex << c.edge << "/" << c.body << std::dec
                                          << ", at " << at[0] << "," << at[1]);
          std::vector<uint8_t> levels(static_cast<size_t>(p.w) * p.h);
          for (uint8_t& l : levels) {
            const int roll = static_cast<int>(rng() % 100);
            l = roll < p.fullPercent ? 15 : roll < p.fullPercent + p.clearPercent ? 0 : 1 + rng() % 14;
            l |= static_cast<uint8_t>((rng() % 16) << 4);  // high bits are not the body's
          }
          MEMIMG edgeImage{}, bodyImage{};
          MakeLevelImage(edgeImage, levels, p.w, p.h, c.edge);
          MakeLevelImage(bodyImage, levels, p.w, p.h, c.body);
          const uint32_t seed = rng();
          PaintNoise(want, seed);
          PaintNoise(got, seed);
          MemImg_SetDrawArea(&area);
          for (const auto& o : kFontEdgeRing) MemImg_Blit(&want, &edgeImage, at[0] + o[0], at[1] + o[1], 1, nullptr);
          MemImg_Blit(&want, &bodyImage, at[0], at[1], 1, nullptr);
          FontEdgeStamp stamp;
          stamp.Build(levels.data(), p.w, p.w, p.h, c.edge | 0xFF000000u, c.body | 0xFF000000u);
          stamp.Draw(&got, at[0], at[1], area);
          for (int y = 0; y < want.height; ++y)
            ASSERT_EQ(std::memcmp(want.image + static_cast<ptrdiff_t>(want.base->pitch) * y,
                                  got.image + static_cast<ptrdiff_t>(got.base->pitch) * y, static_cast<size_t>(64) * 4),
                      0)
                << "row " << y;
          MemImg_Terminate(&edgeImage);
          MemImg_Terminate(&bodyImage);
        }
  }
  Vector_SetLevel(kept);
  MemImg_Terminate(&want);
  MemImg_Terminate(&got);
}

}  // namespace
}  // namespace DaDor::fonttest
