// Archives: every version, stored and compressed, with each key, packed by
// our writer and read back through the file layer; lookup along the path;
// corrupt archives; in-memory archives; find inside archives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/archive_write.h"
#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace DaDor;
namespace fs = std::filesystem;

constexpr const char* kKey = "_zzoorrbbee_";

void WriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads a whole file through File_OpenByName / File_Read in odd-sized chunks.
bool ReadThroughFileLayer(const std::string& path, std::vector<uint8_t>* out) {
  int h = File_OpenByName(path.c_str(), 0);
  if (h == 0) return false;
  out->clear();
  uint8_t chunk[777];
  while (true) {
    long long n = File_Read(chunk, sizeof chunk, h);
    if (n < 0) {
      Handle_Delete(h);
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), chunk, chunk + n);
  }
  Handle_Delete(h);
  return true;
}

struct Fixture {
  std::string name;
  std::vector<uint8_t> data;
};

std::vector<Fixture> SampleFiles() {
  std::mt19937 rng(99);
  std::vector<Fixture> files;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 37) + " of the scenario\r\n";
  files.push_back({"scenario.txt", Bytes(text)});
  std::vector<uint8_t> random(5000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  files.push_back({"img\\noise.bin", random});
  files.push_back({"img\\Face\\Smile.PNG", Bytes(std::string(4000, 'S') + "end")});
  files.push_back({"empty.dat", {}});
  files.push_back({"img\\one.byte", {0x5A}});
  std::vector<uint8_t> all;
  for (int r = 0; r < 40; ++r)
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
  files.push_back({"snd\\all_bytes.wav", all});
  return files;
}

ArchiveWriteNode TreeOf(const std::vector<Fixture>& files) {
  ArchiveWriteNode root;
  root.directory = true;
  for (const auto& f : files) ArchiveWrite_AddFile(&root, f.name, f.data);
  return root;
}

std::string Slashes(std::string s) {
  for (auto& c : s)
    if (c == '\\') c = '/';
  return s;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    Archive_Terminate();
    Archive_Initialize();
    Archive_SetExtension("bin");
    Archive_SetKeyString(kKey);
  }
  void TearDown() override {
    File_Terminate();  // other suites start the file module themselves
    Archive_Terminate();
    Archive_SetKeyString(nullptr);
    Archive_SetExtension(nullptr);
  }
  // Packs with the engine's key string unless the options say otherwise.
  std::vector<uint8_t> Pack(const ArchiveWriteNode& root, ArchiveWriteOptions o) {
    if (o.keyMode == ArchiveKeyMode::KeyString && o.keyString.empty()) o.keyString = kKey;
    std::vector<uint8_t> img;
    std::string err;
    EXPECT_TRUE(ArchiveWrite_Build(root, o, &img, &err)) << err;
    return img;
  }
  zorbe_test::TempDir temp_{"zorbe_archive"};
  std::string dir_;
};

struct MatrixCase {
  int version;
  bool compress;
  ArchiveKeyMode key;
};

std::string KeyName(ArchiveKeyMode k) {
  return k == ArchiveKeyMode::KeyString ? "key" : k == ArchiveKeyMode::NoKey ? "nokey" : "fallback";
}

TEST_F(ArchiveTest, EveryVersionCompressionAndKeyReadsBackByteIdentical) {
  const auto files = SampleFiles();
  const auto tree = TreeOf(files);
  for (int v = 0; v <= 6; ++v) {
    for (bool compress : {false, true}) {
      for (ArchiveKeyMode key : {ArchiveKeyMode::KeyString, ArchiveKeyMode::NoKey, ArchiveKeyMode::Fallback}) {
        std::string tag = "v" + std::to_string(v) + (compress ? "_lz_" : "_stored_") + KeyName(key);
        SCOPED_TRACE(tag);
        ArchiveWriteOptions o;
        o.version = v;
        o.compress = compress;
        o.keyMode = key;
        o.keyString = kKey;
        auto img = Pack(tree, o);
        std::string folder = dir_ + "/" + tag;
        WriteBytes(folder + "/data.bin", img);
        // The reader holds the key string for keyed archives; an archive
        // written without one is read without one; the fallback key reads
        // under either setting.
        Archive_SetKeyString(key == ArchiveKeyMode::NoKey ? nullptr : kKey);

        // The LZ fixtures really hold compressed entries (versions 2 and up).
        ArchiveObject obj;
        Archive_ClearObject(&obj);
        ASSERT_EQ(Archive_OpenMemoryImage(&obj, img.data(), img.size(), 1, 0,
                                          key == ArchiveKeyMode::NoKey ? nullptr : kKey, nullptr),
                  0);
        ArchiveEntry e;
        ASSERT_TRUE(Archive_FindEntry(&obj, "scenario.txt", 12, 0, &e));
        EXPECT_EQ(Archive_EntryIsCompressed(&obj, e), compress && v >= 2);
        Archive_CloseObject(&obj);

        for (const auto& f : files) {
          std::string path = folder + "/data/" + Slashes(f.name);
          std::vector<uint8_t> got;
          ASSERT_TRUE(ReadThroughFileLayer(path, &got)) << f.name;
          EXPECT_EQ(got, f.data) << f.name;
          EXPECT_EQ(File_GetSizeByName(path.c_str()), static_cast<int64_t>(f.data.size())) << f.name;
        }
        // Names match without regard to ASCII case.
        std::vector<uint8_t> got;
        ASSERT_TRUE(ReadThroughFileLayer(folder + "/DATA/IMG/face/SMILE.png", &got));
        EXPECT_EQ(got.size(), 4003u);
      }
    }
  }
}

