// The scenario loader: the system settings file, the joined scenario files
// with their records, the DLC scripts, the read marks and the pre-scan.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/cfile.h"
#include "engine/startup.h"
#include "media_objects/sprite.h"
#include "script/adv_script.h"
#include "script/loader_messages.h"
#include "script/script_messages.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/temp_dir.h"

namespace {

// The data folder in memory; every open is counted.
class MemoryFiles : public CFileLibrary {
 public:
  MemoryFiles() { SetCFileLibrary(this); }
  ~MemoryFiles() override { SetCFileLibrary(nullptr); }
  int64_t GetSizeByName(const char* path) override {
    auto it = files.find(path);
    return it == files.end() ? -1 : static_cast<int64_t>(it->second.size());
  }
  int OpenByName(const char* path) override {
    auto it = files.find(path);
    if (it == files.end()) return 0;
    ++opens[path];
    handles[next] = path;
    return next++;
  }
  long long Read(void* buffer, size_t size, int handle) override {
    const std::string& data = files[handles[handle]];
    const size_t n = std::min(size, data.size());
    std::memcpy(buffer, data.data(), n);
    return static_cast<long long>(n);
  }
  void Close(int handle) override { handles.erase(handle); }

  std::map<std::string, std::string> files;
  std::map<std::string, int> opens;
  std::map<int, std::string> handles;
  int next = 10;
};

// A settings file listing the scenario files, with the elements the loader
// requires.
std::string Settings(const std::vector<std::string>& scenarios, const std::string& extra = "") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<script>";
  for (const std::string& s : scenarios) xml += "<scenario>" + s + "</scenario>";
  xml +=
      "</script>\n<name x=\"1\" y=\"2\" mark=\"@@\"/>\n<messagewindow><font size=\"20\" "
      "color=\"#102030\"/></messagewindow>\n";
  return xml + extra;
}

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() : savedData_(DataPath), savedSave_(SaveBasePath) {}
  void SetUp() override {
    DataPath = "data\\";
    SaveBasePath = saves.path() + "/";
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host);
  }
  void TearDown() override {
    script.reset();
    DataPath = savedData_;
    SaveBasePath = savedSave_;
  }
  // Loads with the scenario files given as (name, text).
  bool LoadWith(const std::vector<std::pair<std::string, std::string>>& scenarios, const std::string& extra = "") {
    std::vector<std::string> names;
    for (const auto& [name, text] : scenarios) {
      names.push_back(name);
      files.files["data\\" + name] = text;
    }
    files.files["data\\system.xml"] = Settings(names, extra);
    return script->LoadAdvSystem("data\\system.xml");
  }
  bool AnyBox(const char* text) const {
    for (const auto& b : dialogs.boxes())
      if (b.textSjis.find(text) != std::string::npos) return true;
    return false;
  }
  bool HasLabel(const char* name) {
    SymbolError error = SymbolError::None;
    return script->Symbols().Find(name, kSymbolMustExist, &error) != nullptr;
  }

  zorbe_test::RecordingDialogSink dialogs;
  MemoryFiles files;
  ScriptHost host;
  std::unique_ptr<GameStateBlock> block;
  std::unique_ptr<CAdvScript> script;

 private:
  std::string savedData_, savedSave_;

 protected:
  zorbe_test::TempDir saves{"loader"};
};

TEST_F(LoaderTest, FilesAreJoinedWithoutSeparatorAndRecordsCountLineFeeds) {
  ASSERT_TRUE(LoadWith({{"a.txt", "A = 1\r\nB = 2"}, {"b.txt", "3\r\nLABEL L\r\n"}}));
  ASSERT_EQ(script->TextSize(), 24u);
  EXPECT_EQ(std::string(script->TextStart, 24), "A = 1\r\nB = 23\r\nLABEL L\r\n");
  ASSERT_EQ(script->ScenarioRecords.size(), 2u);
  EXPECT_EQ(script->ScenarioRecords[0].Path, "data\\a.txt");
  EXPECT_EQ(script->ScenarioRecords[0].FirstLine, 0);
  EXPECT_EQ(script->ScenarioRecords[0].EndLine, 1);
  EXPECT_EQ(script->ScenarioRecords[1].FirstLine, 1) << "the first file's line feeds";
  EXPECT_EQ(script->ScenarioRecords[1].EndLine, 3);
  EXPECT_EQ(script->ScenarioFileCount, 2);
  // The merged line runs as one statement: B = 23.
  script->StepScript();
  EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("B")), 23.0f);
  EXPECT_TRUE(HasLabel("L:"));
}

