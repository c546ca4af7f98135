// The media library's screen-mode, presentation and default-font functions,
// as the real engine library calls them. They are filled in by
// InstallLibraryScreenFunctions (interfaces_screen.cpp); an entry left null
// answers as a library without that function would (0, or -1 for a query of
// state that does not exist).
#pragma once
#include <cstdint>

struct LibraryScreenFunctions {
  int (*graphicsSetUseHardware)(int) = nullptr;
  int (*graphicsGetUseHardware)() = nullptr;
  int (*screenSetIgnoreMonitorSize)(int) = nullptr;
  int (*graphicsSetDisableDesktopComposition)(int) = nullptr;
  int (*screenSetWaitVBlank)(int) = nullptr;
  int (*screenSelectFullScreenMode)(int) = nullptr;
  int (*screenSetMode)(int, int, int, int) = nullptr;
  int (*screenPresent)() = nullptr;
  int (*screenWaitVerticalBlank)(int) = nullptr;
  int (*drawStringDefaultFont)(int, int, const char*, uint32_t, uint32_t) = nullptr;
  int (*screenGetModeInfo)(int*, int*, int*) = nullptr;
  int (*screenClear)() = nullptr;
  int (*monitorCount)() = nullptr;
  // 0 and the monitor's desktop rectangle, -1 when there is no such monitor.
  int (*monitorRect)(int, int*, int*, int*, int*) = nullptr;
  // Registers the modules built apart from the library's base (graphics,
  // soft images) with its start-up.
  void (*registerModules)() = nullptr;
};
LibraryScreenFunctions& LibraryScreen();
// Fills LibraryScreen() with the functions the media library has.
void InstallLibraryScreenFunctions(LibraryScreenFunctions& functions);
