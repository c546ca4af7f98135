/*
 * Pins down how engine paths are split, joined, case-folded and matched to files on disk, and the
 * range and accuracy of small maths helpers. Paths are Shift_JIS byte strings in which 0x5C is
 * either a separator or the second half of a double-byte character, so several tables use kHyo to
 * tell the two apart. Relative paths resolve against a process-wide cached directory; tests that
 * set it reset it through the fixture or a local guard, or a later test would inherit it.
 */
#include "engine/path_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/cfile.h"
#include "engine/fast_sin.h"
#include "engine/ini_file.h"
#include "engine/system_folders.h"
#include "engine/tlz.h"
#include "lib/base/file.h"
#include "tests/support/sjis_trail_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using zorbe_test::sjis_trail::kHyo;
// "ャ" is 0x83 0x61: its trail byte is a lower-case "a".
const std::string kSmallYa = "\x83\x61";

class CurrentDir : public ::testing::Test {
 protected:
  // Given without a trailing separator, so the first check below also shows that one is added.
  void SetUp() override { SetCurrentDirectoryCache("C:\\Games\\Zorbe"); }
  void TearDown() override { ResetCurrentDirectoryCache(); }
};

TEST_F(CurrentDir, CacheAlwaysEndsInASeparator) {
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\Games\\Zorbe\\");
  // The quoted path of the program file loses its quotes and its file name, while the plain folder
  // from SetUp kept its last part.
  SetCurrentDirectoryCache("\"C:\\Program Files\\Zorbe\\zorbe.exe\"");
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\Program Files\\Zorbe\\");
  SetCurrentDirectoryCache("/home/p/");
  EXPECT_EQ(GetCurrentDirectoryPath(), "/home/p/");
  SetCurrentDirectoryCache("");  // ignored
  EXPECT_EQ(GetCurrentDirectoryPath(), "/home/p/");
  SetCurrentDirectoryCache("D:\\" + kHyo);  // ends in a trail byte 0x5C, not a separator
  EXPECT_EQ(GetCurrentDirectoryPath(), "D:\\" + kHyo + "\\");
}

// Leading dot parts are worked off against the cached directory, each ".." taking one folder away.
// A dot part further in stays, as in "./a/./b", so the result is not a canonical form and two
// spellings of one file can compare unequal.
TEST_F(CurrentDir, GetFullPathTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"data\\a.png", "C:\\Games\\Zorbe\\data\\a.png"},
      {"data/sub/a.png", "C:\\Games\\Zorbe\\data\\sub\\a.png"},
      {"..\\other\\x.txt", "C:\\Games\\other\\x.txt"},
      {"../../x.txt", "C:\\x.txt"},
      {"../../../x.txt", "C:\\x.txt"},  // never above the root
      {".\\save\\s.dat", "C:\\Games\\Zorbe\\save\\s.dat"},
      {"./a/./b", "C:\\Games\\Zorbe\\a\\.\\b"},
      {".\\", "C:\\Games\\Zorbe\\"},  // nothing left: the directory itself
      {"..", "C:\\Games\\"},
      {"/tmp/zorbe/x.bin", "\\tmp\\zorbe\\x.bin"},  // from the root
      {"\\data\\a", "\\data\\a"},
      {"\\\\server\\share\\f", "\\\\server\\share\\f"},
      {"D:/x/y", "D:\\x\\y"},
      {kHyo + "/" + kHyo, "C:\\Games\\Zorbe\\" + kHyo + "\\" + kHyo},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFullPath(c.in), c.out) << c.in;
}

TEST(PathUtil, LongPathsAreNotCut) {
  std::string deep;
  // Ten parts of 8 characters and fifty of 9 make 530, about twice the 260 of Windows' MAX_PATH,
  // so a buffer of that size would cut the path.
  for (int i = 0; i < 60; ++i) deep += "folder" + std::to_string(i) + "\\";
  SetCurrentDirectoryCache("C:\\" + deep);
  EXPECT_GT(deep.size(), 260u);
  // This test does not use the fixture, so the destructor resets the shared cache on every way out
  // of the scope.
  struct Reset {
    ~Reset() { ResetCurrentDirectoryCache(); }
  } reset;
  EXPECT_EQ(GetFullPath("x.txt"), "C:\\" + deep + "x.txt");
  EXPECT_EQ(GetDirectoryName("C:\\" + deep + "x.txt"), "C:\\" + deep);
  // The ".." takes off "folder59\", 9 characters, which leaves 521 of the 530 before the "y".
  EXPECT_EQ(GetFullPath("..\\y"), "C:\\" + deep.substr(0, deep.size() - std::string("folder59\\").size()) + "y");
}

