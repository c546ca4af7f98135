/*
 * Checks how CDefaultSettings turns a definition file into settings, and how the message boxes
 * format and cut their text. A DefinitionFile case writes zorbe.define into a temporary folder,
 * builds a CDefaultSettings on its path, then compares the members and the messages that reached
 * the sink. A missing file, broken XML or a missing identity item gives one fatal message and
 * loaded 0, while other gaps leave a default or empty value and the load goes on. The message sink
 * and the file layer are global, so whoever sets one takes it out again before the object behind
 * it is gone.
 */
#include "engine/default_settings.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "lib/base/player_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cfile.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

using zorbe_test::RecordingSink;

// 初期化中:設定ファイル名の取得に失敗しました
const std::string kSettingMissing =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x8e\xe6"
    "\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 初期化中:ゲームタイトルの読み込みに失敗しました
const std::string kTitleMissing =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x83\x51\x81\x5b\x83\x80\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xcc\x93\xc7"
    "\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 初期化中:ゲームの説明の読み込みに失敗しました
const std::string kDescriptionMissing =
    "\x8f\x89\x8a\xfa\x89\xbb\x92\x86\x3a\x83\x51\x81\x5b\x83\x80\x82\xcc\x90\xe0\x96\xbe\x82\xcc\x93\xc7\x82\xdd"
    "\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// " 読み込みに失敗しました"
const std::string kLoadFailedSuffix =
    "\x20\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

// Opens the game element without closing it, so each text built on it adds its own closing tag.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<game>\n";
// The three items a load cannot do without: leaving out any one of them gives loaded 0 in the
// Failures case.
const std::string kIdentity = "<title>T</title>\n<windowtitle>W</windowtitle>\n<description>D</description>\n";

