// The scene and medal list commands and the scene marks: SCENEOPEN and
// MEDALOPEN replace an open list, the closing commands forget it, a list
// that goes by itself leaves no pointer behind; SCENE records the scene and
// writes the global flags at once; SCENEEND inside and outside a replay;
// GETSCENEREPLAY; PLAYEND; AUTOLOADSYSTEM with and without an auto save;
// SCENEREPLAYSYSTEM's return line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/global_flag.h"
#include "engine/task.h"
#include "tests/script/script_fixture.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/temp_dir.h"

namespace script_test {
namespace {

// A held list that records how it was closed.
class FakeList final : public AdvHeldScreen {
 public:
  FakeList(std::vector<std::string>& log, std::string name) : AdvHeldScreen(1.0f), log_(log), name_(std::move(name)) {}
  ~FakeList() override { log_.push_back(name_ + " deleted"); }
  void Close() override {
    log_.push_back(name_ + " closed");
    DeleteTask(this);
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Credits that say when they go.
class FakeStaffRoll final : public AdvStaffRoll {
 public:
  explicit FakeStaffRoll(std::vector<std::string>& log) : AdvStaffRoll(1.0f), log_(log) {}
  ~FakeStaffRoll() override { log_.push_back("staff roll deleted"); }
  void AddName(const std::string& name, const std::string&) override { log_.push_back("name " + name); }
  void AddCategory(const std::string&) override {}
  void AddSpacer(int) override {}

 private:
  std::vector<std::string>& log_;
};

class RecordingLists final : public NullPresentationFactory {
 public:
  AdvHeldScreen* CreateSceneScreen(int returnLine) override {
    returnLines.push_back(returnLine);
    return new FakeList(log, "scenes" + std::to_string(++made));
  }
  AdvHeldScreen* CreateMedalScreen() override { return new FakeList(log, "medals" + std::to_string(++made)); }
  AdvStaffRoll* CreateStaffRoll() override { return new FakeStaffRoll(log); }
  Task* CreateSceneReplayScreen(int returnLine) override {
    replayLines.push_back(returnLine);
    return new Task(2.0f);
  }
  std::vector<std::string> log;
  std::vector<int> returnLines, replayLines;
  int made = 0;
};

class FlagsHost final : public TestHost {
 public:
  explicit FlagsHost(const std::string& folder) : flags(folder) { flags.Data.SaveEnabled = 1; }
  CGlobalFlag* GlobalFlags() override { return &flags; }
  CGlobalFlag flags;
};

class SceneCommands : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    InitTaskSystem();
    ASSERT_TRUE(dir.ok());
    flagsHost = std::make_unique<FlagsHost>(dir.path() + "/");
    data = std::make_unique<CGameData>(dir.path() + "/");
    script = std::make_unique<CAdvScript>(block.get(), flagsHost.get(), &lists);
    script->GameData = data.get();
  }
  void TearDown() override {
    script.reset();  // before its host and the task system go
    ShutdownTaskSystem();
    ScriptFixture::TearDown();
  }
  // One scenario file, recorded the way the loader records it (so that a
  // save can name it), with its SCENE marks registered as the pre-scan does.
  void LoadFile(const std::string& text) {
    script->ScenarioRecords.clear();
    CAdvScript::ScenarioFileRecord r;
    r.Path = "data\\scenes.txt";
    for (char c : text) r.EndLine += c == '\n';
    r.Size = text.size();
    script->ScenarioRecords.push_back(r);
    script->ScenarioFileCount = 1;
    Load(text);
    CAdvScript& s = *script;
    for (s.StartAt(s.TextStart); !(s.CurrentToken == TK_EOF && s.AtEndOfText()); s.GetToken())
      if (s.CurrentToken == TK_SCENE) {
        s.GetToken();
        s.AddScene(s.TokenText, s.LineOfPosition(s.ReadPos - 1) + 2);
      }
    s.StartAt(s.TextStart);
  }
  // The text from the current statement to the end of its line.
  std::string Here() {
    const char* start = script->CurrentPosition();
    while (start > script->TextStart && start[-1] != '\n') --start;
    const char* end = start;
    while (*end && *end != '\r' && *end != '\n') ++end;
    return std::string(start, end);
  }

