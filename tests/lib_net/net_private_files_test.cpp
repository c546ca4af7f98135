// The private folder of downloads and the checked start of a program in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/net/net.h"
#include "platform/fs.h"
#include "tests/support/temp_dir.h"

namespace {

// A file that can't be opened gives "<missing>" while an empty one gives "", so a check can tell
// "never written" from "written with nothing".
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat, so a link is judged by itself and not by its target. The mask 07777 keeps the sticky
// and set-id bits next to the nine permission bits, and a path that can't be read gives 0, which
// fails a comparison with 0700 or 0600.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.ok()); }
  // The hooks set by tests capture locals of the test body by reference, so they must be dropped
  // before another test could start a program through them.
  void TearDown() override { DaDor::Net_SetProgramStarter(nullptr); }

  // An engine path below the test's folder.
  std::string Engine(const std::string& relative) const { return platform::fromNativePath(tmp_.file(relative)); }

  zorbe_test::TempDir tmp_{"zorbe_net_private"};
};

TEST_F(PrivateFilesTest, TheFolderIsMadeForTheUserAlone) {
  std::string why;
  // None of the three folders exists yet, and the path uses backslashes with one at the end. The
  // parents are made on the way, and "a" must come out as 0700 just like the last folder.
  ASSERT_TRUE(DaDor::NetPrivate_PrepareFolder(Engine("a\\b\\updater\\"), &why)) << why;
  EXPECT_EQ(ModeOf(tmp_.file("a/b/updater")), 0700u);
  EXPECT_EQ(ModeOf(tmp_.file("a")), 0700u);
  EXPECT_TRUE(DaDor::NetPrivate_PrepareFolder(Engine("a/b/updater"), &why)) << why;  // again: as it is
}

