// Libraries of the program's own that it loads only when it first needs
// them (platform/posix/program_module_posix.cpp). A module is looked for by
// its file name in the folder the running program's file is in, then in the
// program's installed module folder (relative to that folder), never
// anywhere a game or the player's files are: whatever runs is what was
// installed with the program.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The module `fileName` loaded, or null with the reason in `why` (each place
// looked in and what it said). `onlyFile`, when not empty, is the one file
// tried instead (tests name the build's own copy).
void* loadProgramModule(const std::string& fileName, const std::string& onlyFile, std::string* why);
// The files a module is looked for as, in order, for a program whose file
// is in `programFolder` (with its closing slash); none for a name with a
// slash in it or an unknown folder.
std::vector<std::string> programModulePlaces(const std::string& programFolder, const std::string& fileName);
// The entry point `name` of a loaded module, or null.
void* programModuleEntry(void* module, const char* name);

}  // namespace platform
