// The player's folders as the engine names them: the application-data and
// documents folders, the temporary folder, and making a folder path.
#pragma once
#include <string>

// Ids of the user's own folders (application data, documents).
constexpr int kFolderApplicationData = 26;
constexpr int kFolderDocuments = 5;
// Writes the folder's path (ending in a separator, at most 519 bytes) into
// out (520 bytes): 1 on success, 0 on failure (out is then empty). The
// folders come from the library's file route: the application-data folder
// is $XDG_DATA_HOME (absolute) or $HOME/.local/share; the documents folder
// is $HOME. Without an absolute HOME the account's home folder is taken.
int GetSpecialFolderPath(char* out, int folderId);
// The temporary folder ($TMPDIR or /tmp) with its trailing separator.
std::string GetTemporaryFolder();

// Creates every folder along the path (engine path: "\" or "/" separators,
// existing folders found in any letter case) through the library's file
// route. True when the whole path exists as a folder afterwards; false (with
// the reason in errorOut when given) when a part could not be made or the
// path is longer than 259 bytes. An empty path does nothing and is true.
bool CreateDirectories(const std::string& path, std::string* errorOut = nullptr);
