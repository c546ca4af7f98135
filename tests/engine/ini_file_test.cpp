/*
 * Pins down how CIniFile turns settings text into ordered sections of keys and back again. The
 * plain tests work in memory, feeding text through Parse or the setters and checking lookups or
 * the exact output of Format. The IniFolder tests take the same data through a real file in a
 * temporary folder, where Load also records the path that a later Save writes to. Several
 * expectations compare whole strings, so a change in key order, blank lines or the header line
 * fails them.
 */
#include "engine/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tlz.h"
#include "tests/support/failing_save_writers.h"
#include "tests/support/temp_dir.h"

namespace {

class IniFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  // Runs even when a test stops at a failed ASSERT, so a failing write function set by one test
  // can't make saves fail in the next.
  void TearDown() override { DaDor::HostFile_SetWriteFunction(nullptr); }
  std::string path() const { return dir_.file("zorbe.ini"); }
  // A failed ASSERT here returns from Write only; the calling test carries on.
  void Write(const std::string& text) { ASSERT_TRUE(dir_.Write("zorbe.ini", text)); }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void.
  std::string Read() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(zorbe_test::ReadWholeFile(path(), bytes));
    return std::string(bytes.begin(), bytes.end());
  }
  // Must stay declared before folder_, which is initialised from it; members are built in
  // declaration order.
  zorbe_test::TempDir dir_{"zorbe_ini"};
  const std::string folder_ = dir_.path();
};

TEST(IniFile, ReadingRules) {
  CIniFile ini;
  ini.Parse(
      "ORPHAN=1\n"
      "//[COMMENTED]\n"
      "\n"
      "[SYSTEM]\n"
      "SKIPSPEED=80\n"
      "SKIPSPEED=20\n"
      "NOEQUALS\n"
      "A=b=c\n"
      "[BGM]\n"
      "MUTE=\n"
      "VOLUME=75x\n"
      "[SE]\n"
      "VOLUME=abc\n"
      "[SYSTEM]\n"
      "SKIPSPEED=10\n"
      "ONLYSECOND=5\n"
      "[x=y]\n"
      "LAST=7");  // no LF at the end
  // Starting at -1 tells a stored 0 (SE VOLUME, from "abc") apart from a variable that was never
  // written.
  int32_t skip = -1, orphan = -1, second = -1, last = -1, volume = -1, seVolume = -1, eq = -1;
  bool mute = false;
  EXPECT_TRUE(ini.GetInt("SYSTEM", "SKIPSPEED", skip));
  EXPECT_EQ(skip, 80) << "first value of a key in a section wins, first section first";
  EXPECT_TRUE(ini.GetInt("SYSTEM", "ONLYSECOND", second));
  EXPECT_EQ(second, 5) << "lookups fall through to a later section of the same name";
  EXPECT_TRUE(ini.GetBool("BGM", "MUTE", mute));
  EXPECT_TRUE(mute) << "an empty bool reads as 1";
  EXPECT_TRUE(ini.GetInt("BGM", "VOLUME", volume));
  EXPECT_EQ(volume, 75);
  EXPECT_TRUE(ini.GetInt("SE", "VOLUME", seVolume));
  EXPECT_EQ(seVolume, 0);
  EXPECT_FALSE(ini.GetInt("", "ORPHAN", orphan));
  EXPECT_EQ(orphan, -1) << "an absent key leaves the member alone";
  // The line splits at its first '=', so the key is A and the value "b=c". GetInt reports that the
  // key exists, not that its text is a number.
  EXPECT_TRUE(ini.GetInt("SYSTEM", "A", eq));
  EXPECT_EQ(*ini.Find("SYSTEM", "A"), "b=c");
  EXPECT_TRUE(ini.GetInt("SYSTEM", "LAST", last)) << "a line with '=' after [x=y] still goes to the last section";
  EXPECT_EQ(last, 7);

  // SYSTEM, BGM, SE and the second SYSTEM: a repeated name is kept as its own section, and neither
  // the commented header nor [x=y] opens one.
  ASSERT_EQ(ini.sections().size(), 4u);
  EXPECT_EQ(ini.sections()[0].name, "SYSTEM");
  EXPECT_EQ(ini.sections()[3].name, "SYSTEM");
  const std::string text = ini.Format();
  EXPECT_EQ(text.find("ORPHAN"), std::string::npos) << "keys before the first section are dropped";
  EXPECT_EQ(text.find("COMMENTED"), std::string::npos);
}

