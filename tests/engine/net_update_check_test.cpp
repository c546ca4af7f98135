// The update check as the program runs it: StartEngine with a definition
// file that names a test server (HTTPS with a certificate of the test
// authority, which the tests trust), before the first frame.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>
#include "lib/base/player_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/default_settings.h"
#include "engine/http.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "engine/system_folders.h"
#include "engine/update_check.h"
#include "lib/net/net.h"
#include "tests/engine/net_environment.h"
#include "tests/support/env_var.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using net_test::Reply;
using net_test::Route;

// The program offered as the update, 17 bytes long. It is never run: the starter hook set by the
// tests only records the launch.
const char kUpdater[] = "#!/bin/sh\nexit 0\n";

// Text of the .crc side file: the CRC-32 as eight lower-case hex digits, a space, and the size in
// decimal. For kUpdater it ends in " 17".
std::string ChecksumText(const std::string& bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%08lx %zu",
                crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())), bytes.size());
  return text;
}

std::string Sha256(const std::string& bytes) { return DaDor::Net_Sha256Hex(bytes.data(), bytes.size()); }

// A missing file gives a marker rather than an empty string, so it can't be mistaken for an empty
// file, and a failed comparison shows which it was.
std::string FileTextOrMissing(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using zorbe_test::GetEnv;
using zorbe_test::SetEnv;

// The two arguments handed to the program starter.
struct Launch {
  std::string program, folder;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  // Builds a private tree and points the current directory, home, cache and temporary folders into
  // it. The default scene is the successful one: version 101 on offer against 100 installed, a
  // matching updater, and a player who says Yes. Each test then changes only what it is about.
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    for (const char* d : {"game", "home", "tmp", "cache", "elsewhere"}) fs::create_directories(root_ / d);
    // Kept so that TearDown can leave the temporary tree again. The engine caches the current
    // directory, so each change of it is followed by a reset of that cache.
    oldCwd_ = fs::current_path();
    fs::current_path(root_ / "game");
    ResetCurrentDirectoryCache();
    // The system settings file the definition names (the game cannot run
    // without it).
    fs::create_directories(root_ / "game" / "data");
    std::ofstream(root_ / "game" / "data" / "system.xml") << "<system/>\n";
    // The old values are read before any is overwritten. An unset variable is kept as nullopt,
    // which unsets it again in TearDown.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"})
      saved_.push_back({name, GetEnv(name)});
    SetEnv("HOME", (root_ / "home").string());
    SetEnv("XDG_DATA_HOME", std::nullopt);
    // With this unset, the settings are looked for under HOME/.config, which is where WriteIni
    // puts them.
    SetEnv("XDG_CONFIG_HOME", std::nullopt);
    SetEnv("XDG_CACHE_HOME", (root_ / "cache").string());
    SetEnv("TMPDIR", (root_ / "tmp").string());
    dialogs_.setAnswer(true);  // the player answers Yes
    // Reports success without starting a process, so the engine goes on as if the updater were
    // running.
    DaDor::Net_SetProgramStarter([this](const std::string& program, const std::string& folder) {
      launches_.push_back({program, folder});
      return true;
    });
    // Asks the main loop to quit at its first frame, so StartEngine returns. A frames_ of 1
    // therefore means the game ran, and 0 means it gave way to the updater.
    SetFrameObserver([this](CMain& main) {
      ++frames_;
      main.QuitRequested = 1;
    });
    ServeUpdater(kUpdater);
    server_.set("/version.txt", {200, "101\r\n"});
    WriteDefine(server_.url("/version.txt"), server_.url("/kv_update.exe"));
  }
  // The frame observer and the program starter capture this fixture, so they are removed before it
  // is destroyed.
  void TearDown() override {
    SetFrameObserver(nullptr);
    DaDor::Net_SetProgramStarter(nullptr);
    SetEngineMessageSink(nullptr);
    fs::current_path(oldCwd_);
    ResetCurrentDirectoryCache();
    for (const auto& [name, value] : saved_) SetEnv(name.c_str(), value);
    DataPath.clear();
  }
  // The updater, its CRC side file and its SHA-256 as the server publishes them.
  void ServeUpdater(const std::string& bytes) {
    server_.set("/kv_update.exe", {200, bytes});
    // Both sums come from the same bytes as the program, so the three files agree until a test
    // replaces one of them.
    server_.set("/kv_update.exe.crc", {200, ChecksumText(bytes)});
    server_.set("/kv_update.exe.sha256", {200, Sha256(bytes) + "  kv_update.exe\n"});
  }
  void WriteDefine(const std::string& versionUrl, const std::string& fileUrl, const std::string& sha256 = "",
                   int version = 100) {
    std::ofstream(root_ / "game" / "zorbe.define")
        << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
           "<game><title>Fixture</title><windowtitle>Fixture</windowtitle><description>d</description>"
           "<datafolder>data</datafolder><save folder=\"\\fixture\\net\\\" extension=\"kvx\"/>"
           "<setting><system file=\"system.xml\"/><config file=\"c.xml\"/><dialog file=\"d.xml\"/>"
           "<menu file=\"m.xml\"/><backlog file=\"b.xml\"/><script file=\"s.xml\"/></setting>"
           "<screen width=\"320\" height=\"240\" bpp=\"32\" fps=\"30\"/>"
           "<network><updateinformation>"
        << versionUrl << "</updateinformation><updatefile>" << fileUrl << "</updatefile>"
        << (sha256.empty() ? "" : "<updatesha256>" + sha256 + "</updatesha256>") << "</network><version>" << version
        << "</version></game>\n";
  }
  void WriteIni(const std::string& text) {
    const fs::path base = root_ / "home" / ".config" / "zorbe" / "fixture" / "net";
    fs::create_directories(base);
    std::ofstream(base / "zorbe.ini") << text;
  }
  // Where the update check keeps its download, below XDG_CACHE_HOME. SetUp doesn't create it, so
  // its existence shows that the engine got as far as preparing a download.
  fs::path Folder() const { return root_ / "cache" / "zorbe" / "fixture" / "net" / "updater"; }
  // With ".crc" as the suffix this reads the checksum kept beside the program.
  std::string Downloaded(const std::string& suffix = "") const {
    return FileTextOrMissing(Folder() / ("kv_update.exe" + suffix));
  }
  // Counts only the questions put to the player. Failure messages are looked for in lib_.boxes
  // instead.
  size_t YesNoBoxes() const {
    size_t n = 0;
    for (const auto& b : dialogs_.boxes())
      if (b.kind == platform::DialogKind::YesNo) ++n;
    return n;
  }
  // Compares whole addresses, so asking for "/kv_update.exe" does not count the requests for its
  // .crc and .sha256 files.
  size_t Requests(const std::string& uri) const {
    const auto uris = server_.uris();
    return static_cast<size_t>(std::count(uris.begin(), uris.end(), uri));
  }
  // Nothing of the update is ever put in the shared temporary folder.
  bool NoUpdaterInTemporaryFolder() const {
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "tmp")) {
      const std::string name = entry.path().filename().string();
      // Catches the program, its side files by their common prefix, and the folder itself, at any
      // depth.
      if (name.rfind("kv_update", 0) == 0 || name == "updater") return false;
    }
    return true;
  }

  // Must stay ahead of lib_, which is a reference into it.
  net_test::Environment env_;
  zorbe_test::FakeEngineLibrary& lib_ = env_.lib;
  zorbe_test::RecordingDialogSink dialogs_;
  zorbe_test::TempDir tmp_{"zorbe_net_update"};
  net_test::TestServer server_{net_test::Tls::Trusted};
  fs::path root_, oldCwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::vector<Launch> launches_;
  int frames_ = 0;
};

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedDownloadedCheckedAndStartedInsteadOfTheGame) {
  EXPECT_EQ(StartEngine(""), 0);
  // An ASSERT, because the next line reads the first box.
  ASSERT_EQ(YesNoBoxes(), 1u);
  const std::string& question = dialogs_.boxes()[0].textSjis;
  // Version numbers are in hundredths: 101 is shown as 1.01 and 100 as 1.00.
  EXPECT_EQ(question, UpdateQuestionText("Fixture", 101, 100));
  EXPECT_NE(question.find("Fixture (Version 1.01)"), std::string::npos);
  EXPECT_NE(question.find("1.00"), std::string::npos);
  EXPECT_EQ(Downloaded(), kUpdater);
  EXPECT_EQ(Downloaded(".crc"), ChecksumText(kUpdater));
  // Mode 0700: nobody but the owner can list the folder or put a file in it.
  EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
  ASSERT_EQ(launches_.size(), 1u);
  const std::string folder = (root_ / "cache").string() + "/zorbe/fixture/net/updater/";
  EXPECT_EQ(launches_[0].folder, folder);
  EXPECT_EQ(launches_[0].program, folder + "kv_update.exe");
  EXPECT_EQ(frames_, 0);  // the updater replaces the game: no frame
  // The order matters here: both sums are fetched before the program they are to vouch for.
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/version.txt", "/kv_update.exe.sha256", "/kv_update.exe.crc",
                                                      "/kv_update.exe"}));
  EXPECT_TRUE(lib_.boxes.empty());
  EXPECT_TRUE(NoUpdaterInTemporaryFolder());

  // The next start finds the same updater: only its sums are fetched.
  server_.clearRequests();
  // Only the launches are cleared. The downloaded files stay, as they would between two real
  // starts.
  launches_.clear();
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/version.txt", "/kv_update.exe.sha256", "/kv_update.exe.crc"}));
  EXPECT_EQ(launches_.size(), 1u);
}

