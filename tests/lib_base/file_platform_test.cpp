// Read-only files, write-only files and the temporary file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/base/file_path.h"
#include "lib/base/file_platform.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace DaDor;
namespace fs = std::filesystem;

// Runs reading, writing, deletion and temporary files against a real folder that belongs to the
// running test. W turns a name into a full UTF-16 path in that folder, while the standard streams
// and Contents prepare and inspect the same files by another route, so the functions under test
// are not their own witness. The time conversions at the end need no files.
class FilePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running without a folder.
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
  }
  std::u16string W(const std::string& name) { return File_Utf8ToUtf16(dir_ + "/" + name); }
  std::string Contents(const std::string& name) {
    std::ifstream f(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  zorbe_test::TempDir temp_{"zorbe_file"};
  std::string dir_;
};

TEST_F(FilePlatformTest, ReadOnlyFileElementsEndAndSeek) {
  { std::ofstream(dir_ + "/f.bin") << "0123456789abcdefghijklmnopqrstuvwxyz0123"; }  // 40 bytes
  ReadOnlyFile* f = ReadOnlyFile_Open(W("F.BIN").c_str(), 0, 1, 0);                  // any letter case
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 40);
  ASSERT_EQ(ReadOnlyFile_Seek(f, 31, 0), 0);
  char buf[64] = {};
  // 10 elements of 4 bytes with 9 bytes left: 8 bytes, 2 elements.
  EXPECT_EQ(ReadOnlyFile_Read(buf, 4, 10, f), 2u);
  EXPECT_EQ(std::string(buf, 8), "vwxyz012");
  // From 31 the two whole elements move the position to 39. The odd last byte is not consumed, and
  // the end flag stays off until the next read returns no element.
  EXPECT_EQ(ReadOnlyFile_Tell(f), 39);
  EXPECT_EQ(ReadOnlyFile_Eof(f), 0);
  EXPECT_EQ(ReadOnlyFile_Read(buf, 4, 10, f), 0u);
  EXPECT_EQ(ReadOnlyFile_Eof(f), -1);
  // A target before the start or past the end is moved to the nearest end of the file, 0 or 40,
  // and still counts as success; only an unknown origin fails.
  EXPECT_EQ(ReadOnlyFile_Seek(f, -5, 0), 0);
  EXPECT_EQ(ReadOnlyFile_Eof(f), 0) << "a seek clears the end flag";
  EXPECT_EQ(ReadOnlyFile_Tell(f), 0);
  EXPECT_EQ(ReadOnlyFile_Seek(f, 10, 2), 0);
  EXPECT_EQ(ReadOnlyFile_Tell(f), 40);
  EXPECT_EQ(ReadOnlyFile_Seek(f, 1, 3), -1) << "unknown origin";
  EXPECT_EQ(ReadOnlyFile_Read(buf, 0, 10, f), 0u);
  // Back 4 from the end at 40 leaves 4 bytes, so a request for 100 elements of one byte returns 4.
  EXPECT_EQ(ReadOnlyFile_Seek(f, -4, 1), 0);
  EXPECT_EQ(ReadOnlyFile_Read(buf, 1, 100, f), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(ReadOnlyFile_IdleCheck(f), 1);
  EXPECT_EQ(ReadOnlyFile_Close(f), 0);
  EXPECT_EQ(ReadOnlyFile_Open(W("missing").c_str(), 0, 1, 0), nullptr);
  EXPECT_EQ(ReadOnlyFile_Open(File_Utf8ToUtf16(dir_).c_str(), 0, 1, 0), nullptr) << "a folder";
}

TEST_F(FilePlatformTest, WriteOnlyFileReplacesAndReportsResults) {
  { std::ofstream(dir_ + "/w.txt") << "old contents that are longer"; }
  WriteOnlyFileHandle f = WriteOnlyFile_Create(W("w.txt").c_str());
  ASSERT_NE(f, platform::kNoFile);
  size_t written = 0;
  EXPECT_EQ(WriteOnlyFile_Write(f, "new!", 4, &written), 0);
  EXPECT_EQ(written, 4u);
  // Writing after a seek replaces bytes in place: "new!" with "E" at offset 1 becomes "nEw!".
  EXPECT_EQ(File_SetPointer(f, 1, 0), 0);
  EXPECT_EQ(WriteOnlyFile_Write(f, "E", 1, nullptr), 0);
  // Unlike the read-only seek, which stops at 0, this one refuses a position before the start.
  EXPECT_EQ(File_SetPointer(f, -100, 0), -1) << "before the start";
  EXPECT_EQ(File_SetPointer(f, 0, 2), 0);
  EXPECT_EQ(WriteOnlyFile_Close(f), 0);
  // The four characters also show that creating the file removed its longer old contents.
  EXPECT_EQ(Contents("w.txt"), "nEw!");
  EXPECT_EQ(File_Delete(W("w.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/w.txt"));
  EXPECT_EQ(File_Delete(W("w.txt").c_str()), -1) << "nothing to delete";
  EXPECT_EQ(WriteOnlyFile_Create(W("no/such/dir/x").c_str()), platform::kNoFile);
  EXPECT_EQ(WriteOnlyFile_Write(platform::kNoFile, "x", 1, &written), -1);
}

TEST_F(FilePlatformTest, FullDeviceIsAFailureNotSuccess) {
  // A file-size limit stands in for a full disk: the write stops part-way.
  WriteOnlyFileHandle f = platform::kNoFile;
  std::vector<char> data(5000, 'x');
  size_t written = 0;
  // 99 is neither success nor failure, so it shows if the write was not reached.
  int r = 99;
  {
    // The limit is confined to this block, and the results are checked after it, when writes are
    // no longer held to 1000 bytes.
    zorbe_test::FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.on());
    f = WriteOnlyFile_Create(W("big.bin").c_str());
    if (f != platform::kNoFile) r = WriteOnlyFile_Write(f, data.data(), data.size(), &written);
  }
  ASSERT_NE(f, platform::kNoFile);
  EXPECT_EQ(r, -1);
  // The count is filled in even though the call fails, and tells how much reached the file.
  EXPECT_EQ(written, 1000u);
  WriteOnlyFile_Close(f);
}

TEST_F(FilePlatformTest, TemporaryFile) {
  // Copied into a string first, because setenv may invalidate the pointer that getenv returned.
  std::string oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  // Temporary files now land in the test's folder, where the count of entries below can notice one
  // left behind.
  setenv("TMPDIR", dir_.c_str(), 1);
  char16_t path[1024];
  // The size is in bytes, 2048 here, not in UTF-16 units.
  WriteOnlyFileHandle f = File_CreateTempFile(path, sizeof path);
  ASSERT_NE(f, platform::kNoFile);
  EXPECT_EQ(WriteOnlyFile_Write(f, "movie", 5, nullptr), 0);
  EXPECT_EQ(WriteOnlyFile_Close(f), 0);
  std::string p = File_Utf16ToUtf8(path);
  EXPECT_EQ(p[0], '\\') << p;
  EXPECT_NE(p.find("\\tmp"), std::string::npos) << p;
  ReadOnlyFile* r = ReadOnlyFile_Open(path, 0, 1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->size, 5);
  ReadOnlyFile_Close(r);
  EXPECT_EQ(File_Delete(path), 0);
  // A buffer too small for the name: failure, and no file is left behind.
  size_t before = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  char16_t tiny[4];
  EXPECT_EQ(File_CreateTempFile(tiny, sizeof tiny), platform::kNoFile);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), static_cast<long>(before));
  if (oldTmp.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", oldTmp.c_str(), 1);
}

TEST(FileTimeTest, Conversions) {
  // File times count 100-nanosecond steps from the start of 1601, so Unix time 0 is 11644473600
  // seconds * 10000000.
  EXPECT_EQ(File_UnixToFileTime(0), 116444736000000000ULL);
  EXPECT_EQ(File_FileTimeToUnix(116444736000000000ULL), 0);
  EXPECT_EQ(File_FileTimeToUnix(File_UnixToFileTime(1765500000)), 1765500000);
  DateRecord d;
  File_FileTimeToDate(File_UnixToFileTime(1765500000), &d);
  // The moment is far enough from either end of its year that a time zone cannot change the
  // result.
  EXPECT_EQ(d.year, 2025);
}

}  // namespace
