// The scenario loader: the system settings file, the joined scenario files
// with their records, the DLC scripts, the read marks and the pre-scan.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "engine/cfile.h"
#include "engine/game_data.h"
#include "engine/global_flag.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "engine/text_scan.h"
#include "lib/base/player_text.h"
#include "media_objects/sprite.h"
#include "script/adv_script.h"
#include "script/loader_messages.h"
#include "script/scenario_encoding.h"
#include "script/script_messages.h"
#include "tests/script/script_fixture.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/fake_font.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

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
  int64_t SizeOfOpen(int handle) override {
    auto it = handles.find(handle);
    return it == handles.end() ? -1 : static_cast<int64_t>(files[it->second].size());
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

  zorbe_test::ScopedFakeFontSystem fonts;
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

// Marks of another size are not this text's: all unread, and the file is
// kept aside as ".bad" (never overwritten by the next save) with the
// player told once.
TEST_F(LoaderTest, ReadMarksLoadOnlyWhenTheSizeMatches) {
  namespace fs = std::filesystem;
  for (const size_t wrong : {size_t(1249), size_t(1251), size_t(0)}) {
    SCOPED_TRACE(wrong);
    SetUp();
    fs::remove(fs::path(saves.path()) / "zorbe.read.bad");
    ASSERT_TRUE(saves.Write("zorbe.read", std::string(wrong, '\xff')));
    dialogs.clear();
    ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
    EXPECT_EQ(script->ReadMarks[100], 0) << "the wrong size: all unread";
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, platform::DialogKind::Information);
    EXPECT_EQ(dialogs.boxes()[0].textSjis.rfind(DaDor::PlayerText_Get(DaDor::PlayerText::ReadMarksDamaged), 0), 0u);
    EXPECT_EQ(fs::file_size(fs::path(saves.path()) / "zorbe.read.bad"), wrong) << "kept aside whole";
    script.reset();  // the run's end writes fresh marks beside it
    EXPECT_EQ(fs::file_size(fs::path(saves.path()) / "zorbe.read"), 1250u);
    EXPECT_EQ(fs::file_size(fs::path(saves.path()) / "zorbe.read.bad"), wrong);
    TearDown();
  }

  SetUp();
  ASSERT_TRUE(saves.Write("zorbe.read", std::string(1250, '\x5a')));
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  EXPECT_EQ(script->ReadMarks[100], 0x5a);
}

// A system settings file nested 200,000 levels deep is refused with its
// reason before the parser could run out of stack.
TEST_F(LoaderTest, DeeplyNestedSettingsAreRefusedWithTheirReason) {
  std::string deep = "<script>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  files.files["data\\system.xml"] = deep;
  EXPECT_FALSE(script->LoadAdvSystem("data\\system.xml"));
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(AnyBox("nested more than 64 levels deep"));
}

// A read-mark file that is there but is no readable file (a FIFO would
// block a plain open; a link loop) is reported once and never replaced in
// this run; one far too large is not read at all and every line starts
// unread. Nothing hangs, nothing is read whole.
TEST_F(LoaderTest, HostileReadMarkFiles) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool reported;  // an information box
    bool replaced;  // a fresh file stands there after the run
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, true, false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, true, false},
      {"a link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, true, false},
      {"1 GB",
       [](const fs::path& p) {
         std::ofstream(p) << "x";
         fs::resize_file(p, uint64_t(1) << 30);
       },
       true, true},  // kept aside as ".bad", without being read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const fs::path marks = fs::path(saves.path()) / "zorbe.read";
    fs::remove_all(marks);
    c.make(marks);
    dialogs.clear();
    ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
    EXPECT_EQ(script->ReadMarks[0], 0);
    size_t infos = 0;
    for (const auto& b : dialogs.boxes()) infos += b.kind == platform::DialogKind::Information;
    EXPECT_EQ(infos, c.reported ? 1u : 0u);
    script.reset();  // the run's end
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(marks, ec);
    if (c.replaced) {
      EXPECT_EQ(fs::file_size(marks), 1250u);
    } else {
      EXPECT_NE(st.type(), fs::file_type::regular) << "never replaced";
    }
    for (const auto& b : dialogs.boxes()) EXPECT_EQ(b.textSjis.find("File Write Error"), std::string::npos);
    fs::remove_all(marks);
  }
}

