// The program's life: StartEngine reads the definition file, builds and
// creates the folders, reads the user settings, chooses the renderer, hands
// the media library its options, starts it, makes the main screen, runs the
// main object and tears everything down in a fixed order, writing the user
// settings last of all.
#pragma once
#include <string>

// Global paths (Shift-JIS, Windows-style), filled once by StartEngine.
extern std::string DataPath;
extern std::string UpdatePath;
extern std::string SaveBasePath;
extern std::string SaveDataPath;
extern std::string CachePath;
extern std::string NetworkCachePath;

// The whole run. 0 on a normal end (also one asked for by a termination
// signal); -1, after a message box naming the cause, when the game cannot
// run: a missing or refused definition file, a data or save folder that
// leaves the game's folders, a screen mode that cannot be set, a media
// library that refuses to start, a failed main screen, a system settings
// file or scenario that cannot be loaded. While the main object runs, a
// fatal stop of the media library stores the player's progress first.
int StartEngine(const char* commandLine);
// Whether a folder named relative to a base stays below it: no ".."
// component, and (unless mayBeRooted, where a leading separator only means
// "from the base") no leading separator or drive.
bool StaysInsideFolder(const std::string& relative, bool mayBeRooted);
// The command line of a program's arguments: argv[1..] joined by single
// blanks (empty without arguments).
std::string JoinCommandLine(int argc, char** argv);

// Installs the message sink that shows the engine's boxes through the
// installed library (done by StartEngine).
void InstallEngineMessageBoxes();

// Refills the user settings' monitor table from the installed screen-mode
// backend (StartEngine does it once the library has its displays).
void RefreshMonitorTable();

// Implements the user settings' screen-mode services over the installed
// media library (done by StartEngine).
void InstallScreenModeBackend();