// Each entry exists but breaks one condition. The modes are set by chmod after mkdir because the
// umask can take bits from mkdir's mode. "linked" points at a folder that is itself 0700, so only
// the link can be the cause of its refusal.
TEST_F(PrivateFilesTest, AFolderOthersCanReachIsRefused) {
  ASSERT_EQ(::mkdir(tmp_.file("outside").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(tmp_.file("open").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(tmp_.file("open").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(tmp_.file("shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(tmp_.file("shared").c_str(), 01777), 0);
  ASSERT_EQ(::symlink(tmp_.file("outside").c_str(), tmp_.file("linked").c_str()), 0);
  ASSERT_TRUE(tmp_.Write("file", "x"));
  struct Case {
    const char* folder;
    const char* reason;
  } cases[] = {
      {"open", "must be 0700"},
      {"shared", "must be 0700"},
      {"linked", "symbolic link"},
      {"file", "not a folder"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(DaDor::NetPrivate_PrepareFolder(Engine(c.folder), &why)) << c.folder;
    // The reason is compared too, so a folder refused for some other cause doesn't pass as the
    // case meant here.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.folder << ": " << why;
    // Nothing is written into it either.
    std::string createWhy;
    EXPECT_EQ(DaDor::NetPrivate_CreateFile(Engine(std::string(c.folder) + "/new"), &createWhy), nullptr) << c.folder;
  }
  EXPECT_EQ(ModeOf(tmp_.file("open")), 0755u);  // refused, not changed
  // A write through "linked" would have landed here.
  EXPECT_EQ(ReadAll(tmp_.file("outside/new")), "<missing>");
}

TEST_F(PrivateFilesTest, ALinkPlantedAtAFileIsReplacedNeverWrittenThrough) {
  ASSERT_TRUE(DaDor::NetPrivate_PrepareFolder(Engine("p")));
  ASSERT_TRUE(tmp_.Write("target", "keep me"));
  ASSERT_EQ(::symlink(tmp_.file("target").c_str(), tmp_.file("p/f").c_str()), 0);

  // The target is a regular file, yet the link counts as no file, and reading it reports Missing
  // instead of the target's text.
  EXPECT_FALSE(DaDor::NetPrivate_IsFile(Engine("p/f")));
  EXPECT_EQ(DaDor::NetPrivate_ReadFile(Engine("p/f"), 100).status, DaDor::HostReadStatus::Missing);

  std::FILE* f = DaDor::NetPrivate_CreateFile(Engine("p/f"));
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  // Had the creation followed the link, this text would now be "new".
  EXPECT_EQ(ReadAll(tmp_.file("target")), "keep me");
  EXPECT_EQ(ReadAll(tmp_.file("p/f")), "new");
  EXPECT_EQ(ModeOf(tmp_.file("p/f")), 0600u);
  const DaDor::HostReadResult r = DaDor::NetPrivate_ReadFile(Engine("p/f"), 100);
  ASSERT_EQ(r.status, DaDor::HostReadStatus::Ok);
  EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "new");
  // The file holds three bytes: a limit of 100 returns them, while a limit of 2 gives TooLarge and
  // not the first two bytes.
  EXPECT_EQ(DaDor::NetPrivate_ReadFile(Engine("p/f"), 2).status, DaDor::HostReadStatus::TooLarge);
}

TEST_F(PrivateFilesTest, RenamesStayInsideTheFolder) {
  ASSERT_TRUE(DaDor::NetPrivate_PrepareFolder(Engine("p")));
  ASSERT_TRUE(DaDor::NetPrivate_PrepareFolder(Engine("q")));
  std::fclose(DaDor::NetPrivate_CreateFile(Engine("p/a")));
  // Both folders are private and accepted, so the refusal can only come from the two paths lying
  // in different folders. The file must stay at p/a, since the next rename starts from there.
  EXPECT_FALSE(DaDor::NetPrivate_Rename(Engine("p/a"), Engine("q/a")));
  EXPECT_TRUE(DaDor::NetPrivate_Rename(Engine("p/a"), Engine("p/b")));
  EXPECT_TRUE(DaDor::NetPrivate_IsFile(Engine("p/b")));
  EXPECT_TRUE(DaDor::NetPrivate_Remove(Engine("p/b")));
  // The file is gone by now, and removing a missing file counts as a failure.
  EXPECT_FALSE(DaDor::NetPrivate_Remove(Engine("p/b")));
}

TEST(Sha256Test, DigestsAndSumTexts) {
  EXPECT_EQ(DaDor::Net_Sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(DaDor::Net_Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string sum = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // An empty "parsed" means the text is refused. Accepted texts come out as 64 lower-case digits:
  // surrounding white space is dropped, capitals are folded, and a file name after the digits is
  // ignored, but a digit or letter directly attached to them is not.
  struct Case {
    std::string text;
    std::string parsed;
  } cases[] = {
      {sum, sum},
      {"  BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\r\n", sum},
      {sum + "  kv_update.exe\n", sum},  // as sha256sum writes it
      {sum.substr(1), ""},               // 63 digits
      {sum + "0", ""},                   // 65 digits
      {sum + "x", ""},
      {"sha256:" + sum, ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DaDor::Net_ParseSha256(c.text), c.parsed) << c.text;
}

// A program in a private folder: "#!/bin/sh" and what it reports of where
// it runs, through a named pipe.
class ProgramStartTest : public PrivateFilesTest {
 protected:
  // The folder has to be ready before the program can be created in it. The script holds the
  // pipe's path in single quotes, so a space in the temporary path doesn't split it.
  void SetUp() override {
    PrivateFilesTest::SetUp();
    ASSERT_TRUE(DaDor::NetPrivate_PrepareFolder(Engine("updater")));
    fifo_ = tmp_.file("report");
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    script_ = "#!/bin/sh\npwd -P > '" + fifo_ + "'\n";
    std::FILE* f = DaDor::NetPrivate_CreateFile(Program());
    ASSERT_NE(f, nullptr);
    std::fputs(script_.c_str(), f);
    // Closing flushes the text to disk, so the file's digest can match Sum(). It also matters for
    // the start, as Linux refuses to execute a file that is still open for writing.
    std::fclose(f);
  }
  std::string Program() const { return Engine("updater/kv_update.exe"); }
  std::string Folder() const { return Engine("updater"); }
  // Computed from the text in memory and not from the file, so it stays the expected digest even
  // after a case has swapped the file.
  std::string Sum() const { return DaDor::Net_Sha256Hex(script_.data(), script_.size()); }

  std::string fifo_, script_;
};

TEST_F(ProgramStartTest, TheCheckedFileRunsInItsFolderWithoutAShell) {
  std::string why;
  // This must be an ASSERT: opening the pipe below blocks until a writer comes, so going on
  // without a started program would hang the test.
  ASSERT_EQ(DaDor::Net_StartProgram(Program(), Folder(), Sum(), &why), DaDor::NetStartResult::Started) << why;
  std::ifstream in(fifo_);  // opens when the program opens its end
  std::string folder;
  std::getline(in, folder);
  char real[4096];
  // The script prints its folder with links resolved (pwd -P), so the expected path needs the same
  // treatment in case the temporary folder is reached through a link.
  ASSERT_NE(::realpath(tmp_.file("updater").c_str(), real), nullptr);
  EXPECT_EQ(folder, real);
  // NetPrivate_CreateFile leaves files at 0600, so the execute bit was added by the start itself.
  EXPECT_TRUE(ModeOf(tmp_.file("updater/kv_update.exe")) & S_IXUSR);
}

TEST_F(ProgramStartTest, EveryFailedCheckRefusesTheStart) {
  int started = 0;
  // Counts the calls and reports success without running anything. The count is never reset, so it
  // must still be 0 after the last case.
  DaDor::Net_SetProgramStarter([&](const std::string&, const std::string&) { return ++started > 0; });
  ASSERT_EQ(::mkdir(tmp_.file("elsewhere").c_str(), 0700), 0);
  // The same text as the real program, so its digest matches Sum() and only the place or the link
  // can be the reason for a refusal.
  ASSERT_TRUE(tmp_.Write("elsewhere/kv_update.exe", script_));

  // The cases share one folder and their changes add up, so their order matters. From the fifth on
  // the program is a link, yet the last two expect BadFolder and not BadFile: the folder is judged
  // before the program in it.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string program, folder, sum;
    DaDor::NetStartResult expected;
  } cases[] = {
      {"wrong SHA-256", [] {}, Program(), Folder(), std::string(64, '0'), DaDor::NetStartResult::SumMismatch},
      {"no SHA-256", [] {}, Program(), Folder(), "", DaDor::NetStartResult::BadSum},
      {"missing program", [] {}, Engine("updater/other.exe"), Folder(), Sum(), DaDor::NetStartResult::BadFile},
      {"program outside its folder", [] {}, Engine("elsewhere/kv_update.exe"), Folder(), Sum(),
       DaDor::NetStartResult::BadFolder},
      {"link planted at the program",
       [&] {
         ASSERT_EQ(::unlink(tmp_.file("updater/kv_update.exe").c_str()), 0);
         ASSERT_EQ(::symlink(tmp_.file("elsewhere/kv_update.exe").c_str(), tmp_.file("updater/kv_update.exe").c_str()),
                   0);
       },
       Program(), Folder(), Sum(), DaDor::NetStartResult::BadFile},
      {"folder open to others", [&] { ASSERT_EQ(::chmod(tmp_.file("updater").c_str(), 0775), 0); }, Program(), Folder(),
       Sum(), DaDor::NetStartResult::BadFolder},
      {"folder replaced by a link",
       [&] {
         ASSERT_EQ(::rename(tmp_.file("updater").c_str(), tmp_.file("moved").c_str()), 0);
         // The new target is a 0700 folder with a matching program, which leaves the link as the
         // only thing wrong.
         ASSERT_EQ(::symlink(tmp_.file("elsewhere").c_str(), tmp_.file("updater").c_str()), 0);
       },
       Program(), Folder(), Sum(), DaDor::NetStartResult::BadFolder},
  };
  for (Case& c : cases) {
    c.arrange();
    std::string why;
    EXPECT_EQ(DaDor::Net_StartProgram(c.program, c.folder, c.sum, &why), c.expected) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(started, 0) << c.name;
  }
}

TEST_F(ProgramStartTest, TheStarterHookTakesThePlaceOfTheStartOnlyAfterTheChecks) {
  std::vector<std::string> seen;
  // The hook's return value decides the result: true becomes Started, and false, further down,
  // becomes Failed.
  DaDor::Net_SetProgramStarter([&](const std::string& p, const std::string& f) {
    seen.push_back(p + "|" + f);
    return true;
  });
  EXPECT_EQ(DaDor::Net_StartProgram(Program(), Folder(), Sum()), DaDor::NetStartResult::Started);
  ASSERT_EQ(seen.size(), 1u);
  // The hook gets both paths in the engine's form, just as the caller passed them.
  EXPECT_EQ(seen[0], Program() + "|" + Folder());
  DaDor::Net_SetProgramStarter([](const std::string&, const std::string&) { return false; });
  EXPECT_EQ(DaDor::Net_StartProgram(Program(), Folder(), Sum()), DaDor::NetStartResult::Failed);
}

}  // namespace
