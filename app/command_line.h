// The program's options for authors: --version, --new FOLDER, --debug and
// --start FILE[:LABEL]. Everything else (a game's own switches such as
// -safemode) goes on to the engine's start-up unchanged.
#pragma once
#include <string>
#include <vector>

#include "app/program_services.h"

struct AuthorOptions {
  bool version = false;
  bool makeNewGame = false;
  std::string newGameFolder;
  ProgramDebugOptions debug;                 // --start turns the debug mode on too
  std::vector<std::string> engineArguments;  // what the engine's start-up gets
};

// False, with the reason in `error`, for bad usage (exit status 2).
bool ParseAuthorOptions(const std::vector<std::string>& arguments, AuthorOptions& out, std::string* error);