// Read marks the program cannot read (no permission; as an ordinary
// account, since root reads anything) stay as they are, mode and all.
TEST_F(LoaderTest, UnreadableReadMarksAreNeverOverwritten) {
  const std::string marks = saves.path() + "/zorbe.read";
  ASSERT_TRUE(saves.Write("zorbe.read", std::string(1250, '\x5a')));
  ASSERT_EQ(::chmod(marks.c_str(), 0), 0);
  ASSERT_TRUE(zorbe_test::HandToUnprivileged(saves.path()));
  const int result = zorbe_test::RunUnprivileged([this]() -> int {
    if (::access(saves.path().c_str(), W_OK | X_OK) != 0) return 77;
    if (!LoadWith({{"s.txt", "A = 1\r\n"}})) return 1;
    if (script->ReadMarks[0] != 0) return 2;
    if (!AnyBox("cannot be read")) return 3;
    script->ReadMarks[0] = 1;
    CGameData data(saves.path() + "/");
    script->GameData = &data;
    if (!script->SaveGameState(5)) return 4;  // the slot is saved, the marks left alone
    script.reset();                           // and so does the run's end
    return AnyBox("File Write Error") ? 5 : 0;
  });
  if (result == 77) {
    GTEST_SKIP() << "the test folder cannot be reached by an ordinary account";
  }
  EXPECT_EQ(result, 0);
  struct stat st {};
  ASSERT_EQ(::stat(marks.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0u) << "the mode is the player's";
  ASSERT_EQ(::chmod(marks.c_str(), 0600), 0);
  std::ifstream in(marks, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(1250, '\x5a'));
}

// The global flags the script holds go back into the progress at the
// interpreter's end, however the run ends; a run whose scenario never
// loaded (so the script never got the player's flags) leaves them alone.
TEST_F(LoaderTest, GlobalFlagsAreStoredAtTheEndOnlyOnceLoaded) {
  class FlagHost final : public ScriptHost {
   public:
    explicit FlagHost(const std::string& folder) : flags(folder) {}
    CGlobalFlag* GlobalFlags() override { return &flags; }
    CGlobalFlag flags;
  };
  for (const bool loads : {true, false}) {
    SCOPED_TRACE(loads ? "loaded" : "not loaded");
    FlagHost flagHost(saves.path() + "/");
    flagHost.flags.Data.GlobalFlags[3] = 7;
    flagHost.flags.Data.GlobalFlags[4] = 8;
    script = std::make_unique<CAdvScript>(block.get(), &flagHost);
    if (loads) {
      ASSERT_TRUE(LoadWith({{"s.txt", "GLOBAL(3) = 9\r\n"}}));
      script->StepScript();
      flagHost.flags.Data.GlobalFlags[3] = 0;  // only the end brings it back
    } else {
      files.files["data\\system.xml"] = Settings({"missing.txt"});  // its scenario is not there
      EXPECT_FALSE(script->LoadAdvSystem("data\\system.xml"));
    }
    script.reset();
    EXPECT_EQ(flagHost.flags.Data.GlobalFlags[3], loads ? 9 : 7);
    EXPECT_EQ(flagHost.flags.Data.GlobalFlags[4], 8);
  }
}

TEST_F(LoaderTest, OnlyThePresentDlcScriptIsAppended) {
  files.files["data\\dlc\\dlc003\\dlc003.txt"] = "D = 3\r\n";
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  ASSERT_EQ(script->ScenarioFiles.size(), 2u);
  EXPECT_EQ(script->ScenarioFiles[1], "dlc\\dlc003\\dlc003.txt");
  EXPECT_EQ(script->ScenarioFileCount, 1) << "DLC scripts are not counted";
  for (int n = 0; n < CAdvScript::kDlcCount; ++n) EXPECT_EQ(script->DlcPresent[n], n == 3) << n;
}

// The table of names holds the engine's own (the 396 words of the
// language, GLOBAL(0) to GLOBAL(255), DLC(0) to DLC(9)) and the game's: a
// label takes two of them (its name as the reader meets it, and the name
// with its colon). As many labels as the author's guide promises start; a
// scenario of more stops where the table filled, its box naming that file
// and line (the engine's own names no longer fill it after the labels, at
// the scenario's first line).
TEST_F(LoaderTest, ATableFilledByLabelsStopsWhereItFilled) {
  class FlagHost final : public ScriptHost {
   public:
    explicit FlagHost(const std::string& folder) : flags(folder) {}
    CGlobalFlag* GlobalFlags() override { return &flags; }
    CGlobalFlag flags;
  };
  const auto labels = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "LABEL L" + std::to_string(i) + "\r\n";
    return text;
  };
  constexpr int kGuideLabels = 3918;  // docs/authoring.md: 7,837 names, two a label
  for (const int count : {kGuideLabels, 4000}) {
    SCOPED_TRACE(count);
    FlagHost flagHost(saves.path() + "/");
    script = std::make_unique<CAdvScript>(block.get(), &flagHost);
    std::filesystem::remove(saves.path() + "/zorbe.read");  // the read marks of the text before
    dialogs.clear();
    ASSERT_TRUE(LoadWith({{"scenario\\title.txt", "A = 1\r\n"}, {"scenario\\labels.txt", labels(count)}}));
    if (count == kGuideLabels) {
      EXPECT_TRUE(script->RunFlag);
      EXPECT_TRUE(dialogs.boxes().empty());
      EXPECT_TRUE(HasLabel(("L" + std::to_string(count - 1) + ":").c_str()));
      script.reset();
      continue;
    }
    EXPECT_FALSE(script->RunFlag);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    int first = 0;  // the first label the table had no room for
    while (first < count && HasLabel(("L" + std::to_string(first) + ":").c_str())) ++first;
    ASSERT_LT(first, count);
    const std::string& box = dialogs.boxes()[0].textSjis;
    EXPECT_NE(box.find("ERROR : scenario\\labels.txt(" + std::to_string(first + 1) + "\x8ds\x96\xda)"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("[" + std::string(kMsgSymbolOverflow) + "]"), std::string::npos) << box;
    EXPECT_NE(box.find("LABEL L" + std::to_string(first)), std::string::npos) << box;
    script.reset();
  }
}

TEST_F(LoaderTest, DuplicateLabelStopsTheScriptWithItsMessage) {
  LoadWith({{"s.txt", "LABEL TWICE\r\nA = 1\r\nLABEL TWICE\r\n"}});
  EXPECT_TRUE(AnyBox(kMsgAlreadyDefined));
  EXPECT_FALSE(script->RunFlag);
}

// A script error names the file that holds the statement and counts the
// line within that file; the host hears once that the scenario has failed.
struct ErrorPlaceCase {
  const char* first;   // scenario\a.txt
  const char* second;  // scenario\b.txt
  const char* head;    // the box's first line
  const char* source;  // the statement shown
};

class ErrorPlaceTest : public LoaderTest, public ::testing::WithParamInterface<ErrorPlaceCase> {};

TEST_P(ErrorPlaceTest, BoxNamesTheFileAndItsLine) {
  ASSERT_TRUE(LoadWith({{"scenario\\a.txt", GetParam().first}, {"scenario\\b.txt", GetParam().second}}));
  for (int i = 0; i < 20 && script->RunFlag; ++i) script->StepScript();
  EXPECT_FALSE(script->RunFlag);
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  const std::string& box = dialogs.boxes()[0].textSjis;
  EXPECT_EQ(box.substr(0, box.find('\n')), GetParam().head) << box;
  const std::string tail = std::string("]\n") + GetParam().source + ".\n";
  const std::string japanese = script_test::JapanesePart(box);
  ASSERT_GE(japanese.size(), tail.size());
  EXPECT_EQ(japanese.substr(japanese.size() - tail.size()), tail) << box;
  EXPECT_TRUE(host.HasScriptFailed());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorPlaceTest,
    ::testing::Values(ErrorPlaceCase{"A = 1 +\r\n", "B = 1\r\n", "ERROR : scenario\\a.txt(1\x8ds\x96\xda)", "A = 1 +"},
                      ErrorPlaceCase{"A = 1\r\nB = 2\r\n", "C = 1\r\n\r\nD = 4 / 0 E\r\n",
                                     "ERROR : scenario\\b.txt(3\x8ds\x96\xda)", "D = 4 / 0 E"},
                      // The first file's last line has no line feed: it runs on into the
                      // second file's first line, which is where the statement stands.
                      ErrorPlaceCase{"A = 1\r\nB = ", "(2\r\n", "ERROR : scenario\\b.txt(1\x8ds\x96\xda)", "B = (2"}));

TEST_F(LoaderTest, AnErrorWhileLabelsAreScannedAlsoFailsTheScenario) {
  LoadWith({{"s.txt", "A = 1\r\nLABEL\r\n"}});
  EXPECT_TRUE(AnyBox("ERROR : s.txt(2"));
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(host.HasScriptFailed());
}

// What an author's editor may save: the loader tells Shift-JIS from UTF-8.
struct EncodingCase {
  const char* bytes;
  ScenarioEncoding expected;
};

TEST(ScenarioEncodingTest, DetectsWhatTheEditorSaved) {
  const EncodingCase cases[] = {
      {"A = 1\r\n", ScenarioEncoding::Ascii},
      {"\xef\xbb\xbf"
       "A = 1\r\n",
       ScenarioEncoding::Utf8},                                                              // a BOM, even before ASCII
      {"\x81\x79\x83\x71\x81\x5b\x83\x8d\x81\x5b\x81\x7a\r\n", ScenarioEncoding::ShiftJis},  // 【ヒーロー】
      {"\xe3\x80\x90\xe3\x83\x92\xe3\x83\xbc\xe3\x83\xad\xe3\x83\xbc\xe3\x80\x91\r\n",
       ScenarioEncoding::Utf8},                          // 【ヒーロー】 in UTF-8
      {"\x93\xfa\x96\x7b", ScenarioEncoding::ShiftJis},  // 日本
      // 日本 in UTF-8 happens to be valid Shift-JIS too: too short to tell,
      // it is taken for what scenarios are.
      {"\xe6\x97\xa5\xe6\x9c\xac", ScenarioEncoding::ShiftJis},
      {"\xff\xfe\x41", ScenarioEncoding::Unknown},  // neither
      {"\x82", ScenarioEncoding::Unknown},          // a lead byte cut off
  };
  for (const EncodingCase& c : cases) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(DetectScenarioEncoding(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c.expected)
        << bytes;
  }
  // Overlong forms and surrogates are no UTF-8.
  for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe3\x80"}) {
    const std::string bytes = bad;
    EXPECT_FALSE(IsValidUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << bytes;
  }
}

class EncodingLoaderTest : public LoaderTest {
 protected:
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const std::string& b : library.boxes)
      if (b.rfind("warning: ", 0) == 0) out.push_back(b.substr(9));
    return out;
  }
  zorbe_test::FakeEngineLibrary library;
};