TEST(PathUtil, LeadingDotsAgainstARootedCurrentDirectory) {
  SetCurrentDirectoryCache("/work/main");
  struct Reset {
    ~Reset() { ResetCurrentDirectoryCache(); }
  } reset;
  EXPECT_EQ(GetFullPath("..\\x"), "\\work\\x");
  EXPECT_EQ(GetFullPath("sample\\zorbe.define"), "\\work\\main\\sample\\zorbe.define");
}

TEST(PathUtil, EmptyCacheReadsTheProcessDirectory) {
  ResetCurrentDirectoryCache();
  std::string dir = GetCurrentDirectoryPath();
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(dir.substr(0, cwd.size()), cwd);
  EXPECT_EQ(dir.size(), cwd.size() + 1);  // plus the separator
}

// The string is edited in place: 0 means a part was removed, 1 that only a root or a single name
// was there. A result of 1 does not mean unchanged, since "name" still gains a separator. A
// network path counts server and share together as its root.
TEST(PathUtil, RemoveLastPathComponentTable) {
  struct Case {
    std::string in, out;
    int result;
  } cases[] = {
      {"C:\\a\\b\\", "C:\\a\\", 0},
      {"C:\\a\\b", "C:\\a\\", 0},
      {"C:\\", "C:\\", 1},
      {"/", "/", 1},
      {"name", "name\\", 1},
      {"", "", 1},
      {"\\\\srv\\share\\", "\\\\srv\\share\\", 1},
      {"\\\\srv\\share\\d\\", "\\\\srv\\share\\", 0},
      {"C:\\" + kHyo + "\\x", "C:\\" + kHyo + "\\", 0},
      {"C:\\d" + kHyo, "C:\\", 0},  // the trail byte is not a separator
  };
  for (const auto& c : cases) {
    std::string p = c.in;
    EXPECT_EQ(RemoveLastPathComponent(p), c.result) << c.in;
    EXPECT_EQ(p, c.out) << c.in;
  }
}