// Catches the messages and fixes the locale for each case. Both reach beyond the fixture, so
// TearDown undoes them for the tests that run afterwards in the same process.
class DefinitionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    SetEngineMessageSink(&sink_);
    // The system's own texts alone, without the English beside them.
    const char* old = std::getenv("LC_ALL");
    // Copied into a string at once, because the setenv below may make the pointer from getenv
    // invalid. hadLocale_ keeps an unset variable apart from one set to nothing, since the first
    // has to be removed again and the second written back.
    oldLocale_ = old ? old : "";
    hadLocale_ = old != nullptr;
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
  }
  void TearDown() override {
    SetEngineMessageSink(nullptr);
    if (hadLocale_)
      setenv("LC_ALL", oldLocale_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  std::string path() const { return dir_.file("zorbe.define"); }
  std::string oldLocale_;
  bool hadLocale_ = false;
  // An ASSERT in a helper leaves only the helper: after a failed write the test is marked as
  // failed, but the calling case still runs on.
  void Write(const std::string& text) { ASSERT_TRUE(dir_.Write("zorbe.define", text)); }

  RecordingSink sink_;
  zorbe_test::TempDir dir_{"zorbe_define"};
  const std::string folder_ = dir_.path();
};

TEST_F(DefinitionFile, IdentityOnlyLoadsWithNineMessagesAndDefaults) {
  Write(kHead + kIdentity + "</game>\n");
  CDefaultSettings settings(path());
  EXPECT_EQ(settings.loaded, 1);
  // The game goes on from each: error boxes, not fatal ones.
  EXPECT_EQ(sink_.fatal.size(), 0u);
  // Six of the nine are for files named under setting, raised even though the setting element
  // itself is absent. The other three come from the missing data folder, save and screen items:
  // the last block of PartialItemsKeepDefaults has those three, lacks network and version as this
  // text does, and gets the six alone.
  EXPECT_EQ(sink_.errors.size(), 9u);
  EXPECT_EQ(std::count(sink_.errors.begin(), sink_.errors.end(), kSettingMissing), 6);
  EXPECT_EQ(settings.screenWidth, 800);
  EXPECT_EQ(settings.screenHeight, 600);
  EXPECT_EQ(settings.screenBits, 32);
  EXPECT_EQ(settings.frameRate, 60);
  EXPECT_EQ(settings.GetDataFolder(), "data");
  EXPECT_EQ(settings.dataFolderCopy, "data");
  EXPECT_EQ(settings.GetSaveFolder(), "\\CobaltFerns\\Game\\");
  EXPECT_EQ(settings.saveExtension, "kvx");
  EXPECT_EQ(settings.productGuid, "{5B1E0C3A-9D47-4F2E-8A61-3C7D9E2B4F80}");
  EXPECT_EQ(settings.GetTitle(), "T");
  // With version 0 the window title stays as written, with no version text behind it.
  EXPECT_EQ(settings.GetWindowTitle(), "W");
  EXPECT_EQ(settings.description, "D");
  EXPECT_EQ(settings.version, 0);
  EXPECT_TRUE(settings.GetSystemFile().empty());
}

TEST_F(DefinitionFile, FullFileFillsEveryMember) {
  // ゲーム熙 ends in 0xEA 0xA4: a UTF-8 reader would take "\xEA\xA4<" as one
  // character and lose the closing tag. 表 has the trail byte 0x5C.
  const std::string title = "\x83\x51\x81\x5b\x83\x80\xea\xa4";
  const std::string windowTitle = "\x95\x5c\x8e\xa6";
  // In XML a backslash escapes nothing, so the one before the closing quote of folder belongs to
  // the value and the save folder ends in it. The folders, the extension and the four screen
  // values all differ from their defaults, so an item that was not read shows up.
  Write(kHead + "<title>" + title + "</title>\n<windowtitle>" + windowTitle +
        "</windowtitle>\n<description>\x90\xe0\x96\xbe</description>\n"
        "<datafolder>gamedata</datafolder>\n"
        "<save folder=\"\\Studio\\Title\\\" extension=\"sav\"/>\n"
        "<setting><system file=\"system.xml\"/><config file=\"config.xml\"/><dialog file=\"dialog.xml\"/>"
        "<menu file=\"menu.xml\"/><backlog file=\"backlog.xml\"/><script file=\"script.xml\"/>"
        "<download file=\"download.xml\"/></setting>\n"
        "<screen width=\"1280\" height=\"720\" bpp=\"16\" fps=\"30\"/>\n"
        "<network><information>http://i/</information><update>http://u/</update>"
        "<updateinformation>http://ui/</updateinformation><updatefile>http://uf/</updatefile></network>\n"
        "<version>101</version>\n</game>\n");
  CDefaultSettings settings(path());
  EXPECT_EQ(settings.loaded, 1);
  EXPECT_TRUE(sink_.fatal.empty());
  EXPECT_EQ(settings.title, title);
  // The version counts in hundredths and is shown with two decimals: 101 becomes 1.01, with the
  // zero kept.
  EXPECT_EQ(settings.windowTitle, windowTitle + " version 1.01");
  EXPECT_EQ(settings.description, "\x90\xe0\x96\xbe");
  EXPECT_EQ(settings.dataFolder, "gamedata");
  EXPECT_EQ(settings.dataFolderCopy, "gamedata");
  EXPECT_EQ(settings.saveFolder, "\\Studio\\Title\\");
  EXPECT_EQ(settings.saveExtension, "sav");
  EXPECT_EQ(settings.systemFile, "system.xml");
  EXPECT_EQ(settings.configFile, "config.xml");
  EXPECT_EQ(settings.dialogFile, "dialog.xml");
  EXPECT_EQ(settings.menuFile, "menu.xml");
  EXPECT_EQ(settings.backlogFile, "backlog.xml");
  EXPECT_EQ(settings.scriptFile, "script.xml");
  EXPECT_EQ(settings.downloadFile, "download.xml");
  EXPECT_EQ(settings.screenWidth, 1280);
  EXPECT_EQ(settings.screenHeight, 720);
  EXPECT_EQ(settings.screenBits, 16);
  EXPECT_EQ(settings.frameRate, 30);
  EXPECT_EQ(settings.informationUrl, "http://i/");
  EXPECT_EQ(settings.updateUrl, "http://u/");
  EXPECT_EQ(settings.GetUpdateInfoUrl(), "http://ui/");
  EXPECT_EQ(settings.GetUpdateFileUrl(), "http://uf/");
  EXPECT_EQ(settings.version, 101);
}

// A definition file an editor saved with the UTF-8 byte-order mark loads
// like one without: a Shift-JIS-free file reads the same, and UTF-8 text
// reaches the program as the same characters in Shift-JIS.
TEST_F(DefinitionFile, AByteOrderMarkIsTheFilesMarkNotItsText) {
  const std::string bom = "\xef\xbb\xbf";
  // The system file stands behind the title, so finding it shows that the parser got through the
  // whole text and not just its start.
  const std::string rest = "<setting><system file=\"system.xml\"/></setting></game>\n";
  struct BomCase {
    const char* name;
    std::string text;
    std::string title;  // Shift-JIS
  };
  // The first row declares Shift_JIS behind a UTF-8 mark; its text is plain ASCII, which reads the
  // same in both. In the last row the title's three characters take nine bytes in UTF-8 and must
  // arrive as six in Shift-JIS.
  const BomCase cases[] = {
      {"ASCII with a declaration", bom + kHead + kIdentity + rest, "T"},
      {"ASCII without a declaration", bom + "<game>\n" + kIdentity + rest, "T"},
      {"a UTF-8 title",
       bom +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<game><title>\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88</title>"
           "<windowtitle>W</windowtitle><description>D</description>" +
           rest,
       "\x83\x65\x83\x58\x83\x67"},  // テスト
  };
  for (const BomCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink lives as long as the fixture, so a fatal message from one row would otherwise fail
    // the rows after it too.
    sink_.fatal.clear();
    Write(c.text);
    CDefaultSettings settings(path());
    EXPECT_EQ(settings.loaded, 1);
    EXPECT_TRUE(sink_.fatal.empty()) << (sink_.fatal.empty() ? "" : sink_.fatal[0]);
    EXPECT_EQ(settings.title, c.title);
    EXPECT_EQ(settings.systemFile, "system.xml");
  }
}

struct Case {
  const char* name;
  std::string body;  // between <game> and </game>, after the identity lines
  std::string check;
};

TEST_F(DefinitionFile, PartialItemsKeepDefaults) {
  // Fills the folders and six setting files, so that each block below can vary just the screen or
  // the version.
  const std::string allSettings =
      "<datafolder>d</datafolder><save folder=\"f\"/><setting><system file=\"s\"/><config file=\"c\"/>"
      "<dialog file=\"g\"/><menu file=\"m\"/><backlog file=\"b\"/><script file=\"x\"/></setting>";
  {
    SCOPED_TRACE("version 150");
    Write(kHead + kIdentity + allSettings + "<screen/><version>150</version></game>");
    CDefaultSettings settings(path());
    EXPECT_EQ(settings.version, 150);
    // 150 splits into 1 and 50; the suffix goes on the window title.
    EXPECT_EQ(settings.windowTitle, "W version 1.50");
    EXPECT_TRUE(sink_.fatal.empty());
  }
  {
    SCOPED_TRACE("screen with only width");
    // Attributes are taken one by one: the width given is used, while the three left out keep 600,
    // 32 and 60.
    Write(kHead + kIdentity + allSettings + "<screen width=\"1024\"/></game>");
    CDefaultSettings settings(path());
    EXPECT_EQ(settings.screenWidth, 1024);
    EXPECT_EQ(settings.screenHeight, 600);
    EXPECT_EQ(settings.screenBits, 32);
    EXPECT_EQ(settings.frameRate, 60);
  }
  {
    SCOPED_TRACE("unusable screen values keep the defaults");
    // Zero, a negative number and a word all count as not given; none of them may reach the screen
    // setup.
    Write(kHead + kIdentity + allSettings + "<screen width=\"0\" height=\"-5\" bpp=\"abc\" fps=\"0\"/></game>");
    CDefaultSettings settings(path());
    EXPECT_EQ(settings.screenWidth, 800);
    EXPECT_EQ(settings.screenHeight, 600);
    EXPECT_EQ(settings.screenBits, 32);
    EXPECT_EQ(settings.frameRate, 60);
  }
  {
    SCOPED_TRACE("save without folder, setting item without file, empty data folder");
    sink_.fatal.clear();
    // Three gaps of different kinds: the save item keeps its extension but falls back to the
    // default folder, an empty data folder counts as none and gives data, and a system item
    // without a file attribute leaves the name empty.
    Write(kHead + kIdentity +
          "<datafolder></datafolder><save extension=\"e\"/><setting><system/><config file=\"c\"/>"
          "<dialog file=\"g\"/><menu file=\"m\"/><backlog file=\"b\"/><script file=\"x\"/></setting>"
          "<screen/></game>");
    CDefaultSettings settings(path());
    EXPECT_EQ(settings.loaded, 1);
    EXPECT_TRUE(sink_.fatal.empty());
    EXPECT_EQ(settings.saveFolder, "\\CobaltFerns\\Game\\");
    EXPECT_EQ(settings.saveExtension, "e");
    EXPECT_EQ(settings.dataFolder, "data");
    EXPECT_TRUE(settings.systemFile.empty());
  }
  {
    SCOPED_TRACE("setting without its children: one message each");
    // The blocks before this one share the sink and may have left errors in it, and the comparison
    // below is with the complete list.
    sink_.errors.clear();
    Write(kHead + kIdentity + "<datafolder>d</datafolder><save/><setting/><screen/></game>");
    CDefaultSettings settings(path());
    // Exactly six and nothing else: the save and screen items are empty but present, which raises
    // no message.
    EXPECT_EQ(sink_.errors, std::vector<std::string>(6, kSettingMissing));
  }
}

TEST_F(DefinitionFile, Failures) {
  struct Failure {
    const char* name;
    const char* text;  // nullptr: no file
    // Empty for the rows whose message holds the path or the parser's reason; the loop checks
    // those piece by piece.
    std::string message;
  };
  // A missing window title is reported with the title's message, and so is a missing game element,
  // where the title cannot be found either. Only the description has a message of its own.
  const std::vector<Failure> failures = {
      {"absent file", nullptr, ""},
      {"not XML", "<game><title>T</title", ""},
      {"not XML, line 2", "<game>\r\n<title>T</titel>\r\n</game>", ""},
      {"no game element", "<other><title>T</title></other>", kTitleMissing},
      {"no title", "<game><windowtitle>W</windowtitle><description>D</description></game>", kTitleMissing},
      {"no window title", "<game><title>T</title><description>D</description></game>", kTitleMissing},
      {"no description", "<game><title>T</title><windowtitle>W</windowtitle></game>", kDescriptionMissing},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Two leftovers of the row before have to go: its message, or the count of one below would be
    // wrong, and its file, or the row without a text would load it.
    sink_.fatal.clear();
    ::unlink(path().c_str());
    if (f.text) Write(f.text);
    CDefaultSettings settings(path());
    EXPECT_EQ(settings.loaded, 0);
    // An ASSERT and not an EXPECT, because the lines below index the first message.
    ASSERT_EQ(sink_.fatal.size(), 1u);
    if (!f.text) {
      // No definition file: the player is told where none was found.
      EXPECT_NE(sink_.fatal[0].find(" zorbe.define "), std::string::npos) << sink_.fatal[0];
      continue;
    }
    // rfind with position 0 matches only at the start, so this is a prefix test that takes in both
    // rows named not XML.
    if (std::string(f.name).rfind("not XML", 0) == 0) {
      // What is wrong, and where when the parser knows:
      // zorbe.define の書式が正しくありません: <reason> (line n)
      EXPECT_EQ(sink_.fatal[0].rfind(path() + kLoadFailedSuffix + "\nzorbe.define \x82\xcc\x8f\x91\x8e\xae", 0), 0u);
      EXPECT_NE(sink_.fatal[0].find("Error reading end tag"), std::string::npos);
      if (std::string(f.name) == "not XML, line 2") {
        // The wrong end tag stands on the second line of a text with CR LF line ends, so each pair
        // has to count as one line break; counted singly, the number would be 3.
        EXPECT_NE(sink_.fatal[0].find("(line 2)"), std::string::npos);
      }
      continue;
    }
    const std::string expected = f.message.empty() ? path() + kLoadFailedSuffix : f.message;
    EXPECT_EQ(sink_.fatal[0], expected);
  }
}

}  // namespace

