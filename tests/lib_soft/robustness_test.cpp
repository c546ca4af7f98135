// What the drawing operations do with arguments their callers should never
// pass: nothing outside the images is read or written (the sanitizers watch).
#include "tests/lib_soft/soft_fixture.h"

namespace soft_test {
namespace {

using namespace DaDor;

class Robustness : public SoftTest {};

TEST_F(Robustness, DrawAreaLargerThanTheDestinationStaysInsideIt) {
  oracle::Img s = Plain(1, 6, 6, 0x00FFFFFF);
  auto src = Make(s);
  oracle::Img d = Plain(1, 4, 3, 0);
  auto dst = Make(d, 16);  // tight pitch: a dot past the edge is past the block
  MemImgRect area{-10, -10, 100, 100};
  MemImg_SetDrawArea(&area);
  for (int mode : {0, 1, 2, 4}) {
    MemImg_SetBlendMode(mode, 200);
    MemImg_Blit(&dst->m, &src->m, -1, -1, 0, nullptr);
    MemImgRect r{-3, -3, 20, 20};
    MemImg_BlitStretched(&dst->m, &src->m, &r, 0, nullptr);
    MemImg_FillBox(&dst->m, nullptr, 0x00123456);
    MemImg_FillBox(&dst->m, &r, 0x00123456);
  }
  SUCCEED();
}

TEST_F(Robustness, OverlappingViewsOfOneImage) {
  Image img, a, b;
  ASSERT_EQ(MemImg_Init(&img.m, 8, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
  MemImg_Clear(&img.m, nullptr, 0x00010203);
  ASSERT_EQ(MemImg_Derive(&a.m, &img.m, 0, 0, 6, 4), 0);
  ASSERT_EQ(MemImg_Derive(&b.m, &img.m, 2, 0, 6, 4), 0);
  MemImg_SetBlendMode(0, 0);
  MemImg_Blit(&b.m, &a.m, 0, 0, 0, nullptr);  // rows overlap in memory
  oracle::Img got = Read(img.m, Plain(1, 8, 4));
  EXPECT_EQ(got.at(7, 3), 0x00010203u);
}

TEST_F(Robustness, OutOfRangeStateIsClamped) {
  MemImg_SetBlendImageParam(-1, -1);  // the ramp would divide by zero
  MemImg_SetBlendImageParam(999, 999);
  oracle::Img s = Plain(1, 2, 2, 0x00FFFFFF);
  auto src = Make(s);
  oracle::Img d = Plain(1, 2, 2, 0x00123456);
  auto a = Make(d), b = Make(d);
  MemImg_SetBlendMode(2, 300);  // rows of the tables past their end
  MemImg_Blit(&a->m, &src->m, 0, 0, 0, nullptr);
  MemImg_SetBlendMode(2, 255);
  MemImg_Blit(&b->m, &src->m, 0, 0, 0, nullptr);
  EXPECT_EQ(Read(a->m, d).dots, Read(b->m, d).dots);
  MemImg_SetBlendMode(1, -40);
  MemImg_Blit(&a->m, &src->m, 0, 0, 0, nullptr);  // as p = 0: nothing
  EXPECT_EQ(Read(a->m, d).dots, Read(b->m, d).dots);
}

TEST_F(Robustness, InvalidImagesAreIgnored) {
  MEMIMG none{};
  oracle::Img d = Plain(1, 2, 2, 7);
  auto dst = Make(d);
  MemImg_SetBlendMode(0, 0);
  MemImg_Blit(&dst->m, &none, 0, 0, 0, nullptr);
  MemImg_Blit(&none, &dst->m, 0, 0, 0, nullptr);
  MemImgRect r{0, 0, 2, 2};
  MemImg_BlitStretched(&dst->m, &none, &r, 0, nullptr);
  MemImg_BlitStretched(&dst->m, &dst->m, nullptr, 0, nullptr);
  MemImg_FillBox(&none, nullptr, 0);
  MemImg_Clear(&none, nullptr, 0);
  MemImg_Terminate(&none);
  EXPECT_EQ(Read(dst->m, d).dots, d.dots);
}

}  // namespace
}  // namespace soft_test
