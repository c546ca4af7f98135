#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using platform::FolderLock;
using platform::FolderLockRefusal;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// What a lock in another process gets for `folders`: 0 held, 1 refused as
// another copy's, 2 refused otherwise.
int TryInAnotherProcess(const std::vector<std::string>& folders) {
  const pid_t child = ::fork();
  if (child == 0) {
    FolderLock lock;
    ::_exit(lock.acquire(folders) ? 0 : lock.refusal() == FolderLockRefusal::AnotherCopy ? 1 : 2);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    for (const char* name : {"saves", "settings", "cache"}) ASSERT_EQ(::mkdir(home_.file(name).c_str(), 0700), 0);
  }
  std::string Folder(const char* name) const { return home_.file(name); }
  std::string LockFile(const char* name) const { return home_.file(name) + "/" + FolderLock::kFileName; }

  zorbe_test::TempDir home_{"zorbe-folderlock"};
};

// Another process (or another lock object) that wants a held folder is
// refused; one that wants other folders is not.
TEST_F(FolderLockTest, OneHolderPerFolderAcrossProcesses) {
  FolderLock a, b;
  ASSERT_TRUE(a.acquire({Folder("saves")}));
  EXPECT_EQ(a.count(), 1u);
  EXPECT_TRUE(a.holds(Folder("saves")));
  EXPECT_FALSE(b.acquire({Folder("saves")}));
  EXPECT_EQ(b.refusal(), FolderLockRefusal::AnotherCopy);
  EXPECT_EQ(b.reason(), Folder("saves"));
  EXPECT_TRUE(b.acquire({Folder("settings")}));
  EXPECT_EQ(TryInAnotherProcess({Folder("saves")}), 1) << "a second process got the lock";
  EXPECT_EQ(TryInAnotherProcess({Folder("cache")}), 0);
  a.release();
  EXPECT_TRUE(b.acquire({Folder("saves")})) << "a lock object adds folders to those it holds";
  EXPECT_EQ(b.count(), 2u);
}

// A folder reached by two names (a link to it, a trailing slash) is one
// folder: held once, and refused to another copy by either name.
TEST_F(FolderLockTest, AFolderReachedByTwoNamesIsOneFolder) {
  ASSERT_EQ(::symlink(Folder("saves").c_str(), home_.file("linked").c_str()), 0);
  FolderLock a;
  ASSERT_TRUE(a.acquire({Folder("saves"), home_.file("linked"), Folder("saves") + "/"}));
  EXPECT_EQ(a.count(), 1u);
  EXPECT_TRUE(a.acquire({home_.file("linked")})) << "held already";
  EXPECT_EQ(a.count(), 1u);
  EXPECT_EQ(TryInAnotherProcess({home_.file("linked")}), 1);
}

// All or none: a copy refused at one folder holds none of the others it
// asked for in that call.
TEST_F(FolderLockTest, ARefusedCopyHoldsNoneOfItsFolders) {
  FolderLock first;
  ASSERT_TRUE(first.acquire({Folder("settings")}));
  FolderLock second;
  EXPECT_FALSE(second.acquire({Folder("saves"), Folder("settings"), Folder("cache")}));
  EXPECT_EQ(second.count(), 0u);
  EXPECT_FALSE(Exists(LockFile("saves")));
  EXPECT_FALSE(Exists(LockFile("cache")));
  EXPECT_EQ(TryInAnotherProcess({Folder("saves"), Folder("cache")}), 0);
}