TEST_F(ArchiveTest, WrongKeyArchiveIsAbsentAndThePlainFileIsUsed) {
  auto tree = TreeOf({{"a.txt", Bytes("from archive")}});
  ArchiveWriteOptions o;
  o.keyMode = ArchiveKeyMode::KeyString;
  o.keyString = "another key";
  WriteBytes(dir_ + "/data.bin", Pack(tree, o));
  WriteBytes(dir_ + "/data/a.txt", Bytes("plain"));
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/a.txt", &got));
  EXPECT_EQ(got, Bytes("plain"));
}

TEST_F(ArchiveTest, LookupOrderAndFolderCache) {
  std::vector<uint8_t> got;
  WriteBytes(dir_ + "/data/img.bin", Pack(TreeOf({{"a.png", Bytes("inner")}, {"only.png", Bytes("x")}}), {}));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/img/a.png", &got));
  EXPECT_EQ(got, Bytes("inner"));
  // A shallower archive appears: the remembered folder DATA\IMG is used
  // again without searching from the start.
  WriteBytes(dir_ + "/data.bin", Pack(TreeOf({{"img\\a.png", Bytes("outer")}, {"b.txt", Bytes("bee")}}), {}));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/img/a.png", &got));
  EXPECT_EQ(got, Bytes("inner"));
  // A path outside that folder searches from the start: DATA.bin is tried
  // before DATA\IMG.bin and wins.
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/b.txt", &got));
  EXPECT_EQ(got, Bytes("bee"));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/img/a.png", &got));
  EXPECT_EQ(got, Bytes("outer"));
  // A name missing from the archive falls back to the plain file, not to a
  // deeper archive.
  EXPECT_FALSE(ReadThroughFileLayer(dir_ + "/data/img/only.png", &got));
  WriteBytes(dir_ + "/data/img/only.png", Bytes("plain only"));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/img/only.png", &got));
  EXPECT_EQ(got, Bytes("plain only"));
  // Closing the archives clears the remembered folder with them.
  Archive_Terminate();
  Archive_Initialize();
  fs::remove(dir_ + "/data.bin");
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/img/a.png", &got));
  EXPECT_EQ(got, Bytes("inner"));
}

// The folder the game runs from bounds the search: an archive named after
// that folder, placed beside it, is never taken for it, while archives inside
// it are; a path outside the run folder is searched as before.
TEST_F(ArchiveTest, SearchStaysInsideTheFolderTheGameRunsFrom) {
  fs::create_directories(dir_ + "/game/data");
  WriteBytes(dir_ + "/game/data/x.txt", Bytes("real"));
  WriteBytes(dir_ + "/game.bin", Pack(TreeOf({{"data\\x.txt", Bytes("planted")}, {"y.txt", Bytes("y")}}), {}));
  char16_t before[1024];
  ASSERT_EQ(File_GetCurrentDir(before, sizeof before), 0);
  ASSERT_EQ(File_SetCurrentDir(File_Utf8ToUtf16(dir_ + "/game").c_str()), 0);
  std::vector<uint8_t> got;
  EXPECT_TRUE(ReadThroughFileLayer(dir_ + "/game/data/x.txt", &got));
  EXPECT_EQ(got, Bytes("real"));
  WriteBytes(dir_ + "/game/data.bin", Pack(TreeOf({{"z.txt", Bytes("inside")}}), {}));
  EXPECT_TRUE(ReadThroughFileLayer(dir_ + "/game/data/z.txt", &got));
  EXPECT_EQ(got, Bytes("inside"));
  // Run from a folder the path is not inside: game.bin stands for game\.
  fs::create_directories(dir_ + "/other");
  ASSERT_EQ(File_SetCurrentDir(File_Utf8ToUtf16(dir_ + "/other").c_str()), 0);
  EXPECT_TRUE(ReadThroughFileLayer(dir_ + "/game/y.txt", &got));
  EXPECT_EQ(got, Bytes("y"));
  ASSERT_EQ(File_SetCurrentDir(before), 0);
}

// Archives found missing are remembered with their folder's state: one that
// appears later (in any letter case) is used from then on, and one that goes
// away falls back to the plain file.
TEST_F(ArchiveTest, MissingArchivesAreLookedForAgainWhenTheirFolderChanges) {
  std::vector<uint8_t> got;
  WriteBytes(dir_ + "/save/sub/x.txt", Bytes("plain"));
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/save/sub/x.txt", &got));
    EXPECT_EQ(got, Bytes("plain"));
  }
  WriteBytes(dir_ + "/Save.BIN", Pack(TreeOf({{"sub\\x.txt", Bytes("packed")}}), {}));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/save/sub/x.txt", &got));
  EXPECT_EQ(got, Bytes("packed"));
  Archive_Terminate();
  Archive_Initialize();
  fs::remove(dir_ + "/Save.BIN");
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/save/sub/x.txt", &got));
  EXPECT_EQ(got, Bytes("plain"));
  WriteBytes(dir_ + "/save/SUB.bin", Pack(TreeOf({{"x.txt", Bytes("deeper")}}), {}));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/save/sub/x.txt", &got));
  EXPECT_EQ(got, Bytes("deeper"));
}

// A game asks for files below folders nobody made yet ("update\..."): the
// archive that would stand for such a folder is remembered as missing with
// the nearest folder that exists, and is found once it is made.
TEST_F(ArchiveTest, ArchivesBelowMissingFoldersAreFoundOnceMade) {
  std::vector<uint8_t> got;
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_FALSE(ReadThroughFileLayer(dir_ + "/update/system/x.txt", &got));
    EXPECT_FALSE(ReadThroughFileLayer(dir_ + "/patch/a/b/c.txt", &got));
  }
  WriteBytes(dir_ + "/update/system.bin", Pack(TreeOf({{"x.txt", Bytes("update")}}), {}));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/update/system/x.txt", &got));
  EXPECT_EQ(got, Bytes("update"));
  WriteBytes(dir_ + "/patch/a/b.bin", Pack(TreeOf({{"c.txt", Bytes("patched")}}), {}));
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/patch/a/b/c.txt", &got));
  EXPECT_EQ(got, Bytes("patched"));
}

