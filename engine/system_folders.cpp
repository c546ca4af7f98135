/*
 * Passes the engine's folder requests on to the library and applies the engine's own length limits
 * around them.
 */
#include "engine/system_folders.h"

#include <cstring>

#include "lib/base/host_files.h"

namespace {

constexpr size_t kMaxPath = 259;

}  // namespace

int GetSpecialFolderPath(char* out, int folderId) {
  out[0] = '\0';
  std::string path;
  switch (folderId) {
    case kFolderApplicationData: path = DaDor::HostFile_SpecialFolder(DaDor::HostFolder::ApplicationData); break;
    case kFolderDocuments: path = DaDor::HostFile_SpecialFolder(DaDor::HostFolder::Documents); break;
    default: break;
  }
  // An unknown id ends here too, with an empty path. 519 bytes plus the terminator just fill the
  // caller's 520; a longer path fails instead of being cut.
  if (path.empty() || path.size() > 519) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

std::string GetTemporaryFolder() { return DaDor::HostFile_SpecialFolder(DaDor::HostFolder::Temporary); }

bool CreateDirectories(const std::string& path, std::string* errorOut) {
  // Checked first, so a path of 260 bytes is refused before any folder is made.
  if (path.size() > kMaxPath) {
    if (errorOut) *errorOut = "path too long";
    return false;
  }
  std::string why;
  if (DaDor::HostFile_MakeFolders(path, &why)) return true;
  if (errorOut) *errorOut = why;
  return false;
}
