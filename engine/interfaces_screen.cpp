// The screen-mode, presentation and font modules of the media library, wired
// into the engine's library as they are part of the library.
#include "engine/interfaces_library.h"
#include "lib/base/library.h"
#include "lib/font/font.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/soft_image.h"
#include "lib/sound/sound_module.h"

void InstallLibraryScreenFunctions(LibraryScreenFunctions& f) {
  f.graphicsSetUseHardware = &DaDor::Graphics_SetUseHardware;
  f.graphicsGetUseHardware = &DaDor::Graphics_GetUseHardware;
  // The library takes every window size the monitor can show: there is no
  // monitor-size check to switch.
  f.screenSetIgnoreMonitorSize = nullptr;
  f.graphicsSetDisableDesktopComposition = &DaDor::Graphics_SetDisableDesktopComposition;
  f.screenSetWaitVBlank = &DaDor::Screen_SetWaitVBlank;
  f.screenSelectFullScreenMode = &DaDor::Screen_SelectFullScreenMode;
  f.screenSetMode = &DaDor::Screen_SetMode;
  f.screenPresent = &DaDor::Screen_Present;
  f.screenWaitVerticalBlank = &DaDor::Screen_WaitVerticalBlank;
  f.screenGetModeInfo = &DaDor::Screen_GetModeInfo;
  f.screenClear = &DaDor::Screen_Clear;
  f.monitorCount = &DaDor::Display_GetMonitorCount;
  f.monitorRect = [](int index, int* l, int* t, int* r, int* b) -> int {
    const DaDor::MonitorRecord* m = DaDor::Display_GetMonitor(index);
    if (!m) return -1;
    *l = m->left;
    *t = m->top;
    *r = m->right;
    *b = m->bottom;
    return 0;
  };
  f.drawStringDefaultFont = &DaDor::Font_DrawStringDefaultFont;
  f.registerModules = [] {
    // The fonts sit above the graphics layer: their start, end and restore
    // ride on the graphics start-up through its hook slots.
    DaDor::Font_RegisterGraphicsHooks();
    DaDor::Graphics_RegisterModule();
    // A module that is registered already answers -1: nothing to do.
    DaDor::Library_RegisterModule(DaDor::SoftImage_Module());
    DaDor::Sound_RegisterModule();
  };
}
