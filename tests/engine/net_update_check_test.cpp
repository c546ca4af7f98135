// The update check as the program runs it: StartEngine with a definition
// file that names a test server, before the first frame.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/default_settings.h"
#include "engine/http.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/special_folders.h"
#include "engine/startup.h"
#include "engine/update_check.h"
#include "lib/net/net.h"
#include "tests/engine/net_test_server.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using net_test::Reply;
using net_test::Route;

const char kUpdater[] = "#!/bin/sh\nexit 0\n";

std::string ChecksumText(const std::string& bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%08lx %zu",
                crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())), bytes.size());
  return text;
}

std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
void SetEnv(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

struct Launch {
  std::string program, folder;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    fs::create_directories(root_ / "game");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
    oldCwd_ = fs::current_path();
    fs::current_path(root_ / "game");
    ResetCurrentDirectoryCache();
    oldHome_ = GetEnv("HOME");
    oldXdg_ = GetEnv("XDG_DATA_HOME");
    oldTmp_ = GetEnv("TMPDIR");
    SetEnv("HOME", (root_ / "home").string());
    SetEnv("XDG_DATA_HOME", std::nullopt);
    SetEnv("TMPDIR", (root_ / "tmp").string());
    SetNetworkTimeoutMs(300);
    lib_.recordPerFrameCalls = false;
    dialogs_.setAnswer(true);  // the player answers Yes
    DaDor::Net_SetProgramStarter([this](const std::string& program, const std::string& folder) {
      launches_.push_back({program, folder});
      return true;
    });
    SetFrameObserver([this](CMain& main) {
      ++frames_;
      main.QuitRequested = 1;
    });
    server_.set("/version.txt", {200, "101\r\n"});
    server_.set("/kv_update.exe", {200, kUpdater});
    server_.set("/kv_update.exe.crc", {200, ChecksumText(kUpdater)});
    WriteDefine(server_.url("/version.txt"));
  }
  void TearDown() override {
    SetFrameObserver(nullptr);
    DaDor::Net_SetProgramStarter(nullptr);
    SetNetworkTimeoutMs(5000);
    SetEngineMessageSink(nullptr);
    fs::current_path(oldCwd_);
    ResetCurrentDirectoryCache();
    SetEnv("HOME", oldHome_);
    SetEnv("XDG_DATA_HOME", oldXdg_);
    SetEnv("TMPDIR", oldTmp_);
    DataPath.clear();
  }
  void WriteDefine(const std::string& versionUrl, int version = 100) {
    std::ofstream(root_ / "game" / "zorbe.define")
        << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
           "<game><title>Fixture</title><windowtitle>Fixture</windowtitle><description>d</description>"
           "<datafolder>data</datafolder><save folder=\"\\fixture\\net\\\" extension=\"kvx\"/>"
           "<setting><system file=\"system.xml\"/><config file=\"c.xml\"/><dialog file=\"d.xml\"/>"
           "<menu file=\"m.xml\"/><backlog file=\"b.xml\"/><script file=\"s.xml\"/></setting>"
           "<screen width=\"320\" height=\"240\" bpp=\"32\" fps=\"30\"/>"
           "<network><updateinformation>"
        << versionUrl << "</updateinformation><updatefile>" << server_.url("/kv_update.exe")
        << "</updatefile></network><version>" << version << "</version></game>\n";
  }
  void WriteIni(const std::string& text) {
    const fs::path base = root_ / "home" / ".local" / "share" / "fixture" / "net";
    fs::create_directories(base);
    std::ofstream(base / "zorbe.ini") << text;
  }
  std::string Downloaded(const std::string& suffix = "") const {
    std::ifstream in(root_ / "tmp" / ("kv_update.exe" + suffix), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t YesNoBoxes() const {
    size_t n = 0;
    for (const auto& b : dialogs_.boxes())
      if (b.kind == platform::DialogKind::YesNo) ++n;
    return n;
  }

  zorbe_test::FakeEngineLibrary lib_;
  zorbe_test::RecordingDialogSink dialogs_;
  zorbe_test::TempDir tmp_{"zorbe_net_update"};
  net_test::TestServer server_;
  fs::path root_, oldCwd_;
  std::optional<std::string> oldHome_, oldXdg_, oldTmp_;
  std::vector<Launch> launches_;
  int frames_ = 0;
};

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedDownloadedAndStartedInsteadOfTheGame) {
  EXPECT_EQ(StartEngine(""), 0);
  ASSERT_EQ(YesNoBoxes(), 1u);
  const std::string& question = dialogs_.boxes()[0].textSjis;
  EXPECT_EQ(question, UpdateQuestionText("Fixture", 101, 100));
  EXPECT_NE(question.find("Fixture (Version 1.01)"), std::string::npos);
  EXPECT_NE(question.find("1.00"), std::string::npos);
  EXPECT_EQ(Downloaded(), kUpdater);
  EXPECT_EQ(Downloaded(".crc"), ChecksumText(kUpdater));
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(launches_[0].folder, GetTemporaryFolder());
  EXPECT_EQ(launches_[0].program, GetTemporaryFolder() + "kv_update.exe");
  EXPECT_EQ(frames_, 0);  // the updater replaces the game: no frame
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/version.txt", "/kv_update.exe.crc", "/kv_update.exe"}));

  // The next start finds the same updater: only its checksum is fetched.
  server_.clearRequests();
  launches_.clear();
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/version.txt", "/kv_update.exe.crc"}));
  EXPECT_EQ(launches_.size(), 1u);
}

TEST_F(UpdateCheckTest, NoNewerVersionNoAnswerOrNoStartsTheGameSilently) {
  struct Case {
    const char* name;
    Route version;
    bool yes;
  } cases[] = {
      {"same version", {200, "100\r\n"}, true},
      {"older version", {200, "99"}, true},
      {"not a number", {200, "<html>oops</html>"}, true},
      {"server error", {500, "101"}, true},
      {"body cut short", {200, "101", Reply::CutShort}, true},
      {"server stalls", {200, "", Reply::Stall}, true},
      {"player says No", {200, "101\r\n"}, false},
  };
  for (const Case& c : cases) {
    server_.set("/version.txt", c.version);
    dialogs_.setAnswer(c.yes);
    dialogs_.clear();
    frames_ = 0;
    EXPECT_EQ(StartEngine(""), 0) << c.name;
    EXPECT_EQ(frames_, 1) << c.name;
    EXPECT_TRUE(launches_.empty()) << c.name;
    EXPECT_EQ(Downloaded(), "<missing>") << c.name;
    EXPECT_EQ(YesNoBoxes(), c.yes ? 0u : 1u) << c.name;
  }
  // A refused connection.
  WriteDefine("http://127.0.0.1:" + std::to_string(net_test::ClosedPort()) + "/version.txt");
  frames_ = 0;
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_EQ(frames_, 1);
  EXPECT_TRUE(lib_.boxes.empty());
}

TEST_F(UpdateCheckTest, AFailedDownloadIsReportedAndTheGameGoesOn) {
  struct Case {
    const char* name;
    Route file;
    Route crc;
  } cases[] = {
      {"updater cut short", {200, kUpdater, Reply::CutShort}, {200, ChecksumText(kUpdater)}},
      {"checksum is an error page", {200, kUpdater}, {200, "<html>Not Found</html>"}},
      {"checksum does not match", {200, kUpdater}, {200, "deadbeef 17"}},
      {"updater stalls", {200, kUpdater, Reply::Stall}, {200, ChecksumText(kUpdater)}},
  };
  for (const Case& c : cases) {
    server_.set("/kv_update.exe", c.file);
    server_.set("/kv_update.exe.crc", c.crc);
    lib_.boxes.clear();
    frames_ = 0;
    EXPECT_EQ(StartEngine(""), 0) << c.name;
    EXPECT_TRUE(launches_.empty()) << c.name;
    EXPECT_EQ(Downloaded(), "<missing>") << c.name;
    EXPECT_EQ(frames_, 1) << c.name;
    ASSERT_EQ(lib_.boxes.size(), 1u) << c.name;
    EXPECT_EQ(lib_.boxes[0].rfind("info: ", 0), 0u) << c.name;
  }
}

TEST_F(UpdateCheckTest, TheNetworkSettingOffMakesNoRequest) {
  WriteIni("[SYSTEM]\nNETWORK=0\n");
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(frames_, 1);
}

TEST_F(UpdateCheckTest, ADefinitionFileWithoutAddressesMakesNoRequest) {
  WriteDefine("");
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(frames_, 1);
}

}  // namespace

namespace {

TEST(LaunchUpdaterTest, TheUpdaterIsStartedFromItsFolder) {
  std::vector<Launch> launches;
  DaDor::Net_SetProgramStarter([&](const std::string& program, const std::string& folder) {
    launches.push_back({program, folder});
    return program.rfind("ok", 0) == 0;
  });
  EXPECT_TRUE(LaunchUpdater("ok\\tmp"));
  EXPECT_TRUE(LaunchUpdater("ok/tmp/"));
  EXPECT_FALSE(LaunchUpdater("refused\\"));
  DaDor::Net_SetProgramStarter(nullptr);
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0].program, "ok\\tmp\\kv_update.exe");
  EXPECT_EQ(launches[0].folder, "ok\\tmp");
  EXPECT_EQ(launches[1].program, "ok/tmp/kv_update.exe");
  EXPECT_EQ(launches[2].program, "refused\\kv_update.exe");
}

}  // namespace
