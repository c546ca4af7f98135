// CText's plain layout and drawing: the indent flag, the byte-count line
// cutting with its line-start rule and reveal times, the text and line
// limits, and the colour, edge and shadow copies of the three draws.
#include "media_objects/text_object.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/media_objects/text_fixture.h"

namespace {

using namespace zorbe_test;
using namespace zorbe_test::sjis;

class TextObjectTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    text_.SetupFont();
    ASSERT_GE(text_.FontHandle(), 0);
  }
  // Advances the plain layout to `time` without drawing.
  void Measure(int time) { text_.AdvanceLine(time); }

  CText text_;
};

TEST_F(TextObjectTest, FontSetUpGivesLinePitchAndGap) {
  CText t;
  EXPECT_EQ(t.FontHandle(), -1);
  EXPECT_EQ(t.linePitch, 28);
  EXPECT_EQ(t.lineGap, 10);
  EXPECT_EQ(t.faceName, kFace);
  EXPECT_TRUE(t.SetupFont());
  EXPECT_EQ(t.linePitch, 39);  // int(28 x 1.4)
  EXPECT_EQ(t.lineGap, 18);    // int(28 x 0.6 + 2)
}

TEST_F(TextObjectTest, IndentFlagForAWholeBracketedLine) {
  struct Case {
    std::string text;
    bool indent;
  };
  const Case cases[] = {
      {kOpen + kA + kI + kU + kClose, true},       // 「あいう」: 10 bytes
      {kParen + kA + kI + kU + "\x81\x6A", true},  // （あいう）
      {kOpen + kA + kI + kClose, true},            // 8 bytes
      {kOpen + kA + kClose, false},                // 6 bytes: too short
      {kOpen + kA + kI + kU + kMaru, false},       // not closed
      {kA + kI + kU + kClose, false},              // not opened
      {"u" + kA + kI + kU + kClose, true},         // "u" is the second byte of 「
      {std::string("abcdefg"), false},
  };
  for (const Case& c : cases) {
    text_.SetText(c.text);
    EXPECT_EQ(text_.Indent(), c.indent) << c.text;
  }
}

TEST_F(TextObjectTest, PlainRevealTimes) {
  // あ、い: あ at 0, 、 at 3, い at 3 + 12.
  text_.SetText(kA + kTen + kI);
  struct Step {
    int time;
    std::string line;
  };
  for (const Step& s : {Step{0, kA}, Step{2, kA}, Step{3, kA + kTen}, Step{14, kA + kTen}, Step{15, kA + kTen + kI}}) {
    Measure(s.time);
    EXPECT_EQ(text_.Line(0), s.line) << s.time;
  }
  // Every long pause of the plain layout costs four units.
  for (const std::string& pause :
       {kMaru, kTen, std::string("\x81\x63"), std::string("\x81\x49"), std::string("\x81\x48")}) {
    text_.SetText(pause + kA);
    Measure(11);
    EXPECT_EQ(text_.Line(0), pause) << pause;
    Measure(12);
    EXPECT_EQ(text_.Line(0), pause + kA) << pause;
  }
}

TEST_F(TextObjectTest, FullLinesTakeOneLineStartCharacterMore) {
  text_.maxLineBytes = 54;
  const std::string full = std::string(55, 'a');
  text_.SetText(full + kMaru + kMaru + "b");
  Measure(100000);
  EXPECT_EQ(text_.Line(0), full + kMaru);  // the first 。 hangs on the full line
  EXPECT_EQ(text_.Line(1), kMaru + "b");   // the second one goes down
  EXPECT_EQ(text_.LineIndex(), 1);
  // An ordinary character starts the next line.
  text_.SetText(full + kI + kU);
  Measure(100000);
  EXPECT_EQ(text_.Line(0), full);
  EXPECT_EQ(text_.Line(1), kI + kU);
  // The set is searched byte-wise: "b" is the second byte of ッ (83 62) and
  // hangs like it.
  text_.SetText(full + "bc");
  Measure(100000);
  EXPECT_EQ(text_.Line(0), full + "b");
  EXPECT_EQ(text_.Line(1), "c");
}

TEST_F(TextObjectTest, BackslashNBreaksAndOtherEscapesVanish) {
  text_.SetText("ab\\ncd\\xef\ngh");
  Measure(100000);
  EXPECT_EQ(text_.Line(0), "ab");
  EXPECT_EQ(text_.Line(1), "cdef");
  EXPECT_EQ(text_.Line(2), "gh");
  EXPECT_EQ(text_.LineIndex(), 2);
  // A break costs no time: "ab\ncd" shows c at time 6.
  text_.SetText("ab\\ncd");
  Measure(6);
  EXPECT_EQ(text_.Line(1), "c");
}

TEST_F(TextObjectTest, IndentedContinuationLinesStartWithAFullWidthSpace) {
  text_.maxLineBytes = 6;
  text_.SetText(kOpen + kA + kI + kU + kE + kO + kClose);
  ASSERT_TRUE(text_.Indent());
  Measure(100000);
  EXPECT_EQ(text_.Line(0), kOpen + kA + kI + kU);
  EXPECT_EQ(text_.Line(1), kSpace + kE + kO + kClose);
}

TEST_F(TextObjectTest, LongTextsAreCutAtTheBufferWithoutSplittingACharacter) {
  std::string text = "a" + std::string();
  while (text.size() < 5000) text += kA;  // a, then two-byte characters from an odd offset
  text_.SetText(text);
  EXPECT_EQ(text_.Text().size(), 4095u);  // 1 + 2 x 2047
  text_.SetText(kA + std::string(5000, 'x'));
  EXPECT_EQ(text_.Text().size(), 4095u);
  text_.SetText(kA + std::string(1, '\0') + kI);  // nothing from a zero byte on
  EXPECT_EQ(text_.Text(), kA);
}

