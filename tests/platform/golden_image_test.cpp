// The shared golden-image comparer: equal pictures pass; a difference fails
// naming the first differing dots and leaves the actual and the difference
// picture beside the report.
#include "tests/support/golden_image.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Points the comparer at temporary data and report folders and has it make its own golden picture
// there. TearDown puts the variable and the gtest flag back for later tests in this process.
class GoldenImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    std::filesystem::create_directories(tmp_.file("golden"));
    const char* data = std::getenv("ZORBE_TEST_DATA");
    savedData_ = data ? data : "";
    // Kept apart from the text, since a variable that was unset must be unset again, not left as
    // an empty string.
    hadData_ = data != nullptr;
    setenv("ZORBE_TEST_DATA", tmp_.path().c_str(), 1);
    savedOutput_ = ::testing::GTEST_FLAG(output);
    ::testing::GTEST_FLAG(output) = "xml:" + tmp_.file("report") + "/";
    // With this set, the call below writes golden/pattern.png; it is unset afterwards so that the
    // tests' own calls compare.
    setenv("ZORBE_UPDATE_GOLDEN", "1", 1);
    zorbe_test::ExpectGoldenImage("pattern", 3, 2, picture_);
    unsetenv("ZORBE_UPDATE_GOLDEN");
  }
  void TearDown() override {
    if (hadData_)
      setenv("ZORBE_TEST_DATA", savedData_.c_str(), 1);
    else
      unsetenv("ZORBE_TEST_DATA");
    ::testing::GTEST_FLAG(output) = savedOutput_;
  }

  zorbe_test::TempDir tmp_{"zorbe_golden"};
  std::vector<uint32_t> picture_ = {0x000000, 0x102030, 0xFFFFFF, 0x808080, 0x00FF00, 0x0000FF};
  std::string savedData_, savedOutput_;
  bool hadData_ = false;
};

TEST_F(GoldenImage, EqualPicturesPassAndLeaveNothingBehind) {
  ASSERT_TRUE(std::filesystem::exists(tmp_.file("golden/pattern.png")));
  zorbe_test::ExpectGoldenImage("pattern", 3, 2, picture_);
  EXPECT_FALSE(std::filesystem::exists(tmp_.file("report")));
}

TEST_F(GoldenImage, ADifferenceNamesTheFirstDotsAndWritesBothPictures) {
  std::vector<uint32_t> changed = picture_;
  // Index 4 in a picture 3 wide is column 4 % 3 = 1, row 4 / 3 = 1; green differs by a single
  // step.
  changed[4] = 0x00FE00;  // dot (1, 1)
  // Passes when the call raises exactly one non-fatal failure whose message contains this text.
  EXPECT_NONFATAL_FAILURE(
      zorbe_test::ExpectGoldenImage("pattern", 3, 2, changed),
      "1 dot(s) differ from " + tmp_.file("golden/pattern.png") + "; first: (1, 1) is 00FE00, golden 00FF00;");
  EXPECT_TRUE(std::filesystem::exists(tmp_.file("report/pattern.actual.png")));
  EXPECT_TRUE(std::filesystem::exists(tmp_.file("report/pattern.diff.png")));
}

}  // namespace
