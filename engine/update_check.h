// The update check before the first frame: the update server's latest
// version (the version times 100, as text) against the definition file's;
// a newer one is offered, and on Yes the updater program is downloaded and
// started in its place.
//
// The version may be read over plain http when the definition file names an
// http address; the updater only ever comes over https. It is downloaded
// into a folder of the user's cache that nobody else can reach (mode 0700,
// never through a link), checked against the SHA-256 that the game ships
// ("updatesha256" in the definition file) or that the server publishes over
// https beside it (the updater's address + ".sha256"), and started only
// when the player said Yes and every check passed: directly, never through
// a shell, from the very file that was checked.
#pragma once
#include <cstdint>
#include <string>

#include "lib/net/net.h"

// The updater's file name in its folder.
inline constexpr const char* kUpdaterFileName = "kv_update.exe";

// True: go on with the game (also after a refused or failed update, which
// the player is told of). False: the updater was started; end the program
// now so that it can replace the game.
bool CheckForUpdate();
// The updater's folder: the game's folder (as its saves are named) in the
// user's cache, "updater" in it; an engine path ending in a separator.
std::string UpdaterFolder();
// Starts folder + "kv_update.exe" with the folder as its current folder
// when the file's SHA-256 is `sha256`; the reason of a refusal goes to `why`.
DaDor::NetStartResult LaunchUpdater(const std::string& folder, const std::string& sha256, std::string* why = nullptr);
// The question shown for a newer version (Shift-JIS).
std::string UpdateQuestionText(const std::string& title, int64_t newVersion, int64_t currentVersion);
// Whether the address is https (any letter case in the scheme).
bool IsHttpsUrl(const std::string& url);
