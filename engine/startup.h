// The program's life: StartEngine reads the definition file, builds and
// creates the folders, reads the user settings, chooses the renderer, hands
// the media library its options, starts it, makes the main screen, runs the
// main object and tears everything down in a fixed order, writing the user
// settings last of all.
#pragma once
#include <string>

// The global paths, filled once by StartEngine.
#include "engine/game_paths.h"

// What the command line asks of a run.
struct StartOptions {
  // Software drawing, and a window unless `window` says otherwise
  // (-safemode, --software).
  bool software = false;
  // How the window starts: as the settings say, or as asked for this run
  // (the settings keep their own choice unless the player changes it while
  // the game runs).
  enum class Window { AsSettings, Windowed, FullScreen };
  Window window = Window::AsSettings;
};

// The whole run. 0 on a normal end (also one asked for by a termination
// signal); -1, after a message box naming the cause, when the game cannot
// run: a missing or refused definition file, a data or save folder that
// leaves the game's folders, a system settings file that is not there, a
// screen mode that cannot be set, a media library that refuses to start, a
// failed main screen, a system settings file or scenario that cannot be
// loaded. While the main object runs, a fatal stop of the media library
// stores the player's progress first. Boxes the game goes on from while it
// starts (up to its first frame) are gathered into one.
int StartEngine(const StartOptions& options);
// The same for a command line as one string: "-safemode" exactly asks for
// software drawing; anything else starts with the settings' choices.
int StartEngine(const char* commandLine);
// What a leading separator of a relative folder name means: it is refused
// (with a drive), or it only says "from the base".
enum class LeadingSeparator : bool { Refused, FromBase };
// Whether a folder named relative to a base stays below it: no ".."
// component, and no leading separator or drive unless a separator means
// "from the base".
bool StaysInsideFolder(const std::string& relative, LeadingSeparator separator);

// Installs the message sink that shows the engine's boxes through the
// installed library (done by StartEngine).
void InstallEngineMessageBoxes();

// Refills the user settings' monitor table from the installed screen-mode
// backend (StartEngine does it once the library has its displays).
void RefreshMonitorTable();

// Implements the user settings' screen-mode services over the installed
// media library (done by StartEngine).
void InstallScreenModeBackend();

// The marker in the engine's settings folder ($XDG_CONFIG_HOME/zorbe/) that
// says the player was told once that 3D drawing is not available here.
std::string NoHardwareNoticeMarker();
