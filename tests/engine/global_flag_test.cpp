/*
 * Checks the saved progress: how it is loaded, changed, stored and set aside when it cannot be
 * used. A CGlobalFlag loads zorbe.global from its folder when built and saves Data when destroyed,
 * so tests use inner blocks to force a save and a second object to read it back. Between the two,
 * the Register functions fill fixed tables inside Data, and the query functions compare those
 * tables with the scene and gallery entries. Setting Data.SaveEnabled to 0 turns every save off,
 * including the last one, which tests use to leave the disk alone.
 */
#include "engine/global_flag.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "lib/base/player_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/default_settings.h"
#include "engine/game_state.h"
#include "engine/global_config.h"
#include "engine/tlz.h"
#include "tests/support/failing_save_writers.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

using zorbe_test::RecordingSink;

// システムセーブデータのバージョンが違うため読み込めません\nシステムセーブデータを初期化します
const std::string kWrongVersion =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xcc\x83\x6f\x81\x5b\x83"
    "\x57\x83\x87\x83\x93\x82\xaa\x88\xe1\x82\xa4\x82\xbd\x82\xdf\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\n\x83\x56\x83\x58\x83\x65\x83\x80\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xf0\x8f\x89"
    "\x8a\xfa\x89\xbb\x82\xb5\x82\xdc\x82\xb7";

// A new folder and sink for each test. TearDown also restores the write function and clears
// TheConfig, so a test that stops early at an ASSERT cannot pass a failing disk or a dead settings
// object on to the next.
class GlobalFlagFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    SetEngineMessageSink(&sink_);
  }
  void TearDown() override {
    SetEngineMessageSink(nullptr);
    DaDor::HostFile_SetWriteFunction(nullptr);
    TheConfig = nullptr;
  }
  std::string path() const { return folder_ + "zorbe.global"; }
  // The result of the read is not checked here, so this helper does not fail a test by itself; the
  // comparison made with the bytes does.
  std::vector<uint8_t> FileBytes() {
    std::vector<uint8_t> bytes;
    zorbe_test::ReadWholeFile(path(), bytes);
    return bytes;
  }
  // access follows links, so a link whose target is missing counts as absent. The test with such a
  // link uses lstat instead.
  bool Exists() const { return ::access(path().c_str(), F_OK) == 0; }

  zorbe_test::TempDir dir_{"zorbe_global"};
  const std::string folder_ = dir_.path() + "/";
  RecordingSink sink_;
};

TEST_F(GlobalFlagFolder, ConstructionCopiesTheSettings) {
  CGlobalConfig config(folder_ + "none/");
  config.AuxMute = true;
  config.AuxVolume = 11;
  config.BgmVolume = 22;
  config.BgmAutoFade = true;
  config.SeVolume = 33;
  config.WindowAlpha = 44;
  // Has to be set before flags is built, since the constructor is what copies the settings. config
  // is declared first and therefore also outlives flags.
  TheConfig = &config;
  CGlobalFlag flags(folder_);
  // The unary plus makes a plain value. EXPECT_EQ takes its arguments by reference, and a
  // reference cannot bind to a field of a packed structure.
  EXPECT_EQ(+flags.Data.SaveEnabled, 1);
  EXPECT_EQ(+flags.Data.AuxMute, 1);
  EXPECT_EQ(+flags.Data.AuxVolume, 11);
  EXPECT_EQ(+flags.Data.BgmVolume, 22);
  EXPECT_EQ(+flags.Data.BgmAutoFade, 1);
  EXPECT_EQ(+flags.Data.ConfigCopies[0], 33);
  EXPECT_EQ(+flags.Data.ConfigCopies[3], 16);  // ShotButton
  EXPECT_EQ(+flags.Data.ConfigCopies[7], 44);
  const auto* raw = reinterpret_cast<const uint8_t*>(&flags.Data);
  // Fixes the byte layout that goes into the file: a four-byte volume at offset 1 is possible only
  // without padding. ConfigCopies starts at 10, so its entry 7 covers bytes 38 to 41 and byte 42
  // is the first after it. Moving or resizing a field would make existing progress files
  // unreadable.
  EXPECT_EQ(GetLe32(raw, 1), 11);
  EXPECT_EQ(GetLe32(raw, 10), 33);
  EXPECT_EQ(raw[42], 1);
  EXPECT_TRUE(sink_.errors.empty()) << "a missing file is silent";
  TheConfig = nullptr;
}