// The version may be read over plain http when the definition file says
// so; the updater, a program, never.
TEST_F(UpdateCheckTest, OnlyTheVersionMayComeOverPlainHttp) {
  // A server made without a Tls argument speaks plain http.
  net_test::TestServer plain;
  plain.set("/version.txt", {200, "101\r\n"});
  plain.set("/kv_update.exe", {200, kUpdater});
  plain.set("/kv_update.exe.crc", {200, ChecksumText(kUpdater)});
  // The version comes from the plain server, but the updater and its sums come from the HTTPS one,
  // so the update goes through.
  WriteDefine(plain.url("/version.txt"), server_.url("/kv_update.exe"));
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_EQ(YesNoBoxes(), 1u);
  EXPECT_EQ(launches_.size(), 1u);

  launches_.clear();
  frames_ = 0;
  server_.clearRequests();
  // The right SHA-256 stands in the definition file, so the missing https is the only thing left
  // to refuse.
  WriteDefine(plain.url("/version.txt"), plain.url("/kv_update.exe"), Sha256(kUpdater));
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_TRUE(launches_.empty());
  EXPECT_EQ(frames_, 1);
  ASSERT_EQ(lib_.boxes.size(), 1u);
  EXPECT_NE(lib_.boxes[0].find("not https"), std::string::npos) << lib_.boxes[0];
  // One version request from each of the two starts.
  EXPECT_EQ(plain.uris(), (std::vector<std::string>{"/version.txt", "/version.txt"}));  // never the updater
}

