// The screen-mode, presentation and font modules of the media library are
// wired here as they become part of the library.
#include "engine/interfaces_library.h"

void InstallLibraryScreenFunctions(LibraryScreenFunctions&) {}