// 「はい」 in UTF-8 and in Shift-JIS.
constexpr char kYesUtf8[] = "\xe3\x80\x8c\xe3\x81\xaf\xe3\x81\x84\xe3\x80\x8d";
constexpr char kYesSjis[] = "\x81\x75\x82\xcd\x82\xa2\x81\x76";

TEST_F(EncodingLoaderTest, Utf8ScenarioIsReadAsItIsWithAWarningNamingTheFile) {
  ASSERT_TRUE(LoadWith({{"scenario\\a.txt", "A = 1\r\n"}, {"scenario\\b.txt", std::string(kYesUtf8) + "\r\n\r\n"}}));
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("scenario\\b.txt: ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("<scriptencoding>UTF-8</scriptencoding>"), std::string::npos);
  EXPECT_NE(std::string(script->TextStart, script->TextSize()).find(kYesUtf8), std::string::npos);
}

TEST_F(EncodingLoaderTest, TheDefinitionKeyReadsUtf8FilesAsShiftJis) {
  script->ScenarioUtf8 = true;
  ASSERT_TRUE(LoadWith({{"a.txt",
                         "\xef\xbb\xbf"
                         "A = 1\r\n" +
                             std::string(kYesUtf8) + "\r\n\r\nB = 2\r\n"},
                        {"b.txt", std::string(kYesSjis) + "\r\n\r\n"}}));
  const std::string text(script->TextStart, script->TextSize());
  // The BOM is gone, the UTF-8 line is Shift-JIS; the records count the
  // converted bytes.
  EXPECT_EQ(text.substr(0, 7 + 8), std::string("A = 1\r\n") + kYesSjis);
  ASSERT_EQ(script->ScenarioRecords.size(), 2u);
  EXPECT_EQ(script->ScenarioRecords[1].Offset, script->ScenarioRecords[0].Size);
  EXPECT_EQ(script->ScenarioRecords[0].Size, std::string("A = 1\r\n\r\n\r\nB = 2\r\n").size() + 8);
  // The Shift-JIS file is left as it is, with a warning naming it.
  EXPECT_EQ(text.substr(script->ScenarioRecords[1].Offset, 8), kYesSjis);
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("b.txt: ", 0), 0u) << warnings[0];
  script->StepScript();
  EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("A")), 1.0f);
}