// In each of these cases the game must run as if there were no update: one frame, no message, no
// launch and no request beyond the version.
TEST_F(UpdateCheckTest, NoNewerVersionNoAnswerOrNoStartsTheGameSilently) {
  struct Case {
    const char* name;
    // Status, body and, if given, the way the reply goes wrong. The error and cut-short replies
    // carry 101, a newer version, so a check that looked only at the body would ask the player.
    Route version;
    bool yes;
    // The stalled server gets 300 ms, so that the case ends soon; the others get a limit that a
    // slow machine won't reach.
    int limitMs = net_test::Environment::kGenerousLimitMs;
  } cases[] = {
      {"same version", {200, "100\r\n"}, true},
      {"older version", {200, "99"}, true},
      {"not a number", {200, "<html>oops</html>"}, true},
      {"server error", {500, "101"}, true},
      {"body cut short", {200, "101", Reply::CutShort}, true},
      {"server stalls", {200, "", Reply::Stall}, true, 300},
      {"player says No", {200, "101\r\n"}, false},
  };
  for (const Case& c : cases) {
    // launches_ is not cleared between cases, because it must stay empty through all of them.
    server_.set("/version.txt", c.version);
    server_.clearRequests();
    SetNetworkTimeoutMs(c.limitMs);
    dialogs_.setAnswer(c.yes);
    dialogs_.clear();
    frames_ = 0;
    EXPECT_EQ(StartEngine(""), 0) << c.name;
    EXPECT_EQ(frames_, 1) << c.name;
    EXPECT_TRUE(launches_.empty()) << c.name;
    EXPECT_EQ(server_.uris(), std::vector<std::string>{"/version.txt"}) << c.name;
    // The updater's folder is not even created before the player has agreed.
    EXPECT_FALSE(fs::exists(Folder())) << c.name;
    // The question appears only in the "player says No" case; in the others there is no usable
    // newer version to ask about.
    EXPECT_EQ(YesNoBoxes(), c.yes ? 0u : 1u) << c.name;
    EXPECT_TRUE(lib_.boxes.empty()) << c.name;
  }
  SetNetworkTimeoutMs(net_test::Environment::kGenerousLimitMs);
  // A refused connection, and a server whose certificate does not verify.
  net_test::TestServer untrusted(net_test::Tls::Untrusted);
  untrusted.set("/version.txt", {200, "101\r\n"});
  for (const std::string& url : {"https://127.0.0.1:" + std::to_string(net_test::ClosedPort()) + "/version.txt",
                                 untrusted.url("/version.txt")}) {
    WriteDefine(url, server_.url("/kv_update.exe"));
    frames_ = 0;
    EXPECT_EQ(StartEngine(""), 0) << url;
    EXPECT_EQ(frames_, 1) << url;
    EXPECT_TRUE(lib_.boxes.empty()) << url;
    // A certificate that fails ends the connection in the handshake, before any request is sent.
    EXPECT_TRUE(untrusted.requests().empty()) << url;
  }
}

