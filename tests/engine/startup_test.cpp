#include "engine/startup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "lib/base/player_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/default_settings.h"
#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/system_folders.h"
#include "lib/base/host_files.h"
#include "lib/base/library.h"
#include "tests/support/env_var.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/quiet_screen_mode.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char kDefine[] =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
    "<game><title>t</title><windowtitle>Fixture Game</windowtitle><description>d</description>"
    "<datafolder>data</datafolder><save folder=\"\\fixture\\game\\\" extension=\"kvx\"/>"
    "<setting><system file=\"system.xml\"/><config file=\"c.xml\"/><dialog file=\"d.xml\"/>"
    "<menu file=\"m.xml\"/><backlog file=\"b.xml\"/><script file=\"s.xml\"/></setting>"
    "<screen width=\"640\" height=\"480\" bpp=\"32\" fps=\"30\"/><version>1</version></game>\n";

using zorbe_test::GetEnv;
using zorbe_test::SetEnv;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game folder with "zorbe.define" as the current directory, HOME and the
// temporary folder inside a fresh folder.
class StartupTest : public ::testing::Test {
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
    oldConfig_ = GetEnv("XDG_CONFIG_HOME");
    oldCache_ = GetEnv("XDG_CACHE_HOME");
    SetEnv("HOME", (root_ / "home").string());
    SetEnv("XDG_DATA_HOME", std::nullopt);
    SetEnv("XDG_CONFIG_HOME", std::nullopt);
    SetEnv("XDG_CACHE_HOME", std::nullopt);
    SetEnv("TMPDIR", (root_ / "tmp").string());
    WriteDefine(kDefine);
    // The system settings file the definition names: without it the game
    // cannot run and no window opens.
    fs::create_directories(root_ / "game" / "data");
    std::ofstream(root_ / "game" / "data" / "system.xml") << "<system/>\n";
    lib_.recordPerFrameCalls = false;
    lib_.pumpStopAfter = 3;
  }
  void TearDown() override {
    SetEngineMessageSink(nullptr);
    fs::current_path(oldCwd_);
    ResetCurrentDirectoryCache();
    SetEnv("HOME", oldHome_);
    SetEnv("XDG_DATA_HOME", oldXdg_);
    SetEnv("TMPDIR", oldTmp_);
    SetEnv("XDG_CONFIG_HOME", oldConfig_);
    SetEnv("XDG_CACHE_HOME", oldCache_);
    std::error_code ec;
    fs::permissions(SaveBase(), fs::perms::owner_all, ec);  // so the folder can go
    DataPath.clear();
  }
  void WriteDefine(const std::string& text) { std::ofstream(root_ / "game" / "zorbe.define") << text; }
  // The player's folders for the save folder "\\fixture\\game\\".
  fs::path SaveBase() const { return root_ / "home" / ".local" / "share" / "zorbe" / "fixture" / "game"; }
  fs::path SettingsBase() const { return root_ / "home" / ".config" / "zorbe" / "fixture" / "game"; }
  fs::path CacheBase() const { return root_ / "home" / ".cache" / "zorbe" / "fixture" / "game"; }
  // Where earlier versions kept all of them.
  fs::path EarlierBase() const { return root_ / "home" / ".local" / "share" / "fixture" / "game"; }
  void WriteIni(const std::string& text) {
    fs::create_directories(SettingsBase());
    std::ofstream(SettingsBase() / "zorbe.ini") << text;
  }
  std::string IniValue(const std::string& key) {
    const std::string ini = ReadFile(SettingsBase() / "zorbe.ini");
    const size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos) return "?";
    const size_t start = at + key.size() + 2;
    return ini.substr(start, ini.find_first_of("\r\n", start) - start);
  }
  std::vector<std::string> CallsUpTo(const std::string& last) {
    std::vector<std::string> out;
    for (const std::string& c : lib_.calls) {
      out.push_back(c);
      if (c == last) break;
    }
    return out;
  }

  zorbe_test::FakeEngineLibrary lib_;
  zorbe_test::TempDir tmp_{"zorbe_startup"};
  fs::path root_;
  fs::path oldCwd_;
  std::optional<std::string> oldHome_, oldXdg_, oldTmp_, oldConfig_, oldCache_;
};