TEST_F(ArchiveTest, MagicIsDdAndAnotherOneIsAbsent) {
  auto img = Pack(TreeOf({{"a.txt", Bytes("archived")}}), {});
  uint8_t key[12];
  Archive_DeriveKey(kKey, key);
  std::vector<uint8_t> head(img.begin(), img.begin() + 4);
  Archive_DecodeBytes(head.data(), 4, key, 0);
  EXPECT_EQ(head[0], 'D');
  EXPECT_EQ(head[1], 'D');
  // Any other first two bytes: not an archive, the plain files are used.
  Archive_DecodeBytes(img.data(), 4, key, 0);
  img[1] = 'X';
  Archive_DecodeBytes(img.data(), 4, key, 0);
  WriteBytes(dir_ + "/data.bin", img);
  WriteBytes(dir_ + "/data/a.txt", Bytes("plain"));
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/a.txt", &got));
  EXPECT_EQ(got, Bytes("plain"));
}

TEST_F(ArchiveTest, VersionSevenFallsBackToPlainFiles) {
  auto img = Pack(TreeOf({{"a.txt", Bytes("archived")}}), {});
  // Bump the version (bytes 2-3, scrambled at key positions 2 and 3).
  uint8_t key[12];
  Archive_DeriveKey(kKey, key);
  Archive_DecodeBytes(img.data(), 4, key, 0);
  img[2] = 7;
  Archive_DecodeBytes(img.data(), 4, key, 0);
  WriteBytes(dir_ + "/data.bin", img);
  WriteBytes(dir_ + "/data/a.txt", Bytes("plain"));
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/a.txt", &got));
  EXPECT_EQ(got, Bytes("plain"));
}

// A file that cannot be had because the archive standing for its folder is
// damaged is told apart from one that is simply not there: the layer names
// the damaged archive for the report.
TEST_F(ArchiveTest, AFileBehindADamagedArchiveNamesTheArchive) {
  const std::vector<uint8_t> good = Pack(TreeOf({{"a.txt", Bytes("archived")}}), {});
  const struct {
    const char* name;
    std::vector<uint8_t> archive;  // empty: no archive file
    bool damaged;
  } cases[] = {
      {"cut in the header block", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), true},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10), true},
      {"no archive at all", Bytes("this is not an archive of ours"), true},
      {"sound, the file is not in it", good, false},
      {"no archive file", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Archive_Terminate();
    Archive_Initialize();
    std::filesystem::remove(dir_ + "/data.bin");
    if (!c.archive.empty()) WriteBytes(dir_ + "/data.bin", c.archive);
    std::vector<uint8_t> got;
    EXPECT_FALSE(ReadThroughFileLayer(dir_ + "/data/b.txt", &got));
    std::u16string archive;
    EXPECT_EQ(Archive_DamagedFor(File_Utf8ToUtf16(dir_ + "/data/b.txt").c_str(), &archive), c.damaged);
    // The note a log line about the file carries.
    const std::string note = File_Utf16ToUtf8(Archive_DamagedNote(File_Utf8ToUtf16(dir_ + "/data/b.txt").c_str()));
    EXPECT_EQ(note.empty(), !c.damaged) << note;
    if (c.damaged) {
      EXPECT_EQ(Slashes(File_Utf16ToUtf8(archive)), dir_ + "/data.bin");
      EXPECT_NE(Slashes(note).find("data.bin is damaged"), std::string::npos) << note;
      EXPECT_FALSE(Archive_DamagedFor(File_Utf8ToUtf16(dir_ + "/other/b.txt").c_str(), nullptr)) << "another folder";
      // Mended, it is no longer said to be damaged.
      WriteBytes(dir_ + "/data.bin", good);
      ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/a.txt", &got));
      EXPECT_FALSE(Archive_DamagedFor(File_Utf8ToUtf16(dir_ + "/data/b.txt").c_str(), nullptr));
    }
  }
}

TEST_F(ArchiveTest, DefaultExtensionIsDda) {
  Archive_SetExtension(nullptr);
  WriteBytes(dir_ + "/data.DDA", Pack(TreeOf({{"a.txt", Bytes("dda")}}), {}));
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadThroughFileLayer(dir_ + "/data/a.txt", &got));
  EXPECT_EQ(got, Bytes("dda"));
}

TEST_F(ArchiveTest, StreamSeekTellEofInsideArchive) {
  for (bool compress : {false, true}) {
    std::string sub = dir_ + (compress ? "/lz" : "/st");
    ArchiveWriteOptions o;
    o.compress = compress;
    o.compressAlways = true;
    WriteBytes(sub + "/d.bin", Pack(TreeOf({{"f.bin", Bytes("0123456789")}}), o));
    std::u16string path = File_Utf8ToUtf16(sub + "/d/f.bin");
    int s = FileStream_Open(path.c_str(), 0, 1, 0);
    ASSERT_NE(s, 0);
    char buf[16] = {};
    EXPECT_EQ(FileStream_Read(buf, 4, 10, s), 2u) << "10 bytes read as 4-byte elements";
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(FileStream_Eof(s), 0);
    EXPECT_EQ(FileStream_Read(buf, 1, 1, s), 0u);
    EXPECT_EQ(FileStream_Eof(s), -1);
    EXPECT_EQ(FileStream_Seek(s, -3, 2), 0);
    EXPECT_EQ(FileStream_Eof(s), 0);
    EXPECT_EQ(FileStream_Tell(s), 7);
    EXPECT_EQ(FileStream_Seek(s, -100, 1), 0);
    EXPECT_EQ(FileStream_Tell(s), 0);
    EXPECT_EQ(FileStream_Seek(s, 100, 0), 0);
    EXPECT_EQ(FileStream_Tell(s), 10);
    EXPECT_EQ(FileStream_Seek(s, 4, 0), 0);
    EXPECT_EQ(FileStream_Read(buf, 1, 3, s), 3u);
    EXPECT_EQ(std::string(buf, 3), "456");
    EXPECT_EQ(FileStream_Close(s), 0);
  }
}

