// Inline tags: what each tag lays out and which events it fires when the
// reveal reaches it, through a recording sink; unreadable tags end or skip
// without hanging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "tests/media_objects/text_fixture.h"

namespace {

using namespace zorbe_test;
using namespace zorbe_test::sjis;

class TextTagsTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    text_.SetupFont();
    text_.SetTagActions(&actions_);
    w_ = CText::MeasureString(kA, text_.FontHandle());
  }
  std::vector<int> Kinds() const {
    std::vector<int> v;
    for (const TextElement& e : text_.Elements()) v.push_back(e.kind);
    return v;
  }
  // The sink's calls after revealing everything.
  std::vector<std::string> Fire(const std::string& text) {
    actions_.calls.clear();
    text_.SetText(text);
    text_.DrawRevealed(0, 0, 1 << 30, 1.0f);
    return actions_.calls;
  }

  CText text_;
  RecordingTagActions actions_;
  int w_ = 0;
};

using Calls = std::vector<std::string>;

TEST_F(TextTagsTest, TagTable) {
  struct Case {
    const char* what;
    std::string text;
    Calls calls;
    int glyphs;  // glyph elements laid out
  };
  const Case cases[] = {
      {"SE", kA + "<SE file=a.ogg >" + kI, {"se a.ogg"}, 2},
      {"SE closed by />", "<SE file=a.ogg />" + kA, {"se a.ogg"}, 1},
      {"quoted file", "<SE file=\"b c.ogg\">" + kA, {"se b c.ogg"}, 1},
      {"an unquoted value runs into >", kA + "<SE file=a.ogg>" + kI, {}, 1},
      {"empty quoted file: no element, the rest is text", "<SE file=\"\">" + kA, {}, 2},
      {"names in any case", "<se FILE=a.ogg >" + kA, {"se a.ogg"}, 1},
      {"stop SE", "</se>", {"stop se"}, 0},
      {"HSE", "<HSE file=h.ogg ></HSE>", {"hse h.ogg", "stop hse"}, 0},
      {"BGSE", "<BGSE file=l.ogg ></BGSE>", {"bgse l.ogg", "fade bgse"}, 0},
      {"BGHSE", "<BGHSE file=l.ogg ></BGHSE>", {"bghse l.ogg", "fade bghse"}, 0},
      {"BGMONCE before BGM", "<BGMONCE file=o.ogg >", {"bgm o.ogg once"}, 0},
      {"BGM with its loop position", "<BGM loopin=1234 file=m.ogg >", {"bgm m.ogg loop 1234"}, 0},
      {"BGM attributes in any order", "<BGM file=m.ogg loopin=\"7\"/>", {"bgm m.ogg loop 7"}, 0},
      {"BGM without a file plays the last one read", "<SE file=a.ogg ><BGM>", {"se a.ogg", "bgm a.ogg loop 0"}, 0},
      {"BGM without any file plays nothing", "<BGM>" + kA, {}, 1},
      {"stop BGM", "</BGM>", {"stop bgm"}, 0},
      {"SHAKE defaults", "<SHAKE>", {"shake 60 8"}, 0},
      {"SHAKE values", "<SHAKE time=10 power=3/>", {"shake 10 3"}, 0},
      {"SHAKE ends", "</SHAKE>", {"shake 0 8"}, 0},
      {"a failed number abandons the tag", "<SHAKE time=x>" + kA, {}, 3},  // "x", ">", あ
      {"two SE in one frame are both played", kA + "<SE file=a.ogg ><SE file=b.ogg >", {"se a.ogg", "se b.ogg"}, 1},
      {"a typo'd attribute is skipped to >", "<SE fiel=a.ogg >" + kA + "<SE file=b.ogg >", {"se b.ogg"}, 1},
      {"a tag without > ends the text", "<SE fiel=a.ogg " + kA + kI, {}, 0},
      {"a tag cut by the end of the text", kA + "<SHAKE time=3", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Fire(c.text), c.calls);
    int glyphs = 0;
    for (const TextElement& e : text_.Elements()) glyphs += e.kind == kTextGlyph;
    EXPECT_EQ(glyphs, c.glyphs);
  }
}

