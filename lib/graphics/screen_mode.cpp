/*
 * Keeps the screen's size, colour depth, refresh rate and monitor table in one static record and
 * turns a requested mode into a started device. Screen_SetMode checks a request and only stores it
 * before the library is started; afterwards Screen_ApplyModeChange either resets the device in
 * place or ends and restarts the graphics layer, stepping down through other modes when a start
 * fails. Display_ChangeDisplayMode lets Screen_SetupMode pick a display mode from the enumerated
 * monitors and then asks the platform for it. Presenting, device reset and layer start are reached
 * through a table of hooks, which must be installed before a restart can succeed.
 */
#include "lib/graphics/screen_mode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/math.h"
#include "lib/base/pump.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graphics_start_state.h"
#include "lib/image/color_format.h"
#include "platform/display.h"
#include "platform/text.h"

namespace DaDor {

namespace {

ScreenState g;
bool g_loaded = false;
int g_allocFailAfter = -1;  // tests: the allocation that fails (0 = the next)

// Each entry may be null. A missing flush or measurement counts as done (0), but a missing
// resetDevice or startLayer counts as failed (-1).
ScreenModeChangeHooks g_modeChangeHooks = {};

int modeChangeFlushAll() { return g_modeChangeHooks.flushAll ? g_modeChangeHooks.flushAll() : 0; }
void modeChangeForgetShownFrame() {
  if (g_modeChangeHooks.forgetShownFrame) g_modeChangeHooks.forgetShownFrame();
}
int modeChangeMeasureVBlankPeriod() {
  return g_modeChangeHooks.measureVBlankPeriod ? g_modeChangeHooks.measureVBlankPeriod() : 0;
}
int modeChangeResetDevice(int newMode, int width, int height, int bits, int refresh) {
  return g_modeChangeHooks.resetDevice ? g_modeChangeHooks.resetDevice(newMode, width, height, bits, refresh) : -1;
}
int modeChangeStartLayer() { return g_modeChangeHooks.startLayer ? g_modeChangeHooks.startLayer() : -1; }
void modeChangeEndLayer() {
  if (g_modeChangeHooks.endLayer) g_modeChangeHooks.endLayer();
}

// Overwrites the whole record without freeing anything, so the software screens and the monitor
// table have to be released first.
void initDefaults() {
  g = ScreenState{};
  g.width = 640;
  g.height = 480;
  g.displayMode = DisplayModeRecord{-1, -1, -1, -1};
  g_loaded = true;
}

// Fills in the defaults on first use. Functions call it once at the top and then use g directly.
ScreenState& S() {
  if (!g_loaded) initDefaults();
  return g;
}

bool libraryUp() { return Library_IsStarted() != 0; }

// calloc through a test switch that can make it fail.
void* allocZero(size_t count, size_t size) {
  // The counter runs down by one per allocation and switches itself off after the failure: set to
  // 2, two allocations succeed, the third returns null and later ones succeed again.
  if (g_allocFailAfter == 0) {
    g_allocFailAfter = -1;
    return nullptr;
  }
  if (g_allocFailAfter > 0) --g_allocFailAfter;
  return std::calloc(count, size);
}

// GraphicsLayer holds its own copy of the size and depth, so this must follow each change to
// g.width, g.height or g.colorBits. A depth of 0 (not set yet) is passed on as 16.
void syncLayer() {
  GraphicsLayer.screenWidth = g.width;
  GraphicsLayer.screenHeight = g.height;
  GraphicsLayer.screenColorDepth = g.colorBits == 0 ? 16 : g.colorBits;
}

// An index outside the table falls back to the first monitor. The pointer goes into the table
// itself and is dead once the monitors are enumerated again.
const MonitorRecord* chosenMonitor() {
  if (!g.monitors || g.monitorCount <= 0) return nullptr;
  int index = g.specifiedMonitor ? g.monitorIndex : 0;
  if (index < 0 || index >= g.monitorCount) index = 0;
  return &g.monitors[index];
}

// The display mode of `m` with whole factor k times the screen size, or 0.
int wholeFactor(const DisplayModeRecord& m, int w, int h) {
  // Both directions need the same factor: for a 640x480 screen a 1280x960 mode gives 2, while
  // 1280x480 gives 0 (2 across, 1 down).
  if (w <= 0 || h <= 0 || m.width % w != 0 || m.height % h != 0) return 0;
  int k = m.width / w;
  return (k >= 1 && m.height / h == k) ? k : 0;
}

// Mode 1: a display mode of a whole multiple of the screen size. Returns
// false when none fits.
bool chooseNative(const MonitorRecord* mon) {
  if (!mon || !mon->modes) return false;
  // Three ranks of candidates: A matches depth and refresh rate (a rate of 0 accepts any), B the
  // depth only, C the size only. Each keeps its smallest factor, the first entry winning a tie,
  // and a lower rank is used only when those above it are empty.
  int bestA = -1, bestB = -1, bestC = -1;
  int kA = 0, kB = 0, kC = 0;
  for (int i = 0; i < mon->modeCount; ++i) {
    const DisplayModeRecord& m = mon->modes[i];
    int k = wholeFactor(m, g.width, g.height);
    if (k == 0) continue;
    bool bits = m.colorBits == g.colorBits;
    bool refresh = g.refreshRate == 0 || m.refreshRate == g.refreshRate;
    if (bits && refresh && (bestA < 0 || k < kA)) {
      bestA = i, kA = k;
      // No later mode can beat an A match of factor 1.
      if (k == 1) break;
    }
    if (bits && (bestB < 0 || k < kB)) bestB = i, kB = k;
    if (bestC < 0 || k < kC) bestC = i, kC = k;
  }
  int pick = bestA >= 0 ? bestA : bestB >= 0 ? bestB : bestC;
  if (pick < 0) return false;
  g.displayMode = mon->modes[pick];
  // Only an exact A match of factor 1 stays native. Other picks are marked as maximum so that
  // Screen_CalcFitRect works out a rectangle to scale into; Screen_SetupMode returns right after
  // this, so chooseMaximum does not replace the mode picked here.
  g.currentFullMode = (bestA >= 0 && kA == 1) ? kFullScreenNative : kFullScreenMaximum;
  return true;
}

// Mode 2: the largest display mode. False (and the invalid record) when
// there is none.
bool chooseMaximum(const MonitorRecord* mon) {
  // Set first, so that a mode chosen earlier cannot survive a failure.
  g.displayMode = DisplayModeRecord{-1, -1, -1, -1};
  if (!mon || !mon->modes || mon->modeCount <= 0) return false;
  int bestBits = -1, bestAll = -1;
  int64_t areaBits = 0, areaAll = 0;
  for (int i = 0; i < mon->modeCount; ++i) {
    const DisplayModeRecord& m = mon->modes[i];
    if (m.width <= 0 || m.height <= 0) continue;
    int64_t a = int64_t(m.width) * m.height;
    if (m.colorBits == g.colorBits && (bestBits < 0 || a > areaBits)) bestBits = i, areaBits = a;
    if (bestAll < 0 || a > areaAll) bestAll = i, areaAll = a;
  }
  if (bestAll < 0) return false;
  // Size goes before depth: a mode of the screen's depth is taken only when no other mode is
  // larger. With 1280x1024 at 16 bits and 1920x1080 at 32 bits, a 16-bit screen gets the 1920x1080
  // mode.
  int pick = (bestBits >= 0 && areaAll <= areaBits) ? bestBits : bestAll;
  g.displayMode = mon->modes[pick];
  return true;
}

// Screen_SetSizeValues already syncs the layer, but with the old depth, hence the second syncLayer
// at the end.
void storeMode(int width, int height, int bits, int refresh) {
  Screen_SetSizeValues(width, height);
  g.refreshRate = refresh;
  g.colorBits = bits;
  MemImg_SetDefaultColorType(bits == 32 ? 1 : 0);
  syncLayer();
}

}  // namespace

ScreenState& Screen_State() { return S(); }

void Screen_ResetAll() {
  S();
  // The screens and monitors are released while g still points at them; initDefaults would lose
  // the pointers.
  SoftRender_ReleaseScreens();
  Display_ReleaseMonitors();
  initDefaults();
  g_allocFailAfter = -1;
  syncLayer();
  // Has to come after syncLayer, which writes the depth from g.
  GraphicsLayer.screenColorDepth = 32;
  DrawStateRecord.softwareOnlyRequest = 0;
  DrawStateRecord.useHardware = 1;
  DrawStateRecord.inPlaceModeChange = 0;
}

void Display_TestFailAllocation(int after) { g_allocFailAfter = after; }

// ---------------------------------------------------------------- settings

int Graphics_SetUseHardware(int flag) {
  // Refused once the library is started. The flag is read when Graphics_CreateDevice picks the
  // renderer, and DrawStateRecord's copies must agree with it.
  if (libraryUp()) return -1;
  S().softwareOnly = flag ? 0 : 1;
  DrawStateRecord.softwareOnlyRequest = g.softwareOnly;
  DrawStateRecord.useHardware = g.softwareOnly ? 0 : 1;
  return 0;
}

int Screen_SetWaitVBlank(int flag) {
  if (libraryUp()) return -1;
  S().noWaitVBlank = flag ? 0 : 1;
  DrawStateRecord.waitVSync = flag ? 1 : 0;
  return 0;
}

// Unlike Screen_SetWaitVBlank, this may be changed while the library runs.
int Screen_SetSoftwarePresentWait(int flag) {
  S().softwarePresentNoWait = flag ? 0 : 1;
  return 0;
}

// Both values are set, but only currentFullMode is lowered when a mode does not fit;
// requestedFullMode keeps the wish for the next set-up.
int Screen_SelectFullScreenMode(int mode) {
  if (libraryUp()) return -1;
  S().requestedFullMode = mode;
  g.currentFullMode = mode;
  return 0;
}

int Graphics_SetDisableDesktopComposition(int flag) {
  if (libraryUp()) return -1;
  S().desktopComposition = flag ? 2 : 1;
  // The window is made with the compositor's stand-aside request.
  Window_EnableDesktopComposition(flag ? 0 : 1);
  return 0;
}

// With the flag at 0, Screen_ApplyModeChange tries to reset the device in place before it falls
// back on restarting the layer.
int Screen_SetRestartGraphicsOnModeChange(int flag) {
  S().noRestartOnModeChange = flag ? 0 : 1;
  DrawStateRecord.inPlaceModeChange = g.noRestartOnModeChange;
  return 0;
}

// The flag is stored in every case, but passed on only to a device that reports device loss;
// dialog box mode is switched off first and then on again if asked for.
int Graphics_SetGdiCompatible(int flag) {
  S().gdiCompatible = flag;
  if (GraphicsDeviceCapabilities.deviceLoss) {
    GraphicsDevice_SetDialogBoxMode(0);
    if (flag) GraphicsDevice_SetDialogBoxMode(1);
  }
  return 0;
}

// The index is not checked here, since the monitors may not be enumerated yet; chosenMonitor uses
// the first monitor when it is out of range.
int Screen_SetTargetMonitor(int flag, int index) {
  S().specifiedMonitor = flag ? 1 : 0;
  g.monitorIndex = index;
  return 0;
}

// Returns 0 when the requested mode is in force, -2 when the change ended in 640x480 instead, and
// -1 otherwise. In half-size mode the size passed in is replaced by 320x240, and a depth of 0
// means 16.
int Screen_SetMode(int width, int height, int bits, int refresh) {
  S();
  if (g.halfSize) {
    width = 320;
    height = 240;
  } else if (width < 1 || height < 1) {
    return -1;
  }
  if (bits == 0) bits = 16;
  if (bits != 8 && bits != 16 && bits != 32) return -1;
  if (!libraryUp()) {
    storeMode(width, height, bits, refresh);
    return 0;
  }
  // Kept to tell a fall-back to another mode from a request that changed nothing.
  const int beforeW = g.rawWidth, beforeH = g.rawHeight, beforeBits = g.colorBits, beforeRefresh = g.refreshRate;
  // When no mode at all could be started there is no mode in force.
  if (Screen_ApplyModeChange(width, height, bits, 0, refresh) != 0) return -1;
  bool windowMode = Window_GetWindowModeFlag() != 0;
  // Screen_ApplyModeChange also returns 0 when it fell back or left the mode alone, so success is
  // read from the stored values. In full screen only the size has to match.
  if (g.rawWidth == width && g.rawHeight == height &&
      (!windowMode || (g.colorBits == bits && g.refreshRate == refresh)))
    return 0;
  bool changed =
      g.rawWidth != beforeW || g.rawHeight != beforeH || g.colorBits != beforeBits || g.refreshRate != beforeRefresh;
  // Asked for 1024x768 while at 800x600, a window that ends at 640x480 with 16 bits and rate 0
  // gives -2; one still at 800x600 gives -1. A window that could only start with 32 bits also
  // gives -1.
  bool vga = g.rawWidth == 640 && g.rawHeight == 480 && (!windowMode || (g.colorBits == 16 && g.refreshRate == 0));
  return (vga && changed) ? -2 : -1;
}

// ---------------------------------------------------------------- queries

int Screen_GetSize(int* width, int* height) {
  S();
  if (width) *width = g.width;
  if (height) *height = g.height;
  return 0;
}

int Screen_GetModeInfo(int* width, int* height, int* bits) {
  S();
  if (width) *width = g.rawWidth;
  if (height) *height = g.rawHeight;
  if (bits) *bits = g.colorBits;
  return 0;
}

int Screen_GetColorBits() { return S().colorBits == 0 ? 16 : g.colorBits; }

int Graphics_GetUseHardware() { return S().softwareOnly ? 0 : 1; }
int Screen_GetWaitVBlank() { return S().noWaitVBlank ? 0 : 1; }

int Graphics_GetShaderVersion() {
  if (GraphicsDevice_ActiveSlot() == DeviceSlot::Software) return 0;
  return GraphicsDevice_GetShaderVersion();
}

// Enumerates the monitors on first need; -1 stands for a failed enumeration or an unknown monitor,
// 0 for a monitor without modes.
int Display_GetModeCount(int monitor) {
  S();
  if (!g.monitors && Display_EnumerateMonitors() != 0) return -1;
  if (!g.monitors || monitor < 0 || monitor >= g.monitorCount) return -1;
  return g.monitors[monitor].modeCount;
}

// Returns 0 even when there is no such entry; the caller recognises that by a record filled with
// -1.
int Display_GetModeEntry(DisplayModeRecord* out, int modeIndex, int monitorIndex) {
  S();
  DisplayModeRecord r{-1, -1, -1, -1};
  if (g.monitors || Display_EnumerateMonitors() == 0) {
    if (g.monitors && monitorIndex >= 0 && monitorIndex < g.monitorCount) {
      const MonitorRecord& m = g.monitors[monitorIndex];
      if (m.modes && modeIndex >= 0 && modeIndex < m.modeCount) r = m.modes[modeIndex];
    }
  }
  if (out) *out = r;
  return 0;
}

int Display_GetMonitorCount() {
  S();
  if (!g.monitors && Display_EnumerateMonitors() != 0) return -1;
  return g.monitorCount;
}

// Does not enumerate by itself, so it gives null until something else has. The pointer is valid
// only until the next enumeration or release.
const MonitorRecord* Display_GetMonitor(int index) {
  S();
  if (!g.monitors || index < 0 || index >= g.monitorCount) return nullptr;
  return &g.monitors[index];
}

// ---------------------------------------------------------------- set-up

int Screen_SetSizeValues(int width, int height) {
  // The raw values keep what was asked for, and each 0 is replaced separately in width and height:
  // 0 x 600 gives a 640x600 screen.
  S();
  g.rawWidth = width;
  g.rawHeight = height;
  g.width = width == 0 ? 640 : width;
  g.height = height == 0 ? 480 : height;
  Math_SetAspectSource(g.width, g.height);
  syncLayer();
  return 0;
}

// Tries the full-screen modes in order, each failure moving on to the next: native, then desktop,
// then maximum. The mode reached is left in currentFullMode, which the fit rectangle and the
// position mapping depend on.
int Screen_SetupMode() {
  S();
  // Here one missing dimension replaces both, so that the raw size is never half set.
  if (g.rawWidth == 0 || g.rawHeight == 0) {
    g.rawWidth = g.width = 640;
    g.rawHeight = g.height = 480;
    Math_SetAspectSource(640, 480);
  }
  if (g.colorBits == 0) {
    g.colorBits = 16;
    MemImg_SetDefaultColorType(0);
  }
  syncLayer();
  // Starts again from the request, so a step down made for an earlier size is not carried over.
  g.currentFullMode = g.requestedFullMode;
  // A failed enumeration is not reported here: without a monitor none of the three modes can be
  // chosen, and the function returns -1 through chooseMaximum.
  if (!g.monitors) Display_EnumerateMonitors();
  const MonitorRecord* mon = chosenMonitor();
  if (mon) {
    g.monitorLeft = mon->left;
    g.monitorTop = mon->top;
    g.monitorRight = mon->right;
    g.monitorBottom = mon->bottom;
  }
  int mode = g.currentFullMode;
  if (mode == kFullScreenNative) {
    if (chooseNative(mon)) return 0;
    mode = g.currentFullMode = kFullScreenDesktop;
  }
  if (mode == kFullScreenDesktop) {
    // The desktop must hold the screen in both directions. A 1920x1200 screen on a 1920x1080
    // desktop goes on to the maximum mode.
    if (mon && mon->desktopWidth >= g.width && mon->desktopHeight >= g.height) {
      g.displayMode = DisplayModeRecord{mon->desktopWidth, mon->desktopHeight, mon->colorBits, mon->refreshRate};
      return 0;
    }
    mode = g.currentFullMode = kFullScreenMaximum;
  }
  if (mode == kFullScreenMaximum) {
    // No usable display mode leaves the invalid record: full screen cannot
    // be shown, and the letterbox refuses it rather than divide by zero.
    return chooseMaximum(mon) ? 0 : -1;
  }
  return 0;
}

// Finds the largest rectangle of the screen's shape that fits the display, centred between bars.
// In native and other modes it returns 0 and leaves the old rectangle untouched.
int Screen_CalcFitRect() {
  S();
  int dw, dh;
  if (g.currentFullMode == kFullScreenMaximum) {
    dw = g.displayMode.width;
    dh = g.displayMode.height;
  } else if (g.currentFullMode == kFullScreenDesktop) {
    const MonitorRecord* mon = chosenMonitor();
    if (!mon) return -1;
    dw = mon->desktopWidth;
    dh = mon->desktopHeight;
  } else {
    return 0;
  }
  // Catches the invalid display mode record (-1) as well as a zero size before the divisions.
  if (dw <= 0 || dh <= 0 || g.width <= 0 || g.height <= 0) return -1;
  // Tries the full height first and switches to the full width when that is too wide. 640x480 on
  // 1920x1080 gives a width of 1440, so left is 240 and right 1680; 1280x720 on 1280x1024 would
  // need 1820, so the height becomes 720 with top at 152. The products are 64-bit to avoid
  // overflow.
  int64_t fw = int64_t(dh) * g.width / g.height;
  int64_t fh = dh;
  if (fw >= dw) {
    fh = int64_t(dw) * g.height / g.width;
    fw = dw;
  }
  // Integer division can bring a very narrow or flat screen down to 0: 1x2000 on a height of 1080
  // gives width 0.
  if (fw <= 0 || fh <= 0) return -1;
  g.fitLeft = static_cast<int32_t>((dw - fw) / 2);
  g.fitTop = static_cast<int32_t>((dh - fh) / 2);
  g.fitRight = g.fitLeft + static_cast<int32_t>(fw);
  g.fitBottom = g.fitTop + static_cast<int32_t>(fh);
  return 0;
}

// Takes desktop positions, hence the subtraction of the monitor's corner. In a mode that is none
// of the three, the outputs are not written.
int Screen_ClientToDrawPos(int x, int y, int* outX, int* outY) {
  S();
  int mode = g.currentFullMode;
  if (mode == kFullScreenDesktop || mode == kFullScreenMaximum) {
    if (Screen_CalcFitRect() != 0) return -1;
    int fw = g.fitRight - g.fitLeft, fh = g.fitBottom - g.fitTop;
    if (fw <= 0 || fh <= 0) return -1;
    // With 640x480 shown on a 1920x1080 monitor at the origin, x = 960 gives (960 - 240) * 640 /
    // 1440 = 320. Nothing is clamped: x = 0 lies in the left bar and gives -106.
    if (outX) *outX = static_cast<int>(int64_t(x - g.monitorLeft - g.fitLeft) * g.width / fw);
    if (outY) *outY = static_cast<int>(int64_t(y - g.monitorTop - g.fitTop) * g.height / fh);
  } else if (mode == kFullScreenNative) {
    if (outX) *outX = x - g.monitorLeft;
    if (outY) *outY = y - g.monitorTop;
  }
  return 0;
}

// The null pointer left behind is what makes the next query enumerate again.
void Display_ReleaseMonitors() {
  if (g.monitors) {
    for (int i = 0; i < g.monitorCount; ++i) std::free(g.monitors[i].modes);
    std::free(g.monitors);
  }
  g.monitors = nullptr;
  g.monitorCount = 0;
}

// The old table is freed first and the new one stored only when complete, so a failure leaves no
// table and the next need tries again. Pointers from Display_GetMonitor or chosenMonitor do not
// outlive this call.
int Display_EnumerateMonitors() {
  S();
  Log_AddTextWide(u"ディスプレイ情報のセットアップ開始\n");
  Log_IndentIn();
  Display_ReleaseMonitors();
  platform::DisplayBackend& displays = platform::displayBackend();
  int count = displays.count();
  if (count < 0) {
    Log_IndentOut();
    return -1;
  }
  Log_FormatLine(u"モニターの数：%d  ディスプレイデバイスの数：%d", count, count);
  // One record is allocated even for zero monitors, so that a null table keeps meaning "not
  // enumerated". The zeroed memory also gives each monitor a null mode list and a count of 0.
  auto* table = static_cast<MonitorRecord*>(allocZero(count > 0 ? size_t(count) : 1, sizeof(MonitorRecord)));
  if (!table) {
    Log_AddTextWide(u"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました\n");
    Log_IndentOut();
    return -1;
  }
  int filled = 0;
  std::vector<platform::DisplayInfo> infos;
  for (int i = 0; i < count; ++i) {
    platform::DisplayInfo info;
    if (!displays.info(i, &info)) continue;
    MonitorRecord& m = table[filled++];
    m.left = info.bounds.left;
    m.top = info.bounds.top;
    m.right = info.bounds.right;
    m.bottom = info.bounds.bottom;
    m.desktopWidth = info.bounds.width();
    m.desktopHeight = info.bounds.height();
    m.physicalWidth = info.desktop.width >= 1 ? info.desktop.width : m.desktopWidth;
    m.physicalHeight = info.desktop.height >= 1 ? info.desktop.height : m.desktopHeight;
    m.colorBits = info.desktop.bitsPerPixel;
    m.refreshRate = info.desktop.refreshRate;
    std::u16string name = platform::utf8ToUtf16(info.nameUtf8);
    // Cut to leave room for the closing zero.
    if (name.size() > kMonitorNameUnits - 1) name.resize(kMonitorNameUnits - 1);
    std::memcpy(m.deviceName, name.data(), name.size() * sizeof(char16_t));
    m.deviceName[name.size()] = 0;
    Log_FormatLine(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", filled - 1, m.deviceName, m.desktopWidth,
                   m.desktopHeight, m.colorBits, m.refreshRate);
    // Pushed only for monitors that got a record, so infos[i] belongs to table[i] in the second
    // loop.
    infos.push_back(std::move(info));
  }
  for (int i = 0; i < filled; ++i) {
    std::vector<platform::DisplayMode> modes = infos[static_cast<size_t>(i)].modes;
    platform::sortDisplayModes(&modes);
    // Counted first to allocate the list exactly; the copying loop below must use the same test of
    // 16 bits or more, or it would run past the end.
    int kept = 0;
    for (const auto& mode : modes)
      if (mode.bitsPerPixel >= 16) ++kept;
    // Such a monitor stays in the table with no mode list, which chooseNative and chooseMaximum
    // check for.
    if (kept == 0) continue;
    auto* list = static_cast<DisplayModeRecord*>(allocZero(size_t(kept), sizeof(DisplayModeRecord)));
    if (!list) {
      // Give the whole table up: the next need enumerates again instead of
      // finding some monitors without their modes.
      for (int j = 0; j < filled; ++j) std::free(table[j].modes);
      std::free(table);
      Log_AddTextWide(u"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました\n");
      Log_IndentOut();
      return -1;
    }
    int n = 0;
    for (const auto& mode : modes)
      if (mode.bitsPerPixel >= 16)
        list[n++] = DisplayModeRecord{mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate};
    table[i].modes = list;
    table[i].modeCount = kept;
  }
  g.monitors = table;
  g.monitorCount = filled;
  Log_IndentOut();
  Log_AddTextWide(u"ディスプレイ情報のセットアップ完了\n");
  return 0;
}

int Display_ChangeDisplayMode() {
  S();
  Log_FormatWide(u"画面モードの変更処理を開始します %u x %u  %u bit ", unsigned(g.width), unsigned(g.height),
                 unsigned(g.colorBits));
  Log_IndentIn();
  Screen_SetupMode();
  // The result of Screen_SetupMode is not looked at because a failure shows up here: the invalid
  // record has a depth of -1.
  if (g.displayMode.colorBits != 16 && g.displayMode.colorBits != 32) {
    Log_AddTextWide(u"失敗しました\n");
    Log_AddTextWithErrorCode(0x01020003, u"VEvorurが対応していない画面カラーモードが指定されました\n");
    Log_IndentOut();
    return -1;
  }
  Log_AddTextWide(u"画面解像度を変更します... ");
  const MonitorRecord* mon = chosenMonitor();
  int display = mon ? static_cast<int>(mon - g.monitors) : 0;
  // The size is that of the chosen display mode, while depth and refresh rate come from the screen
  // settings.
  platform::DisplayMode want{g.displayMode.width, g.displayMode.height, g.colorBits, g.refreshRate};
  platform::DisplayBackend& displays = platform::displayBackend();
  if (!displays.changeMode(display, want, true)) {
    // A refused change is tried once more without a particular refresh rate. The stored rate
    // becomes 0 too, so later comparisons see the mode that was really asked for.
    g.refreshRate = 0;
    want.refreshRate = 0;
    if (!displays.changeMode(display, want, false)) {
      Log_AddTextWithErrorCode(0x01020004, u"画面モードの変更に失敗しました\n");
      Log_IndentOut();
      return -1;
    }
  }
  g.displayModeChanged = 1;
  Log_AddTextWide(u"成功しました\n");
  Log_IndentOut();
  g.blackFillCountdown = 10;
  return 0;
}

// A snapshot of the current settings. It is taken anew for each slot that is tried.
DeviceStart Screen_DeviceStart() {
  S();
  DeviceStart start = {};
  start.screenWidth = g.width;
  start.screenHeight = g.height;
  start.colorBits = g.colorBits == 0 ? 16 : g.colorBits;
  start.refreshRate = g.refreshRate;
  start.windowMode = Window_GetWindowModeFlag() ? 1 : 0;
  start.waitVBlank = g.noWaitVBlank ? 0 : 1;
  start.sampleCount = g.sampleCount;
  start.sampleQuality = g.sampleQuality;
  return start;
}

namespace {

// Starts a device slot with the screen as it is; a device that started as
// something else than asked (a fall-back size or colour depth, the
// multisampling it has) leaves the screen as it started.
int startSlotTaking(DeviceSlot slot, const BackendChoice& choice) {
  DeviceStart start = Screen_DeviceStart();
  // Filled with the request beforehand, so a device that writes nothing here counts as started as
  // asked. It is a local, so start.taken may be used only during the start call.
  DeviceStartTaken taken{start.screenWidth, start.screenHeight, start.colorBits, start.sampleCount,
                         start.sampleQuality};
  start.taken = &taken;
  if (GraphicsBackend_StartSlot(slot, start, choice) != 0) return -1;
  // Goes through Screen_SetSizeValues so that the aspect source and the layer's copy follow the
  // size. A failed start has returned before this point and leaves the screen untouched for the
  // next slot.
  if (taken.screenWidth != start.screenWidth || taken.screenHeight != start.screenHeight)
    Screen_SetSizeValues(taken.screenWidth, taken.screenHeight);
  if (taken.colorBits != start.colorBits) {
    g.colorBits = taken.colorBits;
    MemImg_SetDefaultColorType(taken.colorBits == 32 ? 1 : 0);
    syncLayer();
  }
  g.sampleCount = taken.sampleCount;
  g.sampleQuality = taken.sampleQuality;
  return 0;
}

}  // namespace

// Tries the primary slot, then the fallback slot, then the software renderer. The software setting
// and the backend choice "software" go straight to the last one.
int Graphics_CreateDevice() {
  S();
  if (g.softwareOnly) {
    Log_AddTextWide(u"ソフトウェアレンダラで描画します (ハードウェア描画を使わない設定です)\n");
  } else {
    const BackendChoice choice = GraphicsBackend_Choice();
    if (choice.name == "software") {
      Log_AddTextWide(u"ソフトウェアレンダラで描画します (ZORBE_GPU_BACKEND=software)\n");
    } else {
      if (startSlotTaking(DeviceSlot::Primary, choice) == 0) return 0;
      if (startSlotTaking(DeviceSlot::Fallback, choice) == 0) return 0;
      Log_AddTextWide(u"ソフトウェアレンダラで描画します\n");
    }
  }
  GraphicsDevice_SelectSlot(DeviceSlot::Software);
  // Software rendering: the display itself is the device.
  g.softDeviceUp = 1;
  // A window leaves the display's mode alone; only full screen has to change it, and if that fails
  // softDeviceUp is taken back and no device is left.
  if (Window_GetWindowModeFlag() || Display_ChangeDisplayMode() == 0) {
    modeChangeMeasureVBlankPeriod();
    return 0;
  }
  g.softDeviceUp = 0;
  return -1;
}

// Puts the draw target from before a restart back into slot 0 and empties the others. Surface and
// mip other than 0 need a hardware device; in software the target is then left as it is.
int Screen_RestoreTargetSlots(int target, int surface, int mip) {
  const bool hardware = Graphics_IsHardware();
  const int slots = std::min(8, hardware ? GraphicsDeviceCapabilities.renderTargetSlotCount : 1);
  if (slots < 1) return 0;
  if (surface == 0 && mip == 0) {
    if (GraphicsLayer.setDrawTarget)
      GraphicsLayer.setDrawTarget(target);
    else
      GraphicsLayer.target[0] = target;
  } else if (hardware) {
    DrawState_SetRenderTargetSlot(0, target, surface, mip);
  }
  if (!hardware) return 0;
  // Each slot is cleared both in the layer's record and on the device, so the two agree.
  for (int slot = 1; slot < slots; ++slot) {
    GraphicsLayer.target[slot] = -1;
    GraphicsLayer.targetSurface[slot] = 0;
    GraphicsLayer.targetMip[slot] = 0;
    GraphicsDevice_SetRenderTargetSlot(slot, -1, 0, 0);
  }
  GraphicsDevice_RefreshTargetAlphaFlag();
  return 0;
}

// A value of -1 keeps the current setting, and force goes on even when nothing differs. A return
// of 0 does not mean that the requested mode is in force: a fallback, a window larger than the
// desktop and a library that is not running give 0 too, which is why Screen_SetMode compares
// afterwards.
int Screen_ApplyModeChange(int width, int height, int bits, int force, int refresh) {
  S();
  g.modeChangeInProgress = 1;
  // Every return goes through here, so the flag never outlives the call.
  auto done = [](int result) {
    g.modeChangeInProgress = 0;
    return result;
  };
  // Runs before the early return as well, so pending work is flushed even when the mode stays the
  // same.
  modeChangeFlushAll();
  if (width == -1) width = g.rawWidth;
  if (height == -1) height = g.rawHeight;
  if (bits == -1) bits = g.colorBits;
  if (refresh == -1) refresh = g.refreshRate;
  if (!force && width == g.rawWidth && height == g.rawHeight && bits == g.colorBits && refresh == g.refreshRate)
    return done(0);
  modeChangeForgetShownFrame();
  Log_AddTextWide(u"画面モード変更処理を開始します\n");
  Log_IndentIn();
  if (GraphicsLayer.started) Graphics_CallHook(GraphicsHookFontSave);
  if (!Library_IsStarting() && !Library_IsStarted()) {
    Log_IndentOut();
    return done(0);
  }
  const bool windowMode = Window_GetWindowModeFlag() != 0;
  bool restart = !g.noRestartOnModeChange;
  if (!restart) {
    if (windowMode) {
      if (!g.monitors) Display_EnumerateMonitors();
      const MonitorRecord* mon = chosenMonitor();
      // A window larger than the desktop is turned down with the old mode untouched;
      // Screen_SetMode sees the difference in size and returns -1. This applies only to the
      // in-place path.
      if (mon && (mon->desktopWidth < width || mon->desktopHeight < height)) {
        Log_IndentOut();
        return done(0);
      }
    }
    const bool hardware = Graphics_IsHardware();
    if (modeChangeResetDevice(1, width, height, bits, refresh) != 0 && hardware) {
      // The device could not be made again: the layer starts afresh through
      // the device chain (the fallback, then the software renderer).
      restart = true;
    } else {
      // The software screens have a fixed size once made, so they are made again at g.width x
      // g.height.
      if (GraphicsDevice_ActiveSlot() == DeviceSlot::Software) {
        SoftRender_ReleaseScreens();
        SoftRender_CreateScreens();
      }
      if (windowMode) Window_ApplyStyle(0);
      Log_IndentOut();
      Log_AddTextWide(u"画面モード変更処理は正常に終了しました\n");
    }
  }
  if (restart) {
    // Read before the layer ends, so that the target can be set again once the new one has
    // started.
    const int target = GraphicsLayer.target[0], surface = GraphicsLayer.targetSurface[0],
              mip = GraphicsLayer.targetMip[0];
    const int beforeW = g.rawWidth, beforeH = g.rawHeight, beforeBits = g.colorBits, beforeRefresh = g.refreshRate;
    modeChangeEndLayer();
    storeMode(width, height, bits, refresh);
    g.currentFullMode = g.requestedFullMode;
    Graphics_CallHook(GraphicsHookFontRestore);
    int r = modeChangeStartLayer();
    if (r != 0 && width == 320 && height == 240) {
      Screen_SetSizeValues(640, 480);
      if (!Library_IsStarted()) {
        // The library is still starting here, so Screen_SetMode only stores its values and does
        // not come back into this function. The screen is 320x240 again, while hookScreenSize
        // reports 640x480 to the window.
        g.halfSize = 1;
        Screen_SetMode(320, 240, bits, refresh);
      }
      r = modeChangeStartLayer();
    }
    if (r != 0) {
      // From here the steps down are the mode in force before, then 640x480 with 16 bits, then
      // with 32 bits. Each is stored before the start because the layer starts from the stored
      // values.
      storeMode(beforeW, beforeH, beforeBits, beforeRefresh);
      r = modeChangeStartLayer();
    }
    if (r != 0) {
      storeMode(640, 480, 16, 0);
      r = modeChangeStartLayer();
    }
    if (r != 0) {
      storeMode(640, 480, 32, 0);
      r = modeChangeStartLayer();
    }
    if (r != 0) {
      Log_AddTextWide(u"予期せぬ画面モード変更不能現象が起きました2\n");
      Log_IndentOut();
      return done(-1);
    }
    if (windowMode) Window_ApplyStyle(0);
    Log_IndentOut();
    Log_AddTextWide(u"画面モード変更処理は正常に終了しました\n");
    System_PumpMessagesCore();
    Screen_RestoreTargetSlots(target, surface, mip);
  }
  // A new window (or a new device) starts without the drop setting.
  Window_ApplyDragAcceptFiles();
  return done(0);
}

// ---------------------------------------------------------------- software screens

uint32_t Screen_ColorCodeFor(const MEMIMG* image, uint32_t rgb) {
  // Uses the image's own colour format when it has one, otherwise packs 5-6-5 for two bytes per
  // dot: 0xFF8040 becomes 31, 32 and 8, which is 0xFC08. Any other image gets the RGB value
  // unchanged.
  const int r = (rgb >> 16) & 0xFF, gr = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  if (image && image->base && image->base->colorFormat)
    return ColorFormat_GetColorCode(image->base->colorFormat, r, gr, b, 255);
  if (image && image->base && image->base->bytesPerDot == 2)
    return uint32_t((r >> 3) << 11 | (gr >> 2) << 5 | (b >> 3));
  return rgb;
}

// Makes all four images or none: a later failure releases those already made.
// GraphicsLayer.mainScreen is set only at the end, so the layer is not handed a half-made set.
int SoftRender_CreateScreens() {
  S();
  const int type = g.colorBits == 16 ? 0 : 1;
  if (MemImg_InitDefault(&g.mainScreen, g.width, g.height, type) < 0) {
    Log_AddTextWide(u"仮画面用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  if (MemImg_InitDefault(&g.auxScreen, g.width, g.height, type) < 0) {
    Log_AddTextWide(u"補助用の MEMIMG の作成に失敗しました\n");
    SoftRender_ReleaseScreens();
    return -1;
  }
  if (MemImg_Init(&g.workScreen[0], g.width, g.height, -1, 0, type, 0, 0, 0, nullptr) < 0 ||
      MemImg_Init(&g.workScreen[1], g.width, g.height, -1, 0, type, 0, 1, 0, nullptr) < 0) {
    SoftRender_ReleaseScreens();
    return -1;
  }
  MemImg_Clear(&g.mainScreen, nullptr, Screen_ColorCodeFor(&g.mainScreen, Screen_BackgroundRgb()));
  GraphicsLayer.mainScreen = &g.mainScreen;
  return 0;
}

void SoftRender_ReleaseScreens() {
  // The layer's pointer is dropped before the image behind it goes, and only if it points at this
  // screen.
  if (GraphicsLayer.mainScreen == &g.mainScreen) GraphicsLayer.mainScreen = nullptr;
  if (MemImg_IsValid(&g.mainScreen)) MemImg_Terminate(&g.mainScreen);
  if (MemImg_IsValid(&g.auxScreen)) MemImg_Terminate(&g.auxScreen);
  for (MEMIMG& w : g.workScreen)
    if (MemImg_IsValid(&w)) MemImg_Terminate(&w);
  // Zeroed so that no pointer to freed image data stays behind.
  std::memset(&g.mainScreen, 0, sizeof g.mainScreen);
  std::memset(&g.auxScreen, 0, sizeof g.auxScreen);
  std::memset(g.workScreen, 0, sizeof g.workScreen);
}

// ---------------------------------------------------------------- window hooks

namespace {

// In half-size mode the window is told 640x480 although the screen has 320x240 dots.
int hookScreenSize(int* width, int* height, int* bits) {
  S();
  if (width) *width = g.halfSize ? 640 : g.width;
  if (height) *height = g.halfSize ? 480 : g.height;
  if (bits) *bits = g.colorBits == 0 ? 16 : g.colorBits;
  return 0;
}
// Asks for the current settings again, which would count as no change, so force is needed to have
// the device made anew.
int hookChangeMode() { return Screen_ApplyModeChange(-1, -1, -1, 1, -1); }
int hookPresent() {
  // The window asks to be drawn again: its contents are lost.
  modeChangeForgetShownFrame();
  return g_modeChangeHooks.presentFlushFirst ? g_modeChangeHooks.presentFlushFirst() : 0;
}
// The window layer hands positions in its client area; in full screen the
// client area starts at the monitor's corner.
int hookScreenToDraw(int* x, int* y) { return Screen_ClientToDrawPos(*x + g.monitorLeft, *y + g.monitorTop, x, y); }
int hookIsPresenting() { return g_modeChangeHooks.isPresenting ? g_modeChangeHooks.isPresenting() : 0; }

// The display's own modes are not asked for: the window layer keeps its defaults.
int hookWantsGlWindow() { return GraphicsBackend_WantsGlWindow() ? 1 : 0; }

// Filled by position, so the order must follow the fields of ScreenHooks. Static, because the
// window layer is handed its address.
const ScreenHooks kHooks = {hookScreenSize,   hookChangeMode, hookPresent, hookScreenToDraw,
                            hookIsPresenting, nullptr,        nullptr,     hookWantsGlWindow};

}  // namespace

void Screen_InstallWindowHooks() { Window_SetScreenHooks(&kHooks); }

// Copies the table, so the caller's need not stay alive; null takes the hooks out again.
void Screen_SetModeChangeHooks(const ScreenModeChangeHooks* hooks) {
  g_modeChangeHooks = hooks ? *hooks : ScreenModeChangeHooks{};
}

}  // namespace DaDor
