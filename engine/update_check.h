// The update check before the first frame: the update server's latest
// version (the version times 100, as text) against the definition file's;
// a newer one is offered, and on Yes the updater program is downloaded into
// the temporary folder, checked against its CRC-32 side file and started.
//
// The updater arrives over plain HTTP and is trusted on its CRC-32 alone, so
// all of this runs only when the player's settings turn the network on and
// the definition file names the update addresses; the program is started
// only after every check passed, directly, never through a shell.
#pragma once
#include <cstdint>
#include <string>

// The updater's file name in the temporary folder.
inline constexpr const char* kUpdaterFileName = "kv_update.exe";

// True: go on with the game (also after a failed download or start, which
// the player is told of). False: the updater was started; end the program
// now so that it can replace the game.
bool CheckForUpdate();
// Starts folder + "kv_update.exe" with the folder as its current folder;
// true when the process was created.
bool LaunchUpdater(const std::string& folder);
// The question shown for a newer version (Shift-JIS).
std::string UpdateQuestionText(const std::string& title, int64_t newVersion, int64_t currentVersion);
