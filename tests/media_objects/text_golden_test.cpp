// A two-line Japanese message with an edge and ruby, laid out and drawn by
// the text object with the system's real Japanese gothic (the IPA font that
// tools/install-deps installs), compared with tests/golden/text_message.png;
// and what a mismatch leaves behind. Skipped without a Japanese font.
//
// Regenerate after an intended change (then look at the picture):
//   ZORBE_UPDATE_GOLDEN=1 build/test/tests/test_media_objects --gtest_filter='TextGolden*'
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media_objects/text_object.h"
#include "tests/media_objects/text_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zorbe_test;

constexpr int kShiftJisCharSet = 128;
constexpr int kGoldenW = 360, kGoldenH = 110;
constexpr uint32_t kPaper = 0x202838;

// 吾輩は<RUBY text=ねこ>猫</RUBY>である。名前はまだ無い。
const std::string kMessage =
    "\x8C\xE1\x94y\x82\xCD<RUBY text=\x82\xCB\x82\xB1>\x94L</RUBY>\x82\xC5\x82\xA0\x82\xE9\x81"
    "B\x96\xBC\x91O\x82\xCD\x82\xDC\x82\xBE\x96\xB3\x82\xA2\x81"
    "B";

class TextGoldenTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    UseRealFonts();
    if (DaDor::Font_EnumFaceNames(nullptr, 0, u"ＭＳ ゴシック", kShiftJisCharSet) <= 0)
      GTEST_SKIP() << "no Japanese font installed (tools/install-deps installs fonts-ipafont-gothic)";
    text_.fontSize = 26;
    text_.thickness = 6;
    text_.edge = true;
    text_.edgeColour = DaDor::ScreenColor_FromRgb(40, 70, 150);
    text_.areaWidth = 230;  // the message wraps after 。
    text_.SetupFont();
    ASSERT_GE(text_.FontHandle(), 0);
    text_.SetText(kMessage);
  }
  // The message revealed up to `time`, read back from the screen.
  std::vector<uint32_t> Draw(int time) {
    Clear(kPaper);
    text_.DrawRevealed(16, 24, time, 1.0f);
    std::vector<uint32_t> dots;
    for (int y = 0; y < kGoldenH; ++y)
      for (int x = 0; x < kGoldenW; ++x) dots.push_back(Dot(x, y));
    return dots;
  }

  CText text_;
};

TEST_F(TextGoldenTest, TwoLineMessageWithEdgeAndRuby) {
  // Two lines and a ruby element above the first.
  int lines = 0, lastY = -1;
  for (const TextElement& e : text_.Elements())
    if (e.kind == kTextGlyph && e.scaleX == 1.0f && e.y != lastY) ++lines, lastY = e.y;
  EXPECT_EQ(lines, 2);
  ExpectGoldenImage("text_message", kGoldenW, kGoldenH, Draw(1 << 30));
}

TEST_F(TextGoldenTest, AMismatchWritesTheActualAndDifferencePictures) {
  TempDir report("zorbe_text_golden");
  ASSERT_TRUE(report.ok());
  const std::string savedOutput = ::testing::GTEST_FLAG(output);
  const char* update = std::getenv("ZORBE_UPDATE_GOLDEN");
  const std::string savedUpdate = update ? update : "";
  unsetenv("ZORBE_UPDATE_GOLDEN");  // never write the golden from the wrong picture
  ::testing::GTEST_FLAG(output) = "xml:" + report.path() + "/";
  const std::vector<uint32_t> partial = Draw(9);  // only the first characters
  EXPECT_NONFATAL_FAILURE(ExpectGoldenImage("text_message", kGoldenW, kGoldenH, partial), "differ from");
  ::testing::GTEST_FLAG(output) = savedOutput;
  if (update) setenv("ZORBE_UPDATE_GOLDEN", savedUpdate.c_str(), 1);
  EXPECT_TRUE(std::filesystem::exists(report.file("text_message.actual.png")));
  EXPECT_TRUE(std::filesystem::exists(report.file("text_message.diff.png")));
}

}  // namespace
