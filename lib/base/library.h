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
#include <string>
#include <vector>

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

// The double-start check: a copy of the program takes the lock of every
// folder it writes (the player's settings, saves and cache; Shift-JIS
// paths) before it reads anything there, and holds it until its last write,
// after the library has ended (platform/folder_lock.h: two copies that
// would write the same files meet on the same lock, whatever their
// environment). Missing folders are made for it; one that cannot be made is
// left out (nothing can be written there). 0 when every folder is held;
// -1 when another copy holds one or no lock can be held in one: nothing is
// held then, the folders made for the lock are gone again, the last error is
// 0x01010002 and `causeSjis` gets the player's text. Called again, it adds
// folders to those held. The library's start refuses to go on once this was
// refused (and it starts unguarded when the program named no folders).
// The file that holds the lock in each locked folder (none is left once the
// lock is let go of; one left by a killed copy is only taken over).
inline constexpr char kFolderLockFileName[] = "zorbe.lock";
int Library_LockFolders(const std::vector<std::string>& foldersSjis, std::string* causeSjis = nullptr);
// Lets go of every folder (the lock files are taken away).
void Library_UnlockFolders();
// The folders held.
int Library_LockedFolderCount();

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