TEST_F(StartupTest, StartsInOrderRunsAndEndsWithTheSettingsWrittenLast) {
  std::ofstream(root_ / "game" / "log.txt") << "old log";
  bool checkedAtShutdown = false;
  lib_.onRecord = [&](const std::string& line) {
    if (line != "LibraryShutdown") return;
    // CMain is gone: the global flags are written, the settings not yet.
    checkedAtShutdown = true;
    EXPECT_TRUE(fs::exists(SaveBase() / "zorbe.global"));
    EXPECT_FALSE(fs::exists(SettingsBase() / "zorbe.ini"));
  };
  EXPECT_EQ(StartEngine(""), 0);

  const std::vector<std::string> expected = {
      "LogSetEnabled 0",
      "WindowSetCaption ZORBE",
      "WindowSetCaption Fixture Game version 0.01",  // the title as the definition file builds it
      "WindowSetIcon 103",
      "ScreenSetIgnoreMonitorSize 0",            // ACCELERATOR 1 and USEVRAM 1 by default
      "ScreenSetRestartGraphicsOnModeChange 0",  // a mode change keeps every handle
      "WindowSetRunWhileInactive 1",
      "WindowSetResizable 1 1",  // the frame in play from the start
      "ArchiveSetKeyString _zzoorrbbee_",
      "ArchiveSetExtension bin",
      "ScreenSetWaitVBlank 1",
      "InputSetUseJoypadVibration 0",  // until the player switches it on
      "ScreenSetClearColor 0 0 0",
      "ScreenSetMode 640 480 32 60",
      "ChangeWindowMode 1",
      "ScreenSelectFullScreenMode 0",
      "LibraryStartup",
      "CreateRenderTarget 640 480 0",
      "SetFilterMode 1",
  };
  EXPECT_EQ(CallsUpTo("SetFilterMode 1"), expected);
  EXPECT_TRUE(lib_.Called("BaseSetCurrentCharCode 932"));
  EXPECT_GT(lib_.IndexOf("LibraryShutdown"), lib_.IndexOf("BaseSetCurrentCharCode 932"));
  EXPECT_EQ(lib_.pumpCount, 4);  // three frames, then the window closed
  EXPECT_TRUE(checkedAtShutdown);

  EXPECT_TRUE(fs::is_directory(SaveBase()));
  EXPECT_TRUE(fs::is_directory(SaveBase() / "SaveData"));
  EXPECT_TRUE(fs::is_directory(CacheBase()));
  EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "nothing is left in the temporary folder";
  EXPECT_TRUE(fs::exists(SettingsBase() / "zorbe.ini"));
  EXPECT_LE(fs::last_write_time(SaveBase() / "zorbe.global"), fs::last_write_time(SettingsBase() / "zorbe.ini"));
  // The run wrote no log (the library's is off): the game's own "log.txt"
  // is left as it was.
  EXPECT_EQ(ReadFile(root_ / "game" / "log.txt"), "old log");
  EXPECT_TRUE(lib_.boxes.empty());

  EXPECT_EQ(DataPath, "data\\");
  EXPECT_EQ(UpdatePath, "data\\update\\");
  EXPECT_EQ(SaveDataPath, SaveBasePath + "SaveData/");
  EXPECT_EQ(NetworkCachePath, CachePath);
  EXPECT_EQ(CachePath.find("\\\\"), std::string::npos);
  EXPECT_EQ(TheSettings, nullptr);
  EXPECT_EQ(TheConfig, nullptr);
  EXPECT_EQ(TheMain, nullptr);
}

// The pads rumble only when the player's settings say so.
TEST_F(StartupTest, PadVibrationFollowsThePlayersSetting) {
  for (const char* stored : {"0", "1"}) {
    lib_.calls.clear();
    lib_.startupResult = -1;
    WriteIni(std::string("[SYSTEM]\nACCELERATOR=1\nUSEVRAM=1\n[PAD]\nVIBRATION=") + stored + "\n");
    EXPECT_EQ(StartEngine(""), -1);
    EXPECT_TRUE(lib_.Called(std::string("InputSetUseJoypadVibration ") + stored)) << stored;
  }
}

// --windowed and --fullscreen hold for the run; the settings keep the
// player's own choice.
TEST_F(StartupTest, AWindowAskedForOnTheCommandLineIsNotStored) {
  for (const auto window : {StartOptions::Window::Windowed, StartOptions::Window::FullScreen}) {
    for (const char* stored : {"0", "1"}) {
      lib_.calls.clear();
      lib_.startupResult = -1;
      WriteIni(std::string("[SYSTEM]\nWINDOW=") + stored + "\nACCELERATOR=1\nUSEVRAM=1\n");
      StartOptions options;
      options.window = window;
      EXPECT_EQ(StartEngine(options), -1);
      EXPECT_EQ(IniValue("WINDOW"), stored);
    }
  }
}

TEST_F(StartupTest, RendererChoice) {
  struct Case {
    const char* commandLine;
    const char* ini;
    std::vector<std::string> rendererCalls;  // in order
    const char* window;                      // WINDOW as written at the end
    const char* vsync;
  };
  const Case cases[] = {
      {"-safemode",
       "[SYSTEM]\nWINDOW=1\nACCELERATOR=1\nUSEVRAM=1\n",
       {"GraphicsSetUseHardware 0", "ScreenSetIgnoreMonitorSize 0"},
       "0",
       "0"},
      {"-SAFEMODE", "[SYSTEM]\nWINDOW=1\n", {"ScreenSetIgnoreMonitorSize 0"}, "1", "1"},
      {"-safemode x", "[SYSTEM]\nWINDOW=1\n", {"ScreenSetIgnoreMonitorSize 0"}, "1", "1"},
      {"-safemode ", "[SYSTEM]\nWINDOW=1\n", {"ScreenSetIgnoreMonitorSize 0"}, "1", "1"},
      {"", "[SYSTEM]\nWINDOW=1\nACCELERATOR=1\nUSEVRAM=0\n", {"GraphicsSetUseHardware 0"}, "1", "0"},
      {"",
       "[SYSTEM]\nWINDOW=1\nACCELERATOR=0\n",
       {"GraphicsSetUseHardware 0", "ScreenSetIgnoreMonitorSize 0", "GraphicsSetUseHardware 0"},
       "0",
       "0"},
  };
  for (const Case& c : cases) {
    lib_.calls.clear();
    lib_.useHardware = 1;
    lib_.pumpCount = 0;
    lib_.startupResult = -1;  // the choice is made before the start
    WriteIni(c.ini);
    EXPECT_EQ(StartEngine(c.commandLine), -1);
    std::vector<std::string> renderer;
    for (const std::string& call : lib_.calls)
      if (call.rfind("GraphicsSetUseHardware", 0) == 0 || call.rfind("ScreenSetIgnoreMonitorSize", 0) == 0)
        renderer.push_back(call);
    EXPECT_EQ(renderer, c.rendererCalls) << "'" << c.commandLine << "' " << c.ini;
    EXPECT_EQ(IniValue("WINDOW"), c.window) << "'" << c.commandLine << "' " << c.ini;
    EXPECT_EQ(IniValue("VSYNCWAIT"), c.vsync) << "'" << c.commandLine << "' " << c.ini;
    // What the library is told, not only what is stored.
    EXPECT_TRUE(lib_.Called(std::string("ScreenSetWaitVBlank ") + c.vsync)) << "'" << c.commandLine << "' " << c.ini;
  }
}

