#include "platform/fs.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shift-JIS names whose second byte is 0x5C ('\') or an ASCII letter.
const std::string kOmote = "\x95\x5c";                   // 表
const std::string kSofuto = "\x83\x5c\x83\x74\x83\x67";  // ソフト
const std::string kKatakanaA = "\x83\x41";               // ア (trail byte 'A')
const std::string kKatakanaDi = "\x83\x61";              // ヂ (trail byte 'a')

std::string slurp(const std::string& native) {
  std::ifstream f(native, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void put(const std::string& native, const std::string& content) {
  std::ofstream f(native, std::ios::binary);
  f << content;
}

std::vector<std::string> namesIn(const std::string& native) {
  std::vector<std::string> out;
  for (const auto& e : platform::listDirectoryNative(native)) out.push_back(e.name);
  return out;
}

class GamePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    mk("Data");
    mk("Data/Sub");
    put(root_ + "/Data/Img.PNG", "png");
    put(root_ + "/Data/Sub/Deep.txt", "deep");
    mk("\xe8\xa1\xa8");  // 表
    put(root_ + "/\xe8\xa1\xa8/a.txt", "omote");
    mk("\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88");  // ソフト
    put(root_ + "/\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88/Read Me.TXT", "readme");
    mk("\xe3\x83\x82");  // ヂ
    platform::invalidateDirectoryCache();
  }
  void TearDown() override { ASSERT_EQ(chdir(savedCwd_.c_str()), 0); }
  void mk(const std::string& rel) { ASSERT_EQ(::mkdir((root_ + "/" + rel).c_str(), 0755), 0) << rel; }
  // The root written as game data would: backslashes only.
  std::string gameRoot() const {
    std::string g = root_;
    std::replace(g.begin(), g.end(), '/', '\\');
    return g;
  }

  zorbe_test::TempDir tmp_{"zorbe_fs"};
  std::string root_;
  std::string savedCwd_;
};

TEST_F(GamePaths, MapsWindowsStylePathsOntoTheDisk) {
  struct Case {
    std::string game;
    std::string native;  // relative to the root
  } cases[] = {
      {"\\Data\\Img.PNG", "/Data/Img.PNG"},
      {"\\data\\img.png", "/Data/Img.PNG"},                // letter case
      {"/DATA/IMG.png", "/Data/Img.PNG"},                  // forward slashes
      {"\\data\\sub\\..\\IMG.PNG", "/Data/Img.PNG"},       // ..
      {"\\data\\.\\SUB\\deep.TXT", "/Data/Sub/Deep.txt"},  // .
      {"\\data\\nothing\\..\\img.png", "/Data/Img.PNG"},   // .. over a missing folder
      {"\\" + kOmote + "\\A.TXT", "/\xe8\xa1\xa8/a.txt"},  // 表: trail byte 0x5C
      {"\\" + kOmote, "/\xe8\xa1\xa8"},                    // ... at the very end
      {"\\" + kSofuto + "\\read me.txt", "/\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88/Read Me.TXT"},
      {"\\data\\New\\File.TXT", "/Data/New/File.TXT"},  // missing component kept as given
      {"\\DATA\\img.png\\x", "/Data/Img.PNG/x"},        // a file is no folder
      {"\\" + kKatakanaA, "/\xe3\x82\xa2"},             // ア is not ヂ
      {"\\data\\", "/Data/"},                           // trailing separator kept
      {"\\\\data\\\\\\img.png", "/Data/Img.PNG"},       // doubled separators
  };
  for (const auto& c : cases) {
    auto native = platform::toNativePath(gameRoot() + c.game);
    ASSERT_TRUE(native.has_value()) << c.game;
    EXPECT_EQ(*native, root_ + c.native) << c.game;
  }
}