// The extension is looked for in the last part alone, so the dot in "dir.v2" does not count, and
// the last dot wins. The final case passes its length of 7 because the string would otherwise end
// at the NUL before the functions saw it; they must stop there themselves.
TEST(PathUtil, NamePartsTable) {
  struct Case {
    std::string path, name, ext, dir;
  } cases[] = {
      {"a\\b\\c.txt", "c.txt", "txt", "a\\b\\"},
      {"a/b", "b", "", "a\\"},
      {"dir.v2\\file", "file", "", "dir.v2\\"},
      {"x.tar.gz", "x.tar.gz", "gz", ""},
      {"", "", "", ""},
      {"d\\" + kHyo + ".png", kHyo + ".png", "png", "d\\"},
      {"d\\" + kHyo, kHyo, "", "d\\"},  // 0x5C inside the name is no separator
      {std::string("a\\b\0c\\d", 7), "b", "", "a\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(GetFileExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(GetDirectoryName(c.path), c.dir) << c.path;
  }
}

// Folding byte by byte would turn the trail 0x61 into 0x41 and so change "ャ" into "ア", a different
// character. The second half checks the same pair in the other direction.
TEST(PathUtil, CaseFoldingLeavesDoubleByteCharactersAlone) {
  std::string s = "abC" + kSmallYa + "Z" + kHyo + "q";
  ToUpperSjis(s);
  EXPECT_EQ(s, "ABC" + kSmallYa + "Z" + kHyo + "Q");
  std::string t = "ABC\x83\x41XY";  // "ア" = 0x83 0x41: trail "A"
  ToLowerSjis(t);
  EXPECT_EQ(t, "abc\x83\x41xy");
}

TEST(PathUtil, PlainFiles) {
  zorbe_test::TempDir dir("zorbe_path_util");
  ASSERT_TRUE(dir.Write("plain.bin", "x"));
  std::string gamePath = dir.file("plain.bin");
  // The host path is rewritten with backslashes, so the calls below must convert it back to reach
  // the file.
  for (char& c : gamePath)
    if (c == '/') c = '\\';
  EXPECT_TRUE(PlainFileExists(gamePath));
  EXPECT_FALSE(PlainFileExists(dir.path())) << "a folder is no file";
  EXPECT_EQ(DeleteFilePath(gamePath), 0);
  EXPECT_FALSE(PlainFileExists(gamePath));
  EXPECT_EQ(DeleteFilePath(gamePath), 1);
  EXPECT_EQ(DeleteFilePath(""), 1);
  EXPECT_FALSE(PlainFileExists(""));
}

// The engine names files as the game data writes them ("Data\Img.PNG");
// on disk they may be "data/img.png". Every engine entry point that touches
// files must find them as the library does, or the two disagree about
// whether a file exists.
TEST(PathUtil, MixedCaseNamesReachTheSameFilesAsTheLibrary) {
  zorbe_test::TempDir dir("zorbe_mixed_case");
  // The folder's name on disk is UTF-8, while the lookup below spells it in Shift_JIS through
  // kHyo, so finding note.ini needs the encoding converted as well as the case ignored.
  std::filesystem::create_directories(dir.file("data/\xe8\xa1\xa8"));  // data/表
  ASSERT_TRUE(dir.Write("data/img.png", "picture"));
  ASSERT_TRUE(dir.Write("data/\xe8\xa1\xa8/note.ini", "[s]\nk=7\n"));
  const std::vector<uint8_t> state = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(TlzWriteFile(dir.path() + "\\data\\slot.dat", state.data(), state.size()));
  const std::string game = dir.path() + "\\Data\\";

  EXPECT_TRUE(PlainFileExists(game + "Img.PNG"));
  EXPECT_EQ(DaDor::File_GetSizeByName((game + "IMG.png").c_str()), 7) << "the library agrees";

  CFile file;
  ASSERT_EQ(file.LoadPlain(game + "IMG.Png"), 0);
  EXPECT_EQ(file.Size, 7);

  CIniFile ini;
  ASSERT_TRUE(ini.Load(game + kHyo + "\\NOTE.INI"));
  int32_t k = 0;
  EXPECT_TRUE(ini.GetInt("s", "k", k));
  EXPECT_EQ(k, 7);

  std::vector<uint8_t> back;
  EXPECT_EQ(TlzReadFile(game + "SLOT.DAT", state.size(), back), TlzResult::Ok);
  EXPECT_EQ(back, state);

  // "Data" must resolve to the existing "data", but the new last part keeps the case it was asked
  // for.
  EXPECT_TRUE(CreateDirectories(game + "Sub\\"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/Sub"))) << "made inside the existing folder";
  EXPECT_FALSE(std::filesystem::exists(dir.file("Data")));

  EXPECT_EQ(DeleteFilePath(game + "IMG.PNG"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("data/img.png")));
}

TEST(PathUtil, Clamp01) {
  EXPECT_EQ(Clamp01(-0.5f), 0.0f);
  // -0.0f compares equal to 0.0f, so only the sign bit shows whether the negative zero was
  // replaced.
  EXPECT_FALSE(std::signbit(Clamp01(-0.0f)));
  EXPECT_EQ(Clamp01(0.25f), 0.25f);
  EXPECT_EQ(Clamp01(7.0f), 1.0f);
  EXPECT_EQ(Clamp01(NAN), 0.0f);
}

TEST(FastSin, KeyAnglesAndAccuracy) {
  const float pi = 3.14159265f;
  EXPECT_NEAR(FastSin(pi / 2), 1.0f, 1e-5f);
  EXPECT_NEAR(FastSin(-pi / 2), -1.0f, 1e-5f);
  EXPECT_NEAR(FastCos(0), 1.0f, 1e-6f);
  EXPECT_NEAR(FastCos(pi), -1.0f, 1e-5f);
  // The range covers more than six full turns, so the reduction of large and negative angles is
  // checked too. ASSERT stops at the first bad angle instead of reporting thousands.
  for (float a = -20.0f; a < 20.0f; a += 0.01f) {
    ASSERT_NEAR(FastSin(a), std::sin(a), 2e-4f) << a;
    ASSERT_NEAR(FastCos(a), std::cos(a), 2e-4f) << a;
  }
  EXPECT_EQ(FastSin(INFINITY), 0.0f);  // no undefined conversion
  EXPECT_EQ(FastSin(NAN), 0.0f);
}

}  // namespace