TEST_F(GlobalFlagFolder, RoundTripIsByteIdentical) {
  std::vector<uint8_t> first;
  {
    CGlobalFlag flags(folder_);
    flags.Data.GlobalFlags[0] = 1;
    flags.Data.GlobalFlags[255] = 9;
    flags.RegisterScene("scene_a", 120);
    flags.RegisterPicture("cg\\Event01.PNG");
    flags.Data.HiScore = 123456;
    flags.Data.HiScoreCompanion = -7;
    flags.Data.MedalsLead = 5;
    flags.Data.Medals[99] = 2;
    // Data is stored as one block, so bytes without a meaning of their own have to come back
    // unchanged as well.
    flags.Data.Reserved107208[71599] = 0xAB;  // unnamed bytes survive too
    ASSERT_TRUE(flags.Save());
    first = FileBytes();
  }  // the destructor saves again
  // The save in the destructor must leave the same bytes as the explicit one.
  EXPECT_EQ(FileBytes(), first);
  CGlobalFlag again(folder_);
  EXPECT_EQ(+again.Data.GlobalFlags[255], 9);
  EXPECT_EQ(+again.Data.HiScore, 123456u);
  EXPECT_EQ(+again.Data.Reserved107208[71599], 0xAB);
  ASSERT_TRUE(again.Save());
  // Loading and saving again must not change the file either, so no field may be altered on the
  // way in.
  EXPECT_EQ(FileBytes(), first);
}

TEST_F(GlobalFlagFolder, SaveDisabledWritesNothing) {
  {
    CGlobalFlag flags(folder_);
    flags.Data.SaveEnabled = 0;
    // A save that is switched off counts as success, not as a failure to report.
    EXPECT_TRUE(flags.Save());
  }
  EXPECT_FALSE(Exists()) << "not even at exit";
}

TEST_F(GlobalFlagFolder, RejectedFiles) {
  {
    // A well-formed packed file whose 178807 bytes are all 1. It counts as another version and not
    // as damage. Had any of it been taken over, GlobalFlags[0] would be 1 and not 0 below.
    std::vector<uint8_t> data(178807, 1);
    ASSERT_TRUE(TlzWriteFile(path(), data.data(), data.size()));
    CGlobalFlag flags(folder_);
    EXPECT_TRUE(sink_.errors.empty()) << "the game goes on: not labelled fatal";
    ASSERT_EQ(sink_.info.size(), 1u);
    // The system's own Japanese first, byte for byte (English follows it
    // outside a Japanese locale).
    EXPECT_EQ(sink_.info[0].rfind(kWrongVersion + "\n", 0), 0u);
    EXPECT_EQ(sink_.info[0], DaDor::PlayerText_Get(DaDor::PlayerText::ProgressWrongVersion) + "\n" + path() + "\n-> " +
                                 path() + ".bad");
    EXPECT_EQ(+flags.Data.SaveEnabled, 1) << "defaults";
    EXPECT_EQ(+flags.Data.GlobalFlags[0], 0);
    // The rejected file has been moved, not copied, so nothing stands at the path until the next
    // save.
    EXPECT_FALSE(Exists());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(zorbe_test::ReadWholeFile(path() + ".bad", kept)) << "the other version's file is kept aside";
    std::vector<uint8_t> back;
    // Unpacks the kept copy to show that it still holds the player's data and not merely a file of
    // the right name.
    EXPECT_EQ(TlzUnpack(kept.data(), kept.size(), data.size(), back), TlzResult::Ok);
    EXPECT_EQ(back, data);
  }
  {
    sink_.info.clear();
    // Starts like a packed file but has nothing usable after the opening bytes, so this one is
    // reported as damaged, with a different message from the case above.
    std::vector<uint8_t> garbage = {'t', 'l', 'z', 0, 0, 0, 0};
    ASSERT_TRUE(DaDor::HostFile_WriteAtomic(path(), garbage.data(), garbage.size()));
    CGlobalFlag flags(folder_);
    EXPECT_TRUE(sink_.errors.empty());
    // The player is told once where the damaged progress went.
    ASSERT_EQ(sink_.info.size(), 1u);
    EXPECT_EQ(sink_.info[0].rfind(DaDor::PlayerText_Get(DaDor::PlayerText::ProgressDamaged), 0), 0u) << sink_.info[0];
    EXPECT_NE(sink_.info[0].find("-> " + path() + ".bad.2"), std::string::npos) << sink_.info[0];
    EXPECT_FALSE(Exists());
    std::vector<uint8_t> kept;
    // The first rejected copy stays; this one is kept beside it.
    ASSERT_TRUE(zorbe_test::ReadWholeFile(path() + ".bad.2", kept));
    EXPECT_EQ(kept, garbage);
    // Set after the rejection, to show that the object is still usable and that its destructor may
    // write to the path again.
    flags.Data.GlobalFlags[0] = 1;
  }  // the next save writes a fresh file
  CGlobalFlag fresh(folder_);
  EXPECT_EQ(+fresh.Data.GlobalFlags[0], 1);
}

