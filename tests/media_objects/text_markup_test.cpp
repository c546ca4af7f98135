// CText's markup layout with the fixed-width fake font: reveal times, every
// line-breaking case (past the width, pulled-back closing characters,
// opening brackets, swallowed line feeds, the indent), breaks, and what the
// drawing reveals frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media_objects/text_object.h"
#include "tests/media_objects/text_fixture.h"

namespace {

using namespace zorbe_test;
using namespace zorbe_test::sjis;

// Places are expected in units of the measured character width and line advance, not in fixed
// dots, so the cases hold for whatever width the fake font reports.
class TextMarkupTest : public TextTest {
 protected:
  // The base set-up comes first because it installs the fake face and the Shift-JIS code that
  // SetupFont and the measuring rely on.
  void SetUp() override {
    TextTest::SetUp();
    text_.SetupFont();
    ASSERT_GE(text_.FontHandle(), 0);
    text_.SetTagActions(&actions_);
    w_ = CText::MeasureString(kA, text_.FontHandle());
    ASSERT_GT(w_, 0);
    // Every full-width character has the same width.
    ASSERT_EQ(CText::MeasureString(kMaru, text_.FontHandle()), w_);
    ASSERT_EQ(CText::MeasureString(kOpen, text_.FontHandle()), w_);
    // Read after SetupFont, which recomputes lineGap from the font size: at size 28 the gap
    // becomes 18, so lines lie 46 dots apart.
    adv_ = text_.lineGap + text_.fontSize;
  }
  // The glyph elements as (x, y).
  std::vector<std::pair<int, int>> Places() const {
    std::vector<std::pair<int, int>> v;
    for (const TextElement& e : text_.Elements())
      if (e.kind == kTextGlyph) v.emplace_back(e.x, e.y);
    return v;
  }
  // Takes every element in layout order, tags included, while Places keeps glyphs only.
  std::vector<int> Times() const {
    std::vector<int> v;
    for (const TextElement& e : text_.Elements()) v.push_back(e.revealTime);
    return v;
  }

