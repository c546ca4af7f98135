/*
 * Loads the player's settings from the ini file, writes them back, and sets up the window or full
 * screen through an installed backend. Building a CGlobalConfig sets defaults, lets Serialize
 * overwrite them from the file, then fills the shared monitor table; destroying it saves. For the
 * window and virtual full screen, ApplyScreenMode finds the monitor under the window and has
 * ComputeWindowPlacement work out the sizes; in every mode it leaves the present offset and scale
 * in the config. The backend has to be installed before the config is built, or the monitor table
 * stays empty.
 */
#include "engine/global_config.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cstdio>

#include "engine/default_settings.h"
#include "engine/path_util.h"
#include "lib/base/player_text.h"

CGlobalConfig* TheConfig = nullptr;
MonitorTable TheMonitors;

namespace {

using DaDor::PlayerText;
using DaDor::PlayerText_Get;

// Not owned: nothing here deletes it. While it is null, the monitors are not enumerated and
// ApplyScreenMode returns false.
ScreenModeBackend* g_backend = nullptr;

void GameSize(int& width, int& height, int& bits) {
  width = 800;
  height = 600;
  bits = 32;
  if (TheSettings) {
    width = TheSettings->screenWidth;
    height = TheSettings->screenHeight;
    bits = TheSettings->screenBits;
  }
}

}  // namespace

bool MonitorEnumProc(const MonitorRect& rect) {
  if (TheMonitors.count < 0 || TheMonitors.count > 15) return false;
  // Stored before the full check: at count 15 the last slot is written but the count stays 15, so
  // the index never leaves the 16 slots.
  TheMonitors.rects[TheMonitors.count] = rect;
  if (TheMonitors.count == 15) return false;
  ++TheMonitors.count;
  return true;
}

void SetScreenModeBackend(ScreenModeBackend* backend) { g_backend = backend; }
ScreenModeBackend* GetScreenModeBackend() { return g_backend; }

MonitorRect FindMonitor(const MonitorTable& table, int x, int y, int primaryWidth, int primaryHeight) {
  const int count = std::clamp(table.count, 0, 16);
  for (int i = 0; i < count; ++i) {
    const MonitorRect& m = table.rects[i];
    // A point on a shared border goes to the monitor listed first: with one spanning 0 to 1920 and
    // the next 1920 to 3840, x = 1920 picks the first.
    if (x >= m.left && x <= m.right && y >= m.top && y <= m.bottom) return m;
  }
  MonitorRect primary;
  primary.right = primaryWidth;
  primary.bottom = primaryHeight;
  return primary;
}

WindowPlacement ComputeWindowPlacement(int mode, const MonitorRect& monitor, int gameWidth, int gameHeight) {
  WindowPlacement p;
  const int monitorWidth = monitor.Width();
  const int monitorHeight = monitor.Height();
  p.windowWidth = gameWidth;
  p.windowHeight = gameHeight;
  // Returns before the divisions below; the window keeps position (0, 0) and scale 1.
  if (gameWidth <= 0 || gameHeight <= 0) return p;
  if (monitorWidth <= 0 || monitorHeight <= 0) {
    // No usable monitor size: the game size at the monitor's origin.
    p.windowX = monitor.left;
    p.windowY = monitor.top;
    p.topmost = mode == 2;
    return p;
  }
  // The smaller ratio keeps the whole picture visible in its proportions. For 800 x 600 on 1920 x
  // 1080 the ratios are 2.4 and 1.8, so fit is 1.8.
  const double fit = std::min(double(monitorWidth) / gameWidth, double(monitorHeight) / gameHeight);
  if (mode == 0) {
    // Mode 0 shrinks but never enlarges: on a 640 x 480 area an 800 x 600 game gets a 640 x 480
    // window and scale 0.8.
    if (monitorWidth < gameWidth || monitorHeight < gameHeight) {
      p.windowWidth = int(gameWidth * fit);
      p.windowHeight = int(gameHeight * fit);
      p.presentScale = float(fit);
    }
    // The monitor's origin is added so the window lands on that monitor: 800 wide on one from 1920
    // to 3840 gives 1920 + 960 - 400 = 2480.
    p.windowX = monitor.left + monitorWidth / 2 - p.windowWidth / 2;
    p.windowY = monitor.top + monitorHeight / 2 - p.windowHeight / 2;
  } else if (mode == 2) {
    p.windowX = monitor.left;
    p.windowY = monitor.top;
    p.windowWidth = monitorWidth;
    p.windowHeight = monitorHeight;
    p.topmost = true;
    // Here fit may exceed 1 and enlarge the picture. At 1920 x 1080 an 800 x 600 game becomes 1440
    // x 1080, which leaves offsets of (1920 - 1440) / 2 = 240 across and 0 down.
    p.presentScale = float(fit);
    // The frame is drawn at the corner of the game's own screen, as in a
    // window; only the present puts it in the middle of the monitor, scaled.
    // (Drawn at the offset too, it would land twice as far down or across,
    // over a strip of the game's screen no frame draws.)
    p.presentOffsetX = int((monitorWidth - gameWidth * fit) / 2);
    p.presentOffsetY = int((monitorHeight - gameHeight * fit) / 2);
  }
  return p;
}