TEST_F(TextObjectTest, ThePlainLayoutStopsAtItsTwentyLineSlots) {
  text_.maxLines = 100;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "x\n";
  text_.SetText(text);
  text_.DrawLine(0, 0, 100000, 1.0f);
  EXPECT_LE(text_.LineIndex(), CText::kLineSlots);
  EXPECT_EQ(text_.Line(CText::kLineSlots - 1), "x");
  // A smaller maximum stops earlier.
  text_.maxLines = 3;
  text_.SetText(text);
  Measure(100000);
  EXPECT_EQ(text_.LineIndex(), 3);
  EXPECT_EQ(text_.Line(2), "x");
}

TEST_F(TextObjectTest, MeasureOnlyDrawsNothingAndKeepsTheEndPosition) {
  text_.SetText(kA + kI);
  text_.DrawLine(10, 20, 0, 1.0f);
  const int ex = text_.EndX(), ey = text_.EndY();
  EXPECT_EQ(ex, 10 + CText::MeasureString(kA, text_.FontHandle()));
  EXPECT_EQ(ey, 20);
  Clear();
  text_.AdvanceLine(3);
  EXPECT_EQ(text_.Line(0), kA + kI);
  EXPECT_EQ(Ink(0, 0, kW, kH), 0);
  EXPECT_EQ(text_.EndX(), ex);
  EXPECT_EQ(text_.EndY(), ey);
}

// The text colour, edge and shadow of the three draws, on one dot row.
TEST_F(TextObjectTest, ColourEdgeAndShadowCopies) {
  const uint32_t red = 0xFF0000;
  // Dots with some of the channel at `shift` (green: the edge, blue: the shadow).
  const auto WithChannel = [](int shift) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += (Dot(x, y) >> shift & 0xFF) != 0;
    return n;
  };
  text_.colour = DaDor::ScreenColor_FromRgb(255, 0, 0);
  text_.edgeColour = DaDor::ScreenColor_FromRgb(0, 255, 0);
  text_.shadowColour = DaDor::ScreenColor_FromRgb(0, 0, 255);
  text_.SetText(kKan + kJi);
  struct Case {
    const char* what;
    bool edge, shadow;
    int way;  // 0 DrawAll, 1 DrawLine, 2 DrawRevealed
  };
  for (int way = 0; way < 3; ++way)
    for (const Case c : {Case{"plain", false, false, way}, Case{"edge", true, false, way},
                         Case{"shadow", false, true, way}, Case{"both", true, true, way}}) {
      SCOPED_TRACE(std::string(c.what) + " way " + std::to_string(way));
      text_.edge = c.edge;
      text_.shadow = c.shadow;
      text_.SetText(kKan + kJi);
      Clear();
      if (way == 0) text_.DrawAll(100, 100, 1.0f);
      if (way == 1) text_.DrawLine(100, 100, 1000, 1.0f);
      if (way == 2) text_.DrawRevealed(100, 100, 1000, 1.0f);
      const int w = 2 * CText::MeasureString(kKan, text_.FontHandle());
      EXPECT_GT(Count(100, 90, 100 + w + 10, 160, red), 50);
      EXPECT_EQ(WithChannel(8) > 0, c.edge);
      EXPECT_EQ(WithChannel(0) > 0, c.shadow);
      // Nothing left of or above the edge's two dots.
      EXPECT_EQ(Ink(0, 0, 98, kH), 0);
      EXPECT_EQ(Ink(0, 0, kW, 90), 0);
    }
}

TEST_F(TextObjectTest, OffsetsMoveEveryDraw) {
  text_.SetText(kA);
  text_.DrawAll(100, 100, 1.0f);
  const int alone = Ink(100, 100, 140, 140);
  ASSERT_GT(alone, 0);
  Clear();
  text_.offsetX = 200;
  text_.offsetY = 50;
  text_.DrawAll(100, 100, 1.0f);
  EXPECT_EQ(Ink(100, 100, 140, 140), 0);
  EXPECT_EQ(Ink(300, 150, 340, 190), alone);
}

TEST_F(TextObjectTest, NoFontDrawsNothing) {
  CText t;  // no SetupFont
  t.SetText(kA + kI);
  t.DrawAll(10, 10, 1.0f);
  t.DrawLine(10, 10, 1000, 1.0f);
  t.DrawRevealed(10, 10, 1000, 1.0f);
  EXPECT_EQ(Ink(0, 0, kW, kH), 0);
  EXPECT_TRUE(t.AllShown());
}

TEST_F(TextObjectTest, FirstLineWidthStopsAtBackslashN) {
  const int a = CText::MeasureString(kA, text_.FontHandle());
  text_.SetText(kA + kI + "\\n" + kU + kE + kO);
  EXPECT_EQ(text_.GetFirstLineWidth(), 2 * a);
  text_.SetText(kA + kI + kU);
  EXPECT_EQ(text_.GetFirstLineWidth(), 3 * a);
  // A backslash that is the second byte of a character is no break: ソ is 83 5C.
  text_.SetText("\x83\x5Cn");
  EXPECT_EQ(text_.GetFirstLineWidth(), CText::MeasureString("\x83\x5Cn", text_.FontHandle()));
}

}  // namespace
