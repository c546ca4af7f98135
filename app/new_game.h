// zorbe --new FOLDER: the smallest game that runs, written for an author to
// start from: the definition file, the system settings, one scenario with a
// background, a character, a few lines, a choice and music, and the
// pictures and the music themselves, drawn and made here.
#pragma once
#include <string>

// Writes the game into `folder`, which is made when it does not exist and
// must be empty when it does (nothing of the author's is ever replaced).
// False, with the reason in `error`, when the folder is not empty or a file
// cannot be written.
bool WriteNewGame(const std::string& folder, std::string* error);
