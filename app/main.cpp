// zorbe: the program entry. Reads the command line (app/command_line.h):
// --help and --version print and end without a window; a bad command line
// prints what is wrong and the usage and ends with status 2. Otherwise the
// program goes to the game folder named (the current folder by default) and
// hands the options to the engine's start-up; the exit status is 0 for a
// normal end and 1 when the game cannot run or a script error stopped the
// story (the engine has said why; after a script error the menus and the
// system screens went on until the player left). For authors: --new FOLDER writes the smallest
// working game and ends; --debug and --start FILE[:LABEL] turn on the debug
// mode (app/program_services.h).
// Before that it plugs in what the engine reaches only through its
// interfaces (app/program_services.h): the scenario interpreter, the
// library's program cursors, the media objects, and the showcase scene
// (media_objects/showcase.h) started on the first frame.
//
// SIGTERM, SIGINT and SIGHUP end the run like the window's close button, at
// any moment (the player's progress is stored, and a quick save answered
// "yes" whose question is still going is made); the exit status is then 0,
// or 1 when that save could not be written (the failure is shown).
//
// A message box is shown by a process of its own: this program started
// again with --message-box (lib/base/dialog.h), which shows the one box and
// ends.
//
// ZORBE_EXIT_AFTER_FRAMES=n closes the window after n frames (those stepped
// inside another, a load's fade among them, count too) and shows the
// engine's message boxes on stderr (for headless runs, where nobody can
// close a window or a box). ZORBE_FATAL_AFTER_MESSAGE=n stops the program
// through the media library's fatal stop once the n-th message line has
// been shown (how a test reaches a fatal error in the middle of a game).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/new_game.h"
#include "app/program_services.h"
#include "engine/player_folders.h"
#include "engine/startup.h"
#include "lib/base/dialog.h"
#include "lib/base/host_files.h"
#include "lib/base/library.h"
#include "lib/base/player_text.h"
#include "lib/base/startup_trace.h"
#include "lib/graphics/backend_registry.h"

// The system's D-Bus library keeps a buffer to the process's end (SDL uses
// it on X11 to hold off the screen saver); sanitizer builds are told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Sanitizer builds keep no record of dynamic TLS blocks: the record guesses a
// block's bounds from the bytes in front of it, which on today's C library
// belong to the allocator, and a wrong guess crashes the leak check at exit
// in a process that loaded Mesa (tests/support/sanitizer has the details).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
// The leak check of sanitizer builds; absent (null) in others.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

// The renderer probe's verdict, kept for the machine in the engine's cache
// folder.
constexpr char kRendererVerdictFile[] = "gl-renderer";

// Ends the process once everything the player keeps has been stored and
// flushed, the library is down and its threads are joined. What is left is
// giving memory, mappings and connections back, which the system does at
// once with the process: the static objects and the shared libraries are
// not taken down one by one. A sanitizer build ends the ordinary way, since
// its leak check needs that teardown to tell a leak from memory the
// libraries free as they go.
[[noreturn]] void EndProcess(int status) {
  std::fflush(nullptr);
  if (__lsan_do_leak_check) std::exit(status);
  std::_Exit(status);
}

// Where the drawing may go to GL, what this display's GL is is known before
// the window is made: from the display itself, or from the verdict an
// earlier start kept in the engine's cache folder; where it is not known,
// this program (asked with kGraphicsRendererProbeArgument) finds it in a
// process of its own once the game shows, for the next start.
void StartRendererProbe(const StartOptions& start) {
  if (start.software) return;
  std::string cache = DaDor::HostFile_SpecialFolder(DaDor::HostFolder::Cache);
  if (!cache.empty() && cache.back() != '/') cache += '/';
  DaDor::GraphicsBackend_StartRendererProbe("/proc/self/exe", cache + kEngineFolderName + "/" + kRendererVerdictFile);
}

}  // namespace

int main(int argc, char** argv) {
  // The renderer probe's process (StartRendererProbe below) answers and ends
  // at once: the GL driver it loaded is not taken down piece by piece.
  if (argc == 2 && std::strcmp(argv[1], DaDor::kGraphicsRendererProbeArgument) == 0) {
    const int status = DaDor::GraphicsBackend_RunRendererProbe();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  // A message box's process (lib/base/dialog.h): shows the box, answers
  // through its exit status and ends.
  if (DaDor::Dialog_IsBoxProcess(argc, argv)) {
    const int status = DaDor::Dialog_RunBoxProcess(argc, argv);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  DaDor::StartupTrace_Begin();
  const CommandLine line = ParseCommandLine(argc, argv);
  const std::string program = argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "zorbe";
  switch (line.action) {
    case CommandLine::Action::Help: std::fputs(HelpText(program).c_str(), stdout); return 0;
    case CommandLine::Action::Version: std::fputs(VersionText().c_str(), stdout); return 0;
    case CommandLine::Action::BadUsage: std::fputs(BadUsageText(program, line.error).c_str(), stderr); return 2;
    case CommandLine::Action::NewGame: {
      // The smallest working game, for an author to start from.
      std::string why;
      if (!WriteNewGame(line.newGameFolder, &why)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
        return 1;
      }
      std::printf("%s: a new game is in %s; run zorbe in that folder\n", program.c_str(), line.newGameFolder.c_str());
      return 0;
    }
    case CommandLine::Action::Run: break;
  }
  SetProgramDebugOptions(line.debug);
  if (!line.gameFolder.empty()) {
    std::error_code error;
    std::filesystem::current_path(line.gameFolder, error);
    if (error) {
      std::fprintf(stderr, "%s\n",
                   DaDor::PlayerText_Line(DaDor::PlayerText::GameFolderUnusable,
                                          {program, line.gameFolder + ": " + error.message()})
                       .c_str());
      return 1;
    }
  }

  // First of all: a request to end during start-up is kept too.
  DaDor::Library_InstallTerminationHandlers();
  const ProgramSwitches switches = ProgramSwitches::Read();
  if (switches.exitAfterFrames) DaDor::Dialog_SetStderrOnly(true);
  InstallProgramServices(switches);
  StartRendererProbe(line.start);

  const int result = StartEngine(line.start);

  RemoveProgramServices();
  DaDor::Dialog_SetStderrOnly(false);
  EndProcess(result == 0 ? 0 : 1);
}
