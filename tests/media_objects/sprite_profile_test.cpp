// The sprite profile reader: sections, keys, lists, values, comments, line
// ends, long lines, the table's growth, and reading a file from disk.
#include "media_objects/sprite_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Feeds small profile texts to the SpriteProfile functions and checks what the lookups return.
// Parsing, or reading a file, fills one table that the free functions share, and the lookups by
// section and key name then query it, so a test parses first and asks afterwards. Each parse
// replaces the earlier contents, and freeing empties the table. The fixture frees it after every
// test so that no sections carry over into the next.
class SpriteProfileTest : public ::testing::Test {
 protected:
  void TearDown() override { SpriteProfileFree(); }
  // The size is passed explicitly, so a zero byte inside the text reaches the parser instead of
  // ending the string here.
  static void Parse(const std::string& text) { SpriteProfileParse(text.data(), text.size()); }
};

TEST_F(SpriteProfileTest, ListMaxAndValues) {
  // The text is a std::string because one case holds an embedded zero byte, which needs an
  // explicit length: 9 + 11 + 1 + 9 = 30 bytes.
  struct Case {
    const char* what;
    std::string text;
    const char* section;
    int listMax;
  };
  // A missing section or a missing list_max gives the default 100, while a list_max that is
  // present but empty or not numeric gives 0.
  const std::vector<Case> cases = {
      {"plain", "[Source]\r\nlist_max=3\r\n", "Source", 3},
      {"no section", "[Motion]\nlist_max=3\n", "Source", 100},
      {"no list_max", "[Source]\n1=a.png\n", "Source", 100},
      {"quoted", "[Source]\nlist_max=\"12\"\n", "Source", 12},
      {"padded", "[Source]\n  list_max \t=  \t7 \n", "Source", 7},
      {"not a number", "[Source]\nlist_max=many\n", "Source", 0},
      {"empty value", "[Source]\nlist_max=\n", "Source", 0},
      {"section case ignored", "[source]\nLIST_MAX=4\n", "SOURCE", 4},
      {"padded section name", "[  Source\t]\nlist_max=5\n", "Source", 5},
      {"bare CR line ends", "[Source]\rlist_max=6\r", "Source", 6},
      {"a zero byte ends the text", std::string("[Source]\nlist_max=8\n\0[Source]\n", 30), "Source", 8},
      {"lines before any section are nobody's", "list_max=9\n[Source]\n", "Source", 100},
      // Neither a section nor a key: the next key stays in [Motion], where
      // the first list_max wins.
      {"a section with a blank after ] is no section", "[Motion]\nlist_max=2\n[Source] \nlist_max=1\n", "Motion", 2},
  };
  for (const Case& c : cases) {
    // No free between cases: "no section" expects 100 for Source although the case before it set
    // 3, so a parse must drop the old table.
    Parse(c.text);
    EXPECT_EQ(SpriteProfileGetListMax(c.section), c.listMax) << c.what;
  }
  // Neither the header with a trailing blank nor the lone bracket may add a key, which leaves
  // list_max as the only one.
  Parse("[Motion]\nlist_max=2\n[Source] \n[\n");
  EXPECT_EQ(SpriteProfileKeyCount(SpriteProfileFindSection("Motion")), 1);
}

TEST_F(SpriteProfileTest, ValuesAreTrimmedAndUnquoted) {
  Parse(
      "[Source]\n"
      "1 = \".\\parts\\arm left.png\" \n"
      "# a comment between keys = not a key\n"
      "2=body.png\n"
      "3\n"
      "4=a=b\n");
  EXPECT_EQ(SpriteProfileGetValue("Source", "1"), ".\\parts\\arm left.png");
  EXPECT_EQ(SpriteProfileGetValue("Source", "2"), "body.png");
  EXPECT_EQ(SpriteProfileGetValue("Source", "3"), "");
  EXPECT_EQ(SpriteProfileGetValue("Source", "4"), "a=b");
  EXPECT_EQ(SpriteProfileGetValue("Source", "# a comment between keys"), "");
  EXPECT_EQ(SpriteProfileGetValue("Source", "5"), "");
  EXPECT_EQ(SpriteProfileGetValue("", "1"), "");
  // All five lines below the header take an entry, including the comment and the bare 3. Both read
  // back as an empty value, just like the absent key 5, so only the count shows that they are
  // stored.
  EXPECT_EQ(SpriteProfileKeyCount(SpriteProfileFindSection("Source")), 5);
}