TEST_F(LoaderTest, EachScenarioFileIsReadOnce) {
  ASSERT_TRUE(LoadWith({{"a.txt", "A = 1\r\n"}, {"b.txt", "B = 2\r\n"}}));
  EXPECT_EQ(files.opens["data\\a.txt"], 1);
  EXPECT_EQ(files.opens["data\\b.txt"], 1);
}

TEST_F(LoaderTest, ReadMarkSizeFollowsTheTextSize) {
  const struct {
    size_t text;
    int32_t marks;
  } cases[] = {{0, 1250}, {9999, 1250}, {10000, 2500}, {25000, 3750}};
  for (const auto& c : cases) {
    SetUp();
    ASSERT_TRUE(LoadWith({{"s.txt", std::string(c.text, ' ')}})) << c.text;
    EXPECT_EQ(script->ReadMarksSize, c.marks) << c.text;
    TearDown();
  }
}

TEST_F(LoaderTest, ReadMarksLoadOnlyWhenTheSizeMatches) {
  ASSERT_TRUE(saves.Write("zorbe.read", std::string(1249, '\xff')));
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  EXPECT_EQ(script->ReadMarks[100], 0) << "one byte short: all unread";

  SetUp();
  ASSERT_TRUE(saves.Write("zorbe.read", std::string(1250, '\x5a')));
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  EXPECT_EQ(script->ReadMarks[100], 0x5a);
}

TEST_F(LoaderTest, OnlyThePresentDlcScriptIsAppended) {
  files.files["data\\dlc\\dlc003\\dlc003.txt"] = "D = 3\r\n";
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  ASSERT_EQ(script->ScenarioFiles.size(), 2u);
  EXPECT_EQ(script->ScenarioFiles[1], "dlc\\dlc003\\dlc003.txt");
  EXPECT_EQ(script->ScenarioFileCount, 1) << "DLC scripts are not counted";
  for (int n = 0; n < CAdvScript::kDlcCount; ++n) EXPECT_EQ(script->DlcPresent[n], n == 3) << n;
}

TEST_F(LoaderTest, DuplicateLabelStopsTheScriptWithItsMessage) {
  LoadWith({{"s.txt", "LABEL TWICE\r\nA = 1\r\nLABEL TWICE\r\n"}});
  EXPECT_TRUE(AnyBox(kMsgAlreadyDefined));
  EXPECT_FALSE(script->RunFlag);
}

TEST_F(LoaderTest, SceneTableKeepsFiveHundredScenes) {
  std::string text;
  for (int i = 1; i <= 501; ++i) text += "SCENE \"S" + std::to_string(i) + "\"\r\n";
  ASSERT_TRUE(LoadWith({{"s.txt", text}}));
  // Scene lines count as the labels' do: the line after the statement + 1.
  EXPECT_EQ(script->FindScene("S1"), 3);
  EXPECT_EQ(script->FindScene("S500"), 502);
  EXPECT_EQ(script->FindScene("S501"), 0) << "the 501st is dropped";
}