// The authors' debug mode: what is traced, where a start lands, what a
// reload keeps.
class DebugModeTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    lines.clear();
    script->DebugOut = [this](const std::string& line) { lines.push_back(line); };
  }
  bool LoadGame() {
    return LoadWith({{"scenario\\a.txt", "A = 1\r\nLABEL START\r\nB = 1\r\nGOTO SCENE2\r\n"},
                     {"scenario\\b.txt", "C = 1\r\nLABEL SCENE2\r\nD = D + 1\r\nEND\r\n"}});
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) script->StepScript();
  }
  std::vector<std::string> lines;
};

TEST_F(DebugModeTest, EachFileAndLabelReachedIsAConsoleLine) {
  script->DebugTrace = true;
  ASSERT_TRUE(LoadGame());
  Frames(1);
  const std::vector<std::string> expected = {"file scenario\\a.txt", "label START (scenario\\a.txt:2)",
                                             "file scenario\\b.txt", "label SCENE2 (scenario\\b.txt:2)"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(script->LastLabelReached, "SCENE2");
}

// A label reached by a jump is reported on its own line, also the first
// line of a file.
TEST_F(DebugModeTest, AJumpReportsTheLabelsOwnLine) {
  script->DebugTrace = true;
  ASSERT_TRUE(LoadWith({{"s.txt", "LABEL TOP\r\nA = A + 1\r\nIF A < 2 THEN GOTO TOP\r\nEND\r\n"}}));
  Frames(1);
  const std::vector<std::string> expected = {"file s.txt", "label TOP (s.txt:1)", "label TOP (s.txt:1)"};
  EXPECT_EQ(lines, expected);
}

// What a statement leaves unused runs on as the system always ran it; the
// debug mode warns, naming the file, the line and the statement.
TEST_F(DebugModeTest, WhatAStatementLeavesUnusedIsWarnedAbout) {
  struct Case {
    const char* text;
    const char* warning;  // empty: none
  };
  const Case cases[] = {
      {"BG \"bg\\room.png\" 10.\r\nA = 1\r\n",
       "warning: s.txt:1: BG: 10 is not used and is passed over (arguments are separated by ',')"},
      {"LAYERLOAD 0, \"bg\\park.png\" 5.\r\nA = 1\r\n", "warning: s.txt:1: LAYERLOAD: 5 is not used"},
      {"BG\r\nA = 1\r\n", "warning: s.txt:1: BG: no file name or text in double quotes here"},
      {"BG \"bg\\room.png\", 10, 20\r\nA = 1\r\n", ""},
      // More arguments than the statement reads: how many, and what is
      // passed over (a ',' inside a text is no separator).
      {"BG \"bg\\room.png\", 10, 20, 100, 100, 7\r\nA = 1\r\n",
       "warning: s.txt:1: BG: too many arguments: 1 more than the statement reads; passed over: 7"},
      {"BG \"bg\\room.png\", 10, 20, 100, 100, 7, \"a, b\", 9\r\nA = 1\r\n",
       "warning: s.txt:1: BG: too many arguments: 3 more than the statement reads; passed over: 7, \"a, b\", 9"},
      // A wait goes on after its line: what stands behind its number is lost.
      {"WAIT 3O\r\nA = 1\r\n", "warning: s.txt:1: WAIT: O is not read: the wait passes over the rest of its line"},
      {"KWAITMS 30 B = 2\r\nA = 1\r\n", "warning: s.txt:1: KWAITMS: B is not read"},
      {"WAIT 2\r\nA = 1\r\n", ""},
      {"A = 1\r\n5\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    script->DebugTrace = true;
    ASSERT_TRUE(LoadWith({{"s.txt", c.text}}));
    for (int i = 0; i < 200 && !(script->CurrentToken == TK_EOF && script->AtEndOfText()); ++i) script->StepScript();
    EXPECT_TRUE(script->RunFlag);
    EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("A")), 1.0f) << "the script runs on";
    std::vector<std::string> warnings;
    for (const std::string& l : lines)
      if (l.rfind("warning: ", 0) == 0) warnings.push_back(l);
    if (*c.warning == '\0') {
      EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
    }
  }
}