  CText text_;
  RecordingTagActions actions_;
  int w_ = 0, adv_ = 0;
};

// A character normally costs one time unit and a long pause four. With a unit of 3, 。 appears at 3
// and い at 3 + 12 = 15. With a unit of 5, 、 at 5 holds い back until 25, and the closing quote at
// 30 holds う back until 50.
TEST_F(TextMarkupTest, RevealTimesWithLongPauses) {
  text_.SetText(kA + kMaru + kI);  // あ。い
  EXPECT_EQ(Times(), (std::vector<int>{0, 3, 15}));
  text_.timeUnit = 5;
  text_.SetText(kA + kTen + kI + "\x81\x68" + kU);  // あ、い”う
  EXPECT_EQ(Times(), (std::vector<int>{0, 5, 25, 30, 50}));
}

// The break is decided by where a character starts, not where it ends: one starting beyond
// areaWidth is still placed, and the line ends after it. At 3W - 1 the fourth character starts at
// 3W, so it is the last. At 3W that start is not yet beyond the width, so the fifth, at 4W, is the
// last. Closing marks may still follow on the same line, and 「 goes down instead of staying.
TEST_F(TextMarkupTest, WrapCases) {
  using P = std::vector<std::pair<int, int>>;
  const int W = w_, A = adv_;
  // A backslash is a one-byte character, so its width is measured on its own and not taken as W.
  const int bs = CText::MeasureString("\\", text_.FontHandle());
  struct Case {
    const char* what;
    std::string text;
    P places;
    int areaWidth = 0;  // 0: one dot less than three characters
  };
  // A "\r\n" outside an automatic break counts as two breaks, which is why う lands at 3A and not
  // 2A. A <BR> directly followed by backslash-r counts as one.
  const Case cases[] = {
      {"a character past the width stays; the next opens the line", kA + kI + kU + kE + kO,
       P{{0, 0}, {W, 0}, {2 * W, 0}, {3 * W, 0}, {0, A}}},
      {"。 and 」 are pulled back after it", kA + kI + kU + kE + kMaru + kClose + kO,
       P{{0, 0}, {W, 0}, {2 * W, 0}, {3 * W, 0}, {4 * W, 0}, {5 * W, 0}, {0, A}}},
      {"「 moves to the head of the next line", kA + kI + kU + kOpen + kE,
       P{{0, 0}, {W, 0}, {2 * W, 0}, {0, A}, {W, A}}},
      {"（ stays past the edge", kA + kI + kU + kParen + kE, P{{0, 0}, {W, 0}, {2 * W, 0}, {3 * W, 0}, {0, A}}},
      {"a line feed right after an automatic break is swallowed", kA + kI + kU + kE + "\n" + kO,
       P{{0, 0}, {W, 0}, {2 * W, 0}, {3 * W, 0}, {0, A}}},
      {"a line feed elsewhere breaks", kA + "\n" + kI + "\r\n" + kU, P{{0, 0}, {0, A}, {0, 3 * A}}},
      {"<BR> and backslash-r break; together once", kA + "<br>" + kI + "\\r" + kU + "<BR>\\r" + kE,
       P{{0, 0}, {0, A}, {0, 2 * A}, {0, 3 * A}}},
      {"a backslash-n is two characters here", kA + "\\n", P{{0, 0}, {W, 0}, {W + bs, 0}}},
      {"a pen exactly at the width places one more character", kA + kI + kU + kE + kO + kA,
       P{{0, 0}, {W, 0}, {2 * W, 0}, {3 * W, 0}, {4 * W, 0}, {0, A}}, 3 * W},
      {"a pen one dot short of the width places one more too", kA + kI + kU + kE + kO + kA,
       P{{0, 0}, {W, 0}, {2 * W, 0}, {3 * W, 0}, {4 * W, 0}, {0, A}}, 3 * W + 1},
      {"a pen one dot past the width breaks after the character there", kA + kI + kU + kE + kO + kA,
       P{{0, 0}, {W, 0}, {2 * W, 0}, {3 * W, 0}, {0, A}, {W, A}}, 3 * W - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The width must be set before SetText, which lays out the elements that Places reads.
    text_.areaWidth = c.areaWidth != 0 ? c.areaWidth : 3 * W - 1;
    text_.SetText(c.text);
    EXPECT_EQ(Places(), c.places);
  }
}

// The text opens with 「 and closes with 」, which turns the indent on. The first line still starts
// at 0; the second starts one font size in.
TEST_F(TextMarkupTest, IndentedLinesStartOneFontSizeIn) {
  const int W = w_, A = adv_;
  text_.areaWidth = 3 * W - 1;
  text_.SetText(kOpen + kA + kI + kU + kE + kO + kA + kI + kClose);
  ASSERT_TRUE(text_.Indent());
  // The indent is the font size and not the measured width w_; the two need not be equal.
  const int in = text_.fontSize;
  EXPECT_EQ(Places(), (std::vector<std::pair<int, int>>{{0, 0},
                                                        {W, 0},
                                                        {2 * W, 0},
                                                        {3 * W, 0},
                                                        {in, A},
                                                        {in + W, A},
                                                        {in + 2 * W, A},
                                                        {in + 3 * W, A},
                                                        {in + 4 * W, A}}));  // 」 pulled back
}

// The third element starts at w_, so neither the blanks and the tab nor the tag itself moved the
// pen. Without a tag behind it, a space becomes a glyph element of its own.
TEST_F(TextMarkupTest, SpacesBeforeATagVanishAndOtherSpacesAreCharacters) {
  text_.SetText(kA + "  \t<SE file=a.ogg >" + kI);
  ASSERT_EQ(text_.Elements().size(), 3u);
  EXPECT_EQ(text_.Elements()[1].kind, kTextPlaySe);
  EXPECT_EQ(text_.Elements()[2].x, w_);
  text_.SetText(kA + " " + kI);
  ASSERT_EQ(text_.Elements().size(), 3u);
  EXPECT_EQ(text_.Elements()[1].text, " ");
}

// The last byte announces a two-byte character whose second byte is not there. The layout ends at
// that point, makes no element for it and keeps what it has already placed.
TEST_F(TextMarkupTest, ALeadByteAtTheEndStopsTheWalk) {
  text_.SetText(kA + "\x82");
  ASSERT_EQ(text_.Elements().size(), 1u);
  EXPECT_EQ(text_.Elements()[0].text, kA);
}

TEST_F(TextMarkupTest, TheDrawingRevealsCharactersAsTimeGrows) {
  text_.SetText(kA + kMaru + kI);
  const int x0 = 100, y0 = 100;
  // Ink in each character's cell after drawing at each time.
  const auto cells = [&] {
    // One flag per character cell, each w_ wide and 40 dots high, true when anything at all was
    // drawn in it.
    std::vector<bool> v;
    for (int i = 0; i < 3; ++i) v.push_back(Ink(x0 + i * w_, y0, x0 + (i + 1) * w_, y0 + 40) > 0);
    return v;
  };
  struct Step {
    int time;
    std::vector<bool> shown;
    bool all;
  };
  // The reveal times are 0, 3 and 15, and a character shows once the time reaches its own: い is
  // still hidden at 14 and there at 15, when AllShown turns true.
  for (const Step& s : {Step{0, {true, false, false}, false}, Step{14, {true, true, false}, false},
                        Step{15, {true, true, true}, true}}) {
    // Without this, ink left by the previous step would count as drawn by this one.
    Clear();
    text_.DrawRevealed(x0, y0, s.time, 1.0f);
    EXPECT_EQ(cells(), s.shown) << s.time;
    EXPECT_EQ(text_.AllShown(), s.all) << s.time;
  }
  // The end position is one font size after the last character shown.
  EXPECT_EQ(text_.EndX(), x0 + 2 * w_ + text_.fontSize);
  EXPECT_EQ(text_.EndY(), y0);
  // A new text starts hidden again.
  text_.SetText(kA + kI);
  // Checked before any drawing, so it is SetText itself that resets the flag.
  EXPECT_FALSE(text_.AllShown());
}

TEST_F(TextMarkupTest, HalfAlphaBlendsTheGlyphs) {
  text_.colour = DaDor::ScreenColor_FromRgb(255, 255, 255);
  text_.SetText(kKan);
  text_.DrawRevealed(10, 10, 0, 1.0f);
  const int full = Count(0, 0, kW, kH, 0xFFFFFF);
  // Makes sure the opaque drawing has enough pure white dots; otherwise finding none at half alpha
  // would prove nothing.
  ASSERT_GT(full, 20);
  // The glyph has to blend with black again: over the white left by the first drawing it would
  // stay white.
  Clear();
  text_.DrawRevealed(10, 10, 0, 0.5f);
  EXPECT_EQ(Count(0, 0, kW, kH, 0xFFFFFF), 0);
  // Full ink lands half way (the library's blend rounds to 7E..80).
  int half = 0;
  // Multiplying by 0x010101 puts the same value in all three channels, so 0x7F becomes the grey
  // 0x7F7F7F. The range leaves room for the rounding of the blend.
  for (uint32_t g = 0x7C; g <= 0x80; ++g) half += Count(0, 0, kW, kH, g * 0x010101);
  EXPECT_GT(half, 20);
}

// A time beyond every reveal time makes all events due in a single draw, and they must still come
// in the order of the text. The tags without further attributes also show the defaults: music
// loops from position 0, and a shake is 60 frames at strength 8.
TEST_F(TextMarkupTest, AVeryLargeTimeFiresEveryEventInOrderOnce) {
  text_.SetText("<SE file=a.ogg >" + kA + "<BGM file=b.ogg >" + kI + "</BGM>" + kU + "<SHAKE>");
  text_.DrawRevealed(0, 0, 1 << 30, 1.0f);
  EXPECT_EQ(actions_.calls, (std::vector<std::string>{"se a.ogg", "bgm b.ogg loop 0", "stop bgm", "shake 60 8"}));
  EXPECT_TRUE(text_.AllShown());
  text_.DrawRevealed(0, 0, 1 << 30, 1.0f);
  // The second draw at the same time adds no call, since an event that has fired stays fired until
  // the next SetText.
  EXPECT_EQ(actions_.calls.size(), 4u);
  // A new text fires its events again.
  text_.SetText("<SE file=a.ogg >" + kA);
  // Time 0 is enough, because a tag ahead of the first character is due at once. The list is not
  // emptied in between, so one more call makes five.
  text_.DrawRevealed(0, 0, 0, 1.0f);
  EXPECT_EQ(actions_.calls.size(), 5u);
}

// A text given no sink through SetTagActions sends its events to the one set with
// SetTextTagActions. `actions_` belongs to text_ alone and must stay empty.
TEST_F(TextMarkupTest, TheProgramsSinkServesTextsWithoutTheirOwn) {
  RecordingTagActions program;
  SetTextTagActions(&program);
  CText t;
  t.SetupFont();
  t.SetText("<SE file=a.ogg >" + kA);
  t.DrawRevealed(0, 0, 0, 1.0f);
  EXPECT_EQ(program.calls, (std::vector<std::string>{"se a.ogg"}));
  EXPECT_TRUE(actions_.calls.empty());
}

}  // namespace