TEST_F(LoaderTest, StringLiteralLabelIsNoStatement) {
  ASSERT_TRUE(LoadWith({{"s.txt", "T = \"LABEL\" FAKE\r\nLABEL REAL\r\n"}}));
  EXPECT_FALSE(HasLabel("FAKE:"));
  EXPECT_TRUE(HasLabel("REAL:"));
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(LoaderTest, NameWithColonDoesNotEndThePreScan) {
  ASSERT_TRUE(LoadWith({{"s.txt", "NOTE: a remark\r\nLABEL LATER\r\nMACRO M\r\nENDMACRO\r\n"}}));
  EXPECT_TRUE(HasLabel("LATER:"));
  EXPECT_TRUE(HasLabel("M:"));
}

TEST_F(LoaderTest, SettingsFillTheTables) {
  const std::string extra = "<replace><target text=\"A\" replace=\"B\"/><target text=\"" + std::string(1500, 'x') +
                            "\" replace=\"y\"/></replace>\n"
                            "<gaiji><file no=\"3\" filename=\"g3.png\"/><file no=\"25\" filename=\"bad.png\"/>"
                            "<file no=\"-1\" filename=\"bad.png\"/></gaiji>\n"
                            "<name><plate name=\"Ann\" color=\"#FF0000\" face=\"f.png\" facex=\"5\" facey=\"6\"/>"
                            "<plate name=\"Bob\" file=\"bob.png\" logname=\"Robert\"/></name>\n"
                            "<voice><character00 keyword=\"AOI\" volume=\"80\"/>"
                            "<character19 keyword=\"ren\" volume=\"50\"/></voice>\n";
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}, extra));
  ASSERT_EQ(script->TextReplaceList.size(), 2u);
  EXPECT_EQ(script->TextReplaceList[0], std::make_pair(std::string("A"), std::string("B")));
  EXPECT_EQ(script->TextReplaceList[1].first.size(), 1023u) << "cut to its buffer";
  EXPECT_EQ(script->GaijiFiles[3], "g3.png");
  for (int i = 0; i < CAdvScript::kGaijiCount; ++i) EXPECT_EQ(script->GaijiFiles[i].empty(), i != 3) << i;
  EXPECT_EQ(script->NameMark, "@@");
  EXPECT_EQ(script->TextColor, 0x302010);
  EXPECT_EQ(script->FontSize, 20);
  EXPECT_EQ(script->VoiceCharacters[0].keyword, "aoi");
  EXPECT_FLOAT_EQ(script->VoiceCharacters[0].volume, 80.0f);
  EXPECT_EQ(script->VoiceCharacters[19].keyword, "ren");
  EXPECT_TRUE(script->VoiceCharacters[1].keyword.empty());
  EXPECT_FLOAT_EQ(script->GetVoiceVolume("voice\\Aoi_001.ogg"), 0.8f) << "no settings: the character's own volume";
}

TEST_F(LoaderTest, FailuresAreReported) {
  EXPECT_FALSE(script->LoadAdvSystem("data\\missing.xml"));
  EXPECT_FALSE(script->RunFlag);

  SetUp();
  files.files["data\\system.xml"] = "<name/><messagewindow><font/></messagewindow>";
  EXPECT_FALSE(script->LoadAdvSystem("data\\system.xml"));
  EXPECT_TRUE(AnyBox(kMsgScenarioListMissing));

  SetUp();
  files.files["data\\system.xml"] = Settings({"gone.txt"});
  EXPECT_FALSE(script->LoadAdvSystem("data\\system.xml"));
  EXPECT_FALSE(script->RunFlag);

  SetUp();
  dialogs.clear();
  files.files["data\\s.txt"] = "A = 1\r\n";
  files.files["data\\system.xml"] = "<script><scenario>s.txt</scenario></script>";
  EXPECT_TRUE(script->LoadAdvSystem("data\\system.xml")) << "the files load";
  EXPECT_TRUE(AnyBox(kMsgNameElementMissing));
  EXPECT_TRUE(AnyBox(kMsgFontElementMissing));
  EXPECT_FALSE(script->RunFlag);
}

// The axis-centre option of turned sprites follows advsystem/axismode.
TEST_F(LoaderTest, AxisModeSetsTheSpritesTurningCentre) {
  const bool saved = CSprite::AxisCentre;
  ASSERT_TRUE(LoadWith({{"a.txt", "A = 1\r\n"}}, "<advsystem><axismode center=\"1\"/></advsystem>"));
  EXPECT_TRUE(CSprite::AxisCentre);
  ASSERT_TRUE(LoadWith({{"a.txt", "A = 1\r\n"}}, "<advsystem><axismode center=\"0\"/></advsystem>"));
  EXPECT_FALSE(CSprite::AxisCentre);
  CSprite::AxisCentre = saved;
}

}  // namespace
