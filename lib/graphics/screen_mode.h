// The screen: its size, colour depth and refresh rate; how full screen maps
// it onto a display mode of the monitor (the full-screen resolution mode,
// the chosen display mode and the letterbox); the monitors and their display
// modes; the choice of the device at start (the primary slot, the fallback slot, then
// the software renderer); the display-mode change of the software path; the
// screen-mode change while the library runs; the settings that only work
// before the library starts; and the software screen images.
#pragma once
#include <cstdint>

#include "lib/graphics/backend.h"
#include "lib/soft/memimg.h"

namespace DaDor {

// A display mode: width, height, colour bits, refresh rate. A request
// outside a table yields {-1, -1, -1, -1}.
struct DisplayModeRecord {
  int32_t width;
  int32_t height;
  int32_t colorBits;
  int32_t refreshRate;
};

constexpr int kMonitorNameUnits = 128;

struct MonitorRecord {
  int32_t left, top, right, bottom;  // desktop coordinates
  int32_t desktopWidth, desktopHeight;
  int32_t physicalWidth, physicalHeight;
  int32_t colorBits;
  int32_t refreshRate;
  char16_t deviceName[kMonitorNameUnits];
  int32_t modeCount;
  DisplayModeRecord* modes;  // owned
};

// Full-screen resolution modes.
enum FullScreenMode {
  kFullScreenDesktop = 0,  // the desktop's mode, screen letterboxed into it
  kFullScreenNative = 1,   // a display mode of exactly the screen's size
  kFullScreenMaximum = 2,  // the largest display mode, screen letterboxed
};

struct ScreenState {
  int32_t rawWidth, rawHeight;  // as last set; 0 = not set
  int32_t width, height;        // 640 x 480 where the raw value is 0
  int32_t colorBits;            // 8, 16 or 32; 0 = not set (16)
  int32_t refreshRate;          // Hz; 0 = any
  int32_t halfSize;             // 320 x 240 shown doubled in a window
  int32_t requestedFullMode, currentFullMode;
  DisplayModeRecord displayMode;
  int32_t fitLeft, fitTop, fitRight, fitBottom;
  int32_t monitorLeft, monitorTop, monitorRight, monitorBottom;
  int32_t noWaitVBlank;  // stored negated: 0 = wait
  // Set at any time: the software present leaves out its wait for the
  // blank whatever noWaitVBlank says (a start that asked for a device and
  // draws in software after all paces its frames by its own timer).
  int32_t softwarePresentNoWait;
  int32_t specifiedMonitor, monitorIndex;
  int32_t monitorCount;
  MonitorRecord* monitors;  // owned
  int32_t modeChangeInProgress;
  int32_t desktopComposition;  // 0 not set, 1 leave on, 2 off
  int32_t gdiCompatible;
  int32_t displayModeChanged;
  int32_t blackFillCountdown;
  int32_t softwareOnly;           // !use-hardware
  int32_t noRestartOnModeChange;  // !restart flag: 1 = reset the device in place
  // Multisampling of the device's screen: what is asked for before the
  // start, what the device took after it.
  int32_t sampleCount, sampleQuality;
  // Software screens (owned).
  MEMIMG mainScreen;
  MEMIMG auxScreen;
  MEMIMG workScreen[2];
  // The software path's "device": the display is in use and its refresh
  // period is known.
  int32_t softDeviceUp;
};

ScreenState& Screen_State();
// Back to the state at load; frees the monitor table and the screens. For
// tests and the library's end.
void Screen_ResetAll();

// --- Settings that work only before the library starts (-1 afterwards) ---
int Graphics_SetUseHardware(int flag);
int Screen_SetWaitVBlank(int flag);
int Screen_SelectFullScreenMode(int mode);
int Graphics_SetDisableDesktopComposition(int flag);

// --- Settings that work at any time ---
int Screen_SetRestartGraphicsOnModeChange(int flag);
int Graphics_SetGdiCompatible(int flag);
int Screen_SetMode(int width, int height, int colorBits, int refreshRate);
// The monitor full screen uses (the window layer's choice); flag 0 = monitor 0.
int Screen_SetTargetMonitor(int flag, int index);
// Whether the software present waits for the vertical blank (1, the wait
// set before the start decides) or never (0). A device's presents keep the
// wait set before the start.
int Screen_SetSoftwarePresentWait(int flag);

// --- Queries ---
int Screen_GetSize(int* width, int* height);
int Screen_GetModeInfo(int* width, int* height, int* colorBits);
int Screen_GetColorBits();
int Graphics_GetUseHardware();
int Screen_GetWaitVBlank();
int Graphics_GetShaderVersion();
int Display_GetModeCount(int monitor);
int Display_GetModeEntry(DisplayModeRecord* out, int modeIndex, int monitorIndex);
int Display_GetMonitorCount();
const MonitorRecord* Display_GetMonitor(int index);

// --- Set-up ---
int Screen_SetSizeValues(int width, int height);
int Screen_SetupMode();
int Screen_CalcFitRect();
int Screen_ClientToDrawPos(int x, int y, int* outX, int* outY);
int Display_EnumerateMonitors();
// After a graphics restart: render-target slot 0 gets the draw target back
// (with its surface and mip level in hardware mode); in hardware mode every
// further slot is emptied (handle -1) and the device told. 0.
int Screen_RestoreTargetSlots(int target, int surface, int mip);
void Display_ReleaseMonitors();
int Display_ChangeDisplayMode();
// The device chain at start (backend_registry.h): the primary slot, the
// fallback slot, then the software renderer; 0 or -1.
int Graphics_CreateDevice();
// What a device start or reset is told of the screen and the window.
DeviceStart Screen_DeviceStart();
int Screen_ApplyModeChange(int width, int height, int colorBits, int force, int refreshRate);
int SoftRender_CreateScreens();
void SoftRender_ReleaseScreens();

// The background colour that clearing fills with is draw_state_record.h's
// (Screen_BackgroundRgb).
// The screen colour code of 0x00RRGGBB in a software image's format.
uint32_t Screen_ColorCodeFor(const MEMIMG* image, uint32_t rgb);

// Installs the screen module's answers into the window layer (size, mode
// change after ChangeWindowMode, present, full-screen positions).
void Screen_InstallWindowHooks();

// What the device chain, the run-time mode change and the window's answers
// need of the modules above the screen: the present (present.h) and the
// layer's start and end (graphics_init.h), which hands them down when it
// registers the layer and when it starts it. An empty slot does nothing:
// the device reset and the start then fail (-1), the others answer 0.
struct ScreenModeChangeHooks {
  int (*flushAll)();             // Graphics_FlushAll
  void (*forgetShownFrame)();    // Screen_ForgetShownFrame
  int (*presentFlushFirst)();    // Screen_PresentFlushFirst
  int (*isPresenting)();         // Screen_IsPresenting
  int (*measureVBlankPeriod)();  // VBlank_MeasurePeriod
  // GraphicsDevice_ResetDevice
  int (*resetDevice)(int newMode, int width, int height, int colorBits, int refreshRate);
  int (*startLayer)();  // Graphics_Initialize
  int (*endLayer)();    // Graphics_Terminate
};
// Null empties every slot.
void Screen_SetModeChangeHooks(const ScreenModeChangeHooks* hooks);

// Tests: the `after`-th next allocation of the monitor table fails (0 = the
// next one); -1 switches it off.
void Display_TestFailAllocation(int after);

}  // namespace DaDor
