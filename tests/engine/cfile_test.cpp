/*
 * Checks that CFile loads a whole file into memory, hands it out in pieces and tells failures
 * apart by return code. In the first cases a FakeLibrary installs itself as the file layer when
 * built, Load takes its data from there, and the destructor sets the layer back to null. The
 * PlainFiles cases write real files into a temporary folder and read them with LoadPlain, or with
 * Load through the DaDor file layer, which that last case stops and starts itself.
 */
#include "engine/cfile.h"

#include "lib/base/file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An in-memory file layer: named files, optional short reads, open-handle tracking.
class FakeLibrary : public CFileLibrary {
 public:
  FakeLibrary() { SetCFileLibrary(this); }
  ~FakeLibrary() override { SetCFileLibrary(nullptr); }
  // A missing name gives -1. sizeLie is added to the true length, so a case can make the layer
  // claim more bytes than it holds.
  int64_t GetSizeByName(const char* path) override {
    auto it = files.find(path);
    return it == files.end() ? -1 : static_cast<int64_t>(it->second.size()) + sizeLie;
  }
  int OpenByName(const char* path) override {
    auto it = files.find(path);
    if (it == files.end() || failOpen) return 0;
    int h = next++;
    open[h] = it->first;
    return h;
  }
  int64_t SizeOfOpen(int handle) override {
    auto it = open.find(handle);
    return it == open.end() ? -1 : static_cast<int64_t>(files[it->second].size()) + sizeLie;
  }
  // Copies from the first byte on each call, since no position is kept per handle; a loader has to
  // take the whole file in one read. With shortRead a three byte file yields 2.
  long long Read(void* buffer, size_t size, int handle) override {
    auto it = open.find(handle);
    if (it == open.end()) return -1;
    const std::string& data = files[it->second];
    size_t n = std::min(size, data.size());
    if (shortRead && n) --n;
    std::memcpy(buffer, data.data(), n);
    return static_cast<long long>(n);
  }
  void Close(int handle) override { open.erase(handle); }

  std::map<std::string, std::string> files;
  // Handle to file name. Close erases the entry, so an empty map after a load means the handle was
  // given back, on failure too.
  std::map<int, std::string> open;
  // Handles start above 0, because OpenByName returns 0 for a failed open.
  int next = 100;
  bool shortRead = false;
  bool failOpen = false;
  int64_t sizeLie = 0;
};

TEST(CFile, LoadReadsTheWholeFileAndReadHandsItOut) {
  FakeLibrary lib;
  lib.files["data\\ten.bin"] = "0123456789";
  CFile f;
  ASSERT_EQ(f.Load("data\\ten.bin"), 0);
  EXPECT_EQ(f.Loaded, 1);
  EXPECT_EQ(f.Size, 10);
  EXPECT_EQ(f.Buffer[10], 0) << "the data is followed by a zero byte";
  EXPECT_EQ(f.Handle, 0);
  EXPECT_TRUE(lib.open.empty()) << "handle left open";
  char part[6] = {};
  EXPECT_EQ(f.Read(part, 5), 0);
  EXPECT_STREQ(part, "01234");
  EXPECT_EQ(f.Read(part, 5), 0);
  EXPECT_STREQ(part, "56789");
  EXPECT_EQ(f.Read(part, 5), 1);
}

TEST(CFile, ReadNeverGoesPastTheEnd) {
  FakeLibrary lib;
  lib.files["a"] = "abcdefg";
  CFile f;
  char buf[16];
  EXPECT_EQ(f.Read(buf, 1), 2) << "nothing loaded";
  ASSERT_EQ(f.Load("a"), 0);
  EXPECT_EQ(f.Read(buf, 5), 0);
  // Five of the seven bytes are gone. A read that asks for too much is refused whole and moves
  // nothing, so Remaining stays 2 and the later read of 2 succeeds.
  EXPECT_EQ(f.Read(buf, 3), 1) << "only two bytes remain";
  EXPECT_EQ(f.Remaining(), 2);
  EXPECT_EQ(f.Read(buf, -1), 1);
  EXPECT_EQ(f.Read(buf, 2), 0);
  EXPECT_EQ(f.Read(buf, 0), 1);
}