// A file some module never closed is closed when the library ends: its
// records are freed (the library's memory report names no block of the file
// layer) and its handle reads nothing more.
TEST_F(ArchiveTest, TheEndClosesWhatIsStillOpen) {
  ArchiveWriteOptions o;
  WriteBytes(dir_ + "/held/d.bin", Pack(TreeOf({{"f.bin", Bytes("0123456789")}}), o));
  WriteBytes(dir_ + "/plain.txt", Bytes("plain"));
  const int before = Memory_GetAllocCount();
  const int inArchive = FileStream_Open(File_Utf8ToUtf16(dir_ + "/held/d/f.bin").c_str(), 0, 1, 0);
  const int plain = FileStream_Open(File_Utf8ToUtf16(dir_ + "/plain.txt").c_str(), 0, 1, 0);
  ASSERT_NE(inArchive, 0);
  ASSERT_NE(plain, 0);
  EXPECT_GT(Memory_GetAllocCount(), before);
  Archive_Terminate();
  EXPECT_EQ(Memory_GetAllocCount(), before) << "nothing of the open files is left";
  char buf[4] = {};
  EXPECT_EQ(FileStream_Read(buf, 1, 4, plain), 0u);
  EXPECT_EQ(FileStream_Close(plain), -1) << "closed already";
  Archive_Initialize();
}