TEST_F(GlobalFlagFolder, FailedWriteKeepsThePreviousFile) {
  // Held by pointer so that the test can choose the moment of destruction, while the failing
  // writer is still in place.
  auto flags = std::make_unique<CGlobalFlag>(folder_);
  flags->Data.GlobalFlags[3] = 3;
  ASSERT_TRUE(flags->Save());
  const std::vector<uint8_t> before = FileBytes();
  // Without a change Save would find the file up to date and succeed without writing, and the
  // failure would never be met.
  flags->Data.GlobalFlags[3] = 4;
  DaDor::HostFile_SetWriteFunction(zorbe_test::DiskFullAfter(4096));
  EXPECT_FALSE(flags->Save());
  // The box names the file and the system's reason.
  EXPECT_EQ(sink_.errors, std::vector<std::string>{DaDor::PlayerText_Get(DaDor::PlayerText::FileWriteError) + "\n" +
                                                   path() + ": No space left on device"});
  EXPECT_EQ(FileBytes(), before);
  // Turns off the save in the destructor, which would otherwise run into the failing writer a
  // second time when reset destroys the object.
  flags->Data.SaveEnabled = 0;
  flags.reset();
  DaDor::HostFile_SetWriteFunction(nullptr);
  CGlobalFlag reread(folder_);
  EXPECT_EQ(+reread.Data.GlobalFlags[3], 3);
}

TEST(GlobalFlagTables, SceneRegistration) {
  RecordingSink sink;
  SetEngineMessageSink(&sink);
  // The folder does not exist, so there is nothing to load. SaveEnabled is cleared next so that
  // the destructor does not try to write there.
  CGlobalFlag flags("/nonexistent-zorbe-folder/");
  flags.Data.SaveEnabled = 0;

  flags.RegisterScene("s1", 10);
  flags.RegisterScene("s2", 20);
  // A known name updates its line and takes no new slot, so slot 2 is still empty below. An empty
  // first byte is what marks a free slot.
  flags.RegisterScene("s1", 30);
  EXPECT_STREQ(flags.Data.SeenScenes[0], "s1");
  EXPECT_EQ(+flags.Data.SeenSceneLines[0], 30) << "the same scene keeps its slot";
  EXPECT_STREQ(flags.Data.SeenScenes[1], "s2");
  EXPECT_EQ(+flags.Data.SeenScenes[2][0], 0);

  // A name longer than a slot is stored cut and still finds its own slot.
  const std::string longName(80, 'L');
  flags.RegisterScene(longName, 1);
  flags.RegisterScene(longName, 2);
  // A slot has 64 bytes: 63 characters and the closing NUL. The second call has to cut the name in
  // the same way before it compares, or the 80 letters would never match and each call would use
  // up another slot.
  EXPECT_EQ(std::string(flags.Data.SeenScenes[2]), std::string(63, 'L'));
  EXPECT_EQ(+flags.Data.SeenSceneLines[2], 2);
  EXPECT_EQ(+flags.Data.SeenScenes[3][0], 0);

  // Each entry gives a label, a file name and a scene name, in that order. Only the scene name is
  // compared with the seen list; entry 1 has the full 80 letters and still matches its cut slot.
  flags.SceneEntries[0] = {"*label", "file.txt", "s2"};
  flags.SceneEntries[1] = {"*long", "file.txt", longName};
  flags.SceneEntries[2] = {"*empty", "file.txt", ""};
  flags.SceneEntries[3] = {"*unseen", "file.txt", "s3"};
  EXPECT_TRUE(flags.IsSceneSeen(0));
  EXPECT_TRUE(flags.IsSceneSeen(1));
  EXPECT_FALSE(flags.IsSceneSeen(2)) << "an empty name is never seen";
  EXPECT_FALSE(flags.IsSceneSeen(3));
  EXPECT_FALSE(flags.IsSceneSeen(-1));
  // Valid indexes run from 0 to 127. Outside them the query gives false, and the name getters give
  // an empty string.
  EXPECT_FALSE(flags.IsSceneSeen(128));
  EXPECT_EQ(flags.GetSceneLabel(0), "*label");
  EXPECT_EQ(flags.GetSceneFileName(1), "file.txt");
  EXPECT_EQ(flags.GetSceneName(3), "s3");
  EXPECT_EQ(flags.GetSceneName(500), "");

  flags.RegisterScene("", 5);
  EXPECT_EQ(+flags.Data.SeenScenes[3][0], 0) << "an empty name is not stored";

  // Slots 0 to 2 are taken, so fill3 to fill127 land in the slots of the same number and the list
  // of 128 is exactly full without an error.
  for (int i = 3; i < 128; ++i) flags.RegisterScene("fill" + std::to_string(i), i);
  EXPECT_TRUE(sink.errors.empty());
  flags.RegisterScene("one too many", 1);
  // Only a new name fails once the list is full. The update that follows looks for an existing
  // slot first and succeeds.
  ASSERT_EQ(sink.errors.size(), 1u);
  flags.RegisterScene("fill127", 99);
  EXPECT_EQ(+flags.Data.SeenSceneLines[127], 99) << "a full list still updates known scenes";
  SetEngineMessageSink(nullptr);
}

