// zorbe: the program entry. Takes the authors' options first (--version,
// --new FOLDER, --debug, --start FILE[:LABEL]; app/command_line.h; bad
// usage exits with status 2), then hands the rest of the command line (the
// arguments joined by single blanks) to the engine's start-up; the exit
// status is 0 for a normal end and 1 when start-up failed or a script error
// stopped the game (the engine has said why).
// Before that it plugs in what the engine reaches only through its
// interfaces (app/program_services.h): the scenario interpreter, the
// library's program cursors, the media objects, and the showcase scene
// (media_objects/showcase.h) started on the first frame.
//
// SIGTERM, SIGINT and SIGHUP end the run like the window's close button, at
// any moment (the player's progress is stored); the exit status is then 0.
//
// ZORBE_EXIT_AFTER_FRAMES=n closes the window after n frames and shows the
// engine's message boxes on stderr (for headless runs, where nobody can
// close a window or a box). ZORBE_FATAL_AFTER_MESSAGE=n stops the program
// through the media library's fatal stop once the n-th message line has
// been shown (how a test reaches a fatal error in the middle of a game).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/new_game.h"
#include "app/program_services.h"
#include "engine/startup.h"
#include "lib/base/dialog.h"
#include "lib/base/library.h"
#include "zorbe_version.h"

// The system's D-Bus library keeps a buffer to the process's end (SDL uses
// it on X11 to hold off the screen saver); sanitizer builds are told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  AuthorOptions options;
  std::string why;
  if (!ParseAuthorOptions(std::vector<std::string>(argv + 1, argv + argc), options, &why)) {
    std::fprintf(stderr,
                 "zorbe: %s\nusage: zorbe [--debug] [--start FILE[:LABEL]] [-safemode]\n"
                 "       zorbe --new FOLDER\n       zorbe --version\n",
                 why.c_str());
    return 2;
  }
  // The version the build was made from (project() in CMakeLists.txt).
  if (options.version) {
    std::printf("zorbe %s\n", ZORBE_VERSION);
    return 0;
  }
  // The smallest working game, for an author to start from.
  if (options.makeNewGame) {
    if (!WriteNewGame(options.newGameFolder, &why)) {
      std::fprintf(stderr, "zorbe: %s\n", why.c_str());
      return 1;
    }
    std::printf("zorbe: a new game is in %s; run zorbe in that folder\n", options.newGameFolder.c_str());
    return 0;
  }
  SetProgramDebugOptions(options.debug);
  // First of all: a request to end during start-up is kept too.
  DaDor::Library_InstallTerminationHandlers();
  unsigned long long exitAfter = 0;
  if (const char* s = std::getenv("ZORBE_EXIT_AFTER_FRAMES")) {
    exitAfter = std::strtoull(s, nullptr, 10);
    DaDor::Dialog_SetStderrOnly(true);
  }
  InstallProgramServices(exitAfter);

  std::vector<char*> engineArgv{argv[0]};
  for (std::string& a : options.engineArguments) engineArgv.push_back(a.data());
  const int result = StartEngine(JoinCommandLine(static_cast<int>(engineArgv.size()), engineArgv.data()).c_str());

  RemoveProgramServices();
  DaDor::Dialog_SetStderrOnly(false);
  return result == 0 ? 0 : 1;
}
