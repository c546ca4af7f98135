// Saving and loading the script state: the reader resumes at the saved
// statement with the saved variables, across files and after an earlier
// file grew; missing and damaged slots are refused without a change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/global_flag.h"
#include "engine/task.h"
#include "script/script_save.h"
#include "tests/script/script_fixture.h"
#include "tests/support/failing_save_writers.h"
#include "tests/support/temp_dir.h"

namespace script_test {
namespace {

// A backlog that counts how often it was emptied.
class CountingBacklog final : public AdvBacklog {
 public:
  CountingBacklog() : AdvBacklog(1.0f) {}
  void AddMessage(int32_t, const std::string&, const std::string&, const std::string&) override {}
  void AddText(int32_t, const std::string&) override {}
  void Clear() override { ++clears; }
  void Open() override {}
  int clears = 0;
};

class SaveFixture : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    InitTaskSystem();
    ASSERT_TRUE(dir.ok());
    data = std::make_unique<CGameData>(dir.path() + "/");
    script->GameData = data.get();
    backlog = new CountingBacklog();
    script->BacklogWindow = backlog;
  }
  void TearDown() override {
    if (script) script->BacklogWindow = nullptr;
    ShutdownTaskSystem();
    ScriptFixture::TearDown();
  }

  // Joins the files the way the loader does and records each one.
  void LoadFiles(const std::vector<std::string>& files) {
    std::string joined;
    script->ScenarioRecords.clear();
    int lines = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      CAdvScript::ScenarioFileRecord r;
      r.Path = "data\\f" + std::to_string(i) + ".txt";
      r.FirstLine = lines;
      for (char c : files[i]) lines += c == '\n';
      r.EndLine = lines;
      r.Offset = joined.size();
      r.Size = files[i].size();
      script->ScenarioRecords.push_back(r);
      joined += files[i];
    }
    script->ScenarioFileCount = static_cast<int32_t>(files.size());
    Load(joined);
  }

  // The reader on the first statement of line `line` (1 = first) of file i.
  void StandOn(size_t file, int line) { ASSERT_TRUE(script->StartAtFileLine(file, line)); }

  // The text from the current statement to the end of its line.
  std::string Here() {
    const char* p = script->CurrentPosition();
    const char* start = p;
    while (start > script->TextStart && start[-1] != '\n') --start;
    const char* end = start;
    while (*end && *end != '\r' && *end != '\n') ++end;
    return std::string(start, end);
  }

  zorbe_test::TempDir dir{"zorbe_save"};
  std::unique_ptr<CGameData> data;
  CountingBacklog* backlog = nullptr;
};

std::vector<std::string> ThreeFiles(int extraLinesInFirst = 0) {
  std::string first;
  for (int i = 0; i < extraLinesInFirst; ++i) first += "PAD = PAD + 1\r\n";
  first += "A0 = 1\r\nN = N + 1\r\nZ0 = N\r\n";
  return {first, "A1 = 1\r\nN = N + 1\r\nZ1 = N\r\n", "A2 = 1\r\nN = N + 1\r\nZ2 = N\r\n"};
}

TEST_F(SaveFixture, ResumesAtFirstAndLastLineOfEveryFileAlsoAfterAnEarlierFileGrew) {
  for (int grow : {0, 10}) {
    for (size_t file = 0; file < 3; ++file) {
      for (int line : {1, 3}) {
        if (grow && file == 0) continue;  // lines are only inserted before the saved file
        SCOPED_TRACE("file " + std::to_string(file) + " line " + std::to_string(line) + " grow " +
                     std::to_string(grow));
        block->GosubDepth = 0;
        LoadFiles(ThreeFiles());
        StandOn(file, line);
        script->SetVariable("N", 5.0);
        const std::string saved = Here();
        script->FillSaveState();
        auto slot = std::make_unique<GameStateBlock>(*block);

        // The game goes on (and the scenario may change) before the load.
        RunToEnd();
        script->SetVariable("N", 99.0);
        LoadFiles(ThreeFiles(grow));
        ASSERT_TRUE(script->LoadGameStateBlock(*slot));
        EXPECT_EQ(Here(), saved);
        EXPECT_EQ(Var("N"), 5.0f);
        RunToEnd();
        // The statement after the saved one ran once per file from there on.
        const float expected = 5.0f + static_cast<float>(3 - file) - (line == 3 ? 1.0f : 0.0f);
        EXPECT_EQ(Var("N"), expected);
      }
    }
  }
}

