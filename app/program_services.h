// What the program plugs into the engine before it starts: the scenario
// interpreter, the library's program cursors, the media objects behind the
// engine's media seam, and the frame observer that starts the showcase scene
// on the first frame (and ends headless runs after ZORBE_EXIT_AFTER_FRAMES
// frames).
#pragma once

class AdvPresentationFactory;

// Installs every service; `exitAfterFrames` > 0 closes the window after that
// many frames.
void InstallProgramServices(unsigned long long exitAfterFrames);
// Puts the engine's defaults back.
void RemoveProgramServices();
// The presentation factory the program's interpreter builds its objects
// with (for now the scene layers).
AdvPresentationFactory& ProgramPresentation();