TEST(GlobalFlagTables, PictureRegistrationAndGallery) {
  RecordingSink sink;
  SetEngineMessageSink(&sink);
  CGlobalFlag flags("/nonexistent-zorbe-folder/");
  flags.Data.SaveEnabled = 0;

  flags.RegisterPicture("data\\cg/sub\\Event01.PNG");
  // The folder part is dropped at the last separator of either kind, and ASCII letters are
  // lower-cased, so one picture reached by different paths has one slot.
  EXPECT_STREQ(flags.Data.SeenPictures[0], "event01.png");
  flags.RegisterPicture("EVENT01.png");
  EXPECT_EQ(+flags.Data.SeenPictures[1][0], 0) << "the same picture keeps its slot";
  // 表 is 0x95 0x5C: its trail byte is neither a separator nor folded; ASCII
  // letters after it are lower-cased.
  flags.RegisterPicture(
      "cg\\\x95\x5c"
      "A.PNG");
  // A split that went byte by byte would take 0x5C for a backslash and keep just "a.png". The
  // literals are broken after the escape because the letter A is a hex digit and would otherwise
  // be read as part of it.
  EXPECT_STREQ(flags.Data.SeenPictures[1],
               "\x95\x5c"
               "a.png");
  const std::string longName = std::string(40, 'p') + ".png";
  flags.RegisterPicture(longName);
  flags.RegisterPicture(longName);
  // Picture slots have 32 bytes, so 31 characters fit. The 44-character name loses its extension
  // in the cut and still finds its slot the second time.
  EXPECT_EQ(std::string(flags.Data.SeenPictures[2]), std::string(31, 'p'));
  EXPECT_EQ(+flags.Data.SeenPictures[3][0], 0);

  flags.GalleryEntries[0].pictures = {"event00.jpg", "event01.jpg"};
  flags.GalleryEntries[1].pictures = {"Event01.jpg"};
  flags.GalleryEntries[2].pictures = {""};
  flags.GalleryEntries[3].pictures = {longName};
  // Index -1 asks whether any picture of the entry has been seen. Entry 0 passes through event01
  // alone, as event00 was never registered.
  EXPECT_TRUE(flags.IsGalleryUnlocked(0, -1));
  EXPECT_FALSE(flags.IsGalleryUnlocked(0, 0));
  EXPECT_TRUE(flags.IsGalleryUnlocked(0, 1)) << "event01.jpg and event01.png compare as event01";
  // Registered names are lower-cased but gallery names are compared as they stand, so entries have
  // to be written in lower case.
  EXPECT_FALSE(flags.IsGalleryUnlocked(1, -1)) << "upper case never matches";
  EXPECT_FALSE(flags.IsGalleryUnlocked(2, 0)) << "an empty name never matches an empty slot";
  EXPECT_TRUE(flags.IsGalleryUnlocked(3, 0)) << "a long name matches its cut slot";
  // Entry 0 has two pictures, so index 2 is one past the end. This and the other indexes out of
  // range give false and no error message.
  EXPECT_FALSE(flags.IsGalleryUnlocked(0, 2));
  EXPECT_FALSE(flags.IsGalleryUnlocked(-1, 0));
  EXPECT_FALSE(flags.IsGalleryUnlocked(256, -1));
  EXPECT_FALSE(flags.IsGalleryUnlocked(0, -2));
  EXPECT_EQ(flags.GetGalleryThumbName(0), "event00.jpg");
  EXPECT_EQ(flags.GetGalleryPicture(0, 1), "event01.jpg");
  EXPECT_EQ(flags.GetGalleryPicture(0, 2), "");
  EXPECT_EQ(flags.GetGalleryThumbName(9), "");

  // Nothing is left after the separator, so this is treated like an empty name.
  flags.RegisterPicture("folder\\");
  EXPECT_EQ(+flags.Data.SeenPictures[3][0], 0) << "an empty file name is not stored";
  EXPECT_TRUE(sink.errors.empty());
  SetEngineMessageSink(nullptr);
}

