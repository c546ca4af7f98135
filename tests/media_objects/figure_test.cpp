// Number figures: counting toward a new value, right-to-left layout with
// group gaps, pop-up fading, full opacity at alpha 255, and the sprite
// figure's clamped count.
#include "media_objects/figure.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/media_objects/media_fixture.h"

namespace {

using zorbe_test::MediaTest;

class FigureTest : public MediaTest {
 protected:
  // Digit pictures of 10 x 10 dots, each its own colour.
  void WriteDigits() {
    for (int d = 0; d < 10; ++d)
      WritePicture("num/n" + std::to_string(d) + ".png", 10, 10, 0x102030u + 0x101000u * d, 0x102030u + 0x101000u * d);
    WritePicture("num/n+.png", 10, 10, 0xFFFFFF, 0xFFFFFF);
    WritePicture("num/n-.png", 10, 10, 0x808080, 0x808080);
  }
};

TEST(FigureCountTest, CountsTowardTheValue) {
  CFigure f;
  f.visible = true;
  f.SetValue(1000);
  const char* shown[] = {"0", "75", "143"};
  for (const char* expected : shown) {
    f.Draw(0, 0);
    EXPECT_EQ(f.Text(), expected);
  }
  for (int i = 0; i < 200 && f.Text() != "1000"; ++i) f.Draw(0, 0);
  EXPECT_EQ(f.Text(), "1000");

  CSpriteFigure s;
  s.SetValue(5000000);
  s.Draw(0, 0);
  EXPECT_EQ(s.Text(), "4000000");  // the difference is clamped to 1,000,000
  s.popUp = true;
  s.SetValue(7);
  s.Draw(0, 0);
  EXPECT_EQ(s.Text(), "7");
}

TEST_F(FigureTest, DigitsRightToLeftWithGroupGaps) {
  WriteDigits();
  CFigure f;
  f.Load("num\\n");
  EXPECT_TRUE(sink_.errors.empty());
  f.groupSize = 3;
  f.groupGap = 8;
  f.x = 400;
  f.SetValue(1234567);
  f.Draw(0, 100);  // counting from 0 shows 0 first
  f.SetValue(1234567);
  Clear();
  f.Draw(0, 100);
  ASSERT_EQ(f.Text(), "1234567");
  // Seven digits stepping 8 dots (10 wide, spacing -2) and two gaps of 8:
  // the ones digit at 400, the millions at 400 - 48 - 16.
  EXPECT_EQ(Ink().right, 410);
  EXPECT_EQ(Ink().left, 400 - 64);
  // Full strength at alpha 255: the picture's own colour, not a blend.
  EXPECT_EQ(Dot(405, 105), 0x102030u + 0x101000u * 7);
  EXPECT_EQ(Dot(400 - 64 + 1, 105), 0x102030u + 0x101000u * 1);
  EXPECT_EQ(Dot(400 - 64 + 11, 105), kBlack);  // the gap after the millions
}

TEST_F(FigureTest, PopUpRisesFadesAndHides) {
  WriteDigits();
  CFigure f;
  f.popUp = true;
  f.Load("num\\n");
  f.SetValue(5);
  f.x = 300;
  int draws = 0;
  while (f.visible && draws < 100) {
    Clear();
    f.Draw(0, 200);
    ++draws;
    if (draws == 1) {
      EXPECT_EQ(Dot(305, 205), 0x102030u + 0x101000u * 5);
      EXPECT_EQ(Dot(300 - 7, 205), 0xFFFFFFu);  // the plus before a positive value
    }
  }
  EXPECT_EQ(draws, 22);
  EXPECT_EQ(f.y, -22);
  EXPECT_EQ(f.alpha, 0);
}

}  // namespace
