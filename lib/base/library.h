// Start-up, per-frame pump and end of the media library.
//
// Start-up brings the modules up in a fixed order: the base layers (code
// tables, archive, stream table, log), the window with its workers and file
// layer, input, then the sound stage, the graphics stage, text input and
// last the model stage. Modules built later (sound, graphics, fonts, movies,
// models) plug into their stage with Library_RegisterModule; start-up and the
// end call them in order, and a failed start ends exactly the modules that
// came up, in reverse order.
#pragma once
#include <cstdint>

namespace DaDor {

// Stages a module can join.
enum LibraryStage {
  kStageSound = 12,     // results ignored; a failing module is simply not up
  kStageGraphics = 13,  // a negative result fails start-up
  kStageModels = 14,    // after text input; a negative result fails start-up
};

// Positions in the end's list (ascending). Input's end sits at 80; the
// window's end follows the list.
enum LibraryShutdownSlot {
  kEndSoftImages = 10,
  kEndNetwork = 20,
  kEndQuickSound = 30,
  kEndModels = 40,
  kEndGraphics = 50,
  kEndImageTables = 60,
  kEndMovies = 70,
  kEndSound = 90,
};

struct LibraryModule {
  const char* name;
  int stage;         // LibraryStage
  int order;         // within the stage, ascending
  int shutdownSlot;  // LibraryShutdownSlot
  int (*startup)();
  int (*shutdown)();
  // Per-pump calls (optional): sound housekeeping runs in every pump and
  // also in the inactive passes; the frame update where music is updated.
  int (*housekeeping)();
  int (*frameUpdate)();
  // Activation changes (optional): active 1/0, windowMode 1/0.
  void (*activation)(int active, int windowMode);
};

constexpr int kLibraryMaxModules = 32;

// 0, -1 when the table is full, the name is taken or the library runs.
int Library_RegisterModule(const LibraryModule* module);
int Library_UnregisterModule(const char* name);
// 1 when the named module (registered or base: "archive", "window",
// "async_load", "file", "input", "text_input") is up.
int Library_IsModuleUp(const char* name);
int Library_RunningModuleCount();

int Library_Startup();       // 0 (also when started), -1
int Library_Shutdown();      // 0
int Library_PumpMessages();  // 0 go on, -1 stop

int System_StartupCore();
int System_ShutdownCore();

int Library_IsStarted();
int Library_IsStarting();
int Library_GetClosing();
void Library_SetClosing(int value);
int Library_GetProcessorCount();
// Operating-system code other modules may test (Vista and later: above 263).
void Library_CallHousekeeping();
void Library_CallFrameUpdate();
void Library_CallActivation(int active, int windowMode);

// Fatal stop: logs the text (and writes it to stderr), calls the fatal-stop
// hook, ends the library and the process with exit status 1 (the game
// cannot go on).
[[noreturn]] void System_ErrorExit(const char16_t* text);
int System_ErrorExitFormat(const char* formatCurrentCode, ...);
// The connection to the display died (the library watches it from the
// video system's start): logs it and writes it to stderr, calls the
// fatal-stop hook, and ends the process with exit status 1 without ending
// the library (its window and devices sit on the dead connection).
[[noreturn]] void System_DisplayLost();
// What the program keeps before a fatal stop ends it (the player's progress):
// called once, on the stopping thread, before the library ends. nullptr
// clears it.
using FatalStopHook = void (*)();
void System_SetFatalStopHook(FatalStopHook hook);

// Ending on request: SIGTERM, SIGINT and SIGHUP do not kill the program but
// ask it to end; the pump answers the request like the window's close button
// (-1), before or after start-up, and a message box that is up is taken
// down. Installed once, first thing in the program.
void Library_InstallTerminationHandlers();
// The signal that asked the program to end, 0 when none did.
int Library_TerminationRequested();

// Tests: make start-up step `step` (3, 9 window, 10 workers, 11 input, 12,
// 13 graphics, 14 text input / models) fail once; 0 clears.
void Library_InjectStartupFailure(int step);

}  // namespace DaDor
