#include "engine/game_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "lib/base/player_text.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/default_settings.h"
#include "engine/global_flag.h"
#include "engine/tlz.h"
#include "tests/support/failing_save_writers.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

using zorbe_test::RecordingSink;

class FakeThumbnail : public SlotThumbnail {
 public:
  void Reset(int divisor) override {
    ++resets;
    lastDivisor = divisor;
    exists = present;
  }
  bool Exists() const override { return exists; }
  void Capture(int divisor) override {
    ++captures;
    lastDivisor = divisor;
  }
  bool SaveJpeg(const std::string& path, int quality) override {
    saved.push_back(path);
    lastQuality = quality;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fputs("jpeg", f);
    std::fclose(f);
    return true;
  }
  bool present = true;
  bool exists = false;
  int resets = 0, captures = 0, lastDivisor = 0, lastQuality = 0;
  std::vector<std::string> saved;
};

std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = 3;
  t.tm_min = 4;
  return t;
}

class SlotFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    SetEngineMessageSink(&sink_);
    services_.thumbnail = &thumbnail_;
    services_.localTime = FixedTime;
    services_.storeCamera = [this](CameraRecord& camera) {
      camera.X = cameraX_;
      camera.ScaleX = 2.0f;
    };
  }
  void TearDown() override {
    SetEngineMessageSink(nullptr);
    DaDor::HostFile_SetWriteFunction(nullptr);
  }
  // The visible names in the folder, sorted.
  std::vector<std::string> List() const {
    std::vector<std::string> names = dir_.List();
    std::erase_if(names, [](const std::string& name) { return name[0] == '.'; });
    return names;
  }
  std::vector<uint8_t> Bytes(const std::string& name) {
    std::vector<uint8_t> bytes;
    zorbe_test::ReadWholeFile(folder_ + name, bytes);
    return bytes;
  }
  static void Scribble(GameStateBlock& block, uint32_t seed) {
    std::mt19937 rng(seed);
    auto* raw = reinterpret_cast<uint8_t*>(&block);
    for (size_t i = 0; i < sizeof block; i += 1 + rng() % 64) raw[i] = uint8_t(rng());
  }

  zorbe_test::TempDir dir_{"zorbe_slots"};
  const std::string folder_ = dir_.path() + "/";
  RecordingSink sink_;
  FakeThumbnail thumbnail_;
  GameDataServices services_;
  int cameraX_ = 77;
};

TEST(GameStateLayout, ConstructionDefaultsAtTheirOffsets) {
  CGlobalFlag flags("/nonexistent-zorbe-folder/");
  flags.Data.SaveEnabled = 0;
  GameDataServices services;
  services.globalFlag = &flags;
  CGameData data("/nonexistent-zorbe-folder/", services);
  const auto* raw = reinterpret_cast<const uint8_t*>(&data.State());
  struct Int {
    size_t offset;
    int32_t value;
  };
  const Int ints[] = {{320, 1},
                      {324, 7},
                      {340, 3},
                      {376, 3},
                      {380, 3},
                      {416, 3},
                      {500, 3},
                      {1237975, 1},
                      {1237983, 60},
                      {1237987, 90},
                      {1237991, 60},
                      {1237995, 60},
                      {1237999, 30},
                      {1238003, 0},
                      {1238019, 30},
                      {1730920, 2},
                      {1193655, 3000},
                      {1193659, 999999999},
                      {1193663, 240000000},
                      {1193667, 999999999}};
  for (const Int& i : ints) EXPECT_EQ(GetLe32(raw, i.offset), i.value) << "offset " << i.offset;
  EXPECT_EQ(GetLeFloat(raw, 1237979), 30.0f);
  EXPECT_EQ(GetLeFloat(raw, 1238023), 1.0f);
  EXPECT_EQ(GetLeFloat(raw, 1238031), 1.0f);
  EXPECT_EQ(GetLeFloat(raw, 1196047 + 5), 1.0f) << "item price factor";
  EXPECT_EQ(GetLeFloat(raw, 1196047 + 127 * 9 + 5), 1.0f);
  EXPECT_EQ(raw[0], 0) << "no save date yet";
  EXPECT_EQ(+flags.Data.GameDataCreated, 1) << "raised to at least 1";
  EXPECT_EQ(data.CatalogueCount, 0);
  EXPECT_EQ(data.ThumbnailDivisor, 8);
  EXPECT_FALSE(data.ThumbnailCaptured);
  flags.Data.GameDataCreated = 5;
  CGameData second("/nonexistent-zorbe-folder/", services);
  EXPECT_EQ(+flags.Data.GameDataCreated, 5);
}