TEST_F(SaveFixture, MessageAfterSideEffectResumesWithoutRunningItAgain) {
  LoadFiles({"N = N + 1\r\n\x82\xa0hello\r\n\r\nN = N + 10\r\n"});
  for (int i = 0; i < 5 && !script->StatementPos; ++i) Frame();
  ASSERT_NE(script->StatementPos, nullptr) << "waiting at the message";
  ASSERT_EQ(Var("N"), 1.0f);
  ASSERT_TRUE(script->SaveGameState(3));

  script->SetVariable("N", 40.0);
  ASSERT_TRUE(script->LoadGameState(3));
  EXPECT_EQ(Var("N"), 1.0f);
  Frame();
  ASSERT_NE(script->StatementPos, nullptr) << "the message is shown again";
  EXPECT_EQ(Var("N"), 1.0f) << "the line before the message did not run again";
  PassMessages();
  RunToEnd();
  EXPECT_EQ(Var("N"), 11.0f);
}

TEST_F(SaveFixture, LabelsAreRescannedFromTheStartAfterALoad) {
  LoadFiles({"A = 1\r\nB = 2\r\n", "GOTO HERE\r\nX = 1\r\nLABEL HERE\r\nY = 1\r\n"});
  StandOn(1, 1);
  ASSERT_TRUE(script->SaveGameState(4));
  // The first file grows (a fresh start registers its labels); the load is
  // asked for from the end of the text.
  script->Symbols().Clear();
  script->InitKeywords(kSymbolCreate);
  LoadFiles({"A = 1\r\nPAD = 1\r\nPAD = 2\r\nB = 2\r\n", "GOTO HERE\r\nX = 1\r\nLABEL HERE\r\nY = 1\r\n"});
  RunToEnd();
  script->SetVariable("Y", 0);
  script->SetVariable("X", 0);
  ASSERT_TRUE(script->LoadGameState(4));
  EXPECT_EQ(Here(), "GOTO HERE");
  RunToEnd();
  EXPECT_EQ(Var("X"), 0.0f) << "GOTO lands on the label's line in the current text";
  EXPECT_EQ(Var("Y"), 1.0f);
}

TEST_F(SaveFixture, MissingSlotIsFalseAndChangesNothing) {
  LoadFiles(ThreeFiles());
  StandOn(1, 2);
  script->SetVariable("N", 3.0);
  const std::string here = Here();
  EXPECT_FALSE(script->LoadGameState(42));
  EXPECT_EQ(Here(), here);
  EXPECT_EQ(Var("N"), 3.0f);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(host.FadeOuts(), 0) << "no fade";
  EXPECT_EQ(host.FadeIns(), 0);
  EXPECT_EQ(backlog->clears, 0) << "the backlog is kept";
}

TEST_F(SaveFixture, ALoadFadesOutAndInAndEmptiesTheBacklogOnce) {
  LoadFiles(ThreeFiles());
  StandOn(1, 2);
  ASSERT_TRUE(script->SaveGameState(7));
  ASSERT_TRUE(script->LoadGameState(7));
  EXPECT_EQ(host.FadeOuts(), 1);
  EXPECT_EQ(host.FadeIns(), 1);
  EXPECT_EQ(backlog->clears, 1);
  // A refused slot does neither.
  GameStateBlock& b = data->State();
  b.ResumeFileLine = 0;
  ASSERT_TRUE(data->SaveSlot(8));
  EXPECT_FALSE(script->LoadGameState(8));
  EXPECT_EQ(host.FadeOuts(), 1);
  EXPECT_EQ(backlog->clears, 1);
}

