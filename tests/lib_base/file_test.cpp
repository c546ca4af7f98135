// `File` handles over the stream-function table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/async_load.h"
#include "lib/base/base.h"
#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/base/handle.h"
#include "lib/base/system.h"
#include "platform/thread.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace DaDor;
namespace fs = std::filesystem;

// Follows file handles from opening through reading to deletion, first with direct calls and then
// through the asynchronous queue. The fixture supplies a folder with one 13-byte file and ends the
// file module after a test, so later opens have to start it again. The asynchronous switch, the
// loader, the current directory and the character code are shared by the whole process, so a test
// that changes one puts it back or shuts it down before it ends.
class FileHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    // The unnamed stream is closed at the end of this statement, so the contents are on disk
    // before a test opens the file.
    std::ofstream(dir_ + "/f.txt") << "file contents";
    File_SetStreamFunctions(nullptr);
  }
  void TearDown() override {
    File_Terminate();  // other suites start the file module themselves
  }
  zorbe_test::TempDir temp_{"zorbe_fileh"};
  std::string dir_;
};

TEST_F(FileHandleTest, OpenReadSizeAndDelete) {
  std::string path = dir_ + "/f.txt";
  int h = File_OpenByName(path.c_str(), 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Handle_TypeOf(h), kFileHandleType);
  char buf[32] = {};
  EXPECT_EQ(File_Read(buf, 4, h), 4);
  EXPECT_EQ(std::string(buf, 4), "file");
  // 13 bytes less the 4 already read leave 9, although 32 are asked for. At the end a read gives
  // 0, which keeps it distinct from the -1 of a bad handle.
  EXPECT_EQ(File_Read(buf, sizeof buf, h), 9);
  EXPECT_EQ(File_Read(buf, sizeof buf, h), 0);
  EXPECT_EQ(File_GetSizeByName(path.c_str()), 13);
  EXPECT_EQ(Handle_Delete(h), 0);
  EXPECT_EQ(File_Read(buf, 4, h), -1) << "deleted handle";
  EXPECT_EQ(File_Read(buf, 4, 0x12345), -1) << "not a handle";
}

TEST_F(FileHandleTest, FailedOpenLeavesNoHandle) {
  int h = File_OpenByName((dir_ + "/f.txt").c_str(), 0);  // makes sure the type exists
  ASSERT_NE(h, 0);
  // The failed open must return whatever handle it took, so the count is compared with the one
  // handle still open.
  int before = Handle_GetCount(kFileHandleType);
  EXPECT_EQ(File_OpenByName((dir_ + "/missing.txt").c_str(), 0), 0);
  EXPECT_EQ(Handle_GetCount(kFileHandleType), before);
  EXPECT_EQ(File_GetSizeByName((dir_ + "/missing.txt").c_str()), -1);
  EXPECT_EQ(File_OpenByName(nullptr, 0), 0);
  Handle_Delete(h);
}

TEST_F(FileHandleTest, ReadWhileAnAsynchronousLoadIsPendingFails) {
  int h = File_OpenByName((dir_ + "/f.txt").c_str(), 0);
  ASSERT_NE(h, 0);
  // Raises the pending count by hand, without a real job, so the refusal can be seen without any
  // timing.
  ASSERT_EQ(Handle_IncAsyncLoadCount(h, -1), 0);
  char buf[4];
  EXPECT_EQ(File_Read(buf, 4, h), -1);
  ASSERT_EQ(Handle_DecAsyncLoadCount(h), 0);
  EXPECT_EQ(File_Read(buf, 4, h), 4);
  Handle_Delete(h);
}