TEST_F(GamePaths, DriveLetterMeansTheRootAndRelativePathsUseTheCurrentFolder) {
  auto drive = platform::toNativePath("C:" + gameRoot() + "\\DATA\\IMG.PNG");
  ASSERT_TRUE(drive);
  EXPECT_EQ(*drive, root_ + "/Data/Img.PNG");
  EXPECT_EQ(platform::toNativePath("c:\\"), std::optional<std::string>("/"));
  EXPECT_EQ(platform::toNativePath("\\..\\..\\"), std::optional<std::string>("/"));

  ASSERT_TRUE(platform::setCurrentDirectory(gameRoot() + "\\DATA\\sub"));
  EXPECT_EQ(platform::currentDirectory(), root_ + "/Data/Sub");
  EXPECT_EQ(platform::currentDirectoryUtf16(), std::u16string(root_.begin(), root_.end()) + u"/Data/Sub");
  EXPECT_EQ(platform::toNativePath("DEEP.TXT"), root_ + "/Data/Sub/Deep.txt");
  EXPECT_EQ(platform::toNativePath("..\\img.png"), root_ + "/Data/Img.PNG");
  EXPECT_EQ(platform::toNativePath(".\\..\\..\\" + kOmote + "\\a.txt"), root_ + "/\xe8\xa1\xa8/a.txt");
  EXPECT_FALSE(platform::setCurrentDirectory(gameRoot() + "\\nowhere"));
}

TEST_F(GamePaths, WidePathsMapTheSameWay) {
  std::u16string r(root_.begin(), root_.end());
  EXPECT_EQ(platform::toNativePathUtf16(r + u"\\data\\SUB\\deep.txt"), root_ + "/Data/Sub/Deep.txt");
  EXPECT_EQ(platform::toNativePathUtf16(u"C:" + r + u"\\\u8868\\A.TXT"), root_ + "/\xe8\xa1\xa8/a.txt");
  EXPECT_EQ(platform::toNativePathUtf16(u"\\a\xD800"), std::nullopt);  // lone surrogate
  EXPECT_EQ(platform::toNativePathUtf16(u""), std::nullopt);
}

TEST(GamePathNames, MalformedNamesAreRefused) {
  EXPECT_EQ(platform::toNativePath(""), std::nullopt);
  EXPECT_EQ(platform::toNativePath("data\\a\x95"), std::nullopt);           // half a character
  EXPECT_EQ(platform::toNativePath(std::string("a\0b", 3)), std::nullopt);  // embedded NUL
  EXPECT_EQ(platform::toNativePath("data\\\x85\x40.txt"), std::nullopt);    // unassigned code
}

TEST(GamePathNames, SplitStepsOverDoubleByteCharacters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::splitGamePath("a\\" + kOmote + "\\b"), (V{"a", kOmote, "b"}));
  EXPECT_EQ(platform::splitGamePath(kOmote + kOmote), (V{kOmote + kOmote}));
  EXPECT_EQ(platform::splitGamePath("\\\\x//y\\"), (V{"x", "y"}));
  EXPECT_EQ(platform::splitGamePath(kSofuto + "/." + "\\.."), (V{kSofuto, ".", ".."}));
}

TEST(GamePathNames, CaseFoldingTouchesAsciiLettersOnly) {
  EXPECT_TRUE(platform::sameNameIgnoringCase("Img.PNG", "img.png"));
  EXPECT_TRUE(platform::sameNameIgnoringCase(kOmote + "ABC", kOmote + "abc"));
  EXPECT_FALSE(platform::sameNameIgnoringCase(kKatakanaA, kKatakanaDi));
  EXPECT_FALSE(platform::sameNameIgnoringCase("a", "ab"));
  EXPECT_FALSE(platform::sameNameIgnoringCase("[", "{"));  // 0x5B and 0x7B are not letters
}

TEST_F(GamePaths, FilesMadeBehindTheCachesBackAreFound) {
  EXPECT_EQ(platform::toNativePath(gameRoot() + "\\data\\LATER.TXT"), root_ + "/Data/LATER.TXT");
  put(root_ + "/Data/later.txt", "x");  // not through this layer
  EXPECT_EQ(platform::toNativePath(gameRoot() + "\\data\\LATER.TXT"), root_ + "/Data/later.txt");
  ::unlink((root_ + "/Data/later.txt").c_str());
  EXPECT_EQ(platform::toNativePath(gameRoot() + "\\data\\LATER.TXT"), root_ + "/Data/LATER.TXT");
}