TEST_F(StartupTest, AeroOffAsksForNoDesktopComposition) {
  for (int aero : {0, 1}) {
    lib_.calls.clear();
    lib_.startupResult = -1;
    WriteIni("[SYSTEM]\nAERO=" + std::to_string(aero) + "\n");
    StartEngine("");
    EXPECT_EQ(lib_.Called("GraphicsSetDisableDesktopComposition 1"), aero == 0);
  }
}

// A display list that exists only once the library has started, as the
// real one does.
class DisplaysAfterStart final : public zorbe_test::QuietScreenModeBackend {
 public:
  explicit DisplaysAfterStart(const zorbe_test::FakeEngineLibrary& lib) : lib_(lib) {}
  void EnumerateMonitors(bool (*report)(const MonitorRect&)) override {
    if (!lib_.Called("LibraryStartup")) return;
    report(MonitorRect{0, 0, 1920, 1080});
    report(MonitorRect{1920, 0, 3200, 1024});
  }
  MonitorRect MainWindowRect() override { return MonitorRect{2000, 100, 2640, 580}; }
  void MoveWindow(int x, int y, int, int, Stacking) override { moves.push_back({x, y}); }
  std::vector<std::pair<int, int>> moves;

 private:
  const zorbe_test::FakeEngineLibrary& lib_;
};

// The monitor table is filled after the library has its displays, so a
// window saved on the second monitor opens there again.
TEST_F(StartupTest, MonitorTableIsFilledAfterTheLibraryStarts) {
  DisplaysAfterStart backend(lib_);
  SetScreenModeBackend(&backend);
  TheMonitors = MonitorTable{};
  const int result = StartEngine("");
  SetScreenModeBackend(nullptr);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(TheMonitors.count, 2);
  EXPECT_EQ(TheMonitors.rects[1].left, 1920);
  EXPECT_EQ(FindMonitor(TheMonitors, 2320, 340, 1920, 1080).left, 1920);
  TheMonitors = MonitorTable{};
}

TEST_F(StartupTest, MissingDefinitionFileEndsAtOnce) {
  fs::remove(root_ / "game" / "zorbe.define");
  EXPECT_EQ(StartEngine(""), -1) << "start-up cannot go on: a failure for launchers and scripts";
  EXPECT_FALSE(lib_.Called("LibraryStartup"));
  EXPECT_FALSE(lib_.Called("WindowSetIcon"));
  for (const char* folder : {".local", ".config", ".cache"})
    EXPECT_FALSE(fs::exists(root_ / "home" / folder)) << folder;
  EXPECT_EQ(TheSettings, nullptr);
}

TEST_F(StartupTest, RefusedLibraryStillWritesTheSettings) {
  lib_.startupResult = -1;
  EXPECT_EQ(StartEngine(""), -1);
  ASSERT_EQ(lib_.boxes.size(), 1u) << "the refusal is shown, not only logged";
  EXPECT_EQ(lib_.boxes[0], "fatal: " + DaDor::PlayerText_Get(DaDor::PlayerText::LibraryFailed));
  EXPECT_TRUE(fs::exists(SettingsBase() / "zorbe.ini"));
  EXPECT_FALSE(fs::exists(SaveBase() / "zorbe.global"));
  EXPECT_FALSE(lib_.Called("CreateRenderTarget"));
  EXPECT_FALSE(lib_.Called("LibraryShutdown"));
  // The library's own cause follows on the next line when it gave one.
  lib_.boxes.clear();
  lib_.failureText = "no display to open a window on";
  EXPECT_EQ(StartEngine(""), -1);
  ASSERT_EQ(lib_.boxes.size(), 1u);
  EXPECT_EQ(lib_.boxes[0],
            "fatal: " + DaDor::PlayerText_Get(DaDor::PlayerText::LibraryFailed) + "\nno display to open a window on");
}

TEST_F(StartupTest, FailedMainScreenShowsItsBoxAndWritesTheSettings) {
  lib_.renderTarget = -1;
  EXPECT_EQ(StartEngine(""), -1);
  ASSERT_EQ(lib_.boxes.size(), 1u);
  // "メインスクリーンの生成に失敗しました", the system's own text first
  EXPECT_EQ(lib_.boxes[0].rfind("fatal: \x83\x81\x83\x43\x83\x93\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x82\xcc"
                                "\x90\xb6\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd",
                                0),
            0u);
  EXPECT_EQ(lib_.boxes[0], "fatal: " + DaDor::PlayerText_Get(DaDor::PlayerText::MainScreenFailed));
  EXPECT_TRUE(fs::exists(SettingsBase() / "zorbe.ini"));
  EXPECT_FALSE(lib_.Called("LibraryShutdown"));  // the library is left started
}