TEST_F(FileHandleTest, TerminateClosesEveryHandle) {
  File_Initialize();
  int a = File_OpenByName((dir_ + "/f.txt").c_str(), 0);
  int b = File_OpenByName((dir_ + "/f.txt").c_str(), 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(File_Terminate(), 0);
  EXPECT_EQ(File_Terminate(), -1) << "already ended";
  char buf[4];
  // The handle numbers are still in a and b, but ending the module has made them invalid.
  EXPECT_EQ(File_Read(buf, 4, a), -1);
  // Opening again starts the module on first use.
  int c = File_OpenByName((dir_ + "/f.txt").c_str(), 0);
  EXPECT_NE(c, 0);
  EXPECT_EQ(File_Initialize(), -1) << "already started";
  Handle_Delete(c);
}

TEST_F(FileHandleTest, LargePathsAndCurrentDirectory) {
  // A path longer than the small conversion buffer of the original.
  std::string deep = dir_;
  // Twelve levels of 61 characters add 732 to the path.
  for (int i = 0; i < 12; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  std::ofstream(deep + "/x.bin") << "xyz";
  EXPECT_EQ(File_GetSizeByName((deep + "/x.bin").c_str()), 3);
  // Relative names resolve against the current directory.
  char16_t saved[2048];
  // The current directory belongs to the process, so it is saved here and restored before the
  // folder goes away.
  ASSERT_EQ(File_GetCurrentDir(saved, sizeof saved), 0);
  ASSERT_EQ(File_SetCurrentDir(File_Utf8ToUtf16(dir_).c_str()), 0);
  EXPECT_EQ(File_GetSizeByName("F.TXT"), 13);
  EXPECT_EQ(File_SetCurrentDir(saved), 0);
}

// Narrow paths are in the library's current character code.
TEST_F(FileHandleTest, NarrowPathsFollowTheCurrentCharacterCode) {
  std::ofstream(dir_ + "/\xe8\xa1\xa8.txt") << "hyou";  // 表.txt (UTF-8 on disk)
  int before = Base_GetCurrentCharCode();
  // The second Shift-JIS byte of this character is 0x5C, the same as a backslash. The name must be
  // converted as whole characters before it is split at separators, or it would break in two.
  EXPECT_EQ(File_GetSizeByName((dir_ + "/\x95\x5c.txt").c_str()), 4) << "Shift-JIS";
  Base_SetCurrentCharCode(65001);
  EXPECT_EQ(File_GetSizeByName((dir_ + "/\xe8\xa1\xa8.txt").c_str()), 4) << "UTF-8";
  Base_SetCurrentCharCode(before ? before : 932);
}

// With the asynchronous-load switch on, opens and reads are queued.
TEST_F(FileHandleTest, QueuedOpenCannotBeReadAndIsDroppedOnDelete) {
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);  // no workers: jobs stay queued
  System_SetAsyncLoadOn(1);
  // The switch is on only around this call, so the open is queued and the calls after it are
  // direct.
  int h = File_OpenByName((dir_ + "/f.txt").c_str(), 0);
  System_SetAsyncLoadOn(0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Handle_IsAsyncLoading(h), 1);
  char buf[4];
  EXPECT_EQ(File_Read(buf, 4, h), -1) << "its open is still queued";
  EXPECT_EQ(ASyncLoad_GetStatus().jobCount, 1);
  // With no worker to run the job, deleting the handle has to take it out of the queue; otherwise
  // it would remain for a handle that is gone.
  EXPECT_EQ(Handle_Delete(h), 0);
  EXPECT_EQ(ASyncLoad_GetStatus().jobCount, 0) << "the queued open was dropped";
  ASyncLoad_Terminate();
}

TEST_F(FileHandleTest, QueuedOpenAndReadRunOnWorkers) {
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
  ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
  System_SetAsyncLoadOn(1);
  int h = File_OpenByName((dir_ + "/f.txt").c_str(), 0);
  int missing = File_OpenByName((dir_ + "/missing.txt").c_str(), 0);
  ASSERT_NE(h, 0);
  ASSERT_NE(missing, 0) << "a queued open answers with a handle first";
  ASSERT_EQ(Handle_WaitAsyncLoad(h), 0);
  char buf[32] = {};
  // A queued read returns 0 at once, not a byte count. The buffer has to stay alive and unread
  // until the wait below has finished; the 13 bytes are then reported in asyncResult.
  EXPECT_EQ(File_Read(buf, sizeof buf, h), 0) << "queued";
  ASSERT_EQ(Handle_WaitAsyncLoad(h), 0);
  EXPECT_EQ(Handle_GetEntry(h)->asyncResult, 13);
  EXPECT_EQ(std::string(buf), "file contents");
  // The failed open deletes its handle once its job has run.
  while (Handle_GetEntry(missing)) {
    // This thread was named as the main one at initialization, so it goes on serving requests
    // meant for it while it waits for the handle to disappear.
    ASyncLoad_ProcessMainThreadRequests();
    platform::yieldThread();
  }
  System_SetAsyncLoadOn(0);
  Handle_Delete(h);
  // The workers are stopped before the loader they take jobs from is ended.
  ASyncLoad_StopThreads();
  ASyncLoad_Terminate();
}

}  // namespace
