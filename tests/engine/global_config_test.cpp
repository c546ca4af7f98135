#include "engine/global_config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "lib/base/player_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/default_settings.h"
#include "engine/ini_file.h"
#include "engine/tlz.h"
#include "tests/support/failing_save_writers.h"
#include "tests/support/quiet_screen_mode.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

using zorbe_test::RecordingSink;

// GoogleTest builds a new fixture object for each test, so each starts with its own folder and an
// empty message record, and no zorbe.ini carries over.
class ConfigFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    SetEngineMessageSink(&sink_);
  }
  void TearDown() override {
    // The sink is a member of the fixture and the backend is a local of the test body. Both global
    // pointers are cleared here so that the next test does not report to or draw through an object
    // that has gone.
    SetEngineMessageSink(nullptr);
    SetScreenModeBackend(nullptr);
  }
  std::string path() const { return folder_ + "zorbe.ini"; }
  void Write(const std::string& text) { ASSERT_TRUE(dir_.Write("zorbe.ini", text)); }
  // EXPECT_TRUE is used because the ASSERT macros return without a value and so do not compile in
  // a function that returns a string. A failed read is recorded and the test goes on.
  std::string Read() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(zorbe_test::ReadWholeFile(path(), bytes));
    return std::string(bytes.begin(), bytes.end());
  }
  zorbe_test::TempDir dir_{"zorbe_config"};
  // Initialised from dir_, and members are built in the order they are declared, so dir_ has to
  // stay above it. The trailing slash matters: path() simply appends the file name.
  const std::string folder_ = dir_.path() + "/";
  RecordingSink sink_;
};

// Accepts the 8-4-4-4-12 text form: 36 characters with hyphens at indexes 8, 13, 18 and 23 and hex
// digits of either case elsewhere.
bool LooksLikeUuid4(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
      // The cast on the line above is needed because isxdigit is undefined for a negative char.
      return false;
    }
  }
  // Index 14 opens the third group and holds the version digit; index 19 opens the fourth, where
  // the variant allows 8, 9, a or b. strchr would also match a NUL, but the loop has already shown
  // that s[19] is a hex digit.
  return s[14] == '4' && std::strchr("89abAB", s[19]) != nullptr;
}

TEST_F(ConfigFolder, DefaultsWithoutAFile) {
  auto config = std::make_unique<CGlobalConfig>(folder_);
  EXPECT_EQ(config->AuxVolume, 100);
  EXPECT_EQ(config->BgmVolume, 100);
  EXPECT_TRUE(config->BgmAutoFade);
  EXPECT_FALSE(config->VoiceMute);
  EXPECT_EQ(config->VoiceDigit, 10);
  EXPECT_EQ(config->CharacterVolume[19], 100);
  EXPECT_EQ(config->WindowMode, 0);
  EXPECT_EQ(config->VsyncWait, 1);
  EXPECT_EQ(config->Accelerator, 1);
  EXPECT_EQ(config->UseVram, 1);
  EXPECT_EQ(config->Aero, 1);
  EXPECT_TRUE(config->Network);
  EXPECT_TRUE(config->Upload);
  EXPECT_EQ(config->EffectMode, 3);
  EXPECT_TRUE(config->AutoSave);
  EXPECT_TRUE(config->DialogCheck);
  EXPECT_EQ(config->SkipSpeed, 50);
  EXPECT_EQ(config->WindowAlpha, 70);
  EXPECT_EQ(config->AutoSpeed, 70);
  EXPECT_EQ(config->MessageSpeed, 30);
  EXPECT_TRUE(config->PadEnable);
  EXPECT_EQ(config->ShotButton, 16);
  EXPECT_EQ(config->BombButton, 32);
  EXPECT_EQ(config->RapidShotButton, 64);
  EXPECT_EQ(config->SkipButton, 128);
  EXPECT_EQ(config->Costume, 0);
  EXPECT_EQ(config->PresentScale, 1.0f);
  EXPECT_TRUE(LooksLikeUuid4(config->GetUuid())) << config->GetUuid();
  // The second object looks in a folder that holds no settings file, so its id is newly made as
  // well. Two fresh ids must differ, which a fixed default would fail.
  EXPECT_NE(config->GetUuid(), CGlobalConfig(folder_ + "elsewhere/").GetUuid());
}