// A misspelt label stops the story only when its jump is taken, which may be
// a branch seldom played: the debug mode names every such jump at the start.
TEST_F(DebugModeTest, AJumpToALabelTheTextLacksIsWarnedAboutAtTheStart) {
  script->DebugTrace = true;
  ASSERT_TRUE(LoadWith({{"scenario\\a.txt", "LABEL TOP\r\nIF A THEN GOTO TPO\r\nIF A THEN GOTO TOP\r\n"},
                        {"scenario\\b.txt",
                         "MACRO GREET\r\nENDMACRO\r\nIF 0 {\r\nGOSUB NOWHERE\r\n@GRET\r\n}\r\n@GREET\r\n"
                         "IF A THEN GOSUB TOP\r\nB = 1\r\nEND\r\n"}}));
  const std::vector<std::string> expected = {
      "warning: scenario\\a.txt:2: GOTO: there is no LABEL TPO",
      "warning: scenario\\b.txt:4: GOSUB: there is no LABEL NOWHERE",
      "warning: scenario\\b.txt:5: @: there is no MACRO GRET",
  };
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  // The check leaves the reader where the game starts.
  lines.clear();
  Frames(1);
  EXPECT_TRUE(script->RunFlag);
  EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("B")), 1.0f);
}

TEST_F(DebugModeTest, ANormalRunTracesNothing) {
  ASSERT_TRUE(LoadGame());
  Frames(2);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(script->LastLabelReached.empty());
}

TEST_F(DebugModeTest, StartAtAFileOrALabel) {
  struct Case {
    const char* file;
    const char* label;
    bool ok;
    float a, c, d;  // which statements ran
  };
  const Case cases[] = {
      {"scenario/B.TXT", "", true, 0, 1, 1},      {"", "scene2", true, 0, 0, 1}, {"scenario\\a.txt", "", true, 1, 0, 1},
      {"scenario\\nope.txt", "", false, 1, 0, 1}, {"", "NOPE", false, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ":" + c.label);
    SetUp();
    ASSERT_TRUE(LoadGame());
    std::string why;
    EXPECT_EQ(script->StartAtScenario(c.file, c.label, &why), c.ok);
    EXPECT_EQ(why.empty(), c.ok) << why;
    Frames(1);
    EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("A")), c.a);
    EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("C")), c.c);
    EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("D")), c.d);
  }
}