std::string MakeRandomUuid() {
  boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

CGlobalConfig::CGlobalConfig(const std::string& saveBasePath) {
  // Defaults come first because only a file that loads reaches Serialize; in the other cases these
  // values are what the game runs with.
  SetDefaults();
  const std::string path = saveBasePath + "zorbe.ini";
  std::string reason;
  switch (Ini.LoadFile(path, &reason)) {
    case CIniFile::LoadStatus::Ok:
      reading = true;
      Serialize();
      break;
    case CIniFile::LoadStatus::Missing: break;
    case CIniFile::LoadStatus::Unreadable:
      // The player's settings are there but out of reach: keep them, and do
      // not write defaults over them at the end.
      SaveBlocked = true;
      ShowInfoMessage(PlayerText_Get(PlayerText::SettingsUnreadable) + "\n" + FileFailureLine(path, reason));
      break;
    case CIniFile::LoadStatus::Rejected: {
      // Not carried forward: the file is kept aside and the defaults are used.
      const std::string kept = KeepRejectedFile(path);
      if (kept.empty()) SaveBlocked = true;
      ShowInfoMessage(PlayerText_Get(PlayerText::SettingsRejected) + "\n" + FileFailureLine(path, reason) +
                      (kept.empty() ? "" : "\n-> " + DisplayPath(kept)));
      break;
    }
  }
  if (g_backend) {
    // MonitorEnumProc appends at the current count, so without this reset a second config would
    // add its monitors behind the old ones.
    TheMonitors = MonitorTable{};
    g_backend->EnumerateMonitors(&MonitorEnumProc);
  }
}

CGlobalConfig::~CGlobalConfig() { Save(); }

void CGlobalConfig::SetDefaults() {
  AuxVolume = BgmVolume = SeVolume = HseVolume = VoiceVolume = SystemSeVolume = BgvVolume = 100;
  AuxMute = BgmMute = SeMute = HseMute = VoiceMute = SystemSeMute = BgvMute = false;
  BgmAutoFade = true;
  VoiceDigit = 10;
  VoiceKeep = false;
  for (int i = 0; i < 20; ++i) {
    CharacterVolume[i] = 100;
    CharacterMute[i] = false;
  }
  WindowMode = 0;
  VsyncWait = 1;
  Accelerator = 1;
  UseVram = 1;
  SaveSlot = 0;
  Aero = 1;
  Network = true;
  Upload = true;
  // Every call makes a new id; while the config is being built, an id found in the file then
  // replaces it.
  Uuid = MakeRandomUuid();
  EffectMode = 3;
  User01 = 0;
  GameDataPage = 0;
  SceneReplayPage = 0;
  AutoSave = true;
  AutoSaveNo = 0;
  DialogCheck = true;
  SkipSpeed = 50;
  Language = 0;
  WindowAlpha = 70;
  StorySkip = false;
  DramaticMode = false;
  AutoMode = false;
  AutoSpeed = 70;
  MessageSpeed = 30;
  SkipMode = false;
  FontType = 0;
  PadEnable = true;
  PadVibration = false;
  ShotButton = 16;
  BombButton = 32;
  RapidShotButton = 64;
  SkipButton = 128;
}

// One list for both directions: the helpers read a key into its member or write the member to the
// ini, depending on the reading flag. A setting added here is therefore loaded and saved alike,
// while a renamed section or key no longer finds the value in existing files.
void CGlobalConfig::Serialize() {
  auto i = [this](const char* section, const std::string& key, int32_t& member) {
    if (reading) {
      Ini.GetInt(section, key, member);
    } else {
      Ini.SetInt(section, key, member);
    }
  };
  auto b = [this](const char* section, const std::string& key, bool& member) {
    if (reading) {
      Ini.GetBool(section, key, member);
    } else {
      Ini.SetBool(section, key, member);
    }
  };
  i("AUX", "VOLUME", AuxVolume);
  b("AUX", "MUTE", AuxMute);
  i("BGM", "VOLUME", BgmVolume);
  b("BGM", "MUTE", BgmMute);
  b("BGM", "AUTOFADE", BgmAutoFade);
  i("SE", "VOLUME", SeVolume);
  b("SE", "MUTE", SeMute);
  i("HSE", "VOLUME", HseVolume);
  b("HSE", "MUTE", HseMute);
  i("VOICE", "VOLUME", VoiceVolume);
  b("VOICE", "MUTE", VoiceMute);
  i("SYSTEMSE", "VOLUME", SystemSeVolume);
  b("SYSTEMSE", "MUTE", SystemSeMute);
  i("BGV", "VOLUME", BgvVolume);
  b("BGV", "MUTE", BgvMute);
  i("VOICE", "DIGIT", VoiceDigit);
  b("VOICE", "KEEP", VoiceKeep);
  char key[32];
  for (int n = 0; n < 20; ++n) {
    // Index 3 gives CHARACTER[03]. The longest key built here, CHARACTERMUTE[19], takes 18 bytes
    // with its terminator, so the buffer has room.
    std::snprintf(key, sizeof key, "CHARACTER[%02d]", n);
    i("VOICE", key, CharacterVolume[n]);
  }
  for (int n = 0; n < 20; ++n) {
    std::snprintf(key, sizeof key, "CHARACTERMUTE[%02d]", n);
    b("VOICE", key, CharacterMute[n]);
  }
  i("SYSTEM", "WINDOW", WindowMode);
  i("SYSTEM", "VSYNCWAIT", VsyncWait);
  i("SYSTEM", "ACCELERATOR", Accelerator);
  i("SYSTEM", "USEVRAM", UseVram);
  i("SYSTEM", "SAVESLOT", SaveSlot);
  i("SYSTEM", "AERO", Aero);
  b("SYSTEM", "NETWORK", Network);
  b("SYSTEM", "UPLOAD", Upload);
  if (reading) {
    char text[256];
    if (Ini.GetString("SYSTEM", "UUID", text, sizeof text)) Uuid = text;
  } else {
    // Cut to 255 bytes so that the text and its terminator fit the 256-byte buffer used for
    // reading.
    Ini.SetString("SYSTEM", "UUID", Uuid.substr(0, 255));
  }
  i("SYSTEM", "EFFECTMODE", EffectMode);
  i("SYSTEM", "USER01", User01);
  i("SYSTEM", "GAMEDATAPAGE", GameDataPage);
  i("SYSTEM", "SCENEREPLAYPAGE", SceneReplayPage);
  i("SYSTEM", "SAVECARDSCROLL", SaveCardScroll);
  b("SYSTEM", "AUTOSAVE", AutoSave);
  i("SYSTEM", "AUTOSAVENO", AutoSaveNo);
  b("SYSTEM", "DIALOGCHECK", DialogCheck);
  i("SYSTEM", "SKIPSPEED", SkipSpeed);
  i("SYSTEM", "LANGUAGE", Language);
  i("TEXT", "WINDOWALPHA", WindowAlpha);
  b("TEXT", "STORYSKIP", StorySkip);
  b("TEXT", "DRAMATICMODE", DramaticMode);
  b("TEXT", "AUTOMODE", AutoMode);
  i("TEXT", "AUTOSPEED", AutoSpeed);
  i("TEXT", "MESSAGESPEED", MessageSpeed);
  b("TEXT", "SKIPMODE", SkipMode);
  i("TEXT", "FONTTYPE", FontType);
  b("PAD", "ENABLE", PadEnable);
  b("PAD", "VIBRATION", PadVibration);
  i("PAD", "SHOTBUTTON", ShotButton);
  i("PAD", "BOMBBUTTON", BombButton);
  i("PAD", "RAPIDSHOTBUTTON", RapidShotButton);
  i("PAD", "SKIPBUTTON", SkipButton);
}

bool CGlobalConfig::Save() {
  // Has to precede Serialize, which would otherwise read the ini back over the current members.
  // The flag stays false afterwards.
  reading = false;
  Serialize();
  // Silent, because the constructor has already told the player when it set this.
  if (SaveBlocked) return false;
  std::string reason;
  if (Ini.Save(&reason)) return true;
  ShowErrorMessage(FileWriteErrorMessage(Ini.path(), reason));
  return false;
}

// Applies the current WindowMode; false makes SetScreenMode fall back to a window. Both full
// screen modes store the present offset and scale only after the backend calls they check have
// succeeded, so a failure leaves the old values in place.
bool CGlobalConfig::ApplyScreenMode() {
  ScreenModeBackend* w = g_backend;
  if (!w) return false;
  int gameWidth, gameHeight, gameBits;
  GameSize(gameWidth, gameHeight, gameBits);

  // The window's centre decides, as it stands when this is called: a window from 1800 to 2600 has
  // its centre at 2200 and belongs to a monitor that starts at 1920.
  auto findMonitor = [w]() {
    const MonitorRect window = w->MainWindowRect();
    int primaryWidth = 0, primaryHeight = 0;
    w->PrimaryScreenSize(primaryWidth, primaryHeight);
    return FindMonitor(TheMonitors, window.left + window.Width() / 2, window.top + window.Height() / 2, primaryWidth,
                       primaryHeight);
  };

  switch (WindowMode) {
    case 0: {
      w->SetScaleRate(1.0, -1.0);
      // Resizable before it gets its frame: a window manager frames it once,
      // with the resize handle, and the window is fitted to that frame.
      w->SetResizable(1, 1);
      w->SetStyleMode(0);
      w->ChangeWindowMode(true);
      // The window with its frame fits the monitor's usable area: the
      // picture is scaled into a smaller window where it must be.
      const MonitorRect area = w->WindowModeClientArea(findMonitor());
      const WindowPlacement p = ComputeWindowPlacement(0, area, gameWidth, gameHeight);
      PresentScale = p.presentScale;
      w->SetStyleMode(0);
      int width = 0, height = 0, bits = 0;
      w->GetScreenMode(width, height, bits);
      // The screen mode is changed only where size or depth differs. A failure is reported, but
      // the window is still set up below and the result is true.
      if (width != p.windowWidth || height != p.windowHeight || bits != gameBits) {
        if (!w->SetScreenMode(p.windowWidth, p.windowHeight, gameBits, 60)) {
          ShowErrorMessage(PlayerText_Get(PlayerText::ScreenModeFailed));
          WindowMode = 0;
        }
      }
      w->ClearDrawScreen();
      w->SetDrawArea(0, 0, gameWidth, gameHeight);
      w->SetResizable(0, 1);
      w->SetRunWhileInactive(true);
      w->SetResizable(1, 1);
      w->MoveWindow(p.windowX, p.windowY, p.windowWidth, p.windowHeight, ScreenModeBackend::Stacking::Normal);
      w->ShowMouseCursor();
      // In a window the picture starts at the corner, so offsets left by virtual full screen are
      // cleared.
      PresentOffsetX = PresentOffsetY = 0;
      return true;
    }
    case 1: {
      w->SetScaleRate(1.0, -1.0);
      if (!w->ChangeWindowMode(false)) {
        ShowInfoMessage(PlayerText_Get(PlayerText::FullScreenUnavailable));
        return false;
      }
      // The whole screen shows the game at its own size, which the library
      // letterboxes into the display. A window on a display smaller than
      // the game, or the virtual full screen, left the library's screen at
      // another size: it takes the game's again.
      int width = 0, height = 0, bits = 0;
      w->GetScreenMode(width, height, bits);
      if ((width != gameWidth || height != gameHeight || bits != gameBits) &&
          !w->SetScreenMode(gameWidth, gameHeight, gameBits, 60)) {
        // Full screen was already entered, so it is left again before the failure is reported.
        w->ChangeWindowMode(true);
        ShowInfoMessage(PlayerText_Get(PlayerText::FullScreenUnavailable));
        return false;
      }
      PresentOffsetX = PresentOffsetY = 0;
      // ComputeWindowPlacement is not used in this mode, so a scale left by another mode is reset
      // here.
      PresentScale = 1.0f;
      w->SetRunWhileInactive(false);
      w->SetResizable(0, 1);
      w->SetDrawTarget(-2);
      w->ShowMouseCursor();
      return true;
    }
    case 2: {
      w->SetResizable(0, 1);
      // Taken before the screen mode changes, while the window's position still tells which
      // monitor it is on.
      const MonitorRect monitor = findMonitor();
      const WindowPlacement p = ComputeWindowPlacement(2, monitor, gameWidth, gameHeight);
      if (!w->SetScreenMode(monitor.Width(), monitor.Height(), gameBits, 60)) {
        ShowErrorMessage(PlayerText_Get(PlayerText::VirtualFullScreenFailed));
        return false;
      }
      w->ClearScreen(-2);
      w->ClearScreen(-4);
      w->RestoreMainScreenTarget();
      w->SetResizable(0, 1);
      w->SetScaleRate(1.0, -1.0);
      w->SetStyleMode(4);
      w->SetRunWhileInactive(true);
      w->MoveWindow(p.windowX, p.windowY, p.windowWidth, p.windowHeight, ScreenModeBackend::Stacking::Topmost);
      PresentOffsetX = p.presentOffsetX;
      PresentOffsetY = p.presentOffsetY;
      PresentScale = p.presentScale;
      return true;
    }
    // Other values touch nothing and count as success, so no fallback follows.
    default: return true;
  }
}

bool SetScreenMode(int mode) {
  CGlobalConfig* config = TheConfig;
  if (!config || mode == config->WindowMode) return true;
  // Set before the call because ApplyScreenMode chooses by it. If a change from 0 to 1 fails, the
  // mode returns to 0 and the window is set up again, so 0 is also what gets saved.
  config->WindowMode = mode;
  if (!config->ApplyScreenMode() && (mode == 1 || mode == 2)) {
    config->WindowMode = 0;
    config->ApplyScreenMode();
  }
  return true;
}