// A lock let go of leaves no file behind, but a forked child that lets go
// leaves its parent's alone (and its lock held). The child holds nothing of
// its parent's: asked for the same folder, it is refused like any copy.
TEST_F(FolderLockTest, ReleaseTakesTheFileAwayAndOnlyItsOwnProcessDoes) {
  {
    FolderLock a;
    ASSERT_TRUE(a.acquire({Folder("saves")}));
    ASSERT_TRUE(Exists(LockFile("saves")));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool inherited = a.count() != 0 || a.holds(Folder("saves"));
      const bool refused = !a.acquire({Folder("saves")}) && a.refusal() == FolderLockRefusal::AnotherCopy;
      a.release();
      ::_exit(!inherited && refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child took its parent's lock for its own";
    EXPECT_TRUE(Exists(LockFile("saves"))) << "a child's release took the parent's lock file";
    FolderLock b;
    EXPECT_FALSE(b.acquire({Folder("saves")})) << "the file under the name is still the held one";
    a.release();
    EXPECT_FALSE(Exists(LockFile("saves"))) << "the lock file stayed after its release";
    ASSERT_TRUE(b.acquire({Folder("saves")}));
    EXPECT_TRUE(Exists(LockFile("saves")));
  }
  EXPECT_FALSE(Exists(LockFile("saves"))) << "the destructor's release left the file";
  EXPECT_EQ(home_.List(), (std::vector<std::string>{"cache", "saves", "settings"}));
  EXPECT_TRUE(std::filesystem::is_empty(Folder("saves")));
}

// A file left by a copy that was killed is taken over.
TEST_F(FolderLockTest, ALockFileLeftByAKilledCopyIsTakenOver) {
  ASSERT_TRUE(home_.Write(std::string("saves/") + FolderLock::kFileName, ""));
  FolderLock a;
  EXPECT_TRUE(a.acquire({Folder("saves")}));
}

// What stands in the lock file's place is never followed, made or changed:
// the copy is refused with the reason rather than run unguarded.
TEST_F(FolderLockTest, NoLockWhereTheLockFileCannotBe) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"a link to a file",
       [&] {
         ASSERT_TRUE(home_.Write("victim", "keep"));
         ASSERT_EQ(::symlink(home_.file("victim").c_str(), LockFile("saves").c_str()), 0);
       }},
      {"a dangling link", [&] { ASSERT_EQ(::symlink(home_.file("made").c_str(), LockFile("saves").c_str()), 0); }},
      {"a folder", [&] { ASSERT_EQ(::mkdir(LockFile("saves").c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(LockFile("saves"));
    c.spoil();
    FolderLock lock;
    EXPECT_FALSE(lock.acquire({Folder("settings"), Folder("saves")}));
    EXPECT_EQ(lock.refusal(), FolderLockRefusal::NoLock);
    EXPECT_NE(lock.reason().find(LockFile("saves")), std::string::npos) << lock.reason();
    EXPECT_EQ(lock.count(), 0u);
    EXPECT_FALSE(Exists(LockFile("settings")));
  }
  EXPECT_FALSE(Exists(home_.file("made")));
  EXPECT_EQ(std::filesystem::file_size(home_.file("victim")), 4u);
}

// A folder this user cannot write in is locked itself: nothing is made in
// it, and a second copy is refused all the same.
TEST_F(FolderLockTest, AFolderThatCannotBeWrittenIsLockedItself) {
  ASSERT_TRUE(zorbe_test::HandToUnprivileged(home_.path()));
  ASSERT_EQ(::chmod(Folder("saves").c_str(), 0500), 0);
  const std::string saves = Folder("saves");
  const int result = zorbe_test::RunUnprivileged([&saves] {
    FolderLock first, second;
    if (!first.acquire({saves}) || first.count() != 1) return 1;
    if (Exists(saves + "/" + FolderLock::kFileName)) return 2;
    if (second.acquire({saves}) || second.refusal() != FolderLockRefusal::AnotherCopy) return 3;
    first.release();
    if (!second.acquire({saves})) return 4;
    return 0;
  });
  ::chmod(Folder("saves").c_str(), 0700);
  EXPECT_EQ(result, 0);
}

// The lock file cannot be made, whoever asks (as on a file system mounted
// read-only, which the permissions of a test run as root cannot show).
int RefuseEveryLockFile(const char*, int, unsigned) {
  errno = EROFS;
  return -1;
}

// A copy that locked a folder while no lock file could be made there and a
// copy that found the folder writable exclude each other, in either order,
// and the second gets the folder once the first lets go.
TEST_F(FolderLockTest, CopiesThatFoundTheFolderReadOnlyAndWritableExcludeEachOther) {
  struct Case {
    const char* name;
    bool firstFoundItReadOnly;
  };
  const Case cases[] = {
      {"read-only at the first start, writable at the second", true},
      {"writable at the first start, read-only at the second", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto readOnlyFor = [](bool readOnly) {
      platform::setLockFileOpener(readOnly ? &RefuseEveryLockFile : nullptr);
    };
    FolderLock first;
    readOnlyFor(c.firstFoundItReadOnly);
    ASSERT_TRUE(first.acquire({Folder("saves")})) << first.reason();
    EXPECT_EQ(Exists(LockFile("saves")), !c.firstFoundItReadOnly);
    readOnlyFor(!c.firstFoundItReadOnly);
    EXPECT_EQ(TryInAnotherProcess({Folder("saves")}), 1) << "a second process ran beside the first";
    FolderLock second;
    EXPECT_FALSE(second.acquire({Folder("cache"), Folder("saves")}));
    EXPECT_EQ(second.refusal(), FolderLockRefusal::AnotherCopy) << second.reason();
    EXPECT_EQ(second.count(), 0u);
    first.release();
    EXPECT_TRUE(second.acquire({Folder("saves")})) << second.reason();
    second.release();
    platform::setLockFileOpener(nullptr);
    EXPECT_FALSE(Exists(LockFile("saves")));
  }
}

// The same with the folder's real modes, for an ordinary account (modes
// mean nothing to root): whatever mode the folder had when the first copy
// started and has when the second starts, writable or not, listable or
// not, the second is refused while the first holds the folder and gets it
// once the first let go; the right to list the folder that a copy lends
// itself to open it is given back. A folder the account may neither list
// nor lend itself the right to (not its own) is refused to every copy: one
// that found it read-only would hold its lock unseen.
TEST_F(FolderLockTest, CopiesMeetWhateverModesTheFolderHadAndGot) {
  struct Case {
    mode_t first, second;
  };
  const Case cases[] = {{0755, 0555}, {0555, 0755}, {0555, 0355}, {0355, 0555},
                        {0755, 0355}, {0355, 0755}, {0355, 0355}, {0300, 0500}};
  ASSERT_TRUE(zorbe_test::HandToUnprivileged(home_.path()));
  const std::string saves = Folder("saves");
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  // 0, or 10 x the case + the step that failed.
  const int failed = zorbe_test::RunUnprivileged([&] {
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
      const Case& c = cases[i];
      const int step = 10 * (i + 1);
      FolderLock first;
      if (::chmod(saves.c_str(), c.first) != 0 || !first.acquire({saves})) return step + 1;
      if (::chmod(saves.c_str(), c.second) != 0) return step + 2;
      if (TryInAnotherProcess({saves}) != 1) return step + 3;  // ran beside the first, or refused otherwise
      if (modeOf(saves) != c.second) return step + 4;
      first.release();
      if (TryInAnotherProcess({saves}) != 0) return step + 5;
      if (modeOf(saves) != c.second) return step + 6;
      if (::chmod(saves.c_str(), 0700) != 0) return step + 7;
      ::unlink(LockFile("saves").c_str());  // left by the process that ended holding it
    }
    return 0;
  });
  ::chmod(saves.c_str(), 0700);
  EXPECT_EQ(failed, 0) << "case " << failed / 10 - 1 << ", step " << failed % 10;
  if (::geteuid() != 0) return;
  // Not the account's own: writable, not listable.
  ASSERT_EQ(::chown(saves.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(saves.c_str(), 0703), 0);
  EXPECT_EQ(zorbe_test::RunUnprivileged([&] { return TryInAnotherProcess({saves}); }), 2);
  EXPECT_EQ(modeOf(saves), 0703u);
  ::chmod(saves.c_str(), 0700);
}

// A folder that is not there (or not a folder) cannot be locked.
TEST_F(FolderLockTest, NoFolderNoLock) {
  FolderLock lock;
  EXPECT_FALSE(lock.acquire({Folder("saves"), home_.file("missing")}));
  EXPECT_EQ(lock.refusal(), FolderLockRefusal::Vanished);
  ASSERT_TRUE(home_.Write("plain", ""));
  EXPECT_FALSE(lock.acquire({home_.file("plain")}));
  EXPECT_EQ(lock.refusal(), FolderLockRefusal::NoLock);
  EXPECT_EQ(lock.count(), 0u);
}

// A process forked by the holder that lives on after the holder ended (a
// message box of the windowing library, shown in a forked child) does not
// keep the lock: the next start gets it.
TEST_F(FolderLockTest, AChildThatOutlivesTheHolderDoesNotKeepIt) {
  const std::string saves = Folder("saves");
  int childPid[2];
  int release[2];
  ASSERT_EQ(::pipe(childPid), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    FolderLock lock;
    if (!lock.acquire({saves})) ::_exit(2);
    const pid_t box = ::fork();
    if (box == 0) {
      // The child names itself once its fork is through (the lock's fork
      // handler has run by then), so the test never looks before that.
      const pid_t me = ::getpid();
      [[maybe_unused]] const ssize_t w = ::write(childPid[1], &me, sizeof me);
      ::close(release[1]);
      char c;
      [[maybe_unused]] const ssize_t r = ::read(release[0], &c, 1);  // lives until the test lets it go
      ::_exit(0);
    }
    ::_exit(box > 0 ? 0 : 3);  // the holder ends without letting go of anything
  }
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pid_t box = -1;
  ASSERT_EQ(::read(childPid[0], &box, sizeof box), static_cast<ssize_t>(sizeof box));
  ASSERT_EQ(::kill(box, 0), 0) << "the child lives on";
  FolderLock next;
  EXPECT_TRUE(next.acquire({saves})) << "the outliving child kept the lock";
  for (int fd : {childPid[0], childPid[1], release[0], release[1]}) ::close(fd);  // the child ends
}

}  // namespace