TEST(GameStateLayout, ResetStateClearsThePerGameParts) {
  CGameData data("/nonexistent-zorbe-folder/");
  GameStateBlock& b = data.State();
  b.CalendarOpen = b.MoneyPanelOpen = b.MiniMoneyOpen = 1;
  b.IconSlots[15].Used = 1;
  b.LifeBarRecords[15].Used = 1;
  std::strcpy(b.ReplacePairs[9].From, "x");
  std::strcpy(b.ReplacePairs[9].To, "y");
  b.OwnedItems[593] = 4;
  b.ItemStates[127] = {5, 1, 3.0f};
  b.ShopState[1] = 9;
  b.Money = 1;
  b.GameYear = 2000;
  data.ResetState();
  EXPECT_EQ(b.CalendarOpen + b.MoneyPanelOpen + b.MiniMoneyOpen, 0);
  EXPECT_EQ(+b.IconSlots[15].Used, 0);
  EXPECT_EQ(+b.LifeBarRecords[15].Used, 0);
  EXPECT_EQ(+b.ReplacePairs[9].From[0], 0);
  EXPECT_STREQ(b.ReplacePairs[9].To, "y");
  EXPECT_EQ(+b.OwnedItems[593], 0);
  EXPECT_EQ(+b.ItemStates[127].ItemId, 0);
  EXPECT_EQ(+b.ItemStates[127].SoldOut, 0);
  EXPECT_EQ(+b.ItemStates[127].PriceFactor, 1.0f);
  EXPECT_EQ(+b.ShopState[1], 0);
  EXPECT_EQ(+b.Money, 3000);
  EXPECT_EQ(+b.GameYear, 2000) << "the calendar is not part of the reset";
}

TEST(GameStateLayout, SlotNames) {
  EXPECT_EQ(CGameData::SlotFileName(7), "slot007.kstrvr");
  EXPECT_EQ(CGameData::SlotFileName(100), "slot100.kstrvr");
  EXPECT_EQ(CGameData::SlotFileName(1000), "slot1000.kstrvr");
  CGameData data("/save/");
  EXPECT_EQ(data.GetThumbnailPath(7), "/save/slot007.jpg");
  EXPECT_EQ(data.GetThumbnailPath(1000), "/save/slot1000.jpg");
  EXPECT_EQ(CGameData::ThumbnailPathFor("/a.kstrvr/SLOT001.KStrVr"), "/a.kstrvr/SLOT001.jpg")
      << "only the file name is changed, in any letter case";
}

TEST(GameStateLayout, LayerAndSoundRecords) {
  CGameData data("/nonexistent-zorbe-folder/");
  GameStateBlock& b = data.State();
  std::memset(&b.LayerRecords[5], 0xEE, sizeof(LayerRecord));
  data.SetLayerRecord(5, "bg\\room.png");
  const LayerRecord& r = b.LayerRecords[5];
  EXPECT_EQ(+r.Used, 1);
  EXPECT_STREQ(r.FileName, "bg\\room.png");
  EXPECT_EQ(GetLe32(&r, 257), 0);
  EXPECT_EQ(GetLe32(&r, 273), 0);
  EXPECT_EQ(GetLe32(&r, 277), 0);
  EXPECT_EQ(GetLe32(&r, 261), int32_t(0xEEEEEEEE)) << "the rest of the layer state is the layer's";
  data.SetLayerRecord(6, std::string(300, 'f'));
  EXPECT_EQ(std::strlen(b.LayerRecords[6].FileName), 255u);

  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
  data.SetLayerRecord(128, "x");
  data.SetLayerRecord(-1, "x");
  EXPECT_EQ(std::memcmp(before.data(), &b, sizeof b), 0) << "n = 128 changes nothing";
  EXPECT_EQ(data.GetLayerRecord(128), nullptr);
  EXPECT_EQ(data.GetLayerRecord(0), &b.LayerRecords[0]);

  data.SetNowPlaying1("voice\\a.ogg", 1);
  data.SetNowPlaying2(std::string(300, 's'), 2);
  data.SetNowPlaying3("se\\h.ogg", 3);
  EXPECT_EQ(+b.NowPlaying1.Playing, 1);
  EXPECT_STREQ(b.NowPlaying1.File, "voice\\a.ogg");
  EXPECT_EQ(+b.NowPlaying1.Flag, 1);
  EXPECT_EQ(std::strlen(b.NowPlaying2.File), 255u);
  EXPECT_EQ(+b.NowPlaying2.Flag, 2);
  EXPECT_STREQ(b.NowPlaying3.File, "se\\h.ogg");
}