// あ<SE file=a.ogg >い: the sound starts in the frame that reveals あ; an SE
// at the start fires at time 0.
TEST_F(TextTagsTest, EventsFireWithTheCharacterBeforeThem) {
  text_.SetText(kA + kI + "<SE file=a.ogg >" + kU);
  EXPECT_EQ(Kinds(), (std::vector<int>{kTextGlyph, kTextGlyph, kTextPlaySe, kTextGlyph}));
  EXPECT_EQ(text_.Elements()[2].revealTime, 3);
  EXPECT_EQ(text_.Elements()[2].x, w_);  // at the character before it
  text_.DrawRevealed(0, 0, 2, 1.0f);
  EXPECT_TRUE(actions_.calls.empty());
  text_.DrawRevealed(0, 0, 3, 1.0f);
  EXPECT_EQ(actions_.calls, (Calls{"se a.ogg"}));
  EXPECT_EQ(text_.Elements()[2].kind, kTextSpentEvent);
  text_.DrawRevealed(0, 0, 4, 1.0f);
  EXPECT_EQ(actions_.calls.size(), 1u);

  actions_.calls.clear();
  text_.SetText("<SE file=a.ogg >" + kA);
  text_.DrawRevealed(0, 0, 0, 1.0f);
  EXPECT_EQ(actions_.calls, (Calls{"se a.ogg"}));
}

TEST_F(TextTagsTest, WaitPausesAndSlowPassages) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> times;
  };
  const Case cases[] = {
      {"a pause of 10 units", kA + "<WAIT time=10/>" + kI + kU, {0, 33, 36}},
      {"a span of time 0 shows its characters at once",
       kA + "<WAIT time=0>" + kI + kU + "</WAIT>" + kE + kO,
       {0, 3, 3, 3, 6}},
      {"a span of time 2 doubles the cost, long pauses too",
       kA + "<wait time=2>" + kI + kMaru + "</wait>" + kU,
       {0, 3, 9, 33}},
      {"nested spans",
       kA + "<WAIT time=2>" + kI + "<WAIT time=3>" + kU + "</WAIT>" + kE + "</WAIT>" + kO,
       {0, 3, 9, 18, 24}},
      {"a stray </WAIT> changes nothing", kA + "</WAIT>" + kI, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    text_.SetText(c.text);
    std::vector<int> times;
    for (const TextElement& e : text_.Elements()) times.push_back(e.revealTime);
    EXPECT_EQ(times, c.times);
  }
}

TEST_F(TextTagsTest, FontSizeStepsColourAndRestore) {
  struct Case {
    int step;
    float scale;
    int shift;
  };
  // Size 28: 2 -> int(28 - 50.4 + 4) = -18; 1 -> int(28 - 39.2 + 2) = -9.
  for (const Case c :
       {Case{2, 1.8f, -18}, Case{1, 1.4f, -9}, Case{-1, 0.75f, 7}, Case{-2, 0.5f, 14}, Case{3, 1.0f, 0}}) {
    text_.SetText("<FONT size=" + std::to_string(c.step) + ">" + kA + "</FONT>" + kI);
    ASSERT_EQ(text_.Elements().size(), 2u) << c.step;
    const TextElement& a = text_.Elements()[0];
    EXPECT_FLOAT_EQ(a.scaleX, c.scale) << c.step;
    EXPECT_FLOAT_EQ(a.scaleY, c.scale) << c.step;
    EXPECT_EQ(a.baselineShift, c.shift) << c.step;
    EXPECT_EQ(a.y, c.shift) << c.step;
    const TextElement& i = text_.Elements()[1];
    EXPECT_FLOAT_EQ(i.scaleX, 1.0f);
    EXPECT_EQ(i.y, 0);
    // The pen moves by the scaled width.
    EXPECT_EQ(i.x, static_cast<int>(static_cast<float>(w_) * c.scale)) << c.step;
  }
  text_.SetText("<FONT color=#FF8000>" + kA + "</FONT>" + kI);
  EXPECT_EQ(text_.Elements()[0].colour, DaDor::ScreenColor_FromRgb(255, 128, 0));
  EXPECT_EQ(text_.Elements()[1].colour, text_.colour);
  // A colour that cannot be read ends the text.
  text_.SetText(kA + "<FONT color=red>" + kI);
  EXPECT_EQ(text_.Elements().size(), 1u);
  // "/>" after FONT is skipped over like a typo: the tag still applies.
  text_.SetText("<FONT size=2/>" + kA);
  ASSERT_EQ(text_.Elements().size(), 1u);
  EXPECT_FLOAT_EQ(text_.Elements()[0].scaleX, 1.8f);
}