TEST_F(GlobalFlagFolder, UnterminatedSlotsFromAFileAreBounded) {
  // Fills both tables without a single NUL, as a file from outside might. Every slot then counts
  // as used, and no comparison may run past the end of its slot.
  GlobalFlagData data{};
  data.SaveEnabled = 1;
  std::memset(data.SeenScenes, 'A', sizeof data.SeenScenes);
  std::memset(data.SeenPictures, 'b', sizeof data.SeenPictures);
  ASSERT_TRUE(TlzWriteFile(path(), reinterpret_cast<const uint8_t*>(&data), sizeof data));
  CGlobalFlag flags(folder_);
  // Keeps the destructor from writing the filled tables back.
  flags.Data.SaveEnabled = 0;
  ASSERT_EQ(flags.Data.SeenScenes[0][63], 'A');
  flags.SceneEntries[0].sceneName = std::string(64, 'A');
  flags.GalleryEntries[0].pictures = {std::string(32, 'b')};
  EXPECT_FALSE(flags.IsSceneSeen(0)) << "a 63-byte name never equals a 64-byte unterminated slot";
  EXPECT_FALSE(flags.IsGalleryUnlocked(0, 0));
  flags.RegisterScene("new", 1);
  // One error for the scene list here and one more for the picture list after it: both find no
  // free slot.
  EXPECT_EQ(sink_.errors.size(), 1u) << "the list is full";
  flags.RegisterPicture("new.png");
  EXPECT_EQ(sink_.errors.size(), 2u);
}

TEST(GlobalFlagHelpers, ClearMenuButtonRecord) {
  // Larger than the part that is cleared. With 0xFF everywhere first, byte 123 shows the last one
  // cleared and byte 124 that nothing after it is touched, so 124 bytes are set to 0.
  uint8_t record[130];
  std::memset(record, 0xFF, sizeof record);
  ClearMenuButtonRecord(record);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[123], 0);
  EXPECT_EQ(record[124], 0xFF);
}

}  // namespace