// After the player's Yes every check must pass; each failure is told, the
// game goes on and nothing is started.
TEST_F(UpdateCheckTest, EveryFailedCheckIsToldAndStartsNothing) {
  // Serves no .sha256 file; the case that uses this server puts the sum in the definition file, so
  // the certificate is what fails.
  net_test::TestServer untrusted(net_test::Tls::Untrusted);
  untrusted.set("/kv_update.exe", {200, kUpdater});
  untrusted.set("/kv_update.exe.crc", {200, ChecksumText(kUpdater)});
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // A part of the message that must be shown. Where it is just "info: ", the case checks that
    // the player is told, not the wording.
    const char* told;
    int limitMs = net_test::Environment::kGenerousLimitMs;
  } cases[] = {
      {"wrong SHA-256 from the server",
       [&] {
         server_.set("/kv_update.exe.sha256", {200, Sha256("another program") + "\n"});
       },
       "not the expected one"},
      {"wrong SHA-256 in the definition file",
       [&] { WriteDefine(server_.url("/version.txt"), server_.url("/kv_update.exe"), Sha256("another program")); },
       "not the expected one"},
      {"no SHA-256 published", [&] { server_.remove("/kv_update.exe.sha256"); }, "SHA-256 could not be had"},
      {"a SHA-256 that is none",
       [&] {
         server_.set("/kv_update.exe.sha256", {200, "<html>Not Found</html>"});
       },
       "SHA-256 could not be had"},
      {"truncated download",
       [&] {
         server_.set("/kv_update.exe", {200, kUpdater, Reply::CutShort});
       },
       "info: "},
      {"updater stalls",
       [&] {
         server_.set("/kv_update.exe", {200, kUpdater, Reply::Stall});
       },
       "info: ", 300},
      {"checksum does not match",
       [&] {
         // The size is right, as kUpdater has 17 bytes; only the CRC is wrong.
         server_.set("/kv_update.exe.crc", {200, "deadbeef 17"});
       },
       "info: "},
      {"updater server's certificate does not verify",
       [&] { WriteDefine(server_.url("/version.txt"), untrusted.url("/kv_update.exe"), Sha256(kUpdater)); }, "info: "},
      {"folder open to others",
       [&] {
         // Mode 0755: others can read and enter the folder but not write to it, and even that is
         // refused.
         fs::create_directories(Folder());
         fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
       },
       "not private"},
      {"link planted at the folder",
       [&] {
         // Only the parents are made, so that the link itself can take the place of the last
         // folder.
         fs::create_directories(Folder().parent_path());
         fs::create_directory_symlink(root_ / "elsewhere", Folder());
       },
       "symbolic link"},
  };
  for (const Case& c : cases) {
    // Starts each case without the files, permissions or link of the one before. Removing the tree
    // deletes the planted link, not the folder it points to.
    fs::remove_all(root_ / "cache");
    fs::create_directories(root_ / "cache");
    ServeUpdater(kUpdater);
    WriteDefine(server_.url("/version.txt"), server_.url("/kv_update.exe"));
    // Runs after the working defaults are back in place, so that each case breaks one thing only.
    c.arrange();
    SetNetworkTimeoutMs(c.limitMs);
    lib_.boxes.clear();
    frames_ = 0;
    EXPECT_EQ(StartEngine(""), 0) << c.name;
    // Restored before the checks, since a failing ASSERT leaves the test at once and would keep
    // the short limit.
    SetNetworkTimeoutMs(net_test::Environment::kGenerousLimitMs);
    EXPECT_TRUE(launches_.empty()) << c.name;
    EXPECT_EQ(frames_, 1) << c.name;
    ASSERT_EQ(lib_.boxes.size(), 1u) << c.name;
    EXPECT_EQ(lib_.boxes[0].rfind("info: ", 0), 0u) << c.name;
    EXPECT_NE(lib_.boxes[0].find(c.told), std::string::npos) << c.name << ": " << lib_.boxes[0];
    // No program is left to be started by anyone later.
    EXPECT_NE(Downloaded(), kUpdater) << c.name;
    // Shows that nothing was written through the planted link.
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere")) << c.name;
    EXPECT_TRUE(NoUpdaterInTemporaryFolder()) << c.name;
  }
}

