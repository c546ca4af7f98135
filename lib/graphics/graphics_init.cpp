#include "lib/graphics/graphics_init.h"

#include "lib/base/handle.h"
#include "lib/base/library.h"
#include "lib/base/math.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/mask.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/graphics/shader.h"
#include "lib/graphics/transform.h"
#include "lib/image/color_format.h"
#include "lib/soft/memimg.h"
#include "lib/soft/soft_state.h"
#include "platform/display.h"

namespace DaDor {

namespace {

int g_failScreens = 0;

// Keeps every graph out of the sweep except those with the release-first
// switch.
int KeepUnlessReleaseFirst(HandleEntryHeader* header) {
  return reinterpret_cast<GRAPHRECORD*>(header)->releaseFirst ? 0 : 1;
}

// The screen colour of the drawing functions follows the device in use and
// the screen's depth: 0xFFRRGGBB with a device, else the software screen's
// own format (5:6:5 on a 16-bit screen).
int HardwareInUse() { return Graphics_IsHardware() ? 1 : 0; }
int ScreenDepth() { return GraphicsLayer.screenColorDepth == 16 ? 16 : 32; }
const ScreenColorHooks kScreenColorHooks = {HardwareInUse, ScreenDepth, MemImg_GetColorFormat};

int moduleStartup() { return Graphics_Initialize(); }

int moduleShutdown() {
  Graphics_Terminate();
  ScreenState& s = Screen_State();
  if (s.displayModeChanged) {
    platform::displayBackend().restoreMode(s.specifiedMonitor ? s.monitorIndex : 0);
    s.displayModeChanged = 0;
  }
  Display_ReleaseMonitors();
  return 0;
}

int moduleHousekeeping() {
  PresentTimer_Poll();
  // A device's transfer caches drop what has been idle a while.
  GraphicsDevice_ReleaseIdleTransferCaches();
  // The background renderer probe's verdict is kept once it comes, whether
  // or not frames are presented meanwhile.
  GraphicsBackend_KeepRendererVerdict();
  return 0;
}

// What the screen's device chain, mode change and window answers need of
// the present and of this start.
const ScreenModeChangeHooks kScreenModeChangeHooks = {
    Graphics_FlushAll,    Screen_ForgetShownFrame,    Screen_PresentFlushFirst, Screen_IsPresenting,
    VBlank_MeasurePeriod, GraphicsDevice_ResetDevice, Graphics_Initialize,      Graphics_Terminate,
};

const LibraryModule kModule = {
    "graphics", kStageGraphics, 0, kEndGraphics, moduleStartup, moduleShutdown, moduleHousekeeping, nullptr, nullptr,
};

}  // namespace

void Graphics_TestFailScreens(int on) { g_failScreens = on; }

int Graphics_Initialize() {
  if (Graphics_IsStarted()) return 0;
  Screen_SetModeChangeHooks(&kScreenModeChangeHooks);
  ScreenState& s = Screen_State();
  if (s.width == 0 || s.height == 0 || s.rawWidth == 0 || s.rawHeight == 0) Screen_SetSizeValues(640, 480);
  if (s.colorBits == 0) {
    s.colorBits = 16;
    MemImg_SetDefaultColorType(0);
  }
  GraphicsLayer.screenWidth = s.width;
  GraphicsLayer.screenHeight = s.height;
  GraphicsLayer.screenColorDepth = s.colorBits;

  if (GraphHandle_InitTypes() != 0) return -1;
  if (Shader_InitTypes() != 0) {
    GraphHandle_TermTypes();
    return -1;
  }
  if (ShadowMap_InitTypes() != 0) {
    Shader_TermTypes();
    GraphHandle_TermTypes();
    return -1;
  }
  if (Graphics_CreateDevice() != 0) {
    // Nothing of this start may stay behind: the handle types go too.
    ShadowMap_TermTypes();
    GraphHandle_TermTypes();
    Graphics_Terminate();
    return -1;
  }
  Graphics_NoteStarted(1);
  GraphicsDevice_SetPresentTimerHook(PresentTimer_Start);
  if (Graphics_IsHardware()) {
    GraphicsDevice_InitDefaultState();
  } else {
    // Without its screens the software renderer has nowhere to draw.
    int r = g_failScreens ? -1 : SoftRender_CreateScreens();
    g_failScreens = 0;
    if (r != 0) {
      Graphics_Terminate();
      return -1;
    }
  }
  // Leaving the front screen presents once.
  if (!DrawState_GetHooks().presentFrame) {
    DrawStateHooks hooks = DrawState_GetHooks();
    hooks.presentFrame = Screen_PresentFrame;
    DrawState_SetHooks(&hooks);
  }
  DrawState_Initialize();
  MemImg_InitTables();
  ScreenColor_SetHooks(&kScreenColorHooks);
  Graphics_CallHook(GraphicsHookFontInit);
  Mask_Initialize();
  if (GraphicsDevice_InitDrawState() < 0) {
    Graphics_Terminate();
    return -1;
  }
  return 0;
}

int Graphics_Terminate() {
  // A renderer probe still running in the background is ended (a verdict
  // it came to is kept, while this copy still holds its folders).
  GraphicsBackend_EndRendererProbe();
  Graphics_CallHook(GraphicsHookFontTerm);
  ScreenColor_SetHooks(nullptr);
  if (!Graphics_IsStarted()) {
    // A start that failed before the layer was up leaves nothing behind.
    ShadowMap_TermTypes();
    Shader_TermTypes();
    GraphHandle_TermTypes();
    return 0;
  }
  PresentTimer_Stop();
  DrawTarget_UnmapImageData();
  Mask_Terminate();
  Graphics_CallHook(GraphicsHookModelsDelete);
  if (GraphicsLayer.started) Handle_DeleteAllOfType(kHandleTypeGraph, KeepUnlessReleaseFirst);
  GraphicsDevice_ReleaseTransferCaches();
  DrawState_Terminate();
  Draw2D_FreeWorkBuffers();
  SoftRender_ReleaseScreens();
  // Shadow maps and shaders go while their device is still there.
  ShadowMap_TermTypes();
  Shader_TermTypes();
  GraphicsDevice_TerminateShaders();
  GraphHandle_TermTypes();
  Graphics_FreeWorkBuffers();
  GraphicsDevice_SetPresentTimerHook(nullptr);
  Screen_State().softDeviceUp = 0;
  // The device goes last: everything made on it is released by now.
  GraphicsBackend_EndActive();
  Graphics_NoteStarted(0);
  return 0;
}

int Graphics_RegisterModule() {
  Screen_SetModeChangeHooks(&kScreenModeChangeHooks);
  Screen_InstallWindowHooks();
  if (Library_IsModuleUp("graphics")) return 0;
  int r = Library_RegisterModule(&kModule);
  if (r != 0) {
    // Already registered (the name is taken) counts as done.
    if (!Library_IsStarted() && !Library_IsStarting()) return 0;
    return -1;
  }
  return 0;
}

int Graphics_UnregisterModule() { return Library_UnregisterModule("graphics"); }

}  // namespace DaDor