TEST_F(DebugModeTest, AReloadRunsTheChangedTextFromTheLastLabelAndKeepsTheVariables) {
  script->DebugTrace = true;
  ASSERT_TRUE(LoadGame());
  Frames(1);
  ASSERT_FLOAT_EQ(static_cast<float>(script->GetVariable("D")), 1.0f);
  files.files["data\\scenario\\b.txt"] = "C = 1\r\n\r\n\r\nLABEL SCENE2\r\nD = D + 10\r\nE = 5\r\nEND\r\n";
  std::string why;
  ASSERT_TRUE(script->ReloadScenario(&why)) << why;
  Frames(1);
  EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("D")), 11.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("E")), 5.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(script->GetVariable("B")), 1.0f) << "kept, not run again";
  // A file that has gone keeps the running text.
  files.files.erase("data\\scenario\\b.txt");
  EXPECT_FALSE(script->ReloadScenario(&why));
  EXPECT_FALSE(why.empty());
}

TEST_F(DebugModeTest, TheVariableListIsSortedAndLeavesLabelsOut) {
  ASSERT_TRUE(
      LoadWith({{"s.txt", "ZETA = 2.5\r\nALPHA = 1\r\nLABEL HERE\r\nGOSUB SUB\r\nEND\r\nLABEL SUB\r\nEND\r\n"}}));
  Frames(1);
  const std::string text = script->VariablesText();
  EXPECT_LT(text.find("ALPHA = 1\n"), text.find("ZETA = 2.5\n")) << text;
  // Label, macro and return records ("HERE:", "GS:1") are no variables (a
  // label's name read as a name is one, of value 0, as for any name).
  EXPECT_EQ(text.find(':'), std::string::npos) << text;
  // Reading them changes nothing.
  EXPECT_EQ(script->VariablesText(), text);
}

// The author's variables come first, an array's elements in the order of
// their indices as numbers, and a label's name is no variable.
TEST_F(DebugModeTest, TheVariableListPutsTheAuthorsVariablesFirstInNumericOrder) {
  ASSERT_TRUE(LoadWith({{"s.txt",
                         "_SELECT = 3\r\nA(10) = 1\r\nA(2) = 2\r\nA(2,10) = 3\r\nA(2,9) = 4\r\nB = 5\r\n"
                         "GLOBAL(3) = 1\r\n"
                         "LABEL HERE\r\nGOTO HERE2\r\nLABEL HERE2\r\nEND\r\n"}}));
  Frames(1);
  const std::string text = script->VariablesText();
  EXPECT_EQ(text.substr(0, text.find("DLC(")), "A(2) = 2\nA(2,9) = 4\nA(2,10) = 3\nA(10) = 1\nB = 5\n") << text;
  EXPECT_EQ(text.find("HERE"), std::string::npos) << text;
  EXPECT_LT(text.find("DLC(9) = 0\n"), text.find("_SELECT = 3\n")) << text;
  // The global flags stand with the system's, after the author's own.
  EXPECT_LT(text.find("DLC(9) = 0\n"), text.find("GLOBAL(3) = 1\n")) << text;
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
  dialogs.clear();
  files.files["data\\system.xml"] = Settings({"gone.txt"});
  EXPECT_FALSE(script->LoadAdvSystem("data\\system.xml"));
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(AnyBox("gone.txt")) << "the scenario file";
  EXPECT_TRUE(AnyBox("(missing)")) << "and why";

  SetUp();
  dialogs.clear();
  files.files["data\\s.txt"] = "A = 1\r\n";
  files.files["data\\system.xml"] = "<script><scenario>s.txt</scenario></script>";
  EXPECT_TRUE(script->LoadAdvSystem("data\\system.xml")) << "the files load";
  EXPECT_TRUE(AnyBox(kMsgNameElementMissing));
  EXPECT_TRUE(AnyBox(kMsgFontElementMissing));
  EXPECT_FALSE(script->RunFlag);
}

// The buttons, the system-menu dialog, the select text, the sixteen system
// sounds, the medal holders and the dvs meter reach the tables and the
// presentation objects that use them.
class RecordingWindow : public NullMessageWindow {
 public:
  void ApplyLayout(const MessageWindowLayout& l) override { layout = l; }
  MessageWindowLayout layout;
};

class RecordingMenu : public AdvSystemMenu {
 public:
  RecordingMenu() : AdvSystemMenu(200) {}
  void RefreshSliders() override {}
  void ApplyMenuDialog(const MenuDialogLayout& d) override { dialog = d; }
  MenuDialogLayout dialog;
};