TEST_F(SaveFixture, ASaveWritesTheReadMarksBesideIt) {
  LoadFiles(ThreeFiles());
  host.SetSaveFolder(dir.path() + "/");
  script->LoadReadMarks();  // as the loader does
  script->ReadMarks[0] = 0x5a;
  ASSERT_TRUE(script->SaveGameState(2));
  const std::string marks = dir.file("zorbe.read");
  ASSERT_TRUE(std::filesystem::exists(marks));
  EXPECT_EQ(std::filesystem::file_size(marks), static_cast<uintmax_t>(script->ReadMarksSize));
}

// Marks that were never read from the save folder (a text set without the
// loader) are not written over the player's: the save still goes on.
TEST_F(SaveFixture, MarksNeverReadAreNeverWritten) {
  LoadFiles(ThreeFiles());
  host.SetSaveFolder(dir.path() + "/");
  ASSERT_TRUE(dir.Write("zorbe.read", "the player's marks"));
  ASSERT_TRUE(script->SaveGameState(2));
  std::vector<uint8_t> marks;
  ASSERT_TRUE(zorbe_test::ReadWholeFile(dir.file("zorbe.read"), marks));
  EXPECT_EQ(std::string(marks.begin(), marks.end()), "the player's marks");
}

// GLOBAL(i) outlives the slots: stored as its low byte at every save and
// load, read back as a signed byte.
TEST_F(SaveFixture, GlobalFlagsOutliveTheSlotsAsSignedBytes) {
  class FlagHost final : public TestHost {
   public:
    explicit FlagHost(const std::string& folder) : flags(folder) {}
    CGlobalFlag* GlobalFlags() override { return &flags; }
    CGlobalFlag flags;
  };
  FlagHost flagHost(dir.path() + "/");
  script = std::make_unique<CAdvScript>(block.get(), &flagHost);
  script->GameData = data.get();
  LoadFiles({"GLOBAL(3) = 200\r\nGLOBAL(4) = 300\r\nGLOBAL(5) = -1\r\nA = 1\r\n"});
  ASSERT_TRUE(script->SaveGameState(6));  // at the start: the slot's GLOBAL(3) is 0
  RunToEnd();
  script->StoreGlobalFlags();
  EXPECT_EQ(flagHost.flags.Data.GlobalFlags[3], 200);
  EXPECT_EQ(flagHost.flags.Data.GlobalFlags[4], 44);
  EXPECT_EQ(flagHost.flags.Data.GlobalFlags[5], 255);
  ASSERT_TRUE(script->LoadGameState(6));
  EXPECT_EQ(Var("GLOBAL(3)"), -56.0f) << "the running game's flags, not the slot's";
  EXPECT_EQ(Var("GLOBAL(4)"), 44.0f);
  EXPECT_EQ(Var("GLOBAL(5)"), -1.0f);
  EXPECT_TRUE(std::filesystem::exists(dir.file("zorbe.global")));
  script.reset();  // before its host goes
}

TEST_F(SaveFixture, ALoadPutsTheSavedCameraBack) {
  class CameraHost final : public TestHost {
   public:
    void RestoreCamera(const CameraRecord& c) override {
      ++restores;
      last = c;
    }
    int restores = 0;
    CameraRecord last{};
  };
  CameraHost cameraHost;
  script = std::make_unique<CAdvScript>(block.get(), &cameraHost);
  script->GameData = data.get();
  LoadFiles(ThreeFiles());
  block->CameraState = CameraRecord{12, -7, 640, 360, 1.5f, 0.5f};
  ASSERT_TRUE(script->SaveGameState(9));
  block->CameraState = CameraRecord{};
  ASSERT_TRUE(script->LoadGameState(9));
  EXPECT_EQ(cameraHost.restores, 1);
  EXPECT_EQ(cameraHost.last.X, 12);
  EXPECT_EQ(cameraHost.last.Y, -7);
  EXPECT_EQ(cameraHost.last.CenterX, 640);
  EXPECT_EQ(cameraHost.last.ScaleX, 1.5f);
  EXPECT_EQ(cameraHost.last.ScaleY, 0.5f);
  script.reset();  // before its host goes
}