// Hardware drawing asked for but not there: the player is told once per
// machine, and never when they chose software drawing themselves (the
// command line or the settings).
TEST_F(StartupTest, TheNoHardwareNoticeIsShownOncePerMachine) {
  // The library starts without 3D drawing whatever was asked.
  lib_.onRecord = [&](const std::string& line) {
    if (line == "LibraryStartup") lib_.useHardware = 0;
  };
  const fs::path marker = NoHardwareNoticeMarker();
  EXPECT_EQ(marker, root_ / "home" / ".config" / "zorbe" / "no-3d-notice");
  struct Run {
    const char* name;
    const char* commandLine;
    const char* ini;
    size_t boxes;  // notices shown
  };
  const Run runs[] = {
      {"software on the command line", "-safemode", "[SYSTEM]\nACCELERATOR=1\nUSEVRAM=1\n", 0},
      {"software in the settings", "", "[SYSTEM]\nACCELERATOR=0\n", 0},
      {"video memory off in the settings", "", "[SYSTEM]\nACCELERATOR=1\nUSEVRAM=0\n", 0},
      {"hardware asked for", "", "[SYSTEM]\nACCELERATOR=1\nUSEVRAM=1\n", 1},
      {"hardware asked for again", "", "[SYSTEM]\nACCELERATOR=1\nUSEVRAM=1\n", 0},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    lib_.boxes.clear();
    lib_.useHardware = 1;
    WriteIni(r.ini);
    EXPECT_EQ(StartEngine(r.commandLine), 0);
    ASSERT_EQ(lib_.boxes.size(), r.boxes);
    if (r.boxes) {
      EXPECT_EQ(lib_.boxes[0], "info: " + DaDor::PlayerText_Get(DaDor::PlayerText::NoHardware));
    }
    // Remembered from the first notice on.
    EXPECT_EQ(fs::exists(marker), std::string(r.name).rfind("hardware asked", 0) == 0);
  }
}

// A start that ends up drawing in software (no device, or the display's GL
// not known yet) paces its frames by the frame timer alone, as a start with
// software chosen does, instead of waiting for a blank at each present; the
// wait set before the start can no longer change (the library refuses it),
// so the software present is told. The settings keep the player's choice.
TEST_F(StartupTest, AStartDrawingInSoftwareWaitsForNoBlank) {
  struct Run {
    const char* name;
    const char* vsyncWait;
    int deviceAfterStart;          // GraphicsDeviceActive after the start
    bool softwarePresentWaitsNot;  // told after the start
  };
  const Run runs[] = {
      {"device there", "1", 1, false},
      {"no device after all", "1", 0, true},
      {"no device, waits off anyway", "0", 0, true},
      {"the display's GL not known yet", "1", -1, true},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    lib_.calls.clear();
    lib_.useHardware = 1;
    lib_.onRecord = [&](const std::string& line) {
      if (line == "LibraryStartup") lib_.useHardware = r.deviceAfterStart;
    };
    WriteIni(std::string("[SYSTEM]\nACCELERATOR=1\nUSEVRAM=1\nVSYNCWAIT=") + r.vsyncWait + "\n");
    EXPECT_EQ(StartEngine(""), 0);
    EXPECT_TRUE(lib_.Called(std::string("ScreenSetWaitVBlank ") + r.vsyncWait));
    EXPECT_LT(lib_.IndexOf(std::string("ScreenSetWaitVBlank ") + r.vsyncWait), lib_.IndexOf("LibraryStartup"));
    EXPECT_EQ(lib_.Called("ScreenSetSoftwarePresentWait 0"), r.softwarePresentWaitsNot);
    if (r.softwarePresentWaitsNot) {
      EXPECT_GT(lib_.IndexOf("ScreenSetSoftwarePresentWait 0"), lib_.IndexOf("LibraryStartup"));
    }
    EXPECT_EQ(IniValue("VSYNCWAIT"), r.vsyncWait);
  }
}

// An unwritable save folder is reported at start as an error the game goes
// on from (not labelled fatal); the run goes on.
TEST_F(StartupTest, UncreatableSaveFolderIsReportedAtStart) {
  fs::create_directories(root_ / "home" / ".local" / "share" / "zorbe");
  std::ofstream(root_ / "home" / ".local" / "share" / "zorbe" / "fixture") << "a file where a folder belongs";
  EXPECT_EQ(StartEngine(""), 0);
  ASSERT_GE(lib_.boxes.size(), 2u);  // the save folder and its save-data folder
  EXPECT_EQ(lib_.boxes[0].rfind("error: \x83\x74\x83\x48\x83\x8b\x83\x5f", 0), 0u);  // "フォルダ…"
  EXPECT_NE(lib_.boxes[0].find("fixture"), std::string::npos);
  EXPECT_TRUE(lib_.Called("LibraryStartup"));
}

