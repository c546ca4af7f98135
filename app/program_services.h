// What the program plugs into the engine before it starts: the scenario
// interpreter, the library's program cursors, the media objects behind the
// engine's media seam, and the frame observer that starts the showcase scene
// on the first frame (and ends headless runs after ZORBE_EXIT_AFTER_FRAMES
// frames).
#pragma once
#include <string>

class AdvPresentationFactory;

// Installs every service; `exitAfterFrames` > 0 closes the window after that
// many frames.
void InstallProgramServices(unsigned long long exitAfterFrames);
// Puts the engine's defaults back.
void RemoveProgramServices();
// The presentation factory the program's interpreter builds its objects
// with (for now the scene layers).
AdvPresentationFactory& ProgramPresentation();

// The authors' debug mode (zorbe --debug, --start FILE[:LABEL]): console
// lines for each scenario file and label reached, F5 reloads the scenario
// files and restarts the current scene, F6 lists the variables, and a
// script error leaves the game running for the fix. Off unless set before
// InstallProgramServices.
struct ProgramDebugOptions {
  bool enabled = false;
  std::string startFile;   // empty: the scenario's beginning
  std::string startLabel;  // empty: the file's first line
};
void SetProgramDebugOptions(const ProgramDebugOptions& options);