namespace {

// Each rejection keeps its own copy: the second never replaces the first.
TEST_F(GlobalFlagFolder, EveryRejectedFileIsKept) {
  const std::vector<std::string> garbage = {"first damaged progress", "second damaged progress", "third"};
  for (const std::string& g : garbage) {
    // Replaces the fresh file that the object of the previous round wrote when it was destroyed,
    // so each round begins with a file that has to be rejected.
    ASSERT_TRUE(DaDor::HostFile_WriteAtomic(path(), g.data(), g.size()));
    CGlobalFlag flags(folder_);
  }  // each run writes a fresh file at its end, which the next one replaces
  std::vector<uint8_t> kept;
  ASSERT_TRUE(zorbe_test::ReadWholeFile(path() + ".bad", kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), garbage[0]);
  // The first copy has no number and the second is .bad.2, so the numbering starts at 2. The texts
  // differ, which shows that the copies are in the order of the rejections.
  ASSERT_TRUE(zorbe_test::ReadWholeFile(path() + ".bad.2", kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), garbage[1]);
  ASSERT_TRUE(zorbe_test::ReadWholeFile(path() + ".bad.3", kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), garbage[2]);
}

// A progress file that exists but cannot be read is reported, left in place
// and never replaced by empty progress.
TEST_F(GlobalFlagFolder, UnreadableFileIsReportedAndNeverOverwritten) {
  struct Case {
    const char* name;
    // Returns nothing because the ASSERT macros inside the lambdas return without a value.
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"no read permission",
       [](const std::string& p) {
         // The temporary stream is closed at the end of this statement, so the text is on disk
         // before the permissions are taken away.
         std::ofstream(p) << "old progress";
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       }},
      // The progress on a folder elsewhere that is not there now.
      {"a link to a file that is not there",
       [](const std::string& p) { ASSERT_EQ(::symlink((p + ".away/zorbe.global").c_str(), p.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "no read permission" && ::geteuid() == 0) continue;  // root reads anyway
    sink_.info.clear();
    c.make(path());
    // Taken with lstat, so for the link case it describes the link and not its missing target.
    struct stat before {};
    ASSERT_EQ(::lstat(path().c_str(), &before), 0);
    {
      CGlobalFlag flags(folder_);
      flags.Data.GlobalFlags[0] = 1;
      // There is a change to store, and it still has to be refused, here and again in the
      // destructor. The single message expected below comes from the failed load; neither save
      // adds one.
      EXPECT_FALSE(flags.Save());
    }
    EXPECT_TRUE(sink_.errors.empty());
    ASSERT_EQ(sink_.info.size(), 1u);
    EXPECT_NE(sink_.info[0].find(path()), std::string::npos) << sink_.info[0];
    struct stat after {};
    ASSERT_EQ(::lstat(path().c_str(), &after), 0);
    // A save that renamed a new file over the path would leave a different inode number, even if
    // the type and mode looked the same.
    EXPECT_EQ(after.st_ino, before.st_ino) << "still the player's file";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(std::filesystem::exists(path() + ".bad"));
    EXPECT_FALSE(std::filesystem::exists(path() + ".away")) << "nothing written through the link";
    // remove_all because one case made a folder. For the link it removes the link only, and the
    // next case needs the path free.
    std::filesystem::remove_all(path());
  }
}

// Progress is stored on every way out, often by two owners in turn (the
// script, then the flags themselves): a file that already holds the data is
// not written again, and every change still is.
TEST_F(GlobalFlagFolder, UnchangedDataIsNotWrittenAgain) {
  // Shared, because the write function keeps its own reference until TearDown replaces it, which
  // is after the locals of this test have gone.
  auto writes = std::make_shared<int>(0);
  DaDor::HostFile_SetWriteFunction([writes](int fd, const void* p, size_t n) -> long {
    ++*writes;
    // Counts and then really writes, so the files are complete and the later loads have something
    // to read.
    return long(::write(fd, p, n));
  });
  {
    CGlobalFlag flags(folder_);
    ASSERT_TRUE(flags.Save()) << "a missing file is written even with nothing set";
    EXPECT_GT(*writes, 0);
    EXPECT_TRUE(Exists());
    *writes = 0;
    ASSERT_TRUE(flags.Save());
    // A zero count means that the file was not opened for a rewrite of the same bytes: Save
    // compares Data with what it last stored.
    EXPECT_EQ(*writes, 0) << "the file holds this data already";
    flags.Data.GlobalFlags[7] = 1;
    ASSERT_TRUE(flags.Save());
    EXPECT_GT(*writes, 0) << "a change is stored";
    *writes = 0;
  }
  EXPECT_EQ(*writes, 0) << "the destructor's save found nothing new";
  {
    CGlobalFlag loaded(folder_);
    EXPECT_EQ(+loaded.Data.GlobalFlags[7], 1);
    ASSERT_TRUE(loaded.Save());
    // Loading also sets what Save compares with, so an object that has only read the file does not
    // write it.
    EXPECT_EQ(*writes, 0) << "data as loaded is the file's";
    // Removed behind the object's back: Load learns the file is gone and the
    // next save writes it again.
    ASSERT_EQ(std::remove(path().c_str()), 0);
    EXPECT_FALSE(loaded.Load());
    // The same value that was stored before. If the object still compared with the old contents,
    // it would find no change and leave the player without a file.
    loaded.Data.GlobalFlags[7] = 1;
    ASSERT_TRUE(loaded.Save());
    EXPECT_GT(*writes, 0);
  }
  CGlobalFlag reread(folder_);
  EXPECT_EQ(+reread.Data.GlobalFlags[7], 1);
}

}  // namespace