TEST(CreateDirectoriesTest, Table) {
  zorbe_test::TempDir tmp("zorbe_mkdirs");
  ASSERT_TRUE(tmp.ok());
  const std::string root = tmp.path();
  std::ofstream(root + "/file") << "x";
  struct Case {
    std::string path;
    bool ok;
    std::string check;  // a folder that must exist afterwards
  };
  // "表" is 0x95 0x5C: its trail byte is a backslash and must not split the name.
  const std::string hyo = "\x95\x5c";
  const Case cases[] = {
      {root + "\\a\\b\\c\\", true, root + "/a/b/c"},
      {root + "\\a\\b\\c\\", true, root + "/a/b/c"},  // already there
      {root + "/x/y", true, root + "/x/y"},
      {root + "\\" + hyo + "\\sub\\", true, root + "/\xe8\xa1\xa8/sub"},
      {root + "\\file\\sub\\", false, ""},
      {"", true, ""},
      {root + "\\" + std::string(300, 'n') + "\\", false, ""},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CreateDirectories(c.path, &why), c.ok) << c.path;
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.path;
    }
    if (!c.check.empty()) {
      EXPECT_TRUE(fs::is_directory(c.check)) << c.check;
    }
  }
  EXPECT_FALSE(fs::exists(root + "/\x95"));
}

TEST(SpecialFolders, ApplicationDataDocumentsAndTemporary) {
  const auto home = GetEnv("HOME"), xdg = GetEnv("XDG_DATA_HOME"), tmp = GetEnv("TMPDIR");
  char out[520];
  SetEnv("HOME", "/home/player");
  SetEnv("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(GetSpecialFolderPath(out, kFolderApplicationData), 1);
  EXPECT_STREQ(out, "/home/player/.local/share/");
  SetEnv("XDG_DATA_HOME", "/data/xdg");
  EXPECT_EQ(GetSpecialFolderPath(out, kFolderApplicationData), 1);
  EXPECT_STREQ(out, "/data/xdg/");
  SetEnv("XDG_DATA_HOME", "relative/xdg");  // not absolute: not used
  EXPECT_EQ(GetSpecialFolderPath(out, kFolderApplicationData), 1);
  EXPECT_STREQ(out, "/home/player/.local/share/");
  EXPECT_EQ(GetSpecialFolderPath(out, kFolderDocuments), 1);
  EXPECT_STREQ(out, "/home/player/");
  // Without HOME the account's home folder stands in.
  SetEnv("HOME", std::nullopt);
  SetEnv("XDG_DATA_HOME", std::nullopt);
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  const std::string accountHome = std::string(account->pw_dir) + (fs::path(account->pw_dir).has_filename() ? "/" : "");
  EXPECT_EQ(GetSpecialFolderPath(out, kFolderApplicationData), 1);
  EXPECT_EQ(std::string(out), accountHome + ".local/share/");
  EXPECT_EQ(GetSpecialFolderPath(out, kFolderDocuments), 1);
  EXPECT_EQ(std::string(out), accountHome);
  SetEnv("HOME", "relative");
  EXPECT_EQ(GetSpecialFolderPath(out, kFolderDocuments), 1);
  EXPECT_EQ(std::string(out), accountHome);
  EXPECT_EQ(GetSpecialFolderPath(out, 99), 0);
  EXPECT_STREQ(out, "");
  SetEnv("TMPDIR", "/scratch");
  EXPECT_EQ(GetTemporaryFolder(), "/scratch/");
  SetEnv("TMPDIR", std::nullopt);
  EXPECT_EQ(GetTemporaryFolder(), "/tmp/");
  SetEnv("HOME", home);
  SetEnv("XDG_DATA_HOME", xdg);
  SetEnv("TMPDIR", tmp);
}

}  // namespace

namespace {

// The sample game through the real media library on SDL's dummy driver: the
// definition file reads without a message, the window opens, frames run
// until the test asks to quit, and the files are written.
TEST_F(StartupTest, SampleRunsOverTheRealLibrary) {
  const fs::path sample = fs::path(ZORBE_SOURCE_DIR) / "sample";
  ASSERT_TRUE(fs::exists(sample / "zorbe.define"));
  SetEngineLibrary(nullptr);  // the real one
  fs::current_path(sample);
  ResetCurrentDirectoryCache();
  int frames = 0;
  int monitors = -1;
  bool saved = false;
  SetFrameObserver([&](CMain& main) {
    if (++frames == 3) {
      // The displays are known, and a save made now writes its thumbnail.
      monitors = TheMonitors.count;
      saved = TheGameData && TheGameData->SaveSlot(1);
    }
    if (frames == 5) main.QuitRequested = 1;
  });
  zorbe_test::RecordingDialogSink boxes;  // the library's boxes land here
  const int result = StartEngine("-safemode");
  SetFrameObserver(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(frames, 5);
  // The game's save folder "\\zorbe\\sample\\", which is the engine's
  // folder already (not nested in it again).
  const fs::path base = root_ / "home" / ".local" / "share" / "zorbe" / "sample";
  const fs::path settings = root_ / "home" / ".config" / "zorbe" / "sample";
  EXPECT_GE(monitors, 1);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(fs::exists(base / "SaveData" / "slot001.kstrvr"));
  EXPECT_TRUE(fs::exists(base / "SaveData" / "slot001.jpg"));
  EXPECT_TRUE(fs::exists(base / "zorbe.global"));
  EXPECT_TRUE(fs::exists(settings / "zorbe.ini"));
  EXPECT_TRUE(fs::is_directory(base / "SaveData"));
  EXPECT_FALSE(fs::exists(sample / "log.txt"));
  // The player chose software drawing: no box about 3D.
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].textUtf8;
  EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "nothing is left in the temporary folder";
}

}  // namespace

