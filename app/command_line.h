// The program's command line: zorbe [OPTIONS] [GAME_FOLDER], and for authors
// zorbe --new FOLDER, zorbe --debug, zorbe --start FILE[:LABEL].
//
// Options are rows of one table (command_line.cpp): a long name, an optional
// one-letter name, whether it takes a value, its line in --help and what it
// sets. glibc's getopt_long reads them, so "--name=value", "--name value",
// unambiguous abbreviations and "--" (the end of the options) work as
// everywhere else. The earlier spelling "-safemode" is still understood (as
// --software).
#pragma once
#include <string>
#include <vector>

#include "app/program_services.h"
#include "engine/startup.h"

struct CommandLine {
  enum class Action {
    Run,       // start the game
    Help,      // print the help, exit 0
    Version,   // print the version, exit 0
    BadUsage,  // print `error` and the usage line, exit 2
    NewGame,   // write the smallest working game into newGameFolder, exit
  };
  Action action = Action::Run;
  StartOptions start;
  // The game's folder (a native path) to run in; empty: the current folder.
  std::string gameFolder;
  // --new FOLDER (stands alone).
  std::string newGameFolder;
  // --debug, --start FILE[:LABEL] (which turns the debug mode on too).
  ProgramDebugOptions debug;
  // BadUsage: what is wrong, one line for the terminal (UTF-8).
  std::string error;
};

// Reads argv (argv[0] is the program). Prints nothing and never exits.
CommandLine ParseCommandLine(int argc, char* const* argv);

// The text --help prints (UTF-8, in the locale's language), ending in a line
// break; `program` is the name the usage line shows.
std::string HelpText(const std::string& program);
// The player's keys, as --help lists them after the options (the README's
// and the manual page's key tables say the same; a test holds them to it).
struct KeyRow {
  const char* keys;  // the keys, mouse buttons and wheel, ", " between them
  const char* what;  // what they do
};
const std::vector<KeyRow>& PlayerKeys();

// The line --version prints: "zorbe <version>" and a line break.
std::string VersionText();
// What a bad command line prints on stderr: the error, the usage line and
// where to find more.
std::string BadUsageText(const std::string& program, const std::string& error);
