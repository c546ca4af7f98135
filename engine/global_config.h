// The player's settings, kept in "zorbe.ini" in the save folder, and the
// placement of the window for the three window modes (0 window, 1 full
// screen, 2 virtual full screen: a borderless topmost window over one
// monitor). Published through TheConfig.
#pragma once
#include <cstdint>
#include <string>

#include "engine/ini_file.h"

struct MonitorRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Filled once when CGlobalConfig is built. The enumeration stores each
// reported monitor at index = count and stops once the count is 15, so at
// most 15 monitors are searched.
struct MonitorTable {
  MonitorRect rects[16];
  int32_t count = 0;
};
extern MonitorTable TheMonitors;
// Callback of the monitor enumeration; false stops it.
bool MonitorEnumProc(const MonitorRect& rect);

// The window and screen-mode services ApplyScreenMode uses (the library's
// window and graphics functions).
class ScreenModeBackend {
 public:
  virtual ~ScreenModeBackend() = default;
  // Calls `report` for each monitor until it returns false.
  virtual void EnumerateMonitors(bool (*report)(const MonitorRect&)) = 0;
  virtual MonitorRect MainWindowRect() = 0;
  // The part of `monitor` a window's client area may take in window mode,
  // so that the window with its frame (a window manager's title bar and
  // borders) stays inside the usable area (without panels).
  virtual MonitorRect WindowModeClientArea(const MonitorRect& monitor) { return monitor; }
  virtual void PrimaryScreenSize(int& width, int& height) = 0;
  virtual void SetScaleRate(double x, double y) = 0;
  virtual void SetStyleMode(int style) = 0;
  virtual bool ChangeWindowMode(bool windowed) = 0;  // true on success
  virtual void GetScreenMode(int& width, int& height, int& bits) = 0;
  virtual bool SetScreenMode(int width, int height, int bits, int refreshRate) = 0;
  virtual void ClearDrawScreen() = 0;
  virtual void ClearScreen(int screen) = 0;  // -2 back buffer, -4 front buffer
  virtual void SetDrawArea(int x1, int y1, int x2, int y2) = 0;
  virtual void SetDrawTarget(int screen) = 0;
  virtual void RestoreMainScreenTarget() = 0;  // the engine's main screen
  virtual void SetResizable(int which, int value) = 0;
  virtual void SetRunWhileInactive(bool on) = 0;
  // Whether the moved window stays over every other window.
  enum class Stacking : bool { Normal, Topmost };
  virtual void MoveWindow(int x, int y, int width, int height, Stacking stacking) = 0;
  virtual void ShowMouseCursor() = 0;
};
void SetScreenModeBackend(ScreenModeBackend* backend);  // nullptr: none
ScreenModeBackend* GetScreenModeBackend();

// Where the window goes and how the game image sits in it. Offsets and the
// window are in monitor dots; the image is the game size times presentScale.
// The frame is drawn at the corner of the game's own screen in every mode:
// only the present moves and scales it.
struct WindowPlacement {
  int windowX = 0;
  int windowY = 0;
  int windowWidth = 0;
  int windowHeight = 0;
  bool topmost = false;
  int presentOffsetX = 0;
  int presentOffsetY = 0;
  float presentScale = 1.0f;
};
// Mode 0: the game size, or when the monitor is narrower or lower, the game
// fitted with the smaller of the two ratios; centred on the monitor (for a
// window, the part of the monitor its client area may take).
// Mode 2: the monitor; the game fitted with the smaller ratio and centred on
// both axes. Mode 1: the game size, no offset, scale 1.
WindowPlacement ComputeWindowPlacement(int mode, const MonitorRect& monitor, int gameWidth, int gameHeight);
// The first monitor of the table that holds the point (edges included); when
// none does, origin (0, 0) with the given primary size.
MonitorRect FindMonitor(const MonitorTable& table, int x, int y, int primaryWidth, int primaryHeight);

class CGlobalConfig {
 public:
  // Sets the defaults (with a new UUID), reads saveBasePath + "zorbe.ini" and
  // enumerates the monitors through the installed backend.
  explicit CGlobalConfig(const std::string& saveBasePath);
  virtual ~CGlobalConfig();  // saves

  void SetDefaults();
  void Serialize();  // reads or writes by `reading`
  bool Save();
  std::string GetUuid() const { return Uuid; }
  bool ApplyScreenMode();

  CIniFile Ini;
  bool reading = true;
  // Set when "zorbe.ini" exists but could not be read (or a rejected one
  // could not be moved aside): Save then leaves the file alone.
  bool SaveBlocked = false;

  int32_t AuxVolume = 0;
  bool AuxMute = false;
  int32_t BgmVolume = 0;
  bool BgmMute = false;
  bool BgmAutoFade = false;
  int32_t SeVolume = 0;
  bool SeMute = false;
  int32_t HseVolume = 0;
  bool HseMute = false;
  int32_t VoiceVolume = 0;
  bool VoiceMute = false;
  int32_t SystemSeVolume = 0;
  bool SystemSeMute = false;
  int32_t BgvVolume = 0;
  bool BgvMute = false;
  int32_t VoiceDigit = 0;
  bool VoiceKeep = false;
  int32_t CharacterVolume[20] = {};
  bool CharacterMute[20] = {};
  int32_t WindowMode = 0;
  int32_t VsyncWait = 0;
  int32_t Accelerator = 0;
  int32_t UseVram = 0;
  int32_t SaveSlot = 0;
  int32_t Aero = 0;
  bool Network = false;
  bool Upload = false;
  std::string Uuid;  // at most 255 bytes
  int32_t EffectMode = 0;
  int32_t User01 = 0;
  int32_t GameDataPage = 0;
  int32_t SceneReplayPage = 0;
  int32_t SaveCardScroll = 0;  // the settings screen's save cards (SAVECARDSCROLL)
  bool AutoSave = false;
  int32_t AutoSaveNo = 0;
  bool DialogCheck = false;
  int32_t SkipSpeed = 0;
  int32_t Language = 0;
  int32_t WindowAlpha = 0;
  bool StorySkip = false;
  bool DramaticMode = false;
  bool AutoMode = false;
  int32_t AutoSpeed = 0;
  int32_t MessageSpeed = 0;
  bool SkipMode = false;
  int32_t FontType = 0;
  bool PadEnable = false;
  // The pads rumble with the screen's vibration only when the player has
  // switched it on (PAD VIBRATION; off by default).
  bool PadVibration = false;
  int32_t ShotButton = 0;
  int32_t BombButton = 0;
  int32_t RapidShotButton = 0;
  int32_t SkipButton = 0;

  int32_t Costume = 0;             // 0 … 3, not kept in the file
  uint16_t ScreenSharedValue = 0;  // read and written by system screens

  // Where the present places the frame in the window (see WindowPlacement).
  int32_t PresentOffsetX = 0;
  int32_t PresentOffsetY = 0;
  float PresentScale = 1.0f;
};

extern CGlobalConfig* TheConfig;

// Changes TheConfig's window mode; when full screen or virtual full screen
// cannot be applied, falls back to a window. Always true.
bool SetScreenMode(int mode);

// A new random (version 4) UUID in its 36-character text form.
std::string MakeRandomUuid();