namespace {

// The contents of a small regular file; a stand-in text for anything else
// (a FIFO would block, a sparse 9 GiB file would take long).
std::string SmallFileText(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (st.type() != fs::file_type::regular) return "<type " + std::to_string(int(st.type())) + ">";
  if (fs::file_size(p) > (1u << 20)) return "<size " + std::to_string(fs::file_size(p)) + ">";
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hostile files in place of each file read at start: each case gives a
// message and stops with a failure where start-up cannot go on, never
// crashes or hangs, and leaves the player's other files byte-identical.
TEST_F(StartupTest, HostileStartupFiles) {
  enum class Target { Define, Ini, Global };
  enum class Outcome { Stops, Runs };
  struct Case {
    const char* name;
    Target target;
    std::function<void(const fs::path&)> make;
    Outcome outcome;
    bool replaced;  // the program was meant to write a fresh file in its place
  };
  auto text = [](std::string bytes) { return [bytes](const fs::path& p) { std::ofstream(p) << bytes; }; };
  auto random = [](size_t n) {
    return [n](const fs::path& p) {
      std::string bytes(n, '\0');
      uint32_t x = 12345;
      for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
      std::ofstream(p, std::ios::binary) << bytes;
    };
  };
  auto folder = [](const fs::path& p) { fs::create_directories(p); };
  auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  auto loop = [](const fs::path& p) { fs::create_symlink(p.filename(), p); };
  auto nested = [](size_t depth) {
    return [depth](const fs::path& p) {
      std::string x = "<game><title>t</title><windowtitle>w</windowtitle>";
      for (size_t i = 0; i < depth; ++i) x += "<a>";
      std::ofstream(p) << x;
    };
  };
  auto sparse = [](uint64_t size) {
    return [size](const fs::path& p) {
      std::ofstream(p) << "x";
      fs::resize_file(p, size);  // huge without using the disk
    };
  };
  const Case cases[] = {
      {"define empty", Target::Define, text(""), Outcome::Stops, false},
      {"define truncated", Target::Define, text(std::string(kDefine).substr(0, 120)), Outcome::Stops, false},
      {"define random", Target::Define, random(4096), Outcome::Stops, false},
      {"define huge", Target::Define, sparse(uint64_t(3) << 30), Outcome::Stops, false},
      {"define a folder", Target::Define, folder, Outcome::Stops, false},
      {"define a FIFO", Target::Define, fifo, Outcome::Stops, false},
      {"define a link loop", Target::Define, loop, Outcome::Stops, false},
      {"define nested 40000 deep", Target::Define, nested(40000), Outcome::Stops, false},
      {"define wrong encoding", Target::Define, text("\xff\xfe<\0g\0a\0m\0e\0>\0"), Outcome::Stops, false},
      {"ini empty", Target::Ini, text(""), Outcome::Runs, true},
      {"ini random", Target::Ini, random(4096), Outcome::Runs, true},
      {"ini huge", Target::Ini, sparse(uint64_t(9) << 30), Outcome::Runs, true},
      {"ini a folder", Target::Ini, folder, Outcome::Runs, false},
      {"ini a FIFO", Target::Ini, fifo, Outcome::Runs, false},
      {"ini a link loop", Target::Ini, loop, Outcome::Runs, false},
      {"global empty", Target::Global, text(""), Outcome::Runs, true},
      {"global truncated", Target::Global, text("tlz"), Outcome::Runs, true},
      {"global random", Target::Global, random(4096), Outcome::Runs, true},
      {"global huge", Target::Global, sparse(uint64_t(9) << 30), Outcome::Runs, true},
      {"global a folder", Target::Global, folder, Outcome::Runs, false},
      {"global a FIFO", Target::Global, fifo, Outcome::Runs, false},
      {"global a link loop", Target::Global, loop, Outcome::Runs, false},
  };
  const fs::path slot = SaveBase() / "SaveData" / "slot001.kstrvr";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "home");
    fs::create_directories(SaveBase() / "SaveData");
    fs::create_directories(SettingsBase());
    fs::remove_all(root_ / "game" / "zorbe.define");  // the last case's FIFO or folder
    WriteDefine(kDefine);
    // The player's files, unless the case replaces one of them.
    std::ofstream(SettingsBase() / "zorbe.ini") << "[SYSTEM]\nSKIPSPEED=33\n";
    std::ofstream(SaveBase() / "zorbe.global") << "progress";
    std::ofstream(slot) << "a save";
    const fs::path target = c.target == Target::Define ? root_ / "game" / "zorbe.define"
                            : c.target == Target::Ini  ? SettingsBase() / "zorbe.ini"
                                                       : SaveBase() / "zorbe.global";
    fs::remove(target);
    c.make(target);
    const std::string iniBefore = SmallFileText(SettingsBase() / "zorbe.ini");
    const std::string globalBefore = SmallFileText(SaveBase() / "zorbe.global");
    lib_.boxes.clear();
    lib_.calls.clear();
    lib_.pumpCount = 0;

    const int result = StartEngine("");

    if (c.outcome == Outcome::Stops) {
      EXPECT_EQ(result, -1);
      EXPECT_FALSE(lib_.Called("LibraryStartup"));
    } else {
      EXPECT_EQ(result, 0);
    }
    if (c.name != std::string("ini empty")) {
      EXPECT_FALSE(lib_.boxes.empty()) << "every refused file says so";
      for (const std::string& box : lib_.boxes) {
        if (c.outcome == Outcome::Runs) {
          EXPECT_EQ(box.rfind("fatal: ", 0), std::string::npos) << box;
        }
      }
    }
    EXPECT_EQ(SmallFileText(slot), "a save");
    if (c.target != Target::Ini || !c.replaced) {
      if (c.target == Target::Ini || c.outcome == Outcome::Stops) {
        // A file that could not be read is left as it was.
        std::error_code ec;
        EXPECT_TRUE(fs::exists(fs::symlink_status(SettingsBase() / "zorbe.ini", ec)));
      }
      if (c.target != Target::Ini && c.outcome == Outcome::Stops) {
        EXPECT_EQ(SmallFileText(SettingsBase() / "zorbe.ini"), iniBefore);
      }
      if (c.target != Target::Ini && c.outcome == Outcome::Runs) {
        // Rewritten at the end, as every run does, with the player's settings.
        EXPECT_NE(SmallFileText(SettingsBase() / "zorbe.ini").find("SKIPSPEED=33\n"), std::string::npos);
      }
    }
    if (c.target != Target::Global) {
      if (c.outcome == Outcome::Stops) {
        EXPECT_EQ(SmallFileText(SaveBase() / "zorbe.global"), globalBefore);
      }
    } else if (!c.replaced) {
      std::error_code ec;
      const fs::file_status st = fs::symlink_status(SaveBase() / "zorbe.global", ec);
      EXPECT_NE(st.type(), fs::file_type::regular) << "never replaced by empty progress";
    } else {
      // A rejected file is kept aside before the fresh one is written.
      EXPECT_TRUE(fs::exists(SaveBase() / "zorbe.global.bad"));
    }
    if (c.target == Target::Ini && c.replaced && c.name != std::string("ini empty")) {
      EXPECT_TRUE(fs::exists(SettingsBase() / "zorbe.ini.bad")) << "kept aside, not carried forward";
      EXPECT_LT(fs::file_size(SettingsBase() / "zorbe.ini"), 4096u);
    }
  }
}