namespace {

// A file layer that serves one file from memory, the way an archive would.
class MemoryFileLayer : public CFileLibrary {
 public:
  MemoryFileLayer(std::string name, std::string data) : name_(std::move(name)), data_(std::move(data)) {}
  int64_t GetSizeByName(const char* path) override { return Matches(path) ? int64_t(data_.size()) : -1; }
  // 7 is the one handle this layer gives out, and 0 says that the open failed. The calls that take
  // a handle answer -1 for anything else.
  int OpenByName(const char* path) override { return Matches(path) ? 7 : 0; }
  int64_t SizeOfOpen(int handle) override { return handle == 7 ? int64_t(data_.size()) : -1; }
  long long Read(void* buffer, size_t size, int handle) override {
    if (handle != 7) return -1;
    const size_t n = std::min(size, data_.size());
    std::memcpy(buffer, data_.data(), n);
    return static_cast<long long>(n);
  }
  void Close(int) override {}
  // Every name the layer was asked for, in order, matched or not; Matches adds to it for size
  // questions and opens alike.
  std::vector<std::string> asked;

 private:
  // Compares only the end of the path, so that an absolute path such as /x/zorbe.define finds the
  // file named zorbe.define. The length is tested first, because for a shorter path the unsigned
  // subtraction would wrap round to a huge position.
  bool Matches(const char* path) {
    asked.push_back(path);
    const std::string p = path;
    return p.size() >= name_.size() && p.compare(p.size() - name_.size(), name_.size(), name_) == 0;
  }
  std::string name_;
  std::string data_;
};

TEST(DefinitionFileLayer, ReadsThroughTheLibraryFileLayer) {
  RecordingSink sink;
  SetEngineMessageSink(&sink);
  MemoryFileLayer layer("zorbe.define", kHead + kIdentity + "<screen fps=\"30\"/></game>");
  SetCFileLibrary(&layer);
  CDefaultSettings settings("zorbe.define");
  // The layer and the sink are locals of this test. Both are taken out before the checks, since a
  // failing ASSERT returns at once and would leave the globals pointing at dead objects.
  SetCFileLibrary(nullptr);
  SetEngineMessageSink(nullptr);
  EXPECT_EQ(settings.loaded, 1);
  EXPECT_EQ(settings.frameRate, 30);
  ASSERT_FALSE(layer.asked.empty());
  // The constructor was given the bare name, so a different first question shows that the path was
  // made absolute before the layer saw it.
  EXPECT_NE(layer.asked[0], "zorbe.define") << "asked for by its absolute path";
}

}  // namespace