TEST_F(ConfigFolder, WrittenFileLayoutAndUuidSurvive) {
  std::string uuid;
  {
    CGlobalConfig config(folder_);
    uuid = config.GetUuid();
    config.BgmVolume = 55;
    config.VoiceKeep = true;
  }  // the destructor saves
  // Read only after the block has closed, since no Save is called and the destructor is what
  // writes the file.
  const std::string text = Read();
  // rfind with position 0 can match only at the start, so this is a prefix test that does not
  // search the rest. The two values changed or kept show up in it: BGM VOLUME is 55 while AUX
  // VOLUME is still 100.
  EXPECT_EQ(text.rfind("//- zorbe config\n\n[AUX]\nMUTE=0\nVOLUME=100\n\n[BGM]\nAUTOFADE=1\nMUTE=0\nVOLUME=55\n\n", 0),
            0u)
      << text;
  std::vector<std::string> order;
  // Collects section names in file order. A match sits on the newline, so the name starts two
  // characters later and the closing bracket gives its length: for "\n[AUX]" found at 20 the
  // bracket is at 25, and 25 - 20 - 2 is 3. The first section is found too, because the heading
  // comment and a blank line stand before it.
  for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) {
    order.push_back(text.substr(at + 2, text.find(']', at) - at - 2));
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"AUX", "BGM", "SE", "HSE", "VOICE", "SYSTEMSE", "BGV", "SYSTEM", "TEXT", "PAD"}));
  EXPECT_NE(text.find("CHARACTER[00]=100\n"), std::string::npos);
  EXPECT_NE(text.find("CHARACTERMUTE[19]=0\n"), std::string::npos);
  EXPECT_NE(text.find("KEEP=1\n"), std::string::npos);
  EXPECT_NE(text.find("UUID=" + uuid + "\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");

  // The first object's destructor has run, so this one reads a finished file.
  CGlobalConfig again(folder_);
  EXPECT_EQ(again.GetUuid(), uuid) << "the saved UUID wins over the new one";
  EXPECT_EQ(again.BgmVolume, 55);
  EXPECT_TRUE(again.VoiceKeep);
}

TEST_F(ConfigFolder, FixtureEdgeCases) {
  // Each odd line tests one reading rule: a key before any section, a key given twice, an empty
  // value, a number with letters after it, a value that is no number, and a section the settings
  // do not know.
  Write(
      "STRAY=1\n"
      "[SYSTEM]\n"
      "SKIPSPEED=80\n"
      "SKIPSPEED=20\n"
      "UUID=kept-id\n"
      "WINDOW=2\n"
      "[BGM]\n"
      "MUTE=\n"
      "VOLUME=75x\n"
      "[SE]\n"
      "VOLUME=abc\n"
      "[MYGAME]\n"
      "EXTRA=yes\n");
  {
    CGlobalConfig config(folder_);
    // Of two equal keys the first one counts, so 80 is taken and the later 20 is ignored.
    EXPECT_EQ(config.SkipSpeed, 80);
    // A switch with an empty value reads as on, though it is a different matter from an absent
    // key, and it is written back below as MUTE=1.
    EXPECT_TRUE(config.BgmMute);
    EXPECT_EQ(config.BgmVolume, 75);
    // Text without leading digits gives 0, not the default of 100, whereas "75x" gives the digits
    // before the letter. Only an absent key falls back to its default.
    EXPECT_EQ(config.SeVolume, 0);
    EXPECT_EQ(config.GetUuid(), "kept-id");
    EXPECT_EQ(config.WindowMode, 2);
    EXPECT_EQ(config.AuxVolume, 100) << "absent keys keep their defaults";
  }
  const std::string text = Read();
  EXPECT_NE(text.find("[MYGAME]\nEXTRA=yes\n"), std::string::npos) << "unknown sections and keys survive";
  EXPECT_EQ(text.find("STRAY"), std::string::npos) << "a key before the first section is not written back";
  EXPECT_NE(text.find("SKIPSPEED=80\n"), std::string::npos);
  // The section is written in full and in the fixed key order: AUTOFADE was absent and appears
  // with its default, and 75x has become 75.
  EXPECT_NE(text.find("[BGM]\nAUTOFADE=1\nMUTE=1\nVOLUME=75\n"), std::string::npos);
}

