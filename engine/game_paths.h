// The game's and the player's folders (Shift-JIS), filled once by
// StartEngine (engine/startup.h). The data folder's are the game's
// Windows-style names; the player's folders are host paths with "/"
// separators (engine/player_folders.h says which goes where). Apart from
// the start-up, so that what only reads a folder needs nothing of it.
#pragma once
#include <string>

extern std::string DataPath;
extern std::string UpdatePath;
extern std::string SettingsPath;  // the folder of "zorbe.ini"
extern std::string SaveBasePath;  // progress and read marks
extern std::string SaveDataPath;  // save slots
extern std::string CachePath;
extern std::string NetworkCachePath;
