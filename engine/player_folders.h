// Where the player's files live. Each kind of file goes to the user's folder
// for that kind, in a folder named after the engine and the game's save
// folder (the definition file's `save folder`, e.g. "\\fern\\game\\"):
//   settings ("zorbe.ini")                    $XDG_CONFIG_HOME/zorbe/fern/game/
//   progress, read marks and the save slots   $XDG_DATA_HOME/zorbe/fern/game/
//   the network file cache and the updater    $XDG_CACHE_HOME/zorbe/fern/game/
// (each base folder as the XDG rules give it: ~/.config, ~/.local/share,
// ~/.cache when the variable is unset or not absolute). A save folder that
// starts with the engine's name ("\\zorbe\\sample\\") is not nested in it
// again: $XDG_DATA_HOME/zorbe/sample/.
//
// Earlier versions kept settings, progress and saves together in
// $XDG_DATA_HOME/<save folder>/ itself, and the versions after them nested
// such a save folder twice ($XDG_CONFIG_HOME/zorbe/zorbe/sample/ and
// $XDG_DATA_HOME/zorbe/zorbe/sample/, and the cache in
// $XDG_CACHE_HOME/zorbe/zorbe/sample/). MoveEarlierFiles finds the player's
// files in those places and moves them once; a move that cannot be
// completed is undone, so the files stay where they were and the run keeps
// using that place.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "lib/base/host_files.h"

// The name of the engine's own folder in each of the user's folders.
inline constexpr char kEngineFolderName[] = "zorbe";

struct PlayerFolders {
  // Each a Shift-JIS path with "/" separators ending in "/".
  std::string settings;  // zorbe.ini
  std::string data;      // zorbe.global, zorbe.read, SaveData/
  std::string cache;     // the network file cache, updater/
  std::string earlier;   // where earlier versions kept settings, progress and saves
  // Where the versions before this one put the settings and the data of a
  // save folder starting with the engine's name (empty for other games).
  std::string nestedSettings, nestedData, nestedCache;
};

// The save folder as path components joined by "/", ending in "/" ("" when
// it has none): "\zorbe\sample\" -> "zorbe/sample/". Empty components and
// "." go; the caller has refused ".." already (StaysInsideFolder).
std::string SaveFolderPart(const std::string& saveFolderSjis);
// The save folder's place under each user folder: "zorbe/" and the save
// folder's part, unless that starts with "zorbe/" already.
std::string GameFolderPart(const std::string& saveFolderSjis);
// The folders for a game's save folder, from the environment.
PlayerFolders PlayerFoldersFor(const std::string& saveFolderSjis);

struct EarlierFilesMove {
  enum class Outcome {
    Nothing,     // no earlier files
    Moved,       // every earlier file is in its new place
    LeftBehind,  // the new places hold the player's files already: the earlier ones were left alone
    Failed,      // a move failed and was undone: every earlier file is where it was
  };
  Outcome outcome = Outcome::Nothing;
  int files = 0;       // files moved (Moved), or found (LeftBehind, Failed)
  std::string reason;  // Failed: which file and the system's reason
  // The earlier places looked at: a failed move leaves the run using them.
  std::string settingsFrom, dataFrom;
  // The cache's move (settingsFrom and dataFrom empty): its earlier place.
  std::string cacheFrom;
};

// Moves one file to a name not taken yet (the host's move; tests give one
// that fails where they want).
using FileMove =
    std::function<DaDor::HostMoveStatus(const std::string& from, const std::string& to, std::string* reason)>;

// Moves the settings file, the progress and read-mark files (and the copies
// of them the program kept aside as ".bad") and every file of "SaveData"
// from each earlier layout to the new folders, the most recent layout
// first; one result per layout looked at, and none after a failed one. A
// file already in its new place stays. Nothing is ever written over: when a
// new place already holds such a file, nothing of that layout moves. A move
// between file systems copies and removes the earlier file only once every
// copy is made. Emptied earlier folders are removed. The nested layout's
// cache (every file below it, its folders kept) moves the same way, in a
// result of its own after the others (none when it had no files), whatever
// became of them.
std::vector<EarlierFilesMove> MoveEarlierFiles(const PlayerFolders& folders, const FileMove& move = {});