TEST_F(ArchiveTest, PlainAndArchiveHandlesHaveTheSameForm) {
  WriteBytes(dir_ + "/data.bin", Pack(TreeOf({{"a.txt", Bytes("a")}}), {}));
  WriteBytes(dir_ + "/plain.txt", Bytes("p"));
  int a = FileStream_Open(File_Utf8ToUtf16(dir_ + "/data/a.txt").c_str(), 0, 1, 0);
  int p = FileStream_Open(File_Utf8ToUtf16(dir_ + "/plain.txt").c_str(), 0, 1, 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(p, 0);
  EXPECT_EQ(static_cast<unsigned>(a) & kArchiveStreamTag, kArchiveStreamTag);
  EXPECT_EQ(static_cast<unsigned>(p) & kArchiveStreamTag, kArchiveStreamTag);
  EXPECT_EQ(FileStream_Close(a), 0);
  EXPECT_EQ(FileStream_Close(p), 0);
  EXPECT_EQ(FileStream_Close(p), -1) << "closed twice";
  EXPECT_EQ(FileStream_Close(12345), -1);
}

// Stored entries read through the archive's one open file at their own
// offsets: opening entries opens no files, interleaved reads of two entries
// do not disturb each other, and reads that start at every key phase and run
// across the decoder's pieces (256 KB, not a multiple of the 12-byte key)
// give the packed bytes.
TEST_F(ArchiveTest, StoredEntriesShareTheArchiveFile) {
  std::vector<uint8_t> big(600 * 1024 + 7);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  std::vector<uint8_t> small(5000);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>(255 - i % 251);
  for (int version : {4, 6}) {
    std::string sub = dir_ + "/v" + std::to_string(version);
    ArchiveWriteOptions o;
    o.version = version;
    WriteBytes(sub + "/d.bin", Pack(TreeOf({{"big.bin", big}, {"small.bin", small}}), o));
    std::u16string bigPath = File_Utf8ToUtf16(sub + "/d/big.bin");
    std::u16string smallPath = File_Utf8ToUtf16(sub + "/d/small.bin");
    int first = FileStream_Open(bigPath.c_str(), 0, 1, 0);
    ASSERT_NE(first, 0);
    auto openFiles = [] {
      size_t n = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
      return n;
    };
    const size_t before = openFiles();
    std::vector<int> more;
    for (int i = 0; i < 20; ++i) more.push_back(FileStream_Open(smallPath.c_str(), 0, 1, 0));
    EXPECT_EQ(openFiles(), before) << "opening stored entries opened files";
    std::vector<uint8_t> gotBig(big.size()), gotSmall(small.size());
    size_t b = 0, sm = 0;
    while (b < big.size() || sm < small.size()) {
      if (b < big.size()) b += FileStream_Read(gotBig.data() + b, 1, std::min<size_t>(70001, big.size() - b), first);
      if (sm < small.size()) sm += FileStream_Read(gotSmall.data() + sm, 1, 999, more[sm % 20]);
      for (int s : more) ASSERT_EQ(FileStream_Seek(s, static_cast<int64_t>(sm), 0), 0);
    }
    EXPECT_EQ(gotBig, big) << version;
    EXPECT_EQ(gotSmall, small) << version;
    for (int s : more) EXPECT_EQ(FileStream_Close(s), 0);
    EXPECT_EQ(FileStream_Close(first), 0);
  }
}

TEST_F(ArchiveTest, OpenFileLimit) {
  // A compressed entry is held in memory, so the streams need no descriptors.
  ArchiveWriteOptions o;
  o.compress = true;
  o.compressAlways = true;
  WriteBytes(dir_ + "/data.bin", Pack(TreeOf({{"a.txt", Bytes("a")}}), o));
  std::u16string path = File_Utf8ToUtf16(dir_ + "/data/a.txt");
  std::vector<int> open;
  for (int i = 0; i < kArchiveMaxOpenFiles; ++i) {
    int s = Archive_OpenFile(path.c_str(), 0, 1, 0);
    ASSERT_NE(s, 0) << i;
    open.push_back(s);
  }
  EXPECT_EQ(Archive_OpenFile(path.c_str(), 0, 1, 0), 0) << "the 32,769th open";
  for (int s : open) EXPECT_EQ(Archive_CloseFile(s), 0);
  int s = Archive_OpenFile(path.c_str(), 0, 1, 0);
  EXPECT_NE(s, 0);
  Archive_CloseFile(s);
}

std::vector<std::string> FindAll(const std::string& pattern, std::vector<FileInfo>* infos = nullptr) {
  std::vector<std::string> names;
  FileInfo info;
  std::u16string p = File_Utf8ToUtf16(pattern);
  intptr_t f = File_GetStreamOps()->FindFirst(p.c_str(), &info);
  if (f == -1) return names;
  do {
    names.push_back(File_Utf16ToUtf8(info.name));
    if (infos) infos->push_back(info);
  } while (File_GetStreamOps()->FindNext(f, &info) == 0);
  EXPECT_EQ(File_GetStreamOps()->FindClose(f), 0);
  return names;
}

// --- corrupt archives -------------------------------------------------------

// A packed image with its header and header block decoded for editing. The
// fixture tree gives entry 0 the root, 1 "a.txt", 2 "d", 3 "d\b.txt" and
// directory records 0 (root) and 1 ("d").
struct Image {
  std::vector<uint8_t> bytes;
  uint8_t key[12];
  int version;
  uint64_t dataStart = 0, blockOffset = 0, blockSize = 0, fileTable = 0, dirTable = 0;
  int W() const { return version == 6 ? 8 : 4; }
  size_t HeaderSize() const { return version == 6 ? 48 : version >= 4 ? 28 : 24; }
  size_t EntrySize() const { return version == 6 ? 64 : version >= 2 ? 44 : 40; }
  size_t DirSize() const { return version == 6 ? 32 : 16; }
  uint64_t Get(size_t at, int w) const {
    uint64_t v = 0;
    for (int i = 0; i < w; ++i) v |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return v;
  }
  void Put(size_t at, uint64_t v, int w) {
    for (int i = 0; i < w; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  Image(std::vector<uint8_t> b, int v) : bytes(std::move(b)), version(v) {
    Archive_DeriveKey(kKey, key);
    Archive_DecodeBytes(bytes.data(), HeaderSize(), key, 0);
    blockSize = Get(4, 4);
    dataStart = Get(8, W());
    blockOffset = Get(8 + W(), W());
    fileTable = Get(8 + 2 * W(), W());
    dirTable = Get(8 + 3 * W(), W());
    Archive_DecodeBytes(bytes.data() + blockOffset, blockSize, key, version >= 5 ? 0 : blockOffset);
  }
  std::vector<uint8_t> Encoded() const {
    std::vector<uint8_t> out = bytes;
    Archive_DecodeBytes(out.data() + blockOffset, blockSize, key, version >= 5 ? 0 : blockOffset);
    Archive_DecodeBytes(out.data(), HeaderSize(), key, 0);
    return out;
  }
  // Entry fields: 0 name offset, 1 attributes, 5 data address, 6 data size, 7 compressed size.
  size_t EntryField(int entry, int field) const {
    size_t base = blockOffset + fileTable + entry * EntrySize();
    if (version == 6) return base + field * 8;
    static const size_t small[] = {0, 4, 8, 16, 24, 32, 36, 40};
    return base + small[field];
  }
  // Directory fields: 0 own entry, 1 parent, 2 count, 3 first entry.
  size_t DirField(int record, int field) const { return blockOffset + dirTable + record * DirSize() + field * W(); }
};

TEST_F(ArchiveTest, CorruptArchivesFailCleanly) {
  std::vector<uint8_t> big(3000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  const auto tree = TreeOf({{"a.txt", Bytes(std::string(2000, 'a'))}, {"d\\b.txt", big}});
  struct Case {
    const char* what;
    int version;
    bool compress;
    std::function<void(Image&)> edit;
    size_t truncateTo;  // 0: keep the length
    const char* target;
  };
  const uint64_t kHuge = 0x7FFFFFF0u;
  std::vector<Case> cases;
  for (int v : {3, 6}) {
    int w = v == 6 ? 8 : 4;
    cases.push_back({"truncated header", v, false, [](Image&) {}, 10, "a.txt"});
    cases.push_back({"header block cut off", v, false, [](Image&) {}, 0, "a.txt"});
    cases.back().truncateTo = static_cast<size_t>(-1);  // set below from the image
    cases.push_back(
        {"header block size past the end", v, false, [](Image& im) { im.Put(4, 0x7FFFFFF0u, 4); }, 0, "a.txt"});
    cases.push_back(
        {"header block offset past the end", v, false, [=](Image& im) { im.Put(8 + w, kHuge, w); }, 0, "a.txt"});
    cases.push_back({"file table offset past the block", v, false,
                     [=](Image& im) { im.Put(8 + 2 * w, im.blockSize + 1, w); }, 0, "a.txt"});
    cases.push_back({"directory table offset past the block", v, false,
                     [=](Image& im) { im.Put(8 + 3 * w, im.blockSize - 2, w); }, 0, "a.txt"});
    cases.push_back({"entry count past the table", v, false, [=](Image& im) { im.Put(im.DirField(0, 2), 1000000, w); },
                     0, "a.txt"});
    cases.push_back({"first entry past the table", v, false,
                     [=](Image& im) { im.Put(im.DirField(0, 3), im.blockSize, w); }, 0, "a.txt"});
    cases.push_back({"name offset past the block", v, false,
                     [=](Image& im) { im.Put(im.EntryField(1, 0), im.blockSize - 2, w); }, 0, "a.txt"});
    cases.push_back({"name length past the block", v, false,
                     [=](Image& im) {
                       uint64_t name = im.Get(im.EntryField(1, 0), w);
                       im.Put(im.blockOffset + name, 0xFFFF, 2);
                     },
                     0, "a.txt"});
    cases.push_back(
        {"data address past the end", v, false, [=](Image& im) { im.Put(im.EntryField(1, 5), kHuge, w); }, 0, "a.txt"});
    cases.push_back(
        {"data size past the end", v, false, [=](Image& im) { im.Put(im.EntryField(1, 6), kHuge, w); }, 0, "a.txt"});
    cases.push_back({"compressed size past the end", v, true, [=](Image& im) { im.Put(im.EntryField(1, 7), kHuge, w); },
                     0, "a.txt"});
    cases.push_back({"compressed size below the LZ header", v, true,
                     [=](Image& im) { im.Put(im.EntryField(1, 7), 3, w); }, 0, "a.txt"});
    cases.push_back({"claimed size far beyond the compressed bytes", v, true,
                     [=](Image& im) { im.Put(im.EntryField(1, 6), kHuge, w); }, 0, "a.txt"});
    cases.push_back({"directory record past the table", v, false,
                     [=](Image& im) { im.Put(im.EntryField(2, 5), im.blockSize, w); }, 0, "d/b.txt"});
    cases.push_back({"parent of the root outside the table", v, false,
                     [=](Image& im) { im.Put(im.DirField(0, 1), 0x7FFFFF00u, w); }, 0, "../a.txt"});
  }
  // LZ decoded size differs from the entry's size (version 3: the key
  // position does not depend on the size, so only the sizes disagree).
  cases.push_back({"size mismatch", 3, true, [](Image& im) { im.Put(im.EntryField(1, 6), 1999, 4); }, 0, "a.txt"});
  // A match whose distance reaches before the start of the output.
  cases.push_back({"LZ distance past the output", 3, true,
                   [](Image& im) {
                     uint64_t at = im.dataStart + im.Get(im.EntryField(1, 5), 4);
                     uint64_t n = im.Get(im.EntryField(1, 7), 4);
                     Archive_DecodeBytes(im.bytes.data() + at, n, im.key, at);
                     uint8_t esc = im.bytes[at + 8];
                     uint8_t c = 8 < esc ? 8 : 9;
                     im.bytes[at + 9] = 'a';
                     im.bytes[at + 10] = esc;
                     im.bytes[at + 11] = c;
                     im.bytes[at + 12] = 0x50;
                     Archive_DecodeBytes(im.bytes.data() + at, n, im.key, at);
                   },
                   0, "a.txt"});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(c.version));
    ArchiveWriteOptions o;
    o.version = c.version;
    o.compress = c.compress;
    o.keyString = kKey;
    Image im(Pack(tree, o), c.version);
    c.edit(im);
    auto bytes = im.Encoded();
    if (c.truncateTo == static_cast<size_t>(-1))
      bytes.resize(im.blockOffset + im.blockSize / 2);
    else if (c.truncateTo)
      bytes.resize(c.truncateTo);
    std::string folder = dir_ + "/c" + std::to_string(&c - cases.data());
    WriteBytes(folder + "/data.bin", bytes);
    std::vector<uint8_t> got;
    EXPECT_FALSE(ReadThroughFileLayer(folder + "/data/" + c.target, &got));
    EXPECT_EQ(File_GetSizeByName((folder + "/data/" + c.target).c_str()), -1);
    // The same bytes as an in-memory archive: no crash, and a caller's image
    // that fails to open is left as it was.
    ArchiveObject obj;
    Archive_ClearObject(&obj);
    auto copy = bytes;
    if (Archive_OpenMemoryImage(&obj, copy.data(), copy.size(), 0, 0, kKey, nullptr) == 0) {
      uint64_t off, size;
      Archive_GetFileLocation(&obj, 932, c.target, &off, &size);
      Archive_CloseObject(&obj);
    }
    EXPECT_EQ(copy, bytes);
  }
}

TEST_F(ArchiveTest, UneditedCorruptionFixtureReads) {
  std::vector<uint8_t> big(3000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  const auto tree = TreeOf({{"a.txt", Bytes(std::string(2000, 'a'))}, {"d\\b.txt", big}});
  for (int v : {3, 6}) {
    ArchiveWriteOptions o;
    o.version = v;
    o.compress = true;
    Image im(Pack(tree, o), v);
    EXPECT_EQ(im.Get(im.EntryField(1, 6), im.W()), 2000u);
    EXPECT_EQ(im.Get(im.DirField(1, 2), im.W()), 1u);
    std::string folder = dir_ + "/ok" + std::to_string(v);
    WriteBytes(folder + "/data.bin", im.Encoded());
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadThroughFileLayer(folder + "/data/d/b.txt", &got));
    EXPECT_EQ(got, big);
    ASSERT_TRUE(ReadThroughFileLayer(folder + "/data/d/../a.txt", &got));
    EXPECT_EQ(got.size(), 2000u);
  }
}

// --- in-memory archives -----------------------------------------------------

TEST_F(ArchiveTest, MemoryImageDecodedInPlaceIsRestoredOnClose) {
  const auto files = SampleFiles();
  for (int v = 0; v <= 6; ++v) {
    SCOPED_TRACE(v);
    ArchiveWriteOptions o;
    o.version = v;
    o.compress = true;
    o.keyMode = ArchiveKeyMode::NoKey;  // the shader stores open without a key string
    auto original = Pack(TreeOf(files), o);
    auto image = original;
    ArchiveObject obj;
    Archive_ClearObject(&obj);
    ASSERT_EQ(Archive_OpenMemoryImage(&obj, image.data(), image.size(), 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Archive_OpenMemoryImage(&obj, image.data(), image.size(), 0, 0, nullptr, nullptr), -1) << "in use";
    EXPECT_EQ(Archive_WaitLoadedImage(&obj), image.data());
    for (const auto& f : files) {
      uint64_t off = 0, size = 0;
      ASSERT_EQ(Archive_GetFileLocation(&obj, 932, f.name.c_str(), &off, &size), 0) << f.name;
      EXPECT_EQ(size, f.data.size());
      ArchiveEntry e;
      ASSERT_TRUE(Archive_FindEntry(&obj, f.name.data(), f.name.size(), 0, &e));
      if (f.data.empty()) continue;
      if (!Archive_EntryIsCompressed(&obj, e)) {
        EXPECT_EQ(std::memcmp(image.data() + off, f.data.data(), f.data.size()), 0) << f.name;
      } else {
        std::vector<uint8_t> out(static_cast<size_t>(size));
        EXPECT_EQ(Archive_Decompress(image.data() + off, out.data()), static_cast<int>(size));
        EXPECT_EQ(out, f.data);
      }
    }
    uint64_t off, size;
    EXPECT_EQ(Archive_GetFileLocation(&obj, 1200, u"IMG\\face", &off, &size), 0) << "directories too, UTF-16 name";
    EXPECT_EQ(Archive_GetFileLocation(&obj, 932, "nope.txt", &off, &size), -1);
    Archive_CloseObject(&obj);
    EXPECT_EQ(image, original) << "the caller's bytes are scrambled again";
  }
}

TEST_F(ArchiveTest, MemoryImageDecodeLaterAndCopy) {
  const auto files = SampleFiles();
  for (int v : {1, 4, 6}) {
    for (int mode = 0; mode < 2; ++mode) {  // 0: decode later, 1: copy
      ArchiveWriteOptions o;
      o.version = v;
      o.compress = true;
      o.keyString = kKey;
      auto original = Pack(TreeOf(files), o);
      auto image = original;
      ArchiveObject obj;
      Archive_ClearObject(&obj);
      ASSERT_EQ(Archive_OpenMemoryImage(&obj, image.data(), image.size(), mode, mode == 0, kKey, u"mem"), 0);
      EXPECT_EQ(image, original) << "not touched";
      for (const auto& f : files) {
        ArchiveEntry e;
        ASSERT_TRUE(Archive_FindEntry(&obj, f.name.data(), f.name.size(), 0, &e));
        std::vector<uint8_t> out(f.data.size() + 1);
        ASSERT_TRUE(Archive_ReadEntryData(&obj, e, out.data()));
        out.pop_back();
        EXPECT_EQ(out, f.data) << f.name;
      }
      Archive_CloseObject(&obj);
      EXPECT_EQ(image, original);
    }
  }
}

TEST_F(ArchiveTest, CyclicDirectoriesAreWalkedOnce) {
  const auto tree = TreeOf({{"a.txt", Bytes(std::string(100, 'a'))}, {"d\\b.txt", Bytes("bbbb")}});
  for (int v : {5, 6}) {
    SCOPED_TRACE(v);
    ArchiveWriteOptions o;
    o.version = v;
    o.keyString = kKey;
    Image im(Pack(tree, o), v);
    // "d" holds the root again, and its own parent is itself.
    int w = im.W();
    im.Put(im.DirField(1, 3), 0, w);  // d's first entry: the root's first entry
    im.Put(im.DirField(1, 2), 3, w);  // three entries: a.txt, d, d\b.txt's slot
    im.Put(im.DirField(1, 1), 1 * im.DirSize(), w);
    auto original = im.Encoded();
    auto image = original;
    ArchiveObject obj;
    Archive_ClearObject(&obj);
    ASSERT_EQ(Archive_OpenMemoryImage(&obj, image.data(), image.size(), 0, 0, kKey, nullptr), 0);
    uint64_t off, size;
    ASSERT_EQ(Archive_GetFileLocation(&obj, 932, "d\\d\\d\\a.txt", &off, &size), 0);
    EXPECT_EQ(std::string(image.begin() + static_cast<long>(off), image.begin() + static_cast<long>(off + size)),
              std::string(100, 'a'))
        << "decoded exactly once";
    EXPECT_EQ(Archive_GetFileLocation(&obj, 932, "d\\..\\..\\a.txt", &off, &size), 0);
    Archive_CloseObject(&obj);
    EXPECT_EQ(image, original);
  }
}

TEST_F(ArchiveTest, NamesInOtherCodePages) {
  struct Case {
    int codePage;
    std::string stored;   // the name's bytes in that code page
    std::u16string wide;  // the same name in UTF-16
  };
  const Case cases[] = {
      {932, "\x95\x5c\x8e\xa6.txt", u"\u8868\u793a.txt"},  // 表示.txt: a trail byte 0x5C is no separator
      {65001, "\xe8\xa1\xa8\xe7\xa4\xba.txt", u"\u8868\u793a.txt"},
      {1252, "caf\xe9.txt", u"caf\u00e9.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    ArchiveWriteNode root;
    root.directory = true;
    ArchiveWrite_AddFile(&root, "sub/" + c.stored, Bytes("named"), c.codePage);
    ArchiveWriteOptions o;
    o.codePage = c.codePage;
    std::string folder = dir_ + "/cp" + std::to_string(c.codePage);
    WriteBytes(folder + "/data.bin", Pack(root, o));
    std::u16string path = File_Utf8ToUtf16(folder) + u"/data/SUB/" + c.wide;
    int s = FileStream_Open(path.c_str(), 0, 1, 0);
    ASSERT_NE(s, 0);
    char buf[8] = {};
    EXPECT_EQ(FileStream_Read(buf, 1, 8, s), 5u);
    EXPECT_EQ(std::string(buf), "named");
    FileStream_Close(s);
    FileInfo info;
    intptr_t f = Archive_FindFirst((File_Utf8ToUtf16(folder) + u"/data/sub/*.TXT").c_str(), &info);
    ASSERT_NE(f, -1);
    EXPECT_EQ(std::u16string(info.name), c.wide);
    Archive_FindClose(f);
  }
}

// The packer tool's path: a folder on disk scanned into a tree and packed.
TEST_F(ArchiveTest, PackerScansAFolder) {
  const std::string src = dir_ + "/src/data";
  WriteBytes(src + "/a.txt", Bytes("alpha"));
  WriteBytes(src + "/img/Face/smile.png", Bytes(std::string(3000, 's')));
  WriteBytes(src + "/\xe8\xa1\xa8\xe7\xa4\xba.txt", Bytes("kanji"));  // 表示.txt on disk (UTF-8)
  fs::create_directories(src + "/empty");
  for (int cp : {932, 65001}) {
    SCOPED_TRACE(cp);
    ArchiveWriteNode root;
    std::string err;
    ASSERT_TRUE(ArchiveWrite_ScanFolder(src, cp, &root, &err)) << err;
    ASSERT_EQ(root.children.size(), 4u);
    ArchiveWriteOptions o;
    o.version = 6;
    o.compress = true;
    o.codePage = cp;
    std::string out = dir_ + "/out" + std::to_string(cp);
    WriteBytes(out + "/data.bin", Pack(root, o));
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadThroughFileLayer(out + "/data/IMG/face/SMILE.PNG", &got));
    EXPECT_EQ(got.size(), 3000u);
    ASSERT_TRUE(ReadThroughFileLayer(out + "/data/\x95\x5c\x8e\xa6.txt", &got));  // 表示.txt in Shift-JIS
    EXPECT_EQ(got, Bytes("kanji"));
    EXPECT_EQ(FindAll(out + "/data/empty/*"), (std::vector<std::string>{".", ".."}));
  }
  ArchiveWriteNode root;
  std::string err;
  EXPECT_FALSE(ArchiveWrite_ScanFolder(dir_ + "/nope", 932, &root, &err));
  EXPECT_FALSE(err.empty());
}

// Links inside the packed folder are packed; links that lead out of it
// (a file, a folder, "..") are left out and named; dangling links are not
// listed at all.
TEST_F(ArchiveTest, PackerDoesNotFollowLinksOutOfTheFolder) {
  const std::string src = dir_ + "/src";
  WriteBytes(src + "/a.txt", Bytes("alpha"));
  WriteBytes(dir_ + "/secret.txt", Bytes("secret"));
  fs::create_directories(dir_ + "/outside");
  WriteBytes(dir_ + "/outside/b.txt", Bytes("b"));
  fs::create_symlink("a.txt", src + "/inner_link.txt");
  fs::create_symlink(dir_ + "/secret.txt", src + "/file_out.txt");
  fs::create_symlink("../outside", src + "/folder_out");
  fs::create_symlink("..", src + "/up");
  fs::create_symlink("missing.txt", src + "/dangling.txt");
  ArchiveWriteNode root;
  std::string err;
  std::vector<std::string> skipped;
  ASSERT_TRUE(ArchiveWrite_ScanFolder(src, 932, &root, &err, &skipped)) << err;
  std::vector<std::string> names;
  for (const auto& c : root.children) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "inner_link.txt"}));
  EXPECT_EQ(root.children[1].data, Bytes("alpha"));
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::string>{src + "/file_out.txt", src + "/folder_out", src + "/up"}));
}