TEST(CFile, LoadFailuresTable) {
  struct Case {
    const char* what;
    void (*setup)(FakeLibrary&);
  } cases[] = {
      {"missing", [](FakeLibrary&) {}},
      {"open fails",
       [](FakeLibrary& l) {
         l.files["f"] = "xyz";
         l.failOpen = true;
       }},
      {"short read",
       [](FakeLibrary& l) {
         l.files["f"] = "xyz";
         l.shortRead = true;
       }},
      {"size beyond int",
       [](FakeLibrary& l) {
         l.files["f"] = "xyz";
         // The claimed size becomes 4294967299, whose low 32 bits are 3, the true length; a size
         // cut to int before the check would pass unnoticed.
         l.sizeLie = int64_t(1) << 32;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLibrary lib;
    c.setup(lib);
    CFile f;
    EXPECT_EQ(f.Load("f"), 1);
    EXPECT_EQ(f.Loaded, 0);
    EXPECT_TRUE(lib.open.empty());
    char b;
    EXPECT_EQ(f.Read(&b, 1), 2);
  }
}

TEST(CFile, ReloadReplacesTheOldData) {
  FakeLibrary lib;
  lib.files["one"] = "1111";
  lib.files["two"] = "22";
  CFile f;
  ASSERT_EQ(f.Load("one"), 0);
  ASSERT_EQ(f.Load("two"), 0);
  EXPECT_EQ(f.Size, 2);
  // Building a string from the bare pointer relies on the zero byte that follows the data.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Buffer)), "22");
  EXPECT_EQ(f.Load("none"), 1);
  EXPECT_EQ(f.Loaded, 0);
  EXPECT_TRUE(FileExists("one"));
  EXPECT_FALSE(FileExists("none"));
}

class PlainFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir = tmp_.path();
  }
  // Gives the path with backslashes for slashes, so the loaders must turn them back to find the
  // file on disk.
  std::string GamePath(const std::string& name) {
    std::string p = (dir / name).string();
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  zorbe_test::TempDir tmp_{"zorbe_cfile"};
  std::filesystem::path dir;
};

TEST_F(PlainFiles, LoadPlainReadsFromDisk) {
  // The length 4 is given because the text begins with a zero byte, which would otherwise end it
  // at once.
  std::ofstream(dir / "save.bin", std::ios::binary) << std::string("\0\1\2\3", 4);
  CFile f;
  ASSERT_EQ(f.LoadPlain(GamePath("save.bin")), 0);
  EXPECT_EQ(f.Size, 4);
  EXPECT_EQ(f.Buffer[3], 3);
  EXPECT_EQ(f.Stream, nullptr);
  std::ofstream(dir / "empty.bin");
  ASSERT_EQ(f.LoadPlain(GamePath("empty.bin")), 0);
  // An empty file is a successful load; only reading from it fails, with 1 and not the 2 of a file
  // that was never loaded.
  EXPECT_EQ(f.Size, 0);
  char b;
  EXPECT_EQ(f.Read(&b, 1), 1);
}

TEST_F(PlainFiles, LoadPlainFailsWithoutASize) {
  CFile f;
  EXPECT_EQ(f.LoadPlain(GamePath("missing.bin")), 1);
  // A directory opens for reading but has no size: ftell gives -1 or fread fails.
  std::filesystem::create_directories(dir / "folder");
  EXPECT_EQ(f.LoadPlain(GamePath("folder")), 1);
  EXPECT_EQ(f.Loaded, 0);
  // A FIFO would block a plain open until someone writes to it.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(f.LoadPlain(GamePath("pipe")), 1);
  EXPECT_EQ(f.Loaded, 0);
}

TEST_F(PlainFiles, DefaultLayerIsTheLibraryFileLayer) {
  // An earlier case's file open may have started the layer on its own.
  DaDor::File_Terminate();
  ASSERT_EQ(DaDor::File_Initialize(), 0);
  std::ofstream(dir / "d.txt") << "hello";
  CFile f;
  ASSERT_EQ(f.Load(GamePath("d.txt")), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Buffer)), "hello");
  EXPECT_TRUE(FileExists(GamePath("d.txt")));
  EXPECT_FALSE(FileExists(GamePath("nope.txt")));
  EXPECT_EQ(f.Load(GamePath("nope.txt")), 1);
  DaDor::File_Terminate();
}

}  // namespace