// The title return loads the start-up snapshot: the variables and the
// position of the game's start.
TEST_F(SaveFixture, TheTitleReturnLoadsTheStartUpSnapshot) {
  LoadFiles({"LABEL TITLE\r\nN = N + 1\r\nX = 5\r\n"});
  ASSERT_TRUE(script->SaveGameState(CAdvScript::kStartupSlot));
  RunToEnd();
  script->SetVariable("Y", 9.0);
  ASSERT_EQ(Var("N"), 1.0f);
  script->ResetToTitle("TITLE");
  EXPECT_EQ(Var("N"), 0.0f);
  EXPECT_EQ(Var("Y"), 0.0f) << "the start's variables";
  EXPECT_EQ(Here(), "LABEL TITLE");
  RunToEnd();
  EXPECT_EQ(Var("N"), 1.0f);
}

TEST_F(SaveFixture, SceneReplayStartsAfterItsSceneAndAnUnknownSceneFadesBackIn) {
  LoadFiles({"A = 1\r\nSCENE S1\r\nB = B + 1\r\nC = 1\r\n"});
  script->AddScene("S1", 4);  // the line after SCENE, as the pre-scan records it
  StandOn(0, 1);
  script->StartSceneReplay("NOSUCH", 1);
  EXPECT_EQ(host.FadeOuts(), 1);
  EXPECT_EQ(host.FadeIns(), 1) << "the screen comes back";
  EXPECT_EQ(Here(), "A = 1") << "the script stays where it was";
  EXPECT_FALSE(script->ScriptMode);

  script->StartSceneReplay("S1", 2);
  EXPECT_EQ(host.FadeIns(), 2);
  EXPECT_EQ(Here(), "B = B + 1");
  EXPECT_TRUE(script->ScriptMode);
  EXPECT_TRUE(script->MenusEnabled);
  script->EndSceneReplay();
  EXPECT_FALSE(script->ScriptMode);
  EXPECT_FALSE(script->MenusEnabled);
  EXPECT_EQ(Here(), "A = 1");
  EXPECT_EQ(host.FadeIns(), 3);
}

TEST_F(SaveFixture, AutoSaveOnlyWithItsSettingTheMenusOnAndNoReplay) {
  LoadFiles(ThreeFiles());
  CGlobalConfig config(dir.path() + "/");
  config.AutoSaveNo = 3;
  TheConfig = &config;
  const std::string slot = dir.file(CGameData::SlotFileName(3));
  const struct {
    bool setting, menus, replay, saves;
  } cases[] = {
      {false, true, false, false}, {true, false, false, false}, {true, true, true, false}, {true, true, false, true}};
  for (const auto& c : cases) {
    std::filesystem::remove(slot);
    config.AutoSave = c.setting;
    script->MenusEnabled = c.menus;
    script->ScriptMode = c.replay;
    const int notices = host.autosaveNotices;
    EXPECT_EQ(script->AutoSave(), c.saves);
    EXPECT_EQ(std::filesystem::exists(slot), c.saves);
    EXPECT_EQ(host.autosaveNotices, notices + (c.saves ? 1 : 0)) << "\"Autosaved...\" only for a save made";
  }
  // A save that cannot be written (a folder in the slot file's place) says
  // nothing either.
  std::filesystem::remove(slot);
  std::filesystem::create_directories(slot + "/held");
  config.AutoSave = true;
  script->MenusEnabled = true;
  script->ScriptMode = false;
  const int notices = host.autosaveNotices;
  EXPECT_FALSE(script->AutoSave());
  EXPECT_EQ(host.autosaveNotices, notices);
  std::filesystem::remove_all(slot);
  TheConfig = nullptr;
}

