// The general statements (RAND, QUIT, WWW, SCENETITLE, GETUSERCONFIG, the
// cursor and debug statements, GOSSAMORIK), the entry points for windows and
// buttons, the read marks, and what the interpreter builds and writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/interfaces.h"
#include "lib/base/player_text.h"
#include "lib/base/shell.h"
#include "script/script_messages.h"
#include "tests/script/script_fixture.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_url_opener.h"
#include "tests/support/temp_dir.h"

namespace script_test {
namespace {

TEST_F(ScriptFixture, RandDrawsWithinTheBounds) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "RAND X, 1, 6\r\nC(X) = C(X) + 1\r\n";
  Load(text);
  RunToEnd();
  EXPECT_TRUE(script->RunFlag);
  int total = 0;
  for (int v = 1; v <= 6; ++v) {
    const float c = Var(("C(" + std::to_string(v) + ")").c_str());
    EXPECT_GT(c, 0) << v;
    total += static_cast<int>(c);
  }
  EXPECT_EQ(total, 200);
}

TEST_F(ScriptFixture, RandEmptyRangeGivesZeroAndReversedBoundsAreSwapped) {
  std::string text = "RAND E, 5, 4\r\n";
  for (int i = 0; i < 100; ++i) text += "RAND X, 6, 1\r\nIF X < LO OR LO = 0 THEN LO = X\r\nIF X > HI THEN HI = X\r\n";
  Load(text);
  RunToEnd();
  EXPECT_EQ(Var("E"), 0);
  EXPECT_EQ(Var("LO"), 1);
  EXPECT_EQ(Var("HI"), 6);
}

TEST_F(ScriptFixture, RandWithoutCommasIsReported) {
  Load("RAND X 1, 6\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgMissingComma));
}

TEST_F(ScriptFixture, QuitRequestsTheEndAndWaits) {
  Load("QUIT\r\nA = 1\r\n");
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(host.QuitRequested());
  EXPECT_EQ(Var("A"), 0);
  EXPECT_EQ(script->CurrentToken, TK_QUIT);
}

TEST_F(ScriptFixture, WwwOpensTheLinkThroughTheLibrary) {
  zorbe_test::RecordingUrlOpener opener;
  Load("WWW \"https://example.org/zorbe\"\r\nA = 1\r\nWWW 5\r\n");
  RunToEnd();
  ASSERT_EQ(opener.urls().size(), 1u);
  EXPECT_EQ(opener.urls()[0], "https://example.org/zorbe");
  EXPECT_EQ(Var("A"), 1);
  EXPECT_FALSE(script->RunFlag);  // WWW 5: no link
  EXPECT_TRUE(AnyBoxContains(kMsgUrlMissing));
}

TEST(ShellOpenUrl, ReportsTheOpenersAnswer) {
  zorbe_test::RecordingUrlOpener opener;
  EXPECT_EQ(DaDor::Shell_OpenUrl("http://a.example/"), 0);
  opener.setResult(false);
  EXPECT_EQ(DaDor::Shell_OpenUrl("http://b.example/"), -1);
  EXPECT_EQ(opener.urls().size(), 2u);
}

TEST(ShellOpenUrl, TheRealOpenerRefusesAnythingButWebLinks) {
  // Without a recorder the real opener runs; these never reach a browser.
  EXPECT_EQ(DaDor::Shell_OpenUrl("file:///etc/passwd"), -1);
  EXPECT_EQ(DaDor::Shell_OpenUrl("/bin/sh"), -1);
}

TEST_F(ScriptFixture, SceneTitleKeepsThirtyTwoBytes) {
  // 17 double-byte characters: 34 bytes, cut before the 17th.
  std::string title;
  for (int i = 0; i < 17; ++i) title += "\x82\xa0";
  std::memset(block->SceneTitle, 'x', sizeof block->SceneTitle);
  Load("SCENETITLE \"" + title + "\"\r\n");
  RunToEnd();
  EXPECT_EQ(std::string(block->SceneTitle), title.substr(0, 32));
  EXPECT_EQ(block->SceneTitle[32], '\0');
  EXPECT_EQ(block->SceneTitle[1023], '\0');

  Load("SCENETITLE \"abc\"\r\n");
  RunToEnd();
  EXPECT_STREQ(block->SceneTitle, "abc");
}

TEST_F(ScriptFixture, SceneTitleWithoutTextIsReported) {
  Load("SCENETITLE 3\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgSceneTitleMissing));
}

TEST_F(ScriptFixture, GetUserConfigReadsUser01) {
  host.user01 = 7;
  Load("GETUSERCONFIG V(2)\r\nA = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("V(2)"), 7);
  EXPECT_EQ(script->ResultVariable, script->FindSymbol("V(2)", kSymbolMustExist));
  EXPECT_EQ(Var("A"), 1);
}

TEST_F(ScriptFixture, DebugStatementsShowInformationBoxes) {
  Load("A = 3\r\nB = 4.5\r\nDEBUGVARIABLE A,, B\r\nDEBUGKAMISAMA B\r\n");
  RunToEnd();
  ASSERT_EQ(dialogs.boxes().size(), 2u);
  EXPECT_EQ(dialogs.boxes()[0].kind, platform::DialogKind::Information);
  EXPECT_EQ(dialogs.boxes()[0].textSjis, "A=3\nB=4\n");
  EXPECT_EQ(dialogs.boxes()[1].textSjis, "B:4\n");
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(ScriptFixture, GossamorikWaitsAFrameThenPublishesTheScores) {
  block->Score = 4000000000u;
  host.hiScore = 1234;
  script->SkipMode = true;
  Load("GOSSAMORIK 1\r\nA = 1\r\n");
  EXPECT_TRUE(Frame());
  EXPECT_EQ(script->CurrentToken, TK_RESUME_SCORE);
  EXPECT_FALSE(script->SkipMode);
  EXPECT_TRUE(host.storySkip);
  EXPECT_EQ(Var("A"), 0);
  Frame();
  EXPECT_EQ(script->GetVariable("_SCORE"), static_cast<double>(4000000000.0f));
  EXPECT_EQ(Var("_HISCORE"), 1234);
  EXPECT_EQ(Var("_STGCLEAR"), 0);
  EXPECT_EQ(Var("A"), 1);
}

TEST_F(ScriptFixture, JumpToLabelUpperCasesTheName) {
  Load("A = 1\r\nEND\r\nLABEL Target\r\nB = 1\r\n");
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(script->JumpToLabel("target"));
  EXPECT_TRUE(script->RunFlag);
  RunToEnd();
  EXPECT_EQ(Var("B"), 1);
}

TEST_F(ScriptFixture, CallLabelReturnsToTheLineAfter) {
  Load("A = 1\r\nEND\r\nB = 1\r\nGOTO FIN\r\nLABEL SUB\r\nS = S + 1\r\nRETURN\r\nLABEL FIN\r\n");
  EXPECT_TRUE(Frame());  // stops at END, on line 2
  EXPECT_TRUE(script->CallLabel("sub"));
  RunToEnd();
  EXPECT_EQ(Var("S"), 1);
  EXPECT_EQ(Var("B"), 1);
  EXPECT_EQ(block->GosubDepth, 0);
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(ScriptFixture, JumpToAMissingLabelStopsTheScript) {
  Load("A = 1\r\n");
  script->JumpToLabel("nowhere");
  EXPECT_FALSE(script->RunFlag);
}

TEST_F(ScriptFixture, ResetGoesBackToTitle) {
  Load("LABEL TITLE\r\nN = N + 1\r\nIF N < 3 THEN RESET\r\n");
  for (int i = 0; i < 10 && Var("N") < 3; ++i) Frame();
  EXPECT_EQ(Var("N"), 3);
}

TEST_F(ScriptFixture, ReadMarksRecordPassedTextAndAlreadyRead) {
  Load("END\r\nA = 1\r\nB = 2\r\n");
  ASSERT_NE(script->ReadMarks, nullptr);
  // Unread text: the answer is assigned, not only ever set.
  script->AlreadyRead = true;
  EXPECT_TRUE(Frame());  // stops at END
  EXPECT_FALSE(script->AlreadyRead);
  RunToEnd();
  int bits = 0;
  for (int i = 0; i < script->ReadMarksSize; ++i) bits += __builtin_popcount(script->ReadMarks[i]);
  EXPECT_GE(bits, 3);
  // The second time over the same text it counts as read.
  script->StartAt(script->TextStart);
  script->LastMarkedPos = nullptr;
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(script->AlreadyRead);
}

// "Already read" looks 16 bytes ahead in the bitmap (128 characters of text)
// from the current position's byte, and a position within the bitmap's last
// 16 bytes is not marked at all.
TEST_F(ScriptFixture, ReadMarksLookSixteenBytesAhead) {
  Load("END\r\nA = 1\r\n");
  static uint8_t marks[64];  // outlives the script, whatever the test's end
  std::memset(marks, 0, sizeof(marks));
  script->ReadMarks = marks;
  script->ReadMarksSize = 64;
  EXPECT_TRUE(Frame());  // stops at END
  int at = -1;
  for (int i = 0; i < 64 && at < 0; ++i)
    if (marks[i]) at = i;
  ASSERT_GE(at, 0) << "the position of END is marked";

  struct Case {
    int markedByte;  // the one byte set before the run (-1: none)
    int size;        // the bitmap's size
    bool alreadyRead;
    bool marks;  // the current position gets its bit
  };
  const Case cases[] = {
      {at + 15, 64, true, true},       // the last byte looked at
      {at + 16, 64, false, true},      // one beyond
      {-1, at + 17, false, true},      // the last position that is marked
      {-1, at + 16, false, false},     // inside the last 16 bytes
      {at + 15, at + 17, true, true},  // looks ahead up to the bitmap's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "marked " << c.markedByte << ", size " << c.size);
    std::memset(marks, 0, sizeof(marks));
    if (c.markedByte >= 0) marks[c.markedByte] = 1;
    script->ReadMarksSize = c.size;
    script->AlreadyRead = !c.alreadyRead;
    script->StartAt(script->TextStart);
    script->LastMarkedPos = nullptr;
    EXPECT_TRUE(Frame());
    if (c.marks) {
      EXPECT_EQ(script->AlreadyRead, c.alreadyRead);
    }
    EXPECT_EQ(marks[at] != 0, c.marks);
  }
  script->ReadMarks = nullptr;
  script->ReadMarksSize = 0;
}

TEST_F(ScriptFixture, TinyOrMissingReadMarkBitmapsAreLeftAlone) {
  Load("A = 1\r\nB = 2\r\n");
  uint8_t tiny[4] = {0, 0, 0, 0};
  script->ReadMarks = tiny;
  script->ReadMarksSize = 4;
  RunToEnd();
  EXPECT_EQ(tiny[0] | tiny[1] | tiny[2] | tiny[3], 0);
  script->ReadMarks = nullptr;
  script->ReadMarksSize = 0;
  Load("C = 1\r\n");
  script->ReadMarks = nullptr;
  script->ReadMarksSize = 0;
  RunToEnd();
  EXPECT_EQ(Var("C"), 1);
}

// ---------------------------------------------------------------------------
// The presentation objects

class FakeMenu : public AdvSystemMenu {
 public:
  FakeMenu() : AdvSystemMenu(200) {}
  void RefreshSliders() override {}
};

class FakeBacklog : public AdvBacklog {
 public:
  FakeBacklog() : AdvBacklog(300) {}
  void AddMessage(int32_t, const std::string&, const std::string&, const std::string&) override {}
  void AddText(int32_t, const std::string&) override {}
  void Clear() override {}
  void Open() override {}
};

class FakeLayer : public AdvLayer {
 public:
  explicit FakeLayer(int* fadeFrames) : AdvLayer(3000), fade_(fadeFrames) {}
  void StartFadeOut(int frames) override { *fade_ = frames; }

 private:
  int* fade_;
};

class PlainTask : public Task {
 public:
  PlainTask(int key) : Task(500) { Key = key; }
};

class FakeFactory : public NullPresentationFactory {
 public:
  AdvBacklog* CreateBacklog() override { return Made("backlog", new FakeBacklog); }
  AdvMessageWindow* CreateMessageWindow() override { return Made("window", new NullMessageWindow); }
  AdvSystemMenu* CreateSystemMenu(const std::string& e) override { return Made(e, new FakeMenu); }
  Task* CreateEffectController() override { return Made("effects", new PlainTask(0)); }
  Task* CreateScreenCamera() override { return Made("camera", new PlainTask(40)); }
  Task* CreateMouseCursor(const std::string& file, int x, int y) override {
    return Made("cursor " + file + " " + std::to_string(x) + " " + std::to_string(y),
                new PlainTask(kMouseCursorTaskKey));
  }
  template <class T>
  T* Made(const std::string& what, T* t) {
    made.push_back(what);
    return t;
  }
  std::vector<std::string> made;
};

class PresentationTest : public ScriptFixture {
 protected:
  void SetUp() override {
    InitTaskSystem();
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
  }
  void TearDown() override {
    script.reset();
    ShutdownTaskSystem();
  }
  FakeFactory factory;
};

TEST_F(PresentationTest, ConstructorBuildsTheObjectsInOrder) {
  EXPECT_EQ(factory.made,
            (std::vector<std::string>{"backlog", "window", "advtopmenu", "advbottommenu", "effects", "camera"}));
  EXPECT_NE(script->MessageWindow, nullptr);
  EXPECT_NE(script->BacklogWindow, nullptr);
  EXPECT_NE(script->TopMenu, nullptr);
  EXPECT_NE(script->BottomMenu, nullptr);
  EXPECT_NE(script->EffectController, nullptr);
  EXPECT_EQ(CountTasks(), 6);
}

TEST_F(PresentationTest, ClearLayersFadesAllButLayerZero) {
  int fade0 = 0, fade5 = 0;
  script->Layers[0] = new FakeLayer(&fade0);
  script->Layers[5] = new FakeLayer(&fade5);
  block->LayerRecords[0].Used = 1;
  block->LayerRecords[5].Used = 1;
  script->ClearLayers();
  EXPECT_EQ(fade0, 0);
  EXPECT_EQ(fade5, 60);
  EXPECT_NE(script->Layers[0], nullptr);
  EXPECT_EQ(script->Layers[5], nullptr);
  EXPECT_EQ(block->LayerRecords[0].Used, 1);
  EXPECT_EQ(block->LayerRecords[5].Used, 0);
}

TEST_F(PresentationTest, ResetRunStateDeletesTheChoiceObjects) {
  script->ButtonControl = new PlainTask(1);
  script->Glass = new PlainTask(2);
  script->SelectTopX = 11;
  script->SelectTopY = 22;
  script->SkipMode = script->AutoMode = script->ScriptMode = true;
  const int before = CountTasks();
  script->ResetRunState();
  EXPECT_EQ(CountTasks(), before - 2);
  EXPECT_EQ(script->ButtonControl, nullptr);
  EXPECT_EQ(script->Glass, nullptr);
  const int32_t cursorX = block->ButtonCursorX, cursorY = block->ButtonCursorY;
  EXPECT_EQ(cursorX, 11);
  EXPECT_EQ(cursorY, 22);
  EXPECT_FALSE(script->SkipMode || script->AutoMode || script->ScriptMode);
}

TEST_F(PresentationTest, MouseCursorStatements) {
  Load("MOUSECURSOR_SET \"cur.png\", 3, 4\r\nMOUSECURSOR_SET \"cur2.png\", 5, 6\r\n");
  RunToEnd();
  EXPECT_EQ(factory.made.back(), "cursor cur2.png -5 -6");
  EXPECT_EQ(factory.made[factory.made.size() - 2], "cursor cur.png -3 -4");
  EXPECT_TRUE(FindTaskByKey(kMouseCursorTaskKey));
  EXPECT_EQ(CountTasks(), 7);  // the first cursor was deleted by the second
  // A load (and a scene replay) clears the screen: the game's pointer
  // stays, nothing in a save would make it again.
  script->ClearScreen();
  EXPECT_TRUE(FindTaskByKey(kMouseCursorTaskKey));
  Load("MOUSECURSOR_RESET\r\n");
  RunToEnd();
  EXPECT_FALSE(FindTaskByKey(kMouseCursorTaskKey));
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(PresentationTest, MouseCursorWithoutFileIsReported) {
  Load("MOUSECURSOR_SET 1, 3, 4\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgFileNameMissing));
}

// ---------------------------------------------------------------------------
// The read marks at the interpreter's end

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A save folder of the test's own, the boxes recorded.
class ReadMarksAtTheEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.ok());
    host.SetSaveFolder(dir.string() + "/");
  }
  zorbe_test::TempDir tmp{"zorbe_script"};
  const std::filesystem::path dir{tmp.path()};
  zorbe_test::RecordingDialogSink dialogs;
  TestHost host;
  std::unique_ptr<GameStateBlock> block = std::make_unique<GameStateBlock>();
};

// One file: the marks read at the start are written back under the same name
// at the end of every run, with what was read since; a run that never read
// them writes nothing (it would replace the player's marks with empty ones).
TEST_F(ReadMarksAtTheEnd, KeptUnderTheNameTheyAreReadFrom) {
  std::string before;
  {
    CAdvScript script(block.get(), &host);
    script.SetScenarioText("A = 1\r\n");
    before.assign(static_cast<size_t>(script.ReadMarksSize), '\0');
    before[0] = 0x10;
    ASSERT_TRUE(tmp.Write("zorbe.read", before));
    script.LoadReadMarks();
    EXPECT_EQ(script.ReadMarks[0], 0x10);
    script.ReadMarks[1] = 0x01;  // passed in this run, never saved
  }
  std::string after = ReadAll(dir / "zorbe.read");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0], 0x10);
  EXPECT_EQ(after[1], 0x01);
  EXPECT_EQ(tmp.List(), std::vector<std::string>{"zorbe.read"}) << "one file, no copy under another name";

  { CAdvScript script(block.get(), &host); }  // no scenario was loaded
  {
    CAdvScript script(block.get(), &host);
    script.SetScenarioText("A = 1\r\n");  // a text whose marks were never read
  }
  EXPECT_EQ(ReadAll(dir / "zorbe.read"), after);
  EXPECT_TRUE(dialogs.boxes().empty());

  host.SetSaveFolder((dir / "missing" / "deeper").string() + "/");
  {
    CAdvScript script(block.get(), &host);
    script.SetScenarioText("A = 1\r\n");
    script.LoadReadMarks();
  }
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(dialogs.boxes()[0].textSjis, DaDor::PlayerText_Get(DaDor::PlayerText::FileWriteError) + "\n" +
                                             (dir / "missing" / "deeper").string() +
                                             "/zorbe.read: No such file or directory");
}

// Marks an earlier version kept under its end-of-run name (and never read
// back) are merged in once; the old file goes once they are kept under the
// one name. A file of another size is not merged.
TEST_F(ReadMarksAtTheEnd, MarksUnderTheEarlierNameAreMergedOnce) {
  struct Case {
    const char* name;
    bool current;       // a "zorbe.read" of the right size is there
    size_t oldExtra;    // bytes the earlier file has beyond the right size
    uint8_t expected0;  // byte 0 afterwards
    bool oldRemains;
  };
  const Case cases[] = {
      {"both files", true, 0, 0x03, false},
      {"only the earlier file", false, 0, 0x02, false},
      {"the earlier file of another size", true, 1, 0x01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
    {
      CAdvScript script(block.get(), &host);
      script.SetScenarioText("A = 1\r\n");
      const size_t size = static_cast<size_t>(script.ReadMarksSize);
      if (c.current) {
        ASSERT_TRUE(tmp.Write("zorbe.read", std::string(1, '\x01') + std::string(size - 1, '\0')));
      }
      ASSERT_TRUE(tmp.Write("kestrover.mfl", std::string(1, '\x02') + std::string(size - 1 + c.oldExtra, '\0')));
      script.LoadReadMarks();
    }
    const std::string after = ReadAll(dir / "zorbe.read");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(static_cast<uint8_t>(after[0]), c.expected0);
    EXPECT_EQ(std::filesystem::exists(dir / "kestrover.mfl"), c.oldRemains);
  }
  EXPECT_TRUE(dialogs.boxes().empty());
}

// The interpreter's boxes go through the engine's library seam, so an
// installed library (a test's, or one that shows them elsewhere) gets them.
TEST(ReadMarksFailure, FailureBoxGoesThroughTheEngineLibrary) {
  zorbe_test::RecordingDialogSink dialogs;
  zorbe_test::FakeEngineLibrary lib;
  SetEngineLibrary(&lib);
  TestHost host;
  host.SetSaveFolder("/nonexistent-zorbe-folder/deeper/");
  auto block = std::make_unique<GameStateBlock>();
  {
    CAdvScript script(block.get(), &host);
    script.SetScenarioText("A = 1\r\n");
    script.LoadReadMarks();
  }
  SetEngineLibrary(nullptr);
  ASSERT_EQ(lib.boxes.size(), 1u);
  EXPECT_EQ(lib.boxes[0].rfind("error:  File Write Error.\n", 0), 0u) << lib.boxes[0];
  EXPECT_NE(lib.boxes[0].find("\n/nonexistent-zorbe-folder/"), std::string::npos) << lib.boxes[0];
  EXPECT_TRUE(dialogs.boxes().empty()) << "not shown behind the seam's back";
}

}  // namespace
}  // namespace script_test