TEST_F(GamePaths, StatAndListing) {
  auto st = platform::statPath(gameRoot() + "\\DATA\\img.png");
  EXPECT_TRUE(st.exists);
  EXPECT_FALSE(st.isDirectory);
  EXPECT_EQ(st.size, 3u);
  EXPECT_GT(st.writeTime, 0);
  EXPECT_TRUE(platform::statPath(gameRoot() + "\\data").isDirectory);
  EXPECT_FALSE(platform::statPath(gameRoot() + "\\data\\none").exists);

  auto entries = platform::listDirectory(gameRoot());
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::vector<std::string> want = {"Data", kSofuto, kKatakanaDi, kOmote};
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
    return platform::sjisToUtf8(a) < platform::sjisToUtf8(b);
  });
  EXPECT_EQ(names, want);
  EXPECT_TRUE(platform::listDirectory(gameRoot() + "\\nowhere").empty());
}

TEST_F(GamePaths, DirectoriesRemoveAndRename) {
  EXPECT_TRUE(platform::makeDirectory(gameRoot() + "\\data"));   // exists already
  EXPECT_FALSE(platform::makeDirectory(gameRoot() + "\\x\\y"));  // parent missing
  EXPECT_TRUE(platform::makeDirectories(gameRoot() + "\\x\\y\\" + kOmote + "\\"));
  EXPECT_TRUE(platform::statPath(gameRoot() + "\\X\\Y\\" + kOmote).isDirectory);
  EXPECT_FALSE(platform::makeDirectories(gameRoot() + "\\data\\img.png\\z"));

  put(root_ + "/Data/save.tmp", "new");
  put(root_ + "/Data/Save.dat", "old");
  EXPECT_TRUE(platform::renameFile(gameRoot() + "\\data\\SAVE.TMP", gameRoot() + "\\data\\save.DAT"));
  EXPECT_EQ(slurp(root_ + "/Data/Save.dat"), "new");  // replaced, found by its other case
  EXPECT_FALSE(platform::statPath(gameRoot() + "\\data\\save.tmp").exists);

  EXPECT_TRUE(platform::removeFile(gameRoot() + "\\DATA\\SAVE.DAT"));
  EXPECT_FALSE(platform::removeFile(gameRoot() + "\\DATA\\SAVE.DAT"));
  EXPECT_FALSE(platform::removeFile(gameRoot() + "\\DATA"));       // a folder is no file
  EXPECT_FALSE(platform::removeDirectory(gameRoot() + "\\DATA"));  // not empty
  EXPECT_TRUE(platform::removeDirectory(gameRoot() + "\\" + kKatakanaDi));
}