// A link planted at the updater's own name is replaced by the download; the
// file it names is never written, read as the updater or started.
TEST_F(UpdateCheckTest, ALinkPlantedAtTheUpdaterIsReplacedNotFollowed) {
  fs::create_directories(Folder());
  // The folder itself must pass the privacy check, or the start would be refused before the link
  // inside it is looked at.
  fs::permissions(Folder(), fs::perms::owner_all);
  // With identical bytes the sums can't tell the planted file from the real one, so the test turns
  // on the link alone.
  std::ofstream(root_ / "elsewhere" / "planted") << kUpdater;  // even the same bytes
  fs::create_symlink(root_ / "elsewhere" / "planted", Folder() / "kv_update.exe");
  std::ofstream(Folder() / "kv_update.exe.crc") << ChecksumText(kUpdater);
  EXPECT_EQ(StartEngine(""), 0);
  ASSERT_EQ(launches_.size(), 1u);
  // symlink_status looks at the entry itself; status would follow a link and report a regular file
  // in both cases.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder() / "kv_update.exe")));
  EXPECT_EQ(Downloaded(), kUpdater);
  // The planted copy was not accepted as an earlier download: the program was fetched once.
  EXPECT_EQ(Requests("/kv_update.exe"), 1u);
  EXPECT_EQ(FileTextOrMissing(root_ / "elsewhere" / "planted"), kUpdater);
}

