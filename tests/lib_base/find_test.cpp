// The platform directory search and its Windows wildcard rules.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/base/file_path.h"
#include "lib/base/find.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace DaDor;
namespace fs = std::filesystem;

// Checks file searching at two levels: first the wildcard matcher alone, over a table of pattern
// and name pairs, then whole searches over a temporary directory. The fixture fills that directory
// before each test, and its helper runs one search from opening to closing and returns the names
// in the order found. The later tests compare against that order, so a change to the files made in
// the setup shifts both expected lists and record indexes.
TEST(FindWildcardTest, WindowsRules) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  };
  // In "x.*" the dot and everything after it may be missing from the name, so "x" matches, but
  // whatever does follow the x has to start with a dot, so "xy" does not.
  const Case cases[] = {
      {u"*", u"anything.txt", true},
      {u"*.*", u"noext", true},
      {u"*.*", u"a.b", true},
      {u"*.txt", u"A.TXT", true},
      {u"*.txt", u"a.txt.bak", false},
      {u"*.txt", u"atxt", false},
      {u"a*b*c", u"axxbyyc", true},
      {u"a*b*c", u"axxbyyd", false},
      {u"*ab", u"aab", true},  // needs backtracking
      {u"?.txt", u"a.txt", true},
      {u"?.txt", u"ab.txt", false},
      {u"a?", u"a", true},       // '?' may match nothing at the end
      {u"a??.x", u"a.x", true},  // ...or before a '.'
      {u"a?c", u"ac", false},
      {u"x.*", u"x", true},
      {u"x.*", u"x.tar.gz", true},
      {u"x.*", u"xy", false},
      {u"*.", u"readme", true},
      {u"*.", u"a.txt", false},
      {u"readme", u"README", true},
      {u"readme", u"readme2", false},
      {u"\u8868*", u"\u8868\u793a.txt", true},  // non-ASCII compared as is
      {u"\u8868*", u"x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Find_MatchWildcard(c.pattern, c.name), c.match)
        << File_Utf16ToUtf8(c.pattern) << " vs " << File_Utf16ToUtf8(c.name);
}

class PlatformFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    for (const char* n : {"a.txt", "B.TXT", "readme", "x.tar.gz"}) {
      std::ofstream f(dir_ + "/" + n);
      // Each file holds its own name as content, so its size is the length of the name: 6 bytes
      // for "readme", which the record test expects.
      f << n;
    }
    fs::create_directory(dir_ + "/sub");
  }
  std::vector<std::string> Find(const std::string& pattern, std::vector<FileInfo>* infos = nullptr) {
    std::vector<std::string> names;
    FileInfo info;
    std::u16string p = File_Utf8ToUtf16(dir_ + "/" + pattern);
    intptr_t f = PlatformFind_First(p.c_str(), &info);
    if (f == -1) return names;
    // The first call has already filled the record with a match, so each pass stores the record
    // before asking for the next one.
    do {
      names.push_back(File_Utf16ToUtf8(info.name));
      if (infos) infos->push_back(info);
    } while (PlatformFind_Next(f, &info) == 0);
    EXPECT_EQ(PlatformFind_Close(f), 0);
    return names;
  }
  zorbe_test::TempDir temp_{"zorbe_find"};
  std::string dir_;
};

TEST_F(PlatformFindTest, PatternTable) {
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    V expect;
  };
  const std::vector<Case> cases = {
      {"*", V{".", "..", "B.TXT", "a.txt", "readme", "sub", "x.tar.gz"}},
      {"*.*", V{".", "..", "B.TXT", "a.txt", "readme", "sub", "x.tar.gz"}},
      {"*.txt", V{"B.TXT", "a.txt"}},
      {"?.TxT", V{"B.TXT", "a.txt"}},
      {"readme.*", V{"readme"}},
      {"*.", V{".", "..", "readme", "sub"}},
      {"*.gz", V{"x.tar.gz"}},
      {"SUB", V{"sub"}},
      {"re??me", V{"readme"}},
      {"a.txt?", V{"a.txt"}},
      {"nomatch*", V{}},
  };
  // The order counts here: names are expected by character code, which puts "B.TXT" before
  // "a.txt".
  for (const auto& c : cases) EXPECT_EQ(Find(c.pattern), c.expect) << c.pattern;
}

TEST_F(PlatformFindTest, InfoRecordAndFailures) {
  std::vector<FileInfo> infos;
  // Four files, "sub", "." and ".." make 7. The test has to stop on any other count, because fixed
  // positions in the list are read below.
  ASSERT_EQ(Find("*", &infos).size(), 7u);
  const FileInfo& readme = infos[4];
  EXPECT_EQ(File_Utf16ToUtf8(readme.name), "readme");
  EXPECT_EQ(readme.isDirectory, 0);
  EXPECT_EQ(readme.size, 6);
  EXPECT_GE(readme.lastWriteTime.year, 2020);
  EXPECT_GE(readme.lastWriteTime.month, 1);
  EXPECT_EQ(infos[5].isDirectory, 1);
  // Nothing found: -1, nothing to close.
  EXPECT_EQ(PlatformFind_First(File_Utf8ToUtf16(dir_ + "/missing/*").c_str(), nullptr), -1);
  EXPECT_EQ(PlatformFind_First(File_Utf8ToUtf16(dir_ + "/").c_str(), nullptr), -1);
  EXPECT_EQ(PlatformFind_Next(-1, nullptr), -1);
  EXPECT_EQ(PlatformFind_Close(-1), -1);
  // A null record is allowed.
  intptr_t f = PlatformFind_First(File_Utf8ToUtf16(dir_ + "/*.txt").c_str(), nullptr);
  ASSERT_NE(f, -1);
  // Two names match, so one further step succeeds and the next gives -1. Reaching the end does not
  // close the search; that is still done below.
  EXPECT_EQ(PlatformFind_Next(f, nullptr), 0);
  EXPECT_EQ(PlatformFind_Next(f, nullptr), -1);
  EXPECT_EQ(PlatformFind_Close(f), 0);
  // The file system root lists no "." and "..".
  std::vector<std::string> root;
  FileInfo info;
  intptr_t r = PlatformFind_First(u"/*", &info);
  ASSERT_NE(r, -1);
  EXPECT_NE(File_Utf16ToUtf8(info.name), ".");
  PlatformFind_Close(r);
}

}  // namespace