TEST_F(GamePaths, WholeFileReadAndAtomicWrite) {
  EXPECT_EQ(platform::readWholeFile(gameRoot() + "\\data\\IMG.png"), (std::vector<uint8_t>{'p', 'n', 'g'}));
  EXPECT_EQ(platform::readWholeFile(gameRoot() + "\\data\\none.png"), std::nullopt);
  EXPECT_EQ(platform::readWholeFile(gameRoot() + "\\data"), std::nullopt);

  // A new file, and a replacement found under another letter case.
  EXPECT_TRUE(platform::writeFileAtomic(gameRoot() + "\\data\\new.bin", "abc", 3));
  EXPECT_EQ(slurp(root_ + "/Data/new.bin"), "abc");
  EXPECT_TRUE(platform::writeFileAtomic(gameRoot() + "\\DATA\\IMG.png", "replaced", 8));
  EXPECT_EQ(slurp(root_ + "/Data/Img.PNG"), "replaced");
  EXPECT_TRUE(platform::writeFileAtomic(gameRoot() + "\\data\\empty.bin", nullptr, 0));
  EXPECT_EQ(platform::statPath(gameRoot() + "\\data\\empty.bin").size, 0u);
  // A file the program makes again (not flushed) is written and replaced the
  // same way.
  EXPECT_TRUE(
      platform::writeFileAtomic(gameRoot() + "\\data\\new.bin", "abcd", 4, nullptr, platform::FileFlush::Remade));
  EXPECT_EQ(slurp(root_ + "/Data/new.bin"), "abcd");
  EXPECT_TRUE(
      platform::writeFileAtomic(gameRoot() + "\\data\\new.bin", "abc", 3, nullptr, platform::FileFlush::Remade));
  EXPECT_EQ(slurp(root_ + "/Data/new.bin"), "abc");

  // Failures leave nothing behind and the old contents intact.
  EXPECT_FALSE(platform::writeFileAtomic(gameRoot() + "\\nowhere\\x.bin", "abc", 3));
  EXPECT_FALSE(platform::writeFileAtomic(gameRoot() + "\\data\\sub", "abc", 3));  // a folder
  EXPECT_TRUE(platform::statPath(gameRoot() + "\\data\\sub\\deep.txt").exists);
  EXPECT_EQ(namesIn(root_ + "/Data"), (std::vector<std::string>{"Img.PNG", "Sub", "empty.bin", "new.bin"}));
}

TEST_F(GamePaths, FailedWriteKeepsTheOldFile) {
  // The file-size limit makes the middle of the write fail, as a full disk would.
  put(root_ + "/Data/slot.dat", "precious");
  std::vector<uint8_t> big(256 * 1024, 0x5A);
  bool ok = true;
  {
    zorbe_test::FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.on());
    ok = platform::writeFileAtomic(gameRoot() + "\\data\\SLOT.DAT", big.data(), big.size());
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(slurp(root_ + "/Data/slot.dat"), "precious");
  EXPECT_EQ(namesIn(root_ + "/Data"), (std::vector<std::string>{"Img.PNG", "Sub", "slot.dat"}));
}

// The files the program opens and creates go through the same mapping: a
// name in another letter case reaches the file, a new file lands in the
// folder that is there, and a look-up right after finds it.
TEST_F(GamePaths, OpenAndCreateMapThePath) {
  uint64_t size = 0;
  platform::NativeFile f = platform::openFileForRead(gameRoot() + "\\DATA\\SUB\\DEEP.TXT", &size);
  ASSERT_NE(f, platform::kNoFile);
  char buf[8] = {};
  EXPECT_EQ(platform::readFile(f, buf, sizeof buf), 4);
  platform::closeFile(f);
  EXPECT_EQ(platform::statPath(gameRoot() + "\\data\\fresh.TXT").exists, false);
  f = platform::createFileForWrite(gameRoot() + "\\data\\Fresh.txt");
  ASSERT_NE(f, platform::kNoFile);
  platform::closeFile(f);
  EXPECT_TRUE(platform::statPath(gameRoot() + "\\data\\fresh.TXT").exists);
  EXPECT_EQ(namesIn(root_ + "/Data"), (std::vector<std::string>{"Fresh.txt", "Img.PNG", "Sub"}));
  EXPECT_EQ(platform::openFileForRead("", &size), platform::kNoFile);
  EXPECT_EQ(platform::createFileForWrite(""), platform::kNoFile);
}

class SpecialFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* k : {"XDG_DATA_HOME", "HOME", "TMPDIR"}) {
      const char* v = std::getenv(k);
      saved_.push_back({k, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  void TearDown() override {
    for (auto& [k, v] : saved_) {
      if (v)
        setenv(k.c_str(), v->c_str(), 1);
      else
        unsetenv(k.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SpecialFolders, FollowTheEnvironmentWithATrailingSeparator) {
  using platform::SpecialFolder;
  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(platform::specialFolder(SpecialFolder::ApplicationData), "/srv/data/");
  EXPECT_EQ(platform::specialFolder(SpecialFolder::Documents), "/home/player/");
  EXPECT_EQ(platform::specialFolder(SpecialFolder::Temporary), "/var/tmp/");
  EXPECT_EQ(platform::specialFolderUtf16(SpecialFolder::Temporary), u"/var/tmp/");

  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(platform::specialFolder(SpecialFolder::ApplicationData), "/home/player/.local/share/");
  unsetenv("XDG_DATA_HOME");
  unsetenv("TMPDIR");
  EXPECT_EQ(platform::specialFolder(SpecialFolder::ApplicationData), "/home/player/.local/share/");
  EXPECT_EQ(platform::specialFolder(SpecialFolder::Temporary), "/tmp/");
}

}  // namespace

namespace {

TEST_F(GamePaths, ConcurrentLookupsShareTheCache) {
  // The asynchronous-load workers resolve paths at the same time as the main thread.
  std::atomic<int> wrong{0};
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(std::make_unique<platform::Thread>());
    threads.back()->start([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (t == 0 && i % 50 == 0) platform::invalidateDirectoryCache();
        auto n = platform::toNativePath(gameRoot() + (i % 2 ? "\\DATA\\SUB\\deep.txt" : "\\data\\IMG.png"));
        if (!n || *n != root_ + (i % 2 ? "/Data/Sub/Deep.txt" : "/Data/Img.PNG")) ++wrong;
      }
    });
  }
  threads.clear();  // joins
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

namespace {

mode_t modeOf(const std::string& native) {
  struct stat st {};
  return ::lstat(native.c_str(), &st) == 0 ? st.st_mode : 0;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// New files take 0666 less the umask; a replaced file keeps its own mode.
TEST_F(GamePaths, AtomicWriteModes) {
  const mode_t old = ::umask(077);
  EXPECT_TRUE(platform::writeFileAtomic(gameRoot() + "\\data\\private.bin", "p", 1));
  ::umask(022);
  EXPECT_TRUE(platform::writeFileAtomic(gameRoot() + "\\data\\shared.bin", "s", 1));
  ::umask(old);
  EXPECT_EQ(modeOf(root_ + "/Data/private.bin") & 0777, 0600u);
  EXPECT_EQ(modeOf(root_ + "/Data/shared.bin") & 0777, 0644u);
  ASSERT_EQ(::chmod((root_ + "/Data/shared.bin").c_str(), 0640), 0);
  EXPECT_TRUE(platform::writeFileAtomic(gameRoot() + "\\data\\SHARED.bin", "again", 5));
  EXPECT_EQ(modeOf(root_ + "/Data/shared.bin") & 0777, 0640u);
}

// A file that already holds the bytes is left as it is (the same file, not
// a new one renamed over it); any difference, in a byte or in the length,
// replaces it, and so does a link holding the place of one that matches.
TEST_F(GamePaths, AtomicWriteLeavesAFileThatHoldsTheBytes) {
  const auto inodeOf = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  std::string big(100000, 'x');
  big[77777] = 'y';
  struct Case {
    const char* name;
    std::string before;
    std::string written;
    bool kept;
  };
  const Case cases[] = {
      {"same", "stored bytes", "stored bytes", true},
      {"same_empty", "", "", true},
      {"same_large", big, big, true},
      {"one_byte_differs", "stored bytes", "stored bytez", false},
      {"late_byte_differs", big, std::string(big).replace(77777, 1, "z"), false},
      {"shorter", "stored bytes", "stored", false},
      {"longer", "stored", "stored bytes", false},
      {"emptied", "stored", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string native = root_ + "/Data/" + c.name + ".bin";
    put(native, c.before);
    const ino_t was = inodeOf(native);
    ASSERT_TRUE(
        platform::writeFileAtomic(gameRoot() + "\\data\\" + c.name + ".bin", c.written.data(), c.written.size()));
    EXPECT_EQ(slurp(native), c.written);
    EXPECT_EQ(inodeOf(native) == was, c.kept);
  }
  mk("elsewhere");
  put(root_ + "/elsewhere/real.dat", "linked");
  ASSERT_EQ(::symlink("../elsewhere/real.dat", (root_ + "/Data/link.dat").c_str()), 0);
  ASSERT_TRUE(platform::writeFileAtomic(gameRoot() + "\\data\\link.dat", "linked", 6));
  struct stat st {};
  ASSERT_EQ(::lstat((root_ + "/Data/link.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by a file";
  EXPECT_EQ(namesIn(root_ + "/Data").size(), std::size(cases) + 3) << "no temporary file is left";
}

// A symbolic link in place of the file is never written through: the link
// itself is replaced by the new file and what it named stays as it was (a
// file elsewhere, a chain of links, a target that does not exist, a loop).
TEST_F(GamePaths, AtomicWriteReplacesLinksNotWhatTheyName) {
  mk("elsewhere");
  put(root_ + "/elsewhere/real.dat", "old");
  struct Case {
    const char* name;
    std::string target;  // what the link holds
  };
  ASSERT_EQ(::symlink("../elsewhere/real.dat", (root_ + "/Data/link.dat").c_str()), 0);
  const Case cases[] = {
      {"chain.dat", "link.dat"},
      {"absolute.dat", root_ + "/elsewhere/real.dat"},
      {"dangling.dat", root_ + "/elsewhere/new.dat"},
      {"loop.dat", "loop.dat"},
      {"link.dat", ""},  // made above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string native = root_ + "/Data/" + c.name;
    if (!c.target.empty()) {
      ASSERT_EQ(::symlink(c.target.c_str(), native.c_str()), 0);
    }
    EXPECT_TRUE(platform::writeFileAtomic(gameRoot() + "\\data\\" + c.name, "new", 3));
    EXPECT_TRUE(S_ISREG(modeOf(native)));
    EXPECT_EQ(slurp(native), "new");
    EXPECT_EQ(modeOf(native) & 0777, 0666u & ~currentUmask());
  }
  EXPECT_EQ(slurp(root_ + "/elsewhere/real.dat"), "old");
  EXPECT_FALSE(platform::statPath(gameRoot() + "\\elsewhere\\new.dat").exists);
}

// A file that exists but cannot be read holds the player's data out of
// reach: it is never replaced (nor its mode copied to a new file), while a
// readable file beside it is. Checked as an ordinary account: root reads
// anything.
TEST_F(GamePaths, AtomicWriteNeverReplacesAnUnreadableFile) {
  put(root_ + "/Data/marks.bin", "player's marks");
  put(root_ + "/Data/other.bin", "other");
  ASSERT_EQ(::chmod((root_ + "/Data/marks.bin").c_str(), 0), 0);
  ASSERT_TRUE(zorbe_test::HandToUnprivileged(root_));
  const auto entries = [this] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root_ + "/Data")) ++n;
    return n;
  };
  const size_t before = entries();
  const std::string game = gameRoot();
  const std::string root = root_;
  const int result = zorbe_test::RunUnprivileged([&]() -> int {
    if (::access((root + "/Data").c_str(), W_OK | X_OK) != 0) return 77;  // the folder is out of reach
    int error = 0;
    if (platform::writeFileAtomic(game + "\\data\\marks.bin", "empty", 5, &error)) return 1;
    if (error != EACCES) return 2;
    if (!platform::writeFileAtomic(game + "\\data\\other.bin", "new", 3)) return 3;
    return 0;
  });
  if (result == 77) {
    GTEST_SKIP() << "the test folder cannot be reached by an ordinary account";
  }
  EXPECT_EQ(result, 0);
  ASSERT_EQ(::chmod((root_ + "/Data/marks.bin").c_str(), 0600), 0);
  EXPECT_EQ(slurp(root_ + "/Data/marks.bin"), "player's marks");
  EXPECT_EQ(slurp(root_ + "/Data/other.bin"), "new");
  EXPECT_EQ(entries(), before) << "no temporary file left";
}

TEST_F(GamePaths, WriteFailureGivesTheSystemError) {
  int error = 0;
  EXPECT_FALSE(platform::writeFileAtomic(gameRoot() + "\\nowhere\\x.bin", "abc", 3, &error));
  EXPECT_EQ(error, ENOENT);
  platform::setRawWriteFunction([](int, const void*, size_t) -> long {
    errno = ENOSPC;
    return -1;
  });
  EXPECT_FALSE(platform::writeFileAtomic(gameRoot() + "\\data\\full.bin", "abc", 3, &error));
  platform::setRawWriteFunction(nullptr);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(platform::systemErrorText(ENOSPC), "No space left on device");
  EXPECT_FALSE(platform::statPath(gameRoot() + "\\data\\full.bin").exists);
}

TEST_F(GamePaths, CheckedWholeFileReads) {
  ASSERT_EQ(::mkfifo((root_ + "/Data/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("loop", (root_ + "/Data/loop").c_str()), 0);
  struct Case {
    std::string path;
    uint64_t limit;
    platform::ReadError error;
  };
  const Case cases[] = {
      {"\\DATA\\img.png", 3, platform::ReadError::None},
      {"\\DATA\\img.png", 2, platform::ReadError::TooLarge},
      {"\\data\\none", 100, platform::ReadError::Missing},
      {"\\data\\none\\deeper", 100, platform::ReadError::Missing},
      {"\\data\\sub", 100, platform::ReadError::NotRegular},
      {"\\data\\pipe", 100, platform::ReadError::NotRegular},  // never waits for a writer
      {"\\data\\loop", 100, platform::ReadError::Unreadable},
  };
  for (const Case& c : cases) {
    platform::ReadOutcome r = platform::readRegularFile(gameRoot() + c.path, c.limit);
    EXPECT_EQ(r.error, c.error) << c.path;
    if (c.error == platform::ReadError::None) {
      EXPECT_EQ(r.data, (std::vector<uint8_t>{'p', 'n', 'g'}));
    } else {
      EXPECT_TRUE(r.data.empty());
    }
  }
}

TEST_F(GamePaths, StaleTemporariesOfOurPatternOnly) {
  for (const char* name : {".save.dat.tmp-zorbe-AbC123", ".x.tmp-zorbe-000000"})
    put(root_ + "/Data/" + name, "partial");
  // Names alike that the program never makes (another program's temporary
  // files among them) stay.
  for (const char* name : {"save.dat.tmp-zorbe-AbC123", ".x.tmp-zorbe-00000", ".x.tmp-zorbe-0000000",
                           ".tmp-zorbe-AbC123", ".x.tmp-zorbe-Ab-123", ".x.tmpAbC123", ".save.dat.tmp000000"})
    put(root_ + "/Data/" + name, "keep");
  mk("Data/.dir.tmp-zorbe-AbC123");
  EXPECT_EQ(platform::removeStaleTemporaries(gameRoot() + "\\data"), 2);
  EXPECT_EQ(namesIn(root_ + "/Data"),
            (std::vector<std::string>{".dir.tmp-zorbe-AbC123", ".save.dat.tmp000000", ".tmp-zorbe-AbC123",
                                      ".x.tmp-zorbe-00000", ".x.tmp-zorbe-0000000", ".x.tmp-zorbe-Ab-123",
                                      ".x.tmpAbC123", "Img.PNG", "Sub", "save.dat.tmp-zorbe-AbC123"}));
}

// Opening for reading tries the name as written first; every name, written
// as on disk or not, relative or not, opens the file the full look-up maps
// it to, and a file made later in another letter case is still found.
TEST_F(GamePaths, OpenForReadFindsWhatTheLookupFinds) {
  auto contents = [](const std::string& game) -> std::string {
    uint64_t size = 0;
    platform::NativeFile f = platform::openFileForRead(game, &size);
    if (f == platform::kNoFile) return "<none>";
    std::string out(size, '\0');
    long long got = platform::readFile(f, out.data(), out.size());
    platform::closeFile(f);
    return got == static_cast<long long>(size) ? out : "<short>";
  };
  ASSERT_TRUE(platform::setCurrentDirectory(gameRoot() + "\\Data"));
  struct Case {
    std::string game;
    std::string want;
  } cases[] = {
      {gameRoot() + "\\Data\\Img.PNG", "png"},  // as on disk
      {gameRoot() + "\\DATA\\img.png", "png"},  // letter case
      {"Img.PNG", "png"},                       // relative, as on disk
      {"sub\\DEEP.txt", "deep"},                // relative, letter case
      {"Sub\\..\\Img.PNG", "png"},              // ..
      {"..\\Data\\.\\Sub\\Deep.txt", "deep"},   // above the current folder
      {"..\\" + kOmote + "\\a.txt", "omote"},   // 表: trail byte 0x5C
      {"Sub", "<none>"},                        // a folder
      {"Sub\\", "<none>"},                      // a trailing separator
      {"Missing.txt", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(contents(c.game), c.want) << c.game;

  EXPECT_EQ(platform::nativePathAsWritten("Sub\\..\\Img.PNG"), std::optional<std::string>("Img.PNG"));
  EXPECT_EQ(platform::nativePathAsWritten("C:\\..\\x\\y"), std::optional<std::string>("/x/y"));
  EXPECT_EQ(platform::nativePathAsWritten("..\\x"), std::nullopt);  // needs the current folder
  EXPECT_EQ(platform::nativePathAsWritten("x\\.."), std::nullopt);  // the current folder itself
  EXPECT_EQ(platform::nativePathAsWritten("x\\"), std::nullopt);

  EXPECT_EQ(contents("LATER.TXT"), "<none>");
  put(root_ + "/Data/later.txt", "later");  // not through this layer
  EXPECT_EQ(contents("LATER.TXT"), "later");
  put(root_ + "/Data/LATER.TXT", "exact");  // now the name as written exists
  EXPECT_EQ(contents("LATER.TXT"), "exact");
}

}  // namespace

namespace {

// Folder watches fire on a name made, moved in or removed, and when the
// folder goes; each watch on a folder fires on its own; a missing folder
// gets no watch.
TEST(FolderWatch, FiresOnNamesMadeMovedAndRemovedAndWhenTheFolderGoes) {
  zorbe_test::TempDir tmp{"zorbe_watch"};
  const std::string dir = tmp.path() + "/watched";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  EXPECT_EQ(platform::watchFolderNative(tmp.path() + "/missing"), -1);

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"a file made", [&] { std::ofstream(dir + "/a.bin") << "x"; }},
      {"a file renamed", [&] { ASSERT_EQ(rename((dir + "/a.bin").c_str(), (dir + "/b.bin").c_str()), 0); }},
      {"a file removed", [&] { ASSERT_EQ(unlink((dir + "/b.bin").c_str()), 0); }},
      {"a folder made", [&] { ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int first = platform::watchFolderNative(dir);
    const int second = platform::watchFolderNative(dir);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    platform::collectFolderChanges();
    EXPECT_FALSE(platform::folderWatchFired(first));
    step.change();
    platform::collectFolderChanges();
    EXPECT_TRUE(platform::folderWatchFired(first));
    EXPECT_TRUE(platform::folderWatchFired(second));
    platform::unwatchFolder(first);
    // The other watch on the folder still reports, and a new one starts quiet.
    const int third = platform::watchFolderNative(dir);
    platform::collectFolderChanges();
    EXPECT_TRUE(platform::folderWatchFired(second));
    EXPECT_FALSE(platform::folderWatchFired(third));
    platform::unwatchFolder(second);
    platform::unwatchFolder(third);
  }
  // Changes below a watched folder's children are not its own.
  const int watch = platform::watchFolderNative(dir);
  std::ofstream(dir + "/sub/deep.bin") << "x";
  platform::collectFolderChanges();
  EXPECT_FALSE(platform::folderWatchFired(watch));
  ASSERT_EQ(rename(dir.c_str(), (tmp.path() + "/moved").c_str()), 0);
  platform::collectFolderChanges();
  EXPECT_TRUE(platform::folderWatchFired(watch));
  platform::unwatchFolder(watch);
  EXPECT_TRUE(platform::folderWatchFired(watch)) << "a watch given back reports changes";
}

}  // namespace