TEST_F(LoaderTest, ButtonsDialogSoundsMedalsAndDvsAreRead) {
  RecordingWindow window;
  RecordingMenu top, bottom;
  script->MessageWindow = &window;
  script->TopMenu = &top;
  script->BottomMenu = &bottom;
  const std::string extra =
      "<button><backlog x=\"3\" y=\"4\" over=\"bo.png\" normal=\"bn.png\"/>"
      "<quicksave x=\"1\" y=\"2\" over=\"qo.png\" normal=\"qn.png\"/>"
      "<skip x=\"5\" y=\"6\" on=\"son.png\" over=\"so.png\" normal=\"sn.png\"/>"
      "<sound cancel=\"bc.ogg\" over=\"bov.ogg\" click=\"bcl.ogg\"/></button>";
  const std::string rest =
      "<dialog><systemmenu x=\"10\" y=\"20\" file=\"menu.png\"><exit x=\"7\" y=\"8\" over=\"eo.png\" "
      "normal=\"en.png\"/><close x=\"9\" y=\"1\" over=\"co.png\" normal=\"cn.png\"/></systemmenu>"
      "<sound open=\"d-open\" close=\"d-close\" click=\"d-click\" over=\"d-over\" cancel=\"d-cancel\"/></dialog>\n"
      "<select><text x=\"11\" y=\"12\" size=\"18\" color=\"#0A0B0C\"/>"
      "<sound open=\"s-open\" close=\"s-close\" click=\"s-click\" over=\"s-over\" cancel=\"s-cancel\"/></select>\n"
      "<medalholder><medal00 file=\"m0.png\" on=\"on.png\" off=\"off.png\" data=\"d\" title=\"" +
      std::string(300, 't') +
      "\"/><medal99 file=\"m99.png\"/></medalholder>\n"
      "<sound><system><click file=\"y-click\"/><over file=\"y-over\"/><cancel file=\"y-cancel\"/></system>"
      "<button><click file=\"b-click\"/><over file=\"b-over\"/></button></sound>\n"
      "<dvs><base file=\"dvs.png\" effect=\"glow\" x=\"30\" y=\"40\"/></dvs>\n";
  // The buttons go inside the settings' one messagewindow element.
  files.files["data\\s.txt"] = "A = 1\r\n";
  std::string settings = Settings({"s.txt"}, rest);
  const std::string font = "</messagewindow>";
  settings.insert(settings.find(font), extra);
  files.files["data\\system.xml"] = settings;
  ASSERT_TRUE(script->LoadAdvSystem("data\\system.xml"));

  // Message-window buttons in the fixed order, the switches with "on".
  const std::vector<LayoutButton>& b = window.layout.Buttons;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].Name, "quicksave");
  EXPECT_EQ(b[0].X, 1);
  EXPECT_EQ(b[0].Over, "qo.png");
  EXPECT_EQ(b[1].Name, "backlog");
  EXPECT_EQ(b[2].Name, "skip");
  EXPECT_EQ(b[2].On, "son.png");
  EXPECT_EQ(b[2].Normal, "sn.png");
  EXPECT_EQ(window.layout.ButtonSoundCancel, "bc.ogg");
  EXPECT_EQ(window.layout.ButtonSoundClick, "bcl.ogg");

  // One dialog for the window and both menus.
  for (const MenuDialogLayout* d : {&window.layout.MenuDialog, &top.dialog, &bottom.dialog}) {
    EXPECT_TRUE(d->Present);
    EXPECT_EQ(d->X, 10);
    EXPECT_EQ(d->File, "menu.png");
    ASSERT_EQ(d->Buttons.size(), 2u);
    EXPECT_EQ(d->Buttons[0].Name, "close");
    EXPECT_EQ(d->Buttons[1].Name, "exit");
    EXPECT_EQ(d->Buttons[1].Normal, "en.png");
  }

  EXPECT_EQ(script->SelectTextX, 11);
  EXPECT_EQ(script->SelectTextSize, 18);
  EXPECT_EQ(script->SelectTextColor, 0x0C0B0A);

  // The sixteen system sounds by their index table.
  const std::array<std::string, 16> sounds = {"y-over",  "y-click", "y-cancel", "b-over",  "b-click",  "",
                                              "s-open",  "s-close", "s-over",   "s-click", "s-cancel", "d-open",
                                              "d-close", "d-click", "d-over",   "d-cancel"};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(script->SystemSoundFiles[i], sounds[i]) << i;
  EXPECT_FALSE(script->PlaySystemSound(5)) << "no file";
  EXPECT_FALSE(script->PlaySystemSound(16));
  EXPECT_FALSE(script->PlaySystemSound(-1));

  ASSERT_EQ(script->MedalHolders.size(), 100u);
  EXPECT_TRUE(script->MedalHolders[0].Present);
  EXPECT_EQ(script->MedalHolders[0].File, "m0.png");
  EXPECT_EQ(script->MedalHolders[0].On, "on.png");
  EXPECT_EQ(script->MedalHolders[0].Off, "off.png");
  EXPECT_EQ(script->MedalHolders[0].Data, "d");
  EXPECT_EQ(script->MedalHolders[0].Title.size(), 255u) << "cut to its buffer";
  EXPECT_TRUE(script->MedalHolders[99].Present);
  EXPECT_FALSE(script->MedalHolders[50].Present);

  EXPECT_EQ(script->DvsBaseImage, "dvs.png");
  EXPECT_EQ(script->DvsEffect, "glow");
  EXPECT_EQ(script->DvsX, 30);
  EXPECT_EQ(script->DvsY, 40);
  script->MessageWindow = nullptr;
  script->TopMenu = script->BottomMenu = nullptr;
}