TEST_F(SpriteProfileTest, NamesWithAnInnerBlankHashAlikeButDiffer) {
  EXPECT_EQ(SpriteProfileHash("Mo tion"), SpriteProfileHash("motion"));
  EXPECT_EQ(SpriteProfileHash("A"), 'a');
  EXPECT_EQ(SpriteProfileHash("ab"), 'a' * 2 + 'b');
  // The two names share a hash, so a lookup that trusted the hash alone would stop at the first
  // section and return 1 for Motion.
  Parse("[Mo tion]\nlist_max=1\n[Motion]\nlist_max=2\n");
  EXPECT_EQ(SpriteProfileGetListMax("Motion"), 2);
  EXPECT_EQ(SpriteProfileGetListMax("mo tion"), 1);
}

TEST_F(SpriteProfileTest, TheTablesGrowByTen) {
  std::string text;
  // Twelve sections of eleven keys push both tables past their first ten entries. The value i *
  // 100 + k differs for every pair, so an entry misplaced by growth would show: s11 with key 10
  // holds v1110.
  for (int i = 0; i < 12; ++i) {
    text += "[s" + std::to_string(i) + "]\n";
    for (int k = 0; k < 11; ++k) text += std::to_string(k) + "=v" + std::to_string(i * 100 + k) + "\n";
  }
  Parse(text);
  EXPECT_EQ(SpriteProfileSectionCount(), 13);  // with the unnamed one
  // Thirteen sections need a second block of ten.
  EXPECT_EQ(SpriteProfileSectionCapacity(), 20);
  EXPECT_EQ(SpriteProfileGetValue("s0", "0"), "v0");
  EXPECT_EQ(SpriteProfileGetValue("s0", "10"), "v10");
  EXPECT_EQ(SpriteProfileGetValue("s11", "10"), "v1110");
  SpriteProfileFree();
  EXPECT_EQ(SpriteProfileSectionCount(), 0);
  EXPECT_EQ(SpriteProfileSectionCapacity(), 0);
}

// Key and comment lines longer than 255 bytes are cut, never copied past
// their room; values keep 1,022 bytes.
TEST_F(SpriteProfileTest, LongLinesAreCut) {
  const std::string longKey(300, 'k'), longComment = "#" + std::string(400, 'c'), longValue(2000, 'v');
  Parse("[Source]\n" + longComment + "\n" + longKey + "=1\nvalue=" + longValue + "\n[" + std::string(300, 'n') +
        "]\nlist_max=3\n");
  // The key is found under its first 255 bytes and still has its value, so the rest of an overlong
  // name is skipped up to the equals sign.
  EXPECT_EQ(SpriteProfileGetValue("Source", std::string(255, 'k')), "1");
  EXPECT_EQ(SpriteProfileGetValue("Source", "value").size(), kSpriteProfileValueMax);
  EXPECT_EQ(SpriteProfileGetListMax(std::string(255, 'n')), 3);
}

TEST_F(SpriteProfileTest, ReadsAFileAndFailsForAMissingOne) {
  zorbe_test::TempDir dir("zorbe_profile");
  ASSERT_TRUE(dir.Write("star.ssf", "[Source]\r\nlist_max=1\r\n1=.\\star.png\r\n[Motion]\r\nlist_max=0\r\n"));
  ASSERT_TRUE(SpriteProfileRead(dir.file("star.ssf")));
  EXPECT_EQ(SpriteProfileGetListMax("Source"), 1);
  EXPECT_EQ(SpriteProfileGetListMax("Motion"), 0);
  EXPECT_EQ(SpriteProfileGetValue("Source", "1"), ".\\star.png");
  {
    SpriteProfileScope scope;  // frees on every exit
  }
  EXPECT_EQ(SpriteProfileSectionCount(), 0);
  EXPECT_FALSE(SpriteProfileRead(dir.file("none.ssf")));
  ASSERT_TRUE(dir.Write("empty.ssf", ""));
  // An empty file is a successful read with no sections, unlike a missing file, so the lookup
  // falls back to 100.
  EXPECT_TRUE(SpriteProfileRead(dir.file("empty.ssf")));
  EXPECT_EQ(SpriteProfileGetListMax("Source"), 100);
}

}  // namespace