TEST_F(TextTagsTest, RubyOverItsBase) {
  text_.SetText(kA + "<RUBY text=" + kKan + kJi + kA + ">" + kKan + kJi + "</RUBY>" + kI);
  // あ, the ruby, 漢, 字, い.
  ASSERT_EQ(text_.Elements().size(), 5u);
  const TextElement& ruby = text_.Elements()[1];
  EXPECT_EQ(ruby.kind, kTextGlyph);
  EXPECT_EQ(ruby.text, kKan + kJi + kA);
  EXPECT_EQ(ruby.revealTime, 3 + 12);  // the counter + 4 bytes x 3
  EXPECT_EQ(text_.Elements()[2].revealTime, 3);
  EXPECT_EQ(text_.Elements()[3].revealTime, 6);
  EXPECT_FLOAT_EQ(ruby.scaleX, 0.6f);
  EXPECT_EQ(ruby.size, 16);  // int(28 x 0.6)
  EXPECT_EQ(ruby.y, -17);
  const int centre = w_ + (2 * w_) / 2;
  const int wr = CText::MeasureString(kKan + kJi + kA, text_.FontHandle());
  EXPECT_EQ(ruby.x, static_cast<int>(static_cast<float>(centre) - static_cast<float>(wr) * 0.6f * 0.5f));
  // The base is laid out as ordinary characters at full size.
  EXPECT_EQ(text_.Elements()[2].x, w_);
  EXPECT_FLOAT_EQ(text_.Elements()[2].scaleX, 1.0f);
  EXPECT_EQ(text_.Elements()[4].x, 3 * w_);
  // "/>" after RUBY is skipped over: the ruby is still made.
  text_.SetText("<RUBY text=\"" + kA + "\"/>" + kKan);
  EXPECT_EQ(text_.Elements().size(), 2u);
}

TEST_F(TextTagsTest, GaijiTakesThePlaceOfACharacter) {
  text_.SetText(kA + "<GAIJI no=3/>" + kI + "<GAIJI no=25>" + "<gaiji no=-1 />");
  ASSERT_EQ(Kinds(), (std::vector<int>{kTextGlyph, kTextGaiji, kTextGlyph, kTextGaiji, kTextGaiji}));
  const TextElement& g = text_.Elements()[1];
  EXPECT_EQ(g.gaiji, 3);
  EXPECT_EQ(g.x, w_);
  EXPECT_EQ(g.revealTime, 3);
  // The pen moved by the width of the character before it.
  EXPECT_EQ(text_.Elements()[2].x, 2 * w_);
  EXPECT_EQ(text_.Elements()[2].revealTime, 3);
  // Only numbers of the table are asked for.
  text_.DrawRevealed(0, 0, 1000, 1.0f);
  EXPECT_EQ(actions_.gaijiAsked, (std::vector<int>{3}));
}

// The sink's picture is drawn where the gaiji stands, the text's offsets
// not added.
TEST_F(TextTagsTest, GaijiPicturesAreDrawnAtTheirPlace) {
  SetBlendModeCached(0, 255);
  DaDor::Draw2D_BoxFilled(0, 0, 20, 20, 0xFFFF0000u);
  SetGameScreenSize(20, 20);
  CSurface red;
  red.CaptureScreen();
  SetGameScreenSize(0, 0);
  ASSERT_TRUE(red.IsLoaded());
  struct Pictures : RecordingTagActions {
    CSurface* picture = nullptr;
    CSurface* GaijiSurface(int number) override { return number == 3 ? picture : nullptr; }
  } pictures;
  pictures.picture = &red;
  text_.SetTagActions(&pictures);
  text_.offsetX = 500;  // moves the glyphs only
  text_.SetText(kA + "<GAIJI no=3/><GAIJI no=4/>");
  Clear();
  text_.DrawRevealed(100, 200, 3, 1.0f);  // a gaiji costs no time: both at the counter after あ
  const int gx = 100 + w_, gy = 200;
  EXPECT_EQ(Count(gx, gy, gx + 20, gy + 20, 0xFF0000), 400);
  EXPECT_EQ(Count(0, 0, kW, kH, 0xFF0000), 400);
}

// A gaiji inside a FONT span leaves the span's saved style alone: </FONT>
// goes back to the style before the span.
TEST_F(TextTagsTest, GaijiInsideAFontSpan) {
  text_.SetText("<FONT size=2>" + kA + "<GAIJI no=1/>" + kI + "</FONT>" + kU);
  ASSERT_EQ(text_.Elements().size(), 4u);
  EXPECT_FLOAT_EQ(text_.Elements()[2].scaleX, 1.8f);
  EXPECT_FLOAT_EQ(text_.Elements()[3].scaleX, 1.0f);
  EXPECT_EQ(text_.Elements()[3].baselineShift, 0);
}

}  // namespace