TEST(IniFile, BoolTextTable) {
  // Only the exact text "0" is false. SetString bypasses Parse, so the CR in "0\r" is still there
  // and makes it true.
  const std::vector<std::pair<std::string, bool>> cases = {{"0", false}, {"1", true},   {"", true},  {"00", true},
                                                           {" 0", true}, {"0\r", true}, {"no", true}};
  for (const auto& [text, expected] : cases) {
    CIniFile ini;
    ini.SetString("S", "K", text);
    // Starts as the opposite of the expected result, so a GetBool that leaves it alone fails.
    bool value = !expected;
    EXPECT_TRUE(ini.GetBool("S", "K", value));
    EXPECT_EQ(value, expected) << "'" << text << "'";
  }
}

TEST(IniFile, IntTextTable) {
  // Digits are read up to the first other character, and out-of-range numbers clamp. Plain
  // truncation to 32 bits would turn 99999999999 into 1215752191 instead of 2147483647.
  const std::vector<std::pair<std::string, int32_t>> cases = {{"75x", 75},
                                                              {"abc", 0},
                                                              {"", 0},
                                                              {" 12", 12},
                                                              {"-5", -5},
                                                              {"+7", 7},
                                                              {"2147483647", 2147483647},
                                                              {"99999999999", 2147483647},
                                                              {"-99999999999", INT32_MIN},
                                                              {"12\r", 12}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(CIniFile::ParseInt(text), expected) << "'" << text << "'";
}

// A settings file saved with CR LF line ends (an editor on another system)
// reads as the same sections and values: the settings are not silently
// dropped back to their defaults.
TEST(IniFile, CrLfLinesReadLikeLfLines) {
  CIniFile ini;
  ini.Parse("[SYSTEM]\r\nSKIPSPEED=80\r\nNAME=a b\r\n\r\n[SOUND]\r\nBGM=40");
  ASSERT_EQ(ini.sections().size(), 2u);
  EXPECT_EQ(ini.sections()[0].name, "SYSTEM");
  int32_t skip = 50;
  EXPECT_TRUE(ini.GetInt("SYSTEM", "SKIPSPEED", skip));
  EXPECT_EQ(skip, 80);
  EXPECT_EQ(*ini.Find("SYSTEM", "NAME"), "a b");
  EXPECT_EQ(*ini.Find("SOUND", "BGM"), "40");
  // Only the one CR before the LF goes; one inside a value stays.
  ini.Parse("[S]\r\nK=x\ry\r\r\n");
  EXPECT_EQ(*ini.Find("S", "K"), "x\ry\r");
}

// What was read is written back as it was read: a value that ends in CRs
// keeps every one of them through any number of loads and saves (the file
// does not shrink by a byte each time).
TEST_F(IniFolder, ValuesEndingInCarriageReturnsSurviveLoadAndSave) {
  struct Case {
    const char* name;
    std::string line;   // as the file holds it, LF included
    std::string value;  // what the reader makes of it
  };
  const Case cases[] = {
      {"one CR more than the line end", "UUID=abc\r\r\n", "abc\r"},
      {"two more", "UUID=abc\r\r\r\n", "abc\r\r"},
      {"only a CR", "UUID=\r\r\n", "\r"},
      {"a CR inside, LF end", "UUID=a\rb\n", "a\rb"},
      {"a CR at the end, LF end", "UUID=abc\r\n", "abc"},
      {"a last line without LF", "UUID=abc\r\r", "abc\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("[SYSTEM]\nSKIPSPEED=80\n" + c.line);
    std::string first;
    for (int round = 0; round < 3; ++round) {
      // A fresh object each round makes the value come from disk. If Save wrote "abc\r" followed
      // by a bare LF, the next Load would take that CR as part of the line end and return "abc".
      CIniFile ini;
      ASSERT_TRUE(ini.Load(path()));
      ASSERT_NE(ini.Find("SYSTEM", "UUID"), nullptr);
      EXPECT_EQ(*ini.Find("SYSTEM", "UUID"), c.value) << "round " << round;
      ASSERT_TRUE(ini.Save());
      // The reference is taken after the first Save, not from the handwritten input, because Save
      // adds the header line and its own blank lines.
      if (round == 0) first = Read();
      EXPECT_EQ(Read(), first) << "round " << round << ": the saved file changed";
    }
  }
}

TEST(IniFile, WritingRules) {
  CIniFile ini;
  ini.SetInt("BGM", "VOLUME", 100);
  ini.SetBool("BGM", "MUTE", false);
  ini.SetBool("BGM", "AUTOFADE", true);
  ini.SetInt("SE", "VOLUME", -3);
  ini.SetInt("BGM", "VOLUME", 90);  // replaces
  // Sections keep the order they were created in, while keys are sorted: AUTOFADE was set after
  // MUTE but comes first.
  EXPECT_EQ(ini.Format(),
            "//- zorbe config\n\n"
            "[BGM]\nAUTOFADE=1\nMUTE=0\nVOLUME=90\n\n"
            "[SE]\nVOLUME=-3\n\n");

  // Writes go to the first section of a repeated name.
  CIniFile twice;
  twice.Parse("[A]\nX=1\n[A]\nY=2\n");
  // Y exists only in the second [A], yet the write adds Y=3 to the first. Lookups meet that one
  // first, and the old Y=2 stays in the file.
  twice.SetInt("A", "Y", 3);
  int32_t y = 0;
  twice.GetInt("A", "Y", y);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(twice.Format(), "//- zorbe config\n\n[A]\nX=1\nY=3\n\n[A]\nY=2\n\n");
}

TEST(IniFile, KeysSortByteWise) {
  CIniFile ini;
  ini.SetInt("S", "b", 1);
  ini.SetInt("S", "B", 1);
  // Compared as signed char, 0x83 would be negative and sort before 'A'; the expected order needs
  // unsigned bytes.
  ini.SetInt("S", "\x83\x41", 1);  // ア, a lead byte above every ASCII byte
  ini.SetInt("S", "A", 1);
  EXPECT_EQ(ini.Format(), "//- zorbe config\n\n[S]\nA=1\nB=1\nb=1\n\x83\x41=1\n\n");
}

TEST(IniFile, GetStringBounds) {
  CIniFile ini;
  ini.SetString("S", "K", "abcdef");
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  // The size counts the terminator: 4 leaves room for "abc" and a NUL at index 3, so index 4 keeps
  // its 'z'. A cut value still returns true.
  EXPECT_TRUE(ini.GetString("S", "K", buffer, 4));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], 'z');
  EXPECT_TRUE(ini.GetString("S", "K", buffer, 1));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(ini.GetString("S", "K", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_FALSE(ini.GetString("S", "missing", buffer, sizeof buffer));
}

TEST_F(IniFolder, LoadSaveKeepsUnknownKeysAndLongFiles) {
  std::string text = "[MINE]\nZ=1\n[SYSTEM]\n";
  // Each line is 14 bytes, about 5600 in all, so lines straddle the block boundaries. Counting
  // from 1000 keeps every key at four digits.
  for (int i = 0; i < 400; ++i) text += "KEY" + std::to_string(1000 + i) + "=value\n";  // crosses 2048-byte blocks
  Write(text);
  CIniFile ini;
  ASSERT_TRUE(ini.Load(path()));
  EXPECT_EQ(ini.path(), path());
  EXPECT_EQ(ini.sections()[1].values.size(), 400u);
  ini.SetInt("SYSTEM", "WINDOW", 2);
  ASSERT_TRUE(ini.Save());
  CIniFile again;
  ASSERT_TRUE(again.Load(path()));
  EXPECT_EQ(again.Format(), ini.Format());
  EXPECT_NE(Read().find("[MINE]\nZ=1\n"), std::string::npos);
  const std::string saved = Read();
  EXPECT_EQ(saved.substr(saved.size() - 2), "\n\n") << "ends with an empty line";
}

TEST_F(IniFolder, MissingFileAndFailedWrites) {
  CIniFile ini;
  EXPECT_FALSE(ini.Load(path()));
  // The path is kept although the load failed; the next case relies on this to reach Save with a
  // path whose folder doesn't exist.
  EXPECT_EQ(ini.path(), path());
  EXPECT_TRUE(ini.sections().empty());

  CIniFile nowhere;
  nowhere.Load(folder_ + "/no/such/folder/zorbe.ini");
  nowhere.SetInt("A", "B", 1);
  EXPECT_FALSE(nowhere.Save());
  EXPECT_FALSE(CIniFile().Save()) << "no path yet";

  Write("[A]\nB=1\n");
  ASSERT_TRUE(ini.Load(path()));
  ini.SetInt("A", "B", 2);
  // Imitates a full disk. It is set only after the file has been written and loaded, so Save is
  // the step that meets it.
  DaDor::HostFile_SetWriteFunction([](int, const void*, size_t) -> long {
    errno = ENOSPC;
    return -1;
  });
  EXPECT_FALSE(ini.Save());
  // This text lacks the header line that Format puts first, so a match shows that the file was not
  // rewritten, even in part.
  EXPECT_EQ(Read(), "[A]\nB=1\n") << "the old file is intact";
}

}  // namespace