TEST_F(SlotFolder, SlotRoundTripIsByteIdentical) {
  CGameData data(folder_, services_);
  EXPECT_EQ(thumbnail_.resets, 1);
  EXPECT_EQ(thumbnail_.lastDivisor, 8);
  Scribble(data.State(), 1);
  ASSERT_TRUE(data.SaveSlot(7));
  EXPECT_EQ(List(), (std::vector<std::string>{"slot007.jpg", "slot007.kstrvr"}));
  EXPECT_EQ(data.GetSaveDate(), "2026/12/12 03:04");
  EXPECT_EQ(+data.State().CameraState.X, 77) << "the camera is stored before the write";
  EXPECT_EQ(thumbnail_.captures, 1) << "captured at the save when nothing was captured";
  EXPECT_EQ(thumbnail_.saved, std::vector<std::string>{folder_ + "slot007.jpg"});
  EXPECT_EQ(thumbnail_.lastQuality, 80);
  const std::vector<uint8_t> file = Bytes("slot007.kstrvr");
  ASSERT_GT(file.size(), 24u);
  EXPECT_EQ(GetLe32(file.data(), 16), 1765918);

  CGameData other(folder_, services_);
  other.CaptureThumbnail();
  const int captures = thumbnail_.captures;
  ASSERT_TRUE(other.LoadSlot(7));
  EXPECT_EQ(std::memcmp(&other.State(), &data.State(), sizeof(GameStateBlock)), 0);
  EXPECT_TRUE(other.ThumbnailCaptured) << "loading leaves the thumbnail alone";
  EXPECT_EQ(thumbnail_.captures, captures);
  ::unlink((folder_ + "slot007.kstrvr").c_str());
  ASSERT_TRUE(other.SaveSlot(7));
  EXPECT_EQ(Bytes("slot007.kstrvr"), file);

  ASSERT_TRUE(other.SaveSlot(1000));
  EXPECT_EQ(List(), (std::vector<std::string>{"slot007.jpg", "slot007.kstrvr", "slot1000.jpg", "slot1000.kstrvr"}));
}

// A deferred save takes the block (with its date and camera) and the
// thumbnail at once and writes them later: when asked, before another
// instance reads the folder, and when the data ends.
TEST_F(SlotFolder, DeferredSaveWritesTheBlockOfItsTimeBeforeAnythingCanSeeIt) {
  const std::vector<std::string> written{"slot999.jpg", "slot999.kstrvr"};
  std::unique_ptr<GameStateBlock> atSave;
  const auto saveDeferred = [&](CGameData& data) {
    data.ThumbnailCaptured = false;
    thumbnail_.saved.clear();
    Scribble(data.State(), 3);
    data.DeferNextWrite = true;
    ASSERT_TRUE(data.SaveSlot(999));
    EXPECT_FALSE(data.DeferNextWrite) << "one save only";
    EXPECT_EQ(List(), std::vector<std::string>{}) << "nothing written yet";
    EXPECT_EQ(+data.State().CameraState.X, 77) << "taken at the save";
    atSave = std::make_unique<GameStateBlock>(data.State());
    Scribble(data.State(), 4);  // the game goes on
  };
  const auto expectWritten = [&] {
    CGameData probe(folder_, services_);  // another reader of the folder
    ASSERT_TRUE(probe.LoadSlot(999));
    EXPECT_EQ(std::memcmp(&probe.State(), atSave.get(), sizeof(GameStateBlock)), 0) << "the block of the save";
    EXPECT_EQ(List(), written);
    EXPECT_EQ(thumbnail_.saved, std::vector<std::string>{folder_ + "slot999.jpg"}) << "after the slot";
    for (const std::string& name : List()) ::unlink((folder_ + name).c_str());
  };

  CGameData data(folder_, services_);
  saveDeferred(data);
  ASSERT_TRUE(GameData_WritePendingSlot());
  EXPECT_TRUE(GameData_WritePendingSlot()) << "nothing left";
  expectWritten();

  saveDeferred(data);
  expectWritten();  // the reader's load writes it first

  {
    CGameData ending(folder_, services_);
    saveDeferred(ending);
  }
  expectWritten();
}