// Temporary files of writes killed part-way are removed at the next start;
// other files whose names merely look alike stay.
TEST_F(StartupTest, StaleTemporariesAreRemovedAtStart) {
  fs::create_directories(SaveBase() / "SaveData");
  for (const char* name : {".zorbe.global.tmp-zorbe-A1b2C3", ".zorbe.ini.tmp-zorbe-zzzzzz"})
    std::ofstream(SaveBase() / name) << "partial";
  std::ofstream(SaveBase() / "SaveData" / ".slot001.kstrvr.tmp-zorbe-000000") << "partial";
  std::ofstream(SaveBase() / "zorbe.global.tmp-zorbe-A1b2C3") << "not ours";  // no leading dot
  std::ofstream(SaveBase() / ".notes.tmp-zorbe-12345") << "not ours";         // five characters
  std::ofstream(SaveBase() / ".x.tmpAbC123") << "not ours";                   // another program's
  EXPECT_EQ(StartEngine(""), 0);
  EXPECT_FALSE(fs::exists(SaveBase() / ".zorbe.global.tmp-zorbe-A1b2C3"));
  EXPECT_FALSE(fs::exists(SaveBase() / ".zorbe.ini.tmp-zorbe-zzzzzz"));
  EXPECT_FALSE(fs::exists(SaveBase() / "SaveData" / ".slot001.kstrvr.tmp-zorbe-000000"));
  EXPECT_TRUE(fs::exists(SaveBase() / "zorbe.global.tmp-zorbe-A1b2C3"));
  EXPECT_TRUE(fs::exists(SaveBase() / ".notes.tmp-zorbe-12345"));
  EXPECT_TRUE(fs::exists(SaveBase() / ".x.tmpAbC123"));
}

// Every file and folder below `root` with its contents (a stand-in for
// anything but a regular file), for comparing a tree before and after.
std::vector<std::string> TreeOf(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.push_back(fs::relative(it->path(), root).string() + " = " + SmallFileText(it->path()));
  std::sort(out.begin(), out.end());
  return out;
}