  zorbe_test::TempDir dir{"zorbe_scenes"};
  std::unique_ptr<FlagsHost> flagsHost;
  std::unique_ptr<CGameData> data;
  RecordingLists lists;
};

TEST_F(SceneCommands, OpeningAgainReplacesTheListAndClosingForgetsIt) {
  LoadFile(
      "LABEL MENU\r\nSCENEOPEN MENU\r\nSCENEOPEN MENU\r\nMEDALOPEN\r\nMEDALOPEN\r\nA = 1\r\n"
      "SCENECLOSE\r\nMEDALCLOSE\r\nSCENECLOSE\r\nB = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("B"), 1.0f);
  EXPECT_EQ(lists.returnLines, (std::vector<int>{3, 3})) << "the line after the label";
  EXPECT_EQ(lists.log,
            (std::vector<std::string>{"scenes1 closed", "scenes1 deleted", "medals3 closed", "medals3 deleted",
                                      "scenes2 closed", "scenes2 deleted", "medals4 closed", "medals4 deleted"}));
  EXPECT_EQ(script->SceneScreen, nullptr);
  EXPECT_EQ(script->MedalScreen, nullptr);
}

TEST_F(SceneCommands, AnUnknownLabelOrNoNameOpensNothingAndIsReported) {
  for (const char* text : {"SCENEOPEN NOWHERE\r\nA = 1\r\n", "SCENEOPEN \"MENU\"\r\nA = 1\r\n"}) {
    dialogs.clear();
    script = std::make_unique<CAdvScript>(block.get(), flagsHost.get(), &lists);  // the report stops a script
    LoadFile(text);
    RunToEnd();
    EXPECT_EQ(dialogs.boxes().size(), 1u) << text;
    EXPECT_EQ(script->SceneScreen, nullptr) << text;
  }
  EXPECT_TRUE(lists.returnLines.empty());
}

// The lists may go without the script: deleted by a sweep, by a screen
// clear (a load, the title), or after the interpreter itself.
TEST_F(SceneCommands, AListThatGoesByItselfLeavesNoPointerBehind) {
  LoadFile("LABEL MENU\r\nSCENEOPEN MENU\r\nMEDALOPEN\r\n");
  RunToEnd();
  ASSERT_NE(script->SceneScreen, nullptr);
  DeleteTask(script->SceneScreen);
  EXPECT_EQ(script->SceneScreen, nullptr);
  ASSERT_NE(script->MedalScreen, nullptr);
  script->ClearScreen();
  EXPECT_EQ(script->MedalScreen, nullptr);
  EXPECT_EQ(lists.log.back(), "medals2 deleted") << "cleared at once, without the close";
  LoadFile("LABEL AGAIN\r\nSCENEOPEN AGAIN\r\n");  // a label of its own: the symbols stay
  RunToEnd();
  ASSERT_NE(script->SceneScreen, nullptr);
  script.reset();  // the list outlives the interpreter
  ShutdownTaskSystem();
  EXPECT_EQ(lists.log.back(), "scenes3 deleted");
}

TEST_F(SceneCommands, SceneRecordsTheSceneWritesTheFlagsAndNamesTheSave) {
  // "場面" and 30 more bytes: the title keeps 32 bytes without half a character.
  const std::string name = std::string("\x8f\xea\x96\xca") + std::string(29, 'x');
  LoadFile("SCENE \"" + name + "\"\r\nA = 1\r\n");
  const std::string file = dir.file("zorbe.global");
  std::filesystem::remove(file);
  RunToEnd();
  EXPECT_EQ(Var("A"), 1.0f);
  EXPECT_TRUE(std::filesystem::exists(file)) << "written at once";
  CGlobalFlag reread(dir.path() + "/");
  EXPECT_EQ(std::string(reread.Data.SeenScenes[0]), name);
  EXPECT_EQ(std::string(block->SceneTitle), name.substr(0, 32));
  // SCENEEND outside a replay empties the title and goes on.
  LoadFile("SCENEEND\r\nB = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("B"), 1.0f);
  EXPECT_EQ(block->SceneTitle[0], '\0');
  // Without a name: reported, the token's text still taken.
  LoadFile("SCENE LOOSE\r\n");
  RunToEnd();
  EXPECT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(std::string(flagsHost->flags.Data.SeenScenes[1]), "LOOSE");
}

TEST_F(SceneCommands, SceneEndInAReplayReturnsToTheLineItWasStartedWith) {
  LoadFile(
      "LABEL MENU\r\nGETSCENEREPLAY R0\r\nM = M + 1\r\nEND\r\n"
      "SCENE \"ONE\"\r\nGETSCENEREPLAY R1\r\nX = 1\r\nSCENEEND\r\nY = 1\r\n");
  script->StartSceneReplay("ONE", 3);  // as the list of SCENEOPEN MENU starts it
  ASSERT_TRUE(script->ScriptMode);
  EXPECT_EQ(Here(), "GETSCENEREPLAY R1");
  Frame();
  EXPECT_EQ(Var("R1"), 1.0f);
  EXPECT_EQ(Var("X"), 1.0f);
  EXPECT_FALSE(script->ScriptMode) << "SCENEEND ended the replay";
  EXPECT_EQ(Var("Y"), 0.0f) << "the frame ended at SCENEEND";
  EXPECT_EQ(Here(), "GETSCENEREPLAY R0");
  Frame();
  EXPECT_EQ(Var("R0"), 0.0f);
  EXPECT_EQ(Var("M"), 1.0f);
}

// A replay starts on a cleared screen and its end clears the screen again:
// credits still rolling go, and the per-game state (life-simulation values,
// money, scene title, message text, layer tint, choice records) starts over,
// so neither the game before nor the replay leaves anything behind.
TEST_F(SceneCommands, TheScreenClearEndsTheCreditsAndResetsThePerGameState) {
  LoadFile(
      "ADDSTAFFROLLNAME \"ANNA\"\r\nEND\r\n"
      "SCENE \"S\"\r\nADDSTAFFROLLNAME \"BEN\"\r\nEND\r\nSCENEEND\r\n");
  Frame();
  ASSERT_NE(script->StaffRoll, nullptr);
  auto dirty = [&] {
    block->Money = 12;
    block->MoneyPanelOpen = 1;
    block->LifeBarRecords[2].Used = 1;
    block->OwnedItems[5] = 3;
    std::strcpy(block->SceneTitle, "OLD");
    std::strcpy(block->MessageText, "LINE");
    block->LayerTint[1] = 0.25f;
    script->SetChoiceRecord(4, 1, 1, "a.png", "b.png", 10, 20);
  };
  auto expectClean = [&](const char* when) {
    EXPECT_EQ(block->Money, 3000) << when;
    EXPECT_EQ(block->MoneyPanelOpen, 0) << when;
    EXPECT_EQ(block->LifeBarRecords[2].Used, 0) << when;
    EXPECT_EQ(block->OwnedItems[5], 0) << when;
    EXPECT_STREQ(block->SceneTitle, "") << when;
    EXPECT_STREQ(block->MessageText, "") << when;
    const float tint = block->LayerTint[1];  // a packed field
    EXPECT_EQ(tint, 1.0f) << when;
    EXPECT_EQ(script->CountChoiceRecords(), 0) << when;
  };
  dirty();
  script->StartSceneReplay("S", 1);
  EXPECT_EQ(script->StaffRoll, nullptr) << "the credits went with the screen";
  EXPECT_EQ(lists.log, (std::vector<std::string>{"name ANNA", "staff roll deleted"}));
  expectClean("replay start");
  Frame();  // the replay's credits
  ASSERT_NE(script->StaffRoll, nullptr);
  dirty();
  Frame();  // SCENEEND
  ASSERT_FALSE(script->ScriptMode);
  EXPECT_EQ(script->StaffRoll, nullptr);
  EXPECT_EQ(lists.log.back(), "staff roll deleted");
  expectClean("replay end");
}

TEST_F(SceneCommands, PlayEndStopsTheStatementsForGoodWhileTheTasksGoOn) {
  struct Counter : Task {
    Counter() : Task(1.0f) {}
    void Update() override { ++updates; }
    int updates = 0;
  };
  auto* counter = new Counter();
  LoadFile("A = A + 1\r\nPLAYEND\r\nB = 1\r\n");
  for (int i = 0; i < 5; ++i) {
    script->StepScript();
    UpdateAllTasks();
  }
  EXPECT_EQ(Var("A"), 1.0f);
  EXPECT_EQ(Var("B"), 0.0f);
  EXPECT_FALSE(script->Active);
  EXPECT_EQ(counter->updates, 5);
}

TEST_F(SceneCommands, AutoLoadResumesTheAutoSaveOrGoesOnWithoutOne) {
  CGlobalConfig config(dir.path() + "/");
  config.AutoSaveNo = 4;
  TheConfig = &config;
  LoadFile("N = N + 1\r\nAUTOLOADSYSTEM\r\nZ = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("Z"), 1.0f) << "no auto save: the next statement";
  EXPECT_EQ(Var("N"), 1.0f);
  script->SetVariable("K", 7.0);
  script->StartAt(script->PositionOfLine(4));  // on Z = 1
  ASSERT_TRUE(script->SaveGameState(4));
  script->SetVariable("K", 0.0);
  script->SetVariable("Z", 0.0);
  script->StartAt(script->TextStart);
  RunToEnd();
  EXPECT_EQ(Var("K"), 7.0f) << "the auto save's variables";
  EXPECT_EQ(Var("N"), 1.0f);
  EXPECT_EQ(Var("Z"), 1.0f);
  TheConfig = nullptr;
}

TEST_F(SceneCommands, TheModalListReturnsThreeLinesAboveTheFirstSceneReplaySystem) {
  LoadFile(
      "A = 1\r\nB = 2\r\nC = 3\r\nD = 4\r\nSCENEREPLAYSYSTEM\r\nE = 5\r\nSCENEREPLAYSYSTEM\r\n"
      "SCENE \"S\"\r\nF = 6\r\nSCENEEND\r\n");
  Frame();
  ASSERT_EQ(lists.replayLines.size(), 1u);
  EXPECT_EQ(Var("E"), 0.0f) << "the list's frame ends there";
  Frame();
  EXPECT_EQ(Var("E"), 5.0f);
  EXPECT_EQ(lists.replayLines, (std::vector<int>{3, 3})) << "the first one's line is kept";
  script->StartSceneReplay("S", lists.replayLines[0]);
  Frame();
  EXPECT_EQ(Var("F"), 6.0f);
  EXPECT_EQ(Here(), "B = 2");
}

}  // namespace
}  // namespace script_test