TEST_F(SlotFolder, SaveDisabledWritesNothingButStoresTheCamera) {
  CGlobalFlag flags(folder_ + "none/");
  flags.Data.SaveEnabled = 0;
  services_.globalFlag = &flags;
  CGameData data(folder_, services_);
  std::strcpy(data.State().SaveDate, "old");
  EXPECT_TRUE(data.SaveSlot(3));
  EXPECT_TRUE(List().empty());
  EXPECT_STREQ(data.State().SaveDate, "old");
  EXPECT_EQ(+data.State().CameraState.X, 77);
  EXPECT_TRUE(thumbnail_.saved.empty());
}

TEST_F(SlotFolder, RejectedSlotsLeaveTheBlockAlone) {
  CGameData data(folder_, services_);
  Scribble(data.State(), 2);
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&data.State()),
                                    reinterpret_cast<uint8_t*>(&data.State()) + sizeof(GameStateBlock));
  std::vector<uint8_t> shortBlock(1765917, 0);
  ASSERT_TRUE(TlzWriteFile(folder_ + "slot001.kstrvr", shortBlock.data(), shortBlock.size()));
  EXPECT_FALSE(data.LoadSlot(1)) << "raw size 1,765,917";
  EXPECT_FALSE(data.LoadSlot(2)) << "missing";
  std::vector<uint8_t> good = TlzPack(shortBlock.data(), 0);
  ASSERT_TRUE(DaDor::HostFile_WriteAtomic(folder_ + "slot003.kstrvr", good.data(), 10));
  EXPECT_FALSE(data.LoadSlot(3)) << "shorter than a header";
  EXPECT_EQ(std::memcmp(before.data(), &data.State(), before.size()), 0);
  EXPECT_TRUE(sink_.errors.empty());
}

// A slot that is a symbolic link to a file that is not there (saves on a
// folder elsewhere that is not mounted) is no missing save: it is reported
// like a slot that cannot be read, the block stays, and a save in its place
// replaces the link itself, never writing through it.
TEST_F(SlotFolder, ASlotLinkedToNothingIsUnusableNotMissing) {
  const std::string away = folder_ + "away/slot100.kstrvr";
  ASSERT_EQ(::symlink(away.c_str(), (folder_ + "slot100.kstrvr").c_str()), 0);
  CGameData data(folder_, services_);
  Scribble(data.State(), 2);
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&data.State()),
                                    reinterpret_cast<uint8_t*>(&data.State()) + sizeof(GameStateBlock));
  std::string unusable;
  EXPECT_FALSE(data.LoadSlot(100, &unusable));
  EXPECT_NE(unusable.find("slot100.kstrvr"), std::string::npos) << unusable;
  EXPECT_NE(unusable.find("symbolic link"), std::string::npos) << unusable;
  EXPECT_EQ(std::memcmp(before.data(), &data.State(), before.size()), 0);
  unusable.clear();
  EXPECT_FALSE(data.LoadSlot(2, &unusable));
  EXPECT_EQ(unusable, "") << "a slot that is not there is simply no save";

  ASSERT_TRUE(data.SaveSlot(100));
  struct stat st {};
  ASSERT_EQ(::lstat((folder_ + "slot100.kstrvr").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "away")) << "written through the link";
  EXPECT_TRUE(data.LoadSlot(100));
}