// A copy kept from an earlier download that is not the program the sum
// names (changed since, or a new updater with the same CRC) is fetched
// anew, once, and then started.
TEST_F(UpdateCheckTest, AKeptCopyThatFailsTheSumIsFetchedAnew) {
  fs::create_directories(Folder());
  fs::permissions(Folder(), fs::perms::owner_all);
  // The bytes differ from the served updater, while the side file written next claims that they
  // match it.
  std::ofstream(Folder() / "kv_update.exe") << "#!/bin/sh\necho something else\n";
  std::ofstream(Folder() / "kv_update.exe.crc") << ChecksumText(kUpdater);
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_EQ(launches_.size(), 1u);
  EXPECT_EQ(Downloaded(), kUpdater);
  // Exactly one fetch: the kept copy is neither started nor downloaded over and over.
  EXPECT_EQ(Requests("/kv_update.exe"), 1u);
  EXPECT_TRUE(lib_.boxes.empty());
}

TEST_F(UpdateCheckTest, TheNetworkSettingOffMakesNoRequest) {
  // The server still offers version 101, so the silence comes from this setting alone.
  WriteIni("[SYSTEM]\nNETWORK=0\n");
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(frames_, 1);
}

TEST_F(UpdateCheckTest, ADefinitionFileWithoutAddressesMakesNoRequest) {
  // The address elements are still written, but empty.
  WriteDefine("", "");
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(frames_, 1);
}

// The scheme is matched in any letter case, and an address with no host after it does not count.
TEST(UpdateUrlTest, OnlyHttpsAddressesAreHttps) {
  EXPECT_TRUE(IsHttpsUrl("https://update.example.jp/u.exe"));
  EXPECT_TRUE(IsHttpsUrl("HTTPS://update.example.jp/u.exe"));
  EXPECT_FALSE(IsHttpsUrl("http://update.example.jp/u.exe"));
  EXPECT_FALSE(IsHttpsUrl("update.example.jp/u.exe"));
  EXPECT_FALSE(IsHttpsUrl("https://"));
  EXPECT_FALSE(IsHttpsUrl(""));
}

}  // namespace

namespace {

// LaunchUpdater hands the updater in its folder and the sum to the checked
// start; a refusal comes back with its reason.
TEST(LaunchUpdaterTest, TheUpdaterIsStartedFromItsFolder) {
  zorbe_test::TempDir tmp("zorbe_net_launch");
  const std::string folder = tmp.path();  // ASCII: the same as an engine path
  ASSERT_TRUE(tmp.Write("kv_update.exe", kUpdater));
  // Owner only, like the folder that the update check makes for itself.
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0700), 0);
  std::vector<Launch> launches;
  // Captures the local list by reference, so it is removed again before the test ends.
  DaDor::Net_SetProgramStarter([&](const std::string& program, const std::string& f) {
    launches.push_back({program, f});
    return true;
  });
  std::string why;
  EXPECT_EQ(LaunchUpdater(folder, Sha256(kUpdater), &why), DaDor::NetStartResult::Started) << why;
  EXPECT_EQ(LaunchUpdater(folder + "/", Sha256(kUpdater), &why), DaDor::NetStartResult::Started) << why;
  // Refused before the starter is called, which is why only two launches are counted below. The
  // reason names the file.
  EXPECT_EQ(LaunchUpdater(folder, Sha256("other"), &why), DaDor::NetStartResult::SumMismatch);
  EXPECT_NE(why.find("kv_update.exe"), std::string::npos) << why;
  DaDor::Net_SetProgramStarter(nullptr);
  ASSERT_EQ(launches.size(), 2u);
  // A folder without a final separator gets a backslash, the engine's own; one that already ends
  // in "/" is used as it is, with no second separator.
  EXPECT_EQ(launches[0].program, folder + "\\kv_update.exe");
  EXPECT_EQ(launches[0].folder, folder);
  EXPECT_EQ(launches[1].program, folder + "/kv_update.exe");
}

}  // namespace