// A settings file saved with CR LF line ends gives its settings, not the
// defaults.
TEST_F(ConfigFolder, CrLfFileGivesItsSettings) {
  // The three values differ from the defaults 50, 0 and 100, so a section header or key missed
  // because of its trailing CR would show at once.
  Write("[SYSTEM]\r\nSKIPSPEED=80\r\nWINDOW=1\r\n[BGM]\r\nVOLUME=5\r\n");
  CGlobalConfig config(folder_);
  EXPECT_EQ(config.SkipSpeed, 80);
  EXPECT_EQ(config.WindowMode, 1);
  EXPECT_EQ(config.BgmVolume, 5);
}

TEST_F(ConfigFolder, LongUuidIsCut) {
  // 300 characters go in and 255 are kept. The cut is silent and the start of the id is what
  // remains.
  Write("[SYSTEM]\nUUID=" + std::string(300, 'u') + "\n");
  CGlobalConfig config(folder_);
  EXPECT_EQ(config.GetUuid(), std::string(255, 'u'));
}

TEST_F(ConfigFolder, FailedSaveKeepsTheOldFile) {
  Write("[SYSTEM]\nSKIPSPEED=80\n");
  CGlobalConfig config(folder_);
  config.SkipSpeed = 10;
  // Makes every write fail as a disk error would. The function stands in for the whole process,
  // and this fixture's TearDown does not restore it, so the test has to do so itself.
  DaDor::HostFile_SetWriteFunction([](int, const void*, size_t) -> long {
    errno = EIO;
    return -1;
  });
  // An EXPECT, not an ASSERT, so that a failure here still reaches the line that restores the
  // writer.
  EXPECT_FALSE(config.Save());
  DaDor::HostFile_SetWriteFunction(nullptr);
  EXPECT_EQ(Read(), "[SYSTEM]\nSKIPSPEED=80\n");
  // The failed save must not have spoiled the object: the value 10 is still pending and the same
  // call now stores it.
  EXPECT_TRUE(config.Save());
  EXPECT_NE(Read().find("SKIPSPEED=10\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Window placement

MonitorRect Rect(int left, int top, int right, int bottom) {
  // Takes corners, not a size: right minus left is the width, so Rect(1920, 0, 3200, 1024) is a
  // 1280 x 1024 monitor whose left edge is at 1920.
  MonitorRect r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

// One row of the table: the inputs of ComputeWindowPlacement and the full result expected. The
// name is printed with any failure through SCOPED_TRACE.
struct PlacementCase {
  const char* name;
  int mode;
  MonitorRect monitor;
  int gameWidth, gameHeight;
  WindowPlacement expected;
};

// The window position is in desktop coordinates, while ox and oy are measured from the window's
// own corner.
WindowPlacement Placement(int x, int y, int w, int h, bool top, int ox, int oy, float scale) {
  WindowPlacement p;
  p.windowX = x;
  p.windowY = y;
  p.windowWidth = w;
  p.windowHeight = h;
  p.topmost = top;
  p.presentOffsetX = ox;
  p.presentOffsetY = oy;
  p.presentScale = scale;
  return p;
}

TEST(WindowPlacementArithmetic, Table) {
  // The scale is the smaller of the two size ratios. In window mode it is also capped at 1: 800 x
  // 600 on 1024 x 500 takes 500 / 600, giving a width of 666 after truncation and x = (1024 - 666)
  // / 2 = 179. Virtual full screen may enlarge: on 1920 x 1080 it takes 1.8, the picture is 1440
  // wide, and (1920 - 1440) / 2 leaves bars of 240. A monitor with no size gives the game's own
  // size at scale 1.
  const std::vector<PlacementCase> cases = {
      {"window fits, centred", 0, Rect(0, 0, 1920, 1080), 800, 600, Placement(560, 240, 800, 600, false, 0, 0, 1.0f)},
      {"window on a second monitor", 0, Rect(1920, 0, 3200, 1024), 800, 600,
       Placement(2160, 212, 800, 600, false, 0, 0, 1.0f)},
      {"window on a smaller monitor", 0, Rect(0, 0, 640, 480), 800, 600, Placement(0, 0, 640, 480, false, 0, 0, 0.8f)},
      // Width ratio alone (1.28) would make a 1024 x 768 window on a 500-dot-high monitor.
      {"window on a wide, low monitor fits the height", 0, Rect(0, 0, 1024, 500), 800, 600,
       Placement(179, 0, 666, 500, false, 0, 0, 500.0f / 600.0f)},
      {"window on a narrow, tall monitor fits the width", 0, Rect(0, 0, 600, 1200), 800, 600,
       Placement(0, 375, 600, 450, false, 0, 0, 0.75f)},
      // Width ratio alone (2.4) would push the image 75 dots above the screen.
      {"virtual full screen on a wide monitor pillarboxes", 2, Rect(0, 0, 1920, 1080), 800, 600,
       Placement(0, 0, 1920, 1080, true, 240, 0, 1.8f)},
      {"virtual full screen on a 5:4 monitor letterboxes", 2, Rect(0, 0, 1280, 1024), 800, 600,
       Placement(0, 0, 1280, 1024, true, 0, 32, 1.6f)},
      {"virtual full screen shrinking, offsets in monitor dots", 2, Rect(0, 0, 640, 480), 1280, 720,
       Placement(0, 0, 640, 480, true, 0, 60, 0.5f)},
      {"virtual full screen on a monitor left of the primary", 2, Rect(-1280, 0, 0, 1024), 1280, 1024,
       Placement(-1280, 0, 1280, 1024, true, 0, 0, 1.0f)},
      // A 1280 x 720 game on displays smaller, as large and larger: even bars.
      {"virtual full screen on a smaller 4:3 display", 2, Rect(0, 0, 1024, 768), 1280, 720,
       Placement(0, 0, 1024, 768, true, 0, 96, 0.8f)},
      {"virtual full screen on a display of the game's size", 2, Rect(0, 0, 1280, 720), 1280, 720,
       Placement(0, 0, 1280, 720, true, 0, 0, 1.0f)},
      {"virtual full screen on a larger display of the game's shape", 2, Rect(0, 0, 1600, 900), 1280, 720,
       Placement(0, 0, 1600, 900, true, 0, 0, 1.25f)},
      {"virtual full screen on a larger, taller display", 2, Rect(0, 0, 1600, 1000), 1280, 720,
       Placement(0, 0, 1600, 1000, true, 0, 50, 1.25f)},
      {"full screen", 1, Rect(0, 0, 1920, 1080), 800, 600, Placement(0, 0, 800, 600, false, 0, 0, 1.0f)},
      {"no monitor size", 2, Rect(0, 0, 0, 0), 800, 600, Placement(0, 0, 800, 600, true, 0, 0, 1.0f)},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowPlacement p = ComputeWindowPlacement(c.mode, c.monitor, c.gameWidth, c.gameHeight);
    EXPECT_EQ(p.windowX, c.expected.windowX);
    EXPECT_EQ(p.windowY, c.expected.windowY);
    EXPECT_EQ(p.windowWidth, c.expected.windowWidth);
    EXPECT_EQ(p.windowHeight, c.expected.windowHeight);
    EXPECT_EQ(p.topmost, c.expected.topmost);
    EXPECT_EQ(p.presentOffsetX, c.expected.presentOffsetX);
    EXPECT_EQ(p.presentOffsetY, c.expected.presentOffsetY);
    EXPECT_FLOAT_EQ(p.presentScale, c.expected.presentScale);
    // The picture stays inside the window, with bars of even sizes (a dot
    // apart at most where the leftover is odd).
    const int shownWidth = static_cast<int>(c.gameWidth * p.presentScale + 0.5f);
    // Rounded to the nearest dot, unlike the truncated window sizes in the table. For the 1024 x
    // 500 row this gives a width of 667 against a window of 666, one of the differences the
    // tolerance below has to admit.
    const int shownHeight = static_cast<int>(c.gameHeight * p.presentScale + 0.5f);
    EXPECT_GE(p.presentOffsetX, 0);
    EXPECT_GE(p.presentOffsetY, 0);
    EXPECT_LE(std::abs(p.windowWidth - shownWidth - 2 * p.presentOffsetX), 1);
    EXPECT_LE(std::abs(p.windowHeight - shownHeight - 2 * p.presentOffsetY), 1);
  }
}

TEST(MonitorTableTest, FindAndEnumerate) {
  MonitorTable table;
  table.rects[0] = Rect(0, 0, 1920, 1080);
  table.rects[1] = Rect(1920, 0, 3200, 1024);
  table.count = 2;
  // x = 1920 is both the right edge of the first monitor and the left edge of the second. Edges
  // are inclusive on both sides, so table order decides.
  EXPECT_EQ(FindMonitor(table, 1920, 500, 1, 1).left, 0) << "edges count; the first match wins";
  EXPECT_EQ(FindMonitor(table, 1921, 500, 1, 1).left, 1920);
  // A point on no monitor yields a rectangle at the origin with the size passed in the last two
  // arguments.
  const MonitorRect none = FindMonitor(table, 5000, 5000, 1366, 768);
  EXPECT_EQ(none.left, 0);
  EXPECT_EQ(none.Width(), 1366);
  EXPECT_EQ(none.Height(), 768);

  // MonitorEnumProc appends to this global table, so it has to start empty for the counts below to
  // hold.
  TheMonitors = MonitorTable{};
  int reported = 0;
  for (int i = 0; i < 20; ++i) {
    ++reported;
    // A false return asks the caller to stop. Twenty monitors are offered, but the loop should
    // leave on the sixteenth.
    if (!MonitorEnumProc(Rect(i * 100, 0, i * 100 + 100, 100))) break;
  }
  EXPECT_EQ(reported, 16) << "the enumeration stops at the sixteenth monitor";
  EXPECT_EQ(TheMonitors.count, 15);
  // The sixteenth rectangle (i = 15, left 1500) is stored without being counted. The point at 1550
  // below lies inside it and is still not found, so the fallback width of 7 comes back.
  EXPECT_EQ(TheMonitors.rects[15].left, 1500);
  EXPECT_EQ(FindMonitor(TheMonitors, 1550, 50, 7, 7).Width(), 7) << "only fifteen are searched";
  TheMonitors = MonitorTable{};
}

// Plays the window system: it answers queries from its fields and records each request as text in
// calls, so tests can compare the requests and their order. The two "Works" switches make it
// refuse.
class FakeWindow : public zorbe_test::QuietScreenModeBackend {
 public:
  // Obeys the same contract as a real enumeration: it stops as soon as the report function returns
  // false.
  void EnumerateMonitors(bool (*report)(const MonitorRect&)) override {
    for (const MonitorRect& m : monitors)
      if (!report(m)) break;
  }
  MonitorRect MainWindowRect() override { return window; }
  void SetStyleMode(int style) override { calls.push_back("style " + std::to_string(style)); }
  bool ChangeWindowMode(bool windowed) override {
    calls.push_back(windowed ? "windowed" : "fullscreen");
    // Only the change to full screen can be refused. Going back to a window always succeeds, since
    // it is the fallback.
    return windowed || fullScreenWorks;
  }
  void GetScreenMode(int& w, int& h, int& bits) override {
    w = modeWidth;
    h = modeHeight;
    bits = 32;
  }
  bool SetScreenMode(int w, int h, int bits, int refresh) override {
    calls.push_back("mode " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits) + "@" +
                    std::to_string(refresh));
    // A refused mode is recorded in calls but leaves modeWidth and modeHeight alone, so
    // GetScreenMode goes on giving the mode that is really in force.
    if (!screenModeWorks) return false;
    modeWidth = w;
    modeHeight = h;
    return true;
  }
  void SetDrawTarget(int screen) override { calls.push_back("target " + std::to_string(screen)); }
  void MoveWindow(int x, int y, int w, int h, Stacking stacking) override {
    calls.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                    std::to_string(h) + (stacking == Stacking::Topmost ? " top" : ""));
  }

  std::vector<MonitorRect> monitors = {Rect(0, 0, 1920, 1080), Rect(1920, 0, 3200, 1024)};
  // Its centre is (2400, 400), which lies on the second monitor, so placement should choose that
  // one and not the first.
  MonitorRect window = Rect(2000, 100, 2800, 700);
  bool fullScreenWorks = true;
  bool screenModeWorks = true;
  int modeWidth = 800, modeHeight = 600;
  std::vector<std::string> calls;
};

template <typename T>
bool Contains(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

TEST_F(ConfigFolder, ApplyScreenModeThroughTheBackend) {
  FakeWindow window;
  SetScreenModeBackend(&window);
  CGlobalConfig config(folder_);
  // The free function SetScreenMode is given only a mode number and works on this object, so the
  // pointer has to be set before the first call and cleared before config is destroyed.
  TheConfig = &config;
  // The backend was installed before config was built, and by now both of its rectangles are in
  // the shared table.
  EXPECT_EQ(TheMonitors.count, 2);

  // Window mode on the second monitor (the window's centre is on it).
  EXPECT_TRUE(config.ApplyScreenMode());
  EXPECT_TRUE(Contains(window.calls, std::string("move 2160,212 800x600")));
  EXPECT_FALSE(Contains(window.calls, std::string("mode 800x600x32@60"))) << "mode already right";

  // Virtual full screen over that monitor.
  window.calls.clear();
  EXPECT_TRUE(SetScreenMode(2));
  EXPECT_EQ(config.WindowMode, 2);
  EXPECT_TRUE(Contains(window.calls, std::string("mode 1280x1024x32@60")));
  EXPECT_TRUE(Contains(window.calls, std::string("move 1920,0 1280x1024 top")));
  // 1280 / 800 gives 1.6 and a picture 960 high, so (1024 - 960) / 2 leaves 32 above and below.
  EXPECT_EQ(config.PresentOffsetY, 32);
  EXPECT_FLOAT_EQ(config.PresentScale, 1.6f);

  // Full screen resets the letterbox values.
  window.calls.clear();
  EXPECT_TRUE(SetScreenMode(1));
  EXPECT_EQ(config.WindowMode, 1);
  EXPECT_EQ(config.PresentOffsetY, 0);
  EXPECT_FLOAT_EQ(config.PresentScale, 1.0f);
  EXPECT_TRUE(Contains(window.calls, std::string("target -2")));

  // Full screen refused: information box, back to a window.
  window.fullScreenWorks = false;
  // Returns to a window first. The mode is still 1 from the step above, and asking for the mode
  // already in force does nothing, so the refusal would not be reached.
  SetScreenMode(0);
  window.calls.clear();
  // The result is true although full screen was refused, because the fallback to a window worked.
  // WindowMode tells which mode was reached.
  EXPECT_TRUE(SetScreenMode(1));
  EXPECT_EQ(sink_.info.size(), 1u);
  EXPECT_EQ(config.WindowMode, 0);
  EXPECT_TRUE(Contains(window.calls, std::string("windowed")));

  // Virtual full screen refused: fatal box, back to a window.
  window.screenModeWorks = false;
  EXPECT_TRUE(SetScreenMode(2));
  EXPECT_EQ(sink_.errors.size(), 1u);
  EXPECT_EQ(config.WindowMode, 0);

  EXPECT_TRUE(SetScreenMode(0)) << "the same mode does nothing";
  TheConfig = nullptr;
  // The table is global and would otherwise show this test's monitors to the next one.
  TheMonitors = MonitorTable{};
}

TEST_F(ConfigFolder, WindowModeShrinksOnASmallMonitor) {
  FakeWindow window;
  window.monitors = {Rect(0, 0, 640, 480)};
  window.window = Rect(0, 0, 800, 600);
  SetScreenModeBackend(&window);
  CGlobalConfig config(folder_);
  EXPECT_TRUE(config.ApplyScreenMode());
  // Both ratios agree here: 640 / 800 and 480 / 600 are 0.8.
  EXPECT_FLOAT_EQ(config.PresentScale, 0.8f);
  EXPECT_TRUE(Contains(window.calls, std::string("mode 640x480x32@60")));
  EXPECT_TRUE(Contains(window.calls, std::string("move 0,0 640x480")));
  // The full screen shows the game at its own size, letterboxed by the
  // library: the screen the small window left at 640 x 480 takes the
  // game's 800 x 600 again, after the switch.
  window.calls.clear();
  config.WindowMode = 1;
  EXPECT_TRUE(config.ApplyScreenMode());
  // Compares the whole list, so the order counts and no extra call is allowed: the size is set
  // after the switch, and the draw target is chosen last.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fullscreen", "mode 800x600x32@60", "target -2"}));
  EXPECT_FLOAT_EQ(config.PresentScale, 1.0f);
  // Where the screen cannot take the game's size, the window stays.
  window.calls.clear();
  config.WindowMode = 0;
  // Going back to the window sets the screen to 640 x 480 again. Without this step it would
  // already be 800 x 600, and full screen would have no size to ask for and be refused.
  EXPECT_TRUE(config.ApplyScreenMode());
  window.screenModeWorks = false;
  window.calls.clear();
  config.WindowMode = 1;
  // ApplyScreenMode reports the refusal as false, whereas SetScreenMode above gives true once its
  // fallback has worked.
  EXPECT_FALSE(config.ApplyScreenMode());
  EXPECT_TRUE(Contains(window.calls, std::string("windowed")));
  TheMonitors = MonitorTable{};
}

// The virtual full screen on a monitor smaller than the game (800 x 600 by
// default), as large and larger: the screen takes the monitor's size, the
// window covers it over every other, and the present fits the game in the
// middle. The frame is drawn at the corner of the game's screen: drawn at
// the present's offset as well, it landed twice as far in, over a strip of
// the game's screen that no frame drew.
TEST_F(ConfigFolder, VirtualFullScreenIsPlacedByThePresentAlone) {
  struct Case {
    const char* name;
    MonitorRect monitor;
    int presentX, presentY;
    float scale;
  };
  // In the first row the height decides: 400 / 600 makes the picture 533 wide, and half of the
  // remaining 107 is 53. In the last row the offset is 240, not 2160, because it counts from the
  // window and not from the desktop.
  const Case cases[] = {
      {"a smaller, wider monitor", Rect(0, 0, 640, 400), 53, 0, 400.0f / 600.0f},
      {"a smaller monitor of the game's shape", Rect(0, 0, 640, 480), 0, 0, 0.8f},
      {"a monitor as large as the game", Rect(0, 0, 800, 600), 0, 0, 1.0f},
      {"a larger, taller monitor", Rect(0, 0, 1280, 1024), 0, 32, 1.6f},
      {"a larger, wider second monitor", Rect(1920, 0, 3840, 1080), 240, 0, 1.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow window;
    window.monitors = {c.monitor};
    // A small window wholly inside the monitor, so its centre picks this monitor wherever it lies
    // on the desktop.
    window.window = Rect(c.monitor.left + 10, c.monitor.top + 10, c.monitor.left + 110, c.monitor.top + 110);
    SetScreenModeBackend(&window);
    CGlobalConfig config(folder_);
    config.WindowMode = 2;
    EXPECT_TRUE(config.ApplyScreenMode());
    const std::string size = std::to_string(c.monitor.Width()) + "x" + std::to_string(c.monitor.Height());
    // The size is requested even for the 800 x 600 monitor, where the screen has that size
    // already. Window mode skips such a request.
    EXPECT_TRUE(Contains(window.calls, "mode " + size + "x32@60"));
    EXPECT_TRUE(Contains(window.calls, "move " + std::to_string(c.monitor.left) + "," + std::to_string(c.monitor.top) +
                                           " " + size + " top"));
    EXPECT_EQ(config.PresentOffsetX, c.presentX);
    EXPECT_EQ(config.PresentOffsetY, c.presentY);
    EXPECT_FLOAT_EQ(config.PresentScale, c.scale);
    TheMonitors = MonitorTable{};
  }
}

}  // namespace

namespace {

// A settings file the reader rejects (too large, not text) is kept aside and
// not carried forward into the next file.
TEST_F(ConfigFolder, RejectedFileIsKeptAsideAndNotCarriedForward) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string huge = "[SYSTEM]\nAUXVOLUME=7\n";
  // One byte over the limit is enough. The valid opening lines stay in front, so the rejection can
  // come only from the size.
  huge.resize(CIniFile::kMaxFileBytes + 1, 'x');
  // The length 24 is given because the text contains a NUL, at which a plain literal would end: 9
  // bytes for the section line, 12 for the key line and 3 binary ones.
  const Case cases[] = {
      {"larger than any settings file", huge},
      {"binary", std::string("[SYSTEM]\nAUXVOLUME=7\n\0\x01\x02", 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.info.clear();
    // Clears the copy left by the case before, so that each one is kept under the plain .bad name.
    std::filesystem::remove(path() + ".bad");
    Write(c.bytes);
    { CGlobalConfig config(folder_); }
    // Told once, as information (the game goes on with its defaults).
    EXPECT_TRUE(sink_.errors.empty());
    ASSERT_EQ(sink_.info.size(), 1u);
    EXPECT_NE(sink_.info[0].find(path()), std::string::npos);
    EXPECT_NE(sink_.info[0].find("-> " + path() + ".bad"), std::string::npos);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(zorbe_test::ReadWholeFile(path() + ".bad", kept));
    // Same size as the rejected file, so it was set aside whole and not cut at the limit.
    EXPECT_EQ(kept.size(), c.bytes.size());
    const std::string fresh = Read();
    EXPECT_LT(fresh.size(), 4096u) << "a fresh file of defaults";
    // Unknown keys normally survive a save, so AUXVOLUME=7 would appear here if any of the file
    // had been taken in. No default ends in "=7".
    EXPECT_EQ(fresh.find("=7\n"), std::string::npos) << "nothing of the rejected file";
  }
}

// A settings file that exists but cannot be read is reported and left alone.
TEST_F(ConfigFolder, UnreadableFileIsReportedAndLeftAlone) {
  ASSERT_EQ(::mkfifo(path().c_str(), 0644), 0);  // would block a plain open
  {
    CGlobalConfig config(folder_);
    // Saving is refused for as long as the file could not be read. The destructor tries again
    // after this, and the single message expected below shows that neither attempt reports a
    // second time.
    EXPECT_FALSE(config.Save());
  }
  EXPECT_TRUE(sink_.errors.empty());
  ASSERT_EQ(sink_.info.size(), 1u);
  EXPECT_NE(sink_.info[0].find(path()), std::string::npos);
  struct stat st {};
  // lstat looks at the entry itself. A save that had renamed a new file over the path would show a
  // regular file here.
  ASSERT_EQ(::lstat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A failed write names the file and the reason.
TEST_F(ConfigFolder, FailedWriteIsReported) {
  DaDor::HostFile_SetWriteFunction(zorbe_test::DiskFullAfter(0));
  {
    CGlobalConfig config(folder_);
    EXPECT_FALSE(config.Save());
  }
  // Restored only after the block, so that the destructor's save fails too. Otherwise it would
  // create zorbe.ini and the folder would not be empty below.
  DaDor::HostFile_SetWriteFunction(nullptr);
  // At least one, because both the explicit Save and the destructor try to write. The first
  // message is the one checked.
  ASSERT_GE(sink_.errors.size(), 1u);
  EXPECT_EQ(sink_.errors[0],
            DaDor::PlayerText_Get(DaDor::PlayerText::FileWriteError) + "\n" + path() + ": No space left on device");
  EXPECT_EQ(dir_.List(), std::vector<std::string>{}) << "no file, no temporary";
}

}  // namespace