// ADVMENUOFF switches the autosave off with the menus, ADVMENUON back on;
// DVSGOTO autosaves before it takes its label.
TEST_F(SaveFixture, MenuSwitchAndMeterLabelsReachTheAutoSave) {
  CGlobalConfig config(dir.path() + "/");
  config.AutoSave = true;
  config.AutoSaveNo = 3;
  TheConfig = &config;
  const std::string slot = dir.file(CGameData::SlotFileName(3));
  LoadFiles({"ADVMENUOFF\r\nA = 1\r\n"});
  for (int i = 0; i < 10 && script->GetVariable("A") != 1; ++i) script->StepScript();
  EXPECT_FALSE(script->MenusEnabled);
  EXPECT_FALSE(script->AutoSave());
  LoadFiles({"ADVMENUON\r\nDVSGOTO 0, \"L\"\r\nB = 1\r\n"});
  for (int i = 0; i < 10 && script->GetVariable("B") != 1; ++i) script->StepScript();
  EXPECT_TRUE(script->MenusEnabled);
  EXPECT_TRUE(std::filesystem::exists(slot)) << "DVSGOTO autosaved";
  TheConfig = nullptr;
}

TEST_F(SaveFixture, DamagedSlotsAreRefusedWithAMessage) {
  LoadFiles(ThreeFiles());
  StandOn(1, 2);
  script->SetVariable("N", 3.0);
  script->FillSaveState();
  const auto good = std::make_unique<GameStateBlock>(*block);
  auto slot = std::make_unique<GameStateBlock>();
  struct Case {
    const char* name;
    void (*damage)(GameStateBlock&);
  };
  const Case cases[] = {
      {"link out of range", [](GameStateBlock& b) { std::memcpy(b.Symbols[10] + 136, "\xff\xff\xff\x7f", 4); }},
      {"negative link", [](GameStateBlock& b) { std::memcpy(b.Symbols[10] + 136, "\xff\xff\xff\xff", 4); }},
      {"looping links",
       [](GameStateBlock& b) {
         const int32_t a = 20, c = 21;
         std::memcpy(b.Symbols[20] + 136, &c, 4);
         std::memcpy(b.Symbols[21] + 136, &a, 4);
       }},
      {"a loop reached through a tail",
       [](GameStateBlock& b) {
         const int32_t links[][2] = {{50, 51}, {51, 52}, {52, 51}};
         for (const auto& l : links) std::memcpy(b.Symbols[l[0]] + 136, &l[1], 4);
       }},
      {"name not terminated", [](GameStateBlock& b) { std::memset(b.Symbols[30], 'A', 128); }},
      {"resume file not terminated", [](GameStateBlock& b) { std::memset(b.ResumeFile, 'f', sizeof b.ResumeFile); }},
      {"unknown resume file", [](GameStateBlock& b) { std::strcpy(b.ResumeFile, "data\\gone.txt"); }},
      {"line zero", [](GameStateBlock& b) { b.ResumeFileLine = 0; }},
      {"negative depth", [](GameStateBlock& b) { b.GosubDepth = -1; }},
      {"layer name not terminated",
       [](GameStateBlock& b) {
         b.LayerRecords[3].Used = 1;
         std::memset(b.LayerRecords[3].FileName, 'x', sizeof b.LayerRecords[3].FileName);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *slot = *good;
    c.damage(*slot);
    const size_t boxes = Boxes().size();
    EXPECT_FALSE(script->LoadGameStateBlock(*slot));
    EXPECT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Var("N"), 3.0f) << "nothing changed";
  }
  // Chains that meet (two records linked to a third) end all the same.
  *slot = *good;
  const int32_t links[][2] = {{60, 62}, {61, 62}, {63, 60}};
  for (const auto& l : links) std::memcpy(slot->Symbols[l[0]] + 136, &l[1], 4);
  EXPECT_TRUE(script->LoadGameStateBlock(*slot));
}

// A damaged slot file (the quick save's too), or a slot that is a link to a
// file that is not there, is refused, and said: the player is never left
// with a load that did nothing without a word.
TEST_F(SaveFixture, DamagedSlotFileIsRefused) {
  LoadFiles(ThreeFiles());
  StandOn(1, 2);
  script->SetVariable("N", 3.0);
  struct Case {
    int slot;
    bool linkToNothing;
  };
  for (const Case c : {Case{11, false}, Case{100, false}, Case{12, true}, Case{100, true}}) {
    const int slot = c.slot;
    SCOPED_TRACE(slot);
    const std::string name = CGameData::SlotFileName(slot);
    std::filesystem::remove(dir.file(name));
    if (c.linkToNothing) {
      ASSERT_EQ(::symlink(dir.file("elsewhere/" + name).c_str(), dir.file(name).c_str()), 0);
    } else {
      ASSERT_TRUE(dir.Write(name, std::string(5000, '\x5a')));
    }
    const size_t boxes = Boxes().size();
    EXPECT_FALSE(script->LoadGameState(slot));
    EXPECT_EQ(Var("N"), 3.0f);
    ASSERT_EQ(Boxes().size(), boxes + 1) << "said once";
    EXPECT_NE(Boxes().back().find(CGameData::SlotFileName(slot)), std::string::npos) << Boxes().back();
  }
}

TEST_F(SaveFixture, OverflowIndexIsKeptAndClamped) {
  LoadFiles(ThreeFiles());
  for (int32_t saved : {8000, 9000, -5}) {
    block->SymbolOverflowNext = saved;
    script->FillSaveState();
    auto slot = std::make_unique<GameStateBlock>(*block);
    block->SymbolOverflowNext = 1;
    ASSERT_TRUE(script->LoadGameStateBlock(*slot));
    EXPECT_EQ(block->SymbolOverflowNext, std::clamp(saved, 0, kScriptSymbolCount - 1));
  }
}

TEST_F(SaveFixture, RandomlyDamagedSlotsNeverCrash) {
  LoadFiles(ThreeFiles());
  StandOn(0, 2);
  script->FillSaveState();
  const auto good = std::make_unique<GameStateBlock>(*block);
  auto slot = std::make_unique<GameStateBlock>();
  std::mt19937 rng(1234);
  auto* bytes = reinterpret_cast<uint8_t*>(slot.get());
  // Damage aimed at the symbol table and the position, and anywhere.
  const size_t symbols = offsetof(GameStateBlock, Symbols);
  const size_t span = offsetof(GameStateBlock, ResumeFileLine) + 4 - symbols;
  for (int round = 0; round < 40; ++round) {
    *slot = *good;
    for (int k = 0; k < 32; ++k) {
      bytes[symbols + rng() % span] = static_cast<uint8_t>(rng());
      bytes[rng() % sizeof(GameStateBlock)] = static_cast<uint8_t>(rng());
    }
    if (script->LoadGameStateBlock(*slot)) RunToEnd(5);
  }
}

// QLOADSYSTEM in the running script reads the quick-save slot and goes on
// at its statement.
TEST_F(SaveFixture, QuickLoadStatementResumesTheQuickSave) {
  LoadFiles({"N = N + 1\r\nM = M + 1\r\nQLOADSYSTEM\r\nZ = 1\r\n"});
  StandOn(0, 4);
  script->SetVariable("K", 7.0);
  ASSERT_TRUE(script->SaveGameState(100));
  script->SetVariable("K", 0.0);
  StandOn(0, 1);
  RunToEnd();
  EXPECT_EQ(Var("K"), 7.0f);
  EXPECT_EQ(Var("M"), 0.0f) << "the quick save's variables";
  EXPECT_EQ(Var("Z"), 1.0f);
}

}  // namespace
}  // namespace script_test