namespace {

// The boxes format printf-style into 1,024 bytes; longer text is cut without
// leaving half a double-byte character; a text without arguments is shown as
// it is.
TEST(MessageBoxes, FormatAndCutAt1024Bytes) {
  zorbe_test::RecordingSink sink;
  SetEngineMessageSink(&sink);
  ShowFatalError("%s %d", "slot", 7);
  // The width 5 counts the point and the decimal, so 2.5 is filled up to 002.5, and the doubled
  // percent sign prints one.
  ShowInfoMessage("%05.1f%%", 2.5);
  // The std::string form does no formatting; read as a format, the percent sign and the letters
  // after it would be taken for a conversion with no argument.
  ShowFatalError(std::string("100% sure"));
  // Of the 1,024 bytes one goes to the closing zero, so 1,023 of these 2,000 letters are left.
  const std::string longAscii(2000, 'a');
  ShowInfoMessage("%s", longAscii.c_str());
  // 1,022 ASCII bytes then a double-byte character: only its lead byte fits.
  const std::string edge = std::string(1022, 'b') + "\x82\xa0";
  // The text is 1,024 bytes long and 1,023 fit. The cut would fall between the two bytes of the
  // last character, so its lead byte is dropped as well and 1,022 remain.
  ShowFatalError("%s", edge.c_str());
  SetEngineMessageSink(nullptr);
  ASSERT_EQ(sink.fatal.size(), 3u);
  ASSERT_EQ(sink.info.size(), 2u);
  EXPECT_EQ(sink.fatal[0], "slot 7");
  EXPECT_EQ(sink.info[0], "002.5%");
  EXPECT_EQ(sink.fatal[1], "100% sure");
  EXPECT_EQ(sink.info[1], std::string(1023, 'a'));
  EXPECT_EQ(sink.fatal[2], std::string(1022, 'b'));
}

}  // namespace
