// Filled box: every blend mode in both colour types.
#include "lib/soft/blend.h"
#include "tests/lib_soft/soft_fixture.h"

namespace soft_test {
namespace {

using namespace DaDor;
using soft::Pack16;

// Fills are tested through single dots with written results, then through whole images for
// geometry and refusals.
class BoxTest : public SoftTest {
 protected:
  // Fills a 1x1 image and returns its dot. Bright is set on each call, so a tint from an earlier
  // row does not carry over. The null rectangle stands for the whole draw area.
  uint32_t FillOne(int ct, uint32_t dot, uint32_t colour, int mode, int p, uint32_t bright = 0x00FFFFFF) {
    oracle::Img d = Plain(ct, 1, 1, dot);
    auto img = Make(d);
    MemImg_SetBlendMode(mode, p);
    MemImg_SetBright(bright);
    MemImg_FillBox(&img->m, nullptr, colour);
    return Read(img->m, d).dots[0];
  }
};

TEST_F(BoxTest, WorkedDots) {
  // Bright below full scales every channel by v * bright >> 8, so with 0x00FFFFFE white becomes
  // 254, 254, 253. Mode 10 inverts after that tint: 255 * 128 >> 8 = 127, and 255 - 127 = 128, or
  // 0x80. In the 16-bit add, green 32 + 32 overflows: green ends at 62 and the carry stays behind
  // as red 1.
  const struct {
    const char* what;
    int ct;
    uint32_t dot, colour;
    int mode, p;
    uint32_t bright, want;
  } cases[] = {
      {"mode 0 writes the top byte", 1, 0x11223344, 0xAA102030, 0, 0, 0x00FFFFFF, 0xAA102030},
      {"mode 1 keeps the top byte", 1, 0x11000000, 0xAAFFFFFF, 1, 128, 0x00FFFFFF, 0x117F7F7F},
      {"mode 1 p=255 is mode 0", 1, 0x11000000, 0xAA102030, 1, 255, 0x00FFFFFF, 0xAA102030},
      {"mode 2 leaves carry", 1, 0x11FF0000, 0x00FF0000, 2, 255, 0x00FFFFFF, 0x01FF0000},
      {"mode 2 leaves 0", 1, 0x11000000, 0x00010101, 2, 255, 0x00FFFFFF, 0x00010101},
      {"mode 3 leaves 0", 1, 0x11808080, 0x00010101, 3, 255, 0x00FFFFFF, 0x0081817F},
      {"mode 4 ignores p", 1, 0x00FFFFFF, 0x00FFFFFF, 4, 0, 0x00FFFFFF, 0x00FEFEFE},
      {"mode 10 p=0 unchanged", 1, 0x12345678, 0x00FFFFFF, 10, 0, 0x00FFFFFF, 0x12345678},
      {"mode 11 p=0 unchanged", 1, 0x12345678, 0x00FFFFFF, 11, 0, 0x00FFFFFF, 0x12345678},
      {"mode 1 p=0 unchanged", 1, 0x12345678, 0x00FFFFFF, 1, 0, 0x00FFFFFF, 0x12345678},
      {"bright tints by >> 8", 1, 0, 0x00FFFFFF, 0, 0, 0x00FFFFFE, 0x00FEFEFD},
      {"mode 10 inverts the tinted colour", 1, 0x00808080, 0x00FFFFFF, 10, 255, 0x00808080, 0x00808080},
      {"16 mode 4", 0, 0xFFFF, 0xFFFF, 4, 0, 0x00FFFFFF, Pack16(30, 62, 30)},
      {"16 mode 1 p=128", 0, 0, 0xFFFF, 1, 128, 0x00FFFFFF, Pack16(15, 31, 15)},
      {"16 mode 2", 0, Pack16(0, 32, 0), Pack16(0, 32, 0), 2, 255, 0x00FFFFFF, Pack16(1, 62, 0)},
      {"16 mode 3", 0, Pack16(10, 20, 10), Pack16(5, 5, 5), 3, 255, 0x00FFFFFF, Pack16(7, 16, 5)},
      {"16 mode 10 p=255", 0, 0x1234, 0, 10, 255, 0x00FFFFFF, 0xFFFF},
      {"16 colour above FFFF is masked", 0, 0, 0x1F800, 0, 0, 0x00FFFFFF, 0xF800},
      {"16 masked in mode 2", 0, 0, 0xFFFF0000 | Pack16(3, 3, 3), 2, 255, 0x00FFFFFF, Pack16(3, 3, 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(FillOne(c.ct, c.dot, c.colour, c.mode, c.p, c.bright), c.want) << c.what;
}

TEST_F(BoxTest, CornersInEitherOrderAndClipping) {
  oracle::Img d = Plain(0, 12, 12, 0);
  auto a = Make(d), b = Make(d), c = Make(d);
  MemImg_SetBlendMode(0, 0);
  // The second rectangle names the same corners in reverse. Both must cover columns and rows 0 to
  // 9, without gaining or losing an edge when the corners are swapped.
  MemImgRect r1{0, 0, 10, 10}, r2{10, 10, 0, 0};
  MemImg_FillBox(&a->m, &r1, 0x1234);
  MemImg_FillBox(&b->m, &r2, 0x1234);
  EXPECT_EQ(Read(a->m, d).dots, Read(b->m, d).dots);
  // Odd width on 16 bits: every dot of each line, the last by itself.
  MemImgRect area{1, 2, 8, 5};
  // Set only after the first two fills, which it would otherwise clip. It is 7 dots wide and 3
  // high, since right and bottom are exclusive.
  MemImg_SetDrawArea(&area);
  MemImg_FillBox(&c->m, nullptr, 0xABCD);
  oracle::Img got = Read(c->m, d);
  // Checks all 144 dots, so a spill past the area shows as well as a gap within it.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(got.at(x, y), (x >= 1 && x < 8 && y >= 2 && y < 5) ? 0xABCDu : 0u);
  MemImgRect outside{20, 20, 30, 30};
  // The colour 0 differs from the 0xABCD already there, so a fill that wrongly reached the area
  // would erase dots and be noticed.
  MemImg_FillBox(&c->m, &outside, 0);
  EXPECT_EQ(Read(c->m, d).dots, got.dots);
}

TEST_F(BoxTest, RefusedDestinationsAndModesStayUnchanged) {
  // Modes that draw on ordinary images are mixed with modes that do nothing, since a palette or
  // alpha destination is refused whatever the mode.
  for (int mode : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, -1}) {
    oracle::Img pal = Plain(1, 3, 3, 5);
    pal.palette = true;
    pal.pal.assign(256, 0);
    oracle::Img alpha = Plain(1, 3, 3, 0x80112233);
    alpha.alpha = true;
    for (const oracle::Img& d : {pal, alpha}) {
      auto img = Make(d);
      MemImg_SetBlendMode(mode, 128);
      MemImg_FillBox(&img->m, nullptr, 0x00FFFFFF);
      EXPECT_EQ(Read(img->m, d).dots, d.dots) << mode;
    }
  }
  // An ordinary destination at parameter 128 leaves the mode as the only ground for refusal.
  for (int mode : {5, 9, 12, -1}) EXPECT_EQ(FillOne(1, 0x12345678, 0x00FFFFFF, mode, 128), 0x12345678u);
}

}  // namespace
}  // namespace soft_test