// Another copy of the program, holding the lock of one folder as a running
// copy does.
class OtherCopy {
 public:
  explicit OtherCopy(const fs::path& folder) : file_(folder / DaDor::kFolderLockFileName) {
    fs::create_directories(folder);
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherCopy() {
    ::unlink(file_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  OtherCopy(const OtherCopy&) = delete;
  OtherCopy& operator=(const OtherCopy&) = delete;
  bool held() const { return held_; }

 private:
  fs::path file_;
  int fd_ = -1;
  bool held_ = false;
};

// A copy started while another holds one of the folders it would write
// (settings, saves, cache) is refused with the system's text before it
// reads, moves or writes anything of the player's: the settings are not
// read, set aside or written, the other copy's write in progress is left,
// the files of an earlier version stay where they are, and no folder is
// made.
TEST_F(StartupTest, ASecondCopyIsRefusedBeforeItTouchesThePlayersFiles) {
  const char* kHeld[] = {"settings", "saves", "cache"};
  for (const char* held : kHeld) {
    SCOPED_TRACE(held);
    fs::remove_all(root_ / "home");
    fs::create_directories(root_ / "home");
    // The other copy's folder, and what it has there.
    const fs::path folder = std::string(held) == "settings" ? SettingsBase()
                            : std::string(held) == "saves"  ? SaveBase()
                                                            : CacheBase();
    OtherCopy other(folder);
    ASSERT_TRUE(other.held());
    fs::create_directories(SettingsBase());
    fs::create_directories(SaveBase() / "SaveData");
    // Settings a copy that got the lock would set aside (no text file).
    std::ofstream(SettingsBase() / "zorbe.ini") << std::string("[SYSTEM]\nSKIPSPEED=33\n\0x", 24);
    std::ofstream(SaveBase() / ".zorbe.global.tmp-zorbe-A1b2C3") << "the other copy's write in progress";
    std::ofstream(SaveBase() / "SaveData" / ".slot100.kstrvr.tmp-zorbe-B2c3D4") << "its quick save";
    fs::create_directories(EarlierBase());
    std::ofstream(EarlierBase() / "zorbe.read") << "read marks of an earlier version";
    const std::vector<std::string> before = TreeOf(root_ / "home");
    lib_.boxes.clear();
    lib_.calls.clear();

    EXPECT_EQ(StartEngine(""), -1);

    ASSERT_EQ(lib_.boxes.size(), 1u);
    // The real reason alone: nothing is wrong with the display, the window
    // or the graphics.
    EXPECT_EQ(lib_.boxes[0], "fatal: " + DaDor::PlayerText_Get(DaDor::PlayerText::AnotherCopyRunning));
    EXPECT_FALSE(lib_.Called("LibraryStartup"));
    EXPECT_EQ(TreeOf(root_ / "home"), before);
    EXPECT_EQ(TheConfig, nullptr);
    EXPECT_EQ(TheSettings, nullptr);
  }
}

// The lock is held from before the first read to after the last write: the
// settings, written last of all after the library has ended, are written
// under it, and nothing of it is left once the run is over.
TEST_F(StartupTest, TheFoldersAreHeldUntilTheSettingsAreWritten) {
  int settingsWrites = 0;
  bool heldWhileWritten = true;
  DaDor::HostFile_SetWriteFunction([&](int fd, const void* data, size_t size) -> long {
    static const std::string kSettingsHead = "//- zorbe config";
    if (size >= kSettingsHead.size() && std::memcmp(data, kSettingsHead.data(), kSettingsHead.size()) == 0) {
      ++settingsWrites;
      for (const fs::path& folder : {SettingsBase(), SaveBase(), CacheBase()}) {
        OtherCopy other(folder);
        heldWhileWritten = heldWhileWritten && !other.held();
      }
    }
    return ::write(fd, data, size);
  });
  const int result = StartEngine("");
  DaDor::HostFile_SetWriteFunction(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_GE(settingsWrites, 1);
  EXPECT_TRUE(heldWhileWritten);
  EXPECT_TRUE(fs::exists(SettingsBase() / "zorbe.ini"));
  for (const fs::path& folder : {SettingsBase(), SaveBase(), CacheBase()}) {
    EXPECT_FALSE(fs::exists(folder / DaDor::kFolderLockFileName)) << folder;
    OtherCopy next(folder);
    EXPECT_TRUE(next.held()) << folder;
  }
}

// Folders of the definition file that climb out of the game's folders are
// refused before anything is created or read there.
TEST_F(StartupTest, FoldersLeavingTheGameAreRefused) {
  struct Case {
    std::string data, save;
    bool ok;
  };
  const Case cases[] = {
      {"data", "\\fixture\\game\\", true},
      {"data\\sub", "fixture\\", true},
      {"../../usr/share/pixmaps", "\\fixture\\game\\", false},
      {"data\\..\\..\\x", "\\fixture\\game\\", false},
      {"/usr/share", "\\fixture\\game\\", false},
      {"C:\\data", "\\fixture\\game\\", false},
      {"data", "\\..\\..\\tmp\\evil\\", false},
      {"data", "\\fixture/../../x\\", false},
  };
  fs::create_directories(root_ / "game" / "data" / "sub");
  std::ofstream(root_ / "game" / "data" / "sub" / "system.xml") << "<system/>\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data + " | " + c.save);
    std::string define = kDefine;
    define.replace(define.find("data</datafolder>"), 4, c.data);
    define.replace(define.find("\\fixture\\game\\"), 14, c.save);
    WriteDefine(define);
    lib_.boxes.clear();
    lib_.calls.clear();
    lib_.pumpCount = 0;
    fs::remove_all(root_ / "home");
    fs::create_directories(root_ / "home");
    EXPECT_EQ(StartEngine(""), c.ok ? 0 : -1);
    EXPECT_EQ(lib_.Called("LibraryStartup"), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(lib_.boxes.empty());
      for (const char* folder : {".local", ".config", ".cache"})
        EXPECT_FALSE(fs::exists(root_ / "home" / folder)) << "nothing made in " << folder;
      EXPECT_FALSE(fs::exists(root_ / "tmp" / "evil"));
    }
  }
}

}  // namespace
