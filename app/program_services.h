// What the program plugs into the engine before it starts: the scenario
// interpreter, the library's program cursors, the media objects behind the
// engine's media seam, and the frame observer that starts the showcase scene
// on the first frame (and ends headless runs after ZORBE_EXIT_AFTER_FRAMES
// frames).
#pragma once
#include <functional>
#include <optional>
#include <string>

class AdvPresentationFactory;

// The program's switches of the environment, read once.
struct ProgramSwitches {
  // ZORBE_EXIT_AFTER_FRAMES=n: the window is closed after n frames (0: not
  // at all) and message boxes go to stderr.
  std::optional<unsigned long long> exitAfterFrames;
  // ZORBE_TRACE_MESSAGES=1: each line shown, the system menu,
  // the sounds played and the autosave are written to stderr.
  bool traceMessages = false;
  // ZORBE_FATAL_AFTER_MESSAGE=n: a fatal error after the n-th line (-1: none).
  int fatalAfterMessage = -1;
  // ZORBE_TRACE_INPUT=1: the input read is written to stderr.
  bool traceInput = false;
  // ZORBE_FRAME_STAMP=file: each frame stepped writes its number there.
  std::optional<std::string> frameStamp;
  // ZORBE_STAMP_FIRST_FRAME=1: the first presented frame says
  // when it was shown on the monotonic clock.
  bool stampFirstFrame = false;

  // The switches as `read` (the environment's, DaDor::Switch_Value, when
  // null) gives them; the on/off ones by DaDor::Switch_IsOn.
  static ProgramSwitches Read(const std::function<const char*(const char*)>& read = nullptr);
};

// Installs every service with the switches given.
void InstallProgramServices(const ProgramSwitches& switches);
// The same with the environment's switches, closing the window after
// `exitAfterFrames` frames when above 0.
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