// The message font: its number (only above 0) and data file reach the
// window, and the file becomes the font path the screens' labels use; the
// pre-scan at the start shows its progress screen, the one after a load
// does not.
TEST_F(LoaderTest, MessageFontFileNumberAndTheStartProgress) {
  InitTaskSystem();  // a task list of its own for the window, which ends with it
  auto* window = new RecordingWindow;
  script->MessageWindow = window;
  AdvFontPath.clear();
  std::string settings = Settings({"s.txt"});
  const std::string font = "<font size=\"20\" ";
  settings.replace(settings.find(font), font.size(), font + "fontno=\"3\" file=\"font\\message.fnt\" ");
  files.files["data\\s.txt"] = "LABEL A\r\nB = 1\r\nLABEL C\r\n";
  files.files["data\\system.xml"] = settings;
  ASSERT_TRUE(script->LoadAdvSystem("data\\system.xml"));
  EXPECT_EQ(window->layout.FontNumber, 3);
  EXPECT_EQ(window->layout.FontFile, "font\\message.fnt");
  EXPECT_EQ(GetAdvFontPath(), "data\\font\\message.fnt");
  const int shown = host.StartProgressCalls();
  EXPECT_GE(shown, 3) << "a step of the pre-scan each";
  script->PreScanLabels(kSymbolFindOrCreate);  // as after a load
  EXPECT_EQ(host.StartProgressCalls(), shown);

  // A number of 0 or below leaves the window's own.
  settings.replace(settings.find("fontno=\"3\""), 10, "fontno=\"0\"");
  files.files["data\\system.xml"] = settings;
  auto again = std::make_unique<CAdvScript>(block.get(), &host);
  again->MessageWindow = window;
  ASSERT_TRUE(again->LoadAdvSystem("data\\system.xml"));
  EXPECT_EQ(window->layout.FontNumber, 0);
  AdvFontPath.clear();
  again.reset();
  script->MessageWindow = nullptr;
  ShutdownTaskSystem();
}

// A program that is told to end while the start's progress shows stops
// loading.
TEST_F(LoaderTest, AnEndDuringTheStartProgressStopsTheLoad) {
  struct EndingHost : ScriptHost {
    bool ShowStartProgress(float) override { return false; }
  } ending;
  auto stopped = std::make_unique<CAdvScript>(block.get(), &ending);
  files.files["data\\s.txt"] = "A = 1\r\n";
  files.files["data\\system.xml"] = Settings({"s.txt"});
  EXPECT_FALSE(stopped->LoadAdvSystem("data\\system.xml"));
}
// The game's folder (the current one) for the length of a test.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InFolder() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// The private font is added once at start and taken back when the
// interpreter ends; one that cannot be added shows its box and the load
// goes on.
TEST_F(LoaderTest, PrivateFontIsAddedAndRemovedAtTheEnd) {
  zorbe_test::TempDir game("font");
  InFolder inGame(game.path());
  // The font is optional: without the file nothing is added and nothing said.
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  EXPECT_EQ(script->PrivateFontFile, "");
  EXPECT_TRUE(fonts.fake.privateFiles.empty());
  EXPECT_FALSE(AnyBox(kMsgPrivateFontFailed));
  SetUp();
  std::ofstream(game.path() + "/zorbe.otf") << "font";

  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  EXPECT_EQ(script->PrivateFontFile, "zorbe.otf");
  EXPECT_EQ(fonts.fake.privateFiles, std::vector<std::string>{"zorbe.otf"});
  EXPECT_FALSE(AnyBox(kMsgPrivateFontFailed));
  ASSERT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  EXPECT_EQ(fonts.fake.privateFiles.size(), 1u) << "added once";
  script.reset();
  EXPECT_TRUE(fonts.fake.privateFiles.empty());

  SetUp();
  fonts.fake.failPrivate = true;
  EXPECT_TRUE(LoadWith({{"s.txt", "A = 1\r\n"}}));
  EXPECT_TRUE(AnyBox(kMsgPrivateFontFailed));
  EXPECT_TRUE(script->RunFlag) << "only the box";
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