TEST_F(SlotFolder, DeleteRemovesTheSlotButNotTheThumbnail) {
  CGameData data(folder_, services_);
  ASSERT_TRUE(data.SaveSlot(12));
  EXPECT_TRUE(data.DeleteSlot(12));
  EXPECT_EQ(List(), std::vector<std::string>{"slot012.jpg"});
  EXPECT_TRUE(data.DeleteSlot(12)) << "already gone";
}

TEST_F(SlotFolder, NoThumbnailSurface) {
  thumbnail_.present = false;
  CGameData data(folder_, services_);
  EXPECT_TRUE(data.SaveSlot(4));
  EXPECT_EQ(List(), std::vector<std::string>{"slot004.kstrvr"});
  GameDataServices bare;
  CGameData plain(folder_, bare);
  EXPECT_TRUE(plain.SaveSlot(5));
}

TEST_F(SlotFolder, ANameWithoutTheSlotExtensionGetsNoThumbnailOverIt) {
  CGameData data(folder_, services_);
  ASSERT_TRUE(data.WriteSlotFile("special.dat"));
  EXPECT_TRUE(thumbnail_.saved.empty());
  EXPECT_TRUE(data.ReadSlotFile("special.dat"));
}

TEST_F(SlotFolder, FailedWriteReportsAndKeepsThePreviousSlot) {
  CGameData data(folder_, services_);
  Scribble(data.State(), 3);
  ASSERT_TRUE(data.SaveSlot(7));
  const std::vector<uint8_t> before = Bytes("slot007.kstrvr");
  thumbnail_.saved.clear();
  Scribble(data.State(), 4);
  DaDor::HostFile_SetWriteFunction(zorbe_test::DiskFullAfter(100000));
  EXPECT_FALSE(data.SaveSlot(7));
  EXPECT_EQ(sink_.errors, std::vector<std::string>{DaDor::PlayerText_Get(DaDor::PlayerText::FileWriteError) + "\n" +
                                                   folder_ + "slot007.kstrvr: No space left on device"});
  EXPECT_TRUE(thumbnail_.saved.empty()) << "the old slot keeps its own thumbnail";
  DaDor::HostFile_SetWriteFunction(nullptr);
  EXPECT_EQ(Bytes("slot007.kstrvr"), before);
  EXPECT_EQ(List(), (std::vector<std::string>{"slot007.jpg", "slot007.kstrvr"}));
  CGameData reader(folder_, services_);
  EXPECT_TRUE(reader.LoadSlot(7));
}

TEST_F(SlotFolder, KilledWriterKeepsThePreviousSlotAndGlobalFlags) {
  CGameData data(folder_, services_);
  Scribble(data.State(), 5);
  ASSERT_TRUE(data.SaveSlot(7));
  const std::vector<uint8_t> slotBefore = Bytes("slot007.kstrvr");
  std::vector<uint8_t> globalBefore;
  {
    CGlobalFlag flags(folder_);
    flags.Data.GlobalFlags[1] = 1;
    ASSERT_TRUE(flags.Save());
    globalBefore = Bytes("zorbe.global");
    flags.Data.SaveEnabled = 0;
  }
  EXPECT_EXIT(
      {
        DaDor::HostFile_SetWriteFunction(zorbe_test::KilledAfter(4096, 512));
        CGlobalFlag flags(folder_);
        flags.Data.GlobalFlags[1] = 2;
        flags.Save();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EXIT(
      {
        DaDor::HostFile_SetWriteFunction(zorbe_test::KilledAfter(4096, 512));
        Scribble(data.State(), 6);
        data.SaveSlot(7);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(Bytes("slot007.kstrvr"), slotBefore);
  EXPECT_EQ(Bytes("zorbe.global"), globalBefore);
  CGameData reader(folder_, services_);
  EXPECT_TRUE(reader.LoadSlot(7));
  CGlobalFlag flags(folder_);
  EXPECT_EQ(+flags.Data.GlobalFlags[1], 1);
  flags.Data.SaveEnabled = 0;
}

}  // namespace