TEST_F(ArchiveTest, FindOutsideArchivesUsesThePlatformSearch) {
  WriteBytes(dir_ + "/plain/one.txt", Bytes("1"));
  WriteBytes(dir_ + "/plain/two.txt", Bytes("22"));
  FileInfo info;
  intptr_t f = Archive_FindFirst(File_Utf8ToUtf16(dir_ + "/plain/*.txt").c_str(), &info);
  ASSERT_NE(f, -1);
  EXPECT_EQ(std::u16string(info.name), u"one.txt");
  EXPECT_EQ(Archive_FindNext(f, &info), 0);
  EXPECT_EQ(info.size, 2);
  EXPECT_EQ(Archive_FindNext(f, &info), -1);
  EXPECT_EQ(Archive_FindClose(f), 0);
  EXPECT_EQ(Archive_FindFirst(File_Utf8ToUtf16(dir_ + "/plain/*.png").c_str(), &info), -1);
}

// --- find inside archives ---------------------------------------------------

TEST_F(ArchiveTest, FindInsideAnArchive) {
  ArchiveWriteNode root;
  root.directory = true;
  ArchiveWrite_AddFile(&root, "A.PNG", Bytes("1"));
  ArchiveWrite_AddFile(&root, "A.PNGX", Bytes("22"));
  ArchiveWrite_AddFile(&root, "AB", Bytes("333"));
  ArchiveWrite_AddFile(&root, "b.txt", Bytes("4444"));
  ArchiveWrite_AddFile(&root, "sub\\c.png", Bytes("55555"));
  WriteBytes(dir_ + "/data.bin", Pack(root, {}));
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    V expect;
  };
  const std::vector<Case> cases = {
      {"*",
       V{
           "A.PNG",
           "A.PNGX",
           "AB",
           "b.txt",
           "sub",
           ".",
       }},
      // The name may run on after the pattern ends, and a name that ends
      // first matches too (so "." matches many patterns).
      {"*.PNG", V{"A.PNG", "A.PNGX", "."}},
      {"*.png", V{"A.PNG", "A.PNGX", "."}},  // patterns are upper-cased
      {"ABC", V{"AB"}},                      // the name may end before the pattern
      {"?.TXT", V{"b.txt", "."}},
      {"**B*", V{"AB", "b.txt", "sub"}},  // no backtracking: '*' skips to the first 'B'
      {"sub/*", V{"c.png", ".", ".."}},
      {"sub/../b*", V{"b.txt"}},
      {"zzz*", V{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindAll(dir_ + "/data/" + c.pattern), c.expect) << c.pattern;
  }
  std::vector<FileInfo> infos;
  FindAll(dir_ + "/data/*", &infos);
  ASSERT_EQ(infos.size(), 6u);
  EXPECT_EQ(infos[3].size, 4);
  EXPECT_EQ(infos[3].isDirectory, 0);
  EXPECT_EQ(infos[4].isDirectory, 1);
  EXPECT_EQ(infos[5].size, 0);
}

}  // namespace
